// Recovery of hung devices: for each port the "poe" package configures, a
// check of the powered device (one echo request of the system's ping), and
// a power cycle when it stops answering: the port off, a wait, the port
// back on in its configured mode. Cycles in a row wait longer and longer
// for the device, and after a limit the port is left alone and reported.
#pragma once

#include <cstdint>

#include "boards.h"

extern "C" {
#include <libubox/blobmsg.h>
}

struct recovery_settings {
  int port;            // the bus's number, from 0
  char host[64];       // an address or a host name, checked
  int check_interval;  // seconds between checks
  int failures;        // failed checks in a row that mean the device hangs
  int off_time;        // seconds the power stays off
  int holdoff;  // seconds for the device to start after a cycle; doubles with each cycle in a row
  int max_cycles;  // cycles in a row without an answer, then the port is given up
  int timeout;     // seconds ping waits for the answer
};

inline constexpr recovery_settings recovery_defaults = {-1, "", 10, 3, 5, 60, 3, 1};

// Takes the settings of the ports to watch (the others are left alone):
// every check and cycle starts afresh.
void configure_recovery(const recovery_settings *settings, int count);

// The port was set by hand: its count starts afresh, a cycle under way ends.
void recovery_port_set(int port);

// Adds the port's "recovery" object to an answer, when the port is watched.
void add_recovery(blob_buf &buf, int port);

// Ends every check (at exit).
void stop_recovery();
