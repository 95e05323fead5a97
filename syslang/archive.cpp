// Catalog archive reader: one shared read-only mapping per file, looked up
// by an interpolation search over the big-endian index at its end.
#include "archive.h"

#include <bit>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace syslang {
namespace {

// One unaligned load and, on little-endian machines, one byte swap.
inline uint32_t read_be32(const unsigned char *p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

// Estimates of a key's position tried before the search falls back to halving.
constexpr int estimates = 4;

// Halves the range without a branch on the probed key, which a processor
// cannot predict. Entry `first` and the n - 1 after it: the one holding the key, or none.
const index_entry *bisect(const index_entry *first, uint32_t n, uint32_t key) {
  if (n == 0) return nullptr;
  while (n > 1) {
    const uint32_t half = n / 2;
    first = read_be32((first + half)->raw) <= key ? first + half : first;
    n -= half;
  }
  return read_be32(first->raw) == key ? first : nullptr;
}

// All sizes and offsets of the format are 32-bit.
constexpr uint64_t largest_size = UINT32_MAX;

}  // namespace

uint32_t entry_key(const index_entry *e) { return read_be32(e->raw); }
uint32_t entry_value_offset(const index_entry *e) { return read_be32(e->raw + 8); }
uint32_t entry_value_length(const index_entry *e) { return read_be32(e->raw + 12); }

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
  free(archive);
}

// The keys are hashes, close to uniformly spread over 32 bits: about count
// keys to 2^32 key values. So the distance in key value from the nearer end of
// the range, scaled by count / 2^32 (a multiplication, no division), estimates
// how many entries away the key lies, and a few estimates usually land on it.
// Each probe narrows the range to the side the key is on. Keys spread
// unevenly (a hand-made archive) can make the estimates creep, so after a few
// of them the rest of the range is halved, keeping the worst case logarithmic.
const index_entry *archive_find(const catalog_archive *archive, uint32_t key) {
  if (archive->count == 0) return nullptr;
  const index_entry *index = archive->index;
  uint32_t low = 0;
  uint32_t high = archive->count - 1;
  uint32_t low_key = entry_key(index);
  uint32_t high_key = entry_key(index + high);
  if (key <= low_key) return key == low_key ? index : nullptr;
  if (key >= high_key) return key == high_key ? index + high : nullptr;

  // From here low_key < key < high_key: the key can only lie strictly
  // between low and high.
  const uint64_t count = archive->count;
  uint32_t probe = low + uint32_t(uint64_t(key - low_key) * count >> 32);
  for (int left = estimates; left > 0 && high - low > 1; --left) {
    probe = probe <= low ? low + 1 : probe >= high ? high - 1 : probe;  // strictly inside
    const uint32_t probe_key = entry_key(index + probe);
    if (probe_key == key) return index + probe;
    if (probe_key < key) {
      low = probe;
      low_key = probe_key;
      probe = low + uint32_t(uint64_t(key - low_key) * count >> 32);
    } else {
      high = probe;
      high_key = probe_key;
      const uint64_t back = uint64_t(high_key - key) * count >> 32;
      probe = back < high ? high - uint32_t(back) : 0;
    }
  }
  return bisect(index + low + 1, high - low - 1, key);
}

bool archive_value(const catalog_archive *archive, const index_entry *e, const char **value,
                   uint32_t *length) {
  const uint64_t offset = entry_value_offset(e);
  const uint64_t len = entry_value_length(e);
  if (offset + len > archive->size) return false;
  *value = reinterpret_cast<const char *>(archive->map + offset);
  *length = static_cast<uint32_t>(len);
  return true;
}

}  // namespace syslang
