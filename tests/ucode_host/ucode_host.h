// Test host for the syslang interpreter module.
//
// libucode_host.so defines every interpreter function that the module
// imports (ucv_*, _ucv_string_get, uc_vm_*), with the interpreter's own
// semantics, and loads the real syslang.so with dlopen(RTLD_NOW) so that a
// misspelt import fails at once. Executables that link this library export
// those functions to the module automatically.
//
// Value model, as in the interpreter:
//   - null is the NULL pointer; integers that fit 59 bits, booleans and
//     strings of up to 6 bytes live inside the pointer value itself.
//     _ucv_string_get on such a string returns a pointer INTO THE CALLER'S
//     VARIABLE, so a module that keeps it past that variable's life reads
//     dead stack (AddressSanitizer reports it in the sanitizer build).
//   - every other value is reference counted; ucv_get/ucv_put do nothing on
//     values held in the pointer. The host counts live values: a Host reports
//     any value created during its life and still alive at finish().
//   - integers remember whether they were made by ucv_uint64_new
//     (Value::is_unsigned), so tests can check the constructor a handler used.
//   - ucv_int64_get/ucv_uint64_get: errno 0 on success; a double is truncated
//     toward zero and clamped (ERANGE); a negative integer read unsigned gives
//     0 (ERANGE), an unsigned one above INT64_MAX read signed gives INT64_MAX
//     (ERANGE); strings, booleans, null and others give 0 with EINVAL.
//   - the stack during a native call holds the function, then its arguments
//     (this first for method calls). uc_vm_call clears a pending exception,
//     then: cfunction or host closure -> on success the callee and arguments
//     are replaced by the result; on an exception they are removed, nothing is
//     pushed and the code is returned; a value that is not callable raises a
//     type exception and leaves everything on the stack (removed when the
//     native function returns). A native function that returns with an
//     exception pending has its result discarded.
//
// C++ API (namespace ucode_host):
//   Value            owning handle of one reference (null by default). Build
//                    with Value::integer/uinteger/boolean/number/string/
//                    array/object; read with type(), as_int(), as_uint(),
//                    is_unsigned(), as_bool(), as_double(), as_string(),
//                    size()/at(i) for arrays, keys()/member(k) for objects,
//                    and to_json() (compact text, keys in insertion order,
//                    strings escaped) for whole-value comparisons.
//   Host             one VM with a fresh scope object filled by the module's
//                    uc_module_entry.
//     Host()                    loads the module built with the tests (the
//                               environment variable UCODE_HOST_MODULE names
//                               another file).
//     ok(), load_error()        whether the module loaded.
//     scope()                   the scope object (function names in the
//                               order the module added them).
//     call(name, {args...})     calls a registered function as a script
//                               would; returns its result (null when an
//                               exception reached the caller).
//     exception()               the exception of the last call(), if any.
//     function(fn)              a script-side callable (closure type) made
//                               of a C++ function Value(Host&, span<args>);
//                               inside it, raise(type, message) throws a
//                               script exception and this_value() is `this`
//                               of a method call.
//     calls_made()              how many times closures have been called.
//     finish()                  drops the scope and returns every fault
//                               seen: leaked values, stack misuse, calls of
//                               unknown functions. Hold no Value past it.
//   ModuleTest (ucode_host_gtest.h) is a GoogleTest fixture with a Host
//   member `host` whose TearDown fails the test on any fault.
//
// CMake: include(${PROJECT_SOURCE_DIR}/tests/ucode_host/ucode_host.cmake),
// then ucode_host_test(<target> <sources>...) builds a GoogleTest executable
// linked with the host and registers its tests.
//
// Not modelled: a script's exit() (EXCEPTION_EXIT raised by a host closure is
// handled like any other exception), regexps, resources and upvalues.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ucode.h"

namespace ucode_host {

class Value {
 public:
  Value() = default;
  Value(const Value &other);
  Value(Value &&other) noexcept : v_(std::exchange(other.v_, nullptr)) {}
  Value &operator=(Value other) noexcept {
    std::swap(v_, other.v_);
    return *this;
  }
  ~Value();

  static Value adopt(uc_value_t *v);   // takes over one reference
  static Value borrow(uc_value_t *v);  // adds one reference

  static Value integer(int64_t n);
  static Value uinteger(uint64_t n);
  static Value boolean(bool b);
  static Value number(double d);
  static Value string(std::string_view bytes);
  static Value array(std::initializer_list<Value> items);
  static Value object(std::initializer_list<std::pair<std::string, Value>> members);

  uc_value_t *get() const { return v_; }
  uc_value_t *release() { return std::exchange(v_, nullptr); }

  uc_type_t type() const;
  bool is_null() const { return v_ == nullptr; }
  int64_t as_int() const;
  uint64_t as_uint() const;
  bool is_unsigned() const;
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
  uc_vm_t *vm() const { return vm_; }
  Value scope() const { return scope_; }

  Value call(std::string_view name, std::vector<Value> args = {});
  const std::optional<Exception> &exception() const { return exception_; }

  Value function(ScriptFunction fn);
  void raise(uc_exception_type_t type, std::string message);
  Value this_value() const;
  size_t calls_made() const;

  std::vector<std::string> finish();

 private:
  uc_vm_t *vm_;
  Value scope_;
  std::string load_error_;
  std::optional<Exception> exception_;
  int64_t baseline_;
  bool finished_ = false;
};

// Path of the module the tests were built with.
std::string default_module_path();

}  // namespace ucode_host
