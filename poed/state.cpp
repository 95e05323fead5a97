#include "state.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "events.h"
#include "link.h"
#include "ports.h"
#include "readings.h"
#include "uci_modes.h"

namespace {

// One exchange sequence: the device opened and locked for its length.
class session {
 public:
  explicit session(const board_row &row) : row_(row) {
    link_.proto = row.protocol;
    link_.fd = open(row.device, O_RDONLY | O_CLOEXEC);
    if (link_.fd < 0)
      code_ = poe_fail(link_, -1, "Can't open device %s", row.device);
    else
      code_ = poe_lock(link_, row.device);
  }
  ~session() {
    if (link_.fd >= 0) close(link_.fd);
  }
  session(const session &) = delete;
  session &operator=(const session &) = delete;

  // The code of the first failure; later steps are skipped once one failed.
  int code() const { return code_; }
  poe_link &link() { return link_; }
  const board_row &row() const { return row_; }
  void step(int code) {
    if (code_ == 0) code_ = code;
  }
  outcome result() const {
    outcome o;
    o.code = code_;
    if (code_ != 0) snprintf(o.descr, sizeof o.descr, "%s", link_.err);
    return o;
  }

 private:
  const board_row &row_;
  poe_link link_;
  int code_ = 0;
};

// The readings psectl's info shows, in its order, into `next`; stops at the
// first failure.
void read_all(session &s, controller_state &next) {
  poe_link &link = s.link();
  uint16_t volts = 0, celsius = 0;
  if (s.code() != 0) return;
  s.step(poe_xfer(link, cmd_fw_version, 0, 0, next.fw));
  if (s.code() == 0) s.step(poe_xfer(link, cmd_voltage, 0, 0, volts));
  if (s.code() == 0) s.step(poe_xfer(link, cmd_temperature, 0, 0, celsius));
  next.have_modes = link.proto <= 3;
  if (s.code() == 0 && next.have_modes) s.step(read_port_cfg(link, s.row(), next.modes));
  if (s.code() == 0) s.step(read_port_status(link, s.row(), next.status));
  if (s.code() != 0) return;
  char text[32];
  snprintf(text, sizeof text, "%.2f", static_cast<double>(to_volts(link.proto, volts)));
  next.volts = strtod(text, nullptr);
  next.celsius = to_celsius(link.proto, celsius);
}

// Takes what a sequence read (or its failure) as the new state and reports
// the changes against the old one.
void take(controller_state &state, const controller_state &next, const outcome &o) {
  if (o.code == poe_busy) {
    // Nothing was learned; with nothing read yet, info tells why.
    if (!state.read) state.last = o;
    return;
  }
  const bool was_read = state.read, had_failed = state.last.code != 0;
  if (o.code != 0) {
    state.last = o;
    if (!had_failed || !was_read) controller_failed(o.code, o.descr);
    return;
  }
  const controller_state old = state;
  state = next;
  state.read = true;
  state.last = outcome{};
  clock_gettime(CLOCK_MONOTONIC, &state.read_at);
  if (!was_read) return;  // the first reading is no change
  if (had_failed) controller_back();
  for (int p = 0; p < board_table[state.board].ports; ++p) {
    if (old.status[p] != state.status[p]) port_changed(p, old.status[p], state.status[p]);
    if (state.have_modes && old.modes[p] != state.modes[p]) port_mode_changed(p);
  }
}

// Reads into a copy and takes it: the sequence s has done its own steps.
outcome read_and_take(controller_state &state, session &s) {
  controller_state next = state;
  read_all(s, next);
  const outcome o = s.result();
  take(state, next, o);
  return o;
}

}  // namespace

outcome refresh(controller_state &state) {
  session s(board_table[state.board]);
  return read_and_take(state, s);
}

outcome set_port(controller_state &state, int port, int mode) {
  session s(board_table[state.board]);
  if (s.code() == 0) s.step(set_port_mode(s.link(), s.row(), port, mode));
  if (s.code() != 0) return s.result();
  return read_and_take(state, s);
}

outcome apply_stored(controller_state &state, const char *key, uint8_t *modes, int &sent) {
  session s(board_table[state.board]);
  sent = 0;
  if (s.code() == 0) s.step(apply_uci_modes(s.link(), s.row(), key, modes, sent));
  if (s.code() != 0) return s.result();
  return read_and_take(state, s);
}

long age_seconds(const controller_state &state) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long age = now.tv_sec - state.read_at.tv_sec;
  if (now.tv_nsec < state.read_at.tv_nsec) --age;
  return age;
}
