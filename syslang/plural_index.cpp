// The plural-form index of a count for a catalog: the first archive with a
// header entry decides, with its rule compiled on first use.
#include "plural.h"

namespace syslang {
namespace {

// Looks up the header entry and compiles its rule; false when memory ran
// out, in which case nothing is kept and the next look-up tries again.
bool prepare(catalog_archive *a) {
  const index_entry *header = archive_find(a, 0);
  const char *text;
  uint32_t length;
  // A header entry whose value lies outside the file counts as missing.
  a->has_header = header != nullptr && archive_value(a, header, &text, &length);
  if (a->has_header && !plural_compile(text, length, &a->plural)) return false;
  a->plural_known = true;
  return true;
}

}  // namespace

int32_t plural_index_of_archives(catalog_archive *archives, int32_t n) {
  for (catalog_archive *a = archives; a != nullptr; a = a->next) {
    if (!a->plural_known && !prepare(a)) return plural_fallback(n);
    if (a->has_header) return plural_program_index(a->plural, n);
  }
  return plural_fallback(n);
}

}  // namespace syslang
