/*
 * Parses the command line into module-wide option variables, driven by one table whose rows give
 * each option's name, type, storage and range. getopt_long_only is fed a list built from that
 * table at compile time and returns the row id, so parse_options indexes the row directly. assign
 * turns text into a stored value by type and ends the process on bad input. set_default reuses
 * assign for values the command line left open, and opt_set records which options already hold a
 * value.
 */
#include "options.h"

#include <getopt.h>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "result.h"

int dumpvars = 0;
char action[action_max + 1] = "noop";
char dev_file[dev_file_max + 1] = "/dev/spidev0.2";
char poe_uci_config_key[uci_key_max + 1] = "sandrel";
int period = 0;
int verbose = 0;
int port = -1;
int val = -1;
int version = 0;
char raw_hex_val[raw_hex_val_max + 1] = "00 00 00 00";
int poe_proto = 0;
int board = 0;

// Set by parse_options for given options and by set_default for defaults; main clears it before
// parsing.
bool opt_set[opt_rows];

constexpr opt_row opt_table[opt_rows + 1] = {
    {"dumpvars", id_dumpvars, opt_type::flag, &dumpvars, nullptr, 0, 0},
    {"action", id_action, opt_type::string, nullptr, action, 0, action_max},
    {"dev_file", id_dev_file, opt_type::string, nullptr, dev_file, 0, dev_file_max},
    {"poe_uci_config_key", id_poe_uci_config_key, opt_type::string, nullptr, poe_uci_config_key, 0,
     uci_key_max},
    {"period", id_period, opt_type::integer, &period, nullptr, 0, 3600},
    {"verbose", id_verbose, opt_type::flag, &verbose, nullptr, 0, 0},
    {"port", id_port, opt_type::integer, &port, nullptr, 0, 16},
    {"val", id_val, opt_type::integer, &val, nullptr, 0, 65535},
    {"version", id_version, opt_type::flag, &version, nullptr, 0, 0},
    {"raw_hex_val", id_raw_hex_val, opt_type::string, nullptr, raw_hex_val, 0, raw_hex_val_max},
    {"poe_proto", id_poe_proto, opt_type::integer, &poe_proto, nullptr, 0, 255},
    {"board", id_board, opt_type::integer, &board, nullptr, 0, 3},
    {nullptr, 0, opt_type::flag, nullptr, nullptr, 0, 0},
};

namespace {

// Evaluated at compile time, so a row out of step with its enum id stops the build.
constexpr bool ids_match_rows() {
  for (int i = 0; i < opt_rows; ++i)
    if (opt_table[i].id != i || opt_table[i].name == nullptr) return false;
  return opt_table[opt_rows].name == nullptr;
}
static_assert(ids_match_rows(), "an option id must index its own row");

// The getopt list mirrors the table: one entry per row, the id as result.
constexpr std::array<option, opt_rows + 1> long_options = [] {
  std::array<option, opt_rows + 1> list{};
  for (int i = 0; i < opt_rows; ++i) {
    const opt_row &row = opt_table[i];
    // Flags take no argument, and since the flag pointer is nullptr, getopt_long_only returns the
    // row's id as its result.
    list[i] = {row.name, row.type == opt_type::flag ? no_argument : required_argument, nullptr,
               row.id};
  }
  return list;
}();

// A whole decimal number: leading blanks, one optional sign, then digits and
// nothing after them but blanks. "0x10", "on", "5x" and an empty text are no
// number. Values beyond the int range saturate instead of wrapping, so they
// are reported as out of range. False for a text that is no number.
bool read_int(const char *text, int &value) {
  const char *p = text;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  const char *digits = p + (*p == '+' || *p == '-');
  if (!isdigit(static_cast<unsigned char>(*digits))) return false;
  char *end;
  const long v = strtol(p, &end, 10);
  while (isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end != '\0') return false;
  // Where long is wider than int, a text such as 5000000000 is clamped to INT_MAX here, so it
  // fails every row's max check instead of wrapping to a small value.
  if (v > INT_MAX)
    value = INT_MAX;
  else if (v < INT_MIN)
    value = INT_MIN;
  else
    value = static_cast<int>(v);
  return true;
}

void assign(const opt_row &row, const char *text) {
  switch (row.type) {
    // A flag ignores its text, which getopt leaves as nullptr, and stores 1; repeating it changes
    // nothing.
    case opt_type::flag:
      *row.ival = 1;
      break;
    case opt_type::integer: {
      int v = 0;
      if (!read_int(text, v))
        fail_diag(-2, "option '%s' is not a whole number! must be [ %d .. %d ] but you set '%s'\n",
                  row.name, row.min, row.max, text);
      // The range test sees the clamped value: board 4 against [0 .. 3] ends the process with code
      // -2.
      if (v < row.min || v > row.max)
        fail_diag(-2, "option '%s' is out of range! must be [ %d .. %d ] but you set %d\n",
                  row.name, row.min, row.max, v);
      *row.ival = v;
      break;
    }
    case opt_type::string: {
      // Longer text is cut to max characters, so a 40-character dev_file keeps its first 31; sval
      // has max + 1 bytes, so the terminator always fits.
      const size_t n = strnlen(text, static_cast<size_t>(row.max));
      memcpy(row.sval, text, n);
      row.sval[n] = '\0';
      // The length test follows the copy, so an empty text still ends the process with code -2.
      if (n == 0) fail_diag(-2, "option '%s' can't be zero length string !\n", row.name);
      break;
    }
  }
}

[[noreturn]] void unknown_option(int id) {
  fail_diag(-4, "Logic bug! Unknown option id := '%d'\n", id);
}

}  // namespace

void parse_options(int argc, char **argv) {
  for (;;) {
    const int id = getopt_long_only(argc, argv, "", long_options.data(), nullptr);
    if (id == -1) return;
    // For an unrecognised option or a missing argument getopt_long_only returns '?', which lies
    // outside 0 .. 11, so like any other stray id it ends the process with code -4.
    if (id < 0 || id >= opt_rows) unknown_option(id);
    assign(opt_table[id], optarg);
    opt_set[id] = true;
  }
}

const opt_row &option_by_name(const char *name) {
  for (const opt_row *row = opt_table; row->name != nullptr; ++row)
    if (strcmp(row->name, name) == 0) return *row;
  unknown_option(-1);
}

void set_default(const char *name, const char *text) {
  const opt_row &row = option_by_name(name);
  // A value from the command line or from an earlier default is kept, so only the first default
  // for a name counts.
  if (opt_set[row.id]) return;
  opt_set[row.id] = true;
  assign(row, text);
}
