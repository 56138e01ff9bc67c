/*
 * Calls the hero's adjust_bones pass directly and checks what it records about his surroundings:
 * the last valid place, the wall push and obstacle timers, the ledge flag and the scale of the
 * head. mover places a hero with a chosen facing and full forward stick, and the test puts
 * geometry just ahead of him. The pass is often run twice, so that a timer has to add up over
 * frames to match. Rows that share one level stand 20 units apart along x, which keeps one row's
 * boxes out of the next row's way.
 */
#include <gtest/gtest.h>

#include <string>

#include "entity/kinds/conglomerate.h"
#include "frontend/frontend_services.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

using M = zelvan_mode;
constexpr float dt = 1.0f / 60;

class ZelvanBoneAdjustment : public testing_support::hero_test {
protected:
  // The hero in the mode, running forward (+z) with the stick full on, his origin a unit above
  // the floor.
  zelvan_locomotion& mover(M mode, const vector3d& at, const vector3d& facing, const char* name) {
    zelvan_locomotion& l = make_hero("", name);
    hero->set_abs_po(build_po(facing, vector3d(0, 1, 0), at));
    // Equal modes mean that he is not in the middle of a mode change.
    l.current_mode = l.previous_mode = mode;
    stick(l, 0, -1);
    return l;
  }
};

// The first pass records (0, 1, 0), and the second finds him in the floor. On foot he is put back,
// while riding or in a scene animation he stays where he was placed. The bad place is not recorded
// in any of the rows.
TEST_F(ZelvanBoneAdjustment, the_terrain_guard_returns_the_hero_to_his_last_place_in_a_sector) {
  const struct {
    const char* what;
    bool riding;
    bool in_scene_anim;
    vector3d end;
  } rows[] = {{"on foot", false, false, {0, 1, 0}},
              {"riding a vehicle", true, false, {0, -5, 0}},
              {"in a scene animation", false, true, {0, -5, 0}}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = mover(M::RUN, vector3d(0, 1, 0), vector3d(0, 0, 1), ("H" + std::to_string(n++)).c_str());
    l.adjust_bones(dt);
    EXPECT_EQ(l.valid_position_pending, 0);
    if (r.riding) {
      entity* v = make_entity(("CAR" + std::to_string(n)).c_str());
      hero_ai().ensure_vehicle_link().vehicle = &ai_of(v);
    }
    if (r.in_scene_anim) hero->flag_word2 |= F2_IN_SCENE_ANIM;
    hero->set_abs_position(vector3d(0, -5, 0));  // inside the floor's solid: no sector holds him
    l.adjust_bones(dt);
    EXPECT_NEAR((hero->get_abs_position() - r.end).length(), 0.0f, 1e-5f);
    EXPECT_NEAR((l.last_valid_position - vector3d(0, 1, 0)).length(), 0.0f, 1e-5f);
    // The link is emptied once the row is done, so it does not go on pointing at this row's
    // vehicle.
    if (r.riding) hero_ai().vehicle_link->vehicle = nullptr;
  }
}

// On the first pass there is no earlier place to go back to, so the position is taken as it is and
// the pending flag drops.
TEST_F(ZelvanBoneAdjustment, the_first_pass_records_even_outside_every_sector) {
  zelvan_locomotion& l = mover(M::RUN, vector3d(0, -5, 0), vector3d(0, 0, 1), "HERO");
  l.adjust_bones(dt);
  EXPECT_EQ(l.valid_position_pending, 0);
  EXPECT_NEAR((hero->get_abs_position() - vector3d(0, -5, 0)).length(), 0.0f, 1e-5f);
  EXPECT_NEAR((l.last_valid_position - vector3d(0, -5, 0)).length(), 0.0f, 1e-5f);
}

// Running needs a squarer approach than -0.8 before the push builds, while a jump accepts that
// angle. Standing still or facing a noncrawl wall builds nothing, and crawling leaves the timer as
// it was.
TEST_F(ZelvanBoneAdjustment, a_wall_ahead_builds_the_wall_push_by_mode_and_angle) {
  const struct {
    const char* what;
    M mode;
    float facing_x;  // the facing turned off the wall's normal: n . F = -cos
    bool running;
    bool noncrawl;
    bool builds;
  } rows[] = {{"running head on", M::RUN, 0.0f, true, false, true},
              {"running at n.F = -0.8", M::RUN, 0.6f, true, false, false},
              {"jumping at n.F = -0.8", M::JUMP, 0.6f, true, false, true},
              {"falling head on", M::FALL, 0.0f, true, false, true},
              {"standing still", M::RUN, 0.0f, false, false, false},
              {"a noncrawl wall", M::RUN, 0.0f, true, true, false},
              {"crawling keeps it", M::CRAWL, 0.0f, true, false, true}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The wall's box runs from z 0 to 1 around an origin at 0.5, so its near face is half a unit
    // ahead of the hero.
    const float ox = 20.0f * static_cast<float>(n);
    entity* wall = solid_entity(("WALL" + std::to_string(n)).c_str(), vector3d(ox, 0, 0.5f), vector3d(-5, 0, 0),
                                vector3d(5, 5, 1));
    if (r.noncrawl) wall->flag_word2 |= F2_NONCRAWL;
    // This completes a unit facing: 0.6 in x leaves 0.8 in z, so the dot with a normal of -z is
    // -0.8.
    const float z = std::sqrt(1.0f - r.facing_x * r.facing_x);
    zelvan_locomotion& l =
        mover(r.mode, vector3d(ox, 1, 0), vector3d(r.facing_x, 0, z), ("H" + std::to_string(n++)).c_str());
    if (!r.running) stick(l, 0, 0);
    l.wall_push_time = r.mode == M::CRAWL ? 0.2f : 0.0f;
    l.adjust_bones(dt);
    l.adjust_bones(dt);
    // Two passes add 2 / 60 = 0.033 where the push builds. The crawling row expects its preset 0.2
    // back unchanged.
    const float expected = r.mode == M::CRAWL ? 0.2f : r.builds ? 2 * dt : 0.0f;
    EXPECT_NEAR(l.wall_push_time, expected, 1e-6f);
  }
}

// The thickness decides the flag: 0.5 and 2 deep both count as a ledge, 0.2 does not. The obstacle
// timer runs in either case. The near face is 0.6 ahead, with the top below the hero's origin at
// 1.
TEST_F(ZelvanBoneAdjustment, a_box_0_8_high_is_a_ledge_and_a_fence_0_2_thick_a_hurdle) {
  const struct {
    const char* what;
    float depth;
    uint8_t ledge;
  } rows[] = {{"a box 0.5 deep", 0.5f, 1}, {"a box 2 deep", 2.0f, 1}, {"a fence 0.2 thick", 0.2f, 0}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const float ox = 20.0f * static_cast<float>(n);
    level.add_box(vector3d(ox - 3, 0, 0.6f), vector3d(ox + 3, 0.8f, 0.6f + r.depth));
    zelvan_locomotion& l = mover(M::RUN, vector3d(ox, 1, 0), vector3d(0, 0, 1), ("H" + std::to_string(n++)).c_str());
    l.adjust_bones(dt);
    l.adjust_bones(dt);
    EXPECT_EQ(l.wall_push_time, 0.0f) << "nothing to climb at half a unit up";
    EXPECT_NEAR(l.obstacle_time, 2 * dt, 1e-6f);
    EXPECT_EQ(l.obstacle_is_ledge, r.ledge);
  }
}

TEST_F(ZelvanBoneAdjustment, no_vault_without_room_beyond_or_while_pushing_a_wall_or_out_of_run) {
  const struct {
    const char* what;
    M mode;
    float roof_near, roof_low;  // a slab over the box's top, from there to z 3, up to y 2
    bool wall_push;
  } rows[] = {{"a roof a unit over the top", M::RUN, 1.5f, 1.5f, false},
              {"a lintel half a unit up: the wall push", M::RUN, 0.6f, 1.3f, true},
              {"in the air", M::JUMP, 0.0f, 0.0f, false}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const float ox = 20.0f * static_cast<float>(n);
    level.add_box(vector3d(ox - 3, 0, 0.6f), vector3d(ox + 3, 0.8f, 3));
    // A roof_low of 0 means that the row has no slab. The lintel starts at z 0.6, flush with the
    // box's face, so he meets it as a wall, whereas the roof begins further in at 1.5.
    if (r.roof_low > 0.0f) level.add_box(vector3d(ox - 3, r.roof_low, r.roof_near), vector3d(ox + 3, 2, 3));
    zelvan_locomotion& l = mover(r.mode, vector3d(ox, 1, 0), vector3d(0, 0, 1), ("H" + std::to_string(n++)).c_str());
    // The timer starts above zero, so the check shows that a single pass clears it and not merely
    // that it never started.
    l.obstacle_time = 0.5f;
    l.adjust_bones(dt);
    EXPECT_EQ(l.obstacle_time, 0.0f);
    EXPECT_EQ(l.wall_push_time > 0.0f, r.wall_push);
  }
}

TEST_F(ZelvanBoneAdjustment, the_first_person_view_shrinks_the_head_only_for_player_one_s_camera) {
  const frontend_services saved = get_frontend_services();
  frontend_services f = saved;
  // Bonus 21 alone reads as on, which is the setting the head shrinking depends on here.
  f.get_bonus = [](int i) -> uint8_t { return i == 21 ? 1 : 0; };
  set_frontend_services(f);
  world_dynamics_system w;
  testing_support::box_level::installed back(level);  // the queries still go to the box world
  const struct {
    const char* what;
    bool player_one;
    float scale;
  } rows[] = {{"player one's camera", true, 0.01f}, {"another camera", false, 1.0f}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string name = "H" + std::to_string(n++);
    zelvan_locomotion& l = mover(M::RUN, vector3d(0, 1, 0), vector3d(0, 0, 1), name.c_str());
    chase_camera cam(entity_id(("CAM" + name).c_str()), hero);
    // The same camera is attached to the hero in both rows. What differs is whether it also stands
    // in the first hero camera slot.
    w.hero_cameras[0] = r.player_one ? &cam : nullptr;
    l.set_camera(&cam);
    entity* head = dynamic_cast<conglomerate*>(hero)->get_member(pooled_string("BIP01 HEAD"));
    ASSERT_NE(head, nullptr);
    // The head gets a turn and an offset of its own, so a pass that reset the whole matrix instead
    // of scaling it would be caught.
    const po turned = build_po(vector3d(0.6f, 0, 0.8f), vector3d(0, 1, 0), vector3d(0, 0.7f, 0.1f));
    head->set_rel_po(turned);
    l.adjust_bones(dt);
    const po& now = head->rel_po;
    EXPECT_NEAR(now.get_z_facing().length(), r.scale, 1e-5f);
    // The original facing has length 1, so this dot equals the scale only if the direction is
    // unchanged.
    EXPECT_NEAR(vector3d_dot(now.get_z_facing(), turned.get_z_facing()), r.scale, 1e-5f) << "its turn kept";
    EXPECT_NEAR((now.get_position() - turned.get_position()).length(), 0.0f, 1e-6f) << "its place kept";
    // The camera is a local of this row, so both pointers to it are cleared before it is
    // destroyed.
    l.set_camera(nullptr);
    w.hero_cameras[0] = nullptr;
  }
  // The services are global, so the saved set goes back for the tests that follow.
  set_frontend_services(saved);
}

}  // namespace
}  // namespace zv
