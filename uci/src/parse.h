// Turns the text of a package file into its sections and options.
#pragma once

#include "uci.h"

#include <cstddef>

namespace uci_impl {

// Fills the empty package pkg from text[0..len). Returns UCI_OK,
// UCI_ERR_PARSE for text that is not a valid package, or UCI_ERR_MEM.
// On failure the package holds a partial result that the caller discards.
int parse_package(uci_package *pkg, const char *text, size_t len);

} // namespace uci_impl
