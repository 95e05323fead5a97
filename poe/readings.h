// Readings of the controller's own state: firmware, supply voltage and
// temperature, and how each protocol scales them.
#pragma once

#include <cstdint>

inline constexpr int cmd_fw_version = 0x41;
inline constexpr int cmd_voltage = 0x42;
inline constexpr int cmd_temperature = 0x43;

// Volts of a raw voltage reading, worked out in double and kept (and
// printed) in single precision.
float to_volts(int proto, unsigned raw);

// Degrees Celsius of a raw temperature reading.
int to_celsius(int proto, unsigned raw);
