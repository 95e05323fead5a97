#include "real_libc.h"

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
  return r;
}

constexpr const char *redirected[] = {"/tmp/sysinfo", "/etc/config", "/tmp/.uci", "/var/run/uci"};

}  // namespace

const real_libc &real() {
  static const real_libc r = resolve();
  return r;
}

const char *root() {
  const char *r = getenv("POESIM_ROOT");
  return (r && *r) ? r : nullptr;
}

std::string map_path(const char *path) {
  const char *base = root();
  if (!base || !path) return path ? path : "";
  for (const char *dir : redirected) {
    size_t n = strlen(dir);
    if (strncmp(path, dir, n) == 0 && (path[n] == '\0' || path[n] == '/'))
      return std::string(base) + path;
  }
  return path;
}

bool read_file(const std::string &path, std::string &out) {
  int fd = real().open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  real().close(fd);
  return n == 0;
}

bool write_file(const std::string &path, const std::string &data) {
  // Write a sibling and rename it over, so a reader never sees half a file.
  std::string tmp = path + ".new";
  int fd = real().open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  real().close(fd);
  return ok && rename(tmp.c_str(), path.c_str()) == 0;
}

void append_file(const std::string &path, const std::string &line) {
  int fd = real().open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!write(fd, line.data(), line.size());
  real().close(fd);
}

}  // namespace poesim
