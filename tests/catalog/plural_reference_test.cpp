// Random well-formed plural rules, evaluated by the table-driven parser and by
// the fuzz targets' independent recursive evaluator: both must agree on every
// value.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "plural.h"
#include "plural_reference.h"

namespace {

// Appends a random well-formed expression of at most `depth` levels.
void random_expr(std::mt19937 &rng, int depth, std::string &out) {
  static const char *const ops[] = {"||", "&&", "==", "!=", "<", "<=", ">",
                                    ">=", "+",  "-",  "*",  "/", "%"};
  static const char *const leaves[] = {"n",  "0",   "1",          "2",          "3", "7",
                                       "10", "100", "2147483647", "4294967295", "n", "n"};
  std::uniform_int_distribution<int> pick(0, 99);
  int choice = depth == 0 ? 0 : pick(rng);
  if (choice < 30) {
    out += leaves[pick(rng) % std::size(leaves)];
  } else if (choice < 75) {
    random_expr(rng, depth - 1, out);
    out += pick(rng) % 2 ? " " : "";
    out += ops[pick(rng) % 13];
    random_expr(rng, depth - 1, out);
  } else if (choice < 85) {
    random_expr(rng, depth - 1, out);
    out += " ? ";
    random_expr(rng, depth - 1, out);
    out += " : ";
    random_expr(rng, depth - 1, out);
  } else if (choice < 92) {
    out += '!';
    random_expr(rng, depth - 1, out);
  } else {
    out += '(';
    random_expr(rng, depth - 1, out);
    out += ')';
  }
}

TEST(PluralReference, RandomRulesAgreeWithRecursiveEvaluator) {
  std::mt19937 rng(20261214);
  const int32_t counts[] = {0, 1, 2, 5, 11, 22, 101, -1, INT32_MAX};
  for (int i = 0; i < 3000; ++i) {
    std::string expr;
    random_expr(rng, 5, expr);
    const std::string header = "plural=" + expr + ";";
    for (int32_t n : counts) {
      // None for a rule too long to be sure of the push parser's outcome (9 of
      // the 27,000 cases).
      const std::optional<int32_t> want = fuzz_ref::plural_index(header, n);
      if (!want) continue;
      ASSERT_EQ(syslang::plural_header_index(header.data(), uint32_t(header.size()), n), *want)
          << header << " for n = " << n;
    }
  }
}

}  // namespace
