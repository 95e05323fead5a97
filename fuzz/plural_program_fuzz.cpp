// Compiled plural rules against the push parser. A header text is compiled
// once and its record replayed for many counts; each index must equal the
// one the push parser gives for that header and count, whatever the text:
// rules that fail or are cut short, dropped tokens, stack overflows and the
// parse that starts after one, and every value the arithmetic can reach.
//
// Input layout: flags, count (4 bytes, little-endian), then the header text.
// Flag bit 0 puts "plural=" in front of the text, so that most inputs hold
// a rule.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "syslang/plural.h"

namespace {

const int32_t fixed_counts[] = {0,  1,  2,  3,   4,   5,   7,    10, 11, 12,        19,       20,
                                21, 22, 25, 100, 101, 111, 1000, -1, -2, INT32_MIN, INT32_MAX};

void check(const char *header, uint32_t length, const syslang::plural_program *program, int32_t n) {
  const int32_t parsed = syslang::plural_header_index(header, length, n);
  const int32_t replayed = syslang::plural_program_index(program, n);
  if (parsed != replayed) {
    std::fprintf(stderr, "count %d: push parser %d, compiled rule %d\n", n, parsed, replayed);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  int32_t n;
  std::memcpy(&n, data + 1, 4);
  std::string text = (data[0] & 1) ? "plural=" : "";
  text.append(reinterpret_cast<const char *>(data + 5), size - 5);

  // An exact-size heap copy, so that a read past the header is caught.
  const uint32_t length = uint32_t(text.size());
  char *header = static_cast<char *>(std::malloc(length ? length : 1));
  if (header == nullptr) return 0;
  std::memcpy(header, text.data(), length);

  syslang::plural_program *program = nullptr;
  if (syslang::plural_compile(header, length, &program)) {
    check(header, length, program, n);
    check(header, length, program, int32_t(uint32_t(n) + 1));
    check(header, length, program, int32_t(0u - uint32_t(n)));
    for (int32_t count : fixed_counts) check(header, length, program, count);
    std::free(program);
  }
  std::free(header);
  return 0;
}
