/*
 * Maps action names to handler functions through a table ended by a null row, and runs the handler
 * named on the command line.
 */
#include "actions.h"

#include <cstdio>
#include <cstring>

#include "result.h"

constexpr action_row action_table[] = {
    {"info", info},
    {"get_fw_ver", get_fw_ver},
    {"get_voltage", get_voltage},
    {"get_temperature", get_temperature},
    {"get_poe", get_poe},
    {"set_poe", set_poe},
    {"load_poe_from_uci", load_poe_from_uci},
    {"get_version", get_version},
    {"raw_send", raw_send},
    {nullptr, nullptr},
};

namespace {
constexpr char version_text[] = "";
}  // namespace

bool run_action(const char *name) {
  // Rows are tried in table order up to the null-name row, so the first exact match runs; a name
  // no row holds runs nothing.
  for (const action_row *row = action_table; row->name != nullptr; ++row) {
    if (strcmp(row->name, name) == 0) {
      row->handler();
      return true;
    }
  }
  return false;
}

void get_version() {
  open_object();
  printf("  %s: %s\n", "version", version_text);
  close_object();
}
