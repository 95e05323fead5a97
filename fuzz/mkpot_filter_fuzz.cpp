// mkpot's source filter over arbitrary input, read as a script (first byte
// even) or a template (odd). Check: the output keeps the input's lines, so
// every reference xgettext writes names the right line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "source_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  auto kind = data[0] % 2 ? mkpot::SourceKind::template_text : mkpot::SourceKind::script;
  std::string_view in(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string out = mkpot::filter_source(in, kind);
  if (std::count(out.begin(), out.end(), '\n') != std::count(in.begin(), in.end(), '\n'))
    std::abort();
  return 0;
}
