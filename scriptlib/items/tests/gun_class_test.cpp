// The class "gun": guns named in code and data, the blaster bolt's beam, the muzzle, the target
// handed to the next shot, and the lenient conversion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "items/melee/melee_item.h"
#include "scriptlib/items/tests/item_script_world.h"
#include "visual/effects/beam.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::counted_gun;
using testing_support::near_vector;

// The world of the test whose segment queries hit nothing and are kept.
class aim_recording_world : public world_dynamics_system {
public:
  // The answer is false for every segment, and the hit point, normal and entries are left exactly
  // as the caller set them.
  bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry, uint32_t filter,
                           vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                           entity** hit_entity) override {
    // Kept in call order, so back() is the newest query.
    segments.push_back({start, end});
    return false;
  }
  std::vector<std::pair<vector3d, vector3d>> segments;
};

class GunClass : public testing_support::item_script_test {
protected:
  // The lookup is dereferenced unchecked, so the class has to be in the script table before any
  // test calls this.
  script_library_class& cls() { return *w.table.find_class(pooled_string("gun")); }
  beam* bolt_beam(const char* name) { return adopt(new beam(entity_id(name), 0u)); }
};

TEST_F(GunClass, names_find_guns_and_end_the_program_for_anything_else) {
  counted_gun* rifle = loose<counted_gun>("RIFLE");
  make("CRATE");
  EXPECT_EQ(cls().find_instance(pooled_string("NULL")), 0u);
  // A script holds a gun as its handle, so the lookup is compared with the handle and not with a
  // pointer.
  EXPECT_EQ(cls().find_instance(pooled_string("RIFLE")), rifle->script_handle());
  struct row {
    const char* name;
    const char* report;
  } rows[] = {{"NOBODY", "gun NOBODY not found\n"}, {"CRATE", "entity CRATE is not a gun\n"}};
  // A name nobody bears and a name borne by another kind of entity end in different reports, so
  // each needs its own row.
  for (const row& r : rows) {
    EXPECT_THAT(fatal_of([&] { cls().find_instance(pooled_string(r.name)); }), HasSubstr(r.report)) << r.name;
  }
  EXPECT_EQ(cls().parent_name, pooled_string("entity"));
  EXPECT_EQ(cls().value_size, 4);
}

TEST_F(GunClass, the_blaster_beam_is_the_newest_bolt_still_flying) {
  counted_gun* blaster = loose<counted_gun>("BLASTER");
  // The flag makes it a blaster, not the C++ type: the rifle below is a counted_gun too and is
  // refused.
  blaster->flags |= gun::BLASTER;
  ASSERT_TRUE(member("gun", blaster, "get_blaster_beam()"));
  EXPECT_EQ(result_word(), 0u) << "no shot yet";
  beam* first = bolt_beam("BOLT_1");
  beam* second = bolt_beam("BOLT_2");
  blaster_bolt b;
  // One local bolt serves both entries, as each push_back stores the beam it holds at that moment.
  b.shot = first;
  blaster->bolts.push_back(b);
  b.shot = second;
  blaster->bolts.push_back(b);
  ASSERT_TRUE(member("gun", blaster, "get_blaster_beam()"));
  EXPECT_EQ(result_entity(), second) << "right after the shot";
  // The second bolt hit and its beam went.
  world->remove_from_entity_lists(second);
  // Deleted only after leaving the world's lists, which would otherwise keep a dangling pointer.
  // The test takes nothing out of blaster->bolts, so the getter has to pass over the newest entry,
  // whose beam is gone, and answer the older one.
  delete second;
  ASSERT_TRUE(member("gun", blaster, "get_blaster_beam()"));
  EXPECT_EQ(result_entity(), first);

  counted_gun* rifle = loose<counted_gun>("RIFLE");
  // Emptied so that the text matched below can only come from the rifle's call.
  reports().clear();
  ASSERT_TRUE(member("gun", rifle, "get_blaster_beam()")) << "the script goes on";
  EXPECT_EQ(result_word(), 0u);
  EXPECT_THAT(reports(), HasSubstr("gun::get_blaster_beam(): RIFLE is not a blaster"));
}

TEST_F(GunClass, the_target_info_and_the_muzzle_are_the_guns) {
  entity* guard = make("GUARD", vector3d(2, 1, 0));
  entity* crate = make("CRATE");
  counted_gun* rifle = loose<counted_gun>("RIFLE");
  rifle->owner = guard;
  // The offset is added to the owner's position: (2, 1, 0) plus (0, 0.5, 1) gives (2, 1.5, 1). The
  // rifle itself lies at the origin, so its own position would give another answer.
  rifle->muzzle_offset = vector3d(0, 0.5f, 1);
  ASSERT_TRUE(member("gun", rifle, "get_muzzle_pos()"));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(2, 1.5f, 1)));

  ASSERT_TRUE(member("gun", rifle, "set_target_info(entity,vector3d,vector3d)",
                     call_words() << crate << vector3d(5, 1, 5) << vector3d(0, 1, 0)));
  EXPECT_EQ(rifle->target_entity.get(), crate);
  EXPECT_TRUE(near_vector(rifle->target_point, vector3d(5, 1, 5)));
  EXPECT_TRUE(near_vector(rifle->target_normal, vector3d(0, 1, 0)));
  EXPECT_TRUE(rifle->last_aim_hit) << "the next hit on a surface shows its ricochet";
  // The crate is still the target from the call before, so a null that was merely skipped would
  // show up here.
  ASSERT_TRUE(member("gun", rifle, "set_target_info(entity,vector3d,vector3d)",
                     call_words() << static_cast<entity*>(nullptr) << vector3d(0, 0, 9) << vector3d(0, 0, -1)));
  EXPECT_EQ(rifle->target_entity.get(), nullptr) << "null is a target too";
}

TEST_F(GunClass, a_trigger_pull_after_set_target_info_aims_from_the_muzzle_at_the_point) {
  // The world made again as one that keeps its aim queries.
  world.reset();
  // The fixture's world pointer owns the object; this one only keeps the derived type for reading
  // segments, and is valid until the world is next reset.
  auto* aiming = new aim_recording_world;
  world.reset(aiming);
  // The new world comes without the rooms of the old one, so it gets its terrain before the guard
  // and the rifle enter it.
  world->level_terrain_data = new terrain(pooled_string("rooms\\rooms.terx"));
  world->level_space = world->level_terrain_data;
  entity* guard = make("GUARD", vector3d(1, 1, 1));
  // A real gun, because counted_gun only notes its user when activated and would never send a
  // query.
  auto* rifle = new gun(entity_id("RIFLE"), 0u);
  world->add_item(rifle);
  rifle->owner = guard;
  ASSERT_TRUE(member("gun", rifle, "set_target_info(entity,vector3d,vector3d)",
                     call_words() << static_cast<entity*>(nullptr) << vector3d(1, 1, 9) << vector3d(0, 0, -1)));
  rifle->activate(*guard);
  // Has to stop the test on failure, since back() on an empty vector is undefined.
  ASSERT_FALSE(aiming->segments.empty()) << "the shot was aimed";
  const auto& [start, end] = aiming->segments.back();
  EXPECT_TRUE(near_vector(start, vector3d(1, 1, 1)));
  // From (1, 1, 1) to (1, 1, 9) is (0, 0, 8), which scales to (0, 0, 1). Only the direction is
  // checked, so the segment may end short of the point or run past it.
  const vector3d d = end - start;
  EXPECT_TRUE(near_vector(d * (1.0f / d.length()), vector3d(0, 0, 1))) << "towards the given point";
}

TEST_F(GunClass, to_gun_answers_guns_and_warns_with_null_for_a_melee_item) {
  counted_gun* rifle = loose<counted_gun>("RIFLE");
  // An item in the world's item list like the rifle, so only its kind can make the conversion
  // fail.
  melee_item* pipe = loose<melee_item>("PIPE");
  ASSERT_TRUE(call("_global_slc", "to_gun(entity)", call_words() << rifle));
  EXPECT_EQ(result_word(), rifle->script_handle());
  reports().clear();
  // The call itself succeeds and yields null, unlike to_item(), which ends the program on a
  // mismatch.
  ASSERT_TRUE(call("_global_slc", "to_gun(entity)", call_words() << pipe));
  EXPECT_EQ(result_word(), 0u);
  EXPECT_THAT(reports(), HasSubstr("to_gun(): PIPE is not a gun"));
}

}  // namespace
}  // namespace zv
