// The exchange sequences on the controller, one at a time, in the order
// they were asked for, and never a wait in the event loop: a sequence
// begins once it has opened the device and taken its lock without waiting;
// while another program keeps the lock, a timer tries again every
// lock_step_ms, and a job that has waited lock_wait_ms since it was asked
// for ends with err_busy. The queue owns the controller's state: sequences
// change it, everyone else reads it.
#pragma once

extern "C" {
#include <libubox/list.h>
}

#include "state.h"

// Whose job it is. The periodic reading makes one attempt, and none while
// other jobs wait: they read the controller anyway. The changes a job makes
// to its own port are no change by hand when recovery makes them, and always
// one when a caller sets it.
enum class job_origin : uint8_t { reading, caller, recovery };

struct job;
using job_done = void (*)(job &j, const sequence_result &result);

struct job {
  list_head list{};
  sequence_request request;
  job_origin origin = job_origin::reading;
  bool queued = false;
  timespec deadline{};  // CLOCK_MONOTONIC
  job_done done = nullptr;
};

// Everything a finished sequence changed goes here first, before the job's
// own `done`.
using changes_hook = void (*)(const job &j, const sequence_result &result);
void queue_init(changes_hook hook);

// Appends the job (its `request`, `origin` and `done` filled in); it must
// stay alive until `done` has been called or it is cancelled. A job that is
// queued already stays where it is.
void submit(job &j);

// Takes the job out of the queue without calling `done`.
void cancel(job &j);

// Whether a sequence is queued (a sequence runs from a timer, never while
// another part of poed does).
bool queue_busy();

const controller_state &current_state();

// The board, detected at start; the readings look again while it is unknown.
void detect_board_at_start();
