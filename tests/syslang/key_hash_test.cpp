// Translation keys: hash vectors, normalisation and the 4096-byte key buffer.
#include "key_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "key_hash_reference.h"

namespace {

using syslang::key_hash;
using syslang::superfast_hash;

uint32_t hash_of(const std::string &bytes, uint32_t seed) {
  return superfast_hash(bytes.data(), bytes.size(), seed);
}

// The key of an already assembled key string: hashed with its own length.
uint32_t key_of(const std::string &key_string) {
  return hash_of(key_string, static_cast<uint32_t>(key_string.size()));
}

TEST(SuperfastHash, KnownVectors) {
  struct Case {
    std::string bytes;
    uint32_t seed;
    uint32_t expected;
  };
  const Case cases[] = {
      {"abc", 3, 3535673738u},  {"abc", 0, 3843582778u},
      {"\xff", 1, 0u},  // tail byte counts as -1: 1 + (-1) = 0 stays 0
      {"\x7f", 1, 3606367026u}, {"Open file", 9, 1875452210u},
  };
  for (const Case &c : cases)
    EXPECT_EQ(hash_of(c.bytes, c.seed), c.expected) << c.bytes << " seed " << c.seed;
}

TEST(SuperfastHash, NoDataOrNoLengthIsZero) {
  EXPECT_EQ(superfast_hash(nullptr, 5, 7), 0u);
  EXPECT_EQ(superfast_hash("abc", 0, 7), 0u);
}

// Tail bytes count as signed (0xC3 as -61): a high byte in every tail
// position must hash as the independent reference hashes it.
TEST(SuperfastHash, HighTailBytesAreSigned) {
  for (const std::string bytes : {"\xC3", "a\x80", "ab\xC3", "abcd\xFF", "abcdef\x80"})
    EXPECT_EQ(hash_of(bytes, 3), fuzz_ref::superfast_hash(bytes, 3)) << bytes.size();
}

// Unaligned input hashes the same as aligned input.
TEST(SuperfastHash, AlignmentDoesNotMatter) {
  alignas(8) char buffer[64] = {};
  const std::string text = "translation key of some length";
  const uint32_t aligned = hash_of(text, 5);
  for (int shift = 1; shift < 8; ++shift) {
    std::copy(text.begin(), text.end(), buffer + shift);
    EXPECT_EQ(superfast_hash(buffer + shift, text.size(), 5), aligned) << shift;
  }
}

struct KeyCase {
  const char *name;
  std::string message;
  std::optional<std::string> context;
  int32_t plural;
  std::optional<std::string> key_string;  // nullopt: no key (0)
};

uint32_t key_for(const KeyCase &c) {
  return key_hash(c.message.data(), static_cast<int32_t>(c.message.size()),
                  c.context ? c.context->data() : nullptr,
                  c.context ? static_cast<int32_t>(c.context->size()) : 0, c.plural);
}

std::string nonspace(size_t n) {
  std::string s(n, 'x');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(KeyHash, KeyStringsAndValues) {
  using namespace std::string_literals;
  const KeyCase cases[] = {
      {"whitespace folded", "  Open\t\tfile \n", std::nullopt, -1, "Open file"},
      {"context and plural 1", "Open  file", "menu"s, 1,
       "menu\x01Open file\x02"
       "1"},
      {"plural 0", "Open file", std::nullopt, 0,
       "Open file\x02"
       "0"},
      {"plural 12 keeps tens digit", "Open file", std::nullopt, 12,
       "Open file\x02"
       "1\0"s},
      {"plural 19 shares key of 12", "Open file", std::nullopt, 19,
       "Open file\x02"
       "1\0"s},
      {"plural 99", "Open file", std::nullopt, 99,
       "Open file\x02"
       "9\0"s},
      {"plural 100", "Open file", std::nullopt, 100, std::nullopt},
      {"negative plural is none", "Open file", std::nullopt, -5, "Open file"},
      {"empty message", "", std::nullopt, -1, ""},
      {"empty message, empty context", "", ""s, -1, "\x01"},
      {"blank message after context", "   ", "x"s, -1, "x\x01"},
      {"context normalised", " \r a \v b\f ", " c\td "s, -1,
       "c d\x01"
       "a b"},
      {"zero byte is ordinary", "a\0b"s, std::nullopt, -1, "a\0b"s},
      {"high bytes are ordinary", "\xa0\x85 x", std::nullopt, -1, "\xa0\x85 x"},
      {"full buffer", nonspace(4096), std::nullopt, -1, nonspace(4096)},
      {"space after full buffer", nonspace(4096) + " ", std::nullopt, -1, std::nullopt},
      {"trailing space fills then drops", nonspace(4095) + " ", std::nullopt, -1, nonspace(4095)},
      {"plural at 4092", nonspace(4092), std::nullopt, 1,
       nonspace(4092) + "\x02"
                        "1"},
      {"plural at 4093", nonspace(4093), std::nullopt, 1, std::nullopt},
      {"context fills buffer", "", nonspace(4096), -1, std::nullopt},
      {"context 4095 leaves room for separator", "", nonspace(4095), -1, nonspace(4095) + "\x01"},
      {"context 4094, message 1", "m", nonspace(4094), -1, nonspace(4094) + "\x01m"},
      {"context 4094, message 2", "mn", nonspace(4094), -1, std::nullopt},
      {"space run takes one byte", nonspace(4000) + std::string(200, ' '), std::nullopt, -1,
       nonspace(4000)},
  };
  for (const KeyCase &c : cases) {
    const uint32_t expected = c.key_string ? key_of(*c.key_string) : 0u;
    EXPECT_EQ(key_for(c), expected) << c.name;
  }
}

// key_hash of a message, after a context or none, must give the key of the
// plain byte-by-byte rules.
void expect_reference_key(const std::string &message, const std::optional<std::string> &context,
                          int32_t plural) {
  const uint32_t got = key_hash(message.data(), static_cast<int32_t>(message.size()),
                                context ? context->data() : nullptr,
                                context ? static_cast<int32_t>(context->size()) : 0, plural);
  EXPECT_EQ(got, fuzz_ref::key(message, context, plural))
      << (context ? context->size() : 0) << " \"" << message.substr(0, 40) << "\" ("
      << message.size() << ") plural " << plural;
}

// Texts are folded sixteen bytes at a time, and hashed in one pass where
// folding leaves them as long as they are. Every kind of whitespace, and bytes that differ from one
// only in the top bit or lie next to its range, at every position of a word and of a text that
// starts at every alignment, and runs across word ends, must give the key of
// the plain byte-by-byte rules.
TEST(KeyHash, WordAtATimeFoldingMatchesTheByteRules) {
  using namespace std::string_literals;
  const std::string odd_bytes = " \t\n\v\f\r\x08\x0e\x1f\x21\xa0\x89\x8d\x00\x01"s;
  const std::string base = "Could not open the file: permission denied, try again";
  std::vector<std::string> texts;
  for (char b : odd_bytes)
    for (size_t at = 0; at < 24; ++at) {
      std::string t = base.substr(0, 24);
      t[at] = b;
      texts.push_back(t);
      t[(at + 1) % 24] = b;  // a run of two, crossing a word end once in eight
      texts.push_back(t);
    }
  for (size_t run = 1; run <= 17; ++run)
    for (size_t at : {0u, 5u, 7u, 8u, 15u}) {
      texts.push_back(base.substr(0, at) + std::string(run, ' ') + base.substr(at));
      texts.push_back(base.substr(0, at) + std::string(run, '\n') + base.substr(at));
    }
  // Runs of mixed whitespace that end a few bytes before the text does, in
  // its last whole word or in the shorter word after it.
  for (size_t run = 2; run <= 17; ++run)
    for (size_t tail : {1u, 3u, 9u}) {
      std::string mixed;
      for (size_t k = 0; k < run; ++k) mixed += " \t \n\r\v\f"[k % 7];
      texts.push_back(base.substr(0, 11) + mixed + base.substr(base.size() - tail));
    }
  texts.push_back(base + "\n\n");
  texts.push_back(" " + base + " ");

  alignas(8) char buffer[128];
  for (const std::string &text : texts)
    for (const std::optional<std::string> &context :
         {std::optional<std::string>(), std::optional("menu  bar "s)})
      for (size_t shift = 0; shift < 8; ++shift) {
        std::copy(text.begin(), text.end(), buffer + shift);
        const uint32_t got = key_hash(buffer + shift, static_cast<int32_t>(text.size()),
                                      context ? context->data() : nullptr,
                                      context ? static_cast<int32_t>(context->size()) : 0, 3);
        EXPECT_EQ(got, fuzz_ref::key(text, context, 3)) << '"' << text << "\" shift " << shift;
      }
}

// Without a context, a message that folding leaves as long as it is gets
// hashed as it is read, its last bytes together with the plural suffix.
// Every length of message and of suffix, whitespace kept, replaced, or
// dropped at either end or in a run, and the longest such message, must give
// the key of the plain byte-by-byte rules.
TEST(KeyHash, MessagesHashedWithoutAKeyString) {
  const std::string base = "Could not\topen the file:\npermission denied";
  std::vector<std::string> texts;
  for (size_t length = 0; length <= 24; ++length) {
    const std::string t = base.substr(0, length);
    texts.insert(texts.end(), {t, t + " ", "\n" + t, t + "\t\tx", t + "\xff\x80"});
  }
  for (size_t length : {4091u, 4092u, 4093u}) texts.push_back(nonspace(length));
  for (const std::string &text : texts)
    for (int32_t plural : {-1, 0, 9, 10, 99}) expect_reference_key(text, std::nullopt, plural);
}

// Without a context, words holding only plain spaces skip the whitespace
// classification that words with a lower byte go through. A space next to a
// lower byte or to a byte just above 0x20, in either order, at every position
// and so across every word end, must give the key of the plain byte rules.
TEST(KeyHash, PlainWordsNextToOtherBytes) {
  using namespace std::string_literals;
  const std::string others = "\t\n\v\f\r\x08\x0e\x1f\x21\x00\xa0"s;
  const std::string base = "Open the file: permission denied";
  std::vector<std::string> texts;
  for (char b : others)
    for (size_t at = 0; at + 1 < base.size(); ++at) {
      std::string t = base;
      t[at] = b;
      t[at + 1] = ' ';
      texts.push_back(t);
      std::swap(t[at], t[at + 1]);
      texts.push_back(t);
    }
  for (const std::string &text : texts)
    for (int32_t plural : {-1, 12}) expect_reference_key(text, std::nullopt, plural);
}

// After a context, a message that folding leaves as long as it is gets
// hashed as it is read too, joined to the context and separator at any byte
// position. Contexts of every length up to two words, messages of every
// length, changed by folding or not, every suffix length, and the longest
// messages that still fit behind a long context, must give the key of the
// plain byte rules.
TEST(KeyHash, MessagesAfterAContextHashedWithoutAKeyString) {
  const std::string base = "Could not\topen the file:\npermission denied";
  std::vector<std::pair<std::string, std::string>> keys;  // context, message
  for (size_t context_length = 0; context_length <= 16; ++context_length)
    for (size_t length = 0; length <= 20; ++length) {
      const std::string context = nonspace(context_length);
      const std::string t = base.substr(0, length);
      for (const std::string &message : {t, t + " ", "\n" + t, t + "\t\tx"})
        keys.emplace_back(context, message);
    }
  for (size_t context_length : {4000u, 4089u, 4090u}) {
    const size_t room = 4092 - context_length - 1;  // for a message before a suffix
    for (size_t length : {room - 1, room, room + 1})
      keys.emplace_back(nonspace(context_length), nonspace(length));
  }
  for (const auto &[context, message] : keys)
    for (int32_t plural : {-1, 0, 10}) expect_reference_key(message, context, plural);
}

// A text that comes within sixteen bytes of the end of the key buffer is
// folded byte by byte, one that stays further off sixteen bytes at a time.
// Texts that folding shortens, on either side of that line, after contexts
// that fill the buffer a little or not at all, must give the key of the plain
// byte rules.
TEST(KeyHash, FoldingNearTheEndOfTheBuffer) {
  using namespace std::string_literals;
  for (size_t length : {4075u, 4079u, 4080u, 4081u, 4095u}) {
    std::string leading(1, ' '), run = nonspace(length - 4), trailing = nonspace(length - 1);
    leading += nonspace(length - 1);
    run += "\t\t x";
    trailing += '\n';
    for (const std::string &text : {leading, run, trailing})
      for (const std::optional<std::string> &context :
           {std::optional<std::string>(), std::optional(""s), std::optional("ab  c"s)})
        expect_reference_key(text, context, -1);
  }
}

TEST(KeyHash, PublishedKeys) {
  struct Case {
    KeyCase key;
    uint32_t expected;
  };
  const Case cases[] = {
      {{"normalised", "  Open\t\tfile \n", std::nullopt, -1, {}}, 1875452210u},
      {{"context, plural 1", "Open  file", std::string("menu"), 1, {}}, 209010051u},
      {{"plural 12", "Open file", std::nullopt, 12, {}}, 2633371982u},
      {{"plural 0", "Open file", std::nullopt, 0, {}}, 2851294494u},
      {{"plural -5", "Open file", std::nullopt, -5, {}}, 1875452210u},
      {{"empty context", "", std::string(), -1, {}}, 2658579249u},
  };
  for (const Case &c : cases) EXPECT_EQ(key_for(c.key), c.expected) << c.key.name;
}

TEST(KeyHash, NoMessageOrNegativeLengths) {
  EXPECT_EQ(key_hash(nullptr, 3, "ctx", 3, -1), 0u);
  // A length of zero or less is an empty part; the context still adds its separator.
  EXPECT_EQ(key_hash("abc", -4, nullptr, 0, -1), 0u);
  EXPECT_EQ(key_hash("abc", -4, "ctx", -1, -1), key_of("\x01"));
}

}  // namespace
