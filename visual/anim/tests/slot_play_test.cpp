// The entity's animation slots played through the real player and bank, with the world's animation
// list: what the slot code relies on of them (set-up, restart in place, replays from the pool,
// release and re-attachment of the lower slots, the widget, destruction).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/testing/scoped_install.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "frontend/testing/recording_widget.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/anim/anim_services.h"
#include "visual/anim/tests/anim_support.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"

namespace zv {
namespace {

namespace pf = play_flag;
using testing_support::anmx_description;
using testing_support::fatal_text;
using testing_support::recording_widget;
using testing_support::rig;

// A two-member image of length seconds turning the pelvis by angle.
anmx_description pose(float length, float angle) {
  // Both rotation keys hold the same angle, so the pelvis pose doesn't depend on the play time and
  // a test can tell from the angle alone which animation drives it. The root is node 0 and the
  // pelvis node 1, the index later given to controller_a.
  anmx_description d;
  d.length = length;
  const int root = d.add_root("");
  const int pelvis = d.add_child(root, "PELVIS");
  d.node(pelvis).has_prs = true;
  d.node(pelvis).rotations = {testing_support::turn_y(0, angle), testing_support::turn_y(length, angle)};
  return d;
}

// The hook and service tables are global, so they are copied in the initialiser list, before the
// constructor body installs anything, and put back in the destructor.
class EntitySlots : public testing_support::reader_test {
protected:
  EntitySlots()
      : saved_services_(get_visual_services()), saved_entity_(get_entity_services()), saved_world_(get_world_hooks()),
        saved_player_(get_anim_player_hooks()) {
    gfx.install();
    install_anim_services();
    install_entity_frame_services();
    world_hooks w = get_world_hooks();
    // The other world hooks are kept by editing a copy of the current table. The lambda looks up
    // the world when it is called, so it can be set before the world is made.
    w.remove_anim = [](entity_anim* a) { world_dynamics_system::instance->remove_anim(a); };
    set_world_hooks(w);
    // The world has to come before the loads below, since making it is what creates the current
    // animation bank.
    world = std::make_unique<world_dynamics_system>();
    // Each length doubles as the turn angle: the walk turns the pelvis by 2.0, the run by 1.0 and
    // the idle by 4.0. Files are written with an extension and loaded by a backslash path without
    // one.
    for (auto [name, length] : {std::pair{"walk", 2.0f}, std::pair{"run", 1.0f}, std::pair{"idle", 4.0f}}) {
      write(std::string("anims/") + name + ".anml", tools::anmx_bytes(pose(length, length)));
      e.root.load_anim(pooled_string((std::string("anims\\") + name).c_str()));
    }
    pelvis = &e.add(e.root, "THUG_1_PELVIS", "PELVIS");
  }
  ~EntitySlots() override {
    // The entity has to leave while the world and its hooks are still in place. The rig is a
    // member, so it is destroyed after this body, when the world is already gone.
    e.root.remove_from_world();
    world.reset();
    set_anim_player_hooks(saved_player_);
    set_world_hooks(saved_world_);
    set_entity_services(saved_entity_);
    set_visual_services(saved_services_);
  }
  entity_anim* play(int slot, const char* name, float start = 0.0f, uint32_t flags = 0, int loops = 0) {
    return e.root.play_anim(slot, pooled_string(name), start, flags, loops);
  }
  // The list can hold null entries where animations have left, so tests look for the pointer and
  // don't rely on the list's size.
  bool world_holds(const entity_anim* a) const {
    return std::find(world->animations.begin(), world->animations.end(), a) != world->animations.end();
  }
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  visual_services saved_services_;
  entity_services saved_entity_;
  world_hooks saved_world_;
  anim_player_hooks saved_player_;
  std::unique_ptr<world_dynamics_system> world;
  rig e{"THUG_1"};
  entity* pelvis;
};

TEST_F(EntitySlots, a_play_sets_up_an_attached_instance_that_the_world_plays) {
  ASSERT_NE(level_anim_bank::current(), nullptr) << "the world made the bank";
  entity_anim* a = play(ANIM_SECONDARY_B, "walk", 0.5f, pf::LOOP, -1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(e.root.get_anim(ANIM_SECONDARY_B), a);
  EXPECT_STREQ(a->name.c_str(), "walk");
  EXPECT_EQ(a->owner, &e.root);
  EXPECT_EQ(a->slot, ANIM_SECONDARY_B);
  EXPECT_FLOAT_EQ(a->time, 0.5f);
  EXPECT_EQ(a->flags & (pf::ACTIVE | pf::ATTACHED), pf::ACTIVE | pf::ATTACHED);
  EXPECT_TRUE(world_holds(a));
  EXPECT_FALSE(e.root.anim_finished(ANIM_SECONDARY_B));
  // A reversed play counts its start back from the end: 2.0 - 0.5 = 1.5.
  EXPECT_FLOAT_EQ(play(ANIM_PRIMARY_C, "walk", 0.5f, pf::REVERSE)->time, 1.5f);
  world->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(a->time, 0.75f);
}

TEST_F(EntitySlots, slot_0_plays_with_the_callers_flags) {
  entity_anim* a = e.root.play_anim_slot0(pooled_string("walk"), 0.5f, pf::LOOP | pf::REVERSE, -1);
  EXPECT_EQ(a->flags & (pf::LOOP | pf::REVERSE), pf::LOOP | pf::REVERSE);
  EXPECT_FLOAT_EQ(a->time, 1.5f);
  // Going back 1.75 from 1.5 gives -0.25, and adding the walk's length of 2.0 brings it to 1.75.
  world->frame_advance(1.75f);
  EXPECT_FLOAT_EQ(a->time, 1.75f) << "looped back round from below 0";
  e.root.kill_anim(ANIM_PRIMARY_A);
  entity_anim* b = e.root.play_anim_slot0_quarter(pooled_string("run"), pf::REVERSE | pf::LOOP, -1);
  EXPECT_EQ(b->flags & (pf::LOOP | pf::REVERSE), pf::LOOP | pf::REVERSE);
  // The expected time lies a quarter of a second beyond the run's end at 1.0, so a reversed
  // quarter start is not clamped to the length.
  EXPECT_FLOAT_EQ(b->time, 1.25f);
}

TEST_F(EntitySlots, the_running_animation_played_again_only_takes_the_start_time_or_the_direction) {
  auto* a = static_cast<keyframe_anim*>(play(ANIM_PRIMARY_A, "walk", 0.0f, pf::LOOP, -1));
  world->frame_advance(1.2f);
  // A running animation of the same name keeps its instance. Its time jumps from 1.2 to the given
  // 0.3, and the new flags replace the old ones, so LOOP goes and AUTO_RELEASE comes.
  entity_anim* again = play(ANIM_PRIMARY_A, "walk", 0.3f, pf::AUTO_RELEASE, 0);
  EXPECT_EQ(again, a);
  EXPECT_FLOAT_EQ(a->time, 0.3f);
  EXPECT_EQ(a->flags & (pf::LOOP | pf::AUTO_RELEASE), pf::AUTO_RELEASE);
  EXPECT_EQ(a->timer_a().flags & (pf::LOOP | pf::AUTO_RELEASE), pf::AUTO_RELEASE) << "the timers follow";
  // A start time of 0 leaves the current time alone on a restart, so this play changes the
  // direction only, and the next 0.1 s runs from 0.3 down to 0.2.
  play(ANIM_PRIMARY_A, "walk", 0.0f, pf::REVERSE | pf::AUTO_RELEASE, 0);
  EXPECT_FLOAT_EQ(a->time, 0.3f);
  EXPECT_EQ(a->timer_a().flags & pf::REVERSE, pf::REVERSE);
  world->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(a->time, 0.2f);
}

TEST_F(EntitySlots, an_animation_played_out_or_another_one_is_set_up_again_from_the_pool) {
  entity_anim* a = play(3, "walk", 0.0f, 0, 0);
  // The walk lasts 2.0 s and has neither LOOP nor AUTO_RELEASE, so after 2.5 s it is finished but
  // still sits in its slot.
  world->frame_advance(2.5f);
  EXPECT_TRUE(e.root.anim_finished(3));
  entity_anim* b = play(3, "walk", 0.0f, 0, 0);
  EXPECT_EQ(b, a);
  // Time 0 proves a full set-up, because a restart in place with a start of 0 would have kept the
  // old time.
  EXPECT_FLOAT_EQ(b->time, 0.0f);
  EXPECT_TRUE(world_holds(b));
  // The instance leaves the world's list and joins it again with the same address, so a doubled
  // entry would advance it twice a frame.
  EXPECT_EQ(std::count(world->animations.begin(), world->animations.end(), b), 1);
  entity_anim* c = play(3, "run", 0.0f, pf::LOOP, -1);
  // The same pointer comes back because the old animation is pooled before the new one is taken.
  EXPECT_EQ(c, a);
  EXPECT_STREQ(c->name.c_str(), "run");
  EXPECT_FLOAT_EQ(c->end_time, 1.0f);
}

TEST_F(EntitySlots, kill_anim_pools_the_instance_and_the_world_lets_it_go) {
  entity_anim* a = play(ANIM_TERTIARY_A, "idle");
  e.root.kill_anim(ANIM_TERTIARY_A);
  EXPECT_EQ(e.root.get_anim(ANIM_TERTIARY_A), nullptr);
  EXPECT_FALSE(world_holds(a));
  EXPECT_EQ(a->flags & (pf::ATTACHED | pf::ACTIVE), 0u);
  // The pooled instance has given its image reference back, but find still returns the entry, so
  // the image itself stays loaded.
  EXPECT_EQ(level_anim_bank::current()->find(pooled_string("idle"))->references, 0);
  // The pool is shared between slots and animations: what was the idle in a tertiary slot now
  // plays the run in a primary one.
  EXPECT_EQ(play(ANIM_PRIMARY_B, "run"), a);
}

TEST_F(EntitySlots, an_animation_done_with_auto_release_leaves_the_world_for_the_pool) {
  entity_anim* a = play(ANIM_PRIMARY_A, "run", 0.0f, pf::AUTO_RELEASE, 0);
  world->frame_advance(0.6f);
  EXPECT_TRUE(world_holds(a));
  // The total of 1.2 s passes the run's end at 1.0. From here the pointer is used just as an
  // address to look for in the list.
  world->frame_advance(0.6f);
  EXPECT_FALSE(world_holds(a));
  EXPECT_EQ(e.root.get_anim(ANIM_PRIMARY_A), nullptr);
}

TEST_F(EntitySlots, releasing_a_slot_gives_the_lower_slots_back_the_members_it_drove) {
  auto* low = static_cast<keyframe_anim*>(play(2, "walk", 0.0f, pf::LOOP, -1));
  auto* high = static_cast<keyframe_anim*>(play(4, "run", 0.0f, pf::LOOP, -1));
  // The higher slot number takes the pelvis, node 1, away from the lower one while both animations
  // go on playing.
  EXPECT_FALSE(low->controller_a(1).attached());
  EXPECT_TRUE(high->controller_a(1).attached());
  world->frame_advance(0.1f);
  quaternion q;
  pelvis->rel_po.get_quaternion(q);
  // A turn by an angle about y has a quaternion y of the sine of half that angle, hence 0.5 for
  // the run and 1.0 for the walk below.
  EXPECT_NEAR(q.y, std::sin(0.5f), 1e-3f) << "the run turns it by 1.0";
  e.root.kill_anim(4);
  EXPECT_TRUE(low->controller_a(1).attached());
  // Releasing the slot hands the controller back, but the pelvis takes the walk's pose when the
  // next frame is played.
  world->frame_advance(0.1f);
  pelvis->rel_po.get_quaternion(q);
  EXPECT_NEAR(q.y, std::sin(1.0f), 1e-3f) << "the walk turns it by 2.0";
}

TEST_F(EntitySlots, a_blend_is_named_after_both_and_restarts_in_place) {
  entity_anim* a = e.root.play_anim_blend(ANIM_PRIMARY_A, pooled_string("walk"), pooled_string("run"), 3, 1, 0, 0, 0);
  EXPECT_STREQ(a->name.c_str(), "(walk+run)");
  EXPECT_FLOAT_EQ(a->end_time, 2.0f);
  // The weights 3 and 1 are normalised by their sum, so the first animation gets 3 / 4 = 0.75.
  EXPECT_FLOAT_EQ(static_cast<keyframe_anim*>(a)->weight_a(), 0.75f);
  EXPECT_EQ(e.root.play_anim_blend(ANIM_PRIMARY_A, pooled_string("walk"), pooled_string("run"), 0.5f, 0.5f, 0, 0, 0), a);
  EXPECT_FLOAT_EQ(static_cast<keyframe_anim*>(a)->weight_a(), 0.75f) << "restarted in place, not set up again";
}

TEST_F(EntitySlots, anim_near_end_answers_within_half_a_second_of_the_end) {
  play(ANIM_PRIMARY_A, "walk");
  world->frame_advance(1.4f);
  EXPECT_FALSE(e.root.anim_near_end(ANIM_PRIMARY_A));
  // At 1.4 s there is 0.6 s left of the walk's 2.0, and at 1.5 s about 0.5, so the half second
  // itself counts as near.
  world->frame_advance(0.1f);
  EXPECT_TRUE(e.root.anim_near_end(ANIM_PRIMARY_A));
}

TEST_F(EntitySlots, an_animation_that_was_never_loaded_cannot_play) {
  EXPECT_EQ(fatal_text([&] { play(ANIM_PRIMARY_A, "jump"); }),
            "THUG_1: play_anim('jump'): must load anim before playing\n");
}

TEST_F(EntitySlots, an_entity_shown_by_a_widget_plays_its_animations_there) {
  recording_widget widget;
  // With a widget set, the play goes to the widget and the world's list is left out. On the kill,
  // the widget's one entry turns null.
  e.root.owner_widget = &widget;
  entity_anim* a = play(ANIM_PRIMARY_A, "walk");
  EXPECT_EQ(widget.anims, (std::vector<entity_anim*>{a}));
  EXPECT_FALSE(world_holds(a));
  e.root.kill_anim(ANIM_PRIMARY_A);
  EXPECT_EQ(widget.anims, (std::vector<entity_anim*>{nullptr}));
  // The widget is local and the entity outlives it, so the pointer is cleared before the fixture
  // tears the entity down.
  e.root.owner_widget = nullptr;
}

TEST_F(EntitySlots, a_destroyed_entity_leaves_no_instance_in_the_worlds_list) {
  {
    // The inner scope destroys this entity while the world lives on, with one slot still playing
    // and another already killed, so both ways out of the list are covered.
    rig doomed("DOOMED");
    doomed.add(doomed.root, "DOOMED_PELVIS", "PELVIS");
    doomed.root.play_anim(ANIM_PRIMARY_A, pooled_string("walk"), 0.0f, pf::LOOP, -1);
    doomed.root.play_anim(ANIM_PRIMARY_B, pooled_string("run"), 0.0f, 0, 0);
    doomed.root.kill_anim(ANIM_PRIMARY_B);
  }
  for (entity_anim* slot : world->animations) EXPECT_EQ(slot, nullptr);
  // Advancing once more makes the world walk over the null entries, which would fail if it still
  // reached into a destroyed instance.
  world->frame_advance(0.1f);
}

}  // namespace
}  // namespace zv
