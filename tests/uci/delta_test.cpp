// Saved, not yet committed changes applied on load.
#include "uci_fixture.h"

namespace {

// One parameterised case: a description used as the test name, a change file, and the expected
// rendering of the package after loading.
struct delta_case {
  const char *what;
  std::string changes;  // the change file of package "pkg"
  const char *expected;
};

// Every case starts from this package.
const char *const base = "config t s\noption a 1\nlist l x\nlist l y\nconfig u v\noption b 2\n";

// A leading character picks the change: none sets, - removes, + adds, @ renames, ^ moves, | adds a
// list item, ~ removes one. In the file-order case a=2 is set, removed, then set to 3, so a lands
// after l; b=4 then 5 ends as 5. A move index past the end puts the section last.
const delta_case cases[] = {
    {"set an option, quoted or not", "pkg.s.a='two words'\npkg.v.c=3\npkg.v.d=\"q\"\n",
     "t s{a=two words;l=[x,y];}\nu v{b=2;c=3;d=q;}\n"},
    {"set a section: new, or another type", "pkg.n=w\npkg.n.c='1'\npkg.v=t\n",
     "t s{a=1;l=[x,y];}\nt v{b=2;}\nw n{c=1;}\n"},
    {"empty value removes an option", "pkg.s.a=''\n", "t s{l=[x,y];}\nu v{b=2;}\n"},
    {"set replaces a list", "pkg.s.l='z'\n", "t s{a=1;l=z;}\nu v{b=2;}\n"},
    {"remove an option and a section", "-pkg.s.a\n-pkg.v\n", "t s{l=[x,y];}\n"},
    {"add a section", "+pkg.cfg0a1b2c=w\npkg.cfg0a1b2c.c='1'\n",
     "t s{a=1;l=[x,y];}\nu v{b=2;}\nw ?{c=1;}\n"},
    {"rename a section and an option", "@pkg.s=r\n@pkg.r.a=c\n", "t r{c=1;l=[x,y];}\nu v{b=2;}\n"},
    {"move a section", "^pkg.v=0\n", "u v{b=2;}\nt s{a=1;l=[x,y];}\n"},
    {"move past the end", "^pkg.s=9\n", "u v{b=2;}\nt s{a=1;l=[x,y];}\n"},
    {"add list items, turning a value into a list", "|pkg.s.l=z\n|pkg.v.b=3\n|pkg.v.n=q\n",
     "t s{a=1;l=[x,y,z];}\nu v{b=[2,3];n=[q];}\n"},
    {"remove list items, the last removes the list", "~pkg.s.l=x\n~pkg.s.l=y\n~pkg.v.b=2\n",
     "t s{a=1;}\nu v{b=2;}\n"},
    {"changes apply in file order", "pkg.s.a=2\n-pkg.s.a\npkg.s.a=3\npkg.v.b=4\npkg.v.b=5\n",
     "t s{l=[x,y];a=3;}\nu v{b=5;}\n"},
    {"lines for other packages are skipped", "network.s.a=9\npkgx.s.a=9\npkg.s.a=2\n",
     "t s{a=2;l=[x,y];}\nu v{b=2;}\n"},
    {"lines with missing targets are skipped",
     "-pkg.no\n-pkg.s.no\npkg.no.a=1\n@pkg.no=z\n@pkg.s=v\n|pkg.no.l=1\n^pkg.no=0\n~pkg.s.a=1\n+"
     "pkg.s=w\n"
     "pkg.s.a=2\n",
     "t s{a=2;l=[x,y];}\nu v{b=2;}\n"},
    {"lines that do not parse are skipped",
     "garbage\npkg\npkg.s.a=1 extra\npkg.s-x.a=1\npkg.s.a.b=1\npkg.s.a\n+pkg.n\npkg.n='a b'\n"
     "^pkg.v=first\n@pkg.s=a-b\n\n# note\npkg.s.a=2\npkg.v.b='open\n",
     "t s{a=2;l=[x,y];}\nu v{b=2;}\n"},
    {"a NUL byte spoils only its line", std::string("pkg.s.a=\0\npkg.v.b=3\n", 20),
     "t s{a=1;l=[x,y];}\nu v{b=3;}\n"},
};

// Lets gtest print a failing case by its description instead of dumping the struct's bytes.
void PrintTo(const delta_case &c, std::ostream *os) { *os << c.what; }

class DeltaTest : public UciTest, public ::testing::WithParamInterface<delta_case> {};

TEST_P(DeltaTest, AppliesOnLoad) {
  const delta_case &c = GetParam();
  // The base goes in the config directory and the changes in save/, where the fixture's context
  // looks for saved changes.
  write("pkg", base);
  write("save/pkg", c.changes);
  uci_package *pkg = nullptr;
  ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
  EXPECT_EQ(render(pkg), c.expected);
}

// Test names may hold only letters, digits and underscores, so "move a section" becomes
// move_a_section; the cast keeps isalnum defined for negative char values.
INSTANTIATE_TEST_SUITE_P(Changes, DeltaTest, ::testing::ValuesIn(cases), [](const auto &info) {
  std::string n = info.param.what;
  for (char &ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST_F(UciTest, SavedChangesFollowTheFlagAndTheSaveDirectory) {
  write("pkg", "config t s\noption a 1\n");
  write("save/pkg", "pkg.s.a=2\n");
  write("other/pkg", "pkg.s.a=3\n");
  uci_package *pkg = nullptr;
  // Clearing the flag stops saved changes from being applied, so a stays 1; the cast is needed
  // because a bitwise result is an int in C++.
  ctx_->flags = static_cast<uci_flags>(ctx_->flags & ~UCI_FLAG_SAVED_DELTA);
  ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
  EXPECT_EQ(render(pkg), "t s{a=1;}\n");

  // A second context pointed at other/ applies that directory's file instead, giving 3; an empty
  // save directory is refused first.
  uci_context *ctx = uci_alloc_context();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(uci_set_confdir(ctx, dir_.c_str()), UCI_OK);
  EXPECT_EQ(uci_set_savedir(ctx, ""), UCI_ERR_INVAL);
  ASSERT_EQ(uci_set_savedir(ctx, (dir_ / "other").c_str()), UCI_OK);
  ASSERT_EQ(uci_load(ctx, "pkg", &pkg), UCI_OK);
  EXPECT_EQ(render(pkg), "t s{a=3;}\n");
  uci_free_context(ctx);
}

// A change file that cannot be read is passed over like a missing one.
TEST_F(UciTest, ChangeFileNeverFailsALoad) {
  write("pkg", "config t s\n");
  // A directory in place of the change file makes it unreadable, yet the load still succeeds with
  // the base content.
  std::filesystem::create_directories(dir_ / "save" / "pkg");
  uci_package *pkg = nullptr;
  ASSERT_EQ(uci_load(ctx_, "pkg", &pkg), UCI_OK);
  EXPECT_EQ(render(pkg), "t s{}\n");
}

}  // namespace
