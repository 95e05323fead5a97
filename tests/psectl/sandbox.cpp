/*
 * Gives each test a private directory that the simulator uses as its root, holding board_name, the
 * sim.conf settings and any config files. Runs psectl there through start_psectl and reads back
 * the simulator's sim.log and sim.state. set and file replace their files by writing a .tmp file
 * and renaming it, so a running psectl never sees half a file. The free helpers build expected
 * values for the tests: whitespace-split words, bare hex digits, command frames with their CRC,
 * and error objects.
 */
#include "harness.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace psectl_test {

const std::string &log_entry::operator[](const std::string &key) const {
  // An absent key returns "<missing>" instead of throwing, so a failed expectation prints a
  // readable value; the string is static so the returned reference stays valid.
  static const std::string missing = "<missing>";
  auto it = fields.find(key);
  return it == fields.end() ? missing : it->second;
}

sandbox::sandbox() {
  const char *tmp = getenv("TMPDIR");
  // mkdtemp replaces the XXXXXX in place, so templ holds the created path; TMPDIR counts only when
  // it is set and not empty.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/psectl-test.XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  root_ = templ;
  std::filesystem::create_directories(root_ + "/tmp/sysinfo");
  std::filesystem::create_directories(root_ + "/etc/config");
}

sandbox::~sandbox() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(root_, ec);
}

void sandbox::board(int row) {
  static const char *const names[] = {"rb-750p-pbr2", "mikrotik,routerboard-960pgs",
                                      "mikrotik,rb5009upr"};
  // Row 0, 1 or 2 picks the board name file's contents, written with a trailing newline, and the
  // row is also recorded under "board" in sim.conf.
  board_name(std::string(names[row]) + "\n");
  set("board", std::to_string(row));
}

void sandbox::board_name(const std::string &contents) {
  write_text(root_ + "/tmp/sysinfo/board_name", contents);
}

// An existing key keeps its place and takes the new value; a new key is added at the end. Each
// call rewrites the whole file.
void sandbox::set(const std::string &key, const std::string &value) {
  for (auto &kv : conf_)
    if (kv.first == key) {
      kv.second = value;
      return write_conf();
    }
  conf_.emplace_back(key, value);
  write_conf();
}

void sandbox::write_conf() const {
  std::string text;
  for (const auto &[k, v] : conf_) text += k + "=" + v + "\n";
  // Replace the file in one step: a running simulator never reads half of it.
  write_text(root_ + "/sim.conf.tmp", text);
  std::filesystem::rename(root_ + "/sim.conf.tmp", root_ + "/sim.conf");
}

void sandbox::network(const std::string &text) { file("etc/config/network", text); }

// Parent directories are created first, and the file is replaced by rename in the same way as
// sim.conf.
void sandbox::file(const std::string &path, const std::string &text) {
  const std::string full = root_ + "/" + path;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  write_text(full + ".tmp", text);
  std::filesystem::rename(full + ".tmp", full);
}

run_result sandbox::run(const std::vector<std::string> &args) {
  std::unique_ptr<child> c(start_psectl(root_, args, false));
  return c->finish();
}

// Both streams share one pipe, so finish collects everything into out; it is moved into both and
// out is cleared.
run_result sandbox::run_merged(const std::vector<std::string> &args) {
  std::unique_ptr<child> c(start_psectl(root_, args, true));
  run_result r = c->finish();
  r.both = r.out;
  r.out.clear();
  return r;
}

// Returns while psectl is still running; the caller owns the child and must delete it.
child *sandbox::spawn(const std::vector<std::string> &args) {
  return start_psectl(root_, args, false);
}

// Each sim.log line is a kind followed by key=value tokens. Tokens without '=' are skipped, and an
// empty kind returns every line. A missing log reads as empty text and gives no entries.
std::vector<log_entry> sandbox::log(const std::string &kind) const {
  std::vector<log_entry> entries;
  std::istringstream in(read_text(root_ + "/sim.log"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> tokens = words(line);
    if (tokens.empty() || (!kind.empty() && tokens[0] != kind)) continue;
    log_entry e;
    e.kind = tokens[0];
    for (size_t i = 1; i < tokens.size(); ++i) {
      size_t eq = tokens[i].find('=');
      if (eq != std::string::npos) e.fields[tokens[i].substr(0, eq)] = tokens[i].substr(eq + 1);
    }
    entries.push_back(e);
  }
  return entries;
}

std::string sandbox::state() const { return read_text(root_ + "/sim.state"); }

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Keeps only hex digits, uppercased: "aa bb 0c" gives "AABB0C". The 0 of a 0x prefix is a hex
// digit and is kept, so "0x5A" gives "05A".
std::string hex(const std::string &spaced) {
  std::string out;
  for (char c : spaced)
    if (isxdigit(static_cast<unsigned char>(c)))
      out += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

// Feeds each byte in low bit first. When the low bit of crc xor byte is 1, crc shifts right and is
// xored with 0x8C; otherwise it only shifts right.
unsigned crc8(const std::vector<unsigned> &bytes) {
  unsigned crc = 0;
  for (unsigned b : bytes)
    for (int i = 0; i < 8; ++i, b >>= 1) crc = ((crc ^ b) & 1) ? (crc >> 1) ^ 0x8C : crc >> 1;
  return crc;
}

std::string frame(unsigned cmd, unsigned a1, unsigned a2) {
  char buf[32];
  // Ten bytes as twenty hex digits: the command, its two arguments, the CRC of those three, then
  // six zero bytes.
  snprintf(buf, sizeof buf, "%02X%02X%02X%02X000000000000", cmd, a1, a2, crc8({cmd, a1, a2}));
  return buf;
}

std::string error_object(int code, const std::string &descr) {
  // With no description the object has only the error line, with no trailing comma.
  if (descr.empty()) return "{\n  error: " + std::to_string(code) + "\n}\n";
  return "{\n  error: " + std::to_string(code) + ",\n  err_descr: \"" + descr + "\"\n}\n";
}

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string &path, const std::string &text) {
  // The file is truncated first, and a failed open or write is not reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace psectl_test
