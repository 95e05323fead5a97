// PoE ports: configured modes, live status and setting one port's mode.
// Ports are numbered 0 .. ports-1; the controller numbers port p as
// ports - p and reports its status on channel_map[p].
#pragma once

#include <cstdint>

#include "boards.h"
#include "link.h"

// Port modes, numbered as the controller takes them.
inline constexpr int mode_off = 0;
inline constexpr int mode_on = 1;
inline constexpr int mode_auto = 2;
inline constexpr int mode_count = 3;
inline constexpr const char *mode_names[mode_count] = {"off", "on", "auto"};

// The name of a mode, "n/a" for anything else.
const char *mode_name(uint8_t mode);

// The name of a status word, or nullptr for a word shown as its number.
const char *status_name(uint16_t word);

// Whether two status words show alike: the same name, or the same number.
bool status_shown_alike(uint16_t a, uint16_t b);

// Commands of the ports.
inline constexpr int cmd_set_mode = 0x44;
inline constexpr int cmd_port_cfg = 0x45;
inline constexpr int cmd_status_base = 0x50;  // + the port's status channel

// Status words the controller reports for a port.
inline constexpr uint16_t status_off = 0x8000;
inline constexpr uint16_t status_auto = 0x8001;
inline constexpr uint16_t status_short = 0x800A;
inline constexpr uint16_t status_on = 0x800F;

// Reads the controller's configured modes into cfg, as far as the protocol
// decodes them (protocols.h); other entries are left as they are.
int read_port_cfg(poe_link &link, const board_row &row, uint8_t *cfg);

// Reads the status word of every port of the board.
int read_port_status(poe_link &link, const board_row &row, uint16_t *status);

// Sets one port and returns once the controller has echoed the request;
// err_set_echo when it echoes something else.
int set_port_mode(poe_link &link, const board_row &row, int port_index, int mode);
