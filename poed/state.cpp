/*
 * Keeps controller_state in step with the controller. run_sequence sends a set or apply, then
 * always reads everything into a copy, `next`. A full reading replaces the state through
 * take_reading, which fills the change record by comparing old and new. A failed reading goes
 * through take_failure, which keeps the old readings and marks the state failed. not_begun records
 * sequences that never reached the controller.
 */
#include "state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errors.h"
#include "ports.h"
#include "protocols.h"
#include "readings.h"
#include "uci_modes.h"

namespace {

// The readings psectl's info shows, in its order, into `next`; the first
// failure's code, or 0.
int read_all(poe_link &link, const board_row &row, controller_state &next) {
  // Raw words, converted only once every exchange has succeeded.
  uint16_t volts = 0, celsius = 0;
  // Each exchange runs only if all before it succeeded, so code holds the first failure.
  int code = poe_xfer(link, cmd_fw_version, 0, 0, next.fw);
  if (code == 0) code = poe_xfer(link, cmd_voltage, 0, 0, volts);
  if (code == 0) code = poe_xfer(link, cmd_temperature, 0, 0, celsius);
  // Set before the mode read; without readable modes, next.modes keeps what the sequence set or
  // what was known.
  next.modes_read = protocol_of(link.proto).lists_modes;
  if (code == 0 && next.modes_read) code = read_port_cfg(link, row, next.modes);
  if (code == 0) code = read_port_status(link, row, next.status);
  if (code != 0) return code;
  char text[32];
  // Rounded through text to two decimals, as psectl prints them: 53.467 becomes 53.47.
  snprintf(text, sizeof text, "%.2f", static_cast<double>(to_volts(link.proto, volts)));
  next.volts = strtod(text, nullptr);
  next.celsius = to_celsius(link.proto, celsius);
  return 0;
}

// A failed attempt: one failure until a reading succeeds again.
void take_failure(controller_state &state, const outcome &o, change_record &changes) {
  state.last = o;
  // Reported only on the transition into failure; a failure at the very first attempt counts,
  // since failed starts false.
  if (!state.failed) changes.failed = true;
  state.failed = true;
}

// A successful reading, `next`, against the state before it.
void take_reading(controller_state &state, const controller_state &next, change_record &changes) {
  const controller_state old = state;
  state = next;
  state.read = true;
  state.failed = false;
  state.last = outcome{};
  clock_gettime(CLOCK_MONOTONIC, &state.read_at);
  changes.back = old.failed;
  // Only the board's ports are compared; port p uses bit 1 << p, so port 3 sets 0x0008.
  if (!old.read) return;  // the first reading is no change
  for (int p = 0; p < board_table[state.board].ports; ++p) {
    const uint16_t bit = static_cast<uint16_t>(1u << p);
    if (!status_shown_alike(old.status[p], state.status[p])) {
      changes.status_changed |= bit;
      changes.old_status[p] = old.status[p];
    }
    // A mode that becomes or stops being unknown is not counted as a change.
    if (old.modes[p] != mode_unknown && state.modes[p] != mode_unknown &&
        old.modes[p] != state.modes[p])
      changes.mode_changed |= bit;
  }
}

}  // namespace

outcome failure(int code, const char *descr) {
  outcome o;
  o.code = code;
  // The description is truncated to fit descr with its terminating NUL.
  snprintf(o.descr, sizeof o.descr, "%s", descr);
  return o;
}

// memset can fill modes because its elements are single bytes.
controller_state::controller_state() { memset(modes, mode_unknown, sizeof modes); }

sequence_result run_sequence(controller_state &state, poe_link &link, const sequence_request &r) {
  const board_row &row = board_table[state.board];
  sequence_result res;
  controller_state next = state;
  int code = 0;
  if (r.kind == sequence_kind::set) {
    code = set_port_mode(link, row, r.port, r.mode);
    res.set_sent = code == 0;
    // A failed set marks the mode unknown rather than keeping the old one.
    next.modes[r.port] = code == 0 ? static_cast<uint8_t>(r.mode) : mode_unknown;
  } else if (r.kind == sequence_kind::apply) {
    code = apply_uci_modes(link, row, default_modes_key, res.applied, res.sent);
    for (int p = 0; p < row.ports; ++p)
      if (res.applied[p] < mode_count) next.modes[p] = res.applied[p];
  }
  if (code != 0) res.o = failure(code, link.err);
  // Whatever the request did, the state follows the controller.
  const int read_code = read_all(link, row, next);
  // On a failed read, `next` is dropped, so even a confirmed set leaves state.modes as before;
  // set_sent still reports it. The request's own failure stays first in res.o.
  if (read_code != 0) {
    const outcome failed = failure(read_code, link.err);
    if (res.o.code == 0) res.o = failed;
    take_failure(state, failed, res.changes);
  } else {
    take_reading(state, next, res.changes);
  }
  return res;
}

sequence_result not_begun(controller_state &state, const outcome &o) {
  sequence_result res;
  res.o = o;
  // A busy device says nothing of the controller, so it is not recorded as a failure.
  if (o.code != err_busy)
    take_failure(state, o, res.changes);
  else if (!state.read && !state.failed)
    state.last = o;  // nothing read yet: info tells why
  return res;
}

bool find_board(controller_state &state, change_record &changes) {
  if (state.board != no_board) return true;
  state.board = detect_board(no_board);
  changes.board_found = state.board != no_board;
  return changes.board_found;
}

long age_seconds(const controller_state &state) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long age = now.tv_sec - state.read_at.tv_sec;
  // Borrows a second when the nanoseconds have not caught up: read at 10.8 s, now 12.3 s gives 1.
  if (now.tv_nsec < state.read_at.tv_nsec) --age;
  return age;
}
