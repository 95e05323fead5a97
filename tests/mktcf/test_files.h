// Scratch directories, files and tool runs for the catalog compiler tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mktcf_test {

// A fresh directory, removed with everything in it at the end of the test.
class scratch_dir {
 public:
  scratch_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mktcf-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
  }
  ~scratch_dir() { std::filesystem::remove_all(path_); }
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;

  std::string operator/(const std::string &name) const { return (path_ / name).string(); }
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string &path, const std::string &data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct run_result {
  int status;  // exit status, or -1 when the program did not exit normally
  std::string out, err;
};

// Runs a shell command line, capturing its standard output and error.
inline run_result run(const std::string &command) {
  scratch_dir io;
  int raw = std::system((command + " >" + io / "out" + " 2>" + io / "err").c_str());
  int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return {status, read_file(io / "out"), read_file(io / "err")};
}

inline std::string quote(const std::string &s) { return "'" + s + "'"; }

}  // namespace mktcf_test
