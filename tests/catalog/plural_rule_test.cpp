// Plural rules as they appear in catalog headers: each case is a header text
// and the index it gives for some counts. Every header is placed right before
// an unreadable page, so a read past the end of the header value faults.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "guarded_text.h"
#include "plural.h"

namespace {

struct rule_case {
  std::string header;
  std::vector<std::pair<int32_t, int32_t>> count_to_index;
};

std::string nested(int depth) {
  return "plural=" + std::string(depth, '(') + "n" + std::string(depth, ')') + ";";
}

const std::string three_forms =
    "nplurals=3; plural=n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2;\n";

const std::vector<rule_case> cases = {
    {three_forms,
     {{0, 2},
      {1, 0},
      {2, 1},
      {4, 1},
      {5, 2},
      {11, 2},
      {12, 2},
      {21, 2},
      {22, 1},
      {25, 2},
      {101, 2},
      {112, 2}}},
    {"nplurals=2; plural=(n != 1);", {{0, 1}, {1, 0}, {2, 1}}},
    {"plural=n>1;", {{0, 0}, {1, 0}, {2, 1}}},
    {"plural=n==1 ? 0 : n==2 ? 1 : n<7 ? 2 : n<11 ? 3 : 4;",
     {{1, 0}, {2, 1}, {3, 2}, {7, 3}, {10, 3}, {11, 4}}},
    // Negative results are indices too; only -1 cannot be told from failure.
    {"plural=n-2;", {{0, -2}, {3, 1}, {1, 0}}},
    {"plural=(0-7)%3;", {{5, 1}, {1, 0}}},
    {"plural=(0-7)/2;", {{5, -3}}},
    // Division and remainder never fault.
    {"plural=n%0;", {{5, 5}, {0, 0}}},
    {"plural=n/0;", {{5, 0}}},
    {"plural=(0-7)%(0-1);", {{5, 0}}},
    {"plural=(0-2147483647-1)/(0-1);", {{5, INT32_MIN}}},
    {"plural=(0-2147483647-1)%(0-1);", {{5, 0}}},
    {"plural=4294967297;", {{5, 1}}},
    {"plural=n*2147483647;", {{3, 2147483645}}},
    {"plural=2147483647+n;", {{2, INT32_MIN + 1}}},
    // Precedence and associativity.
    {"plural=1 ? 2 : 3 ? 4 : 5;", {{0, 2}}},
    {"plural=0 ? 2 : 0 ? 4 : 5;", {{0, 5}}},
    {"plural=1 ? 0 : 0 || 1;", {{5, 0}}},
    {"plural=2 + 3 * 4;", {{0, 14}}},
    {"plural=10 - 3 - 2;", {{0, 5}}},
    {"plural=100 / 10 / 5;", {{0, 2}}},
    {"plural=!n+1;", {{5, 1}, {0, 2}}},
    {"plural=1 < 2 == 1;", {{0, 1}}},
    {"plural=0 && 0 || 1;", {{0, 1}}},
    // No rule at all: the fallback.
    {"Content-Type: text/plain; charset=UTF-8\n", {{2, 1}, {1, 0}, {0, 1}}},
    {"nplurals=2; plural=", {{2, 1}, {1, 0}}},
    {"plural= \t ", {{2, 1}, {1, 0}}},
    {"PLURAL=0;", {{2, 1}}},
    {"", {{2, 1}, {1, 0}}},
    // Invalid bytes stop the evaluation.
    {"plural=n>1\r\n", {{0, 1}, {1, 0}}},
    {"plural=N;", {{5, 1}}},
    {"plural=n&1;", {{5, 1}}},
    {"plural=n,1;", {{5, 1}}},
    {"plural=n>1\xc2\xa0;", {{0, 1}}},
    // Tokens that fit nowhere are dropped; an unfinished expression fails.
    {"plural=-1;", {{0, 1}, {5, 1}}},
    {"plural=n 1;", {{5, 5}}},
    {"plural=n ? 1 : 2 : 3;", {{1, 1}}},
    {"plural=(n;", {{1, 0}, {5, 1}}},
    {"plural=n+;", {{5, 1}}},
    {"plural=n)+1;", {{5, 6}}},
    // The value may end without a terminator; nothing after it is read.
    {"plural=n==1 ? 0 : 1", {{1, 0}, {2, 1}}},
    {"plural=n!", {{5, 5}}},
    {"plural=n<", {{5, 1}}},
    {"plural=n>", {{5, 1}}},
    {"plural=n=", {{5, 1}}},
    {"plural=n|", {{5, 1}}},
    {"plural=12", {{5, 12}}},
    // Terminators, and where the marker may stand.
    {std::string("plural=7\0more", 13), {{5, 7}}},
    {"plural=7\nplural=8;", {{5, 7}}},
    {"xplural=2;", {{5, 2}}},
    {"plural=3; plural=4;", {{5, 3}}},
    {nested(97), {{5, 5}, {2, 2}}},
    {nested(98), {{5, 1}, {1, 0}}},
    // After an overflow the next token starts a new parse.
    {"plural=" + std::string(98, '(') + "n)2*n;", {{5, 10}, {1, 2}}},
};

// Each header through the push parser and compiled once, then replayed.
TEST(PluralRule, HeaderTable) {
  for (const rule_case &c : cases) {
    guarded_text header(c.header);
    syslang::plural_program *program = nullptr;
    ASSERT_TRUE(syslang::plural_compile(header.data(), header.size(), &program));
    for (auto [count, index] : c.count_to_index) {
      EXPECT_EQ(syslang::plural_header_index(header.data(), header.size(), count), index)
          << "header \"" << c.header << "\", count " << count;
      EXPECT_EQ(syslang::plural_program_index(program, count), index)
          << "compiled header \"" << c.header << "\", count " << count;
    }
    std::free(program);
  }
}

}  // namespace
