// Plural-forms rules: the expression after "plural=" in a catalog's header
// entry, evaluated for a count by a table-driven push parser.
//
// The parser's three entry points keep their own C names and are exported
// from the module, so other native code in the interpreter can feed it tokens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive.h"

extern "C" {

// Handed to pluralParse with every token. `result` starts at -1 and receives
// the value of the whole expression when the parser accepts.
struct plural_args {
  int32_t n;
  int32_t result;
};

#define PLURAL_EXPORT __attribute__((visibility("default")))

// Returns the parser (stack empty), or nullptr when `alloc` gives nothing.
PLURAL_EXPORT void *pluralParseAlloc(void *(*alloc)(size_t));
// Feeds one token (code 0..20, value used by T_NUMBER only). Codes outside
// 0..20 are ignored: they change neither the stack nor `args`.
PLURAL_EXPORT void pluralParse(void *parser, int token, int32_t value, plural_args *args);
// Does nothing for nullptr; otherwise hands the object to `release`.
PLURAL_EXPORT void pluralParseFree(void *parser, void (*release)(void *));

}  // extern "C"

namespace syslang {

// Token codes of the exported parser interface.
enum plural_token : int {
  T_END = 0,
  T_QUESTION = 1,
  T_OR = 2,
  T_AND = 3,
  T_EQ = 4,
  T_NE = 5,
  T_LT = 6,
  T_LE = 7,
  T_GT = 8,
  T_GE = 9,
  T_PLUS = 10,
  T_MINUS = 11,
  T_TIMES = 12,
  T_DIVIDE = 13,
  T_MODULO = 14,
  T_NOT = 15,
  T_COLON = 16,
  T_N = 17,
  T_LPAREN = 18,
  T_RPAREN = 19,
  T_NUMBER = 20,
};
constexpr int plural_token_count = 21;

// The fallback index: 0 for the count 1, 1 for every other count.
constexpr int32_t plural_fallback(int32_t n) { return n == 1 ? 0 : 1; }

// Evaluates the rule found in one header text for `n`: the first "plural="
// anywhere in the text, its expression read up to a terminator or the end of
// the text (never beyond). Gives the fallback when there is no rule, the rule
// is malformed, or its value is -1. The reference that compiled rules are
// checked against (plural_rule.cpp, linked by the tests, not the module).
int32_t plural_header_index(const char *header, uint32_t length, int32_t n);

// A header's plural rule compiled once: the reductions of its parse by the
// push parser, in order, to be replayed for any count with no parsing and no
// allocation. Gives the very index plural_header_index gives. A rule that
// cannot give an index for any count (none, malformed) compiles to none.
// False only when memory runs out.
bool plural_compile(const char *header, uint32_t length, plural_program **program);
int32_t plural_program_index(const plural_program *program, int32_t n);

// The plural-form index for `n` from a catalog's archives: the first archive
// (in list order) with a header entry decides alone. Each archive's header
// is looked up and its rule compiled on the first call, and kept with the
// archive (the mapping is read-only and lives as long as the record).
int32_t plural_index_of_archives(catalog_archive *archives, int32_t n);

// The same, with the common case inline: the first archive has a header and
// its rule is known already.
inline int32_t plural_form_index(catalog_archive *archives, int32_t n) {
  if (archives != nullptr && archives->plural_known && archives->has_header)
    return plural_program_index(archives->plural, n);
  return plural_index_of_archives(archives, n);
}

}  // namespace syslang
