// Runs every psectl example of docs/psectl.md under the controller simulator
// and checks that psectl prints exactly what the page shows, so the reference
// cannot drift from the program.
//
// Page format (outside code blocks):
//  - a ```console block holds one example: lines "$ psectl ARGS" run psectl,
//    the lines up to the next "$ " are its standard output, and "$ echo $?"
//    shows the exit status of the command before it; a status other than 0
//    must be shown. A command ending in "2>&1" is compared on both streams
//    as written; one ending in "2>/dev/null" on standard output alone; any
//    other must write nothing to standard error. A command may start with
//    "timeout --preserve-status -s SIGNAL SECONDS": the signal is sent that
//    many seconds after psectl starts, and not before its first output.
//  - the last name in backquotes in the paragraph before the block is the
//    board: the board-name file holds that name, and the simulator's
//    controller sits on that board when it is a supported one.
//  - a line of output starting with "psectl: " is the option parser's
//    message in glibc's words; under another C library the test expects that
//    library's words, asked of it at run time (libc_text.c).
//  - "<!-- simulator: key=value ... -->" before the block gives further
//    settings of the simulator (sim/README.md) for the next example only.
//  - a code block whose first line is "# /etc/config/network" is the
//    configuration store's network package for the examples after it, up to
//    the next heading.
#include "harness.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace psectl_test;

namespace {

const char *const board_names[] = {"rb-750p-pbr2", "mikrotik,routerboard-960pgs",
                                   "mikrotik,rb5009upr"};

enum class stderr_mode { none, merged, dropped };

struct command {
  int line = 0;
  std::vector<std::string> args;
  stderr_mode err = stderr_mode::none;
  int signal = 0;  // with timeout: the signal and when it is sent
  double seconds = 0;
  std::string out;
  int status = 0;
};

struct example {
  int line = 0;
  std::string board;  // the board name; the simulator's board when it is one we support
  std::vector<std::pair<std::string, std::string>> settings;
  std::string network;
  std::vector<command> commands;
  std::string problem;  // a page format error, reported by the test
};

// Splits a shell command line into words; single and double quotes group.
std::vector<std::string> shell_words(const std::string &line) {
  std::vector<std::string> out;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ') {
      if (in_word) out.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) out.push_back(word);
  return out;
}

int signal_number(const std::string &name) {
  if (name == "TERM" || name == "SIGTERM") return SIGTERM;
  if (name == "INT" || name == "SIGINT") return SIGINT;
  return 0;
}

// Reads one "$ ..." line into cmd; returns a format problem or "".
std::string parse_command(const std::string &text, command &cmd) {
  std::vector<std::string> w = shell_words(text);
  if (!w.empty() && w.back() == "2>&1") {
    cmd.err = stderr_mode::merged;
    w.pop_back();
  } else if (!w.empty() && w.back() == "2>/dev/null") {
    cmd.err = stderr_mode::dropped;
    w.pop_back();
  }
  size_t i = 0;
  if (!w.empty() && w[0] == "timeout") {
    if (w.size() < 6 || w[1] != "--preserve-status" || w[2] != "-s")
      return "timeout must read: timeout --preserve-status -s SIGNAL SECONDS psectl ...";
    cmd.signal = signal_number(w[3]);
    if (cmd.signal == 0) return "unknown signal " + w[3];
    char *end = nullptr;
    cmd.seconds = std::strtod(w[4].c_str(), &end);
    if (*end != '\0' || cmd.seconds <= 0) return "timeout needs a number of seconds: " + w[4];
    i = 5;
  }
  if (i >= w.size() || w[i] != "psectl") return "an example command must run psectl: " + text;
  cmd.args.assign(w.begin() + static_cast<long>(i) + 1, w.end());
  return "";
}

void parse_block(const std::vector<std::pair<int, std::string>> &lines, example &ex) {
  bool status_pending = false;
  for (const auto &[no, text] : lines) {
    if (text == "$ echo $?") {
      if (ex.commands.empty() || !status_pending) {
        ex.problem = "line " + std::to_string(no) + ": \"echo $?\" must follow a psectl command";
        return;
      }
      status_pending = false;
      continue;
    }
    if (text.rfind("$ ", 0) == 0) {
      command cmd;
      cmd.line = no;
      std::string problem = parse_command(text.substr(2), cmd);
      if (!problem.empty()) {
        ex.problem = "line " + std::to_string(no) + ": " + problem;
        return;
      }
      ex.commands.push_back(cmd);
      status_pending = true;
      continue;
    }
    if (ex.commands.empty()) {
      ex.problem = "line " + std::to_string(no) + ": output before any command";
      return;
    }
    if (!status_pending) {  // the output of "echo $?"
      if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        ex.problem = "line " + std::to_string(no) + ": \"echo $?\" shows no status";
        return;
      }
      ex.commands.back().status = std::stoi(text);
      continue;
    }
    ex.commands.back().out += text + "\n";
  }
}

// The last name in backquotes in the paragraph: the board-name file's contents.
std::string board_in(const std::string &paragraph) {
  const size_t close = paragraph.rfind('`');
  const size_t open = close == 0 || close == std::string::npos ? std::string::npos
                                                               : paragraph.rfind('`', close - 1);
  return open == std::string::npos ? "" : paragraph.substr(open + 1, close - open - 1);
}

std::vector<example> read_examples() {
  std::ifstream in(DOCS_PSECTL_PATH);
  std::vector<example> out;
  std::string line, paragraph, network;
  bool last_blank = true;
  std::vector<std::pair<std::string, std::string>> settings;
  int no = 0;
  bool in_comment = false;
  while (std::getline(in, line)) {
    ++no;
    if (in_comment || (line.rfind("<!--", 0) == 0 && line.find("-->") == std::string::npos &&
                       line.rfind("<!-- simulator:", 0) != 0)) {
      in_comment = line.find("-->") == std::string::npos;
      continue;
    }
    if (line.rfind("```", 0) != 0) {
      if (line.rfind("#", 0) == 0) {
        network.clear();
      } else if (line.rfind("<!-- simulator:", 0) == 0) {
        std::string body = line.substr(15, line.find("-->") - 15);
        for (const std::string &kv : words(body))
          settings.emplace_back(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
        continue;
      }
      if (words(line).empty())
        last_blank = true;
      else if (line.rfind("<!--", 0) != 0) {
        paragraph = (last_blank ? "" : paragraph + "\n") + line;
        last_blank = false;
      }
      continue;
    }
    const std::string info = line.substr(3);
    const int start = no;
    std::vector<std::pair<int, std::string>> body;
    while (std::getline(in, line) && line.rfind("```", 0) != 0) body.emplace_back(++no, line);
    ++no;
    last_blank = true;
    if (!body.empty() && body[0].second == "# /etc/config/network") {
      network.clear();
      for (const auto &l : body) network += l.second + "\n";
    }
    if (info != "console") continue;
    example ex;
    ex.line = start;
    ex.board = board_in(paragraph);
    ex.settings = std::move(settings);
    ex.network = network;
    settings.clear();
    if (ex.board.empty())
      ex.problem = "the paragraph before the example names no board in backquotes: " + paragraph;
    else
      parse_block(body, ex);
    out.push_back(ex);
  }
  return out;
}

const std::vector<example> &examples() {
  static const std::vector<example> all = read_examples();
  return all;
}

// psectl's own diagnostics (from the option parser) name it by its path.
std::string as_shown(std::string text) {
  const std::string path = psectl_path() + ":";
  for (size_t at; (at = text.find(path)) != std::string::npos;)
    text.replace(at, path.size(), "psectl:");
  return text;
}

// Lines starting with "psectl: " are the option parser's message, in the
// words of psectl's C library. The page shows glibc's; under another C
// library that library's message for the same arguments takes their place.
std::string expected_output(const command &cmd) {
  if (libc_name() == "glibc") return cmd.out;
  std::string out;
  bool replaced = false;
  std::istringstream in(cmd.out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("psectl: ", 0) != 0) {
      out += line + "\n";
    } else if (!replaced) {
      out += option_parser_message(cmd.args);
      replaced = true;
    }
  }
  return out;
}

run_result run_command(sandbox &sb, const command &cmd) {
  if (cmd.signal != 0) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<child> c(sb.spawn(cmd.args));
    // Not before psectl has printed something: under valgrind or an
    // emulator it may take longer than the timeout just to start.
    c->wait_out("\n", 1, 60000);
    std::this_thread::sleep_until(start + std::chrono::duration<double>(cmd.seconds));
    c->signal(cmd.signal);
    return c->finish();
  }
  if (cmd.err == stderr_mode::merged) {
    run_result r = sb.run_merged(cmd.args);
    r.out = r.both;
    return r;
  }
  return sb.run(cmd.args);
}

class psectl_docs : public ::testing::TestWithParam<size_t> {};

TEST(psectl_docs_page, holds_examples) {
  EXPECT_FALSE(examples().empty()) << "no ```console example found in " << DOCS_PSECTL_PATH;
}

TEST_P(psectl_docs, example_prints_what_the_page_shows) {
  const example &ex = examples()[GetParam()];
  SCOPED_TRACE("docs/psectl.md:" + std::to_string(ex.line));
  ASSERT_EQ(ex.problem, "");
  ASSERT_FALSE(ex.commands.empty());
  sandbox sb;
  for (int row = 0; row < 3; ++row)
    if (ex.board == board_names[row]) sb.board(row);
  sb.board_name(ex.board + "\n");
  for (const auto &[key, value] : ex.settings) sb.set(key, value);
  if (!ex.network.empty()) sb.network(ex.network);
  for (const command &cmd : ex.commands) {
    SCOPED_TRACE("docs/psectl.md:" + std::to_string(cmd.line));
    run_result r = run_command(sb, cmd);
    EXPECT_EQ(as_shown(r.out), expected_output(cmd));
    EXPECT_EQ(r.status, cmd.status);
    if (cmd.err == stderr_mode::none) {
      EXPECT_EQ(r.err, "") << "shown without 2>&1 or 2>/dev/null, so nothing may go to stderr";
    }
  }
}

std::string example_name(const ::testing::TestParamInfo<size_t> &info) {
  return "line_" + std::to_string(examples()[info.param].line);
}

std::vector<size_t> example_indices() {
  std::vector<size_t> v(examples().size());
  for (size_t i = 0; i < v.size(); ++i) v[i] = i;
  return v;
}

INSTANTIATE_TEST_SUITE_P(page, psectl_docs, ::testing::ValuesIn(example_indices()), example_name);

}  // namespace
