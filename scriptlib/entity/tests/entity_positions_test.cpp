// Positions, facings, parents and conglomerate members from scripts: bodies that act at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/base/random.h"
#include "entity/physics/physical_interface.h"
#include "entity/testing/conglomerate_double.h"
#include "scriptlib/entity/tests/entity_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::near_vector;
using testing_support::same_po;
using testing_support::turned;

constexpr float half_pi = 1.5707964f;

// An entity whose answers to the two kind questions are chosen by the test. It lets the script
// functions meet a conglomerate or a particle generator without building a real one.
class kind_entity : public entity {
public:
  // The flavor passed on is plain ENTITY whatever the two flags say, so the kind shows only
  // through the overrides.
  kind_entity(const char* name, bool conglomerate, bool particles)
      : entity(entity_id(name), entity_flavor::ENTITY, 0u), conglomerate_(conglomerate), particles_(particles) {}
  bool is_a_conglomerate() const override { return conglomerate_; }
  bool is_a_particle_generator() const override { return particles_; }

private:
  bool conglomerate_, particles_;
};

class EntityPositions : public testing_support::entity_script_test {};

// The parent is both turned and moved, so a function that mixed up absolute and relative values
// would give a different vector. For this plain entity the detonate position is the absolute
// position, and get_facing gives the z axis.
TEST_F(EntityPositions, reads_the_absolute_and_relative_placement_of_a_child) {
  entity* parent = make("PARENT");
  parent->set_rel_po(turned(half_pi, vector3d(10, 0, 0)));
  entity* child = make("CHILD");
  attach(child, parent);
  child->set_rel_position(vector3d(0, 1, 2));
  // Taken after the last change to the child, so the expected values describe its final placement.
  const po& abs = *child->get_abs_po();
  struct row {
    const char* signature;
    vector3d expected;
  } rows[] = {
      {"get_abs_position()", abs.get_position()}, {"get_rel_position()", vector3d(0, 1, 2)},
      {"get_detonate_position()", abs.get_position()}, {"get_facing()", abs.get_z_facing()},
      {"get_x_facing()", abs.get_x_facing()},       {"get_y_facing()", abs.get_y_facing()},
      {"get_z_facing()", abs.get_z_facing()},
  };
  for (const row& r : rows) {
    ASSERT_TRUE(call(r.signature, call_words() << child));
    EXPECT_TRUE(near_vector(result_vector(), r.expected)) << r.signature;
  }
}

// For other entities get_facing gives the z axis. The switch depends on is_a_particle_generator,
// which this entity answers with true.
TEST_F(EntityPositions, a_particle_generator_faces_along_its_y_axis) {
  auto* generator = adopt(new kind_entity("SPRAY", false, true));
  generator->set_rel_po(turned(0.3f, vector3d(1, 1, 1)));
  ASSERT_TRUE(call("get_facing()", call_words() << generator));
  EXPECT_TRUE(near_vector(result_vector(), generator->get_abs_po()->get_y_facing()));
}

// Angles are positive to the left and negative to the right, and straight behind gives +pi. A
// point directly above has no horizontal part and gives 0.
TEST_F(EntityPositions, rel_angle_is_the_horizontal_angle_of_a_point_in_the_entitys_own_axes) {
  entity* e = make("LOOKER");
  e->set_rel_po(turned(half_pi, vector3d(2, 0, 2)));  // facing +x: its left (-x) is +z
  struct row {
    vector3d local;
    float angle;
  } rows[] = {
      {{0, 0, 5}, 0.0f}, {{-1, 0, 0}, half_pi}, {{1, 0, 0}, -half_pi}, {{0, 0, -1}, 3.1415927f}, {{0, 3, 0}, 0.0f},
  };
  for (const row& r : rows) {
    // The rows give points in the entity's own axes, and this takes them to the world, which is
    // what the script call expects.
    const vector3d point = e->get_abs_po()->xform_point(r.local);
    ASSERT_TRUE(call("rel_angle(vector3d)", call_words() << e << point));
    EXPECT_NEAR(result_num(), r.angle, 1e-5f) << r.local.x << " " << r.local.y << " " << r.local.z;
  }
}

// The height is dropped and the rest normalised, so (3, -4, 0) faces (1, 0, 0). Only upward
// directions are limited: 0.9 up for 1 forward still turns, 0.95 does not. A direction with no
// horizontal part is refused too, since nothing would be left to normalise.
TEST_F(EntityPositions, set_xz_facing_turns_in_the_parents_axes_unless_the_direction_points_up) {
  const po start = turned(0.5f, vector3d(-2, 1, 3));
  struct row {
    vector3d direction;
    bool turns;
    vector3d z;  // when it turns
  } rows[] = {
      {{0, 0.95f, 1}, false, {}},
      {{0, 0.9f, 1}, true, {0, 0, 1}},
      {{3, -4, 0}, true, {1, 0, 0}},
      {{0, 0, 0}, false, {}},  // no direction: the axes stay, none becomes zero
      {{0, 0.5f, 0}, false, {}},
  };
  for (const row& r : rows) {
    entity* e = make(nullptr);
    e->set_rel_po(start);
    ASSERT_TRUE(call("set_xz_facing(vector3d)", call_words() << e << r.direction));
    SCOPED_TRACE(testing::Message() << r.direction.x << " " << r.direction.y << " " << r.direction.z);
    if (!r.turns) {
      // A refused request must leave the whole placement as it was, not just the facing.
      EXPECT_TRUE(same_po(e->rel_po, start));
      continue;
    }
    EXPECT_TRUE(near_vector(e->rel_po.get_z_facing(), r.z));
    EXPECT_TRUE(near_vector(e->rel_po.get_y_facing(), vector3d(0, 1, 0)));
    // The x axis is the cross product of y and z, in that order. Swapping them would mirror the
    // entity.
    EXPECT_TRUE(near_vector(e->rel_po.get_x_facing(), vector3d_cross(vector3d(0, 1, 0), r.z)));
    EXPECT_TRUE(near_vector(e->rel_po.get_position(), start.get_position()));
    // A turn also marks the entity as waiting to be refiled, so a change that writes the axes
    // directly must not lose this flag.
    EXPECT_NE(e->flag_word2 & F2_REFILE_PENDING, 0u);
  }
}

// Both vectors are normalised, and x is the cross product of up and forward. For forward (2, 0, 0)
// and up (0, 3, 0) that is (0, 0, -1). If either forward is zero or up runs along it, the cross
// product is zero and the placement has to stay unchanged.
TEST_F(EntityPositions, set_facing_takes_forward_and_up_as_given_and_keeps_a_degenerate_request_out) {
  const po start = turned(0.5f, vector3d(1, 1, 1));
  const float r2 = std::sqrt(0.5f);
  struct row {
    vector3d forward, up;
    bool turns;
    vector3d x, y, z;
  } rows[] = {
      {{2, 0, 0}, {0, 3, 0}, true, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      // y is not made orthogonal to z
      {{0, 0, 1}, {0, 1, 1}, true, {1, 0, 0}, {0, r2, r2}, {0, 0, 1}},
      {{0, 0, 0}, {0, 1, 0}, false, {}, {}, {}},
      {{0, 1, 0}, {0, 2, 0}, false, {}, {}, {}},  // up along forward: no x axis
  };
  for (const row& r : rows) {
    entity* e = make(nullptr);
    e->set_rel_po(start);
    ASSERT_TRUE(call("set_facing(vector3d,vector3d)", call_words() << e << r.forward << r.up));
    if (!r.turns) {
      EXPECT_TRUE(same_po(e->rel_po, start)) << r.forward.y;
      continue;
    }
    EXPECT_TRUE(near_vector(e->rel_po.get_x_facing(), r.x));
    EXPECT_TRUE(near_vector(e->rel_po.get_y_facing(), r.y));
    EXPECT_TRUE(near_vector(e->rel_po.get_z_facing(), r.z));
    EXPECT_TRUE(near_vector(e->rel_po.get_position(), vector3d(1, 1, 1)));
  }
}

// The parent is turned by 0.7, so a facing written straight into the relative axes would come out
// wrong in the world. set_abs_xz_facing and look_at take a point to face, while set_po_facing
// takes a direction.
TEST_F(EntityPositions, the_world_facings_of_a_child_are_kept_in_the_world) {
  entity* parent = make("PARENT");
  parent->set_rel_po(turned(0.7f, vector3d(-4, 0, 0)));
  entity* child = make("CHILD");
  attach(child, parent);
  child->set_rel_position(vector3d(1, 1, 1));
  const vector3d at = child->get_abs_position();

  // The point is 7 up and 3 back from the child. The height is ignored, which leaves (0, 0, -1).
  ASSERT_TRUE(call("set_abs_xz_facing(vector3d)", call_words() << child << (at + vector3d(0, 7, -3))));
  EXPECT_TRUE(near_vector(child->get_abs_po()->get_z_facing(), vector3d(0, 0, -1)));
  EXPECT_TRUE(near_vector(child->get_abs_position(), at));
  const po kept = child->rel_po;
  ASSERT_TRUE(call("set_abs_xz_facing(vector3d)", call_words() << child << (at + vector3d(0, 7, 0))));
  EXPECT_TRUE(same_po(child->rel_po, kept)) << "a point straight above gives no direction";

  ASSERT_TRUE(call("set_po_facing(vector3d)", call_words() << child << vector3d(3, 0, 4)));
  // The direction (3, 0, 4) has length 5, so it is normalised to (0.6, 0, 0.8).
  EXPECT_TRUE(near_vector(child->get_abs_po()->get_z_facing(), vector3d(0.6f, 0, 0.8f)));
  EXPECT_TRUE(near_vector(child->get_abs_po()->get_y_facing(), vector3d(0, 1, 0)));
  EXPECT_TRUE(near_vector(child->get_abs_position(), at));

  ASSERT_TRUE(call("look_at(vector3d)", call_words() << child << (at + vector3d(5, 0, 0))));
  EXPECT_TRUE(near_vector(child->get_abs_po()->get_z_facing(), vector3d(1, 0, 0)));
}

// snap_to stores the target's absolute placement as the child's relative one, so under a parent
// the child ends at target * parent and not on the target. abs_snap_to allows for the parent and
// lands exactly.
TEST_F(EntityPositions, snap_to_copies_into_the_relative_po_and_abs_snap_to_places_exactly) {
  entity* target = make("TARGET");
  target->set_rel_po(turned(0.4f, vector3d(-3, 2, 1)));
  entity* parent = make("PARENT");
  parent->set_rel_po(turned(-1.1f, vector3d(5, 0, 5)));
  entity* child = make("CHILD");
  attach(child, parent);

  ASSERT_TRUE(call("snap_to(entity)", call_words() << child << target));
  EXPECT_TRUE(same_po(child->rel_po, *target->get_abs_po()));
  EXPECT_TRUE(same_po(*child->get_abs_po(), *target->get_abs_po() * *parent->get_abs_po()));

  ASSERT_TRUE(call("abs_snap_to(entity)", call_words() << child << target));
  EXPECT_TRUE(same_po(*child->get_abs_po(), *target->get_abs_po()));
  // The region must follow the new place, so it is looked up after the second snap.
  EXPECT_EQ(child->get_primary_region()->get_region()->get_name(), pooled_string("LOBBY")) << "refiled where it is";
}

// The relative position (2, 1, 0) is kept, so under a parent at x = -5 the entity jumps to x = -3.
// Unlinking brings it back to where it began.
TEST_F(EntityPositions, set_parent_keeps_the_relative_po_and_null_unlinks) {
  entity* parent = make("PARENT", vector3d(-5, 0, 0));
  struct row {
    const char* signature;
    bool refiles;
  } rows[] = {{"set_parent(entity)", true}, {"set_parent_rel(entity)", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    entity* e = make(nullptr, vector3d(2, 1, 0));
    ASSERT_TRUE(call(r.signature, call_words() << e << parent));
    EXPECT_EQ(e->link->parent, parent);
    EXPECT_TRUE(near_vector(e->get_abs_position(), vector3d(-3, 1, 0)));
    // The jump crosses from ROOF to LOBBY. set_parent files the entity in its new region, but
    // set_parent_rel leaves it in the old one, so callers of that form must not rely on the region
    // afterwards.
    EXPECT_EQ(e->get_primary_region()->get_region()->get_name(), pooled_string(r.refiles ? "LOBBY" : "ROOF"));
    ASSERT_TRUE(call(r.signature, call_words() << e << static_cast<entity*>(nullptr)));
    EXPECT_EQ(e->link->parent, nullptr);
    EXPECT_TRUE(near_vector(e->get_abs_position(), vector3d(2, 1, 0)));
  }
}

TEST_F(EntityPositions, velocities_are_read_and_set_in_the_entitys_own_axes) {
  entity* e = make("MOVER");
  e->set_rel_po(turned(half_pi, vector3d(0, 1, 0)));
  // Without a physical interface the call still completes, and the velocity is simply not stored.
  ASSERT_TRUE(call("set_velocity(vector3d)", call_words() << e << vector3d(0, 0, 2)));  // no body: nothing
  e->physical.adopt(new physical_interface(e));
  ASSERT_TRUE(call("set_velocity(vector3d)", call_words() << e << vector3d(0, 0, 2)));
  // The given (0, 0, 2) is in the entity's own axes, while the body holds its velocity in world
  // axes, hence 2 along the entity's world z.
  const vector3d along_z = e->get_abs_po()->get_z_facing() * 2.0f;
  EXPECT_TRUE(near_vector(e->physical->velocity, along_z));
  // Guards the test itself: if the entity's z still matched the world's, ignoring the turn would
  // go unnoticed.
  EXPECT_GT(std::fabs(along_z.x), 1.9f) << "a turned entity's own z";

  entity* viewer = make("VIEWER");
  viewer->set_rel_po(turned(-0.6f, vector3d(0, 0, 0)));
  ASSERT_TRUE(call("get_rel_velocity(entity)", call_words() << e << viewer));
  EXPECT_TRUE(near_vector(result_vector(), viewer->get_abs_po()->xform_vector(along_z)));
}

// The test predicts the random point by making the same draws as the script call, so it depends on
// their order: first the stretch factor, then x, y and z. Changing the number or order of draws in
// get_hidey_pos breaks it.
TEST_F(EntityPositions, get_hidey_pos_draws_a_point_about_the_centre_and_stops_it_at_the_floor) {
  entity* e = make("HIDER");
  struct row {
    vector3d centre;
    float radius;
  } rows[] = {{{-20, 5, 0}, 10}, {{-20, 0.05f, 0}, 10}};
  int through_floor = 0;
  for (const row& r : rows) {
    // A seed whose y draw goes down.
    uint32_t seed = 1;
    float k, u[3];
    for (;; ++seed) {
      zv_srand(seed);
      k = 1.0f + zv_rand_unit();
      for (float& v : u) v = zv_rand_unit();
      // A y draw below 0.1 gives a factor under -0.8. With radius 10 the drop is then between 0.08
      // and 0.2, which is below the floor from a centre at 0.05 and well above it from 5.
      if (u[1] < 0.1f) break;
    }
    // The spread is the radius times k, which lies between 1 and 2. It is full in x and z but only
    // a hundredth in y, and the z offset has its sign flipped.
    const vector3d point(r.centre.x + (2 * u[0] - 1) * r.radius * 1.0f * k,
                         r.centre.y + (2 * u[1] - 1) * r.radius * 0.01f * k,
                         r.centre.z + (2 * u[2] - 1) * r.radius * -1.0f * k);
    // The search has used up draws, so the generator is seeded again to let the script call see
    // the same sequence.
    zv_srand(seed);
    ASSERT_TRUE(call("get_hidey_pos(vector3d,num)", call_words() << e << r.centre << r.radius));
    const vector3d got = result_vector();
    if (point.y > 0.0f) {
      EXPECT_TRUE(near_vector(got, point, 1e-3f));
      continue;
    }
    // Through the floor: the hit point, one unit up along the floor's normal.
    ++through_floor;
    EXPECT_NEAR(got.y, 1.0f, 1e-3f);
    // The fraction of the way from the centre to the drawn point at which the height reaches 0.
    // From 0.05 down to -0.05 it would be 0.5, so x and z stop half way.
    const float t = r.centre.y / (r.centre.y - point.y);
    EXPECT_TRUE(near_vector(vector3d(got.x, 0, got.z), vector3d(r.centre.x + t * (point.x - r.centre.x), 0,
                                                                r.centre.z + t * (point.z - r.centre.z)),
                            1e-3f));
  }
  // Makes sure that exactly one row took the floor branch, so neither case can be skipped
  // unnoticed.
  EXPECT_EQ(through_floor, 1);
}

// Members are found by the name they were added under, such as ARM, not by the entity's own name
// ARM_1. Indices follow the order of adding, so HEAD is 0 and LEG is 2.
TEST_F(EntityPositions, reaches_conglomerate_members_by_name_and_by_index) {
  testing_support::conglomerate_double members;
  auto* body = adopt(new kind_entity("BODY", true, false));
  entity* head = make("HEAD_1");
  entity* arm = make("ARM_1");
  entity* leg = make("LEG_1");
  members.add(body, "HEAD", head);
  members.add(body, "ARM", arm);
  members.add(body, "LEG", leg);
  entity* plain = make("PLAIN");
  // Indices are truncated toward zero before the range check: 2.9 gives LEG and -0.5 gives HEAD,
  // while 3 and -1 are out of range. Errors from the numeric get_member name it get_nth_member().
  struct row {
    entity* on;
    const char* signature;
    call_words args;
    entity* member;
    const char* error;
  } rows[] = {
      {body, "get_member(str)", call_words() << text("ARM"), arm, nullptr},
      {body, "get_member(str)", call_words() << text("TAIL"), nullptr, "conglomerate BODY does not have a member TAIL"},
      {body, "get_member(num)", call_words() << 2.9f, leg, nullptr},
      {body, "get_member(num)", call_words() << -0.5f, head, nullptr},
      {body, "get_member(num)", call_words() << 3.0f, nullptr, "get_nth_member(): index out of range"},
      {body, "get_member(num)", call_words() << -1.0f, nullptr, "get_nth_member(): index out of range"},
      {plain, "get_member(str)", call_words() << text("ARM"), nullptr,
       "get_member('ARM'): bad entity flavor; this function only works on conglomerates"},
      {plain, "get_member(num)", call_words() << 0.0f, nullptr,
       "get_nth_member(): bad entity flavor; this function only works on conglomerates"},
      {plain, "get_num_members()", call_words(), nullptr,
       "get_num_members(): bad entity flavor; this function only works on conglomerates"},
  };
  for (const row& r : rows) {
    // The member's name is read only when the row expects no error. Rows with an error have no
    // member to read it from.
    SCOPED_TRACE(r.error != nullptr ? r.error : r.member->id.get_name().c_str());
    call_words in = call_words() << r.on;
    in.words.insert(in.words.end(), r.args.words.begin(), r.args.words.end());
    // Collects the text of a fatal error raised by the call. An empty report means that none was
    // raised.
    const std::string report = fatal_of([&] { ASSERT_TRUE(call(r.signature, in)); });
    if (r.error != nullptr) {
      EXPECT_THAT(report, HasSubstr(std::string("__auto: ")));
      EXPECT_THAT(report, HasSubstr(r.error));
      // After a fatal error no result is looked at, so only the successful rows reach the
      // comparison below.
      continue;
    }
    EXPECT_EQ(report, "");
    EXPECT_EQ(result_entity(), r.member);
  }
  ASSERT_TRUE(call("get_num_members()", call_words() << body));
  EXPECT_EQ(result_num(), 3.0f);
}

}  // namespace
}  // namespace zv
