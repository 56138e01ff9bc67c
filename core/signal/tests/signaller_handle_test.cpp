// A signaller's script value: made once, and forgotten when the signaller dies.
#include <gtest/gtest.h>

#include <memory>

#include "core/signal/signaller.h"

namespace zv {
namespace {

TEST(SignallerHandle, is_made_once_and_designates_its_signaller) {
  signaller a, b;
  const uint32_t h = a.script_handle();
  EXPECT_NE(h, 0u);
  EXPECT_EQ(a.script_handle(), h);
  EXPECT_NE(b.script_handle(), h);
  EXPECT_EQ(signaller::from_script_handle(h), &a);
  EXPECT_EQ(signaller::from_script_handle(0), nullptr);
  EXPECT_EQ(signaller::from_script_handle(0x7BAD05CF), nullptr);
}

TEST(SignallerHandle, designates_nothing_once_the_signaller_is_destroyed) {
  auto door = std::make_unique<signaller>();
  const uint32_t h = door->script_handle();
  door.reset();
  EXPECT_EQ(signaller::from_script_handle(h), nullptr);
  // Another signaller, perhaps at the same address, gets a handle of its own.
  auto next = std::make_unique<signaller>();
  EXPECT_NE(next->script_handle(), h);
  EXPECT_EQ(signaller::from_script_handle(h), nullptr);
}

}  // namespace
}  // namespace zv
