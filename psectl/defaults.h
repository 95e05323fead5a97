// Start-up: the values the command line left open, and the option dump.
#pragma once

// Fixes the board, protocol, device and action, or ends the process.
void fill_defaults();

// Prints every option value.
void dump_options();
