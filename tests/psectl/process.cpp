/*
 * Starts psectl, or the C-library text helper, as a child process and collects what it writes.
 * command_line and environment decide where the simulator preload goes: on the launcher's -E
 * option or in LD_PRELOAD. They also point POESIM_ROOT at the sandbox. start forks with the
 * child's output on pipes and returns a child that the caller owns. pump reads whatever is ready,
 * wait_out and wait_err call it until a marker has appeared enough times, and finish drains both
 * pipes, kills a hung child and reaps it. The destructor kills and reaps any child that finish did
 * not reap.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

// The parent's environment, which is copied into every child's environment.
extern char **environ;

namespace psectl_test {
namespace {

using clock_type = std::chrono::steady_clock;

// Clamps to 0 so poll never gets a negative timeout, which would mean waiting forever, and so
// callers can treat 0 as the deadline having passed.
int remaining_ms(clock_type::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Counts matches that don't overlap by restarting the search after each match; "}\n}\n" holds
// "}\n" twice.
size_t occurrences(const std::string &text, const std::string &marker) {
  size_t n = 0;
  for (size_t pos = text.find(marker); pos != std::string::npos;
       pos = text.find(marker, pos + marker.size()))
    ++n;
  return n;
}

// The programs under test: this build's, or those that the environment names
// (TEST_PSECTL, TEST_POESIM, TEST_LIBC_TEXT: a build for a target without a
// C++ library runs this driver on its own binaries).
std::string under_test(const char *variable, const char *built) {
  // A variable that is set but empty counts as unset, so the path from this build is used.
  const char *named = getenv(variable);
  return named && *named ? named : built;
}

std::vector<std::string> launcher_words() {
  // The launcher value is split on whitespace, so it can carry its own options after the program
  // name.
  const char *launcher = getenv("TEST_LAUNCHER");
  return launcher && *launcher ? words(launcher) : std::vector<std::string>();
}

// Under an emulator the preload goes on the emulator's command line (-E), so
// that it applies to psectl and not to the emulator; TEST_LAUNCHER_PRELOAD=env
// keeps it in the environment for launchers that pass it on themselves.
std::vector<std::string> command_line(const std::vector<std::string> &args, bool &preload_in_env) {
  std::vector<std::string> argv = launcher_words();
  const char *how = getenv("TEST_LAUNCHER_PRELOAD");
  preload_in_env = argv.empty() || (how && std::string(how) == "env");
  if (!preload_in_env) {
    argv.push_back("-E");
    argv.push_back("LD_PRELOAD=" + under_test("TEST_POESIM", POESIM_PATH));
  }
  // psectl comes after the launcher and its -E option, so the launcher runs it with the remaining
  // arguments.
  argv.push_back(psectl_path());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> environment(const std::string &root, bool preload_in_env) {
  std::vector<std::string> env;
  // Any inherited ASAN_OPTIONS are kept in front of this setting: ASAN_OPTIONS=detect_leaks=0
  // becomes detect_leaks=0:verify_asan_link_order=0; 13 is the length of "ASAN_OPTIONS=".
  std::string asan = "verify_asan_link_order=0";
  for (char **e = environ; *e; ++e) {
    std::string var = *e;
    // Inherited LD_PRELOAD and POESIM_ROOT are dropped so that only the values added below reach
    // psectl.
    if (var.rfind("LD_PRELOAD=", 0) == 0 || var.rfind("POESIM_ROOT=", 0) == 0) continue;
    if (var.rfind("ASAN_OPTIONS=", 0) == 0) {
      asan = var.substr(13) + ":" + asan;
      continue;
    }
    env.push_back(var);
  }
  env.push_back("ASAN_OPTIONS=" + asan);
  env.push_back("POESIM_ROOT=" + root);
  if (preload_in_env) env.push_back("LD_PRELOAD=" + under_test("TEST_POESIM", POESIM_PATH));
  return env;
}

// The pointers point into v's strings, so v must outlive the result and stay unchanged; the
// trailing nullptr ends the list for exec.
std::vector<char *> c_strings(std::vector<std::string> &v) {
  std::vector<char *> out;
  for (std::string &s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

child *start(std::vector<std::string> argv, std::vector<std::string> env, bool merged) {
  // Both pointer arrays are built before fork, so the child does no allocation before exec.
  std::vector<char *> c_argv = c_strings(argv), c_env = c_strings(env);
  int out[2], err[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends from leaking into the program that is run. In merged mode no
  // error pipe is made and err stays -1, so the child object has no stderr descriptor.
  if (pipe2(out, O_CLOEXEC) != 0 || (!merged && pipe2(err, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Standard input comes from /dev/null, so a read from it sees end of file instead of blocking.
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(merged ? out[1] : err[1], 2);
    execvpe(c_argv[0], c_argv.data(), c_env.data());  // a launcher may be named by PATH
    // Reached only if exec fails; the run then reports exit status 127.
    _exit(127);
  }
  // The parent closes the write ends so reads see end of file once the child exits.
  close(out[1]);
  if (!merged) close(err[1]);
  return new child(pid, out[0], err[0]);
}

}  // namespace

child *start_psectl(const std::string &root, const std::vector<std::string> &args, bool merged) {
  bool preload_in_env = true;
  std::vector<std::string> argv = command_line(args, preload_in_env);
  return start(argv, environment(root, preload_in_env), merged);
}

std::string psectl_path() { return under_test("TEST_PSECTL", PSECTL_PATH); }

// Runs the C-library text helper (libc_text.c) where psectl runs; its output.
std::string libc_text(const std::vector<std::string> &args) {
  // Answers are cached per argument list for the life of the test process, so each distinct
  // question starts the helper only once.
  static std::map<std::vector<std::string>, std::string> known;
  auto it = known.find(args);
  if (it != known.end()) return it->second;
  std::vector<std::string> argv = launcher_words();
  argv.push_back(under_test("TEST_LIBC_TEXT", LIBC_TEXT_PATH));
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  // The helper gets the environment unchanged, with no simulator preload.
  for (char **e = environ; *e; ++e) env.push_back(*e);
  std::unique_ptr<child> c(start(argv, env, false));
  run_result r = c->finish();
  if (r.status != 0) throw std::runtime_error("the C-library text helper failed: " + r.err);
  return known[args] = r.out;
}

// at(0) throws if the helper printed nothing.
std::string libc_name() { return words(libc_text({"name"})).at(0); }

std::string error_text(int error) {
  std::string text = libc_text({"strerror", std::to_string(error)});
  // The helper's text must end in a newline, which is stripped; empty output is treated as a
  // failure.
  if (text.empty() || text.back() != '\n')
    throw std::runtime_error("no error text for " + std::to_string(error));
  text.pop_back();
  return text;
}

std::string option_parser_message(const std::vector<std::string> &args) {
  std::vector<std::string> request = {"getopt"};
  request.insert(request.end(), args.begin(), args.end());
  return libc_text(request);
}

child::~child() {
  // finish sets pid_ to -1, so only a child that was never finished is killed and reaped here.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

// Does one poll over the open pipes and at most one 4096-byte read per ready pipe. A read of 0, or
// an error other than EINTR, closes that pipe and marks it -1. Returns false when nothing is open
// or poll times out.
bool child::pump(int timeout_ms) {
  pollfd fds[2];
  nfds_t n = 0;
  if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
  if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
  if (n == 0 || poll(fds, n, timeout_ms) <= 0) return false;
  for (nfds_t i = 0; i < n; ++i) {
    // POLLHUP and POLLERR are included so end of file is noticed and the pipe gets closed.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    ssize_t got = read(fds[i].fd, buf, sizeof buf);
    bool is_out = fds[i].fd == out_fd_;
    if (got > 0) {
      (is_out ? out_ : err_).append(buf, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(fds[i].fd);
      (is_out ? out_fd_ : err_fd_) = -1;
    }
  }
  return true;
}

// text refers to out_ or err_, which pump appends to, so each pass of the loop sees new output.
// Returns false if the deadline passes or both pipes close before count matches.
bool child::wait_for(const std::string &text, const std::string &marker, int count,
                     int timeout_ms) {
  auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
  while (occurrences(text, marker) < static_cast<size_t>(count)) {
    int left = remaining_ms(deadline);
    if (left == 0 || (out_fd_ < 0 && err_fd_ < 0)) return false;
    pump(left);
  }
  return true;
}

bool child::wait_out(const std::string &marker, int count, int timeout_ms) {
  return wait_for(out_, marker, count, timeout_ms);
}

bool child::wait_err(const std::string &marker, int count, int timeout_ms) {
  return wait_for(err_, marker, count, timeout_ms);
}

void child::signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

// Drains both pipes until they close or the deadline passes, then kills the child if output is
// still open and reaps it. A normal exit reports its code; a death by signal reports 1000 plus the
// signal, so SIGKILL (9) gives 1009.
run_result child::finish(int timeout_ms) {
  auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
  while ((out_fd_ >= 0 || err_fd_ >= 0) && remaining_ms(deadline) > 0) pump(remaining_ms(deadline));
  if (out_fd_ >= 0 || err_fd_ >= 0) kill(pid_, SIGKILL);  // hung: the status below shows the kill
  int wstatus = 0;
  waitpid(pid_, &wstatus, 0);
  // Marks the child as reaped so the destructor neither kills nor waits on it again.
  pid_ = -1;
  run_result r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
  r.out = out_;
  r.err = err_;
  return r;
}

}  // namespace psectl_test
