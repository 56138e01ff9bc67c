// The script data slots: defaults, each kind answering only its own keys.
#include "entity/components/script_data_interface.h"

#include <gtest/gtest.h>

#include "core/testing/math_expect.h"
#include "entity/base/entity.h"
#include "entity/base/tests/entity_support.h"

namespace zv {
namespace {

using test::vec_near;

class ScriptDataInterface : public testing_support::entity_test {};

// The three outputs start at values other than the defaults, so a getter that answered true
// without writing would fail here.
TEST_F(ScriptDataInterface, a_fresh_component_reads_zero_empty_and_the_zero_vector) {
  entity e(entity_id("HOLDER"), uint32_t{0});
  create_script_data_interface(e);
  float n = -1.0f;
  pooled_string s("x");
  vector3d v(1, 1, 1);
  EXPECT_TRUE(e.get_ifc_num("SD_NUM_5", n));
  EXPECT_EQ(n, 0.0f);
  EXPECT_TRUE(e.get_ifc_str("SD_STR_2", s));
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(e.get_ifc_vec("SD_VEC_1", v));
  EXPECT_TRUE(vec_near(v, vector3d(0, 0, 0)));
}

TEST_F(ScriptDataInterface, every_slot_keeps_what_it_was_given) {
  entity e(entity_id("HOLDER"), uint32_t{0});
  script_data_interface& d = create_script_data_interface(e);
  // The numbers run from 1.5 to 12.0, all different and exact as floats, so two keys sharing a
  // slot would show and plain equality is enough.
  for (int i = 1; i <= 8; ++i)
    EXPECT_TRUE(e.set_ifc_num(pooled_string::format("SD_NUM_%d", i).c_str(), static_cast<float>(i) * 1.5f));
  for (int i = 1; i <= 4; ++i)
    EXPECT_TRUE(e.set_ifc_str(pooled_string::format("SD_STR_%d", i).c_str(), pooled_string::format("text%d", i)));
  EXPECT_TRUE(e.set_ifc_vec("SD_VEC_2", vector3d(1, 2, 3)));
  // Reads the array directly to pin the mapping: the key ending in i + 1 is stored at index i.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d.numbers[i], static_cast<float>(i + 1) * 1.5f);
  pooled_string s;
  EXPECT_TRUE(e.get_ifc_str("SD_STR_4", s));
  EXPECT_EQ(s, "text4");
  vector3d v;
  EXPECT_TRUE(e.get_ifc_vec("SD_VEC_2", v));
  EXPECT_TRUE(vec_near(v, vector3d(1, 2, 3)));
  // Only SD_VEC_2 was written, so the first vector must still hold its default.
  EXPECT_TRUE(vec_near(d.vectors[0], vector3d(0, 0, 0)));
}

// Calls the component itself, so the answers come from its own key tables and not from the
// entity's accessors.
TEST_F(ScriptDataInterface, keys_outside_a_kinds_slots_are_refused_and_change_nothing) {
  entity e(entity_id("HOLDER"), uint32_t{0});
  script_data_interface& d = create_script_data_interface(e);
  float n = 7.0f;
  vector3d v(4, 5, 6);
  pooled_string s("kept");
  // 9 and 0 lie just outside the number keys 1 to 8, one on each side.
  EXPECT_FALSE(d.set_ifc_num("SD_NUM_9", 3.0f));
  EXPECT_FALSE(d.set_ifc_num("SD_NUM_0", 3.0f));
  EXPECT_FALSE(d.set_ifc_str("SD_STR_5", pooled_string("no")));
  EXPECT_FALSE(d.set_ifc_vec("SD_VEC_3", vector3d(1, 1, 1)));
  // These keys exist, but for another kind of value; the outputs must keep what they held before
  // the calls.
  EXPECT_FALSE(d.get_ifc_num("SD_VEC_1", n));
  EXPECT_FALSE(d.get_ifc_vec("SD_NUM_1", v));
  EXPECT_FALSE(d.get_ifc_str("SD_NUM_1", s));
  EXPECT_EQ(n, 7.0f);
  EXPECT_TRUE(vec_near(v, vector3d(4, 5, 6)));
  EXPECT_EQ(s, "kept");
  for (float f : d.numbers) EXPECT_EQ(f, 0.0f);
  for (const pooled_string& t : d.strings) EXPECT_TRUE(t.empty());
}

}  // namespace
}  // namespace zv
