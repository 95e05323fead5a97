// The strings that translate and ntranslate return for catalog entries. Each
// entry's text becomes a script string once, on the first look-up that
// returns it, and is handed out again with a reference added: strings are
// immutable, so scripts cannot tell it from a fresh copy, and the look-up
// neither allocates nor frees. A string a script still holds outlives the
// catalog: releasing the kept ones only drops the module's own reference.
//
// Memory: an archive's table of slots (8 bytes per entry) is made on its
// first look-up that returns an entry; the kept strings of all catalogs
// together take at most result_budget bytes (counted as the interpreter
// allocates them, plus 16 for the allocator). Past that, look-ups return
// fresh copies as before. Texts of up to 6 bytes live inside the value
// itself: they take no memory and are kept without counting.
#pragma once

#include <cstddef>

#include "archive.h"
#include "ucode.h"

namespace syslang {

constexpr size_t result_budget = size_t{256} * 1024;

// Makes the string of an entry not kept yet, and keeps it when it may.
uc_value_t *new_entry_result(catalog_archive *a, const index_entry *e);

// The string of entry e of archive a, which a look-up found (its value lies
// inside the file), with a reference for the caller.
inline uc_value_t *entry_result(catalog_archive *a, const index_entry *e) {
  if (a->results != nullptr) {
    if (uc_value_t *kept = a->results[e - a->index]) return ucv_get(kept);
  }
  return new_entry_result(a, e);
}

// Drops the archive's kept strings and its table.
void release_results(catalog_archive *a);

}  // namespace syslang
