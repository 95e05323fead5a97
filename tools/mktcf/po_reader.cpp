/*
 * Parses PO text line by line into source messages. run strips a leading UTF-8 byte order mark,
 * trims each line and passes it to handle_line, which sends it to comment handling, keyword
 * handling or string continuation. The message being built lives in cur_. started_, has_msgid_ and
 * a non-empty translation list track how far it has got. finish_entry emits the message once it is
 * complete: when the next comment, msgctxt or msgid arrives, or when the text ends. target_ points
 * at the string last set by a keyword, so following quoted lines append to it.
 */
#include "po_reader.h"

#include <cstdint>

namespace mktcf {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Carriage returns are stripped as well, so files with CRLF line ends parse like LF ones.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (is_blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class keyword { msgctxt, msgid, msgid_plural, msgstr, msgstr_n };

class po_parser {
 public:
  po_parser(std::string_view text, const std::string &file) : text_(text), file_(file) {}

  std::vector<source_message> run() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    while (!text_.empty()) {
      size_t end = text_.find('\n');
      std::string_view line = text_.substr(0, end);
      // A last line with no newline after it is taken whole.
      text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
      ++line_no_;
      handle_line(trim(line));
    }
    finish_entry();
    if (started_) {
      // Reports the line where the unfinished message began, not the last line of the file.
      line_no_ = cur_.where.line;
      fail("message without msgstr");
    }
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail(const std::string &what) const {
    throw input_error(file_ + ":" + std::to_string(line_no_) + ": " + what);
  }

  void handle_line(std::string_view line) {
    if (line.empty()) return;
    if (line.front() == '#') return handle_comment(line);
    if (line.front() == '"') {
      // target_ is null before the first keyword and after a message is emitted, so a quoted line
      // there has nothing to extend.
      if (!target_) fail("string without a keyword before it");
      *target_ += parse_string(line);
      return;
    }
    handle_keyword(line);
  }

  void handle_comment(std::string_view line) {
    // A comment between msgid and msgstr is an error; a comment after the msgstr closes the
    // message.
    if (started_ && !complete()) fail("comment inside a message, before its msgstr");
    finish_entry();
    // "#~" lines hold obsolete messages: ignored as a whole. "#," holds flags.
    if (line.substr(0, 2) != "#,") return;
    std::string_view flags = line.substr(2);
    while (!flags.empty()) {
      size_t comma = flags.find(',');
      // Each comma-separated flag is trimmed, so "#, fuzzy, c-format" marks the next message
      // fuzzy.
      if (trim(flags.substr(0, comma)) == "fuzzy") fuzzy_pending_ = true;
      if (comma == std::string_view::npos) break;
      flags.remove_prefix(comma + 1);
    }
  }

  void handle_keyword(std::string_view line) {
    size_t len = 0;
    while (len < line.size() && ((line[len] >= 'a' && line[len] <= 'z') || line[len] == '_')) ++len;
    std::string_view word = line.substr(0, len);
    std::string_view rest = line.substr(len);
    keyword kw;
    size_t form = 0;
    if (word == "msgctxt")
      kw = keyword::msgctxt;
    else if (word == "msgid")
      kw = keyword::msgid;
    else if (word == "msgid_plural")
      kw = keyword::msgid_plural;
    else if (word == "msgstr" && !rest.empty() && rest.front() == '[') {
      kw = keyword::msgstr_n;
      size_t close = rest.find(']');
      // close == 1 means empty brackets. The form > 1000 check stops a long digit run before the
      // index can overflow; "[12]" gives form 12.
      if (close == std::string_view::npos || close == 1) fail("malformed msgstr[N]");
      for (char c : rest.substr(1, close - 1)) {
        if (c < '0' || c > '9' || form > 1000) fail("malformed msgstr[N]");
        form = form * 10 + static_cast<size_t>(c - '0');
      }
      rest.remove_prefix(close + 1);
    } else if (word == "msgstr")
      kw = keyword::msgstr;
    else
      fail("unknown keyword or stray text: \"" + c_escape(line.substr(0, 40)) + "\"");
    // A blank or the opening quote must follow the keyword, so msgid5 is rejected rather than read
    // as msgid.
    if (rest.empty() || (!is_blank(rest.front()) && rest.front() != '"'))
      fail("expected a quoted string after " + std::string(word));
    std::string value = parse_string(trim(rest));
    apply(kw, form, std::move(value));
  }

  void apply(keyword kw, size_t form, std::string value) {
    switch (kw) {
      case keyword::msgctxt:
        // Emits the previous message if it is complete. An entry still open here means a msgctxt
        // arrived before the current message's msgstr.
        finish_entry();
        if (started_) fail("msgctxt inside a message");
        start_entry();
        cur_.context = std::move(value);
        target_ = &*cur_.context;
        return;
      case keyword::msgid:
        finish_entry();
        if (has_msgid_)
          fail("msgid without msgstr for the message at line " + std::to_string(cur_.where.line));
        // After msgctxt the entry is already started, so its context and starting line are kept.
        if (!started_) start_entry();
        has_msgid_ = true;
        cur_.msgid = std::move(value);
        target_ = &cur_.msgid;
        return;
      case keyword::msgid_plural:
        if (!has_msgid_ || complete() || cur_.msgid_plural) fail("msgid_plural must follow msgid");
        cur_.msgid_plural = std::move(value);
        target_ = &*cur_.msgid_plural;
        return;
      case keyword::msgstr:
        if (complete()) fail("second msgstr for one message");
        if (!has_msgid_) fail("msgstr without msgid");
        if (cur_.msgid_plural) fail("a message with msgid_plural needs msgstr[0], msgstr[1], ...");
        cur_.translations.push_back(std::move(value));
        target_ = &cur_.translations.back();
        return;
      case keyword::msgstr_n:
        if (!has_msgid_ || !cur_.msgid_plural) fail("msgstr[N] without msgid_plural");
        // Plural forms must come in order from 0, since the number of forms so far is the expected
        // index; a first msgstr[1] fails with "expected msgstr[0]".
        if (form != cur_.translations.size())
          fail("expected msgstr[" + std::to_string(cur_.translations.size()) + "]");
        cur_.translations.push_back(std::move(value));
        target_ = &cur_.translations.back();
        return;
    }
  }

  bool complete() const { return !cur_.translations.empty(); }

  void start_entry() {
    started_ = true;
    cur_.where = {file_, line_no_, false};
    // A fuzzy flag read from comments applies only to the next message started, and is then
    // cleared.
    fuzzy_ = fuzzy_pending_;
    fuzzy_pending_ = false;
  }

  // Ends the current message once it has its translations; a message still
  // waiting for them is left open.
  void finish_entry() {
    if (!started_ || !complete()) return;
    // Fuzzy messages are dropped except the header; untranslated ones are kept here.
    if (!fuzzy_ || cur_.is_header()) out_.push_back(std::move(cur_));
    cur_ = source_message{};
    started_ = has_msgid_ = fuzzy_ = false;
    // target_ pointed into cur_, which was just reset.
    target_ = nullptr;
  }

  // Reads one quoted string with C escapes; only blanks may follow it.
  std::string parse_string(std::string_view s) {
    if (s.empty() || s.front() != '"') fail("expected a quoted string");
    std::string out;
    size_t i = 1;
    for (;;) {
      if (i >= s.size()) fail("unterminated string");
      char c = s[i++];
      if (c == '"') break;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i >= s.size()) fail("unterminated string");
      char e = s[i++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        case '\\':
        case '"':
        case '\'':
        case '?':
          out += e;
          break;
        case 'x': {
          unsigned v = 0;
          size_t digits = 0;
          while (i < s.size() && hex_digit(s[i]) >= 0) {
            // At most two hex digits: \x41 gives 0x41, while a third digit fails instead of being
            // folded in.
            v = v * 16 + static_cast<unsigned>(hex_digit(s[i++]));
            if (++digits > 2) fail("hex escape out of range");
          }
          if (digits == 0) fail("\\x without hex digits");
          out += static_cast<char>(v);
          break;
        }
        default:
          if (e < '0' || e > '7') fail(std::string("invalid escape sequence \\") + e);
          unsigned v = static_cast<unsigned>(e - '0');
          // Up to three octal digits in all; a value above 0xFF, such as \777, fails.
          for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k)
            v = v * 8 + static_cast<unsigned>(s[i++] - '0');
          if (v > 0xFF) fail("octal escape out of range");
          out += static_cast<char>(v);
      }
    }
    // Only blanks may follow the closing quote, so two strings on one line are rejected.
    if (!trim(s.substr(i)).empty()) fail("unexpected text after the closing quote");
    return out;
  }

  std::string_view text_;
  const std::string &file_;
  unsigned long line_no_ = 0;
  std::vector<source_message> out_;
  source_message cur_;
  // Re-pointed after every push_back to translations, because the vector may reallocate.
  std::string *target_ = nullptr;
  bool started_ = false, has_msgid_ = false, fuzzy_ = false, fuzzy_pending_ = false;
};

}  // namespace

std::vector<source_message> read_po(std::string_view text, const std::string &file) {
  po_parser parser(text, file);
  std::vector<source_message> messages = parser.run();
  return messages;
}

}  // namespace mktcf
