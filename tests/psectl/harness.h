// Test bed for the psectl black-box tests: a fresh simulation root per test,
// the controller simulator preloaded into psectl, and psectl's output, exit
// status and SPI traffic (from the simulator's log) collected for checks.
#pragma once

#include <sys/types.h>
#include <map>
#include <string>
#include <vector>

namespace psectl_test {

struct run_result {
  int status = -1;   // exit code modulo 256; 1000 + signal number when killed
  std::string out;   // standard output
  std::string err;   // standard error
  std::string both;  // both streams through one pipe, in the order written (merged runs)
};

// One line of the simulator's log: its kind ("xfer", "setup", "open", ...)
// and its key=value fields.
struct log_entry {
  std::string kind;
  std::map<std::string, std::string> fields;
  const std::string &operator[](const std::string &key) const;
};

// A psectl started in the background (periodic runs), stdout and stderr on
// separate pipes.
class child {
 public:
  child(pid_t pid, int out_fd, int err_fd) : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}
  child(const child &) = delete;
  child &operator=(const child &) = delete;
  ~child();
  // Reads until the collected stdout (or stderr) holds `count` copies of
  // `marker`, or the time is up; returns whether it got them.
  bool wait_out(const std::string &marker, int count, int timeout_ms);
  bool wait_err(const std::string &marker, int count, int timeout_ms);
  void signal(int sig);
  // Reads both pipes to their end and reaps the process.
  run_result finish(int timeout_ms = 30000);
  const std::string &out() const { return out_; }
  const std::string &err() const { return err_; }

 private:
  bool pump(int timeout_ms);
  bool wait_for(const std::string &text, const std::string &marker, int count, int timeout_ms);
  pid_t pid_;
  int out_fd_, err_fd_;
  std::string out_, err_;
};

// Starts psectl in `root` with the simulator preloaded; with `merged`,
// stdout and stderr share one pipe (read as the child's stdout).
child *start_psectl(const std::string &root, const std::vector<std::string> &args, bool merged);

class sandbox {
 public:
  sandbox();
  ~sandbox();
  sandbox(const sandbox &) = delete;
  sandbox &operator=(const sandbox &) = delete;

  const std::string &root() const { return root_; }
  // Board row 0, 1 or 2: its name in the board-name file, the same board in
  // the simulator.
  void board(int row);
  // Exact contents of the board-name file (the simulator keeps its board).
  void board_name(const std::string &contents);
  // A simulator setting (sim/README.md); rewritten at once, so a running
  // psectl sees it at its next request.
  void set(const std::string &key, const std::string &value);
  // Contents of the configuration store's "network" package.
  void network(const std::string &text);
  // Any file under the root, e.g. "tmp/.uci/network" (saved changes) or
  // "var/run/uci/network"; replaced in one step.
  void file(const std::string &path, const std::string &text);

  run_result run(const std::vector<std::string> &args);
  run_result run_merged(const std::vector<std::string> &args);
  child *spawn(const std::vector<std::string> &args);

  std::vector<log_entry> log(const std::string &kind = "") const;
  std::vector<log_entry> transfers() const { return log("xfer"); }
  std::string state() const;

 private:
  void write_conf() const;
  std::string root_;
  std::vector<std::pair<std::string, std::string>> conf_;
};

// Helpers for building expected values and reading output.
std::vector<std::string> words(const std::string &text);  // split on white space
std::string hex(const std::string &spaced);               // "41 00 9a" -> "41009A"
unsigned crc8(const std::vector<unsigned> &bytes);
// The 10-byte command frame for cmd, a1, a2, as the log prints it.
std::string frame(unsigned cmd, unsigned a1 = 0, unsigned a2 = 0);
// The error object printed by psectl.
std::string error_object(int code, const std::string &descr = "");

// Texts that psectl takes from its C library, asked of that library at run
// time, since C libraries word them differently: the name ("glibc" or
// "other"), the description of an error number (strerror), and the option
// parser's message for arguments with an unknown option (program "psectl").
std::string libc_name();
std::string error_text(int error);
std::string option_parser_message(const std::vector<std::string> &args);
// The psectl under test (its path).
std::string psectl_path();
std::string read_text(const std::string &path);
void write_text(const std::string &path, const std::string &text);

}  // namespace psectl_test
