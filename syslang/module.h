// Module entry, the table of script functions and argument access shared by
// every handler.
#pragma once

#include "ucode.h"

namespace syslang {

struct module_function {
  const char *name;
  uc_cfn_ptr_t handler;
};

// Argument i of the current call, or NULL when the call has fewer arguments.
// A missing argument and an explicit null are the same to every handler.
// Read from the VM's stack in place, as uc_vm_stack_peek reads it: the
// look-ups run for every text a page shows.
inline uc_value_t *fetch_arg(uc_vm_t *vm, size_t nargs, size_t i) {
  return i < nargs ? vm->stack.entries[vm->stack.count - nargs + i] : nullptr;
}

inline bool is_string(uc_value_t *v) { return ucv_type(v) == UC_STRING; }
inline bool is_integer(uc_value_t *v) { return ucv_type(v) == UC_INTEGER; }

}  // namespace syslang
