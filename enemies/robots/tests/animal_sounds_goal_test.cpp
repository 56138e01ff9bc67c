/*
 * Checks the animal sounds goal by running frames of 0.1 s and reading what the recording speech
 * part heard. A test builds a body, adds the goal with its keys, lets howl_times step the AI, and
 * then compares call times, levels and volumes. The delays and volume steps are random, so the
 * checks use ranges and counts, not exact sequences.
 */
#include "enemies/robots/animal_sounds_goal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "enemies/robots/tests/robots_a_fixture.h"

namespace zv {
namespace {

class AnimalSoundsGoal : public testing_support::robots_a_test {
protected:
  animal_sounds_goal& animal(const std::string& keys = "") { return goal<animal_sounds_goal>("animal_sounds:", keys); }
  // The times (s) of the HOWLs over that many 0.1 s frames.
  std::vector<float> howl_times(int frames) {
    // A frame counts once however many calls it made, and its time is the frame index times 0.1,
    // so the first frame is 0 s.
    std::vector<float> at;
    for (int i = 0; i < frames; ++i) {
      const size_t before = voice_levels->levels.size();
      step();
      if (voice_levels->levels.size() > before) at.push_back(static_cast<float>(i) * 0.1f);
    }
    return at;
  }
};

TEST_F(AnimalSoundsGoal, every_key_reads_back_by_its_named_value_and_a_clone_keeps_them) {
  struct row {
    const char* key;
    const char* name;
    float fallback;
  };
  const row rows[] = {{"sound_delay", "SOUND_DELAY", 2.0f},
                      {"sound_delay_var", "SOUND_DELAY_VAR", 1.0f},
                      {"volume", "VOLUME", 0.8f},
                      {"volume_var", "VOLUME_VAR", 0.2f}};
  animal_sounds_goal& plain = animal();
  make_body("WOLF");
  animal_sounds_goal& g = animal("sound_delay 4 sound_delay_var 5 volume 0.25 volume_var 0.75");
  const float read[] = {4.0f, 5.0f, 0.25f, 0.75f};
  ai_goal* copy = g.clone(&ai_of(target));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].key);
    float v = -1.0f;
    ASSERT_TRUE(plain.get_num(packed_name(rows[i].name), v));
    EXPECT_FLOAT_EQ(v, rows[i].fallback);
    ASSERT_TRUE(g.get_num(packed_name(rows[i].name), v));
    EXPECT_FLOAT_EQ(v, read[i]);
    ASSERT_TRUE(copy->get_num(packed_name(rows[i].name), v));
    EXPECT_FLOAT_EQ(v, read[i]);
    // The write comes after the clone was read and touches one name only. With SOUND_DELAY at 7,
    // the next row must still read 5 for SOUND_DELAY_VAR, so two names sharing a field would show
    // up.
    EXPECT_TRUE(g.set_num(packed_name(rows[i].name), 7.0f));
    ASSERT_TRUE(g.get_num(packed_name(rows[i].name), v));
    EXPECT_FLOAT_EQ(v, 7.0f);
  }
  EXPECT_EQ(copy->type_name, packed_name("ANIMAL_SOUNDS"));
  // The clone was not added to an AI here, so the test frees it.
  delete copy;
}

TEST_F(AnimalSoundsGoal, it_howls_every_two_seconds_give_or_take_one_at_level_1_3_with_a_drifting_volume) {
  animal_sounds_goal& g = animal();
  const std::vector<float> at = howl_times(600);
  // 600 frames are 60 s; at an average gap of 2 s that is about 30 calls, so 20 leaves room for
  // chance.
  ASSERT_GE(at.size(), 20u);
  EXPECT_LE(at[0], 3.0f) << "the first delay lies in 0..3 s";
  for (size_t i = 1; i < at.size(); ++i) {
    const float gap = at[i] - at[i - 1];
    // Times fall on multiples of 0.1 s. The extra 0.05 absorbs float rounding, yet a gap one frame
    // too short (0.9) or too long (3.1) still fails.
    EXPECT_GE(gap, 0.95f);
    EXPECT_LE(gap, 3.05f);
  }
  const std::vector<float>& v = voice_levels->volumes;
  bool drifted = false;
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_FLOAT_EQ(voice_levels->levels[i], 1.3f);
    if (i > 0) {
      EXPECT_LE(std::fabs(v[i] - v[i - 1]), 0.2f + 1e-6f);
      drifted = drifted || v[i] != v[i - 1];
    }
  }
  EXPECT_TRUE(drifted);
  EXPECT_EQ(speech->lines.front(), "say HOWL");
  EXPECT_FLOAT_EQ(g.priority, 0.01f);
}

TEST_F(AnimalSoundsGoal, the_volume_is_clamped_only_at_activation) {
  struct row {
    const char* keys;
    float first_call;  // the volume of every call with volume_var 0
  };
  const row rows[] = {{"volume 0.6 volume_var 0", 0.6f}, {"volume 5 volume_var 0", 1.0f}, {"volume -2 volume_var 0", 0.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    make_body(("A" + std::to_string(static_cast<int>(r.first_call * 10))).c_str());
    // The new body has a speech part of its own. It is freed before the pointer is replaced, and
    // the fixture's two pointers are moved along, because howl_times reads through voice_levels.
    delete ai().speech;
    ai().speech = speech = voice_levels = new testing_support::level_speech(&ai());
    animal(r.keys);
    howl_times(100);
    // With the longest delay of 3 s, calls still come at about 3, 6 and 9 s of the 10 s run.
    ASSERT_GE(voice_levels->volumes.size(), 3u);
    for (float v : voice_levels->volumes) EXPECT_FLOAT_EQ(v, r.first_call);
  }
  // A large step wanders out of 0..1 between activations.
  make_body("LOUD");
  delete ai().speech;
  ai().speech = speech = voice_levels = new testing_support::level_speech(&ai());
  // A call each half second gives about 20 volume steps of up to 3 each way, which makes staying
  // inside 0..1 throughout very unlikely.
  animal_sounds_goal& g = animal("volume_var 3 sound_delay 0.5 sound_delay_var 0");
  howl_times(100);
  bool outside = false;
  for (float v : voice_levels->volumes) outside = outside || v < 0.0f || v > 1.0f;
  EXPECT_TRUE(outside);
  g.volume = 9.0f;
  g.volume_var = 0.0f;
  g.activate();
  EXPECT_FLOAT_EQ(g.volume, 1.0f);
}

TEST_F(AnimalSoundsGoal, a_negative_delay_calls_again_on_the_next_think_and_the_timer_runs_while_another_goal_does) {
  animal_sounds_goal& g = animal("sound_delay -1 sound_delay_var 0");
  const std::vector<float> at = howl_times(10);
  ASSERT_GE(at.size(), 9u);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 0.1f, 1e-4f);
  g.deactivate();
  g.sound_timer = 1.0f;
  // Four scorings of 0.3 s take 1.2 s off a timer of 1.0. Without the stop at zero it would end at
  // -0.2.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(g.compute_priority(0.3f), 0.01f);
  EXPECT_EQ(g.sound_timer, 0.0f) << "down to 0, not below";
}

}  // namespace
}  // namespace zv
