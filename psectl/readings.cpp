// Readings of the controller's own state: firmware, supply voltage,
// temperature, and info, which prints them with the port lines.
#include <cstdint>
#include <cstdio>

#include "actions.h"
#include "options.h"
#include "result.h"
#include "spi.h"

namespace {

constexpr int cmd_fw_version = 0x41;
constexpr int cmd_voltage = 0x42;
constexpr int cmd_temperature = 0x43;

// Protocols 3 and 4 count 5/12 of a degree per unit: the whole twelfths
// give 5 degrees each and the remainder adds this many more.
constexpr int twelfths_extra[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 4, 4};

float to_volts(unsigned raw) {
  // Worked out in double, kept (and printed) in single precision.
  switch (poe_proto) {
    case 2:
      return static_cast<float>(raw * 35.7 / 1024);
    case 3:
    case 4:
      return static_cast<float>(raw / 100.0);
    default:
      return 0;
  }
}

int to_celsius(unsigned raw) {
  const int r = static_cast<int>(raw);
  switch (poe_proto) {
    case 2:
      return r - 273;
    case 3:
    case 4:
      return 5 * (r / 12) - 273 + twelfths_extra[r % 12];
    default:
      return 0;
  }
}

}  // namespace

void get_fw_ver() {
  const uint16_t d = poe_xfer(dev_fd, cmd_fw_version, 0, 0);
  open_object();
  printf("  %s: %d.%02d%s\n", "fw_version", d >> 8, d & 0xFF, line_end());
  close_object();
}

void get_voltage() {
  const uint16_t d = poe_xfer(dev_fd, cmd_voltage, 0, 0);
  open_object();
  printf("  %s: %.2f%s\n", "voltage", static_cast<double>(to_volts(d)), line_end());
  close_object();
}

void get_temperature() {
  const uint16_t d = poe_xfer(dev_fd, cmd_temperature, 0, 0);
  open_object();
  printf("  %s: %d%s\n", "temperature", to_celsius(d), line_end());
  close_object();
}

void info() {
  out_mode = 0;
  fputs("{\n", stdout);
  obj_open = true;
  get_fw_ver();
  get_voltage();
  get_temperature();
  out_mode = out_last_member;
  get_poe();
  fputs("}\n", stdout);
}
