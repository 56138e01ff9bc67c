/*
 * Reads convex boxes from chunk files, checks the planes and bounding box that result, and then
 * asks where segments leave a box. A plane keeps its outward normal in x, y, z and its distance in
 * w, so a point is inside when its dot product with each normal is at most w. Planes are relative
 * to the origin handed to exit_point, so one box can be tested at different places.
 */
#include "world/terrain/convex_box.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/chunk_file.h"
#include "core/testing/math_expect.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"

namespace zv {
namespace {

using test::vec_near;
using test_support::report_capture;

class ConvexBox : public testing_support::reader_test {
protected:
  // The box comes by value and is read over, so a caller can pass in old contents and see which of
  // them the read leaves.
  convex_box read_fixture(const char* name, convex_box box = convex_box()) {
    write(name, fixture(name));
    chunk_file f;
    f.open(pooled_string(name), chunk_file::open_read);
    box.read(f);
    return box;
  }
};

TEST_F(ConvexBox, a_block_gives_six_planes_and_the_bounding_box) {
  const convex_box box = read_fixture("unit_box.txt");
  EXPECT_EQ(box.planes[1].x, -1.0f);
  EXPECT_EQ(box.planes[5].z, -1.0f);
  EXPECT_EQ(box.planes[5].w, 1.0f);
  EXPECT_TRUE(vec_near(box.bbox_min, {-1, -1, -1}, 0));
  EXPECT_TRUE(vec_near(box.bbox_max, {1, 1, 1}, 0));

  const convex_box copy = box;
  EXPECT_TRUE(vec_near(copy.bbox_max, box.bbox_max, 0));
  EXPECT_EQ(copy.planes[3].y, -1.0f);
}

TEST_F(ConvexBox, the_last_planes_win_and_a_missing_bbox_keeps_the_old_one) {
  convex_box before;
  before.bbox_min = vector3d(-7, -7, -7);
  before.bbox_max = vector3d(7, 7, 7);
  const convex_box box = read_fixture("box_planes_twice.txt", before);
  EXPECT_EQ(box.planes[0].x, 1.0f);
  EXPECT_EQ(box.planes[0].w, 2.0f);
  EXPECT_TRUE(vec_near(box.bbox_min, {-7, -7, -7}, 0));
  EXPECT_TRUE(vec_near(box.bbox_max, {7, 7, 7}, 0));

  // Minimum above maximum marks a box that holds nothing; since a read without a bbox keeps the
  // old one, a new box stays inverted after such a read.
  const convex_box fresh;
  EXPECT_GT(fresh.bbox_min.x, fresh.bbox_max.x) << "a new box is empty";
}

TEST_F(ConvexBox, an_unknown_keyword_is_fatal_with_the_keyword_and_the_file) {
  // All six planes are complete, so the reader gets past them and fails on wobble as a keyword,
  // not on a short list of numbers.
  write("boxes/bad.txt", "planes 1 0 0 1 -1 0 0 1 0 1 0 1 0 -1 0 1 0 0 1 1 0 0 -1 1 wobble 2 chunkend");
  chunk_file f;
  f.open(pooled_string("boxes\\bad.txt"), chunk_file::open_read);
  convex_box box;
  report_capture capture;
  EXPECT_THROW(box.read(f), fatal_trap);
  // The expected text takes the name from the file object, so it holds however open spells the
  // path.
  EXPECT_EQ(report_capture::debug_output,
            "unknown chunk type 'wobble' in '" + std::string(f.get_name().c_str()) + "\n");
}

TEST_F(ConvexBox, a_segment_reports_where_it_leaves_the_box) {
  const convex_box box = read_fixture("unit_box.txt");
  const vector3d origin(10, 0, 0);
  const vector3d untouched(-99, -99, -99);
  struct row {
    const char* name;
    vector3d from, to;
    bool skip_bottom;
    bool exits;
    vector3d hit;
  };
  // With the box moved to x = 10 its x faces stand at 9 and 11. The segment from 8 to 12 enters a
  // quarter of the way along and leaves at three quarters, and only the leaving point (11, 0.5, 0)
  // is reported.
  const row rows[] = {
      {"from inside out through +x", {10, 0, 0}, {12, 0, 0}, false, true, {11, 0, 0}},
      {"in through -x and out through +x", {8, 0.5f, 0}, {12, 0.5f, 0}, false, true, {11, 0.5f, 0}},
      {"in only: the entry point does not count", {8, 0, 0}, {10, 0, 0}, false, false, untouched},
      {"wholly inside: no face is reached", {9.5f, 0, 0}, {10.5f, 0, 0}, false, false, untouched},
      {"wholly outside", {15, 5, 5}, {16, 6, 6}, false, false, untouched},
      {"out through the bottom", {10, 0, 0}, {10, -3, 0}, false, true, {10, -1, 0}},
      {"out through the bottom, bottom skipped", {10, 0, 0}, {10, -3, 0}, true, false, untouched},
      {"parallel to four faces, out through +z", {10, 0.5f, 0.5f}, {10, 0.5f, 4}, false, true, {10, 0.5f, 1}},
      {"a point segment", {10, 0, 0}, {10, 0, 0}, false, false, untouched},
  };
  for (const row& r : rows) {
    vector3d hit = untouched;
    EXPECT_EQ(box.exit_point(r.from, r.to, origin, hit, r.skip_bottom), r.exits) << r.name;
    EXPECT_TRUE(vec_near(hit, r.hit, 1e-5f)) << r.name;
  }
}

TEST_F(ConvexBox, skip_bottom_passes_over_the_first_of_equally_low_normals) {
  // Two planes share the lowest normal y; only the first is skipped, so leaving through the
  // second still counts.
  convex_box box = read_fixture("unit_box.txt");
  box.planes[0] = vector4d(0.6f, -0.8f, 0, 0.6f);
  box.planes[3] = vector4d(0, -0.8f, 0.6f, 0.6f);
  vector3d hit(0, 0, 0);
  // Plane 3 is met where 0.8 * 3t + 0.6 * 3t = 0.6, at t = 1/7, before plane 0 at t = 1/4, so the
  // exit is the later plane's.
  EXPECT_TRUE(box.exit_point({0, 0, 0}, {0, -3, 3}, {0, 0, 0}, hit, true));
  EXPECT_NEAR(0.6f * hit.z - 0.8f * hit.y, 0.6f, 1e-5f) << "left through the later plane";
  // Here plane 0 is met first, at t = 1/7, and skipped. The segment goes on to cross plane 3 at
  // (0.75, -0.75, 0), but that point is already beyond plane 0 and is not reported as an exit.
  EXPECT_FALSE(box.exit_point({0, 0, 0}, {3, -3, 0}, {0, 0, 0}, hit, true)) << "the skipped one";
}

}  // namespace
}  // namespace zv
