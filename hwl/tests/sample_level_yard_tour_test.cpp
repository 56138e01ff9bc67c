// The hero's tour of the sample level's movement yard, played from a demo file in fresh programs
// (this test's binary started again in child mode, headless, in a copy of the sample game, at
// FRAME_LOCK 60 until the demo recorder locks its 20 a second): warped inside the yard's door and
// turned to face into it, he runs, vaults up onto the box by himself, runs off it and vaults over
// the fence, jumps, swings out through under the overhang, breaks into a jump over the open yard,
// flies at the wall, crawls up it and climbs over its edge onto its top, crawls over the top and
// down the far side, stands at its foot and crawls on through the low tunnel in the tight manner.
// Each demo frame a run writes the hero's mode, place, region and whether he is inside a block; the
// test reads the tour's stages from it, checks that he never is inside geometry or outside a sector and
// that two playbacks agree, and holds the frames of the swing and the crawls up the wall and through
// the tunnel to golden pictures.
//
// The demo (tests/data/yard_tour.dem) was recorded by this test's scripted player through the
// input layer's demo recorder: ZV_RECORD_YARD_TOUR=1 records it again into the test data folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "core/math/po.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/sample_level_demo_child.h"
#include "hwl/tests/yard_demo.h"
#include "visual/entity_anim.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/level_space.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using M = zelvan_mode;
using testing_support::hero_locomotion;
using testing_support::key_hold;
using testing_support::mode_name;
using testing_support::press_held_keys;
using testing_support::scripted_keyboard_layer;

// Demo frames of the tour (a demo runs at 20 a second, whatever the frame lock before it).
constexpr int tour_frames = 460;
// Keys of the default key table: W forward, S back, A and D to the sides, space jump, C crouch,
// keypad 5 the web swing.
constexpr int key_forward = 23, key_back = 19, key_left = 1, key_right = 4, key_jump = 49, key_crouch = 3,
              key_swing = 97;

constexpr key_hold tour_keys[] = {
    {30, 194, key_forward},  // forward up to the top of the wall
    {92, 95, key_jump},      // off the fence, a jump
    {106, 116, key_swing},   // coming down, the swing
    {116, 119, key_jump},    // the break into a jump
    {195, 206, key_crouch},  // standing on the wall's top, down into a crawl
    // Down in the crawl the camera has swung round to look back at the near side: the stick is
    // pulled back and to the right to head for the far edge, then back alone to crawl down.
    {212, 300, key_back},    // over the top and down the far side
    {212, 229, key_right},
    {306, 317, key_crouch},  // standing at its foot, down into a crawl
    {318, 500, key_back},    // through the tunnel (the camera still looks back at the wall)
};

// The yard's solid blocks in their entities' frames (the collision meshes the level is built with).
struct block_box {
  const char* entity;
  vector3d min, max;
};
const block_box blocks[] = {
    {"YARD_BOX", {-1, 0, -2}, {1, 0.8f, 2}},
    {"YARD_FENCE", {-0.1f, 0, -3}, {0.1f, 0.8f, 3}},
    {"YARD_OVERHANG", {-5, 0, -5}, {5, 1, 5}},
    {"YARD_SLOPE", {-5, -0.5f, -3}, {5, 0.5f, 3}},
    {"YARD_WALL", {-0.5f, 0, -5}, {0.5f, 8, 5}},
    {"YARD_TUNNEL", {-3, 0, -1.5f}, {3, 1.2f, -1}},
    {"YARD_TUNNEL", {-3, 0, 1}, {3, 1.2f, 1.5f}},
    {"YARD_TUNNEL", {-3, 1.2f, -1.5f}, {3, 1.6f, 1.5f}},
    {"YARD_SLOT", {-2.4f, 0, -1}, {-0.4f, 6, 1}},
    {"YARD_SLOT", {0.4f, 0, -1}, {2.4f, 6, 1}},
};

// --- The child: one run of the program -----------------------------------------------------------------

struct child_run : testing_support::yard_child {
  int swing_frames = 0, crawl_frames = 0, tight_frames = 0;
};
child_run run;

void script_input(int frame) {
  press_held_keys(frame, {key_forward, key_back, key_left, key_right, key_jump, key_crouch, key_swing}, tour_keys);
}

// Whether the point lies inside a block, by more than a hair.
bool inside_block(const vector3d& p) {
  for (const block_box& b : blocks) {
    entity* e = testing_support::named(b.entity);
    if (e == nullptr) continue;
    const vector3d l = e->get_abs_po()->inverse_xform_point(p);
    const float hair = 0.02f;
    if (l.x > b.min.x + hair && l.x < b.max.x - hair && l.y > b.min.y + hair && l.y < b.max.y - hair &&
        l.z > b.min.z + hair && l.z < b.max.z - hair) {
      return true;
    }
  }
  return false;
}

// The hero warped inside the yard's door and turned to face into the yard (-x), the chase camera
// snapped behind him.
void place_hero(world_dynamics_system& world) {
  entity* hero = world.heroes[0];
  if (hero == nullptr || !world.warp_hero_to_marker(pooled_string("YARD"), 0)) return;
  po at = hero->rel_po;
  at.from_axes(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(-1, 0, 0), at.get_position());
  hero->set_rel_po(at);
  hero->update_last_po();
  // The camera turned with him: facing -x.
  testing_support::turn_camera_behind_hero(world, 1.5f * pi_f);
}

void write_trace(world_dynamics_system& world) {
  entity* hero = world.heroes[0];
  if (hero == nullptr) return;
  const zelvan_locomotion* l = hero_locomotion(hero);
  const vector3d p = hero->get_abs_position();
  // His origin may lie on the surface he stands or crawls on: the sector is looked for a hair off
  // it, along his up axis.
  const vector3d off = p + hero->get_abs_po()->get_y_facing() * 0.05f;
  level_region_entry* at = world.level_terrain_data != nullptr ? world.level_terrain_data->find_region_entry(off) : nullptr;
  const int mode = l != nullptr ? static_cast<int>(l->current_mode) : -9;
  const int tight = l != nullptr ? l->crawl_tight : 0;
  // The clip on his first slot, for the reader of a failure.
  const entity_anim* clip = hero->get_anim(0);
  std::string clip_name = clip != nullptr ? clip->name.c_str() : "-";
  for (char& c : clip_name) c = c == ' ' ? '_' : c;
  std::fprintf(run.out, "%d %d %.4f %.4f %.4f %s %d %d %s\n", run.demo_frame, mode, static_cast<double>(p.x),
               static_cast<double>(p.y), static_cast<double>(p.z),
               at != nullptr ? at->get_region()->get_name().c_str() : "none", inside_block(p) ? 1 : 0, tight,
               clip_name.c_str());
  // The checkpoints: half a second into the swing, two seconds into the crawl, two seconds into the
  // tunnel.
  if (mode == static_cast<int>(M::SWING) && ++run.swing_frames == 10) run.keep_frame("yard_swing");
  if (mode == static_cast<int>(M::CRAWL) && ++run.crawl_frames == 40) run.keep_frame("yard_crawl_wall");
  if (mode == static_cast<int>(M::CRAWL) && tight != 0 && ++run.tight_frames == 40) run.keep_frame("yard_crawl_tunnel");
}

void stage(world_dynamics_system& world) {
  if (run.demo_frame == 4) place_hero(world);
}

void frame() { testing_support::yard_child_frame(run, tour_frames, script_input, stage, write_trace); }

int child_main(const char* mode, const char* work, const char* folder) {
  return testing_support::yard_child_main(run, mode, work, folder, frame);
}

// --- The test ----------------------------------------------------------------------------------------

struct trace_line {
  int frame = 0, mode = 0;
  vector3d p{0, 0, 0};
  std::string region;
  int inside = 0, tight = 0;
  std::string clip;
};

std::vector<trace_line> read_trace(const std::string& path) {
  std::vector<trace_line> lines;
  std::ifstream in(path);
  trace_line l;
  while (in >> l.frame >> l.mode >> l.p.x >> l.p.y >> l.p.z >> l.region >> l.inside >> l.tight >> l.clip) {
    lines.push_back(l);
  }
  return lines;
}

// The modes in the order he went through them, each stay of a mode once.
std::vector<std::string> mode_sequence(const std::vector<trace_line>& trace) {
  std::vector<std::string> out;
  for (const trace_line& l : trace) {
    if (out.empty() || out.back() != mode_name(l.mode)) out.emplace_back(mode_name(l.mode));
  }
  return out;
}

const std::string checked_in_demo = std::string(ZV_TEST_DATA) + "/yard_tour.dem";

class SampleLevelYardTour : public testing_support::yard_demo_test<trace_line> {
protected:
  static void SetUpTestSuite() {
    runs.run("--tour-child", checked_in_demo, "ZV_RECORD_YARD_TOUR",
             [](int i, const std::string& out) { traces[i] = read_trace(out + "/play.txt"); });
  }
};

TEST_F(SampleLevelYardTour, two_playbacks_of_the_demo_give_identical_traces) {
  const auto agree = [](const trace_line& a, const trace_line& b) {
    return a.mode == b.mode && a.p.x == b.p.x && a.p.y == b.p.y && a.p.z == b.p.z && a.region == b.region;
  };
  testing_support::expect_identical_playbacks(runs, checked_in_demo, traces, tour_frames, agree);
}

TEST_F(SampleLevelYardTour, he_is_never_inside_a_block_nor_outside_a_sector) {
  ASSERT_FALSE(traces[0].empty());
  for (const trace_line& l : traces[0]) {
    ASSERT_EQ(l.inside, 0) << "inside a block at frame " << l.frame << " in " << mode_name(l.mode);
    ASSERT_NE(l.region, "none") << "outside every sector at frame " << l.frame << " in " << mode_name(l.mode);
  }
  EXPECT_EQ(traces[0].back().region, "YARD");
}

TEST_F(SampleLevelYardTour, he_goes_through_the_yard_in_the_tours_modes) {
  const std::vector<trace_line>& t = traces[0];
  ASSERT_FALSE(t.empty());
  // Each stage: where he is seen in which mode, in the tour's order.
  const testing_support::mode_stage<trace_line> stages[] = {
      {"runs in through the door", M::RUN, [](const trace_line& l) { return l.p.x < -14.0f; }},
      {"vaults up onto the box", M::RUN,
       [](const trace_line& l) { return l.p.x < -16.5f && l.p.x > -19.0f && l.p.y > 1.7f; }},
      {"runs on between the box and the fence", M::RUN,
       [](const trace_line& l) { return l.p.x < -19.5f && l.p.x > -22.5f && l.p.y < 1.1f; }},
      {"vaults over the fence", M::RUN,
       [](const trace_line& l) { return l.p.x < -22.8f && l.p.x > -23.2f && l.p.y > 1.6f; }},
      {"lands beyond the fence and jumps", M::JUMP, [](const trace_line& l) { return l.p.x < -24.5f && l.p.y > 3.0f; }},
      {"swings through under the overhang", M::SWING,
       [](const trace_line& l) { return l.p.x < -28.0f && l.p.x > -38.0f && l.p.y < 6.0f; }},
      {"breaks into a jump over the open yard", M::JUMP, [](const trace_line& l) { return l.p.x < -40.0f; }},
      {"flies at the wall", M::JUMP, [](const trace_line& l) { return l.p.x < -58.0f; }},
      {"crawls up the wall", M::CRAWL, [](const trace_line& l) { return l.p.x > -60.5f && l.p.y > 6.0f; }},
      {"climbs over its edge and stands on its top", M::RUN,
       [](const trace_line& l) { return l.p.x > -61.0f && l.p.x < -60.0f && l.p.y > 8.9f; }},
      {"crawls on its top", M::CRAWL,
       [](const trace_line& l) { return l.p.x > -61.0f && l.p.x < -60.0f && l.p.y > 8.0f && l.p.y < 8.9f; }},
      {"crawls down its far side", M::CRAWL,
       [](const trace_line& l) { return l.p.x < -61.0f && l.p.x > -62.0f && l.p.y < 4.0f && l.p.y > 1.1f; }},
      {"stands at its foot", M::RUN,
       [](const trace_line& l) { return l.p.x < -61.0f && l.p.x > -62.0f && l.p.y < 1.1f; }},
      {"crawls through the tunnel in the tight manner", M::CRAWL,
       [](const trace_line& l) { return l.p.x < -65.0f && l.p.x > -69.0f && l.p.y < 1.2f && l.tight != 0; }},
  };
  testing_support::expect_stages_in_order(t, stages, ::testing::PrintToString(mode_sequence(t)));
}

TEST_F(SampleLevelYardTour, the_swing_and_the_crawls_draw_their_golden_frames) {
  testing_support::expect_golden_frames(runs, {"yard_swing", "yard_crawl_wall", "yard_crawl_tunnel"});
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  return zv::testing_support::yard_demo_main(argc, argv, "--tour-child", zv::child_main);
}
