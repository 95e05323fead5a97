/* The header is used from C as well; this walks a package the way a C
 * program would, with the element macros. */
#include "uci.h"

#include <string.h>

int c_count_options(struct uci_package *pkg, const char *type) {
  struct uci_element *s, *o;
  int n = 0;

  uci_foreach_element(&pkg->sections, s) {
    if (strcmp(uci_to_section(s)->type, type) != 0) continue;
    uci_foreach_element(&uci_to_section(s)->options,
                        o) if (uci_to_option(o)->type == UCI_TYPE_STRING) n++;
  }
  return n;
}
