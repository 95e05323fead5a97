// Applies the port modes kept in the "network" package of the
// configuration store to the controller.
#include <uci.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "actions.h"
#include "options.h"
#include "ports.h"
#include "result.h"

namespace {

constexpr uint8_t mode_not_read = 0xFF;

// The text of a single-valued option, or nullptr when it has none.
const char *option_text(uci_context *ctx, uci_section *section, const char *name) {
  uci_element *e = nullptr;
  if (uci_lookup_next(ctx, &e, &section->options, name) != UCI_OK) return nullptr;
  const uci_option *opt = uci_to_option(e);
  return opt->type == UCI_TYPE_STRING ? opt->v.string : nullptr;
}

// Sends the modes one section asks for where they differ from port_cfg;
// returns how many it sent.
int apply_section(uci_context *ctx, uci_section *section, int ports) {
  int sent = 0;
  for (int p = 0; p < ports; ++p) {
    char name[16];
    snprintf(name, sizeof name, "port%d", p);
    const char *text = option_text(ctx, section, name);
    if (text == nullptr) continue;
    if (text[0] < '0' || text[0] > '2') {
      set_err_text("PoE %s has wrong value '%s'. Must be 0..2 !", name, text);
      uci_free_context(ctx);
      exit_with_status(-23);
    }
    const uint8_t mode = static_cast<uint8_t>(text[0] - '0');
    if (mode == port_cfg[p]) continue;
    ++sent;
    set_port_mode(p, mode);
    port_cfg[p] = mode;
  }
  return sent;
}

}  // namespace

void load_poe_from_uci() {
  const int ports = current_board().ports;
  if (poe_proto == 4)
    memset(port_cfg, mode_not_read, sizeof port_cfg);
  else
    read_port_cfg();

  uci_context *ctx = uci_alloc_context();
  if (ctx == nullptr) fail(-22, "Can't alloc UCI context: %s", strerror(errno));
  ctx->flags = static_cast<uci_flags>(ctx->flags & ~UCI_FLAG_STRICT);
  uci_package *pkg = nullptr;
  if (uci_load(ctx, "network", &pkg) != UCI_OK) {
    uci_free_context(ctx);
    fail(-22, "%s", "Can't load UCI->network");
  }

  int processed_ports = 0;
  uci_element *e;
  uci_foreach_element(&pkg->sections, e) {
    uci_section *section = uci_to_section(e);
    if (section->type != nullptr && strcmp(section->type, poe_uci_config_key) == 0)
      processed_ports += apply_section(ctx, section, ports);
  }
  uci_free_context(ctx);

  open_object();
  fputs("  status: \"ok\",\n", stdout);
  printf("  processed_ports: %d,\n", processed_ports);
  print_port_cfg(port_cfg, ports);
  close_object();
}
