// The SPI link as the controller sees it: set-up requests, frame bytes,
// transfer records and verbose traces.
#include "harness.h"

#include <gtest/gtest.h>
#include <cerrno>

using namespace psectl_test;

namespace {

class psectl_exchange : public ::testing::Test {
 protected:
  sandbox sb;
};

// The stderr trace that -verbose gives once the link is set up with the default read-back values;
// the speed appears in Hz and in whole KHz, so 2200000 Hz shows as 2200 KHz.
const std::string setup_trace =
    "spi mode: 0\nbits per word: 8\nmax speed: 2200000 Hz (2200 KHz)\n\n";

// With board 0, get_poe makes five exchanges: a frame with command 0x45 and argument 4, then
// frames for 0x5D down to 0x5A.
TEST_F(psectl_exchange, link_is_set_up_once_then_frames_carry_the_record_fields) {
  sb.board(0);
  sb.set("answer_head", "de ad be ef");  // answer bytes 0 to 3 are not looked at
  run_result r = sb.run({"-action", "get_poe"});
  ASSERT_EQ(r.status, 0) << r.out;

  auto setup = sb.log("setup");
  // Set-up writes each setting and then reads it back: mode, then bits per word, then speed. The
  // values are what psectl writes, which the simulator echoes unless told otherwise.
  const char *const order[] = {"wr_mode", "rd_mode", "wr_bits", "rd_bits", "wr_speed", "rd_speed"};
  const char *const values[] = {"0", "0", "8", "8", "2200000", "2200000"};
  ASSERT_EQ(setup.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(setup[i]["req"], order[i]);
    EXPECT_EQ(setup[i]["value"], values[i]);
  }

  auto xfers = sb.transfers();
  ASSERT_EQ(xfers.size(), 5u);
  const std::string sent[] = {hex("45 00 00 04 00 00 00 00 00 00"), frame(0x5D), frame(0x5C),
                              frame(0x5B), frame(0x5A)};
  // All five transfer records carry the same fixed fields: a 10-byte length, speed and word size
  // from the set-up, a 150 µs delay both per transfer and per word, and no chip-select change.
  for (size_t i = 0; i < xfers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(xfers[i]["tx"], sent[i]);
    EXPECT_EQ(xfers[i]["len"], "10");
    EXPECT_EQ(xfers[i]["speed_hz"], "2200000");
    EXPECT_EQ(xfers[i]["delay_usecs"], "150");
    EXPECT_EQ(xfers[i]["bits_per_word"], "8");
    EXPECT_EQ(xfers[i]["cs_change"], "0");
    EXPECT_EQ(xfers[i]["word_delay_usecs"], "150");
    EXPECT_EQ(xfers[i]["tx_nbits"], "0");
    EXPECT_EQ(xfers[i]["rx_nbits"], "0");
    EXPECT_EQ(xfers[i]["pad"], "0");
  }
}

TEST_F(psectl_exchange, frames_hold_command_arguments_and_crc) {
  // Checks the crc8 helper against a known answer first, so a faulty helper fails here rather than
  // as a run of frame mismatches.
  EXPECT_EQ(crc8({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xA1u);
  struct {
    int row;
    std::vector<std::string> args;
    std::string frame;
  } const cases[] = {
      {0, {"-action", "get_fw_ver"}, hex("41 00 00 9A 00 00 00 00 00 00")},
      {0, {"-action", "get_voltage"}, frame(0x42)},
      {0, {"-action", "get_temperature"}, frame(0x43)},
      {1, {"-action", "set_poe", "-port", "1", "-val", "2"}, hex("44 03 02 46 00 00 00 00 00 00")},
      {2, {"-action", "set_poe", "-port", "0", "-val", "1"}, hex("44 08 01 87 00 00 00 00 00 00")},
      {0, {"-action", "set_poe", "-port", "3", "-val", "0"}, frame(0x44, 1, 0)},
  };
  // Each case gets its own sandbox, so its board row and transfer log start fresh. Port numbers
  // map differently per board row: on row 1, "-port 1 -val 2" sends 44 03 02 with CRC 46, while on
  // row 2, "-port 0" puts 08 in the first argument byte.
  for (const auto &c : cases) {
    sandbox box;
    box.board(c.row);
    run_result r = box.run(c.args);
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(r.status, 0) << r.out;
    auto xfers = box.transfers();
    ASSERT_EQ(xfers.size(), 1u);
    EXPECT_EQ(xfers[0]["tx"], c.frame);
  }
}

// The simulator reports mode 3, 16 bits and 1000999 Hz in place of the written values. The trace
// and every transfer use those read-back values, and 1000999 Hz shows as 1000 KHz because the KHz
// figure is a whole quotient.
TEST_F(psectl_exchange, values_read_back_from_the_device_are_used) {
  sb.board(0);
  sb.set("rd_mode", "3");
  sb.set("rd_bits", "16");
  sb.set("rd_speed", "1000999");
  run_result r = sb.run({"-action", "get_fw_ver", "-verbose"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.err.rfind("spi mode: 3\nbits per word: 16\nmax speed: 1000999 Hz (1000 KHz)\n\ntx: ", 0),
      0u)
      << r.err;
  auto xfers = sb.transfers();
  ASSERT_EQ(xfers.size(), 1u);
  EXPECT_EQ(xfers[0]["speed_hz"], "1000999");
  EXPECT_EQ(xfers[0]["bits_per_word"], "16");
}

// Each set-up request is made to fail with its own errno. The run ends with error -100, the
// request's message and the C library's text for that errno, and exit status 156 (that is, -100
// mod 256).
TEST_F(psectl_exchange, failing_setup_request_ends_with_minus_100) {
  const struct {
    const char *request;
    int error;
    const char *message;
  } cases[] = {
      {"wr_mode", EIO, "can't set spi mode"},      {"rd_mode", EINVAL, "can't get spi mode"},
      {"wr_bits", EIO, "can't set bits per word"}, {"rd_bits", ENOTTY, "can't get bits per word"},
      {"wr_speed", EIO, "can't set max speed hz"}, {"rd_speed", EPERM, "can't get max speed hz"},
  };
  for (const auto &c : cases) {
    sandbox box;
    box.board(0);
    box.set(std::string("fail.") + c.request, std::to_string(c.error));
    run_result r = box.run({"-action", "get_fw_ver", "-verbose"});
    SCOPED_TRACE(c.request);
    EXPECT_EQ(r.out, error_object(-100, std::string(c.message) + ": " + error_text(c.error)));
    EXPECT_EQ(r.err, "") << "no set-up trace and no transfer after a failed request";
    EXPECT_EQ(r.status, 156);
    EXPECT_TRUE(box.transfers().empty());
    auto setup = box.log("setup");
    ASSERT_FALSE(setup.empty());
    EXPECT_EQ(setup.back()["req"], c.request) << "the set-up stops at the failing request";
  }
}

// Both streams go through one pipe so their order can be checked: the set-up trace, then each
// frame sent and the answer received, then the result object.
TEST_F(psectl_exchange, verbose_traces_precede_the_result_in_order) {
  sb.board(0);
  run_result r = sb.run_merged({"-action", "get_fw_ver", "-verbose"});
  EXPECT_EQ(r.both, setup_trace +
                        "tx: 41 00 00 9A 00 00 00 00 00 00 \n"
                        "rx: 00 00 00 00 9A 41 02 05 34 34 \n"
                        "{\n  fw_version: 2.05\n}\n");
  EXPECT_EQ(r.status, 0);
}

// fault.41 makes every answer to command 0x41 all FF, so the answer byte that is checked against
// the sent CRC 0x9a never matches. psectl makes 11 attempts, tracing each one, then prints error
// -101 and exits with 155.
TEST_F(psectl_exchange, verbose_failing_exchange_traces_eleven_pairs_before_the_error) {
  sb.board(0);
  sb.set("fault.41", "ff");
  run_result r = sb.run_merged({"-action", "get_fw_ver", "-verbose"});
  std::string expected = setup_trace;
  for (int i = 0; i < 11; ++i)
    expected += "tx: 41 00 00 9A 00 00 00 00 00 00 \nrx: FF FF FF FF FF FF FF FF FF FF \n";
  expected += error_object(-101, "Tx CRC error: 0xff vs 0x9a");
  EXPECT_EQ(r.both, expected);
  EXPECT_EQ(r.status, 155);
}

// Only the first transfer fails at the system-call level. Its rx line still prints, showing zeroes
// in the answer buffer; the second attempt succeeds, so the run ends with status 0.
TEST_F(psectl_exchange, verbose_failed_request_still_dumps_the_cleared_answer) {
  sb.board(1);
  sb.set("fault.41", "errno");
  sb.set("fault.41.first", "1");
  run_result r = sb.run({"-action", "get_fw_ver", "-verbose"});
  EXPECT_EQ(r.err, setup_trace +
                       "tx: 41 00 00 9A 00 00 00 00 00 00 \n"
                       "rx: 00 00 00 00 00 00 00 00 00 00 \n"
                       "tx: 41 00 00 9A 00 00 00 00 00 00 \n"
                       "rx: 00 00 00 00 FF 41 02 05 34 34 \n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
