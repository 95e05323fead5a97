// Raw frames: reading the hexadecimal text, the transfer, and its report.
#include "harness.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <memory>

using namespace psectl_test;

namespace {

// Every test here starts on board row 0; the loops make a fresh sandbox per case so simulator
// settings don't carry over.
class psectl_raw : public ::testing::Test {
 protected:
  sandbox sb;
  void SetUp() override { sb.board(0); }
};

// The expected output of one transfer; rx is empty when nothing was received.
std::string raw_object(const std::string &tx, const std::string &rx) {
  return "{\n  action: \"raw_send\",\n  tx: \"" + tx + "\",\n  rx: \"" + rx + "\"\n}\n";
}

// Numbers are read as hexadecimal one after another, with leading blanks, an optional sign and an
// optional 0x or 0X. Reading stops at the first text that isn't a number, and each value is cut to
// its low byte. So 1ff sends 0xFF, 100 sends 0x00, 0102 is one number sending 0x02, -1 sends 0xFF,
// and 1,2 stops at the comma after 0x01.
TEST_F(psectl_raw, hex_text_is_read_like_scanf_hex_numbers) {
  std::string spaced_digits;  // 63 characters: 32 single digits
  std::string all32;
  for (int i = 0; i < 32; ++i) {
    // Builds 32 one-digit numbers separated by spaces, to show that none of them is dropped.
    spaced_digits += i ? " " : "";
    spaced_digits += static_cast<char>('0' + i % 10);
    // The same 32 values as the tx line prints them, two hex digits each.
    all32 += i ? " 0x0" : "0x0";
    all32 += static_cast<char>('0' + i % 10);
  }

  struct {
    std::string text;
    std::string sent;  // as printed on the tx line
  } const cases[] = {
      {"1 2 ff", "0x01 0x02 0xFF"}, {"1,2", "0x01"},
      {"1ff 100", "0xFF 0x00"},     {"0102", "0x02"},
      {"0x1f 0X2a", "0x1F 0x2A"},   {"-1 +5", "0xFF 0x05"},
      {"  \t7  8", "0x07 0x08"},    {"AbC", "0xBC"},
      {"1 2 zz 3", "0x01 0x02"},    {spaced_digits, all32},
  };
  for (const auto &c : cases) {
    sandbox box;
    box.board(0);
    run_result r = box.run({"-action", "raw_send", "-raw_hex_val", c.text});
    SCOPED_TRACE(c.text);
    // Only the text before the rx line is compared, since no answer is set up in these cases.
    EXPECT_EQ(r.out.substr(0, r.out.find("  rx:")),
              "{\n  action: \"raw_send\",\n  tx: \"" + c.sent + "\",\n");
    auto xfers = box.transfers();
    ASSERT_EQ(xfers.size(), 1u);
    std::string wire;
    // Turns the tx line into wire hex by taking the two digits after each 0x: "0x01 0x02" becomes
    // "0102".
    for (size_t at = 0; (at = c.sent.find("0x", at)) != std::string::npos; at += 2)
      wire += c.sent.substr(at + 2, 2);
    EXPECT_EQ(xfers[0]["tx"], wire) << "the bytes on the wire are the bytes reported";
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(psectl_raw, text_without_a_leading_number_sends_nothing) {
  // None of these texts starts with a number, so psectl writes nothing, exits 0, and never sets up
  // the link, as the empty setup log shows.
  for (const char *text : {"g1", ",1", "zz", " ", "x1"}) {
    run_result r = sb.run({"-action", "raw_send", "-raw_hex_val", text});
    SCOPED_TRACE(text);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_TRUE(sb.transfers().empty());
  EXPECT_TRUE(sb.log("setup").empty());
}

TEST_F(psectl_raw, answer_is_printed_and_the_record_is_plain) {
  // The simulator's answer bytes are printed on the rx line in uppercase with 0x prefixes.
  sb.set("raw_answer", "aa bb 0c");
  run_result r = sb.run({"-action", "raw_send", "-raw_hex_val", "1 2 ff"});
  EXPECT_EQ(r.out, raw_object("0x01 0x02 0xFF", "0xAA 0xBB 0x0C"));
  EXPECT_EQ(r.status, 0);
  auto xfers = sb.transfers();
  ASSERT_EQ(xfers.size(), 1u);
  EXPECT_EQ(xfers[0]["tx"], "0102FF");
  // The transfer length equals the number of bytes sent, and the same record fields follow for
  // every raw frame.
  EXPECT_EQ(xfers[0]["len"], "3");
  EXPECT_EQ(xfers[0]["speed_hz"], "2200000");
  EXPECT_EQ(xfers[0]["delay_usecs"], "150");
  EXPECT_EQ(xfers[0]["word_delay_usecs"], "150");
  EXPECT_EQ(xfers[0]["bits_per_word"], "8");
  EXPECT_EQ(xfers[0]["cs_change"], "0");
  // Six setup entries are logged for one run; the periodic test below expects the same count after
  // two cycles.
  EXPECT_EQ(sb.log("setup").size(), 6u);
}

TEST_F(psectl_raw, ten_byte_frame_reaches_the_controller_unchecked) {
  // Written out in full, the firmware request is answered like the command
  // exchange's; with a wrong CRC byte the controller gives no answer, and
  // raw_send reports what came back without judging it.
  run_result good =
      sb.run({"-action", "raw_send", "-raw_hex_val", "41 00 00 9a 00 00 00 00 00 00"});
  EXPECT_EQ(good.out, raw_object("0x41 0x00 0x00 0x9A 0x00 0x00 0x00 0x00 0x00 0x00",
                                 "0x00 0x00 0x00 0x00 0x9A 0x41 0x02 0x05 0x34 0x34"));
  run_result bad = sb.run({"-action", "raw_send", "-raw_hex_val", "41 00 00 9b 00 00 00 00 00 00"});
  EXPECT_EQ(bad.out, raw_object("0x41 0x00 0x00 0x9B 0x00 0x00 0x00 0x00 0x00 0x00",
                                "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00"));
  EXPECT_EQ(bad.status, 0);
  // One transfer per run, good or bad, so the bad CRC is never retried.
  EXPECT_EQ(sb.transfers().size(), 2u) << "no retries for raw frames";
}

TEST_F(psectl_raw, failed_transfer_keeps_its_object_and_fails_the_run) {
  // The object is printed as for any transfer, with nothing received; the
  // reason follows on standard error, and the run fails with the link's code.
  struct {
    const char *key, *value;
    std::string reason;
  } const failures[] = {
      {"raw_errno", "5", "can't send spi message: " + error_text(EIO)},
      {"raw_errno", "110", "can't send spi message: " + error_text(ETIMEDOUT)},
      {"raw_result", "0", "expected ansver len != ret len: 3 vs 0"},
  };
  for (const auto &f : failures) {
    sandbox box;
    box.board(0);
    box.set("raw_answer", "aa bb cc");
    box.set(f.key, f.value);
    run_result r = box.run({"-action", "raw_send", "-raw_hex_val", "1 2 ff"});
    SCOPED_TRACE(f.reason);
    EXPECT_EQ(r.out, raw_object("0x01 0x02 0xFF", ""));
    EXPECT_EQ(r.err, f.reason + "\n");
    // Code -100 ends the run with status 156 (-100 & 0xFF).
    EXPECT_EQ(r.status, 156);
    EXPECT_EQ(box.transfers().size(), 1u);
  }
}

TEST_F(psectl_raw, verbose_traces_request_setup_and_cleared_answer) {
  sb.set("raw_errno", "5");
  // Merged output keeps stdout and stderr in write order. The trace is printed first, then the
  // answer buffer cleared to zeros, then the object, then the failure reason.
  run_result r = sb.run_merged({"-action", "raw_send", "-raw_hex_val", "1 2 ff", "-verbose"});
  EXPECT_EQ(r.both,
            "tx_raw_data: 01 02 FF \n"
            "spi mode: 0\nbits per word: 8\nmax speed: 2200000 Hz (2200 KHz)\n\n"
            "rx_ansv: 00 00 00 \n" +
                raw_object("0x01 0x02 0xFF", "") + "can't send spi message: " + error_text(EIO) +
                "\n");
  EXPECT_EQ(r.status, 156);
}

TEST_F(psectl_raw, missing_text_or_failed_setup_are_errors) {
  run_result r = sb.run({"-action", "raw_send"});
  // A missing raw_hex_val fails with code -5, which exits with 251.
  EXPECT_EQ(r.err, "No needed parameter 'raw_hex_val' !\n");
  EXPECT_EQ(r.out, error_object(-5));
  EXPECT_EQ(r.status, 251);
  EXPECT_TRUE(sb.transfers().empty()) << "the initial value is never sent";

  // Making the write of the speed setting fail stops the run in setup with code -100 and the
  // failure's text.
  sb.set("fail.wr_speed", "5");
  r = sb.run({"-action", "raw_send", "-raw_hex_val", "1"});
  EXPECT_EQ(r.out, error_object(-100, std::string("can't set max speed hz: ") + error_text(EIO)));
  EXPECT_EQ(r.status, 156);
}

TEST_F(psectl_raw, periodic_run_ends_at_the_first_failed_transfer) {
  std::unique_ptr<child> c(sb.spawn({"-action", "raw_send", "-raw_hex_val", "5a", "-period", "1"}));
  // Waits for the first object so that at least one cycle succeeds before the failure is switched
  // on.
  ASSERT_TRUE(c->wait_out("}\n", 1, 30000)) << c->out();
  sb.set("raw_errno", "5");
  run_result r = c->finish();
  // Every cycle before the failing one (one, unless the machine is slow to
  // change the setting) printed its answer.
  const size_t cycles = sb.transfers().size();
  // At least one good cycle plus the failing one.
  ASSERT_GE(cycles, 2u);
  std::string expected;
  // Each good cycle's object is followed by a blank line; the failing cycle's object is not.
  for (size_t i = 1; i < cycles; ++i) expected += raw_object("0x5A", "0x00") + "\n";
  EXPECT_EQ(r.out, expected + raw_object("0x5A", ""));
  EXPECT_EQ(r.err, "can't send spi message: " + error_text(EIO) + "\n");
  EXPECT_EQ(r.status, 156);
}

TEST_F(psectl_raw, periodic_run_sends_one_frame_per_cycle) {
  std::unique_ptr<child> c(sb.spawn({"-action", "raw_send", "-raw_hex_val", "5a", "-period", "1"}));
  ASSERT_TRUE(c->wait_out("}\n", 2, 30000)) << c->out();
  // The test expects exit status 0, not 1015, so psectl must end by exiting rather than being
  // killed by the signal.
  c->signal(SIGTERM);
  run_result r = c->finish();
  std::string object = raw_object("0x5A", "0x00");
  EXPECT_EQ(r.out, object + "\n" + object + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sb.transfers().size(), 2u);
  // Two cycles log the same six setup entries as one run, so setup happens once and not per cycle.
  EXPECT_EQ(sb.log("setup").size(), 6u);
}

}  // namespace
