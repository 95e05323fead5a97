#include "config.h"

#include <syslog.h>
#include <uci.h>
#include <cstdlib>
#include <cstring>

int read_interval() {
  int interval = default_interval;
  uci_context *ctx = uci_alloc_context();
  if (ctx == nullptr) return interval;
  uci_package *pkg = nullptr;
  if (uci_load(ctx, "poe", &pkg) == UCI_OK) {
    uci_element *e;
    uci_foreach_element(&pkg->sections, e) {
      uci_section *section = uci_to_section(e);
      if (strcmp(section->type, "daemon") != 0) continue;
      if (const char *text = uci_lookup_option_string(ctx, section, "interval")) {
        char *end;
        const long v = strtol(text, &end, 10);
        if (end != text && *end == '\0' && v >= 0 && v <= max_interval)
          interval = static_cast<int>(v);
        else
          syslog(LOG_WARNING, "interval '%s' is no number of seconds from 0 to %d: using %d", text,
                 max_interval, interval);
      }
      break;
    }
  }
  uci_free_context(ctx);
  return interval;
}
