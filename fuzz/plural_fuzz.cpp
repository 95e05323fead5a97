// Plural rules from arbitrary header texts. The module's evaluator must never
// read outside the header and must agree with the independent recursive-
// descent evaluator wherever that one is certain of the outcome. The first
// archive with a header entry must decide exactly as the header alone does.
// Odd mode bytes instead feed the push parser raw token codes, including
// codes it never gets from the tokeniser, to shake its tables and stack.
//
// Input layout: mode, count (4 bytes, little-endian), then the header text
// or the token stream (code byte, and 4 value bytes after a number).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "plural_reference.h"
#include "syslang/plural.h"

namespace {

int32_t through_archive(const uint8_t *text, uint32_t length, int32_t n) {
  // A one-entry archive whose mapping is exactly the header text and whose
  // index lives in a separate block: any read past the text is caught.
  unsigned char *map = static_cast<unsigned char *>(std::calloc(length ? length : 1, 1));
  if (length) std::memcpy(map, text, length);
  namespace format = syslang::archive_format;
  unsigned char entry[format::entry_size] = {};
  format::write_be32(entry + format::value_length_at, length);
  syslang::index_entry *index = static_cast<syslang::index_entry *>(std::malloc(sizeof entry));
  std::memcpy(index, entry, sizeof entry);
  syslang::catalog_archive empty{};
  syslang::catalog_archive archive{};
  archive.count = 1;
  archive.size = length;
  archive.index = index;
  archive.map = map;
  empty.next = &archive;
  int32_t got = syslang::plural_form_index(&empty, n);
  std::free(archive.plural);
  std::free(index);
  std::free(map);
  return got;
}

void feed_tokens(const uint8_t *data, size_t size, int32_t n) {
  void *parser = pluralParseAlloc(std::malloc);
  if (parser == nullptr) return;
  plural_args args{n, -1};
  for (size_t i = 0; i < size;) {
    int code = data[i++] % 24;  // 21..23 lie outside the token codes
    int32_t value = 0;
    if (code == syslang::T_NUMBER && i + 4 <= size) {
      std::memcpy(&value, data + i, 4);
      i += 4;
    }
    pluralParse(parser, code, value, &args);
  }
  pluralParse(parser, syslang::T_END, 0, &args);
  pluralParseFree(parser, std::free);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  int32_t n;
  std::memcpy(&n, data + 1, 4);
  const uint8_t *text = data + 5;
  const uint32_t length = uint32_t(size - 5);
  if (data[0] & 1) {
    feed_tokens(text, length, n);
    return 0;
  }
  char *header = static_cast<char *>(std::calloc(length ? length : 1, 1));
  if (length) std::memcpy(header, text, length);
  const int32_t got = syslang::plural_header_index(header, length, n);
  std::free(header);

  const auto want =
      fuzz_ref::plural_index(std::string_view(reinterpret_cast<const char *>(text), length), n);
  if (want && *want != got) {
    std::fprintf(stderr, "plural_header_index(n=%d) = %d, reference %d\n", n, got, *want);
    std::abort();
  }
  const int32_t via_archive = through_archive(text, length, n);
  if (via_archive != got) {
    std::fprintf(stderr, "plural_form_index(n=%d) = %d, header alone %d\n", n, via_archive, got);
    std::abort();
  }
  return 0;
}
