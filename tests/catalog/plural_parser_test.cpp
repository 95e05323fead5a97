// The exported push parser fed token by token, as other native code would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "plural.h"

namespace {

using namespace syslang;
using token = std::pair<int, int32_t>;

class PluralParser : public ::testing::Test {
 protected:
  void SetUp() override {
    parser_ = pluralParseAlloc(std::malloc);
    ASSERT_NE(parser_, nullptr);
  }
  void TearDown() override { pluralParseFree(parser_, std::free); }

  // Feeds the tokens with one args record and returns its result.
  int32_t feed(const std::vector<token> &tokens, int32_t n = 5, int32_t start = -1) {
    plural_args args{n, start};
    for (auto [code, value] : tokens) pluralParse(parser_, code, value, &args);
    return args.result;
  }

  void *parser_ = nullptr;
};

std::vector<token> parens(int depth) {
  std::vector<token> t(depth, {T_LPAREN, 0});
  t.push_back({T_N, 0});
  t.insert(t.end(), depth, {T_RPAREN, 0});
  return t;
}

TEST_F(PluralParser, StackHoldsNinetySevenParenthesesButNotNinetyEight) {
  std::vector<token> fits = parens(97);
  fits.push_back({T_END, 0});
  EXPECT_EQ(feed(fits), 5);

  // The 98th ")" overflows: the stack is emptied and that token dropped, so
  // the tokens after it begin a new parse.
  std::vector<token> overflow = parens(98);
  overflow.insert(overflow.end(), {{T_NUMBER, 7}, {T_END, 0}});
  EXPECT_EQ(feed(overflow), 7);
}

TEST_F(PluralParser, RejectedTokenIsDroppedAndParsingGoesOn) {
  // A number right after "n", a ":" at the top level, a ")" with no "(".
  EXPECT_EQ(feed({{T_N, 0}, {T_NUMBER, 3}, {T_PLUS, 0}, {T_NUMBER, 2}, {T_END, 0}}), 7);
  EXPECT_EQ(feed({{T_NUMBER, 4}, {T_COLON, 0}, {T_RPAREN, 0}, {T_TIMES, 0}, {T_N, 0}, {T_END, 0}}),
            20);
  // Operators where an operand is expected.
  EXPECT_EQ(feed({{T_MINUS, 0}, {T_TIMES, 0}, {T_NUMBER, 9}, {T_END, 0}}), 9);
}

TEST_F(PluralParser, EndWhereTheExpressionIsIncompleteLeavesResultAlone) {
  EXPECT_EQ(feed({{T_N, 0}, {T_PLUS, 0}, {T_END, 0}}, 5, 42), 42);
  EXPECT_EQ(feed({{T_LPAREN, 0}, {T_N, 0}, {T_END, 0}}, 5, 42), 42);
  EXPECT_EQ(feed({{T_N, 0}, {T_QUESTION, 0}, {T_NUMBER, 1}, {T_END, 0}}, 5, 42), 42);
  EXPECT_EQ(feed({{T_END, 0}}, 5, 42), 42);
  // The failed parse leaves an empty stack: the next tokens start afresh.
  EXPECT_EQ(feed({{T_N, 0}, {T_PLUS, 0}, {T_END, 0}, {T_NUMBER, 8}, {T_END, 0}}), 8);
}

TEST_F(PluralParser, EachAcceptStoresItsValueAndStartsOver) {
  plural_args args{3, -1};
  for (token t : std::vector<token>{{T_N, 0}, {T_END, 0}})
    pluralParse(parser_, t.first, t.second, &args);
  EXPECT_EQ(args.result, 3);
  for (token t : std::vector<token>{{T_NOT, 0}, {T_N, 0}, {T_END, 0}})
    pluralParse(parser_, t.first, t.second, &args);
  EXPECT_EQ(args.result, 0);
}

TEST_F(PluralParser, CodesOutsideTheTokenRangeAreIgnored) {
  EXPECT_EQ(feed({{T_N, 0}, {21, 0}, {-1, 0}, {1000, 0}, {T_PLUS, 0}, {T_NUMBER, 1}, {T_END, 0}}),
            6);
}

int releases = 0;
void counting_release(void *p) {
  ++releases;
  std::free(p);
}
void *no_memory(size_t) { return nullptr; }

TEST(PluralParserLife, AllocationAndRelease) {
  EXPECT_EQ(pluralParseAlloc(no_memory), nullptr);

  releases = 0;
  pluralParseFree(nullptr, counting_release);
  EXPECT_EQ(releases, 0);

  pluralParseFree(pluralParseAlloc(std::malloc), counting_release);  // never fed
  EXPECT_EQ(releases, 1);

  // Freed halfway through a parse: nothing is owned by the stack entries.
  void *p = pluralParseAlloc(std::malloc);
  plural_args args{1, -1};
  pluralParse(p, T_LPAREN, 0, &args);
  pluralParse(p, T_N, 0, &args);
  pluralParseFree(p, counting_release);
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(args.result, -1);
}

}  // namespace
