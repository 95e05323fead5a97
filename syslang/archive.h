// Catalog archive: one read-only, memory-mapped file of translated texts.
//
// Layout (all integers unsigned 32-bit big-endian, offsets from file start):
//   [0, index_offset)            value area
//   [index_offset, +16*N)        index, sorted by key, entries of:
//                                  key, reserved, value_offset, value_length
//   [size-4, size)               index_offset
// N = (size - index_offset - 4) / 16; spare bytes before the trailer are ignored.
#pragma once

#include <cstddef>
#include <cstdint>

namespace syslang {

struct index_entry {
  unsigned char raw[16];  // read in place inside the mapping; big-endian fields
};

// The archive's plural rule in compiled form (plural.h); one heap block.
struct plural_program;

struct catalog_archive {
  int fd;
  uint32_t count;
  uint32_t size;
  const index_entry *index;
  const unsigned char *map;
  catalog_archive *next;
  // Set by the first plural look-up: whether the archive has a header entry,
  // and its rule compiled (none when no count gets an index from it).
  bool plural_known;
  bool has_header;
  plural_program *plural;
  // Where each range of keys starts in the index, learnt by the searches
  // that need it: bucket b holds the keys whose top bits are b, and its slot
  // holds 1 + the position of its first entry, or 0 while not yet known.
  // The table is made by the first search; until then, and for archives
  // searched whole (shift 0), there is none.
  mutable uint32_t *bucket_starts;
  mutable uint32_t bucket_shift;
};

uint32_t entry_key(const index_entry *e);
uint32_t entry_value_offset(const index_entry *e);
uint32_t entry_value_length(const index_entry *e);

catalog_archive *archive_open(const char *path);
// Also frees the compiled plural rule and the bucket table.
void archive_close(catalog_archive *archive);
const index_entry *archive_find(const catalog_archive *archive, uint32_t key);

// The value of an entry, or false when the entry would reach past the end of
// the mapping (such an entry is treated as missing).
bool archive_value(const catalog_archive *archive, const index_entry *e, const char **value,
                   uint32_t *length);

}  // namespace syslang
