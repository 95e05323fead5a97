// One program on the controller at a time: every cycle of psectl holds an
// exclusive lock on the device it opened, waits a bounded time for it, and
// gives up with -3 when another program keeps it.
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

using namespace psectl_test;

namespace {

// The simulator's stand-in for the device node of /dev/spidev2.0 (sim/README.md).
std::string device_node(const sandbox &sb) { return sb.root() + "/device.dev.spidev2.0"; }

// Another program that holds the device: a descriptor of its own with the lock.
struct holder {
  int fd;
  explicit holder(const std::string &path)
      : fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
  }
  void release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~holder() { release(); }
};

const std::string info_8_ports =
    "{\n  fw_version: 2.05,\n  voltage: 53.10,\n  temperature: 39,\n"
    "  poe_status: [ auto, auto, auto, auto, auto, auto, auto, auto ]\n}\n";

TEST(psectl_lock, runs_started_together_never_interleave_frames) {
  sandbox sb;
  sb.board(2);
  std::vector<std::unique_ptr<child>> runs;
  for (int i = 0; i < 4; ++i) runs.emplace_back(sb.spawn({"-action", "info"}));
  for (auto &c : runs) {
    run_result r = c->finish();
    EXPECT_EQ(r.out, info_8_ports);
    EXPECT_EQ(r.status, 0);
  }
  // Each run's eleven frames follow one another, whichever run went first.
  auto xfers = sb.transfers();
  ASSERT_EQ(xfers.size(), 44u);
  std::set<std::string> finished;
  for (size_t i = 0; i < xfers.size(); ++i) {
    const std::string &pid = xfers[i]["pid"];
    EXPECT_EQ(finished.count(pid), 0u) << "frame " << i << " of a run that had let go";
    if (i + 1 < xfers.size() && xfers[i + 1]["pid"] != pid) finished.insert(pid);
  }
  EXPECT_EQ(finished.size(), 3u);
}

TEST(psectl_lock, device_kept_by_another_program_ends_with_minus_3_after_the_wait) {
  sandbox sb;
  sb.board(2);
  holder other(device_node(sb));
  run_result r = sb.run({"-action", "get_fw_ver"});
  EXPECT_EQ(r.out, error_object(-3, "Device /dev/spidev2.0 is busy: another program keeps it"));
  EXPECT_EQ(r.status, 253);
  EXPECT_TRUE(sb.transfers().empty());
}

TEST(psectl_lock, waits_for_a_program_that_lets_go) {
  sandbox sb;
  sb.board(2);
  holder other(device_node(sb));
  std::unique_ptr<child> c(sb.spawn({"-action", "get_fw_ver"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  other.release();
  run_result r = c->finish();
  EXPECT_EQ(r.out, "{\n  fw_version: 2.05\n}\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
