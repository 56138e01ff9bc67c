// The skornel's hangar in the sample level's movement yard, run headless at FRAME_LOCK 60 the way
// the program runs the level, with the item kinds installed. The test sets out the hangar's
// markers (SKORNEL_PREP_000 high over its floor, SKORNEL_LAND_000 over the landing pad, the floor
// within reach below it, SKORNEL_FACE_000 off to its west side), places the hero in it (hurtable) and
// posts the skornel (tools/anmx/skornel_figure.h: the walker's figure, a winged flier by its AI
// file, carrying its feather missiles) with the circle or the circle-2x fight. A level script of the
// hangar's (M1sample\skornel_hangar.sx, assembled from data/M1sample/skornel_hangar.sc at build
// time) is the one the game's hooks call for the test's life: each of the skornel's four hooks
// counts its calls, and its callbacks count the boss signals. In flight it rams the hero and fires
// feather volleys; the test's hits strip its suit's armour, and it flies to the landing pad, lands,
// shields itself, raises AI_BOSS_SIGNAL_2 and then AI_BOSS_SIGNAL_1 and takes off with its armour
// full. A hangar without its preparation marker, or whose landing marker has no floor within reach,
// ends the circle-2x fight in the fatal report. Steady blows beat either fight: DEATH takes over
// and the hangar's script hears of it.
// After the unload no AI is left and every action pool is back to its count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai/actions/pool_prefill.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/locomotion/winged_locomotion.h"
#include "bosses/skornel/install_skornel_goals.h"
#include "bosses/skornel/skornel_actions.h"
#include "bosses/skornel/skornel_circle2x_goal.h"
#include "bosses/skornel/skornel_goals.h"
#include "core/base/error_report.h"
#include "core/math/po.h"
#include "core/testing/report_capture.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "hero/goal/damage_info.h"
#include "hero/goal/level_hook.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/posted_notes.h"
#include "hwl/tests/sample_level_blows.h"
#include "hwl/tests/sample_level_cast.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_hits.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_items.h"
#include "hwl/tests/side_script.h"
#include "items/carried_item.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "tools/anmx/hero.h"
#include "tools/anmx/skornel_figure.h"

namespace zv {
namespace {

using testing_support::hit_seen;

// The hangar script's static words.
constexpr int dive_begins = 0, dive_ends = 4, shield_begins = 8, shield_ends = 12, signal_1s = 16, signal_2s = 20,
              signal_1s_at_signal_2 = 24, skornel_deaths = 28;

// The hangar's floor in the yard (away from its blocks), its markers and where the fight starts.
const vector3d hangar(-36.0f, 0.0f, -17.0f);
const vector3d prep_at = hangar + vector3d(6.0f, 8.0f, -4.0f);
const vector3d land_at = hangar + vector3d(0.0f, 2.0f, 0.0f);
const vector3d face_at = hangar + vector3d(-8.0f, 3.0f, 0.0f);
const vector3d skornel_start = hangar + vector3d(0.0f, 6.0f, -6.0f);
const vector3d hero_at = hangar + vector3d(0.0f, 0.0f, 9.0f);

constexpr int suit = 100;

const tools::skornel_figure::sound& sound_of(const char* group) {
  for (const tools::skornel_figure::sound& s : tools::skornel_figure::sounds) {
    if (std::strcmp(s.group, group) == 0) return s;
  }
  return tools::skornel_figure::sounds[0];
}

// The hangar's sound definitions (the game's and the skornel's), read before the level loads.
struct hangar_sounds {
  hangar_sounds() { audLoadSoundFile(tools::skornel_figure::sound_definitions, AUD_LANGUAGE_KEEP); }
};

std::vector<std::string>& notes() { return testing_support::posted_notes::kept(); }

class SampleLevelSkornel : private testing_support::installed_items,
                           private testing_support::loopback_sound,
                           private hangar_sounds,
                           public testing_support::sample_level_test {
protected:
  SampleLevelSkornel() {
    install_skornel_goals();
    hero = testing_support::ready_hero(named("HERO"), hero_at, world->get_terrain(), &hits);
    if (hero == nullptr) return;
  }
  ~SampleLevelSkornel() override {
    restore_script();
  }

  void put(entity* e, const vector3d& p) { testing_support::put_entity(*e, p, world->get_terrain()); }
  // The hangar's markers (the preparation marker only when asked, the landing marker where asked),
  // the skornel with that AI file
  // (its suit's armour full) and the hangar's script, which watches it.
  bool build_hangar(const char* ai_file, bool with_prep = true, const vector3d& land = land_at) {
    level_terrain* rooms = world->get_terrain();
    if (with_prep) testing_support::place_from_file("marker", "SKORNEL_PREP_000", prep_at, rooms);
    testing_support::place_from_file("marker", "SKORNEL_LAND_000", land, rooms);
    testing_support::place_from_file("marker", "SKORNEL_FACE_000", face_at, rooms);
    entity* e = testing_support::make_entity("skornel", "SKORNEL", skornel_start);
    if (e == nullptr) return false;
    e->compute_sector(rooms, false);
    // A walking figure: its walking physics (the step and the floor under it) is off, so that only
    // its flight moves it.
    if (physical_interface* p = get_physical_interface(*e)) {
      p->flags &= ~(physical_interface::ENABLED | physical_interface::FLOOR_FOLLOWING);
    }
    damage_interface& d = testing_support::give_hit_points(*e, 1000);
    d.armor_points.set_max(suit);
    d.armor_points.set(suit);
    skornel = &testing_support::activate_ai(*e, ai_file);
    skornel->desired_threat = entity_handle(hero);
    feathers = e->find_handheld_by_id(pooled_string(feather_missile_id));
    // The hangar's script, after the entities it names.
    if (!hooks.install("M1sample\\skornel_hangar.sx", "_skornel_hangar", frame_step(), 0)) return false;
    object = hooks.object;
    if (call_level_hook("watch()", {}) == nullptr) return false;
    hooks.scene.run(frame_step(), false);
    return true;
  }
  // The level's own script is the hooks' again.
  void restore_script() { hooks.release(); }
  // Frames of the world, of the hangar's script and of the sound layer heard at the skornel: the
  // loopback device renders the frame's samples, and the loudest frame of each ram sound is kept.
  void frames(int n, const std::function<bool()>& until = nullptr) {
    for (int i = 0; i < n; ++i) {
      world->frame_advance(frame_step());
      hooks.scene.run(frame_step(), false);
      platform_advance_game_clock(frame_step());
      if (skornel != nullptr) audSetListenerPosition(skornel->owner->get_abs_position());
      audFrameAdvance(frame_step());
      std::vector<float> heard(static_cast<size_t>(heard_rate / 60));
      layer.render(heard.data(), static_cast<int>(heard.size()));
      scream_heard = std::fmax(scream_heard, testing_support::tone_level(heard, sound_of("RAM_SCREAM").hz, heard_rate));
      ram_hit_heard = std::fmax(ram_hit_heard, testing_support::tone_level(heard, sound_of("RAM_HIT").hz, heard_rate));
      if (until && until()) return;
    }
  }
  int word(int offset) const { return static_cast<int>(hooks.word(offset)); }
  damage_interface& suit_of() const { return *static_cast<damage_interface*>(skornel->owner->damage.base()); }
  // The test's hits, until the suit's armour is gone.
  void strip_armour() {
    for (int i = 0; i < 10 && suit_of().armor_points.value > 0; ++i) {
      suit_of().apply_damage(hero, 25, DAMAGE_MELEE, skornel->owner->get_abs_position(), vector3d(0.0f, 0.0f, 1.0f), 0,
                             packed_name(), vector3d(0.0f, 0.0f, 0.0f));
      frames(1);
    }
  }
  int feathers_fired() const {
    auto* item = as_carried_item(feathers);
    return item != nullptr ? tools::skornel_figure::feather_count - item->get_count() : 0;
  }
  // The hero's hits of that amount from the skornel (rams and feather blasts are both heavy).
  int hero_hits(int amount) const { return testing_support::count_hits(hits, "SKORNEL", DAMAGE_HEAVY, amount); }
  static bool posted(const char* text) {
    for (const std::string& n : notes()) {
      if (n == text) return true;
    }
    return false;
  }
  template <class A>
  A* running_action() const {
    return testing_support::running_action_of<A>(*skornel);
  }
  float horizontal_gap(const vector3d& p) const {
    const vector3d d = skornel->owner->get_abs_position() - p;
    return std::hypot(d.x, d.z);
  }

  entity* hero = nullptr;
  ai_component* skornel = nullptr;
  entity* feathers = nullptr;
  std::vector<hit_seen> hits;
  float scream_heard = 0.0f, ram_hit_heard = 0.0f;
  testing_support::side_script hooks;
  script_object* object = nullptr;
  testing_support::platform_double platform;

private:
  // Last, so that it is the first to go after the fixture's own end.
  testing_support::posted_notes posted_notes_;
};

TEST_F(SampleLevelSkornel, in_its_circle_fight_it_rams_and_fires_then_without_armour_lands_shields_and_takes_off) {
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(build_hangar("M1sample\\ai\\skornel_circle"));
  auto* goal = dynamic_cast<skornel_circle_goal*>(skornel->find_goal(packed_name("SKORNEL_CIRCLE")));
  ASSERT_NE(goal, nullptr) << "the real goal from the AI file";
  ASSERT_EQ(skornel->get_locomotion_kind(), locomotion::WINGED);
  ASSERT_NE(feathers, nullptr);
  // In flight: rams and volleys every attack delay, by the height gap and the file's ram share.
  frames(60 * 30, [&] {
    return word(dive_ends) >= 1 && feathers_fired() >= 6 && hero_hits(tools::skornel_figure::feather_damage) >= 1 &&
           goal->actions.empty();
  });
  EXPECT_GE(word(dive_begins), 1) << "it rammed";
  EXPECT_EQ(word(dive_ends), word(dive_begins)) << "each ram ended";
  EXPECT_GE(feathers_fired(), 6) << "a volley of six left its fingers";
  EXPECT_EQ(feathers_fired() % 2, 0) << "volleys of six, fired in pairs";
  EXPECT_GE(hero_hits(skornel_dive_bomb_action::ram_damage), 1) << "the ram hit the hero";
  EXPECT_GE(hero_hits(tools::skornel_figure::feather_damage), 1) << "and a feather's blast";
  EXPECT_GT(scream_heard, 0.05f) << "the ram's scream heard";
  EXPECT_GT(ram_hit_heard, 0.05f) << "and its hit";
  // The test's hits strip the suit; it flies to the preparation marker, then the landing pad.
  frames(60 * 5, [&] { return running_action<skornel_dive_bomb_action>() == nullptr &&
                              running_action<skornel_feather_action>() == nullptr; });
  strip_armour();
  ASSERT_LT(suit_of().armor_points.value, 1);
  frames(60 * 40, [&] { return goal->landed || goal->shield_pending || goal->shielding; });
  ASSERT_TRUE(goal->landed || goal->shield_pending || goal->shielding) << "it landed";
  // Settled on the point the floor under the landing marker gives, 2.055 along its normal.
  EXPECT_LT(horizontal_gap(land_at), 0.5f);
  EXPECT_NEAR(skornel->owner->get_abs_position().y, hangar.y + 2.055f, 0.5f);
  frames(60 * 20, [&] { return goal->taking_off; });
  ASSERT_TRUE(goal->taking_off) << "the shield ended";
  // Shielded, it turned to the hangar's face marker.
  const vector3d facing = skornel->owner->get_abs_po()->get_z_facing();
  vector3d toward = face_at - skornel->owner->get_abs_position();
  toward.y = 0.0f;
  toward.normalize();
  EXPECT_GT(facing.x * toward.x + facing.z * toward.z, 0.9f);
  EXPECT_EQ(word(shield_begins), 1);
  EXPECT_EQ(word(shield_ends), 1);
  EXPECT_EQ(suit_of().armor_points.value, suit) << "the take-off refills the suit";
  EXPECT_EQ(word(signal_2s), 1);
  EXPECT_GE(word(signal_1s_at_signal_2), 1) << "AI_BOSS_SIGNAL_1 as the shield began";
  EXPECT_GT(word(signal_1s), word(signal_1s_at_signal_2)) << "and again after AI_BOSS_SIGNAL_2, at the take-off";
  frames(60 * 10, [&] { return !goal->taking_off; });
  EXPECT_FALSE(goal->taking_off) << "back in flight";
  EXPECT_EQ(skornel->flags & skornel_circle_goal::flight_flags, skornel_circle_goal::flight_flags);
}

TEST_F(SampleLevelSkornel, in_its_circle2x_fight_it_goes_by_the_preparation_marker_to_land_shields_and_jets_off) {
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(build_hangar("M1sample\\ai\\skornel_circle2x"));
  auto* goal = dynamic_cast<skornel_circle2x_goal*>(skornel->find_goal(packed_name("SKORNEL_CIRCLE2X")));
  ASSERT_NE(goal, nullptr) << "the real goal from the AI file";
  frames(1);
  ASSERT_TRUE(goal->active);
  // The hangar's markers, collected as the fight began.
  ASSERT_EQ(goal->prep_markers.size(), 1u);
  ASSERT_EQ(goal->land_markers.size(), 1u);
  ASSERT_NE(goal->wings, nullptr) << "its winged locomotion takes the speed modifiers";
  frames(60 * 40, [&] { return word(dive_ends) >= 1 && feathers_fired() >= 6; });
  EXPECT_GE(word(dive_begins), 1) << "it rammed";
  EXPECT_GE(feathers_fired(), 6) << "and fired a volley";
  ASSERT_EQ(goal->stage, skornel_circle2x_goal::FLIGHT);
  frames(60 * 5, [&] { return goal->actions.empty(); });
  const int hit_points = suit_of().hit_points.value;
  strip_armour();
  ASSERT_LT(suit_of().armor_points.value, 1);
  EXPECT_EQ(suit_of().hit_points.value, hit_points) << "in flight the suit alone takes the hits";
  frames(60 * 40, [&] { return goal->stage == skornel_circle2x_goal::LANDED; });
  ASSERT_EQ(goal->stage, skornel_circle2x_goal::LANDED) << "it landed";
  EXPECT_TRUE(posted("Go to prep"));
  EXPECT_TRUE(posted("Go to land"));
  // On the floor under the landing marker, 0.9 along its normal.
  EXPECT_LT(horizontal_gap(land_at), 0.5f);
  EXPECT_NEAR(skornel->owner->get_abs_position().y, hangar.y + 0.9f, 0.5f);
  frames(60 * 20, [&] { return goal->stage == skornel_circle2x_goal::TAKING_OFF; });
  ASSERT_EQ(goal->stage, skornel_circle2x_goal::TAKING_OFF) << "the shield ended";
  EXPECT_TRUE(posted("begin shield"));
  EXPECT_TRUE(posted("takeoff"));
  EXPECT_EQ(word(shield_begins), 1);
  EXPECT_EQ(word(shield_ends), 1);
  EXPECT_EQ(word(signal_2s), 1);
  EXPECT_GE(word(signal_1s_at_signal_2), 1);
  EXPECT_GT(word(signal_1s), word(signal_1s_at_signal_2)) << "AI_BOSS_SIGNAL_1 after AI_BOSS_SIGNAL_2";
  const int rams_before_jet = word(dive_begins);
  frames(60 * 15, [&] { return goal->stage == skornel_circle2x_goal::FLIGHT; });
  ASSERT_EQ(goal->stage, skornel_circle2x_goal::FLIGHT) << "back in flight";
  EXPECT_TRUE(posted("jet"));
  EXPECT_TRUE(posted("resume normal"));
  EXPECT_EQ(word(dive_begins), rams_before_jet + 1) << "the take-off's jet is a dive past the preparation marker";
  EXPECT_GE(suit_of().armor_points.value, suit * 55 / 100) << "the shield gave the suit back";
}

// A hangar that lacks a point the circle-2x fight needs once the suit is gone.
struct bad_hangar {
  const char* name;
  bool prep;
  vector3d land;
  const char* report;
};
const bad_hangar bad_hangars[] = {
    {"no_preparation_marker", false, land_at, "No valid prep points for Skornel!"},
    {"no_floor_within_reach_of_the_landing_marker", true, hangar + vector3d(0.0f, 15.0f, 0.0f),
     "No valid land points for Skornel!"},
};

class SampleLevelSkornelBadHangar : public SampleLevelSkornel, public ::testing::WithParamInterface<bad_hangar> {};

TEST_P(SampleLevelSkornelBadHangar, ends_the_circle2x_fight_in_the_fatal_report_once_the_suit_is_gone) {
  const bad_hangar& row = GetParam();
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(build_hangar("M1sample\\ai\\skornel_circle2x", row.prep, row.land));
  test_support::report_capture reports;
  std::string report;
  try {
    frames(60 * 2);
    strip_armour();
    frames(60 * 30);
  } catch (const fatal_trap&) {
    report = test_support::report_capture::debug_output;
  }
  EXPECT_NE(report.find(row.report), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Hangars, SampleLevelSkornelBadHangar, ::testing::ValuesIn(bad_hangars),
                         [](const ::testing::TestParamInfo<bad_hangar>& row) { return std::string(row.param.name); });

// Each circle fight, beaten by steady blows: the blows strip the suit in flight and reach the hit
// points while it shields, until the skornel dies, DEATH takes over and the hangar's script hears
// of it.
struct circle_fight {
  const char* name;
  const char* ai_file;
  const char* goal;
};
const circle_fight circle_fights[] = {
    {"circle", "M1sample\\ai\\skornel_circle", "SKORNEL_CIRCLE"},
    {"circle2x", "M1sample\\ai\\skornel_circle2x", "SKORNEL_CIRCLE2X"},
};

class SampleLevelSkornelBeaten : public SampleLevelSkornel, public ::testing::WithParamInterface<circle_fight> {};

TEST_P(SampleLevelSkornelBeaten, steady_blows_end_the_fight_and_death_takes_over_and_the_hangar_hears_of_it) {
  const circle_fight& row = GetParam();
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(build_hangar(row.ai_file));
  ASSERT_NE(skornel->find_goal(packed_name(row.goal)), nullptr);
  const int took = testing_support::beat_until_dead(*skornel, hero, [&](int n) { frames(n); });
  EXPECT_GT(took, 0) << "DEATH took over within 3 minutes";
  EXPECT_GE(word(shield_begins), 1) << "it was beaten through its shield";
  EXPECT_EQ(word(skornel_deaths), 1) << "the hangar's script heard of its death once";
}

INSTANTIATE_TEST_SUITE_P(Fights, SampleLevelSkornelBeaten, ::testing::ValuesIn(circle_fights),
                         [](const ::testing::TestParamInfo<circle_fight>& row) { return std::string(row.param.name); });

TEST_F(SampleLevelSkornel, after_the_unload_no_skornel_is_left_and_the_pools_are_back_to_their_counts) {
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(build_hangar("M1sample\\ai\\skornel_circle2x"));
  frames(60 * 8, [&] { return running_action<skornel_feather_action>() != nullptr ||
                              running_action<skornel_dive_bomb_action>() != nullptr; });
  restore_script();
  skornel = nullptr;
  testing_support::expect_unload_leaves_no_ai(world);
}

}  // namespace
}  // namespace zv
