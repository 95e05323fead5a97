// Shared set-up of the catalog benchmarks: a scratch directory for the
// archives they write.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "catalog_builder.h"

namespace catalog_bench {

// A directory that lives for the whole run and is removed at its end.
inline const std::string &scratch() {
  static const struct holder {
    std::string path;
    holder() {
      path = (std::filesystem::temp_directory_path() / "catalog-bench-XXXXXX").string();
      if (!mkdtemp(path.data())) std::abort();
    }
    ~holder() { std::filesystem::remove_all(path); }
  } dir;
  return dir.path;
}

// Compiles messages into `path` as mktcf does (colliding keys left out).
inline void write_archive(const std::string &path,
                          const std::vector<mktcf::source_message> &messages) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  mktcf::write_file_atomically(path,
                               mktcf::archive_bytes(mktcf::build_catalog(messages, true).entries));
}

}  // namespace catalog_bench
