/*
 * Reads port modes from the "network" package, and for apply_uci_modes sends each mode that
 * differs from cfg. cfg is updated after every send, so a later section naming the same port with
 * the same value sends nothing. Each call makes its own UCI context and frees it on every path
 * after allocating it.
 */
#include "uci_modes.h"

#include <uci.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errors.h"
#include "ports.h"
#include "protocols.h"

namespace {

// This value lies outside 0..2, so every port a section names counts as different and is sent.
constexpr uint8_t mode_not_read = 0xFF;

struct port_option {
  char name[16];
  explicit port_option(int port) { snprintf(name, sizeof name, "port%d", port); }
};

// The package "network" loaded leniently into a new context, or nullptr.
uci_package *load_network(uci_context *ctx) {
  // Clearing UCI_FLAG_STRICT is what makes the load lenient; the caller frees the context, which
  // also frees the package.
  ctx->flags = static_cast<uci_flags>(ctx->flags & ~UCI_FLAG_STRICT);
  uci_package *pkg = nullptr;
  return uci_load(ctx, "network", &pkg) == UCI_OK ? pkg : nullptr;
}

bool is_modes_section(const uci_section *section, const char *key) {
  return section->type != nullptr && strcmp(section->type, key) == 0;
}

// Sends the modes one section asks for where they differ from cfg.
int apply_section(poe_link &link, const board_row &row, uci_context *ctx, uci_section *section,
                  uint8_t *cfg, int &sent) {
  for (int p = 0; p < row.ports; ++p) {
    const port_option option(p);
    const char *name = option.name;
    const char *text = uci_lookup_option_string(ctx, section, name);
    if (text == nullptr) continue;
    // Only the first character is read: "1" and "1x" both give mode 1. Any text starting outside
    // '0'..'2' stops the whole apply.
    if (text[0] < '0' || text[0] > '2')
      return poe_fail(link, err_store_value, "PoE %s has wrong value '%s'. Must be 0..2 !", name,
                      text);
    const uint8_t mode = static_cast<uint8_t>(text[0] - '0');
    if (mode == cfg[p]) continue;
    // The count is raised before sending, so a send that fails is still counted in `sent`.
    ++sent;
    if (const int code = set_port_mode(link, row, p, mode)) return code;
    cfg[p] = mode;
  }
  return 0;
}

}  // namespace

int apply_uci_modes(poe_link &link, const board_row &row, const char *key, uint8_t *cfg,
                    int &sent) {
  sent = 0;
  if (!protocol_of(link.proto).apply_reads_modes) {
    // All max_ports entries are filled, so cfg must hold at least that many.
    memset(cfg, mode_not_read, max_ports);
  } else if (const int code = read_port_cfg(link, row, cfg)) {
    return code;
  }

  uci_context *ctx = uci_alloc_context();
  if (ctx == nullptr)
    return poe_fail(link, err_store, "Can't alloc UCI context: %s", strerror(errno));
  uci_package *pkg = load_network(ctx);
  int code = 0;
  if (pkg == nullptr) {
    code = poe_fail(link, err_store, "%s", store_text);
  } else {
    uci_element *e;
    uci_foreach_element(&pkg->sections, e) {
      uci_section *section = uci_to_section(e);
      if (is_modes_section(section, key)) code = apply_section(link, row, ctx, section, cfg, sent);
      // The first failure, from a bad value or a failed send, ends the walk, and later sections
      // are not applied.
      if (code != 0) break;
    }
  }
  uci_free_context(ctx);
  return code;
}

int stored_mode(const char *key, int port) {
  uci_context *ctx = uci_alloc_context();
  if (ctx == nullptr) return -1;
  int mode = -1;
  if (uci_package *pkg = load_network(ctx)) {
    const port_option option(port);
    uci_element *e;
    uci_foreach_element(&pkg->sections, e) {
      uci_section *section = uci_to_section(e);
      if (!is_modes_section(section, key)) continue;
      const char *text = uci_lookup_option_string(ctx, section, option.name);
      // A valid value overwrites one from an earlier section, so the last section wins. Values
      // outside 0..2 leave the mode found so far.
      if (text != nullptr && text[0] >= '0' && text[0] <= '2') mode = text[0] - '0';
    }
  }
  uci_free_context(ctx);
  return mode;
}
