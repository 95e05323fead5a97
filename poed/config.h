// The owner's settings, from the "poe" package of the configuration store:
//
//   config daemon
//   	option interval '2'   # seconds between readings of the controller; 0: none
#pragma once

inline constexpr int default_interval = 2;
inline constexpr int max_interval = 3600;

// The interval of the first "daemon" section; the default when the package,
// the section or the option is missing or the value is no whole number of
// seconds from 0 to max_interval (then said in the system log).
int read_interval();
