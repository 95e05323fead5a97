// The supported boards and the detection of the board this runs on. This
// table is the one place that knows the boards: psectl, the owner of the
// controller and the simulator all read it.
#pragma once

#include <array>

inline constexpr int board_rows = 3;
// The board index that stands for "no supported board".
inline constexpr int no_board = board_rows;
inline constexpr int max_ports = 16;

struct board_row {
  const char *names;   // one or more names separated by single spaces
  int protocol;        // controller protocol number
  const char *device;  // SPI device file
  int ports;
  std::array<int, max_ports + 1> channel_map;  // status channel of each port
};

extern const board_row board_table[board_rows];

// The row whose name the board-name file holds, else default_index.
int detect_board(int default_index);
