/*
 * Checks the catalog archive format by spelling out the expected bytes by hand. First come the
 * values back to back, then one 16-byte index entry per key in ascending key order (key, a
 * reserved word, offset, length, all big-endian), then a 4-byte big-endian trailer holding the
 * offset where the index starts. The read-back tests feed writer output and hand-made byte strings
 * to read_archive. Broken input must throw input_error whose text names the file and the problem.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive_reader.h"
#include "archive_writer.h"

namespace mktcf {
namespace {

// Four bytes, most significant first: be(7) is three zero bytes and then 7.
std::string be(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Joins byte strings (avoids chains of operator+, which g++ 12 misjudges at -O3).
std::string cat(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string &p : parts) out.append(p);
  return out;
}

// The reserved word defaults to 0, which is what the writer is expected to emit.
std::string index_entry(uint32_t key, uint32_t offset, uint32_t length, uint32_t reserved = 0) {
  return cat({be(key), be(reserved), be(offset), be(length)});
}

TEST(ArchiveLayout, ValuesThenSortedIndexThenIndexOffset) {
  std::vector<archive_entry> entries = {
      {0, "hd"}, {5, "ab"}, {0xFFFFFFFF, ""}, {0x80000000, "xyz"}};
  // Sorting fixes the order of values and index: "hd", "ab", "xyz", "" at offsets 0, 2, 4, 7. The
  // empty value sits at offset 7, the end of the values, and the trailer 7 points just past them.
  std::sort(entries.begin(), entries.end(),
            [](const auto &a, const auto &b) { return a.key < b.key; });
  std::string expected = cat({"hdabxyz", index_entry(0, 0, 2), index_entry(5, 2, 2),
                              index_entry(0x80000000, 4, 3), index_entry(0xFFFFFFFF, 7, 0), be(7)});
  EXPECT_EQ(archive_bytes(entries), expected);
}

TEST(ArchiveLayout, EmptyCatalogIsJustTheTrailer) {
  // With no entries the index starts at offset 0 and is empty, so the trailer alone is a whole
  // archive.
  EXPECT_EQ(archive_bytes({}), be(0));
  EXPECT_TRUE(read_archive(be(0), "e.tcf").empty());
}

TEST(ArchiveReadBack, GivesBackWhatWasWritten) {
  // This covers an embedded NUL, an empty value and a key above 2^31.
  std::vector<archive_entry> entries = {
      {0, "header"}, {7, std::string("a\0b", 3)}, {9, ""}, {4000000000u, "x"}};
  std::vector<archive_entry> got = read_archive(archive_bytes(entries), "a.tcf");
  ASSERT_EQ(got.size(), entries.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key, entries[i].key);
    EXPECT_EQ(got[i].value, entries[i].value);
  }
}

TEST(ArchiveReadBack, SpareBytesBeforeTheTrailerAreIgnored) {
  // That is 1 + 16 + 15 + 4 = 36 bytes; the 15 bytes after the index entry are fewer than one
  // 16-byte entry and give no entry.
  std::string data = cat({"v", index_entry(3, 0, 1), std::string(15, '\xAA'), be(1)});
  std::vector<archive_entry> got = read_archive(data, "s.tcf");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].value, "v");
}

TEST(ArchiveReadBack, RefusesBrokenArchives) {
  // The trailer 3 in a 6-byte file points past where the trailer begins. Offset and length of
  // 0xFFFFFFFF each would wrap in a 32-bit sum, yet they must still be reported outside the file.
  // Equal keys fail like descending ones, so keys must rise strictly.
  struct broken {
    std::string data;
    const char *fragment;
  } cases[] = {
      {"", "too short"},
      {"abc", "too short"},
      {cat({"ab", be(3)}), "past the end"},
      {cat({"ab", index_entry(1, 10, 13), be(2)}), "index entry 0: value lies outside"},
      {cat({"ab", index_entry(1, 0xFFFFFFFF, 0xFFFFFFFF), be(2)}), "outside the file"},
      {cat({"ab", index_entry(2, 0, 1), index_entry(1, 1, 1), be(2)}),
       "index entry 1: keys not in ascending"},
      {cat({"ab", index_entry(2, 0, 1), index_entry(2, 1, 1), be(2)}), "ascending"},
  };
  for (const broken &c : cases) {
    SCOPED_TRACE(c.fragment);
    try {
      read_archive(c.data, "b.tcf");
      ADD_FAILURE() << "accepted";
    } catch (const input_error &e) {
      // Every message starts with the file name given to read_archive.
      EXPECT_NE(std::string(e.what()).find(std::string("b.tcf: ")), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace mktcf
