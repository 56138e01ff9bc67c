// Fighting on the sample level, run headless at FRAME_LOCK 60 the way the program runs the level:
// IDLER_HALL, made a SLUGGER, walks up to the hero and punches him (its PUNCH
// clip of the walker's table raises ATTACK halfway); IDLER_EAST, as a brute, sets off an
// area blast that hurts the hero, spares IDLER_HALL (no enemy of the brute's) and knocks
// CRATE_EAST away and up; IDLER_EAST, as a brawler with a two-move combo file, chains JAB into
// CROSS on the hero, a small goal of the test pressing PUNCH. The damage component records every
// hit with its amount and kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "ai/actions/fight_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/actions/weapon_actions.h"
#include "ai/combos/combo_table.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/goals/retired_goals.h"
#include "core/files/chunk_file.h"
#include "entity/anim/anim_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_ai.h"
#include "hwl/tests/sample_level_fixture.h"
#include "tools/anmx/anmx_writer.h"
#include "tools/anmx/hero.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

// Opens with JAB on its melee partner and presses PUNCH every frame until the link to the next
// move is queued.
class brawler_test_goal : public ai_goal {
public:
  explicit brawler_test_goal(ai_component* ai) : ai_goal(ai) { type_name = packed_name("BRAWLER_TEST"); }
  ai_goal* clone(ai_component* new_owner) override { return new brawler_test_goal(new_owner); }
  float compute_priority(float) override { return priority = started && actions.empty() ? 0.0f : 1.0f; }
  float think(float dt) override {
    if (!started && owner->combos != nullptr) {
      started = true;
      attack = melee_attack_action::cache::acquire(this);
      attack->move = owner->combos->find_move(packed_name("JAB"));
      start_action(attack);
    } else if (!actions.empty() && !queued) {
      queued = attack->queue_combo(BUTTON_PUNCH, true) != nullptr;
    }
    return ai_goal::think(dt);
  }
  bool started = false;
  bool queued = false;
  melee_attack_action* attack = nullptr;
};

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
  ai_component& ai_of(const char* name) { return testing_support::ai_of(named(name), name); }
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
  // A clip of length seconds raising ATTACK at attack_at, written in the level's AI folder; its
  // name there.
  std::string attack_clip(const std::string& stem, float length, float attack_at) {
    tools::anmx_description d;
    d.length = length;
    d.add_root("");
    d.nodes[0].has_signals = true;
    d.nodes[0].signals.push_back({attack_at, 1u << entity::ATTACK});
    return own_file(stem, ".anml", tools::anmx_bytes(d));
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

TEST_F(SampleLevelFight, a_brawler_chains_jab_into_cross_and_both_land_in_order_with_their_damage) {
  ASSERT_NE(hero, nullptr);
  ai_component& brawler = ai_of("IDLER_EAST");
  entity& body = *brawler.owner;
  // The brawler sample: JAB (5) links into CROSS (8) on PUNCH between 0.2 s and 0.6 s.
  const std::string jab = attack_clip("jab", 0.5f, 0.25f);
  const std::string cross = attack_clip("cross", 0.6f, 0.3f);
  auto stem = [](const std::string& name) { return name.substr(name.rfind('\\') + 1); };
  const std::string combos = own_file("brawler", ".cmb",
                                      "M1sample\\ai\\\n"
                                      "MOVES:\n"
                                      "MOVE JAB\n  ANIM " + stem(jab) + "\n  DAMAGE 5\n  R_HAND\nchunkend\n"
                                      "MOVE CROSS\n  ANIM " + stem(cross) + "\n  DAMAGE 8\n  TARGET_ARC_DEG 90\nchunkend\n"
                                      "chunkend\n"
                                      "COMBOS:\n"
                                      "COMBO JAB TO CROSS\n  BUTTON PUNCH\n  BUTTON_BEGIN_TIME 0.2\n  BUTTON_END_TIME 0.6\n"
                                      "chunkend\n"
                                      "chunkend\n");
  // Combo files are found through the search folders of their extension, whatever the folder named.
  files->add_search_folder(packed_name(".CMB"), pooled_string("M1sample\\ai\\"));
  brawler.ensure_combo_table();
  brawler.combos->read(pooled_string((combos + ".cmb").c_str()), false);
  files->remove_search_folder(packed_name(".CMB"), pooled_string("M1sample\\ai\\"));
  ASSERT_EQ(brawler.combos->find_move(packed_name("CROSS")).damage, 8);
  auto* goal = new brawler_test_goal(&brawler);
  brawler.add_goal(goal);
  // The hero stands a unit in front of the brawler, just clear of its collision sphere, his origin
  // at his pelvis over the floor. Given the walker's bounding radius, the blows reach his capsule.
  move(*hero, body.get_abs_position() + body.get_abs_po()->get_z_facing() * 1.0f +
                  vector3d(0.0f, tools::hero::floor_offset, 0.0f));
  hero->set_radius(1.0f);
  brawler.melee_partner = hero;

  std::vector<std::pair<int, std::string>> blows;  // amount, the move in slot 7 when it landed
  int before = hero->damage.base()->hit_points.value;
  for (int frames = 0; frames < 60 * 4 && blows.size() < 3; ++frames) {
    frame();
    const int now = hero->damage.base()->hit_points.value;
    if (now < before) {
      entity_anim* playing = body.get_anim(weapon_anim_slot);
      blows.emplace_back(before - now, playing != nullptr ? playing->name.c_str() : "");
      EXPECT_EQ(last_hit(*hero).kind, DAMAGE_MELEE);
      EXPECT_EQ(last_hit(*hero).source.get(), &body);
    }
    before = now;
    if (goal->started && goal->actions.empty()) break;
  }
  EXPECT_TRUE(goal->queued) << "PUNCH came inside the link's window";
  ASSERT_EQ(blows.size(), 2u) << "one blow per move";
  EXPECT_EQ(blows[0].first, 5);
  EXPECT_EQ(blows[1].first, 8);
  // The moves' animations are held as packed names, in capitals.
  EXPECT_EQ(packed_name(blows[0].second.c_str()), packed_name((stem(jab) + ".anml").c_str()));
  EXPECT_EQ(packed_name(blows[1].second.c_str()), packed_name((stem(cross) + ".anml").c_str()));
  EXPECT_EQ(lost(*hero), 13);
  EXPECT_TRUE(goal->actions.empty()) << "the attack ends after CROSS";
}

}  // namespace
}  // namespace zv
