// A plain reference for translation keys, written apart from the module's
// code so that the fuzz target can compare the two.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fuzz_ref {

uint32_t superfast_hash(const std::string &bytes, uint32_t seed);

// The key string for a message, an optional context and a plural index
// (negative: none), or nothing when the key cannot be built.
std::optional<std::string> key_string(const std::string &message,
                                      const std::optional<std::string> &context,
                                      int32_t plural_index);

// The key: the hash of the key string seeded with its length; 0 for none.
uint32_t key(const std::string &message, const std::optional<std::string> &context,
             int32_t plural_index);

}  // namespace fuzz_ref
