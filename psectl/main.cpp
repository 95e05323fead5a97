// psectl: controls the PoE controller of the router board.
// Start-up, the action loop and its stop signals.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
  sa.sa_flags = 0;  // no restart: a stop request cuts the period's sleep short
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  install_stop_handler();
  memset(opt_set, 0, sizeof opt_set);
  parse_options(argc, argv);
  fill_defaults();

  dev_fd = open(dev_file, O_RDONLY);
  if (dev_fd < 0) fail(-1, "Can't open device %s", dev_file);

  for (;;) {
    obj_open = false;
    if (stop_requested) exit_with_status(0);
    if (!run_action(action)) diag("Unknown action := '%s'\n", action);
    fflush(stdout);
    if (period == 0) exit_with_status(0);
    sleep(static_cast<unsigned>(period));
    fputc('\n', stdout);
    fflush(stdout);
    if (verbose > 0) diag("\n");
  }
}
