// Evaluating a plural rule for a count: the scan of a header text for
// "plural=", the tokeniser, and the feeding of tokens to the push parser.
#include <cstdlib>
#include <cstring>

#include "plural.h"

namespace syslang {
namespace {

constexpr int invalid_byte = -1;

// Cuts the expression into tokens; never looks past `end`.
struct tokeniser {
  const unsigned char *pos;
  const unsigned char *end;

  bool next_is(unsigned char c) const { return pos < end && *pos == c; }

  // A token code, or invalid_byte. `value` is set for every token.
  int next(int32_t &value) {
    value = 0;
    while (pos < end && (*pos == ' ' || *pos == '\t')) ++pos;
    if (pos == end) return T_END;
    unsigned char c = *pos++;
    switch (c) {
      case '\0': case '\n': case ';': return T_END;
      case '?': return T_QUESTION;
      case ':': return T_COLON;
      case '+': return T_PLUS;
      case '-': return T_MINUS;
      case '*': return T_TIMES;
      case '/': return T_DIVIDE;
      case '%': return T_MODULO;
      case '(': return T_LPAREN;
      case ')': return T_RPAREN;
      case 'n': return T_N;
      case '!': return pair('=', T_NE, T_NOT);
      case '<': return pair('=', T_LE, T_LT);
      case '>': return pair('=', T_GE, T_GT);
      case '=': return pair('=', T_EQ, invalid_byte);
      case '&': return pair('&', T_AND, invalid_byte);
      case '|': return pair('|', T_OR, invalid_byte);
      default: break;
    }
    if (c < '0' || c > '9') return invalid_byte;
    uint32_t v = c - '0';
    while (pos < end && *pos >= '0' && *pos <= '9') v = v * 10 + uint32_t(*pos++ - '0');
    value = int32_t(v);
    return T_NUMBER;
  }

  int pair(unsigned char second, int both, int alone) {
    if (!next_is(second)) return alone;
    ++pos;
    return both;
  }
};

constexpr char rule_marker[] = "plural=";
constexpr uint32_t marker_length = sizeof rule_marker - 1;

}  // namespace

int32_t plural_header_index(const char *header, uint32_t length, int32_t n) {
  plural_args args{n, -1};
  // The marker must be followed by at least one byte of expression.
  uint32_t at = 0;
  while (length - at > marker_length && std::memcmp(header + at, rule_marker, marker_length) != 0)
    ++at;
  if (length - at > marker_length) {
    void *parser = pluralParseAlloc(std::malloc);
    if (parser != nullptr) {
      auto *start = reinterpret_cast<const unsigned char *>(header) + at + marker_length;
      tokeniser tokens{start, reinterpret_cast<const unsigned char *>(header) + length};
      for (;;) {
        int32_t value;
        int token = tokens.next(value);
        if (token == invalid_byte) break;
        pluralParse(parser, token, value, &args);
        if (token == T_END) break;
      }
      pluralParseFree(parser, std::free);
    }
  }
  return args.result != -1 ? args.result : plural_fallback(n);
}

}  // namespace syslang
