/*
 * Resolves the libc functions that the interposed entry points fall through to and maps redirected
 * host paths under POESIM_ROOT. It also provides whole-file helpers that call the resolved
 * functions directly, so the simulator's own file work is neither redirected nor taken for a
 * device.
 */
#include "real_libc.h"

#include "controller.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace poesim {
namespace {

template <typename F>
void bind(F &slot, const char *name) {
  // RTLD_NEXT finds the next definition after this object, so the interposed names resolve to
  // libc's and not back to these.
  void *sym = dlsym(RTLD_NEXT, name);
  if (!sym) {
    static const char msg[] = "poesim: cannot resolve a libc function\n";
    (void)!write(2, msg, sizeof msg - 1);
    abort();
  }
  slot = reinterpret_cast<F>(sym);
}

real_libc resolve() {
  real_libc r{};
  bind(r.open, "open");
  bind(r.openat, "openat");
  bind(r.close, "close");
  bind(r.ioctl, "ioctl");
  bind(r.fopen, "fopen");
  bind(r.stat, "stat");
  bind(r.lstat, "lstat");
  bind(r.fstatat, "fstatat");
#ifdef __GLIBC__
  bind(r.stat64, "stat64");
  bind(r.lstat64, "lstat64");
  bind(r.fstatat64, "fstatat64");
#endif
  return r;
}

constexpr const char *redirected[] = {"/tmp/sysinfo", "/etc/config", "/tmp/.uci", "/var/run/uci",
                                      "/var/run/poed.cuts"};

void join(path_buffer &buf, const char *base, const char *sep, const char *name) {
  int n = snprintf(buf.text, sizeof buf.text, "%s%s%s", base, sep, name);
  // A truncated path becomes empty, so it fails instead of naming a different file.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf.text) buf.text[0] = '\0';
}

}  // namespace

const real_libc &real() {
  // A function-local static is resolved once, on the first call; every later caller gets the same
  // table.
  static const real_libc r = resolve();
  return r;
}

const char *root() {
  const char *r = getenv("POESIM_ROOT");
  // An empty POESIM_ROOT counts as unset, which turns the simulator off.
  return (r && *r) ? r : nullptr;
}

path_buffer in_root(const char *name) {
  path_buffer buf;
  // Without a root the name is placed under "/".
  join(buf, root() ? root() : "", "/", name);
  return buf;
}

const char *map_path(const char *path, path_buffer &buf) {
  const char *base = root();
  if (!base || !path) return path;
  for (const char *dir : redirected) {
    size_t n = strlen(dir);
    // The prefix must end at a path boundary: "/etc/config/network" is mapped, but "/etc/configs"
    // is not.
    if (strncmp(path, dir, n) == 0 && (path[n] == '\0' || path[n] == '/')) {
      // The whole host path is appended to the root, e.g. root /sim gives /sim/etc/config/network.
      join(buf, base, "", path);
      // Opening or statting the board-name file first creates it when board_name=auto asks for
      // that.
      if (strcmp(path, board_name_file) == 0) name_board(buf.text);
      return buf.text;
    }
  }
  return path;
}

char *read_file(const char *path, size_t &size) {
  int fd = real().open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  size = 0;
  size_t capacity = 4096;
  char *data = static_cast<char *>(malloc(capacity + 1));
  ssize_t n = 0;
  while (data) {
    if (size == capacity) {
      // When the buffer is full its capacity doubles, starting from 4096; the extra byte holds the
      // NUL.
      capacity *= 2;
      char *grown = static_cast<char *>(realloc(data, capacity + 1));
      if (!grown) {
        free(data);
        data = nullptr;
        break;
      }
      data = grown;
    }
    // An interrupted read is retried. End of file or any other error ends the loop, and only an
    // error throws the data away.
    n = read(fd, data + size, capacity - size);
    if (n > 0) {
      size += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  real().close(fd);
  if (data && n < 0) {
    free(data);
    return nullptr;
  }
  if (data) data[size] = '\0';
  return data;
}

bool write_file(const char *path, const char *data, size_t size) {
  // Write a sibling and rename it over, so a reader never sees half a file.
  path_buffer tmp;
  join(tmp, path, "", ".new");
  int fd = real().open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A short write counts as a failure, and the rename is then skipped.
  bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  real().close(fd);
  return ok && rename(tmp.c_str(), path) == 0;
}

void append_file(const char *path, const char *line, size_t size) {
  int fd = real().open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // Open and write errors are ignored and nothing is reported to the caller.
  if (fd < 0) return;
  (void)!write(fd, line, size);
  real().close(fd);
}

}  // namespace poesim
