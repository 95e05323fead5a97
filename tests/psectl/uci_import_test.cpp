// Applying port modes from the "network" package of the configuration store.
#include "harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>

using namespace psectl_test;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh fixture, so a fresh sandbox. The tests that loop over cases build a new
// sandbox for each case, so transfers and files from one case do not carry into the next.
class psectl_uci : public ::testing::Test {
 protected:
  sandbox sb;
  // Runs the load action once in the fixture's sandbox. Any extra arguments go after the action,
  // as the section-type test does with -poe_uci_config_key.
  run_result load(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-action", "load_poe_from_uci"};
    args.insert(args.end(), extra.begin(), extra.end());
    return sb.run(args);
  }
  // The frames that set ports, in order.
  std::vector<std::string> port_frames() const {
    // Only transfers whose sent text starts with "44" are kept. That keeps the frame(0x44, ...)
    // port settings in the order sent and leaves out the frame(0x45) request.
    std::vector<std::string> out;
    for (const auto &x : sb.transfers())
      if (x["tx"].rfind("44", 0) == 0) out.push_back(x["tx"]);
    return out;
  }
};

// Builds the exact text a successful run prints. For example, result(1, "[ on ]") gives "{\n
// status: \"ok\",\n  processed_ports: 1,\n  poe_config: [ on ]\n}\n".
std::string result(int processed, const std::string &config) {
  return "{\n  status: \"ok\",\n  processed_ports: " + std::to_string(processed) +
         ",\n  poe_config: " + config + "\n}\n";
}

// port0 sits in an interface section, not a sandrel one, so it is ignored. port2 '1' matches the
// stored mode. That leaves port1 as the only change, and the count is 1.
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
  // A port is sent as the port count minus its index. On this 4-port board port1 goes out as 3. On
  // the 8-port board port0 goes out as 8 and port7 as 1.
  EXPECT_EQ(xfers[1]["tx"], frame(0x44, 3, 0));
}

TEST_F(psectl_uci, nothing_to_apply_leaves_the_controller_alone) {
  // Each case pairs a network text with the reason it changes nothing. SCOPED_TRACE shows that
  // reason when an expectation fails.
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
  // '2nd' counts as 2, which is already auto. port4 and port9 lie past the four ports, so 'bad' is
  // never read and raises no error.
  for (const auto &c : cases) {
    sandbox box;
    box.board(0);
    box.set("modes", "2,1,1,0");
    box.network(c.network);
    run_result r = box.run({"-action", "load_poe_from_uci"});
    SCOPED_TRACE(c.why);
    EXPECT_EQ(r.out, result(0, "[ auto, on, on, off ]"));
    EXPECT_EQ(r.status, 0);
    // Under this board's protocol, a run first sends one configuration request. A single transfer
    // shows that no port frame followed it.
    EXPECT_EQ(box.transfers().size(), 1u) << "only the configuration request";
  }
}

// Under protocol 4 the stored modes are not read. Ports the section does not name show n/a, and
// port0 '2' is sent even though the store already holds auto.
TEST_F(psectl_uci, protocol_4_starts_from_unknown_modes_and_sends_every_named_port) {
  sb.board(2);
  sb.set("modes", "2,2,2,2,2,2,2,2");
  // '1x' counts as on by its first character. The unquoted 0 reads the same as a quoted one.
  sb.network("config sandrel\n\toption port0 '2'\n\toption port3 '1x'\n\toption port7 0\n");
  run_result r = load();
  EXPECT_EQ(r.out, result(3, "[ auto, n/a, n/a, on, n/a, n/a, n/a, off ]"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_frames(),
            (std::vector<std::string>{frame(0x44, 8, 2), frame(0x44, 5, 1), frame(0x44, 1, 0)}));
  EXPECT_EQ(sb.transfers().size(), 3u) << "no configuration request under protocol 4";

  // A sandbox with no stored modes and no sandrel section sends nothing and reports every port as
  // n/a.
  sandbox empty;
  empty.board(2);
  empty.network("config interface 'wan'\n");
  r = empty.run({"-action", "load_poe_from_uci"});
  EXPECT_EQ(r.out, result(0, "[ n/a, n/a, n/a, n/a, n/a, n/a, n/a, n/a ]"));
  EXPECT_TRUE(empty.transfers().empty());
}

// Each section compares against the modes left by the sections before it. Section b's port0 '2'
// differs from a's '1', so it is sent. Its port2 '1' now matches, so it is not. That gives three
// frames.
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
  // With the key given, only poe_ports sections count, so the sandrel section's port0 '1' is not
  // applied.
  run_result r = load({"-poe_uci_config_key", "poe_ports"});
  EXPECT_EQ(r.out, result(1, "[ off, off, off, auto ]"));
  EXPECT_EQ(port_frames(), std::vector<std::string>{frame(0x44, 1, 2)});
}

// The exit status is the error code cut to one byte: -23 + 256 = 233. Likewise -22 gives 234
// further on.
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
    // Port1 '2' comes before the bad port3 value, so it is applied before the error ends the run.
    box.network(std::string("config sandrel\n\toption port1 '2'\n\toption port3 ") + c.value +
                "\n");
    run_result r = box.run({"-action", "load_poe_from_uci"});
    SCOPED_TRACE(c.value);
    EXPECT_EQ(r.out, error_object(-23, c.descr));
    EXPECT_EQ(r.status, 233);
    // Port 1 was set before the bad option was met, and stays set.
    run_result after = box.run({"-action", "get_poe"});
    // Keeps "{\n" plus the poe_config line. The newline search starts at index 2, which skips the
    // newline straight after the brace.
    EXPECT_EQ(after.out.substr(0, after.out.find('\n', 2) + 1),
              "{\n  poe_config: [ off, auto, off, off ]\n");
  }
}

// The package cannot be read: no file, or one that is not a regular file
// (a FIFO must not be opened, it would block). A run-time copy that is not a
// regular file is not passed over for the one in /etc/config either.
TEST_F(psectl_uci, package_that_does_not_load_ends_with_minus_22) {
  // This package would load by itself, so the last case fails only because of the directory
  // standing in as the run-time copy.
  const std::string valid = "config sandrel\n\toption port0 '1'\n";
  struct {
    const char *what;
    std::function<void(sandbox &)> prepare;
  } const cases[] = {
      {"no package file", [](sandbox &) {}},
      {"a directory", [](sandbox &b) { fs::create_directory(b.root() + "/etc/config/network"); }},
      {"a FIFO",
       [](sandbox &b) { ASSERT_EQ(mkfifo((b.root() + "/etc/config/network").c_str(), 0644), 0); }},
      {"a link to a device",
       [](sandbox &b) { fs::create_symlink("/dev/null", b.root() + "/etc/config/network"); }},
      {"a directory as the run-time copy",
       [&valid](sandbox &b) {
         b.network(valid);
         // The directory under /var/run/uci is taken as the package copy and the load fails. It is
         // not skipped in favour of /etc/config.
         fs::create_directories(b.root() + "/var/run/uci/network");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sandbox box;
    box.board(2);
    // An ASSERT_EQ inside the FIFO lambda only returns from the lambda when it fails, so the run
    // still goes ahead.
    c.prepare(box);
    run_result r = box.run({"-action", "load_poe_from_uci"});
    EXPECT_EQ(r.out, error_object(-22, "Can't load UCI->network"));
    EXPECT_EQ(r.status, 234);
    // The 8-port board sends no configuration request, so an empty list means no frame of any kind
    // was sent.
    EXPECT_TRUE(box.transfers().empty());
  }
}

// What a run on the 8-port board (protocol 4: every named port is sent)
// applies, as one character per port: 0 off, 1 on, 2 auto, - not named.
struct store_case {
  const char *what;
  std::string network;  // /etc/config/network
  std::string saved;    // /tmp/.uci/network, none when empty
  // One character per port of the 8-port board, in port order. The number of non-dash characters
  // is the processed count.
  const char *modes;
};

// Turns a mode string into the expected output. For example, "1-0-----" gives "[ on, n/a, off,
// n/a, n/a, n/a, n/a, n/a ]" with 2 processed.
std::string applied(const char *modes) {
  static const char *const words[] = {"off", "on", "auto"};
  std::string config = "[";
  int sent = 0;
  for (const char *m = modes; *m; ++m) {
    // The digits 0 to 2 index the words. The first entry follows "[" with a space, and later
    // entries follow a comma.
    config += std::string(m == modes ? " " : ", ") + (*m == '-' ? "n/a" : words[*m - '0']);
    sent += *m != '-';
  }
  return result(sent, config + " ]");
}

void expect_applied(const store_case &c) {
  SCOPED_TRACE(c.what);
  sandbox box;
  box.board(2);
  box.network(c.network);
  // The change file is written only when the saved text is non-empty. An empty saved text means no
  // file at all, not an empty file.
  if (!c.saved.empty()) box.file("tmp/.uci/network", c.saved);
  run_result r = box.run({"-action", "load_poe_from_uci"});
  EXPECT_EQ(r.out, applied(c.modes));
  EXPECT_EQ(r.status, 0);
  // Skipped lines must print nothing on stderr.
  EXPECT_EQ(r.err, "");
}

// The store is loaded without the strict flag, as on a router.
TEST_F(psectl_uci, lines_that_do_not_parse_are_skipped_and_the_rest_applied) {
  // sizeof counts the array's closing NUL, hence the minus one further down. The explicit length
  // keeps the text after the embedded NUL; building the string from the pointer alone would stop
  // there.
  constexpr char with_nul[] =
      "config sandrel\n\toption port0 1\0 x\n\toption port1 2\n\toption port2 0\n";
  // In the NUL case, port0 1 still applies, port1 on the hidden line does not, and port2 0 does.
  // That gives "1-0-----".
  const store_case cases[] = {
      {"a line that does not parse",
       "config sandrel\n\toption port0 1\n\tbogus line\n\toption port1 2\n", "", "12------"},
      {"keywords are case sensitive", "config sandrel\n\tOption port0 1\n\toption port1 0\n", "",
       "-0------"},
      {"an option name with a dash", "config sandrel\n\toption port-0 1\n\toption port2 0\n", "",
       "--0-----"},
      {"an option before any section", "\toption port0 1\nconfig sandrel\n\toption port1 1\n", "",
       "-1------"},
      {"a skipped config line's options go to the section before it",
       "config sandrel 'a'\n\toption port0 1\nconfig sandrel 'bad-name'\n\toption port1 2\n"
       "config sandrel\n\toption port2 0\nconfig\n\toption port3 1\n",
       "", "1201----"},
      {"... even when that section is of another type",
       "config interface lan\nconfig sandrel bad-name\n\toption port0 1\n", "", "--------"},
      {"the rest of a line after a bad statement",
       "config sandrel\n\toption port0 1; bogus; option port1 2\n\toption port2 0\n", "",
       "1-0-----"},
      {"extra words after a statement are ignored",
       "config sandrel poe extra\n\toption port0 1 extra words\n\toption port1 '2' x\n", "",
       "12------"},
      {"one-letter keywords", "p network\nc sandrel\no port0 1\nl port1 2\no port2 0\n", "",
       "1-0-----"},
      {"a section named again with another type takes it and keeps its options",
       "config interface poe\n\toption port0 1\nconfig sandrel poe\n\toption port1 0\n", "",
       "10------"},
      {"a quoted value may span lines", "config sandrel\n\toption port0 '1\nx'\n\toption port1 2\n",
       "", "12------"},
      {"an unterminated quote runs to the end and its statement is dropped",
       "config sandrel\n\toption port0 1\n\toption port1 '2\n\toption port2 0\n", "", "1-------"},
      {"a NUL byte hides the rest of its line and the line after it",
       std::string(with_nul, sizeof with_nul - 1), "", "1-0-----"},
  };
  for (const auto &c : cases) expect_applied(c);
}

// Saved, not yet committed changes ("uci set" without commit) apply on top
// of the package, line by line in file order.
TEST_F(psectl_uci, saved_changes_are_applied) {
  // The lan interface holds port2 but is not of type sandrel. So port2 applies only after a saved
  // change turns lan into a sandrel section.
  const std::string base =
      "config sandrel poe\n\toption port0 0\n\toption port1 0\n"
      "config interface lan\n\toption port2 1\n";
  // In the rename case, port5 keeps port0's 0 and section x is poe under its new name. The added
  // port4 then gives "-0--10--".
  const store_case cases[] = {
      {"set an option", base, "network.poe.port1='2'\nnetwork.poe.port3=\"1\"\n", "02-1----"},
      {"an empty value removes it", base, "network.poe.port1=''\n", "0-------"},
      {"remove an option", base, "-network.poe.port0\n", "-0------"},
      {"remove a section", base, "-network.poe\n", "--------"},
      {"add a section", base, "+network.cfg0a1b2c=sandrel\nnetwork.cfg0a1b2c.port3='1'\n",
       "00-1----"},
      {"change a section's type", base, "network.lan=sandrel\n", "001-----"},
      {"rename an option and a section", base,
       "@network.poe.port0=port5\n@network.poe=x\nnetwork.x.port4=1\n", "-0--10--"},
      {"a list item makes the option a list, which is skipped", base, "|network.poe.port1=2\n",
       "0-------"},
      {"changes apply in file order", base,
       "network.poe.port0=1\n-network.poe.port0\nnetwork.poe.port0=2\n", "20------"},
      {"other packages' lines are skipped", base, "system.poe.port1=2\nnetworks.poe.port1=2\n",
       "00------"},
      {"lines that do not parse are skipped (an open quote runs to the end)", base,
       "garbage\nnetwork.poe.port1=2 extra\nnetwork.poe.port2.x=1\nnetwork.poe.port3='1'\n"
       "network.poe.port1='2\n",
       "00-1----"},
  };
  for (const auto &c : cases) expect_applied(c);
}

// A change file that cannot be read is passed over like a missing one.
TEST_F(psectl_uci, unreadable_change_file_is_passed_over) {
  sb.board(2);
  sb.network("config sandrel\n\toption port0 '1'\n");
  // A directory sits where the change file would be. The package is read alone and the run still
  // succeeds.
  fs::create_directories(sb.root() + "/tmp/.uci/network");
  run_result r = load();
  EXPECT_EQ(r.out, applied("1-------"));
  EXPECT_EQ(r.status, 0);
}

// A copy of the package under /var/run/uci is read instead of the one in
// /etc/config (not merged with it, and also when that one is missing), and
// saved changes still apply to it.
TEST_F(psectl_uci, run_time_copy_is_read_instead_and_saved_changes_apply_to_it) {
  const std::string run_copy = "config sandrel 'poe'\n\toption port0 '1'\n";
  // In the first case, /etc/config's port1 '0' does not show because the run-time copy replaces
  // that file. port7 comes from the saved change, giving "1------2".
  const store_case cases[] = {
      {"in place of /etc/config", "config sandrel 'poe'\n\toption port0 '0'\n\toption port1 '0'\n",
       "network.poe.port7='2'\n", "1------2"},
      {"without /etc/config", "", "", "1-------"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sandbox box;
    box.board(2);
    // An empty network text writes no /etc/config file, so the run-time copy is tested on its own.
    if (!c.network.empty()) box.network(c.network);
    box.file("var/run/uci/network", run_copy);
    if (!c.saved.empty()) box.file("tmp/.uci/network", c.saved);
    run_result r = box.run({"-action", "load_poe_from_uci"});
    EXPECT_EQ(r.out, applied(c.modes));
    EXPECT_EQ(r.status, 0);
  }
}

// Every cycle loads the configuration afresh; under protocol 4 it also starts
// again from unknown modes, so every named port is sent again.
TEST_F(psectl_uci, periodic_run_applies_a_changed_configuration_next_cycle) {
  sb.board(2);
  sb.network("config sandrel\n\toption port0 '1'\n");
  // With -period 1 the action repeats until a signal arrives. SIGTERM ends it with status 0.
  std::unique_ptr<child> c(sb.spawn({"-action", "load_poe_from_uci", "-period", "1"}));
  const std::string first = result(1, "[ on, n/a, n/a, n/a, n/a, n/a, n/a, n/a ]");
  // Waits for the first cycle's full output before changing the package, so the second cycle is
  // the first to see port2.
  ASSERT_TRUE(c->wait_out(first, 1, 30000)) << c->out();
  sb.network("config sandrel\n\toption port0 '1'\n\toption port2 '2'\n");
  // A second "}\n" marks the end of the second cycle's output.
  ASSERT_TRUE(c->wait_out("}\n", 2, 30000)) << c->out();
  c->signal(SIGTERM);
  run_result r = c->finish();
  // Each cycle's output is followed by one more newline, which leaves an empty line between
  // results.
  EXPECT_EQ(r.out, first + "\n" + result(2, "[ on, n/a, auto, n/a, n/a, n/a, n/a, n/a ]") + "\n");
  EXPECT_EQ(r.status, 0);
  // port0 is sent in both cycles, though unchanged, because each cycle starts again from unknown
  // modes. port2, sent as 6, is new in the second cycle.
  EXPECT_EQ(port_frames(),
            (std::vector<std::string>{frame(0x44, 8, 1), frame(0x44, 8, 1), frame(0x44, 6, 2)}));
}

TEST_F(psectl_uci, periodic_run_applies_a_saved_change_next_cycle) {
  sb.board(2);
  sb.network("config sandrel 'poe'\n\toption port0 '1'\n");
  std::unique_ptr<child> c(sb.spawn({"-action", "load_poe_from_uci", "-period", "1"}));
  const std::string first = result(1, "[ on, n/a, n/a, n/a, n/a, n/a, n/a, n/a ]");
  ASSERT_TRUE(c->wait_out(first, 1, 30000)) << c->out();
  // The change file appears only after the first cycle. The second cycle applies port0='0' on top
  // of the package's '1' and sends it as frame(0x44, 8, 0).
  sb.file("tmp/.uci/network", "network.poe.port0='0'\n");
  ASSERT_TRUE(c->wait_out("}\n", 2, 30000)) << c->out();
  c->signal(SIGTERM);
  run_result r = c->finish();
  EXPECT_EQ(r.out, first + "\n" + result(1, "[ off, n/a, n/a, n/a, n/a, n/a, n/a, n/a ]") + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(port_frames(), (std::vector<std::string>{frame(0x44, 8, 1), frame(0x44, 8, 0)}));
}

}  // namespace
