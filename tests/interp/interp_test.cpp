// The harness itself, in the real interpreter: values as tests read them,
// calls into the VM and back out to C++ functions, exceptions, and faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interp_gtest.h"

namespace {

using interp::Host;
using interp::ModuleTest;
using interp::Value;

#if defined(__SANITIZE_ADDRESS__)
// What a handler does wrong when it hands out the text of a short string
// held in one of its own variables: the interpreter keeps strings of up to
// seven bytes inside the pointer, so the text lives in that variable.
__attribute__((noinline)) const char *text_of_local(const char *s) {
  uc_value_t *v = ucv_string_new(s);
  return ucv_string_get(v);
}

TEST(HarnessValues, ShortStringTextDiesWithItsVariable) {
  EXPECT_DEATH(
      {
        volatile char c = text_of_local("abc")[0];
        (void)c;
      },
      "stack-use-after-return");
}
#endif

TEST(HarnessValues, Json) {
  Value v = Value::object({{"a", Value::array({Value::integer(-1), Value::uinteger(UINT64_MAX)})},
                           {"s", Value::string("x\"\n")},
                           {"b", Value::boolean(false)},
                           {"d", Value::number(0.5)},
                           {"n", Value()}});
  EXPECT_EQ(v.to_json(),
            "{\"a\":[-1,18446744073709551615],\"s\":\"x\\\"\\u000a\",\"b\":false,\"d\":0.5,"
            "\"n\":null}");
  EXPECT_EQ(v.keys(), (std::vector<std::string>{"a", "s", "b", "d", "n"}));
  EXPECT_EQ(v.member("s").as_string(), "x\"\n");
  EXPECT_TRUE(v.member("missing").is_null());
  EXPECT_EQ(Value::string(std::string(300, 'x')).as_string(), std::string(300, 'x'));
}

// probe(f...) calls each argument in turn with no arguments, remembers the
// exception codes and returns the result of the last call that succeeded.
std::vector<int> g_codes;

uc_value_t *probe(uc_vm_t *vm, size_t nargs) {
  std::vector<uc_value_t *> fns;
  for (size_t i = 0; i < nargs; ++i) fns.push_back(uc_vm_stack_peek(vm, nargs - 1 - i));
  uc_value_t *last = nullptr;
  for (uc_value_t *fn : fns) {
    uc_vm_stack_push(vm, ucv_get(fn));
    const uc_exception_type_t code = uc_vm_call(vm, false, 0);
    g_codes.push_back(code);
    if (code == EXCEPTION_NONE) {
      ucv_put(last);
      last = uc_vm_stack_pop(vm);
    }
  }
  return last;
}

// method(this, f) calls f as a method of `this` with one argument.
uc_value_t *method(uc_vm_t *vm, size_t nargs) {
  if (nargs < 2) return nullptr;
  uc_value_t *self = uc_vm_stack_peek(vm, nargs - 1);
  uc_value_t *fn = uc_vm_stack_peek(vm, nargs - 2);
  uc_vm_stack_push(vm, ucv_get(self));
  uc_vm_stack_push(vm, ucv_get(fn));
  uc_vm_stack_push(vm, ucv_string_new("arg"));
  if (uc_vm_call(vm, true, 1) != EXCEPTION_NONE) return nullptr;
  return uc_vm_stack_pop(vm);
}

class HarnessCalls : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    g_codes.clear();
    ucv_object_add(host.scope().get(), "probe", ucv_cfunction_new("probe", probe));
    ucv_object_add(host.scope().get(), "method", ucv_cfunction_new("method", method));
  }
};

TEST_F(HarnessCalls, CallBackIntoCxx) {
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
  for (const Case &c : cases) {
    g_codes.clear();
    Value result = host.call("probe", c.fns);
    EXPECT_EQ(g_codes, c.codes) << c.name;
    EXPECT_EQ(result.to_json(), c.result) << c.name;
    EXPECT_EQ(host.exception() ? host.exception()->type : -1, c.exception) << c.name;
  }
  host.call("probe", {boom});
  ASSERT_TRUE(host.exception().has_value());
  EXPECT_EQ(host.exception()->message, "boom");
  EXPECT_EQ(host.vm()->exception.type, EXCEPTION_NONE);  // caught, as by a script's try
}

TEST_F(HarnessCalls, MethodCallSeesThisAndArguments) {
  Value self = Value::object({{"id", Value::integer(7)}});
  int calls = 0;
  Value fn = host.function([&calls](Host &h, std::span<const Value> args) {
    ++calls;
    return Value::string(h.this_value().member("id").to_json() + "/" + args[0].as_string());
  });
  EXPECT_EQ(host.call("method", {self, fn}).as_string(), "7/arg");
  EXPECT_EQ(calls, 1);
}

// An array made with the VM and never released: uc_vm_free frees it, so only
// the harness's count sees it.
TEST(HarnessFaults, UnregisteredCallAndValueLeftInTheVm) {
  Host host;
  ASSERT_TRUE(host.ok()) << host.load_error();
  EXPECT_TRUE(host.call("no_such_function").is_null());
  ucv_array_new(host.vm());
  const std::vector<std::string> faults = host.finish();
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("did not register"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("1 arrays or objects"), std::string::npos) << faults[1];
}

TEST(HarnessFaults, MissingModuleIsTheInterpretersError) {
  Host host("/nonexistent/syslang.so");
  EXPECT_FALSE(host.ok());
  EXPECT_NE(host.load_error().find("No module named 'syslang'"), std::string::npos)
      << host.load_error();
}

}  // namespace
