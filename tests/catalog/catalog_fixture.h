// Catalog tests in the real interpreter: a scratch directory per test,
// archives written by the catalog compiler's writer and keyed with the
// module's own key_hash, and a fixture that closes every catalog a test
// loaded (the module's registry lives as long as the process, across tests).
#pragma once

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive_writer.h"
#include "interp_gtest.h"
#include "key_hash.h"

namespace catalog_test {

using interp::Value;

inline uint32_t key_of(const std::string &message, std::optional<std::string> context = {},
                       int32_t plural_index = -1) {
  return syslang::key_hash(message.data(), int32_t(message.size()),
                           context ? context->data() : nullptr,
                           context ? int32_t(context->size()) : 0, plural_index);
}

using entry = mktcf::archive_entry;

// The archive of the entries, in any order, as the catalog compiler writes it.
inline std::string sorted_archive(std::vector<entry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const entry &a, const entry &b) { return a.key < b.key; });
  return mktcf::archive_bytes(entries);
}

inline void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void write_archive(const std::string &path, std::vector<entry> entries) {
  write_file(path, sorted_archive(std::move(entries)));
}

// The names of a directory in the order the directory lists them.
inline std::vector<std::string> listing(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

inline size_t open_descriptors() {
  return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                              std::filesystem::directory_iterator()));
}

// How many mappings of the file at `path` the process holds.
inline size_t mappings_of(const std::string &path) {
  std::ifstream maps("/proc/self/maps");
  const std::string file = std::filesystem::canonical(path).string();
  size_t n = 0;
  for (std::string line; std::getline(maps, line);)
    if (line.size() > file.size() && line.ends_with(" " + file)) ++n;
  return n;
}

class scratch_dir {
 public:
  scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "catalogXXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~scratch_dir() { std::filesystem::remove_all(path_); }
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class CatalogTest : public interp::ModuleTest {
 protected:
  void TearDown() override {
    for (const std::string &tag : tags_) host.call("close_catalog", {str(tag)});
    ModuleTest::TearDown();
  }

  static Value str(const std::string &s) { return Value::string(s); }
  static Value num(int64_t n) { return Value::integer(n); }

  Value load(const std::string &tag, const std::string &dir) {
    tags_.insert(tag);
    return host.call("load_catalog", {str(tag), str(dir)});
  }
  Value load(const std::string &tag) {
    tags_.insert(tag);
    return host.call("load_catalog", {str(tag)});
  }
  Value change(const std::string &tag) { return host.call("change_catalog", {str(tag)}); }
  Value close(const std::string &tag) { return host.call("close_catalog", {str(tag)}); }
  Value translate(const std::string &message) { return host.call("translate", {str(message)}); }
  Value translate(const std::string &message, Value context) {
    return host.call("translate", {str(message), std::move(context)});
  }
  Value ntranslate(Value count, const std::string &singular, const std::string &plural) {
    return host.call("ntranslate", {std::move(count), str(singular), str(plural)});
  }

  // The (key, text) pairs that get_translations reports, in order.
  std::vector<std::pair<uint64_t, std::string>> walk() {
    std::vector<std::pair<uint64_t, std::string>> seen;
    Value f = host.function([&seen](interp::Host &, std::span<const Value> args) {
      seen.emplace_back(args[0].as_uint(), args[1].as_string());
      return Value();
    });
    EXPECT_TRUE(host.call("get_translations", {f}).as_bool());
    return seen;
  }

  scratch_dir dir;

 private:
  std::set<std::string> tags_;
};

}  // namespace catalog_test
