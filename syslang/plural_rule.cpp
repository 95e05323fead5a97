// Evaluating a plural rule for a count through the exported push parser: the
// rule's tokens are fed to a new parser, as other native code would feed it.
#include <cstdlib>

#include "plural.h"
#include "plural_tokens.h"

namespace syslang {

int32_t plural_header_index(const char *header, uint32_t length, int32_t n) {
  plural_args args{n, -1};
  plural_tokens::tokeniser tokens;
  if (plural_tokens::find_rule(header, length, tokens)) {
    void *parser = pluralParseAlloc(std::malloc);
    if (parser != nullptr) {
      for (;;) {
        int32_t value;
        int token = tokens.next(value);
        if (token == plural_tokens::invalid_byte) break;
        pluralParse(parser, token, value, &args);
        if (token == T_END) break;
      }
      pluralParseFree(parser, std::free);
    }
  }
  return args.result != -1 ? args.result : plural_fallback(n);
}

}  // namespace syslang
