// One translatable message as read from a PO or MO catalog, before keys are
// computed: where it came from, its context, source texts and translations.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mktcf {

// Where a message was defined: a PO file and line, or an MO file and the
// message's position in its table (MO files have no lines).
struct source_position {
  std::string file;
  unsigned long line = 0;  // PO: 1-based line; MO: 1-based message number
  bool in_mo = false;

  std::string to_string() const;
};

struct source_message {
  source_position where;
  std::optional<std::string> context;  // msgctxt, when given
  std::string msgid;
  std::optional<std::string> msgid_plural;
  // msgstr for a singular message (one element); msgstr[0..n-1] for a plural one.
  std::vector<std::string> translations;

  bool is_header() const { return !context && msgid.empty(); }
};

// Malformed input; the text already names the file and line.
class input_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Renders bytes as a C string body: printable ASCII as is, the usual escapes,
// other bytes below 0x20 and 0x7F as \ooo octal; bytes 0x80 and above are kept
// so that UTF-8 text stays readable.
std::string c_escape(std::string_view bytes);

}  // namespace mktcf
