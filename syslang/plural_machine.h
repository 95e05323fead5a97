// The table-driven machine behind the plural-rule parser, shared by the
// exported push parser, which computes values as it reduces, and by the rule
// compiler, which records the reductions to replay them for any count. The
// machine's moves depend on the tokens alone, never on values, so both see
// the very same shifts, reductions, drops, overflows and accepts.
#pragma once

#include "plural.h"
#include "plural_grammar.h"

namespace syslang::plural_machine {

constexpr int stack_capacity = 100;

struct stack_entry {
  uint8_t state;
  uint8_t symbol;  // a token code, or plural_grammar::symbol_expr
  int32_t value;
};

struct parse_stack {
  int32_t top;  // index of the top entry; -1 when empty
  stack_entry entries[stack_capacity];
};

// Values wrap modulo 2^32; the arithmetic is done unsigned to keep it defined.
constexpr int32_t wrap(uint32_t v) { return int32_t(v); }

constexpr int32_t divide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap(0u - uint32_t(a));  // INT32_MIN / -1 stays INT32_MIN
  return a / b;
}

constexpr int32_t remainder(int32_t a, int32_t b) {
  if (b == 0) return a;
  if (b == -1) return 0;
  return a % b;
}

// The value of a binary operator; its rule number is its token code.
constexpr int32_t binary(int op, int32_t a, int32_t b) {
  switch (op) {
    case T_OR:
      return a != 0 || b != 0;
    case T_AND:
      return a != 0 && b != 0;
    case T_EQ:
      return a == b;
    case T_NE:
      return a != b;
    case T_LT:
      return a < b;
    case T_LE:
      return a <= b;
    case T_GT:
      return a > b;
    case T_GE:
      return a >= b;
    case T_PLUS:
      return wrap(uint32_t(a) + uint32_t(b));
    case T_MINUS:
      return wrap(uint32_t(a) - uint32_t(b));
    case T_TIMES:
      return wrap(uint32_t(a) * uint32_t(b));
    case T_DIVIDE:
      return divide(a, b);
    default:
      return remainder(a, b);
  }
}

// Feeds one token (code 0..20). `actions` gives the meaning:
//   actions.start()                 a new parse begins on an empty stack
//   actions.reduce(rule, rhs)       the value of the left side of rule 1..18
//   actions.accept(value)           rule 0 was reduced with this value
template <class Actions>
void feed(parse_stack &s, int token, int32_t value, Actions &actions) {
  using namespace plural_grammar;
  if (s.top < 0) {
    s.top = 0;
    s.entries[0] = {s_start, 0, 0};
    actions.start();
  }
  for (;;) {
    const action_t act = tables.action[s.entries[s.top].state][token];
    if (act == reject) {
      if (token == T_END) s.top = -1;  // the parse fails
      return;                          // otherwise the token is dropped
    }
    if (act > 0) {
      if (s.top + 1 >= stack_capacity) {
        s.top = -1;  // overflow: start afresh with the next token
        return;
      }
      s.entries[++s.top] = {uint8_t(act), uint8_t(token), value};
      return;
    }
    const int rule = reduced_rule(act);
    const int length = rule_length[rule];
    const stack_entry *rhs = &s.entries[s.top - length + 1];
    if (rule == 0) {
      actions.accept(rhs[0].value);
      s.top = -1;
      return;
    }
    const int32_t v = actions.reduce(rule, rhs);
    s.top -= length;
    s.entries[s.top + 1] = {tables.go[s.entries[s.top].state], symbol_expr, v};
    ++s.top;
  }
}

}  // namespace syslang::plural_machine
