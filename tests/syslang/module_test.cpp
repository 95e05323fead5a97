// Module entry and the hash function, through the test host.
#include <gtest/gtest.h>

#include "ucode_host_gtest.h"

namespace {

using ucode_host::ModuleTest;
using ucode_host::Value;

TEST_F(ModuleTest, RegistersEveryFunctionFromLastRowToFirst) {
  const std::vector<std::string> expected = {
      "statvfs", "sysinfo", "uname", "kill", "setgid", "getgid",
      "setuid", "getuid", "crypt", "getpwnam", "getspnam", "hash"};
  EXPECT_EQ(host.scope().keys(), expected);
  for (const std::string &name : expected)
    EXPECT_EQ(host.scope().member(name).type(), UC_CFUNCTION) << name;
}

}  // namespace
