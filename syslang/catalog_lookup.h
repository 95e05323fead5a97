// Look-ups in the active catalog: singular and plural translations. Inline:
// the script functions run them for every text a page shows.
#pragma once

#include "catalog_state.h"
#include "key_hash.h"
#include "plural.h"

namespace syslang {

// The first archive in list order that holds the key decides. An entry whose
// value lies outside its file counts as missing. Forced inline: called, it
// costs ntranslate 5.3 % / 5.6 % more instructions on glib20 / coreutils
// German (callgrind, from a script).
[[gnu::always_inline]] inline bool find_entry(const catalog *c, uint32_t key, catalog_hit *hit) {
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

// Singular look-up. On 0, *hit holds the entry found.
inline int catalog_translate(const char *message, int32_t message_length, const char *context,
                             int32_t context_length, catalog_hit *hit) {
  if (message == nullptr || active_catalog == nullptr) return -2;
  uint32_t key = key_hash(message, message_length, context, context_length, -1);
  if (key == 0) return -1;
  return find_entry(active_catalog, key, hit) ? 0 : -1;
}

// Plural look-up. On 0, *hit holds the entry found, or no archive when none
// has the key: the text is then the singular passed in for n == 1 and the
// plural otherwise.
inline int catalog_ntranslate(int32_t n, const char *singular, int32_t singular_length,
                              const char *context, int32_t context_length, catalog_hit *hit) {
  if (singular == nullptr || active_catalog == nullptr) return -2;
  int32_t index = plural_form_index(active_catalog->archives, n);
  uint32_t key = key_hash(singular, singular_length, context, context_length, index);
  if (key == 0) return -1;
  if (!find_entry(active_catalog, key, hit)) *hit = {nullptr, nullptr};
  return 0;
}

}  // namespace syslang
