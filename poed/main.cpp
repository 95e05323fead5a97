// poed: the owner of the PoE controller. It alone talks to the controller
// while it runs: it reads it every `interval` seconds, keeps the last state,
// answers the bus object `poe` from it, drives the controller for `set` and
// `apply`, and tells the bus and the system log whenever a port's status
// changes and when the controller fails or comes back. It power-cycles the
// ports whose devices stop answering, where the settings ask for it.
//
//   poed [-s SOCKET] [-e]
//     -s SOCKET  the bus socket (default: the system's)
//     -e         also write the log lines to standard error
#include <signal.h>
#include <syslog.h>
#include <unistd.h>
extern "C" {
#include <libubox/uloop.h>
#include <libubus.h>
}

#include "bus.h"
#include "config.h"
#include "recovery.h"

namespace {

poed_settings settings;

void poll(uloop_timeout *timer) {
  refresh(state);
  if (settings.interval > 0) uloop_timeout_set(timer, settings.interval * 1000);
}

uloop_timeout poll_timer{};

// The settings, at start and on SIGHUP: a new interval counts from now, and
// the recovery of every watched port starts afresh.
void configure() {
  const int ports = state.board == no_board ? 0 : board_table[state.board].ports;
  read_settings(settings, ports);
  configure_recovery(settings.recovery, settings.recovery_count);
}

void reload(uloop_signal *) {
  configure();
  if (settings.interval > 0)
    uloop_timeout_set(&poll_timer, settings.interval * 1000);
  else
    uloop_timeout_cancel(&poll_timer);
}

uloop_signal hangup{};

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
  ubus_context *ctx = ubus_connect(socket);
  if (ctx == nullptr) {
    syslog(LOG_ERR, "can't connect to the bus");
    return 1;
  }
  ubus_add_uloop(ctx);
  poll_timer.cb = poll;
  hangup.cb = reload;
  hangup.signo = SIGHUP;
  uloop_signal_add(&hangup);

  // The first reading before the object appears, so that its first answer
  // is the controller's.
  state.board = detect_board(no_board);
  configure();
  if (state.board == no_board)
    syslog(LOG_ERR, "Unsupported PoE device !");
  else
    poll(&poll_timer);
  if (add_poe_object(ctx) != 0) {
    syslog(LOG_ERR, "can't add the object poe to the bus");
    return 1;
  }
  uloop_run();
  stop_recovery();
  ubus_free(ctx);
  uloop_done();
  return 0;
}
