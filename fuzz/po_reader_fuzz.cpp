// The catalog compiler's PO reader on arbitrary text: it either returns the
// messages or reports malformed input as input_error; any other exception,
// crash or out-of-bounds read is a fault. Every message it returns must be
// well formed: plural messages carry at least one translation, singular
// ones exactly one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "po_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  try {
    for (const mktcf::source_message &m : mktcf::read_po(text, "fuzz.po")) {
      const bool plural = m.msgid_plural.has_value();
      if (plural ? m.translations.empty() : m.translations.size() != 1) {
        std::fprintf(stderr, "%s: %zu translations for a %s message\n", m.where.to_string().c_str(),
                     m.translations.size(), plural ? "plural" : "singular");
        std::abort();
      }
    }
  } catch (const mktcf::input_error &) {
  }
  return 0;
}
