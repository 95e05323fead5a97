// The walk over every entry of the active catalog.
#include "catalog_state.h"

namespace syslang {
namespace {

// Calls back for each entry; returns as soon as a callback has closed the
// walked catalog, before its freed archives are touched.
void walk_entries(const catalog_walk &walk, catalog_entry_fn callback, void *user) {
  for (const catalog_archive *a = walk.walked->archives; a != nullptr; a = a->next) {
    for (uint32_t i = 0; i < a->count; ++i) {
      const char *value;
      uint32_t length;
      if (!archive_value(a, &a->index[i], &value, &length)) continue;
      callback(entry_key(&a->index[i]), value, length, user);
      if (walk.closed) return;
    }
  }
}

}  // namespace

void catalog_foreach(catalog_entry_fn callback, void *user) {
  if (active_catalog == nullptr) return;
  catalog_walk walk{active_catalog, false, catalog_walks};
  catalog_walks = &walk;
  walk_entries(walk, callback, user);
  catalog_walks = walk.outer;
}

}  // namespace syslang
