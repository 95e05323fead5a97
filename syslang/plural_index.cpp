// The plural-form index of a count for a catalog: the first archive with a
// header entry decides.
#include "plural.h"

namespace syslang {

int32_t plural_form_index(const catalog_archive *archives, int32_t n) {
  for (const catalog_archive *a = archives; a != nullptr; a = a->next) {
    const index_entry *header = archive_find(a, 0);
    const char *text;
    uint32_t length;
    // A header entry whose value lies outside the file counts as missing.
    if (header == nullptr || !archive_value(a, header, &text, &length)) continue;
    return plural_header_index(text, length, n);
  }
  return plural_fallback(n);
}

}  // namespace syslang
