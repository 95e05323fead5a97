// The changes the owner tells the bus and the system log of.
#pragma once

#include <cstdint>

void port_changed(int port, uint16_t old_status, uint16_t new_status);
void controller_failed(int error, const char *err_descr);
void controller_back();

// A step of the recovery of a port's device ("off", "on", "gave_up", "ok"),
// with the check's state afterwards.
void recovery_step(int port, const char *step, const char *check, int failed, int cycles);

// A reading shows the port's mode changed (by hand, or by poed itself).
void port_mode_changed(int port);
