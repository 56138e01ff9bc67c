/*
 * Checks the state of a hero's locomotion rather than its motion: what it holds after being read
 * from ai text, how values pass through the file keys and through get_num and set_num, and what
 * its predicates and clamps answer. Most tests make a hero, write fields or call one method
 * directly, and read the result back. The rest cover what ties the object to its surroundings: the
 * tubes it puts in the world, the camera it picks up on a frame, its clone, and the hero services
 * that reach it through an entity.
 */
#include "hero/locomotion/zelvan_locomotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/files/chunk_file.h"
#include "entity/kinds/polytube.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "visual/material.h"

namespace zv {
namespace {

using M = zelvan_mode;

class ZelvanLocomotion : public testing_support::hero_test {};

TEST_F(ZelvanLocomotion, the_ai_file_makes_the_hero_kind_at_rest) {
  zelvan_locomotion& l = make_hero();
  EXPECT_EQ(l.kind, locomotion::HERO);
  EXPECT_EQ(hero_ai().locomotion_kind(), ai_interface::HERO);
  // No frame has run yet, so there is no current or previous mode; RUN is only the wish that the
  // mode machine will find.
  EXPECT_EQ(l.current_mode, M::UNSET);
  EXPECT_EQ(l.previous_mode, M::UNSET);
  EXPECT_EQ(l.desired_mode, M::RUN);
  EXPECT_FLOAT_EQ(l.gravity_mod, 6.0f);
  EXPECT_FLOAT_EQ(l.fall_peak_height, -5000.0f);
  EXPECT_FLOAT_EQ(l.camera_xz.value, 3.5f);
  EXPECT_FLOAT_EQ(l.camera_y.value, 0.6f);
  EXPECT_EQ(l.move_stick_x.control_id, 195);
  EXPECT_EQ(l.move_stick_y.control_id, 194);
  EXPECT_EQ(l.jump_button.control_id, 184);
  EXPECT_EQ(l.zip_button.control_id, 191);
  // The cosmetic zip starts switched off, which is why the key test below has to enable it to see
  // a change.
  EXPECT_EQ(l.disable_cosmetic_zip, 1);
  EXPECT_STREQ(l.web_splatter.name, "fx\\zlvywebsplatter");
  // An ASSERT, as the next line goes through the pointer.
  ASSERT_NE(l.web_material, nullptr);
  EXPECT_EQ(l.web_material->get_blend_mode(), 0);
}

// The world's camera of his player slot becomes his on his first frame when none was handed over;
// another slot's hero, or a camera already held, is left alone.
TEST_F(ZelvanLocomotion, the_first_frame_takes_the_world_camera_of_his_player_slot) {
  zelvan_locomotion& l = make_hero();
  entity* chase = make_entity("CHASE_CAM");
  entity* other = make_entity("CHASE_CAM2");
  // Slot 0 has a camera but belongs to another entity, so the first frame must leave the hero
  // without one. The match is on the hero in the slot, not on the camera being there.
  world->heroes[0] = make_entity("HERO2");
  world->hero_cameras[0] = chase;
  world->hero_cameras[1] = other;
  l.frame_advance(1.0f / 60.0f);
  EXPECT_EQ(l.camera_entity(), nullptr) << "slot 0 holds another hero";
  world->heroes[0] = hero;
  l.frame_advance(1.0f / 60.0f);
  EXPECT_EQ(l.camera_entity(), chase);
  // Slot 1 lists CHASE_CAM2, yet the camera already held stays.
  l.control_config = 1;
  l.frame_advance(1.0f / 60.0f);
  EXPECT_EQ(l.camera_entity(), chase) << "kept once held";
  // Empties the slots this test filled, so that the world's tables do not keep pointing at its
  // entities.
  world->heroes[0] = nullptr;
  world->hero_cameras[0] = world->hero_cameras[1] = nullptr;
}

TEST_F(ZelvanLocomotion, the_web_tubes_are_hidden_world_entities_bound_to_the_hero) {
  zelvan_locomotion& l = make_hero();
  // A sample of each kind, with first or last records of the pools. The point counts differ by
  // use: 2 for the first line, 3 for the second line and the loose strands that are copied from
  // it, 6 for yank and tie strands.
  const struct {
    const char* what;
    entity_handle* tube;
    size_t points;
  } rows[] = {{"web line", &l.web_line, 2},           {"second web line", &l.web_line_2, 3},
              {"loose strand", &l.loose_strands[0].tube, 3}, {"loose strand 3", &l.loose_strands[3].tube, 3},
              {"yank strand", &l.yank_strands[0].tube, 6},   {"tie strand", &l.tie_strands[3].tube, 6}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto* t = dynamic_cast<polytube*>(r.tube->get());
    // Stops here on a missing tube, since everything after it dereferences t.
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(world->has_entity(t));
    EXPECT_FALSE(t->is_visible());
    EXPECT_EQ(t->curve.control_pts.size(), r.points);
    EXPECT_FLOAT_EQ(t->tube_radius, 0.05f);
    EXPECT_FLOAT_EQ(t->tiles_per_meter, 1.5f);
    EXPECT_EQ(t->curve.type, 2);
    // Being a child of the hero, a tube moves along with him, so its control points are relative
    // to a moving frame and world positions must be converted before they are stored.
    EXPECT_EQ(t->link->parent, hero);
    EXPECT_NE(t->mat, nullptr);
  }
}

TEST_F(ZelvanLocomotion, going_takes_its_tubes_out_of_the_world) {
  zelvan_locomotion& l = make_hero();
  // Copies of the handles, taken while the locomotion still exists: its own members are destroyed
  // with it, but the copies can still be asked afterwards whether the entities are gone.
  entity_handle line = l.web_line, strand = l.tie_strands[2].tube;
  ASSERT_NE(line.get(), nullptr);
  // One tube already gone with the world's own removal: the handle reads null and nothing is
  // removed twice.
  world->remove_entity(l.yank_strands[1].tube.get());
  // Only the locomotion goes, the hero and his ai stay. The pointer is cleared straight away so
  // that the ai is not left with a deleted object.
  delete hero_ai().loco;
  hero_ai().loco = nullptr;
  EXPECT_EQ(line.get(), nullptr);
  EXPECT_EQ(strand.get(), nullptr);
}

// An action that owns the hero's body (the hit switch) holds the locomotion's action flag through
// the hero services while it runs.
TEST_F(ZelvanLocomotion, the_hero_services_set_and_clear_the_action_flag) {
  zelvan_locomotion& l = make_hero();
  // The service is a pointer that has to be installed, so it is checked before the calls through
  // it.
  const auto set = get_hero_services().set_locomotion_action;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(l.action_flag, 0);
  set(hero, true);
  EXPECT_EQ(l.action_flag, 1);
  set(hero, false);
  EXPECT_EQ(l.action_flag, 0);
  // Both calls must simply return: one entity has no locomotion of this kind, the other is null.
  entity* plain = make_entity("PLAIN");
  set(plain, true);  // no hero locomotion: nothing to hold
  set(nullptr, true);
}

TEST_F(ZelvanLocomotion, a_later_block_of_the_same_type_keeps_the_object) {
  zelvan_locomotion& l = make_hero("swing_length 30");
  // The second block is read into the existing object: swing_length keeps the 30 of the first
  // block, while zip_length takes the new 12. References to the locomotion stay valid across such
  // a read.
  read(hero_ai(), "locomotion: type zelvan zip_length 12 chunkend chunkend");
  EXPECT_EQ(hero_ai().loco, &l);
  EXPECT_FLOAT_EQ(l.swing_length, 30.0f);
  EXPECT_FLOAT_EQ(l.zip_length, 12.0f);
  // A different type replaces the object. From here on l no longer refers to a live locomotion, so
  // the check goes through the ai.
  read(hero_ai(), "locomotion: type walk chunkend chunkend");
  EXPECT_EQ(hero_ai().loco->kind, locomotion::WALK);
}

TEST_F(ZelvanLocomotion, the_file_keys_set_their_values) {
  // Keys take effect in the order they stand: disable_zip followed by enable_zip leaves the zip
  // enabled, and the table expects 0 for it. Some keys have a different name at run time, such as
  // disable_hang, which is read back as DISABLE_HANGING.
  zelvan_locomotion& l = make_hero(
      "swing_length 25 zip_length 44 grapple_zip_length 21 min_x -25 max_x 25 min_z -26 max_z 26 min_height -3 "
      "max_height 80 camera_bound_dist 5 crawl_transition_time 0.5 jump_force 22 double_jump_force 16 "
      "swing_break_force 26 swing_break_double_jump_force 17 swing_break_momentum_force 21 jump_xz_move_speed 8 "
      "double_jump_xz_move_speed 13 max_gravity_mod 7 gravity_mod_speed 4 gravity_vel_cap -900 "
      "vehicle_suckin_radius 3 vehicle_suckin_vel 2.5 zip_line_damage 33 zip_line_attack_cost 11 max_glider_heat 90 "
      "glider_cool_speed 14 gun_heat_speed 30 bomb_heat 12 blade_heat 9 turbo_heat_speed 19 "
      "disable_swing disable_zip enable_zip disable_crawl enable_cosmetic_zip disable_hang adv_glider_controls "
      "disallow_swing_lockon walk_speed 3");
  const struct {
    const char* name;
    float value;
  } rows[] = {{"SWING_LENGTH", 25},          {"ZIP_LENGTH", 44},          {"GRAPPLE_ZIP_LENGTH", 21},
              {"MIN_X", -25},                {"MAX_X", 25},               {"MIN_Z", -26},
              {"MAX_Z", 26},                 {"MIN_HEIGHT", -3},          {"MAX_HEIGHT", 80},
              {"CAMERA_BOUND_DIST", 5},      {"CRAWL_TRANSITION_TIME", 0.5f}, {"JUMP_FORCE", 22},
              {"DOUBLE_JUMP_FORCE", 16},     {"SWING_BREAK_FORCE", 26},   {"SWING_BREAK_DOUBLE_JUMP_FORCE", 17},
              {"SWING_BREAK_MOMENTUM_FORCE", 21}, {"JUMP_XZ_MOVE_SPEED", 8}, {"DOUBLE_JUMP_XZ_MOVE_SPEED", 13},
              {"MAX_GRAVITY_MOD", 7},        {"GRAVITY_MOD_SPEED", 4},    {"GRAVITY_VEL_CAP", -900},
              {"VEHICLE_SUCKIN_RADIUS", 3},  {"VEHICLE_SUCKIN_VEL", 2.5f}, {"ZIP_LINE_DAMAGE", 33},
              {"ZIP_LINE_ATTACK_COST", 11},  {"MAX_GLIDER_HEAT", 90},     {"GLIDER_COOL_SPEED", 14},
              {"GUN_HEAT_SPEED", 30},        {"BOMB_HEAT", 12},           {"BLADE_HEAT", 9},
              {"TURBO_HEAT_SPEED", 19},      {"DISABLE_SWING", 1},        {"DISABLE_ZIP", 0},
              {"DISABLE_CRAWL", 1},          {"DISABLE_COSMETIC_ZIP", 0}, {"DISABLE_HANGING", 1},
              {"ADV_GLIDER_CONTROLS", 1},    {"ALLOW_SWING_LOCKON", 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // No row expects -1, so a lookup that returned true without writing its result would still
    // fail.
    float out = -1.0f;
    ASSERT_TRUE(l.get_num(packed_name(r.name), out));
    EXPECT_FLOAT_EQ(out, r.value);
  }
  // A key the hero does not know goes to the base reader.
  EXPECT_FLOAT_EQ(l.walk_speed, 3.0f);
}

TEST_F(ZelvanLocomotion, keys_reach_the_reader_lower_cased) {
  // Read as part of a block, mixed-case keys are found, because the block reader lowers them
  // before handing them on.
  zelvan_locomotion& l = make_hero("Swing_Length 31 SIMPLE_GLIDER_CONTROLS");
  EXPECT_FLOAT_EQ(l.swing_length, 31.0f);
  // Called with a key that is not lower case, the hero does not know it: the base reader has it.
  write("keys.txt", "32");
  chunk_file f;
  f.open(pooled_string("keys.txt"), chunk_file::open_read | chunk_file::text_only);
  // Skips the block reader and so its lowering. The file holds only the value, 32; had the hero
  // matched the key, swing_length would now be 32 instead of 31.
  l.handle_chunk(f, pooled_string("Swing_Length"));
  EXPECT_FLOAT_EQ(l.swing_length, 31.0f);
}

TEST_F(ZelvanLocomotion, the_swing_length_factor_keeps_a_range_above_one) {
  const struct {
    const char* keys;
    float set;  // by name afterwards; 0: not set
    float expected;
  } rows[] = {{"max_swing_length_mod 1", 0, 1.1f},   {"max_swing_length_mod 0.2", 0, 1.1f},
              {"max_swing_length_mod 1.5", 0, 1.5f}, {"", 1.0f, 1.1f},
              {"", -4.0f, 1.1f},                     {"", 2.5f, 2.5f}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(n);
    // A new hero for each row, named H0, H1 and so on, so that a value set in one row cannot carry
    // over to the next.
    zelvan_locomotion& l = make_hero(r.keys, ("H" + std::to_string(n++)).c_str());
    // Rows with 0 test only the file key; the others have no key and set the value by name.
    if (r.set != 0.0f) {
      EXPECT_TRUE(l.set_num(packed_name("MAX_SWING_LENGTH_MOD"), r.set));
    }
    EXPECT_FLOAT_EQ(l.max_swing_length_mod, r.expected);
  }
}

TEST_F(ZelvanLocomotion, run_time_names_round_trip_with_their_conversions) {
  zelvan_locomotion& l = make_hero();
  // The value written and the value read back differ where a name converts its input. A plain flag
  // turns 0.5 into 1, whereas a truncating one turns 0.5 into 0 and -1.2 into -1, which again
  // counts as on.
  const struct {
    const char* name;
    float set;
    float read;
  } rows[] = {
      {"SWING_LENGTH", 12.25f, 12.25f},   {"GRAVITY_MOD", 2.5f, 2.5f},       {"RIDE_TIME", 3.0f, 3.0f},
      {"RIDE_TIME_VAR", 0.5f, 0.5f},      {"GLIDER_RIDE_TIME", 4.0f, 4.0f},  {"GLIDER_RIDE_TIME_VAR", 1.0f, 1.0f},
      {"GRELK_GLIDER_RIDE_TIME", 6, 6},   {"GRELK_GLIDER_RIDE_TIME_VAR", 1.5f, 1.5f},
      {"WINGED_RIDE_TIME", 7, 7},         {"WINGED_RIDE_TIME_VAR", 0.25f, 0.25f},
      {"COMBAT_CAMERA_CHECK_RADIUS", 9, 9},
      // Flags take any value but 0.0 as on.
      {"DISABLE_SWING", 0.5f, 1},         {"DISABLE_ZIP", -2, 1},           {"DISABLE_CRAWL", 0, 0},
      {"DISABLE_COSMETIC_ZIP", 0, 0},     {"DISABLE_HANGING", 0.1f, 1},     {"LOCK_CONTROLS", 3, 1},
      {"ADV_GLIDER_CONTROLS", 0.5f, 1},   {"LOCK_CAMERA", 0.5f, 1},
      // These two truncate first.
      {"ALLOW_SWING_LOCKON", 0.5f, 0},    {"ALLOW_SWING_LOCKON", 1.5f, 1},  {"GRELK_FORCE_THROW", 0.5f, 0},
      {"GRELK_FORCE_THROW", -1.2f, 1},
      // The zip-line damage is an integer, truncated toward zero.
      {"ZIP_LINE_DAMAGE", 7.9f, 7},       {"ZIP_LINE_DAMAGE", -7.9f, -7},
      // Names of the base.
      {"PATROL_RADIUS", 4, 4},            {"TURN_SPEED_MOD", 0.5f, 0.5f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(l.set_num(packed_name(r.name), r.set));
    // Starts at a number no row expects, so that an untouched result cannot pass.
    float out = -100.0f;
    EXPECT_TRUE(l.get_num(packed_name(r.name), out));
    EXPECT_FLOAT_EQ(out, r.read);
  }
  // Every number stored as given.
  const char* numbers[] = {"SWING_LENGTH", "ZIP_LENGTH", "GRAPPLE_ZIP_LENGTH", "MIN_HEIGHT", "MAX_HEIGHT", "MIN_X",
                           "MAX_X", "MIN_Z", "MAX_Z", "CAMERA_BOUND_DIST", "CRAWL_TRANSITION_TIME", "JUMP_FORCE",
                           "DOUBLE_JUMP_FORCE", "SWING_BREAK_FORCE", "SWING_BREAK_DOUBLE_JUMP_FORCE",
                           "SWING_BREAK_MOMENTUM_FORCE", "JUMP_XZ_MOVE_SPEED", "DOUBLE_JUMP_XZ_MOVE_SPEED",
                           "MAX_GRAVITY_MOD", "GRAVITY_MOD", "GRAVITY_MOD_SPEED", "GRAVITY_VEL_CAP",
                           "VEHICLE_SUCKIN_RADIUS", "VEHICLE_SUCKIN_VEL", "MAX_GLIDER_HEAT", "GLIDER_COOL_SPEED",
                           "GUN_HEAT_SPEED", "BOMB_HEAT", "BLADE_HEAT", "TURBO_HEAT_SPEED", "ZIP_LINE_ATTACK_COST",
                           "MAX_SWING_LENGTH_MOD"};
  for (const char* name : numbers) {
    SCOPED_TRACE(name);
    // The swing factor's bound stays above 1 (below) and the heat limit above 0, so they take a
    // value above.
    const bool positive = std::string(name) == "MAX_SWING_LENGTH_MOD" || std::string(name) == "MAX_GLIDER_HEAT";
    // The fraction would expose a conversion to integer and the minus sign a clamp at zero. 12.5
    // has an exact binary form, so nothing is lost in storing it.
    const float value = positive ? 12.5f : -12.5f;
    EXPECT_TRUE(l.set_num(packed_name(name), value));
    // Zero is neither of the two test values, so the check needs a real write.
    float read = 0.0f;
    EXPECT_TRUE(l.get_num(packed_name(name), read));
    EXPECT_FLOAT_EQ(read, value);
  }
  float out = 0.0f;
  // Neither the hero nor his base knows the name, and both directions report that by returning
  // false.
  EXPECT_FALSE(l.set_num(packed_name("NO_SUCH_NAME"), 1.0f));
  EXPECT_FALSE(l.get_num(packed_name("NO_SUCH_NAME"), out));
  // Names compare without regard to case.
  EXPECT_TRUE(l.set_num(packed_name("zip_length"), 17.0f));
  EXPECT_FLOAT_EQ(l.zip_length, 17.0f);
}

TEST_F(ZelvanLocomotion, locking_the_camera_keeps_the_stick_direction_and_unlocking_drops_the_reversal) {
  zelvan_locomotion& l = make_hero();
  l.stick_angle = 1.25f;
  // Locking by name must do the same as the method: besides raising the flag, it copies the
  // current stick angle into locked_stick_angle.
  l.set_num(packed_name("LOCK_CAMERA"), 1.0f);
  EXPECT_FLOAT_EQ(l.locked_stick_angle, 1.25f);
  // Set while locked, to show that unlocking clears it along with the lock itself.
  l.stick_reverse_toggle = 1;
  l.set_lock_camera(false);
  EXPECT_EQ(l.lock_camera, 0);
  EXPECT_EQ(l.stick_reverse_toggle, 0);
}

TEST_F(ZelvanLocomotion, play_area_and_camera_bounds) {
  zelvan_locomotion& l = make_hero();
  // The untouched area reaches 10000 each way and the camera stays 20 inside it, so 9980 is the
  // last coordinate accepted and 9980.5 is already out. Height plays no part in either test.
  EXPECT_TRUE(l.inside_camera_bounds(vector3d(9980, 5000, -9980)));
  EXPECT_FALSE(l.inside_camera_bounds(vector3d(9980.5f, 0, 0)));
  EXPECT_TRUE(l.inside_play_area(vector3d(-10000, -99999, 10000)));
  // An area narrower than twice the camera margin makes the camera's bounds cross: x would run
  // from 0 + 20 = 20 up to 10 - 20 = -10, and z from 15 up to -15. The lower bound wins, so every
  // row ends at x = 20 and z = 15.
  l.min_x = 0;
  l.max_x = 10;
  l.min_z = -5;
  l.max_z = 5;
  const struct {
    vector3d p;
    vector3d play;    // clamped to the play area
    vector3d camera;  // clamped to the camera bounds (margin 20: the lower bound wins)
  } rows[] = {{{-3, 7, 9}, {0, 7, 5}, {20, 7, 15}}, {{12, -1, -9}, {10, -1, -5}, {20, -1, 15}},
              {{4, 0, 1}, {4, 0, 1}, {20, 0, 15}}};
  for (const auto& r : rows) {
    vector3d a = r.p, b = r.p;
    l.clamp_to_play_area(&a);
    l.clamp_to_camera_bounds(&b);
    EXPECT_EQ(a.x, r.play.x);
    EXPECT_EQ(a.y, r.play.y);
    EXPECT_EQ(a.z, r.play.z);
    EXPECT_EQ(b.x, r.camera.x);
    EXPECT_EQ(b.z, r.camera.z);
    EXPECT_EQ(b.y, r.p.y);
  }
  // A null point is accepted and ignored.
  l.clamp_to_play_area(nullptr);
  l.clamp_to_camera_bounds(nullptr);
  // The edges themselves count as inside, and a height of 1000 does not matter.
  EXPECT_TRUE(l.inside_play_area(vector3d(10, 1000, -5)));
  EXPECT_FALSE(l.inside_play_area(vector3d(10.01f, 0, 0)));
}

TEST_F(ZelvanLocomotion, surface_predicates_at_the_class_bounds) {
  zelvan_locomotion& l = make_hero();
  // The z parts that complete floor_y and ceiling_y to unit up vectors, so that two rows can stand
  // exactly on the class bounds.
  const float s = std::sqrt(1.0f - floor_y * floor_y), c = std::sqrt(1.0f - ceiling_y * ceiling_y);
  // Ground and ceiling need an up.y strictly past their bound; on the bound itself the surface
  // counts as a wall. All three need contact. Mode matters as well: flat ground is not ground
  // while hanging, and an overhead surface is a ceiling only in CRAWL and nothing at all in RUN.
  const struct {
    float up_y, up_z;  // the hero's up axis
    M mode;
    bool contact;
    bool ground, ceiling, wall;
  } rows[] = {{1, 0, M::RUN, true, true, false, false},
              {1, 0, M::HANG, true, false, false, false},
              {1, 0, M::RUN, false, false, false, false},
              {floor_y, s, M::RUN, true, false, false, true},       // the bound is a wall
              {0.64f, 0.7684f, M::RUN, true, true, false, false},
              {ceiling_y, c, M::CRAWL, true, false, false, true},   // the bound is a wall
              {-0.84f, 0.5426f, M::CRAWL, true, false, true, false},
              {-0.84f, 0.5426f, M::RUN, true, false, false, false},  // a ceiling only in CRAWL
              {-1, 0, M::CRAWL, false, false, false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.up_y);
    const vector3d up(0, r.up_y, r.up_z);
    // Crossing the x axis with up gives a facing at right angles to it, so the hero tilts about x
    // only. For up = (0, 1, 0) the facing is (0, 0, 1).
    const vector3d facing = vector3d_cross(vector3d(1, 0, 0), up);
    hero->set_abs_po(build_po(facing, up, vector3d(0, 0, 0)));
    l.current_mode = r.mode;
    phys().on_floor = r.contact;
    EXPECT_EQ(l.is_on_ground(), r.ground);
    EXPECT_EQ(l.is_on_ceiling(), r.ceiling);
    EXPECT_EQ(l.is_on_surface_wall(), r.wall);
  }
}

TEST_F(ZelvanLocomotion, mode_predicates) {
  zelvan_locomotion& l = make_hero();
  l.current_mode = M::ZIP;
  // Every zip kind counts as zipping, but of the two tried here only 6 is a grapple zip.
  l.zip_kind = 5;
  EXPECT_TRUE(l.is_zipping());
  EXPECT_FALSE(l.is_grapple_zipping());
  l.zip_kind = 6;
  EXPECT_TRUE(l.is_grapple_zipping());
  l.current_mode = M::FALL;
  EXPECT_TRUE(l.is_falling());
  EXPECT_FALSE(l.is_swinging());
  // The mode is still FALL: the special move alone makes him count as attached.
  l.in_special_move = 1;
  EXPECT_TRUE(l.is_attached());
  EXPECT_TRUE(l.is_on_wall());  // the base's slot answers the special move
}

TEST_F(ZelvanLocomotion, a_clone_keeps_the_ride_times_and_two_switches_only) {
  zelvan_locomotion& l = make_hero("swing_length 33 adv_glider_controls disallow_swing_lockon walk_speed 4");
  // These three have no key in the text above, so they are set by name before cloning.
  l.set_num(packed_name("RIDE_TIME"), 8);
  l.set_num(packed_name("WINGED_RIDE_TIME_VAR"), 2);
  l.set_num(packed_name("GRELK_GLIDER_RIDE_TIME"), 9);
  // The caller owns the clone. It is made for another ai and is deleted here at the end of the
  // test.
  std::unique_ptr<locomotion> copy(l.clone(&make_ai("COPY")));
  auto* c = dynamic_cast<zelvan_locomotion*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->adv_glider_controls, 1);
  EXPECT_EQ(c->allow_swing_lockon, 0);
  EXPECT_FLOAT_EQ(c->ride_time, 8);
  EXPECT_FLOAT_EQ(c->winged_ride_time_var, 2);
  EXPECT_FLOAT_EQ(c->grelk_glider_ride_time, 9);
  EXPECT_FLOAT_EQ(c->walk_speed, 4);        // the base's settings
  // The source was read with 33, so 20 shows that the clone started from the constructor's value
  // and was not given the file's.
  EXPECT_FLOAT_EQ(c->swing_length, 20.0f);  // everything else as constructed
}

TEST_F(ZelvanLocomotion, turning_while_hanging_keeps_the_distance_from_the_anchor) {
  zelvan_locomotion& l = make_hero();
  hero->set_abs_position(vector3d(1, 2, 0));
  // The anchor is 4 above the hero and 1 to the side. Turning swings him around the vertical line
  // through it: his height stays 2, his horizontal distance stays 1, and a quarter turn moves that
  // distance from x to z. The sign of z is left open.
  l.hang_probe.hit_point = vector3d(0, 6, 0);
  l.current_mode = M::HANG;
  l.rotate_yaw(pi_f * 0.5f);
  vector3d p = hero->get_abs_position();
  EXPECT_NEAR(std::hypot(p.x, p.z), 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_GT(std::fabs(p.z), 0.99f);
  // Outside HANG the same turn happens on the spot, although the hit point is still set.
  l.current_mode = M::RUN;
  l.rotate_yaw(pi_f * 0.5f);
  const vector3d q = hero->get_abs_position();
  EXPECT_NEAR((q - p).length(), 0.0f, 1e-5f);
}

TEST_F(ZelvanLocomotion, last_po_differs_when_exactly_one_moved_or_they_moved_apart) {
  zelvan_locomotion& l = make_hero();
  (void)l;
  entity* a = make_entity("A");
  // The method is static and compares two entities by their move records, so two plain entities
  // are enough.
  entity* b = make_entity("B");
  const po turned = build_po(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 0));
  const po turned_more = build_po(vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(0, 0, 0));
  const struct {
    const po* pa;
    const po* pb;
    bool differs;
  } rows[] = {{nullptr, nullptr, false}, {&turned, nullptr, true}, {nullptr, &turned, true},
              {&turned, &turned, false}, {&turned, &turned_more, true}};
  for (const auto& r : rows) {
    // The identity stands for an entity that did not move. Two identical turns do not differ,
    // since the pair moved as one; facing x against facing -z does.
    a->get_move_record().pending = r.pa != nullptr ? *r.pa : identity_po;
    b->get_move_record().pending = r.pb != nullptr ? *r.pb : identity_po;
    EXPECT_EQ(zelvan_locomotion::last_po_differs(a, b), r.differs);
  }
}

TEST_F(ZelvanLocomotion, the_first_frame_turns_the_camera_behind_the_hero_once) {
  // The hook's lambda captures nothing and can only count in a static. It is reset here because a
  // static would keep its count if the test were repeated in one process.
  static int calls;
  calls = 0;
  control_hooks().autocorrect_camera = [](zelvan_locomotion&, float time, bool from_hero) {
    EXPECT_EQ(time, 0.0f);
    EXPECT_TRUE(from_hero);
    ++calls;
  };
  zelvan_locomotion& l = make_hero();
  // The first frame makes the call and drops the flag, so the second finds nothing to do.
  l.frame_advance(1.0f / 60);
  l.frame_advance(1.0f / 60);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(l.first_frame_autocorrect, 0);
}

TEST_F(ZelvanLocomotion, the_hero_services_answer_for_the_locomotion) {
  zelvan_locomotion& l = make_hero("min_height -4 max_height 60");
  float lo = 0, hi = 0;
  ASSERT_NE(get_hero_services().locomotion_height_range, nullptr);
  // The service fills both bounds and returns true only for an entity with this locomotion; for
  // the plain one it returns false.
  EXPECT_TRUE(get_hero_services().locomotion_height_range(hero, lo, hi));
  EXPECT_FLOAT_EQ(lo, -4.0f);
  EXPECT_FLOAT_EQ(hi, 60.0f);
  EXPECT_FALSE(get_hero_services().locomotion_height_range(make_entity("PLAIN"), lo, hi));
  entity* cam = make_entity("CHASE_CAM1");
  // The index ends up in control_config, and the camera passed along is held from then on.
  get_hero_services().set_player_index(hero, 2, cam);
  EXPECT_EQ(l.control_config, 2);
  EXPECT_EQ(l.camera_entity(), cam);
}

}  // namespace
}  // namespace zv
