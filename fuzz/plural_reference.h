// An independent evaluator of plural rules: a recursive-descent parser of the
// same expression language, used by the fuzz target as a second opinion.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace fuzz_ref {

// The plural index of `n` under the rule in `header`, when the outcome is
// certain for a well-formed rule: no rule at all, an invalid byte, or an
// expression that parses whole. Nothing when the rule is malformed in a way
// whose outcome depends on the push parser's error handling (discarded
// tokens, an expression ending early) or could be limited by its stack.
std::optional<int32_t> plural_index(std::string_view header, int32_t n);

}  // namespace fuzz_ref
