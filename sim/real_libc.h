// The libc functions that the simulator stands in front of, resolved with
// dlsym(RTLD_NEXT), and the mapping of host paths into the simulation root.
#pragma once

#include <sys/stat.h>
#include <cstdio>
#include <string>

namespace poesim {

struct real_libc {
  int (*open)(const char *, int, ...);
  int (*openat)(int, const char *, int, ...);
  int (*close)(int);
  int (*ioctl)(int, unsigned long, ...);
  FILE *(*fopen)(const char *, const char *);
  int (*stat)(const char *, struct stat *);
  int (*lstat)(const char *, struct stat *);
  int (*fstatat)(int, const char *, struct stat *, int);
};

// Resolved on first use; never fails (a missing symbol aborts the process,
// since nothing sensible can run without it).
const real_libc &real();

// The simulation root (POESIM_ROOT), or nullptr when the simulator is off.
const char *root();

// Host paths that live under the root while the simulator runs: the board
// name file and the configuration store's directories. Returns the path to
// use: the mapped one, or the original when it is not redirected.
std::string map_path(const char *path);

// Whole-file helpers that bypass the interposed functions.
bool read_file(const std::string &path, std::string &out);
bool write_file(const std::string &path, const std::string &data);
void append_file(const std::string &path, const std::string &line);

}  // namespace poesim
