#include "archive_reader.h"

#include <cstdint>

namespace mktcf {
namespace {

uint32_t get_u32(std::string_view data, uint64_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(data[at + i]);
  return v;
}

}  // namespace

std::vector<archive_entry> read_archive(std::string_view data, const std::string &file) {
  auto fail = [&](const std::string &what) { throw input_error(file + ": " + what); };
  if (data.size() < 4) fail("too short for a catalog archive");
  if (data.size() > UINT32_MAX) fail("larger than a catalog archive can be");
  uint64_t size = data.size();
  uint64_t index = get_u32(data, size - 4);
  if (index > size - 4) fail("index offset points past the end of the file");
  uint64_t count = (size - 4 - index) / 16;

  std::vector<archive_entry> out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t at = index + 16 * i;
    uint32_t key = get_u32(data, at);
    uint64_t offset = get_u32(data, at + 8), length = get_u32(data, at + 12);
    std::string where = "index entry " + std::to_string(i);
    if (offset + length > size) fail(where + ": value lies outside the file");
    if (!out.empty() && key <= out.back().key) fail(where + ": keys not in ascending order");
    out.push_back({key, std::string(data.substr(offset, length))});
  }
  return out;
}

}  // namespace mktcf
