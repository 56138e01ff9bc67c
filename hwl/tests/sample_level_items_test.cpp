// The sample level's health packs, run headless at FRAME_LOCK 60 the way the program runs the
// level, with the item kinds and effects installed and the sound layer on its loopback device. The
// hurt hero, moved at a walking pace by the test, walks onto a health pack in the hall: he heals,
// the pack raises its pick-up signal once, its pick-up sound is heard and it leaves the world; at
// full health a second pack is refused with one HEALTH_DENY line. (The gunner's rifle runs on the
// real renderer, which poses the hand it hangs from: sample_level_items_frames_test.cpp.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/voice/voice.h"
#include "core/files/chunk_file.h"
#include "entity/damage/damage_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_items.h"
#include "tools/entity/sample_items.h"
#include "tools/wave/sample_item_sounds.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

namespace sample = tools::sample_items;

const tools::item_sound& item_sound(const char* group) {
  for (const tools::item_sound& s : tools::sample_item_sounds) {
    if (std::string(s.group) == group) return s;
  }
  return tools::sample_item_sounds[0];
}

class SampleLevelItems : private testing_support::installed_items,
                         private testing_support::loopback_sound,
                         public testing_support::sample_level_test {
protected:
  SampleLevelItems() {
    options->flags[startup_flag::ALLOW_ITEM_PICKUP] = true;
    hero = named("HERO");
    // The hall is active, as the chase camera's view of it makes it in the game.
    if (level_region_entry* hall = world->level_terrain_data->find_region_entry(vector3d(0.0f, 1.0f, 0.0f))) {
      static_cast<region*>(hall->get_region())->set_active(true);
    }
  }

  // A frame of the world, then of the sound layer heard at `ear`.
  void frame(const vector3d& ear) {
    world->frame_advance(frame_step());
    platform.advance_seconds(frame_step());
    platform_advance_game_clock(frame_step());
    audSetListenerPosition(ear);
    audFrameAdvance(frame_step());
    heard.listen(layer, heard_rate, frame_step());
  }
  int frames_heard(const char* group, size_t from = 0, size_t to = SIZE_MAX) { return heard.frames(group, from, to); }
  size_t frames_run() { return heard.count(); }
  // The hero's sound groups get his refusal line, read as an entity file's sound section through
  // a file of this process's own, removed once read.
  void give_the_hero_his_refusal_line() {
    const tools::item_sound& deny = item_sound("HEALTH_DENY");
    const std::string text = std::string("sound_groups: soundgrp: name ") + deny.group + " voice sound: file sounds\\" +
                             deny.file + " chunkend chunkend chunkend chunkend";
    const std::string name = "hero_lines_" + std::to_string(getpid()) + ".txt";
    const std::string path = std::string(ZV_GAME_DIR) + "/data/M1sample/ai/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    files->reset_level();
    chunk_file file;
    file.open(pooled_string(("M1sample\\ai\\" + name).c_str()), chunk_file::open_read | chunk_file::text_only);
    create_sound_ifc(*hero).read(file);
    std::remove(path.c_str());
  }
  void put_hero(const vector3d& p) {
    hero->set_rel_position(p);
    hero->compute_sector(world->get_terrain(), false);
  }

  testing_support::platform_double platform;
  entity* hero = nullptr;
  testing_support::heard_item_sounds heard;
};

TEST_F(SampleLevelItems, the_hurt_hero_walks_onto_a_pack_and_heals_and_a_second_pack_is_refused_at_full_health) {
  ASSERT_NE(hero, nullptr);
  // The hero's files give him no damage component: the test gives him one of 100 hit points.
  damage_interface_base* health = &create_damage_interface(*hero);
  health->hit_points.set_max(100);
  give_the_hero_his_refusal_line();
  auto* lines = dynamic_cast<voice*>(hero->ai.get() != nullptr ? hero->ai.get()->get_voice() : nullptr);
  ASSERT_NE(lines, nullptr);
  const float floor_y = hero->get_abs_position().y;
  auto* first = dynamic_cast<item*>(
      testing_support::place_from_file(sample::health_pack, "PACK_HALL", {0, 0, 3}, world->get_terrain()));
  auto* second = dynamic_cast<item*>(
      testing_support::place_from_file(sample::health_pack, "PACK_HALL_2", {0, 0, -3}, world->get_terrain()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->usage, item_usage::HEALTH);
  const int full = health->hit_points.max;
  health->hit_points.set(full - 40);
  for (int n = 0; n < 10; ++n) frame(hero->get_abs_position());

  // North at 1.5 a second from the hall's middle onto the first pack, 3 ahead.
  int raised = 0, taken_at = -1;
  const float pace = 1.5f * frame_step();
  for (int n = 0; n < 180; ++n) {
    const vector3d p = hero->get_abs_position();
    if (p.z < 3.0f) put_hero(vector3d(0.0f, floor_y, std::fmin(p.z + pace, 3.0f)));
    frame(hero->get_abs_position());
    // Each raise is counted once: the test lowers it again.
    if (first->test_raised(item::PICKUP)) {
      first->clear_raised(item::PICKUP);
      if (raised++ == 0) taken_at = static_cast<int>(frames_run()) - 1;
    }
  }
  ASSERT_GE(taken_at, 0) << "picked up";
  EXPECT_EQ(raised, 1) << "item::PICKUP once";
  EXPECT_EQ(health->hit_points.value, full - 40 + sample::health_count);
  EXPECT_EQ(first->get_count(), 0);
  EXPECT_FALSE(first->is_visible()) << "the pack leaves the world";
  EXPECT_EQ(frames_heard("PICK_UP", 0, taken_at), 0) << "nothing before the touch";
  EXPECT_GT(frames_heard("PICK_UP", taken_at), 3) << "the pick-up sound";
  EXPECT_EQ(frames_heard("HEALTH_DENY"), 0);

  // Healed to full, then onto the second pack, 6 back south, and standing on it for 4 s.
  health->hit_points.set(full);
  const size_t walk_from = frames_run();
  std::vector<audInstanceId> said;
  for (int n = 0; n < 60 * 8; ++n) {
    const vector3d p = hero->get_abs_position();
    if (p.z > -3.0f) put_hero(vector3d(0.0f, floor_y, std::fmax(p.z - pace, -3.0f)));
    frame(hero->get_abs_position());
    if (lines->instance != 0 && (said.empty() || said.back() != lines->instance)) said.push_back(lines->instance);
  }
  EXPECT_EQ(health->hit_points.value, full);
  EXPECT_EQ(second->get_count(), sample::health_count) << "refused";
  EXPECT_TRUE(second->is_visible());
  EXPECT_FALSE(second->test_raised(item::PICKUP));
  EXPECT_EQ(said.size(), 1u) << "one line while he stands on it";
  EXPECT_EQ(lines->line_name, "HEALTH_DENY");
  EXPECT_GT(frames_heard("HEALTH_DENY", walk_from), 3) << "heard";
  EXPECT_EQ(frames_heard("PICK_UP", walk_from), 0);
}

}  // namespace
}  // namespace zv
