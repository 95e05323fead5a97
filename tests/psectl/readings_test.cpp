// Firmware version, voltage and temperature conversions per protocol, and the
// combined info object.
#include "harness.h"

#include <gtest/gtest.h>

using namespace psectl_test;

namespace {

struct reading_case {
  // Which protocol's conversion applies depends on this row.
  int row;  // board row, which fixes the protocol: 0 -> 2, 1 -> 3, 2 -> 4
  // The raw value the simulator reports for the reading.
  long raw;
  const char *printed;
};

// Runs one reading action against a controller reporting `raw` under `key`.
void check_readings(const char *action, const char *key, const char *line_key,
                    const std::vector<reading_case> &cases) {
  // Each case gets a fresh sandbox so one case's settings never reach the next.
  for (const reading_case &c : cases) {
    sandbox sb;
    sb.board(c.row);
    sb.set(key, std::to_string(c.raw));
    run_result r = sb.run({"-action", action});
    SCOPED_TRACE(std::string(action) + " raw " + std::to_string(c.raw) + " row " +
                 std::to_string(c.row));
    EXPECT_EQ(r.out, std::string("{\n  ") + line_key + ": " + c.printed + "\n}\n");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(psectl_readings, firmware_version_prints_both_bytes_unsigned) {
  // Printed as high byte, a dot, then low byte, both unsigned. The low byte gets at least two
  // digits: 0x0205 gives 2.05 and 0x010A gives 1.10.
  check_readings("get_fw_ver", "fw", "fw_version",
                 {{0, 0x0205, "2.05"},
                  {0, 0x010A, "1.10"},
                  {1, 0x0C64, "12.100"},
                  {2, 0xFF00, "255.00"},
                  {2, 0x00FF, "0.255"}});
}

TEST(psectl_readings, voltage_conversion_by_protocol) {
  // Protocols 3 and 4 divide by 100, so 5310 gives 53.10. Protocol 2 scales by about 0.0349 per
  // count: 700 gives 24.40 and 65535 gives 2284.77.
  check_readings("get_voltage", "voltage", "voltage",
                 {{0, 0, "0.00"},
                  {0, 700, "24.40"},
                  {0, 768, "26.77"},  // the single-precision step shows here
                  {0, 16823, "586.51"},
                  {0, 65535, "2284.77"},
                  {1, 5310, "53.10"},
                  {1, 4999, "49.99"},
                  {2, 65535, "655.35"},
                  {2, 0, "0.00"}});
}

TEST(psectl_readings, temperature_conversion_by_protocol) {
  // Protocol 2 subtracts 273, so 313 gives 40. Protocols 3 and 4 step about one degree per 2.4
  // counts: 750 gives 39, 755 gives 41, and 65535 gives 27033.
  check_readings("get_temperature", "temperature", "temperature",
                 {{0, 0, "-273"},
                  {0, 313, "40"},
                  {0, 65535, "65262"},
                  {1, 0, "-273"},
                  {1, 2, "-273"},
                  {1, 3, "-272"},
                  {1, 4, "-272"},
                  {2, 5, "-271"},
                  {2, 6, "-271"},
                  {1, 7, "-270"},
                  {1, 9, "-270"},
                  {1, 10, "-269"},
                  {1, 11, "-269"},
                  {2, 12, "-268"},
                  {1, 750, "39"},
                  {1, 755, "41"},
                  {2, 65535, "27033"}});
}

TEST(psectl_readings, unknown_protocol_still_asks_but_prints_zero) {
  // Under protocols 5 and 1 each reading still makes one exchange, which gives the two transfers
  // from two runs.
  for (const char *proto : {"5", "1"}) {
    sandbox sb;
    sb.board(0);
    run_result v = sb.run({"-action", "get_voltage", "-poe_proto", proto});
    run_result t = sb.run({"-action", "get_temperature", "-poe_proto", proto});
    EXPECT_EQ(v.out, "{\n  voltage: 0.00\n}\n");
    EXPECT_EQ(t.out, "{\n  temperature: 0\n}\n");
    EXPECT_EQ(sb.transfers().size(), 2u);
  }
}

TEST(psectl_readings, info_on_a_protocol_3_board) {
  sandbox sb;
  sb.board(1);
  sb.set("fw", "0x0205");
  sb.set("voltage", "5310");
  sb.set("temperature", "750");
  sb.set("config", "0x2201");
  for (const char *s :
       {"status.13=0x800F", "status.12=0x8001", "status.11=0x8000", "status.10=0x8003"}) {
    std::string kv = s;
    sb.set(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
  }
  run_result r = sb.run({"-action", "info"});
  // Only the three readings end in a comma. The config word 0x2201 is read high nibble first under
  // protocol 3, giving auto, auto, off, on.
  EXPECT_EQ(r.out,
            "{\n"
            "  fw_version: 2.05,\n"
            "  voltage: 53.10,\n"
            "  temperature: 39,\n"
            "  poe_config: [ auto, auto, off, on ]\n"
            "  poe_status: [ on, auto, off, off ]\n"
            "}\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(psectl_readings, info_on_the_8_port_board_has_no_config_line) {
  sandbox sb;
  sb.board(2);
  // Modes 1, 2 and 0 show as on, auto and off in the status line.
  sb.set("modes", "1,2,0,1,2,0,1,2");
  // With no arguments psectl prints the combined info object.
  run_result r = sb.run({});
  EXPECT_EQ(r.out,
            "{\n"
            "  fw_version: 2.05,\n"
            "  voltage: 53.10,\n"
            "  temperature: 39,\n"
            "  poe_status: [ on, auto, off, on, auto, off, on, auto ]\n"
            "}\n");
  EXPECT_EQ(r.status, 0);
  auto xfers = sb.transfers();
  // The firmware, voltage and temperature requests 0x41, 0x42 and 0x43 come first, then the eight
  // status words; no config word is requested.
  ASSERT_EQ(xfers.size(), 11u) << "three readings and eight status words";
  EXPECT_EQ(xfers[0]["tx"], frame(0x41));
  EXPECT_EQ(xfers[1]["tx"], frame(0x42));
  EXPECT_EQ(xfers[2]["tx"], frame(0x43));
}

}  // namespace
