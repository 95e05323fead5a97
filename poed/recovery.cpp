#include "recovery.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "bus.h"
#include "events.h"
#include "ports.h"
#include "uci_modes.h"

extern "C" {
#include <libubox/list.h>
#include <libubox/uloop.h>
}

namespace {

enum class check_state { ok, failing, cycling, gave_up };
constexpr const char *state_names[] = {"ok", "failing", "cycling", "gave_up"};

// Steps of a cycle: the power cut, the power back, the wait for the device.
enum class cycle_step { none, off, on, starting };

struct watched_port {
  recovery_settings set;
  bool watched = false;
  check_state state = check_state::ok;
  int failed = 0;  // checks failed in a row
  int cycles = 0;  // cycles in a row without an answer
  cycle_step step = cycle_step::none;
  int restore_mode = 0;
  time_t last_cycle = 0;  // the system's time of the last power cut
  uloop_timeout timer{};
  uloop_process ping{};
};

watched_port ports[max_ports];

void schedule(watched_port &w, int seconds) { uloop_timeout_set(&w.timer, seconds * 1000); }

int index_of(const watched_port &w) { return static_cast<int>(&w - ports); }

// Whether the port is off by its mode (or, where the controller keeps no
// readable modes, by its status): such a port is never cycled.
bool switched_off(int port) {
  if (!state.read || state.last.code != 0) return true;
  if (state.have_modes) return state.modes[port] == 0;
  const char *name = status_name(state.status[port]);
  return name != nullptr && strcmp(name, "off") == 0;
}

void tell(watched_port &w, const char *step) {
  recovery_step(index_of(w), step, state_names[static_cast<int>(w.state)], w.failed, w.cycles);
}

void reset(watched_port &w) {
  const bool was = w.state != check_state::ok;
  w.failed = 0;
  w.cycles = 0;
  w.step = cycle_step::none;
  w.state = check_state::ok;
  if (was) tell(w, "ok");
}

void start_ping(watched_port &w);

// The power cut of a cycle, or its return: both through the owner's state.
void cycle(watched_port &w) {
  const int port = index_of(w);
  if (w.step == cycle_step::none) {
    ++w.cycles;
    w.state = check_state::cycling;
    const int stored = stored_mode(default_modes_key, port);
    w.restore_mode = stored >= 0 ? stored : state.have_modes ? state.modes[port] : 2;
    w.last_cycle = time(nullptr);
    w.step = cycle_step::off;
    syslog(LOG_WARNING,
           "port %d: the device at %s does not answer: power off for %d s (cycle %d of %d)", port,
           w.set.host, w.set.off_time, w.cycles, w.set.max_cycles);
    if (set_port(state, port, 0).code != 0) syslog(LOG_ERR, "port %d: the power cut failed", port);
    tell(w, "off");
    schedule(w, w.set.off_time);
    return;
  }
  // Power back: tried again every second until the controller takes it.
  if (set_port(state, port, w.restore_mode).code != 0) {
    syslog(LOG_ERR, "port %d: switching the power back on failed, trying again", port);
    schedule(w, 1);
    return;
  }
  w.step = cycle_step::starting;
  w.failed = 0;
  const int wait = w.set.holdoff << (w.cycles - 1 < 10 ? w.cycles - 1 : 10);
  syslog(LOG_NOTICE, "port %d: power back on (%s); checking the device again in %d s", port,
         mode_names[w.restore_mode], wait);
  tell(w, "on");
  schedule(w, wait);
}

void ping_done(uloop_process *p, int ret) {
  watched_port &w = *container_of(p, watched_port, ping);
  const int port = index_of(w);
  if (WIFEXITED(ret) && WEXITSTATUS(ret) == 0) {
    reset(w);
  } else if (w.state != check_state::gave_up && !switched_off(port)) {
    ++w.failed;
    if (w.state == check_state::ok) w.state = check_state::failing;
    w.step = cycle_step::none;
    if (w.failed >= w.set.failures) {
      if (w.cycles >= w.set.max_cycles) {
        w.state = check_state::gave_up;
        syslog(LOG_ERR,
               "port %d: the device at %s still does not answer after %d cycles: giving up", port,
               w.set.host, w.cycles);
        tell(w, "gave_up");
      } else {
        cycle(w);
        return;
      }
    }
  }
  schedule(w, w.set.check_interval);
}

// One echo request, without a shell: ping -q -c 1 -W TIMEOUT HOST.
void start_ping(watched_port &w) {
  char timeout[12];
  snprintf(timeout, sizeof timeout, "%d", w.set.timeout);
  char *const argv[] = {const_cast<char *>("ping"),
                        const_cast<char *>("-q"),
                        const_cast<char *>("-c"),
                        const_cast<char *>("1"),
                        const_cast<char *>("-W"),
                        timeout,
                        w.set.host,
                        nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int err = posix_spawnp(&pid, "ping", &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (err != 0) {
    syslog(LOG_ERR, "port %d: can't run ping", index_of(w));
    schedule(w, w.set.check_interval);
    return;
  }
  w.ping.pid = pid;
  w.ping.cb = ping_done;
  uloop_process_add(&w.ping);
}

void on_timer(uloop_timeout *t) {
  watched_port &w = *container_of(t, watched_port, timer);
  if (w.step == cycle_step::off) return cycle(w);
  w.step = cycle_step::none;
  if (switched_off(index_of(w))) {
    if (w.state != check_state::cycling) reset(w);
    return schedule(w, w.set.check_interval);
  }
  start_ping(w);
}

// Ends the port's check, and a cycle with the power cut: the power goes back
// on, so that no reload or exit leaves the port off.
void stop(watched_port &w) {
  uloop_timeout_cancel(&w.timer);
  if (w.ping.pending) {
    uloop_process_delete(&w.ping);
    kill(w.ping.pid, SIGKILL);
    waitpid(w.ping.pid, nullptr, 0);
  }
  if (w.step == cycle_step::off) {
    const int port = index_of(w);
    if (set_port(state, port, w.restore_mode).code == 0)
      syslog(LOG_NOTICE, "port %d: power back on (%s): the cycle ends", port,
             mode_names[w.restore_mode]);
    else
      syslog(LOG_ERR, "port %d: switching the power back on failed", port);
    w.step = cycle_step::none;
  }
}

}  // namespace

void configure_recovery(const recovery_settings *settings, int count) {
  for (watched_port &w : ports) {
    stop(w);
    w = watched_port{};
    w.timer.cb = on_timer;
  }
  for (int i = 0; i < count; ++i) {
    watched_port &w = ports[settings[i].port];
    w.set = settings[i];
    w.watched = true;
    schedule(w, w.set.check_interval);
  }
}

void port_mode_changed(int port) {
  const watched_port &w = ports[port];
  if (w.watched && w.step == cycle_step::none) recovery_port_set(port);
}

void recovery_port_set(int port) {
  watched_port &w = ports[port];
  if (!w.watched) return;
  // The mode just set wins over the one a cycle under way would bring back.
  if (w.step == cycle_step::off) syslog(LOG_NOTICE, "port %d: set by hand: the cycle ends", port);
  w.step = cycle_step::none;
  stop(w);
  reset(w);
  schedule(w, w.set.check_interval);
}

void add_recovery(blob_buf &buf, int port) {
  const watched_port &w = ports[port];
  if (!w.watched) return;
  void *table = blobmsg_open_table(&buf, "recovery");
  blobmsg_add_string(&buf, "state", state_names[static_cast<int>(w.state)]);
  blobmsg_add_u32(&buf, "failed", static_cast<uint32_t>(w.failed));
  blobmsg_add_u32(&buf, "cycles", static_cast<uint32_t>(w.cycles));
  if (w.last_cycle != 0) blobmsg_add_u64(&buf, "last_cycle", static_cast<uint64_t>(w.last_cycle));
  blobmsg_close_table(&buf, table);
}

void stop_recovery() {
  for (watched_port &w : ports) stop(w);
}
