// Translation keys: a 32-bit hash of the normalised context, message and
// plural index. Shared by the module and by the catalog compiler, so that
// archives and look-ups always agree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace syslang {

// SuperFastHash started from an explicit seed; 0 for no data or length 0.
uint32_t superfast_hash(const void *data, uint64_t length, uint32_t seed);

// context == nullptr: no context and no separator. plural_index < 0: no
// plural suffix. Returns 0 when the key cannot be built.
uint32_t key_hash(const char *message, int32_t message_length, const char *context,
                  int32_t context_length, int32_t plural_index);

}  // namespace syslang
