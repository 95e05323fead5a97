// Push parser for plural rules: one token per call, driven by the tables of
// plural_grammar.h, with a fixed stack inside the parser object. No error
// recovery: a token that fits nowhere is dropped (T_END ends the parse).
#include "plural.h"
#include "plural_grammar.h"

namespace syslang {
namespace {

using namespace plural_grammar;

constexpr int stack_capacity = 100;

struct stack_entry {
  uint8_t state;
  uint8_t symbol;  // a token code, or symbol_expr
  int32_t value;
};

struct parser {
  int32_t top;  // index of the top entry; -1 when empty
  plural_args *args;
  stack_entry stack[stack_capacity];
};

// Values wrap modulo 2^32; the arithmetic is done unsigned to keep it defined.
int32_t wrap(uint32_t v) { return int32_t(v); }

int32_t divide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap(0u - uint32_t(a));  // INT32_MIN / -1 stays INT32_MIN
  return a / b;
}

int32_t remainder(int32_t a, int32_t b) {
  if (b == 0) return a;
  if (b == -1) return 0;
  return a % b;
}

int32_t binary(int op, int32_t a, int32_t b) {
  switch (op) {
    case T_OR: return a != 0 || b != 0;
    case T_AND: return a != 0 && b != 0;
    case T_EQ: return a == b;
    case T_NE: return a != b;
    case T_LT: return a < b;
    case T_LE: return a <= b;
    case T_GT: return a > b;
    case T_GE: return a >= b;
    case T_PLUS: return wrap(uint32_t(a) + uint32_t(b));
    case T_MINUS: return wrap(uint32_t(a) - uint32_t(b));
    case T_TIMES: return wrap(uint32_t(a) * uint32_t(b));
    case T_DIVIDE: return divide(a, b);
    default: return remainder(a, b);
  }
}

// The value of the left side of `rule` from its right-hand side entries.
int32_t rule_value(int rule, const stack_entry *rhs, const plural_args *args) {
  switch (rule) {
    case 1: return rhs[0].value != 0 ? rhs[2].value : rhs[4].value;
    case 15: return rhs[1].value == 0;
    case 16: return args->n;
    case 18: return rhs[1].value;
    case 0:
    case 17: return rhs[0].value;
    default: return binary(rule, rhs[0].value, rhs[2].value);
  }
}

}  // namespace
}  // namespace syslang

using syslang::parser;

extern "C" void *pluralParseAlloc(void *(*alloc)(size_t)) {
  auto *p = static_cast<parser *>(alloc(sizeof(parser)));
  if (p == nullptr) return nullptr;
  p->top = -1;
  p->args = nullptr;
  return p;
}

extern "C" void pluralParseFree(void *object, void (*release)(void *)) {
  if (object == nullptr) return;
  static_cast<parser *>(object)->top = -1;
  release(object);
}

extern "C" void pluralParse(void *object, int token, int32_t value, plural_args *args) {
  using namespace syslang::plural_grammar;
  if (token < 0 || token >= syslang::plural_token_count) return;
  auto *p = static_cast<parser *>(object);
  p->args = args;
  if (p->top < 0) {
    p->top = 0;
    p->stack[0] = {s_start, 0, 0};
  }
  for (;;) {
    action_t act = tables.action[p->stack[p->top].state][token];
    if (act == reject) {
      if (token == syslang::T_END) p->top = -1;  // the parse fails
      return;                                    // otherwise the token is dropped
    }
    if (act > 0) {
      if (p->top + 1 >= syslang::stack_capacity) {
        p->top = -1;  // overflow: start afresh with the next token
        return;
      }
      p->stack[++p->top] = {uint8_t(act), uint8_t(token), value};
      return;
    }
    int rule = reduced_rule(act);
    int length = rule_length[rule];
    int32_t v = syslang::rule_value(rule, &p->stack[p->top - length + 1], args);
    if (rule == 0) {
      args->result = v;
      p->top = -1;
      return;
    }
    p->top -= length;
    p->stack[p->top + 1] = {tables.go[p->stack[p->top].state], symbol_expr, v};
    ++p->top;
  }
}
