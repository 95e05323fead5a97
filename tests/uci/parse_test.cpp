// Package file contents and what they load as.
#include "uci_fixture.h"

#include <regex>
#include <set>

namespace {

// Each file is loaded twice: with UCI_FLAG_STRICT, as a new context has
// it, and without, as psectl loads. strict is the result with the flag
// (nullptr: the load fails with UCI_ERR_PARSE); lenient the result without
// it when that differs.
struct parse_case {
  // Label for the case: PrintTo prints it and the instantiation turns it into the test name. The
  // names must still differ once punctuation becomes underscores, because GoogleTest rejects
  // duplicate parameter names.
  const char *what;
  // A std::string, not a C string, so that embedded NUL bytes survive: the "NUL byte" case passes
  // an explicit length of 35 to keep the byte and the text after it.
  std::string text;
  // In render() form, so "" means the file loaded but has no sections, which is different from
  // nullptr.
  const char *strict;
  // nullptr when lenient loading gives the same text as strict; LoadsLenient then compares against
  // strict instead.
  const char *lenient;
};

// Each row runs through both LoadsStrict and LoadsLenient, so every row needs either strict or
// lenient to be non-null.
const parse_case cases[] = {
    {"empty file", "", "", nullptr},
    {"only comments and blanks", "# network\n\n   \n\t# more\n", "", nullptr},
    {"named and anonymous sections, order kept",
     "config interface 'lan'\n\toption proto 'static'\n\toption ipaddr '192.168.1.1'\n\n"
     "config sandrel\n\toption port0 '1'\n"
     "config interface wan\n\toption proto dhcp\n",
     "interface lan{proto=static;ipaddr=192.168.1.1;}\n"
     "sandrel ?{port0=1;}\n"
     "interface wan{proto=dhcp;}\n",
     nullptr},
    {"quoting: bare, single, double, escapes, joined pieces",
     "config t s\n"
     "option a 'it''s'\n"
     "option b \"say \\\"hi\\\" \\\\ \\x\"\n"
     "option c pre'mid dle'\"post\"\n"
     "option d '\"#;'\n"
     "option e \"two\nlines\"\n"
     "option f \"joined \\\nline\"\n",
     "t s{a=its;b=say \"hi\" \\ x;c=premid dlepost;d=\"#;;e=two\nlines;f=joined line;}\n", nullptr},
    {"comments and semicolons end statements",
     "config t s # trailing\noption a 1#comment\n; ;option b 2; option c '3'  # x\n"
     "config t u; option d 4",
     "t s{a=1;b=2;c=3;}\nt u{d=4;}\n", nullptr},
    {"CRLF line ends", "config t s\r\n\toption a b\r\n", "t s{a=b;}\n", nullptr},
    {"section types with dashes", "config wifi-iface w0\n\toption mode ap\n",
     "wifi-iface w0{mode=ap;}\n", nullptr},
    {"later option replaces, list adds, conversions",
     "config t s\n"
     "option a 1\noption a 2\n"
     "list l x\nlist l y\n"
     "option m one\nlist m two\n"
     "list n x\noption n single\n",
     "t s{a=2;l=[x,y];m=[one,two];n=single;}\n", nullptr},
    {"options without a value or with an empty one are dropped",
     "config t s\noption a\noption b ''\noption c \"\"\noption d 1\noption d ''\nlist e ''\n"
     "option f 'kept'\n",
     "t s{f=kept;}\n", nullptr},
    {"a section named again continues",
     "config t s\noption a 1\nconfig t u\nconfig t s\noption b 2\n", "t s{a=1;b=2;}\nt u{}\n",
     nullptr},
    {"empty section name is anonymous", "config t ''\noption a 1\n", "t ?{a=1;}\n", nullptr},
    {"no trailing newline", "config t s\noption a 'b'", "t s{a=b;}\n", nullptr},
    {"one-letter keywords and package", "package pkg\nc t s\no a 1\nl b x\nlist b y\n",
     "t s{a=1;b=[x,y];}\n", nullptr},

    // A bad line is skipped; the options after it go to the section before it.
    {"unknown keyword", "config t s\nsection u\noption a 1\n", nullptr, "t s{a=1;}\n"},
    {"keyword case matters", "Config t s\noption a 1\n", nullptr, ""},
    {"option before any section", "option a 1\nconfig t s\n", nullptr, "t s{}\n"},
    {"option after package", "config t s\npackage pkg\noption a 1\n", nullptr, "t s{}\n"},
    {"config without type", "config t s\nconfig\noption a 1\n", nullptr, "t s{a=1;}\n"},
    {"config with empty type", "config t s\nconfig ''\noption a 1\n", nullptr, "t s{a=1;}\n"},
    {"section name with dash", "config t s\noption a 1\nconfig t my-sec\noption b 2\n", nullptr,
     "t s{a=1;b=2;}\n"},
    {"type with a blank", "config 'a b' s\noption a 1\nconfig t u\n", nullptr, "t u{}\n"},
    {"option name with dash", "config t s\noption po-rt 1\noption b 2\n", nullptr, "t s{b=2;}\n"},
    {"option name with dot", "config t s\nlist a.b 1\n", nullptr, "t s{}\n"},
    {"option without name", "config t s\noption\noption b 2\n", nullptr, "t s{b=2;}\n"},
    {"rest of a bad line is dropped", "config t s\noption a 1; bogus; option b 2\noption c 3\n",
     nullptr, "t s{a=1;c=3;}\n"},
    {"unterminated single quote", "config t s\noption a 'open\n", nullptr, "t s{}\n"},
    {"unterminated double quote", "config t s\noption a \"open\n\n", nullptr, "t s{}\n"},
    {"backslash at the end inside quotes", "config t s\noption a \"x\\", nullptr, "t s{}\n"},
    {"NUL byte", std::string("config t s\noption a b\0c\noption d 1\n", 35), nullptr,
     "t s{d=1;}\n"},
    // Only strict mode minds extra words and a section given another type.
    {"too many words after config", "config t s extra\noption a 1\n", nullptr, "t s{a=1;}\n"},
    {"too many words after option", "config t s\noption a b c d e\n", nullptr, "t s{a=b;}\n"},
    {"same name, other type", "config t s\noption a 1\noption b 1\nconfig u s\noption b 2\n",
     nullptr, "u s{a=1;b=2;}\n"},
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which then
// show the label and not the raw struct.
void PrintTo(const parse_case &c, std::ostream *os) { *os << c.what; }

class ParseTest : public UciTest, public ::testing::WithParamInterface<parse_case> {};

// Loads with the context as the fixture allocated it, with UCI_FLAG_STRICT set, and checks the
// strict column of the case.
TEST_P(ParseTest, LoadsStrict) {
  const parse_case &c = GetParam();
  // The file is written as "pkg" in the fixture's confdir, which is where uci_load looks the name
  // up.
  write("pkg", c.text);
  uci_package *pkg = nullptr;
  // A null strict column means strict loading must reject the file.
  if (!c.strict) {
    EXPECT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_ERR_PARSE);
    EXPECT_EQ(pkg, nullptr);
    // Nothing was loaded: the fixed file loads under the same name.
    write("pkg", "config t s\n");
    EXPECT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
    return;
  }
  // ASSERT, not EXPECT, so render() is never handed a null package.
  ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
  ASSERT_NE(pkg, nullptr);
  // The comparison covers the whole structure, including the order of sections and options,
  // because render() walks the lists in order.
  EXPECT_EQ(render(pkg), c.strict);
  // The package element takes the name passed to uci_load, which here is also the file name.
  EXPECT_STREQ(pkg->e.name, "pkg");
  EXPECT_EQ(pkg->e.type, UCI_TYPE_PACKAGE);
}

// Loads the same text with only the strict bit cleared, the way psectl loads.
TEST_P(ParseTest, LoadsLenient) {
  const parse_case &c = GetParam();
  write("pkg", c.text);
  // Clears just UCI_FLAG_STRICT and keeps any other flags the context had. The cast is needed
  // because & and ~ on the enum produce an int.
  ctx_->flags = static_cast<uci_flags>(ctx_->flags & ~UCI_FLAG_STRICT);
  uci_package *pkg = nullptr;
  // Every case must load in this mode, including the ones that strict mode rejects.
  ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
  // For example, "empty file" has lenient nullptr, so its expected text is its strict "".
  EXPECT_EQ(render(pkg), c.lenient ? c.lenient : c.strict);
}

// Builds identifier-safe test names; for example, "CRLF line ends" becomes "CRLF_line_ends".
INSTANTIATE_TEST_SUITE_P(Files, ParseTest, ::testing::ValuesIn(cases), [](const auto &info) {
  std::string n = info.param.what;
  // The cast to unsigned char keeps isalnum defined for bytes above 127.
  for (char &ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// The file holds three anonymous "config a" sections and one named one. The first and third
// anonymous sections have identical contents, so name uniqueness cannot come from content alone.
TEST_F(UciTest, AnonymousSectionsGetDistinctGeneratedNames) {
  write("pkg",
        "config a\noption x 1\nconfig named n\nconfig a\noption x 1\nconfig a\noption x 2\n");
  uci_package *pkg = nullptr;
  ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
  std::set<std::string> names;
  uci_element *e;
  uci_foreach_element(&pkg->sections, e) {
    uci_section *s = uci_to_section(e);
    ASSERT_NE(s->e.name, nullptr);
    // Named sections are not checked against the pattern; only anonymous ones must look like cfg
    // plus six hex digits.
    if (s->anonymous) {
      EXPECT_TRUE(std::regex_match(s->e.name, std::regex("cfg[0-9a-f]{6}"))) << s->e.name;
    }
    // The set collapses duplicates, so a size of 4 below proves that all four section names
    // differ.
    names.insert(s->e.name);
    EXPECT_EQ(s->package, pkg);
    EXPECT_EQ(s->e.type, UCI_TYPE_SECTION);
  }
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(names.count("n"), 1u);
  // The position is part of the name: the third section is cfg03....
  EXPECT_EQ(std::string(uci_to_section(uci_list_to_element(pkg->sections.next->next->next))->e.name)
                .substr(0, 5),
            "cfg03");
}

// Checks that skipped lines go to stderr under UCI_FLAG_PERROR and nowhere otherwise.
TEST_F(UciTest, SkippedLinesAreReportedOnlyWhenAsked) {
  write("pkg", "config t s\noption a 1\n\nbogus line\noption 'b c' 2\noption d \"x\"\n");
  // Each round gets a fresh context so the two flag settings cannot affect each other.
  for (bool perror : {false, true}) {
    uci_context *ctx = uci_alloc_context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(uci_set_confdir(ctx, dir_.c_str()), UCI_OK);
    // The flags are overwritten outright, so strict is off in both rounds. That is why the bad
    // lines are skipped instead of failing the load.
    ctx->flags = static_cast<uci_flags>(perror ? UCI_FLAG_PERROR : 0);
    uci_package *pkg = nullptr;
    ::testing::internal::CaptureStderr();
    // Only this load runs while stderr is captured, so err holds exactly what uci_load printed.
    int rc = uci_load(ctx, "pkg", &pkg);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, UCI_OK);
    EXPECT_EQ(render(pkg), "t s{a=1;d=x;}\n");
    EXPECT_EQ(err, perror ? "uci: pkg: line 4: invalid command\n"
                            "uci: pkg: line 5: invalid option name\n"
                          : "");
    // Frees this round's context, and the package it loaded, before the next round allocates a new
    // one.
    uci_free_context(ctx);
  }
}

// Checks that one 1 MiB value and 2000 list statements load without truncation or loss.
TEST_F(UciTest, LongValuesAndManyStatementsLoadWhole) {
  // 1 << 20 gives 1048576 bytes of 'v', all inside a single quoted value.
  std::string big(1 << 20, 'v');
  std::string text = "config t s\noption big '" + big + "'\n";
  for (int i = 0; i < 2000; ++i) text += "list l " + std::to_string(i) + "\n";
  write("pkg", text);
  uci_package *pkg = nullptr;
  ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
  // The file has one section, so the first list node is it.
  uci_section *s = uci_to_section(uci_list_to_element(pkg->sections.next));
  uci_element *e = nullptr;
  // The same e is reused for the second lookup below.
  ASSERT_EQ(uci_lookup_next(ctx_, &e, &s->options, "big"), UCI_OK);
  EXPECT_EQ(std::string(uci_to_option(e)->v.string), big);
  ASSERT_EQ(uci_lookup_next(ctx_, &e, &s->options, "l"), UCI_OK);
  int n = 0;
  uci_element *item;
  // Items must come back in file order: the n-th item must be the text of n, from "0" to "1999".
  uci_foreach_element(&uci_to_option(e)->v.list, item) {
    EXPECT_EQ(item->name, std::to_string(n));
    EXPECT_EQ(item->type, UCI_TYPE_ITEM);
    ++n;
  }
  EXPECT_EQ(n, 2000);
}

}  // namespace
