// Recursive-descent evaluation of plural rules, loosest binding first:
// conditional (right-associative), ||, &&, == !=, < <= > >=, + -, * / %,
// prefix !. Values are signed 32-bit and wrap.
#include "plural_reference.h"

#include <climits>
#include <vector>

namespace fuzz_ref {
namespace {

// Each text views a static literal (the "#", "" or operator literals below), never the header
// itself; value is set only for a "#" token.
struct token {
  std::string_view text;  // operator spelling, "n", "(", ")", "#" for a number, "" for the end
  int32_t value = 0;
};

// Cuts the expression into tokens; false on a byte that no token starts with.
bool tokenise(std::string_view s, std::vector<token> &out) {
  size_t i = 0;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // The end of the text, a NUL, a newline or a ';' each close the list with the "" token, so in
    // "plural=n!=1; x" the " x" is never read.
    if (i == s.size() || s[i] == '\0' || s[i] == '\n' || s[i] == ';') {
      out.push_back({""});
      return true;
    }
    const char c = s[i];
    const char d = i + 1 < s.size() ? s[i + 1] : '\0';
    // Digits build up in unsigned 32 bits and wrap instead of overflowing: "4294967297" reads as
    // 1, and "4294967295" becomes -1 once cast.
    if (c >= '0' && c <= '9') {
      uint32_t v = 0;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10u + uint32_t(s[i++] - '0');
      out.push_back({"#", int32_t(v)});
      continue;
    }
    // Two-character operators are tried first so that "<=" is not cut into "<" and "="; a lone '='
    // or '|' matches nothing and makes the whole rule invalid.
    static constexpr std::string_view pairs[] = {"||", "&&", "==", "!=", "<=", ">="};
    bool matched = false;
    for (std::string_view p : pairs) {
      if (c == p[0] && d == p[1]) {
        out.push_back({p});
        i += 2;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    static constexpr std::string_view singles = "?:+-*/%!<>n()";
    size_t at = singles.find(c);
    if (at == std::string_view::npos) return false;
    out.push_back({singles.substr(at, 1)});
    ++i;
  }
}

// Every index `at` reaches is within t, because each advance consumes a token that is not the
// final "" one; ok turns false on the first syntax error, and evaluation then goes on but its
// value is discarded.
struct parser {
  const std::vector<token> &t;
  int32_t n;
  size_t at = 0;
  bool ok = true;

  bool peek(std::string_view s) const { return t[at].text == s; }
  bool take(std::string_view s) {
    if (!peek(s)) return false;
    ++at;
    return true;
  }

  // Both branches are evaluated whatever the condition; the recursion makes "a?b:c?d:e" read as
  // a?b:(c?d:e).
  int32_t conditional() {
    int32_t c = binary(0);
    if (!take("?")) return c;
    int32_t yes = conditional();
    if (!take(":")) ok = false;
    int32_t no = conditional();
    return c != 0 ? yes : no;
  }

  static int level_of(std::string_view op) {
    static constexpr std::string_view levels[][4] = {
        {"||"}, {"&&"}, {"==", "!="}, {"<", "<=", ">", ">="}, {"+", "-"}, {"*", "/", "%"}};
    // The shorter rows are padded with empty views; the emptiness test keeps the "" end token from
    // matching level 0.
    for (int l = 0; l < 6; ++l)
      for (std::string_view s : levels[l])
        if (!s.empty() && s == op) return l;
    return -1;
  }

  int32_t binary(int level) {
    if (level == 6) return unary();
    // The loop makes each level left-associative: with n=5, "n-1-1" is (5-1)-1 = 3.
    int32_t left = binary(level + 1);
    while (ok && level_of(t[at].text) == level) {
      std::string_view op = t[at++].text;
      left = apply(op, left, binary(level + 1));
    }
    return left;
  }

  int32_t unary() {
    if (take("!")) return unary() == 0;
    if (take("n")) return n;
    if (peek("#")) return t[at++].value;
    if (take("(")) {
      int32_t v = conditional();
      if (!take(")")) ok = false;
      return v;
    }
    ok = false;
    return 0;
  }

  static int32_t apply(std::string_view op, int32_t a, int32_t b) {
    // Sums, differences and products are taken in unsigned arithmetic so they wrap without
    // undefined behaviour; a zero divisor gives 0 for / and a for %, and -1 is handled apart
    // because INT32_MIN / -1 overflows: / wraps to the negation (INT32_MIN stays INT32_MIN) and %
    // gives 0.
    const uint32_t ua = uint32_t(a), ub = uint32_t(b);
    if (op == "||") return a != 0 || b != 0;
    if (op == "&&") return a != 0 && b != 0;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    if (op == "+") return int32_t(ua + ub);
    if (op == "-") return int32_t(ua - ub);
    if (op == "*") return int32_t(ua * ub);
    if (b == 0) return op == "/" ? 0 : a;
    if (b == -1) return op == "/" ? int32_t(0u - ua) : 0;
    return op == "/" ? a / b : a % b;
  }
};

}  // namespace

std::optional<int32_t> plural_index(std::string_view header, int32_t n) {
  // The fallback is 0 for n = 1 and 1 otherwise; only the first "plural=" counts, and nothing
  // after it gives the fallback too.
  const int32_t fallback = n == 1 ? 0 : 1;
  constexpr std::string_view marker = "plural=";
  size_t at = header.find(marker);
  if (at == std::string_view::npos || at + marker.size() >= header.size()) return fallback;
  std::vector<token> tokens;
  if (!tokenise(header.substr(at + marker.size()), tokens)) return fallback;
  // Each token takes at most one entry of the push parser's 100-entry stack.
  if (tokens.size() > 98) return std::nullopt;
  parser p{tokens, n};
  int32_t v = p.conditional();
  if (!p.ok || !p.peek("")) return std::nullopt;
  // A result of -1 also gives the fallback: "n-2" with n=1 yields 0, with n=3 yields 1.
  return v == -1 ? fallback : v;
}

}  // namespace fuzz_ref
