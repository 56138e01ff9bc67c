// The mixed sound of one second of the sample level, run headless at FRAME_LOCK 60 with the sound
// layer on its loopback device (mono, 44100 Hz) and the game's definitions read: the story level's
// music track under the hero's steps, a hit and a shot from his sound groups STEP, HIT and SHOT
// (the game's own sounds), heard at the hero. The second is compared with a golden WAVE file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/graphics/tests/golden_wave.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/loopback_sound.h"
#include "hwl/tests/sample_level_fixture.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

// The hero's groups of the game's sounds, as an entity file's sound section names them.
constexpr const char* hero_groups =
    "sound_groups: "
    "soundgrp: name STEP history 1 sound: file sounds\\step_a chunkend sound: file sounds\\step_b chunkend chunkend "
    "soundgrp: name HIT sound: file sounds\\hit_a chunkend sound: file sounds\\hit_b chunkend chunkend "
    "soundgrp: name SHOT sound: file sounds\\shot_a volume 0.8 chunkend chunkend "
    "chunkend chunkend";

class SampleLevelSound : protected testing_support::loopback_sound, public testing_support::sample_level_test {
protected:
  SampleLevelSound() { hero = named("HERO"); }

  // A frame of the world, then of the sound layer heard at the hero; its samples are kept.
  void frame() {
    world->frame_advance(frame_step());
    platform.advance_seconds(frame_step());
    platform_advance_game_clock(frame_step());
    audSetListenerPosition(hero->get_abs_position());
    audFrameAdvance(frame_step());
    std::vector<float> samples(static_cast<size_t>(heard_rate / 60));
    layer.render(samples.data(), static_cast<int>(samples.size()));
    heard.insert(heard.end(), samples.begin(), samples.end());
  }
  // The groups are read as an entity file's sound section, through a file of this process's own,
  // removed once read.
  void give_the_hero_his_groups() {
    const std::string name = "hero_sounds_" + std::to_string(getpid()) + ".txt";
    const std::string path = std::string(ZV_GAME_DIR) + "/data/M1sample/ai/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(hero_groups, f);
    std::fclose(f);
    files->reset_level();
    chunk_file file;
    file.open(pooled_string(("M1sample\\ai\\" + name).c_str()), chunk_file::open_read | chunk_file::text_only);
    create_sound_ifc(*hero).read(file);
    std::remove(path.c_str());
  }
  // The group's sound played at the hero; the picked sound's name.
  std::string play(const char* group) {
    sound_entry* e = create_sound_ifc(*hero).play_3d_sound_grp(packed_name(group), 1.0f, 1.0f);
    return e != nullptr && e->source != 0 ? e->name.c_str() : "";
  }
  static float rms(const std::vector<float>& v, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to && i < v.size(); ++i) sum += static_cast<double>(v[i]) * v[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
  }

  testing_support::platform_double platform;
  entity* hero = nullptr;
  std::vector<float> heard;
};

TEST_F(SampleLevelSound, a_second_of_music_steps_a_hit_and_a_shot_matches_its_golden_wave) {
  ASSERT_NE(hero, nullptr);
  give_the_hero_his_groups();
  for (int n = 0; n < 30; ++n) frame();
  heard.clear();

  // The second: the music from its start, two steps, a hit and a shot.
  const audInstanceId music = new_sound_instance(sound_load("origin_theme"));
  ASSERT_NE(music, 0);
  audPlaySound(music);
  std::vector<std::string> picked;
  for (int n = 0; n < 60; ++n) {
    if (n == 10 || n == 22) picked.push_back(play("STEP"));
    if (n == 34) picked.push_back(play("HIT"));
    if (n == 52) picked.push_back(play("SHOT"));
    frame();
  }
  ASSERT_EQ(heard.size(), static_cast<size_t>(heard_rate));
  ASSERT_EQ(picked.size(), 4u);
  // The step group's history of one plays the other step the second time.
  EXPECT_TRUE((picked[0] == "STEP_A" && picked[1] == "STEP_B") || (picked[0] == "STEP_B" && picked[1] == "STEP_A"))
      << picked[0] << ", " << picked[1];
  EXPECT_TRUE(picked[2] == "HIT_A" || picked[2] == "HIT_B") << picked[2];
  EXPECT_EQ(picked[3], "SHOT_A");
  // The music alone, then louder with the shot on it.
  const size_t per_frame = static_cast<size_t>(heard_rate / 60);
  EXPECT_GT(rms(heard, 0, 10 * per_frame), 0.02f) << "the music is heard from the start of the second";
  EXPECT_GT(rms(heard, 52 * per_frame, 56 * per_frame), rms(heard, 0, 10 * per_frame));
  EXPECT_TRUE(testing_support::matches_golden_wave("sample_level_second.wav", heard, 1, heard_rate));
}

}  // namespace
}  // namespace zv
