// The link to the PoE controller over the SPI user-space device: the link
// settings, the checked 10-byte command exchange, raw transfers, and the
// lock that gives one program at a time the controller.
//
// Every operation returns 0 on success or a negative code of errors.h, with
// the description of the failure (at most 254 characters) in `err`:
// err_busy, err_link, err_crc or err_cmd_echo.
#pragma once

#include <cstddef>
#include <cstdint>

struct poe_link {
  int fd = -1;           // the opened device
  int proto = 0;         // controller protocol number: selects the CRC echo rule
  bool verbose = false;  // link settings and frames to standard error
  bool setup_pending = true;
  // Link settings: written to the device once, then as the device reads them back.
  uint8_t spi_mode = 0;  // SPI mode 0
  uint8_t spi_bits_per_word = 8;
  uint32_t spi_max_speed_hz = 2200000;
  uint8_t tx_frame[10] = {};
  uint8_t rx_frame[10] = {};
  char err[255] = "";
};

// How long a program waits for another to let go of the device.
inline constexpr int lock_wait_ms = 5000;
// The pause between two attempts to take the lock.
inline constexpr int lock_step_ms = 20;

// One attempt to take the exclusive lock on the device descriptor (flock),
// without waiting; err_busy when another program keeps it. `device` names
// the file in the description.
int poe_try_lock(poe_link &link, const char *device);
// The same, attempted every lock_step_ms for up to lock_wait_ms.
int poe_lock(poe_link &link, const char *device);
void poe_unlock(poe_link &link);

// Configures the link; err_link when a request fails.
int spi_setup(poe_link &link);

// Sends one command with its two argument bytes; on success `data` holds the
// data value of the controller's checked answer. Up to 11 attempts.
int poe_xfer(poe_link &link, int command, int arg1, int arg2, uint16_t &data);

// Sends n bytes (n >= 1) in one transfer without any check of the answer.
// `answer` becomes a malloc'd buffer with the n bytes clocked in, or nullptr
// when there is no memory (code 0) or on a failure: a failed set-up, where
// link.setup_pending stays true and nothing was sent, or a transfer that did
// not succeed (err_link both).
int raw_xfer(poe_link &link, const uint8_t *bytes, size_t n, uint8_t *&answer);

// Formats the description into link.err and returns code.
int poe_fail(poe_link &link, int code, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// Prints on standard error after pushing out what standard output holds,
// so that the two streams come out in the order they were written.
void diag(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
