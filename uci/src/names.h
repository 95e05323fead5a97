// What names and types in a package may be made of.
#pragma once

#include <string_view>

namespace uci_impl {

// Option and section names: letters, digits and '_'.
bool valid_name(std::string_view s);

// Package names: letters, digits, '_' and '-'. This also keeps a name from
// reaching outside the configuration directory.
bool valid_package_name(std::string_view s);

// Section types: printable characters without blanks, so that types such as
// "wifi-iface" or "bridge-vlan" are accepted.
bool valid_type(std::string_view s);

} // namespace uci_impl
