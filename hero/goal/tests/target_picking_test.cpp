// Target picking: the score of a candidate and, per target kind, the winner among a few enemies
// placed around the hero (who stands at the origin facing +z; his side axis is +x).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ai/senses/ai_scanner.h"
#include "core/testing/math_expect.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/manip_obj.h"
#include "entity/kinds/switch_obj.h"
#include "hero/camera/chase_camera.h"
#include "core/testing/scoped_install.h"
#include "hero/goal/tests/goal_fixture.h"
#include "items/weapon_queries.h"

namespace zv {
namespace {

// Builds a small scene around the hero and checks by name which entity pick_target() chooses for a
// kind. hero_goal() comes first, as enemy(), place() and lock_on() work on the current hero:
// offsets are added to where he is at that moment, so he must be moved before anyone is placed.
// The tables of scenes drop everything with entities.clear() and start again for each row. The
// scoring test calls target_score() directly, and its numbers explain many of the winners in the
// later tables.
constexpr float lowest = -std::numeric_limits<float>::max();

// A grenade as the target searches see one.
class test_grenade : public entity {
public:
  explicit test_grenade(const char* name) : entity(entity_id(name), entity_flavor::ENTITY, uint32_t{0}) {}
  bool is_a_grenade() const override { return true; }
  bool armed = false;  // a detonation state byte: it is going off
};

class ZelvanAiGoalTargets : public testing_support::goal_test {
protected:
  // Opens up the hero's senses so that a candidate is turned down by the rules of the kind and not
  // by his eye. The goal returned goes away with the hero when entities is cleared.
  zelvan_ai_goal& hero_goal(const std::string& keys = "") {
    zelvan_ai_goal& g = make_goal_hero(keys);
    read(hero_ai(), "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    // The hero sees all round, far.
    eye_scanner& eye = *static_cast<eye_scanner*>(hero_ai().eye);
    // An arc of 7 is more than a full turn of 2 pi, about 6.28 radians, and 50 is beyond the
    // farthest enemy placed here, at 41. What rejects that one is therefore the kind's own limit
    // of 40.
    eye.xz_arc = 7.0f;
    eye.y_arc = 7.0f;
    eye.max_dist = 50.0f;
    hero->flag_word1 |= F1_VISIBLE;
    hero->compute_sector(&level, false);
    return g;
  }
  // An enemy standing at p (relative to the hero's origin at y = 1).
  entity* enemy(const char* name, const vector3d& p, const char* team = "EVIL_1") {
    entity* e = make_entity(name);
    read(ai_of(e), std::string("teams: team ") + team + " chunkend chunkend");
    e->set_abs_position(hero->get_abs_position() + p);
    e->flag_word1 |= F1_VISIBLE;
    e->set_radius(0.5f);
    e->compute_sector(&level, false);
    create_damage_interface(*e);
    return e;
  }
  void lock_on(entity* e) {
    hero_ai().threat.target = entity_handle(e);
    hero_ai().flags |= ai_component::ENGAGED;
  }
  static std::string name_of(entity* e) { return e != nullptr ? e->id.get_name().c_str() : "none"; }

  // What the object searches meet: switches, objects to pick up, plain objects that can be hurt,
  // grenades and friendly AIs.
  enum class thing { enemy, civilian, sw, used_switch, manip, stackable, crate, webbed_crate, grenade };
  // Enemies and civilians return early because enemy() has already set their position, flags,
  // radius and sector. The other kinds share the code after the switch, so a new kind has to leave
  // its object in e and break.
  entity* place(thing t, const char* name, const vector3d& p) {
    entity* e = nullptr;
    switch (t) {
      case thing::enemy: return enemy(name, p);
      case thing::civilian:
        e = enemy(name, p, "GOOD_1");
        e->flag_word2 |= F2_SPECIAL_TARGET;
        return e;
      case thing::sw:
      case thing::used_switch: {
        auto* sw = new switch_obj(entity_id(name), 0);
        sw->single_use = t == thing::used_switch;
        sw->ready = t != thing::used_switch;
        e = sw;
        break;
      }
      case thing::manip:
      case thing::stackable: {
        auto* m = new manip_obj(entity_id(name), 0);
        m->stackable = t == thing::stackable ? 1 : 0;
        m->flag_word2 |= F2_SPECIAL_TARGET;
        e = m;
        break;
      }
      case thing::crate:
      case thing::webbed_crate:
        e = new entity(entity_id(name), entity_flavor::ENTITY, uint32_t{0});
        if (t == thing::webbed_crate) e->flag_word2 |= F2_SPECIAL_TARGET;
        create_damage_interface(*e);
        break;
      case thing::grenade: e = new test_grenade(name); break;
    }
    entities.emplace_back(e);
    e->set_abs_position(hero->get_abs_position() + p);
    e->flag_word1 |= F1_VISIBLE;
    e->set_radius(0.5f);
    e->compute_sector(&level, false);
    return e;
  }
};

// The rows fit a facing of 1 ahead and -1 behind, times its weight, then divided by the distance
// when positive but multiplied by it when negative: AHEAD has 1 / 2 = 0.5 and BEHIND -1 * 2 = -2,
// so distance makes both worse. A weight of 0 drops its term, as in the 1.0 for AHEAD without
// distance, and two zeros leave nothing to score.
TEST_F(ZelvanAiGoalTargets, the_score_weighs_facing_and_distance_and_refuses_what_cannot_be_aimed_at) {
  zelvan_ai_goal& g = hero_goal();
  entity* ahead = enemy("AHEAD", {0, 0, 2});
  entity* behind = enemy("BEHIND", {0, 0, -2});
  entity* valued = enemy("VALUED", {0, 0, 2});
  // VALUED stands exactly where AHEAD does, so only the priority can explain 2.0 against 0.5:
  // twice the priority is expected to give four times the score. A priority of 0 rules a target
  // out.
  ai_of(valued).target_priority = 2.0f;
  entity* worthless = enemy("WORTHLESS", {0, 0, 2});
  ai_of(worthless).target_priority = 0.0f;
  entity* inside = enemy("INSIDE", {0, 0, 0.00005f});
  const struct {
    entity* e;
    float f, d;
    float score;
  } rows[] = {
      {ahead, 1, 1, 0.5f},      {behind, 1, 1, -2.0f},  {ahead, 0, 1, 0.5f},     {ahead, 0, 0, lowest},
      {ahead, 1, 0, 1.0f},      {behind, 2, 0, -2.0f},  {valued, 1, 1, 2.0f},    {worthless, 1, 1, lowest},
      {inside, 1, 1, lowest},   {hero, 1, 1, lowest},   {nullptr, 1, 1, lowest}, {behind, 2, 2, -8.0f},
  };
  for (const auto& r : rows) {
    EXPECT_FLOAT_EQ(g.target_score(r.e, r.f, r.d, false), r.score) << name_of(r.e) << " " << r.f << " " << r.d;
  }
}

// With both weights at 1 the kept target row works out as B 1 / 4 = 0.25, A 0.71 / 4.24 = 0.17 and
// C -2. The same sum would give the melee row to AHEAD_FAR, 0.2 against -2.5, yet CLOSE_BEHIND is
// expected, so a change to the scoring has to be checked kind by kind.
TEST_F(ZelvanAiGoalTargets, each_kind_picks_its_winner_among_the_placed_enemies) {
  struct placed {
    const char* name;
    vector3d at;
    const char* team;
  };
  // In the yank row NEAR is sqrt(4 + 36) = 6.3 away, inside the length of 10, and FAR at 12 is
  // not. SIDE lies just behind the side axis, which makes its score slightly negative. DEEP is low
  // enough but 18.4 away, past 17.5.
  const struct {
    const char* name;
    int32_t kind;
    std::vector<placed> enemies;
    const char* expect;
    const char* lock;  // engaged lock target, or null
    // Enemy offsets are relative to the lifted hero. With 5 he is at y 6 and BELOW at y 3; without
    // the lift BELOW would be at y -2, under the floor.
    float lift = 0.0f;  // the hero stands this high above the floor
  } rows[] = {
      {"lock-on: best score", 7, {{"FAR", {0, 0, 8}, "EVIL_1"}, {"NEAR", {0, 0, 2}, "EVIL_2"}, {"BACK", {0, 0, -1}, "EVIL_1"}},
       "NEAR", nullptr},
      {"lock-on: equal scores keep the first", 7, {{"LEFT", {-1, 0, 2}, "EVIL_1"}, {"RIGHT", {1, 0, 2}, "EVIL_1"}},
       "LEFT", nullptr},
      {"lock-on: friends are no targets", 7, {{"FRIEND", {0, 0, 2}, "GOOD_1"}, {"FOE", {0, 0, 9}, "EVIL_1"}}, "FOE",
       nullptr},
      {"kept target: best score", 1, {{"A", {3, 0, 3}, "EVIL_1"}, {"B", {0, 0, 4}, "EVIL_1"}, {"C", {0, 0, -2}, "EVIL_1"}},
       "B", nullptr},
      {"melee: the near one behind beats a far one ahead", 6,
       {{"AHEAD_FAR", {0, 0, 5}, "EVIL_1"}, {"CLOSE_BEHIND", {0, 0, -2.5f}, "EVIL_1"}, {"OUT", {0, 0, 7}, "EVIL_1"}},
       "CLOSE_BEHIND", nullptr},
      {"melee: nothing within 6", 6, {{"OUT", {0, 0, 7}, "EVIL_1"}, {"OUT2", {6.5f, 0, 0}, "EVIL_1"}}, "none", nullptr},
      {"impact web: a positive score is needed", 2, {{"BACK", {0, 0, -3}, "EVIL_1"}, {"SIDE", {-4, 0, -0.1f}, "EVIL_1"}},
       "none", nullptr},
      {"impact web: the lock target first", 2, {{"NEAR", {0, 0, 2}, "EVIL_1"}, {"LOCKED", {0, 0, -6}, "EVIL_1"}},
       "LOCKED", "LOCKED"},
      {"web yank: within the yank length", 5, {{"FAR", {0, 0, 12}, "EVIL_1"}, {"NEAR", {2, 0, 6}, "EVIL_1"}}, "NEAR",
       nullptr},
      {"web yank: a lock target too far is none", 5, {{"NEAR", {0, 0, 2}, "EVIL_1"}, {"LOCKED", {0, 0, 14}, "EVIL_1"}},
       "none", "LOCKED"},
      {"web laser: a lock target behind is passed over", 4,
       {{"AHEAD", {0, 0, 5}, "EVIL_1"}, {"LOCKED", {0, 0, -3}, "EVIL_1"}}, "AHEAD", "LOCKED"},
      {"web laser: a lock target ahead", 4, {{"NEAR", {0, 0, 2}, "EVIL_1"}, {"LOCKED", {3, 0, 6}, "EVIL_1"}}, "LOCKED",
       "LOCKED"},
      {"web tie: the best within the tie length", 3,
       {{"FAR", {0, 0, 11}, "EVIL_1"}, {"MID", {1, 0, 5}, "EVIL_1"}, {"BACK", {0, 0, -4}, "EVIL_1"}}, "MID", nullptr},
      {"throw: the best seen", 10, {{"A", {0, 0, 9}, "EVIL_1"}, {"B", {-2, 0, 3}, "EVIL_1"}, {"C", {5, 0, -5}, "EVIL_1"}},
       "B", nullptr},
      {"flying attack: only those more than 1 below", 12,
       {{"LEVEL", {0, 0, 2}, "EVIL_1"}, {"BELOW", {0, -3, 6}, "EVIL_1"}, {"JUST_BELOW", {0, -0.9f, 2}, "EVIL_1"}},
       "BELOW", nullptr, 5.0f},
      {"flying attack: not beyond 17.5", 12, {{"DEEP", {0, -4, 18}, "EVIL_1"}, {"LEVEL", {0, 0, 3}, "EVIL_1"}}, "none",
       nullptr, 5.0f},
      {"glider weapon: the best seen", 13, {{"A", {0, 0, 15}, "EVIL_1"}, {"B", {0, 0, 6}, "EVIL_1"}}, "B", nullptr},
      {"glider cone: near and in the band", 14,
       {{"FAR_AHEAD", {0, 0, 25}, "EVIL_1"}, {"NEAR_OFF", {1.7f, 0, 8}, "EVIL_1"}, {"WIDE", {4, 0, 6}, "EVIL_1"}},
       "NEAR_OFF", nullptr},
      {"glider cone: a close one ahead blocks the others", 14,
       {{"FAR_AHEAD", {0, 0, 12}, "EVIL_1"}, {"CLOSE", {0.2f, 0, 2}, "EVIL_1"}}, "none", nullptr},
      {"glider cone: never beyond 40", 14, {{"BEYOND", {0, 0, 41}, "EVIL_1"}}, "none", nullptr},
      {"other characters: the best seen", 15, {{"A", {0, 0, 4}, "EVIL_1"}, {"B", {0, 0, 3}, "EVIL_1"}}, "B", nullptr},
      {"second target: the lock target", 16, {{"A", {0, 0, 4}, "EVIL_1"}, {"LOCKED", {0, 0, 9}, "EVIL_1"}}, "LOCKED",
       "LOCKED"},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The hero and his goal go with the rest, which is why g is fetched again in each row and must
    // not be kept from the row before.
    entities.clear();
    zelvan_ai_goal& g = hero_goal("max_web_yank_length 10 max_web_tieup_length 10");
    hero->set_abs_position(vector3d(0, 1.0f + r.lift, 0));
    hero->compute_sector(&level, false);
    entity* lock = nullptr;
    for (const placed& p : r.enemies) {
      const std::string name = std::string(p.name) + "_" + std::to_string(n);
      entity* e = enemy(name.c_str(), p.at, p.team);
      if (r.lock != nullptr && std::string(p.name) == r.lock) lock = e;
    }
    if (lock != nullptr) lock_on(lock);
    const std::string expect = std::string(r.expect) == "none" ? "none" : std::string(r.expect) + "_" + std::to_string(n);
    EXPECT_EQ(name_of(g.pick_target(r.kind, false)), expect);
    ++n;
  }
}

// FAR at 30 is out of the normal reach of melee and the flying attack, and is still returned
// wherever the lock target is kept. The other seven kinds return nothing under this setting, even
// those that would otherwise find NEAR 2 ahead.
TEST_F(ZelvanAiGoalTargets, constant_targetting_keeps_the_lock_target_for_the_kinds_that_keep_one) {
  zelvan_ai_goal& g = hero_goal("constant_targetting");
  enemy("NEAR", {0, 0, 2});
  entity* far = enemy("FAR", {0, 0, 30});
  hero_ai().threat.target = entity_handle(far);
  for (int32_t kind = 1; kind <= 16; ++kind) {
    const bool keeps = kind <= 7 || kind == 10 || kind == 12;
    EXPECT_EQ(name_of(g.pick_target(kind, false)), keeps ? "FAR" : "none") << kind;
  }
  EXPECT_EQ(name_of(g.pick_target(7, true)), "NEAR") << "a repick searches anew";
}

// Upright, a target behind scores negative and is refused. The second pose negates the side and up
// axes and keeps the facing at +z, a half turn about z, so the enemy is still behind and only
// hanging upside down can explain the change.
TEST_F(ZelvanAiGoalTargets, on_a_ceiling_the_impact_web_takes_a_target_behind) {
  zelvan_ai_goal& g = hero_goal();
  enemy("BEHIND", {0, 0, -4});
  EXPECT_EQ(name_of(g.pick_target(2, false)), "none");
  // Upside down: up is -y, facing still +z.
  hero->set_abs_po(test::make_po(vector3d(-1, 0, 0), vector3d(0, -1, 0), vector3d(0, 0, 1), vector3d(0, 1, 0)));
  EXPECT_EQ(name_of(g.pick_target(2, false)), "BEHIND");
}

TEST_F(ZelvanAiGoalTargets, a_web_trapped_enemy_is_tied_only_when_nothing_fresh_is_near) {
  zelvan_ai_goal& g = hero_goal();
  entity* trapped = enemy("TRAPPED", {0, 0, 2});
  read(ai_of(trapped), "goals: web_trap: chunkend chunkend chunkend");
  ai_of(trapped).current_goal = ai_of(trapped).find_goal(packed_name("web_trap"));
  ASSERT_NE(ai_of(trapped).current_goal, nullptr);
  EXPECT_EQ(name_of(g.pick_target(3, false)), "TRAPPED");
  // By plain score TRAPPED has 1 / 2 = 0.5 and FRESH only 0.95 / 6.3 = 0.15, so FRESH wins only if
  // the trapped enemy is put last whatever his score.
  enemy("FRESH", {2, 0, 6});
  EXPECT_EQ(name_of(g.pick_target(3, false)), "FRESH");
}

TEST_F(ZelvanAiGoalTargets, the_object_kinds_pick_switches_objects_and_civilians_among_the_placed_things) {
  using T = thing;
  struct placed {
    T what;
    const char* name;
    vector3d at;
  };
  // In the second row FOE scores 1 / 1 = 1 and LEVER 0.45 / 1.12 = 0.4, so no switch is picked;
  // with FOE behind, his score is negative and LEVER stays. In the stack row LOWER is nearer and
  // straight ahead, yet UPPER must win.
  const struct {
    const char* name;
    int32_t kind;
    std::vector<placed> things;
    const char* expect;
  } rows[] = {
      {"switch: the near usable one", 8,
       {{T::used_switch, "USED", {0, 0, 0.8f}}, {T::sw, "LEVER", {0.5f, 0, 1}}, {T::sw, "OUT_OF_REACH", {0, 0, 2}}},
       "LEVER"},
      {"switch: an enemy within 3 that scores higher wins it", 8,
       {{T::sw, "LEVER", {1, 0, 0.5f}}, {T::enemy, "FOE", {0, 0, 1}}}, "none"},
      {"switch: an enemy behind does not", 8, {{T::sw, "LEVER", {0, 0, 1}}, {T::enemy, "FOE", {0, 0, -1}}}, "LEVER"},
      {"pick-up: the manipulable object, not the crate", 9,
       {{T::crate, "CRATE", {0, 0, 1}}, {T::manip, "BARREL", {1, 0, 1.5f}}, {T::manip, "FAR", {0, 0, 3}}}, "BARREL"},
      {"pick-up: of a stack the upper one", 9,
       {{T::stackable, "LOWER", {0, 0, 1.5f}}, {T::stackable, "UPPER", {0.2f, 1, 1.5f}}}, "UPPER"},
      {"pick-up: not from far below", 9, {{T::manip, "DEEP", {0, -2, 0.3f}}}, "none"},
      {"pick-up: an enemy within 3 ahead wins it", 9,
       {{T::manip, "BARREL", {1, 0, 1}}, {T::enemy, "FOE", {0, 0, 0.8f}}}, "none"},
      {"civilian: a friend who takes web", 11,
       {{T::enemy, "FOE", {0, 0, 1}}, {T::civilian, "CIV", {1, 0, 1.5f}}, {T::civilian, "FAR_CIV", {0, 0, 3}}}, "CIV"},
      {"kept target: a live grenade when no enemy scores more", 1,
       {{T::enemy, "FOE", {0, 0, 12}}, {T::grenade, "GRENADE", {0, 0, 3}}, {T::crate, "CRATE", {0, 0, 2}}}, "GRENADE"},
      {"impact web: a usable switch when no enemy is seen", 2,
       {{T::sw, "LEVER", {0, 0, 4}}, {T::webbed_crate, "CRATE", {0, 0, 6}}, {T::used_switch, "USED", {0, 0, 2}}},
       "LEVER"},
      {"impact web: an enemy before any object", 2, {{T::sw, "LEVER", {0, 0, 2}}, {T::enemy, "FOE", {0, 0, 9}}},
       "FOE"},
      {"web tie: a usable switch within the tie length", 3,
       {{T::sw, "LEVER", {0, 0, 4}}, {T::used_switch, "USED", {0, 0, 2}}, {T::sw, "FAR", {0, 0, 12}}}, "LEVER"},
      {"melee: a crate within 3 when no enemy is near", 6,
       {{T::webbed_crate, "CRATE", {0, 0, 2}}, {T::manip, "BARREL", {0, 0, 1}}, {T::enemy, "FOE", {0, 0, 8}}},
       "CRATE"},
      {"throw: an object that can be hurt, none to carry", 10,
       {{T::manip, "BARREL", {0, 0, 2}}, {T::webbed_crate, "CRATE", {0, 0, 5}}}, "CRATE"},
      {"glider weapon: an object when no enemy is seen", 13, {{T::webbed_crate, "CRATE", {0, 0, 5}}}, "CRATE"},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = hero_goal("max_web_yank_length 10 max_web_tieup_length 10");
    hero->set_abs_position(vector3d(0, 1, 0));
    hero->compute_sector(&level, false);
    for (const placed& p : r.things) place(p.what, (std::string(p.name) + "_" + std::to_string(n)).c_str(), p.at);
    const std::string expect = std::string(r.expect) == "none" ? "none" : std::string(r.expect) + "_" + std::to_string(n);
    EXPECT_EQ(name_of(g.pick_target(r.kind, false)), expect);
    ++n;
  }
}

// Both settings meet the same scene, a lock target 8.2 away and a grenade 2 ahead. The grenade is
// the nearer one in all four rows, so LOCKED can come only from the lock taking precedence.
TEST_F(ZelvanAiGoalTargets, the_grenade_override_lets_a_live_grenade_beat_the_lock_target) {
  const struct {
    int32_t kind;
    bool override_on;
    const char* expect;
  } rows[] = {{3, true, "GRENADE"}, {3, false, "LOCKED"}, {4, true, "GRENADE"}, {4, false, "LOCKED"}};
  for (const auto& r : rows) {
    entities.clear();
    zelvan_ai_goal& g = hero_goal(r.override_on ? "allow_grenade_override" : "disallow_grenade_override");
    lock_on(enemy("LOCKED", {2, 0, 8}));
    place(thing::grenade, "GRENADE", {0, 0, 2});
    EXPECT_EQ(name_of(g.pick_target(r.kind, false)), r.expect) << r.kind << " " << r.override_on;
  }
}

TEST_F(ZelvanAiGoalTargets, a_grenade_already_going_off_is_no_target) {
  weapon_queries q = get_weapon_queries();
  // The cast is unchecked. It holds because the grenade placed in this test is a test_grenade, and
  // as long as the question is asked only about entities that report is_a_grenade().
  q.grenade_armed = [](const entity& e) { return static_cast<const test_grenade&>(e).armed; };
  testing_support::scoped_hooks<get_weapon_queries, set_weapon_queries> weapons(q);
  const struct {
    const char* name;
    int32_t kind;
    bool armed;
    const char* expect;
  } rows[] = {
      {"kept target: a live grenade", 1, false, "GRENADE"},
      {"kept target: an armed grenade is passed over", 1, true, "FOE"},
      {"web tie override: a live grenade beats the lock", 3, false, "GRENADE"},
      {"web tie override: an armed one does not", 3, true, "FOE"},
      {"web laser override: a live grenade beats the lock", 4, false, "GRENADE"},
      {"web laser override: an armed one does not", 4, true, "FOE"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    // The tie length of 20 keeps FOE at 12 within reach. With the 10 of the other tables a web tie
    // could not return him when the grenade is armed.
    zelvan_ai_goal& g = hero_goal("allow_grenade_override max_web_tieup_length 20");
    entity* foe = enemy("FOE", {0, 0, 12});
    // Without a lock, kind 1 lets FOE and the grenade compete by score, 1 / 12 against 1 / 3.
    // Kinds 3 and 4 need the lock so that the override has something to beat.
    if (r.kind != 1) lock_on(foe);
    static_cast<test_grenade*>(place(thing::grenade, "GRENADE", {0, 0, 3}))->armed = r.armed;
    EXPECT_EQ(name_of(g.pick_target(r.kind, false)), r.expect);
  }
}

TEST_F(ZelvanAiGoalTargets, in_free_look_the_web_tie_takes_the_nearest_thing_on_the_aim_line) {
  zelvan_ai_goal& g = hero_goal("max_web_tieup_length 20");
  chase_camera camera(entity_id("CAM"), hero);
  // The handle refers to a camera on the stack, so it is emptied again at the end, before the
  // camera goes.
  loco().camera = entity_handle(&camera);
  camera.override_active = true;
  enemy("OFF_LINE", {3, 0, 2});  // the best by score, but off the aim
  enemy("FAR_ON_LINE", {0, 0, 9});
  place(thing::sw, "LEVER", {0.3f, 0, 6});
  g.zip_probe.start = hero->get_abs_position();
  // The probe is one unit long and gives the direction only: LEVER, the expected pick, is 6 ahead,
  // past its end. LEVER is 0.3 to the side, within its radius of 0.5, while OFF_LINE is 3 to the
  // side.
  g.zip_probe.end = hero->get_abs_position() + vector3d(0, 0, 1);
  EXPECT_EQ(name_of(g.pick_target(3, false)), "LEVER");
  // The wall fills z 4 to 4.5, in front of LEVER at 6 and FAR_ON_LINE at 9, so the aim reaches
  // neither. OFF_LINE at z 2 is on the near side and can win again once free look is off.
  level.add_box(vector3d(-3, 0, 4), vector3d(3, 3, 4.5f));
  EXPECT_EQ(name_of(g.pick_target(3, false)), "none") << "the aim stops at the wall";
  camera.override_active = false;
  EXPECT_EQ(name_of(g.pick_target(3, false)), "OFF_LINE");
  loco().camera = entity_handle();
}

}  // namespace
}  // namespace zv
