// Translation catalogs: the languages that scripts have loaded, one of them
// active, and the look-ups that use the active one.
//
// Status codes: 0 success, -1 not found or failed, -2 no message text or no
// active catalog.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive.h"

namespace syslang {

// One loaded language: the archives found for its tag, most recently listed
// first. The tag is kept whole, right behind the record in one allocation.
struct catalog {
  catalog_archive *archives;
  catalog *next;
  const char *lang;
};

// Makes the catalog with this tag active; -1 (and no change) when none has it.
int catalog_activate(const char *lang);

// Activates the catalog with this tag when it is loaded already (0). Otherwise
// reads `dir` (none gives -1) for the files "*.<tag>.tcf", keeps a new catalog
// of the archives that open -- also when none does -- and makes it active when
// no catalog was. 0 when it holds at least one archive, else -1. A tag whose
// file-name pattern would be longer than any file name can be makes no
// catalog and gives -1.
int catalog_load(const char *lang, const char *dir);

// Removes the catalog with this tag and closes its archives; no-op when none.
void catalog_close(const char *lang);

// Where a look-up found its text: an entry whose value lies inside its file.
struct catalog_hit {
  catalog_archive *archive;
  const index_entry *entry;
};

// The singular and plural look-ups are inline, in catalog_lookup.h.

using catalog_entry_fn = void (*)(uint32_t key, const char *value, uint32_t value_length,
                                  void *user);

// Calls `callback` for every entry of every archive of the active catalog,
// in list order and ascending key. The callback may load, activate and close
// catalogs: the walk stays on the catalog it began with, and stops as soon as
// that catalog has been closed, so it never reads an archive that was freed.
void catalog_foreach(catalog_entry_fn callback, void *user);

}  // namespace syslang
