// Loading, switching and closing catalogs, and which files a tag picks up.
#include <sys/resource.h>
#include <sys/stat.h>

#include "catalog_fixture.h"

namespace catalog_test {
namespace {

// One archive per language translating "Open" into the given text.
void write_language(const scratch_dir &d, const std::string &tag, const std::string &text) {
  // Writes ui.<tag>.tcf in the scratch directory with that one entry.
  write_archive(d / ("ui." + tag + ".tcf"), {{key_of("Open"), text}});
}

// With nothing loaded, lookups give null rather than the source text and the walk sees nothing.
TEST_F(CatalogTest, NothingLoaded) {
  EXPECT_TRUE(translate("Open").is_null());
  EXPECT_TRUE(ntranslate(num(2), "file", "files").is_null());
  EXPECT_TRUE(walk().empty());
  EXPECT_FALSE(host.call("load_catalog").as_bool());  // "en" without a directory
  EXPECT_FALSE(change("de").as_bool());
  // Closing a tag that was never loaded still reports true.
  EXPECT_TRUE(close("de").as_bool());
}

// Each call passes a wrong argument kind and must give null, not false; the bad close_catalog call
// must leave de loaded.
TEST_F(CatalogTest, WrongArgumentKindsGiveNull) {
  const std::vector<std::pair<std::string, std::vector<Value>>> calls = {
      {"load_catalog", {num(1)}},
      {"load_catalog", {str("de"), num(5)}},
      {"change_catalog", {Value::boolean(true)}},
      {"close_catalog", {num(1)}},
      {"translate", {}},
      {"translate", {num(1)}},
      {"translate", {str("Open"), num(2)}},
      {"ntranslate", {num(1), num(2), str("files")}},
      {"ntranslate", {num(1), str("file")}},
      {"ntranslate", {num(1), str("file"), str("files"), Value::number(1.5)}},
  };
  write_language(dir, "de", "Öffnen");
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  for (const auto &[name, args] : calls) {
    Value result = host.call(name, args);
    EXPECT_TRUE(result.is_null()) << name << " gave " << result.to_json();
  }
  EXPECT_EQ(translate("Open").as_string(), "Öffnen");  // the bad close changed nothing
}

TEST_F(CatalogTest, ActiveCatalogFollowsLoadsChangesAndCloses) {
  write_language(dir, "de", "Öffnen");
  write_language(dir, "fr", "Ouvrir");
  write_language(dir, "en", "Open up");

  EXPECT_TRUE(load("de", dir.path()).as_bool());  // none was active: de is
  EXPECT_EQ(translate("Open").as_string(), "Öffnen");
  EXPECT_TRUE(load("fr", dir.path()).as_bool());  // de stays active
  EXPECT_EQ(translate("Open").as_string(), "Öffnen");
  EXPECT_TRUE(change("fr").as_bool());
  EXPECT_EQ(translate("Open").as_string(), "Ouvrir");
  // Changing to a tag never loaded fails and keeps fr active.
  EXPECT_FALSE(change("it").as_bool());
  EXPECT_EQ(translate("Open").as_string(), "Ouvrir");
  EXPECT_TRUE(load("de").as_bool());  // loaded already: activated, no directory needed
  EXPECT_EQ(translate("Open").as_string(), "Öffnen");

  EXPECT_TRUE(close("fr").as_bool());  // not the active one
  EXPECT_EQ(translate("Open").as_string(), "Öffnen");
  // A closed tag can no longer be changed to.
  EXPECT_FALSE(change("fr").as_bool());
  EXPECT_TRUE(close("de").as_bool());
  EXPECT_TRUE(translate("Open").is_null());
  EXPECT_TRUE(walk().empty());

  EXPECT_TRUE(load("en", dir.path()).as_bool());
  EXPECT_TRUE(load("fr", dir.path()).as_bool());
  // The first catalog loaded while none is active becomes active; loading fr after it does not
  // switch.
  EXPECT_EQ(translate("Open").as_string(), "Open up");
  EXPECT_TRUE(change("fr").as_bool());
  EXPECT_TRUE(host.call("load_catalog").as_bool());  // no tag means "en"
  EXPECT_EQ(translate("Open").as_string(), "Open up");
  // Without a tag close_catalog closes en, the active catalog here.
  EXPECT_TRUE(host.call("close_catalog").as_bool());
  // Closing the active en leaves none active even though fr is still loaded.
  EXPECT_TRUE(translate("Open").is_null());
}

TEST_F(CatalogTest, CatalogWithoutArchivesIsKeptAndNotReadAgain) {
  write_language(dir, "de", "Öffnen");
  EXPECT_FALSE(load("it", dir.path()).as_bool());  // nothing for it, but kept and active
  EXPECT_TRUE(change("it").as_bool());
  EXPECT_TRUE(translate("Open").is_null());
  EXPECT_TRUE(load("de", dir.path()).as_bool());  // it stays active
  EXPECT_TRUE(translate("Open").is_null());

  write_language(dir, "it", "Apri");
  EXPECT_TRUE(load("it", dir.path()).as_bool());  // found loaded: the directory is not read
  EXPECT_TRUE(translate("Open").is_null());
  // Only closing forgets the empty catalog, so the next load reads the directory again.
  close("it");
  EXPECT_TRUE(load("it", dir.path()).as_bool());
  EXPECT_TRUE(change("it").as_bool());
  EXPECT_EQ(translate("Open").as_string(), "Apri");

  // A missing directory fails without making a catalog, unlike the empty directory above.
  EXPECT_FALSE(load("pt", dir.path() + "/missing").as_bool());
  EXPECT_FALSE(change("pt").as_bool());  // no directory, no catalog
}

// Files whose names only resemble the tag, a directory, a fifo, and files too short or with a bad
// trailer are skipped without failing the load.
TEST_F(CatalogTest, OnlyArchivesOfTheTagThatOpenAreUsed) {
  write_language(dir, "de", "Öffnen");
  write_archive(dir / "ui.de.tcf.bak", {{key_of("Open"), "backup"}});
  write_archive(dir / "ui.dex.tcf", {{key_of("Open"), "other tag"}});
  write_archive(dir / ".de.tcf", {{key_of("Close"), "Schließen"}});  // the wildcard may be empty
  write_file(dir / "short.de.tcf", "ab");
  write_file(dir / "bad-trailer.de.tcf", std::string("\0\0\0\x7f", 4));
  mkdir((dir / "sub.de.tcf").c_str(), 0755);
  ASSERT_EQ(mkfifo((dir / "fifo.de.tcf").c_str(), 0600), 0);  // opening it must not wait

  EXPECT_TRUE(load("de", dir.path()).as_bool());
  EXPECT_EQ(translate("Open").as_string(), "Öffnen");
  EXPECT_EQ(translate("Close").as_string(), "Schließen");
  // Two entries: one from ui.de.tcf and one from .de.tcf.
  EXPECT_EQ(walk().size(), 2u);
}

// A process may load many more archives than it may hold descriptors, and
// loaded archives leave it every descriptor it had.
TEST_F(CatalogTest, LoadedArchivesHoldNoDescriptors) {
  constexpr int archives = 200;
  // 200 archives cannot all stay open under a limit of 64 descriptors.
  constexpr rlim_t limit = 64;
  for (int i = 0; i < archives; ++i) {
    const std::string n = std::to_string(i);
    write_archive(dir / ("part" + n + ".de.tcf"), {{key_of("Message " + n), "Nachricht " + n}});
  }
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const size_t before = open_descriptors();
  // Keeps a little headroom so the load itself may open files.
  ASSERT_LT(before + 4, limit) << "the test needs a few descriptors below the limit";
  rlimit low = saved;
  low.rlim_cur = limit;
  // Only the soft limit is lowered, and it is restored before any expectation runs so a failure
  // cannot leave it low.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool loaded = load("de", dir.path()).as_bool();
  const size_t after = open_descriptors();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_TRUE(loaded);
  // Same count as before: no archive keeps a descriptor once loaded.
  EXPECT_EQ(after, before);
  EXPECT_EQ(walk().size(), size_t(archives));
  for (int i = 0; i < archives; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(translate("Message " + n).as_string(), "Nachricht " + n);
  }
}

TEST_F(CatalogTest, ArchiveListedLastWins) {
  write_archive(dir / "a.de.tcf", {});
  write_archive(dir / "b.de.tcf", {});
  std::vector<std::string> order = listing(dir.path());
  ASSERT_EQ(order.size(), 2u);
  // Contents follow the listing, whatever order the file system keeps.
  write_archive(dir / order[1],
                {{key_of("Open"), "last listed"}, {key_of("file", {}, 1), "last listed plural"}});
  write_archive(dir / order[0],
                {{key_of("Open"), "first listed"}, {key_of("file", {}, 1), "first listed plural"}});

  ASSERT_TRUE(load("de", dir.path()).as_bool());
  EXPECT_EQ(translate("Open").as_string(), "last listed");
  // The plural lookup also takes the last listed archive's entry.
  EXPECT_EQ(ntranslate(num(2), "file", "files").as_string(), "last listed plural");
  std::vector<std::pair<uint64_t, std::string>> expected_first = {
      {key_of("Open"), "last listed"}, {key_of("file", {}, 1), "last listed plural"}};
  std::sort(expected_first.begin(), expected_first.end());
  std::vector<std::pair<uint64_t, std::string>> seen = walk();
  // Both archives report both keys, duplicates included: 2 times 2 entries.
  ASSERT_EQ(seen.size(), 4u);
  // The last listed archive is walked first, its entries in key order.
  EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 2), expected_first);
}

}  // namespace
}  // namespace catalog_test
