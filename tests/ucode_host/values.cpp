// Value constructors, accessors and reference counting with the
// interpreter's semantics, including values held inside the pointer.
#include <cerrno>
#include <cmath>
#include <cstring>

#include "store.h"

using namespace ucode_host::store;

namespace {

// Counts heap values allocated and not yet destroyed; tagged values never touch it, so tests can
// compare it before and after a run.
int64_t g_live = 0;

uc_value_t *heap(uc_type_t type) { return new_heap_value(type); }

// Runs when the last reference goes: it releases one reference to each array item and member value
// before freeing the node, which can cascade through nested containers.
void destroy(uc_value_t *v) {
  for (uc_value_t *item : v->items) ucv_put(item);
  for (auto &member : v->members) ucv_put(member.second);
  --g_live;
  delete v;
}

// A small integer is packed into the pointer: the value shifted left 5, bit 4 the unsigned flag,
// the type shifted left 1, and bit 0 set as the tag; e.g. signed 3 becomes
// (3<<5)|(UC_INTEGER<<1)|1. Other values go on the heap.
uc_value_t *make_int(int64_t n, bool is_unsigned) {
  // A large unsigned value arrives already cast to a negative int64, so this test sends it to the
  // heap, where is_unsigned lets readers recover it.
  if (n >= small_int_min && n <= small_int_max && !(is_unsigned && n < 0))
    return from_bits((static_cast<uintptr_t>(n) << 5) | (is_unsigned ? 16u : 0u) |
                     (UC_INTEGER << 1) | 1);
  uc_value_t *v = heap(UC_INTEGER);
  v->integer = n;
  v->is_unsigned = is_unsigned;
  return v;
}

}  // namespace

namespace ucode_host::store {

int64_t live_values() { return g_live; }

uc_value_t *new_heap_value(uc_type_t type) {
  ++g_live;
  auto *v = new uc_value;
  v->type = type;
  return v;
}

}  // namespace ucode_host::store

extern "C" {

uc_type_t ucv_type(uc_value_t *uv) {
  // A null pointer reads as the null value.
  if (uv == nullptr) return UC_NULL;
  return tagged(uv) ? tag_type(uv) : uv->type;
}

// Tagged values carry no count, so get and put do nothing for them.
uc_value_t *ucv_get(uc_value_t *uv) {
  if (uv != nullptr && !tagged(uv)) ++uv->refs;
  return uv;
}

void ucv_put(uc_value_t *uv) {
  if (uv == nullptr || tagged(uv)) return;
  if (--uv->refs == 0) destroy(uv);
}

uc_value_t *ucv_object_new(uc_vm_t *) { return heap(UC_OBJECT); }

// Takes over the caller's reference to val; for an existing key the old value is released and
// replaced in place, keeping member order.
bool ucv_object_add(uc_value_t *obj, const char *key, uc_value_t *val) {
  if (ucv_type(obj) != UC_OBJECT || key == nullptr) return false;
  for (auto &member : obj->members) {
    if (member.first == key) {
      ucv_put(std::exchange(member.second, val));
      return true;
    }
  }
  obj->members.emplace_back(key, val);
  return true;
}

uc_value_t *ucv_array_new_length(uc_vm_t *, size_t length) {
  uc_value_t *v = heap(UC_ARRAY);
  v->items.reserve(length);
  return v;
}

// Stores val without a new reference, so the caller hands its reference over.
uc_value_t *ucv_array_push(uc_value_t *arr, uc_value_t *val) {
  if (ucv_type(arr) != UC_ARRAY) return nullptr;
  arr->items.push_back(val);
  return val;
}

uc_value_t *ucv_string_new_length(const char *str, size_t length) {
  // Up to 6 bytes fit in the pointer: the length goes in bits 4 to 6 and the bytes are copied into
  // the pointer variable from its second byte on.
  if (length <= 6) {
    uintptr_t b = (static_cast<uintptr_t>(length) << 4) | (UC_STRING << 1) | 1;
    uc_value_t *v = from_bits(b);
    if (length > 0) std::memcpy(reinterpret_cast<char *>(&v) + 1, str, length);
    return v;
  }
  uc_value_t *v = heap(UC_STRING);
  v->text.assign(str, length);
  return v;
}

uc_value_t *ucv_string_new(const char *str) { return ucv_string_new_length(str, std::strlen(str)); }

// Takes the pointer's address because a tagged string's bytes sit inside that pointer variable, so
// the result stays valid only while the variable lives.
char *_ucv_string_get(uc_value_t **uv) {
  if (ucv_type(*uv) != UC_STRING) return nullptr;
  if (tagged(*uv)) return reinterpret_cast<char *>(uv) + 1;
  return (*uv)->text.data();
}

size_t ucv_string_length(uc_value_t *uv) {
  if (ucv_type(uv) != UC_STRING) return 0;
  return tagged(uv) ? (bits(uv) >> 4) & 7 : uv->text.size();
}

uc_value_t *ucv_boolean_new(bool val) {
  return from_bits((val ? 16u : 0u) | (UC_BOOLEAN << 1) | 1);
}

uc_value_t *ucv_int64_new(int64_t n) { return make_int(n, false); }
uc_value_t *ucv_uint64_new(uint64_t n) { return make_int(static_cast<int64_t>(n), true); }

// errno ends as 0 on success, ERANGE with a clamped result when the value does not fit, or EINVAL
// with 0 for NaN and non-numbers; doubles truncate toward zero, so -2.7 gives -2.
int64_t ucv_int64_get(uc_value_t *uv) {
  errno = 0;
  switch (ucv_type(uv)) {
    case UC_INTEGER:
      if (tagged(uv)) return static_cast<int64_t>(bits(uv)) >> 5;
      if (uv->is_unsigned && uv->integer < 0) {
        errno = ERANGE;
        return INT64_MAX;
      }
      return uv->integer;
    case UC_DOUBLE: {
      const double d = uv->number;
      if (std::isnan(d)) break;
      // 2^63 is the first double above INT64_MAX, so anything from it upward would overflow the
      // cast.
      if (d >= 9223372036854775808.0) {
        errno = ERANGE;
        return INT64_MAX;
      }
      if (d < -9223372036854775808.0) {
        errno = ERANGE;
        return INT64_MIN;
      }
      return static_cast<int64_t>(d);
    }
    default:
      break;
  }
  errno = EINVAL;
  return 0;
}

// Negative signed values give 0 with ERANGE; a heap value stored as -1 with the unsigned flag
// casts back to UINT64_MAX.
uint64_t ucv_uint64_get(uc_value_t *uv) {
  errno = 0;
  switch (ucv_type(uv)) {
    case UC_INTEGER: {
      const bool is_unsigned = tagged(uv) ? (bits(uv) & 16) != 0 : uv->is_unsigned;
      const int64_t n = tagged(uv) ? static_cast<int64_t>(bits(uv)) >> 5 : uv->integer;
      if (!is_unsigned && n < 0) {
        errno = ERANGE;
        return 0;
      }
      return static_cast<uint64_t>(n);
    }
    case UC_DOUBLE: {
      const double d = uv->number;
      if (std::isnan(d)) break;
      if (d < 0) {
        errno = ERANGE;
        return 0;
      }
      if (d >= 18446744073709551616.0) {
        errno = ERANGE;
        return UINT64_MAX;
      }
      return static_cast<uint64_t>(d);
    }
    default:
      break;
  }
  errno = EINVAL;
  return 0;
}

uc_value_t *ucv_double_new(double d) {
  uc_value_t *v = heap(UC_DOUBLE);
  v->number = d;
  return v;
}

uc_value_t *ucv_cfunction_new(const char *name, uc_cfn_ptr_t fn) {
  uc_value_t *v = heap(UC_CFUNCTION);
  v->text = name != nullptr ? name : "";
  v->cfn = fn;
  return v;
}

}  // extern "C"
