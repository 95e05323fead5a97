// The owner's settings, from the "poe" package of the configuration store:
//
//   config daemon
//   	option interval '2'          # seconds between readings of the controller; 0: none
//
//   config recovery                 # one per port whose device is watched
//   	option port '1'              # the bus's number, from 0
//   	option host '192.168.1.20'   # the device: an address or a host name
//   	option check_interval '10'   # seconds between checks
//   	option failures '3'          # failed checks in a row that mean it hangs
//   	option off_time '5'          # seconds the power stays off
//   	option holdoff '60'          # seconds for the device to start; doubles each cycle in a row
//   	option max_cycles '3'        # cycles in a row without an answer, then it is given up
//   	option timeout '1'           # seconds a check waits for the answer
//
// A value that is missing takes its default; one that is no whole number in
// its range, a port the board lacks or a host that is neither an address
// nor a host name are said in the system log (the section is left out).
#pragma once

#include "boards.h"
#include "recovery.h"

inline constexpr int default_interval = 2;
inline constexpr int max_interval = 3600;

struct poed_settings {
  int interval;
  recovery_settings recovery[max_ports] = {};
  int recovery_count = 0;
};

// Reads the settings for a board of `ports` ports.
void read_settings(poed_settings &settings, int ports);
