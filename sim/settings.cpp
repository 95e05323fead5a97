#include "settings.h"

#include "real_libc.h"

#include <cctype>
#include <cstdlib>

namespace poesim {
namespace {

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool parse_long(const std::string &s, long &out) {
  if (s.empty()) return false;
  char *end = nullptr;
  long v = strtol(s.c_str(), &end, 0);
  if (*end != '\0') return false;
  out = v;
  return true;
}

std::vector<std::string> split(const std::string &s) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    items.push_back(trim(s.substr(start, comma - start)));
    start = comma + 1;
  }
  return items;
}

}  // namespace

settings settings::load(const std::string &path) {
  settings s;
  std::string data;
  if (!read_file(path, data)) return s;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    if (nl == std::string::npos) nl = data.size();
    std::string line = trim(data.substr(pos, nl - pos));
    pos = nl + 1;
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    s.values_[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return s;
}

bool settings::save(const std::string &path) const {
  std::string data;
  for (const auto &[k, v] : values_) data.append(k).append("=").append(v).append("\n");
  return write_file(path, data);
}

std::string settings::text(const std::string &key, const std::string &fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

long settings::number(const std::string &key, long fallback) const {
  long v;
  return parse_long(text(key), v) ? v : fallback;
}

std::vector<long> settings::numbers(const std::string &key) const {
  std::vector<long> out;
  if (!has(key)) return out;
  for (const std::string &item : split(text(key))) {
    long v;
    if (parse_long(item, v)) out.push_back(v);
  }
  return out;
}

std::vector<uint8_t> settings::bytes(const std::string &key) const {
  // Each run of hex digits is a byte string; an odd run gets a leading zero.
  std::vector<uint8_t> out;
  std::string value = text(key) + " ";
  std::string run;
  for (char c : value) {
    if (isxdigit(static_cast<unsigned char>(c))) {
      run.push_back(c);
      continue;
    }
    if (run.size() % 2) run.insert(run.begin(), '0');
    for (size_t i = 0; i + 1 < run.size(); i += 2)
      out.push_back(static_cast<uint8_t>(std::stoul(run.substr(i, 2), nullptr, 16)));
    run.clear();
  }
  return out;
}

bool settings::lists(const std::string &key, const std::string &item) const {
  if (!has(key)) return false;
  for (const std::string &s : split(text(key)))
    if (s == item) return true;
  return false;
}

void settings::set(const std::string &key, long value) { values_[key] = std::to_string(value); }

}  // namespace poesim
