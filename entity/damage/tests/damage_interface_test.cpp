// The damage component: hits through the modifier, armour and hit points, the signals and the AI's
// hit record, the reactions of heroes, the destruction, the keyed values, the section reader and
// the area search.
#include "entity/damage/damage_interface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "core/base/random.h"
#include "core/testing/math_expect.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/base/tests/entity_support.h"
#include "entity/components/time_interface.h"
#include "entity/damage/area_damage_search.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/sound/testing/aud_double.h"
#include "items/item_queries.h"
#include "script/testing/level_script_double.h"
#include "world/game_modes.h"
#include "world/testing/fake_level.h"
#include "world/testing/recording_world_hooks.h"

namespace zv {
namespace {

using testing_support::fatal_text;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An entity that can stand for a hand-held item.
class test_entity : public entity {
public:
  // The flag bits start switched on because the destruction tests check which of them get switched
  // off; a bit already clear would prove nothing.
  explicit test_entity(const char* name, bool handheld = false) : entity(entity_id(name), uint32_t{0}), item(handheld) {
    flag_word1 |= F1_VISIBLE | F1_COLLISIONS | F1_WALKABLE | F1_FLAG12 | F1_ACTIVE;
  }
  // Decides how apply_damage reads an attacker: an item that answers true here becomes the hit's
  // carrier, and its holder becomes the source.
  bool is_a_handheld_item() const override { return item; }
  bool item;
};

// Global because the signal callbacks are plain functions that capture nothing; the fixture's
// constructor empties it so that one test never sees another's entries.
std::vector<std::string> signal_log;

void note_damaged(signaller*, void*) { signal_log.push_back("DAMAGED"); }
void note_destroyed(signaller*, void*) { signal_log.push_back("DESTROYED"); }

// Shared ground for the damage tests: one victim whose two damage signals are logged, with the
// input, sound, level and world replaced by recording doubles. Tests strike the victim through hit
// or load a section through read, then check the component, the log and the doubles.
class DamageInterface : public testing_support::reader_test {
public:  // the rows of table tests reach the fixture
  // The generator is seeded so that chance-driven reactions repeat from run to run. The slow
  // motion's remaining time starts at -1 because the tests take a negative value to mean that none
  // is running.
  DamageInterface() : victim("VICTIM") {
    signal_log.clear();
    victim.get_signal(entity::DAMAGED)->add_callback(&note_damaged, nullptr, false);
    victim.get_signal(entity::DESTROYED)->add_callback(&note_destroyed, nullptr, false);
    input_manager::instance = &input;
    set_game_modes(game_modes{nullptr, nullptr, nullptr, [] { return true; }});
    slowmo_effect::remaining = -1.0f;
    zv_srand(1);
  }
  // The input manager pointer refers to a member of this fixture, so it is cleared here, while
  // that member still exists. The game modes and the slow motion are program-wide too and would
  // carry over into the next test.
  ~DamageInterface() override {
    input_manager::instance = nullptr;
    set_game_modes(game_modes{});
    slowmo_effect::remaining = -1.0f;
  }

  // Makes the component when the victim has none. Table tests rely on this: after
  // delete_damage_interface the next d() gives a fresh component with 1000 hit points, no armour
  // and no flags. A reference taken before the deletion must not be used after it.
  damage_interface& d() { return create_damage_interface(victim); }
  // The position, direction, tag, name and second vector are fixed;
  // the_hit_record_names_who_is_responsible compares the record with these exact values, so change
  // both together.
  int hit(entity* attacker, int amount, int kind = DAMAGE_MELEE) {
    return d().apply_damage(attacker, amount, kind, vector3d(1, 2, 3), vector3d(0, 0, 1), 0x40, "PUNCH",
                            vector3d(0, 1, 0));
  }
  // Reads a "damage_interface:" section body into the victim's component.
  damage_interface& read(const std::string& body) {
    // The body starts after the section's heading and has to bring its own chunkend, where the
    // reader stops.
    const std::string name = write_case(body);
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    d().read(file);
    return d();
  }
  // Gives e a recording AI with that team word and enemy mask.
  testing_support::recording_ai& give_ai(entity& e, uint32_t team, uint32_t enemies) {
    // The AI is handed over to the entity, so the returned reference is good only while e keeps
    // this AI.
    auto* ai = new testing_support::recording_ai(&e);
    ai->team = team;
    ai->enemy_mask = enemies;
    e.ai = ai;
    return *ai;
  }

  // Members are built in this order and destroyed in reverse, so the registry, the body part table
  // and the doubles exist before the victim is built and outlast it. Keep the victim last.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  testing_support::aud_double aud;
  zv::testing::scripted_input_manager input;
  testing_support::fake_level level;
  testing_support::fake_level::installed installed{level};
  testing_support::recording_world world;
  test_entity victim;
};

// Also covers leaving the registry: removing the first of two components leaves the second, and
// removing that one leaves an empty registry, on which a search answers 0.
TEST_F(DamageInterface, a_new_component_has_the_defaults_and_is_registered) {
  damage_interface& c = d();
  EXPECT_EQ(c.hit_points.value, 1000);
  EXPECT_EQ(c.hit_points.max, 1000);
  EXPECT_EQ(c.armor_points.value, 0);
  EXPECT_EQ(c.armor_points.max, 1000);
  EXPECT_FLOAT_EQ(c.lifetime, 1.0f);
  EXPECT_FLOAT_EQ(c.damage_mod, 1.0f);
  EXPECT_FLOAT_EQ(c.target_priority, 1.0f);
  EXPECT_EQ(c.flags, 0);
  EXPECT_EQ(c.last_hit.valid, 0);
  EXPECT_TRUE(test::vec_near(c.last_hit.hit_dir, vector3d(0, 0, 1)));
  test_entity other("OTHER");
  damage_interface& second = create_damage_interface(other);
  EXPECT_THAT(damage_interface::registered(), ElementsAre(&c, &second));
  victim.delete_damage_interface();
  EXPECT_THAT(damage_interface::registered(), ElementsAre(&second));
  other.delete_damage_interface();
  EXPECT_TRUE(damage_interface::registered().empty());
  EXPECT_EQ(damage_interface::area_damage(vector3d(), 100, 0, false), 0);
}

// A positive product is never lost to rounding: 0.1 x 4 = 0.4 applies 1 and 0.5 x 3 = 1.5 applies
// 2. A zero modifier or a negative amount applies 0 and leaves the hit bit off.
TEST_F(DamageInterface, the_modifier_scales_each_hit) {
  struct row {
    float modifier;
    int amount;
    int applied;
    int hit_points;
    bool hit_bit;
  } rows[] = {
      {1.0f, 100, 100, 900, true}, {0.5f, 1, 1, 999, true}, {0.5f, 3, 2, 998, true},
      {0.1f, 4, 1, 999, true},     {2.0f, 10, 20, 980, true}, {0.0f, 50, 0, 1000, false},
      {1.0f, -20, 0, 1000, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.modifier << " x " << r.amount);
    // Without a fresh component the hit points would add up over the rows and the expected totals,
    // which start from 1000, would not hold.
    victim.delete_damage_interface();
    signal_log.clear();
    d().damage_mod = r.modifier;
    EXPECT_EQ(hit(nullptr, r.amount), r.applied);
    EXPECT_EQ(d().hit_points.value, r.hit_points);
    EXPECT_EQ((d().flags & damage_interface::HIT_THIS_FRAME) != 0, r.hit_bit);
    // Every hit that gets past the first tests signals and is recorded, applied or not.
    EXPECT_THAT(signal_log, ElementsAre("DAMAGED"));
    EXPECT_EQ(d().last_hit.valid, 1);
    // The record keeps the scaled amount, not the one passed in: 10 with a modifier of 2 is stored
    // as 20.
    EXPECT_EQ(d().last_hit.damage, r.applied);
  }
}

// Two hits are dropped before the signal and the record: a melee hit whose amount is 0 as passed
// in, and a hit on an invulnerable victim. An amount that only becomes 0 through the modifier is
// not dropped this early, as the_modifier_scales_each_hit shows.
TEST_F(DamageInterface, hits_that_are_ignored_change_nothing) {
  EXPECT_EQ(hit(nullptr, 0, DAMAGE_MELEE), 0);
  victim.flag_word2 |= F2_INVULNERABLE;
  EXPECT_EQ(hit(nullptr, 50), 0);
  victim.flag_word2 &= ~F2_INVULNERABLE;
  EXPECT_TRUE(signal_log.empty());
  EXPECT_EQ(d().last_hit.valid, 0);
  EXPECT_EQ(d().hit_points.value, 1000);
}

// The explosive kind is exempt from the early exit for an amount of 0. It applies nothing, yet it
// sets HIT_THIS_FRAME and reaches the AI, unlike a melee hit scaled to 0, which leaves the bit
// off.
TEST_F(DamageInterface, an_explosion_of_nothing_still_counts_as_a_hit) {
  testing_support::recording_ai& ai = give_ai(victim, 0, 0);
  EXPECT_EQ(hit(nullptr, 0, DAMAGE_EXPLOSIVE), 0);
  EXPECT_THAT(signal_log, ElementsAre("DAMAGED"));
  EXPECT_TRUE(ai.flags & ai_interface::HIT_RECEIVED);
  EXPECT_EQ(ai.hit_record.kind, DAMAGE_EXPLOSIVE);
  EXPECT_TRUE(d().flags & damage_interface::HIT_THIS_FRAME);
  EXPECT_EQ(d().hit_points.value, 1000);
}

// A hit of 50 meets 30 armour and 100 hit points. With armour allowed, the armour takes 30 and the
// other 20 leave 80 hit points. With armour only, those 20 are dropped. With armour off, the full
// 50 comes off the hit points and the armour stays at 30.
TEST_F(DamageInterface, armour_takes_the_hit_first_by_its_mode) {
  struct row {
    const char* mode;
    float allow_armor, armor_only;
    int armour, hit_points;
  } rows[] = {
      {"armour allowed", 1, 0, 0, 80},
      {"armour only", 1, 1, 0, 100},
      {"armour off", 0, 0, 30, 50},
      {"armour off wins over armour only", 0, 1, 30, 50},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    victim.delete_damage_interface();
    d().set_ifc_num("HIT_POINTS", 100);
    d().set_ifc_num("ARMOR_POINTS", 30);
    d().set_ifc_num("ALLOW_ARMOR", r.allow_armor);
    d().set_ifc_num("ARMOR_ONLY", r.armor_only);
    // The answer is the scaled amount in every mode, even for armour only, where just 30 of the 50
    // is taken off anything.
    EXPECT_EQ(hit(nullptr, 50), 50);
    EXPECT_EQ(d().armor_points.value, r.armour);
    EXPECT_EQ(d().hit_points.value, r.hit_points);
  }
}

// A hit through a hand-held item is credited to whoever holds it, with the item kept as carrier. A
// direct hit names the attacker itself and clears the carrier left by the hit before.
TEST_F(DamageInterface, the_hit_record_names_who_is_responsible) {
  test_entity thug("THUG");
  test_entity gun("GUN", true);
  testing_support::recording_ai& ai = give_ai(victim, 0, 0);
  // Static so that the query lambda can read it without a capture.
  static entity* holder;
  holder = &thug;
  set_item_queries(item_queries{[](const entity&) { return holder; }});
  hit(&gun, 10, DAMAGE_GUN);
  EXPECT_EQ(d().last_hit.source, &thug);
  EXPECT_EQ(d().last_hit.carrier, &gun);
  EXPECT_TRUE(test::vec_near(d().last_hit.hit_pos, vector3d(1, 2, 3)));
  EXPECT_TRUE(test::vec_near(d().last_hit.hit_aux, vector3d(0, 1, 0)));
  EXPECT_EQ(d().last_hit.hit_flags, 0x40);
  EXPECT_EQ(d().last_hit.name, packed_name("PUNCH"));
  EXPECT_EQ(d().last_hit.reacts, 1);
  EXPECT_EQ(ai.hit_record.carrier, &gun);
  hit(&thug, 10, DAMAGE_MELEE);
  EXPECT_EQ(d().last_hit.source, &thug);
  EXPECT_EQ(d().last_hit.carrier, nullptr);
  // Plain damage is never told to the AI.
  ai.flags = 0;
  hit(&thug, 10, DAMAGE_PLAIN);
  // The component still records the plain hit, with reacts at 0. The AI's own record stays on the
  // melee hit before it, which is what the kind check below relies on.
  EXPECT_EQ(d().last_hit.reacts, 0);
  EXPECT_EQ(ai.flags & ai_interface::HIT_RECEIVED, 0u);
  EXPECT_EQ(ai.hit_record.kind, DAMAGE_MELEE);
  // The query table is program-wide and its lambda answers a pointer to a local entity, so it is
  // emptied before the test ends.
  set_item_queries(item_queries{});
}

// The hit takes exactly the 30 hit points there are, so the victim reaches 0 and the whole
// destruction runs inside this one apply_damage call: signals, effect, script, hiding and
// deactivation.
TEST_F(DamageInterface, the_last_hit_destroys_once_after_both_signals) {
  testing_support::level_script_double::reset();
  // The section below spells the function On_Broken; the difference in case must not keep it from
  // being found. It is run with the destroyed entity as its argument.
  testing_support::level_script_double::functions = {"on_broken(entity)"};
  testing_support::scoped_hooks<get_level_script_hooks, set_level_script_hooks> script(
      testing_support::level_script_double::hooks());
  read("hit_points 30 30 effect sparks lifetime 2.5 script On_Broken chunkend");
  victim.set_abs_position(vector3d(4, 5, 6));
  EXPECT_EQ(hit(nullptr, 30), 30);
  EXPECT_THAT(signal_log, ElementsAre("DAMAGED", "DESTROYED"));
  // An ASSERT, since the lines below index the first spawn and would read past an empty list.
  ASSERT_EQ(world.spawns.size(), 1u);
  EXPECT_EQ(world.spawns[0].name, "sparks");
  EXPECT_TRUE(test::vec_near(world.spawns[0].placement.get_position(), vector3d(4, 5, 6)));
  EXPECT_TRUE(test::vec_near(world.spawns[0].placement.get_x_facing(), vector3d(1, 0, 0)));
  EXPECT_FLOAT_EQ(world.spawns[0].lifetime, 2.5f);
  ASSERT_EQ(testing_support::level_script_double::spawned.size(), 1u);
  EXPECT_EQ(testing_support::level_script_double::spawned[0].second, &victim);
  EXPECT_FALSE(victim.is_visible());
  EXPECT_FALSE(victim.is_active());
  // Destroyed: further hits are ignored until the hit points are raised again.
  EXPECT_EQ(hit(nullptr, 30), 0);
  EXPECT_EQ(signal_log.size(), 2u);
  // Raising the hit points above 0 is what makes the victim able to take hits again; nothing else
  // has to be reset, though the entity stays hidden and inactive.
  d().set_ifc_num("HIT_POINTS", 10);
  EXPECT_EQ(hit(nullptr, 3), 3);
}

// The collision, walkable and flag12 bits go together. They survive when the entity stays visible
// or remain_collision is given, but no_collision overrides both. Activity depends on remain_active
// alone, and single_blow changes nothing here.
TEST_F(DamageInterface, the_destruction_keeps_what_the_section_asks) {
  struct row {
    const char* keys;
    bool visible, collisions, walkable, flag12, active;
  } rows[] = {
      {"", false, false, false, false, false},
      {"remain_visible", true, true, true, true, false},
      {"remain_collision", false, true, true, true, false},
      {"remain_visible no_collision", true, false, false, false, false},
      {"remain_collision no_collision", false, false, false, false, false},
      {"remain_active", false, false, false, false, true},
      {"remain_visible remain_active single_blow", true, true, true, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    victim.delete_damage_interface();
    // The row before has switched some of these off, so they are set again along with the fresh
    // component.
    victim.flag_word1 |= F1_VISIBLE | F1_COLLISIONS | F1_WALKABLE | F1_FLAG12 | F1_ACTIVE;
    read(std::string("hit_points 1 1 ") + r.keys + " chunkend");
    hit(nullptr, 5);
    EXPECT_EQ(victim.is_visible(), r.visible);
    EXPECT_EQ(victim.are_collisions_enabled(), r.collisions);
    EXPECT_EQ(victim.is_walkable(), r.walkable);
    EXPECT_EQ(victim.get_flag12(), r.flag12);
    EXPECT_EQ(victim.is_active(), r.active);
  }
}

// The section gives a path with an extension and mixed case, while the sound is defined as plain
// CRASH; the reader must reduce the one to the other to find it.
TEST_F(DamageInterface, the_destroy_sound_plays_from_the_entitys_emitter) {
  aud.define_sound("CRASH");
  read("hit_points 1 1 destroy_sound sfx\\Crash.wav chunkend");
  EXPECT_EQ(d().destroy_sound, 1);
  EXPECT_TRUE(d().flags & damage_interface::HAS_DESTROY_SOUND);
  hit(nullptr, 1);
  ASSERT_TRUE(victim.sound);
  const auto* played = aud.find(d().destroy_sound_instance);
  ASSERT_NE(played, nullptr);
  EXPECT_TRUE(played->requested);
  EXPECT_EQ(played->emitter, victim.sound->emitter);

  // A sound that did not load plays nothing.
  test_entity quiet("QUIET");
  damage_interface& q = create_damage_interface(quiet);
  // The flag is set by hand while the sound id stays 0, as after a failed load. The destruction
  // must check the id as well as the flag.
  q.flags |= damage_interface::HAS_DESTROY_SOUND;
  q.hit_points.set(1);
  q.apply_damage(nullptr, 1, DAMAGE_MELEE, {}, {}, 0, {}, {});
  EXPECT_EQ(q.destroy_sound_instance, 0);
  // The one live instance is the victim's crash from above; the quiet entity added none.
  EXPECT_EQ(aud.live_instances(), 1);
}

TEST_F(DamageInterface, a_hero_victim_shakes_the_controller_by_the_share_it_lost) {
  level.heroes = {&victim};
  struct row {
    int amount;
    int kind;
    float intensity, duration;
  } rows[] = {
      {200, DAMAGE_MELEE, 0.5f, 0.6f},     {600, DAMAGE_MELEE, 0.6f, 0.6f},
      {850, DAMAGE_MELEE, 0.85f, 1.0f},    {400, DAMAGE_HEAVY, 0.5f, 1.4f},
      {900, DAMAGE_EXPLOSIVE, 0.9f, 1.8f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.amount);
    victim.delete_damage_interface();
    // A running shake that is stronger blocks a weaker one, so without this stop the row of 400
    // would start nothing after the row of 850.
    input.effect.stop();
    input.effect.starts.clear();
    hit(nullptr, r.amount, r.kind);
    ASSERT_EQ(input.effect.starts.size(), 1u);
    const vibration_params& p = input.effect.starts[0];
    EXPECT_FLOAT_EQ(p.intensity, r.intensity);
    EXPECT_FLOAT_EQ(p.duration, r.duration);
    EXPECT_EQ(p.fade_in, 0.0f);
    EXPECT_EQ(p.fade_out, 0.0f);
    EXPECT_EQ(p.repeats, 1);
    EXPECT_FLOAT_EQ(p.pause, 0.3f);
  }
  // The ratio is taken of the maximum: above 1 gives full strength.
  victim.delete_damage_interface();
  d().set_ifc_num("MAX_HIT_POINTS", 100);
  d().set_ifc_num("HIT_POINTS", 100);
  d().damage_mod = 2.0f;
  input.effect.stop();
  input.effect.starts.clear();
  hit(nullptr, 60);  // 120 of a maximum of 100 would kill; at 0 hit points nothing shakes
  EXPECT_TRUE(input.effect.starts.empty());
  // Now the armour saves the victim: 60 x 2 = 120 takes the 100 armour and 20 hit points, leaving
  // 80. The share counts the whole applied amount, armour included, so 120 / 100 = 1.2 is cut to
  // 1.
  d().set_ifc_num("HIT_POINTS", 100);
  d().set_ifc_num("ARMOR_POINTS", 100);
  hit(nullptr, 60);
  ASSERT_EQ(input.effect.starts.size(), 1u);
  EXPECT_FLOAT_EQ(input.effect.starts[0].intensity, 1.0f);
  EXPECT_FLOAT_EQ(input.effect.starts[0].duration, 1.0f);
  // A stronger shake already running is left alone.
  hit(nullptr, 5);
  EXPECT_EQ(input.effect.starts.size(), 1u);
  // The list points at the victim, so it is emptied while the victim still exists.
  level.heroes.clear();
}

// Adds a hero who attacks, directly or through a hand-held web, with teams, voice and position
// arranged so that both hero reactions are possible. The two reactions depend on random draws, so
// tests search for a seed whose draws give the wanted outcome and then change one condition at a
// time.
class DamageHeroAttacker : public DamageInterface {
public:
  DamageHeroAttacker() : hero("HERO"), web("WEB", true) {
    level.heroes = {&hero};
    world.hero = &hero;
    // The hero's enemy mask 0x100 matches the 0x100 bit in the victim's team word, which makes the
    // victim an enemy. The victim's low part, 2, is its team number and differs from the hero's 0;
    // both conditions are needed for a reaction.
    give_ai(hero, 0, 0x100).voice = &voice;
    // Only a non-null pointer is wanted here. It points at a plain int, so nothing may look
    // through it.
    give_ai(victim, 0x100 | 2, 0).locomotion = reinterpret_cast<ai_locomotion*>(&locomotion_stand_in);
    // A hit through the web is credited to the hero because the item query answers this pointer.
    holder = &hero;
    set_item_queries(item_queries{[](const entity&) { return holder; }});
    // The victim stands 10 ahead of the hero, who faces +z.
    victim.set_abs_position(vector3d(0, 0, 10));
  }
  // The query would otherwise go on answering a hero that no longer exists.
  ~DamageHeroAttacker() override { set_item_queries(item_queries{}); }

  // The generator's first two draws for a seed, as fractions.
  static std::pair<float, float> draws(uint32_t seed) {
    // Seeds, looks at two draws and seeds again, so the generator is back at the start of that
    // sequence when the caller goes on.
    zv_srand(seed);
    const float a = zv_rand_unit();
    const float b = zv_rand_unit();
    zv_srand(seed);
    return {a, b};
  }
  // A seed whose first two draws satisfy the test.
  template <class Fn>
  static uint32_t seed_where(Fn&& ok) {
    // Searching for a seed keeps the tests independent of the generator's actual numbers. When
    // none fits, the failure is recorded and 1 is returned so that the test can still run to its
    // end.
    for (uint32_t s = 1; s < 100000; ++s) {
      const auto [a, b] = draws(s);
      if (ok(a, b)) return s;
    }
    ADD_FAILURE() << "no seed";
    return 1;
  }

  // The recording AI that give_ai gave e.
  static testing_support::recording_ai& ai_of(entity& e) { return *static_cast<testing_support::recording_ai*>(e.ai.get()); }

  static inline entity* holder = nullptr;
  test_entity hero;
  test_entity web;
  testing_support::recording_voice voice;
  int locomotion_stand_in = 0;
};

// The first draw decides the taunt, the second the slow motion. The taunt needs a weapon or a
// heavy hit; the slow motion needs a weapon, and a heavy hit gets the wider chance (0.35 against
// 0.15) and the longer time (1.25 against 0.75 seconds). In the last row both draws would pass, so
// only the missing weapon and the light kind hold the reactions back.
TEST_F(DamageHeroAttacker, a_hero_taunts_and_slows_time_by_chance) {
  struct row {
    const char* name;
    int kind;
    bool through_weapon;
    float taunt_below, slow_below;  // the draws that must fall under (or, negative, not under) these
    bool taunts;
    float slowmo;  // seconds; 0 none
  } rows[] = {
      {"heavy weapon hit, both chances", DAMAGE_HEAVY, true, 0.3f, 0.35f, true, 1.25f},
      {"weapon hit, both chances", DAMAGE_GUN, true, 0.3f, 0.15f, true, 0.75f},
      {"weapon hit, neither", DAMAGE_GUN, true, -0.3f, -0.15f, false, 0.0f},
      {"heavy hit without weapon taunts only", DAMAGE_HEAVY, false, 0.3f, 0.35f, true, 0.0f},
      {"melee hit without weapon: nothing", DAMAGE_MELEE, false, 0.3f, 0.35f, false, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    victim.delete_damage_interface();
    voice.said.clear();
    slowmo_effect::remaining = -1.0f;
    // The slow motion writes 0.075 into the level, so the row before may have left it there.
    level.time_dilation = 1.0f;
    // The sign of the limit picks the side: 0.3 asks for a draw below 0.3, -0.3 for one of 0.3 or
    // more.
    const auto under = [](float draw, float limit) { return limit > 0 ? draw < limit : draw >= -limit; };
    // Nothing may draw from the generator between this and the hit, or the two chances would read
    // other numbers than the ones searched for.
    zv_srand(seed_where([&](float a, float b) { return under(a, r.taunt_below) && under(b, r.slow_below); }));
    d().apply_damage(r.through_weapon ? &web : &hero, 10, r.kind, {}, {}, 0, {}, {});
    EXPECT_EQ(voice.said.size(), r.taunts ? 1u : 0u);
    if (r.taunts) {
      EXPECT_EQ(voice.said[0].event, ai_voice::TAUNT);
      EXPECT_FLOAT_EQ(voice.said[0].volume, 0.9f);
      EXPECT_FLOAT_EQ(voice.said[0].pitch, 1.0f);
      EXPECT_FLOAT_EQ(voice.said[0].delay, 0.0f);
    }
    if (r.slowmo > 0) {
      EXPECT_FLOAT_EQ(slowmo_effect::remaining, r.slowmo);
      EXPECT_FLOAT_EQ(level.time_dilation, 0.075f);
    } else {
      EXPECT_LT(slowmo_effect::remaining, 0.0f);
    }
  }
}

// The seed makes both chances succeed, so a reaction that fails to come was stopped by the row's
// change alone. A speaking voice blocks only the taunt, and the victim's direction only the slow
// motion. At (8, 0, 6) the victim is 10 away and the cosine to the hero's +z is 0.6, too far to
// the side. The remaining changes block both.
TEST_F(DamageHeroAttacker, no_reaction_without_every_condition) {
  const auto sure = [](float a, float b) { return a < 0.3f && b < 0.15f; };
  struct row {
    const char* name;
    void (*change)(DamageHeroAttacker&);
    bool taunts, slows;
  } rows[] = {
      {"all hold", [](DamageHeroAttacker&) {}, true, true},
      {"a speaking voice is not interrupted", [](DamageHeroAttacker& t) { t.voice.speaking = true; }, false, true},
      {"same team number", [](DamageHeroAttacker& t) { ai_of(t.hero).team = 2; }, false, false},
      {"not an enemy", [](DamageHeroAttacker& t) { ai_of(t.hero).enemy_mask = 0x200; }, false, false},
      {"victim without locomotion", [](DamageHeroAttacker& t) { ai_of(t.victim).locomotion = nullptr; }, false, false},
      {"attacker not a hero", [](DamageHeroAttacker& t) { t.level.heroes.clear(); }, false, false},
      {"victim behind the hero", [](DamageHeroAttacker& t) { t.victim.set_abs_position(vector3d(0, 0, -10)); }, true,
       false},
      {"victim off to the side", [](DamageHeroAttacker& t) { t.victim.set_abs_position(vector3d(8, 0, 6)); }, true,
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    DamageHeroAttacker& t = *this;
    // From here to the row's change, whatever a row may have altered is put back, so a new row
    // that touches another field needs its reset here as well.
    victim.delete_damage_interface();
    voice.said.clear();
    voice.speaking = false;
    ai_of(hero).team = 0;
    ai_of(hero).enemy_mask = 0x100;
    ai_of(victim).locomotion = reinterpret_cast<ai_locomotion*>(&locomotion_stand_in);
    level.heroes = {&hero};
    victim.set_abs_position(vector3d(0, 0, 10));
    slowmo_effect::remaining = -1.0f;
    r.change(t);
    zv_srand(seed_where(sure));
    d().apply_damage(&web, 10, DAMAGE_GUN, {}, {}, 0, {}, {});
    EXPECT_EQ(!voice.said.empty(), r.taunts);
    EXPECT_EQ(slowmo_effect::remaining >= 0.0f, r.slows);
  }
}

// The value is cut to the whole number first and then held to the maximum: 250.9 is stored as 250,
// and 5000 against a maximum of 100 as 100. Lowering a maximum pulls the value down with it, as
// armour 40 becomes 30. The percentages are fractions (250 of 1000 reads 0.25) and can only be
// read.
TEST_F(DamageInterface, keyed_values_read_and_write_the_points) {
  damage_interface& c = d();
  EXPECT_TRUE(c.set_ifc_num("HIT_POINTS", 250.9f));
  float v = 0;
  EXPECT_TRUE(c.get_ifc_num("HIT_POINTS", v));
  EXPECT_EQ(v, 250.0f);
  EXPECT_TRUE(c.get_ifc_num("HIT_POINT_PERCENT", v));
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_TRUE(c.set_ifc_num("MAX_HIT_POINTS", 100));
  EXPECT_EQ(c.hit_points.value, 100);
  EXPECT_TRUE(c.get_ifc_num("MAX_HIT_POINTS", v));
  EXPECT_EQ(v, 100.0f);
  EXPECT_TRUE(c.set_ifc_num("HIT_POINTS", 5000));
  EXPECT_EQ(c.hit_points.value, 100);
  EXPECT_TRUE(c.set_ifc_num("ARMOR_POINTS", 40));
  EXPECT_TRUE(c.set_ifc_num("MAX_ARMOR_POINTS", 30));
  EXPECT_TRUE(c.get_ifc_num("ARMOR_POINTS", v));
  EXPECT_EQ(v, 30.0f);
  EXPECT_TRUE(c.get_ifc_num("ARMOR_POINT_PERCENT", v));
  EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_FALSE(c.set_ifc_num("HIT_POINT_PERCENT", 0.5f));
  EXPECT_FALSE(c.set_ifc_num("ARMOR_POINT_PERCENT", 0.5f));
  // A key of another component is answered with false instead of being fatal, in contrast to an
  // unknown key in the section reader.
  EXPECT_FALSE(c.get_ifc_num("TIME_MODE", v));
  // No range: the percentage reads 0.
  c.set_ifc_num("MAX_ARMOR_POINTS", 0);
  EXPECT_TRUE(c.get_ifc_num("ARMOR_POINT_PERCENT", v));
  EXPECT_EQ(v, 0.0f);

  // ALLOW_ARMOR is stored inverted: 0 sets ARMOR_OFF and any other value clears it. A nonzero
  // value counts as on and reads back as 1, whether it was 0.5 or 2.
  struct flag_row {
    const char* key;
    float set;
    float read;
    uint16_t flags;
  } flag_rows[] = {
      {"ALLOW_ARMOR", 0, 0, damage_interface::ARMOR_OFF}, {"ALLOW_ARMOR", 0.5f, 1, 0},
      {"ARMOR_ONLY", 2, 1, damage_interface::ARMOR_ONLY}, {"ARMOR_ONLY", 0, 0, 0},
  };
  for (const flag_row& r : flag_rows) {
    // Cleared so that the comparison sees only the bit this row sets.
    c.flags = 0;
    EXPECT_TRUE(c.set_ifc_num(r.key, r.set));
    EXPECT_EQ(c.flags, r.flags) << r.key << " " << r.set;
    EXPECT_TRUE(c.get_ifc_num(r.key, v));
    EXPECT_EQ(v, r.read);
  }
  EXPECT_TRUE(c.set_ifc_num("DAMAGE_MOD", 0.5f));
  EXPECT_TRUE(c.get_ifc_num("DAMAGE_MOD", v));
  EXPECT_EQ(v, 0.5f);
}

// The keyed value 3 and the direct 5 reach the AI; the 4 in between stays with the component. The
// false in each recorded pair tells the AI not to pass the value back, without which the two would
// go on setting each other.
TEST_F(DamageInterface, the_target_priority_reaches_the_ai_without_an_echo) {
  testing_support::recording_ai& ai = give_ai(victim, 0, 0);
  EXPECT_TRUE(d().set_ifc_num("TARGET_PRIORITY", 3.0f));
  d().set_target_priority(4.0f, false);
  d().set_target_priority(5.0f, true);
  EXPECT_FLOAT_EQ(d().get_target_priority(), 5.0f);
  ASSERT_EQ(ai.target_priorities.size(), 2u);
  EXPECT_EQ(ai.target_priorities[0], std::make_pair(3.0f, false));
  EXPECT_EQ(ai.target_priorities[1], std::make_pair(5.0f, false));
}

TEST_F(DamageInterface, the_hit_bits_follow_the_frame) {
  hit(nullptr, 10);
  EXPECT_EQ(d().flags & (damage_interface::HIT_THIS_FRAME | damage_interface::HIT_LAST_FRAME),
            damage_interface::HIT_THIS_FRAME);
  // The copy into the previous record waits for the frame to advance, so the first hit is not
  // there yet.
  EXPECT_EQ(d().previous_hit.valid, 0);
  d().frame_advance(0.1f);
  EXPECT_EQ(d().flags & (damage_interface::HIT_THIS_FRAME | damage_interface::HIT_LAST_FRAME),
            damage_interface::HIT_LAST_FRAME);
  EXPECT_EQ(d().previous_hit.damage, 10);
  hit(nullptr, 20);
  // The second hit has replaced last_hit, but the previous record holds the 10 until the next
  // advance.
  EXPECT_EQ(d().previous_hit.damage, 10);
  d().frame_advance(0.1f);
  EXPECT_EQ(d().previous_hit.damage, 20);
  // A frame with no new hit: the last-frame bit lasts for one advance only, so both bits are now
  // clear.
  d().frame_advance(0.1f);
  EXPECT_EQ(d().flags & (damage_interface::HIT_THIS_FRAME | damage_interface::HIT_LAST_FRAME), 0);
  // The entity's own frame runs the component's step.
  hit(nullptr, 5);
  victim.frame_advance(0.1f);
  EXPECT_TRUE(d().flags & damage_interface::HIT_LAST_FRAME);
}

// Each points key takes the value and then the maximum. Fractions are cut, so 150.7 200.9 gives
// 150 of 200, and a value above its maximum is held to it, so 500 400 gives 400. Contradictory
// collision keys are both kept as flags; the destruction settles which one wins.
TEST_F(DamageInterface, the_section_sets_the_points_and_the_destruction) {
  damage_interface& c = read(
      "Hit_Points 150.7 200.9\n"
      "ARMOR_POINTS 500 400\n"
      "effect boom lifetime 3 script blown_up remain_active remain_visible no_collision remain_collision "
      "single_blow\n"
      "chunkend\n");
  EXPECT_EQ(c.hit_points.value, 150);
  EXPECT_EQ(c.hit_points.max, 200);
  EXPECT_EQ(c.armor_points.value, 400);
  EXPECT_EQ(c.armor_points.max, 400);
  EXPECT_EQ(c.effect, "boom");
  EXPECT_FLOAT_EQ(c.lifetime, 3.0f);
  EXPECT_EQ(c.script, "blown_up");
  // Compared as a whole, so a stray extra bit would fail too. HAS_EFFECT and HAS_SCRIPT have no
  // keyword of their own but come with the effect and script names.
  EXPECT_EQ(c.flags, damage_interface::HAS_EFFECT | damage_interface::HAS_SCRIPT | damage_interface::REMAIN_ACTIVE |
                         damage_interface::REMAIN_VISIBLE | damage_interface::NO_COLLISION |
                         damage_interface::REMAIN_COLLISION | damage_interface::SINGLE_BLOW);
  // The effect is loaded once, at the end of the section.
  ASSERT_EQ(world.cached.size(), 1u);
  EXPECT_EQ(world.cached[0].path, "boom");
  EXPECT_EQ(world.cached[0].second, "");

  EXPECT_THAT(fatal_text([&] { read("hit_points 1 1 wobble chunkend"); }),
              HasSubstr("CASE_1: unknown keyword 'wobble' in damage_interface section"));
}

// Beyond the int range the float-to-int rule would give a dead entity, or one never damaged.
TEST_F(DamageInterface, hit_and_armour_points_beyond_the_int_range_are_refused) {
  // Either number alone is enough for refusal: 1e20 is refused as a value although its maximum of
  // 1000 is fine, so the check comes before the value is held to the maximum. The range has a
  // lower end too, which -3e9 falls below.
  struct row {
    const char* body;
  } rows[] = {
      {"hit_points 3e9 3e9 chunkend"},
      {"hit_points 1e20 1000 chunkend"},
      {"hit_points 10 -3e9 chunkend"},
      {"armor_points 5 1e38 chunkend"},
  };
  for (const row& r : rows) {
    EXPECT_THAT(fatal_text([&] { read(r.body); }), HasSubstr("is outside the integer range")) << r.body;
  }
  // Floats of this size are 128 apart, so 2147483520 is 2^31 - 128 and the next one up, 2^31, no
  // longer fits an int.
  EXPECT_EQ(read("hit_points 2147483520 2147483520 chunkend").hit_points.value, 2147483520) << "the largest float below";
}

// The copy takes the prototype's present values, not the ones in its file: the hit of 1 x 3 brings
// the armour from 5 to 2, and the clone gets 2. The flags are copied whole, so the prototype's
// HIT_THIS_FRAME comes along although the clone's hit record stays empty.
TEST_F(DamageInterface, a_copy_takes_the_file_given_part_only) {
  aud.define_sound("CRASH");
  damage_interface& proto = read("hit_points 50 80 armor_points 5 10 effect boom lifetime 2 script s "
                                 "destroy_sound crash remain_active chunkend");
  proto.damage_mod = 3.0f;
  proto.target_priority = 7.0f;
  hit(nullptr, 1);  // 3 after the modifier, all off the armour
  test_entity clone("CLONE");
  damage_interface& c = create_damage_interface(clone);
  c.copy_from(proto);
  EXPECT_EQ(c.hit_points.max, 80);
  EXPECT_EQ(c.hit_points.value, 50);
  EXPECT_EQ(c.armor_points.max, 10);
  EXPECT_EQ(c.armor_points.value, 2);
  EXPECT_EQ(c.flags, proto.flags);
  EXPECT_FLOAT_EQ(c.lifetime, 2.0f);
  EXPECT_EQ(c.destroy_sound, proto.destroy_sound);
  EXPECT_EQ(c.effect, "boom");
  EXPECT_EQ(c.script, "s");
  EXPECT_FLOAT_EQ(c.damage_mod, 1.0f);
  EXPECT_FLOAT_EQ(c.target_priority, 1.0f);
  EXPECT_EQ(c.last_hit.valid, 0);
}

TEST_F(DamageInterface, the_entity_file_hooks_read_and_copy) {
  // install_damage_hooks changes a program-wide table, so the old one is kept and put back at the
  // end.
  const entity_file_hooks saved = get_entity_file_hooks();
  install_damage_hooks();
  const std::string name = write_case("hit_points 7 9 chunkend");
  chunk_file file;
  file.open(pooled_string(name.c_str()), chunk_file::open_read);
  get_entity_file_hooks().damage_read(victim, file, pooled_string("damage_interface:"));
  test_entity clone("CLONE");
  // The target comes first and the source second. The clone had no damage component, so the hook
  // also has to make one.
  get_entity_file_hooks().damage_copy_from(clone, victim);
  ASSERT_TRUE(clone.damage);
  EXPECT_EQ(clone.damage->hit_points.value, 7);
  EXPECT_EQ(clone.get_max_hit_points(), 9);
  set_entity_file_hooks(saved);
}

// Lays out three regions along x: left from -100 to 0, right from 0 to 100 and far from 200 to
// 300, with a portal joining left and right at x = 0. The stretch between 100 and 200 belongs to
// no region, which one test uses.
class DamageArea : public DamageInterface {
protected:
  DamageArea() {
    left = level.add_region("LEFT", vector3d(-100, -100, -100), vector3d(0, 100, 100));
    right = level.add_region("RIGHT", vector3d(0, -100, -100), vector3d(100, 100, 100));
    far = level.add_region("FAR", vector3d(200, -100, -100), vector3d(300, 100, 100));
    level.add_portal(left, right, vector3d(0, 0, 0), vector3d(1, 0, 0), 50);
  }
  // An entity with a damage component at x, filed in region r (none: unfiled).
  test_entity& at(const char* name, float x, testing_support::fake_region_entry* r) {
    // Held by pointer so that the entities keep their addresses when the vector grows; components
    // and regions refer to them.
    targets.push_back(std::make_unique<test_entity>(name));
    test_entity& e = *targets.back();
    e.set_abs_position(vector3d(x, 0, 0));
    if (r != nullptr) {
      e.add_region(r);
      e.add_to_region(r->get_region());
    }
    // The component joins the registry here, so the order of the at calls is the order in which
    // results are expected.
    create_damage_interface(e);
    return e;
  }
  std::vector<std::string> found() {
    std::vector<std::string> names;
    for (damage_interface* d : damage_interface::area_results()) names.push_back(d->owner->id.get_name().c_str());
    return names;
  }

  testing_support::fake_region_entry* left = nullptr;
  testing_support::fake_region_entry* right = nullptr;
  testing_support::fake_region_entry* far = nullptr;
  std::vector<std::unique_ptr<test_entity>> targets;
};

// Within 10 of the origin lie A, DEAD, HIDDEN and B; OUTSIDE at 50 does not. B comes last although
// it is the nearest, since the order is that of creation, not distance. The filter bits combine,
// and each removes its own kind of target.
TEST_F(DamageArea, the_search_lists_each_target_once_in_registry_order) {
  at("A", -5, left);
  test_entity& dead = at("DEAD", 5, right);
  test_entity& hidden = at("HIDDEN", 6, right);
  at("OUTSIDE", 50, right);
  at("B", 3, right);
  // Setting the points directly skips the destruction, so DEAD stays visible and only the ALIVE
  // bit can drop it.
  dead.damage->hit_points.set(0);
  hidden.set_visible(false);

  struct row {
    int filter;
    std::vector<std::string> names;
  } rows[] = {
      {0, {"A", "DEAD", "HIDDEN", "B"}},
      {area_damage_hooks::ALIVE, {"A", "HIDDEN", "B"}},
      {area_damage_hooks::VISIBLE, {"A", "DEAD", "B"}},
      {area_damage_hooks::ALIVE | area_damage_hooks::VISIBLE, {"A", "B"}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(damage_interface::area_damage(vector3d(0, 0, 0), 10, r.filter, false),
              static_cast<int>(r.names.size()));
    EXPECT_EQ(found(), r.names) << r.filter;
  }
  // The installed search answers the same.
  const entity_file_hooks saved = get_entity_file_hooks();
  install_damage_hooks();
  // The 3 is both filter bits together, as in the last row above, so B is at index 1.
  EXPECT_EQ(installed_area_damage_hooks().area_damage(vector3d(0, 0, 0), 10, 3, false), 2);
  EXPECT_EQ(installed_area_damage_hooks().area_result_owner(1)->id.get_name(), "B");
  installed_area_damage_hooks() = area_damage_hooks{};
  set_entity_file_hooks(saved);
}

// From x = -1 a radius of 10 crosses the portal at 0, so left and right are both visited. UNFILED
// is only 2 away but is filed in no region, so the search finds it only when regions are off.
TEST_F(DamageArea, regions_limit_the_search_when_the_point_lies_in_one) {
  at("LEFT_ONE", -5, left);
  at("RIGHT_ONE", 5, right);
  at("UNFILED", 1, nullptr);
  at("FAR_ONE", 205, far);
  // From the left region the sphere reaches the right one through the portal.
  EXPECT_EQ(damage_interface::area_damage(vector3d(-1, 0, 0), 10, 0, true), 2);
  EXPECT_EQ(found(), (std::vector<std::string>{"LEFT_ONE", "RIGHT_ONE"}));
  // A point in no region: only the distance counts.
  EXPECT_EQ(damage_interface::area_damage(vector3d(150, 0, 0), 60, 0, true), 1);
  EXPECT_EQ(found(), std::vector<std::string>{"FAR_ONE"});
  EXPECT_EQ(damage_interface::area_damage(vector3d(-1, 0, 0), 10, 0, false), 3);
}

TEST_F(DamageArea, a_destroyed_component_leaves_the_result_list) {
  test_entity& a = at("A", 1, nullptr);
  at("B", 2, nullptr);
  ASSERT_EQ(damage_interface::area_damage(vector3d(), 10, 0, false), 2);
  a.delete_damage_interface();
  EXPECT_EQ(found(), std::vector<std::string>{"B"});
}

// A caller that walks up to the count it was given may run past a list that has since become
// shorter, so it must expect null from area_result_owner. Here B moves from index 1 to 0 when A
// goes, and index 1 then answers null, as a negative one does.
TEST_F(DamageArea, the_installed_search_answers_nobody_past_a_list_shrunk_since_the_count) {
  const entity_file_hooks saved = get_entity_file_hooks();
  install_damage_hooks();
  const area_damage_hooks& area = installed_area_damage_hooks();
  test_entity& a = at("A", 1, nullptr);
  at("B", 2, nullptr);
  ASSERT_EQ(area.area_damage(vector3d(), 10, 0, false), 2);
  a.delete_damage_interface();  // as a caller's damage may destroy one while it walks the count
  EXPECT_EQ(area.area_result_owner(0)->id.get_name(), "B");
  EXPECT_EQ(area.area_result_owner(1), nullptr);
  EXPECT_EQ(area.area_result_owner(-1), nullptr);
  installed_area_damage_hooks() = area_damage_hooks{};
  set_entity_file_hooks(saved);
}

// The rows build on one another: the list is searched once and then only shrinks. FAR was never
// listed, so its removal must not take a listed component out in its place.
TEST_F(DamageArea, listed_components_destroyed_one_after_another_leave_the_rest_in_order) {
  for (const char* name : {"A", "B", "C", "D", "E"}) at(name, 1, nullptr);
  at("FAR", 500, nullptr);
  ASSERT_EQ(damage_interface::area_damage(vector3d(), 10, 0, false), 5);
  // Each row destroys some components, then reads the list.
  struct row {
    std::vector<size_t> doomed;  // indexes into targets
    std::vector<std::string> left;
  } rows[] = {
      {{0, 4, 5}, {"B", "C", "D"}},  // the first, the last and one never listed
      {{2}, {"B", "D"}},             // after the list closed up
      {{1, 3}, {}},
  };
  for (const row& r : rows) {
    // Only the components go; the entities stay in targets, so the indexes mean the same in every
    // row.
    for (size_t i : r.doomed) targets[i]->delete_damage_interface();
    EXPECT_EQ(found(), r.left);
  }
  // A new search starts from a full list again.
  at("F", 2, nullptr);
  // Only F is found, because the five entities near the point have lost their components and with
  // them their places in the registry.
  EXPECT_EQ(damage_interface::area_damage(vector3d(), 10, 0, false), 1);
  EXPECT_EQ(found(), std::vector<std::string>{"F"});
}

}  // namespace
}  // namespace zv
