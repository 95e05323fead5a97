// Reference key rules, kept deliberately naive: the texts are normalised into
// growing strings and the 4096-byte limit is checked as a separate rule on the
// length reached before each source byte is looked at.
#include "key_hash_reference.h"

namespace fuzz_ref {
namespace {

constexpr size_t limit = 4096;

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Appends the folded text to out. Fails when some source byte would be looked
// at while out already holds `limit` bytes.
bool fold_into(std::string &out, const std::string &src) {
  bool after_blank = true;
  for (char c : src) {
    if (out.size() >= limit) return false;
    if (!blank(c)) {
      out += c;
      after_blank = false;
    } else {
      if (!after_blank) out += ' ';
      after_blank = true;
    }
  }
  // Only a space can be the last byte of a folded text; it is dropped once.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return true;
}

uint32_t le16(const std::string &s, size_t i) {
  return uint32_t(uint8_t(s[i])) + 256u * uint32_t(uint8_t(s[i + 1]));
}

uint32_t sign_extend(char c) { return uint32_t(int32_t(int8_t(c))); }

}  // namespace

uint32_t superfast_hash(const std::string &s, uint32_t seed) {
  if (s.empty()) return 0;
  uint32_t h = seed;
  size_t i = 0;
  for (; i + 4 <= s.size(); i += 4) {
    h += le16(s, i);
    uint32_t t = (le16(s, i + 2) << 11) ^ h;
    h = (h << 16) ^ t;
    h += h >> 11;
  }
  switch (s.size() - i) {
    case 3:
      h += le16(s, i);
      h ^= h << 16;
      h ^= sign_extend(s[i + 2]) << 18;
      h += h >> 11;
      break;
    case 2:
      h += le16(s, i);
      h ^= h << 11;
      h += h >> 17;
      break;
    case 1:
      h += sign_extend(s[i]);
      h ^= h << 10;
      h += h >> 1;
      break;
    default:
      break;
  }
  h ^= h << 3;
  h += h >> 5;
  h ^= h << 4;
  h += h >> 17;
  h ^= h << 25;
  h += h >> 6;
  return h;
}

std::optional<std::string> key_string(const std::string &message,
                                      const std::optional<std::string> &context,
                                      int32_t plural_index) {
  std::string out;
  if (context) {
    if (!fold_into(out, *context) || out.size() >= limit) return std::nullopt;
    out += '\x01';
  }
  if (!fold_into(out, message)) return std::nullopt;
  if (plural_index >= 0) {
    if (plural_index >= 100 || out.size() > limit - 4) return std::nullopt;
    out += '\x02';
    if (plural_index < 10) {
      out += char('0' + plural_index);
    } else {
      out += char('0' + plural_index / 10);
      out += '\0';
    }
  }
  return out;
}

uint32_t key(const std::string &message, const std::optional<std::string> &context,
             int32_t plural_index) {
  auto s = key_string(message, context, plural_index);
  if (!s) return 0;
  return superfast_hash(*s, uint32_t(s->size()));
}

}  // namespace fuzz_ref
