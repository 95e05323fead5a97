/*
 * Exchanges fixed 10-byte frames with the PoE controller through the SPI user-space device.
 * poe_xfer writes the command, its arguments, their CRC and zero padding into link.tx_frame,
 * clocks it through in one ioctl, checks the CRC echo, command echo and doubled data CRC in
 * link.rx_frame, and retries with growing pauses. The link settings are applied lazily by
 * spi_setup before the first transfer, which clears setup_pending. Each failure leaves its text in
 * link.err through poe_fail, and locking uses flock on the same descriptor.
 */
#include "link.h"

#include <linux/spi/spidev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "crc8.h"
#include "errors.h"
#include "protocols.h"

namespace {

constexpr size_t frame_len = sizeof poe_link::tx_frame;
constexpr int attempts = 11;
// Pauses grow with the attempt number: 150 µs after the first, 1500 µs after the tenth, none after
// the eleventh, 8250 µs in all.
constexpr long pause_step_us = 150;
// Both gaps of the link: between the words of a frame, and after the last one.
constexpr uint16_t delay_us = 150;
constexpr uint8_t word_delay_us = 150;

void pause_us(long us) {
  // Splits microseconds into seconds and nanoseconds: 1500 gives {0, 1500000}.
  const timespec ts{us / 1000000, us % 1000000 * 1000};
  nanosleep(&ts, nullptr);
}

// "label: " and each byte as two hex digits and a space, on one line.
void dump_bytes(const char *label, const uint8_t *bytes, size_t n) {
  char line[128];
  size_t len = static_cast<size_t>(snprintf(line, sizeof line, "%s: ", label));
  for (size_t i = 0; i < n; ++i) {
    // The line is emitted whenever fewer than four bytes remain (two digits, a space and the NUL),
    // so a long dump spans several diag calls but ends in one newline.
    if (len + 4 > sizeof line) {
      diag("%.*s", static_cast<int>(len), line);
      len = 0;
    }
    len += static_cast<size_t>(snprintf(line + len, sizeof line - len, "%.2X ", bytes[i]));
  }
  diag("%.*s\n", static_cast<int>(len), line);
}

// The device writes the answer into rx, through the address in the record.
int transfer(const poe_link &link, const uint8_t *tx,
             uint8_t *rx,  // NOLINT(readability-non-const-parameter)
             size_t n) {
  spi_ioc_transfer t{};
  t.tx_buf = reinterpret_cast<uintptr_t>(tx);
  t.rx_buf = reinterpret_cast<uintptr_t>(rx);
  t.len = static_cast<uint32_t>(n);
  t.speed_hz = link.spi_max_speed_hz;
  t.delay_usecs = delay_us;
  t.bits_per_word = link.spi_bits_per_word;
  t.cs_change = 0;
  t.word_delay_usecs = word_delay_us;
  // The ioctl returns the number of bytes transferred, or -1 with errno set.
  return ioctl(link.fd, SPI_IOC_MESSAGE(1), &t);
}

bool setup_request(poe_link &link, unsigned long request, void *value) {
  return ioctl(link.fd, request, value) != -1;
}

enum class answer_fault { none, send, length, crc_echo, cmd_echo, data_crc };

uint8_t expected_crc_echo(const poe_link &link) {
  // Protocols marked crc_echo_ff answer 0xFF in byte 4; the others echo the request's CRC byte.
  return protocol_of(link.proto).crc_echo_ff ? 0xFF : link.tx_frame[3];
}

// Answer layout: byte 4 the CRC echo, byte 5 the command echo, bytes 6 and 7 the data big-endian,
// and bytes 8 and 9 each the CRC of bytes 5 to 7; a zero return counts as a failed send.
answer_fault check_answer(const poe_link &link, int r) {
  const uint8_t *rx = link.rx_frame;
  if (r <= 0) return answer_fault::send;
  if (r != static_cast<int>(frame_len)) return answer_fault::length;
  if (rx[4] != expected_crc_echo(link)) return answer_fault::crc_echo;
  if (rx[5] != link.tx_frame[0]) return answer_fault::cmd_echo;
  const uint8_t crc = crc8({rx + 5, 3});
  if (rx[8] != crc || rx[9] != crc) return answer_fault::data_crc;
  return answer_fault::none;
}

// The code and description of a failed last attempt.
int report(poe_link &link, answer_fault fault, int r, int err) {
  const uint8_t *rx = link.rx_frame;
  switch (fault) {
    case answer_fault::send:
      return poe_fail(link, err_link, "%s: %s", "can't send spi message", strerror(err));
    case answer_fault::length:
      return poe_fail(link, err_link, "expected ansver len != ret len: %zu vs %d", frame_len, r);
    case answer_fault::crc_echo:
      return poe_fail(link, err_crc, "Tx CRC error: 0x%x vs 0x%x", rx[4], expected_crc_echo(link));
    case answer_fault::cmd_echo:
      return poe_fail(link, err_cmd_echo, "Cmd num error!: 0x%x vs 0x%x", rx[5], link.tx_frame[0]);
    // Only the data CRC fault reaches this case, because none is never reported.
    default:
      return poe_fail(link, err_crc, "Rx CRC error!: 0x%x vs 0x%x, 0x%x", crc8({rx + 5, 3}), rx[8],
                      rx[9]);
  }
}

}  // namespace

int poe_fail(poe_link &link, int code, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(link.err, sizeof link.err, fmt, ap);
  va_end(ap);
  return code;
}

void diag(const char *fmt, ...) {
  fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
}

// The same err_busy code for both outcomes, but a busy device (EWOULDBLOCK or EINTR) gets its own
// description.
int poe_try_lock(poe_link &link, const char *device) {
  if (flock(link.fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK && errno != EINTR)
    return poe_fail(link, err_busy, "Can't lock device %s: %s", device, strerror(errno));
  return poe_fail(link, err_busy, "Device %s is busy: another program keeps it", device);
}

int poe_lock(poe_link &link, const char *device) {
  // 251 attempts with 250 pauses of 20 ms; at 5000 ms the last attempt goes through poe_try_lock,
  // which writes the description.
  for (int waited = 0;; waited += lock_step_ms) {
    if (flock(link.fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= lock_wait_ms)
      return poe_try_lock(link, device);
    pause_us(lock_step_ms * 1000L);
  }
}

void poe_unlock(poe_link &link) { flock(link.fd, LOCK_UN); }

int spi_setup(poe_link &link) {
  struct step {
    unsigned long request;
    void *value;
    const char *what;
  };
  // Each setting is written and then read back into the same field, so the link keeps what the
  // device accepted; the first failing request stops setup and leaves setup_pending true, so the
  // next transfer tries again.
  const step steps[] = {
      {SPI_IOC_WR_MODE, &link.spi_mode, "can't set spi mode"},
      {SPI_IOC_RD_MODE, &link.spi_mode, "can't get spi mode"},
      {SPI_IOC_WR_BITS_PER_WORD, &link.spi_bits_per_word, "can't set bits per word"},
      {SPI_IOC_RD_BITS_PER_WORD, &link.spi_bits_per_word, "can't get bits per word"},
      {SPI_IOC_WR_MAX_SPEED_HZ, &link.spi_max_speed_hz, "can't set max speed hz"},
      {SPI_IOC_RD_MAX_SPEED_HZ, &link.spi_max_speed_hz, "can't get max speed hz"},
  };
  for (const step &s : steps)
    if (!setup_request(link, s.request, s.value))
      return poe_fail(link, err_link, "%s: %s", s.what, strerror(errno));
  if (link.verbose) {
    diag("spi mode: %d\n", link.spi_mode);
    diag("bits per word: %d\n", link.spi_bits_per_word);
    diag("max speed: %d Hz (%d KHz)\n\n", static_cast<int>(link.spi_max_speed_hz),
         static_cast<int>(link.spi_max_speed_hz / 1000));
  }
  link.setup_pending = false;
  return 0;
}

int poe_xfer(poe_link &link, int command, int arg1, int arg2, uint16_t &data) {
  if (link.setup_pending) {
    if (const int code = spi_setup(link)) return code;
  }
  uint8_t *tx = link.tx_frame, *rx = link.rx_frame;
  for (int attempt = 1;; ++attempt) {
    tx[0] = static_cast<uint8_t>(command);
    tx[1] = static_cast<uint8_t>(arg1);
    tx[2] = static_cast<uint8_t>(arg2);
    tx[3] = crc8({tx, 3});
    memset(tx + 4, 0, frame_len - 4);
    // The answer buffer is cleared before each attempt so the dump shows only what this attempt
    // received.
    memset(rx, 0, frame_len);
    if (link.verbose) dump_bytes("tx", tx, frame_len);
    const int r = transfer(link, tx, rx, frame_len);
    // errno is saved before dump_bytes, whose output could change it.
    const int err = errno;
    if (link.verbose) dump_bytes("rx", rx, frame_len);
    const answer_fault fault = check_answer(link, r);
    if (fault == answer_fault::none) {
      // For example, answer bytes 0x02 0x05 give data 0x0205.
      data = static_cast<uint16_t>(rx[6] << 8 | rx[7]);
      return 0;
    }
    // Only the last attempt's fault is reported; earlier ones are just retried.
    if (attempt == attempts) return report(link, fault, r, err);
    pause_us(pause_step_us * attempt);
  }
}

int raw_xfer(poe_link &link, const uint8_t *bytes, size_t n, uint8_t *&answer) {
  // The answer buffer is taken before setup and freed on any later failure, so the caller owns it
  // only on a return of 0 with a non-null answer.
  answer = static_cast<uint8_t *>(malloc(n));
  if (answer == nullptr) return 0;
  if (link.verbose) dump_bytes("tx_raw_data", bytes, n);
  if (link.setup_pending) {
    if (const int code = spi_setup(link)) {
      free(answer);
      answer = nullptr;
      return code;
    }
  }
  memset(answer, 0, n);
  const int r = transfer(link, bytes, answer, n);
  const int err = errno;
  if (link.verbose) dump_bytes("rx_ansv", answer, n);
  // Any positive byte count is accepted without comparing it with n; a return of 0 is reported as
  // a length mismatch.
  if (r > 0) return 0;
  free(answer);
  answer = nullptr;
  if (r < 0) return poe_fail(link, err_link, "%s: %s", "can't send spi message", strerror(err));
  return poe_fail(link, err_link, "expected ansver len != ret len: %zu vs %d", n, r);
}
