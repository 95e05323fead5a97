// The catalog archive file format, for everything that reads or writes one:
// the module's reader and the catalog compiler's writer and checker.
//
// Layout (all integers unsigned 32-bit big-endian, offsets from file start):
//   [0, index_offset)            value area
//   [index_offset, +16*N)        index, sorted by key, entries of:
//                                  key, reserved, value_offset, value_length
//   [size-4, size)               index_offset
// N = (size - index_offset - 4) / 16; spare bytes before the trailer are ignored.
// Every size and offset is 32-bit, so a file of 4 GiB or more is no archive.
// Key 0 is the header entry; a value is its bytes alone, with no terminator.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace syslang::archive_format {

constexpr uint32_t entry_size = 16;
constexpr uint32_t trailer_size = 4;
constexpr uint64_t largest_size = UINT32_MAX;

// Where each field of an index entry lies in its 16 bytes.
constexpr uint32_t key_at = 0;
constexpr uint32_t reserved_at = 4;
constexpr uint32_t value_offset_at = 8;
constexpr uint32_t value_length_at = 12;

// Fields are read with one unaligned load and, on little-endian machines,
// one byte swap.
inline uint32_t read_be32(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

inline void write_be32(unsigned char *p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

// Where the index of a file of `size` bytes lies, from its trailer.
struct index_place {
  uint32_t offset;
  uint32_t count;  // whole entries
};

// What keeps a file from being an archive, if anything.
enum class index_fault {
  none,
  too_short,     // shorter than the trailer
  too_large,     // 4 GiB or more
  past_trailer,  // the trailer points past where the trailer starts
};

inline index_fault find_index(const unsigned char *file, uint64_t size, index_place *place) {
  if (size < trailer_size) return index_fault::too_short;
  if (size > largest_size) return index_fault::too_large;
  const uint32_t offset = read_be32(file + size - trailer_size);
  if (offset > size - trailer_size) return index_fault::past_trailer;
  place->offset = offset;
  place->count = static_cast<uint32_t>((size - trailer_size - offset) / entry_size);
  return index_fault::none;
}

}  // namespace syslang::archive_format
