// Beam effects: the timing of a list (delay, ramp, loop, inversion, the lost overshoot), each kind's
// writes, and the effect sections with their defaults and errors.
#include "visual/effects/beam_effects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/files/chunk_file.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "visual/effects/beam.h"
#include "visual/reps/visual_reps.h"
#include "visual/testing/visual_reader_test.h"

namespace zv {
namespace {

// Reads short text sections into effect lists, steps the lists by hand and compares the fields
// they write on one beam. The read helper builds a list that reaches owner through a raw pointer,
// so a list has to be dropped before its beam is replaced. The frame that uses up the delay writes
// the start value, and the frames after it move along the ramp; step counts in the tests therefore
// include that opening frame. Each body closes its section with its own chunkend.
class BeamEffectList : public testing_support::visual_reader_test {
protected:
  ~BeamEffectList() override {
    // The beam goes first because it holds a counted use of the shared mesh in the bank cleared
    // next.
    owner.reset();
    clear_mesh_bank();
  }
  // A list on the beam read from one effect of text ("width: ... chunkend").
  std::unique_ptr<beam_effect_list> read(const std::string& type, const std::string& body) {
    chunk_file f;
    open_text(f, body);
    auto list = std::make_unique<beam_effect_list>(owner.get());
    list->read_effect(f, type.c_str());
    return list;
  }

  // Declared ahead of owner, so the registry already exists when the beam is built.
  testing_support::scoped_instance<entity_registry> registry;
  std::unique_ptr<beam> owner = std::make_unique<beam>(entity_id("OWNER"), 0u);
};

TEST_F(BeamEffectList, a_looping_width_effect_ramps_from_its_defaults_in_one_second) {
  auto list = read("width:", "looping chunkend");
  EXPECT_TRUE(list->loops());
  EXPECT_TRUE(list->is_waiting());
  list->frame_advance(0.125f);  // the delay of 0 has run out: the start value
  EXPECT_TRUE(list->is_ramping());
  EXPECT_FLOAT_EQ(owner->thickness, 0.02f);
  // Steps of 0.125 are exact in binary, so no rounding builds up. Six of them after the start
  // reach 0.75 of the ramp: 0.02 + 0.75 * 0.055 = 0.06125.
  for (int i = 0; i < 6; ++i) list->frame_advance(0.125f);
  EXPECT_NEAR(owner->thickness, 0.02f + 0.75f * 0.055f, 1e-6f);
  // This step writes the end and not the 0.875 point, since the frame that wrote the start counts
  // towards the second: 8 * 0.125 = 1.
  list->frame_advance(0.125f);  // one second after the start: the exact end
  EXPECT_FLOAT_EQ(owner->thickness, 0.075f);
  EXPECT_TRUE(list->is_waiting());
  list->frame_advance(0.125f);  // loop_delay 0: the next ramp begins again from the start
  EXPECT_FLOAT_EQ(owner->thickness, 0.02f);
  EXPECT_TRUE(list->is_ramping());
}

TEST_F(BeamEffectList, section_defaults_and_keys_by_kind) {
  struct row {
    const char* type;
    const char* body;
    float start, end;  // of the property the kind drives, after the begin and after the end
  };
  const row rows[] = {
      {"width:", "chunkend", 0.02f, 0.075f},
      {"width:", "start 1 end 2 duration 0.5 chunkend", 1.0f, 2.0f},
      {"length:", "chunkend", 0.0f, 30.0f},
      {"start:", "end 10 chunkend", 0.0f, 10.0f},
      {"alpha:", "chunkend", 255.0f, 0.0f},
      {"alpha:", "start 300 end 16 chunkend", 44.0f, 16.0f},  // bytes keep their low 8 bits
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.body);
    // The previous row's list has already gone out of scope, and the old beam goes before the new
    // one is made, so two beams named OWNER never exist together.
    owner.reset();
    owner = std::make_unique<beam>(entity_id("OWNER"), 0u);
    auto list = read(r.type, r.body);
    auto value = [&] {
      const std::string t = r.type;
      if (t == "width:") return owner->thickness;
      if (t == "length:") return owner->max_length;
      if (t == "start:") return owner->start;
      // The cast gives this return the same float type as the others, which a lambda with a
      // deduced return type requires.
      return static_cast<float>(owner->color.a());
    };
    list->frame_advance(0.01f);
    EXPECT_NEAR(value(), r.start, 1e-5f);
    // Killing with true writes the end value at once, wherever the ramp stands, and finishes the
    // list.
    list->kill(true);
    EXPECT_NEAR(value(), r.end, 1e-5f);
    EXPECT_TRUE(list->is_finished());
  }
}

TEST_F(BeamEffectList, colour_and_alpha_share_the_colour_word_without_touching_each_other) {
  auto colour = read("color:", "duration 1 chunkend");
  auto alpha = read("alpha:", "start 64 end 64 chunkend");
  colour->frame_advance(0.01f);
  alpha->frame_advance(0.01f);
  EXPECT_EQ(owner->color.word, color32(255, 0, 0, 64).word);
  // The 0.01 frames only ended the delays and left the ramp at 0, so these two steps put it at
  // exactly 0.5. Alpha must still be 64 although colour wrote last.
  for (int i = 0; i < 2; ++i) colour->frame_advance(0.25f);
  // 0.5 s into the ramp: 127.5 in each channel, rounded with +0.5.
  EXPECT_EQ(owner->color.r(), 128);
  EXPECT_EQ(owner->color.g(), 128);
  EXPECT_EQ(owner->color.b(), 0);
  EXPECT_EQ(owner->color.a(), 64);
}

TEST_F(BeamEffectList, looping_toggles_and_inverting_swaps_at_each_loop) {
  EXPECT_FALSE(read("width:", "looping looping chunkend")->loops());
  // loop_delay turns looping on by itself, so the keyword after it turns it off again.
  EXPECT_FALSE(read("width:", "loop_delay 2 looping chunkend")->loops());
  auto list = read("width:", "start 0 end 1 duration 1 loop_delay 0 invert_loop chunkend");
  EXPECT_TRUE(list->inverts());
  for (int i = 0; i < 4; ++i) list->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(owner->thickness, 1.0f);
  list->frame_advance(0.25f);  // the loop ramps back from the end
  // This value tells an inverted loop from a plain one, which would begin again at 0. Half way,
  // both read 0.5.
  EXPECT_FLOAT_EQ(owner->thickness, 1.0f);
  for (int i = 0; i < 2; ++i) list->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(owner->thickness, 0.5f);
}

TEST_F(BeamEffectList, a_long_step_loses_the_overshoot) {
  auto list = read("width:", "start 0 end 1 duration 1 delay 0.2 chunkend");
  list->frame_advance(0.9f);  // timer -0.7: clamped to 0, the ramp starts counting from 0
  EXPECT_TRUE(list->is_ramping());
  // The timer now holds what is left of the ramp. Carrying the lost 0.7 over would leave 0.3 here.
  EXPECT_FLOAT_EQ(list->timer, 1.0f);
}

TEST_F(BeamEffectList, a_zero_duration_jumps_on_the_next_frame) {
  auto list = read("width:", "start 1 end 3 duration 0 chunkend");
  list->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(owner->thickness, 1.0f);
  list->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(owner->thickness, 3.0f);
  EXPECT_TRUE(list->is_finished());
}

TEST_F(BeamEffectList, a_length_effect_takes_the_full_length_when_its_ramp_begins) {
  auto list = read("length:", "start 0 end_max_length duration 1 delay 0.5 chunkend");
  // The ramp has to take its end from the beam when the delay runs out, before its own start value
  // of 0 overwrites the same field. Half of 8 then gives the 4 below.
  owner->max_length = 8.0f;  // after the effect was made
  list->frame_advance(0.5f);
  EXPECT_FLOAT_EQ(owner->max_length, 0.0f);
  for (int i = 0; i < 5; ++i) list->frame_advance(0.1f);
  EXPECT_NEAR(owner->max_length, 4.0f, 1e-4f);
  owner->start = 3.0f;
  // The start of 10 lies beyond the current length of 4, so 4 is written; the 3 set above would
  // remain if the effect wrote nothing.
  auto start = read("start:", "start 10 end 0 chunkend");
  start->frame_advance(0.01f);
  EXPECT_FLOAT_EQ(owner->start, owner->max_length) << "kept within the length";
}

TEST_F(BeamEffectList, a_list_without_owner_changes_nothing) {
  chunk_file f;
  open_text(f, "start 1 end 2 chunkend");
  beam_effect_list list(nullptr);
  list.read_width(f);
  list.frame_advance(0.5f);
  // Half a second would have used up the delay of 0, so a list with no owner does not even run its
  // timer.
  EXPECT_TRUE(list.is_waiting());
  EXPECT_FLOAT_EQ(owner->thickness, 0.05f);
  // The clone is still waiting, so its first frame on a real beam writes the start value of 1.
  std::unique_ptr<beam_effect_list> copy(list.clone(owner.get()));
  copy->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(owner->thickness, 1.0f);
}

TEST_F(BeamEffectList, unknown_keys_and_types_are_fatal_and_name_the_file) {
  struct row {
    const char* type;
    const char* body;
    const char* message;
  };
  // Keys belong to their kind and are case sensitive: start_max_length is refused for a width and
  // Start for a colour. An unknown type is fatal even with an empty body.
  const row rows[] = {
      {"width:", "start_max_length chunkend", "unknown keyword 'start_max_length' in width section of beam_effect"},
      {"color:", "Start 1 2 3 chunkend", "unknown keyword 'Start' in color section of beam_effect"},
      {"alpha:", "glow chunkend", "unknown keyword 'glow' in alpha section of beam_effect"},
      {"length:", "begin 2 chunkend", "unknown keyword 'begin' in length section of beam_effect"},
      {"start:", "x chunkend", "unknown keyword 'x' in start section of beam_effect"},
      {"size:", "chunkend", "unknown beam_effect type 'size:'"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.message);
    const std::string text = fatal_of([&] { read(r.type, r.body); });
    EXPECT_NE(text.find(r.message), std::string::npos) << text;
    EXPECT_NE(text.find("CASE_"), std::string::npos) << "names the file: " << text;
  }
}

}  // namespace
}  // namespace zv
