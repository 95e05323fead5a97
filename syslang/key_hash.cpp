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

// The bytes from `at` to the end of the text, fewer than eight, as the low
// bytes of a word whose other bytes are zero. Reads nothing outside the text.
// A text shorter than eight bytes is read as two loads that may overlap,
// whose common bytes are the same.
uint64_t read_tail(const unsigned char *text, int32_t at, int32_t length) {
  const int32_t count = length - at;
  if (length >= 8) return read64(text + length - 8) >> (8 * (8 - count));
  const unsigned char *p = text + at;
  if (count >= 4)
    return read32(p) | static_cast<uint64_t>(read32(p + count - 4)) << (8 * count - 32);
  if (count >= 2)
    return read16(p) | static_cast<uint64_t>(read16(p + count - 2)) << (8 * count - 16);
  return count > 0 ? p[0] : 0;
}

// Tail bytes are read as signed 8-bit numbers and sign-extended, which is
// what the hash has always done on machines with a signed char.
uint32_t signed_byte(unsigned char b) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(b)));
}

// The hash's state and its step for each group of four bytes, read
// little-endian.
struct hash_chain {
  uint32_t h;

  void add(uint32_t group) {
    h += group & 0xFFFF;
    h = (h << 16) ^ ((group >> 16) << 11) ^ h;
    h += h >> 11;
  }

  uint32_t value() const { return h; }
};

// Unrolled four times: a key string built in the buffer (one in three of
// coreutils' messages) is hashed here, and coreutils German then takes 750
// instructions per translate from a script instead of 775 (callgrind), under
// 0.8 of dgettext's 945 rather than above it.
uint32_t hash_groups(uint32_t h, const unsigned char *p, uint64_t groups) {
  hash_chain chain{h};
#pragma GCC unroll 4
  for (; groups > 0; --groups, p += 4) chain.add(read32(p));
  return chain.value();
}

// The 0 to 3 bytes after the last whole group, given as the low bytes of a
// little-endian number whose other bytes are zero, then the final mixing.
uint32_t hash_end(uint32_t h, uint32_t tail, uint32_t rest) {
  switch (rest) {
    case 3:
      h += tail & 0xFFFF;
      h ^= h << 16;
      h ^= signed_byte(static_cast<unsigned char>(tail >> 16)) << 18;
      h += h >> 11;
      break;
    case 2:
      h += tail;
      h ^= h << 11;
      h += h >> 17;
      break;
    case 1:
      h += signed_byte(static_cast<unsigned char>(tail));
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

bool is_space(unsigned char b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

// The top bit of each byte of a 64-bit word.
constexpr uint64_t top_bits = 0x8080808080808080u;

// Sixteen bytes at a time with GCC's vector extensions, which compilers
// turn into the machine's own 16-byte operations (SSE2, NEON) or into pairs
// of words where it has none.
using byte_vector = unsigned char __attribute__((vector_size(16)));
using word_vector = uint64_t __attribute__((vector_size(16)));

// 0xFF in each whitespace byte of `v`, 0 in the others.
byte_vector whitespace_lanes(byte_vector v) {
  return reinterpret_cast<byte_vector>((v == 0x20) | (v - 0x09 < 5));
}

// A vector's bytes as two little-endian words, and back.
struct word_pair {
  uint64_t low;
  uint64_t high;
};

word_pair words_of(byte_vector v) {
  const word_vector words = reinterpret_cast<word_vector>(v);
  if constexpr (std::endian::native == std::endian::big)
    return {__builtin_bswap64(words[0]), __builtin_bswap64(words[1])};
  return {words[0], words[1]};
}

word_vector little_endian_words(uint64_t low, uint64_t high) {
  if constexpr (std::endian::native == std::endian::big)
    return word_vector{__builtin_bswap64(low), __builtin_bswap64(high)};
  return word_vector{low, high};
}

// 0xFF in each byte of `lanes` (0xFF or 0 each) that follows a 0xFF byte,
// the byte before the first being the last of `previous`.
byte_vector after_whitespace(byte_vector lanes, byte_vector previous) {
  const word_vector words = reinterpret_cast<word_vector>(lanes);
  const word_vector below =
      __builtin_shufflevector(reinterpret_cast<word_vector>(previous), words, 1, 2);
  if constexpr (std::endian::native == std::endian::big)
    return reinterpret_cast<byte_vector>(words & ((words >> 8) | (below << 56)));
  return reinterpret_cast<byte_vector>(words & ((words << 8) | (below >> 56)));
}

struct key_buffer {
  unsigned char bytes[key_buffer_size];
  int32_t used = 0;

  bool full() const { return used == key_buffer_size; }

  // Appends a text that fits after what the buffer holds with sixteen bytes
  // to spare (no limit can bite), folded sixteen bytes at a time: the sixteen
  // are stored with whitespace made 0x20, and when one of them is whitespace
  // after whitespace, only the bytes before it are kept and the run it
  // starts is skipped as far as it goes within the sixteen. The last few
  // bytes are taken with zero bytes above them, which are no whitespace.
  void fold_sixteen(const unsigned char *src, int32_t length) {
    // Its last byte 0xFF when the byte before `in` is whitespace (or there
    // is none: leading whitespace is dropped).
    byte_vector previous = ~byte_vector{};
    const unsigned char *in = src;
    const unsigned char *const end = src + length;
    unsigned char *out = bytes + used;
    if (length >= 16) {
      for (const unsigned char *const last = end - 16; in <= last;) {
        byte_vector v;
        std::memcpy(&v, in, sizeof v);
        fold_block(v, 16, previous, in, out);
      }
    }
    while (in != end) {
      const auto at = static_cast<int32_t>(in - src);
      const int32_t count = length - at;
      const uint64_t low = count >= 8 ? read64(in) : read_tail(src, at, length);
      const uint64_t high = count > 8 ? read_tail(src, at + 8, length) : 0;
      fold_block(reinterpret_cast<byte_vector>(little_endian_words(low, high)), count, previous, in,
                 out);
    }
    used = static_cast<int32_t>(out - bytes);
  }

  // The `count` bytes of the text at `in` (sixteen, or the last 1 to 15
  // with zero bytes above them).
  static void fold_block(byte_vector v, int32_t count, byte_vector &previous,
                         const unsigned char *&in, unsigned char *&out) {
    const byte_vector lanes = whitespace_lanes(v);
    const word_pair dropped = words_of(after_whitespace(lanes, previous));
    v = (v & ~lanes) | (lanes & 0x20);
    std::memcpy(out, &v, sizeof v);
    if ((dropped.low | dropped.high) == 0) {
      out += count;
      in += count;
      previous = lanes;
      return;
    }
    previous = ~byte_vector{};
    // The first byte after the run that is no whitespace, if any is.
    const word_pair spaces = words_of(lanes);
    uint64_t after_high = ~spaces.high & top_bits;
    if (dropped.low != 0) {
      const int first = std::countr_zero(dropped.low);  // 8 * its byte
      out += first / 8;
      const uint64_t after = ~spaces.low & top_bits & (~uint64_t{0} << first);
      if (after != 0) {
        in += std::countr_zero(after) / 8;
        return;
      }
    } else {
      const int first = std::countr_zero(dropped.high);
      out += 8 + first / 8;
      after_high &= ~uint64_t{0} << first;
    }
    in += after_high != 0 ? 8 + std::countr_zero(after_high) / 8 : 16;
  }

  // Appends src with whitespace runs folded into one space and leading
  // whitespace dropped. Fails as soon as a source byte is looked at while the
  // buffer is full, even one that would have been dropped. A text that fits
  // with room to spare is folded sixteen bytes at a time; one that comes
  // near the end of the buffer, where that rule can bite, byte by byte.
  bool append_normalised(const char *text, int32_t length) {
    const auto *src = reinterpret_cast<const unsigned char *>(text);
    if (length > 0 && length <= key_buffer_size - 16 - used) {
      fold_sixteen(src, length);
    } else {
      bool previous_space = true;
      for (int32_t in = 0; in < length; ++in) {
        if (full()) return false;
        const bool space = is_space(src[in]);
        if (!space)
          bytes[used++] = src[in];
        else if (!previous_space)
          bytes[used++] = ' ';
        previous_space = space;
      }
    }
    if (used > 0 && is_space(bytes[used - 1])) --used;
    return true;
  }
};

// The plural suffix of an index from 0 to 99: 0x02 and the digit, or 0x02,
// the tens digit and a zero byte for 10 to 99 (the suffix was always
// formatted into three bytes including a terminator). None for a negative
// index. Its bytes are kept as a little-endian number.
struct plural_suffix {
  uint32_t bytes;
  int32_t length;
};

plural_suffix suffix_of(int32_t plural_index) {
  if (plural_index < 0) return {0, 0};
  if (plural_index < 10) return {0x02u | static_cast<uint32_t>('0' + plural_index) << 8, 2};
  return {0x02u | static_cast<uint32_t>('0' + plural_index / 10) << 8, 3};
}

// A key string hashed as its bytes come, eight at a time: the bytes that do
// not yet make eight wait in `pending`, so that the message's last bytes and
// the plural suffix can follow each other.
struct key_hasher {
  hash_chain chain;           // started from the key string's length
  uint64_t pending = 0;       // little-endian, bytes above `pending_count` zero
  int32_t pending_count = 0;  // 0 to 7

  // Eight bytes: hashed with those pending, and as many left pending.
  void add_word(uint64_t word) {
    const uint64_t joined = pending | word << (8 * pending_count);
    chain.add(static_cast<uint32_t>(joined));
    chain.add(static_cast<uint32_t>(joined >> 32));
    pending = word >> (63 - 8 * pending_count) >> 1;  // none when none was pending
  }

  // `count` bytes, at most eight: the low bytes of `bytes`, whose other
  // bytes are zero.
  void add(uint64_t bytes, int32_t count) {
    if (pending_count + count < 8) {
      pending |= bytes << (8 * pending_count);
      pending_count += count;
      return;
    }
    add_word(bytes);
    pending_count += count - 8;
  }

  uint32_t end() {
    uint64_t rest = pending;
    int32_t count = pending_count;
    if (count >= 4) {
      chain.add(static_cast<uint32_t>(rest));
      rest >>= 32;
      count -= 4;
    }
    return hash_end(chain.value(), static_cast<uint32_t>(rest), static_cast<uint32_t>(count));
  }
};

// The key of a message without a context and with a plural index below 100,
// when it is short enough that no limit of the buffer can bite, does not end
// in whitespace (the caller leaves that out), and folding leaves it as long
// as it is: no whitespace starts it or follows other whitespace. The key
// string's length, the hash's seed, is then known at the start, so the
// message is folded and hashed in one pass, sixteen bytes at a time. False as
// soon as folding would drop a byte; the caller then builds the key string.
// The folded words are not stored: the load of the next word would often
// wait on the store of the last one whenever the message and the buffer lie
// at addresses the processor takes for alike, and messages that folding
// shortens are rare enough to be folded again.
bool hash_unchanged_length(const unsigned char *text, int32_t length, int32_t plural_index,
                           uint32_t &value) {
  const plural_suffix suffix = suffix_of(plural_index);
  key_hasher hasher{{static_cast<uint32_t>(length + suffix.length)}};
  if (hasher.chain.h == 0) {
    value = 0;  // an empty key string
    return true;
  }

  // Sixteen bytes at a time while sixteen are left.
  byte_vector previous = ~byte_vector{};  // leading whitespace is dropped
  const int32_t whole_blocks = length & ~15;
  int32_t at = 0;
  for (; at != whole_blocks; at += 16) {
    byte_vector v;
    std::memcpy(&v, text + at, sizeof v);
    const byte_vector lanes = whitespace_lanes(v);
    const word_pair dropped = words_of(after_whitespace(lanes, previous));
    if ((dropped.low | dropped.high) != 0) return false;
    previous = lanes;
    const word_pair words = words_of((v & ~lanes) | (lanes & 0x20));
    hasher.add_word(words.low);
    hasher.add_word(words.high);
  }
  // The last 0 to 15 bytes of the message, with zero bytes above them,
  // which are no whitespace.
  const int32_t count = length - at;
  if (count > 0) {
    const uint64_t low = count >= 8 ? read64(text + at) : read_tail(text, at, length);
    const uint64_t high = count > 8 ? read_tail(text, at + 8, length) : 0;
    const auto v = reinterpret_cast<byte_vector>(little_endian_words(low, high));
    const byte_vector lanes = whitespace_lanes(v);
    const word_pair dropped = words_of(after_whitespace(lanes, previous));
    if ((dropped.low | dropped.high) != 0) return false;
    const word_pair words = words_of((v & ~lanes) | (lanes & 0x20));
    if (count >= 8) {
      hasher.add_word(words.low);
      hasher.add(words.high, count - 8);
    } else {
      hasher.add(words.low, count);
    }
  }
  hasher.add(suffix.bytes, suffix.length);
  value = hasher.end();
  return true;
}

}  // namespace

uint32_t superfast_hash(const void *data, uint64_t length, uint32_t seed) {
  if (length == 0 || data == nullptr) return 0;
  const unsigned char *p = static_cast<const unsigned char *>(data);
  const uint32_t h = hash_groups(seed, p, length / 4);
  const uint32_t rest = static_cast<uint32_t>(length % 4);
  p += length - rest;
  const uint32_t tail = rest == 3   ? read16(p) | static_cast<uint32_t>(p[2]) << 16
                        : rest == 2 ? read16(p)
                        : rest == 1 ? p[0]
                                    : 0;
  return hash_end(h, tail, rest);
}

namespace {

// Whitespace at the end, such as the line feed that ends many help texts, is
// left out first: it only shortens the message by itself, and would show
// only after the whole was hashed. Then hashed in one pass if it can be.
bool hash_in_one_pass(const char *message, int32_t message_length, int32_t plural_index,
                      uint32_t &value) {
  const auto *text = reinterpret_cast<const unsigned char *>(message);
  int32_t length = message_length > 0 ? message_length : 0;
  // Most messages end in a byte above 0x20, which is no whitespace.
  while (length > 0 && text[length - 1] <= 0x20 && is_space(text[length - 1])) --length;
  return hash_unchanged_length(text, length, plural_index, value);
}

// The key of a message that has a context, or that folding shortens: the
// key string is built in the buffer and then hashed.
uint32_t key_in_buffer(const char *message, int32_t message_length, const char *context,
                       int32_t context_length, int32_t plural_index) {
  key_buffer key;
  if (context != nullptr) {
    if (!key.append_normalised(context, context_length) || key.full()) return 0;
    key.bytes[key.used++] = 0x01;
  }
  if (!key.append_normalised(message, message_length)) return 0;

  if (plural_index >= 0) {
    if (plural_index >= 100 || key.used > key_buffer_size - 4) return 0;
    const plural_suffix suffix = suffix_of(plural_index);
    for (int32_t k = 0; k < suffix.length; ++k)
      key.bytes[key.used++] = static_cast<unsigned char>(suffix.bytes >> (8 * k));
  }

  uint32_t n = static_cast<uint32_t>(key.used);
  return superfast_hash(key.bytes, n, n);
}

}  // namespace

// Well inside the buffer no limit can bite, so a message that folding leaves
// as long as it is needs no key string built; one that it shortens is folded
// into the buffer after all. Without a context the buffer is not even needed
// for that, and look-ups of such messages, the most, never set it up. A
// message that starts with whitespace is always shortened (or all
// whitespace, which the buffer's way keys alike), and goes there at once,
// as does one that starts with any other byte up to 0x20: a cheaper test,
// and both ways give the same key.
uint32_t key_hash(const char *message, int32_t message_length, const char *context,
                  int32_t context_length, int32_t plural_index) {
  if (message == nullptr) return 0;
  uint32_t value;
  if (context == nullptr && plural_index < 100 && message_length <= key_buffer_size - 4 &&
      (message_length <= 0 || static_cast<unsigned char>(message[0]) > 0x20) &&
      hash_in_one_pass(message, message_length, plural_index, value))
    return value;
  return key_in_buffer(message, message_length, context, context_length, plural_index);
}

}  // namespace syslang
