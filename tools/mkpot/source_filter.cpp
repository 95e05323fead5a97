// The template walker of source_filter.h: blanks the text outside blocks and
// the comment blocks, and hands the code of the other blocks to copy_code.
#include "source_filter.h"

#include <algorithm>

#include "code_lexer.h"

namespace mkpot {

std::string filter_source(std::string_view in, SourceKind kind) {
  std::string out;
  size_t pos = 0;
  auto at = [&](std::string_view s) { return in.substr(pos).starts_with(s); };
  if (kind == SourceKind::script) {
    if (at("#!")) pos = std::min(in.find('\n'), in.size());  // an interpreter line
    copy_code(in, pos, Block::whole_file, out);
    return out;
  }
  while (pos < in.size()) {
    if (at("{#")) {
      size_t end = in.find("#}", pos + 2);
      end = end == std::string_view::npos ? in.size() : end + 2;
      for (; pos < end; ++pos)
        if (in[pos] == '\n') out += '\n';
    } else if (at("{%") || at("{{")) {
      Block block = in[pos + 1] == '%' ? Block::statements : Block::expression;
      out += ' ';
      pos = copy_code(in, pos + (at("{%-") || at("{{-") ? 3 : 2), block, out);
    } else {
      if (in[pos] == '\n') out += '\n';
      ++pos;
    }
  }
  return out;
}

}  // namespace mkpot
