// Module-wide state of the catalog registry, shared by the registry and its
// look-ups. Scripts call the module from one thread at a time; nothing here
// is locked.
#pragma once

#include <cstdint>

#include "catalog.h"

namespace syslang {

// Every loaded catalog, the most recently loaded first. The list owns them.
extern catalog *catalog_list;
// The catalog look-ups use, a member of catalog_list, or none.
extern catalog *active_catalog;
// Bumped whenever a catalog is closed, so that a walk over a catalog can tell
// that archives may have been freed under it.
extern uint64_t catalog_closings;

}  // namespace syslang
