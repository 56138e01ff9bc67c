/*
 * Checks how components answer named keys for numbers, vectors and text, and how a convex box
 * starts and is copied. The base class refuses each key tried, and a component overrides the
 * accessors for those it knows. A refusal returns false and leaves the output untouched, so a
 * caller can preset a default and ignore the result.
 */
#include "entity/base/entity_interface.h"

#include <gtest/gtest.h>

#include "core/testing/math_expect.h"

namespace zv {
namespace {

using test::vec_near;

TEST(EntityInterface, a_bare_interface_knows_no_key_and_leaves_the_outputs_alone) {
  entity_interface bare;
  owned_interface owned(nullptr);
  for (entity_interface* c : {&bare, static_cast<entity_interface*>(&owned)}) {
    float n = 7.0f;
    vector3d v(1, 2, 3);
    pooled_string s("kept");
    EXPECT_FALSE(c->get_ifc_num("HIT_POINTS", n));
    EXPECT_FALSE(c->set_ifc_num("HIT_POINTS", 1.0f));
    EXPECT_FALSE(c->get_ifc_vec("VELOCITY", v));
    EXPECT_FALSE(c->set_ifc_vec("VELOCITY", v));
    EXPECT_FALSE(c->get_ifc_str("SD_STR_1", s));
    EXPECT_FALSE(c->set_ifc_str("SD_STR_1", s));
    EXPECT_EQ(n, 7.0f);
    EXPECT_TRUE(vec_near(v, vector3d(1, 2, 3)));
    EXPECT_EQ(s, "kept");
  }
}

// A component that knows one readable number.
struct one_key : owned_interface {
  one_key() : owned_interface(nullptr) {}
  bool get_ifc_num(const packed_name& key, float& out) override {
    // Static, so the key is packed once, on the first call, and later calls just compare.
    static const packed_name known("TIME_DILATION");
    if (key != known) return false;
    out = 0.5f;
    return true;
  }
};

TEST(EntityInterface, keys_equal_in_their_packed_form_are_the_same_key) {
  one_key c;
  struct lookup {
    const char* key;
    bool known;
  };
  for (const lookup k : {lookup{"TIME_DILATION", true}, lookup{"time_dilation", true}, lookup{"Time_Dilation", true},
                         lookup{"TIME_DILATIONS", false}, lookup{"TIME_MODE", false}}) {
    float out = -1.0f;
    EXPECT_EQ(c.get_ifc_num(k.key, out), k.known) << k.key;
    EXPECT_EQ(out, k.known ? 0.5f : -1.0f) << k.key;
    // Reading and writing are separate: this key cannot be written.
    EXPECT_FALSE(c.set_ifc_num(k.key, 2.0f));
  }
}

TEST(ConvexBoxInterface, starts_empty_and_copies_planes_and_box_but_not_the_owner) {
  // Invented addresses, good for comparison but not to be followed.
  entity* a_owner = reinterpret_cast<entity*>(0x100);
  entity* b_owner = reinterpret_cast<entity*>(0x200);
  convex_box_interface a(a_owner), b(b_owner);
  // Minimum at the largest float and maximum at its negative make an inverted box, which holds no
  // point; the first point merged by min and max replaces both corners.
  EXPECT_EQ(b.bbox_min.x, 3.4028235e38f);
  EXPECT_EQ(b.bbox_min.y, 3.4028235e38f);
  EXPECT_EQ(b.bbox_max.z, -3.4028235e38f);
  for (int i = 0; i < 6; ++i) a.planes[i].set(vector3d(0, static_cast<float>(i), 0), vector3d(0, 1, 0));
  a.bbox_min = vector3d(-1, -2, -3);
  a.bbox_max = vector3d(1, 2, 3);
  b.copy_from(a);
  EXPECT_EQ(b.owner, b_owner);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.planes[i].d, static_cast<float>(i));
  EXPECT_TRUE(vec_near(b.bbox_min, vector3d(-1, -2, -3)));
  EXPECT_TRUE(vec_near(b.bbox_max, vector3d(1, 2, 3)));
  // Clears the invented owners before the boxes are destroyed at the end of the scope, so that no
  // destructor meets them.
  a.owner = nullptr;
  b.owner = nullptr;
}

}  // namespace
}  // namespace zv
