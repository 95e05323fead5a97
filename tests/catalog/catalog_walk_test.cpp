// get_translations: which function it calls, in which order, and what a
// callback may do to the registry while the walk runs.
#include "catalog_fixture.h"

namespace catalog_test {
namespace {

using interp::Host;
using args_t = std::span<const Value>;

// Adds a helper writing two de archives whose entries the walk is expected to report in archive
// order, then key order.
class CatalogWalk : public CatalogTest {
 protected:
  // Two archives of "de"; returns their entries in the order of the walk.
  std::vector<std::pair<uint64_t, std::string>> write_two_archives() {
    write_archive(dir / "a.de.tcf", {});
    write_archive(dir / "b.de.tcf", {});
    std::vector<std::string> order = listing(dir.path());
    std::vector<std::pair<uint64_t, std::string>> expected;
    // Counts down from the last listed name, since the archive listed last is walked first.
    for (size_t i = order.size(); i-- > 0;) {  // listed last: walked first
      // Key 0 is the header entry; Open with and without context are distinct keys.
      std::vector<entry> entries = {{0, "header of " + order[i]},
                                    {key_of("Open"), "Öffnen in " + order[i]},
                                    {key_of("Save"), "Sichern in " + order[i]},
                                    {key_of("Open", "menu"), "Menü in " + order[i]}};
      write_archive(dir / order[i], entries);
      // Sorted as the archive stores them, which is the order the walk reports within one archive.
      std::sort(entries.begin(), entries.end(),
                [](const entry &a, const entry &b) { return a.key < b.key; });
      for (const entry &e : entries) expected.emplace_back(e.key, e.value);
    }
    return expected;
  }
};

TEST_F(CatalogWalk, EveryEntryOfEveryArchiveInOrder) {
  auto expected = write_two_archives();
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  EXPECT_EQ(walk(), expected);
  EXPECT_EQ(expected.front().first, 0u);  // the header comes first
}

TEST_F(CatalogWalk, CallsItsFirstArgumentOnly) {
  write_two_archives();
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  int first = 0, second = 0;
  Value f = host.function([&](Host &, args_t) {
    ++first;
    return Value();
  });
  Value g = host.function([&](Host &, args_t) {
    ++second;
    return Value();
  });
  EXPECT_TRUE(host.call("get_translations", {f, g}).as_bool());
  // 8 is two archives of four entries; the second function is never called.
  EXPECT_EQ(first, 8);
  EXPECT_EQ(second, 0);

  // Without a callback, or with null, the walk still reports true and calls nothing.
  EXPECT_TRUE(host.call("get_translations").as_bool());
  EXPECT_TRUE(host.call("get_translations", {Value(), g}).as_bool());
  EXPECT_EQ(second, 0);
}

TEST_F(CatalogWalk, ExceptionAbandonsOnlyItsOwnEntry) {
  auto expected = write_two_archives();
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  std::vector<uint64_t> keys;
  Value f = host.function([&](Host &h, args_t args) {
    keys.push_back(args[0].as_uint());
    // Raises at the first and the last entry only.
    if (keys.size() == 1 || keys.size() == expected.size()) h.raise(EXCEPTION_USER, "refused");
    return Value::integer(1);  // results are dropped
  });
  Value result = host.call("get_translations", {f});
  EXPECT_TRUE(result.as_bool());
  EXPECT_FALSE(host.exception().has_value());  // dropped, the last entry's too
  // Every entry was still offered after the first exception.
  EXPECT_EQ(keys.size(), expected.size());
}

TEST_F(CatalogWalk, NonCallableArgumentCallsNothing) {
  write_two_archives();
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  // A number, a string and an array are each accepted as a non-callable argument: true and no
  // exception.
  for (const Value &arg : {num(42), str("walk"), Value::array({})}) {
    EXPECT_TRUE(host.call("get_translations", {arg}).as_bool()) << arg.to_json();
    EXPECT_FALSE(host.exception().has_value()) << arg.to_json();
  }
}

TEST_F(CatalogWalk, ClosingTheWalkedCatalogStopsTheWalk) {
  write_two_archives();
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  int calls = 0;
  Value f = host.function([&](Host &h, args_t) {
    // Closes the catalog being walked on the second entry.
    if (++calls == 2) h.call("close_catalog", {str("de")});
    return Value();
  });
  EXPECT_TRUE(host.call("get_translations", {f}).as_bool());
  // The walk stops right after the callback that closed de, and de stays closed.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(translate("Open").is_null());
}

TEST_F(CatalogWalk, ClosingAndReloadingInsideTheWalkIsSafe) {
  write_two_archives();
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  int calls = 0;
  Value f = host.function([&](Host &h, args_t) {
    ++calls;
    h.call("close_catalog", {str("de")});
    h.call("load_catalog", {str("de"), str(dir.path())});
    return Value();
  });
  EXPECT_TRUE(host.call("get_translations", {f}).as_bool());
  // Closing de inside the first callback ends the walk even though de is reloaded at once.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(walk().size(), 8u);  // the reloaded catalog is whole
}

TEST_F(CatalogWalk, ClosingOrReloadingAnotherCatalogDoesNotEndTheWalk) {
  auto expected = write_two_archives();
  write_archive(dir / "ui.fr.tcf", {{key_of("Open"), "Ouvrir"}});
  ASSERT_TRUE(load("fr", dir.path()).as_bool());
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  ASSERT_TRUE(change("de").as_bool());
  std::vector<std::pair<uint64_t, std::string>> seen;
  Value f = host.function([&](Host &h, args_t args) {
    seen.emplace_back(args[0].as_uint(), args[1].as_string());
    // fr is closed on every entry and reloaded on every other one; the de walk must see all its
    // entries unchanged.
    h.call("close_catalog", {str("fr")});
    if (seen.size() % 2) h.call("load_catalog", {str("fr"), str(dir.path())});
    return Value();
  });
  EXPECT_TRUE(host.call("get_translations", {f}).as_bool());
  EXPECT_EQ(seen, expected);
}

// A walk started inside another walk's callback: closing the outer walk's
// catalog from the inner one stops the outer walk only.
TEST_F(CatalogWalk, NestedWalkClosingTheOuterCatalogStopsOnlyTheOuterWalk) {
  write_two_archives();
  write_archive(dir / "ui.fr.tcf", {{key_of("Open"), "Ouvrir"}, {key_of("Save"), "Enregistrer"}});
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  ASSERT_TRUE(load("fr", dir.path()).as_bool());
  int outer = 0, inner = 0;
  Value g = host.function([&](Host &h, args_t) {
    ++inner;
    // Closes de, the catalog the outer walk is on; repeated on the second inner entry when de is
    // already closed.
    h.call("close_catalog", {str("de")});
    return Value();
  });
  Value f = host.function([&](Host &h, args_t) {
    ++outer;
    // Switching the active catalog to fr makes the inner walk run over fr's two entries.
    h.call("change_catalog", {str("fr")});
    h.call("get_translations", {g});
    return Value();
  });
  EXPECT_TRUE(host.call("get_translations", {f}).as_bool());
  // The outer walk stops after its first callback while the inner walk visits both fr entries.
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 2);
  close("fr");
}

TEST_F(CatalogWalk, SwitchingOrLoadingInsideTheWalkKeepsToTheWalkedCatalog) {
  auto expected = write_two_archives();
  write_archive(dir / "ui.fr.tcf", {{key_of("Open"), "Ouvrir"}});
  ASSERT_TRUE(load("de", dir.path()).as_bool());
  std::vector<std::pair<uint64_t, std::string>> seen;
  Value f = host.function([&](Host &h, args_t args) {
    seen.emplace_back(args[0].as_uint(), args[1].as_string());
    h.call("load_catalog", {str("fr"), str(dir.path())});
    // Alternates the active catalog and loads fr each time, yet the walk stays on de.
    h.call("change_catalog", {str(seen.size() % 2 ? "fr" : "de")});
    return Value();
  });
  EXPECT_TRUE(host.call("get_translations", {f}).as_bool());
  // seen matches every de entry in order.
  EXPECT_EQ(seen, expected);
  close("fr");
}

}  // namespace
}  // namespace catalog_test
