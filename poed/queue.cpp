#include "queue.h"

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libubox/uloop.h>
}

#include "errors.h"

namespace {

controller_state state;
changes_hook publish = nullptr;
LIST_HEAD(jobs);

// The device of the job at the head, opened once and kept while it waits
// for the lock.
int device_fd = -1;

uloop_timeout retry{};

long ms_until(const timespec &t) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (t.tv_sec - now.tv_sec) * 1000 + (t.tv_nsec - now.tv_nsec) / 1000000;
}

void close_device() {
  if (device_fd >= 0) close(device_fd);
  device_fd = -1;
}

void finish(job &j, const sequence_result &result) {
  list_del(&j.list);
  j.queued = false;
  publish(j, result);
  if (j.done != nullptr) j.done(j, result);
}

// The head job, as far as it gets now: finished, or left to wait for the
// lock with the timer set. Returns whether it finished.
bool advance(job &j) {
  sequence_result result;
  change_record found;
  if (!find_board(state, found)) {
    finish(j, not_begun(state, failure(err_unsupported, unsupported_text)));
    return true;
  }
  const board_row &row = board_table[state.board];
  poe_link link;
  if (device_fd < 0) device_fd = open(row.device, O_RDONLY | O_CLOEXEC);
  link.fd = device_fd;
  link.proto = row.protocol;
  if (device_fd < 0) {
    poe_fail(link, err_open, "Can't open device %s", row.device);
    result = not_begun(state, failure(err_open, link.err));
  } else if (poe_try_lock(link, row.device) != 0) {
    if (j.origin != job_origin::reading && ms_until(j.deadline) > 0) {
      uloop_timeout_set(&retry, lock_step_ms);
      return false;
    }
    result = not_begun(state, failure(err_busy, link.err));
  } else {
    result = run_sequence(state, link, j.request);
  }
  result.changes.board_found = result.changes.board_found || found.board_found;
  close_device();
  finish(j, result);
  return true;
}

// Runs the jobs from the head on, until one waits for the lock or none is left.
void on_retry(uloop_timeout *) {
  while (!list_empty(&jobs) && advance(*list_first_entry(&jobs, job, list))) {
  }
}

}  // namespace

void queue_init(changes_hook hook) {
  publish = hook;
  retry.cb = on_retry;
}

void submit(job &j) {
  if (j.queued) return;
  if (j.origin == job_origin::reading && !list_empty(&jobs)) return;
  clock_gettime(CLOCK_MONOTONIC, &j.deadline);
  j.deadline.tv_sec += lock_wait_ms / 1000;
  j.queued = true;
  list_add_tail(&j.list, &jobs);
  // From a timer: the caller's own work comes first, and nothing runs
  // from within a sequence's hooks.
  uloop_timeout_set(&retry, 0);
}

void cancel(job &j) {
  if (!j.queued) return;
  const bool head = &j.list == jobs.next;
  list_del(&j.list);
  j.queued = false;
  if (head) {
    close_device();
    uloop_timeout_set(&retry, 0);
  }
}

bool queue_busy() { return !list_empty(&jobs); }

const controller_state &current_state() { return state; }

void detect_board_at_start() {
  change_record ignored;
  find_board(state, ignored);
}
