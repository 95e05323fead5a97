// poed: the owner of the PoE controller. It alone talks to the controller
// while it runs: it reads it every `interval` seconds, keeps the last state,
// answers the bus object `poe` from it, drives the controller for `set` and
// `apply`, and tells the bus and the system log whenever a port's status
// changes and when the controller fails or comes back.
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

namespace {

int interval = default_interval;

void poll(uloop_timeout *timer) {
  refresh(state);
  if (interval > 0) uloop_timeout_set(timer, interval * 1000);
}

uloop_timeout poll_timer{};

// SIGHUP: the configuration again; a new interval counts from now.
void reload(uloop_signal *) {
  interval = read_interval();
  if (interval > 0)
    uloop_timeout_set(&poll_timer, interval * 1000);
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
  interval = read_interval();
  state.board = detect_board(no_board);
  if (state.board == no_board)
    syslog(LOG_ERR, "Unsupported PoE device !");
  else
    poll(&poll_timer);
  if (add_poe_object(ctx) != 0) {
    syslog(LOG_ERR, "can't add the object poe to the bus");
    return 1;
  }
  uloop_run();
  ubus_free(ctx);
  uloop_done();
  return 0;
}
