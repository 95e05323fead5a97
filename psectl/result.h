// The result object on standard output, diagnostics on standard error and
// the one exit path of the process.
#pragma once

#include "link.h"

// Descriptor of the SPI device; -1 while it is not open.
extern int dev_fd;

// The link to the controller over dev_fd.
extern poe_link controller;

// Ends the process with a failed operation's code and description; does
// nothing for 0.
void check(int code);

// How an action frames its member lines: above 0 a stand-alone object,
// 0 a member of the info object with more to follow, -100 its last member.
extern int out_mode;
inline constexpr int out_last_member = -100;

// Whether the current object has printed its opening brace.
extern bool obj_open;

// Description shown by the error object; nullptr when there is none.
extern const char *err_text;

// Closes the device, prints the error object for a nonzero code and ends
// the process with that code.
[[noreturn]] void exit_with_status(int code);

// Ends the process with code once an action has printed its whole object:
// the description goes to standard error, and no error object follows.
[[noreturn]] void exit_after_object(int code, const char *descr);

// Formats the error description, then exits with code.
[[noreturn]] void fail(int code, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Prints a message on standard error, then exits with code.
[[noreturn]] void fail_diag(int code, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Opening and closing brace of a stand-alone object.
void open_object();
void close_object();

// The end of a reading line: "," inside info before its last member.
const char *line_end();
