// The load-time check of reading arguments in place, in the real
// interpreter: it agrees with the interpreter's own accessors, and names the
// first value on which accessors of another layout would read otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "in_place_check.h"
#include "interp_gtest.h"

namespace {

using interp::ModuleTest;
using syslang::in_place_disagreement;
using syslang::interpreter_accessors;
using syslang::value_accessors;

bool held_in_value(uc_value_t *v) { return (uintptr_t(v) & 3) != 0; }

// Accessors of interpreters that lay one kind of value out otherwise.
uc_type_t null_as_string(uc_value_t *v) { return v == nullptr ? UC_STRING : ucv_type(v); }
char *text_one_byte_on(uc_value_t **v) { return _ucv_string_get(v) + 1; }
char *long_text_one_byte_on(uc_value_t **v) {
  return _ucv_string_get(v) + (held_in_value(*v) ? 0 : 1);
}
size_t length_one_more(uc_value_t *v) { return ucv_string_length(v) + 1; }
int64_t negative_held_integers_positive(uc_value_t *v) {
  const int64_t n = ucv_int64_get(v);
  return held_in_value(v) && n < 0 ? -n : n;
}
int64_t large_integers_one_less(uc_value_t *v) {
  return ucv_int64_get(v) - (held_in_value(v) ? 0 : 1);
}
// Reads nothing below the stack: the test's VM holds only what the check pushes.
uc_value_t *stack_one_higher(uc_vm_t *vm, size_t offset) {
  return offset == 0 ? nullptr : uc_vm_stack_peek(vm, offset - 1);
}

TEST_F(ModuleTest, InPlaceReadingAgreesWithTheInterpreter) {
  EXPECT_EQ(in_place_disagreement(host.vm(), interpreter_accessors), nullptr);
}

TEST_F(ModuleTest, InPlaceCheckNamesWhatAnotherLayoutReadsOtherwise) {
  // A long string is one the interpreter keeps in a value of its own on every
  // machine; on a 32-bit machine a 6-byte string is one too.
  const char *first_long = sizeof(void *) == 8 ? "a long string" : "a 6-byte string";
  const char *first_large =
      sizeof(void *) == 8 ? "the largest integer" : "an integer above 32 bits";
  struct Case {
    const char *layout;
    value_accessors accessors;
    const char *expected;
  };
  const auto with = [](auto field, auto function) {
    value_accessors changed = interpreter_accessors;
    changed.*field = function;
    return changed;
  };
  const Case cases[] = {
      {"null is a string", with(&value_accessors::type, null_as_string), "null"},
      {"every text a byte on", with(&value_accessors::string, text_one_byte_on), "an empty string"},
      {"long texts a byte on", with(&value_accessors::string, long_text_one_byte_on), first_long},
      {"lengths one more", with(&value_accessors::length, length_one_more), "an empty string"},
      {"sign bit read otherwise", with(&value_accessors::integer, negative_held_integers_positive),
       "a small negative integer"},
      {"large integers read otherwise", with(&value_accessors::integer, large_integers_one_less),
       first_large},
      {"arguments one entry higher", with(&value_accessors::stack_peek, stack_one_higher),
       "the arguments of a call"},
  };
  for (const Case &c : cases) {
    const char *what = in_place_disagreement(host.vm(), c.accessors);
    EXPECT_EQ(std::string(what != nullptr ? what : "(agrees)"), c.expected) << c.layout;
  }
}

}  // namespace
