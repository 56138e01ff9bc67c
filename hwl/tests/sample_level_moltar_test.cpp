// The moltar's pit room on the sample level, run headless at FRAME_LOCK 60 the way the program runs
// the level, with the item kinds installed and the sound layer on its loopback device. The test
// builds the room in the movement yard's open north-west quarter: the pit's mark THROW_PIT_TARGET
// on the floor west of the fight, the jump pairs MOLTAR_JUMP_A_000/001 (where a jump lands) and
// MOLTAR_JUMP_B_000/001 (where it takes off), and the moltar (a WALKER of its own table and clips,
// tools/anmx/moltar_walker.h) with the room's AI file (M1sample\ai\moltar_pit: its melee and rifle
// goals and its machete); the test hands it the rifle and the throwing knives where a run needs
// them. The hero stands where the test puts him, hurtable, and is made a body that can be grappled
// and thrown. The room's level script (M1sample\moltar_pit.sx, assembled from
// data/M1sample/moltar_pit.sc) stands in for the level's own and counts the moltar's five hooks.
// The runs: the fight on foot (blows, the potion and its berserk spell, the spin, the knife fan,
// the dodged heavy hits and the pit throw); the rifle phase (single rounds, long jumps between the
// pairs, the rifle broken at 85 % of its hit points; without jump points a leap away from the
// hero); the try-out stand; steady blows that beat it until DEATH takes over and the room's script
// hears of it; unequal jump pairs, which are bad level data; and the unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ai/actions/grapple_actions.h"
#include "ai/actions/pool_prefill.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_reader.h"
#include "ai/links/grapple_link.h"
#include "ai/voice/voice.h"
#include "bosses/moltar/install_moltar_goals.h"
#include "bosses/moltar/moltar_actions.h"
#include "bosses/moltar/moltar_goals.h"
#include "core/base/error_report.h"
#include "core/math/po.h"
#include "core/testing/report_capture.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hero/goal/damage_info.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/sound/aud_api.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_ai.h"
#include "hwl/tests/sample_level_blows.h"
#include "hwl/tests/sample_level_cast.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/sample_level_hits.h"
#include "hwl/tests/sample_level_items.h"
#include "hwl/tests/side_script.h"
#include "items/carried_item.h"
#include "items/guns/gun.h"
#include "items/thrown/thrown_item.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "tools/anmx/hero.h"
#include "tools/anmx/moltar_walker.h"
#include "tools/entity/sample_items.h"
#include "tools/wave/sample_engine_sounds.h"

namespace zv {
namespace {

using testing_support::goal_of;
using testing_support::hit_seen;

// The level script's counters, by static word / 4.
enum hook : int { BEGIN_BERSERK, END_BERSERK, SPIN_BEGIN, SPIN_END, BREAK_RIFLE, HOOK_COUNT };

// The room: the moltar starts at its middle, the pit's mark 8 units west on the same floor.
const vector3d moltar_start(-56.0f, 0.0f, 20.0f);
const vector3d pit(-64.0f, 0.0f, 20.0f);
struct jump_point {
  const char* name;
  vector3d at;
};
// Two pairs across the room: pair 0 leaps west along its north side, pair 1 east along its south.
const jump_point jump_points[] = {
    {"MOLTAR_JUMP_A_000", {-62.0f, 0.0f, 26.0f}},
    {"MOLTAR_JUMP_B_000", {-50.0f, 0.0f, 26.0f}},
    {"MOLTAR_JUMP_A_001", {-50.0f, 0.0f, 14.0f}},
    {"MOLTAR_JUMP_B_001", {-62.0f, 0.0f, 14.0f}},
};
// The rounds the test's rifle holds: enough for the whole phase (the sample rifle's clip is 3).
constexpr int rifle_rounds = 40;

float flat_distance(const vector3d& a, const vector3d& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class SampleLevelMoltar : private testing_support::loopback_sound,
                          private testing_support::installed_items,
                          public testing_support::sample_level_test {
protected:
  SampleLevelMoltar() {
    install_moltar_goals();
    hero = testing_support::ready_hero(named("HERO"), moltar_start + vector3d(3.0f, 0.0f, 0.0f), world->get_terrain(),
                                       &hits);
    if (hero == nullptr) return;
    // A body the moltar can lift: a grapple name its AI file gives a hold for, the goal that holds
    // him still while he is carried, and the thrown body's flight and lying (his own goal has no
    // answer to a throw).
    hero_ai = static_cast<ai_component*>(hero->ai.base());
    testing_support::read_ai_text(*files, *hero_ai, "moltar_hero_",
                                  "grapple:\n  name HERO\nchunkend\n"
                                  "goals:\n  grapple: chunkend\n  exploded: chunkend\n"
                                  "  prone: prone_time 1 chunkend\nchunkend\nchunkend\n");
    if (!hooks.install("M1sample\\moltar_pit.sx", "_moltar_pit", frame_step(), 4 * HOOK_COUNT + 4)) return;
    object = hooks.object;
  }

  void put_hero(const vector3d& p) { testing_support::stand_hero(*hero, p, world->get_terrain()); }
  entity* marker(const char* name, const vector3d& p) {
    return testing_support::place_from_file("marker", name, p, world->get_terrain());
  }
  // The pit's mark and the jump points but the one left out ("ALL": every one); false when one is
  // missing.
  bool build_room(const char* left_out = nullptr) {
    if (marker("THROW_PIT_TARGET", pit) == nullptr) return false;
    for (const jump_point& p : jump_points) {
      if (left_out != nullptr && (std::strcmp(left_out, p.name) == 0 || std::strcmp(left_out, "ALL") == 0)) continue;
      if (marker(p.name, p.at) == nullptr) return false;
    }
    return true;
  }
  // The moltar at p with that room's AI file, after the hero.
  ai_component* post_moltar(const vector3d& p = moltar_start, const char* ai_file = "M1sample\\ai\\moltar_pit") {
    ai_component* ai =
        testing_support::post_character(tools::moltar_walker::entity_name, "MOLTAR", p, ai_file, world->get_terrain());
    if (ai == nullptr) return nullptr;
    ai->desired_threat = entity_handle(hero);
    moltar = ai->owner;
    return ai;
  }
  // The room built and the moltar posted in it at its start with that AI file, its goal of type G
  // found; the test fails where one is missing.
  template <class G>
  void set_up_moltar(ai_component*& ai, G*& goal, const char* ai_file = "M1sample\\ai\\moltar_pit") {
    ASSERT_TRUE(build_room());
    ai = post_moltar(moltar_start, ai_file);
    ASSERT_NE(ai, nullptr);
    goal = goal_of<G>(*ai);
    ASSERT_NE(goal, nullptr);
  }
  // The sample rifle in the moltar's hands under the id its rifle goal asks for.
  gun* give_rifle() {
    entity* item = testing_support::place_from_file(tools::sample_items::rifle, "MOLTAR_RIFLE",
                                                    moltar->get_abs_position(), world->get_terrain());
    auto* g = dynamic_cast<gun*>(item);
    if (g == nullptr) return nullptr;
    g->item_id = pooled_string(moltar::rifle_id);
    g->ammo_per_clip = rifle_rounds;
    g->rounds_left = rifle_rounds;
    moltar->add_item(g);
    return g;
  }
  // Throwing knives in the moltar's hands under the id its melee goal asks for (before its first
  // activation, which looks for them).
  entity* give_knives() {
    entity* item = testing_support::place_from_file(tools::moltar_walker::knife, "MOLTAR_KNIVES",
                                                    moltar->get_abs_position(), world->get_terrain());
    carried_item* c = as_carried_item(item);
    if (c == nullptr) return nullptr;
    c->item_id = pooled_string(moltar::knife_id);
    moltar->add_item(item);
    return item;
  }
  void frames(int n, const std::function<bool()>& until = nullptr) {
    testing_support::scenario_frames(*world, frame_step(), &hooks, n, until, [this] {
      audFrameAdvance(frame_step());
      count_lines();
      ++frame;
    });
  }
  // The level of the berserk loop's tone heard at the moltar over a frame's samples of the
  // loopback device.
  float loop_heard() {
    audSetListenerPosition(moltar->get_abs_position());
    audFrameAdvance(0.0f);
    std::vector<float> heard(static_cast<size_t>(heard_rate / 60));
    layer.render(heard.data(), static_cast<int>(heard.size()));
    return testing_support::tone_level(heard, tools::heli_engine_sounds[0].hz, heard_rate);
  }
  // Every line the moltar's voice starts, by its name.
  void count_lines() {
    const ai_component* ai = ai_component::ai_of_entity(moltar);
    const voice* v = ai != nullptr ? ai->speech : nullptr;
    // A sound's id is its source and its slot: the same line again may come back under the same
    // id once the last one has ended.
    if (last_line_ != 0 && !audIsSoundPlaying(last_line_)) last_line_ = 0;
    if (v == nullptr || v->instance == 0) return;
    if (v->instance == last_line_ && v->line_name == last_name_) return;
    last_line_ = v->instance;
    last_name_ = v->line_name;
    ++lines[v->line_name.c_str()];
  }
  int count(hook h) const { return static_cast<int>(hooks.word(4 * static_cast<int>(h))); }
  int hits_of(const char* source, int kind, int amount = -1) const {
    return testing_support::count_hits(hits, source, kind, amount);
  }
  // The last sound the moltar started from that group of its own; 0 for none.
  audInstanceId started(const char* group) const {
    auto* s = dynamic_cast<sound_ifc*>(moltar->sound.base());
    sound_group* g = s != nullptr ? s->find_group(packed_name(group)) : nullptr;
    return g != nullptr && g->num_sounds() > 0 ? g->get_sound(0)->instance : 0;
  }
  int moltar_hit_points() const { return moltar->damage.base()->hit_points.value; }
  // A hit of the hero's on the moltar; the hit points it took.
  int hit_moltar(int amount, int kind) {
    const int before = moltar_hit_points();
    moltar->damage.base()->as_registered()->apply_damage(hero, amount, kind,
                                                          moltar->get_abs_position() + vector3d(0.0f, 1.0f, 0.0f),
                                                          vector3d(0.0f, 0.0f, 1.0f), 0, packed_name(),
                                                          vector3d(0.0f, 0.0f, 0.0f));
    return before - moltar_hit_points();
  }
  template <class A>
  static A* running(const ai_goal& g) {
    return testing_support::action_of<A>(g);
  }

  entity* hero = nullptr;
  ai_component* hero_ai = nullptr;
  entity* moltar = nullptr;
  std::vector<hit_seen> hits;
  std::map<std::string, int> lines;
  testing_support::side_script hooks;
  script_object* object = nullptr;
  int frame = 0;
  testing_support::platform_double platform;

private:
  audInstanceId last_line_ = 0;
  pooled_string last_name_;
};

TEST_F(SampleLevelMoltar, on_foot_it_strikes_the_hero_drinks_its_potion_once_and_is_berserk_for_its_spell) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr) << "the room's level script";
  ASSERT_TRUE(build_room());
  ai_component* ai = post_moltar();
  ASSERT_NE(ai, nullptr);
  auto* goal = goal_of<moltar_melee_goal>(*ai);
  ASSERT_NE(goal, nullptr) << "the real goal from the AI file";
  ASSERT_NE(goal_of<moltar_rifle_goal>(*ai), nullptr);

  // Its machete out, it drinks at once: the second mark of the potion makes it berserk.
  frames(60 * 5, [&] { return count(BEGIN_BERSERK) > 0; });
  ASSERT_EQ(count(BEGIN_BERSERK), 1) << "moltar_begin_berserk(entity)";
  EXPECT_TRUE(moltar::is_berserk(*ai));
  EXPECT_EQ(testing_support::current_goal_of(*ai), "MOLTAR_MELEE") << "no rifle: the rifle goal stands back";
  frames(2);
  EXPECT_TRUE(goal->berserk_loop_on);
  ASSERT_TRUE(audIsSoundPlaying(goal->berserk_loop)) << "the berserk loop plays";
  EXPECT_STREQ(audGetSourceName(aud_instance_source(goal->berserk_loop)), "HELI_HOVER") << "berserk_loop's sound";
  EXPECT_EQ(hit_moltar(20, DAMAGE_MELEE), 10) << "berserk, it takes half";
  const float loop_on = loop_heard();
  EXPECT_GT(loop_on, 0.02f) << "heard at the moltar";

  // Berserk it strikes the hero; after its spell of 5 s it is itself again.
  const int spell_start = frame;
  frames(60 * 7, [&] { return count(END_BERSERK) > 0; });
  ASSERT_EQ(count(END_BERSERK), 1) << "moltar_end_berserk(entity)";
  EXPECT_NEAR((frame - spell_start) / 60.0f, 5.0f, 1.0f) << "the drawn spell, from the potion's second mark";
  EXPECT_FALSE(moltar::is_berserk(*ai));
  EXPECT_FALSE(audIsSoundPlaying(goal->berserk_loop)) << "the loop stops with the spell";
  EXPECT_LT(loop_heard(), loop_on / 10.0f) << "and is heard no more";
  EXPECT_EQ(lines["POTION_VO"], 1) << "POTION_VO once";
  EXPECT_GT(hits.size(), 0u) << "its blows land on the hero";
  for (const hit_seen& h : hits) EXPECT_EQ(h.source, "MOLTAR");
  EXPECT_EQ(hit_moltar(20, DAMAGE_MELEE), 20) << "no longer berserk";
  frames(60 * 3);
  EXPECT_EQ(count(BEGIN_BERSERK), 1) << "the next potion waits its 60 s";
}

TEST_F(SampleLevelMoltar, its_360_machete_strikes_the_hero_beside_it_once_between_its_hooks) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ai_component* ai = nullptr;
  moltar_melee_goal* goal = nullptr;
  ASSERT_NO_FATAL_FAILURE(set_up_moltar(ai, goal));
  // The hits from the frame the spin began (its first update strikes in that frame).
  size_t hits_at_begin = 0, hits_before_frame = 0;
  int spins_seen = 0;
  float gap_at_begin = -1.0f;
  std::vector<hit_seen> spin_hits;
  audInstanceId whoosh_before = -1, whoosh = 0, hit_sound = 0;
  frames(60 * 60, [&] {
    if (spins_seen == 0 && count(SPIN_BEGIN) == 0) whoosh_before = started("MACHETTE_WHOOSH");
    const size_t before = hits_before_frame;
    hits_before_frame = hits.size();
    if (count(SPIN_BEGIN) > spins_seen) {
      spins_seen = count(SPIN_BEGIN);
      hits_at_begin = before;
      gap_at_begin = flat_distance(hero->get_abs_position(), moltar->get_abs_position());
    }
    if (spins_seen > 0 && count(SPIN_END) == spins_seen) {
      whoosh = started("MACHETTE_WHOOSH");
      hit_sound = started("MACHETTE_HIT");
      spin_hits.assign(hits.begin() + static_cast<std::ptrdiff_t>(hits_at_begin), hits.end());
      return true;
    }
    return false;
  });
  ASSERT_GT(count(SPIN_BEGIN), 0) << "moltar_360machette_begin(entity,entity)";
  EXPECT_EQ(count(SPIN_END), count(SPIN_BEGIN)) << "each spin ends once";
  const int spin_blows = static_cast<int>(std::count_if(spin_hits.begin(), spin_hits.end(), [](const hit_seen& h) {
    return h.kind == DAMAGE_HEAVY && h.amount == 30;
  }));
  EXPECT_EQ(spin_blows, 1) << "machette_spin_damage 30, kind 6, once for the hero beside it";
  EXPECT_LT(gap_at_begin, 2.5f) << "the hero beside it as it spun";
  EXPECT_EQ(whoosh_before, 0) << "no whoosh before the spin";
  ASSERT_NE(whoosh, 0) << "MACHETTE_WHOOSH as it spins";
  EXPECT_STREQ(audGetSourceName(aud_instance_source(whoosh)), "RIFLE_EMPTY");
  ASSERT_NE(hit_sound, 0) << "MACHETTE_HIT as it strikes";
  EXPECT_STREQ(audGetSourceName(aud_instance_source(hit_sound)), "RIFLE_RELOAD");
}

TEST_F(SampleLevelMoltar, its_impact_combo_strikes_the_hero_15_15_then_30_heavy) {
  ASSERT_NE(hero, nullptr);
  ai_component* ai = nullptr;
  moltar_melee_goal* goal = nullptr;
  ASSERT_NO_FATAL_FAILURE(set_up_moltar(ai, goal));
  // The blows of each combo, from its start to its end.
  std::vector<std::pair<int, int>> blows;
  size_t from = 0;
  bool in_combo = false;
  frames(60 * 60, [&] {
    const bool now = running<moltar_impact_action>(*goal) != nullptr;
    if (now && !in_combo) from = hits.size();
    if (in_combo && !now) {
      for (size_t i = from; i < hits.size(); ++i) blows.emplace_back(hits[i].amount, hits[i].kind);
      if (blows.size() == 3) return true;
      blows.clear();
    }
    in_combo = now;
    return false;
  });
  const std::vector<std::pair<int, int>> combo = {{15, DAMAGE_MELEE}, {15, DAMAGE_MELEE}, {30, DAMAGE_HEAVY}};
  EXPECT_EQ(blows, combo) << "a combo whose three blows all landed";
}

TEST_F(SampleLevelMoltar, beyond_its_reach_it_fans_three_throwing_knives_at_the_hero_over_20_degrees) {
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(build_room());
  ai_component* ai = post_moltar();
  ASSERT_NE(ai, nullptr);
  ASSERT_NE(give_knives(), nullptr);
  // The knives launched in one frame, and their headings (radians about y) over their first frames.
  std::vector<entity*> seen;
  std::vector<std::pair<entity_handle, vector3d>> launched;
  frames(60 * 30, [&] {
    if (frame % 30 == 0) put_hero(moltar->get_abs_position() + vector3d(12.0f, 0.0f, 0.0f));
    std::vector<std::pair<entity_handle, vector3d>> now;
    for (const entity_handle& h : flying_grenades()) {
      entity* g = h.get();
      if (g == nullptr || std::find(seen.begin(), seen.end(), g) != seen.end()) continue;
      seen.push_back(g);
      now.emplace_back(h, g->get_abs_position());
    }
    if (now.size() > 1) launched = now;
    return launched.size() > 1;
  });
  const vector3d to_hero = hero->get_abs_position() - moltar->get_abs_position();
  frames(3);
  std::vector<float> fan;
  for (const auto& [h, from] : launched) {
    if (entity* g = h.get()) {
      const vector3d went = g->get_abs_position() - from;
      fan.push_back(std::atan2(went.x, went.z));
    }
  }
  ASSERT_EQ(fan.size(), static_cast<size_t>(moltar_melee_goal::knife_count)) << "a fan of three at once";
  std::sort(fan.begin(), fan.end());
  for (size_t i = 1; i < fan.size(); ++i) {
    EXPECT_NEAR(fan[i] - fan[i - 1], moltar_melee_goal::knife_fan / 2.0f, 0.02f) << "knife " << i << ", the fan's half";
  }
  // The middle one heads for the hero.
  EXPECT_NEAR(fan[1], std::atan2(to_hero.x, to_hero.z), 0.3f);
}

TEST_F(SampleLevelMoltar, a_heavy_hit_it_dodges_and_in_time_it_throws_the_hero_toward_the_pit) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ai_component* ai = nullptr;
  moltar_melee_goal* goal = nullptr;
  ASSERT_NO_FATAL_FAILURE(set_up_moltar(ai, goal));
  // Past the potion, the berserk spell and its end.
  frames(60 * 8, [&] { return count(END_BERSERK) > 0 && goal->actions.empty(); });
  ASSERT_EQ(count(END_BERSERK), 1);
  // Close by, the hero hits it hard whenever it stands free: each heavy hit is dodged (cancelled)
  // and answered by a roll or, a hero within 3 and the pit's mark in view, the pit throw.
  int cancelled = 0, heavy_hits = 0;
  bool carried = false, thrown_toward_pit = false;
  grapple_action* throw_seen = nullptr;
  for (int round = 0; round < 40 && !carried; ++round) {
    // Free: its goal running, no action, ready for the next move.
    if (goal->active && goal->ready && goal->actions.empty()) {
      // On its pit side: facing him, it has the pit's mark in view.
      put_hero(moltar->get_abs_position() + vector3d(-2.0f, 0.0f, 0.0f));
      ++heavy_hits;
      if (hit_moltar(40, DAMAGE_HEAVY) == 0) ++cancelled;
    }
    frames(30, [&] {
      if (auto* grab = running<grapple_action>(*goal)) {
        throw_seen = grab;
        const vector3d to_pit = pit - moltar->get_abs_position();
        thrown_toward_pit = grab->throw_direction.x * to_pit.x + grab->throw_direction.z * to_pit.z > 0.0f;
      }
      if (hero_ai->is_held()) carried = true;
      return carried;
    });
  }
  EXPECT_EQ(cancelled, heavy_hits) << "dodge_chance 1: every heavy hit cancelled";
  ASSERT_NE(throw_seen, nullptr) << "the pit throw";
  EXPECT_TRUE(goal->pit_throw);
  EXPECT_TRUE(thrown_toward_pit) << "aimed at THROW_PIT_TARGET";
  EXPECT_TRUE(carried) << "the moltar lifts the hero";
  const vector3d held_at = hero->get_abs_position();
  frames(60 * 3, [&] { return !hero_ai->is_held() && running<grapple_action>(*goal) == nullptr; });
  EXPECT_FALSE(hero_ai->is_held()) << "and lets him go";
  const bool throw_hit = std::any_of(hits.begin(), hits.end(), [](const hit_seen& h) {
    return h.source == "MOLTAR" && h.kind == grapple_throw_action::damage_kind;
  });
  EXPECT_TRUE(throw_hit) << "the throw's hit (kind 7) on the hero";
  // He flies (his EXPLODED goal) and comes down by the pit's mark.
  bool flew = false;
  frames(60 * 4, [&] {
    if (testing_support::current_goal_of(*hero_ai) == "EXPLODED") flew = true;
    return flew && testing_support::current_goal_of(*hero_ai) == "PRONE";
  });
  EXPECT_TRUE(flew);
  EXPECT_EQ(testing_support::current_goal_of(*hero_ai), "PRONE") << "down where he landed";
  EXPECT_LT(flat_distance(hero->get_abs_position(), pit), 3.0f) << "at the pit";
  EXPECT_GT(flat_distance(held_at, hero->get_abs_position()), 2.0f) << "thrown from where he was held";
}

TEST_F(SampleLevelMoltar, with_its_rifle_it_fires_single_rounds_jumps_between_the_pairs_and_breaks_it_at_85_percent) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(build_room());
  put_hero(vector3d(-44.0f, 0.0f, 20.0f));
  ai_component* ai = post_moltar();
  ASSERT_NE(ai, nullptr);
  gun* rifle = give_rifle();
  ASSERT_NE(rifle, nullptr);
  auto* goal = goal_of<moltar_rifle_goal>(*ai);
  ASSERT_NE(goal, nullptr);
  // Each long jump: the jump points nearest to where it took off and where it landed, and how far
  // it went along x.
  struct jump_seen {
    std::string from, to;
    float along_x;
  };
  std::vector<jump_seen> jumps;
  vector3d take_off;
  bool jumping = false;
  auto nearest_point = [&](const vector3d& at) {
    const jump_point* nearest = &jump_points[0];
    for (const jump_point& p : jump_points) {
      if (flat_distance(p.at, at) < flat_distance(nearest->at, at)) nearest = &p;
    }
    return std::string(nearest->name);
  };
  // The frame of each round, and the most rounds gone in one frame.
  std::vector<int> shot_frames;
  int rounds_seen = rifle_rounds, most_in_a_frame = 0;
  auto watch_jumps = [&] {
    if (rifle->rounds_left < rounds_seen) {
      most_in_a_frame = std::max(most_in_a_frame, rounds_seen - rifle->rounds_left);
      shot_frames.push_back(frame);
      rounds_seen = rifle->rounds_left;
    }
    const bool now = running<moltar_long_jump_action>(*goal) != nullptr;
    if (now && !jumping) take_off = moltar->get_abs_position();
    if (jumping && !now) {
      const vector3d landed = moltar->get_abs_position();
      jumps.push_back({nearest_point(take_off), nearest_point(landed), landed.x - take_off.x});
    }
    jumping = now;
  };
  frames(60 * 30, [&] {
    watch_jumps();
    return !jumps.empty();
  });
  EXPECT_EQ(testing_support::current_goal_of(*ai), "MOLTAR_RIFLE");
  EXPECT_GT(rifle_rounds - rifle->rounds_left, 0) << "a round fired";
  ASSERT_FALSE(jumps.empty()) << "a long jump after the shot";
  // Pair 0: its landing point is the one farthest from the hero.
  EXPECT_EQ(jumps[0].from, "MOLTAR_JUMP_B_000") << "from the pair's take-off point";
  EXPECT_EQ(jumps[0].to, "MOLTAR_JUMP_A_000");
  EXPECT_LT(jumps[0].along_x, -3.0f) << "westward";
  // The hero comes up to it: within 5 it relocates, now to pair 1.
  put_hero(vector3d(-65.0f, 0.0f, 24.0f));
  const size_t before = jumps.size();
  frames(60 * 30, [&] {
    watch_jumps();
    return jumps.size() > before && jumps.back().to == "MOLTAR_JUMP_A_001";
  });
  ASSERT_GT(jumps.size(), before);
  EXPECT_EQ(jumps.back().from, "MOLTAR_JUMP_B_001");
  EXPECT_EQ(jumps.back().to, "MOLTAR_JUMP_A_001") << "now the farthest landing point";
  EXPECT_GT(jumps.back().along_x, 3.0f) << "eastward";
  ASSERT_GE(shot_frames.size(), 2u);
  EXPECT_EQ(most_in_a_frame, 1) << "one round a shot";
  int shortest = 1 << 20;
  for (size_t i = 1; i < shot_frames.size(); ++i) shortest = std::min(shortest, shot_frames[i] - shot_frames[i - 1]);
  EXPECT_GE(shortest, 42) << "at least 0.7 s between two rounds (reload 1 +- 0.25)";
  EXPECT_EQ(count(BREAK_RIFLE), 0);

  // 14 % gone: it keeps the rifle. 15 %: it breaks it and says so.
  EXPECT_EQ(hit_moltar(140, DAMAGE_MELEE), 140);
  frames(60 * 2);
  EXPECT_FALSE(goal->rifle_broken);
  EXPECT_EQ(hit_moltar(10, DAMAGE_MELEE), 10);
  frames(60 * 4, [&] { return count(BREAK_RIFLE) > 0; });
  EXPECT_TRUE(goal->rifle_broken);
  EXPECT_EQ(count(BREAK_RIFLE), 1) << "moltar_break_rifle(entity,entity)";
  EXPECT_EQ(lines["NO_GUNS"], 1);
  frames(60 * 2, [&] { return testing_support::current_goal_of(*ai) == "MOLTAR_MELEE"; });
  EXPECT_EQ(goal->priority, 0.0f) << "the break over, the rifle goal gives way";
  EXPECT_EQ(testing_support::current_goal_of(*ai), "MOLTAR_MELEE") << "and the fight goes on on foot";
  EXPECT_FALSE(moltar::hand_entity_of(rifle)->is_visible()) << "the broken rifle is gone from its hands";
}

TEST_F(SampleLevelMoltar, without_jump_points_it_leaps_away_from_the_hero_after_a_shot) {
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(build_room("ALL"));
  put_hero(vector3d(-44.0f, 0.0f, 20.0f));
  ai_component* ai = post_moltar();
  ASSERT_NE(ai, nullptr);
  gun* rifle = give_rifle();
  ASSERT_NE(rifle, nullptr);
  auto* goal = goal_of<moltar_rifle_goal>(*ai);
  ASSERT_NE(goal, nullptr);
  vector3d take_off;
  int fired_at_take_off = -1;
  frames(60 * 20, [&] {
    if (running<moltar_long_jump_action>(*goal) == nullptr) return false;
    take_off = moltar->get_abs_position();
    fired_at_take_off = rifle_rounds - rifle->rounds_left;
    return true;
  });
  ASSERT_GE(fired_at_take_off, 1) << "a jump, after a shot";
  frames(60 * 3, [&] { return running<moltar_long_jump_action>(*goal) == nullptr; });
  const vector3d landed = moltar->get_abs_position();
  const vector3d t = hero->get_abs_position();
  EXPECT_GT(flat_distance(landed, t), flat_distance(take_off, t) + 3.0f) << "backing off from the hero";
  EXPECT_LT(std::fabs(landed.z - take_off.z), 1.0f) << "straight away from him";
}

TEST_F(SampleLevelMoltar, on_its_try_out_stand_it_shrugs_off_every_hit_and_answers_each_with_a_throw_toward_the_pit) {
  ASSERT_NE(hero, nullptr);
  ai_component* ai = nullptr;
  moltar_test_goal* goal = nullptr;
  ASSERT_NO_FATAL_FAILURE(set_up_moltar(ai, goal, "M1sample\\ai\\moltar_pit_test"));
  frames(60);
  const int full = moltar_hit_points();
  int throws = 0;
  for (int round = 0; round < 2; ++round) {
    put_hero(moltar_start + vector3d(1.5f, 0.0f, 0.0f));
    frames(30);
    EXPECT_EQ(hit_moltar(25, round == 0 ? DAMAGE_MELEE : DAMAGE_HEAVY), 0) << "every hit cancelled";
    bool thrown = false;
    frames(60 * 4, [&] {
      if (!thrown && running<grapple_action>(*goal) != nullptr) {
        thrown = true;
        ++throws;
      }
      return thrown && testing_support::current_goal_of(*hero_ai) == "PRONE";
    });
    EXPECT_TRUE(thrown) << "a throw for hit " << round;
    EXPECT_LT(flat_distance(hero->get_abs_position(), pit), 3.0f) << "the hero by the pit's mark";
    frames(90);  // up again
  }
  EXPECT_EQ(throws, 2) << "one throw a hit";
  EXPECT_EQ(moltar_hit_points(), full);
  EXPECT_LT(flat_distance(moltar->get_abs_position(), moltar_start), 0.1f) << "it keeps its stand";
}

TEST_F(SampleLevelMoltar, unequal_jump_pairs_end_in_the_fatal_report_with_both_counts) {
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(build_room("MOLTAR_JUMP_B_001"));
  ai_component* ai = post_moltar();
  ASSERT_NE(ai, nullptr);
  ASSERT_NE(give_rifle(), nullptr);
  test_support::report_capture reports;
  std::string report;
  try {
    frames(60 * 2);
  } catch (const fatal_trap&) {
    report = test_support::report_capture::debug_output;
  }
  EXPECT_NE(report.find("Mismatch in jump point array sizes (a(2) vs. b(1)"), std::string::npos) << report;
}

TEST_F(SampleLevelMoltar, steady_blows_end_its_fight_and_death_takes_over_and_the_room_hears_of_it) {
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(object, nullptr);
  ai_component* ai = nullptr;
  moltar_melee_goal* goal = nullptr;
  ASSERT_NO_FATAL_FAILURE(set_up_moltar(ai, goal));
  const int took = testing_support::beat_until_dead(*ai, hero, [&](int n) { frames(n); });
  EXPECT_GT(took, 0) << "DEATH took over within 3 minutes";
  EXPECT_EQ(static_cast<int>(hooks.word(4 * HOOK_COUNT)), 1) << "the room's script heard of its death once";
}

TEST_F(SampleLevelMoltar, after_the_unload_no_moltar_is_left_its_loop_is_silent_and_the_pools_are_at_their_counts) {
  ASSERT_NE(hero, nullptr);
  ai_component* ai = nullptr;
  moltar_melee_goal* goal = nullptr;
  ASSERT_NO_FATAL_FAILURE(set_up_moltar(ai, goal));
  frames(60 * 4, [&] { return goal->berserk_loop_on; });
  ASSERT_TRUE(goal->berserk_loop_on) << "unloaded in the middle of its berserk spell";
  const audInstanceId loop = goal->berserk_loop;
  testing_support::unload_level(world);
  EXPECT_EQ(ai_component::live_count(), 0);
  EXPECT_FALSE(audIsSoundPlaying(loop));
  testing_support::expect_pools_refilled();
  world = new world_dynamics_system();
}

}  // namespace
}  // namespace zv
