#include "core/base/handle_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/base/error_report.h"
#include "core/testing/report_capture.h"

namespace zv {
namespace {

TEST(HandleTable, live_handles_find_their_object_and_removed_ones_nothing) {
  handle_table<int> table("test objects");
  int a = 1, b = 2;
  const uint32_t ha = table.add(&a);
  const uint32_t hb = table.add(&b);
  EXPECT_NE(ha, hb);
  EXPECT_EQ(table.find(ha), &a);
  EXPECT_EQ(table.find(hb), &b);
  table.remove(ha);
  EXPECT_EQ(table.find(ha), nullptr);
  EXPECT_EQ(table.find(hb), &b);
  table.remove(ha);  // twice: ignored
  EXPECT_EQ(table.live_count(), 1);
  for (uint32_t bad : {0u, 0xFFFFFFFFu, handle_table_base::marker, hb + 1}) EXPECT_EQ(table.find(bad), nullptr) << bad;
}

TEST(HandleTable, holds_more_than_65535_live_objects) {
  handle_table<int> table("test objects");
  int object = 0;
  std::vector<uint32_t> handles;
  for (int i = 0; i < 70000; ++i) handles.push_back(table.add(&object));
  EXPECT_EQ(table.live_count(), 70000);
  EXPECT_EQ(std::set<uint32_t>(handles.begin(), handles.end()).size(), handles.size());
  EXPECT_EQ(table.find(handles.back()), &object);
}

TEST(HandleTable, a_handle_stays_stale_over_many_cycles_of_one_object_at_a_time) {
  // One object made and destroyed again and again (a thread per frame, a result per call): the
  // first handle must not come back while the generations of many slots go round.
  handle_table<int> table("test objects", 20, 1024);
  int object = 0;
  const uint32_t first = table.add(&object);
  table.remove(first);
  for (int i = 0; i < 1000000; ++i) {
    const uint32_t h = table.add(&object);
    ASSERT_NE(h, first) << "after " << i << " cycles";
    table.remove(h);
  }
}

TEST(HandleTable, never_hands_out_the_marker) {
  // With 20 index bits the marker 0x7BAD05CF is slot 0xD05CE at generation 0x7BA: fill the table up
  // to that slot and cycle it through its generations with no reuse delay.
  handle_table<int> table("test objects", 20, 0);
  int object = 0;
  uint32_t h = 0;
  for (uint32_t i = 0; i <= 0xD05CE; ++i) h = table.add(&object);
  bool passed_it = false;
  for (int g = 0; g < 0x7BB; ++g) {
    table.remove(h);
    h = table.add(&object);
    ASSERT_EQ(h & 0xFFFFF, 0xD05CFu);
    ASSERT_NE(h, handle_table_base::marker);
    passed_it = passed_it || (h >> 20) > 0x7BA;
  }
  EXPECT_TRUE(passed_it);
}

TEST(HandleTableDeathTest, a_full_table_is_fatal_with_its_name) {
  test_support::report_capture capture;
  handle_table<int> table("test gadgets", 8, 0);
  int object = 0;
  for (int i = 0; i < 255; ++i) table.add(&object);
  EXPECT_THROW(table.add(&object), fatal_trap);
  EXPECT_NE(test_support::report_capture::debug_output.find("too many test gadgets (255)"), std::string::npos);
}

}  // namespace
}  // namespace zv
