// Turns a script or a template into plain script text that a JavaScript
// message scanner reads correctly, keeping every line where it was.
//
// Template text outside blocks and {# #} comments become empty lines; the
// code of {% %} and {{ }} blocks stays, with the tags and their `-` trim
// markers dropped and each block ended by `;`. A statement block whose `%}`
// is missing runs to the end of the file. Code, in blocks and in scripts, is
// copied as code_lexer.h says, with the alternative control syntax turned
// into braces. A script's interpreter line (#!) becomes an empty line.
#pragma once

#include <string>
#include <string_view>

namespace mkpot {

enum class SourceKind { script, template_text };

std::string filter_source(std::string_view in, SourceKind kind);

}  // namespace mkpot
