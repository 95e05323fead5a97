// Catalog archive reader on archives written by the test: opening, the
// binary search, and values that would reach past the end of the file.
#include "archive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using syslang::archive_close;
using syslang::archive_find;
using syslang::archive_open;
using syslang::archive_value;
using syslang::catalog_archive;

namespace format = syslang::archive_format;

struct Entry {
  uint32_t key;
  uint32_t offset;
  uint32_t length;
};

// Value area, then the index, `spare` padding bytes and the trailer.
std::string archive_bytes(const std::string &values, const std::vector<Entry> &entries,
                          size_t spare = 0) {
  std::string out = values;
  auto put = [&out](uint32_t v) {
    unsigned char bytes[4];
    format::write_be32(bytes, v);
    out.append(reinterpret_cast<const char *>(bytes), sizeof bytes);
  };
  for (const Entry &e : entries) {
    unsigned char entry[format::entry_size];
    format::write_be32(entry + format::key_at, e.key);
    format::write_be32(entry + format::reserved_at, 0xA5A5A5A5);  // never read
    format::write_be32(entry + format::value_offset_at, e.offset);
    format::write_be32(entry + format::value_length_at, e.length);
    out.append(reinterpret_cast<const char *>(entry), sizeof entry);
  }
  out.append(spare, '\x7f');
  put(static_cast<uint32_t>(values.size()));
  return out;
}

// The value stored under a key by keyed_archive.
std::string value_for(uint32_t key) {
  std::string v(1, 'v');
  v += std::to_string(key);
  return v;
}

// An archive whose value i is "v<key>" under the given keys, in order.
std::string keyed_archive(const std::vector<uint32_t> &keys) {
  std::string values;
  std::vector<Entry> entries;
  for (uint32_t key : keys) {
    const std::string v = value_for(key);
    entries.push_back({key, static_cast<uint32_t>(values.size()), static_cast<uint32_t>(v.size())});
    values += v;
  }
  return archive_bytes(values, entries);
}

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/archive_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const std::string &p : paths_) unlink(p.c_str());
    rmdir(dir_.c_str());
  }

  std::string write(const std::string &bytes) {
    const std::string path = dir_ + "/" + std::to_string(paths_.size()) + ".en.tcf";
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    paths_.push_back(path);
    return path;
  }

  std::string value_of(const catalog_archive *a, uint32_t key) {
    const syslang::index_entry *e = archive_find(a, key);
    if (e == nullptr) return "(none)";
    const char *v;
    uint32_t n;
    if (!archive_value(a, e, &v, &n)) return "(past end)";
    return std::string(v, n);
  }

  std::string dir_;
  std::vector<std::string> paths_;
};

TEST_F(Archive, RefusesFilesThatCannotBeArchives) {
  std::string past = archive_bytes("abc", {});
  past[past.size() - 1] = 4;  // index_offset 4 > size - 4 = 3
  struct Case {
    const char *name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"1 byte", std::string(1, '\0')},
      {"2 bytes", std::string(2, '\0')},
      {"3 bytes", std::string(3, '\0')},
      {"trailer one past size - 4", past},
      {"trailer far past the end", std::string("abcd\xff\xff\xff\xff", 8)},
  };
  for (const Case &c : cases) EXPECT_EQ(archive_open(write(c.bytes).c_str()), nullptr) << c.name;

  EXPECT_EQ(archive_open((dir_ + "/missing.en.tcf").c_str()), nullptr);
  EXPECT_EQ(archive_open(dir_.c_str()), nullptr) << "a directory";
}

// A FIFO would block open() until a writer came; it is refused at once.
TEST_F(Archive, RefusesSpecialFiles) {
  const std::string fifo = dir_ + "/fifo.en.tcf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  paths_.push_back(fifo);
  EXPECT_EQ(archive_open(fifo.c_str()), nullptr);
  EXPECT_EQ(archive_open("/dev/zero"), nullptr);
}

// Offsets and sizes are 32-bit: a file of 4 GiB or more is refused, also
// one whose size cut to 32 bits would look like a good archive (sparse
// files, so no disk space is used).
TEST_F(Archive, RefusesFilesOf4GiBOrMore) {
  const std::string bytes = keyed_archive({1, 2});
  for (off_t size : {off_t{1} << 32, (off_t{1} << 32) + static_cast<off_t>(bytes.size())}) {
    const std::string path = write(bytes);
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    EXPECT_EQ(archive_open(path.c_str()), nullptr) << size;
  }
}

TEST_F(Archive, CountsWholeEntriesOnly) {
  const std::vector<Entry> two = {{0, 0, 1}, {7, 1, 2}};
  for (size_t spare = 0; spare < 16; ++spare) {
    catalog_archive *a = archive_open(write(archive_bytes("hab", two, spare)).c_str());
    ASSERT_NE(a, nullptr) << spare;
    EXPECT_EQ(a->count, 2u) << spare;
    EXPECT_EQ(value_of(a, 7), "ab") << spare;
    archive_close(a);
  }
}

TEST_F(Archive, EmptyIndexFindsNothing) {
  for (const std::string &values : {std::string(), std::string("some values")}) {
    catalog_archive *a = archive_open(write(archive_bytes(values, {})).c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 0u);
    for (uint32_t key : {0u, 1u, 0xFFFFFFFFu}) EXPECT_EQ(archive_find(a, key), nullptr);
    archive_close(a);
  }
}

// Every index size up to 17 entries, every key between and around them.
TEST_F(Archive, BinarySearchFindsEveryKeyAndOnlyThose) {
  for (uint32_t n = 1; n <= 17; ++n) {
    std::vector<uint32_t> keys;
    for (uint32_t i = 1; i <= n; ++i) keys.push_back(2 * i);
    catalog_archive *a = archive_open(write(keyed_archive(keys)).c_str());
    ASSERT_NE(a, nullptr);
    for (uint32_t k = 0; k <= 2 * n + 1; ++k) {
      const bool present = k % 2 == 0 && k >= 2;
      EXPECT_EQ(value_of(a, k), present ? value_for(k) : "(none)") << n << " " << k;
    }
    archive_close(a);
  }
}

TEST_F(Archive, ExtremeKeys) {
  catalog_archive *a =
      archive_open(write(keyed_archive({0, 5, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF})).c_str());
  ASSERT_NE(a, nullptr);
  struct Case {
    uint32_t key;
    const char *expected;
  };
  const Case cases[] = {
      {0, "v0"},
      {5, "v5"},
      {0x7FFFFFFF, "v2147483647"},
      {0x80000000, "v2147483648"},
      {0xFFFFFFFF, "v4294967295"},
      {1, "(none)"},
      {0xFFFFFFFE, "(none)"},
      {0x80000001, "(none)"},
  };
  for (const Case &c : cases) EXPECT_EQ(value_of(a, c.key), c.expected) << c.key;
  archive_close(a);

  a = archive_open(write(keyed_archive({10, 20, 30})).c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(archive_find(a, 0), nullptr);  // below the smallest key
  EXPECT_EQ(archive_find(a, 9), nullptr);
  archive_close(a);
}

// Larger indexes are searched within the range of the key's top bits. Keys
// on both sides of every range edge, empty ranges, and each range asked for
// first from either side, must all give what a search of the whole index
// gives.
TEST_F(Archive, LargeIndexFindsEveryKeyAndOnlyThose) {
  for (uint32_t n : {64u, 200u, 5000u}) {
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; keys.size() < n; ++i) {
      const uint32_t edge = i * 0x02000000u;  // a multiple of every range width used
      keys.push_back(edge);
      if (i % 3 != 0) keys.push_back(edge + 1);
      if (i % 4 == 1) keys.push_back(edge - 1);
      if (i >= 128) keys.push_back(0x80000000u + i * 40503u);
      if (i == 2048) break;
    }
    keys.push_back(0xFFFFFFFFu);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    catalog_archive *a = archive_open(write(keyed_archive(keys)).c_str());
    ASSERT_NE(a, nullptr);
    // Backwards first, so ranges are learnt from their upper neighbour too.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
      for (uint32_t probe : {*k + 2, *k + 1, *k, *k - 1, *k - 2}) {
        const bool present = std::binary_search(keys.begin(), keys.end(), probe);
        ASSERT_EQ(value_of(a, probe), present ? value_for(probe) : "(none)") << n << " " << probe;
      }
    archive_close(a);
  }
}

// An index out of order (only a damaged file has one) may hide keys, but
// every search stays inside the index.
TEST_F(Archive, UnsortedLargeIndexStaysInside) {
  std::vector<uint32_t> keys;
  for (uint32_t i = 0; i < 300; ++i) keys.push_back((i * 2654435761u) ^ (i % 7 == 0 ? 0 : 1));
  catalog_archive *a = archive_open(write(keyed_archive(keys)).c_str());
  ASSERT_NE(a, nullptr);
  for (uint32_t key : keys)
    for (uint32_t probe : {key, key + 1, key >> 1, ~key}) {
      const syslang::index_entry *e = archive_find(a, probe);
      if (e == nullptr) continue;
      EXPECT_GE(e, a->index);
      EXPECT_LT(e, a->index + a->count);
      EXPECT_EQ(syslang::entry_key(e), probe);
    }
  archive_close(a);
}

// A value is read only when it lies wholly inside the file.
TEST_F(Archive, ValuesPastTheEndAreMissing) {
  const std::string values = "0123456789";
  // Size of the file: 10 value bytes + 5 entries + 4 trailer bytes.
  const uint32_t size = 10 + 5 * 16 + 4;
  const std::vector<Entry> entries = {
      {1, 2, 3},                    // inside
      {2, size - 4, 4},             // the trailer's bytes: ends exactly at the end
      {3, size, 0},                 // empty, at the very end
      {4, size - 3, 4},             // one byte past the end
      {5, 0xFFFFFFFF, 0xFFFFFFFF},  // would wrap in 32 bits
  };
  catalog_archive *a = archive_open(write(archive_bytes(values, entries)).c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->size, size);
  EXPECT_EQ(value_of(a, 1), "234");
  EXPECT_EQ(value_of(a, 2), std::string("\0\0\0\x0a", 4));
  EXPECT_EQ(value_of(a, 3), "");
  EXPECT_EQ(value_of(a, 4), "(past end)");
  EXPECT_EQ(value_of(a, 5), "(past end)");
  archive_close(a);
}

// The mapping holds the file by itself: an open archive keeps no descriptor.
TEST_F(Archive, EachOpenIsIndependentAndHoldsNoDescriptor) {
  const std::string path = write(keyed_archive({1, 2, 3}));
  const int probe = dup(0);  // the lowest free descriptor, before and after
  ASSERT_GE(probe, 0);
  close(probe);
  catalog_archive *first = archive_open(path.c_str());
  catalog_archive *second = archive_open(path.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const int after = dup(0);
  close(after);
  EXPECT_EQ(after, probe);
  EXPECT_NE(first->map, second->map);
  EXPECT_EQ(first->next, nullptr);
  archive_close(first);
  EXPECT_EQ(value_of(second, 3), "v3");
  archive_close(second);
  archive_close(nullptr);
}

}  // namespace
