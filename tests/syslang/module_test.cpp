// Module entry and the hash function, in the real interpreter.
#include <gtest/gtest.h>

#include "interp_gtest.h"

namespace {

using interp::ModuleTest;
using interp::Value;

// The scope's keys must come back in exactly this order and count (18 names), so adding, removing
// or reordering a registration changes this list; each entry must also be a C function rather than
// a script value.
TEST_F(ModuleTest, RegistersEveryFunctionFromLastRowToFirst) {
  const std::vector<std::string> expected = {
      "statvfs",        "sysinfo",       "uname",       "kill",      "setgid",
      "getgid",         "setuid",        "getuid",      "crypt",     "getpwnam",
      "getspnam",       "hash",          "ntranslate",  "translate", "get_translations",
      "change_catalog", "close_catalog", "load_catalog"};
  EXPECT_EQ(host.scope().keys(), expected);
  for (const std::string &name : expected)
    EXPECT_EQ(host.scope().member(name).type(), UC_CFUNCTION) << name;
}

TEST_F(ModuleTest, HashOfStrings) {
  struct Case {
    const char *name;
    std::vector<Value> args;
    const char *expected;
  };
  const Value abc = Value::string("abc");
  // Seed rules traced by the cases: "abc" unseeded equals seed 4294967296+3, whose low 32 bits are
  // 3, the length of "abc", so the default seed is the length; -1 matches explicit 0. An empty
  // string gives 0 whatever the seed, and any seed that is not an integer or null makes the whole
  // call null.
  const Case cases[] = {
      {"seed defaults to the length", {abc}, "3535673738"},
      {"null seed is no seed", {abc, Value()}, "3535673738"},
      {"explicit seed", {abc, Value::integer(0)}, "3843582778"},
      {"seed is cut to 32 bits", {abc, Value::integer(4294967296LL + 3)}, "3535673738"},
      {"negative seed reads as 0", {abc, Value::integer(-1)}, "3843582778"},
      {"longer than a short string", {Value::string("Open file")}, "1875452210"},
      {"empty string", {Value::string("")}, "0"},
      {"empty string with seed", {Value::string(""), Value::integer(77)}, "0"},
      {"signed tail byte", {Value::string("\xff"), Value::integer(1)}, "0"},
      {"extra arguments ignored",
       {Value::string("\x7f"), Value::integer(1), Value::string("x")},
       "3606367026"},
      {"text not a string", {Value::integer(3)}, "null"},
      {"no text", {}, "null"},
      {"seed a numeric string", {abc, Value::string("3")}, "null"},
      {"seed a double", {abc, Value::number(3.0)}, "null"},
      {"seed a boolean", {abc, Value::boolean(true)}, "null"},
  };
  for (const Case &c : cases) {
    Value result = host.call("hash", c.args);
    EXPECT_EQ(result.to_json(), c.expected) << c.name;
    // Only non-null results carry an integer type, so the type check is skipped for the null
    // cases.
    if (!result.is_null()) {
      EXPECT_EQ(result.type(), UC_INTEGER) << c.name;
    }
  }
}

}  // namespace
