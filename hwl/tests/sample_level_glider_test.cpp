// The camera track and the glider in the sample level's movement yard, run headless at FRAME_LOCK
// 60 the way the program runs the level, the hero driven by a script of control presses through
// the input manager. The level script's glider_track_tour() switches the camera tracks off and a
// second later on again while the hero runs west along the yard's north side: only then does the
// chase camera attach to the yard's track (TRACK_YARD, 26 north and 3 up) and slide along it
// behind him; he turns off south and once he is further than the track's detach_max_distance (12)
// from it the camera detaches with its note and blends back to NORMAL. On a second load the hero
// choice is the glider-riding character (tools/anmx/glider_rider.h): he calls his glider under him
// and mounts it, fires its autocannons until they overheat (the level script's overheat hooks
// count their calls in its static words), glides on inside his play area sending out a bladewing,
// jumps off, and the glider's heat cools off to the stop hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/links/vehicle_link.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/level_hook.h"
#include "hero/goal/player_grelk_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_items.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/anmx/glider_rider.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using M = zelvan_mode;
using CM = chase_camera_mode;
namespace rider = tools::glider_rider;

// The hero's controls of controller block 0.
constexpr int32_t jump = 184, punch = 186, bladewing = 191, glider = 192;
constexpr int32_t stick_forward = 202;

// The level script's static words (data/M1sample/sample.sc).
constexpr int overheat_starts = 252, overheat_stops = 256, overheat_glider = 260, tour_stage = 264;

std::vector<std::string>& notes() {
  static std::vector<std::string> n;
  return n;
}

class SampleLevelGlider : private testing_support::installed_items,
                          public testing_support::sample_level_test {
protected:
  SampleLevelGlider() : saved_frontend_(get_frontend_services()) {
    frontend_services f = get_frontend_services();
    f.post_message = [](const char* text, float, uint32_t) { notes().push_back(text); };
    set_frontend_services(f);
    notes().clear();
  }
  ~SampleLevelGlider() override { set_frontend_services(saved_frontend_); }

  // The level loaded again with that hero choice, as the game's level load makes it.
  void load_with_hero(const char* hero_name) {
    testing_support::delete_level_triggers();
    delete world;
    classes->release_all_values();
    get_items_services().create_trigger_manager();
    world = new world_dynamics_system();
    world->load_scene(pooled_string("M1sample\\sample"), pooled_string(hero_name));
  }

  entity* hero() const { return world->heroes[0]; }
  zelvan_locomotion* locomotion() const {
    ai_component* ai = hero() != nullptr ? ai_component::ai_of_entity(hero()) : nullptr;
    return ai != nullptr ? dynamic_cast<zelvan_locomotion*>(ai->loco) : nullptr;
  }
  chase_camera* camera() const { return as_chase_camera(world->hero_cameras[0]); }

  // The hero standing at p facing along the flat direction f, still, the camera snapped behind.
  void place_hero(const vector3d& p, const vector3d& f) {
    entity* h = hero();
    ASSERT_NE(h, nullptr);
    po at;
    at.from_axes(vector3d(f.z, 0.0f, -f.x), vector3d(0.0f, 1.0f, 0.0f), f, p);
    h->set_rel_po(at);
    if (h->physical) h->physical->velocity = vector3d(0.0f, 0.0f, 0.0f);
    h->dirty_family(false);
    h->po_changed();
    h->update_last_po();
    h->compute_sector(world->get_terrain(), false);
    // The yard is active, as the chase camera's view of it makes it in the game.
    if (level_region_entry* yard = world->level_terrain_data->find_region_entry(p)) {
      static_cast<region*>(yard->get_region())->set_active(true);
    }
    if (chase_camera* c = camera()) {
      const float heading = std::atan2(f.x, f.z);
      c->state.heading.set_at_rest(heading < 0.0f ? heading + 2.0f * pi_f : heading);
      for (camera_mode_record& r : c->records) r.heading.set_at_rest(c->state.heading.value);
      c->snap_behind_hero();
    }
  }

  // One frame of the world with these controls held (all others up).
  void frame(std::initializer_list<int32_t> held = {}) {
    input.states.clear();
    input.deltas.clear();
    for (int32_t id : held) {
      input.set_state(id, 1.0f);
      if (!was_held(id)) input.set_delta(id, 1.0f);
    }
    last_held.assign(held.begin(), held.end());
    world->frame_advance(frame_step());
    // The game's own step then moves the hero's camera.
    if (entity* c = world->hero_cameras[0]) get_entity_services().frame_advance(c, frame_step());
    platform.advance_seconds(frame_step());
    platform_advance_game_clock(frame_step());
    ++frames;
  }
  bool was_held(int32_t id) const {
    for (int32_t h : last_held) {
      if (h == id) return true;
    }
    return false;
  }

  // Frames until the level script's opening check has put the world's time dilation back to 1
  // (its stage word 4 reaches 4).
  void wait_for_real_time() {
    for (int i = 0; i < 600 && static_num(4) != 4.0f; ++i) frame();
    ASSERT_EQ(static_num(4), 4.0f);
  }

  uint32_t static_word(int offset) const {
    uint32_t w;
    std::memcpy(&w, world->level_script_object->static_data.buffer.get() + offset, 4);
    return w;
  }
  float static_num(int offset) const { return vm_stack::to_float(static_word(offset)); }

  testing_support::platform_double platform;
  testing::scripted_input_manager input;
  testing::scoped_input_manager input_installed{&input};
  std::vector<int32_t> last_held;
  int frames = 0;
  frontend_services saved_frontend_;
};

// The squared distance from p to the track's line between its two nodes.
float squared_distance_to(const path_graph& track, const vector3d& p) {
  const vector3d a = track.nodes[0]->position, b = track.nodes[1]->position, ab = b - a;
  const float t = std::fmax(0.0f, std::fmin(1.0f, vector3d_dot(p - a, ab) / ab.length2()));
  return (p - (a + ab * t)).length2();
}

TEST_F(SampleLevelGlider, the_level_script_puts_the_camera_on_the_yard_track_and_it_detaches_past_the_far_band) {
  path_graph* track = world->find_camera_path(pooled_string("TRACK_YARD"));
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->track, nullptr);
  const camera_track& t = *track->track;
  wait_for_real_time();
  // Running west 1.5 south of the track's foot, the camera behind him within reach of the track.
  place_hero(vector3d(-20.0f, 1.0f, 24.5f), vector3d(-1.0f, 0.0f, 0.0f));
  ASSERT_NE(call_level_hook("glider_track_tour()", {}), nullptr);
  chase_camera& cam = *camera();
  int attached_at = -1, detached_at = -1;
  bool in_reach_while_off = false;
  float detached_from = 0.0f, attach_x = 0.0f, furthest_slide = 0.0f;  // arc positions
  for (int i = 0; i < 300 && detached_at < 0; ++i) {
    const float near_before = squared_distance_to(*track, cam.target_point);
    frame({stick_forward});
    const int stage = static_cast<int>(static_num(tour_stage));
    ASSERT_TRUE(stage == 1 || stage == 2) << "frame " << i;
    const bool on_track = cam.effective_mode() == CM::TRACK;
    if (stage == 1) {
      EXPECT_FALSE(on_track) << "tracks off, frame " << i;
      in_reach_while_off = in_reach_while_off || std::sqrt(squared_distance_to(*track, cam.get_abs_position())) <= t.attach_distance;
      continue;
    }
    if (attached_at < 0 && on_track) {
      attached_at = i;
      attach_x = cam.track_position;
      EXPECT_EQ(cam.track, track);
      EXPECT_FALSE(cam.track_forced);
    }
    if (attached_at >= 0 && on_track) {
      // Its point on the track's one edge (from its west node), sliding west after the hero.
      ASSERT_EQ(cam.track_edge, track->edges[0]) << "frame " << i;
      EXPECT_GE(cam.track_position, 0.0f);
      EXPECT_LE(cam.track_position, track->edges[0]->length);
      furthest_slide = std::fmax(furthest_slide, attach_x - cam.track_position);
    }
    if (attached_at >= 0 && !on_track) {
      detached_at = i;
      detached_from = near_before;
    }
  }
  EXPECT_TRUE(in_reach_while_off) << "only the script kept it off";
  ASSERT_GE(attached_at, 0);
  EXPECT_LT(attached_at, 75) << "within a few frames of the script's second call (a second in)";
  ASSERT_GE(notes().size(), 1u);
  EXPECT_EQ(notes()[0], "Attaching");
  EXPECT_GT(furthest_slide, 3.0f) << "slid west along the track as he ran";
  ASSERT_GE(detached_at, 0) << "still on the track";
  // The hero's focus had left the band: the note names the distance beyond detach_max.
  ASSERT_EQ(notes().size(), 2u);
  float distance = 0.0f;
  char rest[32] = {};
  ASSERT_EQ(std::sscanf(notes()[1].c_str(), "Detach %f%31[^\n]", &distance, rest), 2) << notes()[1];
  EXPECT_STREQ(rest, " too far");
  EXPECT_GT(distance * distance, t.detach_max_distance_sq);
  EXPECT_LT(distance, 13.0f) << "detached as he crossed the band, not later";
  EXPECT_GT(detached_from, 100.0f);
  EXPECT_EQ(cam.mode, CM::NORMAL);
  EXPECT_NEAR(cam.blend_left, 0.2f - frame_step(), 1e-4f) << "blending back over 0.2 s";
  EXPECT_EQ(cam.track_edge, nullptr);
  // Further away it stays off the track.
  for (int i = 0; i < 60; ++i) {
    frame({stick_forward});
    EXPECT_NE(cam.effective_mode(), CM::TRACK);
  }
}

TEST_F(SampleLevelGlider, the_glider_rider_fires_until_his_glider_overheats_and_sends_out_a_bladewing_as_he_glides) {
  load_with_hero("plrgrelk");
  ASSERT_NE(hero(), nullptr);
  ai_component* ai = ai_component::ai_of_entity(hero());
  ASSERT_NE(ai, nullptr);
  auto* goal = dynamic_cast<player_grelk_goal*>(ai->find_goal(packed_name("ZELVANX")));
  ASSERT_NE(goal, nullptr) << "the hero choice's AI file made the glider rider's goal";
  zelvan_locomotion& l = *locomotion();
  entity* glider_body = goal->glider.get();
  ASSERT_NE(glider_body, nullptr);
  ASSERT_NE(l.glider_status(), nullptr) << "his status panel keeps the heat";
  EXPECT_FALSE(glider_body->is_visible());
  ASSERT_NE(glider_body->find_handheld_by_id(pooled_string("l_ac")), nullptr);
  ASSERT_NE(glider_body->find_handheld_by_id(pooled_string("r_ac")), nullptr);
  EXPECT_EQ(static_num(overheat_starts), 0.0f);

  // Standing in the yard's north-east quarter, facing west over open ground.
  wait_for_real_time();
  place_hero(vector3d(-20.0f, 1.0f, 20.0f), vector3d(-1.0f, 0.0f, 0.0f));
  for (int i = 0; i < 30; ++i) frame();
  frame({glider});
  frame();
  ASSERT_EQ(l.current_mode, M::VEHICLE) << "mounted on the glider seated under him";
  ASSERT_NE(ai->vehicle_link, nullptr);
  EXPECT_EQ(ai->vehicle_link->vehicle, ai_component::ai_of_entity(glider_body));
  EXPECT_TRUE(glider_body->is_visible());
  const vector3d mounted_at = hero()->get_abs_position();
  EXPECT_NEAR((mounted_at - glider_body->get_abs_position()).y, rider::seat_height, 0.05f);

  // The autocannons, held until they overheat; heat goes up 35 a second while they fire.
  int firing_frames = 0, frames_to_overheat = 0;
  float last_heat = 0.0f;
  bool left_the_area = false;
  auto inside = [](const vector3d& p) {
    return p.x >= rider::min_x && p.x <= rider::max_x && p.z >= rider::min_z && p.z <= rider::max_z;
  };
  while (!l.glider_overheated && frames_to_overheat < 600) {
    frame({punch});
    ++frames_to_overheat;
    if (l.glider_heat > last_heat) ++firing_frames;
    last_heat = l.glider_heat;
    left_the_area = left_the_area || !inside(hero()->get_abs_position()) || l.glider_returning;
    ASSERT_EQ(l.current_mode, M::VEHICLE) << "frame " << frames_to_overheat;
  }
  ASSERT_TRUE(l.glider_overheated);
  const int overheated_at = frames;
  EXPECT_NEAR(static_cast<float>(firing_frames) * frame_step(), 100.0f / 35.0f, 1.5f * frame_step());
  EXPECT_FLOAT_EQ(l.glider_heat, 100.0f);
  frame();  // the hook runs in the next script pass
  EXPECT_EQ(static_num(overheat_starts), 1.0f);
  EXPECT_EQ(static_word(overheat_glider), glider_body->script_handle()) << "the hook is given his glider";
  EXPECT_EQ(static_num(overheat_stops), 0.0f);
  // Overheated, the guns hold fire however long the button is held.
  for (int i = 0; i < 30; ++i) {
    frame({punch});
    EXPECT_FALSE(l.glider_guns_firing);
  }

  // The glide on inside his play area, a bladewing sent out on the way, paid for from his webbing.
  const size_t idle = goal->idle_bladewings.size();
  ASSERT_GT(idle, 0u);
  const float webbing = goal->webbing_value;
  frame({bladewing});
  for (int i = 0; i < 10 && goal->active_bladewings.empty(); ++i) frame();
  ASSERT_EQ(goal->active_bladewings.size(), 1u);
  EXPECT_EQ(l.current_mode, M::VEHICLE) << "sent out from the glider";
  EXPECT_EQ(goal->idle_bladewings.size(), idle - 1);
  entity* wing = goal->active_bladewings[0].get();
  ASSERT_NE(wing, nullptr);
  EXPECT_TRUE(wing->is_visible());
  EXPECT_LT((wing->get_abs_position() - hero()->get_abs_position()).length(), 3.0f) << "released over him";
  EXPECT_LT(goal->webbing_value, webbing);
  for (int i = 0; i < 30; ++i) {
    frame();
    left_the_area = left_the_area || !inside(hero()->get_abs_position()) || l.glider_returning;
  }
  EXPECT_FALSE(left_the_area);
  EXPECT_EQ(l.current_mode, M::VEHICLE);
  const vector3d glided_to = hero()->get_abs_position();
  EXPECT_GT(mounted_at.x - glided_to.x, 5.0f) << "the glider carried him west";
  EXPECT_NEAR(glided_to.z, mounted_at.z, 0.5f);

  // The jump off.
  frame({jump});
  EXPECT_EQ(l.current_mode, M::JUMP);
  for (int i = 0; i < 120 && l.current_mode != M::RUN; ++i) frame();
  EXPECT_EQ(l.current_mode, M::RUN) << "landed";
  EXPECT_TRUE(ai->vehicle_link == nullptr || ai->vehicle_link->vehicle == nullptr) << "off the glider";
  EXPECT_EQ(ai->get_disable_count(), 0) << "off the glider he is his own again";
  EXPECT_FALSE(glider_body->is_visible()) << "a glider without its rider is put away";

  // Cooling at 0.4 of 15 a second from 100 takes 16.7 s from the overheat; then the stop hook.
  while (static_num(overheat_stops) == 0.0f && frames - overheated_at < 1200) frame();
  EXPECT_EQ(static_num(overheat_stops), 1.0f);
  EXPECT_FALSE(l.glider_overheated);
  // The hook counted in the script pass after the frame that cooled it.
  EXPECT_NEAR(static_cast<float>(frames - overheated_at - 1) * frame_step(), 100.0f / (0.4f * 15.0f), 1.5f * frame_step());
  EXPECT_EQ(static_num(overheat_starts), 1.0f);
}

}  // namespace
}  // namespace zv
