// Arguments of the two look-up handlers, translate and ntranslate, read in
// place: from the VM's stack and from the values as the interpreter's header
// lays them out, with the outcome of its accessors (uc_fn_arg, ucv_type,
// _ucv_string_get, ucv_string_length, ucv_int64_get). Every other handler
// uses the accessors themselves.
//
// Why: each accessor is a call into the interpreter, and the look-ups run for
// every text a page shows. Instructions per call (callgrind, from a script in
// the real interpreter, glib20 / coreutils German):
//   translate   472 / 750 here, 528 / 805 through the accessors (+12 % / +7 %),
//               of which uc_fn_arg alone 18 / 18;
//   ntranslate  487 / 443 here, 573 / 532 through the accessors (+18 % / +20 %),
//               of which uc_fn_arg alone 33 / 33.
// Through the accessors ntranslate would cost more than 0.8 dngettext on both
// catalogs (665 / 559).
//
// This is the one place that knows the value layout.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "ucode.h"

namespace syslang {

// Argument i of the current call, or NULL when the call has fewer arguments,
// as uc_fn_arg gives it: while a native function runs, its arguments are the
// top `nargs` entries of the stack, the last one on top.
inline uc_value_t *arg_in_place(uc_vm_t *vm, size_t nargs, size_t i) {
  return i < nargs ? vm->stack.entries[vm->stack.count - nargs + i] : nullptr;
}

// As ucv_type: a value whose two low bits are not zero holds itself and
// those bits are its type; a null pointer is null; any other value points
// to a header that tells its type.
inline uc_type_t type_in_place(uc_value_t *v) {
  const auto tag = uc_type_t(uintptr_t(v) & 3);
  return tag == UC_NULL && v != nullptr ? uc_type_t(v->type) : tag;
}

struct text {
  const char *bytes;
  int32_t length;
};

// A string's bytes and length, as _ucv_string_get and ucv_string_length give
// them. `holder` is the handler's own variable: a string of up to 6 bytes
// lives inside the value itself (its length in the low byte above the tag,
// its bytes in the others), so its bytes are valid only while that variable
// is.
inline text text_in_place(uc_value_t **holder) {
  const uintptr_t v = uintptr_t(*holder);
  if ((v & 3) == UC_STRING) {
    const char *inside = reinterpret_cast<const char *>(holder);
    if constexpr (std::endian::native == std::endian::little) ++inside;
    return {inside, int32_t((v & 0xff) >> 2)};
  }
  const auto *s = reinterpret_cast<const uc_string_t *>(*holder);
  return {s->str, int32_t(s->length)};
}

// An optional text argument: none when absent (null), false when of another
// type.
inline bool optional_text_in_place(uc_value_t **holder, text &out) {
  switch (type_in_place(*holder)) {
    case UC_NULL:
      out = {nullptr, 0};
      return true;
    case UC_STRING:
      out = text_in_place(holder);
      return true;
    default:
      return false;
  }
}

// A number as ucv_int64_get reads it. An integer held inside the value (its
// sign in bit 2, its magnitude above) is read in place; anything else goes
// to ucv_int64_get. ucv_int64_get also clears errno, which is not done here:
// whatever reads errno in the interpreter clears it itself before the call
// whose failure it checks.
inline int64_t integer_in_place(uc_value_t *v) {
  const uintptr_t bits = uintptr_t(v);
  if ((bits & 3) != UC_INTEGER) return ucv_int64_get(v);
  return (bits & 4) == 0 ? int64_t(bits >> 3) : -int64_t(bits >> 3);
}

}  // namespace syslang
