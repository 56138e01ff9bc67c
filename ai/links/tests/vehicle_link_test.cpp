// Riding: the seat (offset record, node, position), the idle sets of a plain and a nested ride and
// their times, the attach pose, orders reaching the vehicle, the refusals, the dismount with the
// flying kinds moved by their locomotion again, and riders and vehicles that go mid-ride.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/links/grapple_link.h"
#include "ai/links/vehicle_link.h"
#include "ai/links/tests/link_fixture.h"
#include "ai/locomotion/locomotion.h"
#include "core/testing/math_expect.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"

namespace zv {
namespace {

using test::vec_near;

// Builds AIs that pass can_be_driven, which wants both a vehicle link without a driver and an
// enabling VEHICLE goal. A test that needs a refusal therefore builds its vehicle with body() and
// adds the parts by hand.
class VehicleLink : public testing_support::link_test {
protected:
  // A vehicle AI with an enabling VEHICLE goal and its link named name (may be empty).
  ai_component& vehicle(entity* e, const char* name, const vector3d& at, float yaw = 0.0f) {
    ai_component& v = body(e, at, yaw);
    give_goal(v, "vehicle:");
    // The link name feeds both the driver's seat key and the names of the idle sets, so it decides
    // which record and which clips a test has to supply.
    v.ensure_vehicle_link().name = pooled_string(name);
    return v;
  }
  ai_component& vehicle(const char* entity_name, const char* name, const vector3d& at, float yaw = 0.0f) {
    return vehicle(make_entity(entity_name), name, at, yaw);
  }
};

// Each row fixes the two link names, and everything else follows from them in seat(). With GUN
// riding WALKER the seat key is GUN_WALKER, the vehicle plays WALKER_VEHICLE_IDLE, the outer
// vehicle GUN_VEHICLE_IDLE and the driver GUN_WALKER_IDLE. With an empty inner name the driver
// falls back on the last set chosen for the vehicles, here _VEHICLE_IDLE.
TEST_F(VehicleLink, the_mount_table_seats_the_driver_and_plays_the_idle_sets_of_its_ride) {
  struct row {
    const char* what;
    const char* m;             // the vehicle's link name
    const char* u;             // the outer vehicle's (null: no outer vehicle)
    const char* seat_key;      // the driver's offset record that is used
    int channel;
    const char* vehicle_plays;
    const char* outer_plays;
    const char* driver_plays;
  } rows[] = {
      {"an unnamed vehicle: the driver plays the vehicle's set", "", nullptr, "", 1, "vehicle_idle", "",
       "vehicle_idle"},
      {"a named vehicle", "GLIDER", nullptr, "GLIDER", 1, "vehicle_idle", "", "glider_idle"},
      {"a nested ride", "GUN", "WALKER", "GUN_WALKER", 8, "walker_vehicle_idle", "gun_vehicle_idle",
       "gun_walker_idle"},
      {"a nested ride on an unnamed vehicle", "", "WALKER", "_WALKER", 8, "walker_vehicle_idle", "_vehicle_idle",
       "_vehicle_idle"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Rows reuse the same entity names, so the bodies of the previous row have to go first.
    entities.clear();
    ai_component& v = vehicle("CAR", r.m, vector3d(10, 0, 0), 1.5707964f);
    clips(v.owner, {"VEHICLE_IDLE", "WALKER_VEHICLE_IDLE"}, 4.0f);
    ai_component* w = nullptr;
    if (r.u != nullptr) {
      w = &vehicle("WALKER", r.u, vector3d(10, -2, 0));
      clips(w->owner, {"GUN_VEHICLE_IDLE", "_VEHICLE_IDLE"}, 4.0f);
      // The inner vehicle mounts the outer one before the driver comes, because the ride counts as
      // nested only if the vehicle already rides something when the driver mounts. This first
      // mount is a plain one and looks for its sets on channel 1, where neither AI has a matching
      // clip.
      ASSERT_TRUE(mount_vehicle(v, w));
    }
    ai_component& d = body("RIDER", vector3d(0, 0, 5));
    // The driver owns a clip for each row's expected name, so a wrong choice shows up as another
    // name in the slot and not as an empty one.
    clips(d.owner, {"VEHICLE_IDLE", "GLIDER_IDLE", "GUN_WALKER_IDLE", "_VEHICLE_IDLE"}, 4.0f);
    vehicle_offset seat;
    seat.position = vector3d(0, 2, 1);
    // The valid mark tells this record from the default that a missed lookup returns; the
    // mount_offset check below relies on it.
    seat.valid = true;
    d.ensure_vehicle_link().store(packed_name::from_string(pooled_string(r.seat_key)), seat);

    ASSERT_TRUE(mount_vehicle(d, &v));
    EXPECT_EQ(d.vehicle_link->vehicle, &v);
    EXPECT_EQ(v.vehicle_link->driver, &d);
    EXPECT_TRUE(d.mount_offset.valid) << "the record under the seat key";
    EXPECT_EQ(slot(v.owner, r.channel), r.vehicle_plays);
    if (w != nullptr) {
      EXPECT_EQ(slot(w->owner, r.channel), r.outer_plays);
    }
    EXPECT_EQ(slot(d.owner, r.channel), r.driver_plays);
    EXPECT_EQ(d.owner->get_anim(r.channel)->flags & 0x804u, 0x804u) << "looping, tweened";
    if (w != nullptr) {
      // The three bodies must swing together: the outer vehicle and the driver both take the
      // animation time of the vehicle in the middle.
      EXPECT_FLOAT_EQ(d.owner->get_anim(8)->time, v.owner->get_anim(8)->time);
      EXPECT_FLOAT_EQ(w->owner->get_anim(8)->time, v.owner->get_anim(8)->time);
    }
    // The vehicle at (10, 0, 0) turned a quarter: its z axis is world x.
    EXPECT_EQ(d.owner->link->parent, v.owner);
    // In the plain rows this is (11, 2, 0): 10 plus the seat's z of 1 along world x, and 2 up. In
    // the nested rows the vehicle has itself been moved onto WALKER's seat, so the expected point
    // is taken from its current po and not written as a constant.
    EXPECT_TRUE(vec_near(d.owner->get_abs_position(), v.owner->get_abs_po()->xform_point(vector3d(0, 2, 1)), 1e-4f));
    EXPECT_FALSE(collides(d.owner));
    EXPECT_EQ(physics(d.owner).flags & physical_interface::ENABLED, 0u);
    EXPECT_FALSE(physics(d.owner).on_floor);
  }
}

// The node decides the parent alone, while the seat position is measured from the vehicle. With
// the car at y 5, the member 1 above it and a seat of 0.5, the driver belongs at 5.5; measuring
// from the member would give 6.5.
TEST_F(VehicleLink, a_seat_node_parents_the_driver_to_that_member_and_a_missing_seat_record_is_one_unit_up) {
  conglomerate* car = make_conglomerate("HELI", {"SEAT"});
  place(car->get_member(pooled_string("SEAT")), vector3d(0, 1, 0));
  ai_component& v = vehicle(car, "HELI", vector3d(0, 5, 0));
  ai_component& d = body("PILOT", vector3d(3, 0, 0));
  vehicle_offset seat;
  seat.node = pooled_string("SEAT");
  seat.position = vector3d(0, 0.5f, 0);
  d.ensure_vehicle_link().store(packed_name("HELI"), seat);
  ASSERT_TRUE(mount_vehicle(d, &v));
  EXPECT_EQ(d.owner->link->parent, car->get_member(pooled_string("SEAT")));
  EXPECT_TRUE(vec_near(d.owner->get_abs_position(), vector3d(0, 5.5f, 0), 1e-5f)) << "the seat is in the vehicle's frame";

  ai_component& other = body("OTHER");
  ai_component& v2 = vehicle("CART", "NOWHERE", vector3d(4, 0, 0));
  // The table exists but holds no NOWHERE record, so the lookup misses by name and not for want of
  // a table. The default seat then puts the rider at (4, 0, 0) plus one up.
  other.ensure_vehicle_link();  // offsets table made by a record of another name
  other.vehicle_link->store(packed_name("ELSEWHERE"), seat);
  ASSERT_TRUE(mount_vehicle(other, &v2));
  EXPECT_FALSE(other.mount_offset.valid);
  EXPECT_TRUE(vec_near(other.owner->get_abs_position(), vector3d(4, 1, 0), 1e-5f));
  EXPECT_EQ(other.vehicle_link->offsets->offsets.count(packed_name("NOWHERE")), 1u) << "a miss stores the default";
}

// The attach pose lives only inside mount_vehicle: it is started on channel 12, used to seat the
// driver and killed before the call returns, so the slot must be empty here. While it is killed
// the idle's 0x800 bit is lifted, and the last check catches a mount that forgets to restore it.
TEST_F(VehicleLink, the_attach_pose_is_taken_and_dropped_within_the_mount) {
  ai_component& v = vehicle("CAR", "", vector3d(0, 0, 0));
  clips(v.owner, {"VEHICLE_IDLE", "VEHICLE_ATTACH"});
  ai_component& d = body("RIDER");
  ASSERT_TRUE(mount_vehicle(d, &v));
  EXPECT_EQ(slot(v.owner, 12), "");
  ASSERT_NE(v.owner->get_anim(1), nullptr);
  EXPECT_NE(v.owner->get_anim(1)->flags & 0x800u, 0u) << "the idle's tween bit is put back";
}

// A refusal must leave both sides as they were: the vehicle keeps the driver it had, if any, and a
// free rider keeps its collisions and stays without a parent.
TEST_F(VehicleLink, mounting_is_refused_without_the_enabling_goal_with_a_driver_seated_or_when_already_riding) {
  struct row {
    const char* what;
    const char* goal;  // the vehicle's goal label and keys
    bool seated;       // somebody already drives it
    bool riding;       // the driver already rides another vehicle
    bool null_vehicle;
  } rows[] = {
      {"no VEHICLE goal", "idle:", false, false, false},
      {"priority_mod 0", "vehicle: priority_mod 0", false, false, false},
      {"a driver seated", "vehicle:", true, false, false},
      {"the driver rides already", "vehicle:", false, true, false},
      {"no vehicle", "vehicle:", false, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    entities.clear();
    ai_component& v = body("CAR", vector3d(5, 0, 0));
    read(v, std::string("goals: ") + r.goal + " chunkend chunkend");
    // With the link present, the first two rows can fail only on the goal and not on a missing
    // link.
    v.ensure_vehicle_link();
    ai_component& d = body("RIDER");
    if (r.seated) {
      ASSERT_TRUE(mount_vehicle(body("FIRST"), &v));
    }
    // Taken after FIRST is seated, so in that row the comparison expects FIRST and in the others
    // null.
    ai_component* before = v.vehicle_link->driver;
    if (r.riding) {
      ai_component& other = vehicle("BIKE", "", vector3d(-5, 0, 0));
      ASSERT_TRUE(mount_vehicle(d, &other));
    }
    EXPECT_FALSE(mount_vehicle(d, r.null_vehicle ? nullptr : &v));
    EXPECT_EQ(v.vehicle_link->driver, before);
    // A rider already on BIKE has lost its collisions and has a parent through that ride, so these
    // checks would not fit that row.
    if (!r.riding) {
      EXPECT_TRUE(collides(d.owner));
      EXPECT_EQ(d.owner->link->parent, nullptr);
    }
  }
}

// Two different guards are met here. The grapple makes a body link without any vehicle link, which
// the ancestor check finds; the ride is found by walking up the vehicles from the cart to the
// ogre.
TEST_F(VehicleLink, a_vehicle_that_hangs_in_the_drivers_hand_or_rides_it_cannot_be_mounted) {
  ai_component& d = vehicle("OGRE", "", vector3d(0, 0, 0));
  give_goal(d, "grapple:");
  ai_component& v = vehicle("CART", "", vector3d(3, 0, 0));
  give_goal(v, "grapple:");
  v.ensure_grapple_link();
  ASSERT_TRUE(grapple_attach(d, &v, true));
  EXPECT_FALSE(mount_vehicle(d, &v)) << "its body hangs from the driver's";
  // The grapple has to be undone first, so that the second refusal comes from the ride alone.
  grapple_release(d, true, true);
  ASSERT_TRUE(mount_vehicle(v, &d));
  EXPECT_FALSE(mount_vehicle(d, &v)) << "it rides the driver";
  EXPECT_EQ(v.vehicle_link->driver, nullptr);
}

TEST_F(VehicleLink, orders_to_the_driver_reach_the_vehicle_and_its_own_locomotion_stays_still) {
  ai_component& v = vehicle("CAR", "", vector3d(0, 0, 0));
  ai_component& d = body("RIDER");
  ASSERT_TRUE(mount_vehicle(d, &v));
  // Clears whatever the mount itself may have recorded, so that the single order counted below is
  // the goto.
  loco_of(v).orders.clear();
  loco_of(d).orders.clear();
  d.goto_point(vector3d(20, 0, 3), 1.5f, true, false, false);
  ASSERT_EQ(loco_of(v).orders.size(), 1u);
  // The tolerance of zero demands that the point is passed on unchanged, without adding the seat
  // offset.
  EXPECT_TRUE(vec_near(loco_of(v).orders[0].point, vector3d(20, 0, 3), 0.0f));
  EXPECT_TRUE(loco_of(d).orders.empty());
}

// The horse cannot keep its rider while it becomes a driver, because the rider's seat and idle
// channel were chosen for a plain ride. A nested ride is built from the outside in: the vehicle
// mounts first, then its driver.
TEST_F(VehicleLink, a_ridden_ai_that_mounts_makes_its_own_driver_dismount) {
  ai_component& car = vehicle("CAR", "", vector3d(0, 0, 0));
  ai_component& horse = vehicle("HORSE", "", vector3d(5, 0, 0));
  ai_component& d = body("RIDER");
  ASSERT_TRUE(mount_vehicle(d, &horse));
  ASSERT_TRUE(mount_vehicle(horse, &car));
  EXPECT_EQ(d.vehicle_link->vehicle, nullptr);
  EXPECT_EQ(horse.vehicle_link->driver, nullptr);
  EXPECT_EQ(car.vehicle_link->driver, &horse);
}

TEST_F(VehicleLink, dismounting_restores_the_driver_and_lets_a_flying_vehicle_move_itself_again) {
  // Walking is the control row: its gravity must survive the dismount, while the two flying kinds
  // must lose theirs.
  struct row {
    int kind;
    bool gravity_after;
  } rows[] = {{locomotion::WALK, true}, {locomotion::HELICOPTER, false}, {locomotion::WINGED, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    entities.clear();
    ai_component& v = vehicle("CAR", "", vector3d(0, 3, 0));
    clips(v.owner, {"VEHICLE_IDLE"});
    v.loco->kind = r.kind;
    // The dismount also has to end a cruise of the vehicle, which is checked after it.
    v.loco->start_cruise(false);
    ai_component& d = body("RIDER", vector3d(8, 0, 0));
    clips(d.owner, {"VEHICLE_IDLE"});
    ASSERT_TRUE(mount_vehicle(d, &v));
    // With the default seat this is one unit above the car, (0, 4, 0), and not the (8, 0, 0) where
    // the rider started; the dismount must not send it back.
    const vector3d seated = d.owner->get_abs_position();
    dismount_vehicle(d);
    EXPECT_EQ(d.vehicle_link->vehicle, nullptr);
    EXPECT_EQ(v.vehicle_link->driver, nullptr);
    EXPECT_EQ(d.owner->link->parent, nullptr);
    EXPECT_TRUE(vec_near(d.owner->get_abs_position(), seated, 1e-5f)) << "off where it sat";
    EXPECT_TRUE(collides(d.owner));
    EXPECT_NE(physics(d.owner).flags & physical_interface::ENABLED, 0u);
    EXPECT_EQ(slot(d.owner, 1), "");
    EXPECT_EQ(slot(v.owner, 1), "");
    EXPECT_EQ((physics(v.owner).flags & physical_interface::GRAVITY) != 0, r.gravity_after);
    EXPECT_FALSE(v.loco->is_cruising());
    dismount_vehicle(d);  // nothing to leave
    EXPECT_EQ(d.vehicle_link->vehicle, nullptr);
  }
}

// The vehicle vanishes together with the member the driver is parented to, so the seat has to be
// worked out from the vehicle's own po: (2, 6, 0) plus 0.5 up gives (2, 6.5, 0).
TEST_F(VehicleLink, a_vehicle_that_goes_mid_ride_puts_its_driver_off_on_its_seat) {
  conglomerate* heli = make_conglomerate("HELI", {"SEAT"});
  place(heli->get_member(pooled_string("SEAT")), vector3d(0, 1, 0));
  ai_component& v = vehicle(heli, "", vector3d(2, 6, 0));
  ai_component& d = body("PILOT");
  vehicle_offset seat;
  seat.node = pooled_string("SEAT");
  seat.position = vector3d(0, 0.5f, 0);
  d.ensure_vehicle_link().store(packed_name(""), seat);
  ASSERT_TRUE(mount_vehicle(d, &v));
  remove(heli);
  EXPECT_EQ(d.vehicle_link->vehicle, nullptr);
  EXPECT_EQ(d.owner->link->parent, nullptr);
  EXPECT_TRUE(vec_near(d.owner->get_abs_position(), vector3d(2, 6.5f, 0), 1e-5f));
  EXPECT_TRUE(collides(d.owner));
  loco_of(d).orders.clear();
  d.goto_point(vector3d(9, 0, 9), 1.0f, false, false, false);
  EXPECT_EQ(loco_of(d).orders.size(), 1u) << "its orders are its own again";
}

// The mirror case: the going rider's body is left alone, but the vehicle still gets its full
// release, with the driver link cleared, the idle stopped and, for a helicopter, gravity off.
TEST_F(VehicleLink, a_driver_that_goes_mid_ride_leaves_the_vehicle_free) {
  ai_component& v = vehicle("CAR", "", vector3d(0, 0, 0));
  clips(v.owner, {"VEHICLE_IDLE"});
  v.loco->kind = locomotion::HELICOPTER;
  entity* rider = make_entity("RIDER");
  ASSERT_TRUE(mount_vehicle(body(rider), &v));
  remove(rider);
  EXPECT_EQ(v.vehicle_link->driver, nullptr);
  EXPECT_EQ(slot(v.owner, 1), "");
  EXPECT_EQ(physics(v.owner).flags & physical_interface::GRAVITY, 0u);
}

TEST_F(VehicleLink, the_remount_service_seats_a_driver_moved_from_outside_again) {
  ai_component& v = vehicle("CAR", "", vector3d(0, 0, 0));
  ai_component& d = body("RIDER");
  ASSERT_TRUE(mount_vehicle(d, &v));
  place(v.owner, vector3d(7, 0, 0));
  // The vehicle is moved first, since the driver's body is parented to it and would be carried
  // along if it were placed before.
  place(d.owner, vector3d(0, 0, 0));  // a scene animation put its body elsewhere
  get_ai_services().remount_vehicle(d.owner);
  EXPECT_EQ(d.vehicle_link->vehicle, &v);
  // Seated from the car's new place: (7, 0, 0) plus the default seat one unit up.
  EXPECT_TRUE(vec_near(d.owner->get_abs_position(), vector3d(7, 1, 0), 1e-5f));
  get_ai_services().remount_vehicle(v.owner);  // no vehicle of its own: left alone
  EXPECT_EQ(v.vehicle_link->driver, &d);
}

TEST_F(VehicleLink, the_mount_key_of_an_ai_file_seats_the_ai) {
  entity* car = make_entity("CART");
  vehicle(car, "CART", vector3d(0, 0, 4));
  ai_component& d = body("RIDER");
  // The offset chunk stands before the mount key because the seat is looked up at the moment of
  // mounting. The key also finds CART by its lower case name, and the seat of 3 up over (0, 0, 4)
  // gives (0, 3, 4).
  read(d, "vehicle: offset: CART pos 0 3 0 chunkend mount cart chunkend");
  EXPECT_EQ(d.vehicle_link->vehicle, &ai_of(car));
  EXPECT_TRUE(vec_near(d.owner->get_abs_position(), vector3d(0, 3, 4), 1e-5f));
}

}  // namespace
}  // namespace zv
