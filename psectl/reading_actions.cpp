// The controller's readings as actions: firmware, supply voltage,
// temperature, and info, which prints them with the port lines.
#include "readings.h"

#include <cstdint>
#include <cstdio>

#include "actions.h"
#include "options.h"
#include "result.h"

namespace {

// Sends one command over the shared link and returns its 16-bit answer; a failure ends the process
// through check, so callers only ever see data.
uint16_t reading(int command) {
  uint16_t d = 0;
  check(poe_xfer(controller, command, 0, 0, d));
  return d;
}

}  // namespace

void get_fw_ver() {
  const uint16_t d = reading(cmd_fw_version);
  open_object();
  // The high byte prints as the major number and the low byte as two digits: 0x0105 prints 1.05.
  printf("  %s: %d.%02d%s\n", "fw_version", d >> 8, d & 0xFF, line_end());
  close_object();
}

void get_voltage() {
  const uint16_t d = reading(cmd_voltage);
  open_object();
  printf("  %s: %.2f%s\n", "voltage", static_cast<double>(to_volts(poe_proto, d)), line_end());
  close_object();
}

void get_temperature() {
  const uint16_t d = reading(cmd_temperature);
  open_object();
  printf("  %s: %d%s\n", "temperature", to_celsius(poe_proto, d), line_end());
  close_object();
}

void info() {
  out_mode = 0;
  fputs("{\n", stdout);
  obj_open = true;
  get_fw_ver();
  get_voltage();
  get_temperature();
  // info prints its own braces, and with out_mode 0 each reading prints no braces and ends with a
  // comma. The last-member mode keeps get_poe's lines free of the trailing comma.
  out_mode = out_last_member;
  get_poe();
  fputs("}\n", stdout);
}
