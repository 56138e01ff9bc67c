// The DAMAGED callback holder: it is called while attached and never after its holder lets go.
#include "entity/base/damaged_callback.h"

#include <gtest/gtest.h>

#include <memory>

#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

using testing_support::entity_test;

class DamagedCallback : public entity_test {
protected:
  // data points at the counter to raise, so a test can tell from the counters which attachment was
  // called.
  static void count(signaller*, void* data) { ++*static_cast<int*>(data); }
  std::unique_ptr<entity> body = std::make_unique<entity>(entity_id("BODY"), entity_flavor::ENTITY, uint32_t{0});
  int calls = 0, other_calls = 0;
};

TEST_F(DamagedCallback, is_called_while_attached_and_not_after_a_detach) {
  damaged_callback cb;
  cb.attach(body.get(), count, &calls);
  EXPECT_TRUE(cb.attached());
  // Of the two signals only this one finds the callback attached, so the count ends at 1.
  body->raise_signal(entity::DAMAGED);
  cb.detach();
  body->raise_signal(entity::DAMAGED);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(cb.attached());
}

TEST_F(DamagedCallback, attaching_again_replaces_the_earlier_callback) {
  damaged_callback cb;
  cb.attach(body.get(), count, &calls);
  // The function is the same and only the data differs: one signal leaves calls at 0 and raises
  // other_calls to 1.
  cb.attach(body.get(), count, &other_calls);
  body->raise_signal(entity::DAMAGED);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(other_calls, 1);
}

TEST_F(DamagedCallback, its_end_removes_the_callback_and_a_null_entity_attaches_nothing) {
  {
    // The inner scope ends the holder without a detach call, while body lives on to raise the
    // signal afterwards.
    damaged_callback cb;
    cb.attach(body.get(), count, &calls);
  }
  body->raise_signal(entity::DAMAGED);
  EXPECT_EQ(calls, 0);
  damaged_callback none;
  none.attach(nullptr, count, &calls);
  EXPECT_FALSE(none.attached());
}

TEST_F(DamagedCallback, a_holder_whose_signals_are_gone_lets_go_quietly) {
  damaged_callback cb;
  cb.attach(body.get(), count, &calls);
  // The signals go while the holder is still attached, so the detach that follows has nothing left
  // to remove it from.
  body->destroy_signals();
  cb.detach();
  EXPECT_FALSE(cb.attached());
}

}  // namespace
}  // namespace zv
