// Grammar and LALR(1) tables of the plural-rule parser.
//
// Grammar (start symbol `input`, rules numbered from 0):
//    0  input ::= expr                      accept: the value goes to args.result
//    1  expr  ::= expr "?" expr ":" expr
//    2  expr  ::= expr "||" expr            rules 2..14: the binary operators;
//    3  expr  ::= expr "&&" expr            each rule number equals the token
//    4  expr  ::= expr "==" expr            code of its operator
//    5  expr  ::= expr "!=" expr
//    6  expr  ::= expr "<"  expr
//    7  expr  ::= expr "<=" expr
//    8  expr  ::= expr ">"  expr
//    9  expr  ::= expr ">=" expr
//   10  expr  ::= expr "+"  expr
//   11  expr  ::= expr "-"  expr
//   12  expr  ::= expr "*"  expr
//   13  expr  ::= expr "/"  expr
//   14  expr  ::= expr "%"  expr
//   15  expr  ::= "!" expr
//   16  expr  ::= "n"
//   17  expr  ::= NUMBER
//   18  expr  ::= "(" expr ")"
//
// The LR(0) item sets were worked out by hand; there are 39 of them (see
// `parser_state`). Shift-reduce conflicts are settled by `precedence` below.
// Every state with a complete rule other than rule 0 reduces by that rule on
// each token it does not shift (default reduction); every other state rejects
// the tokens it does not shift, except that the accepting state reduces by
// rule 0 on T_END.
#pragma once

#include <array>
#include <cstdint>

#include "plural.h"

namespace syslang::plural_grammar {

// Binding strength of the operators, loosest first. Only the conditional is
// right-associative; "!" is a prefix operator and binds tightest.
struct precedence_row {
  int token;
  uint8_t level;
  bool right_assoc;
};
constexpr std::array<precedence_row, 14> precedence{{
    {T_QUESTION, 1, true},
    {T_OR, 2, false},
    {T_AND, 3, false},
    {T_EQ, 4, false},
    {T_NE, 4, false},
    {T_LT, 5, false},
    {T_LE, 5, false},
    {T_GT, 5, false},
    {T_GE, 5, false},
    {T_PLUS, 6, false},
    {T_MINUS, 6, false},
    {T_TIMES, 7, false},
    {T_DIVIDE, 7, false},
    {T_MODULO, 7, false},
}};
constexpr uint8_t prefix_not_level = 8;

constexpr int first_binary = T_OR;  // binary operator tokens are 2..14
constexpr int last_binary = T_MODULO;
constexpr int binary_count = last_binary - first_binary + 1;

// Item sets. "." marks the position; the closure items of states that expect
// an operand (all `expr ::= . ...` items) are left out.
enum parser_state : uint8_t {
  s_start,          // input ::= . expr
  s_top,            // input ::= expr .           expr ::= expr . op expr
  s_not,            // expr ::= "!" . expr
  s_not_expr,       // expr ::= "!" expr .        expr ::= expr . op expr
  s_n,              // expr ::= "n" .
  s_number,         // expr ::= NUMBER .
  s_lparen,         // expr ::= "(" . expr ")"
  s_lparen_expr,    // expr ::= "(" expr . ")"    expr ::= expr . op expr
  s_rparen,         // expr ::= "(" expr ")" .
  s_question,       // expr ::= expr "?" . expr ":" expr
  s_question_expr,  // expr ::= expr "?" expr . ":" expr, expr ::= expr . op expr
  s_colon,          // expr ::= expr "?" expr ":" . expr
  s_cond_expr,      // expr ::= expr "?" expr ":" expr .   expr ::= expr . op expr
  s_after_op,       // 13 states: expr ::= expr op . expr, one per binary op
  s_op_expr = s_after_op + binary_count,  // 13 states: expr ::= expr op expr .
  state_count = s_op_expr + binary_count,
};

constexpr uint8_t after_op(int token) { return uint8_t(s_after_op + token - first_binary); }
constexpr uint8_t op_expr(int token) { return uint8_t(s_op_expr + token - first_binary); }

// Number of right-hand-side symbols of each rule.
constexpr std::array<uint8_t, 19> rule_length{1, 5, 3, 3, 3, 3, 3, 3, 3, 3,
                                              3, 3, 3, 3, 3, 2, 1, 1, 3};
constexpr uint8_t symbol_expr = plural_token_count;  // symbol code of `expr`

// Action encoding: 0 rejects, a positive value shifts to that state, a
// negative value reduces by rule (-value - 1). State 0 is never shifted to.
using action_t = int8_t;
constexpr action_t reject = 0;
constexpr action_t reduce(int rule) { return action_t(-1 - rule); }
constexpr int reduced_rule(action_t a) { return -1 - a; }

struct parse_tables {
  std::array<std::array<action_t, plural_token_count>, state_count> action{};
  std::array<uint8_t, state_count> go{};  // state after reducing to `expr`
};

// Shifts of a state that holds `expr ::= expr . op expr` items.
constexpr void shift_operators(std::array<action_t, plural_token_count> &row, uint8_t level,
                               bool inclusive) {
  for (const precedence_row &p : precedence) {
    bool binds = p.level > level || (inclusive && p.level == level && p.right_assoc);
    if (!binds) continue;
    row[p.token] = action_t(p.token == T_QUESTION ? uint8_t(s_question) : after_op(p.token));
  }
}

constexpr parse_tables build_tables() {
  parse_tables t;
  // States that expect an operand, and where their operand leads.
  constexpr std::array<std::array<uint8_t, 2>, 5> operand_states{{{s_start, s_top},
                                                                  {s_not, s_not_expr},
                                                                  {s_lparen, s_lparen_expr},
                                                                  {s_question, s_question_expr},
                                                                  {s_colon, s_cond_expr}}};
  auto expect_operand = [&t](uint8_t state, uint8_t target) {
    t.action[state][T_NOT] = s_not;
    t.action[state][T_N] = s_n;
    t.action[state][T_LPAREN] = s_lparen;
    t.action[state][T_NUMBER] = s_number;
    t.go[state] = target;
  };
  for (const auto &s : operand_states) expect_operand(s[0], s[1]);
  for (int op = first_binary; op <= last_binary; ++op) expect_operand(after_op(op), op_expr(op));

  // Incomplete states after an expression: every operator shifts.
  shift_operators(t.action[s_top], 0, false);
  t.action[s_top][T_END] = reduce(0);
  shift_operators(t.action[s_lparen_expr], 0, false);
  t.action[s_lparen_expr][T_RPAREN] = s_rparen;
  shift_operators(t.action[s_question_expr], 0, false);
  t.action[s_question_expr][T_COLON] = s_colon;

  // Complete states: default reduction, shifting only what binds tighter.
  auto complete = [&t](uint8_t state, int rule, uint8_t level, bool inclusive) {
    t.action[state].fill(reduce(rule));
    shift_operators(t.action[state], level, inclusive);
  };
  complete(s_cond_expr, 1, 1, true);
  for (const precedence_row &p : precedence)
    if (p.token != T_QUESTION) complete(op_expr(p.token), p.token, p.level, false);
  complete(s_not_expr, 15, prefix_not_level, false);
  complete(s_n, 16, prefix_not_level, false);
  complete(s_number, 17, prefix_not_level, false);
  complete(s_rparen, 18, prefix_not_level, false);
  return t;
}

constexpr parse_tables tables = build_tables();

static_assert(state_count == 39);
static_assert(tables.action[op_expr(T_PLUS)][T_TIMES] == after_op(T_TIMES));
static_assert(tables.action[op_expr(T_TIMES)][T_PLUS] == reduce(T_TIMES));
static_assert(tables.action[s_cond_expr][T_QUESTION] == s_question);
static_assert(tables.action[s_top][T_COLON] == reject);

}  // namespace syslang::plural_grammar
