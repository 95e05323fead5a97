// The catalog compiler's MO reader on arbitrary files: it either returns the
// messages or reports a malformed file as input_error; any other exception,
// crash or out-of-bounds read is a fault. A file without the MO magic number
// is never read as MO.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "mo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view file(reinterpret_cast<const char *>(data), size);
  if (!mktcf::looks_like_mo(file)) return 0;
  try {
    for (const mktcf::source_message &m : mktcf::read_mo(file, "fuzz.mo")) {
      if (m.msgid_plural.has_value() && m.translations.empty()) {
        std::fprintf(stderr, "%s: plural message without translations\n",
                     m.where.to_string().c_str());
        std::abort();
      }
    }
  } catch (const mktcf::input_error &) {
  }
  return 0;
}
