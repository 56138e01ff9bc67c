// Thrown items: the defaults, the flag bits and values of "thrown_item_effects:" and
// "motion_trail:", the fatal texts, the throw in the hand's frame, the AI throw velocity, a rocket's
// behaviour record, the radio detonator and the mirv chain limit.
#include "items/thrown/thrown_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/testing/math_expect.h"
#include "entity/physics/physical_behaviour.h"
#include "items/thrown/tests/thrown_fixture.h"

namespace zv {
namespace {

using testing::HasSubstr;
using test::vec_near;
using testing_support::fatal_text;

using ThrownItem = testing_support::thrown_test;

// An item file with an empty thrown section shows the values a designer gets for each key left
// out. Files rely on these silently, so a changed default alters existing items without any error.
TEST_F(ThrownItem, defaults) {
  thrown_item* t = item_of("frag", "");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->is_a_thrown_item());
  // The mask leaves out the low eight bits. The radio detonator flag is bit 3 and falls under the
  // mask, which is why it gets a check of its own on the next line.
  EXPECT_EQ(t->flags & 0xffffff00u, thrown_item::DEFAULT_BITS);
  EXPECT_FALSE(t->is_radio_detonator());
  EXPECT_EQ(t->damage, 50);
  EXPECT_FLOAT_EQ(t->direct_hit_modifier, 1.0f);
  EXPECT_FLOAT_EQ(t->radius, 5.0f);
  EXPECT_FLOAT_EQ(t->timer, 3.0f);
  EXPECT_FLOAT_EQ(t->timer_var, 0.0f);
  EXPECT_FLOAT_EQ(t->arm_timer, 0.0f);
  EXPECT_FLOAT_EQ(t->bounce_factor, 0.5f);
  EXPECT_FLOAT_EQ(t->slide_factor, 0.65f);
  EXPECT_TRUE(vec_near(t->launch_vec, vector3d(0.0f, 0.70710677f, 0.70710677f), 1e-6f));
  EXPECT_FLOAT_EQ(t->launch_force, 5.0f);
  EXPECT_FLOAT_EQ(t->launch_spread, 0.0f);
  EXPECT_FLOAT_EQ(t->guided_percent, 1.0f);
  EXPECT_FLOAT_EQ(t->guided_accuracy, 1.0f);
  EXPECT_FLOAT_EQ(t->turn_factor, 0.35f);
  EXPECT_FLOAT_EQ(t->accel_factor, 0.0f);
  EXPECT_FLOAT_EQ(t->wobble_timer, 2.0f);
  EXPECT_FLOAT_EQ(t->thrust_duration, -1.0f);
  EXPECT_FLOAT_EQ(t->sticky_offset, 0.025f);
  // Negative means no lifetime: a stuck grenade then waits for its fuse or another trigger. Zero
  // could not be used for that, as it would read as an immediate end.
  EXPECT_FLOAT_EQ(t->sticky_lifetime, -1.0f);
  EXPECT_FLOAT_EQ(t->trigger_radius, 3.0f);
  EXPECT_EQ(t->num_mirvs, 5);
  EXPECT_FLOAT_EQ(t->side_weight, 1.0f);
  EXPECT_FLOAT_EQ(t->forward_weight, 1.0f);
  // Stays null unless the file has a motion_trail section; even an empty section creates the
  // record.
  EXPECT_EQ(t->trail, nullptr);
  EXPECT_EQ(t->mirv_item.get(), nullptr);
  // Each effect starts with a sound name of its own, so an item whose sound groups use these names
  // is heard without any effect section in its file.
  EXPECT_EQ(t->explode_effect.sound, packed_name("EXPLODE"));
  EXPECT_EQ(t->bounce_effect.sound, packed_name("BOUNCE"));
  EXPECT_EQ(t->throw_effect.sound, packed_name("THROW"));
  EXPECT_EQ(t->arm_effect.sound, packed_name("ARM"));
  EXPECT_EQ(t->intercept_effect.sound, packed_name("INTERCEPT"));
}

// Every row starts from DEFAULT_BITS and changes one flag. Most keywords set a bit, while the
// negative ones, such as non_volatile for bit 24, clear one that is on by default. Comparing the
// whole word also catches a keyword that disturbs a neighbouring flag.
TEST_F(ThrownItem, each_keyword_sets_or_clears_its_flag_bit) {
  struct row {
    const char* text;  // inside "thrown_item_effects: ... chunkend"
    uint32_t bit;
    // False for a keyword that clears its bit. The keyword states the exception and the default is
    // the set bit.
    bool on;
  } rows[] = {
      {"radio_detonator", 1u << 3, true},
      {"mirv: world_mirv_spawn chunkend", 1u << 8, false},
      {"bounce: non_sticky_detonate chunkend", 1u << 9, false},
      {"bounce: bouncy chunkend", 1u << 10, true},
      {"damage: affect_switches chunkend", 1u << 11, true},
      {"timer 2", 1u << 12, true},
      {"damage: no_contact_detonate chunkend", 1u << 13, false},
      {"rocket: chunkend", 1u << 14, true},
      {"rocket: guided chunkend", 1u << 16, true},
      {"bounce: sticky_kill_sound chunkend", 1u << 17, true},
      {"damage: hit_enemy_only chunkend", 1u << 18, true},
      {"bounce: sticky chunkend", 1u << 19, true},
      {"radio_detonated", 1u << 20, true},
      {"bounce: sticky_orient chunkend", 1u << 21, true},
      {"laser_detonated", 1u << 22, true},
      {"trigger_radius 2", 1u << 23, true},
      {"non_volatile", 1u << 24, false},
      {"damage: dont_hit_owner chunkend", 1u << 25, true},
      {"damage: dont_hit_hero chunkend", 1u << 26, true},
      {"damage: hit_special_target chunkend", 1u << 27, true},
      {"damage: hit_hero_only chunkend", 1u << 28, true},
      {"damage: hit_ai_only chunkend", 1u << 29, true},
      {"non_explosive", 1u << 30, false},
      {"rocket: point_guided chunkend", 1u << 31, true},
  };
  int n = 0;
  for (const row& r : rows) {
    thrown_item* t = item_of("bits" + std::to_string(n++), std::string("thrown_item_effects: ") + r.text + " chunkend");
    ASSERT_NE(t, nullptr) << r.text;
    const uint32_t expected = r.on ? (thrown_item::DEFAULT_BITS | r.bit) : (thrown_item::DEFAULT_BITS & ~r.bit);
    // A rocket's sub-keys also set the rocket bit.
    const uint32_t rocket = std::string(r.text).rfind("rocket:", 0) == 0 ? thrown_item::ROCKET : 0u;
    // Leaves out the three lowest bits, which do not come from these keywords, but keeps bit 3 so
    // that radio_detonator is compared as well.
    EXPECT_EQ(t->flags & 0xfffffff8u, (expected | rocket) & 0xfffffff8u) << r.text;
    // Holds for the one row with bit 3. This keeps radio_detonator, the item that sends the
    // signal, apart from radio_detonated, the charge that receives it, which is bit 20.
    EXPECT_EQ(t->is_radio_detonator(), r.bit == (1u << 3)) << r.text;
    EXPECT_EQ(t->get_sticky_flag(), r.bit == (1u << 19)) << r.text;
  }
}

// Each row feeds one section and checks the stored values after conversion: vectors normalised,
// degrees turned into radians, script names completed and guidance values clamped.
TEST_F(ThrownItem, section_values) {
  struct row {
    const char* text;
    // Runs on the loaded item, so a row can check several fields and leave a message where the
    // stored value differs from the text.
    std::function<void(thrown_item&)> check;
  } rows[] = {
      {"timer 2 timer_var 0.5", [](thrown_item& t) {
         EXPECT_FLOAT_EQ(t.timer, 2.0f);
         EXPECT_FLOAT_EQ(t.timer_var, 0.5f);
       }},
      {"damage: damage 20 radius 3 direct_hit_modifier 2 chunkend", [](thrown_item& t) {
         EXPECT_EQ(t.damage, 20);
         EXPECT_FLOAT_EQ(t.radius, 3.0f);
         EXPECT_FLOAT_EQ(t.direct_hit_modifier, 2.0f);
       }},
      {"throw: launch_vec 0 0 2 launch_force 8 launch_spread_deg 90 fly_script spin chunkend", [](thrown_item& t) {
         // The file gives (0, 0, 2) and the item keeps the unit vector (0, 0, 1). The speed comes
         // from launch_force alone, so the length written in the file has no effect.
         EXPECT_TRUE(vec_near(t.launch_vec, vector3d(0, 0, 1), 1e-6f));
         EXPECT_FLOAT_EQ(t.launch_force, 8.0f);
         // launch_spread_deg is converted on reading: 90 degrees become 1.5707963. The plain
         // launch_spread key is taken as radians, as the 0.25 in the next row shows.
         EXPECT_NEAR(t.launch_spread, 1.5707963f, 1e-6f);
         EXPECT_EQ(t.fly_script, "spin");
       }},
      {"throw: launch_vec 0 0 0 launch_spread 0.25 chunkend", [](thrown_item& t) {
         EXPECT_TRUE(vec_near(t.launch_vec, vector3d(0, 0, 0), 0.0f)) << "a zero vector stays as it is";
         EXPECT_FLOAT_EQ(t.launch_spread, 0.25f);
       }},
      {"bounce: sticky_offset 0.1 sticky_lifetime 2 bounce_factor 0.3 slide_factor 0.2 chunkend", [](thrown_item& t) {
         EXPECT_FLOAT_EQ(t.sticky_offset, 0.1f);
         EXPECT_FLOAT_EQ(t.sticky_lifetime, 2.0f);
         EXPECT_FLOAT_EQ(t.bounce_factor, 0.3f);
         EXPECT_FLOAT_EQ(t.slide_factor, 0.2f);
       }},
      {"arm: arm_timer 1.5 chunkend explode: script boom chunkend", [](thrown_item& t) {
         EXPECT_FLOAT_EQ(t.arm_timer, 1.5f);
         // The file names just the function. The reader adds the parameter list, since scripts are
         // looked up by their full signature.
         EXPECT_EQ(t.explode_effect.script_name, "boom(item,entity,vector3d,vector3d)");
       }},
      {"rocket: guided_percent 2 guided_accuracy 3 turn_factor 0.5 accel_factor 1 wobble_timer 3 guidance_delay 0.1 "
       "accel_delay 0.2 wobble_timer_var 0.3 guidance_delay_var 0.4 accel_delay_var 0.6 thrust_duration 4 chunkend",
       [](thrown_item& t) {
         EXPECT_FLOAT_EQ(t.guided_percent, 1.0f) << "clamped to 0..1";
         EXPECT_FLOAT_EQ(t.guided_accuracy, 1.0f) << "at most 1";
         EXPECT_FLOAT_EQ(t.turn_factor, 0.5f);
         EXPECT_FLOAT_EQ(t.accel_factor, 1.0f);
         EXPECT_FLOAT_EQ(t.wobble_timer, 3.0f);
         EXPECT_FLOAT_EQ(t.guidance_delay, 0.1f);
         EXPECT_FLOAT_EQ(t.accel_delay, 0.2f);
         EXPECT_FLOAT_EQ(t.wobble_timer_var, 0.3f);
         EXPECT_FLOAT_EQ(t.guidance_delay_var, 0.4f);
         EXPECT_FLOAT_EQ(t.accel_delay_var, 0.6f);
         EXPECT_FLOAT_EQ(t.thrust_duration, 4.0f);
       }},
      {"rocket: guided_percent -1 guided_accuracy -2 chunkend", [](thrown_item& t) {
         EXPECT_FLOAT_EQ(t.guided_percent, 0.0f);
         EXPECT_FLOAT_EQ(t.guided_accuracy, -2.0f) << "only the top is clamped";
       }},
      {"mirv: num_mirvs 3 side_weight 0 forward_weight 2 chunkend", [](thrown_item& t) {
         EXPECT_EQ(t.num_mirvs, 3);
         EXPECT_FLOAT_EQ(t.side_weight, 0.0f);
         EXPECT_FLOAT_EQ(t.forward_weight, 2.0f);
       }},
  };
  int n = 0;
  for (const row& r : rows) {
    thrown_item* t = item_of("values" + std::to_string(n++), std::string("thrown_item_effects: ") + r.text + " chunkend");
    ASSERT_NE(t, nullptr) << r.text;
    SCOPED_TRACE(r.text);
    r.check(*t);
  }
}

// Keys are matched without regard to case, as the mixed spellings in the second file show. An
// empty section gives a trail with the defaults, and a launched grenade picks the trail up from
// its item.
TEST_F(ThrownItem, the_motion_trail_section_reads_its_keys_in_any_case) {
  thrown_item* t = item_of("trail", "motion_trail: chunkend");
  ASSERT_NE(t->trail, nullptr);
  EXPECT_EQ(t->trail->samples, 10);
  EXPECT_EQ(t->trail->axis, 1u);
  EXPECT_FLOAT_EQ(t->trail->radius, 1.0f);
  EXPECT_EQ(t->trail->max_alpha, 256);
  EXPECT_FLOAT_EQ(t->trail->blur_spread, 0.1f);
  EXPECT_EQ(t->trail->trail_color.word, 0u);

  t = item_of("trail2", "motion_trail: NUM_BLUR_IMAGES 4 One_Entity additive axis 2 radius 0.5 trail_color 255 "
                        "max_alpha 100 blur_spread 0.2 chunkend");
  ASSERT_NE(t->trail, nullptr);
  EXPECT_EQ(t->trail->samples, 4);
  EXPECT_TRUE(t->trail->one_entity);
  EXPECT_TRUE(t->trail->additive);
  EXPECT_EQ(t->trail->axis, 2u);
  EXPECT_FLOAT_EQ(t->trail->radius, 0.5f);
  EXPECT_EQ(t->trail->trail_color.word, 255u);
  EXPECT_EQ(t->trail->max_alpha, 100);
  EXPECT_FLOAT_EQ(t->trail->blur_spread, 0.2f);
  grenade* g = t->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 10));
  EXPECT_TRUE(g->has_motion_trail()) << "a launched grenade draws the trail";
}

// A keyword is checked against the section it stands in: arm_timer is valid in the arm section and
// still fatal inside bounce. The report names that section, so a misplaced key can be found.
TEST_F(ThrownItem, bad_keywords_are_fatal_and_name_the_file) {
  struct row {
    const char* text;
    const char* report;
  } rows[] = {
      {"thrown_item_effects: wobble chunkend", "unknown keyword 'wobble' in thrown_item_effects section"},
      {"thrown_item_effects: damage: splash chunkend chunkend", "unknown keyword 'splash' in damage section"},
      {"thrown_item_effects: bounce: arm_timer 1 chunkend chunkend", "unknown keyword 'arm_timer' in bounce section"},
      {"thrown_item_effects: arm: sticky chunkend chunkend", "unknown keyword 'sticky' in arm section"},
      {"thrown_item_effects: throw: sound_skip 1 chunkend chunkend", "unknown keyword 'sound_skip' in throw section"},
      {"thrown_item_effects: explode: sound_skip 1 chunkend chunkend", "unknown keyword 'sound_skip' in explode section"},
      {"thrown_item_effects: rocket: speed 1 chunkend chunkend", "unknown keyword 'speed' in rocket section"},
      {"thrown_item_effects: mirv: count 1 chunkend chunkend", "unknown keyword 'count' in mirv section"},
      {"motion_trail: colour 1 chunkend", "Bad keyword colour in motion_trail section"},
  };
  int n = 0;
  for (const row& r : rows) {
    const std::string base = "bad" + std::to_string(n++);
    // Runs the load and answers the text of the fatal error it ends in, so a keyword that was
    // quietly accepted would leave nothing to match.
    const std::string text = fatal_text([&] { item_of(base, r.text); });
    EXPECT_THAT(text, HasSubstr(r.report)) << r.text;
    if (std::string(r.text).rfind("motion", 0) != 0) {
      // Builds the upper-case file name the report starts with, for example "BAD3: " for base
      // bad3. The motion trail row is passed over because its report is not checked for a file
      // name.
      EXPECT_THAT(text, HasSubstr("BAD" + base.substr(3) + ": ")) << r.text;
    }
  }
}

// Covers the ways a mirv entry can be refused: a second entry in one file, a file that is not an
// item, a file that leads back to itself, and a chain that is too long.
TEST_F(ThrownItem, mirv_files_second_item_and_chain_limits_are_fatal) {
  write("items/plain.ent", "NEWENT node plain entity chunkend");
  write("items/bomblet.ent", "NEWENT node bomblet thrown chunkend");
  write("items/bomblet.enx", "item: THROWN chunkend");
  struct row {
    const char* name;
    const char* enx;
    const char* report;
  } rows[] = {
      {"second item", "thrown_item_effects: mirv: item items\\bomblet item items\\bomblet chunkend chunkend",
       "only 1 mirv item is allowed per thrown item (chaining is allowed though)"},
      {"not an item", "thrown_item_effects: mirv: item items\\plain chunkend chunkend", "mirv: entity items\\PLAIN is not an item"},
      // A chain that returns to its own file ends at the reader's include check.
      {"chain to itself", "thrown_item_effects: mirv: item items\\loop chunkend chunkend", "is already open"},
  };
  int n = 0;
  // The third row's text refers to items\loop, so its file must carry that name for the chain to
  // close on itself. The other rows are numbered.
  for (const row& r : rows) {
    // Each row its own file; the chain row's file names itself.
    const std::string base = n == 2 ? "loop" : "mirv" + std::to_string(n);
    ++n;
    write("items/" + base + ".ent", "NEWENT node " + base + " thrown chunkend");
    write("items/" + base + ".enx", std::string("item: THROWN chunkend ") + r.enx);
    // Calls make() directly instead of item_of(), as the files were written just above and no
    // owner is needed for a load that must fail.
    EXPECT_THAT(fatal_text([&] { make(("items\\" + base).c_str(), base.c_str()); }), HasSubstr(r.report)) << r.name;
  }
  // Ten files each naming the next: the ninth link is refused, naming the file that asks for it.
  for (int i = 0; i < 10; ++i) {
    const std::string me = "link" + std::to_string(i), next = "link" + std::to_string(i + 1);
    write("items/" + me + ".ent", "NEWENT node " + me + " thrown chunkend");
    write("items/" + me + ".enx", "item: THROWN chunkend thrown_item_effects: mirv: item items\\" + next + " chunkend chunkend");
  }
  // Ends the chain properly. Without this file the load could fail on a missing file, and the test
  // would not show that the depth limit is what stopped it.
  write("items/link10.ent", "NEWENT node link10 thrown chunkend");
  write("items/link10.enx", "item: THROWN chunkend");
  const std::string text = fatal_text([&] { make("items\\link0", "LINK0"); });
  EXPECT_THAT(text, HasSubstr("mirv chain deeper than 8 items at items\\LINK9"));
}

// Copying divides what is shared from what is owned: the grenade pool is shared and counted by
// users, while the mirv item is made anew for the copy. Sharing the mirv item would let one copy's
// owner change reach the other.
TEST_F(ThrownItem, a_mirv_chain_within_the_limit_is_read_and_copied_with_its_item) {
  write("items/bomblet.ent", "NEWENT node bomblet thrown chunkend");
  write("items/bomblet.enx", "item: THROWN chunkend");
  thrown_item* t = item_of("cluster", "thrown_item_effects: mirv: item items\\bomblet num_mirvs 4 chunkend chunkend");
  ASSERT_NE(t, nullptr);
  auto* m = dynamic_cast<thrown_item*>(t->mirv_item.get());
  ASSERT_NE(m, nullptr);
  // item_of() calls set_owner() after the file is read, when the mirv item already exists, so the
  // owner has to be passed on to it.
  EXPECT_EQ(m->owner.get(), &thrower) << "set_owner reaches the mirv item";
  EXPECT_EQ(t->mirv_depth, 1);
  std::unique_ptr<entity> copy(t->make_instance(entity_id::make_unique(), 0u));
  auto* c = dynamic_cast<thrown_item*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pool, t->pool) << "copies share the grenade pool";
  EXPECT_EQ(t->pool->users, 2);
  ASSERT_NE(c->mirv_item.get(), nullptr);
  EXPECT_NE(c->mirv_item.get(), m) << "the copy has its own mirv item";
  EXPECT_EQ(c->num_mirvs, 4);
  copy.reset();
  // Deleting the copy gives up its share and leaves the pool to the original: the users go from 1
  // to 2 and back to 1.
  EXPECT_EQ(t->pool->users, 1);
}

// The throw is aimed in the holder's frame and turned by his rotation, with no effect from his
// position. With a yaw of -90 degrees, launch_vec (0, 0, 1) at force 8 becomes (8, 0, 0) in the
// world; straight up stays straight up whatever the yaw.
TEST_F(ThrownItem, a_throw_sends_launch_vec_times_launch_force_turned_into_the_holders_frame) {
  struct row {
    const char* name;
    float yaw_degrees;
    const char* enx;
    vector3d expected;
  } rows[] = {
      {"default aim, facing +z", 0.0f, "", vector3d(0.0f, 0.70710677f, 0.70710677f) * 5.0f},
      {"straight ahead at 8, turned a quarter", -90.0f, "thrown_item_effects: throw: launch_vec 0 0 1 launch_force 8 chunkend chunkend",
       vector3d(8.0f, 0.0f, 0.0f)},
      {"up at 2, turned half", 180.0f, "thrown_item_effects: throw: launch_vec 0 1 0 launch_force 2 chunkend chunkend",
       vector3d(0.0f, 2.0f, 0.0f)},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    po facing;
    facing.make_rotate_y(r.yaw_degrees * 0.017453292f);
    facing.set_position(vector3d(1.0f, 2.0f, 3.0f));
    thrower.rel_po = facing;
    // rel_po was written directly, so the cached absolute transform must be marked stale before
    // the throw reads it.
    thrower.dirty_family(false);
    thrown_item* t = item_of("aim" + std::to_string(n++), r.enx);
    t->set_count(3);
    // Goes the whole way of a player's use: activate() checks the count, launches from the holder
    // and uses up one unit, so 3 becomes 2.
    t->activate(thrower);
    EXPECT_EQ(t->get_count(), 2) << "one unit used";
    auto* g = static_cast<grenade*>(t->last_spawned.get());
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(vec_near(g->get_abs_position(), vector3d(1.0f, 2.0f, 3.0f), 1e-5f)) << "from the holder";
    const vector3d along = thrower.get_abs_po()->xform_vector(t->launch_vec) * t->launch_force;
    EXPECT_TRUE(vec_near(along, r.expected, 1e-4f));
    // Read before any frame has run, so it is the launch velocity itself, with no gravity in it
    // yet.
    EXPECT_TRUE(vec_near(body(*g).pending_change, r.expected, 1e-4f));
    // The two conversions must undo each other: the world velocity goes back to launch_vec times
    // launch_force, and that goes forward to the world velocity again.
    EXPECT_TRUE(vec_near(t->world_to_owner(r.expected), t->launch_vec * t->launch_force, 1e-4f));
    EXPECT_TRUE(vec_near(t->owner_to_world(t->launch_vec * t->launch_force), r.expected, 1e-4f));
    EXPECT_EQ(t->flying_count(), 1);
  }
  thrower.rel_po = po();
  thrower.dirty_family(false);
}

// With a count of 0 the use ends before a grenade is taken from the pool, and the count stays at 0
// instead of going negative.
TEST_F(ThrownItem, an_item_with_no_count_throws_nothing) {
  thrown_item* t = item_of("empty", "");
  t->set_count(0);
  t->activate(thrower);
  EXPECT_EQ(t->last_spawned.get(), nullptr);
  EXPECT_EQ(t->get_count(), 0);
}

TEST_F(ThrownItem, launch_spread_scatters_within_half_of_it) {
  thrown_item* t = item_of("spread", "thrown_item_effects: throw: launch_vec 0 0 1 launch_spread_deg 90 chunkend chunkend");
  float widest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    const vector3d d = t->scatter(vector3d(0, 0, 1));
    EXPECT_NEAR(d.length(), 1.0f, 1e-4f);
    // Rounding can leave d.z slightly above 1, for which acos gives NaN, so the value is clamped
    // first.
    widest = std::max(widest, std::acos(std::clamp(d.z, -1.0f, 1.0f)));
  }
  EXPECT_LE(widest, 0.7854f + 1e-3f) << "within 45 degrees";
  EXPECT_GT(widest, 0.5f) << "and really scattered";
  thrown_item* exact = item_of("exact", "");
  // With a spread of 0 the direction must come back unchanged, hence the tolerance of zero.
  EXPECT_TRUE(vec_near(exact->scatter(vector3d(0, 0, 1)), vector3d(0, 0, 1), 0.0f));
}

// A lob covers the ground at 6 a second, so its flight time is the level distance over 6. At 6
// away that is 1 s, and the lift is 4.41 × 1 / 2 = 2.205; at 12 away it is 2 s and 4.41.
TEST_F(ThrownItem, the_ai_throw_velocity) {
  thrown_item* t = item_of("lob", "");
  thrown_item* rocket = item_of("rpg", "thrown_item_effects: throw: launch_force 20 chunkend rocket: chunkend chunkend");
  // The gravity a lob is worked out with: 9.8 × 0.45 = 4.41. It has to match what the grenade's
  // flight uses, or throws would land short or long.
  const float g = 9.8f * 0.45f;
  struct row {
    const char* name;
    thrown_item* item;
    vector3d target;
    vector3d expected;
  } rows[] = {
      {"6 away, same height", t, vector3d(6, 0, 0), vector3d(6.0f, 2.205f, 0.0f)},
      {"12 away along z, 2 up (still level)", t, vector3d(0, 2, 12), vector3d(0.0f, g * 2.0f * 0.5f, 6.0f)},
      {"6 away, 4 up", t, vector3d(6, 4, 0), vector3d(6.0f, 2.205f + 4.0f, 0.0f)},
      {"6 away, 3 down", t, vector3d(0, -3, -6), vector3d(0.0f, g * 0.375f, -6.0f)},
      {"a rocket flies straight at its launch force", rocket, vector3d(0, 3, 4), vector3d(0.0f, 12.0f, 16.0f)},
  };
  for (const row& r : rows) {
    // The height rows show three cases. A target 2 up is treated as level, one 4 up adds 4 to the
    // lift over its 1 s flight, and one 3 down uses 0.375 in place of 0.5. The rocket scales the
    // direction instead: (0, 3, 4) / 5 × 20 = (0, 12, 16).
    EXPECT_TRUE(vec_near(r.item->compute_throw_velocity(r.target, vector3d(0, 0, 0)), r.expected, 1e-4f)) << r.name;
    EXPECT_TRUE(vec_near(weapon::throw_velocity(*r.item, r.target, vector3d(0, 0, 0)), r.expected, 1e-4f)) << r.name;
  }
}

// The guidance values live on the item, and launch() copies them into a behaviour record on the
// grenade's body. From then on the flight reads the record, so each value is checked there.
TEST_F(ThrownItem, a_rocket_gets_its_behaviour_record_with_the_guidance_values) {
  thrown_item* t = item_of("rpg", "thrown_item_effects: throw: launch_force 12 chunkend rocket: guided turn_factor 0.5 "
                                  "accel_factor 2 wobble_timer 3 guidance_delay 0.25 accel_delay 0.5 thrust_duration 4 "
                                  "guided_accuracy 0.75 chunkend chunkend");
  entity& target = victim(vector3d(0, 0, 20));
  // Must come before launch(), which takes the target from these globals; set afterwards, the
  // record would have no target.
  weapon::set_launch_globals(&target, vector3d(0, 0, 20), vector3d(0, 0, 0));
  grenade* g = t->launch(vector3d(0, 0, 1), 12.0f, false, vector3d(0, 0, 0));
  ASSERT_NE(body(*g).behaviour, nullptr);
  auto* b = dynamic_cast<homing_behaviour*>(body(*g).behaviour.get());
  ASSERT_NE(b, nullptr);
  // guided_percent acts as a chance for each launch. Its default of 1 makes guidance certain,
  // which keeps the test free of random results.
  EXPECT_EQ(b->mode_flags, physical_behaviour::GUIDED) << "guided_percent 1 always guides";
  EXPECT_EQ(b->target.get(), &target);
  EXPECT_FLOAT_EQ(b->accuracy, 0.75f);
  EXPECT_FLOAT_EQ(b->turn_factor, 0.5f);
  EXPECT_FLOAT_EQ(b->acceleration, 2.0f);
  EXPECT_FLOAT_EQ(b->wobble_interval, 3.0f);
  EXPECT_FLOAT_EQ(b->guidance_delay, 0.25f);
  EXPECT_FLOAT_EQ(b->acceleration_delay, 0.5f);
  EXPECT_FLOAT_EQ(b->thrust_time, 4.0f);
  EXPECT_EQ(b->owner_item.get(), t);
  EXPECT_TRUE(vec_near(body(*g).angular_velocity, vector3d(0, 0, 0), 0.0f)) << "a rocket does not tumble";
  EXPECT_TRUE(g->is_guided());
  EXPECT_EQ(weapon::guided_projectile(*t), g);
  weapon::set_guidance_target(*g, vector3d(1, 2, 3));
  // The target point can be moved in flight through the weapon entry, which writes to the same
  // record and leaves the target entity alone.
  EXPECT_TRUE(vec_near(b->target_point, vector3d(1, 2, 3), 0.0f));
  // The globals outlive the test while the target belongs to the fixture, so the pointer is
  // cleared before it would dangle.
  weapon::set_launch_globals(nullptr, vector3d(0, 0, 0), vector3d(0, 0, 0));
}

// The launch option bit 0 of a guided item; the impact web clears it on the projectile it just
// threw at a point, so that the throw does not home in.
TEST_F(ThrownItem, a_guided_items_launch_option_is_cleared_on_its_last_projectile) {
  // The option belongs to the item, the cleared flag to one projectile. Clearing it changes the
  // record of the last grenade spawned and leaves the item guided for later throws.
  thrown_item* rpg = item_of("rpg", "thrown_item_effects: rocket: guided chunkend chunkend");
  thrown_item* lob = item_of("lob", "");
  EXPECT_EQ(weapon::launch_options(*rpg), 0x1u);
  EXPECT_EQ(weapon::launch_options(*lob), 0u);
  weapon::clear_last_launch_flags(*rpg, 0x1u);  // nothing thrown yet: nothing
  grenade* g = rpg->launch(vector3d(0, 0, 1), 12.0f, false, vector3d(0, 0, 0));
  // clear_last_launch_flags() finds its projectile through last_spawned, so this has to hold for
  // the call below to reach g.
  ASSERT_EQ(rpg->last_spawned.get(), g);
  ASSERT_EQ(body(*g).behaviour->mode_flags, physical_behaviour::GUIDED);
  weapon::clear_last_launch_flags(*rpg, 0x1u);
  EXPECT_EQ(body(*g).behaviour->mode_flags, 0u);
}

// One use costs a count and raises RADIO_DETONATE and USE on the detonator, but throws nothing.
// The charge goes off only when the signal comes from the entity it listens to, which here is the
// thrower.
TEST_F(ThrownItem, a_radio_detonator_fires_the_detonation_signal_instead_of_throwing) {
  thrown_item* detonator = item_of("clicker", "thrown_item_effects: radio_detonator chunkend");
  thrown_item* charge = item_of("charge", "thrown_item_effects: radio_detonated chunkend");
  // The charge listens to its thrower when it has no named detonator.
  grenade* g = charge->launch(vector3d(0, 0, 1), 0.0f, true, vector3d(0, 0, 4));
  counter radio, used, detonated;
  listen(*detonator, entity::RADIO_DETONATE, radio);
  listen(*detonator, item::USE, used);
  listen(*charge, item::DETONATE, detonated);
  detonator->set_count(1);
  detonator->activate(thrower);
  EXPECT_EQ(radio.raised, 1);
  EXPECT_EQ(used.raised, 1);
  EXPECT_EQ(detonator->get_count(), 0) << "a use costs one count";
  EXPECT_EQ(detonator->last_spawned.get(), nullptr) << "nothing thrown";
  // The detonator raised the signal on itself and the charge is attached to the thrower, so it
  // must not react yet.
  EXPECT_FALSE(g->inactive) << "the charge waits for its own signal";
  thrower.raise_signal(entity::RADIO_DETONATE);
  EXPECT_TRUE(g->inactive);
  EXPECT_EQ(detonated.raised, 1);
  thrower.raise_signal(entity::RADIO_DETONATE);
  // After the blast the grenade is back in the pool. A callback still attached would let an old
  // signal set off a later throw of the same grenade.
  EXPECT_EQ(detonated.raised, 1) << "the callback was one-shot";
}

// A charge that names its detonator gets one made at load time and carried as its item, with a
// link in both directions. The named file must be an item and a radio detonator, and each failure
// has a report of its own.
TEST_F(ThrownItem, a_named_radio_detonator_is_made_linked_and_checked) {
  write("items/plain.ent", "NEWENT node plain entity chunkend");
  write("items/frag.ent", "NEWENT node frag thrown chunkend");
  write("items/frag.enx", "item: THROWN chunkend");
  write("items/clicker.ent", "NEWENT node clicker thrown chunkend");
  write("items/clicker.enx", "item: THROWN chunkend thrown_item_effects: radio_detonator chunkend");
  struct row {
    const char* name;
    const char* report;
  } rows[] = {
      {"items\\plain", "CHARGE0 radio_detonator_name item: entity items\\plain is not an item"},
      {"items\\frag", "CHARGE1 radio_detonator_name item: entity items\\frag is not a radio detonator"},
  };
  int n = 0;
  for (const row& r : rows) {
    // The number becomes part of the item name in the report, CHARGE0 or CHARGE1, which is what
    // the expected texts begin with.
    const std::string base = "charge" + std::to_string(n++);
    EXPECT_THAT(fatal_text([&] {
                  item_of(base, std::string("thrown_item_effects: radio_detonated radio_detonator_name ") + r.name + " chunkend");
                }),
                HasSubstr(r.report))
        << r.name;
  }
  thrown_item* charge = item_of("charge", "thrown_item_effects: radio_detonated radio_detonator_name items\\clicker chunkend");
  ASSERT_NE(charge, nullptr);
  // File names are stored in upper case, so a comparison with the spelling in the text would fail.
  EXPECT_EQ(charge->radio_detonator_name, "ITEMS\\CLICKER");
  ASSERT_EQ(charge->get_item_count(), 1);
  auto* clicker = dynamic_cast<thrown_item*>(charge->get_item(0));
  ASSERT_NE(clicker, nullptr);
  EXPECT_TRUE(clicker->linked);
  // The link back: the detonator knows by name which item it sets off.
  EXPECT_EQ(clicker->detonated_item_name, "CHARGE");
}

// The count is set to 0 after the draw, so the item is in the hand when it runs out. The next
// frame_advance() notices this for a holder on the hero list and clears DRAWN.
TEST_F(ThrownItem, a_radio_detonator_with_no_count_in_a_heros_hand_is_put_away) {
  thrown_item* clicker = item_of("clicker", "thrown_item_effects: radio_detonator chunkend");
  // Makes the thrower count as a hero, the case this test covers.
  level.heroes.push_back(&thrower);
  clicker->draw(true);
  clicker->set_count(0);
  clicker->frame_advance(0.1f);
  EXPECT_FALSE(clicker->flags & handheld_item::DRAWN) << "holstered";
  level.heroes.clear();
}

// The look is checked at launch and not when the file is read, so the item loads normally and its
// own mesh flag is then taken away. The report names the item, so its file can be found.
TEST_F(ThrownItem, a_grenade_without_a_look_is_fatal) {
  thrown_item* t = item_of("ghost", "");
  t->flags &= ~thrown_item::OWN_MESH;
  EXPECT_THAT(fatal_text([&] { t->launch(vector3d(0, 0, 1), 1.0f, false, vector3d(0, 0, 0)); }),
              HasSubstr("No visual representation for grenade: GHOST!"));
}

}  // namespace
}  // namespace zv
