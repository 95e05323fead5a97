// Script functions of the catalog registry: load_catalog, change_catalog,
// close_catalog, translate, ntranslate and get_translations. Every text that
// reaches a script is a string of its own or one the module keeps with a
// reference for the script, so closing a catalog never affects it.
#include "args_in_place.h"
#include "catalog.h"
#include "catalog_lookup.h"
#include "handlers.h"
#include "module.h"
#include "results.h"

namespace syslang {
namespace {

constexpr const char *default_lang = "en";

bool absent(uc_value_t *v) { return ucv_type(v) == UC_NULL; }
bool string_or_absent(uc_value_t *v) { return absent(v) || is_string(v); }

const char *tag_of(uc_value_t **holder) {
  return absent(*holder) ? default_lang : ucv_string_get(*holder);
}

uc_value_t *copy_of(const char *value, uint32_t length) {
  return ucv_string_new_length(value, length);
}

struct emit_target {
  uc_vm_t *vm;
  uc_value_t *function;
  uc_value_t *nothing;  // made at the first abandoned call, see drop_exception
  bool exiting;
};

uc_value_t *fn_nothing(uc_vm_t *, size_t) { return nullptr; }

// Drops the exception of an abandoned call, releasing its message and stack
// trace. The interpreter has no call for this alone, but every uc_vm_call
// begins by dropping a pending exception, so calling a native function that
// does nothing does it. Left pending, the exception would reach the script
// when get_translations returns (after the last entry only, since the next
// entry's call drops it too).
void drop_exception(emit_target *target) {
  if (target->nothing == nullptr) target->nothing = ucv_cfunction_new("nothing", fn_nothing);
  uc_vm_stack_push(target->vm, ucv_get(target->nothing));
  if (uc_vm_call(target->vm, false, 0) == EXCEPTION_NONE) ucv_put(uc_vm_stack_pop(target->vm));
}

// Calls the script function with (key, text). An exception abandons this
// entry only: it is dropped and the walk goes on with the next one. exit()
// ends the script: the interpreter has already unwound every call, so nothing
// more is called and the exit stays pending for the interpreter to carry out.
void emit_translation(uint32_t key, const char *value, uint32_t value_length, void *user) {
  auto *target = static_cast<emit_target *>(user);
  if (target->exiting) return;
  uc_vm_stack_push(target->vm, ucv_get(target->function));
  uc_vm_stack_push(target->vm, ucv_uint64_new(key));
  uc_vm_stack_push(target->vm, copy_of(value, value_length));
  switch (uc_vm_call(target->vm, false, 2)) {
    case EXCEPTION_NONE:
      ucv_put(uc_vm_stack_pop(target->vm));
      return;
    case EXCEPTION_EXIT:
      target->exiting = true;
      return;
    default:
      drop_exception(target);
  }
}

}  // namespace

uc_value_t *fn_load_catalog(uc_vm_t *vm, size_t nargs) {
  uc_value_t *lang = uc_fn_arg(0);
  uc_value_t *dir = uc_fn_arg(1);
  if (!string_or_absent(lang) || !string_or_absent(dir)) return nullptr;
  const char *path = absent(dir) ? nullptr : ucv_string_get(dir);
  return ucv_boolean_new(catalog_load(tag_of(&lang), path) == 0);
}

uc_value_t *fn_change_catalog(uc_vm_t *vm, size_t nargs) {
  uc_value_t *lang = uc_fn_arg(0);
  if (!string_or_absent(lang)) return nullptr;
  return ucv_boolean_new(catalog_activate(tag_of(&lang)) == 0);
}

uc_value_t *fn_close_catalog(uc_vm_t *vm, size_t nargs) {
  uc_value_t *lang = uc_fn_arg(0);
  if (!string_or_absent(lang)) return nullptr;
  catalog_close(tag_of(&lang));
  return ucv_boolean_new(true);
}

// The result is the entry's kept string (results.h).
uc_value_t *fn_translate(uc_vm_t *vm, size_t nargs) {
  uc_value_t *message = arg_in_place(vm, nargs, 0);
  uc_value_t *context = arg_in_place(vm, nargs, 1);
  text c;
  if (type_in_place(message) != UC_STRING || !optional_text_in_place(&context, c)) return nullptr;
  text m = text_in_place(&message);
  catalog_hit hit;
  if (catalog_translate(m.bytes, m.length, c.bytes, c.length, &hit) != 0) return nullptr;
  return entry_result(hit.archive, hit.entry);
}

// As translate; without a translation the singular or plural passed in is
// the result, as the same string with a reference added.
uc_value_t *fn_ntranslate(uc_vm_t *vm, size_t nargs) {
  uc_value_t *count = arg_in_place(vm, nargs, 0);
  uc_value_t *singular = arg_in_place(vm, nargs, 1);
  uc_value_t *plural = arg_in_place(vm, nargs, 2);
  uc_value_t *context = arg_in_place(vm, nargs, 3);
  text c;
  if (type_in_place(singular) != UC_STRING || type_in_place(plural) != UC_STRING ||
      !optional_text_in_place(&context, c))
    return nullptr;
  // The count is not type-tested: whatever it is, it is read as an integer.
  int32_t n = int32_t(integer_in_place(count));
  text s = text_in_place(&singular);
  catalog_hit hit;
  if (catalog_ntranslate(n, s.bytes, s.length, c.bytes, c.length, &hit) != 0) return nullptr;
  if (hit.archive == nullptr) return ucv_get(n == 1 ? singular : plural);
  return entry_result(hit.archive, hit.entry);
}

// A value that cannot be called calls nothing: each of its calls would fail
// and be abandoned, so the outcome is the same, and a failed call of such a
// value would leave it and its arguments on the stack.
uc_value_t *fn_get_translations(uc_vm_t *vm, size_t nargs) {
  emit_target target{vm, uc_fn_arg(0), nullptr, false};
  if (ucv_is_callable(target.function)) catalog_foreach(emit_translation, &target);
  ucv_put(target.nothing);
  return ucv_boolean_new(true);
}

}  // namespace syslang
