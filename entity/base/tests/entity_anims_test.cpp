// The entity's animation slots: playing, replaying and blending in named slots, finding, testing and
// stopping a slot's animation, releasing it into the pool, the scene animation, and the checks on
// slots and on animations that are not loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/base/tests/entity_support.h"
#include "frontend/testing/recording_widget.h"
#include "visual/testing/fake_anim.h"
#include "world/testing/recording_world_hooks.h"

namespace zv {
namespace {

using testing_support::entity_test;
using testing_support::fake_anim_ctrl;
using testing_support::fake_anim_player;
using testing_support::fake_entity_anim;
using testing_support::fatal_text;
using testing_support::recording_widget;
using testing_support::recording_world;

// An entity with a name prefix, used to see which name reaches the animation bank: "walk" is asked
// for as "thug_walk".
class prefixed : public entity {
public:
  using entity::entity;
  bool has_anim_name_prefix() const override { return true; }
  pooled_string get_anim_name_prefix() const override { return pooled_string("thug_"); }
};

class EntityAnims : public entity_test {
protected:
  // The numbers are lengths in seconds, and the expected times below are worked out from them. All
  // three are loaded up front because playing an animation that is not loaded is fatal.
  EntityAnims() {
    player.files = {{"walk", 2.0f}, {"run", 1.0f}, {"idle", 4.0f}};
    for (const char* name : {"walk", "run", "idle"}) e.load_anim(pooled_string(name));
  }
  entity_anim* play(int slot, const char* name, float start = 0.0f, uint32_t flags = 0, int loops = 0) {
    return e.play_anim(slot, pooled_string(name), start, flags, loops);
  }
  // Tells a restart from a continuation: the count stays at 1 while a play only adjusts the
  // running instance and goes up when the instance is set up again. The cast relies on the
  // instances being the fake player's own type.
  int setups(entity_anim* a) const { return static_cast<fake_entity_anim*>(a)->setups; }

  // Members are destroyed in reverse order, so e goes first. Its end still reaches the world's
  // animation list, which is why world and player are declared before it.
  recording_world world;
  fake_anim_player player;
  entity e{entity_id("THUG_1"), uint32_t{0}};
};

TEST_F(EntityAnims, load_anim_asks_the_bank_with_the_name_prefix_when_the_entity_has_one) {
  prefixed p(entity_id(), uint32_t{0});
  // Drops the three loads made by the fixture's constructor, so that the log holds only the two
  // requests below.
  player.loaded.clear();
  EXPECT_FALSE(p.load_anim(pooled_string("walk")));  // "thug_walk" is no file
  EXPECT_TRUE(e.load_anim(pooled_string("walk")));
  EXPECT_EQ(player.loaded, (std::vector<std::string>{"thug_walk", "walk"}));
}

TEST_F(EntityAnims, a_play_makes_an_attached_instance_in_the_slot_and_the_world_plays_it) {
  entity_anim* a = play(ANIM_SECONDARY_B, "walk", 0.5f, anim_ctrl::LOOPING, -1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(e.get_anim(ANIM_SECONDARY_B), a);
  EXPECT_EQ(e.get_anim(ANIM_PRIMARY_A), nullptr);
  EXPECT_STREQ(a->name.c_str(), "walk");
  EXPECT_EQ(a->owner, &e);
  EXPECT_EQ(a->slot, ANIM_SECONDARY_B);
  EXPECT_FLOAT_EQ(a->time, 0.5f);
  EXPECT_TRUE(world.holds(a));
  EXPECT_FALSE(e.anim_finished(ANIM_SECONDARY_B));

  entity_anim* reversed = play(ANIM_PRIMARY_C, "walk", 0.5f, anim_ctrl::REVERSED);
  EXPECT_FLOAT_EQ(reversed->time, 1.5f);  // the length minus the start
  // The quarter form starts at -0.25, a quarter of a second before the beginning.
  EXPECT_FLOAT_EQ(e.play_anim_slot0_quarter(pooled_string("walk"), 0, 0)->time, -0.25f);
}

TEST_F(EntityAnims, slot_0_plays_with_the_flags_its_caller_gives) {
  const uint32_t reversed_loop = anim_ctrl::REVERSED | anim_ctrl::LOOPING;
  entity_anim* a = e.play_anim_slot0(pooled_string("walk"), 0.5f, reversed_loop, -1);
  EXPECT_EQ(a->flags & reversed_loop, reversed_loop);
  // Reversed play counts the start from the end: 2.0 - 0.5 = 1.5. The loop count of -1 is kept as
  // endless_loops.
  EXPECT_FLOAT_EQ(a->time, 1.5f);
  EXPECT_EQ(a->loop_count, entity_anim::endless_loops);
  // Empties slot 0, so the next play is a fresh start and not a change to a running animation.
  e.kill_anim(ANIM_PRIMARY_A);
  entity_anim* b = e.play_anim_slot0_quarter(pooled_string("run"), reversed_loop, -1);
  EXPECT_EQ(b->flags & reversed_loop, reversed_loop);
  // The quarter start of -0.25 is mirrored as well: run is 1.0 long, so 1.0 + 0.25 = 1.25.
  EXPECT_FLOAT_EQ(b->time, 1.25f);
}

TEST_F(EntityAnims, playing_the_running_animation_again_only_sets_its_time) {
  entity_anim* a = play(ANIM_PRIMARY_A, "walk", 0.0f, anim_ctrl::LOOPING, -1);
  a->time = 1.2f;
  player.events.clear();
  // The name matches and the looping walk has not finished, so the instance carries on: no second
  // setup, just a set_time to the new start. The flags are replaced, not added to, which is why
  // LOOPING is gone afterwards.
  entity_anim* again = play(ANIM_PRIMARY_A, "walk", 0.3f, anim_ctrl::AUTO_RELEASE, 0);
  EXPECT_EQ(again, a);
  EXPECT_EQ(setups(a), 1);
  EXPECT_EQ(player.events, (std::vector<std::string>{"walk set_time 0.30"}));
  EXPECT_EQ(a->flags & (anim_ctrl::LOOPING | anim_ctrl::AUTO_RELEASE), anim_ctrl::AUTO_RELEASE);
}

TEST_F(EntityAnims, a_change_of_direction_alone_keeps_the_time_and_updates_the_root) {
  entity_anim* a = play(ANIM_PRIMARY_A, "walk", 0.0f, anim_ctrl::LOOPING, -1);
  a->time = 1.2f;
  player.events.clear();
  // The start given is 0.0, yet the time stays at 1.2: when the direction changes, the current
  // time is set again and the root is updated after it.
  play(ANIM_PRIMARY_A, "walk", 0.0f, anim_ctrl::LOOPING | anim_ctrl::REVERSED, -1);
  EXPECT_EQ(a->flags & anim_ctrl::REVERSED, anim_ctrl::REVERSED);
  EXPECT_EQ(player.events, (std::vector<std::string>{"walk set_time 1.20", "walk update_root"}));
}

// Each row plays walk, moves it to the given time and then plays the second name in the same slot.
// A restart is expected when the first animation has finished or when the names differ; a loop
// with loops left, or an endless one, does not count as finished even at its end.
TEST_F(EntityAnims, an_animation_played_out_or_another_one_sets_the_slots_instance_up_again) {
  struct row {
    const char* name;
    const char* second;
    uint32_t flags;
    int loops;
    float time;
    bool restarted;
  };
  const row rows[] = {
      {"finished, not looping", "walk", 0, 0, 2.0f, true},
      {"running, not looping", "walk", 0, 0, 1.0f, false},
      {"looping for ever at its end", "walk", anim_ctrl::LOOPING, -1, 2.0f, false},
      {"looping with loops left", "walk", anim_ctrl::LOOPING, 2, 2.0f, false},
      {"looping without loops left at its end", "walk", anim_ctrl::LOOPING, 0, 2.0f, true},
      {"reversed at 0", "walk", anim_ctrl::REVERSED, 0, 0.0f, true},
      {"another animation", "run", anim_ctrl::LOOPING, -1, 0.5f, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new entity for each row keeps slots and setup counts from carrying over.
    entity s(entity_id(), uint32_t{0});
    entity_anim* a = s.play_anim(3, pooled_string("walk"), 0.0f, r.flags, r.loops);
    a->time = r.time;
    // The last row restarts because of its name alone: walk is looping at 0.5 and has not
    // finished, so the expected answer there is false.
    EXPECT_EQ(s.anim_finished(3), r.restarted && std::string(r.second) == "walk");
    entity_anim* b = s.play_anim(3, pooled_string(r.second), 0.0f, r.flags, r.loops);
    EXPECT_EQ(b, a);  // the pooled instance comes back into its slot
    // The first play accounts for one setup, and a restart adds the second to the same instance.
    EXPECT_EQ(setups(b), r.restarted ? 2 : 1);
    EXPECT_STREQ(b->name.c_str(), r.second);
    EXPECT_TRUE(world.holds(b));
  }
}

TEST_F(EntityAnims, kill_anim_stops_the_slot_and_get_anim_then_answers_null) {
  e.kill_anim(ANIM_TERTIARY_A);  // an empty slot: nothing
  entity_anim* a = play(ANIM_TERTIARY_A, "idle");
  e.kill_anim(ANIM_TERTIARY_A);
  EXPECT_EQ(e.get_anim(ANIM_TERTIARY_A), nullptr);
  EXPECT_TRUE(e.anim_finished(ANIM_TERTIARY_A));
  // An empty slot counts as finished but not as near its end, so the two queries disagree here on
  // purpose.
  EXPECT_FALSE(e.anim_near_end(ANIM_TERTIARY_A));
  EXPECT_FALSE(world.holds(a));
  EXPECT_EQ(a->flags & (anim_ctrl::ATTACHED | anim_ctrl::ACTIVE), 0u);
  EXPECT_EQ(e.ext->anim_slots->pool, (node_vector<entity_anim*>{a}));
  // The pooled instance serves the next play in any slot.
  EXPECT_EQ(play(ANIM_PRIMARY_B, "run"), a);
  EXPECT_TRUE(e.ext->anim_slots->pool.empty());
}

TEST_F(EntityAnims, releasing_a_slot_attaches_the_active_animations_of_the_lower_slots_again) {
  for (int slot = 0; slot < entity::ANIM_SLOT_COUNT; ++slot) play(slot, "walk");
  // Slot 2 keeps its instance but is no longer active, so the release below must pass it over.
  e.get_anim(2)->flags &= ~anim_ctrl::ACTIVE;
  player.events.clear();
  e.kill_anim(4);
  // Slot 4 is cleared first. Of the lower slots 0 to 3, only 0, 1 and 3 are active, which gives
  // three attaches; the slots above 4 are not attached again.
  EXPECT_EQ(player.events, (std::vector<std::string>{"walk clear", "walk attach", "walk attach", "walk attach"}));
  EXPECT_NE(e.get_anim(5), nullptr);
}

TEST_F(EntityAnims, anim_near_end_answers_within_the_end_window) {
  entity_anim* a = play(ANIM_PRIMARY_A, "walk");
  a->time = 1.4f;
  EXPECT_FALSE(e.anim_near_end(ANIM_PRIMARY_A));
  // With walk 2.0 long, 0.6 seconds left is still too early and exactly 0.5 left already counts.
  a->time = 1.5f;
  EXPECT_TRUE(e.anim_near_end(ANIM_PRIMARY_A));
}

TEST_F(EntityAnims, a_blend_is_named_after_both_animations) {
  entity_anim* a = e.play_anim_blend(ANIM_PRIMARY_A, pooled_string("walk"), pooled_string("run"), 0.3f, 0.7f, 0.0f,
                                     0, 0);
  EXPECT_STREQ(a->name.c_str(), "(walk+run)");
  // The end is walk's 2.0, not a mix by the weights, which would be 0.3 x 2.0 + 0.7 x 1.0 = 1.3.
  EXPECT_FLOAT_EQ(a->end_time, 2.0f);
  // Other weights with the same two names still match the running blend, so it continues without a
  // new setup.
  EXPECT_EQ(e.play_anim_blend(ANIM_PRIMARY_A, pooled_string("walk"), pooled_string("run"), 0.5f, 0.5f, 0.0f, 0, 0), a);
  EXPECT_EQ(setups(a), 1);
}

TEST_F(EntityAnims, playing_an_animation_that_is_not_loaded_is_fatal) {
  EXPECT_EQ(fatal_text([&] { play(ANIM_PRIMARY_A, "jump"); }),
            "THUG_1: play_anim('jump'): must load anim before playing\n");
  // With neither animation loaded the report names the first one; the case after it shows that the
  // second is checked too.
  EXPECT_EQ(fatal_text([&] {
              e.play_anim_blend(0, pooled_string("fly"), pooled_string("swim"), 1, 1, 0, 0, 0);
            }),
            "THUG_1: play_anim('fly'): must load anim before playing\n");
  EXPECT_EQ(fatal_text([&] {
              e.play_anim_blend(0, pooled_string("walk"), pooled_string("swim"), 1, 1, 0, 0, 0);
            }),
            "THUG_1: play_anim('swim'): must load anim before playing\n");
}

TEST_F(EntityAnims, a_slot_outside_0_to_14_is_fatal) {
  // The values just beyond both ends, and one far out. The queries and the kill make the same
  // check as the play, with the same report.
  for (int slot : {-1, 15, 1000}) {
    SCOPED_TRACE(slot);
    const std::string report = "THUG_1: animation slot " + std::to_string(slot) + " is outside 0 to 14\n";
    EXPECT_EQ(fatal_text([&] { play(slot, "walk"); }), report);
    EXPECT_EQ(fatal_text([&] { e.get_anim(slot); }), report);
    EXPECT_EQ(fatal_text([&] { e.kill_anim(slot); }), report);
    EXPECT_EQ(fatal_text([&] { e.anim_finished(slot); }), report);
  }
}

TEST_F(EntityAnims, an_entity_shown_by_a_widget_plays_its_animations_there) {
  recording_widget widget;
  e.owner_widget = &widget;
  entity_anim* a = play(ANIM_PRIMARY_A, "walk");
  // The widget takes the place of the world's list. After the kill its entry remains as null
  // instead of being removed.
  EXPECT_EQ(widget.anims, (std::vector<entity_anim*>{a}));
  EXPECT_FALSE(world.holds(a));
  e.kill_anim(ANIM_PRIMARY_A);
  EXPECT_EQ(widget.anims, (std::vector<entity_anim*>{nullptr}));
  EXPECT_EQ(e.get_anim(ANIM_PRIMARY_A), nullptr);
  // The widget is a local and ends before the fixture's entity does, so the entity must not keep
  // its address.
  e.owner_widget = nullptr;
}

TEST_F(EntityAnims, clear_all_and_rebind_reach_only_the_attached_instances) {
  play(ANIM_PRIMARY_A, "walk");
  play(ANIM_PRIMARY_B, "run");
  // This instance stays in the pool, so the test can show that pooled instances receive neither
  // call.
  e.kill_anim(ANIM_PRIMARY_B);
  player.events.clear();
  e.clear_all_anims();
  e.rebind_anims();
  EXPECT_EQ(player.events, (std::vector<std::string>{"walk clear", "walk rebind"}));
}

TEST_F(EntityAnims, a_scene_animation_of_lower_priority_is_refused) {
  fake_anim_ctrl first(5), lower(4), higher(6);
  EXPECT_TRUE(e.set_scene_anim(&first));
  // Priority 4 against the 5 in place: refused, and the one in place is left undisturbed. The 6
  // further down replaces it and detaches it once.
  EXPECT_FALSE(e.set_scene_anim(&lower));
  EXPECT_EQ(first.detaches, 0);
  EXPECT_TRUE(e.set_scene_anim(&first));  // the same one again is not detached
  EXPECT_EQ(first.detaches, 0);
  EXPECT_TRUE(e.set_scene_anim(&higher));
  EXPECT_EQ(first.detaches, 1);
  EXPECT_EQ(e.ext->anim_slots->scene_anim, &higher);
  EXPECT_TRUE(e.needs_frame_advance());
  // Clearing forgets the controller without detaching it. It also has to happen before the three
  // local controllers end, since e outlives them.
  e.clear_scene_anim();
  EXPECT_EQ(e.ext->anim_slots->scene_anim, nullptr);
  EXPECT_EQ(higher.detaches, 0);
}

TEST_F(EntityAnims, leaving_the_world_detaches_the_scene_animation_and_stops_the_slots) {
  fake_anim_ctrl scene(1);
  e.set_scene_anim(&scene);
  entity_anim* a = play(ANIM_PRIMARY_A, "walk");
  entity_anim* b = play(ANIM_LIPSYNC_A, "idle");
  // Both slots are emptied and their instances go back to the pool for later plays, while the
  // scene animation is told of its detachment.
  e.remove_from_world();
  EXPECT_EQ(scene.detaches, 1);
  EXPECT_FALSE(world.holds(a));
  EXPECT_FALSE(world.holds(b));
  EXPECT_EQ(e.get_anim(ANIM_PRIMARY_A), nullptr);
  EXPECT_EQ(e.ext->anim_slots->pool.size(), 2u);
  e.clear_scene_anim();
}

TEST_F(EntityAnims, a_destroyed_entity_leaves_no_instance_in_the_worlds_list) {
  // Declared outside the inner scope so that its detach count can still be read after the entity's
  // end.
  fake_anim_ctrl scene(1);
  {
    entity doomed(entity_id(), uint32_t{0});
    doomed.set_scene_anim(&scene);
    doomed.play_anim(ANIM_PRIMARY_A, pooled_string("walk"), 0.0f, 0, 0);
    doomed.play_anim(ANIM_PRIMARY_B, pooled_string("run"), 0.0f, 0, 0);
    // Leaves one instance playing and one pooled, so the entity's end is tested with both kinds.
    doomed.kill_anim(ANIM_PRIMARY_B);
  }
  // Entries of the list are set to null rather than erased, so the check goes over the contents
  // and not the size.
  for (entity_anim* slot : world.anims) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(scene.detaches, 1);
}

}  // namespace
}  // namespace zv
