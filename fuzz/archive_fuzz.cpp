// Catalog archives with arbitrary contents: opening must refuse what it cannot
// use, and every entry or value handed out must lie inside the mapping. When
// the index happens to be sorted with unique keys, every key in it must be
// found, and a key missing from it must not.
//
// The input is the whole file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "syslang/archive.h"

namespace {

[[noreturn]] void fail(const char *what, uint32_t key) {
  std::fprintf(stderr, "%s (key %u)\n", what, key);
  std::abort();
}

// Looks `key` up and checks what comes back. Returns whether it was found.
bool probe(const syslang::catalog_archive *a, uint32_t key) {
  const syslang::index_entry *e = syslang::archive_find(a, key);
  if (e == nullptr) return false;
  const auto *first = a->index;
  if (e < first || e >= first + a->count) fail("entry outside the index", key);
  if (syslang::entry_key(e) != key) fail("entry holds another key", key);
  const char *value;
  uint32_t length;
  if (syslang::archive_value(a, e, &value, &length)) {
    const auto *map = reinterpret_cast<const char *>(a->map);
    if (value < map || uint64_t(value - map) + length > a->size)
      fail("value outside the file", key);
    volatile unsigned sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum = sum + static_cast<unsigned char>(value[i]);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int fd = memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  syslang::catalog_archive *a = syslang::archive_open(path);
  close(fd);
  if (a == nullptr) return 0;

  if (a->size != size || size < 4) fail("archive opened with a wrong size", 0);
  const uint32_t index_offset = uint32_t(data[size - 4]) << 24 | uint32_t(data[size - 3]) << 16 |
                                uint32_t(data[size - 2]) << 8 | data[size - 1];
  if (index_offset > size - 4) fail("trailer past the end accepted", index_offset);
  if (a->count != (size - 4 - index_offset) / 16) fail("wrong entry count", a->count);

  bool sorted_unique = true;
  for (uint32_t i = 0; i < a->count; ++i) {
    uint32_t key = syslang::entry_key(&a->index[i]);
    if (i > 0 && syslang::entry_key(&a->index[i - 1]) >= key) sorted_unique = false;
  }
  for (uint32_t i = 0; i < a->count; ++i) {
    uint32_t key = syslang::entry_key(&a->index[i]);
    if (!probe(a, key) && sorted_unique) fail("key of the index not found", key);
    if (sorted_unique && key > 0 && (i == 0 || syslang::entry_key(&a->index[i - 1]) != key - 1) &&
        probe(a, key - 1))
      fail("missing key found", key - 1);
  }
  probe(a, 0);
  probe(a, 0xFFFFFFFFu);
  syslang::archive_close(a);
  return 0;
}
