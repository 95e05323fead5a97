// The exported push parser for plural rules: one token per call, with a fixed
// stack inside the parser object, computing each value as it reduces. No
// error recovery: a token that fits nowhere is dropped (T_END ends the parse).
#include "plural.h"
#include "plural_machine.h"

namespace syslang {
namespace {

using namespace plural_machine;

struct parser {
  plural_args *args;
  parse_stack stack;
};

struct evaluate {
  plural_args *args;

  void start() {}
  int32_t reduce(int rule, const stack_entry *rhs) const {
    switch (rule) {
      case 1:
        return rhs[0].value != 0 ? rhs[2].value : rhs[4].value;
      case 15:
        return rhs[1].value == 0;
      case 16:
        return args->n;
      case 17:
        return rhs[0].value;
      case 18:
        return rhs[1].value;
      default:
        return binary(rule, rhs[0].value, rhs[2].value);
    }
  }
  void accept(int32_t value) { args->result = value; }
};

}  // namespace
}  // namespace syslang

using syslang::parser;

extern "C" void *pluralParseAlloc(void *(*alloc)(size_t)) {
  auto *p = static_cast<parser *>(alloc(sizeof(parser)));
  if (p == nullptr) return nullptr;
  p->stack.top = -1;
  p->args = nullptr;
  return p;
}

extern "C" void pluralParseFree(void *object, void (*release)(void *)) {
  if (object == nullptr) return;
  static_cast<parser *>(object)->stack.top = -1;
  release(object);
}

extern "C" void pluralParse(void *object, int token, int32_t value, plural_args *args) {
  if (token < 0 || token >= syslang::plural_token_count) return;
  auto *p = static_cast<parser *>(object);
  p->args = args;
  syslang::evaluate actions{args};
  syslang::plural_machine::feed(p->stack, token, value, actions);
}
