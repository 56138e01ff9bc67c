// The glider ride: the heat of the guns, the turbo, the blades and the bombs with their reloads and
// overheat hooks; the steering and its limits; the return into the play area; the turbo that is not
// a jump off; the status panel's bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "ai/testing/recording_parts.h"
#include "core/testing/report_capture.h"
#include "entity/damage/damage_interface.h"
#include "frontend/testing/frontend_double.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/glider_status.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/testing/fake_item.h"
#include "items/testing/weapon_double.h"
#include "script/testing/level_script_double.h"

namespace zv {
namespace {

using M = zelvan_mode;
using trigger = hero_goal_link::glider_trigger;
// One frame. Durations in the tables are rounded to whole frames, so 2.84 s becomes 170 frames and
// 2.867 s becomes 172.
constexpr float dt = 1.0f / 60;

// The hero goal of a glider rider whose triggers and glider the test sets.
class rider_goal : public testing_support::hero_goal_double {
public:
  using hero_goal_double::hero_goal_double;
  // The trigger's numeric value is the index into the three flags, so a trigger numbered above 2
  // would read past the array.
  bool glider_trigger_on(trigger t) const override { return triggers[static_cast<int>(t)]; }
  // Ignores its argument and answers the entity the test has set, which is null unless a test
  // changes it.
  entity* pick_glider_target(int32_t) override { return target; }
  entity* glider_entity() const override { return glider; }
  bool is_alternate_rider() const override { return alternate; }
  bool alternate = false;
  bool triggers[3] = {false, false, false};
  entity* target = nullptr;
  entity* glider = nullptr;
};

// rider() builds a mounted hero. The tests then drive single steps (update_vehicle,
// transition_from_vehicle, keep_glider_heat) by hand and read the result from the locomotion, from
// the vehicle's recorded parts or from the doubles.
class GliderRide : public testing_support::hero_test {
protected:
  GliderRide() {
    testing_support::level_script_double::reset();
    testing_support::level_script_double::functions = {"plr_glider_overheat_start(entity)",
                                                       "plr_glider_overheat_stop(entity)"};
    // Taken before the double's hooks go in, since the destructor puts this copy back. Saving
    // after the next call would restore the double itself and leave it in place for later tests.
    saved_hooks_ = get_level_script_hooks();
    set_level_script_hooks(testing_support::level_script_double::hooks());
  }
  ~GliderRide() override {
    set_level_script_hooks(saved_hooks_);
    testing_support::level_script_double::reset();
  }

  // The hero at height 5 with his status panel, riding a glider (kind 4) with its six launchers and
  // exhausts, in a play area 100 across; the rider's goal in place of the plain one.
  zelvan_locomotion& rider(bool glider_character = true) {
    // The area reaches from -50 to 50 in x and z and from 0 to 20 in height. The tests of the
    // return and of the height limits choose their positions against these numbers.
    zelvan_locomotion& l = make_hero("min_x -50 max_x 50 min_z -50 max_z 50 min_height 0 max_height 20");
    rider_ = new rider_goal(&hero_ai());
    hero_ai().add_goal(rider_);
    rider_->glider_rider = glider_character;
    l.hero_goal = rider_;
    hero->set_abs_position(vector3d(0.0f, 5.0f, 0.0f));
    glider = make_conglomerate("PLRGLIDER", {"EXHGLOWL", "EXHGLOWR", "EXHFLASH", "EXHFIRE", "EXHSMOKE", "EXHSPARK"});
    glider->set_abs_position(vector3d(0.0f, 4.0f, 0.0f));
    rider_->glider = glider;
    ai_component& v = ai_of(glider);
    testing_support::install_recording_parts(v);
    read(v, "goals: vehicle: chunkend chunkend");
    v.ensure_vehicle_link().name = pooled_string("GLIDER");
    v.loco->kind = locomotion::HELICOPTER;
    for (const char* id : {"l_ac", "r_ac", "l_blade", "r_blade", "l_napalm", "r_napalm"}) {
      // The third character tells the autocannons apart: it is 'a' in l_ac and r_ac, 'b' in the
      // blades and 'n' in the napalm launchers, so the last argument is true for the two guns
      // alone.
      auto* item = new testing_support::fake_item(entity_id(id), 0, true, id[2] == 'a');
      item->item_id = pooled_string(id);
      glider->add_item(item);
    }
    vehicle = &v;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return a reference.
    EXPECT_TRUE(mount_vehicle(hero_ai(), &v));
    // A vehicle whose priority has dropped to 0 throws its rider off, as a row of
    // the_ride_ends_by_the_vehicles_state shows, so the value is set by hand before a test asks
    // for the transition.
    v.find_goal(packed_name("VEHICLE"))->priority = 1002.0f;  // as its think leaves it with a driver
    // The mode is set directly instead of through a mode change, so a test can call the vehicle
    // steps straight away.
    l.current_mode = l.previous_mode = M::VEHICLE;
    // Heat is not kept without this panel, so the heat tests depend on its being made here.
    l.create_glider_status_widget();
    return l;
  }
public:
  // The vehicle made a walker that has left the ground under gravity.
  static void walker_in_the_air(ai_component& v) {
    v.loco->kind = locomotion::WALK;
    physical_interface& p = create_physical_interface(*v.owner);
    p.on_floor = false;
    p.set_flag(physical_interface::GRAVITY, true);
  }
  // A walker whose step met a wall straight ahead.
  static void walker_crashing(ai_component& v) {
    v.loco->kind = locomotion::WALK;
    physical_interface& p = create_physical_interface(*v.owner);
    p.on_floor = true;
    p.flags |= physical_interface::COLLIDED;
    p.set_contact_normal(vector3d(0.0f, 0.0f, -1.0f));
    damage_interface& d = create_damage_interface(*v.owner);
    // A known amount, so the cost of the crash can be read off: 50 less 10 leaves the 40 the test
    // expects.
    d.hit_points.value = 50;
  }
protected:
  entity* item(const char* id) { return glider->find_handheld_by_id(pooled_string(id)); }
  // Heat kept for that many seconds of frames.
  static void keep(zelvan_locomotion& l, float seconds) {
    // Rounded, not truncated: the quotient of a time and dt can come out a hair under a whole
    // number, and a plain cast would then lose a frame.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / dt)); i < n; ++i) l.keep_glider_heat(dt);
  }
  // Keeps the script functions' numbers in the order they were started and drops the entities,
  // which the heat test compares separately.
  static std::vector<int> spawned() {
    std::vector<int> out;
    for (const auto& s : testing_support::level_script_double::spawned) out.push_back(s.first);
    return out;
  }

  // As members the doubles exist before the fixture's constructor body runs and are still there
  // while its destructor body does.
  testing_support::frontend_double frontend;
  testing_support::weapon_double weapons;
  // These three are overwritten by each call of rider(). A table that builds a new ride per row
  // must not carry an old pointer over from the row before, whose hero and glider have been
  // removed.
  rider_goal* rider_ = nullptr;
  conglomerate* glider = nullptr;
  ai_component* vehicle = nullptr;

private:
  level_script_hooks saved_hooks_;
};

// Sets the heat and the flags directly, so the weapons and the buttons play no part, and lets
// keep_glider_heat run alone.
TEST_F(GliderRide, guns_and_turbo_heat_overheat_and_cool_in_the_expected_times) {
  // These are the positions of the two functions in the list given to the script double by the
  // fixture's constructor, so the order there and here must agree.
  constexpr int start = 0, stop = 1;
  // The rows rest on four rates per second: the guns add 35 and the turbo 20, while cooling takes
  // off 15, or 6 once overheated. So 1 s of guns and turbo gives 55, 16.6 s of overheated cooling
  // leaves 100 - 99.6 = 0.4, and 4.45 s of plain cooling leaves 99.99 - 66.75 = 33.24. The flag
  // stays set until the heat reaches 0, not merely until it is under the limit.
  const struct {
    const char* what;
    float heat;
    bool overheated, guns, turbo;
    float seconds;
    float heat_after;
    bool overheated_after;
    std::vector<int> hooks;
  } rows[] = {
      {"the guns just short of overheating", 0.0f, false, true, false, 2.84f, 99.4f, false, {}},
      {"the guns overheat after 100/35 s", 0.0f, false, true, false, 2.867f, 100.0f, true, {start}},
      {"guns and turbo heat together", 0.0f, false, true, true, 1.0f, 55.0f, false, {}},
      {"overheated: still cooling after 16.6 s", 100.0f, true, false, false, 16.6f, 0.4f, true, {}},
      {"overheated: cool after 16.7 s", 100.0f, true, false, false, 16.7f, 0.0f, false, {stop}},
      // Just under the limit: at the limit itself it would overheat.
      {"not overheated: cool after 6.67 s", 99.99f, false, false, false, 6.67f, 0.0f, false, {}},
      {"not overheated: a third left after 4.45 s", 99.99f, false, false, false, 4.45f, 33.24f, false, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The list grows over the whole test, so without this a row would also see the hooks started
    // by the rows before it.
    testing_support::level_script_double::spawned.clear();
    zelvan_locomotion& l = rider();
    l.glider_heat = r.heat;
    l.glider_overheated = r.overheated;
    l.glider_guns_firing = r.guns;
    l.glider_turbo = r.turbo;
    keep(l, r.seconds);
    // The tolerance takes up the rounding to frames: 170 frames of guns make 99.17, where the
    // table says 99.4.
    EXPECT_NEAR(l.glider_heat, r.heat_after, 0.3f);
    EXPECT_EQ(l.glider_overheated != 0, r.overheated_after);
    EXPECT_EQ(spawned(), r.hooks);
    for (const auto& s : testing_support::level_script_double::spawned) EXPECT_EQ(s.second, glider);
    // Dismounted while both brains still exist, then removed, because the next row builds a new
    // hero and a new glider.
    dismount_vehicle(hero_ai());
    remove(hero);
    remove(glider);
  }
}

TEST_F(GliderRide, the_overheat_hooks_are_the_glider_characters_and_the_cooling_bonus_holds_the_heat_at_zero) {
  zelvan_locomotion& l = rider(false);
  l.glider_guns_firing = 1;
  // Three seconds of guns would make 105, enough to pass the limit of 100.
  keep(l, 3.0f);
  EXPECT_TRUE(l.glider_overheated);
  EXPECT_TRUE(spawned().empty());  // the hero's own goal has no glider hooks
  l.glider_overheated = 0;
  l.glider_heat = 50.0f;
  // The guns flag is still set, so without the bonus the 50 would rise to 85 in the next second.
  // With it the heat is 0 and the glider does not overheat.
  frontend.bonus[22] = 1;
  keep(l, 1.0f);
  EXPECT_EQ(l.glider_heat, 0.0f);
  EXPECT_FALSE(l.glider_overheated);
}

TEST_F(GliderRide, no_heat_is_kept_without_the_status_panel) {
  zelvan_locomotion& l = make_hero();
  // The flag stays set through both calls of keep, so the panel is the one thing that differs
  // between a heat of 0 and a heat of 35.
  l.glider_guns_firing = 1;
  keep(l, 1.0f);
  EXPECT_EQ(l.glider_heat, 0.0f);
  l.create_glider_status_widget();
  // The second call must change nothing: the status keeps a single child and a single bomb icon.
  l.create_glider_status_widget();
  EXPECT_EQ(frontend.hero_status_children.size(), 1u);
  EXPECT_EQ(testing_support::fake_widget::count("glider_bomb_icon"), 1);
  keep(l, 1.0f);
  EXPECT_NEAR(l.glider_heat, 35.0f, 0.01f);
}

TEST_F(GliderRide, the_autocannons_fire_left_then_right_half_a_refire_later_and_stop_when_blocked) {
  zelvan_locomotion& l = rider();
  entity* left = item("l_ac");
  entity* right = item("r_ac");
  weapons[*left].refire_delay = 0.2f;
  weapons[*right].refire_delay = 0.2f;
  rider_->triggers[static_cast<int>(trigger::guns)] = true;
  // Nine frames are 0.15 s, past the 0.1 s stagger of the right gun but short of the 0.2 s after
  // which the left one could fire again. Two shots are therefore the exact count.
  for (int i = 0; i < 9; ++i) {
    // The update comes before the clock moves, so the left gun's first shot falls at time zero.
    l.update_vehicle(dt);
    weapons.advance(dt);
  }
  // Left at once, right once the stagger of 0.1 s has run out, left again only after 0.2 s.
  EXPECT_EQ(weapons.triggers, (std::vector<entity*>{left, right}));
  EXPECT_TRUE(l.glider_guns_firing);
  const struct {
    const char* what;
    // Plain function pointers, which the lambdas can turn into because they capture nothing. The
    // first one is empty since its cause, the released trigger, is set in the loop by comparing
    // the row's name.
    void (*block)(zelvan_locomotion& l);
  } blocks[] = {{"the trigger let go", [](zelvan_locomotion&) {}},
                {"overheated", [](zelvan_locomotion& z) { z.glider_overheated = 1; }},
                {"the web modifier with the advanced controls",
                 [](zelvan_locomotion& z) {
                   z.adv_glider_controls = 1;
                   z.web_modifier_button.update(0.0f, 1.0f, 1.0f);
                 }}};
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.what);
    rider_->triggers[static_cast<int>(trigger::guns)] = std::string(b.what) != "the trigger let go";
    // Each block starts from an unblocked state, so a silent gun is down to that row's cause and
    // not to one left over from the row before.
    l.glider_overheated = 0;
    l.adv_glider_controls = 0;
    l.web_modifier_button = axis_button{};
    b.block(l);
    weapons.triggers.clear();
    // A full second lets both refire delays run out. Otherwise the guns might be silent just
    // because they were not ready, and the check would prove nothing.
    weapons.advance(1.0f);
    l.update_vehicle(dt);
    EXPECT_TRUE(weapons.triggers.empty());
    EXPECT_FALSE(l.glider_guns_firing);
  }
}

TEST_F(GliderRide, blades_and_bombs_add_their_heat_and_reload_in_order) {
  zelvan_locomotion& l = rider();
  ASSERT_TRUE(l.fire_glider_blades());
  EXPECT_FLOAT_EQ(l.glider_heat, 10.0f);
  EXPECT_EQ(weapons.triggers, (std::vector<entity*>{item("l_blade"), item("r_blade")}));
  // One salvo uses both launchers but takes a single one of the eight records.
  EXPECT_EQ(l.blade_ready.size(), 7u);
  // Set close to the limit so that one bomb, worth 15, goes past it. The drop itself leaves the
  // sum at 105; the cut to 100 and the overheated flag come with the next keep_glider_heat.
  l.glider_heat = 90.0f;
  ASSERT_TRUE(l.drop_glider_napalm());
  EXPECT_FLOAT_EQ(l.glider_heat, 105.0f);
  l.keep_glider_heat(dt);
  EXPECT_NEAR(l.glider_heat, 100.0f - 0.4f * 15.0f * dt, 1e-4f);  // cut to 100, then cooling
  EXPECT_TRUE(l.glider_overheated);
  // Five more bombs, from the right and the left in turn, then none until the first is back.
  for (int i = 0; i < 5; ++i) {
    // The glider stays overheated through these drops, as a second cools 6 and a bomb adds 15.
    // Overheating does not hold back the bombs, only an empty ready list does.
    keep(l, 1.0f);
    EXPECT_TRUE(l.drop_glider_napalm()) << i;
  }
  // The sides alternate, so with the sixth bomb on the right the first one went from the left.
  EXPECT_EQ(weapons.triggers.back(), item("r_napalm"));
  EXPECT_FALSE(l.drop_glider_napalm());
  // Since the first bomb, one frame and 5 s have passed. These 9.95 s bring it to about 14.97 s,
  // just short of the 15 s reload, and the 0.1 s below carries it over.
  keep(l, 15.0f - 5.0f - 0.05f);
  EXPECT_FALSE(l.drop_glider_napalm());
  keep(l, 0.1f);
  // One bomb and no more, because the second was dropped about a second after the first and is due
  // that much later.
  EXPECT_EQ(l.napalm_ready.size(), 1u);
  // The ready list holds pointers into napalm_records, and the record used first is the first to
  // return.
  EXPECT_EQ(l.napalm_ready.front(), &l.napalm_records[0]);
  EXPECT_TRUE(l.drop_glider_napalm());
  // Blades: 10 s each; the first is back by now, all eight go, the ninth waits.
  ASSERT_EQ(l.blade_ready.size(), 8u);
  // No time passes between these salvos, so nothing but the number of ready records limits them.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(l.fire_glider_blades()) << i;
  EXPECT_FALSE(l.fire_glider_blades());
  // All eight were fired at the same moment, so a single reload time brings them all back
  // together.
  keep(l, 10.0f);
  EXPECT_EQ(l.blade_ready.size(), 8u);
}

TEST_F(GliderRide, a_missing_launcher_or_a_busy_glider_fires_nothing) {
  zelvan_locomotion& l = rider();
  // The left launcher is still there, yet the call fails as a whole. The test also checks that a
  // failed call takes no salvo and adds no heat.
  delete item("r_blade");
  EXPECT_FALSE(l.fire_glider_blades());
  EXPECT_EQ(l.blade_ready.size(), 8u);
  EXPECT_EQ(l.glider_heat, 0.0f);
}

TEST_F(GliderRide, the_stick_turns_the_glider_from_a_quarter_on) {
  // The turn starts at exactly 0.25, not above it. The rate is the size of the stick times 0.75,
  // doubled by the advanced controls: 0.25 gives 0.1875, or 0.375 when advanced.
  const struct {
    float stick_x;
    uint8_t advanced;
    bool turns;
    float rate;
  } rows[] = {{0.24f, 0, false, 0.0f},
              {-0.24f, 0, false, 0.0f},
              {0.25f, 0, true, 0.25f * 0.75f},
              {-1.0f, 0, true, 0.75f},
              {0.25f, 1, true, 0.25f * 0.75f * 2.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.stick_x << " advanced " << int(r.advanced));
    zelvan_locomotion& l = rider();
    l.adv_glider_controls = r.advanced;
    stick(l, r.stick_x, 0.0f);
    l.update_vehicle(dt);
    EXPECT_EQ(vehicle->loco->turning, r.turns);
    // The rate and the direction are compared just for the rows that turn; the 0 in the other rows
    // is a filler.
    if (r.turns) {
      EXPECT_NEAR(vehicle->loco->turn_speed_mod, r.rate, 1e-5f);
      // The side is carried by the facing direction, while the speed stays positive: a stick of -1
      // gives x = -1 and a speed of 0.75.
      EXPECT_NEAR(vehicle->loco->face_dir.x, r.stick_x > 0 ? 1.0f : -1.0f, 1e-4f);
    }
    dismount_vehicle(hero_ai());
    remove(hero);
    remove(glider);
  }
}

TEST_F(GliderRide, simple_controls_pitch_the_halted_glider_but_never_within_one_of_the_height_limits) {
  // The play area's heights are 0 and 20. A hero at 19.5 is within 1 of the top and may not climb,
  // one at 0.5 is within 1 of the bottom and may not dive, and the stick is negative for climbing.
  const struct {
    const char* what;
    float height, stick_y;
    int climb;  // sign of the facing target's y
  } rows[] = {{"climbing", 10.0f, -1.0f, 1},  {"climbing under the ceiling", 19.5f, -1.0f, 0},
              {"diving", 10.0f, 1.0f, -1},    {"diving over the floor", 0.5f, 1.0f, 0},
              {"level", 10.0f, 0.0f, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = rider();
    hero->set_abs_position(vector3d(0.0f, r.height, 0.0f));
    stick(l, 0.0f, r.stick_y);
    for (int i = 0; i < 30; ++i) l.update_vehicle(dt);
    // With the simple controls the glider stays halted while it pitches. The advanced cruise test
    // expects the opposite.
    EXPECT_TRUE(vehicle->is_halted());
    vector3d target;
    vehicle->loco->get_facing_target(target);
    // The target is a unit vector, so its y is the sine of the pitch; the 0.3 asked for below is a
    // little over 17 degrees.
    EXPECT_NEAR(target.length(), 1.0f, 1e-4f);
    if (r.climb == 0) {
      EXPECT_NEAR(target.y, 0.0f, 1e-5f);
    } else if (r.climb > 0) {
      EXPECT_GT(target.y, 0.3f);
    } else {
      EXPECT_LT(target.y, -0.3f);
    }
    dismount_vehicle(hero_ai());
    remove(hero);
    remove(glider);
  }
}

TEST_F(GliderRide, with_simple_controls_the_camera_follows_behind_at_the_heros_distance_and_the_pitch) {
  zelvan_locomotion& l = rider();
  auto cam = std::make_unique<chase_camera>(entity_id("GLIDECAM"), hero);
  l.set_camera(cam.get());
  stick(l, 0.0f, -1.0f);  // climbing
  for (int i = 0; i < 30; ++i) l.update_vehicle(dt);
  vector3d target;
  vehicle->loco->get_facing_target(target);
  // Without a real pitch the height expected below would be close to 0, and the comparison would
  // pass without showing anything.
  ASSERT_GT(target.y, 0.3f);
  camera_mode_record& normal = cam->record(chase_camera_mode::NORMAL);
  EXPECT_FLOAT_EQ(normal.xz_distance.value, 3.5f);
  // The camera's height goes against the pitch: at a target y of 0.4 it would be -1.4, so the
  // camera sinks as the glider climbs.
  EXPECT_NEAR(normal.y_distance.target, -3.5f * target.y, 1e-4f);
  EXPECT_NEAR(normal.heading.target, l.get_heading(), 1e-5f);
  // The locomotion was given a plain pointer, which is taken back before the unique_ptr destroys
  // the camera at the end of the test.
  l.set_camera(nullptr);
}

TEST_F(GliderRide, leaving_the_play_area_sends_the_glider_back_and_locks_the_ride_until_it_arrives) {
  zelvan_locomotion& l = rider();
  entity* cam = make_entity("CAM");
  cam->set_abs_position(vector3d(0.0f, 8.0f, -30.0f));
  l.set_camera(cam);
  // 60 is beyond the area's max_x of 50, which is what starts the return on the next frame.
  hero->set_abs_position(vector3d(60.0f, 5.0f, 0.0f));
  // Held for the whole test, so the number of ready salvos shows on each frame whether the weapons
  // are locked.
  rider_->triggers[static_cast<int>(trigger::blades)] = true;
  l.update_vehicle(dt);
  EXPECT_TRUE(l.glider_returning);
  EXPECT_EQ(l.blade_ready.size(), 8u);  // no weapon on the way back
  l.update_vehicle(dt);
  EXPECT_TRUE(l.glider_returning);
  // The vehicle's flag and the hero's place inside the area are both set before the next frame.
  // That frame ends the return and at once answers the trigger still held, taking the salvos from
  // 8 to 7.
  vehicle->set_flags(0x40, true);
  hero->set_abs_position(vector3d(0.0f, 5.0f, -20.0f));
  l.update_vehicle(dt);
  EXPECT_FALSE(l.glider_returning);
  EXPECT_EQ(l.blade_ready.size(), 7u);
}

TEST_F(GliderRide, with_advanced_controls_brake_and_jump_is_the_turbo_and_jump_alone_leaves) {
  zelvan_locomotion& l = rider();
  l.adv_glider_controls = 1;
  hold(l.glider_up_button, dt);
  press(l.jump_button);
  // Asked before update_vehicle has had a chance to set glider_turbo, so the transition has to
  // recognise the two buttons itself and not rely on that flag.
  l.transition_from_vehicle(dt);
  EXPECT_EQ(l.current_mode, M::VEHICLE);
  l.update_vehicle(dt);
  EXPECT_TRUE(l.glider_turbo);
  EXPECT_FLOAT_EQ(vehicle->loco->speed_modifier, 2.5f);
  // Lets go of the brake, so the same jump press now counts as leaving.
  l.glider_up_button.update(dt, 0.0f, -1.0f);
  press(l.jump_button);
  l.transition_from_vehicle(dt);
  EXPECT_EQ(l.current_mode, M::JUMP);
  EXPECT_TRUE(l.vehicle_exit_airborne);
}

TEST_F(GliderRide, the_ride_ends_by_the_vehicles_state) {
  // A dead vehicle or a crash ends in RUN with the break clip, while a vehicle that stops wanting
  // its rider or stays in the air ends in JUMP without it. The two airborne rows stand on either
  // side of the half second: 0.4 s is 24 frames and 0.52 s is 31.
  const struct {
    const char* what;
    void (*spoil)(GliderRide& t, ai_component& v);
    float seconds;
    M mode;
    bool rides;
    const char* break_anim;
  } rows[] = {
      {"nothing happens", [](GliderRide&, ai_component&) {}, 1.0f, M::VEHICLE, true, ""},
      {"the vehicle dies", [](GliderRide&, ai_component& v) { create_damage_interface(*v.owner).hit_points.value = 0; },
       dt, M::RUN, false, "glider_grapple_break"},
      {"it no longer wants a rider",
       [](GliderRide&, ai_component& v) { v.find_goal(packed_name("VEHICLE"))->priority = 0.0f; }, dt, M::JUMP,
       false, ""},
      {"a walker in the air for 0.4 s", [](GliderRide& t, ai_component& v) { t.walker_in_the_air(v); }, 0.4f,
       M::VEHICLE, true, ""},
      {"a walker in the air for 0.5 s", [](GliderRide& t, ai_component& v) { t.walker_in_the_air(v); }, 0.52f,
       M::JUMP, false, ""},
      {"a walker crashes head-on", [](GliderRide& t, ai_component& v) { t.walker_crashing(v); }, dt, M::RUN, false,
       "glider_grapple_break"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = rider();
    // Given to the hero in each row, because each row makes a new one.
    clip(hero, "GLIDER_GRAPPLE_BREAK", "glider_grapple_break", 1.0f);
    r.spoil(*this, *vehicle);
    // Stops at the first change of mode, so that no further call can alter the state being
    // checked.
    for (int i = 0, n = static_cast<int>(std::lround(r.seconds / dt)); i < n && l.current_mode == M::VEHICLE; ++i) {
      l.transition_from_vehicle(dt);
    }
    EXPECT_EQ(l.current_mode, r.mode);
    EXPECT_EQ(hero_ai().vehicle_link != nullptr && hero_ai().vehicle_link->vehicle == vehicle, r.rides);
    EXPECT_EQ(on(9), r.break_anim);
    EXPECT_EQ(l.vehicle_exit_airborne != 0, r.mode == M::JUMP);
    if (std::string(r.what) == "a walker crashes head-on") {
      EXPECT_EQ(glider->damage.get()->hit_points.value, 40);  // 10 off the crash
    }
    // In the other rows the transition has already let go of the vehicle.
    if (r.rides) dismount_vehicle(hero_ai());
    remove(hero);
    remove(glider);
  }
}

TEST_F(GliderRide, a_winged_flier_turns_the_hero_and_sinks_until_near_the_ground_then_drops_him) {
  zelvan_locomotion& l = make_hero();
  entity* bat = make_entity("BAT");
  bat->set_abs_position(vector3d(0.0f, 10.0f, 0.0f));
  ai_component& v = ai_of(bat);
  testing_support::install_recording_parts(v);
  read(v, "goals: vehicle: chunkend chunkend");
  v.loco->kind = locomotion::WINGED;
  ASSERT_TRUE(mount_vehicle(hero_ai(), &v));
  v.find_goal(packed_name("VEHICLE"))->priority = 1002.0f;
  hero->set_abs_position(vector3d(0.0f, 11.0f, 0.0f));
  l.current_mode = l.previous_mode = M::VEHICLE;
  const float heading = l.get_heading();
  int frames = 0;
  // The count of 200 keeps the test from hanging if the overlay never starts.
  while (!l.vehicle_overlay_active && frames < 200) {
    l.update_vehicle(dt);
    // Cleared by hand after the first frame, so the later frames do not count as the moment of
    // mounting.
    l.vehicle_just_mounted = 0;
    ++frames;
  }
  // 6 down at 6 units a second until the ground is within 4.
  EXPECT_NEAR(frames, 60, 2);
  // A frame sinks 0.1, so the tolerance allows for about one frame of difference.
  EXPECT_NEAR(bat->get_abs_position().y, 4.0f, 0.15f);
  // The hero turns by pi a second, about half a turn over these 60 frames. The difference is
  // wrapped because the heading may jump by a full turn on the way.
  EXPECT_NEAR(wrap_angle_pi(l.get_heading() - heading - static_cast<float>(frames) * dt * pi_f), 0.0f, 1e-3f);
  EXPECT_TRUE(l.restore_camera_on_dismount);
  l.transition_from_vehicle(dt);
  EXPECT_EQ(l.current_mode, M::FALL);
  EXPECT_TRUE(hero_ai().vehicle_link == nullptr || hero_ai().vehicle_link->vehicle == nullptr);
}

TEST_F(GliderRide, a_ride_on_a_rider_of_a_glider_ends_in_the_forced_break_after_its_time) {
  const struct {
    const char* what;
    bool force_throw;
    float seconds;
    bool broken;
  } rows[] = {{"before the ride time", false, 4.9f, false},
              {"after the ride time", false, 5.05f, true},
              {"thrown at once", true, 2.0f * dt, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = make_hero();
    // The ride time has a random part; at zero it is 5 s, and the rows at 4.9 s and 5.05 s can
    // stand close on both sides of it.
    l.grelk_glider_ride_time_var = 0.0f;  // 5 s exactly
    clip(hero, "GLIDER_GRELK_VEHICLE_FORCE_BREAK", "glider_grelk_break", 2.0f);
    entity* flier = make_entity("FLIER");
    ai_component& g = ai_of(flier);
    testing_support::install_recording_parts(g);
    read(g, "goals: vehicle: chunkend chunkend");
    g.ensure_vehicle_link().name = pooled_string("GLIDER");
    g.loco->kind = locomotion::HELICOPTER;
    entity* boss = make_entity("BOSS");
    ai_component& v = ai_of(boss);
    testing_support::install_recording_parts(v);
    read(v, "goals: vehicle: chunkend chunkend");
    v.ensure_vehicle_link().name = pooled_string("GRELK");
    // The boss mounts the flier first and the hero then mounts the boss, so the hero reaches the
    // glider through two links.
    ASSERT_TRUE(mount_vehicle(v, &g));
    ASSERT_TRUE(mount_vehicle(hero_ai(), &v));
    l.current_mode = l.previous_mode = M::VEHICLE;
    int frames = static_cast<int>(std::lround(r.seconds / dt));
    for (int i = 0; i < frames; ++i) {
      // Set between the first frame and the second. The row runs for two frames, so the break has
      // to come in the very next one.
      if (i == 1) l.grelk_force_throw = r.force_throw;
      l.update_vehicle(dt);
    }
    EXPECT_EQ(l.vehicle_overlay_active != 0, r.broken);
    EXPECT_EQ(on(10), r.broken ? "glider_grelk_break" : "");
    // Taken apart from the top down: the hero leaves the boss, then the boss leaves the flier, and
    // then the three are removed.
    dismount_vehicle(hero_ai());
    dismount_vehicle(v);
    remove(hero);
    remove(boss);
    remove(flier);
  }
}

TEST_F(GliderRide, the_hero_services_say_what_the_heros_goal_rides) {
  const struct {
    bool rider, alternate;
  } rows[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.rider << r.alternate);
    rider(r.rider);
    rider_->alternate = r.alternate;
    EXPECT_EQ(get_hero_services().is_glider_rider(hero), r.rider);
    EXPECT_EQ(get_hero_services().is_alternate_rider(hero), r.alternate);
    dismount_vehicle(hero_ai());
    remove(hero);
    remove(glider);
  }
  entity* plain = make_entity("PLAIN");
  EXPECT_FALSE(get_hero_services().is_glider_rider(plain));
  // A null entity is a valid question here and gets false.
  EXPECT_FALSE(get_hero_services().is_alternate_rider(nullptr));
}

TEST_F(GliderRide, the_hero_services_tell_the_locomotion_mode) {
  zelvan_locomotion& l = make_hero("min_x -50 max_x 50 min_z -50 max_z 50 min_height 0 max_height 20");
  for (zelvan_mode m : {zelvan_mode::SWING, zelvan_mode::ZIP, zelvan_mode::RUN}) {
    l.current_mode = m;
    EXPECT_EQ(get_hero_services().locomotion_mode(hero), static_cast<int32_t>(m));
  }
  // An entity that is not the hero and a null one both give -1, which is none of the modes asked
  // for above.
  EXPECT_EQ(get_hero_services().locomotion_mode(make_entity("PLAIN")), -1);
  EXPECT_EQ(get_hero_services().locomotion_mode(nullptr), -1);
}

TEST_F(GliderRide, with_advanced_controls_the_exhausts_show_the_flight_state) {
  const char* const names[] = {"EXHGLOWL", "EXHGLOWR", "EXHFLASH", "EXHFIRE", "EXHSMOKE", "EXHSPARK"};
  const struct {
    const char* what;
    bool brake, jump, out_of_area;
    // Both glows burn in every row. Fire and smoke join with the brake or on the way back, flash
    // and spark with the turbo alone: 110110 has all but those last two.
    std::string shown;  // one digit per exhaust, in the order above
    float speed;
  } rows[] = {{"cruise", false, false, false, "110000", 1.0f},
              {"brake", true, false, false, "110110", 1.0f},
              {"brake with turbo", true, true, false, "111111", 2.5f},
              {"returning", false, false, true, "110110", 1.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = rider();
    l.adv_glider_controls = 1;
    if (r.brake) hold(l.glider_up_button, dt);
    if (r.jump) hold(l.jump_button, dt);
    if (r.out_of_area) hero->set_abs_position(vector3d(80.0f, 5.0f, 0.0f));
    l.update_vehicle(dt);
    std::string shown;
    for (const char* n : names) shown += glider->get_member(pooled_string(n))->is_visible() ? '1' : '0';
    EXPECT_EQ(shown, r.shown);
    EXPECT_FLOAT_EQ(vehicle->loco->speed_modifier, r.speed);
    // Jump stands for the turbo here because the table never sets it without the brake.
    EXPECT_EQ(l.glider_turbo != 0, r.jump);
    // Leaving the glider puts every exhaust out and, for the glider character, holds the glider's
    // brain until he calls it again; his own stays free.
    const int disabled = hero_ai().get_disable_count(), glider_disabled = vehicle->get_disable_count();
    dismount_vehicle(hero_ai());
    for (const char* n : names) EXPECT_FALSE(glider->get_member(pooled_string(n))->is_visible()) << n;
    EXPECT_EQ(hero_ai().get_disable_count(), disabled);
    EXPECT_EQ(vehicle->get_disable_count(), glider_disabled + 1);
    EXPECT_FALSE(l.glider_turbo);
    hero_ai().disable_count = 0;
    remove(hero);
    remove(glider);
  }
}

TEST_F(GliderRide, advanced_cruise_speeds_up_by_the_stick_and_climbs_or_dives_short_of_the_limits) {
  // Where the stick takes effect the speed equals 1 plus its y: -0.5 gives 0.5 and 1.0 gives 2.0.
  // A stick of exactly a quarter still counts as centred, whereas in steering it already turns.
  // Near a height limit the glider cruises on at 1.0.
  const struct {
    const char* what;
    float height, stick_y;
    float speed;
    bool jockeys;
  } rows[] = {{"the stick within a quarter", 10.0f, -0.25f, 1.0f, false},
              {"climbing", 10.0f, -0.5f, 0.5f, true},
              {"diving fast", 10.0f, 1.0f, 2.0f, true},
              {"no climb within 1 of the ceiling", 19.5f, -0.5f, 1.0f, false},
              {"no dive within 1 of the floor", 0.5f, 0.5f, 1.0f, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = rider();
    l.adv_glider_controls = 1;
    hero->set_abs_position(vector3d(0.0f, r.height, 0.0f));
    stick(l, 0.0f, r.stick_y);
    l.update_vehicle(dt);
    EXPECT_FALSE(vehicle->is_halted());
    EXPECT_FLOAT_EQ(vehicle->loco->speed_modifier, r.speed);
    EXPECT_EQ(vehicle->is_jockeying(), r.jockeys);
    dismount_vehicle(hero_ai());
    remove(hero);
    remove(glider);
  }
}

TEST_F(GliderRide, a_heat_limit_that_is_not_above_zero_warns_and_keeps_100) {
  test_support::report_capture capture;
  zelvan_locomotion& l = make_hero();
  // The order matters: the two refused values come while the limit is still 100. After 150 had
  // been accepted, a refused value would leave 150 and not the 100 expected here.
  for (const float v : {0.0f, -5.0f, 150.0f}) {
    SCOPED_TRACE(v);
    // Emptied for each value, or the warning for 0 would still be found when 150 is checked.
    test_support::report_capture::debug_output.clear();
    l.set_num(packed_name("MAX_GLIDER_HEAT"), v);
    EXPECT_EQ(l.max_glider_heat, v > 0.0f ? v : 100.0f);
    EXPECT_EQ(test_support::report_capture::debug_output.find("max_glider_heat") != std::string::npos, v <= 0.0f);
  }
}

// ---- The status panel ---------------------------------------------------------------------------

TEST_F(GliderRide, the_panel_draws_heat_blades_and_bombs_by_the_locomotions_state) {
  // The fill is the heat over 100, held between 0 and 1: 130 draws a full bar and -4 an empty one.
  // Red comes in first, half up at 37.5, and green then goes out, half down at 87.5.
  const struct {
    float heat;
    float fill;
    float red, green;
  } rows[] = {{20.0f, 0.2f, 0.0f, 0.6f},   {37.5f, 0.375f, 0.3f, 0.6f}, {60.0f, 0.6f, 0.6f, 0.6f},
              {87.5f, 0.875f, 0.6f, 0.3f}, {130.0f, 1.0f, 0.6f, 0.0f}, {-4.0f, 0.0f, 0.0f, 0.6f}};
  zelvan_locomotion& l = make_hero();
  l.create_glider_status_widget();
  ui_widget* panel = l.glider_status();
  ASSERT_NE(panel, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.heat);
    frontend.bars.clear();
    l.glider_heat = r.heat;
    panel->render();
    // The bars come in a fixed order: heat, blades, bombs. The list is cleared before each
    // drawing, as the indices below count from its start.
    ASSERT_EQ(frontend.bars.size(), 3u);
    const auto& heat = frontend.bars[0];
    EXPECT_NEAR(heat.fill, r.fill, 1e-5f);
    EXPECT_NEAR(heat.rgba[0], r.red, 1e-5f);
    EXPECT_NEAR(heat.rgba[1], r.green, 1e-5f);
    EXPECT_EQ(heat.rgba[2], 0.0f);
    EXPECT_NEAR(heat.x, 2.0f, 1e-4f);
    EXPECT_NEAR(heat.y, 55.0f, 1e-4f);
    EXPECT_NEAR(heat.depth, 0.95f, 1e-6f);
    EXPECT_EQ(heat.shape.right_top, 122.0f);
  }
  // 3 salvos ready of 8; every bomb reloading.
  for (int i = 0; i < 5; ++i) {
    // Copied to the other list before the pop, which would otherwise lose the record. The two
    // lists together keep the eight salvos.
    l.blade_reloading.push_back(l.blade_ready.back());
    l.blade_ready.pop_back();
  }
  l.napalm_reloading = l.napalm_ready;
  l.napalm_ready.clear();
  frontend.bars.clear();
  panel->render();
  EXPECT_FLOAT_EQ(frontend.bars[1].fill, 3.0f / 8.0f);
  EXPECT_EQ(frontend.bars[1].shape.bottom, 16.0f);
  EXPECT_EQ(frontend.bars[2].fill, 0.0f);
  EXPECT_EQ(frontend.bars[2].shape.right_bottom, 101.0f);
}

TEST_F(GliderRide, the_overheated_bar_pulses_between_three_and_six_tenths_red_as_it_shrinks) {
  zelvan_locomotion& l = make_hero();
  l.create_glider_status_widget();
  // The pulse is static, shared by all panels and kept between tests, so its start and direction
  // are set here: at the top and going down.
  glider_status_widget::pulse = 0.6f;
  glider_status_widget::pulse_direction = -1.0f;
  l.glider_overheated = 1;
  l.glider_heat = 80.0f;
  // The world's frame step is the box level's: one 60th.
  std::vector<float> reds;
  for (int i = 0; i < 60; ++i) {
    frontend.bars.clear();
    l.glider_status()->render();
    reds.push_back(frontend.bars[0].rgba[0]);
    // The heat of 80 is below the limit, so it is the overheated flag that takes the green away;
    // by heat alone even 87.5 still shows 0.3 of it.
    EXPECT_EQ(frontend.bars[0].rgba[1], 0.0f);
    EXPECT_NEAR(frontend.bars[0].fill, 0.8f, 1e-5f);
  }
  const float step = level_world::instance->get_frame_step();
  ASSERT_GT(step, 0.0f);
  // The frames needed to fall from 0.6 to 0.3 at 0.7 a second: with a step of one 60th, 0.3 /
  // 0.01167 = 25.7, so 26. One frame after that the red must be rising again.
  const int turn = static_cast<int>(std::ceil(0.3f / (0.7f * step)));
  EXPECT_NEAR(reds[0], 0.6f - 0.7f * step, 1e-4f);
  EXPECT_NEAR(*std::min_element(reds.begin(), reds.end()), 0.3f, 1e-6f);
  ASSERT_LT(turn + 1, static_cast<int>(reds.size()));
  EXPECT_GT(reds[turn + 1], 0.3f);
}

}  // namespace
}  // namespace zv
