// The interpreter's native-module interface, as far as this module uses it.
// Every function here is resolved from the interpreter process that loads
// the module; the module links against none of them.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct uc_vm uc_vm_t;
typedef struct uc_value uc_value_t;

enum uc_type_t : int {
  UC_NULL = 0,
  UC_INTEGER = 1,
  UC_BOOLEAN = 2,
  UC_STRING = 3,
  UC_DOUBLE = 4,
  UC_ARRAY = 5,
  UC_OBJECT = 6,
  UC_REGEXP = 7,
  UC_CFUNCTION = 8,
  UC_CLOSURE = 9,
  UC_UPVALUE = 10,
  UC_RESOURCE = 11,
  UC_PROGRAM = 12,
  UC_SOURCE = 13,
};

enum uc_exception_type_t : int {
  EXCEPTION_NONE = 0,
  EXCEPTION_SYNTAX = 1,
  EXCEPTION_RUNTIME = 2,
  EXCEPTION_TYPE = 3,
  EXCEPTION_REFERENCE = 4,
  EXCEPTION_USER = 5,
  EXCEPTION_EXIT = 6,
};

// A native function: returns a new reference, or NULL for null.
typedef uc_value_t *(*uc_cfn_ptr_t)(uc_vm_t *vm, size_t nargs);

uc_type_t ucv_type(uc_value_t *uv);
uc_value_t *ucv_get(uc_value_t *uv);
void ucv_put(uc_value_t *uv);

uc_value_t *ucv_object_new(uc_vm_t *vm);
bool ucv_object_add(uc_value_t *obj, const char *key, uc_value_t *val);
uc_value_t *ucv_array_new_length(uc_vm_t *vm, size_t length);
uc_value_t *ucv_array_push(uc_value_t *arr, uc_value_t *val);

uc_value_t *ucv_string_new(const char *str);
uc_value_t *ucv_string_new_length(const char *str, size_t length);
// Takes the address of the variable holding the string: short strings live
// inside the pointer value, so the text is valid only while that variable is.
char *_ucv_string_get(uc_value_t **uv);
size_t ucv_string_length(uc_value_t *uv);

uc_value_t *ucv_boolean_new(bool val);
uc_value_t *ucv_int64_new(int64_t n);
uc_value_t *ucv_uint64_new(uint64_t n);
int64_t ucv_int64_get(uc_value_t *uv);
uint64_t ucv_uint64_get(uc_value_t *uv);

uc_value_t *ucv_cfunction_new(const char *name, uc_cfn_ptr_t fn);

uc_value_t *uc_vm_stack_peek(uc_vm_t *vm, size_t offset);
void uc_vm_stack_push(uc_vm_t *vm, uc_value_t *value);
uc_value_t *uc_vm_stack_pop(uc_vm_t *vm);
uc_exception_type_t uc_vm_call(uc_vm_t *vm, bool mcall, size_t nargs);

}  // extern "C"
