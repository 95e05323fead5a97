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

// All sizes and offsets of the format are 32-bit.
constexpr uint64_t largest_size = UINT32_MAX;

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

catalog_archive *archive_open(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) return nullptr;
  // Only regular files: opening a FIFO would block, and other special files
  // are no archives. Files of 4 GiB or more lie outside the format.
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > largest_size) return nullptr;

  const int fd = open(path, O_RDONLY);
  if (fd < 0) return nullptr;

  auto *archive = static_cast<catalog_archive *>(calloc(1, sizeof(catalog_archive)));
  if (archive == nullptr) {
    close(fd);
    return nullptr;
  }
  archive->fd = fd;
  archive->size = static_cast<uint32_t>(st.st_size);

  const int flags = fcntl(fd, F_GETFD);
  fcntl(fd, F_SETFD, flags | FD_CLOEXEC);

  void *map = mmap(nullptr, archive->size, PROT_READ, MAP_SHARED, fd, 0);
  if (map != MAP_FAILED) {
    archive->map = static_cast<const unsigned char *>(map);
    if (archive->size >= 4) {
      const uint32_t index_offset = read_be32(archive->map + archive->size - 4);
      if (index_offset <= archive->size - 4) {
        archive->index = reinterpret_cast<const index_entry *>(archive->map + index_offset);
        archive->count = (archive->size - index_offset - 4) / 16;
        archive->bucket_shift = bucket_shift_for(archive->count);
        return archive;
      }
    }
  }

  archive_close(archive);
  return nullptr;
}

void archive_close(catalog_archive *archive) {
  if (archive == nullptr) return;
  if (archive->map != nullptr) munmap(const_cast<unsigned char *>(archive->map), archive->size);
  close(archive->fd);
  free(archive->plural);
  free(archive->bucket_starts);
  free(archive);
}

}  // namespace syslang
