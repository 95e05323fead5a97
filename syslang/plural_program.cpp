// Plural rules compiled once per archive. The header's tokens go through the
// same parser machine as the push parser, which records each reduction of
// the final parse instead of computing it: rules 16 and 17 push the count or
// a number, 15 negates, 1 chooses, 2..14 combine two values, 18 keeps its
// value. Replaying the record on a value stack gives, for any count, the
// value the push parser would have stored; the stack never holds more values
// than the parser's stack holds entries.
#include <cstdlib>

#include "plural.h"
#include "plural_machine.h"
#include "plural_tokens.h"

namespace syslang {

struct plural_step {
  uint8_t rule;
  int32_t number;  // for rule 17
};

// One heap block: this head, then `length` steps.
struct plural_program {
  uint32_t length;

  plural_step *steps() { return reinterpret_cast<plural_step *>(this + 1); }
  const plural_step *steps() const { return reinterpret_cast<const plural_step *>(this + 1); }
};

namespace {

using namespace plural_machine;

struct record {
  plural_program *program = nullptr;
  uint64_t capacity = 0;  // steps; 64-bit so that doubling never wraps
  bool out_of_memory = false;
  bool accepted = false;

  // Everything recorded for a parse that overflowed or failed is dropped.
  void start() {
    if (program != nullptr) program->length = 0;
    accepted = false;
  }

  int32_t reduce(int rule, const stack_entry *rhs) {
    if (rule != 18) append({uint8_t(rule), rule == 17 ? rhs[0].value : 0});
    return 0;
  }

  void accept(int32_t) { accepted = !out_of_memory; }

  void append(plural_step step) {
    if (out_of_memory) return;
    const uint32_t used = program != nullptr ? program->length : 0;
    if (used == capacity) {
      const uint64_t grown = capacity != 0 ? 2 * capacity : 16;
      void *block =
          std::realloc(program, sizeof(plural_program) + size_t(grown) * sizeof(plural_step));
      if (block == nullptr) {
        out_of_memory = true;
        return;
      }
      program = static_cast<plural_program *>(block);
      program->length = used;
      capacity = grown;
    }
    program->steps()[program->length++] = step;
  }
};

}  // namespace

bool plural_compile(const char *header, uint32_t length, plural_program **program) {
  *program = nullptr;
  plural_tokens::tokeniser tokens;
  if (!plural_tokens::find_rule(header, length, tokens)) return true;
  parse_stack stack;
  stack.top = -1;
  record rec;
  for (;;) {
    int32_t value;
    const int token = tokens.next(value);
    if (token == plural_tokens::invalid_byte) break;  // no index: the fallback
    feed(stack, token, value, rec);
    if (token == T_END) break;
  }
  if (rec.out_of_memory) {
    std::free(rec.program);
    return false;
  }
  if (rec.accepted) {
    *program = rec.program;
  } else {
    std::free(rec.program);
  }
  return true;
}

// A program is the reductions of one accepted parse in the order the parser
// made them, so every step finds the operands it takes on the stack, the
// stack never holds more than the parser's did, and one value is left at the
// end. The analyzer cannot see that from here.
// NOLINTBEGIN(clang-analyzer-core.UndefinedBinaryOperatorResult,clang-analyzer-core.CallAndMessage)
int32_t plural_program_index(const plural_program *program, int32_t n) {
  if (program == nullptr) return plural_fallback(n);
  // The count against one number ("n != 1", "n > 1"), the rule of most
  // languages with two forms: computed at once, without the replay loop.
  if (program->length == 3) {
    const plural_step *s = program->steps();
    if (s[0].rule == 16 && s[1].rule == 17 && s[2].rule >= plural_grammar::first_binary &&
        s[2].rule <= plural_grammar::last_binary) {
      const int32_t value = binary(s[2].rule, n, s[1].number);
      return value != -1 ? value : plural_fallback(n);
    }
  }
  int32_t values[stack_capacity];
  int32_t *top = values;  // one past the top value
  const plural_step *step = program->steps();
  for (const plural_step *end = step + program->length; step != end; ++step) {
    switch (step->rule) {
      case 16:
        *top++ = n;
        break;
      case 17:
        *top++ = step->number;
        break;
      case 15:
        top[-1] = top[-1] == 0;
        break;
      case 1:
        top -= 2;
        top[-1] = top[-1] != 0 ? top[0] : top[1];
        break;
      default:
        --top;
        top[-1] = binary(step->rule, top[-1], top[0]);
        break;
    }
  }
  return values[0] != -1 ? values[0] : plural_fallback(n);
}
// NOLINTEND(clang-analyzer-core.UndefinedBinaryOperatorResult,clang-analyzer-core.CallAndMessage)

}  // namespace syslang
