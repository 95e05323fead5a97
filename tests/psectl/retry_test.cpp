// Answer tests and retries of the command exchange: which answers are
// refused, how often and how fast it tries again, and what it reports.
#include "harness.h"

#include <gtest/gtest.h>
#include <cerrno>

using namespace psectl_test;

namespace {

class psectl_retry : public ::testing::Test {
 protected:
  sandbox sb;
};

TEST_F(psectl_retry, eleventh_attempt_may_succeed_silently) {
  sb.board(0);
  sb.set("fault.41", "crc_echo");
  sb.set("fault.41.first", "10");
  run_result r = sb.run({"-action", "get_fw_ver"});
  EXPECT_EQ(r.out, "{\n  fw_version: 2.05\n}\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  auto xfers = sb.transfers();
  ASSERT_EQ(xfers.size(), 11u);
  for (const auto &x : xfers)
    EXPECT_EQ(x["tx"], frame(0x41)) << "every attempt sends the same frame";
}

TEST_F(psectl_retry, pause_before_each_retry_grows_by_150_microseconds) {
  sb.board(0);
  sb.set("fault.41", "cmd_echo");
  EXPECT_EQ(sb.run({"-action", "get_fw_ver"}).status, 154);
  auto xfers = sb.transfers();
  ASSERT_EQ(xfers.size(), 11u);
  long long total = 0;
  for (size_t k = 1; k < xfers.size(); ++k) {
    long long gap = std::stoll(xfers[k]["t"]) - std::stoll(xfers[k - 1]["t"]);
    EXPECT_GE(gap, 150 * static_cast<long long>(k)) << "before attempt " << k + 1;
    total += gap;
  }
  EXPECT_GE(total, 8250);
}

TEST_F(psectl_retry, first_good_answer_ends_the_retries) {
  sb.board(1);
  sb.set("fault.41", "short");
  sb.set("fault.41.first", "2");
  EXPECT_EQ(sb.run({"-action", "get_fw_ver"}).status, 0);
  EXPECT_EQ(sb.transfers().size(), 3u);
}

struct fault_case {
  const char *fault;
  int code;
  const char *proto2;  // description under protocol 2
  const char *proto3;  // description under protocols 3 and 4
};

// Faulted answers to the firmware request (frame CRC 0x9a, data 02 05 with
// data CRC 0x34): every kind fails 11 times and then ends the process.
TEST_F(psectl_retry, each_answer_fault_ends_after_eleven_attempts) {
  const std::string io_error = std::string("can't send spi message: ") + error_text(EIO);
  const fault_case cases[] = {
      {"crc_echo", -101, "Tx CRC error: 0x9b vs 0x9a", "Tx CRC error: 0xfe vs 0xff"},
      {"cmd_echo", -102, "Cmd num error!: 0x40 vs 0x41", "Cmd num error!: 0x40 vs 0x41"},
      {"data_crc", -101, "Rx CRC error!: 0x34 vs 0x35, 0x35", "Rx CRC error!: 0x34 vs 0x35, 0x35"},
      {"crc_repeat", -101, "Rx CRC error!: 0x34 vs 0x34, 0x35",
       "Rx CRC error!: 0x34 vs 0x34, 0x35"},
      {"short", -100, "expected ansver len != ret len: 10 vs 9",
       "expected ansver len != ret len: 10 vs 9"},
      {"long", -100, "expected ansver len != ret len: 10 vs 11",
       "expected ansver len != ret len: 10 vs 11"},
      {"errno", -100, io_error.c_str(), io_error.c_str()},
      {"ff", -101, "Tx CRC error: 0xff vs 0x9a", nullptr},
      {"zero", -101, "Tx CRC error: 0x0 vs 0x9a", "Tx CRC error: 0x0 vs 0xff"},
  };
  for (const fault_case &c : cases)
    for (int row : {0, 1, 2}) {
      sandbox box;
      box.board(row);
      box.set("fault.41", c.fault);
      run_result r = box.run({"-action", "get_fw_ver"});
      SCOPED_TRACE(std::string(c.fault) + " on board row " + std::to_string(row));
      const char *descr = row == 0 ? c.proto2 : c.proto3;
      int code = c.code;
      if (!descr) {  // ten 0xFF bytes pass the echo test under protocols 3 and 4
        descr = "Cmd num error!: 0xff vs 0x41";
        code = -102;
      }
      EXPECT_EQ(r.out, error_object(code, descr));
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, code & 0xFF);
      EXPECT_EQ(box.transfers().size(), 11u);
    }
}

TEST_F(psectl_retry, transfer_that_moves_nothing_is_a_send_failure) {
  sb.board(0);
  sb.set("fault.41", "empty");
  run_result r = sb.run({"-action", "get_fw_ver"});
  EXPECT_EQ(r.out.rfind("{\n  error: -100,\n  err_descr: \"can't send spi message: ", 0), 0u)
      << r.out;
  EXPECT_EQ(r.status, 156);
}

TEST_F(psectl_retry, crc_echo_follows_the_protocol_not_the_controller) {
  // A controller answering with the other protocol's echo byte is refused.
  sb.board(0);
  sb.set("proto", "3");
  run_result r = sb.run({"-action", "get_fw_ver"});
  EXPECT_EQ(r.out, error_object(-101, "Tx CRC error: 0xff vs 0x9a"));

  sandbox box;
  box.board(1);
  box.set("proto", "2");
  r = box.run({"-action", "get_fw_ver"});
  EXPECT_EQ(r.out, error_object(-101, "Tx CRC error: 0x9a vs 0xff"));

  // With -poe_proto 4 on a protocol-2 board psectl expects 0xff.
  sandbox forced;
  forced.board(0);
  forced.set("proto", "4");
  r = forced.run({"-action", "get_fw_ver", "-poe_proto", "4"});
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
