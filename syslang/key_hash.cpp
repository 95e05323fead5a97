// Translation keys and the hash behind them. Self-contained on purpose: the
// catalog compiler links this same file, so archives written by the tool and
// look-ups made by the module always compute identical keys.
#include "key_hash.h"

namespace syslang {
namespace {

constexpr int32_t key_buffer_size = 4096;

uint32_t read16(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

// Tail bytes are read as signed 8-bit numbers and sign-extended, which is
// what the hash has always done on machines with a signed char.
uint32_t signed_byte(unsigned char b) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(b)));
}

bool is_space(unsigned char b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

struct key_buffer {
  unsigned char bytes[key_buffer_size];
  int32_t used = 0;

  bool full() const { return used == key_buffer_size; }

  // Appends src with whitespace runs folded into one space and leading
  // whitespace dropped. Fails as soon as a source byte is looked at while the
  // buffer is full, even one that would have been dropped.
  bool append_normalised(const char *src, int32_t length) {
    unsigned char previous = ' ';
    for (int32_t i = 0; i < length; ++i) {
      if (full()) return false;
      unsigned char b = static_cast<unsigned char>(src[i]);
      if (!is_space(b))
        bytes[used++] = b;
      else if (!is_space(previous))
        bytes[used++] = ' ';
      previous = b;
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
    h += read16(p);
    uint32_t tmp = (read16(p + 2) << 11) ^ h;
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
