// Test harness that runs syslang.so in the real interpreter.
//
// Each Host is one VM made through libucode as the `ucode` program makes it:
// uc_vm_init with a parse configuration, the standard library in the global
// scope, and the module search path starting with the directory of the
// module under test. The module is then loaded as a script loads it, by
// calling the interpreter's own `require("syslang")`. Executables link
// libucode.so, so the module's imports resolve to the real interpreter.
//
// C++ API (namespace interp):
//   Value            owning handle of one reference (null by default). Build
//                    with Value::integer/uinteger/boolean/number/string/
//                    array/object; read with type(), as_int(), as_uint(),
//                    as_bool(), as_double(), as_string(), size()/at(i) for
//                    arrays, keys()/member(k) for objects, and to_json()
//                    (compact text, keys in insertion order, strings
//                    escaped, unsigned integers above INT64_MAX unsigned)
//                    for whole-value comparisons.
//   Host             one VM with the module required into it.
//     Host()                    loads the module built with the tests (the
//                               environment variable INTERP_MODULE names
//                               another file; the module's name is the file
//                               name without ".so").
//     ok(), load_error()        whether require succeeded, and if not the
//                               interpreter's exception message.
//     scope()                   the object require returned (function names
//                               in the order the module added them).
//     call(name, {args...})     calls a function of that object with
//                               uc_vm_call as a script would; returns its
//                               result (null when an exception reached the
//                               caller, which is then caught and kept).
//     exception()               the exception of the last call(), if any.
//     function(fn)              a script-callable value (a native function of
//                               the VM) backed by a C++ function
//                               Value(Host&, span<args>); inside it, raise()
//                               throws a script exception through the
//                               interpreter's uc_vm_raise_exception and
//                               this_value() is `this` of a method call.
//     finish()                  frees the VM and returns the harness's
//                               faults: calls of functions the module did
//                               not register, calls after which the VM
//                               stack did not return to its depth, and
//                               arrays or objects made in the VM since the
//                               module loaded that are still alive (the VM
//                               frees those at its end, so neither the
//                               sanitizer nor valgrind sees such a leak).
//                               Hold no Value past it.
//   ModuleTest (interp_gtest.h) is a GoogleTest fixture with a Host member
//   `host` whose TearDown fails the test on any fault.
//
// Other leaks, reads of freed values and misuse of the stack are left to the
// sanitizer build (ASan/LSan, with an instrumented interpreter) and to
// valgrind (scripts/memcheck.sh). The real interpreter keeps no record of
// which constructor made an integer: only integers above INT64_MAX are
// marked unsigned.
//
// CMake: include(${PROJECT_SOURCE_DIR}/tests/interp/interp.cmake), then
// interp_test(<target> <sources>...) builds a GoogleTest executable linked
// with the harness and registers its tests.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" {
#include <ucode/types.h>
#include <ucode/vm.h>
}

namespace interp {

class Value {
 public:
  Value() = default;
  Value(const Value &other) : v_(ucv_get(other.v_)) {}
  Value(Value &&other) noexcept : v_(std::exchange(other.v_, nullptr)) {}
  Value &operator=(Value other) noexcept {
    std::swap(v_, other.v_);
    return *this;
  }
  ~Value() { ucv_put(v_); }

  static Value adopt(uc_value_t *v) { return Value(v); }            // takes over one reference
  static Value borrow(uc_value_t *v) { return Value(ucv_get(v)); }  // adds one reference

  static Value integer(int64_t n);
  static Value uinteger(uint64_t n);
  static Value boolean(bool b);
  static Value number(double d);
  static Value string(std::string_view bytes);
  static Value array(std::initializer_list<Value> items);
  static Value object(std::initializer_list<std::pair<std::string, Value>> members);

  uc_value_t *get() const { return v_; }
  uc_value_t *release() { return std::exchange(v_, nullptr); }

  uc_type_t type() const { return ucv_type(v_); }
  bool is_null() const { return v_ == nullptr; }
  int64_t as_int() const;
  uint64_t as_uint() const;
  bool as_bool() const;
  double as_double() const;
  std::string as_string() const;
  size_t size() const;
  Value at(size_t i) const;
  std::vector<std::string> keys() const;
  Value member(std::string_view key) const;
  std::string to_json() const;

 private:
  explicit Value(uc_value_t *v) : v_(v) {}
  uc_value_t *v_ = nullptr;
};

class Host;
using ScriptFunction = std::function<Value(Host &host, std::span<const Value> args)>;

struct Exception {
  uc_exception_type_t type;
  std::string message;
};

class Host {
 public:
  Host();
  explicit Host(const std::string &module_path);
  ~Host();
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  bool ok() const { return load_error_.empty(); }
  const std::string &load_error() const { return load_error_; }
  uc_vm_t *vm() { return &vm_; }
  Value scope() const { return scope_; }

  Value call(std::string_view name, std::vector<Value> args = {});
  const std::optional<Exception> &exception() const { return exception_; }

  Value function(ScriptFunction fn);
  void raise(uc_exception_type_t type, const std::string &message);
  Value this_value() const;

  std::vector<std::string> finish();

 private:
  static uc_value_t *run_function(uc_vm_t *vm, size_t nargs);
  Value invoke(const Value &callee, std::vector<Value> args);

  uc_parse_config_t config_{};
  uc_vm_t vm_{};
  Value scope_;
  std::string load_error_;
  std::optional<Exception> exception_;
  std::map<uc_value_t *, std::pair<Value, ScriptFunction>> functions_;
  std::vector<std::string> faults_;
  size_t tracked_ = 0;  // the VM's list of values once the module had loaded
  bool finished_ = false;
};

// Path of the module the tests were built with.
std::string default_module_path();

}  // namespace interp
