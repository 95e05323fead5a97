#include "spidev.h"

#include "controller.h"
#include "real_libc.h"
#include "settings.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace poesim {
namespace {

constexpr size_t max_fds = 1024;
constexpr size_t max_transfer = 4096;

// SPI settings of an open device as the driver stores them.
struct device {
  bool open = false;
  uint8_t mode = 0;
  uint8_t bits = 8;
  uint32_t speed = 500000;
};
std::array<device, max_fds> devices;

std::string in_root(const char *name) { return std::string(root()) + "/" + name; }
settings config() { return settings::load(in_root("sim.conf")); }
// Every line carries the monotonic time in microseconds, so that pauses
// between transfers can be checked.
void log_line(const std::string &line) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long us = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  append_file(in_root("sim.log"), line + " t=" + std::to_string(us) + "\n");
}

std::string hex(const uint8_t *p, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "%02X", p ? p[i] : 0);
    s += buf;
  }
  return s;
}

struct setup_request {
  unsigned long code;
  const char *name;
  bool write;
};
constexpr setup_request setup_requests[] = {
    {SPI_IOC_WR_MODE, "wr_mode", true},          {SPI_IOC_RD_MODE, "rd_mode", false},
    {SPI_IOC_WR_BITS_PER_WORD, "wr_bits", true}, {SPI_IOC_RD_BITS_PER_WORD, "rd_bits", false},
    {SPI_IOC_WR_MAX_SPEED_HZ, "wr_speed", true}, {SPI_IOC_RD_MAX_SPEED_HZ, "rd_speed", false},
};

// One of the six mode/word-size/clock requests. A read reports the stored
// value unless the configuration makes the device report another one.
int setup(device &dev, const setup_request &req, void *arg) {
  const settings conf = config();
  std::string line = std::string("setup req=") + req.name;
  std::string fail_key = std::string("fail.") + req.name;
  if (conf.has(fail_key) || !arg) {
    int err = arg ? static_cast<int>(conf.number(fail_key, EIO)) : EFAULT;
    log_line(line + " result=-1 errno=" + std::to_string(err));
    errno = err;
    return -1;
  }
  bool is_mode = req.code == SPI_IOC_WR_MODE || req.code == SPI_IOC_RD_MODE;
  bool is_bits = req.code == SPI_IOC_WR_BITS_PER_WORD || req.code == SPI_IOC_RD_BITS_PER_WORD;
  unsigned long value;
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
  log_line(line + " value=" + std::to_string(value) + " result=0");
  return 0;
}

int message(const spi_ioc_transfer *t) {
  if (!t) {
    errno = EFAULT;
    return -1;
  }
  size_t n = t->len;
  if (n == 0 || n > max_transfer) {
    log_line("xfer len=" + std::to_string(n) + " result=-1 errno=" + std::to_string(EINVAL));
    errno = EINVAL;
    return -1;
  }
  // The transfer record carries the caller's buffers as 64-bit integers.
  // NOLINTBEGIN(performance-no-int-to-ptr)
  const auto *tx = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(t->tx_buf));
  auto *rx_user = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(t->rx_buf));
  // NOLINTEND(performance-no-int-to-ptr)
  uint8_t rx[max_transfer];

  const std::string state_path = in_root("sim.state");
  const settings conf = config();
  settings state = settings::load(state_path);
  transfer_outcome out = answer_transfer(conf, state, tx, rx, n);
  state.save(state_path);
  if (rx_user) memcpy(rx_user, rx, n);

  char fields[256];
  snprintf(fields, sizeof fields,
           "xfer len=%u speed_hz=%u delay_usecs=%u bits_per_word=%u cs_change=%u tx_nbits=%u "
           "rx_nbits=%u word_delay_usecs=%u pad=%u",
           t->len, t->speed_hz, t->delay_usecs, t->bits_per_word, t->cs_change, t->tx_nbits,
           t->rx_nbits, t->word_delay_usecs, t->pad);
  std::string line = std::string(fields) + " tx=" + hex(tx, n) + " rx=" + hex(rx, n) +
                     " result=" + std::to_string(out.result);
  if (out.result < 0) line += " errno=" + std::to_string(out.error);
  log_line(line);
  if (out.result < 0) errno = out.error;
  return static_cast<int>(out.result);
}

}  // namespace

bool is_device_path(const char *path) {
  if (!root() || !path) return false;
  if (strcmp(path, "/dev/spidev0.2") == 0 || strcmp(path, "/dev/spidev2.0") == 0) return true;
  return config().lists("devices", path);
}

int open_device(const char *path, int flags) {
  if (config().lists("unopenable", path)) {
    log_line(std::string("open path=") + path + " result=-1 errno=" + std::to_string(ENOENT));
    errno = ENOENT;
    return -1;
  }
  int fd = real().open("/dev/null", (flags & O_CLOEXEC) | O_RDWR);
  if (fd < 0) return -1;
  if (static_cast<size_t>(fd) >= max_fds) {
    real().close(fd);
    errno = EMFILE;
    return -1;
  }
  devices[fd] = device{};
  devices[fd].open = true;
  log_line(std::string("open path=") + path + " fd=" + std::to_string(fd));
  return fd;
}

bool is_device_fd(int fd) {
  return fd >= 0 && static_cast<size_t>(fd) < max_fds && devices[fd].open;
}

void forget_device(int fd) {
  devices[fd].open = false;
  log_line("close fd=" + std::to_string(fd));
}

int device_ioctl(int fd, unsigned long request, void *arg) {
  for (const setup_request &req : setup_requests)
    if (req.code == request) return setup(devices[fd], req, arg);
  if (request == SPI_IOC_MESSAGE(1)) return message(static_cast<const spi_ioc_transfer *>(arg));
  log_line("ioctl request=" + std::to_string(request) +
           " result=-1 errno=" + std::to_string(EINVAL));
  errno = EINVAL;
  return -1;
}

}  // namespace poesim
