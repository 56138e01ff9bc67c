// Fighting on the sample level, run headless at FRAME_LOCK 60 the way the program runs the level:
// IDLER_HALL, made a SLUGGER, walks up to the capsule hero placeholder and punches him (its PUNCH
// clip of the walker's table raises ATTACK halfway); IDLER_EAST, as a brute, sets off an
// area blast that hurts the hero, spares IDLER_HALL (no enemy of the brute's) and knocks
// CRATE_EAST away and up. The damage component records every hit with its amount and kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "ai/actions/fight_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/goals/retired_goals.h"
#include "core/files/chunk_file.h"
#include "entity/anim/anim_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"

namespace zv {
namespace {

class SampleLevelFight : public testing_support::sample_level_test {
protected:
  SampleLevelFight() {
    forget_retired_goal_notices();
    hero = named("HERO");
    if (hero == nullptr) return;
    hero->create_ai_interface();
    hero_ai = static_cast<ai_component*>(hero->ai.base());
    hero_ai->set_flags(ai_interface::ACTIVE, true);
    hero_ai->set_team(0x8000u);           // GOOD_8, the hero's team
    hero_ai->set_enemy_teams(0x10000u);   // the idlers' NEUT_1
    create_damage_interface(*hero);
  }
  ~SampleLevelFight() override {
    for (const std::string& path : written) std::remove(path.c_str());
    forget_retired_goal_notices();
  }
  ai_component& ai_of(const char* name) {
    entity* e = named(name);
    EXPECT_NE(e, nullptr) << name;
    return *dynamic_cast<ai_component*>(e->ai.base());
  }
  // A file of this process's own in the level's AI folder, removed with the fixture.
  std::string own_file(const std::string& stem, const std::string& extension, const std::string& bytes) {
    const std::string name = stem + "_" + std::to_string(getpid());
    const std::string path = std::string(ZV_GAME_DIR) + "/data/M1sample/ai/" + name + extension;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    written.push_back(path);
    files->reset_level();
    return "M1sample\\ai\\" + name;
  }
  void read(ai_component& ai, const std::string& text) {
    const std::string name = own_file("fight_test", ".txt", text);
    chunk_file file;
    file.open(pooled_string((name + ".txt").c_str()), chunk_file::open_read | chunk_file::text_only);
    ai.read_ai_file(file);
  }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
  }
  void move(entity& e, const vector3d& p) {
    e.set_rel_position(p);
    e.compute_sector(world->get_terrain(), false);
  }
  int lost(entity& e) const { return e.damage.base()->hit_points.max - e.damage.base()->hit_points.value; }
  const damage_info& last_hit(entity& e) { return static_cast<damage_interface*>(e.damage.base())->last_hit; }

  testing_support::platform_double platform;
  entity* hero = nullptr;
  ai_component* hero_ai = nullptr;
  std::vector<std::string> written;
};

TEST_F(SampleLevelFight, a_slugger_closes_on_the_hero_and_punches_him) {
  ASSERT_NE(hero, nullptr);
  ai_component& slugger = ai_of("IDLER_HALL");
  entity& body = *slugger.owner;
  read(slugger, "goals: slugger: chunkend chunkend chunkend");
  move(*hero, body.get_abs_position() + vector3d(0.0f, 0.0f, 4.0f));
  slugger.desired_threat = hero;
  int punches = 0, frames = 0;
  int before = hero->damage.base()->hit_points.value;
  for (; frames < 60 * 8 && punches < 2; ++frames) {
    frame();
    const int now = hero->damage.base()->hit_points.value;
    if (now < before) {
      ++punches;
      EXPECT_EQ(before - now, 3) << "the walker's PUNCH deals 3";
      EXPECT_EQ(last_hit(*hero).kind, DAMAGE_MELEE);
      EXPECT_EQ(last_hit(*hero).source.get(), &body);
      const float d2 = (hero->get_abs_position() - body.get_abs_position()).length2();
      EXPECT_LE(d2, 4.0f + 1e-3f) << "within 2 m";
    }
    before = now;
  }
  EXPECT_EQ(punches, 2) << "two punches within 8 s";
  ASSERT_NE(slugger.current_goal, nullptr);
  EXPECT_EQ(slugger.current_goal->type_name, packed_name("SLUGGER"));
}

TEST_F(SampleLevelFight, a_brutes_area_blast_hurts_the_hero_spares_a_friend_and_knocks_the_crate_away) {
  ASSERT_NE(hero, nullptr);
  entity& brute = *ai_of("IDLER_EAST").owner;
  entity& friend_ = *ai_of("IDLER_HALL").owner;
  entity* crate = named("CRATE_EAST");
  ASSERT_NE(crate, nullptr);
  create_damage_interface(friend_);
  run_frames(180);  // the crate settles on the floor
  const vector3d crate_at = crate->get_abs_position();
  const vector3d centre = crate_at + vector3d(-1.0f, 0.5f, 0.0f);
  move(*hero, centre + vector3d(0.0f, 0.0f, 1.5f));
  move(friend_, centre + vector3d(0.0f, 0.0f, -1.5f));
  const int crate_hp = crate->damage.base()->hit_points.value;
  ai_area_blast(&brute, 20, centre, 4.0f, 10.0f);
  EXPECT_EQ(lost(*hero), 20);
  EXPECT_EQ(last_hit(*hero).kind, DAMAGE_HEAVY);
  EXPECT_EQ(last_hit(*hero).source.get(), hero) << "the victim named as its own source";
  EXPECT_EQ(lost(friend_), 0);
  float highest = crate_at.y;
  for (int n = 0; n < 20; ++n) {
    frame();
    highest = std::max(highest, crate->get_abs_position().y);
  }
  EXPECT_GT(crate->get_abs_position().x, crate_at.x + 0.3f) << "away from the blast";
  EXPECT_GT(highest, crate_at.y + 0.5f) << "and up";
  EXPECT_EQ(crate->damage.base()->hit_points.value, crate_hp) << "objects are pushed, not hurt";
}

}  // namespace
}  // namespace zv
