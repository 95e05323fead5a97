// The driver: the action loop, periodic runs and signals, the exit path and
// its error object, and when output reaches a pipe.
#include "harness.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

using namespace psectl_test;

namespace {

class psectl_driver : public ::testing::Test {
 protected:
  sandbox sb;
};

TEST_F(psectl_driver, version_prints_its_empty_line_and_makes_no_exchange) {
  sb.board(1);
  for (const char *arg : {"-version", "--vers"}) {
    run_result r = sb.run({arg});
    EXPECT_EQ(r.out, "{\n  version: \n}\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_TRUE(sb.transfers().empty());
  EXPECT_TRUE(sb.log("setup").empty()) << "the link is set up only before a transfer";
  auto opens = sb.log("open");
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0]["path"], "/dev/spidev0.2");
  EXPECT_EQ(sb.log("close").size(), 2u) << "the exit path closes the device";
}

TEST_F(psectl_driver, default_action_is_info) {
  sb.board(0);
  run_result r = sb.run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("{\n  fw_version: 2.05,\n", 0), 0u) << r.out;
}

TEST_F(psectl_driver, unknown_action_is_reported_on_stderr_and_ends_with_0) {
  sb.board(0);
  for (const char *name : {"nope", "INFO", "info ", "get_poe2"}) {
    run_result r = sb.run({"-action", name});
    EXPECT_EQ(r.err, std::string("Unknown action := '") + name + "'\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_TRUE(sb.transfers().empty());
}

TEST_F(psectl_driver, device_that_cannot_be_opened_ends_with_minus_1_for_every_action) {
  sb.board(2);
  sb.set("unopenable", "/dev/spidev2.0");
  for (const char *action : {"info", "get_version", "set_poe", "no_such_action"}) {
    run_result r = sb.run({"-action", action});
    SCOPED_TRACE(action);
    EXPECT_EQ(r.out, "{\n  error: -1,\n  err_descr: \"Can't open device /dev/spidev2.0\"\n}\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 255);
  }
  run_result r = sb.run({"-dev_file", "/nonexistent/spidev"});
  EXPECT_EQ(r.out, error_object(-1, "Can't open device /nonexistent/spidev"));
  EXPECT_EQ(r.status, 255);
}

TEST_F(psectl_driver, failure_inside_info_closes_the_object_it_began) {
  sb.board(1);
  sb.set("fault.42", "ff");
  run_result r = sb.run({});
  EXPECT_EQ(
      r.out,
      "{\n  fw_version: 2.05,\n  error: -102,\n  err_descr: \"Cmd num error!: 0xff vs 0x42\"\n}\n");
  EXPECT_EQ(r.status, 154);
  EXPECT_EQ(sb.log("close").size(), 1u);
}

// A periodic run prints each cycle's object as soon as the cycle's action is
// done, and SIGTERM or SIGINT during the sleep ends it at once, after the
// empty line.
TEST_F(psectl_driver, periodic_run_flushes_each_cycle_and_stops_on_a_signal) {
  const std::string object = "{\n  temperature: 40\n}\n";
  for (int sig : {SIGTERM, SIGINT}) {
    sandbox box;
    box.board(0);
    box.set("temperature", "313");
    std::unique_ptr<child> c(box.spawn({"-action", "get_temperature", "-period", "5"}));
    ASSERT_TRUE(c->wait_out(object, 1, 30000))
        << "the first object must reach the pipe during the first sleep";
    EXPECT_EQ(c->out(), object);
    // Give it time to go from the flush into the sleep: a signal that comes
    // before the sleep begins does not shorten it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto sent = std::chrono::steady_clock::now();
    c->signal(sig);
    run_result r = c->finish();
    auto took = std::chrono::steady_clock::now() - sent;
    SCOPED_TRACE(sig);
    EXPECT_LT(took, std::chrono::milliseconds(2500)) << "the signal ends the sleep";
    EXPECT_EQ(r.out, object + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.transfers().size(), 1u);
  }
}

TEST_F(psectl_driver, failure_in_the_second_cycle_prints_a_whole_error_object) {
  sb.board(0);
  std::unique_ptr<child> c(sb.spawn({"-action", "get_fw_ver", "-period", "1"}));
  ASSERT_TRUE(c->wait_out("}\n", 1, 30000));
  sb.set("fault.41", "ff");
  run_result r = c->finish();
  EXPECT_EQ(r.out,
            "{\n  fw_version: 2.05\n}\n\n" + error_object(-101, "Tx CRC error: 0xff vs 0x9a"));
  EXPECT_EQ(r.status, 155);
  EXPECT_EQ(sb.transfers().size(), 12u) << "one good exchange, then 11 attempts";
  EXPECT_EQ(sb.log("setup").size(), 6u) << "the link is set up once per process";
}

TEST_F(psectl_driver, periodic_unknown_action_repeats_its_notice_each_cycle) {
  sb.board(0);
  std::unique_ptr<child> c(sb.spawn({"-action", "nope", "-period", "1", "-verbose"}));
  const std::string notice = "Unknown action := 'nope'\n";
  ASSERT_TRUE(c->wait_err(notice, 2, 30000));
  c->signal(SIGTERM);
  run_result r = c->finish();
  EXPECT_EQ(r.status, 0);
  // Each finished sleep adds a newline on stdout and, with -verbose, on stderr.
  EXPECT_EQ(r.out, "\n\n");
  EXPECT_EQ(r.err, notice + "\n" + notice + "\n");
}

}  // namespace
