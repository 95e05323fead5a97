// The port actions: the modes and status of every port, setting one port,
// and the modes kept in the configuration store.
#include <cstdio>

#include "actions.h"
#include "errors.h"
#include "options.h"
#include "ports.h"
#include "protocols.h"
#include "result.h"
#include "uci_modes.h"

namespace {

// Mode of each port: 0 off, 1 on, 2 auto; anything else is no valid mode.
uint8_t port_cfg[max_ports];
// Status word last read for each port.
uint16_t port_status[max_ports];

const board_row &current_board() { return board_table[board]; }

// Prints the "poe_config" line for the first count entries of modes.
void print_port_cfg(const uint8_t *modes, int count) {
  fputs("  poe_config: [ ", stdout);
  for (int p = 0; p < count; ++p) printf("%s%s", p ? ", " : "", mode_name(modes[p]));
  printf(" ]%s\n", line_end());
}

void print_status_item(uint16_t word) {
  if (const char *name = status_name(word))
    fputs(name, stdout);
  else
    printf("%d", word);
}

}  // namespace

void get_poe() {
  const board_row &row = current_board();
  open_object();
  if (protocol_of(poe_proto).lists_modes) {
    check(read_port_cfg(controller, row, port_cfg));
    print_port_cfg(port_cfg, row.ports);
  }
  check(read_port_status(controller, row, port_status));
  fputs("  poe_status: [ ", stdout);
  for (int p = 0; p < row.ports; ++p) {
    if (p) fputs(", ", stdout);
    print_status_item(port_status[p]);
  }
  printf(" ]%s\n", line_end());
  close_object();
}

void set_poe() {
  const board_row &row = current_board();
  if (port < 0 || port >= row.ports) fail(err_value, "port value must be 0..%d", row.ports - 1);
  if (val < 0 || val >= mode_count) fail(err_value, "%s", "PoE value must be 0..2");
  check(set_port_mode(controller, row, port, val));
  open_object();
  fputs("  status: \"ok\"\n", stdout);
  close_object();
}

void load_poe_from_uci() {
  const board_row &row = current_board();
  int processed_ports = 0;
  check(apply_uci_modes(controller, row, poe_uci_config_key, port_cfg, processed_ports));
  open_object();
  fputs("  status: \"ok\",\n", stdout);
  printf("  processed_ports: %d,\n", processed_ports);
  print_port_cfg(port_cfg, row.ports);
  close_object();
}
