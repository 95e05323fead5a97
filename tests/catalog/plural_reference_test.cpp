// Random well-formed plural rules, evaluated by the table-driven parser and by
// an independent recursive evaluator written from the operator table: both
// must agree on every value.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "plural.h"

namespace {

// Recursive-descent evaluator over 64-bit values, cut to 32 bits after each
// operation. Input is known to be well formed.
class reference {
 public:
  reference(const std::string &text, int64_t n) : s_(text), n_(n) {}
  int32_t value() { return int32_t(conditional()); }

 private:
  static int64_t cut(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

  void blanks() {
    while (p_ < s_.size() && s_[p_] == ' ') ++p_;
  }
  bool take(const char *op) {
    blanks();
    size_t len = std::char_traits<char>::length(op);
    if (s_.compare(p_, len, op) != 0) return false;
    // "<" and ">" must not swallow the first byte of "<=" and ">=", nor "!" of "!=".
    if (len == 1 && (op[0] == '<' || op[0] == '>' || op[0] == '!') && p_ + 1 < s_.size() &&
        s_[p_ + 1] == '=')
      return false;
    p_ += len;
    return true;
  }

  int64_t conditional() {
    int64_t c = binary(0);
    if (!take("?")) return c;
    int64_t a = conditional();
    take(":");
    int64_t b = conditional();
    return c != 0 ? a : b;
  }

  int64_t binary(int level) {
    static const char *const levels[][4] = {
        {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%"}};
    if (level == 6) return unary();
    int64_t lhs = binary(level + 1);
    for (;;) {
      const char *op = nullptr;
      for (const char *candidate : levels[level])
        if (candidate != nullptr && take(candidate)) {
          op = candidate;
          break;
        }
      if (op == nullptr) return lhs;
      lhs = apply(op, lhs, binary(level + 1));
    }
  }

  static int64_t apply(std::string op, int64_t a, int64_t b) {
    if (op == "||") return a || b;
    if (op == "&&") return a && b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    if (op == "+") return cut(a + b);
    if (op == "-") return cut(a - b);
    if (op == "*") return cut(a * b);
    if (op == "/") return b == 0 ? 0 : cut(a / b);
    return b == 0 ? a : cut(a % b);
  }

  int64_t unary() {
    if (take("!")) return unary() == 0;
    if (take("n")) return n_;
    if (take("(")) {
      int64_t v = conditional();
      take(")");
      return v;
    }
    blanks();
    uint32_t v = 0;
    while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') v = v * 10 + uint32_t(s_[p_++] - '0');
    return int32_t(v);
  }

  std::string s_;
  size_t p_ = 0;
  int64_t n_;
};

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
    std::string header = "plural=";
    header += expr;
    header += ';';
    for (int32_t n : counts) {
      int32_t want = reference(expr, n).value();
      if (want == -1) want = syslang::plural_fallback(n);
      ASSERT_EQ(syslang::plural_header_index(header.data(), uint32_t(header.size()), n), want)
          << header << " for n = " << n;
    }
  }
}

}  // namespace
