/*
 * Reads the "poe" package into poed_settings, starting from defaults on every call. number and
 * valid_host check single options and log what they reject. read_recovery chains them, so one bad
 * option drops its whole section. read_settings keeps the first daemon section and up to max_ports
 * good recovery sections.
 */
#include "config.h"

#include <arpa/inet.h>
#include <syslog.h>
#include <uci.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A whole number from min to max, in `value`; false (said in the log) for
// anything else. A missing option leaves `value` as it is.
bool number(uci_context *ctx, uci_section *section, const char *name, int min, int max,
            int &value) {
  const char *text = uci_lookup_option_string(ctx, section, name);
  if (text == nullptr) return true;
  char *end;
  const long v = strtol(text, &end, 10);
  // The whole text must form the number: "2s" leaves end at 's' and "" leaves end at text, so both
  // are rejected.
  if (end != text && *end == '\0' && v >= min && v <= max) {
    value = static_cast<int>(v);
    return true;
  }
  syslog(LOG_WARNING, "%s '%s' is no whole number from %d to %d", name, text, min, max);
  return false;
}

// An IPv4 or IPv6 address, or a host name of up to host_max characters:
// letters, digits, '-' and '.', never starting with '-' (ping would take it
// for an option).
bool valid_host(const char *host) {
  unsigned char addr[16];
  if (inet_pton(AF_INET, host, addr) == 1 || inet_pton(AF_INET6, host, addr) == 1) return true;
  const size_t n = strlen(host);
  // A leading '.' is refused as well as '-', and a name longer than host_max is refused.
  if (n == 0 || n > host_max || host[0] == '-' || host[0] == '.') return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = host[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.'))
      return false;
  }
  return true;
}

bool read_recovery(uci_context *ctx, uci_section *section, int ports, recovery_settings &r) {
  const char *host = uci_lookup_option_string(ctx, section, "host");
  // The && chain stops at the first bad option, so only that one is logged. With ports 0 (no
  // board), any port given is out of range.
  bool ok = number(ctx, section, "port", 0, ports - 1, r.port) && r.port >= 0 &&
            number(ctx, section, "check_interval", 1, 3600, r.check_interval) &&
            number(ctx, section, "failures", 1, 100, r.failures) &&
            number(ctx, section, "off_time", 1, 600, r.off_time) &&
            number(ctx, section, "holdoff", 1, 3600, r.holdoff) &&
            number(ctx, section, "max_cycles", 1, 100, r.max_cycles) &&
            number(ctx, section, "timeout", 1, 60, r.timeout);
  // A missing host also drops the section and is logged as an empty name.
  if (ok && (host == nullptr || !valid_host(host))) {
    syslog(LOG_WARNING, "host '%s' is neither an address nor a host name",
           host != nullptr ? host : "");
    ok = false;
  }
  if (!ok) {
    syslog(LOG_WARNING, "recovery section %s left out", section->e.name);
    return false;
  }
  // valid_host has bounded the host's length, and snprintf still stops at the size of r.host.
  snprintf(r.host, sizeof r.host, "%s", host);
  return true;
}

}  // namespace

void read_settings(poed_settings &settings, int ports) {
  settings = poed_settings{};
  settings.interval = default_interval;
  uci_context *ctx = uci_alloc_context();
  if (ctx == nullptr) return;
  uci_package *pkg = nullptr;
  bool daemon_read = false;
  const int loaded = uci_load(ctx, "poe", &pkg);
  // A missing package gets no warning; in either case the defaults set above stand.
  if (loaded != UCI_OK && loaded != UCI_ERR_NOTFOUND)
    syslog(LOG_WARNING, "the settings (poe) can't be read: the defaults apply");
  if (loaded == UCI_OK) {
    uci_element *e;
    uci_foreach_element(&pkg->sections, e) {
      uci_section *section = uci_to_section(e);
      // Only the first daemon section counts; later ones are passed over silently.
      if (strcmp(section->type, "daemon") == 0 && !daemon_read) {
        daemon_read = true;
        number(ctx, section, "interval", 0, max_interval, settings.interval);
      } else if (strcmp(section->type, "recovery") == 0 && settings.recovery_count < max_ports) {
        recovery_settings r = recovery_defaults;
        if (read_recovery(ctx, section, ports, r)) settings.recovery[settings.recovery_count++] = r;
      }
    }
  }
  uci_free_context(ctx);
}
