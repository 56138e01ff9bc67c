// Script values that designate engine objects: a handle outlives nothing it designates.
#include <memory>

#include "core/signal/signal.h"
#include "core/signal/signaller.h"
#include "script/script_handles.h"
#include "script/tests/script_test_util.h"

namespace zv {
namespace {

class four_signals : public signaller {
public:
  void construct_signal_list() override { make_signal_list(4); }
};

TEST(SignalHandles, a_signal_of_a_destroyed_signaller_resolves_to_nothing) {
  test::script_world w;
  auto door = std::make_unique<four_signals>();
  signal* s = door->get_signal(2);
  const uint32_t h = script_signal_handle(s, 2);
  EXPECT_EQ(find_script_signal(h), s);
  const uint32_t either = script_compound_signal_handle(false, h, h);
  EXPECT_NE(find_script_signal(either), nullptr);
  door.reset();
  EXPECT_EQ(find_script_signal(h), nullptr);
  EXPECT_EQ(find_script_signal(either), nullptr);
}

}  // namespace
}  // namespace zv
