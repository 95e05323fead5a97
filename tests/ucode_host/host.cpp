// Host: loads the module into a fresh VM and calls its functions the way a
// script would.
#include <dlfcn.h>

#include <cstdlib>

#include "store.h"

namespace ucode_host {
namespace {

using entry_function = void (*)(uc_vm_t *, uc_value_t *);

// The interpreter never unloads a module; neither does the host.
entry_function load_entry(const std::string &path, std::string &error) {
  // RTLD_NOW resolves every import while loading, so a function the host lacks shows up here as a
  // dlerror message. RTLD_LOCAL keeps the module's own symbols out of the global namespace.
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, so a fixed fallback text is used in that case.
    const char *why = dlerror();
    error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
    return nullptr;
  }
  auto entry = reinterpret_cast<entry_function>(dlsym(handle, "uc_module_entry"));
  // A null entry with error set is how the constructor learns the module did not load; ok() then
  // reports false.
  if (entry == nullptr) error = path + " has no uc_module_entry";
  return entry;
}

}  // namespace

std::string default_module_path() {
  const char *env = std::getenv("UCODE_HOST_MODULE");
  // A set but empty variable counts as unset and falls back to UCODE_HOST_MODULE_PATH.
  return env != nullptr && *env != '\0' ? env : UCODE_HOST_MODULE_PATH;
}

Host::Host() : Host(default_module_path()) {}

// Members initialise in declaration order, so baseline_ is read before the scope object and the
// module's values exist. Anything those leave alive at finish() counts as a leak.
Host::Host(const std::string &module_path) : vm_(new uc_vm), baseline_(store::live_values()) {
  // Lets native code that only has the VM find its Host.
  vm_->host = this;
  scope_ = Value::adopt(ucv_object_new(vm_));
  entry_function entry = load_entry(module_path, load_error_);
  if (entry != nullptr) {
    // The entry may fault through functions that take no VM argument. Swapping current_vm in and
    // restoring the previous one afterwards sends those faults to this VM.
    uc_vm_t *saved = std::exchange(store::current_vm(), vm_);
    entry(vm_, scope_.get());
    store::current_vm() = saved;
  }
}

Host::~Host() {
  // finish() returns at once if it already ran, so an explicit finish() followed by destruction
  // does the work only once. The faults returned here are discarded.
  finish();
  delete vm_;
}

Value Host::call(std::string_view name, std::vector<Value> args) {
  // Clears the previous call's exception so that exception() only ever describes this call.
  exception_.reset();
  Value callee = scope_.member(name);
  // A missing name or a non-function member both land here. The fault is recorded for finish() and
  // a null result is returned.
  if (ucv_type(callee.get()) != UC_CFUNCTION) {
    store::fault(vm_, "call of " + std::string(name) + ", which the module did not register");
    return Value();
  }
  vm_->pending.reset();
  // The callee goes at base with the arguments above it. release() hands each reference to the
  // stack, and invoke cuts the stack back to base.
  const size_t base = vm_->stack.size();
  vm_->stack.push_back(callee.release());
  for (Value &arg : args) vm_->stack.push_back(arg.release());
  Value result = Value::adopt(store::invoke(vm_, base, false));
  // Moves the exception out of the VM so that the next call starts with none pending.
  if (vm_->pending) exception_ = std::exchange(vm_->pending, std::nullopt);
  return result;
}

Value Host::function(ScriptFunction fn) {
  // Created through new_heap_value, so the closure counts as a live value until its last Value
  // releases it.
  uc_value_t *v = store::new_heap_value(UC_CLOSURE);
  v->closure = std::move(fn);
  return Value::adopt(v);
}

void Host::raise(uc_exception_type_t type, std::string message) {
  vm_->pending = Exception{type, std::move(message)};
}

Value Host::this_value() const { return Value::borrow(vm_->this_value); }

size_t Host::calls_made() const { return vm_->closure_calls; }

std::vector<std::string> Host::finish() {
  if (finished_) return {};
  finished_ = true;
  // The scope is dropped before counting, so the module's functions and the scope object are not
  // reported as leaks.
  scope_ = Value();
  std::vector<std::string> faults = std::move(vm_->faults);
  // The vector is cleared after the move because a moved-from vector's contents are unspecified.
  vm_->faults.clear();
  if (!vm_->stack.empty())
    faults.push_back(std::to_string(vm_->stack.size()) + " values left on the stack");
  // For example, one value created after construction and still held gives live_values() -
  // baseline_ = 1, reported as "1 values leaked".
  const int64_t leaked = store::live_values() - baseline_;
  if (leaked != 0)
    faults.push_back(std::to_string(leaked) + " values leaked (created and never released)");
  return faults;
}

}  // namespace ucode_host
