/*
 * Table-driven tests for read_po. Each po_case is run as its own parameterised test and compared
 * field by field with the expected_message list, where an empty optional means an absent msgctxt
 * or msgid_plural. The reader keeps headers and untranslated entries for the catalog builder,
 * drops fuzzy and obsolete ones, and records the line each message starts on. Every malformed
 * input must throw an input_error whose text starts with "bad.po:LINE: " and contains the expected
 * fragment.
 */
#include "po_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mktcf {
namespace {

struct expected_message {
  // An empty optional means no msgctxt, which is not the same as an empty one; the empty_context
  // case relies on this.
  std::optional<std::string> context;
  std::string msgid;
  std::optional<std::string> plural;
  std::vector<std::string> translations;
};

struct po_case {
  const char *name;
  std::string po;
  std::vector<expected_message> messages;
};

// A header whose msgstr is empty on the keyword line and continued on the next line.
const std::string header_po =
    "msgid \"\"\nmsgstr \"\"\n\"Plural-Forms: nplurals=2; plural=n != 1;\\n\"\n";

const po_case po_cases[] = {
    {"plain", "msgid \"Open\"\nmsgstr \"Öffnen\"\n", {{{}, "Open", {}, {"Öffnen"}}}},
    {"strings_split_over_lines",
     "msgid \"\"\n\"Hello, \"\n  \"world\"\nmsgstr \"Hallo, \" \n\"Welt\"\n",
     {{{}, "Hello, world", {}, {"Hallo, Welt"}}}},
    {"c_escapes",
     R"(msgid "a\n\t\"\\\x41\101\0z\a\b\f\v\r\'\?")"
     "\nmsgstr \"x\"\n",
     {{{}, std::string("a\n\t\"\\AA\0z\a\b\f\v\r'?", 16), {}, {"x"}}}},
    {"context",
     "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n",
     {{"menu", "Open", {}, {"Öffnen"}}}},
    {"empty_context",
     "msgctxt \"\"\nmsgid \"Open\"\nmsgstr \"Auf\"\n",
     {{"", "Open", {}, {"Auf"}}}},
    {"plural",
     "msgid \"%d file\"\nmsgid_plural \"%d files\"\nmsgstr[0] \"%d plik\"\nmsgstr[1] \"%d pliki\"\n"
     "msgstr[2] \"%d plików\"\n",
     {{{}, "%d file", "%d files", {"%d plik", "%d pliki", "%d plików"}}}},
    {"header_and_untranslated_kept_for_the_builder",
     header_po + "\nmsgid \"Close\"\nmsgstr \"\"\n",
     {{{}, "", {}, {"Plural-Forms: nplurals=2; plural=n != 1;\n"}}, {{}, "Close", {}, {""}}}},
    {"fuzzy_left_out_but_fuzzy_header_kept",
     "#, fuzzy\n" + header_po +
         "\n#, c-format, fuzzy\nmsgid \"a\"\nmsgstr \"A\"\n\nmsgid \"b\"\nmsgstr \"B\"\n",
     {{{}, "", {}, {"Plural-Forms: nplurals=2; plural=n != 1;\n"}}, {{}, "b", {}, {"B"}}}},
    {"obsolete_and_comments_ignored",
     "# translator\n#. extracted\n#: src/a.c:12\n#| msgid \"old\"\nmsgid \"a\"\nmsgstr \"A\"\n\n"
     "#~ msgid \"gone\"\n#~ msgstr \"Weg\"\n",
     {{{}, "a", {}, {"A"}}}},
    {"crlf_lines_and_byte_order_mark",
     "\xEF\xBB\xBFmsgid \"a\"\r\nmsgstr \"A\"\r\n\r\nmsgid \"b\"\r\nmsgstr \"B\"\r\n",
     {{{}, "a", {}, {"A"}}, {{}, "b", {}, {"B"}}}},
    {"messages_without_blank_lines_between",
     "msgid \"a\"\nmsgstr \"A\"\nmsgctxt \"c\"\nmsgid \"b\"\nmsgstr \"B\"\nmsgid \"d\"\nmsgstr "
     "\"D\"",
     {{{}, "a", {}, {"A"}}, {"c", "b", {}, {"B"}}, {{}, "d", {}, {"D"}}}},
};

// Test names carry the case name, not the bytes of the case.
void PrintTo(const po_case &c, std::ostream *os) { *os << c.name; }

class PoReader : public testing::TestWithParam<po_case> {};

TEST_P(PoReader, ReadsMessages) {
  const po_case &c = GetParam();
  std::vector<source_message> got = read_po(c.po, "t.po");
  ASSERT_EQ(got.size(), c.messages.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    // Comparing the optionals also tells an absent context from an empty one.
    EXPECT_EQ(got[i].context, c.messages[i].context);
    EXPECT_EQ(got[i].msgid, c.messages[i].msgid);
    EXPECT_EQ(got[i].msgid_plural, c.messages[i].plural);
    EXPECT_EQ(got[i].translations, c.messages[i].translations);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PoReader, testing::ValuesIn(po_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A message's position is the line of its first keyword, which is the msgctxt line (6) for the
// second message, not its msgid line.
TEST(PoReaderPosition, MessagesRememberTheLineTheyStartOn) {
  auto got = read_po(
      "# c\n\nmsgid \"a\"\nmsgstr \"A\"\n\nmsgctxt \"k\"\nmsgid \"b\"\nmsgstr \"B\"\n", "x.po");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].where.to_string(), "x.po:3");
  EXPECT_EQ(got[1].where.to_string(), "x.po:6");
}

struct error_case {
  std::string po;
  int line;
  const char *fragment;
};

const error_case error_cases[] = {
    {"msgid \"a\nmsgstr \"\"\n", 1, "unterminated string"},
    {"msgid \"a\\\n", 1, "unterminated string"},
    {"msgid \"a\\q\"\nmsgstr \"\"\n", 1, "invalid escape"},
    {"msgid \"\\x100\"\nmsgstr \"\"\n", 1, "hex escape"},
    {"msgid \"\\777\"\nmsgstr \"\"\n", 1, "octal escape"},
    {"msgid \"a\" x\nmsgstr \"\"\n", 1, "after the closing quote"},
    {"msgid a\nmsgstr \"\"\n", 1, "quoted string"},
    {"\"stray\"\n", 1, "without a keyword"},
    {"msgfoo \"a\"\n", 1, "unknown keyword"},
    {"\nmsgstr \"x\"\n", 2, "msgstr without msgid"},
    {"msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n", 3, "second msgstr"},
    {"msgid \"a\"\nmsgid \"b\"\nmsgstr \"\"\n", 2, "without msgstr"},
    {"msgid \"a\"\n\n", 1, "without msgstr"},
    {"msgid \"a\"\nmsgid_plural \"b\"\nmsgstr \"x\"\n", 3, "msgstr[0]"},
    {"msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[1] \"x\"\n", 3, "expected msgstr[0]"},
    {"msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"x\"\nmsgstr[2] \"y\"\n", 4,
     "expected msgstr[1]"},
    {"msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[x] \"x\"\n", 3, "malformed msgstr[N]"},
    {"msgid \"a\"\nmsgstr[0] \"x\"\n", 2, "without msgid_plural"},
    {"msgid \"a\"\nmsgstr \"b\"\nmsgid_plural \"c\"\n", 3, "must follow msgid"},
    {"msgctxt \"a\"\nmsgctxt \"b\"\nmsgid \"c\"\nmsgstr \"\"\n", 2, "msgctxt inside"},
    {"msgid \"a\"\n#, fuzzy\nmsgstr \"b\"\n", 2, "comment inside a message"},
};

TEST(PoReaderErrors, NameFileAndLine) {
  for (const error_case &c : error_cases) {
    SCOPED_TRACE(c.po);
    try {
      read_po(c.po, "bad.po");
      ADD_FAILURE() << "accepted";
    } catch (const input_error &e) {
      std::string text = e.what();
      // The position must begin the message, followed by ": ", before the fragment is searched for
      // anywhere in the text.
      EXPECT_EQ(text.rfind("bad.po:" + std::to_string(c.line) + ": ", 0), 0u) << text;
      EXPECT_NE(text.find(c.fragment), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace mktcf
