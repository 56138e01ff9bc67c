// The hero's soak in the sample level's movement yard on the real renderer: a scripted tour of his
// modes, 10 000 frames at 1/60 s, played twice from a fresh load of the level with the random
// sequence started afresh. Each of the tour's twenty rounds has two stages, each begun by placing
// him: by the yard's camera track facing west, he runs along it (the camera rides it), jumps,
// swings from the open sky, lets go, lands and crouches into a crawl; dropped from four up in front
// of the yard's wall he falls, runs at it, zips to it, crawls on it and jumps off. Every frame adds
// the hero's mode and place and the camera's mode and place to the run's trace: the two traces must
// be identical, every mode of the tour seen, the hero never outside the world's regions. Frames are
// drawn only at five points of the first run (a frame drawn costs far more than a world frame under
// the sanitizers) and held to golden pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "items/items_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using M = zelvan_mode;
using CM = chase_camera_mode;

constexpr int rounds = 20, round_frames = 500;
static_assert(rounds * round_frames == 10000);

// The hero's controls of controller block 0 held over a span of a round's frames (to excluded).
constexpr int32_t jump = 184, crouch = 190, zip = 191, swing = 192, forward = 202;
struct hold {
  int from, to;
  int32_t control;
};
constexpr hold tour[] = {
    {30, 150, forward},   // west along the track
    {150, 153, jump},     // the jump
    {165, 190, swing},    // a swing from the sky, let go
    {205, 248, crouch},   // landed, down into a crawl
    {290, 326, forward},  // dropped in front of the wall, running at it
    {308, 314, zip},      // the zip
    {380, 383, jump},     // off the wall
};
// Where each stage of a round starts, standing or in the air, facing along the flat direction.
struct placing {
  int frame;
  vector3d at, facing;
};
const placing placings[] = {
    {0, {-20.0f, 1.0f, 24.5f}, {-1.0f, 0.0f, 0.0f}},   // by the camera track's east end, facing west
    {250, {-45.0f, 5.0f, 3.5f}, {-1.0f, 0.0f, 0.0f}},  // four up, facing the wall 15 away
};
// The frames drawn: {round, frame of the round, picture}.
struct checkpoint {
  int round, frame;
  const char* name;
};
constexpr checkpoint checkpoints[] = {{0, 120, "soak_track_run.png"},
                                      {0, 180, "soak_swing.png"},
                                      {0, 240, "soak_crawl.png"},
                                      {10, 340, "soak_zip.png"},
                                      {19, 499, "soak_last_frame.png"}};

class SampleLevelSoakFrames : public testing_support::gl_sample_level_test {
protected:
  SampleLevelSoakFrames() : gl_sample_level_test(false) {}

  // The level loaded again, as the game's level load makes it.
  void reload() {
    testing_support::delete_level_triggers();
    delete world;
    classes->release_all_values();
    get_items_services().create_trigger_manager();
    world = new world_dynamics_system();
    world->load_scene(pooled_string("M1sample\\sample"), pooled_string("zelvan"));
  }

  zelvan_locomotion* locomotion() const {
    entity* h = world->heroes[0];
    ai_component* ai = h != nullptr ? ai_component::ai_of_entity(h) : nullptr;
    return ai != nullptr ? dynamic_cast<zelvan_locomotion*>(ai->loco) : nullptr;
  }

  // The hero placed (still, his mode left as a warp leaves it), the camera snapped behind him.
  void place_hero(const placing& where) {
    entity* h = world->heroes[0];
    if (h == nullptr || !world->warp_hero_to_marker(pooled_string("YARD"), 0)) {
      ADD_FAILURE() << "no warp";
      return;
    }
    po at;
    at.from_axes(vector3d(where.facing.z, 0.0f, -where.facing.x), vector3d(0.0f, 1.0f, 0.0f), where.facing, where.at);
    h->set_abs_po(at);
    if (h->physical) h->physical->velocity = vector3d(0.0f, 0.0f, 0.0f);
    h->update_last_po();
    h->compute_sector(world->get_terrain(), false);
    if (level_region_entry* yard = world->level_terrain_data->find_region_entry(where.at)) {
      static_cast<region*>(yard->get_region())->set_active(true);
    }
    if (chase_camera* c = as_chase_camera(world->hero_cameras[0])) {
      float heading = std::atan2(where.facing.x, where.facing.z);
      if (heading < 0.0f) heading += 2.0f * pi_f;
      c->state.heading.set_at_rest(heading);
      for (camera_mode_record& r : c->records) r.heading.set_at_rest(heading);
      c->snap_behind_hero();
    }
  }

  // One world frame with the round's controls, then the game's step of the hero camera.
  void frame(int f) {
    input.states.clear();
    input.deltas.clear();
    for (const hold& h : tour) {
      if (f < h.from || f >= h.to) continue;
      input.set_state(h.control, 1.0f);
      if (f == h.from) input.set_delta(h.control, 1.0f);
    }
    world->frame_advance(dt);
    if (entity* c = world->hero_cameras[0]) get_entity_services().frame_advance(c, dt);
    platform.advance_seconds(dt);
    platform_advance_game_clock(dt);
  }

  // The tour from a fresh level: its trace, one line a frame; the frames at the checkpoints
  // compared with their pictures when `draw` is set.
  std::vector<std::string> run_tour(bool draw) {
    reload();
    zv_srand(1);
    for (int i = 0; i < 600 && check_stage() != 4; ++i) frame(-1);  // the level's opening time dilation
    std::vector<std::string> trace;
    trace.reserve(rounds * round_frames);
    for (int r = 0; r < rounds; ++r) {
      for (int f = 0; f < round_frames; ++f) {
        for (const placing& p : placings) {
          if (p.frame == f) place_hero(p);
        }
        frame(f);
        entity* h = world->heroes[0];
        zelvan_locomotion* l = locomotion();
        chase_camera* c = as_chase_camera(world->hero_cameras[0]);
        if (h == nullptr || l == nullptr || c == nullptr) {
          ADD_FAILURE() << "the hero or his camera went, round " << r << " frame " << f;
          return trace;
        }
        const vector3d p = h->get_abs_position(), cp = c->get_abs_position();
        char line[160];
        std::snprintf(line, sizeof line, "%d %d %.4f %.4f %.4f %d %.4f %.4f %.4f", r * round_frames + f,
                      static_cast<int>(l->current_mode), static_cast<double>(p.x), static_cast<double>(p.y),
                      static_cast<double>(p.z), static_cast<int>(c->effective_mode()), static_cast<double>(cp.x),
                      static_cast<double>(cp.y), static_cast<double>(cp.z));
        trace.emplace_back(line);
        ++modes_seen[static_cast<int>(l->current_mode) + 1];
        if (c->effective_mode() == CM::TRACK) ++track_frames;
        if (world->level_terrain_data->find_region_entry(p + vector3d(0.0f, 0.05f, 0.0f)) == nullptr) ++outside_frames;
        if (!draw) continue;
        for (const checkpoint& k : checkpoints) {
          if (k.round == r && k.frame == f) {
            EXPECT_TRUE(frame_matches_golden(k.name, c)) << k.name;
          }
        }
      }
    }
    return trace;
  }

  testing_support::platform_double platform;
  testing::scripted_input_manager input;
  testing::scoped_input_manager input_installed{&input};
  int modes_seen[10] = {};
  int track_frames = 0;
  int outside_frames = 0;
};

TEST_F(SampleLevelSoakFrames, ten_thousand_frames_of_the_tour_twice_give_one_trace) {
  const std::vector<std::string> first = run_tour(true);
  ASSERT_EQ(first.size(), static_cast<size_t>(rounds * round_frames));
  // The modes of the tour, each seen (over the first run) at least once a round on the average.
  for (M m : {M::RUN, M::JUMP, M::FALL, M::SWING, M::ZIP, M::CRAWL}) {
    EXPECT_GE(modes_seen[static_cast<int>(m) + 1], rounds) << "mode " << static_cast<int>(m);
  }
  EXPECT_GE(track_frames, rounds) << "the camera rode the track";
  EXPECT_EQ(outside_frames, 0) << "the hero left the world's regions";
  const std::vector<std::string> second = run_tour(false);
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i], second[i]) << "the runs part at frame " << i;
  }
}

}  // namespace
}  // namespace zv
