// Script function hash(text, seed): the key hash over a string's raw bytes,
// seeded with the given integer or, without one, with the string's length.
#include "handlers.h"
#include "key_hash.h"
#include "module.h"

namespace syslang {

uc_value_t *fn_hash(uc_vm_t *vm, size_t nargs) {
  uc_value_t *text = uc_fn_arg(0);
  uc_value_t *seed = uc_fn_arg(1);
  const bool has_seed = ucv_type(seed) != UC_NULL;
  if (!is_string(text) || (has_seed && !is_integer(seed))) return nullptr;

  const char *bytes = ucv_string_get(text);
  const size_t length = ucv_string_length(text);
  const uint32_t start =
      has_seed ? static_cast<uint32_t>(ucv_uint64_get(seed)) : static_cast<uint32_t>(length);
  return ucv_uint64_new(superfast_hash(bytes, length, start));
}

}  // namespace syslang
