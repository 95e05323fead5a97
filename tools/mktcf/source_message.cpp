#include "source_message.h"

#include <cstdio>

namespace mktcf {

std::string source_position::to_string() const {
  if (in_mo) return file + ": message " + std::to_string(line);
  return file + ":" + std::to_string(line);
}

std::string c_escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Always three octal digits, so a following digit cannot be read
          // as part of the escape.
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\%03o", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace mktcf
