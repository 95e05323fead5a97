// Argument access shared by every handler: the interpreter's own helpers.
// uc_fn_arg(i) is argument i of the current call, or NULL when the call has
// fewer arguments, so a missing argument and an explicit null are the same to
// every handler. It needs the handler's parameters named `vm` and `nargs`.
#pragma once

#include "ucode.h"

extern "C" {
#include <ucode/lib.h>
}

namespace syslang {

inline bool is_string(uc_value_t *v) { return ucv_type(v) == UC_STRING; }
inline bool is_integer(uc_value_t *v) { return ucv_type(v) == UC_INTEGER; }

}  // namespace syslang
