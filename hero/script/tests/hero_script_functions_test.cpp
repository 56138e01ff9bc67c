// The hero's script functions as level scripts call them: registered in their order by the master
// registration, each one's effect on the two players' locomotions, goals and chase cameras and on
// the HUD, the retired functions, and the fatal reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "frontend/hud/hud_widget.h"
#include "hero/camera/camera_boxes.h"
#include "hero/camera/hero_points.h"
#include "hero/script/tests/hero_script_fixture.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::words;
using M = chase_camera_mode;

// The subclass adds nothing of its own. It gives these tests their suite name and is the base of
// HeroScriptHud; the players, cameras, goals, and helpers such as call, num, vec and fatal_text
// are inherited from hero_script_test.
class HeroScriptFunctions : public testing_support::hero_script_test {};

// Reads the expected signatures from signatures.txt in the test data folder, one per line, in file
// order and skipping blank lines. The order matters to the caller, which compares it with the
// registration numbers. A file that can't be opened gives an empty vector instead of an error, so
// the caller has to check for that.
std::vector<std::string> listed_signatures() {
  std::ifstream in(std::string(ZV_TEST_DATA) + "/signatures.txt");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

TEST_F(HeroScriptFunctions, the_master_registration_makes_every_function_in_its_order) {
  const std::vector<std::string> listed = listed_signatures();
  // Without this, a missing or empty list would let the loop below pass with nothing compared, and
  // listed.front() further down would be undefined.
  ASSERT_FALSE(listed.empty());
  uint32_t previous = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    script_library_function* fn = function(listed[i].c_str());
    // ASSERT rather than EXPECT, because the next steps read fn->number and a null function would
    // crash the whole run.
    ASSERT_NE(fn, nullptr) << listed[i];
    if (i > 0) {
      // Each listed function must have the number directly after the one above it. A function
      // registered in between, a swapped pair or a line listed twice breaks the chain at that
      // line, and the message names both neighbours.
      EXPECT_EQ(fn->number, previous + 1) << listed[i] << " follows " << listed[i - 1];
    }
    previous = fn->number;
  }
  size_t registered = 0;
  // Counts the functions of the class whose numbers lie between the first and last listed ones,
  // both included. As the listed numbers are consecutive, a higher count means that an unlisted
  // function shares a number with a listed one.
  for (auto& [signature, fn] : table.find_class(pooled_string("_global_slc"))->functions) {
    if (fn->number >= function(listed.front().c_str())->number && fn->number <= previous) ++registered;
  }
  EXPECT_EQ(registered, listed.size()) << "nothing else in between";
}


// One function called with its arguments: what it must have done to the two players (the first
// one is "the hero"), their cameras and goals, and what it answered.
struct effect_row {
  const char* signature;
  words args;
  // Runs straight after its own call, with the words the function left as its result. The checks
  // capture the test's locals by reference, so a row is valid only while that test is running.
  std::function<void(const std::vector<uint32_t>& result)> check;
};

// Compares component by component with gtest's float tolerance of 4 units in the last place, so
// rounding passes but a NaN on either side fails. The checks are not fatal: all three components
// are reported, each labelled with what.
void expect_vec(const vector3d& got, const vector3d& want, const std::string& what) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
  EXPECT_FLOAT_EQ(got.z, want.z) << what;
}
// A function without a result must leave no words behind. A stray word would shift whatever the
// calling script pops next.
void expect_none(const std::vector<uint32_t>& r) { EXPECT_TRUE(r.empty()) << "no result"; }

// The fields are given as member pointers, so one loop can call each setter and read the same
// field from both players. The floor height is not in the table because its setter ramps; it has
// its own test below.
TEST_F(HeroScriptFunctions, each_setter_of_the_camera_settings_and_bounds_reaches_every_player) {
  zelvan_locomotion &a = loco1(), &b = loco2();
  const struct {
    const char* signature;
    float zelvan_locomotion::*field;
  } rows[] = {{"zelvan_set_floor_camera_XZ(num,num)", &zelvan_locomotion::floor_camera_xz},
              {"zelvan_set_wall_camera_XZ(num,num)", &zelvan_locomotion::wall_camera_xz},
              {"zelvan_set_wall_camera_Y(num,num)", &zelvan_locomotion::wall_camera_y},
              {"zelvan_set_ceiling_camera_XZ(num,num)", &zelvan_locomotion::ceiling_camera_xz},
              {"zelvan_set_ceiling_camera_Y(num,num)", &zelvan_locomotion::ceiling_camera_y},
              {"zelvan_set_swing_camera_XZ(num,num)", &zelvan_locomotion::swing_camera_xz},
              {"zelvan_set_swing_camera_Y(num,num)", &zelvan_locomotion::swing_camera_y},
              {"zelvan_set_falling_camera_Y(num,num)", &zelvan_locomotion::falling_camera_y}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signature);
    // The two nums differ widely so that a setter storing the second one would show up: the field
    // must hold 7.25, not 99.
    expect_none(call(r.signature, words(7.25f, 99.0f)));
    EXPECT_FLOAT_EQ(a.*r.field, 7.25f) << "the first num";
    EXPECT_FLOAT_EQ(b.*r.field, 7.25f) << "each player";
  }
  const struct {
    const char* signature;
    float zelvan_locomotion::*field;
  } bounds[] = {{"zelvan_set_min_height(num)", &zelvan_locomotion::min_height},
                {"zelvan_set_max_height(num)", &zelvan_locomotion::max_height},
                {"zelvan_set_min_x(num)", &zelvan_locomotion::min_x},
                {"zelvan_set_max_x(num)", &zelvan_locomotion::max_x},
                {"zelvan_set_min_z(num)", &zelvan_locomotion::min_z},
                {"zelvan_set_max_z(num)", &zelvan_locomotion::max_z},
                {"zelvan_set_max_zip_length(num)", &zelvan_locomotion::zip_length}};
  for (const auto& r : bounds) {
    SCOPED_TRACE(r.signature);
    // A negative number is used for lengths and limits alike, which shows that the setters store
    // what they are given without clamping it or taking its absolute value.
    expect_none(call(r.signature, words(-12.5f)));
    EXPECT_FLOAT_EQ(a.*r.field, -12.5f);
    EXPECT_FLOAT_EQ(b.*r.field, -12.5f);
  }
}

TEST_F(HeroScriptFunctions, each_getter_reads_the_hero_and_not_the_second_player) {
  zelvan_locomotion &a = loco1(), &b = loco2();
  const struct {
    const char* signature;
    float zelvan_locomotion::*field;
  } rows[] = {{"zelvan_get_floor_camera_XZ()", &zelvan_locomotion::floor_camera_xz},
              {"zelvan_get_floor_camera_Y()", &zelvan_locomotion::floor_camera_y},
              {"zelvan_get_wall_camera_XZ()", &zelvan_locomotion::wall_camera_xz},
              {"zelvan_get_wall_camera_Y()", &zelvan_locomotion::wall_camera_y},
              {"zelvan_get_ceiling_camera_XZ()", &zelvan_locomotion::ceiling_camera_xz},
              {"zelvan_get_ceiling_camera_Y()", &zelvan_locomotion::ceiling_camera_y},
              {"zelvan_get_swing_camera_XZ()", &zelvan_locomotion::swing_camera_xz},
              {"zelvan_get_swing_camera_Y()", &zelvan_locomotion::swing_camera_y},
              {"zelvan_get_falling_camera_Y()", &zelvan_locomotion::falling_camera_y},
              {"zelvan_get_max_zip_length()", &zelvan_locomotion::zip_length}};
  // The value rises by one per row: 1.5, 2.5, 3.5 and so on. Fields set by earlier rows keep their
  // values, so a getter wired to one of those answers a different number from the one expected.
  float v = 1.5f;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signature);
    a.*r.field = v;
    // The second player gets the negated value, so a getter that reads the wrong player differs at
    // least in sign.
    b.*r.field = -v;
    EXPECT_FLOAT_EQ(num(r.signature), v);
    v += 1.0f;
  }
  // The falling camera's distance is the one in use now, not a setting; the floor height is the
  // setting, not the ramp.
  a.camera_xz.set_target(2.75f, 0.0f);
  EXPECT_FLOAT_EQ(num("zelvan_get_falling_camera_XZ()"), 2.75f);
  a.floor_camera_y = 0.9f;
  a.camera_y.set_target(3.0f, 0.0f);
  EXPECT_FLOAT_EQ(num("zelvan_get_floor_camera_Y()"), 0.9f);
}

// Separates the three numbers behind the floor height: the stored setting, the target of the ramp
// and the value in use. Setting and target change at once in each row; the value follows at once
// only when the time is zero or negative. With 1 second it is still 0.6 right after the call, as
// no frame has passed.
TEST_F(HeroScriptFunctions, the_floor_height_ramps_over_its_time_or_jumps) {
  const struct {
    float seconds;
    float value_now;
  } rows[] = {{0.0f, 2.0f}, {-1.0f, 2.0f}, {1.0f, 0.6f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.seconds);
    // Puts both ramps back to 0.6 before each row. Otherwise the 2.0 left by the row before would
    // make the last row's start value wrong.
    for (zelvan_locomotion* l : {&loco1(), &loco2()}) l->camera_y.set_target(0.6f, 0.0f);
    expect_none(call("zelvan_set_floor_camera_Y(num,num)", words(2.0f, r.seconds)));
    for (zelvan_locomotion* l : {&loco1(), &loco2()}) {
      EXPECT_FLOAT_EQ(l->floor_camera_y, 2.0f);
      EXPECT_FLOAT_EQ(l->camera_y.target, 2.0f);
      EXPECT_FLOAT_EQ(l->camera_y.value, r.value_now);
    }
  }
}

// One table covers the functions that need just a single call. Each row makes its call through the
// script interface and then inspects the players, cameras, goals or hook log directly.
TEST_F(HeroScriptFunctions, every_other_function_acts_on_its_part) {
  zelvan_locomotion &a = loco1(), &b = loco2();
  chase_camera &c = *cam1, &c2 = *cam2;
  const vector3d v(1.0f, 2.0f, 3.0f), w(0.0f, 0.0f, 1.0f);
  // The path is created in capitals and requested in lower case, so the forced track row further
  // down also proves that the lookup ignores case.
  path_graph* track = camera_path("TRACK_A");
  const uint32_t track_name = text("track_a");
  std::vector<std::pair<zelvan_ai_goal*, std::string>> lock_calls;
  // The hook lambdas below capture nothing, so they reach this test's local log through a static
  // pointer. It has to be set before the first lock-on row runs.
  static std::vector<std::pair<zelvan_ai_goal*, std::string>>* lock_log = nullptr;
  lock_log = &lock_calls;
  lock_on_hooks().enable_lock_on = [](zelvan_ai_goal& g, bool on) { lock_log->emplace_back(&g, on ? "allow" : "forbid"); };
  lock_on_hooks().set_lock_on = [](zelvan_ai_goal& g, bool on, entity* t) {
    // The log keeps the goal, the on/off state and the target's name, with "-" for a null target.
    // The expected lists can then tell an engage without a target from one with a target.
    lock_log->emplace_back(&g, std::string(on ? "on " : "off ") + (t != nullptr ? t->id.get_name().c_str() : "-"));
  };
  // The rows run from top to bottom on the same players and cameras, and some rely on what an
  // earlier row left. Moving, adding or removing a row can therefore break the checks of a later
  // one.
  const std::vector<effect_row> rows = {
      {"zelvan_camera_set_focus_offset(vector3d)", words(v),
       [&](auto& r) {
         expect_none(r);
         expect_vec(c.record(M::NORMAL).focus_offset, v, "NORMAL focus offset");
       }},
      {"shake_cam(vector3d,num,num,num)", words(c.get_abs_position(), 10.0f, 0.5f, 2.0f),
       [&](auto& r) {
         expect_none(r);
         // The shake is placed at the camera's own position, so the distance is zero and nothing
         // is taken off the 2 seconds.
         EXPECT_FLOAT_EQ(c.shake_time_left, 2.0f) << "at the point: the whole duration";
         EXPECT_FLOAT_EQ(c2.shake_time_left, 0.0f) << "the first player's camera only";
       }},
      {"jolt_cam(num,num,num)", words(2.0f, 2.7f, 0.5f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.jolt_count, 2) << "the count truncated";
         EXPECT_FLOAT_EQ(c.jolt_decay, 0.5f);
         EXPECT_FLOAT_EQ(c.jolt_up_speed, 11.0f);
       }},
      {"zelvan_camera_track_mode_off()", words(),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(a.camera_track_mode, 0);
         EXPECT_EQ(b.camera_track_mode, 0);
       }},
      {"zelvan_camera_track_mode_normal()", words(),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(a.camera_track_mode, 1);
         EXPECT_EQ(b.camera_track_mode, 1);
       }},
      {"zelvan_camera_track_mode_forced(str)", words(track_name),
       [&](auto& r) {
         expect_none(r);
         // Mode 0 is off, 1 is normal and 2 is forced. The second player is expected at 1 because
         // the row before set both players to normal.
         EXPECT_EQ(a.camera_track_mode, 2);
         EXPECT_STREQ(a.camera_track_forced.c_str(), track->name.c_str()) << "the world's path, found in any case";
         EXPECT_EQ(b.camera_track_mode, 1) << "the hero only";
       }},
      {"zelvan_camera_autocorrect(vector3d,num)", words(vector3d(5.0f, 0.0f, 0.0f), 0.5f),
       [&](auto& r) {
         expect_none(r);
         for (zelvan_locomotion* l : {&a, &b}) {
           // The form with a point stores that point and marks the correction as pending for both
           // players. The form without a point, in the next row, is checked for the pending mark
           // alone.
           EXPECT_EQ(l->autocorrect_to_point, 1);
           expect_vec(l->autocorrect_point, vector3d(5.0f, 0.0f, 0.0f), "the point");
           EXPECT_EQ(l->autocorrect_pending, 1) << "from the hero";
         }
       }},
      {"zelvan_camera_autocorrect(num)", words(0.5f),
       [&](auto& r) {
         expect_none(r);
         for (zelvan_locomotion* l : {&a, &b}) EXPECT_EQ(l->autocorrect_pending, 1);
       }},
      {"zelvan_camera_enable_ventcam(num)", words(0.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(a.vent_camera_enabled, 0);
         EXPECT_EQ(b.vent_camera_enabled, 0);
         EXPECT_FALSE(c.ventcam);
         EXPECT_FALSE(c2.ventcam);
       }},
      {"grelk_camera_boxes_enable(num)", words(0.5f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_TRUE(grelk_camera_boxes()) << "0.5 is true";
       }},
      {"zelvan_camera_enable_auto_correction(num)", words(0.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(a.auto_camera_enabled, 0);
         EXPECT_EQ(b.auto_camera_enabled, 0);
       }},
      {"zelvan_camera_enable_hero_alpha(num)", words(0.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_FALSE(c.hero_alpha);
         EXPECT_TRUE(c2.hero_alpha) << "the first player's camera only";
       }},
      {"zelvan_camera_mode_axis(num,vector3d,vector3d,num,num,num)", words(0.0f, w, v, 1.0f, 2.0f, 6.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.mode, M::AXIS);
         expect_vec(c.axis_direction, w, "axis direction");
         expect_vec(c.axis_point, v, "axis point");
       }},
      {"zelvan_camera_mode_axis_update(num,num,num,num)", words(0.0f, 0.5f, 3.0f, 8.0f),
       [&](auto& r) {
         expect_none(r);
         // The update takes effect on the axis mode set by the row before. Its third num, 3,
         // becomes the shift target and its fourth, 8, the distance target.
         EXPECT_FLOAT_EQ(c.axis_distance_target, 8.0f);
         EXPECT_FLOAT_EQ(c.axis_shift_target, 3.0f);
       }},
      {"zelvan_camera_mode_fixed_pos(vector3d,num)", words(v, 0.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.mode, M::FIXED_POS);
         expect_vec(c.desired_position, v, "position");
         EXPECT_NE(c2.mode, M::FIXED_POS) << "the first player's camera only";
       }},
      {"zelvan_camera_mode_normal(num)", words(0.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.mode, M::NORMAL);
       }},
      {"zelvan_camera_mode_fixed_focus(vector3d,num,num)", words(v, 3.0f, 1.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.mode, M::FIXED_FOCUS);
         expect_vec(c.fixed_focus_point, v, "point");
         EXPECT_FLOAT_EQ(c.fixed_time_left, 1.0f);
       }},
      {"zelvan_camera_mode_fixed_dir(vector3d,vector3d,num)", words(v, w, 2.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.mode, M::FIXED_DIR);
         EXPECT_FLOAT_EQ(c.fixed_time_total, 2.0f);
       }},
      {"zelvan_camera_mode_be_seen(entity,num,num,num)", words(hero2, 4.0f, 1.0f, 0.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.mode, M::BE_SEEN);
         EXPECT_EQ(c.mode_entity.get(), hero2);
         // This row and the next pass identical arguments to the two be-seen functions. The
         // relative flag is what tells them apart: false here, true there.
         EXPECT_FALSE(c.target_is_relative);
       }},
      {"zelvan_camera_mode_be_seen_rel_targ(entity,num,num,num)", words(hero2, 4.0f, 1.0f, 0.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.mode, M::BE_SEEN);
         EXPECT_TRUE(c.target_is_relative);
       }},
      {"zelvan_camera_mode_see_me(entity,num,num)", words(hero2, 6.5f, 123.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.mode, M::SEE_ME);
         EXPECT_EQ(c.mode_entity.get(), hero2);
         EXPECT_FLOAT_EQ(c.mode_distance, 6.5f);
       }},
      {"zelvan_restore_camera_defaults()", words(),
       [&](auto& r) {
         expect_none(r);
         // SEE_ME is what the row before selected. A function that really restored defaults would
         // have changed it, so this order is what gives the check its meaning.
         EXPECT_EQ(c.mode, M::SEE_ME) << "nothing changes";
         EXPECT_FLOAT_EQ(a.floor_camera_xz, 3.5f);
       }},
      {"zelvan_set_zelvy_sense_level(num)", words(1.5f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_FLOAT_EQ(goal1->sense_script_level, 1.0f) << "clamped";
         EXPECT_FLOAT_EQ(goal2->sense_script_level, 1.0f) << "each player";
       }},
      {"zelvan_enable_lockon(num)", words(0.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(lock_calls, (std::vector<std::pair<zelvan_ai_goal*, std::string>>{{goal1, "forbid"}, {goal2, "forbid"}}));
         // Emptied after each lock-on row, so that the next row's exact comparison sees its own
         // two entries and nothing older.
         lock_calls.clear();
       }},
      {"zelvan_engage_lockon(num)", words(1.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(lock_calls, (std::vector<std::pair<zelvan_ai_goal*, std::string>>{{goal1, "on -"}, {goal2, "on -"}}));
         lock_calls.clear();
       }},
      {"zelvan_engage_lockon(num,entity)", words(1.0f, hero2),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(lock_calls, (std::vector<std::pair<zelvan_ai_goal*, std::string>>{{goal1, "on HERO2"}, {goal2, "on HERO2"}}));
         lock_calls.clear();
       }},
      {"zelvan_enable_vertigo(num)", words(1.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_TRUE(c.vertigo_enabled);
         EXPECT_TRUE(c2.vertigo_enabled) << "each player's camera";
       }},
      {"zelvan_suspend_vertigo(num)", words(1.0f),
       [&](auto& r) {
         expect_none(r);
         EXPECT_TRUE(c.vertigo_suspended);
         EXPECT_TRUE(c2.vertigo_suspended);
       }},
      {"zelvan_set_camera_target(entity)", words(hero2),
       [&](auto& r) {
         expect_none(r);
         EXPECT_EQ(c.target, hero2);
         EXPECT_EQ(c2.target, hero2) << "was already";
       }},
  };
  for (const effect_row& row : rows) {
    SCOPED_TRACE(row.signature);
    // The call is made first and its result is passed to the row's check, before the next row can
    // change the state again.
    row.check(call(row.signature, row.args));
  }
}

// The function is both setter and getter: it stores the new factor and answers the old one. From
// the starting 0.25, setting 0.5 answers 0.25, and setting 0.1 then answers 0.5 and leaves 0.1 in
// the first camera.
TEST_F(HeroScriptFunctions, the_target_interpolation_answers_the_value_it_replaces) {
  EXPECT_FLOAT_EQ(num("zelvan_camera_set_target_interpolation_y(num)", words(0.5f)), 0.25f);
  EXPECT_FLOAT_EQ(num("zelvan_camera_set_target_interpolation_y(num)", words(0.1f)), 0.5f);
  EXPECT_FLOAT_EQ(cam1->target_interpolation.y, 0.1f);
  EXPECT_FLOAT_EQ(cam2->target_interpolation.y, 0.25f) << "the first player's camera only";
}

TEST_F(HeroScriptFunctions, the_mode_questions_answer_for_the_hero) {
  zelvan_locomotion& a = loco1();
  using Z = zelvan_mode;
  const struct {
    Z mode;
    const char* signature;
  } rows[] = {{Z::CRAWL, "zelvan_is_crawling()"}, {Z::SWING, "zelvan_is_swinging()"}, {Z::FALL, "zelvan_is_falling()"},
              {Z::JUMP, "zelvan_is_jumping()"},   {Z::HANG, "zelvan_is_hanging()"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signature);
    // Each question is asked in each of the five modes, 25 pairs in all, so a question that also
    // says yes to a neighbouring mode fails as surely as one that misses its own.
    for (const auto& other : rows) {
      a.current_mode = other.mode;
      // The second player is put in the very mode being asked about. A question that looked at him
      // would answer 1 in every pair.
      loco2().current_mode = r.mode;
      EXPECT_FLOAT_EQ(num(r.signature), other.mode == r.mode ? 1.0f : 0.0f) << static_cast<int>(other.mode);
    }
  }
  // Standing on the floor upright; then on a wall (up across), then on a ceiling while crawling.
  a.current_mode = Z::RUN;
  EXPECT_FLOAT_EQ(num("zelvan_is_on_ground()"), 1.0f);
  EXPECT_FLOAT_EQ(num("zelvan_is_on_wall()"), 0.0f);
  EXPECT_FLOAT_EQ(num("zelvan_is_running()"), 0.0f) << "not moving";
  if (hero1->move != nullptr) {
    // The running question needs motion as well as the RUN mode. The same hero in the same mode
    // answered 0 while standing still, and any movement in the frame turns it to 1. The guard
    // above skips this part for an entity without movement data.
    hero1->move->frame_motion = vector3d(0.1f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(num("zelvan_is_running()"), 1.0f);
  }
  const vector3d at = hero1->get_abs_position();
  // The second vector is the hero's up direction. Up along +x means he clings to a wall; up along
  // -y, set further down, means he hangs under a ceiling. The position stays the same, so only the
  // orientation can change the answers.
  hero1->set_abs_po(build_po(vector3d(0.0f, 1.0f, 0.0f), vector3d(1.0f, 0.0f, 0.0f), at));
  EXPECT_FLOAT_EQ(num("zelvan_is_on_wall()"), 1.0f);
  EXPECT_FLOAT_EQ(num("zelvan_is_on_ground()"), 0.0f);
  hero1->set_abs_po(build_po(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, -1.0f, 0.0f), at));
  a.current_mode = Z::CRAWL;
  EXPECT_FLOAT_EQ(num("zelvan_is_on_ceiling()"), 1.0f);
}

// This form reads the entity it is given, not the hero. Both functions that take a target are then
// run against four kinds of bad target, which must each end in a fatal report.
TEST_F(HeroScriptFunctions, the_swing_question_about_a_target_checks_it_is_a_hero) {
  loco2().current_mode = zelvan_mode::SWING;
  EXPECT_FLOAT_EQ(num("zelvan_is_swinging(entity)", words(hero2)), 1.0f);
  EXPECT_FLOAT_EQ(num("zelvan_is_swinging(entity)", words(hero1)), 0.0f);

  entity* crate = make_entity("CRATE");
  // Takes the AI away from the entity, so that the crate exists and resolves but fails the AI
  // check.
  crate->delete_ai_interface();
  entity* walker = make_entity("WALKER");
  // Gives the walker a real AI with a different locomotion. It passes the AI check and must be
  // stopped by the second one, which asks for the hero's own locomotion.
  read(ai_of(walker), "locomotion: type walk chunkend chunkend");
  auto gone = std::make_unique<entity>(entity_id("GONE"), entity_flavor::ENTITY, 0u);
  // The handle has to be taken while the entity is alive. After the reset it is a non-zero word
  // that no longer leads to an entity, which is a different case from the plain 0 in the first
  // row.
  const uint32_t stale = gone->script_handle();
  gone.reset();
  const struct {
    const char* what;
    words target;
    const char* text;
  } rows[] = {{"no entity", words(0u), "Target must have an AI interface"},
              {"a stale entity", words(stale), "Target must have an AI interface"},
              {"no AI", words(crate), "Target must have an AI interface"},
              {"another locomotion", words(walker), "Target is not a 'zelvan'"}};
  for (const char* signature : {"zelvan_is_swinging(entity)", "zelvan_set_camera_target(entity)"}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(signature) + ": " + r.what);
      EXPECT_THAT(fatal_text([&] { call(signature, r.target); }), HasSubstr(r.text));
    }
  }
  // The eight refused calls must leave the camera where it was, so the target has to be checked
  // before it is stored.
  EXPECT_EQ(cam1->target, hero1) << "no target taken";
}

TEST_F(HeroScriptFunctions, the_focus_point_of_a_player_and_the_origin_outside_the_slots) {
  vector3d point, direction;
  // Moves the second hero so that the two focus points differ; with equal points an answer from
  // the wrong slot would go unnoticed.
  hero2->set_abs_position(vector3d(4.0f, 1.0f, -2.0f));
  for (int player : {0, 1}) {
    SCOPED_TRACE(player);
    hero_focus_point(world->heroes[player], point, direction);
    // The slot number arrives as a float and is cut, not rounded: 0.9 means player 0 and 1.9 means
    // player 1.
    expect_vec(vec("zelvan_camera_hero_focus_pos(num)", words(player + 0.9f)), point, "truncated to the slot");
  }
  // Empties slot 1, so the first value below names a slot with no hero in it. The other values
  // name no player either, and each must give the origin instead of reading outside the array.
  world->heroes[1] = nullptr;
  for (float player : {1.0f, -1.0f, 2.0f, 4.0f, 1e9f}) {
    SCOPED_TRACE(player);
    expect_vec(vec("zelvan_camera_hero_focus_pos(num)", words(player)), vector3d(0.0f, 0.0f, 0.0f), "origin");
  }
}

// The answer is the cosine of the angle between the camera's forward direction and the direction
// to the point, from 1 ahead to -1 behind. For the 45 degree row the offset is (4, 0, 4), its
// length about 5.657, and 4 / 5.657 gives 0.7071. A point at the camera itself has no direction
// and counts as straight ahead.
TEST_F(HeroScriptFunctions, what_the_view_camera_can_see_is_the_cosine_to_the_point) {
  // Static so that the captureless lambda can return it, and so that the test can change what the
  // hook answers without installing another one.
  static entity* seen_from = nullptr;
  seen_from = cam1.get();
  view_camera() = [] { return seen_from; };
  po p;
  p.set_position(vector3d(0.0f, 2.0f, 0.0f));  // looking along +z
  cam1->set_abs_po(p);
  const struct {
    const char* what;
    vector3d point;
    float cosine;
  } rows[] = {{"straight ahead", {0.0f, 2.0f, 10.0f}, 1.0f},
              {"to the side", {5.0f, 2.0f, 0.0f}, 0.0f},
              {"behind", {0.0f, 2.0f, -3.0f}, -1.0f},
              {"at 45 degrees", {4.0f, 2.0f, 4.0f}, 0.70710677f},
              {"at the camera", {0.0f, 2.0f, 0.0f}, 1.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // An absolute tolerance is used because one expected cosine is 0, where a comparison in units
    // of the last place would reject ordinary rounding.
    EXPECT_NEAR(num("zelvy_can_see(vector3d)", words(r.point)), r.cosine, 1e-6f);
  }
  // With no view camera the answer is 0, not the 1 given for a point at the camera, so the missing
  // camera has to be handled before the direction is worked out.
  seen_from = nullptr;
  EXPECT_FLOAT_EQ(num("zelvy_can_see(vector3d)", words(vector3d(0.0f, 2.0f, 10.0f))), 0.0f) << "no camera";
}


// How often a text appears in the reports since the last clear.
int reported(const std::string& text) {
  const std::string& out = test_support::report_capture::debug_output;
  int n = 0;
  // The search restarts one character after each hit, so overlapping occurrences are counted too.
  // The callers use whole sentences, for which this is simply the number of reports.
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

TEST_F(HeroScriptFunctions, the_retired_functions_warn_once_and_do_nothing_else) {
  const struct {
    const char* signature;
    words args;
    const char* text;
  } rows[] = {{"zelvan_resurrect()", words(), "Resurrect no longer used. Please give the hero more HP to resurrect him"},
              {"zelvan_lock_out(num)", words(1.0f), "Lockout no longer used. Please use freeze/ unfreeze hero instead."},
              {"zelvan_set_falling_camera_XZ(num,num)", words(9.0f, 9.0f),
               "This script function is no longer supported.  The falling camera now uses the floor offset XZ values"}};
  const float floor_xz = loco1().floor_camera_xz;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signature);
    test_support::report_capture::debug_output.clear();
    // Three calls must give one report between them. A script may call a retired function in every
    // frame, and repeated warnings would flood the output.
    for (int i = 0; i < 3; ++i) expect_none(call(r.signature, r.args));
    EXPECT_EQ(reported(r.text), 1);
  }
  EXPECT_FLOAT_EQ(loco1().floor_camera_xz, floor_xz) << "the falling distance is the floor's, untouched";
  // A new registration (a new run of the program) warns again.
  register_hero_functions();
  test_support::report_capture::debug_output.clear();
  call("zelvan_resurrect()");
  EXPECT_EQ(reported("Resurrect no longer used"), 1);
}

// The request is accepted while the hero has no mode yet, or AUTO, and when the number is in range
// after truncation. Both ends are covered: 0 and 9 are refused, 8 is accepted. 5.9 becomes 5, and
// -3.5 becomes -3 because truncation goes towards zero.
TEST_F(HeroScriptFunctions, the_desired_mode_is_taken_only_before_the_first_mode) {
  zelvan_locomotion& a = loco1();
  const vector3d facing(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
  const struct {
    const char* what;
    zelvan_mode current;
    float mode;
    const char* warning;  // null: taken
  } rows[] = {
      {"none yet, mode 0", zelvan_mode::UNSET, 0.0f, "Zelvan Desired mode '0' out of range"},
      {"none yet, mode 9", zelvan_mode::UNSET, 9.0f, "Zelvan Desired mode '9' out of range"},
      {"none yet, mode -3.5", zelvan_mode::UNSET, -3.5f, "Zelvan Desired mode '-3' out of range"},
      {"running", zelvan_mode::RUN, 5.0f, "You can only set Zelvan's desired mode if he is disabled, or before the first frame"},
      {"hanging, and out of range", zelvan_mode::HANG, 0.0f,
       "You can only set Zelvan's desired mode if he is disabled, or before the first frame"},
      {"none yet, FALL truncated", zelvan_mode::UNSET, 5.9f, nullptr},
      {"AUTO, HANG", zelvan_mode::AUTO, 8.0f, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    a.current_mode = r.current;
    a.desired_mode = zelvan_mode::RUN;
    // Seeds a facing that differs from the requested +x, and the line above seeds RUN, which no
    // accepted row asks for. A change, or the lack of one, is therefore visible.
    a.desired_facing = vector3d(0.0f, 0.0f, 1.0f);
    test_support::report_capture::debug_output.clear();
    expect_none(call("zelvan_set_desired_mode(num,vector3d,vector3d)", words(r.mode, facing, up)));
    if (r.warning != nullptr) {
      EXPECT_EQ(reported(r.warning), 1);
      EXPECT_EQ(a.desired_mode, zelvan_mode::RUN) << "nothing else";
    } else {
      // An accepted request must report nothing whatever, so the whole output is compared rather
      // than searched for one of the warnings.
      EXPECT_EQ(test_support::report_capture::debug_output, "");
      // The cast to int truncates in the same way the function must: 5.9 is compared as 5.
      EXPECT_EQ(static_cast<int>(a.desired_mode), static_cast<int>(r.mode));
      expect_vec(a.desired_facing, facing, "facing");
      EXPECT_EQ(a.force_desired_mode, 0) << "not forced";
    }
    EXPECT_EQ(loco2().desired_mode, zelvan_mode::RUN) << "the hero only";
  }
}

TEST_F(HeroScriptFunctions, a_forced_track_must_be_a_camera_path_of_the_world) {
  // One camera path does exist, so the failures below come from the requested name and not from a
  // world without paths.
  camera_path("TRACK_A");
  for (const char* name : {"TRACK_B", ""}) {
    SCOPED_TRACE(name);
    const uint32_t s = text(name);
    EXPECT_THAT(fatal_text([&] { call("zelvan_camera_track_mode_forced(str)", words(s)); }),
                HasSubstr("I need a path_graph upon which to be forced."));
    // The path has to be looked up before the mode is written. In the other order a failed call
    // would leave the hero in forced mode with no track to follow.
    EXPECT_EQ(loco1().camera_track_mode, 1) << "unchanged";
  }
}

TEST_F(HeroScriptFunctions, a_result_that_does_not_fit_names_the_function_and_the_script) {
  const struct {
    const char* signature;
    words args;
  } rows[] = {{"zelvan_get_max_zip_length()", words()},
              {"zelvan_camera_hero_focus_pos(num)", words(0.0f)},
              {"zelvan_lockon_mode_engaged()", words()},
              {"zelvan_get_compass()", words()}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signature);
    vm_thread* t = thread();
    script_library_function* fn = function(r.signature);
    ASSERT_NE(fn, nullptr);
    // Once the arguments are popped, 4 bytes fewer than the result are left.
    t->stack.top = vm_stack::capacity - fn->result_bytes + 4;
    for (uint32_t w : r.args.w) t->stack.push_word(w);
    // The whole report is compared, not part of it, so it must name the signature and the running
    // script function and contain nothing more.
    EXPECT_EQ(fatal_text([&] { fn->execute(t->stack, false); }),
              std::string(r.signature) + ": stack overflow in run\n") << "the report";
  }
}

// A point or direction with a NaN or infinite component (a script's 0 / 0 or 1 / 0) is the
// thread's fatal report before the body runs: the cameras, the HUD dials and the hero's facing
// would otherwise take it.
TEST_F(HeroScriptFunctions, a_point_or_direction_that_is_not_finite_is_refused) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Each bad vector has its fault in a different component, so a check that looked at x alone
  // would miss two of them. Functions with two vectors get one row per position, paired with ok,
  // which shows that both arguments are examined.
  const vector3d ok(1, 2, 3), bad_x(nan, 0, 0), bad_y(0, inf, 0), bad_z(0, 0, -inf);
  const struct {
    const char* signature;
    words args;
    const char* shown;
  } rows[] = {
      {"zelvan_camera_set_focus_offset(vector3d)", words(bad_x), "(nan, 0, 0)"},
      {"shake_cam(vector3d,num,num,num)", words(bad_y, 5.0f, 1.0f, 1.0f), "(0, inf, 0)"},
      {"zelvan_camera_autocorrect(vector3d,num)", words(bad_z, 1.0f), "(0, 0, -inf)"},
      {"zelvy_can_see(vector3d)", words(bad_x), "(nan, 0, 0)"},
      {"zelvan_camera_mode_axis(num,vector3d,vector3d,num,num,num)", words(1.0f, bad_y, ok, 0.0f, 0.0f, 5.0f),
       "(0, inf, 0)"},
      {"zelvan_camera_mode_axis(num,vector3d,vector3d,num,num,num)", words(1.0f, ok, bad_x, 0.0f, 0.0f, 5.0f),
       "(nan, 0, 0)"},
      {"zelvan_camera_mode_fixed_pos(vector3d,num)", words(bad_z, 1.0f), "(0, 0, -inf)"},
      {"zelvan_camera_mode_fixed_focus(vector3d,num,num)", words(bad_x, 5.0f, 1.0f), "(nan, 0, 0)"},
      {"zelvan_camera_mode_fixed_dir(vector3d,vector3d,num)", words(bad_y, ok, 1.0f), "(0, inf, 0)"},
      {"zelvan_camera_mode_fixed_dir(vector3d,vector3d,num)", words(ok, bad_x, 1.0f), "(nan, 0, 0)"},
      {"zelvan_set_compass_dest(vector3d)", words(bad_x), "(nan, 0, 0)"},
      {"zelvan_set_altimeter_dest(vector3d)", words(bad_y), "(0, inf, 0)"},
      {"zelvan_set_desired_mode(num,vector3d,vector3d)", words(1.0f, bad_z, ok), "(0, 0, -inf)"},
      {"zelvan_set_desired_mode(num,vector3d,vector3d)", words(1.0f, ok, bad_x), "(nan, 0, 0)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signature);
    vm_thread* t = thread();
    script_library_function* fn = function(r.signature);
    ASSERT_NE(fn, nullptr);
    const vector3d offset = cam1->record(M::NORMAL).focus_offset;
    // A fatal report can leave words from the row before on the stack, so each row starts from an
    // empty one.
    t->stack.top = 0;
    for (uint32_t w : r.args.w) t->stack.push_word(w);
    EXPECT_THAT(fatal_text([&] { fn->execute(t->stack, false); }),
                HasSubstr(std::string("__auto: _t::run():\nnon-finite vector3d ") + r.shown + " passed to " + r.signature));
    // This works for a NaN as well: had the bad vector been stored, x would be NaN, which is not
    // equal to anything, and the comparison would fail.
    EXPECT_EQ(cam1->record(M::NORMAL).focus_offset.x, offset.x) << "the body never ran";
  }
}

// The two lock-on questions look at different things. The mode counts as engaged once the hero's
// AI has a threat target; the camera counts as engaged through a flag on his AI, and stays at 0
// here although the target is already set.
TEST_F(HeroScriptFunctions, the_goal_and_lock_on_questions_answer_for_the_hero) {
  goal1->sense_level = 0.375f;
  goal2->sense_level = 0.9f;
  EXPECT_FLOAT_EQ(num("zelvan_get_zelvy_sense_level()"), 0.375f);
  EXPECT_FLOAT_EQ(num("zelvan_lockon_mode_engaged()"), 0.0f);
  ai_of(hero1).threat.target = entity_handle(hero2);
  EXPECT_FLOAT_EQ(num("zelvan_lockon_mode_engaged()"), 1.0f);
  EXPECT_FLOAT_EQ(num("zelvan_lockon_camera_engaged()"), 0.0f);
  // The flag goes to the second hero first. The answer must stay 0 until the hero's own AI has it.
  ai_of(hero2).set_flags(0x400000u, true);
  EXPECT_FLOAT_EQ(num("zelvan_lockon_camera_engaged()"), 0.0f) << "the hero's flag";
  ai_of(hero1).set_flags(0x400000u, true);
  EXPECT_FLOAT_EQ(num("zelvan_lockon_camera_engaged()"), 1.0f);
  // Without hooks the lock-on functions change nothing and finish.
  expect_none(call("zelvan_enable_lockon(num)", words(0.0f)));
  expect_none(call("zelvan_engage_lockon(num,entity)", words(1.0f, hero2)));
}

TEST_F(HeroScriptFunctions, without_a_hero_or_a_camera_the_functions_answer_nothing) {
  // Clears the slots that the functions search but leaves the entities alive, so loco1() can still
  // be used below to check that nothing reached a hero who is no longer a player.
  for (int i = 0; i < world_dynamics_system::hero_slots; ++i) world->heroes[i] = world->hero_cameras[i] = nullptr;
  world->hero_count = 0;
  for (const char* signature : {"zelvan_is_crawling()", "zelvan_is_swinging()", "zelvan_get_floor_camera_XZ()",
                                "zelvan_get_max_zip_length()", "zelvan_get_zelvy_sense_level()",
                                "zelvan_lockon_mode_engaged()", "zelvan_get_compass()", "zelvan_add_stealth_head()"}) {
    // Functions that answer a value still have to leave one word when there is nobody to ask,
    // because the script will pop it. That word is 0, for numbers and for widget handles alike.
    EXPECT_FLOAT_EQ(num(signature), 0.0f) << signature;
  }
  EXPECT_FLOAT_EQ(num("zelvan_camera_set_target_interpolation_y(num)", words(0.5f)), 0.0f);
  expect_vec(vec("zelvan_camera_hero_focus_pos(num)", words(0.0f)), vector3d(0.0f, 0.0f, 0.0f), "origin");
  const float before = loco1().floor_camera_xz;
  expect_none(call("zelvan_set_floor_camera_XZ(num,num)", words(9.0f, 0.0f)));
  expect_none(call("zelvan_break_web()"));
  expect_none(call("jolt_cam(num,num,num)", words(1.0f, 2.0f, 0.5f)));
  EXPECT_FLOAT_EQ(loco1().floor_camera_xz, before) << "no player";
}


TEST_F(HeroScriptFunctions, breaking_the_web_lets_every_player_go) {
  // Current and previous mode are set alike, so both players are in the middle of a swing and not
  // in the frame where they enter it.
  for (zelvan_locomotion* l : {&loco1(), &loco2()}) l->current_mode = l->previous_mode = zelvan_mode::SWING;
  expect_none(call("zelvan_break_web()"));
  for (zelvan_locomotion* l : {&loco1(), &loco2()}) EXPECT_EQ(l->current_mode, zelvan_mode::JUMP);
}

// Adds a live HUD to the hero fixture. The tests never hand it to the script functions, so
// constructing it has to be enough for those functions to find it.
class HeroScriptHud : public HeroScriptFunctions {
protected:
  HeroScriptHud() { hud = std::make_unique<hud_widget>("interface", nullptr, 0, 0); }
  // Destroys the HUD in the derived destructor, while everything the base fixture owns still
  // exists.
  ~HeroScriptHud() override { hud.reset(); }
  std::unique_ptr<hud_widget> hud;
};

// The rows build on each other. A minimum of 20 passes the maximum of 15, so the pair becomes 15
// and 20. Then 0 and -4 are ignored, since a distance must be positive. A maximum of 30 gives 15
// and 30, and a maximum of 2 falls below the minimum, so the pair becomes 2 and 15.
TEST_F(HeroScriptHud, the_compass_bounds_swap_when_one_passes_the_other) {
  compass_widget& c = *hud->compass;
  const struct {
    const char* signature;
    float value;
    float min, max;
  } rows[] = {{"zelvan_set_compass_min_dist(num)", 3.0f, 3.0f, 15.0f},
              {"zelvan_set_compass_min_dist(num)", 20.0f, 15.0f, 20.0f},
              {"zelvan_set_compass_min_dist(num)", 0.0f, 15.0f, 20.0f},
              {"zelvan_set_compass_max_dist(num)", -4.0f, 15.0f, 20.0f},
              {"zelvan_set_compass_max_dist(num)", 30.0f, 15.0f, 30.0f},
              {"zelvan_set_compass_max_dist(num)", 2.0f, 2.0f, 15.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.signature) + " " + std::to_string(r.value));
    expect_none(call(r.signature, words(r.value)));
    EXPECT_FLOAT_EQ(c.min_dist, r.min);
    EXPECT_FLOAT_EQ(c.max_dist, r.max);
  }
}

// Showing or hiding a dial has to change two things together: the widget's own visibility and the
// HUD's enabled flag. The destinations are set while nothing has been shown yet, and the altimeter
// must still have its own after it is shown.
TEST_F(HeroScriptHud, the_compass_altimeter_and_status_show_hide_and_answer_their_widgets) {
  const vector3d dest(10.0f, 20.0f, 30.0f);
  expect_none(call("zelvan_set_compass_dest(vector3d)", words(dest)));
  expect_vec(hud->compass->get_target(), dest, "compass destination");
  expect_none(call("zelvan_show_compass()"));
  EXPECT_TRUE(hud->compass->is_shown());
  EXPECT_TRUE(hud->compass_enabled);
  expect_none(call("zelvan_hide_compass()"));
  EXPECT_FALSE(hud->compass->is_shown());
  EXPECT_FALSE(hud->compass_enabled);

  expect_none(call("zelvan_set_altimeter_dest(vector3d)", words(dest)));
  expect_vec(hud->altimeter->destination(), dest, "altimeter destination");
  expect_none(call("zelvan_show_altimeter()"));
  EXPECT_TRUE(hud->altimeter->is_shown());
  EXPECT_TRUE(hud->altimeter_enabled);
  expect_vec(hud->altimeter->destination(), dest, "applied again");
  expect_none(call("zelvan_hide_altimeter()"));
  EXPECT_FALSE(hud->altimeter->is_shown());
  EXPECT_FALSE(hud->altimeter_enabled);

  expect_none(call("zelvan_hide_status()"));
  EXPECT_FALSE(hud->hero_status->is_shown());
  expect_none(call("zelvan_show_status()"));
  EXPECT_TRUE(hud->hero_status->is_shown());

  // The stealth icon has to be set before its handle can be requested; the ASSERT below keeps a
  // missing icon from being compared as an ordinary null widget.
  hud->hero_status->set_stealth_icon("stealth_head");
  ASSERT_NE(hud->hero_status->get_stealth_icon(), nullptr);
  const struct {
    const char* signature;
    ui_widget* widget;
  } handles[] = {{"zelvan_get_compass()", hud->compass},
                 {"zelvan_get_altimeter()", hud->altimeter},
                 {"zelvan_add_stealth_head()", hud->hero_status->get_stealth_icon()}};
  for (const auto& h : handles) {
    SCOPED_TRACE(h.signature);
    const std::vector<uint32_t> out = call(h.signature);
    // ASSERT, because the next line reads the first word and an empty result would be read out of
    // bounds.
    ASSERT_EQ(out.size(), 1u);
    // The script holds a widget as a single word. Turning that word back must give the same widget
    // object, not merely some valid one.
    EXPECT_EQ(ui_widget::from_script_handle(out[0]), h.widget);
  }
}


// The other tests call the functions directly; this one assembles a small program and lets the
// machine run it, which also covers linking by signature and the order of arguments and results on
// the stack.
TEST_F(HeroScriptFunctions, a_level_script_calls_them_through_the_machine) {
  loco1().zip_length = 33.0f;
  vector3d focus, direction;
  // The expected focus point is worked out before the program runs, by the function the test above
  // also compares against.
  hero_focus_point(hero1, focus, direction);
  exe = std::make_unique<script_executable>();
  // Results are stored in the static data of _t at fixed byte offsets. A vector comes off the
  // stack last component first, so z is popped to 16, y to 12 and x to 8, and reading 8, 12, 16
  // gives x, y, z again. The arguments of jolt_cam are pushed in the order of its signature.
  load_assembled(*exe, folder,
                 "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n"
                 "  BSL LFR _global_slc zelvan_get_max_zip_length()\n  POP SDR _t 0\n"
                 "  PSH NUM 0.5\n  BSL LFR _global_slc zelvan_camera_set_target_interpolation_y(num)\n  POP SDR _t 4\n"
                 "  PSH NUM 0\n  BSL LFR _global_slc zelvan_camera_hero_focus_pos(num)\n"
                 "  POP SDR _t 16\n  POP SDR _t 12\n  POP SDR _t 8\n"
                 "  PSH NUM 5\n  PSH NUM 2.7\n  PSH NUM 0.5\n  BSL LFR _global_slc jolt_cam(num,num,num)\n"
                 "  BSL LFR _global_slc zelvan_is_on_ground()\n  POP SDR _t 20\n  RET\n");
  thread();
  // A single frame must be enough for all the calls: none of them may make the script wait, or the
  // later offsets would not be filled in.
  exe->run(1.0f / 60.0f, false);
  auto at = [&](int offset) {
    uint32_t w;
    // Copies the four bytes out instead of casting the pointer, so neither the alignment nor the
    // type of the buffer matters.
    std::memcpy(&w, exe->find_script_object("_t")->static_data.buffer.get() + offset, 4);
    return vm_stack::to_float(w);
  };
  EXPECT_FLOAT_EQ(at(0), 33.0f);
  // The script stored 0.5 but receives the earlier value, 0.25, as its answer.
  EXPECT_FLOAT_EQ(at(4), 0.25f);
  expect_vec(vector3d(at(8), at(12), at(16)), focus, "the hero's focus point");
  EXPECT_EQ(cam1->jolt_count, 2);
  EXPECT_FLOAT_EQ(at(20), 1.0f) << "standing on the floor";
}


// Two functions go through every hero AI, so they also reach HERO2, who is not counted as a
// player. The form with an entity goes through the players and reaches HERO alone. The walker
// appears in the log just as a target: his AI is not a hero's.
TEST_F(HeroScriptFunctions, lock_on_reaches_every_hero_ai_or_each_player_as_each_function_says) {
  // The second hero is in no player slot; a walker has an AI but not the hero's locomotion.
  world->hero_count = 1;
  entity* walker = make_entity("WALKER");
  read(ai_of(walker), "locomotion: type walk chunkend chunkend");
  static std::vector<std::string>* log = nullptr;
  std::vector<std::string> calls;
  log = &calls;
  lock_on_hooks().enable_lock_on = [](zelvan_ai_goal& g, bool on) {
    // The goal's owner is the AI and the AI's owner is the entity, so two steps lead to the name
    // that the expected lists use.
    log->push_back(std::string(g.owner->owner->id.get_name().c_str()) + (on ? " allow" : " forbid"));
  };
  lock_on_hooks().set_lock_on = [](zelvan_ai_goal& g, bool on, entity* t) {
    log->push_back(std::string(g.owner->owner->id.get_name().c_str()) + (on ? " on " : " off ") +
                   (t != nullptr ? t->id.get_name().c_str() : "-"));
  };
  // In the last row the target word is 0. This form takes it as no target and still reaches the
  // hero, unlike the functions with the AI check, which stop with a fatal report.
  const struct {
    const char* signature;
    words args;
    std::vector<std::string> calls;
  } rows[] = {{"zelvan_enable_lockon(num)", words(1.0f), {"HERO allow", "HERO2 allow"}},
              {"zelvan_engage_lockon(num)", words(0.0f), {"HERO off -", "HERO2 off -"}},
              {"zelvan_engage_lockon(num,entity)", words(1.0f, walker), {"HERO on WALKER"}},
              {"zelvan_engage_lockon(num,entity)", words(0.0f, 0u), {"HERO off -"}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signature);
    calls.clear();
    expect_none(call(r.signature, r.args));
    EXPECT_EQ(calls, r.calls);
  }
}

// No hooks are installed in this test, so what it sees is the built-in behaviour: the function
// writes the permission straight into the hero's goal.
TEST_F(HeroScriptFunctions, lock_on_functions_switch_the_heroes_goals_by_default) {
  zelvan_ai_goal* g = zelvan_ai_goal::of(hero1);
  ASSERT_NE(g, nullptr);
  expect_none(call("zelvan_enable_lockon(num)", words(0.0f)));
  EXPECT_FALSE(g->lock_allowed);
  // Switching back on after off shows that the argument is followed both ways, and that the first
  // result was not just the goal's starting value.
  expect_none(call("zelvan_enable_lockon(num)", words(1.0f)));
  EXPECT_TRUE(g->lock_allowed);
}

}  // namespace
}  // namespace zv
