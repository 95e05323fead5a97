// GoogleTest fixture around ucode_host::Host: every test gets a fresh VM with
// the module loaded, and fails when the module leaked a value or misused the
// stack. Keep Values in the test body, not in fixture members.
#pragma once

#include <gtest/gtest.h>

#include "ucode_host.h"

namespace ucode_host {

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.ok()) << host.load_error(); }
  void TearDown() override {
    for (const std::string &fault : host.finish()) ADD_FAILURE() << "host: " << fault;
  }

  Host host;
};

}  // namespace ucode_host
