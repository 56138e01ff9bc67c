// Regions from scripts: the sector and the plane test, forcing, door portals, and the waits on where
// an entity is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/entity/tests/entity_script_world.h"
#include "world/level_space.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;

// Drives the script functions of an entity that read, force or wait on its region, plus the two
// that open and close a door's portal. A test places entities with make(), which also files them
// under a region, then pushes the entity's handle and the arguments through call() and reads the
// result word or the entity's own state. Waits go through frames_until_done(), where 0 means the
// first call finished and -1 that the wait was still pending after the last frame. Misuse is
// checked by the text of the fatal report. Entities moved in mid-test are refiled with
// compute_sector() before the next call.
class EntityRegions : public testing_support::entity_script_test {
protected:
  // Reads the primary entry of the region set and not get_region(), because under
  // force_current_region() the latter is null while the set still holds its regions. An entity
  // with an empty set answers "(none)".
  std::string region_of(entity* e) const {
    level_region_entry* r = e->get_primary_region();
    return r != nullptr ? r->get_region()->get_name().c_str() : "(none)";
  }
};

// A door's portal that counts the changes it is given.
class counting_portal : public level_portal {
public:
  // The geometry is a fixed stub; the door functions are judged by closed and changes alone.
  vector3d get_center() const override { return vector3d(0, 1, 0); }
  float get_radius() const override { return 1.0f; }
  float get_thickness() const override { return 0.1f; }
  vector3d get_normal() const override { return vector3d(1, 0, 0); }
  bool is_closed() const override { return closed; }
  // Counts every call, even one that sets the state the portal already has, so a caller that skips
  // needless changes shows up as a count that stays put.
  void set_closed(bool on) override {
    closed = on;
    ++changes;
  }
  bool touches_sphere(const vector3d&, float) const override { return false; }
  int get_triangle_count() const override { return 0; }
  bool segment_face_test(int, const vector3d&, const vector3d&, vector3d&) const override { return false; }

  bool closed = false;
  int changes = 0;
};

TEST_F(EntityRegions, in_sector_answers_zero_beyond_the_plane_and_a_right_angle_on_it_or_before) {
  // The probe stands 1 unit along the normal (0, 1, 0) from the point (-2, 0, 0). With d = 0.5 it
  // is beyond the plane and gets 0; with d = 1 it is exactly on it and with d = 2 before it, and
  // both get the right angle.
  entity* e = make("PROBE", vector3d(-2, 1, 0));
  struct row {
    float d;
    float result;
  } rows[] = {{0.5f, 0.0f}, {1.0f, 1.5707964f}, {2.0f, 1.5707964f}};
  for (const row& r : rows) {
    ASSERT_TRUE(call("in_sector(vector3d,vector3d,num)", call_words() << e << vector3d(-2, 0, 0) << vector3d(0, 1, 0) << r.d));
    EXPECT_EQ(result_num(), r.result) << r.d;
  }
}

TEST_F(EntityRegions, a_proximity_wait_ends_only_strictly_inside_its_distance) {
  entity* e = make("WALKER", vector3d(-2, 1, 0));
  entity* other = make("OTHER", vector3d(-2, 1, 3));
  auto& roof = text("ROOF");
  auto& lobby = text("LOBBY");
  // Nothing moves here, so a wait ends on its first call or not at all. The walker is 3 units from
  // (-2, 1, 3): radius 3 does not end the wait, 3.5 does. The height limits are strict too: at y =
  // 1 a minimum of 0.5 passes and a minimum of 1 does not. With two points either one is enough:
  // radius 0 fails at the first, but 1 unit is inside 1.5 at the second.
  struct row {
    const char* what;
    const char* signature;
    call_words args;
    bool done;
  } rows[] = {
      {"exactly at the distance", "wait_prox(vector3d,num)", call_words() << vector3d(-2, 1, 3) << 3.0f, false},
      {"one unit closer", "wait_prox(vector3d,num)", call_words() << vector3d(-2, 1, 2) << 3.0f, true},
      {"a radius of 0 at the point itself", "wait_prox(vector3d,num)", call_words() << vector3d(-2, 1, 0) << 0.0f,
       false},
      {"another entity at the distance", "wait_prox(entity,num)", call_words() << other << 3.0f, false},
      {"another entity inside it", "wait_prox(entity,num)", call_words() << other << 3.5f, true},
      {"near the second point", "wait_prox(vector3d,num,vector3d,num)",
       call_words() << vector3d(-2, 1, 0) << 0.0f << vector3d(-2, 1, 1) << 1.5f, true},
      {"near neither", "wait_prox(vector3d,num,vector3d,num)",
       call_words() << vector3d(9, 1, 0) << 1.0f << vector3d(-2, 1, 1) << 1.0f, false},
      {"near and above", "wait_prox_minY(vector3d,num,num)", call_words() << vector3d(-2, 1, 0) << 1.0f << 0.5f, true},
      {"near, not above", "wait_prox_minY(vector3d,num,num)", call_words() << vector3d(-2, 1, 0) << 1.0f << 1.0f, false},
      {"near and below", "wait_prox_maxY(vector3d,num,num)", call_words() << vector3d(-2, 1, 0) << 1.0f << 1.5f, true},
      {"near, not below", "wait_prox_maxY(vector3d,num,num)", call_words() << vector3d(-2, 1, 0) << 1.0f << 1.0f, false},
      {"near, in the region", "wait_prox_sector(vector3d,num,str)", call_words() << vector3d(-2, 1, 0) << 1.0f << lobby,
       true},
      {"near, in another region", "wait_prox_sector(vector3d,num,str)",
       call_words() << vector3d(-2, 1, 0) << 1.0f << roof, false},
  };
  for (const row& r : rows) {
    // The entity's handle has to be the first word of a member call, so the row's arguments are
    // appended behind it.
    call_words in = call_words() << e;
    in.words.insert(in.words.end(), r.args.words.begin(), r.args.words.end());
    EXPECT_EQ(frames_until_done(r.signature, in, 0.1f, 3), r.done ? 0 : -1) << r.what;
  }
}

TEST_F(EntityRegions, a_sector_wait_matches_the_region_name_exactly_and_ends_when_the_entity_gets_there) {
  entity* e = make("CLIMBER", vector3d(2, 1, 0));
  // The climber is in ROOF. "Roof" differs only in case and counts as another name: waiting for it
  // never ends, and waiting to be out of it ends at once.
  struct row {
    const char* signature;
    const char* name;
    bool done;
  } rows[] = {
      {"wait_for_sector(str)", "ROOF", true},          {"wait_for_sector(str)", "Roof", false},
      {"wait_for_not_sector(str)", "ROOF", false},     {"wait_for_not_sector(str)", "LOBBY", true},
      {"wait_for_not_sector(str)", "Roof", true},
  };
  for (const row& r : rows) {
    EXPECT_EQ(frames_until_done(r.signature, call_words() << e << text(r.name), 0.1f, 3), r.done ? 0 : -1)
        << r.signature << " " << r.name;
  }
  // Waiting in the lobby for the roof: done in the frame after the entity got there.
  e->set_rel_position(vector3d(-2, 1, 0));
  // Files the entity under LOBBY after the move; the wait compares the region it is filed under.
  e->compute_sector(world->level_space, false);
  // call() and repeat() leave the frame time alone, unlike frames_until_done(), so it is set by
  // hand.
  w.exe->frame_dt = 0.1f;
  ASSERT_FALSE(call("entity", "wait_for_sector(str)", call_words() << e << text("ROOF")));
  // Runs on the argument words that call() left on the stack, so no other call may come between
  // the two.
  ASSERT_FALSE(repeat("entity", "wait_for_sector(str)"));
  e->set_rel_position(vector3d(2, 1, 0));
  // The move and the refiling happen while the wait is pending, and the next repeat() sees the new
  // region.
  e->compute_sector(world->level_space, false);
  EXPECT_TRUE(repeat("entity", "wait_for_sector(str)"));
}

TEST_F(EntityRegions, a_wait_on_the_region_of_an_entity_in_no_region_ends_the_program) {
  entity* e = make("LOST", vector3d(-2, -1, 0));  // below the floor, in solid space
  ASSERT_EQ(e->get_region(), nullptr);
  // Even wait_for_not_sector is fatal, though an entity in no region is plainly not in ROOF. In
  // the last row the entity stands on the point itself, so the distance of 0 is inside 5 and only
  // the missing region can stop the wait.
  struct row {
    const char* signature;
    call_words args;
  } rows[] = {{"wait_for_sector(str)", call_words() << text("ROOF")},
              {"wait_for_not_sector(str)", call_words() << text("ROOF")},
              {"wait_prox_sector(vector3d,num,str)", call_words() << vector3d(-2, -1, 0) << 5.0f << text("ROOF")}};
  for (const row& r : rows) {
    call_words in = call_words() << e;
    in.words.insert(in.words.end(), r.args.words.begin(), r.args.words.end());
    EXPECT_THAT(fatal_of([&] { call(r.signature, in); }), HasSubstr("LOST is out of the world.")) << r.signature;
  }
}

TEST_F(EntityRegions, get_sector_name_answers_the_region_or_the_kept_none) {
  entity* e = make("NAMED", vector3d(2, 1, 0));
  ASSERT_TRUE(call("get_sector_name()", call_words() << e));
  // The result is a string handle, so the text is fetched through script_string::find() before it
  // is compared.
  EXPECT_EQ(script_string::find(result_word())->text, pooled_string("ROOF"));
  entity* lost = make("LOST", vector3d(2, -1, 0));
  // The handle is taken once, before the loop, so both passes must answer this very string and not
  // a new one with the same text.
  const uint32_t none = static_result_string(static_result::entity_none).handle();
  for (int unload = 0; unload < 2; ++unload) {
    ASSERT_TRUE(call("get_sector_name()", call_words() << lost));
    EXPECT_EQ(result_word(), none);
    EXPECT_EQ(script_string::find(none)->text, pooled_string("none")) << (unload ? "after a level's unload" : "");
    // Releases the script values as a level's unload does. The second pass then shows that the
    // "none" string outlived it, with handle and text unchanged.
    w.table.release_all_values();
  }
}

TEST_F(EntityRegions, door_portals_open_and_close_and_a_door_that_is_shut_stays_shut) {
  entity* door = make("DOOR_W", vector3d(-1, 1, 0));
  counting_portal portal;
  // make() gives a plain entity; the flag and the portal pointer are what turn it into a door for
  // these functions.
  door->flag_word2 |= F2_DOOR;
  door->get_extension().door_portal = &portal;
  ASSERT_TRUE(call("portal_close()", call_words() << door));
  EXPECT_TRUE(portal.closed);
  ASSERT_TRUE(call("portal_close()", call_words() << door));
  EXPECT_EQ(portal.changes, 1) << "the second close changes nothing";
  // The door's own flag has to follow the portal: set after closing, cleared after opening.
  EXPECT_NE(door->flag_word2 & F2_DOOR_CLOSED, 0u);
  ASSERT_TRUE(call("portal_open()", call_words() << door));
  EXPECT_FALSE(portal.closed);
  EXPECT_EQ(door->flag_word2 & F2_DOOR_CLOSED, 0u);
  // The portal is a local that dies with the test body, while the door lives until the fixture
  // deletes the world, so the pointer is cleared first.
  door->get_extension().door_portal = nullptr;

  // Without F2_DOOR both functions end the program, and the report names the entity and the
  // function called.
  entity* crate = make("CRATE_1");
  EXPECT_THAT(fatal_of([&] { call("portal_open()", call_words() << crate); }),
              HasSubstr("$CRATE_1.portal_open(): this entity is not a DOOR"));
  EXPECT_THAT(fatal_of([&] { call("portal_close()", call_words() << crate); }),
              HasSubstr("$CRATE_1.portal_close(): this entity is not a DOOR"));
}

TEST_F(EntityRegions, forced_regions_hold_until_unforced_and_then_the_entity_is_filed_where_it_stands) {
  entity* guide = make("GUIDE", vector3d(2, 1, 0));
  entity* e = make("FOLLOWER", vector3d(-3, 1, 0));
  // The guide stands at x = 2, in ROOF, and the follower at x = -3, in LOBBY. The follower takes
  // over the guide's region without being moved.
  ASSERT_TRUE(call("force_region(entity)", call_words() << e << guide));
  EXPECT_EQ(region_of(e), "ROOF");
  EXPECT_NE(e->flag_word1 & F1_REGIONS_FORCED, 0u);
  // A normal refiling would put the follower back in LOBBY, since x = -3; the forced flag makes
  // compute_sector() leave the set alone.
  ASSERT_TRUE(call("compute_sector()", call_words() << e));
  EXPECT_EQ(region_of(e), "ROOF") << "forced";

  ASSERT_TRUE(call("unforce_regions()", call_words() << e));
  EXPECT_EQ(region_of(e), "LOBBY") << "filed again where it stands, though it has not moved";
  EXPECT_EQ(e->flag_word1 & F1_REGIONS_FORCED, 0u);

  ASSERT_TRUE(call("force_current_region()", call_words() << e));
  EXPECT_NE(e->flag_word1 & F1_REGIONS_FORCED, 0u);
  // Forcing the current regions empties get_region() but keeps the region set, which is why
  // region_of() has to read the set.
  EXPECT_EQ(e->get_region(), nullptr);
  EXPECT_EQ(region_of(e), "LOBBY") << "the set it had";

  entity* lost = make("LOST", vector3d(-3, -1, 0));
  // The entity is still forced into LOBBY here, so this also shows that a second forcing replaces
  // the first. An empty set together with the flag is a valid forced state, distinct from being
  // unforced.
  ASSERT_TRUE(call("force_region(entity)", call_words() << e << lost));
  EXPECT_TRUE(e->regions.empty());
  EXPECT_NE(e->flag_word1 & F1_REGIONS_FORCED, 0u) << "forced into no region, not left to refile";
}

}  // namespace
}  // namespace zv
