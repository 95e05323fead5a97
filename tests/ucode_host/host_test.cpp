// The test host itself: value encoding, integer reads, calls back into
// script functions, and the faults it reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ucode_host_gtest.h"

namespace {

using ucode_host::Host;
using ucode_host::ModuleTest;
using ucode_host::Value;

// Strings of 0 to 6 bytes, including the empty string and one with an embedded NUL, must be stored
// inside the pointer and not on the heap.
TEST(HostValues, ShortStringsLiveInTheVariable) {
  for (const std::string &text : {std::string(""), std::string("a\0b", 3), std::string("abcdef")}) {
    uc_value_t *v = ucv_string_new_length(text.data(), text.size());
    // The text starts at byte 1 of the variable itself, as the tag layout in store.h describes, so
    // its address depends on the variable's address.
    EXPECT_EQ(_ucv_string_get(&v), reinterpret_cast<char *>(&v) + 1) << text;
    EXPECT_EQ(std::string(_ucv_string_get(&v), ucv_string_length(v)), text);
    // The byte after the text is zero even for 6 bytes, because byte 7 of the pointer is kept
    // zero.
    EXPECT_EQ(_ucv_string_get(&v)[text.size()], '\0');
  }
  // Seven bytes exceed the in-pointer limit, so two variables holding the same value see one heap
  // buffer.
  uc_value_t *longer = ucv_string_new("abcdefg");
  uc_value_t *copy = longer;
  EXPECT_EQ(_ucv_string_get(&longer), _ucv_string_get(&copy));  // on the heap
  EXPECT_STREQ(_ucv_string_get(&longer), "abcdefg");
  // Only heap strings need releasing; this one is released so it does not stay alive after the
  // test.
  ucv_put(longer);
}

#if defined(__SANITIZE_ADDRESS__)
// What a handler does wrong when it hands out the text of an argument held in
// one of its own variables.
__attribute__((noinline)) const char *text_of_local(const char *s) {
  uc_value_t *v = ucv_string_new(s);
  return _ucv_string_get(&v);
}

// Each block runs in a child process, and the test passes only when the child dies with
// AddressSanitizer's report of that kind. volatile keeps the read from being optimised away.
TEST(HostValues, ShortStringTextDiesWithItsVariable) {
  EXPECT_DEATH(
      {
        volatile char c = text_of_local("abc")[0];
        (void)c;
      },
      "stack-use-after-return");
  EXPECT_DEATH(
      {
        const char *text;
        {
          uc_value_t *v = ucv_string_new("abc");
          text = _ucv_string_get(&v);
        }
        volatile char c = text[0];
        (void)c;
      },
      "stack-use-after-scope");
}
#endif

// Checks value, errno and clamping for each kind of value read as signed and as unsigned.
TEST(HostValues, IntegerReads) {
  struct Case {
    const char *name;
    Value value;
    int64_t as_int;
    int int_errno;
    uint64_t as_uint;
    int uint_errno;
  };
  const Case cases[] = {
      {"small", Value::integer(42), 42, 0, 42, 0},
      {"negative", Value::integer(-7), -7, 0, 0, ERANGE},
      {"large", Value::integer(INT64_MIN), INT64_MIN, 0, 0, ERANGE},
      {"huge unsigned", Value::uinteger(UINT64_MAX), INT64_MAX, ERANGE, UINT64_MAX, 0},
      {"double truncated", Value::number(-2.9), -2, 0, 0, ERANGE},
      {"double clamped", Value::number(1e30), INT64_MAX, ERANGE, UINT64_MAX, ERANGE},
      {"numeric string", Value::string("42"), 0, EINVAL, 0, EINVAL},
      {"boolean", Value::boolean(true), 0, EINVAL, 0, EINVAL},
      {"null", Value(), 0, EINVAL, 0, EINVAL},
  };
  for (const Case &c : cases) {
    // errno is set to 123 before each read, so a successful read that forgets to write 0 is
    // caught.
    errno = 123;
    EXPECT_EQ(ucv_int64_get(c.value.get()), c.as_int) << c.name;
    EXPECT_EQ(errno, c.int_errno) << c.name;
    errno = 123;
    EXPECT_EQ(ucv_uint64_get(c.value.get()), c.as_uint) << c.name;
    EXPECT_EQ(errno, c.uint_errno) << c.name;
  }
}

TEST(HostValues, JsonAndKinds) {
  Value v = Value::object({{"a", Value::array({Value::integer(1), Value::uinteger(2)})},
                           {"s", Value::string("x\"\n")},
                           {"b", Value::boolean(false)},
                           {"n", Value()}});
  EXPECT_EQ(v.to_json(), "{\"a\":[1,2],\"s\":\"x\\\"\\u000a\",\"b\":false,\"n\":null}");
  EXPECT_FALSE(v.member("a").at(0).is_unsigned());
  EXPECT_TRUE(v.member("a").at(1).is_unsigned());
}

// probe(f...) calls each argument in turn with no arguments, remembers the
// exception codes and returns the result of the last call that succeeded.
std::vector<int> g_codes;

// uc_vm_stack_peek(vm, nargs - 1) is the first argument, so fns ends up in call order.
uc_value_t *probe(uc_vm_t *vm, size_t nargs) {
  std::vector<uc_value_t *> fns;
  for (size_t i = 0; i < nargs; ++i) fns.push_back(uc_vm_stack_peek(vm, nargs - 1 - i));
  uc_value_t *last = nullptr;
  for (uc_value_t *fn : fns) {
    // A new reference is pushed because the call consumes the callee slot. A value that is not
    // callable stays on the stack until probe returns.
    uc_vm_stack_push(vm, ucv_get(fn));
    const uc_exception_type_t code = uc_vm_call(vm, false, 0);
    g_codes.push_back(code);
    if (code == EXCEPTION_NONE) {
      // Releases the previous success before keeping the new result, so only the last one is
      // returned and nothing leaks.
      ucv_put(last);
      last = uc_vm_stack_pop(vm);
    }
  }
  return last;
}

// method(this, f) calls f as a method of `this` with one argument.
uc_value_t *method(uc_vm_t *vm, size_t nargs) {
  // With fewer than two arguments it returns null and touches nothing.
  if (nargs < 2) return nullptr;
  uc_value_t *self = uc_vm_stack_peek(vm, nargs - 1);
  uc_value_t *fn = uc_vm_stack_peek(vm, nargs - 2);
  // In a method call `this` sits below the callee; "arg" is the single argument above it.
  uc_vm_stack_push(vm, ucv_get(self));
  uc_vm_stack_push(vm, ucv_get(fn));
  uc_vm_stack_push(vm, ucv_string_new("arg"));
  if (uc_vm_call(vm, true, 1) != EXCEPTION_NONE) return nullptr;
  return uc_vm_stack_pop(vm);
}

class HostCalls : public ModuleTest {
 protected:
  // probe and method are added after the module's own functions. g_codes is global, so it is
  // cleared before each test.
  void SetUp() override {
    ModuleTest::SetUp();
    g_codes.clear();
    ucv_object_add(host.scope().get(), "probe", ucv_cfunction_new("probe", probe));
    ucv_object_add(host.scope().get(), "method", ucv_cfunction_new("method", method));
  }
};

TEST_F(HostCalls, CallBackIntoScript) {
  Value ok =
      host.function([](Host &, std::span<const Value>) { return Value::string("ok, done"); });
  Value boom = host.function([](Host &h, std::span<const Value>) {
    h.raise(EXCEPTION_USER, "boom");
    return Value::string("ignored result");
  });
  struct Case {
    const char *name;
    std::vector<Value> fns;
    std::vector<int> codes;
    std::string result;
    int exception;  // -1: none reaches the caller
  };
  const Case cases[] = {
      {"success", {ok}, {0}, "\"ok, done\"", -1},
      {"exception", {boom}, {5}, "null", 5},
      {"later call clears the exception", {boom, ok}, {5, 0}, "\"ok, done\"", -1},
      {"exception after success", {ok, boom}, {0, 5}, "null", 5},
      {"not callable", {Value::integer(3)}, {3}, "null", 3},
      {"not callable, then success",
       {Value::string("nope, not a fn"), ok},
       {3, 0},
       "\"ok, done\"",
       -1},
  };
  // call() takes its vector by value, so each case's Values stay usable for later cases.
  for (const Case &c : cases) {
    g_codes.clear();
    Value result = host.call("probe", c.fns);
    EXPECT_EQ(g_codes, c.codes) << c.name;
    EXPECT_EQ(result.to_json(), c.result) << c.name;
    // -1 stands for "no exception reached the caller".
    EXPECT_EQ(host.exception() ? host.exception()->type : -1, c.exception) << c.name;
  }
}

TEST_F(HostCalls, MethodCallSeesThisAndArguments) {
  Value self = Value::object({{"id", Value::integer(7)}});
  Value fn = host.function([](Host &h, std::span<const Value> args) {
    return Value::string(h.this_value().member("id").to_json() + "/" + args[0].as_string());
  });
  // to_json of the integer 7 gives "7", and args[0] is the "arg" that method pushed.
  EXPECT_EQ(host.call("method", {self, fn}).as_string(), "7/arg");
  // The single closure call is the only one counted.
  EXPECT_EQ(host.calls_made(), 1u);
}

// Builds a Host directly instead of using ModuleTest, so the faults can be inspected instead of
// failing the test in TearDown.
TEST(HostFaults, ReportsLeaksAndStackMisuse) {
  Host host;
  ASSERT_TRUE(host.ok()) << host.load_error();
  // Created after the baseline and still alive at finish(), so it is counted as exactly one leaked
  // value.
  uc_value_t *leaked = ucv_array_new_length(host.vm(), 0);  // released only after the check
  uc_vm_stack_peek(host.vm(), 0);                           // nothing on the stack
  host.call("no_such_function");
  const std::vector<std::string> faults = host.finish();
  ucv_put(leaked);
  // The faults arrive in the order they were recorded: the stack peek, the unknown call, then the
  // leak count added by finish().
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_NE(faults[0].find("past the bottom"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("did not register"), std::string::npos) << faults[1];
  EXPECT_NE(faults[2].find("1 values leaked"), std::string::npos) << faults[2];
}

TEST(HostFaults, MissingModuleIsAnErrorNotACrash) {
  // dlopen fails and the constructor records the error; it neither throws nor runs an entry.
  Host host("/nonexistent/syslang.so");
  EXPECT_FALSE(host.ok());
  EXPECT_NE(host.load_error().find("cannot load"), std::string::npos);
}

}  // namespace
