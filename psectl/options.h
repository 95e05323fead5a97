// Command-line options: their table, their module-wide storage and the
// rules by which an option's text becomes a stored value.
#pragma once

#include <cstdint>

// Option ids; each equals the row's position in opt_table.
enum opt_id : int {
  id_dumpvars,
  id_action,
  id_dev_file,
  id_poe_uci_config_key,
  id_period,
  id_verbose,
  id_port,
  id_val,
  id_version,
  id_raw_hex_val,
  id_poe_proto,
  id_board,
  opt_rows
};

// 'f' takes no value, 'i' is a ranged integer, 's' a bounded text.
enum class opt_type : char { flag = 'f', integer = 'i', string = 's' };

struct opt_row {
  const char *name;  // nullptr ends the table
  int id;
  opt_type type;
  int *ival;   // storage of 'f' and 'i'
  char *sval;  // storage of 's': max + 1 bytes
  int min;
  int max;
};

// Longest stored texts, in characters.
inline constexpr int action_max = 254;
inline constexpr int dev_file_max = 31;
inline constexpr int uci_key_max = 31;
inline constexpr int raw_hex_val_max = 63;

// Option storage, read directly by the actions.
extern int dumpvars;
extern char action[action_max + 1];
extern char dev_file[dev_file_max + 1];
extern char poe_uci_config_key[uci_key_max + 1];
extern int period;
extern int verbose;
extern int port;
extern int val;
extern int version;
extern char raw_hex_val[raw_hex_val_max + 1];
extern int poe_proto;
extern int board;

// The twelve rows and the empty row that ends them.
extern const opt_row opt_table[opt_rows + 1];

// Whether each option came from the command line or got its default.
extern bool opt_set[opt_rows];

// Reads the whole command line; ends the process on a bad option.
void parse_options(int argc, char **argv);

// The row called name; ends the process (code -4) when there is none.
const opt_row &option_by_name(const char *name);

// Gives the named option the value text unless it is already set.
void set_default(const char *name, const char *text);
