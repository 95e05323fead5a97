// The failures of the controller code: psectl's exit codes and the `error`
// of poed's answers. Each comes with a description, formatted where it
// fails; the fixed ones are here.
#pragma once

inline constexpr int err_unsupported = 100;  // no supported board
inline constexpr int err_open = -1;          // the SPI device cannot be opened
inline constexpr int err_busy = -3;          // another program keeps the device
inline constexpr int err_value = -20;        // a port or mode out of range
inline constexpr int err_set_echo = -21;     // the controller confirmed another mode
inline constexpr int err_store = -22;        // the configuration store cannot be read
inline constexpr int err_store_value = -23;  // a stored mode is no mode
inline constexpr int err_link = -100;        // the link cannot be set up, or a transfer failed
inline constexpr int err_crc = -101;         // an answer's CRC echo or data CRC is wrong
inline constexpr int err_cmd_echo = -102;    // an answer echoes another command

inline constexpr char unsupported_text[] = "Unsupported PoE device !";
inline constexpr char store_text[] = "Can't load UCI->network";
