// Writes catalog archives: values first, then the sorted 16-byte index, then
// the 4-byte offset of the index; every integer big-endian.
#pragma once

#include <string>
#include <vector>

#include "catalog_builder.h"

namespace mktcf {

// The archive bytes for entries sorted by ascending key, values in index
// order. Throws input_error when the archive would reach 4 GiB.
std::string archive_bytes(const std::vector<archive_entry> &entries);

// Replaces `path` with `bytes` atomically: a temporary file in the same
// directory is written, flushed to disk and renamed over the target, so a
// failed run never leaves a partial archive. Throws std::runtime_error.
void write_file_atomically(const std::string &path, const std::string &bytes);

}  // namespace mktcf
