// The VM stack, native calls and calls back into script functions.
#include <string>

#include "store.h"

using namespace ucode_host::store;

namespace ucode_host::store {

// One process-wide slot, returned by reference so invoke can set it and restore the previous VM
// after nested calls.
uc_vm_t *&current_vm() {
  static uc_vm_t *vm = nullptr;
  return vm;
}

// Records the message on the given VM or, when none is given, on the VM running the current call;
// with neither, it is dropped.
void fault(uc_vm_t *vm, std::string message) {
  if (vm == nullptr) vm = current_vm();
  if (vm != nullptr) vm->faults.push_back(std::move(message));
}

namespace {

// Drops everything above `keep` entries.
void cut_stack(uc_vm_t *vm, size_t keep) {
  while (vm->stack.size() > keep) {
    ucv_put(vm->stack.back());
    vm->stack.pop_back();
  }
}

// The arguments are the values above the callee at base, so stack size 6 with base 3 gives 2
// arguments; the pushed frame lets stack pops see when a native function reaches below its
// arguments.
uc_value_t *run_native(uc_vm_t *vm, uc_value_t *callee, size_t base) {
  const size_t nargs = vm->stack.size() - base - 1;
  vm->frames.push_back(base);
  uc_value_t *result = callee->cfn(vm, nargs);
  vm->frames.pop_back();
  if (vm->stack.size() < base + 1 + nargs)
    fault(vm, "native function " + callee->text + " popped its own arguments");
  return result;
}

// this_value is swapped in for the call and restored afterwards, so nested method calls each see
// their own receiver.
uc_value_t *run_closure(uc_vm_t *vm, uc_value_t *callee, size_t base, uc_value_t *self) {
  std::vector<Value> args;
  for (size_t i = base + 1; i < vm->stack.size(); ++i) args.push_back(Value::borrow(vm->stack[i]));
  uc_value_t *saved_this = std::exchange(vm->this_value, self);
  ++vm->closure_calls;
  ScriptFunction fn = callee->closure;  // the callee may be released during the call
  Value result = fn(*vm->host, args);
  vm->this_value = saved_this;
  // Hands the result's reference over to the caller.
  return result.release();
}

}  // namespace

// For a method call the receiver sits just below the callee and is cut from the stack along with
// the callee and its arguments.
uc_value_t *invoke(uc_vm_t *vm, size_t base, bool mcall) {
  uc_value_t *callee = vm->stack[base];
  uc_value_t *self = mcall ? vm->stack[base - 1] : nullptr;
  uc_vm_t *saved = std::exchange(current_vm(), vm);
  uc_value_t *result = ucv_type(callee) == UC_CFUNCTION ? run_native(vm, callee, base)
                                                        : run_closure(vm, callee, base, self);
  current_vm() = saved;
  cut_stack(vm, mcall ? base - 1 : base);
  // A pending exception means the call failed, so its result is released and null is returned.
  if (vm->pending) {
    ucv_put(result);
    return nullptr;
  }
  return result;
}

}  // namespace ucode_host::store

namespace {

// The innermost native call may use only slots above its callee, so frame base 3 with stack size 5
// allows 1 value.
bool in_frame(uc_vm_t *vm, size_t needed) {
  const size_t floor = vm->frames.empty() ? 0 : vm->frames.back() + 1;
  return vm->stack.size() >= floor + needed;
}

}  // namespace

extern "C" {

// Offset 0 is the top of the stack.
uc_value_t *uc_vm_stack_peek(uc_vm_t *vm, size_t offset) {
  if (offset >= vm->stack.size()) {
    fault(vm, "stack peek at " + std::to_string(offset) + " past the bottom");
    return nullptr;
  }
  return vm->stack[vm->stack.size() - 1 - offset];
}

void uc_vm_stack_push(uc_vm_t *vm, uc_value_t *value) { vm->stack.push_back(value); }

uc_value_t *uc_vm_stack_pop(uc_vm_t *vm) {
  if (vm->stack.empty()) {
    fault(vm, "stack pop on an empty stack");
    return nullptr;
  }
  if (!in_frame(vm, 1)) fault(vm, "stack pop below the current native call's arguments");
  uc_value_t *top = vm->stack.back();
  vm->stack.pop_back();
  return top;
}

// Needs the callee, nargs arguments and, for a method call, the receiver; with stack size 10 and
// nargs 2 the callee sits at 7, and on success the result replaces them all.
uc_exception_type_t uc_vm_call(uc_vm_t *vm, bool mcall, size_t nargs) {
  vm->pending.reset();
  if (!in_frame(vm, nargs + 1 + (mcall ? 1 : 0))) {
    fault(vm, "uc_vm_call with fewer values pushed than it needs");
    return EXCEPTION_TYPE;
  }
  const size_t base = vm->stack.size() - 1 - nargs;
  const uc_type_t kind = ucv_type(vm->stack[base]);
  if (kind != UC_CFUNCTION && kind != UC_CLOSURE) {
    vm->pending = ucode_host::Exception{EXCEPTION_TYPE, "left-hand side is not a function"};
    return EXCEPTION_TYPE;
  }
  uc_value_t *result = invoke(vm, base, mcall);
  if (vm->pending) return vm->pending->type;
  vm->stack.push_back(result);
  return EXCEPTION_NONE;
}

}  // extern "C"
