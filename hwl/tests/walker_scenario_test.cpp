// The sample level's walking character, run headless at the locked frame rate on the real renderer:
// the walk played looping in slot 0, a 3:1 blend of walk and run and back, then the idle while a
// lip-sync line moves the mouth. Root motion carries WALKER along the hall; a callback counts its
// footsteps. Positions, footsteps and bone poses at checkpoints are as worked out by hand from the
// character's numbers (tools/anmx/walker.h); two frames are kept as golden pictures. The west
// room's walker, sent through its AI component over the navigation mesh to the hero in the hall
// and on into the east room, is kept as a golden picture at each stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/signal/signal_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "entity/kinds/conglomerate.h"
#include "hwl/graphics/gfx_hooks.h"
#include "hwl/graphics/tests/gl_fixture.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "hwl/tests/sample_level_services.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/anmx/walker.h"
#include "visual/anim/anim_bank.h"
#include "visual/anim/anim_flags.h"
#include "visual/anim/keyframe_anim.h"
#include "visual/anim/lipsync.h"
#include "visual/reps/visual_reps.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

namespace w = tools::walker;

// The frames at which the test's code changes what WALKER does.
constexpr int blend_at = 180;  // walk for 3 s, then the 3:1 blend of walk and run for 2 s
constexpr int walk_again_at = 300;  // walk alone for 2 s
constexpr int idle_at = 420;   // then the idle to the end
constexpr int talk_at = 450;   // and the lip-sync line from 7.5 s
constexpr int frames = 600;
// Always fully posed: the headless run draws nothing, so the world's relevance test would cull it.
constexpr uint32_t play_flags = play_flag::LOOP | play_flag::ALWAYS_ANIMATE | play_flag::NO_CULL_SKIP;

class WalkerScenario : public testing_support::gl_sample_level_test {
protected:
  WalkerScenario() : gl_sample_level_test(false) {
    walker = dynamic_cast<conglomerate*>(named("WALKER"));
    // The level script's check thread slows the world for a while after its start; the walk is
    // worked out at the world's own pace, so it starts once the check has set the pace back.
    for (int n = 0; n < 600 && check_stage() < 4; ++n) frame();
  }

  entity* member(const char* part) const {
    return walker->members[static_cast<size_t>(w::bone_index(part))];
  }
  // What the test's code does before world frame n.
  void direct(int n) {
    if (n == 0) walker->play_anim(ANIM_PRIMARY_A, pooled_string("walk"), 0.0f, play_flags, -1);
    if (n == blend_at) {
      walker->play_anim_blend(ANIM_PRIMARY_A, pooled_string("walk"), pooled_string("run"), 3, 1, 0.0f, play_flags, -1);
    }
    if (n == walk_again_at) walker->play_anim(ANIM_PRIMARY_A, pooled_string("walk"), 0.0f, play_flags, -1);
    if (n == idle_at) walker->play_anim(ANIM_PRIMARY_A, pooled_string("idle"), 0.0f, play_flags, -1);
    if (n == talk_at) {
      auto* lines = dynamic_cast<lipsync_list*>(world->lipsync_players);
      ASSERT_NE(lines, nullptr);
      lipsync_request r;
      r.talker = walker;
      r.file_name = pooled_string("M1sample\\anims\\walker_line.voq");
      r.anim_name = pooled_string("M1sample\\anims\\mouth");
      const int line = lines->create(r);
      ASSERT_GE(line, 0);
      ASSERT_TRUE(lines->start(line));
    }
  }
  // The world's frame, then the game clock's advance, as the game's frame does.
  void frame() {
    world->frame_advance(dt);
    platform_advance_game_clock(dt);
  }
  // Runs the frames from..to-1 as the program would, with the test's code before each.
  void run(int from, int to) {
    for (int n = from; n < to; ++n) {
      direct(n);
      frame();
    }
  }
  // The frame the game would draw now, seen from a camera ahead of the walker and to its left,
  // looking at its chest, read back from the real device. The blob shadow is left out: the sample
  // game has no shadow texture.
  ::testing::AssertionResult matches_golden(const std::string& name) {
    const vector3d at = walker->get_abs_position() + vector3d(0, 1.1f, 0);
    po placed;
    placed.set_position(at + vector3d(2.2f, 0.4f, 1.7f));
    placed.look_at(at);
    camera.set_rel_po(placed);
    return frame_matches_golden(name, &camera);
  }
  // The angle of a member's rotation about x (its relative po).
  static float angle_about_x(const entity* e) { return std::atan2(e->rel_po.m[6] * -1.0f, e->rel_po.m[5]); }

  conglomerate* walker = nullptr;
  entity camera{entity_id("SCENARIO_CAM"), entity_flavor::CAMERA, uint32_t{0}};
};

struct footsteps {
  int left = 0, right = 0;
};

TEST_F(WalkerScenario, walks_blends_and_talks_as_worked_out_by_hand) {
  ASSERT_NE(walker, nullptr);
  ASSERT_EQ(check_stage(), 4) << "the level script's check has ended";
  ASSERT_EQ(world->get_time_dilation(), 1.0f);
  ASSERT_EQ(walker->members.size(), w::skeleton().size());
  ASSERT_NE(walker->bone_poses, nullptr);
  ASSERT_EQ(walker->bone_poses->count, 24);
  for (const char* clip : {"walk", "run", "idle", "mouth"}) {
    EXPECT_TRUE(level_anim_bank::current()->is_loaded(pooled_string(clip))) << clip << ", named by the table";
  }
  footsteps steps;
  walker->get_signal(entity::FOOTSTEP_L)
      ->add_callback([](signaller*, void* p) { ++static_cast<footsteps*>(p)->left; }, &steps, false);
  walker->get_signal(entity::FOOTSTEP_R)
      ->add_callback([](signaller*, void* p) { ++static_cast<footsteps*>(p)->right; }, &steps, false);
  const vector3d start = walker->get_abs_position();
  EXPECT_NEAR(start.z, -5.0f, 1e-4f);

  // Root motion: each phase moves WALKER by its stride per cycle, a blend by the weighted strides.
  const float walk_speed = w::walk_stride / w::walk_length;  // 1.2
  const float run_speed = w::run_stride / w::run_length;     // 2.5
  const float blend_speed = 0.75f * walk_speed + 0.25f * run_speed;
  auto z_at = [&](int n) {
    float z = start.z;
    z += walk_speed * static_cast<float>(std::min(n, blend_at)) / fps;
    if (n > blend_at) z += blend_speed * static_cast<float>(std::min(n, walk_again_at) - blend_at) / fps;
    if (n > walk_again_at) z += walk_speed * static_cast<float>(std::min(n, idle_at) - walk_again_at) / fps;
    return z;
  };

  // Checkpoint 1: 1.5 s into the walk, halfway through its second cycle: R_THIGH at its back key,
  // the calf below it swung back with it.
  run(0, 90);
  EXPECT_NEAR(walker->get_abs_position().z, z_at(90), 0.01f);
  EXPECT_NEAR(walker->get_abs_position().x, start.x, 1e-3f);
  EXPECT_NEAR(angle_about_x(member("R_THIGH")), -w::walk_thigh_swing, 2e-3f);
  EXPECT_NEAR(angle_about_x(member("L_THIGH")), w::walk_thigh_swing, 2e-3f);
  {
    walker->refresh_family();
    const auto& head = [](const char* part) { return w::skeleton()[static_cast<size_t>(w::bone_index(part))].head; };
    const vector3d at = walker->get_abs_position();
    const vector3d thigh = member("R_THIGH")->get_abs_position();
    EXPECT_NEAR(thigh.x, at.x + head("R_THIGH")[0], 1e-3f);
    EXPECT_NEAR(thigh.y, at.y + head("R_THIGH")[1], 1e-3f);
    // The calf hangs (0, -0.42, 0) below the thigh, turned by -0.5 about x: (0, -0.42 cos, -0.42 sin(0.5)).
    const float drop = head("R_THIGH")[1] - head("R_CALF")[1];
    const vector3d calf = member("R_CALF")->get_abs_position();
    EXPECT_NEAR(calf.y, thigh.y - drop * std::cos(w::walk_thigh_swing), 2e-3f);
    EXPECT_NEAR(calf.z, thigh.z - drop * std::sin(w::walk_thigh_swing), 2e-3f);
    // The bone pose the skinned mesh draws with is the member's absolute po.
    EXPECT_EQ(member("R_CALF")->abs_po, &walker->bone_poses->poses[w::bone_index("R_CALF")]);
  }
  EXPECT_TRUE(matches_golden("walker_walking.png"));

  // Checkpoint 2: 1 s into the blend: the walk back at its first key (+0.5), the run at 0.4 (a third
  // of the way from -0.7 to +0.7): slerped a quarter of the way from the walk.
  run(90, blend_at + 60);
  EXPECT_NEAR(walker->get_abs_position().z, z_at(blend_at + 60), 0.01f);
  const float run_at = -w::run_thigh_swing + (2 * w::run_thigh_swing) * (0.4f - 0.3f) / 0.3f;
  EXPECT_NEAR(angle_about_x(member("R_THIGH")), w::walk_thigh_swing + 0.25f * (run_at - w::walk_thigh_swing), 3e-3f);
  EXPECT_STREQ(walker->get_anim(ANIM_PRIMARY_A)->name.c_str(), "(walk+run)");

  // Checkpoint 3: 0.8 s into the line, the amplitude has held at 200 for a while: the mouth plays
  // forward from 0.99 - 200 / 510 and is posed a frame later, a quarter of the way from open to shut.
  run(blend_at + 60, talk_at + 48);
  EXPECT_NEAR(walker->get_abs_position().z, z_at(idle_at), 0.01f) << "the idle stands";
  const float mouth_time = 0.99f - 200.0f / 510.0f + dt;
  const float jaw = w::mouth_open * (1.0f - (mouth_time - 0.49f) / (0.99f - 0.49f));
  EXPECT_NEAR(angle_about_x(member("JAW")), jaw, 3e-3f);
  entity_anim* mouth = walker->get_anim(ANIM_LIPSYNC_A);
  ASSERT_NE(mouth, nullptr);
  EXPECT_EQ(mouth->flags & play_flag::REVERSE, 0u);
  EXPECT_TRUE(matches_golden("walker_talking.png"));

  run(talk_at + 48, frames);
  // Footsteps: walk 3 + 3, the blend's walk 2 + 2 and run 4 right + 3 left, walk 2 + 2, idle 2
  // right + 1 left.
  EXPECT_EQ(steps.right, 3 + 2 + 4 + 2 + 2);
  EXPECT_EQ(steps.left, 3 + 2 + 3 + 2 + 1);
  EXPECT_NEAR(walker->get_abs_position().z, z_at(frames), 0.02f);
  EXPECT_NEAR(walker->get_abs_position().y, 0.0f, 0.02f) << "on the floor";
  level_region_entry* in = world->level_terrain_data->find_region_entry(walker->get_abs_position() + vector3d(0, 0.5f, 0));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->get_region()->get_name(), "HALL");
}

class WestWalkerScenario : public testing_support::gl_sample_level_test {
protected:
  WestWalkerScenario() : gl_sample_level_test(false) {
    walker = named("WALKER_WEST");
    ai = walker != nullptr ? dynamic_cast<ai_component*>(walker->ai.base()) : nullptr;
  }
  void frame() {
    world->frame_advance(dt);
    platform_advance_game_clock(dt);
  }
  // Walks to goal over the mesh, drawn every frame as the game draws it (an unseen figure is posed
  // at its root only); the frames it took.
  int walk_to(const vector3d& goal, float radius) {
    EXPECT_TRUE(ai->goto_point(goal, radius, false, true, false));
    const locomotion& loco = *ai->loco;
    int taken = 0;
    for (; taken < fps * 30 && (loco.moving || loco.turning || loco.begin_after_turn); ++taken) {
      frame();
      draw_frame(follow());
    }
    return taken;
  }
  // A camera ahead of the walker and to its side, looking at its chest.
  entity* follow() {
    const vector3d at = walker->get_abs_position() + vector3d(0, 1.1f, 0);
    vector3d ahead = walker->get_abs_po()->get_z_facing();
    ahead.y = 0.0f;
    ahead = ahead * (1.0f / ahead.length());
    const vector3d side(ahead.z, 0.0f, -ahead.x);
    po placed;
    placed.set_position(at + ahead * 2.2f + side * 1.2f + vector3d(0.0f, 0.5f, 0.0f));
    placed.look_at(at);
    camera.set_rel_po(placed);
    return &camera;
  }

  entity* walker = nullptr;
  ai_component* ai = nullptr;
  entity camera{entity_id("WEST_WALKER_CAM"), entity_flavor::CAMERA, uint32_t{0}};
};

TEST_F(WestWalkerScenario, the_west_rooms_walker_stops_by_the_hero_then_in_the_east_room) {
  ASSERT_NE(ai, nullptr);
  entity* hero = named("HERO");
  ASSERT_NE(hero, nullptr);
  for (int n = 0; n < 30; ++n) frame();  // everything settles on the floor
  struct stop {
    vector3d goal;
    float radius;
    const char* golden;
  } stops[] = {
      {hero->get_abs_position(), 1.5f, "west_walker_by_the_hero.png"},
      {vector3d(9, 0, -3), 0.5f, "west_walker_in_the_east_room.png"},
  };
  for (const stop& s : stops) {
    SCOPED_TRACE(s.golden);
    EXPECT_LT(walk_to(s.goal, s.radius), fps * 30) << "arrived";
    vector3d off = walker->get_abs_position() - s.goal;
    off.y = 0.0f;
    EXPECT_LE(off.length(), s.radius + 0.05f);
    EXPECT_TRUE(frame_matches_golden(s.golden, follow()));
  }
}

}  // namespace
}  // namespace zv
