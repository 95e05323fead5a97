/*
 * Parses key=value files into a table of entries whose keys and values are views into the file's
 * text, which is kept until destruction; set() stores its key and value inside the entry instead.
 * Lookups are linear by key. The typed readers (number, numbers, bytes, lists) all start from
 * text(), so a missing key reads as "". save writes every entry back, so a state file keeps the
 * lines it was loaded with plus the new ones.
 */
#include "settings.h"

#include "real_libc.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace poesim {
namespace {

// The text before the character at `pos`, and after it (npos: all of it,
// and nothing); unlike substr they never throw, so need no C++ runtime.
std::string_view before(std::string_view s, size_t pos) {
  return {s.data(), pos < s.size() ? pos : s.size()};
}
std::string_view after(std::string_view s, size_t pos) {
  return pos < s.size() ? std::string_view(s.data() + pos + 1, s.size() - pos - 1)
                        : std::string_view();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// strtol needs a terminated string, hence the copy. Base 0 reads "010" as octal 8. Values of 64
// characters or more, and any with characters left after the number, are rejected.
bool parse_long(std::string_view s, long &out) {
  char buf[64];
  if (s.empty() || s.size() >= sizeof buf) return false;
  memcpy(buf, s.data(), s.size());
  buf[s.size()] = '\0';
  char *end = nullptr;
  long v = strtol(buf, &end, 0);
  if (*end != '\0') return false;
  out = v;
  return true;
}

// Calls f(item) for each trimmed item of a comma-separated list, until f
// returns false.
template <typename F>
void for_each_item(std::string_view list, F f) {
  for (;;) {
    size_t comma = list.find(',');
    // Empty items are passed too: "1,,2" gives "1", "", "2". The last item is the one with no
    // comma after it.
    if (!f(trim(before(list, comma))) || comma == std::string_view::npos) return;
    list = after(list, comma);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Only called on hex digits, so letters map to 10..15.
  return tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

}  // namespace

settings::settings(const char *path) {
  size_t size = 0;
  text_ = read_file(path, size);
  if (!text_) return;
  std::string_view data(text_, size);
  while (!data.empty()) {
    size_t nl = data.find('\n');
    std::string_view line = trim(before(data, nl));
    data = after(data, nl);
    size_t eq = line.find('=');
    // Blank lines, lines starting with '#' and lines without '=' are skipped; the value is
    // everything after the first '=', trimmed.
    if (line.empty() || line[0] == '#' || eq == std::string_view::npos) continue;
    // If the table cannot grow, the line is dropped.
    if (entry *e = add(trim(before(line, eq)))) e->file_value = trim(after(line, eq));
  }
}

settings::~settings() {
  free(entries_);
  free(text_);
}

const settings::entry *settings::find(std::string_view key) const {
  for (size_t i = 0; i < count_; ++i)
    if (entries_[i].key() == key) return &entries_[i];
  return nullptr;
}

// The entry of `key`, added when missing (a later line with the same key
// replaces the value of an earlier one); nullptr when out of memory.
settings::entry *settings::add(std::string_view key) {
  for (size_t i = 0; i < count_; ++i)
    if (entries_[i].key() == key) return &entries_[i];
  if (count_ == capacity_) {
    size_t capacity = capacity_ ? 2 * capacity_ : 16;
    // realloc can move the entries, which is why owned keys and values are rebuilt from own on
    // each access instead of being kept as views.
    auto *grown = static_cast<entry *>(realloc(entries_, capacity * sizeof(entry)));
    if (!grown) return nullptr;
    entries_ = grown;
    capacity_ = capacity;
  }
  entry &e = entries_[count_++];
  // Zeroing clears owned, so a new entry reads from file_key until set() fills own.
  e = entry{};
  e.file_key = key;
  return &e;
}

bool settings::save(const char *path) const {
  size_t size = 0;
  for (size_t i = 0; i < count_; ++i)
    size += entries_[i].key().size() + entries_[i].value().size() + 2;
  // With no entries, an empty file is written.
  char *data = static_cast<char *>(malloc(size + 1));
  if (!data) return false;
  char *p = data;
  for (size_t i = 0; i < count_; ++i) {
    std::string_view key = entries_[i].key(), value = entries_[i].value();
    memcpy(p, key.data(), key.size());
    p += key.size();
    *p++ = '=';
    memcpy(p, value.data(), value.size());
    p += value.size();
    *p++ = '\n';
  }
  bool ok = write_file(path, data, size);
  free(data);
  return ok;
}

std::string_view settings::text(std::string_view key) const {
  const entry *e = find(key);
  return e ? e->value() : std::string_view();
}

long settings::number(std::string_view key, long fallback) const {
  long v;
  return parse_long(text(key), v) ? v : fallback;
}

size_t settings::numbers(std::string_view key, long *out, size_t max) const {
  size_t n = 0;
  if (!has(key) || max == 0) return 0;
  for_each_item(text(key), [&](std::string_view item) {
    long v;
    // Items that do not parse are skipped and not counted: "13,x,11" with max 4 gives 13 and 11
    // and returns 2.
    if (parse_long(item, v)) out[n++] = v;
    return n < max;
  });
  return n;
}

size_t settings::bytes(std::string_view key, uint8_t *out, size_t max) const {
  // Each run of hex digits is a byte string; an odd run gets a leading zero.
  std::string_view value = text(key);
  size_t n = 0, i = 0;
  while (i < value.size() && n < max) {
    size_t end = i;
    while (end < value.size() && isxdigit(static_cast<unsigned char>(value[end]))) ++end;
    // A run of odd length starts with last_digit set, so its first digit forms a byte alone: "1
    // 02ff" gives 01, 02, ff.
    bool last_digit = (end - i) % 2 == 1;  // of a byte
    unsigned byte = 0;
    for (; i < end && n < max; ++i) {
      byte = byte * 16 + hex_value(value[i]);
      if (last_digit) {
        out[n++] = static_cast<uint8_t>(byte);
        byte = 0;
      }
      last_digit = !last_digit;
    }
    // Skips the one separator after the run; further separators give empty runs that only advance
    // i.
    i = end + 1;
  }
  return n;
}

bool settings::lists(std::string_view key, std::string_view item) const {
  bool found = false;
  if (!has(key)) return false;
  for_each_item(text(key), [&](std::string_view s) {
    // Items must match exactly after trimming; the loop stops at the first match.
    found = s == item;
    return !found;
  });
  return found;
}

void settings::set(std::string_view key, long value) {
  char digits[24];
  int digits_len = snprintf(digits, sizeof digits, "%ld", value);
  // The simulator's own keys are short; a longer one is not kept.
  if (digits_len < 0 || key.size() + static_cast<size_t>(digits_len) > sizeof(entry::own)) return;
  entry *e = add(key);
  if (!e) return;
  // memmove copes with a key that overlaps own, as when it was taken from this same entry.
  memmove(e->own, key.data(), key.size());
  memcpy(e->own + key.size(), digits, static_cast<size_t>(digits_len));
  e->owned = true;
  e->key_len = static_cast<unsigned char>(key.size());
  e->value_len = static_cast<unsigned char>(digits_len);
}

}  // namespace poesim
