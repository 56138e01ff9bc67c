// The sound component: its emitter, the play operations with their volumes, pitches and distances,
// the voice limit, the global switch and the "sound_interface:" reader.
#include "entity/sound/sound_ifc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "core/testing/math_expect.h"
#include "core/testing/report_capture.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/sound/tests/sound_fixture.h"

namespace zv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives each test its own entity at (1, 2, 3) with the global switch on. Tests feed section text
// through read or with_group, then check both the component's fields and the recording layer aud.
class SoundIfc : public testing_support::sound_test {
protected:
  SoundIfc() : e(entity_id(), uint32_t{0}) {
    e.set_abs_position(vector3d(1, 2, 3));
    sound_ifc::enable_all(true);
  }
  // The switch is static and outlives the fixture. Turning it on here also covers a test that an
  // ASSERT ends early, which could otherwise leave it off for other fixtures in the same program.
  ~SoundIfc() override { sound_ifc::enable_all(true); }

  // Reads a "sound_interface:" section body into the entity's sound component.
  sound_ifc& read(const std::string& body) {
    const std::string name = write_case(body);
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    sound_ifc& s = create_sound_ifc(e);
    s.read(file);
    return s;
  }
  // A component whose group "G" holds the given sound items.
  sound_ifc& with_group(const std::string& sounds, int max_voices = -1) {
    // The closing words end, in order, the group, the sound_groups section and the whole body;
    // each item in sounds must bring its own chunkend. The default limit of -1 means no limit.
    return read("max_voices " + std::to_string(max_voices) + " sound_groups: soundgrp: name G history 0 " +
                sounds + " chunkend chunkend chunkend");
  }

  // Two voice sounds of group "G" started, then the first one ended.
  std::pair<audInstanceId, audInstanceId> two_voices_the_first_ended(sound_ifc& s) {
    const audInstanceId first = s.play_3d_sound_grp("G", 1, 1)->instance;
    const audInstanceId second = s.play_3d_sound_grp("G", 1, 1)->instance;
    // Only the sound layer's frames run here, not the component's: the second one retires the
    // finished instance, so its id is free for reuse while s.voices still lists it. That leftover
    // is what the callers test.
    aud.frame_advance(0.1f);
    aud.finish(first);
    aud.frame_advance(0.1f);
    return {first, second};
  }

  entity e;
};

TEST_F(SoundIfc, the_emitter_is_made_at_the_owner_and_follows_it) {
  sound_ifc& s = create_sound_ifc(e);
  EXPECT_EQ(s.emitter, 0);
  const audEmitterId id = get_sound_emitter(e);
  ASSERT_NE(id, 0);
  EXPECT_EQ(s.get_emitter(), id);
  EXPECT_TRUE(test::vec_near(aud.emitters[id].position, vector3d(1, 2, 3)));
  e.set_abs_position(vector3d(5, 0, 0));
  s.frame_advance(0.1f);
  EXPECT_TRUE(test::vec_near(aud.emitters[id].position, vector3d(5, 0, 0)));
  e.delete_sound_ifc();
  EXPECT_FALSE(aud.emitters[id].active);
}

TEST_F(SoundIfc, no_free_emitter_means_unattached_sounds_and_a_later_try) {
  for (int i = 1; i < aud_max_emitters; ++i) aud.new_emitter(vector3d());
  sound_ifc& s = with_group("sound: file step1 chunkend");
  sound_entry* played = s.play_3d_sound_grp("G", 1, 1);
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(aud.find(played->instance)->emitter, 0);
  EXPECT_TRUE(aud.find(played->instance)->requested);
  // A failed attempt is not remembered: once 7 is free again the next request gets it, being the
  // only one available.
  aud.free_emitter(7);
  EXPECT_EQ(s.get_emitter(), 7);
}

TEST_F(SoundIfc, group_sounds_are_spread_and_scaled) {
  sound_ifc& s = with_group("sound: file step1 volume 0.5 volume_var 0.1 pitch 2 pitch_var 0.5 chunkend");
  // The expected values replay the generator from the same seed, so the draws must come in the
  // component's order: pick, volume, pitch. Each result is (base + draw * variance) * argument,
  // which puts volume between 0.2 and 0.3 and pitch between 3 and 5.
  zv_srand(3);
  zv_rand();  // the pick of a one-sound group
  const float volume = (0.5f + zv_rand_signed() * 0.1f) * 0.5f;
  const float pitch = (2.0f + zv_rand_signed() * 0.5f) * 2.0f;
  zv_srand(3);
  sound_entry* played = s.play_3d_sound_grp("G", 0.5f, 2.0f);
  ASSERT_NE(played, nullptr);
  const auto* in = aud.find(played->instance);
  ASSERT_NE(in, nullptr);
  EXPECT_FLOAT_EQ(in->volume, volume);
  EXPECT_FLOAT_EQ(in->pitch, pitch);
  EXPECT_EQ(in->emitter, s.emitter);

  // Over many plays the values stay within base +- variance.
  for (int i = 0; i < 200; ++i) {
    const auto* next = aud.find(s.play_sound_grp("G", 1, 1)->instance);
    EXPECT_GE(next->volume, 0.4f - 1e-6f);
    EXPECT_LE(next->volume, 0.6f + 1e-6f);
    EXPECT_GE(next->pitch, 1.5f - 1e-6f);
    EXPECT_LE(next->pitch, 2.5f + 1e-6f);
    EXPECT_EQ(next->emitter, 0);
    aud.stop_sound(next->id);
  }
}

TEST_F(SoundIfc, the_looped_and_positioned_forms_ignore_their_numbers) {
  sound_ifc& s = with_group("sound: file step1 volume 0.8 chunkend");
  const auto* looped = aud.find(s.play_3d_sound_grp_looped("G", 5.0f, 9.0f)->instance);
  EXPECT_FLOAT_EQ(looped->volume, 0.8f);
  EXPECT_EQ(looped->emitter, s.emitter);
  EXPECT_NE(looped->emitter, 0);
  const auto* at = aud.find(s.play_3d_sound_grp_at("G", vector3d(9, 9, 9), 0.1f, 0.2f)->instance);
  EXPECT_FLOAT_EQ(at->volume, 0.8f);
  // The positioned form plays on another emitter, placed at the given point, so the component's
  // own can stay with its owner.
  ASSERT_NE(at->emitter, 0);
  EXPECT_NE(at->emitter, s.emitter);
  EXPECT_TRUE(test::vec_near(aud.emitters[at->emitter].position, vector3d(9, 9, 9)));
}

TEST_F(SoundIfc, distances_are_set_by_the_rules_of_each_form) {
  // The recording layer starts each instance at its source's distances, 10 and 30.
  struct row {
    const char* distances;
    // The attached forms take each distance on its own and skip a negative one: 0 and -1 give 0
    // and 30.
    float min_3d, max_3d;        // after play_3d_sound_grp and its index form
    // These forms change both distances or neither in the rows below: with -1 and 40 the pair
    // stays 10 and 30, while 2 and 40 are both taken.
    float min_other, max_other;  // after the looped and positioned forms
  } rows[] = {
      {"min_dist 0 max_dist -1", 0, 30, 10, 30},
      {"min_dist -1 max_dist 40", 10, 40, 10, 30},
      {"min_dist 2 max_dist 40", 2, 40, 2, 40},
      {"", 10, 30, 10, 30},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.distances);
    // Drops the previous row's component, since a name lookup finds the first group called G and
    // would answer with the old distances.
    e.delete_sound_ifc();
    sound_ifc& s = with_group(std::string("sound: file step1 ") + r.distances + " chunkend");
    // Copies the distances out before stopping the instance, because in points at the layer's
    // record of it.
    const auto distances = [&](sound_entry* played) {
      auto* in = aud.find(played->instance);
      const std::pair<float, float> d{in->min_distance, in->max_distance};
      aud.stop_sound(played->instance);
      return d;
    };
    const std::pair<float, float> three_d{r.min_3d, r.max_3d}, other{r.min_other, r.max_other};
    EXPECT_EQ(distances(s.play_3d_sound_grp("G", 1, 1)), three_d);
    EXPECT_EQ(distances(s.play_3d_sound_grp_index("G", 0, 1, 1)), three_d);
    EXPECT_EQ(distances(s.play_3d_sound_grp_looped("G", 0, 0)), other);
    EXPECT_EQ(distances(s.play_3d_sound_grp_at("G", vector3d(), 0, 0)), other);
    EXPECT_EQ(distances(s.play_sound_grp("G", 1, 1)), std::make_pair(10.0f, 30.0f));
  }
}

TEST_F(SoundIfc, an_entry_that_did_not_load_plays_nothing_and_is_still_answered) {
  sound_ifc& s = with_group("sound: file broken chunkend", 2);
  sound_entry* entry = s.find_group("G")->get_sound(0);
  // A made-up id left in the entry, to show that a failed play overwrites it with 0. The entry is
  // still returned; null answers an unknown group, an index out of range (G has only index 0) or a
  // component without groups.
  entry->instance = 0x301;
  aud.calls.clear();
  EXPECT_EQ(s.play_3d_sound_grp("G", 1, 1), entry);
  EXPECT_EQ(entry->instance, 0);
  EXPECT_TRUE(s.voices.empty());
  EXPECT_EQ(aud.live_instances(), 0);
  EXPECT_EQ(s.play_3d_sound_grp_index("G", 1, 1, 1), nullptr);
  EXPECT_EQ(s.play_3d_sound_grp("NONE", 1, 1), nullptr);
  entity bare(entity_id(), uint32_t{0});
  EXPECT_EQ(create_sound_ifc(bare).play_3d_sound_grp("G", 1, 1), nullptr);
}

TEST_F(SoundIfc, one_voice_at_a_time_stops_the_first) {
  sound_ifc& s = with_group("voice sound: file grunt chunkend", 1);
  const audInstanceId first = s.play_3d_sound_grp("G", 1, 1)->instance;
  aud.frame_advance(0.1f);
  const audInstanceId second = s.play_3d_sound_grp("G", 1, 1)->instance;
  EXPECT_EQ(aud.find(first), nullptr);
  EXPECT_THAT(s.voices, ElementsAre(second));
}

TEST_F(SoundIfc, ended_voices_ahead_of_the_oldest_live_one_are_dropped_on_the_way) {
  sound_ifc& s = with_group("voice sound: file grunt chunkend", 2);
  const auto [a, b] = two_voices_the_first_ended(s);
  ASSERT_EQ(aud.find(a), nullptr);
  ASSERT_THAT(s.voices, ElementsAre(a, b));
  // The list still counts a, which has ended, so at two entries it is full. Making room drops a,
  // which silences nothing, and goes on to stop b, the oldest still sounding: {a, b} becomes {c}.
  const audInstanceId c = s.play_3d_sound_grp("G", 1, 1)->instance;
  EXPECT_EQ(aud.find(b), nullptr);
  EXPECT_THAT(s.voices, ElementsAre(c));
  // The new sound took the ended one's slot and so its id; it is not the one stopped.
  EXPECT_EQ(c, a);
  EXPECT_NE(aud.find(c), nullptr);
}

TEST_F(SoundIfc, a_sound_that_takes_an_ended_voices_id_is_listed_once) {
  sound_ifc& s = with_group("voice sound: file grunt chunkend", 3);
  const auto [a, b] = two_voices_the_first_ended(s);
  const audInstanceId c = s.play_3d_sound_grp("G", 1, 1)->instance;
  ASSERT_EQ(c, a);
  // With a limit of 3 there was room, yet the stale entry a had to go, as c carries the same id:
  // {a, b} becomes {b, c}. Left at the front, it would make c look like the oldest.
  EXPECT_THAT(s.voices, ElementsAre(b, c));
  // Later room is made by stopping b, the oldest, not the newer sound under the old id.
  s.play_3d_sound_grp("G", 1, 1);
  const audInstanceId newest = s.play_3d_sound_grp("G", 1, 1)->instance;
  EXPECT_EQ(aud.find(b), nullptr);
  EXPECT_NE(aud.find(c), nullptr);
  EXPECT_EQ(s.voices.size(), 3u);
  EXPECT_EQ(s.voices.back(), newest);
}

TEST_F(SoundIfc, the_frame_drops_ended_voices_and_keeps_the_order) {
  sound_ifc& s = with_group("voice sound: file grunt chunkend sfx sound: file step1 chunkend", 3);
  const audInstanceId a = s.play_3d_sound_grp_index("G", 0, 1, 1)->instance;
  const audInstanceId b = s.play_3d_sound_grp_index("G", 0, 1, 1)->instance;
  s.play_3d_sound_grp_index("G", 1, 1, 1);  // not a voice
  const audInstanceId c = s.play_3d_sound_grp_index("G", 0, 1, 1)->instance;
  s.play_sound_grp("G", 1, 1);  // unattached group sounds are never limited
  ASSERT_THAT(s.voices, ElementsAre(a, b, c));
  aud.frame_advance(0.1f);
  aud.finish(b);
  aud.frame_advance(0.1f);
  // Runs after the layer's own frame, by which time b is gone from aud and the component can find
  // it ended.
  s.frame_advance(0.1f);
  EXPECT_THAT(s.voices, ElementsAre(a, c));
}

TEST_F(SoundIfc, without_a_limit_no_voice_list_is_kept) {
  for (int limit : {0, -1}) {
    SCOPED_TRACE(limit);
    e.delete_sound_ifc();
    sound_ifc& s = with_group("voice sound: file grunt chunkend", limit);
    for (int i = 0; i < 3; ++i) s.play_3d_sound_grp("G", 1, 1);
    // Even a direct add is ignored without a limit, so the list cannot keep growing with nothing
    // to trim it.
    s.add_voice(0x501);
    EXPECT_TRUE(s.voices.empty());
    EXPECT_EQ(aud.live_instances(), 3);
    aud.stop_all_sounds();
  }
}

TEST_F(SoundIfc, the_switch_off_silences_every_play_but_the_emitter_still_follows) {
  sound_ifc& s = with_group("sound: file step1 chunkend");
  // Loaded so that the name and source 2 would play with the switch on; the zeros below then come
  // from the switch, not from a missing sound.
  aud.load_sound("STEP2");
  const audEmitterId id = s.get_emitter();
  sound_ifc::enable_all(false);
  EXPECT_EQ(s.play_sound("sfx\\step2.wav"), 0);
  EXPECT_EQ(s.play_source(2), 0);
  EXPECT_EQ(s.play_3d_sound("step2", 1, 1), 0);
  EXPECT_EQ(s.play_3d_source(2, 1, 1), 0);
  EXPECT_EQ(s.play_sound_grp("G", 1, 1), nullptr);
  EXPECT_EQ(s.play_3d_sound_grp("G", 1, 1), nullptr);
  EXPECT_EQ(s.play_3d_sound_grp_index("G", 0, 1, 1), nullptr);
  EXPECT_EQ(s.play_3d_sound_grp_looped("G", 1, 1), nullptr);
  EXPECT_EQ(s.play_3d_sound_grp_at("G", vector3d(), 1, 1), nullptr);
  EXPECT_EQ(aud.live_instances(), 0);
  e.set_abs_position(vector3d(0, 7, 0));
  s.frame_advance(0.1f);
  EXPECT_TRUE(test::vec_near(aud.emitters[id].position, vector3d(0, 7, 0)));
}

TEST_F(SoundIfc, single_sounds_play_by_the_name_part_of_their_path) {
  sound_ifc& s = create_sound_ifc(e);
  aud.load_sound("STEP2");
  // The folder and extension are cut and case does not matter, so this path is looked up as the
  // loaded STEP2.
  const audInstanceId plain = s.play_sound("sfx\\Step2.wav");
  ASSERT_NE(plain, 0);
  EXPECT_EQ(aud_instance_source(plain), 2);
  EXPECT_EQ(aud.find(plain)->emitter, 0);
  EXPECT_TRUE(aud.find(plain)->requested);
  const audInstanceId placed = s.play_3d_sound("step2", 0.25f, 1.5f);
  EXPECT_EQ(aud.find(placed)->emitter, s.emitter);
  EXPECT_FLOAT_EQ(aud.find(placed)->volume, 0.25f);
  EXPECT_FLOAT_EQ(aud.find(placed)->pitch, 1.5f);
  EXPECT_EQ(aud.find(s.play_3d_source(2, 0.5f, 1.0f))->emitter, s.emitter);
  // Only loaded sources are found; an unloaded name plays nothing.
  EXPECT_EQ(s.play_sound("step3"), 0);
  EXPECT_EQ(s.play_source(0), 0);
}

// A limit beyond the sound layer's instance slots limits nothing; it is held to them, so that the
// voice list is never sized from it.
TEST_F(SoundIfc, a_voice_limit_beyond_what_can_play_is_held_to_it_with_a_warning) {
  // 256 is the first value past the cap; the other two would ask for a huge allocation if the list
  // were sized before the limit is cut.
  for (const int limit : {256, 300000000, 2000000000}) {
    test_support::report_capture capture;
    sound_ifc& s = read("max_voices " + std::to_string(limit) + " chunkend");
    EXPECT_EQ(s.max_voices, sound_ifc::max_playing_voices) << limit;
    EXPECT_LE(s.voices.capacity(), static_cast<size_t>(sound_ifc::max_playing_voices) + 1);
    EXPECT_THAT(capture.debug_output, HasSubstr("max_voices " + std::to_string(limit) + " is more than the 255"));
    // Leaves a value other than the cap, so the next pass must get its 255 from its own read.
    s.max_voices = -1;
  }
  test_support::report_capture capture;
  EXPECT_EQ(read("max_voices 255 chunkend").max_voices, 255);
  EXPECT_EQ(capture.debug_output, "");
}

TEST_F(SoundIfc, the_section_reads_its_limit_and_groups_and_skips_what_it_does_not_know) {
  // Words the reader does not know, such as volume and whatever, are passed over with their
  // numbers, and the second sound_groups section adds to the first.
  sound_ifc& s = read(
      "volume 3 max_voices 2\n"
      "sound_groups: soundgrp: name A sound: file step1 chunkend chunkend chunkend\n"
      "whatever 1 2\n"
      "sound_groups: soundgrp: name B chunkend soundgrp: name A history 4 chunkend chunkend\n"
      "chunkend\n");
  EXPECT_EQ(s.max_voices, 2);
  EXPECT_GE(s.voices.capacity(), 3u);
  ASSERT_NE(s.groups, nullptr);
  // A, B and the second A are separate groups: a repeated name is not merged. The lookup below
  // gives the first A, with its one sound, not the later empty one.
  EXPECT_EQ(s.groups->groups.size(), 3u);
  EXPECT_EQ(s.find_group("A")->num_sounds(), 1);
  EXPECT_NE(s.find_group("B"), nullptr);
}

TEST_F(SoundIfc, shared_groups_grow_for_every_sharer) {
  sound_ifc& proto = with_group("sound: file step1 chunkend");
  entity other(entity_id(), uint32_t{0});
  sound_ifc& copy = create_sound_ifc(other);
  copy.share_groups(proto);
  EXPECT_EQ(copy.groups, proto.groups);
  EXPECT_EQ(proto.groups->references, 2);
  const std::string name = write_case("sound_groups: soundgrp: name EXTRA chunkend chunkend chunkend");
  chunk_file file;
  file.open(pooled_string(name.c_str()), chunk_file::open_read);
  // Reading through copy adds to the one group list both components point at, so proto finds EXTRA
  // without reading anything.
  copy.read(file);
  EXPECT_NE(proto.find_group("EXTRA"), nullptr);
  other.delete_sound_ifc();
  EXPECT_EQ(proto.groups->references, 1);
  // Sharing a component without groups leaves none.
  entity bare(entity_id(), uint32_t{0});
  // proto gives up the last reference to its list and takes the null of the bare component, rather
  // than keeping its old groups.
  proto.share_groups(create_sound_ifc(bare));
  EXPECT_EQ(proto.groups, nullptr);
}

TEST_F(SoundIfc, the_entity_file_hooks_read_and_share) {
  const entity_file_hooks saved = get_entity_file_hooks();
  install_sound_file_hooks();
  const std::string name = write_case("max_voices 4 chunkend");
  chunk_file file;
  file.open(pooled_string(name.c_str()), chunk_file::open_read);
  get_entity_file_hooks().sound_read(e, file, pooled_string("sound_interface:"));
  ASSERT_TRUE(e.sound);
  EXPECT_EQ(e.sound->max_voices, 4);
  entity clone(entity_id(), uint32_t{0});
  // The receiver comes first and the source second. e has no groups here, and the clone still gets
  // a component.
  get_entity_file_hooks().sound_share_groups(clone, e);
  EXPECT_TRUE(clone.sound);
  set_entity_file_hooks(saved);
}

}  // namespace
}  // namespace zv
