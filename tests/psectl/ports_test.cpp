// Port configuration fields, status words, and setting one port's mode.
#include "harness.h"

#include <gtest/gtest.h>

using namespace psectl_test;

namespace {

class psectl_ports : public ::testing::Test {
 protected:
  sandbox sb;
};

TEST_F(psectl_ports, config_fields_map_to_ports_by_protocol) {
  struct {
    int row;
    const char *sim_proto;
    std::vector<std::string> extra;
    const char *word;
    const char *line;
  } const cases[] = {
      {1, "3", {}, "0x2100", "[ auto, on, off, off ]"},
      {0, "2", {}, "0x2100", "[ off, off, on, auto ]"},
      {0, "2", {}, "0x3F21", "[ on, auto, n/a, n/a ]"},
      {1, "3", {}, "0xF0E0", "[ n/a, off, n/a, off ]"},
      // An 8-port board under protocol 3: fields beyond the 16 bits read as 0.
      {2, "3", {"-poe_proto", "3"}, "0x1200", "[ off, off, off, off, on, auto, off, off ]"},
      {2, "2", {"-poe_proto", "2"}, "0x1200", "[ off, off, auto, on, off, off, off, off ]"},
  };
  for (const auto &c : cases) {
    sandbox box;
    box.board(c.row);
    box.set("proto", c.sim_proto);
    box.set("config", c.word);
    std::vector<std::string> args = {"-action", "get_poe"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    run_result r = box.run(args);
    SCOPED_TRACE(std::string(c.word) + " row " + std::to_string(c.row));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n', 2) + 1),
              std::string("{\n  poe_config: ") + c.line + "\n");
  }
}

TEST_F(psectl_ports, get_poe_prints_config_then_status_without_commas) {
  sb.board(0);
  sb.set("config", "0x0221");
  sb.set("status.13", "0x800F");
  sb.set("status.12", "0x8001");
  sb.set("status.11", "0x8000");
  sb.set("status.10", "0x800A");
  run_result r = sb.run({"-action", "get_poe"});
  EXPECT_EQ(
      r.out,
      "{\n  poe_config: [ on, auto, auto, off ]\n  poe_status: [ on, auto, off, short ]\n}\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(psectl_ports, status_words_are_named_or_printed_in_decimal) {
  struct {
    const char *words[4];  // channels 13, 12, 11, 10: ports 0 to 3
    const char *line;
  } const cases[] = {
      {{"0x800A", "0x800F", "0x8001", "0x8000"}, "[ short, on, auto, off ]"},
      {{"0x800B", "0x0000", "0x7FFF", "0xFFFF"}, "[ off, 0, 32767, off ]"},
      {{"0x0001", "0x000A", "0x800E", "0x8002"}, "[ 1, 10, off, off ]"},
  };
  for (const auto &c : cases) {
    sandbox box;
    box.board(1);
    for (int p = 0; p < 4; ++p) box.set("status." + std::to_string(13 - p), c.words[p]);
    run_result r = box.run({"-action", "get_poe"});
    SCOPED_TRACE(c.line);
    EXPECT_NE(r.out.find(std::string("\n  poe_status: ") + c.line + "\n}\n"), std::string::npos)
        << r.out;
  }
}

TEST_F(psectl_ports, eight_port_board_reads_eight_status_channels_only) {
  sb.board(2);
  for (int ch = 1; ch <= 8; ++ch) sb.set("status." + std::to_string(ch), std::to_string(ch * 100));
  run_result r = sb.run({"-action", "get_poe"});
  EXPECT_EQ(r.out, "{\n  poe_status: [ 800, 700, 600, 500, 400, 300, 200, 100 ]\n}\n");
  auto xfers = sb.transfers();
  ASSERT_EQ(xfers.size(), 8u);
  for (int p = 0; p < 8; ++p) EXPECT_EQ(xfers[p]["tx"], frame(0x58 - p));
}

TEST_F(psectl_ports, protocols_without_config_layout) {
  sb.board(0);
  sb.set("config", "0x1111");
  // Protocol 1: the request is made, but the answer is not decoded.
  run_result r = sb.run({"-action", "get_poe", "-poe_proto", "1"});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n', 2) + 1), "{\n  poe_config: [ off, off, off, off ]\n");
  EXPECT_EQ(sb.transfers().size(), 5u);
  EXPECT_EQ(sb.transfers()[0]["tx"], frame(0x45));
  // Protocol 5: neither the request nor the line.
  sandbox box;
  box.board(0);
  r = box.run({"-action", "get_poe", "-poe_proto", "5"});
  EXPECT_EQ(r.out.find("poe_config"), std::string::npos) << r.out;
  EXPECT_EQ(box.transfers().size(), 4u);
}

TEST_F(psectl_ports, set_poe_checks_port_then_value_before_any_exchange) {
  struct {
    int row;
    std::vector<std::string> args;
    const char *descr;
  } const cases[] = {
      {0, {}, "port value must be 0..3"},
      {2, {}, "port value must be 0..7"},
      {1, {"-port", "4", "-val", "3"}, "port value must be 0..3"},
      {2, {"-port", "8", "-val", "1"}, "port value must be 0..7"},
      {0, {"-port", "3", "-val", "3"}, "PoE value must be 0..2"},
      {0, {"-port", "1"}, "PoE value must be 0..2"},
      {2, {"-port", "7", "-val", "65535"}, "PoE value must be 0..2"},
  };
  for (const auto &c : cases) {
    sandbox box;
    box.board(c.row);
    std::vector<std::string> args = {"-action", "set_poe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = box.run(args);
    SCOPED_TRACE(c.descr);
    EXPECT_EQ(r.out, error_object(-20, c.descr));
    EXPECT_EQ(r.status, 236);
    EXPECT_TRUE(box.transfers().empty());
  }
}

TEST_F(psectl_ports, set_poe_changes_the_port_seen_by_a_later_run) {
  sb.board(1);
  sb.set("modes", "0,0,0,0");
  run_result set = sb.run({"-action", "set_poe", "-port", "1", "-val", "2"});
  EXPECT_EQ(set.out, "{\n  status: \"ok\"\n}\n");
  EXPECT_EQ(set.status, 0);
  run_result get = sb.run({"-action", "get_poe"});
  EXPECT_EQ(get.out,
            "{\n  poe_config: [ off, auto, off, off ]\n  poe_status: [ off, auto, off, off ]\n}\n");
}

TEST_F(psectl_ports, set_poe_requires_the_exact_echo) {
  sb.board(1);
  sb.set("data.44", "0x0300");
  run_result r = sb.run({"-action", "set_poe", "-port", "1", "-val", "2"});
  EXPECT_EQ(r.out, error_object(-21, "ansv must be 0x302 but it 0x300"));
  EXPECT_EQ(r.status, 235);
  EXPECT_EQ(sb.transfers().size(), 1u) << "a valid answer with the wrong echo is not retried";
}

}  // namespace
