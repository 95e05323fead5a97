/*
 * Carries the controller's 10-byte command frames over a Linux spidev device. poe_xfer builds a
 * frame of command, two arguments and CRC-8, and transfers it full duplex. It checks the answer
 * and retries with growing pauses, ending the process on the last fault. The first transfer writes
 * mode, word size and speed once, guarded by spi_setup_pending. raw_xfer sends bytes as they
 * stand, without checks.
 */
#include "spi.h"

#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "crc8.h"
#include "options.h"
#include "result.h"

uint8_t spi_mode = SPI_MODE_0;
uint8_t spi_bits_per_word = 8;
uint32_t spi_max_speed_hz = 2200000;
// spi_setup clears it, and both transfer paths test it, so settings are written only before the
// first transfer.
bool spi_setup_pending = true;

namespace {

constexpr size_t frame_len = 10;
// With 11 attempts and a pause of 150 µs times the attempt number, a frame that keeps failing
// waits 150 × (1 + … + 10) = 8250 µs before the report.
constexpr int attempts = 11;
constexpr long pause_step_us = 150;
// Both gaps of the link: between the words of a frame, and after the last one.
constexpr uint16_t delay_us = 150;
constexpr uint8_t word_delay_us = 150;

uint8_t tx_frame[frame_len];
uint8_t rx_frame[frame_len];

// "label: " and each byte as two hex digits and a space, on one line.
void dump_bytes(const char *label, const uint8_t *bytes, size_t n) {
  char line[128];
  size_t len = static_cast<size_t>(snprintf(line, sizeof line, "%s: ", label));
  for (size_t i = 0; i < n; ++i) {
    // Three hex characters and a space, plus the terminator, need 4 bytes; when they would not
    // fit, the line is printed early, so long dumps are split rather than cut.
    if (len + 4 > sizeof line) {
      diag("%.*s", static_cast<int>(len), line);
      len = 0;
    }
    len += static_cast<size_t>(snprintf(line + len, sizeof line - len, "%.2X ", bytes[i]));
  }
  diag("%.*s\n", static_cast<int>(len), line);
}

// The device writes the answer into rx, through the address in the record.
int transfer(int fd, const uint8_t *tx, uint8_t *rx,  // NOLINT(readability-non-const-parameter)
             size_t n) {
  spi_ioc_transfer t{};
  t.tx_buf = reinterpret_cast<uintptr_t>(tx);
  t.rx_buf = reinterpret_cast<uintptr_t>(rx);
  t.len = static_cast<uint32_t>(n);
  t.speed_hz = spi_max_speed_hz;
  t.delay_usecs = delay_us;
  t.bits_per_word = spi_bits_per_word;
  t.cs_change = 0;
  t.word_delay_usecs = word_delay_us;
  return ioctl(fd, SPI_IOC_MESSAGE(1), &t);
}

void setup_request(int fd, unsigned long request, void *value, const char *what) {
  if (ioctl(fd, request, value) == -1) fail(-100, "%s: %s", what, strerror(errno));
}

void pause_us(long us) {
  const timespec ts{0, us * 1000};
  nanosleep(&ts, nullptr);
}

enum class answer_fault { none, send, length, crc_echo, cmd_echo, data_crc };

// Protocols 3 and 4 answer the frame CRC with 0xFF, the others echo it.
uint8_t expected_crc_echo() { return (poe_proto == 3 || poe_proto == 4) ? 0xFF : tx_frame[3]; }

// Faults are tested in a fixed order and the first one is named. Byte 4 must echo the frame CRC
// and byte 5 the command. Bytes 6 and 7 carry the data, and bytes 8 and 9 must both equal the
// CRC-8 of bytes 5 to 7.
answer_fault check_answer(int r) {
  if (r <= 0) return answer_fault::send;
  if (r != static_cast<int>(frame_len)) return answer_fault::length;
  if (rx_frame[4] != expected_crc_echo()) return answer_fault::crc_echo;
  if (rx_frame[5] != tx_frame[0]) return answer_fault::cmd_echo;
  const uint8_t crc = crc8({rx_frame + 5, 3});
  if (rx_frame[8] != crc || rx_frame[9] != crc) return answer_fault::data_crc;
  return answer_fault::none;
}

// Ends the process with the description of a failed last attempt.
[[noreturn]] void report(answer_fault fault, int r, int err) {
  switch (fault) {
    case answer_fault::send:
      fail(-100, "%s: %s", "can't send spi message", strerror(err));
    case answer_fault::length:
      fail(-100, "expected ansver len != ret len: %zu vs %d", frame_len, r);
    case answer_fault::crc_echo:
      fail(-101, "Tx CRC error: 0x%x vs 0x%x", rx_frame[4], expected_crc_echo());
    case answer_fault::cmd_echo:
      fail(-102, "Cmd num error!: 0x%x vs 0x%x", rx_frame[5], tx_frame[0]);
    default:
      fail(-101, "Rx CRC error!: 0x%x vs 0x%x, 0x%x", crc8({rx_frame + 5, 3}), rx_frame[8],
           rx_frame[9]);
  }
}

}  // namespace

void spi_setup(int fd) {
  setup_request(fd, SPI_IOC_WR_MODE, &spi_mode, "can't set spi mode");
  // Each setting is written and then read back into the same variable, so verbose output and
  // transfer use what the driver accepted.
  setup_request(fd, SPI_IOC_RD_MODE, &spi_mode, "can't get spi mode");
  setup_request(fd, SPI_IOC_WR_BITS_PER_WORD, &spi_bits_per_word, "can't set bits per word");
  setup_request(fd, SPI_IOC_RD_BITS_PER_WORD, &spi_bits_per_word, "can't get bits per word");
  setup_request(fd, SPI_IOC_WR_MAX_SPEED_HZ, &spi_max_speed_hz, "can't set max speed hz");
  setup_request(fd, SPI_IOC_RD_MAX_SPEED_HZ, &spi_max_speed_hz, "can't get max speed hz");
  if (verbose) {
    diag("spi mode: %d\n", spi_mode);
    diag("bits per word: %d\n", spi_bits_per_word);
    diag("max speed: %d Hz (%d KHz)\n\n", static_cast<int>(spi_max_speed_hz),
         static_cast<int>(spi_max_speed_hz / 1000));
  }
  spi_setup_pending = false;
}

uint16_t poe_xfer(int fd, int command, int arg1, int arg2) {
  if (spi_setup_pending) spi_setup(fd);
  for (int attempt = 1;; ++attempt) {
    tx_frame[0] = static_cast<uint8_t>(command);
    tx_frame[1] = static_cast<uint8_t>(arg1);
    tx_frame[2] = static_cast<uint8_t>(arg2);
    tx_frame[3] = crc8({tx_frame, 3});
    // The zeroed tail clocks out while the answer comes in; rx is cleared on each attempt so bytes
    // from an earlier try cannot pass the checks.
    memset(tx_frame + 4, 0, frame_len - 4);
    memset(rx_frame, 0, frame_len);
    if (verbose) dump_bytes("tx", tx_frame, frame_len);
    const int r = transfer(fd, tx_frame, rx_frame, frame_len);
    // errno is saved at once, because the verbose dump could change it before report uses it.
    const int err = errno;
    if (verbose) dump_bytes("rx", rx_frame, frame_len);
    const answer_fault fault = check_answer(r);
    // The data is big-endian: bytes 0x01 0x2C give 300.
    if (fault == answer_fault::none) return static_cast<uint16_t>(rx_frame[6] << 8 | rx_frame[7]);
    if (attempt == attempts) report(fault, r, err);
    pause_us(pause_step_us * attempt);
  }
}

uint8_t *raw_xfer(int fd, const uint8_t *bytes, size_t n) {
  auto *answer = static_cast<uint8_t *>(malloc(n));
  if (answer == nullptr) return nullptr;
  if (verbose) dump_bytes("tx_raw_data", bytes, n);
  if (spi_setup_pending) spi_setup(fd);
  memset(answer, 0, n);
  const int r = transfer(fd, bytes, answer, n);
  if (verbose) dump_bytes("rx_ansv", answer, n);
  // Any positive count returns the buffer, which the caller must free; a failed transfer frees it
  // and returns nullptr.
  if (r > 0) return answer;
  free(answer);
  return nullptr;
}
