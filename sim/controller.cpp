/*
 * Answers the simulated SPI transfers. answer_transfer takes a 10-byte frame, checks its CRC, gets
 * the wiring from board_of and the 16-bit value from command_data, then lays out the answer and
 * applies any configured fault; any other length is answered by answer_raw. Port modes are read
 * from the state first and the configuration second. set_port writes a mode only into the state,
 * and the caller saves that state. name_board is called on its own, when the board-name file is
 * mapped.
 */
#include "controller.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "boards.h"
#include "crc8.h"
#include "ports.h"
#include "protocols.h"
#include "readings.h"
#include "real_libc.h"

namespace poesim {
namespace {

// Only transfers of exactly this length are parsed as commands; every other length is answered
// from the raw_ settings.
constexpr size_t frame_len = 10;

struct board {
  int ports;
  int proto;
  long channels[max_ports];
};

// The controller as the board table wires it on the board= row (row 1 when
// that is no row); single values can be overridden with ports=, proto= and
// channels=.
board board_of(const settings &conf) {
  const long index = conf.number("board", 1);
  // A negative or too large board= value also falls back to row 1.
  const board_row &row = board_table[index >= 0 && index < board_rows ? index : 1];
  board b{row.ports, row.protocol, {}};
  b.ports = static_cast<int>(conf.number("ports", b.ports));
  // A ports= value outside 0..max_ports falls back to the row's count instead of being clamped.
  if (b.ports < 0 || b.ports > max_ports) b.ports = row.ports;
  b.proto = static_cast<int>(conf.number("proto", b.proto));
  // Channels come first from the channels= list, then from the row's map for the remaining ports;
  // e.g. channels=13,12 on a four-port board gives 13, 12, then the row's entries 2 and 3.
  for (int p = static_cast<int>(conf.numbers("channels", b.channels, max_ports)); p < b.ports; ++p)
    b.channels[p] = row.channel_map[static_cast<size_t>(p)];
  return b;
}

// A setting's name, from a format and a number ("mode.3", in hex "fault.41"),
// or from a name and a suffix ("fault.41.first").
struct key_name {
  char text[48];
  key_name(const char *format, unsigned long number) {
    snprintf(text, sizeof text, format, number);
  }
  key_name(const char *base, const char *suffix) {
    snprintf(text, sizeof text, "%s%s", base, suffix);
  }
  operator std::string_view() const { return text; }
};

long port_mode(const settings &conf, const settings &state, int port) {
  key_name key("mode.%lu", static_cast<unsigned long>(port));
  // A mode saved by an earlier set_mode wins; an unparsable stored value reads as 2, as does a
  // port beyond the modes= list.
  if (state.has(key)) return state.number(key, 2);
  long initial[max_ports];
  size_t count = conf.numbers("modes", initial, max_ports);
  return port < static_cast<int>(count) ? initial[port] : 2;
}

uint16_t status_word(long mode) {
  switch (mode) {
    case mode_on:
      return status_on;
    case mode_auto:
      return status_auto;
    default:
      return status_off;
  }
}

uint16_t config_word(const settings &conf, const settings &state, const board &b) {
  unsigned word = 0;
  for (int p = 0; p < b.ports; ++p) {
    // Each port takes a 4-bit field. In port order port p uses field p; otherwise the order is
    // reversed, so on four ports port 0 lands in bits 12-15. Fields past 3 do not fit the 16-bit
    // word and are dropped, as are mode bits above the low four.
    const int field = protocol_of(b.proto).fields == mode_fields::port_order ? p : b.ports - 1 - p;
    if (field < 4) word |= (static_cast<unsigned>(port_mode(conf, state, p)) & 0xF) << (4 * field);
  }
  return static_cast<uint16_t>(word);
}

// The data value the controller reports for a command; set_port changes state.
uint16_t command_data(const settings &conf, settings &state, const board &b, uint8_t cmd,
                      uint8_t a1, uint8_t a2, bool apply) {
  // The key is written in hex, e.g. command 0x41 gives "data.41"; at the end it overrides the
  // computed value of any command.
  key_name override_key("data.%02lx", cmd);
  uint16_t d = 0;
  switch (cmd) {
    case cmd_fw_version:
      d = static_cast<uint16_t>(conf.number("fw", 0x0205));
      break;
    case cmd_voltage:
      d = static_cast<uint16_t>(conf.number("voltage", 5310));
      break;
    case cmd_temperature:
      d = static_cast<uint16_t>(conf.number("temperature", 750));
      break;
    case cmd_set_mode: {
      // The first argument counts ports from the end: on four ports 4 selects port 0 and 1 selects
      // port 3, while 0 or anything above 4 selects none. The state is written only for modes 0..2
      // and when no fault is injected, but the echoed value is computed either way.
      int port = b.ports - a1;
      if (apply && port >= 0 && port < b.ports && a2 <= 2)
        state.set(key_name("mode.%lu", static_cast<unsigned long>(port)), a2);
      d = static_cast<uint16_t>(a1 * 256 + a2);
      break;
    }
    case cmd_port_cfg:
      d = static_cast<uint16_t>(conf.number("config", config_word(conf, state, b)));
      break;
    default:
      if (cmd >= cmd_status_base && cmd <= cmd_status_base + 0xF) {
        int ch = cmd - cmd_status_base;
        long mode = -1;
        // When several ports share a channel the last one decides; a channel with no port keeps
        // -1, which status_word reports as off.
        for (int p = 0; p < b.ports; ++p)
          if (b.channels[p] == ch) mode = port_mode(conf, state, p);
        d = static_cast<uint16_t>(
            conf.number(key_name("status.%lu", static_cast<unsigned long>(ch)), status_word(mode)));
      }
  }
  return static_cast<uint16_t>(conf.number(override_key, d));
}

transfer_outcome answer_raw(const settings &conf, uint8_t *rx, size_t n) {
  // Bytes that raw_answer does not supply stay zero, since the caller has cleared rx.
  conf.bytes("raw_answer", rx, n);
  if (conf.has("raw_errno")) return {-1, static_cast<int>(conf.number("raw_errno", EIO))};
  return {conf.number("raw_result", static_cast<long>(n)), 0};
}

}  // namespace

void name_board(const char *path) {
  const settings conf(in_root("sim.conf").c_str());
  struct stat st;
  // Only board_name=auto acts, and only while the mapped file does not exist; real().stat is used
  // because path is already mapped.
  if (conf.text("board_name") != "auto" || real().stat(path, &st) == 0) return;
  const long index = conf.number("board", 1);
  const char *names = board_table[index >= 0 && index < board_rows ? index : 1].names;
  const char *space = strchr(names, ' ');
  char line[64];
  // Only the first space-separated name is written, with a newline; a result that would not fit
  // the 64-byte line is not written at all.
  const int n = snprintf(line, sizeof line, "%.*s\n",
                         static_cast<int>(space ? space - names : strlen(names)), names);
  if (n > 0 && static_cast<size_t>(n) < sizeof line) write_file(path, line, static_cast<size_t>(n));
}

transfer_outcome answer_transfer(const settings &conf, settings &state, const uint8_t *tx,
                                 uint8_t *rx, size_t n) {
  // Because rx is cleared first, a garbled command, a short answer_head or a raw answer leave
  // zeros in every byte they do not set.
  memset(rx, 0, n);
  if (n != frame_len) return answer_raw(conf, rx, n);
  uint8_t frame[frame_len] = {};
  // A null tx counts as ten zero bytes.
  if (tx) memcpy(frame, tx, frame_len);
  const uint8_t cmd = frame[0];

  // Fault injection: fault.<cmd> (or fault.all) names the fault; with
  // .first=K only the first K attempts of that command get it.
  key_name key("fault.%02lx", cmd);
  if (!conf.has(key)) key = key_name("fault.all", "");
  key_name attempts_key("attempts.%02lx", cmd);
  // Each command's attempt counter grows on every frame, faulted or not, and is kept in the state
  // across runs.
  long attempt = state.number(attempts_key, 0) + 1;
  state.set(attempts_key, attempt);
  long first = conf.number(key_name(key.text, ".first"), 0);
  // Example: fault.05=errno with fault.05.first=2 faults the first two attempts of command 0x05
  // and lets the third through; a .first of 0 or less faults every attempt. The suffix keys follow
  // whichever of fault.XX or fault.all was chosen.
  std::string_view fault = (first <= 0 || attempt <= first) ? conf.text(key) : "";

  // These faults are applied before the CRC check, so they also hit garbled frames.
  if (fault == "errno")
    return {-1, static_cast<int>(conf.number(key_name(key.text, ".errno"), EIO))};
  if (fault == "ff" || fault == "zero") {
    memset(rx, fault == "ff" ? 0xFF : 0x00, n);
    return {static_cast<long>(n), 0};
  }
  if (crc8({frame, 3}) != frame[3])
    return {static_cast<long>(n), 0};  // a garbled command gets no answer

  const board b = board_of(conf);
  // Any fault, even one that only damages the answer, keeps set_mode from changing the state.
  uint16_t d = command_data(conf, state, b, cmd, frame[1], frame[2], fault.empty());
  conf.bytes("answer_head", rx, 4);  // bytes 0-3 carry nothing
  // Byte 4 echoes the command's CRC, or is 0xFF on protocols that ask for that.
  rx[4] = protocol_of(b.proto).crc_echo_ff ? 0xFF : frame[3];
  rx[5] = cmd;
  rx[6] = static_cast<uint8_t>(d >> 8);
  rx[7] = static_cast<uint8_t>(d);
  if (fault == "crc_echo") rx[4] ^= 0x01;
  if (fault == "cmd_echo") rx[5] ^= 0x01;
  // Both trailing bytes carry the CRC of the command echo and the two data bytes, so the faults
  // below can break either copy on its own.
  rx[8] = rx[9] = crc8({rx + 5, 3});
  if (fault == "data_crc") rx[8] = rx[9] = static_cast<uint8_t>(rx[8] ^ 0x01);
  if (fault == "crc_repeat") rx[9] ^= 0x01;
  // These three faults change only the returned length; the buffer still holds the full answer.
  if (fault == "short") return {static_cast<long>(n) - 1, 0};
  if (fault == "long") return {static_cast<long>(n) + 1, 0};
  if (fault == "empty") return {0, 0};
  return {static_cast<long>(n), 0};
}

}  // namespace poesim
