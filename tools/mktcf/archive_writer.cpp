#include "archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace mktcf {
namespace {

void put_u32(std::string &out, uint64_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::runtime_error sys_error(const std::string &what, const std::string &path) {
  return std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

std::string archive_bytes(const std::vector<archive_entry> &entries) {
  uint64_t values = 0;
  for (const archive_entry &e : entries) values += e.value.size();
  uint64_t size = values + 16 * uint64_t{entries.size()} + 4;
  if (size > UINT32_MAX)
    throw input_error("the archive would reach 4 GiB, more than its format holds");

  std::string out;
  out.reserve(size);
  for (const archive_entry &e : entries) out += e.value;
  uint64_t offset = 0;
  for (const archive_entry &e : entries) {
    put_u32(out, e.key);
    put_u32(out, 0);  // reserved
    put_u32(out, offset);
    put_u32(out, e.value.size());
    offset += e.value.size();
  }
  put_u32(out, values);
  return out;
}

void write_file_atomically(const std::string &path, const std::string &bytes) {
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) throw sys_error("cannot create a temporary file", path);
  // mkstemp creates the file private; an archive is read by other users.
  mode_t mask = umask(0);
  umask(mask);
  const char *failed = nullptr;
  if (fchmod(fd, 0666 & ~mask) != 0) failed = "cannot set permissions";
  for (size_t done = 0; !failed && done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      failed = "cannot write";
    else
      done += static_cast<size_t>(n);
  }
  if (!failed && fsync(fd) != 0) failed = "cannot flush to disk";
  if (close(fd) != 0 && !failed) failed = "cannot close";
  if (!failed && rename(tmp.c_str(), path.c_str()) != 0) failed = "cannot rename into place";
  if (failed) {
    int saved = errno;
    unlink(tmp.c_str());
    errno = saved;
    throw sys_error(failed, path);
  }
  // Make the rename itself durable.
  std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

}  // namespace mktcf
