// The engine's side of the sound layer: dispatch through the installed layer and the game wrappers.
#include "hwl/sound/aud_api.h"

#include <gtest/gtest.h>

#include "hwl/sound/testing/aud_double.h"

namespace zv {
namespace {

using testing_support::aud_double;

// set_aud_layer(nullptr) comes first so that the result does not hang on a layer left by an
// earlier test. Failed lookups answer 0, while a type lookup answers AUD_TYPE_COUNT, because 0 is
// a real type index.
TEST(AudApi, the_silent_layer_answers_nothing_until_one_is_installed) {
  set_aud_layer(nullptr);
  EXPECT_EQ(audLoadSound("punch"), 0);
  EXPECT_EQ(audNewInstance(1), 0);
  EXPECT_EQ(audGetSoundStatus(769), AUD_STATUS_FREE);
  EXPECT_STREQ(audGetSourceName(0), "INVALID");
  EXPECT_EQ(audGetSoundTypeByName("SFX"), AUD_TYPE_COUNT);
  EXPECT_EQ(audGetDirectSound(), nullptr);
  audFrameAdvance(0.1f);  // does nothing, and does not crash
}

// The inner block bounds the double's life: calls reach it while it exists, and once it is
// destroyed the same name gives 0 again. The sound is defined in capitals and loaded in small
// letters, so the lookup must ignore case.
TEST(AudApi, calls_reach_the_installed_layer_and_stop_when_it_goes) {
  {
    aud_double layer;
    const audSourceId punch = layer.define_sound("SFX_PUNCH");
    EXPECT_EQ(sound_load("sfx_punch"), punch);
    const audInstanceId id = new_sound_instance(punch);
    EXPECT_EQ(id, aud_make_instance_id(1, punch));
    audPlaySound(id);
    // Playing is just a request at this point. The status changes in the next audFrameAdvance,
    // even when that frame lasts 0 seconds.
    EXPECT_EQ(audGetSoundStatus(id), AUD_STATUS_READY);
    audFrameAdvance(0.0f);
    EXPECT_EQ(audGetSoundStatus(id), AUD_STATUS_PLAYING);
  }
  EXPECT_EQ(audLoadSound("sfx_punch"), 0);
}

TEST(AudApi, the_double_keeps_the_id_rules) {
  aud_double layer;
  layer.define_sound("A");
  layer.define_sound("B");
  const audSourceId c = layer.define_sound("C");
  ASSERT_EQ(audLoadSound("c"), 3);
  // The first instance of source 3 is slot 1: 1 | 3 << 8.
  const audInstanceId first = audNewInstance(c);
  EXPECT_EQ(first, 769);
  // Slots 2 to 255 take 254 more instances. With slot 1 held by the first and slot 0 not handed
  // out, the next request must fail.
  for (int i = 2; i < 256; ++i) EXPECT_NE(audNewInstance(c), 0);
  EXPECT_EQ(audNewInstance(c), 0);
  // This opens slot 1 while the other 254 stay taken, so the next instance has to land there.
  audStopSound(first);
  EXPECT_EQ(audGetSoundStatus(first), AUD_STATUS_FREE);
  EXPECT_EQ(audNewInstance(c), 769);  // the same source in the same slot: the same id again
  EXPECT_EQ(audNewEmitter(vector3d{1, 2, 3}), 1);
  audAttachToEmitter(0, first);  // emitter 0 is refused
  EXPECT_EQ(layer.find(first)->emitter, 0);
}

// The double records the calls it gets. An empty record shows that the wrapper answered by itself,
// where a refusal by the layer would also have given 0.
TEST(AudApi, new_sound_instance_of_source_0_does_not_ask_the_layer) {
  aud_double layer;
  EXPECT_EQ(new_sound_instance(0), 0);
  EXPECT_TRUE(layer.calls.empty());
}

// Defining a sound gives it an id but does not load it, and an instance needs a loaded source.
TEST(AudApi, new_sound_instance_answers_0_when_no_instance_can_be_made) {
  aud_double layer;
  const audSourceId s = layer.define_sound("NOT_LOADED");
  EXPECT_EQ(new_sound_instance(s), 0);  // never loaded
}

// Kept at namespace scope so that the lambdas given to set_game_modes can read them without a
// capture, and each row can change them after the modes are installed.
bool grelk = false;
bool tamm_grelk = false;

// Languages 0 to 3 give language + 1, and either mode adds 7: language 2 gives 3, or 10 with
// grelk, and language 3 with tamm_grelk gives 4 + 7 = 11. Languages 4, 7 and -1 fall back to 1,
// and for 7 and -1 a set mode does not change that.
TEST(AudApi, sound_language_index_follows_the_game_language_and_the_grelk) {
  set_game_modes(game_modes{[] { return grelk; }, [] { return tamm_grelk; }});
  struct row {
    int language;
    bool grelk, tamm;
    int expected;
  };
  const row rows[] = {
      {0, false, false, 1}, {1, false, false, 2}, {2, false, false, 3}, {3, false, false, 4},
      {4, false, false, 1}, {0, true, false, 8},  {2, true, false, 10}, {3, false, true, 11},
      {7, false, false, 1}, {7, true, true, 1},   {-1, true, false, 1},
  };
  for (const row& r : rows) {
    grelk = r.grelk;
    tamm_grelk = r.tamm;
    EXPECT_EQ(sound_language_index(r.language), r.expected) << r.language << " " << r.grelk << r.tamm;
  }
  // The modes outlive the test, so they are put back to the defaults for the tests that follow.
  set_game_modes(game_modes{});
}

// The two calls differ in both arguments yet read the same file. What changes is the language
// index: 1 with no mode set, then 1 + 7 = 8 once the first mode answers true.
TEST(AudApi, global_definitions_are_read_in_the_sound_language) {
  aud_double layer;
  sound_load_global_definitions("m1\\m1", 0);
  set_game_modes(game_modes{[] { return true; }, nullptr});
  sound_load_global_definitions("m2\\m2", 1);
  set_game_modes(game_modes{});
  ASSERT_EQ(layer.definition_files.size(), 2u);
  EXPECT_EQ(layer.definition_files[0], (std::pair<std::string, int32_t>{"sounds\\global.snd", 1}));
  EXPECT_EQ(layer.definition_files[1], (std::pair<std::string, int32_t>{"sounds\\global.snd", 8}));
}

// A name without a backslash comes back whole, and one that ends in a backslash gives an empty
// string, not null.
TEST(AudApi, sound_file_name_of_is_the_part_after_the_last_backslash) {
  EXPECT_STREQ(sound_file_name_of("sfx\\hero\\punch"), "punch");
  EXPECT_STREQ(sound_file_name_of("punch"), "punch");
  EXPECT_STREQ(sound_file_name_of("sfx\\"), "");
}

// The value is read through the wrapper and also straight from the double, so a wrapper that kept
// its own copy without passing it on would fail.
TEST(AudApi, type_volumes_pass_through_the_wrappers) {
  aud_double layer;
  sound_set_type_volume(AUD_TYPE_MUSIC, 0.65f);
  EXPECT_FLOAT_EQ(sound_get_type_volume(AUD_TYPE_MUSIC), 0.65f);
  EXPECT_FLOAT_EQ(layer.type_volumes[AUD_TYPE_MUSIC], 0.65f);
}

}  // namespace
}  // namespace zv
