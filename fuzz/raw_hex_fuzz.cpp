// psectl's raw_send over arbitrary raw_hex_val texts. The action is built
// from its own source with the real option storage and result output; only
// the SPI transfer is replaced, to capture the request and answer it.
// Checks: the request never exceeds (length + 1) / 2 bytes, and for texts
// without an x (no 0x prefixes, where scanf's and strtoul's handling of a
// bare "0x" differ) it holds exactly the numbers strtoul reads, cut to 8 bits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "poe/link.h"
#include "psectl/actions.h"
#include "psectl/options.h"

namespace {

std::vector<uint8_t> sent;
bool answer_given;

std::vector<uint8_t> reference_bytes(const char *text) {
  std::vector<uint8_t> out;
  for (;;) {
    char *end;
    unsigned long v = std::strtoul(text, &end, 16);
    if (end == text) return out;
    out.push_back(uint8_t(v));
    text = end;
  }
}

}  // namespace

// The transfer: records the request and answers with its complement, or with
// nothing every other call, as a transfer without memory for the answer does.
int raw_xfer(poe_link &, const uint8_t *bytes, size_t n, uint8_t *&answer) {
  sent.assign(bytes, bytes + n);
  answer_given = !answer_given;
  answer = nullptr;
  if (!answer_given) return 0;
  answer = static_cast<uint8_t *>(std::malloc(n));
  for (size_t i = 0; i < n; ++i) answer[i] = uint8_t(~bytes[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FILE *quiet = std::freopen("/dev/null", "w", stdout);
  if (quiet == nullptr) std::abort();
  const size_t length = size < size_t(raw_hex_val_max) ? size : size_t(raw_hex_val_max);
  std::memset(raw_hex_val, 0, sizeof raw_hex_val);
  std::memcpy(raw_hex_val, data, length);
  const size_t text_length = std::strlen(raw_hex_val);
  opt_set[id_raw_hex_val] = true;
  sent.clear();
  raw_send();
  std::fflush(stdout);

  if (sent.size() > (text_length + 1) / 2) {
    std::fprintf(stderr, "%zu bytes from %zu characters\n", sent.size(), text_length);
    std::abort();
  }
  if (std::strpbrk(raw_hex_val, "xX") == nullptr && sent != reference_bytes(raw_hex_val)) {
    std::fprintf(stderr, "request differs from strtoul's reading of \"%s\"\n", raw_hex_val);
    std::abort();
  }
  return 0;
}
