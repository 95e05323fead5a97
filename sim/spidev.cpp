/*
 * Emulates the SPI device nodes behind the interposed libc calls. open_device gives a real
 * descriptor on a file under the root and marks it in a table indexed by descriptor. device_ioctl
 * then serves the six setup requests from that table and single-transfer messages through
 * answer_transfer, and forget_device unmarks the descriptor on close. Each call rereads sim.conf
 * and each transfer loads and saves sim.state, so separate processes share the controller's state.
 * Every open, close, setup and transfer adds one line to sim.log.
 */
#include "spidev.h"

#include "controller.h"
#include "real_libc.h"
#include "settings.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace poesim {
namespace {

// open_device refuses descriptors at or above this with EMFILE.
constexpr size_t max_fds = 1024;
// Transfers of 0 bytes or of more than this many are refused with EINVAL.
constexpr size_t max_transfer = 4096;

// SPI settings of an open device as the driver stores them.
struct device {
  bool open = false;
  uint8_t mode = 0;
  uint8_t bits = 8;
  // Every fresh open starts from these values; a write request replaces one, and a read reports
  // it.
  uint32_t speed = 500000;
};
std::array<device, max_fds> devices;

// One line of the log, built piece by piece; long enough for the hex of
// both buffers of the longest transfer.
struct log_line {
  char text[4 * max_transfer + 512];
  size_t len = 0;

  [[gnu::format(printf, 2, 3)]] log_line &add(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text + len, sizeof text - len, format, ap);
    va_end(ap);
    // On truncation vsnprintf returns the full length, so len is clamped to the last usable byte,
    // which keeps later appends in bounds.
    if (n > 0)
      len = len + static_cast<size_t>(n) < sizeof text ? len + static_cast<size_t>(n)
                                                       : sizeof text - 1;
    return *this;
  }
  log_line &hex(const uint8_t *p, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n && len + 2 < sizeof text; ++i) {
      // A null buffer is logged as zeros, the same bytes answer_transfer sends for a null tx.
      text[len++] = digits[p ? p[i] >> 4 : 0];
      text[len++] = digits[p ? p[i] & 0xF : 0];
    }
    text[len] = '\0';
    return *this;
  }
  // Every line carries the monotonic time in microseconds, so that pauses
  // between transfers can be checked.
  void write() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    add(" pid=%d t=%lld\n", static_cast<int>(getpid()),
        static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    append_file(in_root("sim.log").c_str(), text, len);
  }
};

// The line being built, one at a time (too large for the callers' stacks).
log_line &start_line() {
  static log_line line;
  // Resetting len starts a new line; only one line can be built at a time.
  line.len = 0;
  return line;
}

struct setup_request {
  unsigned long code;
  const char *name;
  bool write;
};
// device_ioctl matches a request against these codes before trying it as a transfer.
constexpr setup_request setup_requests[] = {
    {SPI_IOC_WR_MODE, "wr_mode", true},          {SPI_IOC_RD_MODE, "rd_mode", false},
    {SPI_IOC_WR_BITS_PER_WORD, "wr_bits", true}, {SPI_IOC_RD_BITS_PER_WORD, "rd_bits", false},
    {SPI_IOC_WR_MAX_SPEED_HZ, "wr_speed", true}, {SPI_IOC_RD_MAX_SPEED_HZ, "rd_speed", false},
};

// One of the six mode/word-size/clock requests. A read reports the stored
// value unless the configuration makes the device report another one.
int setup(device &dev, const setup_request &req, void *arg) {
  const settings conf(in_root("sim.conf").c_str());
  log_line &line = start_line().add("setup req=%s", req.name);
  char fail_key[32];
  snprintf(fail_key, sizeof fail_key, "fail.%s", req.name);
  // fail.<name> in the configuration forces the request to fail with its value as errno, or EIO
  // when that value does not parse; a null argument fails with EFAULT.
  if (conf.has(fail_key) || !arg) {
    int err = arg ? static_cast<int>(conf.number(fail_key, EIO)) : EFAULT;
    line.add(" result=-1 errno=%d", err).write();
    errno = err;
    return -1;
  }
  bool is_mode = req.code == SPI_IOC_WR_MODE || req.code == SPI_IOC_RD_MODE;
  bool is_bits = req.code == SPI_IOC_WR_BITS_PER_WORD || req.code == SPI_IOC_RD_BITS_PER_WORD;
  unsigned long value;
  // A write stores the caller's value. A read returns the stored value unless rd_mode, rd_bits or
  // rd_speed overrides it, and the override never changes what is stored: writing mode 3 with
  // rd_mode=0 configured reads back 0 while the device keeps 3.
  if (req.write) {
    if (is_mode)
      dev.mode = *static_cast<uint8_t *>(arg);
    else if (is_bits)
      dev.bits = *static_cast<uint8_t *>(arg);
    else
      dev.speed = *static_cast<uint32_t *>(arg);
    value = is_mode ? dev.mode : is_bits ? dev.bits : dev.speed;
  } else if (is_mode) {
    *static_cast<uint8_t *>(arg) = static_cast<uint8_t>(conf.number("rd_mode", dev.mode));
    value = *static_cast<uint8_t *>(arg);
  } else if (is_bits) {
    *static_cast<uint8_t *>(arg) = static_cast<uint8_t>(conf.number("rd_bits", dev.bits));
    value = *static_cast<uint8_t *>(arg);
  } else {
    *static_cast<uint32_t *>(arg) = static_cast<uint32_t>(conf.number("rd_speed", dev.speed));
    value = *static_cast<uint32_t *>(arg);
  }
  line.add(" value=%lu result=0", value).write();
  return 0;
}

// Each transfer reloads configuration and state, so attempt counters and port modes carry over
// from one process to the next.
int message(const spi_ioc_transfer *t) {
  if (!t) {
    errno = EFAULT;
    return -1;
  }
  size_t n = t->len;
  if (n == 0 || n > max_transfer) {
    start_line().add("xfer len=%zu result=-1 errno=%d", n, EINVAL).write();
    errno = EINVAL;
    return -1;
  }
  // The transfer record carries the caller's buffers as 64-bit integers.
  // NOLINTBEGIN(performance-no-int-to-ptr)
  const auto *tx = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(t->tx_buf));
  // The answer goes into a local buffer and is copied out only when rx_buf is nonzero, so a
  // transfer without a receive buffer still logs what came back.
  auto *rx_user = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(t->rx_buf));
  // NOLINTEND(performance-no-int-to-ptr)
  uint8_t rx[max_transfer];

  const path_buffer state_path = in_root("sim.state");
  const settings conf(in_root("sim.conf").c_str());
  settings state(state_path.c_str());
  transfer_outcome out = answer_transfer(conf, state, tx, rx, n);
  // The state is saved right after the answer, ready for the next transfer or process; a failed
  // save is not reported.
  state.save(state_path.c_str());
  if (rx_user) memcpy(rx_user, rx, n);

  log_line &line = start_line().add(
      "xfer len=%u speed_hz=%u delay_usecs=%u bits_per_word=%u cs_change=%u tx_nbits=%u "
      "rx_nbits=%u word_delay_usecs=%u pad=%u",
      t->len, t->speed_hz, t->delay_usecs, t->bits_per_word, t->cs_change, t->tx_nbits, t->rx_nbits,
      t->word_delay_usecs, t->pad);
  // The log line shows both buffers in hex, followed by the outcome.
  line.add(" tx=").hex(tx, n).add(" rx=").hex(rx, n).add(" result=%ld", out.result);
  if (out.result < 0) line.add(" errno=%d", out.error);
  line.write();
  if (out.result < 0) errno = out.error;
  // The result is -1 with errno set, or the byte count the controller chose, which fault settings
  // can make n-1, n+1 or 0.
  return static_cast<int>(out.result);
}

}  // namespace

bool is_device_path(const char *path) {
  if (!root() || !path) return false;
  // While a root is set these two node paths are always devices; more can be listed in devices=.
  if (strcmp(path, "/dev/spidev0.2") == 0 || strcmp(path, "/dev/spidev2.0") == 0) return true;
  return settings(in_root("sim.conf").c_str()).lists("devices", path);
}

int open_device(const char *path, int flags) {
  const settings conf(in_root("sim.conf").c_str());
  if (conf.lists("unopenable", path)) {
    // unopenable= lists paths whose open fails, with errno taken from unopenable.errno, or ENOENT.
    const int err = static_cast<int>(conf.number("unopenable.errno", ENOENT));
    start_line().add("open path=%s result=-1 errno=%d", path, err).write();
    errno = err;
    return -1;
  }
  // A file of the root's own stands in for the device node, so that a lock
  // taken on it holds among the programs of this simulation only.
  char name[64] = "device";
  // The node path becomes a file name with each '/' turned into '.', e.g. /dev/spidev0.2 gives
  // device.dev.spidev0.2, cut at 63 characters.
  for (size_t i = strlen(name), j = 0; path[j] != '\0' && i + 1 < sizeof name; ++i, ++j)
    name[i] = path[j] == '/' ? '.' : path[j];
  // Only O_CLOEXEC is kept from the caller's flags; the file is always opened read-write and is
  // created when missing.
  int fd = real().open(in_root(name).c_str(), (flags & O_CLOEXEC) | O_RDWR | O_CREAT, 0600);
  if (fd < 0) return -1;
  if (static_cast<size_t>(fd) >= max_fds) {
    real().close(fd);
    errno = EMFILE;
    return -1;
  }
  // Reusing a descriptor resets its settings to the defaults.
  devices[fd] = device{};
  devices[fd].open = true;
  start_line().add("open path=%s fd=%d", path, fd).write();
  return fd;
}

bool is_device_fd(int fd) {
  return fd >= 0 && static_cast<size_t>(fd) < max_fds && devices[fd].open;
}

// fd must be in range and marked open; close checks this with is_device_fd before calling.
void forget_device(int fd) {
  devices[fd].open = false;
  start_line().add("close fd=%d", fd).write();
}

int device_ioctl(int fd, unsigned long request, void *arg) {
  for (const setup_request &req : setup_requests)
    if (req.code == request) return setup(devices[fd], req, arg);
  // Only single-transfer messages are served; any other request, including a message with several
  // transfers, is logged and fails with EINVAL.
  if (request == SPI_IOC_MESSAGE(1)) return message(static_cast<const spi_ioc_transfer *>(arg));
  start_line().add("ioctl request=%lu result=-1 errno=%d", request, EINVAL).write();
  errno = EINVAL;
  return -1;
}

}  // namespace poesim
