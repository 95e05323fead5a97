// Host: a real VM with the module required into it, and calls into it the
// way a script makes them.
#include <cstdlib>
#include <filesystem>

#include "interp.h"

extern "C" {
#include <ucode/lib.h>
}

namespace interp {
namespace {

// The Host of each live VM, for the native function behind Host::function.
std::map<const uc_vm_t *, Host *> &hosts() {
  static std::map<const uc_vm_t *, Host *> map;
  return map;
}

// What a script's try/catch does with a caught exception: take it and
// leave the VM without one.
Exception take_exception(uc_vm_t *vm) {
  Exception caught{vm->exception.type,
                   vm->exception.message != nullptr ? vm->exception.message : ""};
  vm->exception.type = EXCEPTION_NONE;
  free(vm->exception.message);
  vm->exception.message = nullptr;
  ucv_put(vm->exception.stacktrace);
  vm->exception.stacktrace = nullptr;
  return caught;
}

// Arrays, objects and closures made with a VM are kept on its list of
// values, and uc_vm_free frees whatever is left there: a leak of one of them
// is never seen by the sanitizer or valgrind, so the harness counts them.
size_t tracked_values(const uc_vm_t &vm) {
  size_t n = 0;
  for (const uc_weakref_t *ref = vm.values.next; ref != &vm.values; ref = ref->next) ++n;
  return n;
}

}  // namespace

std::string default_module_path() {
  const char *env = std::getenv("INTERP_MODULE");
  return env != nullptr && *env != '\0' ? env : INTERP_MODULE_PATH;
}

Host::Host() : Host(default_module_path()) {}

// Set up as the ucode program does, with the module's directory searched
// first (its -L option); signal handlers are left alone.
Host::Host(const std::string &module_path) {
  const std::filesystem::path path(module_path);
  std::string pattern = (path.parent_path() / "*.so").string();
  uc_search_path_add(&config_.module_search_path, pattern.data());
  uc_search_path_init(&config_.module_search_path);
  config_.lstrip_blocks = true;
  config_.trim_blocks = true;
  config_.raw_mode = true;
  uc_vm_init(&vm_, &config_);
  uc_stdlib_load(uc_vm_scope_get(&vm_));
  hosts()[&vm_] = this;

  Value require = Value::borrow(ucv_object_get(uc_vm_scope_get(&vm_), "require", nullptr));
  scope_ = invoke(require, {Value::string(path.stem().string())});
  if (exception_) {
    load_error_ = "require(\"" + path.stem().string() + "\"): " + exception_->message;
    exception_.reset();
  } else if (scope_.type() != UC_OBJECT) {
    load_error_ = "require(\"" + path.stem().string() + "\") gave " + scope_.to_json();
  }
  tracked_ = tracked_values(vm_);
}

Host::~Host() { finish(); }

Value Host::invoke(const Value &callee, std::vector<Value> args) {
  exception_.reset();
  const size_t depth = vm_.stack.count;
  uc_vm_stack_push(&vm_, ucv_get(callee.get()));
  for (Value &arg : args) uc_vm_stack_push(&vm_, arg.release());
  Value result;
  if (uc_vm_call(&vm_, false, args.size()) == EXCEPTION_NONE)
    result = Value::adopt(uc_vm_stack_pop(&vm_));
  else
    exception_ = take_exception(&vm_);
  if (vm_.stack.count != depth)
    faults_.push_back("the VM stack holds " + std::to_string(vm_.stack.count) +
                      " values after a call that started at " + std::to_string(depth));
  return result;
}

Value Host::call(std::string_view name, std::vector<Value> args) {
  Value callee = scope_.member(name);
  if (!ucv_is_callable(callee.get())) {
    exception_.reset();
    faults_.push_back("call of " + std::string(name) + ", which the module did not register");
    return Value();
  }
  return invoke(callee, std::move(args));
}

// The native function behind every Host::function value: finds the C++
// function by the value being called (the top call frame's function).
uc_value_t *Host::run_function(uc_vm_t *vm, size_t nargs) {
  Host &host = *hosts().at(vm);
  const uc_callframe_t &frame = vm->callframes.entries[vm->callframes.count - 1];
  ScriptFunction fn = host.functions_.at(&frame.cfunction->header).second;
  std::vector<Value> args;
  for (size_t i = nargs; i-- > 0;) args.push_back(Value::borrow(uc_vm_stack_peek(vm, i)));
  return fn(host, args).release();
}

Value Host::function(ScriptFunction fn) {
  Value f = Value::adopt(ucv_cfunction_new("host function", run_function));
  functions_.emplace(f.get(), std::make_pair(f, std::move(fn)));
  return f;
}

void Host::raise(uc_exception_type_t type, const std::string &message) {
  uc_vm_raise_exception(&vm_, type, "%s", message.c_str());
}

Value Host::this_value() const {
  if (vm_.callframes.count == 0) return Value();
  return Value::borrow(vm_.callframes.entries[vm_.callframes.count - 1].ctx);
}

std::vector<std::string> Host::finish() {
  if (finished_) return {};
  finished_ = true;
  const size_t tracked = tracked_values(vm_);
  if (tracked > tracked_)
    faults_.push_back(std::to_string(tracked - tracked_) +
                      " arrays or objects made in the VM since the module loaded are still alive");
  scope_ = Value();
  functions_.clear();
  hosts().erase(&vm_);
  uc_vm_free(&vm_);
  uc_search_path_free(&config_.module_search_path);
  return std::exchange(faults_, {});
}

}  // namespace interp
