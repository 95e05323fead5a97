// The named actions of the tool and their handlers.
#pragma once

using action_handler = void (*)();

struct action_row {
  const char *name;  // nullptr ends the table
  action_handler handler;
};

extern const action_row action_table[];

// Runs the handler of the action called name; false when no row has it.
bool run_action(const char *name);

void info();
void get_fw_ver();
void get_voltage();
void get_temperature();
void get_poe();
void set_poe();
void load_poe_from_uci();
void get_version();
void raw_send();
