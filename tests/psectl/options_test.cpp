// Command line, board detection and the defaults that start-up fills in,
// seen through -dumpvars, exit codes and the messages on standard error.
#include "harness.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace psectl_test;

namespace {

// The option lines of a -dumpvars listing, by name.
std::map<std::string, std::string> dumped(const run_result &r) {
  // Keeps only lines holding " := ", which skips the header. Each name is right-aligned, so its
  // leading spaces are cut, and the value is kept as printed, quotes included. For example, "
  // period := 0" becomes period -> "0".
  std::map<std::string, std::string> values;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    size_t sep = line.find(" := ");
    if (sep == std::string::npos) continue;
    size_t name = line.find_first_not_of(' ');
    values[line.substr(name, sep - name)] = line.substr(sep + 4);
  }
  return values;
}

class psectl_options : public ::testing::Test {
 protected:
  sandbox sb;
};

// The whole listing is compared byte for byte. Board 2 supplies dev_file and poe_proto 4, port and
// val stay at -1, and the action defaults to info.
TEST_F(psectl_options, dumpvars_lists_every_option_byte_exact_and_opens_nothing) {
  sb.board(2);
  run_result r = sb.run({"-dumpvars"});
  EXPECT_EQ(r.out,
            "opts variables status:\n"
            "            dumpvars := 1\n"
            "              action := 'info'\n"
            "            dev_file := '/dev/spidev2.0'\n"
            "  poe_uci_config_key := 'sandrel'\n"
            "              period := 0\n"
            "             verbose := 0\n"
            "                port := -1\n"
            "                 val := -1\n"
            "             version := 0\n"
            "         raw_hex_val := '00 00 00 00'\n"
            "           poe_proto := 4\n"
            "               board := 2\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sb.log().empty()) << "no device is opened for -dumpvars";
}

// Mixes "--" and "=" forms, the shortened "-verb", and a stray non-option argument that is
// ignored. -period is given three times and the last value, 9, wins. poe_proto 2 comes from board
// row 0, since no option sets it.
TEST_F(psectl_options, given_values_are_stored_and_dumped) {
  sb.board(0);
  run_result r = sb.run({"--dumpvars", "-action", "get_poe", "--period=7", "-verb", "-port", "16",
                         "-val=65535", "-raw_hex_val", "1 2 ff", "-poe_uci_config_key", "poe",
                         "-dev_file", "/dev/other", "stray-argument", "-period", "9"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  auto v = dumped(r);
  EXPECT_EQ(v["action"], "'get_poe'");
  EXPECT_EQ(v["period"], "9") << "an option given twice keeps its later value";
  EXPECT_EQ(v["verbose"], "1");
  EXPECT_EQ(v["port"], "16");
  EXPECT_EQ(v["val"], "65535");
  EXPECT_EQ(v["raw_hex_val"], "'1 2 ff'");
  EXPECT_EQ(v["poe_uci_config_key"], "'poe'");
  EXPECT_EQ(v["dev_file"], "'/dev/other'");
  EXPECT_EQ(v["poe_proto"], "2");
  EXPECT_EQ(v["board"], "0");
}

struct detect_case {
  const char *file;  // nullptr: no board-name file
  int board;         // -1: unsupported
  const char *proto;
  const char *device;
};

// The cases show that the file's text, less one trailing newline, is taken when it is a non-empty
// leading part of a known board name, compared case-sensitively. Extra characters, a second
// newline or an empty text are refused with a positive 100, which is also the exit status.
TEST_F(psectl_options, board_is_detected_from_the_board_name_file) {
  const detect_case cases[] = {
      {"mikrotik,rb5009upr\n", 2, "4", "'/dev/spidev2.0'"},
      {"mikrotik,rb5009upr", 2, "4", "'/dev/spidev2.0'"},
      {"mikrotik,rb5009", 2, "4", "'/dev/spidev2.0'"},
      {"mikrotik,routerboard-960pgs\n", 1, "3", "'/dev/spidev0.2'"},
      {"rb-750p-pbr2\n", 0, "2", "'/dev/spidev0.2'"},
      {"rb", 0, "2", "'/dev/spidev0.2'"},
      {"rb-750p-pbr2X\n", -1, nullptr, nullptr},
      {"rb-750p-pbr2\n\n", -1, nullptr, nullptr},
      {"\n", -1, nullptr, nullptr},
      {"", -1, nullptr, nullptr},
      {"Mikrotik,rb5009upr\n", -1, nullptr, nullptr},
      {nullptr, -1, nullptr, nullptr},
  };
  for (const detect_case &c : cases) {
    sandbox box;
    if (c.file) box.board_name(c.file);
    run_result r = box.run({"-dumpvars"});
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    if (c.board < 0) {
      EXPECT_EQ(r.out, error_object(100, "Unsupported PoE device !"));
      EXPECT_EQ(r.status, 100);
      continue;
    }
    auto v = dumped(r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(v["board"], std::to_string(c.board));
    EXPECT_EQ(v["poe_proto"], c.proto);
    EXPECT_EQ(v["dev_file"], c.device);
  }
}

// -board values map to rows: 0 and 1 give row 0, 2 gives row 1, and 3 gives row 2. The board-name
// file is not read when -board is given.
TEST_F(psectl_options, board_option_selects_a_row_without_detection) {
  struct {
    const char *arg;
    const char *board, *proto, *device;
  } const cases[] = {
      {"0", "0", "2", "'/dev/spidev0.2'"},
      {"1", "0", "2", "'/dev/spidev0.2'"},
      {"2", "1", "3", "'/dev/spidev0.2'"},
      {"3", "2", "4", "'/dev/spidev2.0'"},
  };
  sb.board_name("unknown-board\n");  // would be refused if it were read
  for (const auto &c : cases) {
    run_result r = sb.run({"-dumpvars", "-board", c.arg});
    SCOPED_TRACE(c.arg);
    auto v = dumped(r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(v["board"], c.board);
    EXPECT_EQ(v["poe_proto"], c.proto);
    EXPECT_EQ(v["dev_file"], c.device);
  }
}

// An explicit -poe_proto, even 0, replaces the board's value. -version makes the action
// get_version only when no -action is given, whether -action comes before or after it. A dev_file
// of 40 characters is cut to its first 31.
TEST_F(psectl_options, defaults_give_way_to_the_command_line) {
  sb.board(2);
  struct {
    std::vector<std::string> args;
    const char *name, *value;
  } const cases[] = {
      {{"-poe_proto", "3"}, "poe_proto", "3"},
      {{"-poe_proto", "0"}, "poe_proto", "0"},
      {{"-dev_file", "/dev/spidev9.9"}, "dev_file", "'/dev/spidev9.9'"},
      {{"-version"}, "action", "'get_version'"},
      {{"-version", "-action", "info"}, "action", "'info'"},
      {{"-action", "get_poe", "-version"}, "action", "'get_poe'"},
      {{"-period", "3600"}, "period", "3600"},
      {{"-dev_file", "/dev/spidev01234567890123456789012345678"},
       "dev_file",
       "'/dev/spidev01234567890123456789'"},
  };
  // -dumpvars goes last, so the listing shows every option given before it.
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-dumpvars");
    run_result r = sb.run(args);
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dumped(r)[c.name], c.value);
  }
}

// Leading white space, a sign and trailing white space are accepted. Leading zeros are read as
// decimal, so "007" is 7 and not an octal value.
TEST_F(psectl_options, integers_are_whole_decimal_numbers) {
  sb.board(0);
  struct {
    const char *text;
    const char *stored;
  } const numbers[] = {
      {"12", "12"}, {"  12", "12"}, {"\t+12", "12"}, {"12 ", "12"},
      {"007", "7"}, {"-0", "0"},    {"+0", "0"},
  };
  for (const auto &c : numbers) {
    run_result r = sb.run({"-dumpvars", "-period", c.text});
    SCOPED_TRACE(c.text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dumped(r)["period"], c.stored);
  }
}

// Each refusal prints its message on stderr and a bare error object -2 on stdout, and exits with
// 254. Text with anything besides one signed decimal number is "not a whole number". A number
// outside its range is reported as parsed, and one too large for int is clamped first:
// "99999999999999999999" shows as 2147483647. Empty strings are refused for string options.
TEST_F(psectl_options, values_refused_end_with_code_minus_2) {
  sb.board(0);
  struct {
    std::vector<std::string> args;
    const char *message;
  } const cases[] = {
      // A text that is no whole number is refused rather than read as far as
      // its digits go: "on" would otherwise be 0, and switch a port off.
      {{"-action", "set_poe", "-port", "3", "-val", "on"},
       "option 'val' is not a whole number! must be [ 0 .. 65535 ] but you set 'on'\n"},
      {{"-port", "x", "-val", "1"},
       "option 'port' is not a whole number! must be [ 0 .. 16 ] but you set 'x'\n"},
      {{"-period", "  12xyz"},
       "option 'period' is not a whole number! must be [ 0 .. 3600 ] but you set '  12xyz'\n"},
      {{"-period", "0x10"},
       "option 'period' is not a whole number! must be [ 0 .. 3600 ] but you set '0x10'\n"},
      {{"-period="},
       "option 'period' is not a whole number! must be [ 0 .. 3600 ] but you set ''\n"},
      {{"-board", "1.5"},
       "option 'board' is not a whole number! must be [ 0 .. 3 ] but you set '1.5'\n"},
      {{"-poe_proto", "--3"},
       "option 'poe_proto' is not a whole number! must be [ 0 .. 255 ] but you set '--3'\n"},
      {{"-poe_proto", "+ 3"},
       "option 'poe_proto' is not a whole number! must be [ 0 .. 255 ] but you set '+ 3'\n"},
      {{"-val", "1 2"},
       "option 'val' is not a whole number! must be [ 0 .. 65535 ] but you set '1 2'\n"},
      {{"-board", "4"}, "option 'board' is out of range! must be [ 0 .. 3 ] but you set 4\n"},
      {{"-period", "3601"},
       "option 'period' is out of range! must be [ 0 .. 3600 ] but you set 3601\n"},
      {{"-period", "-1"},
       "option 'period' is out of range! must be [ 0 .. 3600 ] but you set -1\n"},
      {{"-port", "17"}, "option 'port' is out of range! must be [ 0 .. 16 ] but you set 17\n"},
      {{"-val", "65536"},
       "option 'val' is out of range! must be [ 0 .. 65535 ] but you set 65536\n"},
      {{"-val", "99999999999999999999"},
       "option 'val' is out of range! must be [ 0 .. 65535 ] but you set 2147483647\n"},
      {{"-period", "-99999999999999999999"},
       "option 'period' is out of range! must be [ 0 .. 3600 ] but you set -2147483648\n"},
      {{"-poe_proto", "256"},
       "option 'poe_proto' is out of range! must be [ 0 .. 255 ] but you set 256\n"},
      {{"-action", ""}, "option 'action' can't be zero length string !\n"},
      {{"-action="}, "option 'action' can't be zero length string !\n"},
      {{"-raw_hex_val", ""}, "option 'raw_hex_val' can't be zero length string !\n"},
  };
  for (const auto &c : cases) {
    run_result r = sb.run(c.args);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, error_object(-2));
    EXPECT_EQ(r.status, 254);
  }
  EXPECT_TRUE(sb.log().empty()) << "option errors come before the device is opened";
}

// Parser errors: an unknown option, "-v" (the start of several option names), a missing argument,
// and an argument given to a flag. The C library words its own message, so only the tail is
// compared: the parser's '?' (63) reaches psectl's option switch, and the run exits with -4 (252).
TEST_F(psectl_options, option_errors_from_the_parser_end_with_code_minus_4) {
  sb.board(0);
  const std::vector<std::vector<std::string>> cases = {
      {"-foo"}, {"-h"}, {"-v"}, {"-period"}, {"-verbose=1"}, {"--dumpvars=yes"},
  };
  for (const auto &args : cases) {
    run_result r = sb.run(args);
    SCOPED_TRACE(args[0]);
    const std::string logic_bug = "Logic bug! Unknown option id := '63'\n";
    ASSERT_GT(r.err.size(), logic_bug.size()) << "the library's diagnostic comes first";
    EXPECT_EQ(r.err.substr(r.err.size() - logic_bug.size()), logic_bug);
    EXPECT_EQ(r.out, error_object(-4));
    EXPECT_EQ(r.status, 252);
  }
}

// The board check comes before -dumpvars is honoured, so an unknown board prints the error object
// and exits 100 with nothing on stderr.
TEST_F(psectl_options, unsupported_board_wins_over_dumpvars) {
  sb.board_name("some-other-board\n");
  run_result r = sb.run({"-dumpvars", "-action", "get_poe"});
  EXPECT_EQ(r.out, error_object(100, "Unsupported PoE device !"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 100);
}

}  // namespace
