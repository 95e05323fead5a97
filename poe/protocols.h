// What sets the controller protocols apart, by protocol number. The boards
// use protocols 2, 3 and 4; psectl's -poe_proto may name any number from 0
// to 255, and the numbers of no board take the last two rows.
#pragma once

// How the answer of the configuration query (command 0x45) maps to ports:
// one 4-bit field per port, from the least significant field.
enum class mode_fields {
  none,        // nothing is read from it
  port_order,  // field p is port p
  reversed,    // field ports-1-p is port p
};

// How the raw voltage and temperature readings become volts and degrees.
enum class reading_scale { none, protocol_2, protocol_3 };

struct protocol_traits {
  bool crc_echo_ff;        // answers a frame's CRC with 0xFF rather than echoing it
  bool lists_modes;        // the port readings include the configured modes (0x45)
  bool apply_reads_modes;  // applying stored modes starts from the controller's (0x45)
  mode_fields fields;
  reading_scale scale;
};

constexpr protocol_traits protocol_of(int proto) {
  switch (proto) {
    case 2:
      return {false, true, true, mode_fields::port_order, reading_scale::protocol_2};
    case 3:
      return {true, true, true, mode_fields::reversed, reading_scale::protocol_3};
    case 4:
      return {true, false, false, mode_fields::none, reading_scale::protocol_3};
    default:
      // Below the boards' protocols the query is made but decodes nothing;
      // above them only the apply asks.
      return {false, proto < 2, true, mode_fields::none, reading_scale::none};
  }
}
