// Reads a whole catalog archive back, checking every rule a writer must keep,
// for listing and for checking what was written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog_builder.h"

namespace mktcf {

// The entries in index order. Throws input_error naming `file` when the
// trailer, the index order or a value's place breaks the archive format.
std::vector<archive_entry> read_archive(std::string_view data, const std::string &file);

}  // namespace mktcf
