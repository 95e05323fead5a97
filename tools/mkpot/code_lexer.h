// Copies script code for the message scanner, rewriting the alternative
// control syntax into braces: the `:` after the head of if/elif/for/while/
// function becomes `{`, `elif` becomes `}else if`, and endif/endfor/
// endwhile/endfunction become `}`. Strings, template literals (with ${}
// substitutions), regular-expression literals and comments are copied
// untouched; a line comment that a block's closing tag ends becomes a
// /* */ comment, so that code after the tag on that line stays code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mkpot {

// What ends the code: the end of the input (a script), `%}` (a statement
// block) or `}}` outside any braces of the block (an expression block).
enum class Block { whole_file, statements, expression };

// Appends to `out` the code of `in` from `pos` up to the closing tag of
// `block` (with its `-` trim marker), writing the tag as `;`; returns the
// position after the tag, or the input's size when there is none.
size_t copy_code(std::string_view in, size_t pos, Block block, std::string &out);

}  // namespace mkpot
