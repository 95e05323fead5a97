// Frame exchange with the PoE controller over the SPI user-space device.
#pragma once

#include <cstddef>
#include <cstdint>

// Link settings; spi_setup writes each one and keeps what the device reads back.
extern uint8_t spi_mode;
extern uint8_t spi_bits_per_word;
extern uint32_t spi_max_speed_hz;
extern bool spi_setup_pending;

// Configures the link; ends the process (code -100) when a request fails.
void spi_setup(int fd);

// Sends one command with its two argument bytes and returns the data value
// of the controller's checked answer. Retries up to 11 times, then ends
// the process (codes -100, -101, -102).
uint16_t poe_xfer(int fd, int command, int arg1, int arg2);

// Sends n bytes (n >= 1) in one transfer without any check. Returns a
// malloc'd buffer with the n bytes clocked in, or nullptr when there is no
// memory or the transfer did not succeed.
uint8_t *raw_xfer(int fd, const uint8_t *bytes, size_t n);
