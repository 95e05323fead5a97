// Catalog archive: one read-only, memory-mapped file of translated texts
// (archive_format.h has the layout).
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive_format.h"

// A script value of the interpreter (results.h).
struct uc_value;

namespace syslang {

struct index_entry {
  unsigned char raw[archive_format::entry_size];  // read in place inside the mapping
};

// The archive's plural rule in compiled form (plural.h); one heap block.
struct plural_program;

// The file is mapped whole and its descriptor closed at once: a process may
// load many more archives than it may hold descriptors.
struct catalog_archive {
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
  // The look-ups' result strings, one slot per entry, made as each entry is
  // first returned (results.h); none until the first look-up. Whoever owns
  // the archive releases them before closing it.
  uc_value **results;
};

inline uint32_t entry_key(const index_entry *e) {
  return archive_format::read_be32(e->raw + archive_format::key_at);
}
inline uint32_t entry_value_offset(const index_entry *e) {
  return archive_format::read_be32(e->raw + archive_format::value_offset_at);
}
inline uint32_t entry_value_length(const index_entry *e) {
  return archive_format::read_be32(e->raw + archive_format::value_length_at);
}

catalog_archive *archive_open(const char *path);
// Also frees the compiled plural rule and the bucket table.
void archive_close(catalog_archive *archive);

// The search and the value are inline: every look-up runs them.
namespace archive_search {

// Makes the bucket table on the first search that needs it; none when
// memory ran out, and the archive is then searched whole from then on.
const uint32_t *add_buckets(const catalog_archive *a);
// Learns where buckets b and b + 1 start, those not yet known.
void learn_buckets(const catalog_archive *a, uint32_t b);

// Halves the range without a branch on the probed key, which a processor
// cannot predict: the last entry whose key is not above the key sought is
// left, and compared once at the end.
inline const index_entry *search(const index_entry *base, uint32_t n, uint32_t key) {
  if (n == 0) return nullptr;
  while (n > 1) {
    const uint32_t half = n / 2;
    base = entry_key(base + half) <= key ? base + half : base;
    n -= half;
  }
  return entry_key(base) == key ? base : nullptr;
}

}  // namespace archive_search

// Within the bucket of the key's top bits when the archive has a table: the
// keys of one bucket lie together in a sorted index.
inline const index_entry *archive_find(const catalog_archive *archive, uint32_t key) {
  using namespace archive_search;
  const uint32_t *table = archive->bucket_starts;
  if (table == nullptr && (archive->bucket_shift == 0 || (table = add_buckets(archive)) == nullptr))
    return search(archive->index, archive->count, key);
  const uint32_t b = key >> archive->bucket_shift;
  const uint32_t *starts = table + b;
  if (starts[0] == 0 || starts[1] == 0) learn_buckets(archive, b);
  const uint32_t low = starts[0] - 1;
  const uint32_t high = starts[1] - 1;
  return search(archive->index + low, high > low ? high - low : 0, key);
}

// The value of an entry, or false when the entry would reach past the end of
// the mapping (such an entry is treated as missing).
inline bool archive_value(const catalog_archive *archive, const index_entry *e, const char **value,
                          uint32_t *length) {
  const uint64_t offset = entry_value_offset(e);
  const uint64_t len = entry_value_length(e);
  if (offset + len > archive->size) return false;
  *value = reinterpret_cast<const char *>(archive->map + offset);
  *length = static_cast<uint32_t>(len);
  return true;
}

}  // namespace syslang
