// Entity animations: timers, binding nodes to an entity's members, root motion, blends, priorities,
// blend-in, culled frames, signals raised on the right entity, restarts that allocate nothing, and
// the messages of images that do not fit their entity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/memory.h"
#include "core/config/startup_options.h"
#include "core/testing/report_capture.h"
#include "entity/kinds/conglomerate.h"
#include "visual/anim/tests/anim_support.h"

namespace zv {
namespace {

namespace pf = play_flag;
using testing_support::anim_test;
using testing_support::anmx_description;
using testing_support::fatal_text;
using testing_support::fixed_image;
using testing_support::rig;
using testing_support::turn_y;

// ---- timers ----

TEST(AnimTimer, a_frame_steps_wraps_counts_loops_and_runs_past_the_end_when_not_looping) {
  // One table row per case, each run on a fresh timer. A loops value of -1 never counts down and 0
  // forbids a further wrap. Forward, 0.9 + 0.3 = 1.2 wraps to 0.2; reversed, 0.1 - 0.3 = -0.2
  // wraps to 0.8. A sum of exactly 2.0 comes back as 1.0 and not 0, so a wrapped time may stand on
  // the length itself.
  struct row {
    const char* what;
    float length, time, step;
    uint32_t flags;
    int loops;
    float after;
    bool wrapped;
    int loops_after;
  } rows[] = {
      {"forward loop", 1.0f, 0.9f, 0.3f, pf::LOOP, -1, 0.2f, true, -1},
      {"forward loop with loops left", 1.0f, 0.9f, 0.3f, pf::LOOP, 2, 0.2f, true, 1},
      {"landing exactly on 2.0", 1.0f, 1.5f, 0.5f, pf::LOOP, -1, 1.0f, true, -1},
      {"reversed loop", 1.0f, 0.1f, 0.3f, pf::LOOP | pf::REVERSE, -1, 0.8f, true, -1},
      {"not looping: past the end", 1.0f, 0.9f, 0.4f, 0, -1, 1.3f, false, -1},
      {"no loops left: past the end", 1.0f, 0.9f, 0.4f, pf::LOOP, 0, 1.3f, false, 0},
      {"done: stands", 1.0f, 1.3f, 0.4f, 0, -1, 1.3f, false, -1},
      {"reversed and done at 0", 1.0f, 0.0f, 0.1f, pf::REVERSE, -1, 0.0f, false, -1},
      {"paused", 1.0f, 0.5f, 0.3f, pf::LOOP | pf::PAUSED | pf::WRAPPED, -1, 0.5f, false, -1},
      {"a loop of length 0", 0.0f, 0.0f, 0.1f, pf::LOOP, 3, 0.0f, true, 2},
      {"a reversed loop of length 0", 0.0f, 0.0f, 0.1f, pf::LOOP | pf::REVERSE, -1, 0.0f, true, -1},
      {"a step of many cycles", 1.0f, 0.0f, 1000.25f, pf::LOOP, -1, 0.25f, true, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    anim_timer t;
    t.length = r.length;
    t.time = r.time;
    t.flags = r.flags;
    t.loops_left = static_cast<int16_t>(r.loops);
    t.advance(r.step, 1.0f);
    EXPECT_NEAR(t.time, r.after, 1e-4f);
    // The paused row starts with WRAPPED already set and expects it gone: the bit tells about the
    // latest advance alone, even when that advance moved nothing.
    EXPECT_EQ((t.flags & pf::WRAPPED) != 0, r.wrapped);
    EXPECT_EQ(t.loops_left, r.loops_after);
    // The step is recorded for timers that stand still too, the paused and the finished ones among
    // them.
    EXPECT_FLOAT_EQ(t.last_step, r.step);
  }
}

TEST(AnimTimer, the_time_scale_scales_the_step_but_not_the_last_step) {
  anim_timer t;
  t.length = 2.0f;
  // A step of 0.25 at scale 2 moves the time to 0.5, while last_step keeps the unscaled 0.25.
  t.advance(0.25f, 2.0f);
  EXPECT_FLOAT_EQ(t.time, 0.5f);
  EXPECT_FLOAT_EQ(t.last_step, 0.25f);
}

// ---- a walking rig ----

// A cycle of length seconds: the root relative, moving stride along z; PELVIS turning about y and
// the thighs about x; the feet (when given) with a footstep key each.
anmx_description cycle(float length, float stride, float swing, bool feet = false) {
  // The order of the add calls fixes the node numbers the tests index controllers by: 0 the root,
  // 1 PELVIS, 2 R_THIGH, 3 L_THIGH.
  anmx_description d = testing_support::walk_cycle(length, stride);
  const int pelvis = d.add_child(0, "PELVIS");
  d.node(pelvis).has_prs = true;
  // The pelvis reaches swing at half the length and is back at 0 at the end, so a loop has no jump
  // at its seam. With swing 0.4 and length 1 it stands at 0.12 at time 0.15.
  d.node(pelvis).rotations = {turn_y(0, 0), turn_y(length / 2, swing), turn_y(length, 0)};
  for (const char* thigh : {"R_THIGH", "L_THIGH"}) {
    const int n = d.add_child(pelvis, thigh);
    d.node(n).has_prs = true;
    // A single key holds the thigh at one place all the time. It equals the offset the fixture
    // gives the member, so posing does not shift it.
    d.node(n).positions = {{0, thigh[0] == 'R' ? -0.2f : 0.2f, 0, 0}};
    // Keys are time, w, x, y, z, and a quaternion holds half the angle. Unlike the pelvis, a thigh
    // turns steadily to swing at the end of the cycle, so at half a cycle it stands at swing / 2.
    d.node(n).rotations = {{0, 1, 0, 0, 0}, {length, std::cos(swing / 2), std::sin(swing / 2), 0, 0}};
    if (feet) {
      d.node(n).has_signals = true;
      // A signal key carries a mask with one bit for each signal, hence the shift. For a cycle of
      // 1 second the right foot falls at 0.25 and the left at 0.75.
      d.node(n).signals = {{thigh[0] == 'R' ? length * 0.25f : length * 0.75f,
                            1u << (thigh[0] == 'R' ? entity::FOOTSTEP_R : entity::FOOTSTEP_L)}};
    }
  }
  return d;
}

// Adds nothing to its base but a type that can be constructed; it gives the walker a physical
// interface to hand its moves to.
class stand_in_body : public physical_interface_base {
public:
  using physical_interface_base::physical_interface_base;
};

// The base class has the real player hooked in before this constructor runs, and its bank outlives
// the walker, because members of a derived class are destroyed first. So the rig can still drop
// its animations while the images exist.
class KeyframeAnim : public anim_test {
protected:
  KeyframeAnim() {
    // Body parts and nesting mirror the node tree that cycle() builds, which is what binding goes
    // by; entity names differ from the node names on purpose. The last argument makes each member
    // a bone of the mesh, and the signal tests depend on that.
    pelvis = &walker.add(walker.root, "WALKER_PELVIS", "PELVIS", vector3d(0, 1, 0), 0);
    r_thigh = &walker.add(*pelvis, "WALKER_R_THIGH", "R_THIGH", vector3d(-0.2f, 0, 0), 1);
    l_thigh = &walker.add(*pelvis, "WALKER_L_THIGH", "L_THIGH", vector3d(0.2f, 0, 0), 2);
    walker.root.physical.adopt(new stand_in_body(&walker.root));
    // Walk covers 2 units in 1 second and run 3 units in half a second, thus 6 a second. Only walk
    // has footstep keys.
    load("walk", cycle(1.0f, 2.0f, 0.4f, true));
    load("run", cycle(0.5f, 3.0f, 0.8f));
  }
  // The cast holds because the fixture installed the keyframe player. A second play on the same
  // slot sets up the same instance again, so an older pointer then shows the newer animation.
  keyframe_anim* play(int slot, const char* name, uint32_t flags = pf::LOOP, float start = 0.0f, int loops = -1) {
    return static_cast<keyframe_anim*>(walker.root.play_anim(slot, pooled_string(name), start, flags, loops));
  }
  // One world frame of the animation: the move record renewed, the root rebased, the frame.
  void frame(entity_anim* a, float dt = 1.0f / 60.0f, bool culled = false) {
    // The order matters: the record of the last move is renewed before the frame adds to it, and
    // the root is rebased on where the entity stands now. Without the rebase, a push between
    // frames would be lost when the animation writes its position.
    walker.root.update_last_po();
    if (a->is_active() && (a->control & entity_anim::CONTROL_ROOT)) a->update_root();
    a->frame_advance(dt, culled);
  }
  // Counts the signals raised on an entity.
  struct counter {
    int left = 0, right = 0;
  };
  void count_footsteps(entity& e, counter& c) {
    // The counter's address goes in as the callback's data, so the counter has to live as long as
    // frames may raise signals on the entity.
    e.get_signal(entity::FOOTSTEP_L)->add_callback([](signaller*, void* d) { ++static_cast<counter*>(d)->left; }, &c,
                                                   false);
    e.get_signal(entity::FOOTSTEP_R)->add_callback([](signaller*, void* d) { ++static_cast<counter*>(d)->right; }, &c,
                                                   false);
  }

  rig walker;
  // These point at entities owned by walker.members. The vector holds owning pointers, so growing
  // it moves those and not the entities.
  entity* pelvis;
  entity* r_thigh;
  entity* l_thigh;
};

TEST_F(KeyframeAnim, a_play_binds_every_node_to_its_member_and_sets_the_instance_up) {
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk", pf::LOOP | pf::BLEND_IN, 0.25f, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(walker.root.get_anim(ANIM_PRIMARY_A), a);
  // Root, pelvis and two thighs, numbered depth first with each parent before its children.
  EXPECT_EQ(a->bound_a(), 4u);
  EXPECT_EQ(a->controller_a(0).driven_entity(), &walker.root);
  EXPECT_EQ(a->controller_a(1).driven_entity(), pelvis);
  EXPECT_EQ(a->controller_a(2).driven_entity(), r_thigh);
  EXPECT_EQ(a->controller_a(3).driven_entity(), l_thigh);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(a->controller_a(i).attached()) << i;
    // An animation played through a slot takes the slot number as its priority on each node.
    EXPECT_EQ(a->controller_a(i).priority, ANIM_PRIMARY_A) << i;
  }
  // ROOT_MOTION was not asked for: it comes on by itself for an image whose root is relative,
  // unless NO_ROOT_MOTION is given.
  EXPECT_EQ(a->flags & (pf::ACTIVE | pf::ATTACHED | pf::LOOP | pf::ROOT_MOTION | pf::BLEND_IN),
            pf::ACTIVE | pf::ATTACHED | pf::LOOP | pf::ROOT_MOTION | pf::BLEND_IN);
  EXPECT_EQ(a->control, entity_anim::CONTROL_ROOT);
  EXPECT_EQ(a->timer_b().flags & pf::BLEND_IN, 0u);
  EXPECT_FLOAT_EQ(a->time, 0.25f);
  EXPECT_FLOAT_EQ(a->end_time, 1.0f);
  EXPECT_FLOAT_EQ(a->end_window, 0.5f);
  EXPECT_FLOAT_EQ(a->timescale, 1.0f);
  EXPECT_EQ(a->loop_count, 3);
  EXPECT_TRUE(a->is_root(&walker.root));
  EXPECT_FALSE(a->is_root(pelvis));
  // Loading alone holds no reference; the one counted here is the playing instance's.
  EXPECT_EQ(bank->find(pooled_string("walk"))->references, 1);
  // Reversed, the start is measured from the end.
  keyframe_anim* back = play(ANIM_SECONDARY_A, "run", pf::REVERSE, 0.2f);
  // Run is 0.5 long, so a start of 0.2 from the end is 0.3.
  EXPECT_FLOAT_EQ(back->time, 0.3f);
  // A single animation never moves its entity with 0x20.
  EXPECT_EQ(play(ANIM_PRIMARY_B, "run", pf::NO_ROOT_MOTION)->flags & pf::ROOT_MOTION, 0u);
}

TEST_F(KeyframeAnim, a_looping_walk_carries_its_entity_two_units_along_z_a_cycle_and_back_in_reverse) {
  // 120 frames of 1/60 second are two cycles of 2 units each, hence 4 forward and -4 reversed.
  struct row {
    uint32_t flags;
    float z;
  } rows[] = {{pf::LOOP, 4.0f}, {pf::LOOP | pf::REVERSE, -4.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    // Back to the origin, since the row before left the walker 4 units away.
    walker.root.set_rel_po(po());
    keyframe_anim* a = play(ANIM_PRIMARY_A, "walk", r.flags);
    for (int i = 0; i < 120; ++i) frame(a);
    EXPECT_NEAR(walker.root.rel_po.get_position().z, r.z, 1e-3f);
    EXPECT_NEAR(walker.root.rel_po.get_position().x, 0.0f, 1e-5f);
    // The last frame's move went to the solver as a timed move too.
    ASSERT_TRUE(walker.root.has_last_po());
    // The record covers one frame only: 4 / 120, about 0.033 along z.
    EXPECT_NEAR(walker.root.get_last_po().get_position().z, r.z / 120.0f, 1e-4f);
    EXPECT_NE(walker.root.flag_word2 & F2_REFILE_PENDING, 0u);
    walker.root.kill_anim(ANIM_PRIMARY_A);
  }
}

TEST_F(KeyframeAnim, root_motion_goes_on_from_wherever_the_entity_was_put) {
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk");
  // Half a cycle, which brings the walker to z = 1.
  for (int i = 0; i < 30; ++i) frame(a);
  // Something else (a push, a script) moves the entity: the animation adds only its own move.
  po pushed = walker.root.rel_po;
  pushed.set_position(pushed.get_position() + vector3d(5, 0, 0));
  walker.root.set_rel_po(pushed);
  // The other half adds 1 more along z and nothing along x, so the push of 5 stays whole.
  for (int i = 0; i < 30; ++i) frame(a);
  EXPECT_NEAR(walker.root.rel_po.get_position().x, 5.0f, 1e-4f);
  EXPECT_NEAR(walker.root.rel_po.get_position().z, 2.0f, 1e-3f);
}

TEST_F(KeyframeAnim, members_take_the_poses_of_their_nodes) {
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk");
  for (int i = 0; i < 30; ++i) frame(a);  // half a cycle: the pelvis turned 0.4 about y
  quaternion q;
  pelvis->rel_po.get_quaternion(q);
  // The y part of a rotation about y is the sine of half the angle: sin(0.2) for a turn of 0.4.
  EXPECT_NEAR(q.y, std::sin(0.2f), 1e-3f);
  EXPECT_NEAR(pelvis->rel_po.get_position().y, 1.0f, 1e-6f) << "no position keys: the base position";
  EXPECT_NEAR(r_thigh->rel_po.get_position().x, -0.2f, 1e-6f);
  r_thigh->rel_po.get_quaternion(q);
  // The thigh is only halfway to its 0.4 here, so it has turned 0.2 and its x part is sin(0.1).
  EXPECT_NEAR(q.x, std::sin(0.1f), 1e-3f);
}

TEST_F(KeyframeAnim, a_blend_stores_its_weights_normalised_and_moves_by_both_images) {
  auto* a = static_cast<keyframe_anim*>(
      walker.root.play_anim_blend(ANIM_PRIMARY_A, pooled_string("walk"), pooled_string("run"), 3, 1, 0, pf::LOOP, -1));
  EXPECT_STREQ(a->name.c_str(), "(walk+run)");
  // Weights are divided by their sum: 3 / (3 + 1) and 1 / (3 + 1).
  EXPECT_FLOAT_EQ(a->weight_a(), 0.75f);
  EXPECT_FLOAT_EQ(a->weight_b(), 0.25f);
  EXPECT_EQ(a->flags & pf::ROOT_MOTION, pf::ROOT_MOTION);
  for (int i = 0; i < 60; ++i) frame(a);
  // Walk 2 a second, run 6 a second: 0.75 x 2 + 0.25 x 6.
  EXPECT_NEAR(walker.root.rel_po.get_position().z, 3.0f, 2e-3f);
  // Two zero weights have no sum to divide by, so all the weight goes to the first image. The next
  // call gives 1 / 4 and 3 / 4.
  a->set_blend(0, 0);
  EXPECT_FLOAT_EQ(a->weight_a(), 1.0f);
  EXPECT_FLOAT_EQ(a->weight_b(), 0.0f);
  a->set_blend(1, 3);
  EXPECT_FLOAT_EQ(a->weight_b(), 0.75f);
}

TEST_F(KeyframeAnim, a_blend_of_no_weight_plays_its_first_image) {
  auto* a = static_cast<keyframe_anim*>(
      walker.root.play_anim_blend(ANIM_PRIMARY_A, pooled_string("walk"), pooled_string("run"), 0, 0, 0, pf::LOOP, -1));
  EXPECT_FLOAT_EQ(a->weight_a(), 1.0f);
  EXPECT_FLOAT_EQ(a->weight_b(), 0.0f);
  for (int i = 0; i < 60; ++i) frame(a);
  // One second of walk alone gives 2 units; any share of run would show as more.
  EXPECT_NEAR(walker.root.rel_po.get_position().z, 2.0f, 1e-3f);
  // Dividing zero by zero would give NaN weights, and those would spread into each posed matrix.
  EXPECT_FALSE(std::isnan(pelvis->rel_po.m[0]));
}

// Works on instances set up directly with init, without slots, so that priorities 5, 3 and 5 can
// meet on the same nodes.
TEST_F(KeyframeAnim, a_lower_priority_is_refused_where_a_higher_one_holds_and_an_equal_one_takes_over) {
  // Calling init directly goes round the player, which would fetch the image, so the test acquires
  // one for each instance; run is acquired a second time below for the third.
  entity_track_tree* walk = image("walk");
  entity_track_tree* run = image("run");
  keyframe_anim five(&walker.root), three(&walker.root), other_five(&walker.root);
  five.init(pooled_string("walk"), walk, pf::LOOP, 0, 5, -1);
  three.init(pooled_string("run"), run, pf::LOOP, 0, 3, -1);
  EXPECT_TRUE(five.controller_a(1).attached());
  EXPECT_FALSE(three.controller_a(1).attached()) << "refused: its node is not animated";
  const po before = pelvis->rel_po;
  // An instance refused at its nodes can still be advanced, but its frame must leave the pelvis to
  // the holder.
  three.frame_advance(0.2f, false);
  EXPECT_EQ(pelvis->rel_po, before);
  other_five.init(pooled_string("run"), image("run"), pf::LOOP, 0, 5, -1);
  // Equal priority favours the newcomer: it attaches, and the earlier holder loses the node. The
  // entity's scene_anim then points at the newcomer's root controller.
  EXPECT_TRUE(other_five.controller_a(1).attached());
  EXPECT_FALSE(five.controller_a(1).attached());
  EXPECT_EQ(walker.root.ext->anim_slots->scene_anim, &other_five.controller_a(0));
}

TEST_F(KeyframeAnim, blend_in_lasts_by_what_is_left_of_the_animation) {
  // What is left is the length 1 minus the start. The share blended grows as less is left, and the
  // blend never outlasts an animation that ends. A loop has no end to run into, so it gets 0.3
  // even when started at 0.9.
  struct row {
    uint32_t flags;
    float start;
    float duration;
  } rows[] = {
      {pf::BLEND_IN, 0.0f, 0.25f},           // 1.0 left: a quarter of it
      {pf::BLEND_IN, 0.5f, 0.25f},           // 0.5 left: half of it
      {pf::BLEND_IN, 0.9f, 0.1f},            // 0.1 left: all of it
      {pf::BLEND_IN, 1.5f, 0.0f},            // past the end
      {pf::BLEND_IN | pf::LOOP, 0.9f, 0.3f}, // looping: always 0.3
      {0, 0.0f, 0.0f},                       // not asked for
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.start);
    keyframe_anim* a = play(ANIM_PRIMARY_A, "walk", r.flags, r.start);
    // Controller 1 is the pelvis and 2 a thigh; both get the same duration. Controller 0 drives
    // the walker itself and gets none.
    EXPECT_NEAR(a->controller_a(1).blend_duration, r.duration, 1e-6f);
    EXPECT_FLOAT_EQ(a->controller_a(0).blend_duration, 0.0f) << "the root is no member";
    EXPECT_FLOAT_EQ(a->controller_a(2).blend_duration, r.duration == 0 ? 0.0f : r.duration);
    walker.root.kill_anim(ANIM_PRIMARY_A);
  }
}

TEST_F(KeyframeAnim, blend_in_turns_a_member_from_its_pose_before_towards_the_animation) {
  po turned;
  turned.make_rotate_y(1.0f);
  turned.set_position(vector3d(0, 1, 0));
  // The pose to blend from: 1 radian about y, at the member's usual height so that only the
  // rotation differs.
  pelvis->set_rel_po(turned);
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk", pf::BLEND_IN | pf::LOOP);
  ASSERT_FLOAT_EQ(a->controller_a(1).blend_duration, 0.3f);
  quaternion q;
  frame(a, 0.15f);  // halfway through the blend-in, the animation at 0.15 (0.12 about y)
  pelvis->rel_po.get_quaternion(q);
  // The pelvis turns 0.4 in its first 0.5 seconds, so 0.12 at 0.15.
  const float animated = 0.4f * 0.15f / 0.5f;
  // Half of the 0.3 seconds has passed, so the angle is midway between 1 and 0.12, that is 0.56. A
  // quaternion and its negative are the same rotation, hence the fabs.
  EXPECT_NEAR(2 * std::asin(std::fabs(q.y)), (1.0f + animated) / 2, 2e-3f);
  frame(a, 0.15f);
  frame(a, 0.05f);  // done: the animation's own pose
  pelvis->rel_po.get_quaternion(q);
  // The three frames sum to 0.35, past the blend of 0.3, leaving the plain 0.28 of the animation.
  EXPECT_NEAR(2 * std::asin(std::fabs(q.y)), 0.4f * 0.35f / 0.5f, 2e-3f);
}

TEST_F(KeyframeAnim, culled_frames_pose_only_the_animated_entity_yet_raise_every_signal_passed) {
  counter on_walker, on_thigh;
  count_footsteps(walker.root, on_walker);
  count_footsteps(*r_thigh, on_thigh);
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk");
  frame(a, 0.1f, true);  // the first culled frame still poses everything
  const po pelvis_pose = pelvis->rel_po;
  const po thigh_pose = l_thigh->rel_po;
  const float z = walker.root.rel_po.get_position().z;
  frame(a, 0.3f, true);  // 0.4: the right foot's key at 0.25 passed
  frame(a, 0.4f, true);  // 0.8: the left foot's at 0.75
  // Two culled frames changed neither member, while the walker went on from 0.1 to 0.8, which is
  // 1.4 units at 2 a second.
  EXPECT_EQ(pelvis->rel_po, pelvis_pose);
  EXPECT_EQ(l_thigh->rel_po, thigh_pose);
  EXPECT_GT(walker.root.rel_po.get_position().z, z + 1.3f);
  // The thighs are bones of the mesh: culled, their keys are raised on the animated entity.
  EXPECT_EQ(on_walker.right, 1);
  EXPECT_EQ(on_walker.left, 1);
  EXPECT_EQ(on_thigh.left + on_thigh.right, 0);
  frame(a, 0.1f, false);  // seen again: everything posed
  EXPECT_NE(pelvis->rel_po, pelvis_pose);
}

// Starting at the node's own entity, a signal climbs past each bone to the first entity that is
// none.
TEST_F(KeyframeAnim, signals_go_to_the_nearest_ancestor_that_is_no_bone) {
  counter on_walker, on_pelvis, on_thigh;
  count_footsteps(walker.root, on_walker);
  count_footsteps(*pelvis, on_pelvis);
  count_footsteps(*l_thigh, on_thigh);
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk");
  // One full cycle, so each foot's key is passed exactly once.
  for (int i = 0; i < 60; ++i) frame(a);
  EXPECT_EQ(on_walker.left, 1);  // thigh and pelvis are bones: up to the walker
  EXPECT_EQ(on_walker.right, 1);
  // Takes effect without a new play, so the receiver is looked up when the signal is raised and
  // not when the animation is bound.
  pelvis->bone_index = -1;  // a free member keeps what its children raise
  for (int i = 0; i < 60; ++i) frame(a);
  EXPECT_EQ(on_pelvis.left, 1);
  EXPECT_EQ(on_pelvis.right, 1);
  EXPECT_EQ(on_walker.left, 1);
  EXPECT_EQ(on_thigh.left, 0);
}

TEST_F(KeyframeAnim, restarting_an_animation_on_an_entity_that_played_it_allocates_nothing) {
  // These plays are the warm-up: whatever walk and run need on this entity is allocated before the
  // counts are taken.
  frame(play(ANIM_PRIMARY_A, "walk", pf::LOOP));
  frame(play(ANIM_PRIMARY_A, "run", pf::LOOP));  // the slot's instance set up again for another image
  frame(play(ANIM_PRIMARY_A, "walk", pf::LOOP));
  node_pool& pool = node_allocator::pool();
  // A snapshot of the free nodes in each size class plus what is left of the current chunk. The
  // chunk has to be in it, since a node cut from there would not show in the free lists.
  auto free_nodes = [&pool] {
    std::vector<size_t> n;
    for (int c = 0; c < node_pool::class_count; ++c) n.push_back(pool.free_nodes(c));
    n.push_back(pool.chunk_left());
    return n;
  };
  const std::vector<size_t> nodes_before = free_nodes();
  // Read after the snapshot, and compared before the next one is taken, so that whatever the
  // vectors allocate stays out of the count.
  const uint64_t heap_before = mem_heap_calls();
  for (int i = 0; i < 3; ++i) {
    frame(play(ANIM_PRIMARY_A, "run", pf::LOOP));
    frame(play(ANIM_PRIMARY_A, "walk", pf::LOOP | pf::REVERSE));
  }
  EXPECT_EQ(mem_heap_calls(), heap_before);
  EXPECT_EQ(free_nodes(), nodes_before);
}

TEST_F(KeyframeAnim, rebinding_sets_the_animation_up_again_at_its_time_keeping_its_references) {
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk", pf::LOOP);
  // 21 frames bring the time to 0.35, far from the start, so a rebind that began again from 0
  // would show.
  for (int i = 0; i < 21; ++i) frame(a);
  const float t = a->time;
  walker.root.rebind_anims();
  EXPECT_FLOAT_EQ(a->time, t);
  // This call acquires the image once more, and that is the second reference counted on the next
  // line.
  EXPECT_EQ(a->image_a(), image("walk"));
  EXPECT_EQ(bank->find(pooled_string("walk"))->references, 2) << "the instance's and this test's";
  EXPECT_TRUE(a->controller_a(3).attached());
  walker.root.kill_anim(ANIM_PRIMARY_A);
  EXPECT_EQ(bank->find(pooled_string("walk"))->references, 1);
  // The pointer may still be read after the kill: the instance stays, but has given up its image
  // and its nodes.
  EXPECT_EQ(a->image_a(), nullptr);
  EXPECT_FALSE(a->controller_a(1).attached());
}

TEST_F(KeyframeAnim, attach_flags_skip_the_animated_entity_or_restart_the_time) {
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk", pf::SKIP_OWN_ENTITY);
  // With the flag the root controller stays unattached, while the members are bound as usual.
  EXPECT_FALSE(a->controller_a(0).attached());
  EXPECT_TRUE(a->controller_a(1).attached());
  walker.root.kill_anim(ANIM_PRIMARY_A);
  keyframe_anim* b = play(ANIM_PRIMARY_B, "walk", pf::ATTACH_AT_ZERO, 0.5f);
  // The flag overrides the start of 0.5 that was asked for.
  EXPECT_FLOAT_EQ(b->time, 0.0f);
}

TEST_F(KeyframeAnim, the_root_position_is_the_root_tracks_offset_at_the_cursor) {
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk");
  for (int i = 0; i < 15; ++i) frame(a);
  vector3d p(9, 9, 9);
  // 15 frames are 0.25 seconds, a quarter of the stride of 2. The 9s it starts from show that each
  // part checked was really written.
  a->get_root_position(p);
  EXPECT_NEAR(p.z, 0.5f, 1e-3f);
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  keyframe_anim* arms = play(ANIM_SECONDARY_A, "run", pf::NO_ROOT_MOTION);
  // Clears the relative mark by hand. Without it the call leaves its argument alone, so a caller
  // has to give the vector a value first.
  arms->controller_a(0).flags &= ~node_anim_ctrl::RELATIVE_TRACK;
  vector3d untouched(9, 9, 9);
  arms->get_root_position(untouched);
  EXPECT_EQ(untouched.z, 9.0f);
}

TEST_F(KeyframeAnim, a_node_without_scale_keys_poses_its_entity_at_scale_1) {
  po scaled = pelvis->rel_po;
  // Scaling comes first and the position is set again after it, so that only the scale differs
  // from the rest pose.
  scaled.post_scale(2.0f);
  scaled.set_position(vector3d(0, 1, 0));
  pelvis->set_rel_po(scaled);
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk");
  frame(a);
  // The length of a facing is the scale along that axis; one frame takes it from 2 back to 1.
  EXPECT_NEAR(pelvis->rel_po.get_x_facing().length(), 1.0f, 1e-6f);
}

TEST_F(KeyframeAnim, a_posed_frame_writes_the_bone_poses_of_a_skinned_conglomerate) {
  conglomerate body(entity_id("BODY"), uint32_t{0});
  // Unlike the rig's members these join the conglomerate itself, and keep_private_abs is cleared
  // so that they read their absolute place from the bone poses.
  auto member = [&body](const char* name, const char* part, entity& parent, vector3d offset, int bone) {
    auto* m = new entity(entity_id(name), entity_flavor::ENTITY, part);
    m->bone_index = static_cast<int16_t>(bone);
    m->link->keep_private_abs = 0;
    po placement;
    placement.set_position(offset);
    m->set_rel_po(placement);
    m->link->set_parent(&parent);
    body.add_member(m, pooled_string(name));
    return m;
  };
  entity* hips = member("BODY_PELVIS", "PELVIS", body, vector3d(0, 1, 0), 0);
  entity* leg = member("BODY_R_THIGH", "R_THIGH", *hips, vector3d(-0.2f, 0, 0), 1);
  member("BODY_L_THIGH", "L_THIGH", *hips, vector3d(0.2f, 0, 0), 2);
  body.bone_poses = new bone_pose_set(&body);
  body.bone_poses->allocate(3);
  // Ties each member to the pose numbered by its bone_index, so the three indices have to stay
  // within the three poses allocated.
  for (entity* m : body.members) body.bone_poses->fasten(m->bone_index, m);
  po placed;
  placed.set_position(vector3d(5, 0, 0));
  body.set_rel_po(placed);
  entity_anim* a = body.play_anim(ANIM_PRIMARY_A, pooled_string("walk"), 0.5f, pf::LOOP, -1);
  // A step of 0 poses the body at its start time of 0.5 without any root motion, so it stays at x
  // = 5.
  a->frame_advance(0.0f, false);
  // The thigh's pose: its own turn at its place below the pelvis, the pelvis turned and moved with
  // the body: the product of the relative po's down the chain.
  const po expected = leg->rel_po * hips->rel_po * body.rel_po;
  const po& pose = body.bone_poses->poses[1];
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(pose.m[i], expected.m[i], 1e-5f) << i;
  EXPECT_NEAR(leg->get_abs_position().x, expected.get_position().x, 1e-6f) << "the member reads its pose";
  body.clear_all_anims();
}

TEST_F(KeyframeAnim, images_that_do_not_fit_the_entity_are_fatal) {
  anmx_description headless = cycle(1, 1, 0);
  // An empty root name stands for the animated entity itself; HEAD matches nothing in the walker.
  headless.nodes[0].name = "HEAD";
  load("nod", headless);
  EXPECT_EQ(fatal_text([&] { play(ANIM_PRIMARY_A, "nod"); }),
            "nod: anim_id mismatch; could not construct animation for entity WALKER\n");
  EXPECT_EQ(fatal_text([&] {
              // The first image fits, so the message has to name the second as animation B and
              // give the joined name.
              walker.root.play_anim_blend(ANIM_PRIMARY_B, pooled_string("walk"), pooled_string("nod"), 1, 1, 0, 0, 0);
            }),
            "(walk+nod): anim_id mismatch; could not construct animation B for entity WALKER\n");
  anmx_description short_legs = cycle(1, 1, 0);
  // Cutting the link leaves the thighs in the description but out of the tree, so the image counts
  // 2 nodes against the walk's 4.
  short_legs.nodes[1].first_child = 0;  // the pelvis without its thighs
  load("sit", short_legs);
  EXPECT_EQ(fatal_text([&] {
              walker.root.play_anim_blend(ANIM_PRIMARY_C, pooled_string("walk"), pooled_string("sit"), 1, 1, 0, 0, 0);
            }),
            "Blended animation '(walk+sit)' does not contain the same number of nodes in each animation: 4 vs 2\n");
  EXPECT_EQ(fatal_text([&] {
              // Calls the player's hook directly with a null image, which is fatal and not a play
              // that quietly does nothing.
              get_anim_player_hooks().play(pooled_string("fly"), nullptr, &walker.root, 0, 0, 0, -1, nullptr);
            }),
            "fly: must load anim before playing\n");
}

TEST_F(KeyframeAnim, a_track_without_a_member_is_warned_about_unless_animation_warnings_are_off) {
  anmx_description tail = cycle(1, 1, 0);
  // The tail hangs below node 1, the pelvis, and the search for a track's member begins at its
  // parent's entity; that is why the warning names WALKER_PELVIS.
  const int t = tail.add_child(1, "TAIL");
  tail.node(t).has_prs = true;
  tail.node(t).positions = {{0, 0, 0, 0}};
  load("wag", tail);
  {
    test_support::report_capture capture;
    keyframe_anim* a = play(ANIM_PRIMARY_A, "wag");
    EXPECT_NE(capture.debug_output.find("wag: no match found for track TAIL in entity WALKER_PELVIS"),
              std::string::npos)
        << capture.debug_output;
    // The unmatched track is left out and the other four nodes still play.
    EXPECT_EQ(a->bound_a(), 4u);
  }
  // Options installed for the rest of this test, with defaults only, so that the warning flag is
  // the one thing changed.
  testing_support::scoped_instance<startup_options> options{startup_options::defaults_only{}};
  options->flags[startup_flag::NO_ANIM_WARNINGS] = true;
  test_support::report_capture quiet;
  play(ANIM_PRIMARY_B, "wag");
  EXPECT_EQ(quiet.debug_output.find("no match"), std::string::npos);
}

TEST_F(KeyframeAnim, a_signal_callback_may_destroy_the_entity_that_plays_the_animation) {
  auto doomed = std::make_unique<entity>(entity_id("DOOMED"), uint32_t{0});
  // The foot is owned apart from its parent, so the signal whose callback destroys the parent
  // outlives that callback.
  auto foot = std::make_unique<entity>(entity_id("DOOMED_FOOT"), entity_flavor::ENTITY, "R_THIGH");
  foot->flag_word2 |= F2_MEMBER;
  foot->link->set_parent(doomed.get());
  anmx_description d;
  d.add_root("");
  const int n = d.add_child(0, "R_THIGH");
  d.node(n).has_signals = true;
  // One step of 0.5 passes both keys. The first destroys the entity, so the frame must stop there
  // and not go on to the second.
  d.node(n).signals = {{0.1f, 1u << entity::FOOTSTEP_R}, {0.2f, 1u << entity::FOOTSTEP_L}};
  load("stomp", d);
  struct victims {
    std::unique_ptr<entity>* owner;
    std::unique_ptr<entity>* foot;
  } v{&doomed, &foot};
  foot->get_signal(entity::FOOTSTEP_R)->add_callback(
      [](signaller*, void* p) {
        static_cast<victims*>(p)->owner->reset();  // its animations go with it
      },
      &v, false);
  entity_anim* a = doomed->play_anim(ANIM_PRIMARY_A, pooled_string("stomp"), 0, 0, 0);
  // From here on a is dangling: the instance went with its entity during this call.
  a->frame_advance(0.5f, false);
  EXPECT_EQ(doomed, nullptr);
  foot.reset();
}

TEST_F(KeyframeAnim, a_signal_callback_that_restarts_the_animation_ends_the_frame_there) {
  counter on_walker;
  count_footsteps(walker.root, on_walker);
  struct restart {
    entity* e;
    int done = 0;
  } r{&walker.root};
  walker.root.get_signal(entity::FOOTSTEP_R)
      ->add_callback(
          [](signaller*, void* p) {
            auto* state = static_cast<restart*>(p);
            // Only the first footstep restarts; the count keeps a later one from doing it again.
            if (state->done++ == 0) state->e->play_anim(ANIM_PRIMARY_A, pooled_string("run"), 0, pf::LOOP, -1);
          },
          &r, false);
  keyframe_anim* a = play(ANIM_PRIMARY_A, "walk");
  // The step of 0.3 passes the right foot's key at 0.25, and the callback sets the same instance
  // up for run in the middle of this frame.
  a->frame_advance(0.3f, false);
  EXPECT_STREQ(a->name.c_str(), "run");
  EXPECT_EQ(on_walker.right, 1);
  // What was left of the old step is not spent on the new animation, which stands at its start.
  EXPECT_FLOAT_EQ(a->time, 0.0f);
}

}  // namespace
}  // namespace zv
