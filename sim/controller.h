// The PoE controller behind the SPI device: answers 10-byte command frames
// and raw transfers from the configuration, and keeps the port modes in the
// persistent state so that one run sees what an earlier run set.
#pragma once

#include "settings.h"

#include <cstddef>
#include <cstdint>

namespace poesim {

struct transfer_outcome {
  long result;  // what SPI_IOC_MESSAGE returns: bytes moved, or -1
  int error;    // errno to set when result is -1
};

// Fills rx[0..n) with the controller's answer to tx[0..n) (tx may be null:
// zeros are sent) and says what the request returns. `state` is updated.
// The platform's board-name file, which the simulator redirects.
inline constexpr char board_name_file[] = "/tmp/sysinfo/board_name";

// With board_name=auto in the configuration, writes the first name of the
// board= row of the board table to `path` (the redirected board-name file)
// when there is no such file yet.
void name_board(const char *path);

transfer_outcome answer_transfer(const settings &conf, settings &state, const uint8_t *tx,
                                 uint8_t *rx, size_t n);

}  // namespace poesim
