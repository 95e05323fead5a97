// What poed tells: the log lines of what a sequence changed, and the
// notifications of `poe`. Subscribers are told the ports whose status as
// shown and the controller's state differ from what they were last told;
// while nobody listens (no subscriber, or no bus) that waits, and the next
// subscriber is told what changed since, once.
#pragma once

#include "state.h"

extern "C" {
#include <libubox/blobmsg.h>
}

// A status as `info` and the notifications show it: its word, or the status
// word as a number.
void add_status(blob_buf &buf, const char *name, uint16_t word);

// The log lines of a sequence's changes, and the notifications if anyone
// listens.
void tell_changes(const change_record &changes, const controller_state &state);

// What changed since subscribers were last told (a subscriber has come).
void tell_listeners(const controller_state &state);

// A step of the recovery of a port's device ("off", "on", "gave_up", "ok",
// "off_failed", "on_failed"), with the check's state afterwards; told only
// to those who listen at the time.
void tell_recovery(int port, const char *step, const char *check, int failed, int cycles);
