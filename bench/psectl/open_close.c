/* Baseline for the psectl benchmark: the least a run of psectl must do, a
 * process that only opens the SPI device read-only and closes it again. It is
 * linked as psectl is (same driver, flags and libraries; the test
 * footprint.psectl_baseline compares the two), so that the difference in
 * whole-process instructions is the work of psectl itself. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv) {
  const char *device = argc > 1 ? argv[1] : "/dev/spidev2.0";
  int fd = open(device, O_RDONLY);
  if (fd < 0) {
    perror(device);
    return 1;
  }
  close(fd);
  return 0;
}
