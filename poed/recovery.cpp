#include "recovery.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "notify.h"
#include "ports.h"
#include "queue.h"
#include "uci_modes.h"

extern "C" {
#include <libubox/uloop.h>
}

namespace {

enum class check_state { ok, failing, cycling, gave_up };
constexpr const char *state_names[] = {"ok", "failing", "cycling", "gave_up"};

// Where a cycle stands: the power cut asked for, the power off (waiting for
// off_time, or to try the power back again), the power back asked for, the
// device's time to start.
enum class cycle_step { none, cutting, off, switching_on, starting };

// The longest pause between attempts to switch the power back on.
constexpr int max_retry_s = 60;

struct watched_port {
  recovery_settings set;
  bool watched = false;
  check_state state = check_state::ok;
  int failed = 0;  // checks failed in a row
  int cycles = 0;  // cycles in a row without an answer
  cycle_step step = cycle_step::none;
  int restore_mode = 0;   // the mode the power comes back in
  int retry_s = 0;        // the pause before the next attempt at the power back
  time_t last_cycle = 0;  // the system's time of the last power cut
  uloop_timeout timer{};
  uloop_timeout check_deadline{};  // ends a check that has not ended by itself
  uloop_process ping{};
  job cycle_job;
};

watched_port ports[max_ports];
// The power back of a port whose cycle a reload, the end or a restart of
// poed cut short.
job restore_jobs[max_ports];

// The ports whose power a cycle has cut, with the mode they come back in, kept
// in a file too (one "PORT MODE" line each): a poed ended in the middle of a
// cut (killed, say) and started again switches them back on.
constexpr char cuts_file[] = "/var/run/poed.cuts";
std::array<uint8_t, max_ports> cut_modes = [] {
  std::array<uint8_t, max_ports> none{};
  none.fill(mode_unknown);
  return none;
}();

void save_cuts() {
  char text[max_ports * 8];
  int n = 0;
  for (int p = 0; p < max_ports; ++p)
    if (cut_modes[p] != mode_unknown)
      n += snprintf(text + n, sizeof text - n, "%d %d\n", p, cut_modes[p]);
  const int fd = open(cuts_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, text, static_cast<size_t>(n)) != n) syslog(LOG_ERR, "can't write %s", cuts_file);
  close(fd);
}

void record_cut(int port, int mode) {
  cut_modes[port] = static_cast<uint8_t>(mode);
  save_cuts();
}

void record_back(int port) {
  if (cut_modes[port] == mode_unknown) return;
  cut_modes[port] = mode_unknown;
  save_cuts();
}

int index_of(const watched_port &w) { return static_cast<int>(&w - ports); }

void schedule(watched_port &w, long long seconds) {
  if (seconds > max_wait_s) seconds = max_wait_s;
  uloop_timeout_set(&w.timer, static_cast<int>(seconds * 1000));
}

long long cycle_wait(const watched_port &w) { return holdoff_wait(w.set.holdoff, w.cycles); }

// Whether the port is off by its mode (or, where the controller keeps no
// readable modes, by its status), or the controller is not read: such a
// port is never cycled.
bool switched_off(int port) {
  const controller_state &state = current_state();
  if (!state.read || state.failed) return true;
  if (state.modes_read) return state.modes[port] == mode_off;
  const char *name = status_name(state.status[port]);
  return name != nullptr && strcmp(name, "off") == 0;
}

void tell(watched_port &w, const char *step) {
  tell_recovery(index_of(w), step, state_names[static_cast<int>(w.state)], w.failed, w.cycles);
}

void reset(watched_port &w) {
  const bool was = w.state != check_state::ok;
  w.failed = 0;
  w.cycles = 0;
  w.step = cycle_step::none;
  w.state = check_state::ok;
  if (was) tell(w, "ok");
}

// Stops the check under way and whatever the port's cycle waits for.
void end_checks(watched_port &w) {
  uloop_timeout_cancel(&w.timer);
  uloop_timeout_cancel(&w.check_deadline);
  cancel(w.cycle_job);
  if (w.ping.pending) {
    uloop_process_delete(&w.ping);
    kill(w.ping.pid, SIGKILL);
    waitpid(w.ping.pid, nullptr, 0);
  }
}

// Recovery's set of a port's mode, through the queue.
void submit_mode(job &j, int port, int mode, job_done done) {
  j.request = {sequence_kind::set, port, mode};
  j.origin = job_origin::recovery;
  j.done = done;
  submit(j);
}

void back_done(job &j, const sequence_result &result) {
  watched_port &w = *container_of(&j, watched_port, cycle_job);
  const int port = index_of(w);
  if (!result.set_sent) {
    w.step = cycle_step::off;
    syslog(LOG_ERR,
           "port %d: switching the power back on failed: %s (error %d); trying again in %d s", port,
           result.o.descr, result.o.code, w.retry_s);
    tell(w, "on_failed");
    schedule(w, w.retry_s);
    w.retry_s = w.retry_s * 2 < max_retry_s ? w.retry_s * 2 : max_retry_s;
    return;
  }
  record_back(port);
  w.step = cycle_step::starting;
  w.failed = 0;
  const long long wait = cycle_wait(w);
  syslog(LOG_NOTICE, "port %d: power back on (%s); checking the device again in %lld s", port,
         mode_names[w.restore_mode], wait);
  tell(w, "on");
  schedule(w, wait);
}

void cut_done(job &j, const sequence_result &result) {
  watched_port &w = *container_of(&j, watched_port, cycle_job);
  const int port = index_of(w);
  if (!result.set_sent) {
    // Nothing was cut: the check goes on after the wait a cycle would have given.
    w.step = cycle_step::none;
    w.state = check_state::failing;
    w.failed = 0;
    const long long wait = cycle_wait(w);
    syslog(LOG_ERR,
           "port %d: the device at %s does not answer, and the power cut failed: %s (error %d); "
           "checking it again in %lld s",
           port, w.set.host, result.o.descr, result.o.code, wait);
    tell(w, "off_failed");
    schedule(w, wait);
    return;
  }
  record_cut(port, w.restore_mode);
  w.step = cycle_step::off;
  w.retry_s = 1;
  w.last_cycle = time(nullptr);
  syslog(LOG_WARNING,
         "port %d: the device at %s does not answer: power off for %d s (cycle %d of %d)", port,
         w.set.host, w.set.off_time, w.cycles, w.set.max_cycles);
  tell(w, "off");
  schedule(w, w.set.off_time);
}

void start_cut(watched_port &w) {
  const int port = index_of(w);
  ++w.cycles;
  w.state = check_state::cycling;
  w.step = cycle_step::cutting;
  const int stored = stored_mode(default_modes_key, port);
  const uint8_t known = current_state().modes[port];
  w.restore_mode = stored >= 0 ? stored : known < mode_count ? known : mode_auto;
  submit_mode(w.cycle_job, port, mode_off, cut_done);
}

void ping_done(uloop_process *p, int ret) {
  watched_port &w = *container_of(p, watched_port, ping);
  uloop_timeout_cancel(&w.check_deadline);
  const int port = index_of(w);
  if (WIFEXITED(ret) && WEXITSTATUS(ret) == 0) {
    reset(w);
  } else if (w.state != check_state::gave_up && !switched_off(port)) {
    ++w.failed;
    if (w.state == check_state::ok) w.state = check_state::failing;
    if (w.failed >= w.set.failures) {
      if (w.cycles < w.set.max_cycles) return start_cut(w);
      w.state = check_state::gave_up;
      syslog(LOG_ERR, "port %d: the device at %s still does not answer after %d cycles: giving up",
             port, w.set.host, w.cycles);
      tell(w, "gave_up");
    }
  }
  schedule(w, w.set.check_interval);
}

// A check that has not ended by its timeout and a second more (a name
// whose resolution hangs, say) is ended: it failed.
void check_overdue(uloop_timeout *t) {
  watched_port &w = *container_of(t, watched_port, check_deadline);
  if (w.ping.pending) kill(w.ping.pid, SIGKILL);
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
  uloop_timeout_set(&w.check_deadline, (w.set.timeout + 1) * 1000);
}

void on_timer(uloop_timeout *t) {
  watched_port &w = *container_of(t, watched_port, timer);
  if (w.step == cycle_step::off) {
    w.step = cycle_step::switching_on;
    return submit_mode(w.cycle_job, index_of(w), w.restore_mode, back_done);
  }
  w.step = cycle_step::none;
  if (switched_off(index_of(w))) {
    if (w.state != check_state::cycling) reset(w);
    return schedule(w, w.set.check_interval);
  }
  start_ping(w);
}

void restored(job &j, const sequence_result &result) {
  const int port = static_cast<int>(&j - restore_jobs);
  if (!result.set_sent) {
    syslog(LOG_ERR, "port %d: switching the power back on failed: %s (error %d)", port,
           result.o.descr, result.o.code);
    return;
  }
  record_back(port);
  syslog(LOG_NOTICE, "port %d: power back on (%s): the cycle ends", port,
         mode_names[j.request.mode]);
  tell_recovery(port, "on", state_names[static_cast<int>(check_state::ok)], 0, 0);
}

void restore(int port, int mode) { submit_mode(restore_jobs[port], port, mode, restored); }

// Ends the port's check; a port whose power is cut gets it back, so that
// no reload or exit leaves it off.
void stop(watched_port &w) {
  const bool cut = w.step == cycle_step::off || w.step == cycle_step::switching_on;
  end_checks(w);
  if (cut) restore(index_of(w), w.restore_mode);
}

void watch(watched_port &w, const recovery_settings &set) {
  w = watched_port{};
  w.set = set;
  w.watched = true;
  w.timer.cb = on_timer;
  w.check_deadline.cb = check_overdue;
  schedule(w, w.set.check_interval);
}

}  // namespace

void configure_recovery(const recovery_settings *settings, int count) {
  for (int port = 0; port < max_ports; ++port) {
    watched_port &w = ports[port];
    const recovery_settings *set = nullptr;
    for (int i = 0; i < count; ++i)
      if (settings[i].port == port) set = &settings[i];
    if (w.watched && set != nullptr && *set == w.set) continue;
    if (w.watched) stop(w);
    if (set != nullptr)
      watch(w, *set);
    else
      w = watched_port{};
  }
}

void recovery_hand_changed(uint16_t changed) {
  for (int port = 0; port < max_ports; ++port) {
    watched_port &w = ports[port];
    if (!(changed & (1u << port)) || !w.watched) continue;
    if (w.step != cycle_step::none)
      syslog(LOG_NOTICE, "port %d: set by hand: the cycle ends", port);
    record_back(port);
    end_checks(w);
    reset(w);
    schedule(w, w.set.check_interval);
  }
}

void recovery_resume() {
  char text[max_ports * 8 + 1];
  const int fd = open(cuts_file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  text[n > 0 ? n : 0] = '\0';
  const int board_ports = board_table[current_state().board].ports;
  int port, mode, used;
  for (const char *line = text; sscanf(line, "%d %d\n%n", &port, &mode, &used) == 2; line += used) {
    if (port < 0 || port >= board_ports || mode < 0 || mode >= mode_count) continue;
    cut_modes[port] = static_cast<uint8_t>(mode);
    if (switched_off(port)) {
      syslog(LOG_NOTICE, "port %d: its power was cut when poed ended: switching it back on", port);
      restore(port, mode);
    } else {
      cut_modes[port] = mode_unknown;  // set since, by someone else: that mode stays
    }
  }
  save_cuts();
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
  for (watched_port &w : ports)
    if (w.watched) stop(w);
}
