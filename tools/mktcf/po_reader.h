// Reader for gettext PO catalogs (text form).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "source_message.h"

namespace mktcf {

// Parses a PO catalog. Fuzzy messages (except the header, which carries the
// plural rule) and obsolete ones (#~) are left out; untranslated ones are kept
// here and left out when keys are built. Throws input_error naming
// file:line for malformed input.
std::vector<source_message> read_po(std::string_view text, const std::string &file);

}  // namespace mktcf
