// What the owner knows of the controller: the last readings and port
// statuses with the time they were read, or the failure that ended the last
// attempt; and the exchange sequences that read and change it, each on a
// freshly opened and locked device, so that a controller that vanishes and
// comes back is met afresh.
#pragma once

#include <cstdint>
#include <ctime>

#include "boards.h"

// The end of an exchange sequence: 0, or a failure's code and description.
struct outcome {
  int code = 0;
  char descr[255] = "";
};

struct controller_state {
  int board = no_board;  // row of board_table, or no_board
  bool read = false;     // whether the readings below were ever taken
  outcome last;          // how the last reading ended
  uint16_t fw = 0;
  double volts = 0;  // as psectl prints them: two decimals
  int celsius = 0;
  bool have_modes = false;  // whether the controller keeps modes that can be read back
  uint8_t modes[max_ports] = {};
  uint16_t status[max_ports] = {};
  timespec read_at{};  // CLOCK_MONOTONIC
};

// Reads everything afresh and reports what changed (events.h). A device
// kept busy by another program leaves the state as it was.
outcome refresh(controller_state &state);

// Sets one port's mode, then reads everything afresh. A failure to set
// leaves the state as it was.
outcome set_port(controller_state &state, int port, int mode);

// Applies the modes of the configuration store (sections of type `key`),
// then reads everything afresh; `modes` and `sent` as apply_uci_modes
// leaves them.
outcome apply_stored(controller_state &state, const char *key, uint8_t *modes, int &sent);

// Whole seconds since the state was read.
long age_seconds(const controller_state &state);
