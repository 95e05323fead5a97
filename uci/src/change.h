// One saved change and how it edits a loaded package.
#pragma once

#include "uci.h"

#include <string_view>

namespace uci_impl {

// One change-file line: an optional command character (none: set, '-'
// remove, '+' add a section, '@' rename, '^' move a section, '|' add a list
// item, '~' remove a list item), "package.section[.option]" and
// an optional "=value".
struct change {
	char command;
	std::string_view package, section, option, value;
	bool has_value;
};

// Applies one change; false only when out of memory. A change whose
// target is missing or whose value does not fit does nothing.
bool apply_change(uci_package *pkg, const change &c);

} // namespace uci_impl
