// The load-time check of reading arguments in place (in_place_check.h).
#include "in_place_check.h"

#include "args_in_place.h"

namespace syslang {

// The reference that reading in place is compared against; its string accessor takes the holder's
// address rather than the value.
const value_accessors interpreter_accessors = {uc_vm_stack_peek, ucv_type, _ucv_string_get,
                                               ucv_string_length, ucv_int64_get};

namespace {

bool same_type(uc_value_t *v, const value_accessors &a) { return type_in_place(v) == a.type(v); }

// `v` is this function's own variable: both readings see the same holder.
bool same_text(uc_value_t *v, const value_accessors &a) {
  // Both readings are taken through the address of the same local variable, so a string kept
  // inside the value gives one and the same byte pointer to each.
  const text t = text_in_place(&v);
  return same_type(v, a) && t.bytes == a.string(&v) && size_t(t.length) == a.length(v);
}

bool same_integer(uc_value_t *v, const value_accessors &a) {
  return same_type(v, a) && integer_in_place(v) == a.integer(v);
}

// Each case makes its value, compares and releases it.
const char *first_disagreement(const value_accessors &a) {
  if (!same_type(nullptr, a)) return "null";
  struct string_case {
    const char *name;
    const char *bytes;
    size_t length;
  };
  // Per the header's cases, the 2-byte string is kept inside the value on every machine, the
  // 6-byte one on 64-bit machines only, and the 44-byte one never.
  static const string_case strings[] = {
      {"an empty string", "", 0},
      {"a 2-byte string", "ab", 2},
      {"a 6-byte string", "abcdef", 6},
      {"a long string", "a string longer than any kept inside a value", 44},
  };
  for (const string_case &c : strings) {
    uc_value_t *v = ucv_string_new_length(c.bytes, c.length);
    const bool same = same_text(v, a);
    ucv_put(v);
    if (!same) return c.name;
  }
  struct integer_case {
    const char *name;
    int64_t value;
  };
  // Covers both signs below and above 32 bits, and the two ends of the 64-bit range.
  static const integer_case integers[] = {
      {"a small integer", 5},
      {"a small negative integer", -7},
      {"an integer above 32 bits", int64_t{1} << 40},
      {"a negative integer above 32 bits", -(int64_t{1} << 40)},
      {"the largest integer", INT64_MAX},
      {"the smallest integer", INT64_MIN},
  };
  for (const integer_case &c : integers) {
    uc_value_t *v = ucv_int64_new(c.value);
    const bool same = same_integer(v, a);
    ucv_put(v);
    if (!same) return c.name;
  }
  return nullptr;
}

}  // namespace

const char *in_place_disagreement(uc_vm_t *vm, const value_accessors &a) {
  if (const char *what = first_disagreement(a)) return what;
  // The arguments of a call are the top entries of the stack.
  uc_value_t *args[] = {ucv_string_new_length("ab", 2), ucv_int64_new(3), nullptr};
  constexpr size_t nargs = sizeof args / sizeof args[0];
  for (uc_value_t *v : args) uc_vm_stack_push(vm, v);
  // With three values pushed, asking for argument 3 is one past the last and must give null.
  bool same = arg_in_place(vm, nargs, nargs) == nullptr;
  for (size_t i = 0; i < nargs; ++i)
    same = same && arg_in_place(vm, nargs, i) == a.stack_peek(vm, nargs - 1 - i);
  // Pops and releases all three even when they disagree, leaving the stack as it was before the
  // check.
  for (size_t i = 0; i < nargs; ++i) ucv_put(uc_vm_stack_pop(vm));
  return same ? nullptr : "the arguments of a call";
}

}  // namespace syslang
