// Sound instances and emitters: ids, status, pauses, parameters and emitter lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hwl/sound/tests/aud_fixture.h"

namespace zv {
namespace {

using testing_support::aud_fixture;

class AudPcInstances : public aud_fixture {
protected:
  // Source ids follow the order of the definitions: a is 1, b is 2, c is 3 and ring is 4. Just c
  // and ring are loaded here, which leaves a and b as defined but unloaded sources for the tests
  // that need one.
  AudPcInstances() {
    write_wave("sfx/a.wav");
    write_wave("sfx/b.wav");
    write_wave("sfx/c.wav", 22050, 22050);  // one second
    write_wave("sfx/ring.wav");
    define("sfx\\a\nsfx\\b\nsfx\\c\nsfx\\ring loop\n");
    c = layer.load_sound("c");
    ring = layer.load_sound("ring");
  }
  audSourceId c = 0, ring = 0;
};

// A play request leaves the status at ready until a frame carries it out. A paused sound still
// counts as playing for is_sound_playing, so that call cannot be used to detect a pause;
// get_sound_status can.
TEST_F(AudPcInstances, the_first_instance_of_source_3_runs_through_its_states) {
  ASSERT_EQ(c, 3);
  const audInstanceId id = layer.new_instance(c);
  EXPECT_EQ(id, 769);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_READY);
  EXPECT_TRUE(layer.is_sound_ready(id));
  layer.play_sound(id);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_READY);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PLAYING);
  layer.pause_all_sounds();
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PAUSED);
  EXPECT_TRUE(layer.is_sound_playing(id));
  layer.unpause_all_sounds();
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PLAYING);
}

TEST_F(AudPcInstances, ids_are_refused_unless_they_name_their_slots_current_instance) {
  EXPECT_EQ(layer.new_instance(0), 0);
  EXPECT_EQ(layer.new_instance(1), 0);  // defined, never loaded
  const audInstanceId id = layer.new_instance(c);
  // An id must match in both halves. With id 769, 1 and 255 carry source 0, 769 + 256 = 1025 is
  // slot 1 with source 4, and 769 & 0xFF00 = 768 is source 3 with slot 0.
  for (audInstanceId bad : {0, 1, 255, id + 256, id & 0xFF00}) EXPECT_EQ(layer.get_sound_status(bad), 0) << bad;
  layer.stop_sound(id);
  // The slot now holds id 1 | 4 << 8 = 1025, so 769 no longer matches. Another instance of c would
  // have had the old id again, which is why the test takes a different source.
  const audInstanceId other = layer.new_instance(ring);  // takes slot 1 with another source
  layer.stop_sound(id);  // the stale id changes nothing
  EXPECT_EQ(layer.get_sound_status(other), AUD_STATUS_READY);
}

// Slot 0 is not handed out, so 8 bits leave 255 slots. With slot 100 the one free place, the new
// id must be 100 | 4 << 8 = 1124.
TEST_F(AudPcInstances, at_most_255_instances_live_at_once) {
  audInstanceId ids[256] = {};
  for (int i = 1; i <= 255; ++i) {
    ids[i] = layer.new_instance(c);
    ASSERT_EQ(ids[i], aud_make_instance_id(i, c));
  }
  EXPECT_EQ(layer.new_instance(c), 0);
  layer.stop_sound(ids[100]);
  EXPECT_EQ(layer.new_instance(ring), aud_make_instance_id(100, ring));
}

// Rendering one second passes the end of a 0.1 s sound, but the slot is given back by the frame
// after it. The next instance reuses slot 1 with source 3, so its id is 769 where the old one was
// 257, and the old id stays invalid.
TEST_F(AudPcInstances, a_finished_one_shot_is_freed_and_its_id_stays_dead) {
  const audSourceId a = layer.load_sound("a");  // 0.1 s
  const audInstanceId id = layer.new_instance(a);
  layer.play_sound(id);
  layer.frame_advance(0.0f);
  std::vector<float> out(44100 * 2);
  layer.render(out.data(), 44100);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_FREE);
  const audInstanceId next = layer.new_instance(c);
  EXPECT_NE(next, id);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_FREE);
}

// One second is about ten rounds of this 0.1 s sound. A one-shot of that length would have been
// freed by the second frame.
TEST_F(AudPcInstances, a_looping_instance_plays_until_stopped) {
  const audInstanceId id = layer.new_instance(ring);
  layer.play_sound(id);
  layer.frame_advance(0.0f);
  std::vector<float> out(44100 * 2);
  layer.render(out.data(), 44100);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PLAYING);
  layer.stop_sound(id);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_FREE);
}

TEST_F(AudPcInstances, pauses_count_and_exemption_lasts_one_pause) {
  const audInstanceId id = layer.new_instance(c);
  // Had this pause counted, the two unpauses that answer the two pauses below would leave one
  // outstanding and the sound would stay paused.
  layer.pause_sound(id);  // not playing yet: not paused
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_READY);
  layer.play_sound(id);
  layer.frame_advance(0.0f);
  layer.pause_sound(id);
  layer.pause_sound(id);
  layer.unpause_sound(id);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PAUSED);
  layer.unpause_sound(id);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PLAYING);
  // The count stops at 0. If it went below, the later pause that is meant to hold would just bring
  // it back to 0.
  layer.unpause_sound(id);  // none outstanding: still playing
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PLAYING);

  // The exemption is used up by the first pause_all_sounds, so the second one pauses the sound
  // like any other.
  layer.exempt_from_pause(id);
  layer.pause_all_sounds();
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PLAYING);
  layer.pause_all_sounds();
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PAUSED);
}

// Two seconds are rendered against a sound of one second. The frame must not take a paused sound
// for a finished one and free it, nor start it again.
TEST_F(AudPcInstances, a_paused_sound_is_not_started_or_stopped_by_the_frame) {
  const audInstanceId id = layer.new_instance(c);
  layer.play_sound(id);
  layer.frame_advance(0.0f);
  layer.pause_sound(id);
  std::vector<float> out(44100 * 4);
  layer.render(out.data(), 88200);  // would have ended if it played
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PAUSED);
}

// A maximum below the minimum as given is raised to it: 5 and 2 store 5 twice. A negative minimum
// is refused and leaves the default of 10. A new instance for each row is what brings that default
// back.
TEST_F(AudPcInstances, ranges_keep_the_maximum_at_or_above_the_minimum) {
  struct row {
    float min, max;
    float expected_min, expected_max;
  };
  const row rows[] = {{5, 2, 5, 5}, {-1, 20, 10, 20}, {-1, -5, 10, -1}, {4, 8, 4, 8}, {2, -3, 2, 2}};
  for (const row& r : rows) {
    const audInstanceId id = layer.new_instance(c);
    layer.set_sound_ranges(id, r.min, r.max);
    EXPECT_FLOAT_EQ(layer.get_sound_param(id, AUD_PARAM_MIN_DISTANCE), r.expected_min) << r.min << " " << r.max;
    EXPECT_FLOAT_EQ(layer.get_sound_param(id, AUD_PARAM_MAX_DISTANCE), r.expected_max) << r.min << " " << r.max;
    layer.stop_sound(id);
  }
}

// A volume of 3 is stored as given; the cap at full volume belongs to the frame's calculation. A
// negative minimum distance is refused, and an unknown parameter or an invalid instance reads as
// 0.
TEST_F(AudPcInstances, parameters_set_and_read) {
  const audInstanceId id = layer.new_instance(c);
  layer.set_sound_param(id, AUD_PARAM_VOLUME, 3.0f);
  layer.set_sound_param(id, AUD_PARAM_MIN_DISTANCE, -2.0f);
  layer.set_sound_param(id, AUD_PARAM_MAX_DISTANCE, 50.0f);
  layer.set_sound_param(id, 7, 1.0f);
  EXPECT_FLOAT_EQ(layer.get_sound_param(id, AUD_PARAM_VOLUME), 3.0f);
  EXPECT_FLOAT_EQ(layer.get_sound_param(id, AUD_PARAM_MIN_DISTANCE), 10.0f);
  EXPECT_FLOAT_EQ(layer.get_sound_param(id, AUD_PARAM_MAX_DISTANCE), 50.0f);
  EXPECT_FLOAT_EQ(layer.get_sound_param(id, 7), 0.0f);
  EXPECT_FLOAT_EQ(layer.get_sound_param(0, AUD_PARAM_VOLUME), 0.0f);
}

// The frequency is the source's 22050 Hz times the pitch, held within the limits: 0.001 gives 22
// and becomes 100, and 20 gives 441000 and becomes 200000. NaN ends at the lower limit. It is
// applied at once, without a frame.
TEST_F(AudPcInstances, pitch_sets_a_frequency_within_100_to_200000_hz) {
  struct row {
    float pitch;
    int hz;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const row rows[] = {{2.0f, 44100}, {0.001f, 100},  {20.0f, 200000}, {1.0f, 22050},
                      {0.5f, 11025}, {1e30f, 200000}, {inf, 200000},   {-5.0f, 100},
                      {std::numeric_limits<float>::quiet_NaN(), 100}};
  for (const row& r : rows) {
    const audInstanceId id = layer.new_instance(c);
    layer.set_sound_param(id, AUD_PARAM_PITCH, r.pitch);
    EXPECT_EQ(layer.last_frequency(id), r.hz) << r.pitch;
    // The pitch reads back as it was given, not as limited. NaN is left out because it does not
    // compare equal even to itself.
    if (!std::isnan(r.pitch)) {
      EXPECT_FLOAT_EQ(layer.get_sound_param(id, AUD_PARAM_PITCH), r.pitch);
    }
    layer.stop_sound(id);
  }
}

// Emitter 0 belongs to the layer: callers cannot attach to it by hand or free it, and
// free_all_emitters passes it over. New emitters therefore start at 1.
TEST_F(AudPcInstances, emitters_refuse_0_and_stale_ids) {
  const audEmitterId e = layer.new_emitter(vector3d{1, 2, 3});
  EXPECT_EQ(e, 1);
  const audInstanceId id = layer.new_instance(c);
  layer.attach_to_emitter(0, id);
  EXPECT_EQ(layer.instance_emitter(id), 0);
  layer.free_emitter(0);
  EXPECT_TRUE(layer.emitter_active(0));
  layer.free_all_emitters();
  EXPECT_TRUE(layer.emitter_active(0));
  EXPECT_FALSE(layer.emitter_active(e));
  layer.attach_to_emitter(e, id);  // freed: refused
  EXPECT_EQ(layer.instance_emitter(id), 0);
}

TEST_F(AudPcInstances, all_255_emitters_then_none) {
  for (int i = 1; i <= 255; ++i) ASSERT_EQ(layer.new_emitter(vector3d{0, 0, 0}), i);
  EXPECT_EQ(layer.new_emitter(vector3d{0, 0, 0}), 0);
  // Without an emitter the sound still plays, unpositioned.
  const audInstanceId id = layer.new_instance(c);
  // At 500 units the default range would make a positioned sound silent. The volume of 0, which is
  // full, shows that it stayed on emitter 0 when no emitter was left.
  layer.play_sound_at(id, vector3d{500, 0, 0});
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.instance_emitter(id), 0);
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_PLAYING);
  EXPECT_EQ(layer.last_volume(id), 0);
}

// emitter_list_count tells how often an instance stands in an emitter's list. A new instance
// starts in the list of emitter 0, and each move must take it out of the old list. Attaching to
// the same emitter twice must not enter it twice.
TEST_F(AudPcInstances, attaching_moves_an_instance_into_one_list_once) {
  const audEmitterId e = layer.new_emitter(vector3d{0, 0, 0});
  const audEmitterId f = layer.new_emitter(vector3d{0, 0, 0});
  const audInstanceId id = layer.new_instance(c);
  EXPECT_EQ(layer.emitter_list_count(0, id), 1);
  layer.attach_to_emitter(e, id);
  layer.attach_to_emitter(e, id);
  EXPECT_EQ(layer.emitter_list_count(0, id), 0);
  EXPECT_EQ(layer.emitter_list_count(e, id), 1);
  layer.attach_to_emitter(f, id);
  EXPECT_EQ(layer.emitter_list_count(e, id), 0);
  EXPECT_EQ(layer.emitter_list_count(f, id), 1);
  EXPECT_EQ(layer.instance_emitter(id), f);
}

// One sound is playing when the emitter goes and the other has not been asked to play, so both
// states are handed over. The emitter stands 100 units away, where a positioned sound is silent,
// which makes the full volume further down proof of the move.
TEST_F(AudPcInstances, freeing_an_emitter_hands_its_sounds_to_emitter_0) {
  const audSourceId a = layer.load_sound("a");
  const audEmitterId e = layer.new_emitter(vector3d{100, 0, 0});
  const audInstanceId one_shot = layer.new_instance(a);
  const audInstanceId waiting = layer.new_instance(a);
  layer.attach_to_emitter(e, one_shot);
  layer.attach_to_emitter(e, waiting);
  layer.play_sound(one_shot);
  layer.frame_advance(0.0f);
  layer.free_emitter(e);
  EXPECT_EQ(layer.instance_emitter(one_shot), 0);
  EXPECT_EQ(layer.emitter_list_count(0, one_shot), 1);
  // A play request after the free is still carried out, and a finished sound gives its slot back.
  layer.play_sound(waiting);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(waiting), AUD_STATUS_PLAYING);
  EXPECT_EQ(layer.last_volume(waiting), 0);  // unpositioned now
  // One second outlasts both 0.1 s sounds, and the frame after it frees their slots.
  std::vector<float> out(44100 * 2);
  layer.render(out.data(), 44100);
  layer.frame_advance(0.0f);
  EXPECT_EQ(layer.get_sound_status(one_shot), AUD_STATUS_FREE);
  EXPECT_EQ(layer.get_sound_status(waiting), AUD_STATUS_FREE);
}

// The id has to be checked before an emitter is taken. Otherwise emitter 1 would be lost to a
// sound that does not exist, and the next request would give 2.
TEST_F(AudPcInstances, play_at_an_invalid_id_takes_no_emitter) {
  layer.play_sound_at(12345, vector3d{0, 0, 0});
  EXPECT_EQ(layer.new_emitter(vector3d{0, 0, 0}), 1);
}

// Sources are unloaded as well, so a sound must be loaded again before new_instance accepts it.
// Emitter 0 survives, as unpositioned sounds depend on it.
TEST_F(AudPcInstances, stop_all_frees_instances_emitters_and_sources) {
  const audInstanceId id = layer.new_instance(c);
  const audEmitterId e = layer.new_emitter(vector3d{0, 0, 0});
  layer.stop_all_sounds();
  EXPECT_EQ(layer.get_sound_status(id), AUD_STATUS_FREE);
  EXPECT_FALSE(layer.emitter_active(e));
  EXPECT_TRUE(layer.emitter_active(0));
  EXPECT_FALSE(layer.source_loaded(c));
}

TEST_F(AudPcInstances, dampening_is_stored_only) {
  layer.dampen_all(77);
  EXPECT_EQ(layer.dampen_value(), 77u);
  layer.undampen_all();
  EXPECT_EQ(layer.dampen_value(), 0u);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

class AudPcVoiceFailures : public testing_support::aud_fixture {};

// Loading accepts the 24-bit data, so the source id is valid; the failure comes when new_instance
// needs a voice from the device. It fails on each try, but the message appears just the first
// time, which keeps a repeated sound from flooding the log.
TEST_F(AudPcVoiceFailures, a_sound_the_device_cannot_play_makes_no_instance_and_says_so_once) {
  tools::wave_layout w;
  w.bits_per_sample = 24;  // PCM, but not a layout the device takes
  w.data = std::string(300, '\x10');
  folder.write("data/sfx/deep.wav", tools::wave_bytes(w));
  define("sfx\\deep\n");
  const audSourceId deep = layer.load_sound("deep");
  ASSERT_NE(deep, 0);
  EXPECT_EQ(layer.new_instance(deep), 0);
  EXPECT_EQ(layer.new_instance(deep), 0);
  int reports = 0;
  // rfind with position 0 tests for a prefix, so the start-up messages in the same list are not
  // counted. Each match adds 1.
  for (const auto& m : messages()) reports += m.rfind("DirectSound failure: ", 0) == 0;
  EXPECT_EQ(reports, 1);
  // Slot 1 is the one the failed tries would have used, and it must not be left taken.
  EXPECT_EQ(layer.get_sound_status(aud_make_instance_id(1, deep)), AUD_STATUS_FREE);
}

}  // namespace
}  // namespace zv
