// The hero's script functions as level scripts call them: registered in their order by the master
// registration, each one's effect on the two players' locomotions, goals and chase cameras and on
// the HUD, the retired functions, and the fatal reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "hero/script/tests/hero_script_fixture.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::words;
using M = chase_camera_mode;

class HeroScriptFunctions : public testing_support::hero_script_test {};

std::vector<std::string> listed_signatures() {
  std::ifstream in(std::string(ZV_TEST_DATA) + "/signatures.txt");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

TEST_F(HeroScriptFunctions, the_master_registration_makes_every_function_in_its_order) {
  const std::vector<std::string> listed = listed_signatures();
  ASSERT_FALSE(listed.empty());
  uint32_t previous = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    script_library_function* fn = function(listed[i].c_str());
    ASSERT_NE(fn, nullptr) << listed[i];
    if (i > 0) {
      EXPECT_EQ(fn->number, previous + 1) << listed[i] << " follows " << listed[i - 1];
    }
    previous = fn->number;
  }
  size_t registered = 0;
  for (auto& [signature, fn] : table.find_class(pooled_string("_global_slc"))->functions) {
    if (fn->number >= function(listed.front().c_str())->number && fn->number <= previous) ++registered;
  }
  EXPECT_EQ(registered, listed.size()) << "nothing else in between";
}

}  // namespace
}  // namespace zv
