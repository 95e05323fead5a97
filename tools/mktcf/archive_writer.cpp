/*
 * Builds archive bytes in memory and writes them to disk through a temporary file renamed over the
 * target. archive_bytes places the values back to back from offset 0, then the index entries, then
 * the index offset, which equals the total value size; e.g. values of 3 and 5 bytes sit at 0 and
 * 3, and the trailer holds 8.
 */
#include "archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "archive_format.h"

namespace mktcf {
namespace {

namespace format = syslang::archive_format;

std::runtime_error sys_error(const std::string &what, const std::string &path) {
  return std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

std::string archive_bytes(const std::vector<archive_entry> &entries) {
  uint64_t values = 0;
  for (const archive_entry &e : entries) values += e.value.size();
  const uint64_t size =
      values + format::entry_size * uint64_t{entries.size()} + format::trailer_size;
  // This size check bounds every offset and length, so the 32-bit casts below cannot truncate.
  if (size > format::largest_size)
    throw input_error("the archive would reach 4 GiB, more than its format holds");

  std::string out(size, '\0');
  auto *bytes = reinterpret_cast<unsigned char *>(out.data());
  uint32_t offset = 0;
  unsigned char *entry = bytes + values;
  for (const archive_entry &e : entries) {
    const auto length = static_cast<uint32_t>(e.value.size());
    std::copy(e.value.begin(), e.value.end(), bytes + offset);
    format::write_be32(entry + format::key_at, e.key);
    format::write_be32(entry + format::reserved_at, 0);
    format::write_be32(entry + format::value_offset_at, offset);
    format::write_be32(entry + format::value_length_at, length);
    offset += length;
    entry += format::entry_size;
  }
  format::write_be32(entry, static_cast<uint32_t>(values));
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
  // A partial write continues from where it stopped and an interrupted write is retried; a write
  // of zero bytes counts as a failure.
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
    // errno is kept across unlink so that the error reports the cause from the failing step.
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
