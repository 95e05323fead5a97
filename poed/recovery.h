// Recovery of hung devices: for each port the "poe" package configures, a
// check of the powered device (one echo request of the system's ping), and
// a power cycle when it stops answering: the port off, a wait, the port
// back on in its configured mode. Cycles in a row wait longer and longer
// for the device, and after a limit the port is left alone and reported.
// The power goes through the queue like every other change of the
// controller.
#pragma once

#include <cstdint>

#include "boards.h"

extern "C" {
#include <libubox/blobmsg.h>
}

// The longest host name the system resolves.
inline constexpr int host_max = 253;

struct recovery_settings {
  int port;                 // the bus's number, from 0
  char host[host_max + 1];  // an address or a host name, checked
  int check_interval;       // seconds between checks
  int failures;             // failed checks in a row that mean the device hangs
  int off_time;             // seconds the power stays off
  int holdoff;  // seconds for the device to start after a cycle; doubles with each cycle in a row
  int max_cycles;  // cycles in a row without an answer, then the port is given up
  int timeout;     // seconds ping waits for the answer

  bool operator==(const recovery_settings &) const = default;
};

inline constexpr recovery_settings recovery_defaults = {-1, "", 10, 3, 5, 60, 3, 1};

// The longest wait a timer takes: its milliseconds fit an int (24 days).
inline constexpr long long max_wait_s = 2147483647 / 1000;

// The device's time to start after `cycles` cycles in a row: `holdoff`
// seconds, doubled with each cycle after the first up to 1024 times, and at
// most max_wait_s.
constexpr long long holdoff_wait(int holdoff, int cycles) {
  const int doublings = cycles <= 1 ? 0 : cycles - 1 < 10 ? cycles - 1 : 10;
  const long long wait = static_cast<long long>(holdoff) << doublings;
  return wait < max_wait_s ? wait : max_wait_s;
}
static_assert(holdoff_wait(60, 1) == 60 && holdoff_wait(60, 3) == 240);
// The ends of the settings' ranges (holdoff 1 to 3600 s, 1 to 100 cycles).
static_assert(holdoff_wait(2098, 11) == max_wait_s && holdoff_wait(3600, 100) == max_wait_s);
static_assert(holdoff_wait(1, 100) == 1024);

// Takes the settings of the ports to watch: a port whose settings are the
// same goes on as it was; any other starts afresh, or is no longer watched,
// and first gets its power back if a cycle had cut it.
void configure_recovery(const recovery_settings *settings, int count);

// The ports whose modes were changed by hand (or by a caller's set): a
// cycle under way ends, the port keeps that mode, its count starts afresh.
void recovery_hand_changed(uint16_t changed);

// Adds the port's "recovery" object to an answer, when the port is watched.
void add_recovery(blob_buf &buf, int port);

// Ends every check; a port whose power a cycle has cut gets it back (queued).
void stop_recovery();

// After poed's first reading: the ports whose power a cycle had cut when
// poed last ended get it back, unless their mode was set since.
void recovery_resume();
