// CRC-8/MAXIM-DOW (the 1-Wire CRC): polynomial 0x31 taken least significant
// bit first (0x8C reflected), initial value 0, no final XOR.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::array<uint8_t, 256> crc8_table = [] {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint8_t crc = static_cast<uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
    table[static_cast<size_t>(i)] = crc;
  }
  return table;
}();

constexpr uint8_t crc8(std::span<const uint8_t> bytes) {
  uint8_t crc = 0;
  for (uint8_t b : bytes) crc = crc8_table[crc ^ b];
  return crc;
}

namespace crc8_checks {
constexpr uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
constexpr uint8_t fw_request[] = {0x41, 0x00, 0x00};
constexpr uint8_t fw_answer[] = {0x41, 0x02, 0x05};
static_assert(crc8(digits) == 0xA1);
static_assert(crc8(fw_request) == 0x9A);
static_assert(crc8(fw_answer) == 0x34);
}  // namespace crc8_checks
