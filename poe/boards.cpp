/*
 * Reads the board name the system leaves in a file and returns the first table row one of whose
 * space-separated names begins with that text; each row gives a board's protocol, SPI device, port
 * count and per-port status channels.
 */
#include "boards.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstring>

constexpr board_row board_table[board_rows] = {
    {"rb-750p-pbr2", 2, "/dev/spidev0.2", 4, {13, 12, 11, 10}},
    {"mikrotik,routerboard-960pgs", 3, "/dev/spidev0.2", 4, {13, 12, 11, 10}},
    {"mikrotik,rb5009upr", 4, "/dev/spidev2.0", 8, {8, 7, 6, 5, 4, 3, 2, 1}},
};

namespace {

constexpr const char board_name_file[] = "/tmp/sysinfo/board_name";
constexpr size_t board_name_max = 31;

// First row with a name whose leading len characters equal name.
int match_board(const char *name, size_t len, int default_index) {
  for (int i = 0; i < board_rows; ++i) {
    // Walks the names one at a time by jumping past each space.
    for (const char *cand = board_table[i].names; cand != nullptr;) {
      if (strncmp(cand, name, len) == 0) return i;
      cand = strchr(cand, ' ');
      if (cand != nullptr) ++cand;
    }
  }
  return default_index;
}

}  // namespace

int detect_board(int default_index) {
  const int fd = open(board_name_file, O_RDONLY);
  if (fd < 0) return default_index;
  char name[board_name_max + 1];
  // At most 31 bytes are read, so a longer name is matched by its first 31 bytes; an empty file or
  // a failed read gives the default.
  const ssize_t got = read(fd, name, board_name_max);
  close(fd);
  if (got <= 0) return default_index;
  size_t len = static_cast<size_t>(got);
  if (name[len - 1] == '\n') --len;
  if (len == 0) return default_index;
  return match_board(name, len, default_index);
}
