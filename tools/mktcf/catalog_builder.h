// Turns source messages into archive entries: computes every key with the
// module's own key_hash, leaves out untranslated texts, and refuses two source
// messages that end up under one key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source_message.h"

namespace mktcf {

struct archive_entry {
  uint32_t key;
  std::string value;
};

struct build_result {
  std::vector<archive_entry> entries;  // ascending key, each key once
  std::vector<std::string> warnings;   // things left out, for the user
};

// With `skip_collisions`, every entry involved in a key collision is left out
// with a warning (for converting existing catalogs); otherwise any collision
// throws input_error naming both definitions.
build_result build_catalog(const std::vector<source_message> &messages, bool skip_collisions);

}  // namespace mktcf
