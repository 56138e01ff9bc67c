// Script values that designate engine objects: a handle outlives nothing it designates.
#include <memory>

#include "core/signal/signal.h"
#include "core/signal/signaller.h"
#include "script/script_handles.h"
#include "script/script_strings.h"
#include "script/tests/script_test_util.h"

namespace zv {
namespace {

// Four signals, so that index 2 used below is valid.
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
  // A compound built from two handles of the same signal. It is made apart from the door, yet it
  // must stop resolving when the signals it refers to are gone.
  const uint32_t either = script_compound_signal_handle(false, h, h);
  EXPECT_NE(find_script_signal(either), nullptr);
  door.reset();
  EXPECT_EQ(find_script_signal(h), nullptr);
  EXPECT_EQ(find_script_signal(either), nullptr);
}

TEST(ScriptString, a_result_handle_kept_over_64_more_results_reads_the_slots_new_text) {
  // Puts the next result in slot 0, whatever earlier tests left in the ring.
  restart_result_ring();
  const uint32_t kept = result_string(pooled_string("first")).handle();
  // Starts at 1 because "first" already has a slot: this fills the rest of the ring without coming
  // round to it.
  for (int i = 1; i < result_ring_size; ++i) result_string(pooled_string::format("r%d", i));
  EXPECT_EQ(script_string::find(kept)->text, pooled_string("first"));
  // One result more than the ring holds reuses slot 0. The kept handle stays valid but now reads
  // this text, so a script that needs a result for longer has to copy it.
  result_string(pooled_string("sixty-fifth"));
  ASSERT_NE(script_string::find(kept), nullptr);
  EXPECT_EQ(script_string::find(kept)->text, pooled_string("sixty-fifth"));
  restart_result_ring();
  EXPECT_EQ(next_result_string().handle(), kept) << "the ring starts again at slot 0";
  // Empties the texts but keeps the slots, so the old handle still finds an object.
  clear_result_strings();
  EXPECT_TRUE(script_string::find(kept)->text.empty());
}

TEST(ScriptString, emptying_one_string_object_leaves_others_of_the_same_text) {
  // Interning shares the text's buffer; the objects stay apart.
  script_string a(pooled_string("door_01")), b(pooled_string("door_01"));
  EXPECT_EQ(&a.text.buffer(), &b.text.buffer());
  // Gives this object another text and leaves the shared buffer as it is, which is why b keeps its
  // own.
  script_string::find(a.handle())->text = pooled_string();
  EXPECT_TRUE(a.text.empty());
  EXPECT_EQ(b.text, pooled_string("door_01"));
}

TEST(ScriptString, a_handle_designates_nothing_once_its_string_is_gone) {
  uint32_t h;
  {
    script_string s(pooled_string("gone"));
    h = s.handle();
    EXPECT_EQ(script_string::find(h), &s);
  }
  EXPECT_EQ(script_string::find(h), nullptr);
  script_string next;
  // A new string must not get the old handle, or a stale value in a script would silently
  // designate it.
  EXPECT_NE(next.handle(), h);
  EXPECT_EQ(script_string::find(0), nullptr);
  // Neither zero nor the marker value may resolve to a string.
  EXPECT_EQ(script_string::find(VM_MARKER), nullptr);
}

// The order matters: creating the instance puts the str handle on the constructor's stack, the
// release destroys the string, and only then does run_all reach the SEQ that reads it. The report
// must carry the instance name and the function, not just the cause.
TEST(ScriptStringDeathTest, a_stale_str_value_is_fatal_with_the_thread_prefix) {
  // A constructor argument read from scene text, released with the level's values while the
  // constructor thread still holds it.
  EXPECT_EXIT(
      {
        test::fixed_values source(0, "front", "scene.sin(1)");
        test::script_world w;
        w.load("object door standard\nfunc door(str) member\n  PSH SPR -4\n  SEQ STR \"front\"\n  RET\n");
        script_object_instance* inst = w.object("door")->create_instance(pooled_string("d1"), &source);
        w.table.release_all_values();
        inst->run_all(false);
      },
      testing::ExitedWithCode(255), testing::HasSubstr("d1: door::door(str):\nreference to bad or uninitialized string value"));
}

}  // namespace
}  // namespace zv
