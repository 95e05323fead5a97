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

using poesim::ioctl_request;
using poesim::map_path;
using poesim::path_buffer;
using poesim::real;

namespace {

// open(2) takes a mode only when it may create a file.
bool takes_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

int open_at(int dirfd, const char *path, int flags, mode_t mode) {
  if (poesim::is_device_path(path)) return poesim::open_device(path, flags);
  path_buffer buf;
  return real().openat(dirfd, map_path(path, buf), flags, mode);
}

FILE *open_stream(const char *path, const char *how) {
  if (poesim::is_device_path(path)) {
    // A stream over a simulated device is not needed by anything we run.
    int fd = poesim::open_device(path, O_RDONLY);
    return fd < 0 ? nullptr : fdopen(fd, how);
  }
  path_buffer buf;
  return real().fopen(map_path(path, buf), how);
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
int openat(int dirfd, const char *path, int flags, ...) {
  POESIM_MODE_ARG(flags)
  return open_at(dirfd, path, flags, mode);
}

FILE *fopen(const char *path, const char *how) { return open_stream(path, how); }

int stat(const char *path, struct stat *st) {
  path_buffer buf;
  return real().stat(map_path(path, buf), st);
}
int lstat(const char *path, struct stat *st) {
  path_buffer buf;
  return real().lstat(map_path(path, buf), st);
}
int fstatat(int dirfd, const char *path, struct stat *st, int flags) {
  path_buffer buf;
  return real().fstatat(dirfd, map_path(path, buf), st, flags);
}

// glibc's own entry points: the large-file variants and the ones that
// fortified callers reach. Other C libraries have no such symbols (musl's
// *64 names are macros for the plain functions).
#ifdef __GLIBC__
int open64(const char *path, int flags, ...) {
  POESIM_MODE_ARG(flags)
  return open_at(AT_FDCWD, path, flags, mode);
}
int openat64(int dirfd, const char *path, int flags, ...) {
  POESIM_MODE_ARG(flags)
  return open_at(dirfd, path, flags, mode);
}
int __open_2(const char *path, int flags) { return open_at(AT_FDCWD, path, flags, 0); }
int __open64_2(const char *path, int flags) { return open_at(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char *path, int flags) { return open_at(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char *path, int flags) { return open_at(dirfd, path, flags, 0); }
FILE *fopen64(const char *path, const char *how) { return open_stream(path, how); }
int stat64(const char *path, struct stat64 *st) {
  path_buffer buf;
  return real().stat64(map_path(path, buf), st);
}
int lstat64(const char *path, struct stat64 *st) {
  path_buffer buf;
  return real().lstat64(map_path(path, buf), st);
}
int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags) {
  path_buffer buf;
  return real().fstatat64(dirfd, map_path(path, buf), st, flags);
}
#endif

int close(int fd) {
  if (poesim::is_device_fd(fd)) poesim::forget_device(fd);
  return real().close(fd);
}

int ioctl(int fd, ioctl_request request, ...) {
  va_list ap;
  va_start(ap, request);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  // An int request is widened as the kernel reads it: its 32 bits, unsigned.
  auto code = static_cast<unsigned long>(static_cast<unsigned int>(request));
  if (poesim::is_device_fd(fd)) return poesim::device_ioctl(fd, code, arg);
  return real().ioctl(fd, request, arg);
}

}  // extern "C"
