/*
 * Turns controller answers into per-port modes and statuses, and sends one port's mode. Each call
 * goes through poe_xfer, and any nonzero code from it is returned unchanged.
 */
#include "ports.h"

#include <cstring>

#include "errors.h"
#include "protocols.h"

namespace {

// Field j of the configuration word: bits 4j .. 4j+3; fields past the
// 16-bit word read as 0.
uint8_t cfg_field(uint16_t word, int j) {
  return j < 4 ? static_cast<uint8_t>((word >> (4 * j)) & 0xF) : 0;
}

}  // namespace

const char *mode_name(uint8_t mode) { return mode < mode_count ? mode_names[mode] : "n/a"; }

const char *status_name(uint16_t word) {
  switch (word) {
    case status_short:
      return "short";
    case status_on:
      return "on";
    case status_auto:
      return "auto";
    default:
      // Any other word with the top bit set, such as 0x8003, reads as "off"; a word without it,
      // such as 0x0003, gets no name.
      return (word & status_off) ? "off" : nullptr;
  }
}

bool status_shown_alike(uint16_t a, uint16_t b) {
  const char *x = status_name(a), *y = status_name(b);
  if (x != nullptr && y != nullptr) return strcmp(x, y) == 0;
  return x == y && a == b;
}

int read_port_cfg(poe_link &link, const board_row &row, uint8_t *cfg) {
  uint16_t d;
  if (const int code = poe_xfer(link, cmd_port_cfg, 0, 0, d)) return code;
  const mode_fields fields = protocol_of(link.proto).fields;
  // With 4 ports and answer 0x2101, port_order gives 1, 0, 1, 2 and reversed gives 2, 1, 0, 1;
  // mode_fields::none leaves cfg untouched.
  if (fields == mode_fields::port_order) {
    for (int p = 0; p < row.ports; ++p) cfg[p] = cfg_field(d, p);
  } else if (fields == mode_fields::reversed) {
    for (int p = 0; p < row.ports; ++p) cfg[p] = cfg_field(d, row.ports - 1 - p);
  }
  return 0;
}

int read_port_status(poe_link &link, const board_row &row, uint16_t *status) {
  for (int p = 0; p < row.ports; ++p)
    if (const int code = poe_xfer(link, cmd_status_base + row.channel_map[p], 0, 0, status[p]))
      return code;
  return 0;
}

int set_port_mode(poe_link &link, const board_row &row, int port_index, int mode) {
  const int k = row.ports - port_index;
  uint16_t d;
  if (const int code = poe_xfer(link, cmd_set_mode, k, mode, d)) return code;
  // For 4 ports, port 1 and mode 2, k is 3 and the controller must echo 0x302.
  const int expected = k * 256 + mode;
  if (d != expected)
    return poe_fail(link, err_set_echo, "ansv must be 0x%x but it 0x%x", expected, d);
  return 0;
}
