// The libc entry points that psectl (and the configuration library it links)
// reach: opening files, stat, close and ioctl. Simulated devices are handled
// here; everything else goes to libc, with redirected paths mapped into the
// simulation root.
#include "real_libc.h"
#include "spidev.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cstdarg>
#include <cstdio>

using poesim::map_path;
using poesim::real;

namespace {

// open(2) takes a mode only when it may create a file.
bool takes_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

int open_at(int dirfd, const char *path, int flags, mode_t mode) {
  if (poesim::is_device_path(path)) return poesim::open_device(path, flags);
  std::string mapped = map_path(path);
  return real().openat(dirfd, mapped.c_str(), flags, mode);
}

FILE *open_stream(const char *path, const char *how) {
  if (poesim::is_device_path(path)) {
    // A stream over a simulated device is not needed by anything we run.
    int fd = poesim::open_device(path, O_RDONLY);
    return fd < 0 ? nullptr : fdopen(fd, how);
  }
  return real().fopen(map_path(path).c_str(), how);
}

}  // namespace

extern "C" {

#define POESIM_MODE_ARG(flags)                   \
  mode_t mode = 0;                               \
  if (takes_mode(flags)) {                       \
    va_list ap;                                  \
    va_start(ap, flags);                         \
    mode = static_cast<mode_t>(va_arg(ap, int)); \
    va_end(ap);                                  \
  }

int open(const char *path, int flags, ...) {
  POESIM_MODE_ARG(flags)
  return open_at(AT_FDCWD, path, flags, mode);
}
int open64(const char *path, int flags, ...) {
  POESIM_MODE_ARG(flags)
  return open_at(AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char *path, int flags, ...) {
  POESIM_MODE_ARG(flags)
  return open_at(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char *path, int flags, ...) {
  POESIM_MODE_ARG(flags)
  return open_at(dirfd, path, flags, mode);
}

// Fortified callers reach these instead of open/openat.
int __open_2(const char *path, int flags) { return open_at(AT_FDCWD, path, flags, 0); }
int __open64_2(const char *path, int flags) { return open_at(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char *path, int flags) { return open_at(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char *path, int flags) { return open_at(dirfd, path, flags, 0); }

FILE *fopen(const char *path, const char *how) { return open_stream(path, how); }
FILE *fopen64(const char *path, const char *how) { return open_stream(path, how); }

int stat(const char *path, struct stat *st) { return real().stat(map_path(path).c_str(), st); }
int stat64(const char *path, struct stat64 *st) {
  return real().stat(map_path(path).c_str(), reinterpret_cast<struct stat *>(st));
}
int lstat(const char *path, struct stat *st) { return real().lstat(map_path(path).c_str(), st); }
int lstat64(const char *path, struct stat64 *st) {
  return real().lstat(map_path(path).c_str(), reinterpret_cast<struct stat *>(st));
}
int fstatat(int dirfd, const char *path, struct stat *st, int flags) {
  return real().fstatat(dirfd, map_path(path).c_str(), st, flags);
}
int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags) {
  return real().fstatat(dirfd, map_path(path).c_str(), reinterpret_cast<struct stat *>(st), flags);
}

int close(int fd) {
  if (poesim::is_device_fd(fd)) poesim::forget_device(fd);
  return real().close(fd);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  if (poesim::is_device_fd(fd)) return poesim::device_ioctl(fd, request, arg);
  return real().ioctl(fd, request, arg);
}

}  // extern "C"
