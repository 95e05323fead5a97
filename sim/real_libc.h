// The libc functions that the simulator stands in front of, resolved with
// dlsym(RTLD_NEXT), and the mapping of host paths into the simulation root.
#pragma once

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <climits>
#include <cstddef>
#include <cstdio>

namespace poesim {

// ioctl's request is an unsigned long in glibc and an int in POSIX and musl:
// the simulator's ioctl takes whatever this libc declares.
template <typename>
struct second_parameter;
template <typename R, typename A, typename B>
struct second_parameter<R(A, B, ...)> {
  using type = B;
};
template <typename R, typename A, typename B>
struct second_parameter<R(A, B, ...) noexcept> {
  using type = B;
};
using ioctl_request = second_parameter<decltype(::ioctl)>::type;

struct real_libc {
  int (*open)(const char *, int, ...);
  int (*openat)(int, const char *, int, ...);
  int (*close)(int);
  int (*ioctl)(int, ioctl_request, ...);
  FILE *(*fopen)(const char *, const char *);
  int (*stat)(const char *, struct stat *);
  int (*lstat)(const char *, struct stat *);
  int (*fstatat)(int, const char *, struct stat *, int);
#ifdef __GLIBC__
  // glibc's large-file variants: on a 32-bit machine their structure is not
  // the plain one's.
  int (*stat64)(const char *, struct stat64 *);
  int (*lstat64)(const char *, struct stat64 *);
  int (*fstatat64)(int, const char *, struct stat64 *, int);
#endif
};

// Resolved on first use; never fails (a missing symbol aborts the process,
// since nothing sensible can run without it).
const real_libc &real();

// The simulation root (POESIM_ROOT), or nullptr when the simulator is off.
const char *root();

// A path under the root, or a host path mapped there; empty when it does
// not fit (the open or stat of an empty path fails with ENOENT).
struct path_buffer {
  char text[PATH_MAX];
  const char *c_str() const { return text; }
};

// `name` under the root.
path_buffer in_root(const char *name);

// Host paths that live under the root while the simulator runs: the board
// name file and the configuration store's directories. Returns the path to
// use: the mapped one in `buf`, or `path` itself when it is not redirected.
const char *map_path(const char *path, path_buffer &buf);

// Whole-file helpers that bypass the interposed functions. read_file gives
// the contents in a malloc'ed, NUL-terminated buffer (free it), or nullptr.
char *read_file(const char *path, size_t &size);
bool write_file(const char *path, const char *data, size_t size);
void append_file(const char *path, const char *line, size_t size);

}  // namespace poesim
