// What the owner knows of the controller, and the exchange sequences that
// read and change it. A sequence runs on a device its caller has opened and
// locked (queue.h); it updates the state and hands back what changed. It
// tells nobody: publishing the changes is its caller's business.
#pragma once

#include <cstdint>
#include <ctime>

#include "boards.h"
#include "link.h"

// The end of an exchange sequence: 0, or a failure's code and description.
struct outcome {
  int code = 0;
  char descr[255] = "";
};

// A failure's outcome.
outcome failure(int code, const char *descr);

// A mode poed does not know.
inline constexpr uint8_t mode_unknown = 0xFF;

struct controller_state {
  int board = no_board;  // row of board_table, or no_board
  bool read = false;     // whether the readings below were ever taken
  bool failed = false;   // whether the last attempt failed (a controller failure)
  outcome last;          // that failure, or a busy device before the first reading
  uint16_t fw = 0;
  double volts = 0;  // as psectl prints them: two decimals
  int celsius = 0;
  // The modes: read back where the controller keeps them readably
  // (modes_read), else as poed last set them, or mode_unknown.
  bool modes_read = false;
  uint8_t modes[max_ports];
  uint16_t status[max_ports] = {};
  timespec read_at{};  // CLOCK_MONOTONIC

  controller_state();
};

// What a sequence changed.
struct change_record {
  bool failed = false;          // the controller failed after answering, or at the first attempt
  bool back = false;            // it answers again after failing
  bool board_found = false;     // the board was detected after none was
  uint16_t status_changed = 0;  // ports whose status as shown changed (bit p: port p)
  uint16_t mode_changed = 0;    // ports whose mode changed from one known mode to another
  uint16_t old_status[max_ports] = {};
};

enum class sequence_kind : uint8_t { read, set, apply };

struct sequence_request {
  sequence_kind kind = sequence_kind::read;
  int port = 0;  // set
  int mode = 0;  // set
};

struct sequence_result {
  outcome o;  // 0, or the first failure: the sequence's answer
  change_record changes;
  bool set_sent = false;            // set: the controller confirmed the mode
  uint8_t applied[max_ports] = {};  // apply: the modes as apply_uci_modes left them
  int sent = 0;                     // apply: the modes sent
};

// Runs the request on the opened and locked link, then reads everything
// afresh (also after a set or apply that failed) and takes the reading.
sequence_result run_sequence(controller_state &state, poe_link &link, const sequence_request &r);

// Takes a sequence that could not begin: no supported board, a device that
// cannot be opened (a controller failure), or one kept busy by another
// program (which says nothing of the controller).
sequence_result not_begun(controller_state &state, const outcome &o);

// Detects the board while none is known; whether one is.
bool find_board(controller_state &state, change_record &changes);

// Whole seconds since the state was read.
long age_seconds(const controller_state &state);
