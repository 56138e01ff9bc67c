// Dropping onto a free vehicle from the air: which vehicles are in reach, the mount from a fall
// or a jump with JUMP held, the suck-in toward a vehicle below, the ridden vehicle's ON_HEAD
// complaints, and leaving the vehicle when the machine goes to rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "ai/testing/recording_parts.h"
#include "ai/voice/voice.h"
#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/testing/fake_item.h"

namespace zv {
namespace {

using M = zelvan_mode;
constexpr float dt = 1.0f / 60;

// Fixture for the whole suite. A test puts the hero in the air with falling_hero, adds vehicles
// with vehicle, calls one locomotion method directly and then reads the mode, the link and the
// recorded speech.
class ZelvanVehicleMount : public testing_support::hero_test {
protected:
  // The hero in the air at height 5, falling, with a seat for vehicles named BAT (and BAT riding
  // CART) in his vehicle table.
  zelvan_locomotion& falling_hero(M mode = M::FALL) {
    zelvan_locomotion& l = make_hero();
    // The seat keys are what reach depends on: BAT serves a vehicle standing free, BAT_CART a BAT
    // that itself rides a CART. A vehicle under another name finds no seat here.
    read(hero_ai(), "vehicle: offset: BAT pos 0 1 0 chunkend offset: BAT_CART pos 0 1 0 chunkend chunkend");
    hero->set_abs_position(vector3d(0.0f, 5.0f, 0.0f));
    phys().on_floor = false;
    phys().velocity = vector3d(0.0f, -3.0f, 0.0f);
    // Both modes are set alike, so the hero is already settled in the mode and no change shows
    // between the two.
    l.current_mode = l.previous_mode = mode;
    l.fall_peak_height = 5.0f;
    // JUMP is held from the start because mounting and the suck-in both ask for it. Tests that
    // need it released put a fresh axis_button in its place.
    hold(l.jump_button, dt);
    return l;
  }
  // A free vehicle AI (an enabling VEHICLE goal, its link named name) standing at the point.
  ai_component& vehicle(const char* entity_name, const char* name, const vector3d& at) {
    entity* e = make_entity(entity_name);
    e->flag_word1 |= F1_VISIBLE;
    e->set_abs_position(at);
    ai_component& v = ai_of(e);
    // Each call overwrites speech, so with several vehicles it records only the one made last.
    speech = testing_support::install_recording_parts(v).speech;
    read(v, "goals: vehicle: chunkend chunkend");
    // The link name, not the entity name, picks the seat. That lets entities be called BAT0, BAT1
    // and so on while all of them use the seat BAT.
    v.ensure_vehicle_link().name = pooled_string(name);
    return v;
  }
  bool rides(const ai_component& v) { return hero_ai().vehicle_link != nullptr && hero_ai().vehicle_link->vehicle == &v; }
  // Ends a row: the hero off any vehicle, he and the vehicle gone.
  void clear_row(ai_component& v) {
    // The dismount comes before the removals, so the hero's link does not go on pointing at the AI
    // of a vehicle that has been removed.
    if (hero_ai().vehicle_link != nullptr && hero_ai().vehicle_link->vehicle != nullptr) dismount_vehicle(hero_ai());
    remove(v.owner);
    remove(hero);
  }
  // The recorder of the vehicle made last; null until vehicle has been called.
  testing_support::recording_speech* speech = nullptr;

public:
  // For the table rows that spoil a vehicle.
  using testing_support::ai_test::make_entity;
  using testing_support::ai_test::read;
  using testing_support::hero_test::hero;
  using testing_support::hero_test::hero_ai;
};

TEST_F(ZelvanVehicleMount, the_near_test_wants_the_vehicle_strictly_within_two_across_and_below) {
  const struct {
    float across, below;
    bool reach;
  } rows[] = {
      {0.0f, 1.0f, true},   {1.99f, 1.0f, true},  {2.0f, 1.0f, false},  // strictly within 2.0 across
      {0.0f, 1.99f, true},  {0.0f, 2.0f, false},  {0.0f, 0.0f, false},  // strictly between 0 and 2.0 below
      {0.0f, -0.5f, false},                                              // above the hero
      {1.5f, 0.5f, true},
  };
  zelvan_locomotion& l = falling_hero();
  ai_component& v = vehicle("BAT1", "BAT", vector3d(0.0f, 0.0f, 0.0f));
  for (const auto& r : rows) {
    // The hero stays at height 5 and the vehicle moves around him: 1.99 below puts it at 3.01 and
    // is in reach, 2.0 below puts it at 3.0 and is not.
    v.owner->set_abs_position(vector3d(r.across, 5.0f - r.below, 0.0f));
    EXPECT_EQ(l.vehicle_in_reach(&v, true), r.reach) << r.across << " across, " << r.below << " below";
    // Every row passes here, even the one with the vehicle at 5.5, above the hero. The remaining
    // conditions hold for this vehicle, so distance alone decides the check above.
    EXPECT_TRUE(l.vehicle_in_reach(&v, false)) << "without the near test the distance does not count";
  }
}

// Each row starts from a vehicle that would be accepted and spoils one thing about it, so a
// refusal can be traced to that one condition.
TEST_F(ZelvanVehicleMount, only_a_free_vehicle_with_a_usable_seat_is_in_reach) {
  struct row {
    const char* what;
    // The fixture is handed in because a plain function pointer takes only lambdas without
    // captures. Access goes through a ZelvanVehicleMount reference, not the test's own derived
    // class, which is why the fixture makes these members public.
    void (*spoil)(ZelvanVehicleMount& t, ai_component& v);
    bool reach;
  };
  const row rows[] = {
      {"a free vehicle with a seat", [](ZelvanVehicleMount&, ai_component&) {}, true},
      {"no seat under its name",
       [](ZelvanVehicleMount&, ai_component& v) { v.vehicle_link->name = pooled_string("DRAGON"); }, false},
      {"a seat looked up before but never read (not valid)",
       [](ZelvanVehicleMount& t, ai_component& v) {
         v.vehicle_link->name = pooled_string("OWL");
         // The lookup happens before the reach test, so the table has already been asked for OWL,
         // though no text for that seat was ever read. Having been looked up must not count as
         // having a seat.
         t.hero_ai().vehicle_link->lookup(packed_name("OWL"));
       },
       false},
      {"knocked down", [](ZelvanVehicleMount&, ai_component& v) { v.set_flags(0x4000, true); }, false},
      {"prone", [](ZelvanVehicleMount&, ai_component& v) { v.set_flags(0x8000, true); }, false},
      {"hidden", [](ZelvanVehicleMount&, ai_component& v) { v.owner->flag_word1 &= ~F1_VISIBLE; }, false},
      {"its VEHICLE goal switched off",
       [](ZelvanVehicleMount& t, ai_component& v) { t.read(v, "goals: vehicle: priority_mod 0 chunkend chunkend"); },
       false},
      {"hit by the hero this frame",
       [](ZelvanVehicleMount& t, ai_component& v) {
         // Both parts matter: the hit flag and the hero as its source. The next row raises the
         // same flag with another source and the vehicle stays in reach.
         v.last_damage.source = entity_handle(t.hero);
         v.set_flags(ai_interface::HIT_RECEIVED, true);
       },
       false},
      {"hit by someone else",
       [](ZelvanVehicleMount& t, ai_component& v) {
         v.last_damage.source = entity_handle(t.make_entity("OTHER"));
         v.set_flags(ai_interface::HIT_RECEIVED, true);
       },
       true},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = falling_hero();
    // Straight below by 1 (5 - 4), well inside the near test, so distance never causes a refusal
    // in this table.
    ai_component& v = vehicle(("BAT" + std::to_string(n++)).c_str(), "BAT", vector3d(0.0f, 4.0f, 0.0f));
    r.spoil(*this, v);
    EXPECT_EQ(l.vehicle_in_reach(&v, true), r.reach);
    EXPECT_FALSE(l.vehicle_in_reach(&hero_ai(), true)) << "never his own AI";
    clear_row(v);
  }
}

TEST_F(ZelvanVehicleMount, a_vehicle_riding_another_is_looked_up_under_both_names) {
  zelvan_locomotion& l = falling_hero();
  ai_component& cart = vehicle("CART1", "CART", vector3d(10.0f, 0.0f, 0.0f));
  ai_component& bat = vehicle("BAT1", "BAT", vector3d(0.0f, 4.0f, 0.0f));
  ASSERT_TRUE(mount_vehicle(bat, &cart));
  // The cart stands 10 away, so the bat is put back 1 below the hero after mounting it. Whatever
  // the mount did to its position, the near test passes and only the seat is in question.
  bat.owner->set_abs_position(vector3d(0.0f, 4.0f, 0.0f));
  EXPECT_TRUE(l.vehicle_in_reach(&bat, true)) << "seat BAT_CART";
  // Only the combined seat goes; BAT is still in the table. The refusal that follows shows there
  // is no fallback to the shorter name.
  hero_ai().vehicle_link->offsets->offsets.erase(packed_name("BAT_CART"));
  EXPECT_FALSE(l.vehicle_in_reach(&bat, true)) << "the seat BAT alone does not do for a riding vehicle";
}

// The vehicle is in reach in every row (0.5 across, 1 below), so the outcome depends on the
// button, the vertical speed and vehicle_exit_airborne. A refused mount must leave the mode as it
// was and the vehicle silent.
TEST_F(ZelvanVehicleMount, falling_or_jumping_with_jump_held_onto_a_vehicle_mounts_it) {
  const struct {
    const char* what;
    M mode;
    bool jump_held, exited_a_vehicle;
    float vy;
    M after;
  } rows[] = {
      {"falling, JUMP held", M::FALL, true, false, -3.0f, M::VEHICLE},
      {"jumping down, JUMP held", M::JUMP, true, false, -3.0f, M::VEHICLE},
      {"JUMP not held", M::FALL, false, false, -3.0f, M::FALL},
      {"still rising", M::JUMP, true, false, 3.0f, M::JUMP},
      {"just left a vehicle", M::FALL, true, true, -3.0f, M::FALL},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = falling_hero(r.mode);
    // A fresh button with nothing held replaces the one falling_hero pressed.
    if (!r.jump_held) l.jump_button = axis_button{184};
    l.vehicle_exit_airborne = r.exited_a_vehicle ? 1 : 0;
    phys().velocity.y = r.vy;
    // An arbitrary nonzero marker: it must survive a mount from a fall and be cleared to 0 by a
    // mount from a jump.
    goal->current_action = 7;
    ai_component& v = vehicle(("BAT" + std::to_string(n++)).c_str(), "BAT", vector3d(0.5f, 4.0f, 0.0f));
    if (r.mode == M::FALL) {
      l.transition_from_fall(dt);
    } else {
      l.transition_from_jump(dt);
    }
    EXPECT_EQ(l.current_mode, r.after);
    const bool mounted = r.after == M::VEHICLE;
    EXPECT_EQ(rides(v), mounted);
    if (mounted) {
      ASSERT_EQ(speech->said.size(), 1u);
      EXPECT_EQ(speech->said[0].event, static_cast<int>(voice::ON_HEAD));
      // The mount makes the first complaint at once and also starts the timer for the next one,
      // somewhere from 1 to 3.
      EXPECT_GE(l.on_head_timer, 1.0f);
      EXPECT_LE(l.on_head_timer, 3.0f);
      EXPECT_EQ(goal->current_action, r.mode == M::JUMP ? 0 : 7) << "a jump lets go of the goal's action";
    } else {
      EXPECT_TRUE(speech->said.empty());
    }
    clear_row(v);
  }
}

// FAR is 3 across and out of reach, so it is passed over although it was made first. SECOND is
// straight below and nearer than FIRST, yet FIRST wins: the order of the list decides, not the
// distance.
TEST_F(ZelvanVehicleMount, the_first_vehicle_in_reach_of_the_world_list_is_mounted) {
  zelvan_locomotion& l = falling_hero();
  vehicle("FAR", "BAT", vector3d(3.0f, 4.0f, 0.0f));
  ai_component& first = vehicle("FIRST", "BAT", vector3d(1.0f, 4.0f, 0.0f));
  vehicle("SECOND", "BAT", vector3d(0.0f, 4.0f, 0.0f));
  l.transition_from_fall(dt);
  EXPECT_TRUE(rides(first));
  dismount_vehicle(hero_ai());
}

// The pull is horizontal with a fixed strength of 2: a vehicle 5 across and one 10.005 across give
// the same length, and the height difference adds nothing to y. The radius has a slight margin,
// since 10.005 still counts for a radius of 10 while 10.02 does not.
TEST_F(ZelvanVehicleMount, the_suck_in_pulls_toward_the_nearest_vehicle_below_until_two_away) {
  const struct {
    const char* what;
    float radius;
    vector3d vehicle_at;
    vector3d pull;
  } rows[] = {
      {"off by default", -1.0f, {5.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {"5 across, below", 10.0f, {5.0f, 2.0f, 0.0f}, {2.0f, 0.0f, 0.0f}},
      {"just inside the radius", 10.0f, {0.0f, 2.0f, -10.005f}, {0.0f, 0.0f, -2.0f}},
      {"outside the radius", 10.0f, {0.0f, 2.0f, -10.02f}, {0.0f, 0.0f, 0.0f}},
      {"within 2 across: the mount takes over", 10.0f, {1.5f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {"level with the hero", 10.0f, {5.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = falling_hero();
    // A negative radius turns the suck-in off, as the first row checks with a vehicle that pulls
    // once the radius is 10.
    l.vehicle_suckin_radius = r.radius;
    ai_component& v = vehicle(("BAT" + std::to_string(n++)).c_str(), "BAT", r.vehicle_at);
    const vector3d s = l.vehicle_suckin_velocity(dt);
    EXPECT_NEAR(s.x, r.pull.x, 1e-5f);
    EXPECT_NEAR(s.y, r.pull.y, 1e-5f);
    EXPECT_NEAR(s.z, r.pull.z, 1e-5f);
    clear_row(v);
  }
}

// NEAR is 4 away along z and FAR 8 away along x, so a pull of 2 on z can only come from NEAR.
// Unlike the mount, the suck-in goes by distance and not by list order, as FAR was made first.
TEST_F(ZelvanVehicleMount, the_suck_in_takes_the_nearest_and_needs_jump_held_while_falling) {
  zelvan_locomotion& l = falling_hero();
  l.vehicle_suckin_radius = 10.0f;
  vehicle("FAR", "BAT", vector3d(-8.0f, 2.0f, 0.0f));
  vehicle("NEAR", "BAT", vector3d(0.0f, 2.0f, 4.0f));
  EXPECT_NEAR(l.vehicle_suckin_velocity(dt).z, 2.0f, 1e-5f);
  // The fall steers by it.
  l.update_fall(dt);
  EXPECT_NEAR(phys().velocity.z, 2.0f, 1e-5f);
  l.jump_button = axis_button{184};
  EXPECT_EQ(l.vehicle_suckin_velocity(dt).z, 0.0f);
  // JUMP is held again before the speed turns upward, so the zero that follows comes from rising
  // and not from the released button.
  hold(l.jump_button, dt);
  phys().velocity.y = 1.0f;
  EXPECT_EQ(l.vehicle_suckin_velocity(dt).z, 0.0f) << "rising";
}

TEST_F(ZelvanVehicleMount, the_ridden_vehicle_complains_each_time_the_timer_runs_out) {
  zelvan_locomotion& l = falling_hero();
  ai_component& v = vehicle("BAT1", "BAT", vector3d(0.0f, 4.0f, 0.0f));
  l.transition_from_fall(dt);
  ASSERT_EQ(l.current_mode, M::VEHICLE);
  // The mount has already made its own complaint; without this the count below would include it.
  speech->said.clear();
  // Half a frame over two keeps the expiry away from rounding: two updates leave 0.5 dt, the third
  // takes it to -0.5 dt and triggers the complaint.
  l.on_head_timer = 2.5f * dt;
  l.update_on_head(dt);
  l.update_on_head(dt);
  EXPECT_TRUE(speech->said.empty());
  l.update_on_head(dt);
  ASSERT_EQ(speech->said.size(), 1u);
  EXPECT_EQ(speech->said[0].event, static_cast<int>(voice::ON_HEAD));
  EXPECT_GE(l.on_head_timer, 1.0f);
  EXPECT_LE(l.on_head_timer, 3.0f);
  EXPECT_TRUE(rides(v));
  dismount_vehicle(hero_ai());
}

// Deactivating resets the mode to UNSET in both cases; only the link differs. The second case sets
// the rider flag and the disable count together, and the ride then survives.
TEST_F(ZelvanVehicleMount, going_to_rest_leaves_the_vehicle_but_a_disabled_glider_rider_stays_on) {
  for (const bool glider_rider : {false, true}) {
    SCOPED_TRACE(glider_rider);
    zelvan_locomotion& l = falling_hero();
    ai_component& v = vehicle(glider_rider ? "GLIDER" : "BAT1", "BAT", vector3d(0.0f, 4.0f, 0.0f));
    v.loco->kind = locomotion::HELICOPTER;
    l.transition_from_fall(dt);
    ASSERT_EQ(l.current_mode, M::VEHICLE);
    // Set after the mount, so that both cases get onto the vehicle by the same fall.
    goal->glider_rider = glider_rider;
    if (glider_rider) hero_ai().disable_count = 1;
    l.deactivate_modes();
    EXPECT_EQ(l.current_mode, M::UNSET);
    EXPECT_EQ(rides(v), glider_rider);
    // Cleared before clear_row, so the dismount there runs on a hero who is no longer disabled.
    hero_ai().disable_count = 0;
    clear_row(v);
  }
}

TEST_F(ZelvanVehicleMount, the_glider_rider_on_another_flier_goes_back_to_his_glider) {
  zelvan_locomotion& l = falling_hero();
  ai_component& v = vehicle("FLIER", "BAT", vector3d(0.0f, 4.0f, 0.0f));
  v.loco->kind = locomotion::HELICOPTER;
  l.transition_from_fall(dt);
  ASSERT_TRUE(rides(v));
  goal->glider_rider = true;
  // The mode is forced to RUN while the link still holds the flier. update_modes has to notice the
  // mismatch, take him off and activate the glider once through the goal.
  l.current_mode = l.previous_mode = M::RUN;
  l.update_modes(dt);
  EXPECT_FALSE(rides(v));
  EXPECT_EQ(goal->glider_activations, 1);
}

// A gun of the glider's that keeps the signals raised on it.
class signalled_gun : public testing_support::fake_item {
public:
  signalled_gun(const char* name, uint32_t bits) : fake_item(entity_id(name), 0, true, true) {
    item_id = pooled_string(name);
    item_flags = bits;
  }
  // Only records the index, so a test can see which signals came and how many.
  void raise_signal(int index) override { raised.push_back(index); }
  std::vector<int> raised;
};

// The hero is mounted directly and left in UNSET, the resting state, so one update_modes call does
// all the work checked here. Stopping the guns depends on the vehicle's kind; hiding the exhaust
// also needs adv_glider_controls.
TEST_F(ZelvanVehicleMount, resting_on_a_glider_stops_its_own_guns_and_with_the_advanced_controls_hides_its_exhaust) {
  const char* const exhaust[] = {"EXHGLOWL", "EXHGLOWR", "EXHFLASH", "EXHFIRE", "EXHSMOKE", "EXHSPARK"};
  const struct {
    const char* what;
    int32_t kind;
    uint8_t advanced;
    bool signalled, hidden;
  } rows[] = {{"a glider", locomotion::HELICOPTER, 0, true, false},
              {"a glider, advanced controls", locomotion::HELICOPTER, 1, true, true},
              {"a winged flier", locomotion::WINGED, 1, false, false}};
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = falling_hero();
    conglomerate* glider = make_conglomerate(("GLIDER" + std::to_string(n++)).c_str(),
                                             {"EXHGLOWL", "EXHGLOWR", "EXHFLASH", "EXHFIRE", "EXHSMOKE", "EXHSPARK"});
    // The members start visible, so a hidden one afterwards must have been hidden by the update.
    for (const char* m : exhaust) glider->get_member(pooled_string(m))->flag_word1 |= F1_VISIBLE;
    ai_component& v = ai_of(glider);
    testing_support::install_recording_parts(v);
    read(v, "goals: vehicle: chunkend chunkend");
    v.ensure_vehicle_link().name = pooled_string("BAT");
    v.loco->kind = r.kind;
    // Both bits, 0x1000 and 0x2000, mark a gun as the glider's own. The other gun carries just
    // 0x1000 and must stay silent in every row.
    auto* own = new signalled_gun("l_ac", 0x3000);
    auto* other = new signalled_gun("r_ac", 0x1000);  // not the glider's own: one bit only
    glider->add_item(own);
    glider->add_item(other);
    ASSERT_TRUE(mount_vehicle(hero_ai(), &v));
    l.adv_glider_controls = r.advanced;
    l.current_mode = l.previous_mode = M::UNSET;
    EXPECT_TRUE(l.update_modes(dt));
    EXPECT_EQ(own->raised, r.signalled ? std::vector<int>{carried_item::USE_SIGNAL} : std::vector<int>{});
    EXPECT_TRUE(other->raised.empty());
    for (const char* m : exhaust) EXPECT_EQ(glider->get_member(pooled_string(m))->is_visible(), !r.hidden) << m;
    EXPECT_EQ(l.current_mode, M::UNSET) << "resting";
    clear_row(v);
  }
}

// A rider with the advanced controls has these requests turned into VEHICLE and the goal
// activated. Taking away either condition, or asking for FALL, gives the requested mode itself. No
// vehicle is placed in the world, so the activation count is the evidence that the glider was
// called.
TEST_F(ZelvanVehicleMount, with_the_advanced_controls_the_glider_rider_answers_requests_on_his_glider) {
  const struct {
    const char* what;
    M request;
    M before;      // the mode the request finds (AUTO: after a crawl)
    bool rider, advanced;
    M after;
  } rows[] = {{"swing", M::SWING, M::RUN, true, true, M::VEHICLE},
              {"crawl", M::CRAWL, M::RUN, true, true, M::VEHICLE},
              {"zip", M::ZIP, M::RUN, true, true, M::VEHICLE},
              {"hang", M::HANG, M::RUN, true, true, M::VEHICLE},
              {"vehicle", M::VEHICLE, M::RUN, true, true, M::VEHICLE},
              {"auto after a crawl", M::AUTO, M::AUTO, true, true, M::VEHICLE},
              {"fall is no glider's", M::FALL, M::RUN, true, true, M::FALL},
              {"swing without the advanced controls", M::SWING, M::RUN, true, false, M::SWING},
              {"swing of another character", M::SWING, M::RUN, false, true, M::SWING}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zelvan_locomotion& l = make_hero();
    goal->glider_rider = r.rider;
    l.adv_glider_controls = r.advanced ? 1 : 0;
    l.current_mode = r.before;
    // AUTO carries no hint of its own, so the crawl is told by previous_mode; in the other rows
    // both modes are the same.
    l.previous_mode = r.before == M::AUTO ? M::CRAWL : r.before;
    l.set_desired_mode(r.request, true);
    l.apply_desired_mode(dt);
    EXPECT_EQ(l.current_mode, r.after);
    EXPECT_EQ(goal->glider_activations, r.after == M::VEHICLE ? 1 : 0);
    // The request is used up in every row, whether it was granted or turned into the glider, so it
    // cannot act again on the next frame.
    EXPECT_EQ(l.desired_mode, M::AUTO);
    remove(hero);
  }
}

}  // namespace
}  // namespace zv
