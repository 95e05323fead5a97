// Look-ups in the active catalog: singular and plural translations, and the
// walk over every entry.
#include "catalog_state.h"
#include "key_hash.h"
#include "plural.h"

namespace syslang {
namespace {

// The first archive in list order that holds the key decides. An entry whose
// value lies outside its file counts as missing.
bool find_entry(const catalog *c, uint32_t key, catalog_hit *hit) {
  for (catalog_archive *a = c->archives; a != nullptr; a = a->next) {
    const index_entry *e = archive_find(a, key);
    const char *value;
    uint32_t length;
    if (e != nullptr && archive_value(a, e, &value, &length)) {
      *hit = {a, e};
      return true;
    }
  }
  return false;
}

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

int catalog_translate(const char *message, int32_t message_length, const char *context,
                      int32_t context_length, catalog_hit *hit) {
  if (message == nullptr || active_catalog == nullptr) return -2;
  uint32_t key = key_hash(message, message_length, context, context_length, -1);
  if (key == 0) return -1;
  return find_entry(active_catalog, key, hit) ? 0 : -1;
}

int catalog_ntranslate(int32_t n, const char *singular, int32_t singular_length,
                       const char *context, int32_t context_length, catalog_hit *hit) {
  if (singular == nullptr || active_catalog == nullptr) return -2;
  int32_t index = plural_form_index(active_catalog->archives, n);
  uint32_t key = key_hash(singular, singular_length, context, context_length, index);
  if (key == 0) return -1;
  if (!find_entry(active_catalog, key, hit)) *hit = {nullptr, nullptr};
  return 0;
}

void catalog_foreach(catalog_entry_fn callback, void *user) {
  if (active_catalog == nullptr) return;
  catalog_walk walk{active_catalog, false, catalog_walks};
  catalog_walks = &walk;
  walk_entries(walk, callback, user);
  catalog_walks = walk.outer;
}

}  // namespace syslang
