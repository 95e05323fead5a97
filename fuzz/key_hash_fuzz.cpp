// Compares key_hash and superfast_hash with the naive reference on arbitrary
// texts, contexts and plural indices. Inputs can be stretched to the length
// of the 4096-byte key buffer so that its limits are reached often.
//
// Input layout: flags, plural index (2 bytes, signed), stretch length
// (2 bytes), split point, then the bytes shared by the context and message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "key_hash_reference.h"
#include "syslang/key_hash.h"

namespace {

enum : uint8_t {
  with_context = 1,
  stretch_message = 2,
  stretch_context = 4,
  no_message = 8,
  negative_lengths = 16,
};

std::string stretched(const std::string &pattern, size_t length) {
  if (pattern.empty()) return pattern;
  std::string out;
  while (out.size() < length) out += pattern;
  out.resize(length);
  return out;
}

// An exact-size heap copy, so that a read past the text is caught. An empty
// text still gets a valid, distinct block.
char *heap_copy(const std::string &text) {
  char *copy = static_cast<char *>(std::calloc(text.empty() ? 1 : text.size(), 1));
  if (copy == nullptr) std::abort();
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  return copy;
}

[[noreturn]] void mismatch(const char *what, uint32_t got, uint32_t want) {
  std::fprintf(stderr, "%s: got %u, reference %u\n", what, got, want);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 6) return 0;
  const uint8_t flags = data[0];
  const int32_t plural = int16_t(uint16_t(data[1] | data[2] << 8)) % 128;
  const size_t stretch = (data[3] | data[4] << 8) % 8200;
  const std::string rest(reinterpret_cast<const char *>(data + 6), size - 6);
  const size_t split = rest.empty() ? 0 : data[5] % (rest.size() + 1);

  std::string message = rest.substr(split);
  std::optional<std::string> context;
  if (flags & with_context) context = rest.substr(0, split);
  if (flags & stretch_message) message = stretched(message, stretch);
  if (context && (flags & stretch_context)) context = stretched(*context, stretch);

  // Raw hash of the input bytes with a seed taken from the header bytes.
  const uint32_t seed = uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | data[3] << 8 | data[4];
  uint32_t got = syslang::superfast_hash(rest.data(), rest.size(), seed);
  uint32_t want = fuzz_ref::superfast_hash(rest, seed);
  if (got != want) mismatch("superfast_hash", got, want);

  char *msg = (flags & no_message) ? nullptr : heap_copy(message);
  char *ctx = context ? heap_copy(*context) : nullptr;
  int32_t msg_len = int32_t(message.size());
  int32_t ctx_len = context ? int32_t(context->size()) : 0;
  if (flags & negative_lengths) {
    msg_len = msg_len ? -msg_len : -1;
    ctx_len = ctx_len ? -ctx_len : -1;
  }

  got = syslang::key_hash(msg, msg_len, ctx, ctx_len, plural);
  want = 0;
  if (msg) {
    const std::string m = msg_len > 0 ? message : std::string();
    std::optional<std::string> c;
    if (ctx) c = ctx_len > 0 ? *context : std::string();
    want = fuzz_ref::key(m, c, plural);
  }
  std::free(msg);
  std::free(ctx);
  if (got != want) mismatch("key_hash", got, want);
  return 0;
}
