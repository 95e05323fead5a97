// The changes the owner tells the bus and the system log of.
#pragma once

#include <cstdint>

void port_changed(int port, uint16_t old_status, uint16_t new_status);
void controller_failed(int error, const char *err_descr);
void controller_back();
