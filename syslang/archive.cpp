// Catalog archive reader: one shared read-only mapping per file, looked up
// by binary search over the big-endian index at its end.
//
// Keys are hashes, spread evenly over 32 bits, so the top bits of a key tell
// well where it lies in the sorted index. Larger archives get a table of
// where each range of top bits starts, filled in as look-ups need it, so a
// search covers a few entries instead of the whole index. Opening stays
// independent of the archive's size: nothing of the index is read then.
#include "archive.h"

#include <algorithm>
#include <bit>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace syslang {
namespace {

// Archives with fewer entries are searched whole. Larger ones get one bucket
// for about every entry, at most 4096 buckets (16 KiB).
constexpr uint32_t bucket_min_entries = 64;
constexpr int bucket_most_bits = 12;

// The shift that leaves a key's bucket number, or 0 for an archive searched
// whole. Worked out from the entry count alone.
uint32_t bucket_shift_for(uint32_t count) {
  if (count < bucket_min_entries) return 0;
  return uint32_t(32 - std::min(bucket_most_bits, int(std::bit_width(count))));
}

}  // namespace

// The table starts all unknown but its two ends.
const uint32_t *archive_search::add_buckets(const catalog_archive *a) {
  const uint32_t buckets = uint32_t{1} << (32 - a->bucket_shift);
  auto *starts = static_cast<uint32_t *>(calloc(buckets + 1, sizeof(uint32_t)));
  if (starts == nullptr) {
    a->bucket_shift = 0;
    return nullptr;
  }
  starts[0] = 1;
  starts[buckets] = a->count + 1;
  a->bucket_starts = starts;
  return starts;
}

namespace {

// The position of the first entry whose key is not below `key`, or count.
uint32_t first_not_below(const catalog_archive *a, uint32_t key) {
  uint32_t low = 0;
  for (uint32_t n = a->count; n > 0;) {
    const uint32_t half = n / 2;
    if (entry_key(&a->index[low + half]) < key) {
      low += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return low;
}

}  // namespace

// Each start is at most count, also when a malformed index is not sorted.
void archive_search::learn_buckets(const catalog_archive *a, uint32_t b) {
  for (uint32_t *slot = a->bucket_starts + b; slot != a->bucket_starts + b + 2; ++slot)
    if (*slot == 0)
      *slot = first_not_below(a, uint32_t(slot - a->bucket_starts) << a->bucket_shift) + 1;
}

// Maps the file and closes it again: the mapping holds the file by itself.
// The descriptor is opened non-blocking, so that a FIFO or device put in
// place of an archive never blocks the open, and its kind is asked of the
// descriptor itself, so nothing can be swapped in between.
catalog_archive *archive_open(const char *path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void *map = MAP_FAILED;
  uint64_t size = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size = static_cast<uint64_t>(st.st_size);
    // Too large a file is refused below; none is mapped for it.
    if (size <= archive_format::largest_size)
      map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  }
  close(fd);
  if (map == MAP_FAILED) return nullptr;

  const auto *bytes = static_cast<const unsigned char *>(map);
  archive_format::index_place place;
  catalog_archive *archive = nullptr;
  if (archive_format::find_index(bytes, size, &place) == archive_format::index_fault::none)
    archive = static_cast<catalog_archive *>(calloc(1, sizeof(catalog_archive)));
  if (archive == nullptr) {
    munmap(map, size);
    return nullptr;
  }
  archive->map = bytes;
  archive->size = static_cast<uint32_t>(size);
  archive->index = reinterpret_cast<const index_entry *>(bytes + place.offset);
  archive->count = place.count;
  archive->bucket_shift = bucket_shift_for(place.count);
  return archive;
}

void archive_close(catalog_archive *archive) {
  if (archive == nullptr) return;
  munmap(const_cast<unsigned char *>(archive->map), archive->size);
  free(archive->plural);
  free(archive->bucket_starts);
  free(archive);
}

}  // namespace syslang
