/*
 * Parses a whole catalog archive into its entries: find_index locates the index from the trailer
 * and reports a file that is too short, too large or whose index offset points past its end. Each
 * fixed-size index entry is then read as a big-endian key, value offset and value length. Every
 * value must lie inside the file, and keys must rise strictly, so a duplicate key fails; the value
 * bytes are copied out.
 */
#include "archive_reader.h"

#include <cstdint>

#include "archive_format.h"

namespace mktcf {

namespace format = syslang::archive_format;

std::vector<archive_entry> read_archive(std::string_view data, const std::string &file) {
  auto fail = [&](const std::string &what) { throw input_error(file + ": " + what); };
  const auto *bytes = reinterpret_cast<const unsigned char *>(data.data());
  format::index_place index{};
  const format::index_fault fault = format::find_index(bytes, data.size(), &index);
  if (fault == format::index_fault::too_short) fail("too short for a catalog archive");
  if (fault == format::index_fault::too_large) fail("larger than a catalog archive can be");
  if (fault == format::index_fault::past_trailer)
    fail("index offset points past the end of the file");

  std::vector<archive_entry> out;
  out.reserve(index.count);
  for (uint32_t i = 0; i < index.count; ++i) {
    const unsigned char *entry = bytes + index.offset + uint64_t{format::entry_size} * i;
    const uint32_t key = format::read_be32(entry + format::key_at);
    const uint64_t offset = format::read_be32(entry + format::value_offset_at);
    const uint64_t length = format::read_be32(entry + format::value_length_at);
    const std::string where = "index entry " + std::to_string(i);
    // Offset and length are 64-bit, so their sum cannot wrap before the comparison.
    if (offset + length > data.size()) fail(where + ": value lies outside the file");
    if (!out.empty() && key <= out.back().key) fail(where + ": keys not in ascending order");
    out.push_back({key, std::string(data.substr(offset, length))});
  }
  return out;
}

}  // namespace mktcf
