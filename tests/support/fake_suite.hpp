// A GoogleTest suite sharing one fake deployment (fake_server.hpp) among its
// tests.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/fake_server.hpp"

namespace fake {

/// The channel's upgrade honours the environment's proxy: a proxy set on the
/// machine must not stand between a test and its loopback server.
inline void clearProxyEnvironment() {
  for (const char* k : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
    ::unsetenv(k);
  }
}

/// A suite sharing one fake deployment of type F, `fake_`, started with the
/// proxy variables cleared. SetUp resets it before each test, and skips the
/// test where node or the fake is missing; a suite's own SetUp calls this
/// one first and returns when IsSkipped().
template <class F = Server>
class Suite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clearProxyEnvironment();
    fake_ = new F();
  }
  static void TearDownTestSuite() {
    delete fake_;
    fake_ = nullptr;
  }
  void SetUp() override {
    if (!fake_->up()) GTEST_SKIP() << "node or the fake deployment is not available";
    fake_->reset();
  }

  static inline F* fake_ = nullptr;
};

}  // namespace fake
