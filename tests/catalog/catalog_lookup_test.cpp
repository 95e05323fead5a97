// translate and ntranslate against archives written by the test.
#include <climits>

#include "catalog_fixture.h"

namespace catalog_test {
namespace {

// Header entry for a three-form rule: n=1 gives 0; n=22 gives 1 (22%10 is 2, 22%100 is 22); n=112
// gives 2 (112%100 is 12); n=5 and n=0 give 2.
const std::string three_forms =
    "Content-Type: text/plain; charset=UTF-8\n"
    "Plural-Forms: nplurals=3; plural=n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 "
    ": 2;\n";

TEST_F(CatalogTest, TranslateByMessageAndContext) {
  // Built with an explicit length so the embedded NUL survives; the case below checks the
  // translation is not cut at it.
  const std::string with_zero("A\0B", 3);
  const std::string long_text(300, 'L');
  write_archive(dir / "ui.pl.tcf", {{key_of("Open"), "Otwórz"},
                                    {key_of("Open", "menu"), "Otwórz (menu)"},
                                    {key_of("Open", ""), "Otwórz (empty context)"},
                                    {key_of("Zero"), with_zero},
                                    {key_of("Long"), long_text},
                                    {key_of("Empty"), ""}});
  ASSERT_TRUE(load("pl", dir.path()).as_bool());

  // Message and context are trimmed like the keys, and a null, an empty and a named context each
  // reach a different entry; results are compared as JSON so null and strings compare alike.
  const std::vector<std::tuple<std::string, Value, Value>> cases = {
      {"Open", Value(), str("Otwórz")},
      {"  Open \n", Value(), str("Otwórz")},  // normalised like the key
      {"Open", str("menu"), str("Otwórz (menu)")},
      {"Open", str(" menu\t"), str("Otwórz (menu)")},
      {"Open", str(""), str("Otwórz (empty context)")},
      {"Open", str("other"), Value()},
      {"Close", Value(), Value()},
      {"Zero", Value(), str(with_zero)},
      {"Long", Value(), str(long_text)},
      {"Empty", Value(), str("")},
      {"", Value(), Value()},  // the empty message has no key
  };
  for (const auto &[message, context, expected] : cases) {
    EXPECT_EQ(translate(message, context).to_json(), expected.to_json())
        << message << " / " << context.to_json();
  }
}

TEST_F(CatalogTest, PluralFormFollowsTheCatalogRule) {
  write_archive(dir / "ui.pl.tcf", {{0, three_forms},
                                    {key_of("file", {}, 0), "plik"},
                                    {key_of("file", {}, 1), "pliki"},
                                    {key_of("file", {}, 2), "plików"},
                                    {key_of("file", "disk", 2), "plików (dysk)"}});
  ASSERT_TRUE(load("pl", dir.path()).as_bool());

  // The count is read as an integer whatever its kind, then cut to 32 bits.
  const std::vector<std::pair<Value, std::string>> cases = {
      {num(0), "plików"},        {num(1), "plik"},
      {num(2), "pliki"},         {num(5), "plików"},
      {num(22), "pliki"},        {num(112), "plików"},
      {num(4294967297), "plik"}, {Value::number(1.9), "plik"},
      {str("3"), "plików"},      {Value(), "plików"},
  };
  // 4294967297 is 2^32+1 and cuts to 1; 1.9 reads as 1; the string "3" reads as 3 and null as 0,
  // both giving form 2.
  for (const auto &[count, expected] : cases)
    EXPECT_EQ(ntranslate(count, "file", "files").as_string(), expected) << count.to_json();
  // A fourth argument is the context, so count 5 (form 2) finds the key built with context disk.
  EXPECT_EQ(host.call("ntranslate", {num(5), str("file"), str("files"), str("disk")}).as_string(),
            "plików (dysk)");
}

// With a header but no translations the English rule applies: only 1 takes the singular, and 0,
// -1, 2 and 22 take the plural.
TEST_F(CatalogTest, UntranslatedPluralGivesTheTextForTheCount) {
  write_archive(dir / "ui.pl.tcf", {{0, three_forms}});
  ASSERT_TRUE(load("pl", dir.path()).as_bool());
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {1, "file"}, {0, "files"}, {2, "files"}, {-1, "files"}, {22, "files"}};
  for (const auto &[count, expected] : cases)
    EXPECT_EQ(ntranslate(num(count), "file", "files").as_string(), expected) << count;
}

TEST_F(CatalogTest, PluralIndexOutsideTheSuffixRange) {
  // A negative index builds the key without plural suffix; 100 or more no key.
  write_archive(dir / "ui.pl.tcf", {{0, "plural=n;"},
                                    {key_of("file"), "plik (no suffix)"},
                                    {key_of("file", {}, 15), "pliki 10-19"}});
  ASSERT_TRUE(load("pl", dir.path()).as_bool());
  // The header rule plural=n makes the index equal the count, so -3 looks up the key without
  // suffix, the one key_of builds with its default -1.
  EXPECT_EQ(ntranslate(num(-3), "file", "files").as_string(), "plik (no suffix)");
  // Index 12 finds the entry written for index 15, so both indices build the same key.
  EXPECT_EQ(ntranslate(num(12), "file", "files").as_string(), "pliki 10-19");
  // 99 still builds a key but finds nothing, so the plural source text is returned; 100 builds
  // none and gives null.
  EXPECT_EQ(ntranslate(num(99), "file", "files").as_string(), "files");
  EXPECT_TRUE(ntranslate(num(100), "file", "files").is_null());
}

TEST_F(CatalogTest, FirstArchiveWithHeaderDecidesThePluralRule) {
  write_archive(dir / "a.xx.tcf", {});
  write_archive(dir / "b.xx.tcf", {});
  std::vector<std::string> order = listing(dir.path());
  ASSERT_EQ(order.size(), 2u);
  const std::string first = dir / order[1];  // listed last: searched first
  const std::string second = dir / order[0];
  const std::vector<entry> forms = {{key_of("file", {}, 0), "form 0"},
                                    {key_of("file", {}, 1), "form 1"}};

  struct layout {
    std::optional<std::string> first_header, second_header;
    std::string for_two;
  };
  // For count 2: the second archive's plural=0 gives form 0; a first header lacking a rule falls
  // back and gives 1; 2>5 is false, giving 0; no header at all falls back to 1.
  const std::vector<layout> layouts = {
      {std::nullopt, "plural=0;", "form 0"},      // first has no header entry
      {"Language: xx\n", "plural=0;", "form 1"},  // first decides: no rule, fallback
      {"plural=n>5;", "plural=1;", "form 0"},     // first decides with its rule
      {std::nullopt, std::nullopt, "form 1"},     // no header at all
  };
  for (const layout &l : layouts) {
    std::vector<entry> a = forms, b;
    if (l.first_header) a.push_back({0, *l.first_header});
    if (l.second_header) b.push_back({0, *l.second_header});
    write_archive(first, a);
    write_archive(second, b);
    ASSERT_TRUE(load("xx", dir.path()).as_bool());
    EXPECT_EQ(ntranslate(num(2), "file", "files").as_string(), l.for_two)
        << (l.first_header ? *l.first_header : "(none)");
    // Closed so the next load reads the rewritten archives instead of finding xx already loaded.
    close("xx");
  }
}

TEST_F(CatalogTest, ValueOutsideItsFileIsMissing) {
  std::string bytes = sorted_archive({{key_of("Open"), "Öffnen"}, {key_of("Save"), "Sichern"}});
  // The second index entry's value length now reaches past the end.
  const size_t index = bytes.size() - 4 - 32;
  bytes[index + 16 + 12] = char(0x7f);
  write_file(dir / "ui.de.tcf", bytes);
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  uint32_t open_key = key_of("Open"), save_key = key_of("Save");
  // Index entries are sorted by key, so the altered second entry belongs to the larger key.
  std::string broken = open_key < save_key ? "Save" : "Open";
  std::string intact = open_key < save_key ? "Open" : "Save";
  EXPECT_TRUE(translate(broken).is_null());
  EXPECT_FALSE(translate(intact).is_null());
  // The walk skips the broken entry as well.
  EXPECT_EQ(walk().size(), 1u);
}

}  // namespace
}  // namespace catalog_test
