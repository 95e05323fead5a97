// GoogleTest fixture around interp::Host: every test gets a fresh VM with the
// module required into it, and fails on any fault the harness saw (a call
// of a function the module did not register, a VM stack left unbalanced, an
// array or object left alive in the VM). Keep Values in the test body, not
// in fixture members.
#pragma once

#include <gtest/gtest.h>

#include "interp.h"

namespace interp {

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.ok()) << host.load_error(); }
  void TearDown() override {
    for (const std::string &fault : host.finish()) ADD_FAILURE() << "interp: " << fault;
  }

  Host host;
};

}  // namespace interp
