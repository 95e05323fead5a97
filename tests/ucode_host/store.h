// Internal representation of the host's values and VM.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ucode_host.h"

// Heap values. Values held inside the pointer use these tag bits instead:
//   bit 0      1 (a heap value is at least 8-byte aligned)
//   bits 1-3   type code: 1 integer, 2 boolean, 3 string
//   integer:   bit 4 made unsigned, bits 5-63 the signed value
//   boolean:   bit 4
//   string:    bits 4-6 length (0..6), bytes 1-6 the text, byte 7 zero
struct uc_value {
  uc_type_t type;
  uint32_t refs = 1;
  int64_t integer = 0;  // integers (bit pattern of a uint64 when is_unsigned)
  bool is_unsigned = false;
  double number = 0;
  std::string text;  // string, or a cfunction's name
  std::vector<uc_value_t *> items;
  std::vector<std::pair<std::string, uc_value_t *>> members;
  uc_cfn_ptr_t cfn = nullptr;
  ucode_host::ScriptFunction closure;
};

struct uc_vm {
  std::vector<uc_value_t *> stack;
  std::vector<size_t> frames;  // stack index of the callee of each native call
  std::optional<ucode_host::Exception> pending;
  std::vector<std::string> faults;
  ucode_host::Host *host = nullptr;
  uc_value_t *this_value = nullptr;
  size_t closure_calls = 0;
};

namespace ucode_host::store {

constexpr int64_t small_int_min = -(int64_t{1} << 58);
constexpr int64_t small_int_max = (int64_t{1} << 58) - 1;

inline uintptr_t bits(const uc_value_t *v) { return reinterpret_cast<uintptr_t>(v); }
inline bool tagged(const uc_value_t *v) { return (bits(v) & 1) != 0; }
inline uc_type_t tag_type(const uc_value_t *v) {
  return static_cast<uc_type_t>((bits(v) >> 1) & 7);
}
inline uc_value_t *from_bits(uintptr_t b) { return reinterpret_cast<uc_value_t *>(b); }

// Number of heap values alive in the process, and a new counted one.
int64_t live_values();
uc_value_t *new_heap_value(uc_type_t type);

// The VM whose native call or closure is running, for faults raised by
// functions that get no VM argument.
uc_vm_t *&current_vm();
void fault(uc_vm_t *vm, std::string message);

// Runs the callee at stack index `base` with the values above it as
// arguments; afterwards the stack is cut back to `base` (or below `this`).
// Returns the result (owned) or NULL with vm->pending set.
uc_value_t *invoke(uc_vm_t *vm, size_t base, bool mcall);

}  // namespace ucode_host::store

extern "C" uc_value_t *ucv_double_new(double d);
