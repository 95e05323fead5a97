// poed: the owner of the PoE controller. It alone talks to the controller
// while it runs: it reads it every `interval` seconds, keeps the last state,
// answers the bus object `poe` from it, drives the controller for `set` and
// `apply`, and tells the bus and the system log whenever a port's status
// changes and when the controller fails or comes back. It power-cycles the
// ports whose devices stop answering, where the settings ask for it.
//
// Nothing the controller, its device, the configuration store, the bus or
// a caller does ends it: it ends on SIGTERM or SIGINT, once the power of
// every port that a cycle had cut is back.
//
//   poed [-s SOCKET] [-e]
//     -s SOCKET  the bus socket (default: the system's)
//     -e         also write the log lines to standard error
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

extern "C" {
#include <libubox/uloop.h>
}

#include "bus.h"
#include "config.h"
#include "notify.h"
#include "queue.h"
#include "recovery.h"

namespace {

poed_settings settings;
job reading;
uloop_timeout poll_timer{};
uloop_timeout drain_timer{};
uloop_signal hangup{}, terminate{}, interrupt{};

void schedule_poll() {
  if (settings.interval > 0)
    uloop_timeout_set(&poll_timer, settings.interval * 1000);
  else
    uloop_timeout_cancel(&poll_timer);
}

// A periodic reading: skipped while the device is busy or other sequences
// wait; the next tick tries again.
void poll(uloop_timeout *) {
  submit(reading);
  schedule_poll();
}

// The settings, at start, once the board is known and on SIGHUP. A new
// interval counts from now; recovery goes on where its settings are unchanged.
void configure() {
  const int board = current_state().board;
  read_settings(settings, board == no_board ? 0 : board_table[board].ports);
  configure_recovery(settings.recovery, settings.recovery_count);
}

// Every finished sequence comes here first: the one place that tells what
// it changed, and tells recovery of the modes changed by hand.
void publish(const job &j, const sequence_result &result) {
  static bool resumed = false;
  tell_changes(result.changes, current_state());
  if (!resumed && current_state().read) {
    resumed = true;
    recovery_resume();
  }
  if (result.changes.board_found) configure();
  uint16_t by_hand = result.changes.mode_changed;
  const auto own = static_cast<uint16_t>(1u << j.request.port);
  if (j.origin == job_origin::recovery) by_hand &= static_cast<uint16_t>(~own);
  if (j.origin == job_origin::caller && j.request.kind == sequence_kind::set && result.set_sent)
    by_hand |= own;
  if (by_hand != 0) recovery_hand_changed(by_hand);
}

void listener_came() { tell_listeners(current_state()); }

void reload(uloop_signal *) {
  configure();
  schedule_poll();
}

// The end: the loop stops once the power of every cut port is back.
void drain(uloop_timeout *t) {
  if (queue_busy())
    uloop_timeout_set(t, 50);
  else
    uloop_end();
}

void end(uloop_signal *) {
  uloop_timeout_cancel(&poll_timer);
  stop_recovery();
  drain_timer.cb = drain;
  drain(&drain_timer);
}

void add_signal(uloop_signal &s, int signo, void (*cb)(uloop_signal *)) {
  s.signo = signo;
  s.cb = cb;
  uloop_signal_add(&s);
}

}  // namespace

int main(int argc, char **argv) {
  const char *socket = nullptr;
  int log_options = LOG_PID;
  for (int c; (c = getopt(argc, argv, "s:e")) != -1;) {
    if (c == 's')
      socket = optarg;
    else if (c == 'e')
      log_options |= LOG_PERROR;
    else
      return 2;
  }
  openlog("poed", log_options, LOG_DAEMON);

  uloop_init();
  add_signal(hangup, SIGHUP, reload);
  add_signal(terminate, SIGTERM, end);
  add_signal(interrupt, SIGINT, end);
  queue_init(publish);
  poll_timer.cb = poll;

  detect_board_at_start();
  configure();
  // On the bus first (or waiting for it), then the first reading: whatever
  // it finds is told through the object.
  if (!bus_start(socket, listener_came)) return 1;
  poll(&poll_timer);
  uloop_run();
  bus_stop();
  uloop_done();
  return 0;
}
