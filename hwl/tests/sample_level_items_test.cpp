// The sample level's items, run headless at FRAME_LOCK 60 the way the program runs the level, with
// the item kinds and effects installed and the sound layer on its loopback device. The hurt hero,
// moved at a walking pace by the test, walks onto a health pack in the hall: he heals, the pack
// raises its pick-up signal once, its pick-up sound is heard and it leaves the world; at full
// health a second pack is refused with one HEALTH_DENY line. A WALKER gunner with the AI's gun
// actions and a drill goal of the test fires the sample rifle three times, twice into a bystander
// (damage and body-hit effects) and once into the wall behind (a ricochet from the cache); its
// fourth pull plays "EMPTY", then it reloads ("RELOAD"). A carried item is in none of the world's
// lists, so the test ages the gunner's rifle after each world frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ai/actions/weapon_actions.h"
#include "ai/voice/voice.h"
#include "core/files/chunk_file.h"
#include "entity/damage/damage_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_ai.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_items.h"
#include "items/guns/gun.h"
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

  // A frame of the world, then of the sound layer heard at `ear`: the level of each item sound's
  // tone in the frame's samples is kept.
  void frame(const vector3d& ear) {
    world->frame_advance(frame_step());
    platform.advance_seconds(frame_step());
    // A carried item is in none of the world's lists: its holder's test ages it.
    if (held != nullptr) held->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
    audSetListenerPosition(ear);
    audFrameAdvance(frame_step());
    std::vector<float> samples(static_cast<size_t>(heard_rate / 60));
    layer.render(samples.data(), static_cast<int>(samples.size()));
    for (const tools::item_sound& s : tools::sample_item_sounds) {
      heard[s.group].push_back(testing_support::tone_level(samples, s.hz, heard_rate));
    }
  }
  // The frames since `from` in which the group's tone was heard.
  int frames_heard(const char* group, size_t from = 0, size_t to = SIZE_MAX) {
    int n = 0;
    const std::vector<float>& levels = heard[group];
    for (size_t i = from; i < levels.size() && i < to; ++i) n += levels[i] > 0.02f ? 1 : 0;
    return n;
  }
  size_t frames_run() { return heard["PICK_UP"].size(); }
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
  entity* held = nullptr;
  std::map<std::string, std::vector<float>> heard;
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

  // Healed to full, then onto the second pack, 6 back south; standing on it for 3 s.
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

// The cached effects of the record showing now.
int showing(const effect_info& info) {
  int n = 0;
  if (info.cache == nullptr) return 0;
  for (const effect_cache_entry& e : info.cache->entries) n += e.time_left > 0.0f ? 1 : 0;
  return n;
}

TEST_F(SampleLevelItems, the_gunner_fires_the_rifle_twice_into_a_bystander_once_into_the_wall_then_clicks_and_reloads) {
  ASSERT_NE(hero, nullptr);
  put_hero({3.0f, hero->get_abs_position().y, 0.0f});  // out of the line of fire
  ai_component* gunner = testing_support::post_gunner("GUNNER", {-1.0f, 0.0f, -2.5f});
  ASSERT_NE(gunner, nullptr);
  entity& body = *gunner->owner;
  entity* target = testing_support::place_from_file("civilian", "BYSTANDER", {-1.0f, 0.0f, 2.5f}, world->get_terrain());
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->damage.base(), nullptr);
  auto* rifle = dynamic_cast<gun*>(testing_support::place_from_file(sample::rifle, "GUNNER_RIFLE", body.get_abs_position(),
                                                                    world->get_terrain()));
  ASSERT_NE(rifle, nullptr);
  ASSERT_EQ(rifle->ammo_per_clip, sample::rifle_clip);
  body.add_item(rifle);
  held = rifle;
  // More than the WALKER's 25, so that the first hit leaves him standing for the second.
  target->damage.base()->hit_points.set_max(100);
  target->damage.base()->hit_points.set(100);
  const int hit_points = target->damage.base()->hit_points.value;
  // The bystander's chest, and the hall's north wall beside him.
  const vector3d chest = target->get_abs_position() + vector3d(0.0f, 1.2f, 0.0f);
  const vector3d wall(-2.6f, 1.2f, 6.0f);
  const auto fire_at = [&](const vector3d& at, int rounds) {
    return [&, at, rounds](ai_component& ai) -> ai_action* {
      ai.face_point(at, 10.0f);
      rifle->set_target_info(nullptr, at, vector3d(0.0f, 0.0f, 0.0f));
      auto* a = gun_fire_action::cache::acquire(ai.goals.back());
      a->init_rounds(rifle, rounds, nullptr);
      return a;
    };
  };
  auto* goal = new testing_support::item_drill_goal(gunner, {
      [&](ai_component& ai) -> ai_action* {
        auto* a = draw_weapon_action::cache::acquire(ai.goals.back());
        a->set_item(rifle);
        return a;
      },
      fire_at(chest, 2),
      fire_at(wall, 1),
      [&](ai_component& ai) -> ai_action* {
        auto* a = gun_fire_action::cache::acquire(ai.goals.back());
        a->init_timed(rifle, 2.0f, nullptr);
        return a;
      },
      [&](ai_component& ai) -> ai_action* {
        auto* a = reload_action::cache::acquire(ai.goals.back());
        a->set_gun(rifle);
        return a;
      },
  });
  gunner->goals.push_back(goal);

  // What each frame brought: the bystander's hit points, the showing body hits and ricochets.
  std::vector<int> damage_steps;
  int last_hp = hit_points, most_bodyhits = 0, most_ricochets = 0, shots = 0, last_rounds = rifle->rounds_left;
  size_t empty_from = SIZE_MAX, reload_from = SIZE_MAX;
  for (int n = 0; n < 60 * 12 && !goal->finished(); ++n) {
    frame(body.get_abs_position());
    const int hp = target->damage.base()->hit_points.value;
    if (hp != last_hp) damage_steps.push_back(last_hp - hp);
    last_hp = hp;
    if (rifle->rounds_left < last_rounds) shots += last_rounds - rifle->rounds_left;
    last_rounds = rifle->rounds_left;
    most_bodyhits = std::max(most_bodyhits, showing(rifle->bodyhit));
    most_ricochets = std::max(most_ricochets, showing(rifle->ricochet));
    if (empty_from == SIZE_MAX && rifle->clicked_empty) empty_from = frames_run() - 1;
    if (reload_from == SIZE_MAX && empty_from != SIZE_MAX && !rifle->clicked_empty) reload_from = frames_run() - 1;
  }
  ASSERT_TRUE(goal->finished());
  EXPECT_EQ(shots, 3);
  EXPECT_EQ(damage_steps, (std::vector<int>{sample::rifle_damage, sample::rifle_damage})) << "two hits";
  EXPECT_EQ(target->damage.get()->last_hit.source.get(), &body) << "credited to the rifle's holder";
  EXPECT_EQ(target->damage.get()->last_hit.carrier.get(), rifle);
  EXPECT_EQ(most_bodyhits, 2) << "a body hit for each";
  EXPECT_EQ(most_ricochets, 1) << "one shot struck the wall";
  ASSERT_NE(empty_from, SIZE_MAX) << "the fourth pull found the clip empty";
  EXPECT_EQ(frames_heard("EMPTY", 0, empty_from), 0);
  EXPECT_GT(frames_heard("EMPTY", empty_from), 0) << "\"EMPTY\"";
  ASSERT_NE(reload_from, SIZE_MAX) << "reloaded";
  EXPECT_EQ(frames_heard("RELOAD", 0, reload_from), 0);
  EXPECT_GT(frames_heard("RELOAD", reload_from), 0) << "\"RELOAD\"";
  EXPECT_EQ(rifle->rounds_left, sample::rifle_clip);
  EXPECT_GT(frames_heard("FIRE"), 0) << "the muzzle flash's sound";
}

}  // namespace
}  // namespace zv
