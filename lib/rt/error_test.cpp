/*
 * Checks three things: that wrapping keeps sentinel identity while joining texts, that As finds
 * typed data below a wrapper, and that Fail fills the error side of a Result.
 */
#include "rt/error.hpp"

#include <gtest/gtest.h>

namespace rt {
namespace {

// Constructed once, so every wrapper built from it points at this same node.
const Error kSentinel("sentinel");

// As<Status> locates this by dynamic_cast on each node's data along the chain.
struct Status : ErrorData {
  int code;
  explicit Status(int c) : code(c) {}
};

TEST(Error, WrapKeepsIdentityAndText) {
  Error e = Wrapf(Wrap(kSentinel, "read config"), "load {}", "x");
  EXPECT_EQ(e.Text(), "load x: read config: sentinel");
  EXPECT_TRUE(e.Is(kSentinel));
  EXPECT_FALSE(e.Is(Error("sentinel")));  // same text, different identity
  EXPECT_FALSE(kSentinel.Is(e));
}

TEST(Error, AsFindsDataThroughWrapping) {
  Error e = Wrap(Error::WithData("HTTP 404", Status(404)), "get");
  ASSERT_NE(e.As<Status>(), nullptr);
  EXPECT_EQ(e.As<Status>()->code, 404);
  EXPECT_EQ(Error("x").As<Status>(), nullptr);
}

TEST(Error, ExpectedUse) {
  auto f = [](bool ok) -> Result<int> {
    if (!ok) return Fail("nope");
    return 7;
  };
  EXPECT_EQ(*f(true), 7);
  EXPECT_EQ(f(false).error().Text(), "nope");
}

}  // namespace
}  // namespace rt
