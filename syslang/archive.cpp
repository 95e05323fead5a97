// Catalog archive reader: one shared read-only mapping per file, looked up
// by binary search over the big-endian index at its end.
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

// Halves the range without a branch on the probed key, which a processor
// cannot predict: the last entry whose key is not above the key sought is
// left, and compared once at the end.
const index_entry *archive_find(const catalog_archive *archive, uint32_t key) {
  if (archive->count == 0) return nullptr;
  const index_entry *base = archive->index;
  for (uint32_t n = archive->count; n > 1;) {
    const uint32_t half = n / 2;
    base = entry_key(base + half) <= key ? base + half : base;
    n -= half;
  }
  return entry_key(base) == key ? base : nullptr;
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
