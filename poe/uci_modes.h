// The port modes kept in the "network" package of the configuration store:
// sections of one type, options "port0" .. "port7" holding 0, 1 or 2.
#pragma once

#include <cstdint>

#include "boards.h"
#include "link.h"

// The section type that holds the port modes, unless told another.
inline constexpr char default_modes_key[] = "sandrel";

// Sends the modes the sections of type `key` ask for, section by section,
// where they differ from what the controller has, and keeps cfg up to date.
// cfg starts from the controller's configuration or, where the protocol has
// the apply not ask for it, as unknown (0xFF). `sent` counts the modes sent.
// Codes besides the link's: err_store, err_store_value.
int apply_uci_modes(poe_link &link, const board_row &row, const char *key, uint8_t *cfg, int &sent);

// The mode the last section of type `key` gives the port (0 .. 2), or -1
// when none names it or the store cannot be read.
int stored_mode(const char *key, int port);
