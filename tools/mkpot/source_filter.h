// Turns a script or a template into plain script text that a JavaScript
// message scanner reads correctly, keeping every line where it was.
//
// Template text outside blocks and {# #} comments become empty lines; the
// code of {% %} and {{ }} blocks stays, with the tags and their `-` trim
// markers dropped and each block ended by `;`. A statement block whose `%}`
// is missing runs to the end of the file. In both kinds of source the
// alternative control syntax is turned into braces: the `:` after the head
// of if/elif/for/while/function becomes `{`, `elif` becomes `}else if`, and
// endif/endfor/endwhile/endfunction become `}`. Strings, template literals
// (with ${} substitutions), regular-expression literals and comments are
// copied untouched and never end a block.
#pragma once

#include <string>
#include <string_view>

namespace mkpot {

enum class SourceKind { script, template_text };

std::string filter_source(std::string_view source, SourceKind kind);

}  // namespace mkpot
