// Applying port modes from the "network" package of the configuration store.
#include "harness.h"

#include <gtest/gtest.h>
#include <csignal>
#include <memory>

using namespace psectl_test;

namespace {

class psectl_uci : public ::testing::Test {
 protected:
  sandbox sb;
  run_result load(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-action", "load_poe_from_uci"};
    args.insert(args.end(), extra.begin(), extra.end());
    return sb.run(args);
  }
  // The frames that set ports, in order.
  std::vector<std::string> port_frames() const {
    std::vector<std::string> out;
    for (const auto &x : sb.transfers())
      if (x["tx"].rfind("44", 0) == 0) out.push_back(x["tx"]);
    return out;
  }
};

std::string result(int processed, const std::string &config) {
  return "{\n  status: \"ok\",\n  processed_ports: " + std::to_string(processed) +
         ",\n  poe_config: " + config + "\n}\n";
}

TEST_F(psectl_uci, changed_port_is_sent_and_reported) {
  sb.board(1);
  sb.set("modes", "1,1,1,1");
  sb.network(
      "config interface 'lan'\n\toption port0 '0'\n\n"
      "config sandrel 'poe'\n\toption port1 '0'\n\toption port2 '1'\n");
  run_result r = load();
  EXPECT_EQ(r.out, result(1, "[ on, off, on, on ]"));
  EXPECT_EQ(r.status, 0);
  auto xfers = sb.transfers();
  ASSERT_EQ(xfers.size(), 2u);
  EXPECT_EQ(xfers[0]["tx"], frame(0x45));
  EXPECT_EQ(xfers[1]["tx"], frame(0x44, 3, 0));
}

TEST_F(psectl_uci, nothing_to_apply_leaves_the_controller_alone) {
  struct {
    const char *network;
    const char *why;
  } const cases[] = {
      {"config sandrel\n\toption port0 '2'\n\toption port3 '0'\n", "modes already in place"},
      {"config interface 'lan'\n\toption ifname 'eth0'\n", "no section of the type"},
      {"", "package without sections"},
      {"config sandrel\n\tlist port0 '1'\n\tlist port0 '0'\n", "list options are skipped"},
      {"config sandrel\n\toption port4 'bad'\n\toption port9 '1'\n",
       "ports beyond the board are not read"},
      {"config sandrel\n\toption port0 '2nd'\n", "only the first character counts"},
  };
  for (const auto &c : cases) {
    sandbox box;
    box.board(0);
    box.set("modes", "2,1,1,0");
    box.network(c.network);
    run_result r = box.run({"-action", "load_poe_from_uci"});
    SCOPED_TRACE(c.why);
    EXPECT_EQ(r.out, result(0, "[ auto, on, on, off ]"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.transfers().size(), 1u) << "only the configuration request";
  }
}

TEST_F(psectl_uci, protocol_4_starts_from_unknown_modes_and_sends_every_named_port) {
  sb.board(2);
  sb.set("modes", "2,2,2,2,2,2,2,2");
  sb.network("config sandrel\n\toption port0 '2'\n\toption port3 '1x'\n\toption port7 0\n");
  run_result r = load();
  EXPECT_EQ(r.out, result(3, "[ auto, n/a, n/a, on, n/a, n/a, n/a, off ]"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_frames(),
            (std::vector<std::string>{frame(0x44, 8, 2), frame(0x44, 5, 1), frame(0x44, 1, 0)}));
  EXPECT_EQ(sb.transfers().size(), 3u) << "no configuration request under protocol 4";

  sandbox empty;
  empty.board(2);
  empty.network("config interface 'wan'\n");
  r = empty.run({"-action", "load_poe_from_uci"});
  EXPECT_EQ(r.out, result(0, "[ n/a, n/a, n/a, n/a, n/a, n/a, n/a, n/a ]"));
  EXPECT_TRUE(empty.transfers().empty());
}

TEST_F(psectl_uci, two_sections_can_set_one_port_twice) {
  sb.board(0);
  sb.set("modes", "0,0,0,0");
  sb.network(
      "config sandrel 'a'\n\toption port0 '1'\n\toption port2 '1'\n\n"
      "config sandrel 'b'\n\toption port0 '2'\n\toption port2 '1'\n");
  run_result r = load();
  EXPECT_EQ(r.out, result(3, "[ auto, off, on, off ]"));
  EXPECT_EQ(port_frames(),
            (std::vector<std::string>{frame(0x44, 4, 1), frame(0x44, 2, 1), frame(0x44, 4, 2)}));
}

TEST_F(psectl_uci, configured_section_type_is_used) {
  sb.board(1);
  sb.set("modes", "0,0,0,0");
  sb.network("config sandrel\n\toption port0 '1'\n\nconfig poe_ports\n\toption port3 '2'\n");
  run_result r = load({"-poe_uci_config_key", "poe_ports"});
  EXPECT_EQ(r.out, result(1, "[ off, off, off, auto ]"));
  EXPECT_EQ(port_frames(), std::vector<std::string>{frame(0x44, 1, 2)});
}

TEST_F(psectl_uci, wrong_value_ends_with_minus_23_keeping_earlier_settings) {
  struct {
    const char *value;
    const char *descr;
  } const cases[] = {
      {"'3'", "PoE port3 has wrong value '3'. Must be 0..2 !"},
      {"'on'", "PoE port3 has wrong value 'on'. Must be 0..2 !"},
      {"' 1'", "PoE port3 has wrong value ' 1'. Must be 0..2 !"},
      {"'-1'", "PoE port3 has wrong value '-1'. Must be 0..2 !"},
  };
  for (const auto &c : cases) {
    sandbox box;
    box.board(0);
    box.set("modes", "0,0,0,0");
    box.network(std::string("config sandrel\n\toption port1 '2'\n\toption port3 ") + c.value +
                "\n");
    run_result r = box.run({"-action", "load_poe_from_uci"});
    SCOPED_TRACE(c.value);
    EXPECT_EQ(r.out, error_object(-23, c.descr));
    EXPECT_EQ(r.status, 233);
    // Port 1 was set before the bad option was met, and stays set.
    run_result after = box.run({"-action", "get_poe"});
    EXPECT_EQ(after.out.substr(0, after.out.find('\n', 2) + 1),
              "{\n  poe_config: [ off, auto, off, off ]\n");
  }
}

TEST_F(psectl_uci, package_that_does_not_load_ends_with_minus_22) {
  sb.board(0);
  run_result r = load();
  EXPECT_EQ(r.out, error_object(-22, "Can't load UCI->network"));
  EXPECT_EQ(r.status, 234);
}

// The store is loaded without the strict flag, as on a router: a line that
// does not parse is skipped and the rest applies. A skipped config line's
// options go to the section before it; extra words are ignored; a section
// named again with another type takes the later type and keeps its options.
TEST_F(psectl_uci, unparsable_lines_are_skipped_and_the_rest_applied) {
  sb.board(1);
  sb.set("modes", "1,1,1,1");
  sb.network(
      "config interface 'poe'\n\toption port3 '0'\n"
      "config sandrel 'poe'\n\toption port0 '0' extra\n\tbogus line\n"
      "config sandrel 'bad-name'\n\toption port1 '2'\n"
      "\toption port2 '0\n");
  run_result r = load();
  EXPECT_EQ(r.out, result(3, "[ off, auto, on, off ]"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_frames(),
            (std::vector<std::string>{frame(0x44, 4, 0), frame(0x44, 3, 2), frame(0x44, 1, 0)}));
}

// Saved, not yet committed changes ("uci set" without commit) apply on top
// of the package; lines for other packages are skipped.
TEST_F(psectl_uci, saved_changes_are_applied) {
  sb.board(1);
  sb.set("modes", "1,1,1,1");
  sb.network("config sandrel 'poe'\n\toption port0 '0'\n\toption port1 '0'\n");
  sb.file("tmp/.uci/network",
          "network.poe.port1='2'\n-network.poe.port0\n+network.cfg0a1b2c=sandrel\n"
          "network.cfg0a1b2c.port3='0'\nsystem.poe.port2='0'\n");
  run_result r = load();
  EXPECT_EQ(r.out, result(2, "[ on, auto, on, off ]"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_frames(), (std::vector<std::string>{frame(0x44, 3, 2), frame(0x44, 1, 0)}));
}

// A copy of the package under /var/run/uci is read instead of the one in
// /etc/config, and saved changes still apply to it.
TEST_F(psectl_uci, protocol_4_reads_the_run_time_copy_and_applies_saved_changes) {
  sb.board(2);
  sb.network("config sandrel 'poe'\n\toption port0 '0'\n");
  sb.file("var/run/uci/network", "config sandrel 'poe'\n\toption port0 '1'\n");
  sb.file("tmp/.uci/network", "network.poe.port7='2'\n");
  run_result r = load();
  EXPECT_EQ(r.out, result(2, "[ on, n/a, n/a, n/a, n/a, n/a, n/a, auto ]"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_frames(), (std::vector<std::string>{frame(0x44, 8, 1), frame(0x44, 1, 2)}));
}

// Every cycle loads the configuration afresh; under protocol 4 it also starts
// again from unknown modes, so every named port is sent again.
TEST_F(psectl_uci, periodic_run_applies_a_changed_configuration_next_cycle) {
  sb.board(2);
  sb.network("config sandrel\n\toption port0 '1'\n");
  std::unique_ptr<child> c(sb.spawn({"-action", "load_poe_from_uci", "-period", "1"}));
  const std::string first = result(1, "[ on, n/a, n/a, n/a, n/a, n/a, n/a, n/a ]");
  ASSERT_TRUE(c->wait_out(first, 1, 30000)) << c->out();
  sb.network("config sandrel\n\toption port0 '1'\n\toption port2 '2'\n");
  ASSERT_TRUE(c->wait_out("}\n", 2, 30000)) << c->out();
  c->signal(SIGTERM);
  run_result r = c->finish();
  EXPECT_EQ(r.out, first + "\n" + result(2, "[ on, n/a, auto, n/a, n/a, n/a, n/a, n/a ]") + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_frames(),
            (std::vector<std::string>{frame(0x44, 8, 1), frame(0x44, 8, 1), frame(0x44, 6, 2)}));
}

TEST_F(psectl_uci, periodic_run_applies_a_saved_change_next_cycle) {
  sb.board(2);
  sb.network("config sandrel 'poe'\n\toption port0 '1'\n");
  std::unique_ptr<child> c(sb.spawn({"-action", "load_poe_from_uci", "-period", "1"}));
  const std::string first = result(1, "[ on, n/a, n/a, n/a, n/a, n/a, n/a, n/a ]");
  ASSERT_TRUE(c->wait_out(first, 1, 30000)) << c->out();
  sb.file("tmp/.uci/network", "network.poe.port0='0'\n");
  ASSERT_TRUE(c->wait_out("}\n", 2, 30000)) << c->out();
  c->signal(SIGTERM);
  run_result r = c->finish();
  EXPECT_EQ(r.out, first + "\n" + result(1, "[ off, n/a, n/a, n/a, n/a, n/a, n/a, n/a ]") + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_frames(), (std::vector<std::string>{frame(0x44, 8, 1), frame(0x44, 8, 0)}));
}

}  // namespace
