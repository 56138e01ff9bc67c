// The sound layer's core: start-up, volumes, the volume rule and the per-frame attenuation.
#include <gtest/gtest.h>

#include "hwl/sound/aud_pc.h"
#include "hwl/sound/tests/aud_fixture.h"

namespace zv {
namespace {

using testing_support::aud_fixture;

// The rule is 2000 * log10 of the volume without its sign, held between -10000 and 0. So 0.5 gives
// -602.06, cut to -602, and -0.5 gives the same. 2.0 would be positive and becomes 0, 1e-6 would
// be -12000 and becomes -10000, and 0, which has no logarithm, is also -10000.
TEST(AudPc, volume_to_hundredths_of_a_decibel) {
  struct row {
    float volume;
    int expected;
  };
  const row rows[] = {{1.0f, 0}, {0.5f, -602}, {0.25f, -1204}, {2.0f, 0}, {0.0f, -10000},
                      {-0.5f, -602}, {1e-6f, -10000}, {0.1f, -1999}};
  // 0.1f lies a little above 0.1: -1999.99998, truncated toward zero.
  for (const row& r : rows) EXPECT_EQ(aud_volume_to_hundredths_db(r.volume), r.expected) << r.volume;
}

// An unknown code still gets a text, not null. Unlike the other two, that text carries no line
// break.
TEST(AudPc, result_texts_name_the_failure) {
  EXPECT_STREQ(aud_result_text(0x80070057), "DirectSound: An invalid parameter was passed.\n");
  EXPECT_STREQ(aud_result_text(0x88780078), "No sound driver is available for use.\n");
  EXPECT_STREQ(aud_result_text(0x12345678), "Encountered unknown DirectSound result code.");
}

// When the device fails, init leaves the layer uninitialised and later calls turn into no-ops.
// Sources come from definitions, so with the file skipped the count stays 0 and the name is not
// found.
TEST(AudPc, a_failed_device_leaves_the_layer_silent) {
  aud_pc layer(aud_output_options{aud_output_options::device_kind::none});
  layer.init();
  EXPECT_FALSE(layer.initialised());
  EXPECT_EQ(layer.get_direct_sound(), nullptr);
  layer.load_sound_file("sounds\\global.snd", 1);  // not even read
  EXPECT_EQ(layer.source_count(), 0);
  EXPECT_EQ(layer.load_sound("anything"), 0);
  layer.frame_advance(0.1f);
}

// googletest does not allow TEST and TEST_F in the same suite, so the tests that need a running
// layer get a suite name of their own.
class AudPcCore : public aud_fixture {};

TEST_F(AudPcCore, start_up_prints_the_format_and_sets_the_defaults) {
  EXPECT_TRUE(layer.initialised());
  EXPECT_NE(layer.get_direct_sound(), nullptr);
  // This was printed while the fixture was being built, before the test body began.
  EXPECT_TRUE(said("DirectSound primary buffer: 44100 hz, 16 bit, Stereo"));
  EXPECT_FLOAT_EQ(layer.get_master_volume(), 1.0f);
  for (int t = 0; t < AUD_TYPE_COUNT; ++t) EXPECT_FLOAT_EQ(layer.get_type_volume(t), 1.0f);
  EXPECT_EQ(layer.language_index(), AUD_LANGUAGE_ENGLISH);
  // Emitter 0 exists from start-up without a new_emitter call. It is where unpositioned sounds
  // belong.
  EXPECT_TRUE(layer.emitter_active(0));
}

// An unknown name and a null name both give 7, an index outside the table, so a caller can tell
// them from SFX, which is 0.
TEST_F(AudPcCore, sound_types_by_name_in_any_case) {
  EXPECT_EQ(layer.get_sound_type_by_name("SFX"), 0);
  EXPECT_EQ(layer.get_sound_type_by_name("voice"), 3);
  EXPECT_EQ(layer.get_sound_type_by_name("User2"), 6);
  EXPECT_EQ(layer.get_sound_type_by_name("SPEECH"), 7);
  EXPECT_EQ(layer.get_sound_type_by_name(nullptr), 7);
}

// Reading outside the table gives 0, while an untouched type reads 1. The loop shows that the two
// refused writes did not spill into a neighbouring entry.
TEST_F(AudPcCore, type_indices_outside_the_table_are_ignored) {
  layer.set_type_volume(7, 0.5f);
  layer.set_type_volume(-1, 0.5f);
  EXPECT_FLOAT_EQ(layer.get_type_volume(7), 0.0f);
  for (int t = 0; t < AUD_TYPE_COUNT; ++t) EXPECT_FLOAT_EQ(layer.get_type_volume(t), 1.0f);
}

// One backslash goes, not the whole run: a root ending in two keeps one. A null root is stored as
// an empty string.
TEST_F(AudPcCore, the_sound_root_loses_one_trailing_backslash) {
  struct row {
    const char* given;
    const char* kept;
  };
  const row rows[] = {{"C:\\game\\data\\", "C:\\game\\data"}, {"C:\\game\\data", "C:\\game\\data"},
                      {"data\\\\", "data\\"}, {nullptr, ""}};
  for (const row& r : rows) {
    layer.set_sound_root(r.given);
    EXPECT_STREQ(layer.sound_root(), r.kept);
  }
}

TEST_F(AudPcCore, master_volume_and_speaker_mode_are_only_stored) {
  layer.set_master_volume(0.3f);
  layer.set_speaker_mode(5);
  EXPECT_FLOAT_EQ(layer.get_master_volume(), 0.3f);
  EXPECT_EQ(layer.get_speaker_mode(), 5);
}

// Writes, defines and loads one tone in that order, since a name is unknown to load_sound until
// its definition has been read. The base constructor has started the layer by then.
class AudPcFrame : public aud_fixture {
protected:
  AudPcFrame() {
    write_wave("sfx/tone.wav");
    define("sfx\\tone\n");
    source = layer.load_sound("tone");
  }
  audSourceId source = 0;
};

TEST_F(AudPcFrame, distance_attenuates_a_positioned_sound) {
  ASSERT_NE(source, 0);
  struct row {
    float min, max, distance;
    int expected;
  };
  const row rows[] = {
      {10, 30, 5, 0},      {10, 30, 20, -602},     {10, 30, 30, -10000}, {10, 30, 45, -10000},
      {10, 10.5f, 10.4f, 0}, {10, 10.5f, 10.5f, 0}, {10, 10.5f, 11, -10000}, {10, 30, 10, 0},
      // Ranges past any 32-bit integer, as scripts may set them.
      {0, 1e10f, 5e9f, -602}, {0, 3e38f, 5, 0},
  };
  for (const row& r : rows) {
    const audInstanceId id = layer.new_instance(source);
    layer.set_sound_ranges(id, r.min, r.max);
    layer.play_sound_at(id, vector3d{0, 0, r.distance});
    // The volume is worked out in the frame, so last_volume needs one after the ranges and the
    // position are set.
    layer.frame_advance(0.0f);
    EXPECT_EQ(layer.last_volume(id), r.expected) << r.min << " " << r.max << " " << r.distance;
    layer.stop_sound(id);
  }
}

TEST_F(AudPcFrame, the_unpositioned_emitter_keeps_full_volume_anywhere) {
  const audInstanceId id = layer.new_instance(source);
  layer.set_listener_position(vector3d{1000, 0, 0});
  layer.set_sound_param(id, AUD_PARAM_VOLUME, 0.5f);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.last_volume(id), -602);  // set even before playback was asked for
}

// The product is capped, not each factor: 1 * 0.5 gives -602, and 1 * 4 counts as 1. A changed
// type volume reaches instances that already exist at their next frame.
TEST_F(AudPcFrame, type_volume_multiplies_and_volumes_above_1_are_full) {
  const audInstanceId id = layer.new_instance(source);
  layer.set_type_volume(AUD_TYPE_SFX, 0.5f);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.last_volume(id), -602);
  layer.set_type_volume(AUD_TYPE_SFX, 4.0f);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.last_volume(id), 0);
}

// The distance is 100 - 80 = 20, midway in the default range of 10 to 30, hence half volume.
// Measured from the origin it would be 100 and silent. The listener moves after the play request
// and still counts, because the frame does the measuring.
TEST_F(AudPcFrame, the_listener_position_moves_the_measure) {
  const audInstanceId id = layer.new_instance(source);
  layer.play_sound_at(id, vector3d{100, 0, 0});
  layer.set_listener_position(vector3d{80, 0, 0});
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.last_volume(id), -602);
}

// play_sound_at takes an emitter of its own for the sound. Stopping the sound does not free that
// emitter at once; the next frame finds it without sounds and lets it go, so its id stays active
// in between.
TEST_F(AudPcFrame, an_auto_released_emitter_goes_in_the_first_frame_after_its_last_sound) {
  const audInstanceId id = layer.new_instance(source);
  layer.play_sound_at(id, vector3d{5, 0, 0});
  const audEmitterId emitter = layer.instance_emitter(id);
  ASSERT_NE(emitter, 0);
  layer.frame_advance(0.0f);
  EXPECT_TRUE(layer.emitter_active(emitter));
  layer.stop_sound(id);
  EXPECT_TRUE(layer.emitter_active(emitter));
  layer.frame_advance(0.0f);
  EXPECT_FALSE(layer.emitter_active(emitter));
}

// The last check separates unloading from forgetting: an unloaded sound could be loaded again by
// name, but here the name itself is gone.
TEST_F(AudPcFrame, shut_down_frees_everything_and_forgets_the_definitions) {
  const audInstanceId id = layer.new_instance(source);
  layer.shutdown();
  EXPECT_FALSE(layer.initialised());
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_FREE);
  EXPECT_FALSE(layer.source_loaded(source));
  EXPECT_EQ(layer.load_sound("tone"), 0);
}

}  // namespace
}  // namespace zv
