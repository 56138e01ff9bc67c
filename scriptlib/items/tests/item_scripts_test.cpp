// Assembled level scripts on the real interpreter: a guard given an item by a script, an item
// handle reaching the entity class's members, and a script waiting for a pick-up across passes.
#include <gtest/gtest.h>

#include "scriptlib/items/tests/item_script_world.h"

namespace zv {
namespace {

class ItemScripts : public testing_support::item_script_test {};

TEST_F(ItemScripts, a_script_gives_an_item_and_reads_it_through_both_classes) {
  w.load("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run(entity,item)\n"
         "  PSH SPR -8\n  PSH SPR -8\n  BSL LFR entity add_item(entity)\n"
         "  PSH SPR -8\n  BSL LFR entity get_num_items()\n  POP SDR _t 0\n"
         "  PSH SPR -4\n  BSL LFR item get_count()\n  POP SDR _t 4\n"
         "  PSH SPR -4\n  BSL LFR item is_picked_up()\n  POP SDR _t 8\n"
         "  PSH SPR -8\n  PSH NUM 0\n  BSL LFR entity get_item(num)\n  POP SDR _t 12\n  RET\n");
  entity* guard = make("GUARD");
  item* kit = loose("MEDKIT", 4);
  vm_thread* t = w.thread();
  t->stack.push_word(guard->script_handle());
  t->stack.push_word(kit->script_handle());
  ASSERT_TRUE(w.instance()->run_thread(t, false));
  EXPECT_EQ(w.static_num(0), 1.0f);
  EXPECT_EQ(w.static_num(4), 4.0f);
  EXPECT_EQ(w.static_num(8), 0.0f);
  EXPECT_EQ(w.static_word(12), kit->script_handle());
  EXPECT_EQ(kit->carrier.get(), guard);
}

TEST_F(ItemScripts, a_script_waits_for_the_pick_up_and_goes_on_in_the_pass_it_happens) {
  w.load("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run(item)\n  PSH NUM 0\n  POP SDR _t 0\n"
         "  PSH SPR -4\n  BSL LFR item wait_for_pickup()\n  PSH NUM 1\n  POP SDR _t 0\n  RET\n");
  item* kit = loose("MEDKIT");
  w.thread()->stack.push_word(kit->script_handle());
  for (int pass = 0; pass < 3; ++pass) {
    w.pass(0.1f);
    EXPECT_EQ(w.static_num(0), 0.0f) << "still lying there, pass " << pass;
  }
  kit->picked_up = true;
  w.pass(0.1f);
  EXPECT_EQ(w.static_num(0), 1.0f);
}

}  // namespace
}  // namespace zv
