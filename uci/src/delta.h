// Saved changes: edits made to a package but not yet committed, kept one per
// line in a file named like the package in the save directory.
#pragma once

#include "uci.h"

namespace uci_impl {

// Applies the change file of the package from the context's save
// directory, if there is one. A line for another package, one that does not
// parse and one whose target is missing are skipped; the others apply in
// file order. Returns UCI_OK, or UCI_ERR_MEM when out of memory.
int apply_saved_changes(uci_context *ctx, uci_package *pkg);

} // namespace uci_impl
