/*
 * Reads compiled MO catalogs in either byte order. mo_file wraps the raw bytes and picks the byte
 * order from the magic number. It offers bounds-checked 32-bit reads and string-table lookups, and
 * throws input_error prefixed by the file name. read_mo reads the header count and table offsets,
 * then walks the original and translation tables in step. It splits each original into context,
 * msgid and plural msgid.
 */
#include "mo_reader.h"

#include <cstdint>

namespace mktcf {
namespace {

constexpr uint32_t mo_magic = 0x950412de;

class mo_file {
 public:
  mo_file(std::string_view data, const std::string &file) : data_(data), file_(file) {
    if (!looks_like_mo(data)) fail("not an MO file");
    // A little-endian file starts with 0xde, the low byte of the magic; any other first byte means
    // the fields are stored big-endian.
    swapped_ = static_cast<unsigned char>(data[0]) != 0xde;
  }

  [[noreturn]] void fail(const std::string &what) const { throw input_error(file_ + ": " + what); }

  uint32_t u32(uint64_t offset) const {
    // The 64-bit offset keeps offset + 4 from wrapping for any 32-bit table position.
    if (offset + 4 > data_.size()) fail("truncated file");
    auto b = [&](uint64_t i) {
      return static_cast<uint32_t>(static_cast<unsigned char>(data_[offset + i]));
    };
    if (swapped_) return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    return b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
  }

  // The string described by the table entry at `entry`: length, then offset.
  std::string_view string_at(uint64_t entry, uint32_t number) const {
    uint64_t length = u32(entry), offset = u32(entry + 4);
    // The sum is computed in 64 bits, so a huge length or offset cannot wrap past the size check.
    if (offset + length > data_.size())
      fail("message " + std::to_string(number) + " lies outside the file");
    return data_.substr(offset, length);
  }

 private:
  std::string_view data_;
  // Refers to the caller's string, so an mo_file must not outlive it.
  const std::string &file_;
  bool swapped_ = false;
};

// Always returns at least one part: "a\0b" gives {"a", "b"}, a trailing zero byte adds an empty
// last part, and empty input gives one empty string.
std::vector<std::string> split_at_nul(std::string_view s) {
  std::vector<std::string> parts;
  for (;;) {
    size_t nul = s.find('\0');
    parts.emplace_back(s.substr(0, nul));
    if (nul == std::string_view::npos) return parts;
    s.remove_prefix(nul + 1);
  }
}

}  // namespace

bool looks_like_mo(std::string_view data) {
  if (data.size() < 4) return false;
  auto b = [&](int i) { return static_cast<unsigned char>(data[i]); };
  uint32_t le = b(0) | b(1) << 8 | b(2) << 16 | static_cast<uint32_t>(b(3)) << 24;
  uint32_t be = b(3) | b(2) << 8 | b(1) << 16 | static_cast<uint32_t>(b(0)) << 24;
  return le == mo_magic || be == mo_magic;
}

std::vector<source_message> read_mo(std::string_view data, const std::string &file) {
  mo_file mo(data, file);
  uint32_t revision = mo.u32(4);
  if (revision >> 16 > 1) mo.fail("unsupported MO revision " + std::to_string(revision >> 16));
  uint32_t count = mo.u32(8), originals = mo.u32(12), translations = mo.u32(16);
  // Each message needs an 8-byte table entry, so a larger count cannot be genuine; this check also
  // bounds the reserve below.
  if (uint64_t{count} * 8 > data.size()) mo.fail("message count larger than the file");

  std::vector<source_message> out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view id = mo.string_at(uint64_t{originals} + uint64_t{i} * 8, i + 1);
    std::string_view str = mo.string_at(uint64_t{translations} + uint64_t{i} * 8, i + 1);
    source_message m;
    m.where = {file, i + 1, true};
    if (size_t eot = id.find('\x04'); eot != std::string_view::npos) {
      m.context = std::string(id.substr(0, eot));
      id.remove_prefix(eot + 1);
    }
    if (size_t nul = id.find('\0'); nul != std::string_view::npos) {
      m.msgid = std::string(id.substr(0, nul));
      m.msgid_plural = std::string(id.substr(nul + 1));
      m.translations = split_at_nul(str);
    } else {
      m.msgid = std::string(id);
      m.translations.emplace_back(str);
    }
    out.push_back(std::move(m));
  }
  return out;
}

uint32_t mo_system_dependent_messages(std::string_view data, const std::string &file) {
  mo_file mo(data, file);
  // Minor revision 1 adds the system-dependent tables after the hash table.
  if ((mo.u32(4) & 0xFFFF) == 0) return 0;
  return mo.u32(36);
}

}  // namespace mktcf
