// Language tags: kept whole whatever their length, matched only against their
// own archives, and directory entries whose path would not fit are skipped.
#include "catalog_fixture.h"

namespace catalog_test {
namespace {

TEST_F(CatalogTest, LongTagFindsReloadsAndClosesItsOwnCatalog) {
  for (const std::string tag : {"sr-Latn", "ca-valen", "zh-Hant-TW", "ca-ES-valencia"}) {
    SCOPED_TRACE(tag);
    write_archive(dir / ("ui." + tag + ".tcf"), {{key_of("Open"), "open in " + tag}});
    const std::string archive = dir / ("ui." + tag + ".tcf");

    ASSERT_TRUE(load(tag, dir.path()).as_bool());
    EXPECT_EQ(translate("Open").as_string(), "open in " + tag);
    EXPECT_EQ(mappings_of(archive), 1u);
    EXPECT_TRUE(load(tag, dir.path()).as_bool());  // found: nothing mapped again
    EXPECT_EQ(mappings_of(archive), 1u);
    EXPECT_TRUE(change(tag).as_bool());
    EXPECT_FALSE(change(tag.substr(0, 5)).as_bool());  // a prefix is another tag

    EXPECT_TRUE(close(tag).as_bool());
    EXPECT_TRUE(translate("Open").is_null());
    EXPECT_FALSE(change(tag).as_bool());
    EXPECT_EQ(mappings_of(archive), 0u);
  }
}

TEST_F(CatalogTest, FiveCharacterTagsAreDistinctFromLongerOnes) {
  write_archive(dir / "ui.sr-La.tcf", {{key_of("Open"), "short"}});
  write_archive(dir / "ui.sr-Latn.tcf", {{key_of("Open"), "long"}});
  ASSERT_TRUE(load("sr-Latn", dir.path()).as_bool());
  ASSERT_TRUE(load("sr-La", dir.path()).as_bool());
  EXPECT_EQ(translate("Open").as_string(), "long");
  EXPECT_TRUE(change("sr-La").as_bool());
  EXPECT_EQ(translate("Open").as_string(), "short");
  close("sr-Latn");
  EXPECT_EQ(translate("Open").as_string(), "short");
}

TEST_F(CatalogTest, TagTooLongForAnyFileNameLoadsNothing) {
  const std::string tag(250, 'x');  // "*.<tag>.tcf" exceeds the longest file name
  EXPECT_FALSE(load(tag, dir.path()).as_bool());
  EXPECT_FALSE(change(tag).as_bool());  // no catalog was made for it
}

TEST_F(CatalogTest, PatternCharactersInTagMatchOnlyThemselves) {
  write_archive(dir / "ui.de.tcf", {{key_of("Open"), "Öffnen"}});
  for (const std::string tag : {"*", "?e", "d?", "[d]e", "[a-z]e", "\\de", "d*"}) {
    EXPECT_FALSE(load(tag, dir.path()).as_bool()) << tag;
    close(tag);
  }
  write_archive(dir / "ui.d*.tcf", {{key_of("Open"), "star"}});
  write_archive(dir / "ui.[d]e.tcf", {{key_of("Open"), "bracket"}});
  EXPECT_TRUE(load("d*", dir.path()).as_bool());
  EXPECT_EQ(walk().size(), 1u);
  EXPECT_EQ(translate("Open").as_string(), "star");
  EXPECT_TRUE(load("[d]e", dir.path()).as_bool());
  EXPECT_TRUE(change("[d]e").as_bool());
  EXPECT_EQ(walk().size(), 1u);
  EXPECT_EQ(translate("Open").as_string(), "bracket");
}

TEST_F(CatalogTest, EntryWhosePathWouldBeCutIsSkipped) {
  // A directory named by a path of 4000 bytes: "a.de.tcf" fits the 4096-byte
  // path buffer, a 207-byte name does not. Cut at 4095 bytes, that long path
  // would name the file "x...x" (94 bytes), which holds other translations.
  std::string long_dir = dir.path();
  while (long_dir.size() + 2 <= 4000) long_dir += "/.";
  if (long_dir.size() < 4000) long_dir += "/";
  ASSERT_EQ(long_dir.size(), 4000u);
  const std::string long_name = std::string(200, 'x') + ".de.tcf";
  const size_t kept = 4095 - long_dir.size() - 1;

  write_archive(dir / "a.de.tcf", {{key_of("Open"), "Öffnen"}});
  write_archive(dir / long_name, {{key_of("Save"), "Sichern"}});
  write_archive(dir / long_name.substr(0, kept), {{key_of("Open"), "wrong file"}});

  EXPECT_TRUE(load("de", long_dir).as_bool());
  EXPECT_EQ(translate("Open").as_string(), "Öffnen");
  EXPECT_TRUE(translate("Save").is_null());
  EXPECT_EQ(walk().size(), 1u);
}

}  // namespace
}  // namespace catalog_test
