/*
 * End-to-end tests that run the built mktcf program through a shell and judge it only by its exit
 * status, its standard output and error, and the files left in a scratch directory. Exit status 0
 * means success, 2 means wrong usage and 1 means bad input or an unusable file. The tests that
 * fail on purpose also count the directory's entries afterwards, so any stray archive or temporary
 * file shows up as a wrong count.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_files.h"

namespace {

using mktcf_test::quote;
using mktcf_test::read_file;
using mktcf_test::run;
using mktcf_test::scratch_dir;
using mktcf_test::write_file;

const std::string tool = MKTCF_PROGRAM;

// A header entry plus one message whose translation holds escaped quotes, a trailing newline and a
// non-ASCII letter, so the listing has to re-escape it.
const char good_po[] =
    "msgid \"\"\nmsgstr \"Plural-Forms: nplurals=2; plural=n != 1;\\n\"\n\n"
    "msgid \"Open file\"\nmsgstr \"Datei \\\"öffnen\\\"\\n\"\n";

// Counts only the directory's direct entries, not those of subdirectories, which is why the sub
// directory is counted separately further down.
size_t file_count(const std::filesystem::path &dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(CommandLine, HelpGoesToStandardOutput) {
  for (const char *opt : {"-h", "--help"}) {
    auto r = run(tool + " " + opt);
    EXPECT_EQ(r.status, 0);
    // rfind with start position 0 can only match at the very beginning, so this is a prefix check.
    EXPECT_EQ(r.out.rfind("Usage: mktcf", 0), 0u) << r.out;
  }
}

TEST(CommandLine, WrongUsageExitsWithTwo) {
  scratch_dir dir;
  write_file(dir / "a.po", good_po);
  std::string po = quote(dir / "a.po"), out = quote(dir / "a.tcf");
  // The cases are: no arguments, no input, no -o, an unknown option, two files for -l, -l together
  // with -o, and -o with no value.
  const std::string cases[] = {"",
                               "-o " + out,
                               po,
                               "-x -o " + out + " " + po,
                               "-l " + po + " " + po,
                               "-l -o " + out + " " + po,
                               "-o"};
  for (const std::string &args : cases) {
    SCOPED_TRACE(args);
    auto r = run(tool + " " + args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Try 'mktcf --help'"), std::string::npos) << r.err;
  }
  // Only a.po may remain, so none of the misuses created an archive.
  EXPECT_EQ(file_count(dir.path()), 1u);
}

TEST(CommandLine, CompilesAndListsEntries) {
  scratch_dir dir;
  write_file(dir / "a.po", good_po);
  // With umask 022 a file opened with mode 0666 ends up 0644, and the check below requires the
  // archive to end up with exactly those bits.
  auto r =
      run("umask 022; " + tool + " -o " + quote(dir / "base.de.tcf") + " " + quote(dir / "a.po"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  struct stat st;
  ASSERT_EQ(stat((dir / "base.de.tcf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  auto listed = run(tool + " --list " + quote(dir / "base.de.tcf"));
  EXPECT_EQ(listed.status, 0);
  // Each listed line is a key, the translation's length in bytes and the translation as a
  // C-escaped string. The header, with its empty msgid, is listed under key 0. 41 is the header
  // text's unescaped length, newline included, and 16 is the length of Datei "öffnen" plus its
  // newline, with ö counted as two UTF-8 bytes.
  EXPECT_EQ(listed.out,
            "0\t41\t\"Plural-Forms: nplurals=2; plural=n != 1;\\n\"\n"
            "1875452210\t16\t\"Datei \\\"öffnen\\\"\\n\"\n");
}

TEST(CommandLine, MergesSeveralInputsOfEitherKind) {
  scratch_dir dir;
  write_file(dir / "a.po", good_po);
  write_file(dir / "b.po", "msgctxt \"menu\"\nmsgid \"Quit\"\nmsgstr \"Beenden\"\n");
  ASSERT_EQ(
      run(std::string(MSGFMT_PROGRAM) + " -o " + quote(dir / "b.mo") + " " + quote(dir / "b.po"))
          .status,
      0);
  // The message with a context comes from an MO file compiled by msgfmt, so a single archive
  // merges both input kinds.
  auto r = run(tool + " -o " + quote(dir / "x.tcf") + " " + quote(dir / "a.po") + " " +
               quote(dir / "b.mo"));
  ASSERT_EQ(r.status, 0) << r.err;
  auto listed = run(tool + " -l " + quote(dir / "x.tcf"));
  EXPECT_NE(listed.out.find("\"Beenden\""), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\"Datei"), std::string::npos) << listed.out;
}

struct bad_input {
  const char *name;
  std::string po;
  // Every fragment has to appear somewhere in standard error.
  std::vector<std::string> fragments;
};

// A failed run reports the problem with file and line, exits with 1 and
// leaves the archive that was there untouched, with no temporary file behind.
TEST(CommandLine, BadInputLeavesTheExistingArchiveAlone) {
  // The collision case has two msgids that differ only in the number of spaces. The expected error
  // names the second one's line first and then the first one's line.
  const bad_input cases[] = {
      {"syntax",
       "msgid \"a\"\nmsgstr \"A\"\n\nmsgid \"b\nmsgstr \"\"\n",
       {"bad.po:4: unterminated string"}},
      {"collision",
       "msgid \"a b\"\nmsgstr \"A\"\n\nmsgid \"a  b\"\nmsgstr \"B\"\n",
       {"bad.po:4", "bad.po:1"}},
  };
  scratch_dir dir;
  write_file(dir / "good.po", good_po);
  std::string archive = dir / "base.de.tcf";
  ASSERT_EQ(run(tool + " -o " + quote(archive) + " " + quote(dir / "good.po")).status, 0);
  std::string before = read_file(archive);
  for (const bad_input &c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "bad.po", c.po);
    // The run happens inside the directory with relative names, so the messages read bad.po:N and
    // not a full path.
    auto r = run("cd " + quote(dir.path()) + " && " + tool + " -o base.de.tcf bad.po");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("mktcf: ", 0), 0u) << r.err;
    for (const std::string &f : c.fragments) EXPECT_NE(r.err.find(f), std::string::npos) << r.err;
    EXPECT_EQ(read_file(archive), before);
    // Three entries are good.po, base.de.tcf and bad.po, so no temporary file remains.
    EXPECT_EQ(file_count(dir.path()), 3u);
  }
}

TEST(CommandLine, CollisionsCanBeSkippedWithAWarning) {
  scratch_dir dir;
  write_file(
      dir / "c.po",
      "msgid \"a b\"\nmsgstr \"A\"\n\nmsgid \"a  b\"\nmsgstr \"B\"\n\nmsgid \"c\"\nmsgstr \"C\"\n");
  auto r = run(tool + " -k -o " + quote(dir / "c.tcf") + " " + quote(dir / "c.po"));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("mktcf: warning: " + (dir / "c.po") + ":4"), std::string::npos) << r.err;
  auto listed = run(tool + " -l " + quote(dir / "c.tcf"));
  EXPECT_EQ(listed.out.find("\"A\""), std::string::npos);
  EXPECT_NE(listed.out.find("\"C\""), std::string::npos);
}

TEST(CommandLine, UnusableFilesAreInputErrors) {
  scratch_dir dir;
  write_file(dir / "a.po", good_po);
  write_file(dir / "broken.tcf", "xy");
  std::filesystem::create_directory(dir / "sub");
  struct {
    std::string args, fragment;
  } cases[] = {
      {"-o " + quote(dir / "x.tcf") + " " + quote(dir / "missing.po"), "missing.po: cannot open"},
      {"-o " + quote(dir / "x.tcf") + " " + quote(dir / "sub"), "sub: cannot read: Is a directory"},
      {"-o " + quote(dir / "nodir/x.tcf") + " " + quote(dir / "a.po"),
       "nodir/x.tcf: cannot create"},
      {"-o " + quote(dir / "sub") + " " + quote(dir / "a.po"), "sub: cannot rename"},
      {"-l " + quote(dir / "broken.tcf"), "broken.tcf: too short"},
      {"-l " + quote(dir / "missing.tcf"), "missing.tcf: cannot open"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    auto r = run(tool + " " + c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
  }
  // The three entries are a.po, broken.tcf and sub. Together with the empty sub below, this shows
  // that the failed create and the failed rename left nothing behind.
  EXPECT_EQ(file_count(dir.path()), 3u);
  EXPECT_EQ(file_count(dir / "sub"), 0u);
}

}  // namespace
