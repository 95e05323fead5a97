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
// A walk over a catalog's entries in progress. The walks form a stack (a
// callback may start another walk); closing a catalog marks every walk over
// it, so that the walk stops before it touches a freed archive.
struct catalog_walk {
  const catalog *walked;
  bool closed;
  catalog_walk *outer;
};
extern catalog_walk *catalog_walks;

}  // namespace syslang
