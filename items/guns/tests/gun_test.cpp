// Guns: the defaults, the "gun_effects:" section with its sub-sections and fatal texts, the clip
// with its sounds, copies sharing caches and the beam pool, and the gun entries of the weapon
// queries.
#include "items/guns/gun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/math_expect.h"
#include "items/guns/tests/gun_fixture.h"
#include "items/weapon_queries.h"
#include "visual/effects/beam.h"
#include "world/entity_kinds.h"

namespace zv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::fatal_text;
using test::vec_near;

using Gun = testing_support::gun_test;

// An empty section text makes make_gun skip feed, so these are the values the gun is constructed
// with. The fixture adds just the sounds and the owner.
TEST_F(Gun, defaults) {
  auto g = make_gun("");
  EXPECT_TRUE(g->is_a_gun());
  EXPECT_TRUE(g->is_a_handheld_item());
  EXPECT_EQ(g->shot_damage, 10);
  EXPECT_EQ(g->ammo_per_clip, -1);
  EXPECT_EQ(g->rounds_left, -1);
  EXPECT_FLOAT_EQ(g->shot_range, -1.0f);
  // shot_range stays at -1 while reach() answers 1000, so code that needs a distance must ask
  // reach() and not read the field.
  EXPECT_FLOAT_EQ(g->reach(), 1000.0f);
  EXPECT_EQ(g->pellets, 1);
  EXPECT_EQ(g->pellets_for_explosive, -1);
  EXPECT_TRUE(g->needs_cock);
  EXPECT_FALSE(g->clicked_empty);
  EXPECT_FLOAT_EQ(g->damage_radius, -1.0f);
  EXPECT_FLOAT_EQ(g->direct_hit_modifier, 1.0f);
  EXPECT_EQ(g->muzzle_flash.sound, packed_name("FIRE"));
  EXPECT_EQ(g->ricochet.sound, packed_name("RICOCHET"));
  EXPECT_EQ(g->bodyhit.sound, packed_name("BODYHIT"));
  EXPECT_FLOAT_EQ(g->bullet_hole.fade_fraction, 0.3f);
  EXPECT_FLOAT_EQ(g->bullet_hole.scale_variance, 0.2f);
  EXPECT_EQ(g->flags, 0u);
  const gun_beam& b = g->shot_beam;
  EXPECT_EQ(b.color.word, color32(255, 0, 0, 255).word);
  EXPECT_FLOAT_EQ(b.width, 0.05f);
  EXPECT_FLOAT_EQ(b.lifetime, 0.5f);
  EXPECT_FLOAT_EQ(b.velocity, 10.0f);
  EXPECT_FLOAT_EQ(b.length, 0.5f);
  EXPECT_FLOAT_EQ(b.tiles_per_meter, -1.0f);
}

// Each row pairs a section text with the checks on the gun it produces. In the texts, every
// sub-section needs its own chunkend, and the last chunkend closes gun_effects: itself, so the
// nested width: row ends with four of them.
TEST_F(Gun, the_gun_effects_section_and_its_sub_sections) {
  struct row {
    const char* name;
    const char* text;
    std::function<void(gun&)> check;
  } rows[] = {
      {"ammo", "gun_effects: ammo: ammo_per_clip 3 reload_time 0.2 pellets 8 pellets_for_explosive 5 chunkend chunkend",
       [](gun& g) {
         EXPECT_EQ(g.ammo_per_clip, 3);
         // Reading the section also fills the clip: ammo_per_clip 3 gives 3 rounds without a call
         // to reload.
         EXPECT_EQ(g.rounds_left, 3);
         EXPECT_FLOAT_EQ(g.reload_time, 0.2f);
         EXPECT_EQ(g.pellets, 8);
         EXPECT_EQ(g.pellets_for_explosive, 5);
       }},
      {"pellets 0 fires one", "gun_effects: ammo: pellets 0 continuous_fire chunkend chunkend",
       [](gun& g) {
         // The pellet count is held between 1 and 1024: 0 is raised to 1 here, and the next row's
         // 2000000000 comes down to 1024.
         EXPECT_EQ(g.pellets, 1);
         // The whole flags word is compared, here and in the rows below, so a keyword that raised
         // an extra flag would fail too.
         EXPECT_EQ(g.flags, gun::CONTINUOUS_FIRE);
       }},
      {"a pull fires at most 1024 pellets", "gun_effects: ammo: pellets 2000000000 chunkend chunkend",
       [](gun& g) { EXPECT_EQ(g.pellets, 1024); }},
      {"damage", "gun_effects: damage: damage 25 damage_radius 4 direct_hit_modifier 2 hit_enemy_only chunkend chunkend",
       [](gun& g) {
         EXPECT_EQ(g.shot_damage, 25);
         EXPECT_FLOAT_EQ(g.damage_radius, 4.0f);
         EXPECT_FLOAT_EQ(g.direct_hit_modifier, 2.0f);
         EXPECT_EQ(g.flags, gun::HIT_ENEMY_ONLY);
       }},
      {"spread_deg 90", "gun_effects: targeting: max_range 50 spread_deg 90 chunkend chunkend",
       [](gun& g) {
         EXPECT_FLOAT_EQ(g.shot_range, 50.0f);
         // spread is kept in radians, so spread_deg converts: 90 * pi / 180 = 1.5707963. The plain
         // spread keyword in the next row is stored as given.
         EXPECT_NEAR(g.spread, 1.5707963f, 1e-6f);
       }},
      {"targeting beam",
       "gun_effects: targeting: target_beam self_targeting spread 0.1 target_beam_offset 0 0.1 0.2 target_beam_width 0.02 "
       "target_beam_color 0 511 -1 target_beam_alpha 300 target_beam_additive target_beam_effects: width: start 0.02 end "
       "0.075 duration 1 chunkend chunkend chunkend chunkend",
       [](gun& g) {
         // For the colour check further down, the text gives 0 511 -1 and alpha 300. The low bytes
         // of 511 and -1 are both 255, and 300 - 256 = 44, which makes 0, 255, 255, 44.
         EXPECT_EQ(g.flags, gun::TARGET_BEAM | gun::SELF_TARGETING);
         EXPECT_FLOAT_EQ(g.spread, 0.1f);
         EXPECT_TRUE(vec_near(g.target_beam.offset, vector3d(0.0f, 0.1f, 0.2f), 1e-4f));
         EXPECT_FLOAT_EQ(g.target_beam.width, 0.02f);
         // The low byte of each value; the colour keeps its alpha, the alpha its colour.
         EXPECT_EQ(g.target_beam.color.word, color32(0, 255, 255, 44).word);
         EXPECT_TRUE(g.target_beam.additive);
         EXPECT_EQ(g.target_beam.effects.size(), 1u);
       }},
      {"shot beam",
       "gun_effects: beam: blaster beam_vel 30 beam_length 2 lifetime 0.25 beam_width 0.1 beam_additive "
       "beam_tiles_per_meter 4 beam_color 0 255 0 beam_alpha 128 offset 1 2 3 chunkend chunkend",
       [](gun& g) {
         // The text has no word for SHOWS_BEAMS; the flag comes with the beam section's settings.
         // The sharing test below gets it as well, from a beam section without blaster.
         EXPECT_EQ(g.flags, gun::SHOWS_BEAMS | gun::BLASTER);
         EXPECT_FLOAT_EQ(g.shot_beam.velocity, 30.0f);
         EXPECT_FLOAT_EQ(g.shot_beam.length, 2.0f);
         EXPECT_FLOAT_EQ(g.shot_beam.lifetime, 0.25f);
         EXPECT_FLOAT_EQ(g.shot_beam.width, 0.1f);
         EXPECT_TRUE(g.shot_beam.additive);
         EXPECT_FLOAT_EQ(g.shot_beam.tiles_per_meter, 4.0f);
         // beam_color and beam_alpha fill parts of one colour word, replacing the default opaque
         // red.
         EXPECT_EQ(g.shot_beam.color.word, color32(0, 255, 0, 128).word);
         EXPECT_TRUE(vec_near(g.shot_beam.offset, vector3d(1, 2, 3), 1e-4f));
         // A blaster's pool is filled with hidden bolts.
         ASSERT_NE(g.shot_beam.pool, nullptr);
         // The size is asserted, not just expected, because the next check indexes the first bolt.
         // The text names no pool size, so 10 is the gun's own number.
         ASSERT_EQ(g.shot_beam.pool->free_bolts.size(), 10u);
         EXPECT_FALSE(g.shot_beam.pool->free_bolts[0].shot.get()->is_visible());
       }},
      {"effects", "gun_effects: muzzle_flash: offset 0 0.1 0.5 effect flash lifetime 0.1 chunkend ricochet: effect spark "
                  "cache 3 bullet_hole hole bullet_hole_lifetime 4 bullet_hole_alpha_percent 0.5 "
                  "bullet_hole_scale_variance 0.1 bullet_hole_cache 2 bullet_hole_script hole_fx chunkend bodyhit: effect "
                  "blood sound_skip 1 script blood_fx chunkend fire_script on_fire chunkend",
       [](gun& g) {
         // The offset written inside muzzle_flash: lands in the gun's muzzle_offset, not in the
         // muzzle_flash effect.
         EXPECT_TRUE(vec_near(g.muzzle_offset, vector3d(0.0f, 0.1f, 0.5f), 1e-4f));
         EXPECT_EQ(g.muzzle_flash.entity_name, "flash");
         EXPECT_FLOAT_EQ(g.muzzle_flash.lifetime, 0.1f);
         EXPECT_EQ(g.ricochet.cache_count, 3);
         // The bullet_hole keywords are read inside ricochet: but fill a separate effect with its
         // own lifetime, script and cache. The other effect sections refuse them, as the test of
         // bad sections shows.
         EXPECT_EQ(g.bullet_hole.entity_name, "hole");
         EXPECT_FLOAT_EQ(g.bullet_hole.lifetime, 4.0f);
         // Despite the word percent in the keyword, the value is a fraction and is stored
         // unscaled: 0.5 stays 0.5.
         EXPECT_FLOAT_EQ(g.bullet_hole.fade_fraction, 0.5f);
         EXPECT_FLOAT_EQ(g.bullet_hole.scale_variance, 0.1f);
         EXPECT_EQ(g.bullet_hole.cache_count, 2);
         // The parser appends the argument list to the bare script name, so hole_fx becomes the
         // full signature compared here. The bodyhit script and fire_script get the same ending.
         EXPECT_EQ(g.bullet_hole.script_name, "hole_fx(item,entity,vector3d,vector3d)");
         EXPECT_EQ(g.bodyhit.script_name, "blood_fx(item,entity,vector3d,vector3d)");
         EXPECT_EQ(g.bodyhit.sound_skip, 1);
         EXPECT_EQ(g.fire_script, "on_fire(item,entity,vector3d,vector3d)");
         // Each effect read is warmed up and its cache filled.
         ASSERT_NE(g.ricochet.cache, nullptr);
         EXPECT_EQ(g.ricochet.cache->entries.size(), 3u);
         ASSERT_NE(g.bullet_hole.cache, nullptr);
         EXPECT_EQ(g.bullet_hole.cache->entries.size(), 2u);
         ASSERT_NE(g.bodyhit.cache, nullptr);
         // The bodyhit text gives no cache keyword, so 5 is the default count, against the 3 and 2
         // set explicitly above.
         EXPECT_EQ(g.bodyhit.cache->entries.size(), 5u);
       }},
      {"hand-held sections", "gun_effects: orientation: drawn_limb \"BIP01 L HAND\" chunkend ai_info: shotgun chunkend chunkend",
       [](gun& g) {
         EXPECT_EQ(g.drawn_limb, "BIP01 L HAND");
         // AI_MID is set although the text says just shotgun, so the expected value holds both
         // bits.
         EXPECT_EQ(g.ai_flags, handheld_item::AI_SHOTGUN | handheld_item::AI_MID);
         // Every gun has a beam pool after its section.
         EXPECT_NE(g.shot_beam.pool, nullptr);
       }},
  };
  // A new gun is built for each row, so a setting read in one row can't leak into the next.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto g = make_gun(r.text);
    r.check(*g);
  }
}

// The base name is passed as "shotgun" and appears in the report in capitals. An unknown keyword
// is reported with the innermost section being read, while an unknown beam effect is reported by
// its own word, colon included.
TEST_F(Gun, bad_sections_are_fatal_and_name_the_file) {
  struct bad_case {
    const char* text;
    const char* report;
  } cases[] = {
      {"gun_effects: recoil 3 chunkend", "SHOTGUN: unknown keyword 'recoil' in gun_effects section"},
      {"gun_effects: targeting: laser chunkend chunkend", "SHOTGUN: unknown keyword 'laser' in targeting section"},
      {"gun_effects: beam: beam_speed 3 chunkend chunkend", "SHOTGUN: unknown keyword 'beam_speed' in beam section"},
      {"gun_effects: ammo: clip 3 chunkend chunkend", "SHOTGUN: unknown keyword 'clip' in ammo section"},
      {"gun_effects: damage: damage_mod 3 chunkend chunkend", "SHOTGUN: unknown keyword 'damage_mod' in damage section"},
      {"gun_effects: ricochet: colour 3 chunkend chunkend", "SHOTGUN: unknown keyword 'colour' in ricochet section"},
      {"gun_effects: bodyhit: bullet_hole x chunkend chunkend", "SHOTGUN: unknown keyword 'bullet_hole' in bodyhit section"},
      {"gun_effects: muzzle_flash: bullet_hole x chunkend chunkend",
       "SHOTGUN: unknown keyword 'bullet_hole' in muzzle_flash section"},
      {"gun_effects: targeting: target_beam_effects: glow: chunkend chunkend chunkend",
       "SHOTGUN: unknown beam_effect type 'glow:'"},
  };
  // fatal_text runs the parse and hands back the report. It is matched as a substring, so text
  // around the expected part doesn't matter.
  for (const bad_case& c : cases) {
    EXPECT_THAT(fatal_text([&] { make_gun(c.text, "shotgun"); }), HasSubstr(c.report)) << c.text;
  }
}

// The rifle: a clip of 3 with a 0.2 s refire delay.
constexpr const char* rifle_text =
    "gun_effects: ammo: ammo_per_clip 3 reload_time 0.2 chunkend ricochet: effect spark cache 5 chunkend bodyhit: "
    "effect blood cache 5 chunkend chunkend";

TEST_F(Gun, the_fourth_pull_clicks_empty_reload_refills_and_the_next_cock_sounds_once) {
  auto g = make_gun(rifle_text);
  // Empties the sound layer's log, so the checks below see just what the pulls start. Each later
  // call does the same and also stops the sounds it reports.
  played();
  for (int pull = 1; pull <= 3; ++pull) {
    weapon::activate(*g, nullptr);
    EXPECT_THAT(played(), ElementsAre("FIRE")) << pull;
    EXPECT_TRUE(g->test_raised(item::USE)) << pull;
    // USE must be cleared after each pull, or the flag left from the last one would satisfy the
    // next check, and the empty pull below would seem to have raised it.
    g->clear_raised(item::USE);
  }
  EXPECT_EQ(g->rounds_left, 0);
  EXPECT_FLOAT_EQ(weapon::refire_timer(*g), 0.2f);
  // Being empty follows the click, not the count: with 0 rounds left the gun still reports false
  // until a pull fails.
  EXPECT_FALSE(weapon::is_empty(*g));

  weapon::activate(*g, nullptr);
  EXPECT_THAT(played(), ElementsAre("EMPTY"));
  EXPECT_TRUE(weapon::is_empty(*g));
  EXPECT_FALSE(g->test_raised(item::USE));
  // The empty pull isn't counted, so four pulls give 3 rounds fired.
  EXPECT_EQ(weapon::rounds_fired(*g), 3);

  // needs_cock starts out true, so it is turned off first; otherwise the later check couldn't show
  // that reload turns it on.
  weapon::set_needs_cock(*g, false);
  weapon::reload(*g);
  EXPECT_THAT(played(), ElementsAre("RELOAD"));
  EXPECT_EQ(g->rounds_left, 3);
  EXPECT_FALSE(weapon::is_empty(*g));
  EXPECT_TRUE(weapon::needs_cock(*g));
  weapon::cock(*g);
  // The first cock clears needs_cock, so the second finds nothing to do and makes no sound.
  weapon::cock(*g);
  EXPECT_THAT(played(), ElementsAre("COCK"));
  EXPECT_FALSE(weapon::needs_cock(*g));

  weapon::reset_rounds_fired(*g);
  EXPECT_EQ(weapon::rounds_fired(*g), 0);
}

// Five pulls without a reload all count as shots, for a clip of 0 as well as for -1.
TEST_F(Gun, a_clip_of_0_or_less_never_runs_empty) {
  for (const char* clip : {"0", "-1"}) {
    auto g = make_gun(std::string("gun_effects: ammo: ammo_per_clip ") + clip + " chunkend chunkend");
    for (int pull = 0; pull < 5; ++pull) weapon::activate(*g, nullptr);
    EXPECT_FALSE(g->clicked_empty) << clip;
    EXPECT_EQ(g->shots_fired, 5) << clip;
  }
}

TEST_F(Gun, without_an_owner_no_sound_plays) {
  auto g = make_gun(rifle_text);
  // make_gun sets the shooter as owner, so the owner has to be taken away afterwards.
  g->owner = nullptr;
  played();
  g->reload();
  g->cock();
  EXPECT_TRUE(played().empty());
  // The missing owner silences the gun, but cocking still changes its state.
  EXPECT_FALSE(g->needs_cock);
}

TEST_F(Gun, two_guns_of_one_type_share_its_caches_and_its_beam_pool) {
  auto prototype = make_gun(
      "gun_effects: ammo: ammo_per_clip 3 chunkend ricochet: effect spark chunkend bodyhit: effect blood chunkend "
      "beam: beam_width 0.2 beam_effects: alpha: start 255 end 0 duration 1 chunkend chunkend chunkend chunkend");
  std::unique_ptr<entity> a(prototype->make_instance(entity_id::make_unique(), 0u));
  std::unique_ptr<entity> b(prototype->make_instance(entity_id::make_unique(), 0u));
  auto* ga = dynamic_cast<gun*>(a.get());
  auto* gb = dynamic_cast<gun*>(b.get());
  ASSERT_NE(ga, nullptr);
  ASSERT_NE(gb, nullptr);
  EXPECT_EQ(ga->ricochet.cache, prototype->ricochet.cache);
  EXPECT_EQ(gb->bodyhit.cache, prototype->bodyhit.cache);
  // The three users are the prototype and the copies a and b.
  EXPECT_EQ(prototype->ricochet.cache->users, 3);
  EXPECT_EQ(ga->shot_beam.pool, prototype->shot_beam.pool);
  EXPECT_EQ(prototype->shot_beam.pool->users, 3);
  // The settings are copied, the clip is full and the count starts again.
  EXPECT_EQ(ga->ammo_per_clip, 3);
  EXPECT_EQ(ga->rounds_left, 3);
  EXPECT_FLOAT_EQ(ga->shot_beam.width, 0.2f);
  ASSERT_EQ(ga->shot_beam.effects.size(), 1u);
  // Beam effects are cloned, unlike the caches and the pool, so each gun holds its own effect
  // object.
  EXPECT_NE(ga->shot_beam.effects[0].get(), prototype->shot_beam.effects[0].get());
  EXPECT_EQ(ga->flags, gun::SHOWS_BEAMS);
  // No entity is made for the copies' effects.
  const size_t made = effects.made.size();
  std::unique_ptr<entity> c(prototype->make_instance(entity_id::make_unique(), 0u));
  EXPECT_EQ(effects.made.size(), made);
  a.reset();
  // The copy c raised the count to 4, and destroying a brings it back to 3. The pool is counted
  // the same way.
  EXPECT_EQ(prototype->ricochet.cache->users, 3);
  EXPECT_EQ(prototype->shot_beam.pool->users, 3);
}

TEST_F(Gun, the_gun_maker_is_installed_and_makes_guns) {
  ASSERT_NE(get_entity_kind_makers().gun, nullptr);
  chunk_file& f = open_section("pistol", "gun chunkend");
  std::unique_ptr<entity> e(get_entity_kind_makers().gun(f, entity_id("PISTOL"), 0u));
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->is_a_gun());
}

TEST_F(Gun, the_aiming_beam_follows_draw_holster_hide_and_show) {
  auto g = make_gun("gun_effects: targeting: target_beam target_beam_width 0.01 chunkend chunkend");
  // Reading target_beam sets the flag but lights nothing; the beam must be switched on.
  EXPECT_FALSE(weapon::target_beam_on(*g));
  weapon::set_target_beam(*g, true);
  EXPECT_TRUE(weapon::target_beam_on(*g));
  auto* b = static_cast<beam*>(g->target_beam.live_beam.get());
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->thickness, 0.01f);
  EXPECT_TRUE(b->is_visible());
  weapon::set_target_beam(*g, false);
  EXPECT_FALSE(weapon::target_beam_on(*g));
  // Switching off also drops the beam entity, so a pointer taken from live_beam must not be kept
  // across it.
  EXPECT_EQ(g->target_beam.live_beam.get(), nullptr);

  g->draw(true);
  g->show();
  EXPECT_TRUE(weapon::target_beam_on(*g));
  g->hide();
  EXPECT_FALSE(weapon::target_beam_on(*g));
  // The gun is shown again first, so that the check after holster doesn't merely repeat the result
  // of hide.
  g->show();
  g->holster(true);
  EXPECT_FALSE(weapon::target_beam_on(*g));
  EXPECT_EQ(g->target_beam.live_beam.get(), nullptr);

  // Without an owner there is no aiming beam.
  g->owner = nullptr;
  g->enable_target_beam();
  EXPECT_FALSE(weapon::target_beam_on(*g));
}

}  // namespace
}  // namespace zv
