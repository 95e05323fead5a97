// The supported boards and the detection of the board this runs on.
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

// A number written as decimal text.
struct dec_text {
  char s[12];
};
dec_text to_dec(int value);

// The row whose name the board-name file holds, else default_index.
dec_text detect_board(int default_index);

// The row of the board in use, once start-up has fixed the index.
const board_row &current_board();
