// The translation workflow of a script author, end to end with the tools just
// built and the gettext tools of the build machine: mkpot extracts the
// fixture's messages, msginit starts a German catalog that the test fills in
// (msgen, then msgfilter prefixes every translation with "[de] "), mktcf
// compiles it, and syslang.so looks the messages up in the real interpreter.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "interp_gtest.h"

namespace {

namespace fs = std::filesystem;
using interp::Value;

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A POT without the line that holds the time it was made.
std::string without_date(const std::string &pot) {
  std::istringstream in(pot);
  std::string line, out;
  while (std::getline(in, line))
    if (!line.starts_with("\"POT-Creation-Date:")) out.append(line).append(1, '\n');
  return out;
}

// A path as one shell word (the test's paths hold no single quotes).
std::string quoted(const fs::path &path) {
  std::string word = "'";
  word += path.string();
  word += '\'';
  return word;
}

class Workflow : public interp::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    char pattern[] = "/tmp/mkpot-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::create_directories(dir / "src");
    fs::copy(fs::path(FIXTURE_DIR) / "www", dir / "src/www", fs::copy_options::recursive);
  }
  // The module's catalogs live as long as the process: the next test must
  // not find this one's "de" loaded.
  void TearDown() override {
    host.call("close_catalog", {Value::string("de")});
    fs::remove_all(dir);
    ModuleTest::TearDown();
  }

  // Runs a shell command line; true when it exits with 0.
  static bool run(const std::string &command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  bool extract(const fs::path &pot) {
    return run(std::string(MKPOT_PROGRAM) + " -k _ -p fixture -C " + quoted(dir / "src") + " -o " +
               quoted(pot) + " www");
  }
  // The German catalog of the fixture, every message translated.
  bool translate_to_german(const fs::path &po) {
    fs::path pot = dir / "fixture.pot";
    return extract(pot) &&
           run(std::string(MSGINIT_PROGRAM) + " --no-translator -l de_DE.UTF-8 -i " + quoted(pot) +
               " -o " + quoted(po)) &&
           run(std::string(MSGEN_PROGRAM) + " -o " + quoted(po) + " " + quoted(po)) &&
           run(std::string(MSGFILTER_PROGRAM) + " --keep-header -i " + quoted(po) + " -o " +
               quoted(po) + " sed -e 's/^/[de] /'");
  }
  bool compile(const fs::path &po, const fs::path &catalogs) {
    fs::create_directories(catalogs);
    return run(std::string(MKTCF_PROGRAM) + " -o " + quoted(catalogs / "fixture.de.tcf") + " " +
               quoted(po));
  }
  std::string lookup(const char *msgid, const char *context = nullptr) {
    Value v =
        host.call("translate", {Value::string(msgid), context ? Value::string(context) : Value()});
    return v.is_null() ? "(none)" : v.as_string();
  }
  std::string nlookup(int n, const char *msgid, const char *plural, const char *context = nullptr) {
    Value v =
        host.call("ntranslate", {Value::integer(n), Value::string(msgid), Value::string(plural),
                                 context ? Value::string(context) : Value()});
    return v.is_null() ? "(none)" : v.as_string();
  }

  fs::path dir;
};

TEST_F(Workflow, ExtractsEveryMessageWithItsPlace) {
  ASSERT_TRUE(extract(dir / "got.pot"));
  EXPECT_EQ(without_date(read_file(dir / "got.pot")),
            read_file(fs::path(FIXTURE_DIR) / "expected.pot"));
}

// Names go into xgettext's keyword options and paths into the temporary tree:
// anything but a script identifier, or a path leaving the source directory,
// is refused before anything runs, and no template is written.
TEST_F(Workflow, RefusesBadNamesAndPaths) {
  struct Case {
    const char *args;
    int status;
  } cases[] = {
      {"-k 'x -o /tmp/elsewhere' www", 2},
      {"-n 1x www", 2},
      {"-k '' www", 2},
      {"/etc/passwd", 2},
      {"www/../../etc/passwd", 2},
      {"www/missing.uc", 1},
      {"", 2},
  };
  for (const Case &c : cases) {
    fs::path pot = dir / "bad.pot";
    int status = std::system((std::string(MKPOT_PROGRAM) + " -C " + quoted(dir / "src") + " -o " +
                              quoted(pot) + " " + c.args + " 2>/dev/null")
                                 .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.args;
    EXPECT_FALSE(fs::exists(pot)) << c.args;
  }
}

TEST_F(Workflow, TranslationsReachTheScript) {
  ASSERT_TRUE(translate_to_german(dir / "de.po"));
  ASSERT_TRUE(compile(dir / "de.po", dir / "catalogs"));
  ASSERT_TRUE(
      host.call("load_catalog", {Value::string("de"), Value::string((dir / "catalogs").string())})
          .as_bool());

  EXPECT_EQ(lookup("Port"), "[de] Port");  // found in the script and the template
  EXPECT_EQ(lookup("It's \"quoted\""), "[de] It's \"quoted\"");
  EXPECT_EQ(lookup("Nested"), "[de] Nested");
  EXPECT_EQ(lookup("Status", "page title"), "[de] Status");
  EXPECT_EQ(lookup("Status"), "(none)");
  EXPECT_EQ(lookup("Budget", "poe"), "[de] Budget");
  EXPECT_EQ(lookup("W"), "[de] W");
  EXPECT_EQ(lookup("In the last block, left open"), "[de] In the last block, left open");
  EXPECT_EQ(nlookup(1, "%d port is powered", "%d ports are powered"), "[de] %d port is powered");
  EXPECT_EQ(nlookup(3, "%d port is powered", "%d ports are powered"), "[de] %d ports are powered");
  EXPECT_EQ(nlookup(2, "%d alarm", "%d alarms", "poe"), "[de] %d alarms");
  EXPECT_EQ(nlookup(1, "%d device", "%d devices", "port status"), "[de] %d device");
}

// Sources change after the translation: one message is reworded, one removed,
// one added. msgmerge marks the reworded one fuzzy and the removed one
// obsolete; neither may reach the archive with its old translation.
TEST_F(Workflow, ChangedSourcesLeaveNoStaleTranslation) {
  fs::path po = dir / "de.po";
  ASSERT_TRUE(translate_to_german(po));
  ASSERT_TRUE(run("sed -i 's/\"Budget exceeded\"/\"Power budget exceeded\"/' " +
                  quoted(dir / "src/www/view/ports.ut")));
  ASSERT_TRUE(run("sed -i 's/translate(\"Small board\")/translate(\"Tiny board\")/' " +
                  quoted(dir / "src/www/status.uc")));
  ASSERT_TRUE(extract(dir / "new.pot"));
  ASSERT_TRUE(run(std::string(MSGMERGE_PROGRAM) + " -q -o " + quoted(po) + " " + quoted(po) + " " +
                  quoted(dir / "new.pot")));
  ASSERT_TRUE(run(std::string(MSGATTRIB_PROGRAM) + " --only-fuzzy " + quoted(po) +
                  " | grep -q '^msgid \"Power budget exceeded\"'"));
  ASSERT_TRUE(compile(po, dir / "catalogs"));
  ASSERT_TRUE(
      host.call("load_catalog", {Value::string("de"), Value::string((dir / "catalogs").string())})
          .as_bool());

  EXPECT_EQ(lookup("Power budget exceeded"), "(none)");  // fuzzy
  EXPECT_EQ(lookup("Budget exceeded"), "(none)");        // obsolete
  EXPECT_EQ(lookup("Small board"), "(none)");            // obsolete
  EXPECT_EQ(lookup("Tiny board"), "(none)");             // new, untranslated
  EXPECT_EQ(lookup("Medium board"), "[de] Medium board");
  EXPECT_EQ(nlookup(5, "%d watt left", "%d watts left"), "[de] %d watts left");
}

}  // namespace
