/*
 * Checks build_catalog on PO text parsed by read_po: which key/value entries come out, which
 * warnings, and the input_error raised when keys clash. Keys come from syslang::key_hash over the
 * msgid, an optional context and a plural form index, with -1 for the singular key. Each collision
 * case runs twice: once expecting one error that names both places, and once with skipping on,
 * expecting a "left out" warning and every other entry kept. Further tests require sorted entries
 * and archive bytes that do not depend on message order.
 */
#include "catalog_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "archive_writer.h"
#include "key_hash.h"
#include "po_reader.h"

namespace mktcf {
namespace {

using entry_map = std::map<uint32_t, std::string>;

// A missing context passes a null pointer with length 0, while an empty context passes a non-null
// pointer, so the two hash apart (see empty_context_is_not_no_context).
uint32_t key(const std::string &msgid, int form = -1, std::optional<std::string> ctx = {}) {
  return syslang::key_hash(msgid.data(), static_cast<int32_t>(msgid.size()),
                           ctx ? ctx->data() : nullptr, ctx ? static_cast<int32_t>(ctx->size()) : 0,
                           form);
}

// `skip` is build_catalog's second argument; with it true, colliding messages are left out with a
// warning instead of throwing.
build_result build(const std::string &po, bool skip = false) {
  return build_catalog(read_po(po, "t.po"), skip);
}

// A message with three plural forms, so forms 0, 1 and 2 each get a key.
const std::string plural3 =
    "msgid \"%d file\"\nmsgid_plural \"%d files\"\n"
    "msgstr[0] \"%d plik\"\nmsgstr[1] \"%d pliki\"\nmsgstr[2] \"%d plików\"\n";

struct key_case {
  const char *name;
  std::string po;
  entry_map expected;
};

const key_case key_cases[] = {
    // Literal keys pin the argument order handed to key_hash.
    {"known_keys",
     "msgid \"Open file\"\nmsgstr \"A\"\n\nmsgctxt \"menu\"\nmsgid \"Open  file\"\n"
     "msgid_plural \"Open files\"\nmsgstr[0] \"B0\"\nmsgstr[1] \"B1\"\n",
     {{1875452210u, "A"},
      {key("Open file", 0, "menu"), "B0"},
      {209010051u, "B1"},
      {key("Open file", -1, "menu"), "B0"}}},
    {"header_under_key_0", "msgid \"\"\nmsgstr \"plural=n>1;\\n\"\n", {{0u, "plural=n>1;\n"}}},
    {"plural_forms_and_first_form_under_singular_key",
     plural3,
     {{key("%d file", 0), "%d plik"},
      {key("%d file", 1), "%d pliki"},
      {key("%d file", 2), "%d plików"},
      {key("%d file"), "%d plik"}}},
    {"untranslated_left_out",
     "msgid \"a\"\nmsgstr \"\"\n\nmsgid \"b\"\nmsgid_plural \"bs\"\n"
     "msgstr[0] \"\"\nmsgstr[1] \"\"\n",
     {}},
    {"empty_plural_forms_left_out_one_by_one",
     "msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"A0\"\nmsgstr[1] \"\"\nmsgstr[2] \"A2\"\n\n"
     "msgid \"b\"\nmsgid_plural \"bs\"\nmsgstr[0] \"\"\nmsgstr[1] \"B1\"\n",
     {{key("a", 0), "A0"}, {key("a", 2), "A2"}, {key("a"), "A0"}, {key("b", 1), "B1"}}},
    {"empty_context_is_not_no_context",
     "msgid \"x\"\nmsgstr \"plain\"\n\nmsgctxt \"\"\nmsgid \"x\"\nmsgstr \"empty\"\n",
     {{key("x"), "plain"}, {key("x", -1, ""), "empty"}}},
    {"singular_message_wins_over_first_plural_form",
     "msgid \"x\"\nmsgid_plural \"xs\"\nmsgstr[0] \"X0\"\nmsgstr[1] \"X1\"\n\nmsgid \"x\"\nmsgstr "
     "\"single\"\n",
     {{key("x", 0), "X0"}, {key("x", 1), "X1"}, {key("x"), "single"}}},
    {"value_bytes_kept_as_written",
     "msgid \"z\"\nmsgstr \"  a\\0b\\n \"\n",
     {{key("z"), std::string("  a\0b\n ", 7)}}},
};

// This makes gtest print the case name rather than the struct's raw bytes.
void PrintTo(const key_case &c, std::ostream *os) { *os << c.name; }

class CatalogKeys : public testing::TestWithParam<key_case> {};

TEST_P(CatalogKeys, StoresEachTextUnderItsKey) {
  build_result r = build(GetParam().po);
  EXPECT_TRUE(r.warnings.empty());
  entry_map got;
  // Collecting into a map compares contents apart from entry order; the is_sorted check below
  // covers the order.
  for (const archive_entry &e : r.entries) got[e.key] = e.value;
  EXPECT_EQ(got, GetParam().expected);
  EXPECT_TRUE(std::is_sorted(r.entries.begin(), r.entries.end(),
                             [](const auto &a, const auto &b) { return a.key < b.key; }));
}

// The case names become test names, so they must stay valid identifiers, hence the underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CatalogKeys, testing::ValuesIn(key_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The same four messages in three orders must give byte-identical archives.
TEST(CatalogOutput, DoesNotDependOnMessageOrder) {
  std::string a = "msgid \"\"\nmsgstr \"h\"\n", b = "msgid \"b\"\nmsgstr \"B\"\n",
              c = "msgctxt \"k\"\nmsgid \"c\"\nmsgstr \"C\"\n";
  std::string first = archive_bytes(build(a + b + c + plural3).entries);
  EXPECT_EQ(archive_bytes(build(plural3 + c + b + a).entries), first);
  EXPECT_EQ(archive_bytes(build(c + plural3 + a + b).entries), first);
}

struct collision_case {
  const char *name;
  std::string po;
  std::vector<std::string> fragments;
  // For plural_copy_against_other_text the singular "x " and the plural's singular-key copy of "x"
  // are dropped, leaving X0 under form 0, hence 1.
  size_t left_when_skipped = 0;  // entries other than the colliding ones
};

// Each error gives file:line of the later msgid first and the earlier one second, quotes texts
// with \t and \n escapes, and says why they clash: whitespace only, defined twice, or a hash
// collision with the shared key in parentheses.
const collision_case collision_cases[] = {
    {"whitespace_only",
     "msgid \"Open file\"\nmsgstr \"A\"\n\nmsgid \" Open\\tfile\\n\"\nmsgstr \"B\"\n",
     {"t.po:4: message \" Open\\tfile\\n\" has the same key", "as t.po:1: message \"Open file\"",
      "differ only in whitespace"}},
    {"defined_twice",
     "msgid \"a\"\nmsgstr \"A\"\nmsgid \"a\"\nmsgstr \"B\"\n",
     {"t.po:3", "t.po:1", "defined twice"}},
    {"context_whitespace",
     "msgctxt \"m  x\"\nmsgid \"a\"\nmsgstr \"A\"\nmsgctxt \"m x\"\nmsgid \"a\"\nmsgstr \"B\"\n",
     {"t.po:4: context \"m x\" message \"a\"", "t.po:1", "whitespace"}},
    // Found by search: two unrelated texts with one 32-bit key.
    {"hash_collision",
     "msgid \"msg2012\"\nmsgstr \"A\"\nmsgid \"msg3000\"\nmsgstr \"B\"\n",
     {"t.po:3: message \"msg3000\"", "t.po:1: message \"msg2012\"", "(2651660795)",
      "keys collide"}},
    {"plural_copy_against_other_text",
     "msgid \"x \"\nmsgstr \"single\"\n\nmsgid \"x\"\nmsgid_plural \"xs\"\nmsgstr[0] \"X0\"\n",
     {"t.po:4", "t.po:1", "whitespace"},
     1},
    {"two_headers",
     "msgid \"\"\nmsgstr \"a\"\n\nmsgid \"\"\nmsgstr \"b\"\n",
     {"t.po:4", "t.po:1", "(0)"}},
};

void PrintTo(const collision_case &c, std::ostream *os) { *os << c.name; }

class CatalogCollisions : public testing::TestWithParam<collision_case> {};

TEST_P(CatalogCollisions, AreErrorsNamingBothPlaces) {
  try {
    // Any throw other than input_error fails the test, and so does a normal return.
    build(GetParam().po);
    ADD_FAILURE() << "accepted";
  } catch (const input_error &e) {
    for (const std::string &f : GetParam().fragments)
      EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
  }
}

TEST_P(CatalogCollisions, AreLeftOutWhenAskedTo) {
  // The appended "kept" message checks that skipping drops only the colliding entries, with one
  // warning even when a clash spans several keys.
  build_result r = build(GetParam().po + "\nmsgid \"kept\"\nmsgstr \"K\"\n", true);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("left out"), std::string::npos);
  EXPECT_EQ(r.entries.size(), GetParam().left_when_skipped + 1);
  EXPECT_TRUE(std::any_of(r.entries.begin(), r.entries.end(),
                          [](const auto &e) { return e.value == "K"; }));
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogCollisions, testing::ValuesIn(collision_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CatalogCollisions, AllCollisionsAreReportedAtOnce) {
  try {
    build(
        "msgid \"a\"\nmsgstr \"A\"\nmsgid \"a \"\nmsgstr \"B\"\nmsgid \"b\"\nmsgstr \"A\"\nmsgid "
        "\" b\"\nmsgstr \"B\"\n");
    ADD_FAILURE() << "accepted";
  } catch (const input_error &e) {
    std::string text = e.what();
    EXPECT_NE(text.find("t.po:3"), std::string::npos) << text;
    EXPECT_NE(text.find("t.po:7"), std::string::npos) << text;
  }
}

TEST(CatalogCollisions, PluralFormsTenToNineteenShareOneKey) {
  std::string po = "msgid \"a\"\nmsgid_plural \"as\"\n";
  for (int i = 0; i < 12; ++i)
    po += "msgstr[" + std::to_string(i) + "] \"f" + std::to_string(i) + "\"\n";
  try {
    build(po);
    ADD_FAILURE() << "accepted";
  } catch (const input_error &e) {
    EXPECT_NE(
        std::string(e.what()).find("t.po:1: message \"a\": form 10 and form 11 share one key"),
        std::string::npos)
        << e.what();
  }
}

// A msgid of only whitespace and one of 4097 bytes each get a warning and no entry; only "ok" is
// stored.
TEST(CatalogUnkeyable, MessagesWithoutKeyAreLeftOutWithAWarning) {
  std::string long_text(4097, 'x');
  std::string po = "msgid \" \\n\"\nmsgstr \"blank\"\n\nmsgid \"" + long_text +
                   "\"\nmsgstr \"long\"\n\n"
                   "msgid \"ok\"\nmsgstr \"fine\"\n";
  build_result r = build(po);
  EXPECT_EQ(r.warnings.size(), 2u);
  for (const std::string &w : r.warnings)
    EXPECT_NE(w.find("no key can be built"), std::string::npos) << w;
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].key, key("ok"));
}

}  // namespace
}  // namespace mktcf
