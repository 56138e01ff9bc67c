// The class "polytube": making one, its points and curve, its looks, scrolling and point
// animations, and its instances named in code and data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "entity/entity_services.h"
#include "entity/kinds/polytube.h"
#include "entity/maker/entity_maker.h"
#include "scriptlib/entity/tests/entity_script_world.h"
#include "visual/testing/material_double.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::near_vector;

class PolytubeClass : public testing_support::entity_script_test {
protected:
  // The reader table is shared by the whole process, so a copy is kept before new_polytube is put
  // in, and the destructor writes that copy back. Otherwise the changed entry would carry over
  // into tests that run later.
  PolytubeClass() : kept_(get_entity_kind_readers()) { get_entity_kind_readers().new_polytube = &new_polytube; }
  ~PolytubeClass() override { get_entity_kind_readers() = kept_; }

  // Null: without a name.
  polytube* make_tube(const char* name) {
    return adopt(new polytube(name != nullptr ? entity_id(name) : entity_id(), 0u));
  }
  // A tube with the points (i, 0, 0) for i in 0..n-1.
  polytube* tube_of(int n) {
    polytube* p = make_tube(nullptr);
    for (int i = 0; i < n; ++i) {
      // Points go in through the script call, so the tube has the same dirty curve that a script
      // would leave behind. The check is an EXPECT because an ASSERT cannot return from a function
      // with a result.
      EXPECT_TRUE(call("polytube", "add_control_pt(vector3d)", call_words() << p << vector3d(float(i), 0, 0)));
    }
    return p;
  }
  // Dereferences the lookup without a check, so the class must already be registered in the
  // world's table.
  script_library_class& cls() { return *w.table.find_class(pooled_string("polytube")); }

private:
  entity_kind_readers kept_;
};

// Checks the defaults twice over: directly on the curve's fields, and through the script getters
// that a level would use.
TEST_F(PolytubeClass, create_polytube_gives_an_empty_visible_tube_with_the_default_looks) {
  ASSERT_TRUE(call("_global_slc", "create_polytube()", call_words()));
  entity* e = result_entity();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->flavor, entity_flavor::POLYTUBE);
  auto* p = static_cast<polytube*>(e);
  EXPECT_TRUE(p->curve.control_pts.empty());
  EXPECT_TRUE(p->curve.dirty);
  EXPECT_TRUE(p->curve.end_points);
  EXPECT_EQ(p->curve.subdivisions, 5);
  EXPECT_EQ(p->curve.type, 2);
  EXPECT_TRUE(p->is_visible());
  struct row {
    const char* getter;
    float want;
  } rows[] = {{"get_num_control_pts()", 0.0f},
              {"get_tube_radius()", 0.025f},
              {"get_num_sides()", 5.0f},
              {"get_tiles_per_meter()", 1.0f},
              {"get_max_length()", -1.0f}};
  // The getters hand back script numbers, so the whole-number defaults, 0 points and 5 sides, are
  // compared as floats as well.
  for (const row& r : rows) {
    ASSERT_TRUE(call("polytube", r.getter, call_words() << p));
    EXPECT_FLOAT_EQ(result_num(), r.want) << r.getter;
  }
}

// Filed by its control points as the script gives them, after it was placed with no points at all.
TEST_F(PolytubeClass, a_made_tube_placed_before_its_points_is_filed_by_them_and_advanced) {
  ASSERT_TRUE(call("_global_slc", "create_polytube()", call_words()));
  auto* p = static_cast<polytube*>(result_entity());
  // A scrolling texture makes the tube need a frame advance. Without it, advanced_in would have
  // nothing to find in the regions' frame lists.
  ASSERT_TRUE(call("polytube", "v_animate(num)", call_words() << p << 0.5f));
  ASSERT_TRUE(call("set_rel_position(vector3d)", call_words() << p << vector3d(-5, 0, 0)));
  EXPECT_TRUE(p->regions.empty()) << "no points yet";
  // The names are sorted because the order in which regions are attached to the tube is not under
  // test.
  auto names = [&] {
    std::vector<std::string> n;
    for (level_region_entry* r : p->regions) n.push_back(r->get_region()->get_name().c_str());
    std::sort(n.begin(), n.end());
    return n;
  };
  // Looks for the region among those the tube is filed in, then for the tube in that region's
  // frame list. A region the tube is not filed in answers false.
  auto advanced_in = [&](const char* region) {
    for (level_region_entry* r : p->regions) {
      if (r->get_region()->get_name() != pooled_string(region)) continue;
      const auto& list = r->get_region()->get_frame_entities();
      return std::find(list.begin(), list.end(), p) != list.end();
    }
    return false;
  };
  // The steps act on one tube and build on each other, so their order matters. Two points at x = 0
  // and 1 stay in LOBBY, moving the second to x = 10 makes the tube reach ROOF too, and clearing
  // the points takes it out of both.
  const struct {
    const char* signature;
    call_words words;
    std::vector<std::string> regions;
  } steps[] = {
      {"add_control_pt(vector3d)", call_words() << p << vector3d(0, 0, 0), {"LOBBY"}},
      {"add_control_pt(vector3d)", call_words() << p << vector3d(1, 0, 0), {"LOBBY"}},
      {"set_control_pt(num,vector3d)", call_words() << p << 1.0f << vector3d(10, 0, 0), {"LOBBY", "ROOF"}},
      {"clear()", call_words() << p, {}},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(call("polytube", s.signature, s.words)) << s.signature;
    EXPECT_EQ(names(), s.regions) << s.signature;
    // After clear() the expected list is empty and this loop checks nothing; the comparison of
    // names above covers that step alone.
    for (const std::string& r : s.regions) EXPECT_TRUE(advanced_in(r.c_str())) << s.signature << " " << r;
  }
}

TEST_F(PolytubeClass, four_points_rebuild_lazily_as_a_b_spline_of_five_subdivisions) {
  polytube* p = tube_of(4);
  EXPECT_TRUE(p->curve.dirty);
  // The reference is a bare spline given the same points and the default settings and rebuilt by
  // hand. The test thus compares the tube with the spline's own result and needs no fixed point
  // count.
  spline expected;
  for (int i = 0; i < 4; ++i) expected.control_pts.push_back(vector3d(float(i), 0, 0));
  expected.subdivisions = 5;
  expected.type = 2;
  expected.end_points = true;
  expected.rebuild();
  // Asking for the count is what rebuilds the curve here: it was dirty before this call and is no
  // longer dirty after it.
  ASSERT_TRUE(call("polytube", "get_num_curve_pts()", call_words() << p));
  EXPECT_EQ(result_num(), static_cast<float>(expected.curve_pts.size()));
  EXPECT_GT(result_num(), 4.0f);
  EXPECT_FALSE(p->curve.dirty);
  // The last valid index is the count minus 1; a number this small passes through a float
  // unchanged.
  const int last = static_cast<int>(expected.curve_pts.size()) - 1;
  ASSERT_TRUE(call("polytube", "get_curve_pt(num)", call_words() << p << float(last)));
  EXPECT_TRUE(near_vector(result_vector(), expected.curve_pts.back()));
  // The index 2.9 becomes 2, so the answer is the third point and not the fourth.
  ASSERT_TRUE(call("polytube", "get_control_pt(num)", call_words() << p << 2.9f));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(2, 0, 0))) << "indices truncate";

  // Writing a point stores it at once but only marks the curve dirty; the curve points wait for
  // the next rebuild.
  ASSERT_TRUE(call("polytube", "set_control_pt(num,vector3d)", call_words() << p << 1.0f << vector3d(0, 5, 0)));
  EXPECT_TRUE(p->curve.dirty);
  EXPECT_TRUE(near_vector(p->curve.control_pts[1], vector3d(0, 5, 0)));
  // Clearing must drop the computed curve along with the control points, or a reader would still
  // see the old shape.
  ASSERT_TRUE(call("polytube", "clear()", call_words() << p));
  EXPECT_TRUE(p->curve.control_pts.empty());
  EXPECT_TRUE(p->curve.curve_pts.empty());
}

TEST_F(PolytubeClass, build_sets_the_segment_count_by_type_and_reports_an_unknown_type) {
  // Each row gives the two script arguments and the segment count expected for seven control
  // points. Type 3 gives 2 segments and types 0, 1 and 2 give 1. The 6.7 in the last row shows
  // that subdivisions are truncated, to 6.
  struct row {
    float subdivisions, type;
    int segments;
  } rows[] = {{5, 3, 2}, {8, 0, 1}, {4, 1, 1}, {6.7f, 2, 1}};
  for (const row& r : rows) {
    // A fresh tube for each row keeps the segment count of an earlier build from satisfying a
    // later check.
    polytube* p = tube_of(7);
    ASSERT_TRUE(call("polytube", "build(num,num)", call_words() << p << r.subdivisions << r.type));
    EXPECT_EQ(p->curve.num_segments, r.segments) << r.type;
    EXPECT_EQ(p->curve.type, static_cast<int>(r.type));
    EXPECT_EQ(p->curve.subdivisions, static_cast<int>(r.subdivisions));
    EXPECT_FALSE(p->curve.dirty) << "rebuilt at once";
  }
  polytube* p = tube_of(7);
  // The two values sit just outside the types 0 to 3 accepted above, one on each side. The report
  // shows them as whole numbers, "4" and "-1".
  for (float type : {4.0f, -1.0f}) {
    const std::string report = fatal_of([&] { call("polytube", "build(num,num)", call_words() << p << 5.0f << type); });
    EXPECT_THAT(report, HasSubstr("Unknown spline type " + std::to_string(static_cast<int>(type))));
  }
}

TEST_F(PolytubeClass, set_force_start_dirties_the_curve_only_on_a_change) {
  polytube* p = tube_of(4);
  // Adding points left the curve dirty. It has to be rebuilt first, or the check for "no change"
  // below could not tell the cases apart.
  ASSERT_TRUE(call("polytube", "rebuild()", call_words() << p));
  ASSERT_FALSE(p->curve.dirty);
  // A new tube already has end_points on, so 1 changes nothing and the curve stays as built. The 0
  // after it does flip the setting, which calls for a rebuild.
  ASSERT_TRUE(call("polytube", "set_force_start(num)", call_words() << p << 1.0f));
  EXPECT_FALSE(p->curve.dirty);
  ASSERT_TRUE(call("polytube", "set_force_start(num)", call_words() << p << 0.0f));
  EXPECT_TRUE(p->curve.dirty);
  EXPECT_FALSE(p->curve.end_points);
}

TEST_F(PolytubeClass, looks_are_stored_and_the_material_blends_translucent) {
  // Has to be in place before set_material runs, since it supplies the material and records the
  // name asked for.
  scoped_material_double materials;
  polytube* p = tube_of(2);
  ASSERT_TRUE(call("polytube", "set_tube_radius(num)", call_words() << p << 0.5f));
  // The side count is a whole number, so 7.9 is cut to 7 and not rounded to 8.
  ASSERT_TRUE(call("polytube", "set_num_sides(num)", call_words() << p << 7.9f));
  ASSERT_TRUE(call("polytube", "set_tiles_per_meter(num)", call_words() << p << 3.0f));
  ASSERT_TRUE(call("polytube", "set_max_length(num)", call_words() << p << 12.0f));
  // Stored as a flag: 2 comes back as 1 below.
  ASSERT_TRUE(call("polytube", "set_additive(num)", call_words() << p << 2.0f));
  ASSERT_TRUE(call("polytube", "set_start_v(num)", call_words() << p << 0.25f));
  EXPECT_FLOAT_EQ(p->tube_radius, 0.5f);
  EXPECT_EQ(p->num_sides, 7);
  EXPECT_FLOAT_EQ(p->tiles_per_meter, 3.0f);
  EXPECT_FLOAT_EQ(p->max_length, 12.0f);
  EXPECT_EQ(p->additive, 1);
  EXPECT_FLOAT_EQ(p->start_v, 0.25f);

  // The doubled backslash is C++ escaping; the name holds a single one, and the material double
  // must receive it unchanged.
  ASSERT_TRUE(call("polytube", "set_material(str)", call_words() << p << text("tga\\web_line")));
  ASSERT_NE(p->mat, nullptr);
  EXPECT_EQ(p->mat->get_blend_mode(), 2);
  EXPECT_TRUE(p->mat->is_translucent());
  ASSERT_FALSE(material_double::names().empty());
  EXPECT_EQ(material_double::names().back(), "tga\\web_line");
}

TEST_F(PolytubeClass, v_animate_scrolls_the_texture_against_the_speed_and_wraps_it) {
  polytube* p = tube_of(2);
  ASSERT_TRUE(call("polytube", "v_animate(num)", call_words() << p << 0.5f));
  // The speed is stored with its sign turned, so a script speed of 0.5 moves start_v downwards.
  EXPECT_FLOAT_EQ(p->v_speed, -0.5f);
  EXPECT_TRUE(p->needs_frame_advance());
  // Sixty steps of 1/60 s make one second, which takes start_v from 0 to -0.5. The tolerance
  // allows for the rounding that builds up over the steps.
  for (int frame = 0; frame < 60; ++frame) p->advance(1.0f / 60.0f);
  EXPECT_NEAR(p->start_v, -0.5f, 1e-4f);
  // Two more seconds would bring the sum to -1.5. Taking off the whole part, -1, leaves -0.5, the
  // same place in the texture, while the value stays within -1 and 1.
  for (int frame = 0; frame < 120; ++frame) p->advance(1.0f / 60.0f);
  EXPECT_GE(p->start_v, -1.0f);
  EXPECT_LE(p->start_v, 1.0f);
  EXPECT_NEAR(p->start_v, -0.5f, 1e-3f) << "-1.5 wrapped by its whole part";
}

TEST_F(PolytubeClass, point_animations_move_points_stop_them_and_put_them_back) {
  polytube* p = tube_of(3);
  // Moves point 1 by the offset (0, 2, 0) with a period of 1 second.
  ASSERT_TRUE(call("polytube", "set_pt_anim(num,vector3d,num,num)",
                   call_words() << p << 1.0f << vector3d(0, 2, 0) << 1.0f << 0.0f));
  ASSERT_TRUE(call("polytube", "set_random_pt_anim(num,num,num,num)", call_words() << p << 2.0f << 0.5f << 1.0f << 0.0f));
  // There is a record for each control point, including point 0, which has no animation yet. An
  // index into the points is therefore also an index into the records.
  ASSERT_EQ(p->point_anims.size(), 3u);
  EXPECT_EQ(p->point_anims[1].flags, point_anim::RUNNING);
  EXPECT_EQ(p->point_anims[2].flags, point_anim::RUNNING | point_anim::RANDOM);
  // Thirty steps are half a second, half of the period, so point 1 has gone half of its offset:
  // from (1, 0, 0) to (1, 1, 0).
  for (int frame = 0; frame < 30; ++frame) p->advance(1.0f / 60.0f);
  EXPECT_TRUE(near_vector(p->curve.control_pts[1], vector3d(1, 1, 0), 1e-3f));

  // A period of 0 stops the point where it stands.
  ASSERT_TRUE(call("polytube", "set_pt_anim(num,vector3d,num,num)",
                   call_words() << p << 1.0f << vector3d(0, 2, 0) << 0.0f << 0.0f));
  // Only the RUNNING bit is tested, because the call is not required to clear the other flags.
  EXPECT_EQ(p->point_anims[1].flags & point_anim::RUNNING, 0);
  EXPECT_TRUE(near_vector(p->curve.control_pts[1], vector3d(1, 1, 0), 1e-3f));

  // One point stopped where it wandered to; its record stays.
  const vector3d wandered = p->curve.control_pts[2];
  // The last argument says whether the point goes back; with 0 it stays. A random path has no
  // position known beforehand, so the test compares with a copy taken just before the call.
  ASSERT_TRUE(call("polytube", "kill_pt_anim(num,num)", call_words() << p << 2.0f << 0.0f));
  EXPECT_EQ(p->point_anims[2].flags & point_anim::RUNNING, 0);
  EXPECT_TRUE(near_vector(p->curve.control_pts[2], wandered));

  ASSERT_TRUE(call("polytube", "set_pt_anim(num,vector3d,num,num)",
                   call_words() << p << 0.0f << vector3d(4, 0, 0) << 1.0f << 0.0f));
  for (int frame = 0; frame < 30; ++frame) p->advance(1.0f / 60.0f);
  // The index -1 means all points, and the 1 puts them back. Points 1 and 2 were stopped away from
  // their places earlier, yet they return to (1, 0, 0) and (2, 0, 0), so stopping a point must not
  // overwrite its original position. Afterwards the records are gone.
  ASSERT_TRUE(call("polytube", "kill_pt_anim(num,num)", call_words() << p << -1.0f << 1.0f));
  EXPECT_TRUE(p->point_anims.empty());
  EXPECT_TRUE(near_vector(p->curve.control_pts[0], vector3d(0, 0, 0)));
  EXPECT_TRUE(near_vector(p->curve.control_pts[1], vector3d(1, 0, 0)));
  EXPECT_TRUE(near_vector(p->curve.control_pts[2], vector3d(2, 0, 0)));
}

TEST_F(PolytubeClass, indices_past_the_points_do_nothing_on_writes) {
  polytube* p = tube_of(2);
  // Gives the tube two records, the first of them running, so that the loop below can tell if an
  // ignored call resized or altered them.
  ASSERT_TRUE(call("polytube", "set_pt_anim(num,vector3d,num,num)", call_words() << p << 0.0f << vector3d(1, 0, 0)
                                                                                     << 1.0f << 0.0f));
  // Cleared by hand after the setup, so a write that slips through shows up as a dirty curve.
  p->curve.dirty = false;
  // With two points the valid indices are 0 and 1, so 2 is the first one past the end. Setting a
  // control point also ignores -1 and a NaN, whereas a negative index for an animation is fatal
  // and belongs to the next test.
  struct row {
    const char* signature;
    call_words args;
  } rows[] = {
      {"set_control_pt(num,vector3d)", call_words() << p << 2.0f << vector3d(9, 9, 9)},
      {"set_control_pt(num,vector3d)", call_words() << p << -1.0f << vector3d(9, 9, 9)},
      {"set_control_pt(num,vector3d)", call_words() << p << NAN << vector3d(9, 9, 9)},
      {"set_pt_anim(num,vector3d,num,num)", call_words() << p << 2.0f << vector3d(1, 0, 0) << 1.0f << 0.0f},
      {"set_random_pt_anim(num,num,num,num)", call_words() << p << 5.0f << 1.0f << 1.0f << 0.0f},
      {"kill_pt_anim(num,num)", call_words() << p << 2.0f << 1.0f},
  };
  for (const row& r : rows) {
    ASSERT_TRUE(call("polytube", r.signature, r.args)) << r.signature;
    EXPECT_FALSE(p->curve.dirty) << r.signature;
    EXPECT_EQ(p->point_anims.size(), 2u) << r.signature;
    EXPECT_EQ(p->point_anims[0].flags, point_anim::RUNNING) << r.signature;
  }
}

TEST_F(PolytubeClass, reads_outside_the_points_and_negative_animation_indices_are_fatal) {
  polytube* p = tube_of(4);
  // Four points allow the indices 0 to 3, so 4 is the first to fail. The reports print the number
  // as the script gave it, which is why 1e9 reads "1e+09". The count 4e9 does not fit a signed
  // 32-bit integer and has to be refused before any conversion.
  struct row {
    const char* signature;
    call_words args;
    const char* report;
  } rows[] = {
      {"get_control_pt(num)", call_words() << p << 4.0f, "get_control_pt(): index 4 outside the 4 control points"},
      {"get_control_pt(num)", call_words() << p << -1.0f, "get_control_pt(): index -1 outside"},
      {"get_curve_pt(num)", call_words() << p << 1e9f, "get_curve_pt(): index 1e+09 outside"},
      {"set_pt_anim(num,vector3d,num,num)", call_words() << p << -1.0f << vector3d(1, 0, 0) << 1.0f << 0.0f,
       "set_pt_anim(): index -1 outside the 4 control points"},
      {"set_random_pt_anim(num,num,num,num)", call_words() << p << -3.0f << 1.0f << 1.0f << 0.0f,
       "set_random_pt_anim(): index -3"},
      {"reserve_control_pts(num)", call_words() << p << -1.0f, "reserve_control_pts(): -1 control points"},
      {"reserve_control_pts(num)", call_words() << p << 4e9f, "reserve_control_pts(): 4e+09 control points"},
  };
  for (const row& r : rows) {
    const std::string report = fatal_of([&] { call("polytube", r.signature, r.args); });
    EXPECT_THAT(report, HasSubstr(r.report)) << r.signature;
  }
  // The refused calls, including both bad reservations, must leave the four points in place.
  EXPECT_EQ(p->curve.control_pts.size(), 4u);
  // A reservation that is accepted empties the control points as well as making room. The capacity
  // is checked as "at least 16" since a vector may allocate more than asked.
  ASSERT_TRUE(call("polytube", "reserve_control_pts(num)", call_words() << p << 16.0f));
  EXPECT_TRUE(p->curve.control_pts.empty());
  EXPECT_GE(p->curve.control_pts.capacity(), 16u);
}

TEST_F(PolytubeClass, instances_are_polytubes_found_by_name_and_to_polytube_checks_the_kind) {
  polytube* p = make_tube("ZIP_LINE");
  entity* crate = make("CRATE");
  EXPECT_EQ(cls().parent_name, pooled_string("entity"));
  EXPECT_EQ(cls().find_instance(pooled_string("NULL")), 0u);
  EXPECT_EQ(cls().find_instance(pooled_string("ZIP_LINE")), p->script_handle());
  ASSERT_TRUE(call("_global_slc", "to_polytube(entity)", call_words() << p));
  // The conversion gives back the same handle, not a new object.
  EXPECT_EQ(result_word(), p->script_handle());
  // Callables let direct lookups and script calls share one table; each runs only inside fatal_of,
  // which catches its report.
  struct row {
    std::function<void()> run;
    const char* report;
  } rows[] = {
      {[&] { cls().find_instance(pooled_string("MISSING")); }, "polytube MISSING not found\n"},
      {[&] { cls().find_instance(pooled_string("CRATE")); }, "entity CRATE is not a polytube\n"},
      {[&] { call("_global_slc", "to_polytube(entity)", call_words() << crate); }, "to_polytube(): CRATE is not a polytube"},
      {[&] { call("polytube", "get_num_sides()", call_words() << crate); }, "polytube"},
  };
  // For the last row only the class name is looked for, because that report comes from the binding
  // and not from the class's own functions.
  for (const row& r : rows) EXPECT_THAT(fatal_of(r.run), HasSubstr(r.report)) << r.report;
}

}  // namespace
}  // namespace zv
