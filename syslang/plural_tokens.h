// Finding a plural rule in a header text and cutting it into tokens; shared
// by the evaluation through the push parser and by the rule compiler.
#pragma once

#include <cstring>

#include "plural.h"

namespace syslang::plural_tokens {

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
      case '\0':
      case '\n':
      case ';':
        return T_END;
      case '?':
        return T_QUESTION;
      case ':':
        return T_COLON;
      case '+':
        return T_PLUS;
      case '-':
        return T_MINUS;
      case '*':
        return T_TIMES;
      case '/':
        return T_DIVIDE;
      case '%':
        return T_MODULO;
      case '(':
        return T_LPAREN;
      case ')':
        return T_RPAREN;
      case 'n':
        return T_N;
      case '!':
        return pair('=', T_NE, T_NOT);
      case '<':
        return pair('=', T_LE, T_LT);
      case '>':
        return pair('=', T_GE, T_GT);
      case '=':
        return pair('=', T_EQ, invalid_byte);
      case '&':
        return pair('&', T_AND, invalid_byte);
      case '|':
        return pair('|', T_OR, invalid_byte);
      default:
        break;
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

// The tokens of the rule after the first "plural=" in the header, or false
// when there is none with at least one byte after it.
inline bool find_rule(const char *header, uint32_t length, tokeniser &tokens) {
  constexpr char marker[] = "plural=";
  constexpr uint32_t marker_length = sizeof marker - 1;
  uint32_t at = 0;
  while (length - at > marker_length && std::memcmp(header + at, marker, marker_length) != 0) ++at;
  if (length - at <= marker_length) return false;
  const auto *text = reinterpret_cast<const unsigned char *>(header);
  tokens = {text + at + marker_length, text + length};
  return true;
}

}  // namespace syslang::plural_tokens
