// Translation keys and the hash behind them. Self-contained on purpose: the
// catalog compiler links this same file, so archives written by the tool and
// look-ups made by the module always compute identical keys.
#include "key_hash.h"

#include <bit>
#include <cstring>

namespace syslang {
namespace {

constexpr int32_t key_buffer_size = 4096;

// Multi-byte reads are little-endian whatever the machine, and need no
// alignment: a memcpy of the exact size, which compilers turn into one load.
uint32_t read16(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t read32(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

uint64_t read64(const unsigned char *p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Tail bytes are read as signed 8-bit numbers and sign-extended, which is
// what the hash has always done on machines with a signed char.
uint32_t signed_byte(unsigned char b) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(b)));
}

bool is_space(unsigned char b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

// Eight bytes at a time, in a 64-bit word holding them little-endian. Each
// mask has the top bit of a byte set exactly when that byte is of the kind;
// no byte borrows from or carries into its neighbour, since every sum is
// taken over the low seven bits only.
constexpr uint64_t ones = 0x0101010101010101u;
constexpr uint64_t top_bits = 0x80 * ones;

uint64_t space_bytes(uint64_t word) {  // 0x20
  const uint64_t low = word & ~top_bits;
  const uint64_t differs = low ^ (0x20 * ones);
  return ~(((differs + 0x7F * ones) | differs) | word) & top_bits;
}

uint64_t control_space_bytes(uint64_t word) {  // 0x09 to 0x0D
  const uint64_t low = word & ~top_bits;
  const uint64_t at_least_9 = low + (0x80 - 0x09) * ones;
  const uint64_t at_least_14 = low + (0x80 - 0x0E) * ones;
  return at_least_9 & ~at_least_14 & ~word & top_bits;
}

struct key_buffer {
  unsigned char bytes[key_buffer_size];
  int32_t used = 0;

  bool full() const { return used == key_buffer_size; }

  // Appends src with whitespace runs folded into one space and leading
  // whitespace dropped. Fails as soon as a source byte is looked at while the
  // buffer is full, even one that would have been dropped.
  //
  // Most texts are already folded: words and single spaces. Eight source
  // bytes that come out unchanged (no whitespace but 0x20, and no 0x20 after
  // whitespace) are copied as one word; any other eight bytes, the last few
  // and those that would reach the end of the buffer go byte by byte.
  bool append_normalised(const char *text, int32_t length) {
    const auto *src = reinterpret_cast<const unsigned char *>(text);
    bool previous_space = true;
    int32_t i = 0;
    while (i < length) {
      if (length - i >= 8 && key_buffer_size - used >= 8) {
        const uint64_t word = read64(src + i);
        const uint64_t spaces = space_bytes(word);
        const uint64_t after_space = (spaces << 8) | (previous_space ? 0x80u : 0u);
        if ((control_space_bytes(word) | (spaces & after_space)) == 0) {
          std::memcpy(bytes + used, src + i, 8);
          used += 8;
          i += 8;
          previous_space = (spaces >> 63) != 0;
          continue;
        }
      }
      for (const int32_t stop = length - i > 8 ? i + 8 : length; i < stop; ++i) {
        if (full()) return false;
        const unsigned char b = src[i];
        const bool space = is_space(b);
        if (!space)
          bytes[used++] = b;
        else if (!previous_space)
          bytes[used++] = ' ';
        previous_space = space;
      }
    }
    if (used > 0 && is_space(bytes[used - 1])) --used;
    return true;
  }
};

}  // namespace

uint32_t superfast_hash(const void *data, uint64_t length, uint32_t seed) {
  if (length == 0 || data == nullptr) return 0;
  const unsigned char *p = static_cast<const unsigned char *>(data);
  uint32_t h = seed;

  for (uint64_t groups = length / 4; groups > 0; --groups, p += 4) {
    const uint32_t group = read32(p);
    h += group & 0xFFFF;
    uint32_t tmp = ((group >> 16) << 11) ^ h;
    h = (h << 16) ^ tmp;
    h += h >> 11;
  }

  switch (length % 4) {
    case 3:
      h += read16(p);
      h ^= h << 16;
      h ^= signed_byte(p[2]) << 18;
      h += h >> 11;
      break;
    case 2:
      h += read16(p);
      h ^= h << 11;
      h += h >> 17;
      break;
    case 1:
      h += signed_byte(p[0]);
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

uint32_t key_hash(const char *message, int32_t message_length,
                  const char *context, int32_t context_length,
                  int32_t plural_index) {
  if (message == nullptr) return 0;
  key_buffer key;

  if (context != nullptr) {
    if (!key.append_normalised(context, context_length) || key.full()) return 0;
    key.bytes[key.used++] = 0x01;
  }
  if (!key.append_normalised(message, message_length)) return 0;

  if (plural_index >= 0) {
    if (plural_index >= 100 || key.used > key_buffer_size - 4) return 0;
    // Indices 10..99 keep only their tens digit followed by a zero byte: the
    // suffix was always formatted into three bytes including a terminator.
    key.bytes[key.used++] = 0x02;
    if (plural_index < 10) {
      key.bytes[key.used++] = static_cast<unsigned char>('0' + plural_index);
    } else {
      key.bytes[key.used++] = static_cast<unsigned char>('0' + plural_index / 10);
      key.bytes[key.used++] = 0x00;
    }
  }

  uint32_t n = static_cast<uint32_t>(key.used);
  return superfast_hash(key.bytes, n, n);
}

}  // namespace syslang
