// The load-time check of reading arguments in place (args_in_place.h): it
// must give what the interpreter's own accessors give, for values that the
// running interpreter makes. It can differ only when the interpreter lays its
// values out otherwise than the headers that the module was built with (an
// interpreter updated without the module); the module then refuses to load
// (module.cpp).
#pragma once

#include "ucode.h"

namespace syslang {

// The accessors that reading in place stands in for.
struct value_accessors {
  uc_value_t *(*stack_peek)(uc_vm_t *, size_t);
  uc_type_t (*type)(uc_value_t *);
  char *(*string)(uc_value_t **);
  size_t (*length)(uc_value_t *);
  int64_t (*integer)(uc_value_t *);
};

// The running interpreter's.
extern const value_accessors interpreter_accessors;

// Null when reading in place agrees with `accessors` on null, a string kept
// inside the value on every machine, one kept there on 64-bit machines only,
// a long string, small and large integers of both signs, and the arguments
// of a call; otherwise what it disagrees on.
const char *in_place_disagreement(uc_vm_t *vm, const value_accessors &accessors);

}  // namespace syslang
