// The code lexer of code_lexer.h: it knows just enough (strings, template
// literals, regular expressions, comments, braces and parentheses) to find
// where a block ends and where the alternative control syntax is.
#include "code_lexer.h"

#include <algorithm>
#include <array>
#include <vector>

namespace mkpot {
namespace {

bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c >= 0x80;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Words after which a `/` starts a regular expression rather than a division.
constexpr std::array<std::string_view, 14> operator_words = {
    "return", "typeof", "instanceof", "in",   "of", "new",  "delete",
    "void",   "throw",  "case",       "else", "do", "elif", "yield"};
constexpr std::array<std::string_view, 4> end_words = {"endif", "endfor", "endwhile",
                                                       "endfunction"};

template <size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N> &words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// One level of code nesting: plain code with its open braces, or the text of
// a template literal (whose ${ opens a new code level).
struct Level {
  bool literal;
  int braces;
};

class Lexer {
 public:
  Lexer(std::string_view in, size_t pos, std::string &out) : in_(in), pos_(pos), out_(out) {}
  size_t code(Block block);

 private:
  bool at(std::string_view s) const { return in_.substr(pos_).starts_with(s); }
  bool more() const { return pos_ < in_.size(); }
  void copy(size_t n) {
    n = std::min(n, in_.size() - pos_);
    out_.append(in_.substr(pos_, n));
    pos_ += n;
  }
  size_t block_end_length(Block block, const std::vector<Level> &levels) const;
  void line_comment(Block block, const std::vector<Level> &levels);
  void word(std::string_view w);
  void quoted();
  void regexp();
  void colon_after_head();

  std::string_view in_;
  size_t pos_ = 0;
  std::string &out_;
  bool operand_ended_ = false;  // the last token ends an operand: a `/` divides
  bool head_next_ = false;      // the next `(` opens the head of a control statement
};

// Length of the closing tag (with its trim marker) at the current place, or 0.
size_t Lexer::block_end_length(Block block, const std::vector<Level> &levels) const {
  if (levels.size() != 1 || block == Block::whole_file) return 0;
  std::string_view tag = block == Block::statements ? "%}" : "}}";
  if (block == Block::expression && levels.front().braces > 0) return 0;
  if (at(tag)) return 2;
  return in_.substr(pos_).starts_with('-') && in_.substr(pos_ + 1).starts_with(tag) ? 3 : 0;
}

size_t Lexer::code(Block block) {
  std::vector<Level> levels{{false, 0}};
  std::vector<int> heads;  // parenthesis depths at which control heads opened
  int parens = 0;
  operand_ended_ = head_next_ = false;
  while (more()) {
    Level &top = levels.back();
    char c = in_[pos_];
    if (top.literal) {
      if (c == '`') {
        copy(1);
        levels.pop_back();
        operand_ended_ = true;
      } else if (c == '\\') {
        copy(2);
      } else if (at("${")) {
        copy(2);
        levels.push_back({false, 0});
        operand_ended_ = false;
      } else {
        copy(1);
      }
      continue;
    }
    if (size_t end = block_end_length(block, levels)) {
      out_ += ';';
      return pos_ + end;
    }
    if (at("//")) {
      line_comment(block, levels);
    } else if (at("/*")) {
      size_t end = in_.find("*/", pos_ + 2);
      copy(end == std::string_view::npos ? in_.size() - pos_ : end + 2 - pos_);
    } else if (c == '/' && !operand_ended_) {
      regexp();
    } else if (c == '\'' || c == '"') {
      quoted();
    } else if (c == '`') {
      copy(1);
      levels.push_back({true, 0});
    } else if (c == '{') {
      copy(1);
      ++top.braces;
      operand_ended_ = head_next_ = false;
    } else if (c == '}') {
      copy(1);
      if (levels.size() > 1 && top.braces == 0)
        levels.pop_back();
      else if (top.braces > 0)
        --top.braces;
      operand_ended_ = levels.back().literal;
      head_next_ = false;
    } else if (c == '(') {
      copy(1);
      ++parens;
      if (head_next_) heads.push_back(parens);
      operand_ended_ = head_next_ = false;
    } else if (c == ')') {
      copy(1);
      if (!heads.empty() && heads.back() == parens) {
        heads.pop_back();
        colon_after_head();
      }
      --parens;
      operand_ended_ = true;
    } else if (is_word_byte(static_cast<unsigned char>(c))) {
      // A name, keyword or number (with its decimal point).
      size_t end = pos_;
      while (end < in_.size() && (is_word_byte(static_cast<unsigned char>(in_[end])) ||
                                  (is_digit(c) && in_[end] == '.')))
        ++end;
      word(in_.substr(pos_, end - pos_));
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      copy(1);
    } else {
      copy(1);
      operand_ended_ = c == ']';
      head_next_ = false;
    }
  }
  return pos_;
}

// A line comment ends at the line's end or at the block's closing tag. One
// closed by the tag becomes a /* */ comment, so that code after the tag on
// the same line is not taken into it.
void Lexer::line_comment(Block block, const std::vector<Level> &levels) {
  size_t start = pos_;
  while (more() && in_[pos_] != '\n' && !block_end_length(block, levels)) ++pos_;
  std::string_view text = in_.substr(start, pos_ - start);
  if (!more() || in_[pos_] == '\n') {
    out_.append(text);
    return;
  }
  out_ += "/*";
  for (size_t i = 2; i < text.size(); ++i) {
    out_ += text[i];
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') out_ += ' ';
  }
  out_ += "*/";
}

// Copies a word (a name, keyword or number), rewriting the words of the
// alternative control syntax.
void Lexer::word(std::string_view w) {
  pos_ += w.size();
  operand_ended_ = false;
  if (one_of(w, end_words)) {
    out_ += '}';
    return;
  }
  if (w == "elif") {
    out_ += "}else if";
    head_next_ = true;
    return;
  }
  out_.append(w);
  if (w == "if" || w == "for" || w == "while" || w == "function")
    head_next_ = true;
  else
    operand_ended_ = !one_of(w, operator_words);
}

// A string in single or double quotes; it ends at its closing quote or,
// unterminated, at the end of the line.
void Lexer::quoted() {
  char quote = in_[pos_];
  copy(1);
  while (more() && in_[pos_] != '\n') {
    char c = in_[pos_];
    copy(c == '\\' ? 2 : 1);
    if (c == quote) break;
  }
  operand_ended_ = true;
}

// A regular-expression literal with its flags; a `/` inside [...] does not
// end it. An unterminated one ends at the end of the line.
void Lexer::regexp() {
  copy(1);
  bool in_class = false;
  while (more() && in_[pos_] != '\n') {
    char c = in_[pos_];
    copy(c == '\\' ? 2 : 1);
    if (c == '[')
      in_class = true;
    else if (c == ']')
      in_class = false;
    else if (c == '/' && !in_class)
      break;
  }
  while (more() && is_word_byte(static_cast<unsigned char>(in_[pos_]))) copy(1);
  operand_ended_ = true;
}

// After the `)` of a control head: a `:` (alternative syntax) opens a brace.
void Lexer::colon_after_head() {
  size_t next = in_.find_first_not_of(" \t\r\n", pos_);
  if (next == std::string_view::npos || in_[next] != ':') return;
  copy(next - pos_);
  ++pos_;
  out_ += '{';
}

}  // namespace

size_t copy_code(std::string_view in, size_t pos, Block block, std::string &out) {
  return Lexer(in, pos, out).code(block);
}

}  // namespace mkpot
