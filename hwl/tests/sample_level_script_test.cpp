// The sample level's script with the real script library, run headless at FRAME_LOCK 60: its check
// thread waits in script time, game-clock time and dilated time while it changes the world's time
// dilation, then computes vectors and texts and keeps them in lists; its room thread runs only while
// the room EAST is switched on. The level's unload leaves no list alive and no result string with
// a text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"
#include "script/script_object.h"
#include "script/script_strings.h"
#include "script/vm_thread.h"
#include "scriptlib/classes/script_lists.h"
#include "scriptlib/conventions/static_strings.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

class SampleLevelScript : public testing_support::sample_level_test {
protected:
  ~SampleLevelScript() override { unload(); }

  // The world's frame, then the game clock's advance, as the game's frame does.
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
    ++frames;
  }
  // The level's unload as the game makes it: the world goes, then every class's values.
  void unload() {
    testing_support::delete_level_triggers();
    delete world;
    world = nullptr;
    classes->release_all_values();
  }
  uint32_t static_word(int offset) const {
    uint32_t w;
    std::memcpy(&w, world->level_script_object->static_data.buffer.get() + offset, 4);
    return w;
  }
  float static_num(int offset) const { return vm_stack::to_float(static_word(offset)); }
  region& east() const { return *world->level_terrain_data->find_region(pooled_string("EAST"))->reg; }

  testing_support::platform_double platform;
  int frames = 0;
};

TEST_F(SampleLevelScript, the_check_thread_waits_in_each_time_and_finds_its_values_after_600_frames) {
  // The frame on which each stage of the check is first seen.
  int stage_frame[5] = {0, -1, -1, -1, -1};
  while (frames < 600) {
    frame();
    const int stage = static_cast<int>(static_num(4));
    ASSERT_TRUE(stage >= 0 && stage <= 4) << static_num(4);
    for (int s = 1; s <= stage; ++s) {
      if (stage_frame[s] < 0) stage_frame[s] = frames;
    }
    if (stage == 2) {
      EXPECT_EQ(world->get_time_dilation(), 0.5f) << "frame " << frames;
    }
  }
  // delay(0.5) at 1/60 s a frame; abs_delay(0.5) on the game clock, 166 ticks a frame, however slow
  // the world runs; dilated_delay(0.5) at a dilation of 0.5, twice as long.
  EXPECT_NEAR(stage_frame[1], 31, 1);
  EXPECT_EQ(stage_frame[2] - stage_frame[1], 31) << "5000 ticks of the game clock";
  EXPECT_NEAR(stage_frame[3] - stage_frame[2], 60, 1);
  EXPECT_EQ(stage_frame[4], stage_frame[3]) << "the computing ends in the frame the waits do";
  EXPECT_EQ(world->get_time_dilation(), 1.0f) << "set back";

  struct found {
    int offset;
    float value;
    const char* what;
  } values[] = {
      {8, 5.0f, "length of (3, 0, 4)"},       {12, 0.6f, "its normal's x"},
      {16, 1.0f, "cross(x, y)'s z"},          {20, 2.0f, "the num_list's size"},
      {24, 5.0f, "its first element"},        {28, 0.6f, "its last, through rbegin"},
      {32, 0.0f, "strcmp(\"5.000\", \"5.000\")"}, {36, 4.0f, "the length of \"a  b\""},
      {40, 0.5f, "the dilation in dilated_delay"}, {44, 2.0f, "the str_list's size"},
      {52, 1.0f / 60.0f, "time_inc()"},
  };
  for (const found& f : values) EXPECT_FLOAT_EQ(static_num(f.offset), f.value) << f.what;
  EXPECT_EQ(script_lists::live_lists(list_kind::num), 1);
  EXPECT_EQ(script_lists::live_lists(list_kind::str), 1);
  const uint32_t element = static_word(56);
  ASSERT_NE(script_string::find(element), nullptr);
  EXPECT_EQ(script_string::find(element)->text, pooled_string("5.000"));

  unload();
  EXPECT_EQ(script_lists::live_lists(), 0) << "the world's destruction freed the level's lists";
  EXPECT_EQ(script_string::find(element), nullptr);
  for (int i = 0; i < result_ring_size; ++i) EXPECT_TRUE(next_result_string().text.empty()) << "ring slot " << i;
  for (int i = 0; i < static_cast<int>(static_result::count); ++i) {
    const pooled_string& text = static_result_string(static_cast<static_result>(i)).text;
    if (i == static_cast<int>(static_result::entity_none)) {
      EXPECT_EQ(text, pooled_string("none"));
    } else {
      EXPECT_TRUE(text.empty()) << "static result " << i;
    }
  }
}

TEST_F(SampleLevelScript, the_room_thread_advances_only_while_its_room_is_switched_on) {
  // Nothing draws the level, so no region has been made active: the thread counted its first
  // frame, then found its room off.
  for (int i = 0; i < 20; ++i) frame();
  const float at_start = static_num(48);
  EXPECT_EQ(at_start, 1.0f);
  east().set_active(true);
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(static_num(48), at_start + 20) << "switched on";
  east().set_active_by_script(false);
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(static_num(48), at_start + 20) << "switched off";
  east().set_active_by_script(true);
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_EQ(static_num(48), at_start + 40) << "on again";
}

}  // namespace
}  // namespace zv
