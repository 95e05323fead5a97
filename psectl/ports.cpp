/*
 * Reads and sets PoE port modes and status words through single controller commands, keeping the
 * last results in port_cfg and port_status. get_poe reads the packed configuration word and
 * unpacks it per port, then queries each port's status channel and prints both lists. set_poe
 * validates port and value, then sends one set-mode command that the controller must echo.
 */
#include "ports.h"

#include <cstdio>

#include "actions.h"
#include "options.h"
#include "result.h"
#include "spi.h"

uint8_t port_cfg[max_ports];
uint16_t port_status[max_ports];

namespace {

constexpr int cmd_set_mode = 0x44;
constexpr int cmd_port_cfg = 0x45;
constexpr int cmd_status_base = 0x50;

// Field j of the configuration word: bits 4j .. 4j+3; fields past the
// 16-bit word read as 0.
uint8_t cfg_field(uint16_t word, int j) {
  // Example: the word 0x0210 gives field 0 = 0, field 1 = 1 and field 2 = 2; field 4 and beyond
  // are 0.
  return j < 4 ? static_cast<uint8_t>((word >> (4 * j)) & 0xF) : 0;
}

const char *mode_name(uint8_t mode) {
  switch (mode) {
    case 0:
      return "off";
    case 1:
      return "on";
    case 2:
      return "auto";
    default:
      return "n/a";
  }
}

void print_status_item(uint16_t word) {
  switch (word) {
    case 0x800A:
      fputs("short", stdout);
      break;
    case 0x800F:
      fputs("on", stdout);
      break;
    case 0x8001:
      fputs("auto", stdout);
      break;
    default:
      // Any other word with bit 15 set prints as off; words without it print as plain numbers.
      if (word & 0x8000)
        fputs("off", stdout);
      else
        printf("%d", word);
  }
}

}  // namespace

void read_port_cfg() {
  const uint16_t d = poe_xfer(dev_fd, cmd_port_cfg, 0, 0);
  const int ports = current_board().ports;
  if (poe_proto == 2) {
    for (int p = 0; p < ports; ++p) port_cfg[p] = cfg_field(d, p);
  } else if (poe_proto == 3) {
    // Protocol 3 packs the ports in reverse: with 4 ports, port 0 reads field 3 and port 3 reads
    // field 0.
    for (int p = 0; p < ports; ++p) port_cfg[p] = cfg_field(d, ports - 1 - p);
  }
}

void print_port_cfg(const uint8_t *modes, int count) {
  fputs("  poe_config: [ ", stdout);
  for (int p = 0; p < count; ++p) printf("%s%s", p ? ", " : "", mode_name(modes[p]));
  printf(" ]%s\n", line_end());
}

void set_port_mode(int port_index, int mode) {
  // The controller counts ports from the other end: with 4 ports, port 0 is sent as 4 and port 3
  // as 1.
  const int k = current_board().ports - port_index;
  const uint16_t d = poe_xfer(dev_fd, cmd_set_mode, k, mode);
  // A good answer echoes the port as the high byte and the mode as the low byte: port number 4
  // with mode 2 must answer 0x0402.
  const int expected = k * 256 + mode;
  if (d != expected) fail(-21, "ansv must be 0x%x but it 0x%x", expected, d);
}

void get_poe() {
  const board_row &row = current_board();
  open_object();
  if (poe_proto <= 3) {
    read_port_cfg();
    print_port_cfg(port_cfg, row.ports);
  }
  for (int p = 0; p < row.ports; ++p)
    port_status[p] = poe_xfer(dev_fd, cmd_status_base + row.channel_map[p], 0, 0);
  fputs("  poe_status: [ ", stdout);
  for (int p = 0; p < row.ports; ++p) {
    if (p) fputs(", ", stdout);
    print_status_item(port_status[p]);
  }
  printf(" ]%s\n", line_end());
  close_object();
}

void set_poe() {
  const int ports = current_board().ports;
  if (port < 0 || port >= ports) fail(-20, "port value must be 0..%d", ports - 1);
  if (val < 0 || val > 2) fail(-20, "%s", "PoE value must be 0..2");
  set_port_mode(port, val);
  open_object();
  fputs("  status: \"ok\"\n", stdout);
  close_object();
}
