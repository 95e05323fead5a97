// psectl: controls the PoE controller of the router board.
// Start-up, the action loop and its stop signals.
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "actions.h"
#include "defaults.h"
#include "options.h"
#include "result.h"

namespace {

volatile sig_atomic_t stop_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }

void install_stop_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // the handler only records the request
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// Sleeps period seconds; a stop signal ends the sleep at once. A stop
// request that came in while the action ran still gets the whole sleep;
// one that comes after the action (while its output is being pushed out,
// or just before the sleep starts) counts as one during the sleep, so a
// monitor that stops psectl on seeing a cycle's output is never kept
// waiting for a whole period.
void sleep_period(bool stop_during_action) {
  sigset_t stop_signals, old_mask;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop_signals, &old_mask);
  if (stop_during_action || !stop_requested) {
    const timespec ts{period, 0};
    // Unblocks the stop signals only while it waits, so none slips in
    // between the test above and the start of the wait.
    pselect(0, nullptr, nullptr, nullptr, &ts, &old_mask);
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  install_stop_handler();
  memset(opt_set, 0, sizeof opt_set);
  parse_options(argc, argv);
  fill_defaults();

  dev_fd = open(dev_file, O_RDONLY);
  if (dev_fd < 0) fail(-1, "Can't open device %s", dev_file);
  controller.fd = dev_fd;
  controller.proto = poe_proto;
  controller.verbose = verbose != 0;

  for (;;) {
    obj_open = false;
    if (stop_requested) exit_with_status(0);
    // Each cycle has the controller to itself: no other program's frames
    // fall between its own.
    check(poe_lock(controller, dev_file));
    if (!run_action(action)) diag("Unknown action := '%s'\n", action);
    poe_unlock(controller);
    const bool stop_during_action = stop_requested;
    fflush(stdout);
    if (period == 0) exit_with_status(0);
    sleep_period(stop_during_action);
    fputc('\n', stdout);
    fflush(stdout);
    if (verbose > 0) diag("\n");
  }
}
