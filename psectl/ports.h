// PoE ports: configured modes, live status and setting one port's mode.
// The tool numbers ports 0 .. ports-1; the controller numbers port p as
// ports - p and reports its status on channel_map[p].
#pragma once

#include <cstdint>

#include "boards.h"

// Mode of each port: 0 off, 1 on, 2 auto; anything else is no valid mode.
extern uint8_t port_cfg[max_ports];
// Status word last read for each port.
extern uint16_t port_status[max_ports];

// Reads the controller's configured modes into port_cfg (protocols 2, 3).
void read_port_cfg();

// Prints the "poe_config" line for the first count entries of modes.
void print_port_cfg(const uint8_t *modes, int count);

// Sets one port and returns once the controller has echoed the request.
void set_port_mode(int port_index, int mode);
