/*
 * Fills in the options the command line left open, in a fixed order. The board comes first,
 * because the protocol and device defaults are read from its row. The action comes last. With
 * dumpvars set, it prints every option and ends the process.
 */
#include "defaults.h"

#include <cstdio>

#include "boards.h"
#include "errors.h"
#include "options.h"
#include "result.h"

namespace {

// A number written as decimal text.
struct dec_text {
  char s[12];
};

dec_text to_dec(int value) {
  dec_text t;
  snprintf(t.s, sizeof t.s, "%d", value);
  return t;
}

}  // namespace

void fill_defaults() {
  // On the command line 1 to 3 name the rows 0 to 2; 0 is row 0 itself.
  if (board != 0) {
    board -= 1;
  } else if (!opt_set[id_board]) {
    set_default("board", to_dec(detect_board(no_board)).s);
    // Passing no_board as the fallback lets a failed detection be told apart from every real row.
    if (board == no_board) fail(err_unsupported, "%s", unsupported_text);
  }
  const board_row &row = board_table[board];
  if (poe_proto == 0) set_default("poe_proto", to_dec(row.protocol).s);
  set_default("dev_file", row.device);
  // Both calls name action, but set_default skips an option already set, so the first call wins.
  // With version set, get_version stands and info is dropped, while an action given on the command
  // line beats both.
  if (version != 0) set_default("action", "get_version");
  set_default("action", "info");
  if (opt_set[id_dumpvars]) {
    dump_options();
    exit_with_status(0);
  }
}

void dump_options() {
  fputs("opts variables status:\n", stdout);
  for (const opt_row *row = opt_table; row->name != nullptr; ++row) {
    switch (row->type) {
      case opt_type::flag:
      case opt_type::integer:
        printf("%20s := %i\n", row->name, *row->ival);
        break;
      case opt_type::string:
        printf("%20s := '%s'\n", row->name, row->sval);
        break;
      default:
        fail_diag(-14, "Logic bug! UNKNOWN option type '%c'\n", static_cast<char>(row->type));
    }
  }
}
