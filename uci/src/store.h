// Building the sections and options of a package being loaded. All storage
// comes from the package's own chunks; false or nullptr means out of memory.
#pragma once

#include "names.h"
#include "uci.h"

#include <string_view>

namespace uci_impl {

uci_section *find_section(uci_package *pkg, std::string_view name);
uci_option *find_option(uci_section *s, std::string_view name);

// Appends a section; an empty name makes it anonymous (named later by
// name_anonymous_sections).
uci_section *add_section(uci_package *pkg, std::string_view type, std::string_view name);

// Gives the section another type.
bool set_section_type(uci_section *s, std::string_view type);

// Unlinks a section with its options from its package.
void remove_section(uci_section *s);

// Gives the option a single value, replacing what it held. An empty value
// removes the option.
bool set_option(uci_section *s, std::string_view name, std::string_view value);

// Adds an item to a list option, turning a single value into the list's
// first item. An empty value adds nothing.
bool add_list_item(uci_section *s, std::string_view name, std::string_view value);

// Names every anonymous section "cfg" + 2 hex digits of its position in
// the package + 4 hex digits of a hash of its type and options.
bool name_anonymous_sections(uci_package *pkg);

} // namespace uci_impl
