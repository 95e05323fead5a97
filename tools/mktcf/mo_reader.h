// Reader for compiled gettext MO catalogs, in either byte order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source_message.h"

namespace mktcf {

// True when the data starts with the MO magic number (either byte order).
bool looks_like_mo(std::string_view data);

// Reads every message of an MO catalog: the context is the part of the msgid
// before the byte 0x04, a plural msgid is split at its zero byte, and so are
// the plural translations. Throws input_error for a malformed file.
std::vector<source_message> read_mo(std::string_view data, const std::string &file);

// How many system-dependent messages (C format macros such as <PRIdMAX>,
// expanded by the C library at load time) the MO file holds besides the
// plain ones; read_mo does not convert them.
uint32_t mo_system_dependent_messages(std::string_view data, const std::string &file);

}  // namespace mktcf
