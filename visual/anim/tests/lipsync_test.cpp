// Lip-sync: VOQ files read and checked, entries started and stopped, and each frame's amplitude
// turned into a time of the mouth animation in the lip-sync slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/testing/report_capture.h"
#include "visual/anim/lipsync.h"
#include "visual/anim/tests/anim_support.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using testing_support::anim_test;
using testing_support::anmx_description;
using testing_support::fatal_text;
using testing_support::fake_level;

// Members are destroyed in reverse order, so the list goes first, then the jaw, then the talker it
// hangs under, and last the level.
class LipSync : public anim_test {
protected:
  LipSync() {
    anmx_description mouth;
    mouth.length = 1.0f;
    const int jaw = mouth.add_child(mouth.add_root(""), "JAW");
    mouth.node(jaw).has_prs = true;
    // The second key is a unit quaternion, since 0.8 squared and 0.6 squared add up to 1.
    mouth.node(jaw).rotations = {{0, 1, 0, 0, 0}, {1, 0.8f, 0.6f, 0, 0}};
    // Only written to disk and not loaded into the bank, so that creating an entry has to load it
    // through the talker.
    write("speech/mouth.anml", tools::anmx_bytes(mouth));
    jaw_member = std::make_unique<entity>(entity_id("TALKER_JAW"), entity_flavor::ENTITY, "JAW");
    jaw_member->flag_word2 |= F2_MEMBER;
    jaw_member->link->set_parent(&talker);
  }
  // Writes a VOQ file and creates an entry for it. The rate is in samples a second. The file has
  // to begin with "speech/": its 7 characters are cut off and put back with a backslash, the form
  // the list is asked with.
  int create(const std::vector<uint8_t>& samples, uint8_t rate, entity* who, const char* file = "speech/line.voq") {
    write(file, tools::voq_bytes(rate, samples));
    lipsync_request r;
    r.talker = who;
    r.file_name = pooled_string(("speech\\" + std::string(file).substr(7)).c_str());
    r.anim_name = pooled_string("speech\\mouth");
    return list.create(r);
  }
  entity_anim* mouth() { return talker.get_anim(ANIM_LIPSYNC_A); }

  fake_level level;
  fake_level::installed in_world{level};
  entity talker{entity_id("TALKER"), uint32_t{0}};
  std::unique_ptr<entity> jaw_member;
  lipsync_list list;
};

TEST_F(LipSync, the_amplitude_picks_the_mouth_time_and_a_rising_one_plays_it_reversed) {
  const int i = create({0, 255}, 10, &talker);
  ASSERT_EQ(i, 0);
  EXPECT_TRUE(bank->is_loaded(pooled_string("mouth"))) << "loaded through the entity";
  ASSERT_TRUE(list.start(i));
  list.update(0.05f);  // halfway from 0 to 255: 127
  entity_anim* a = mouth();
  ASSERT_NE(a, nullptr);
  // The amplitude 127 gives 0.99 - 127 / 510, about 0.741. Played in reverse, the time is taken
  // from the end of the 1 second animation, so it reads about 0.259.
  EXPECT_NEAR(a->time, 1.0f - (0.99f - 127.0f / 510.0f), 1e-5f) << "reversed: measured from the end";
  EXPECT_EQ(a->flags & (play_flag::REVERSE | play_flag::BLEND_IN), play_flag::REVERSE | play_flag::BLEND_IN);
  EXPECT_EQ(static_cast<keyframe_anim*>(a)->timer_a().flags & play_flag::SKIP_OWN_ENTITY, play_flag::SKIP_OWN_ENTITY);
  EXPECT_FALSE(static_cast<keyframe_anim*>(a)->controller_a(0).attached()) << "the talker itself is not driven";
  EXPECT_TRUE(static_cast<keyframe_anim*>(a)->controller_a(1).attached());
  EXPECT_NEAR(0.99f - 127.0f / 510.0f, 0.741f, 5e-4f);
}

TEST_F(LipSync, an_entry_plays_until_no_sample_follows_and_can_be_started_again) {
  const int i = create({0, 128, 255}, 10, &talker);
  list.start(i);
  // 0.1 seconds at 10 samples a second is sample 1, which still has sample 2 after it to blend
  // towards.
  list.update(0.1f);
  EXPECT_TRUE(list.entry(i).playing);
  list.update(0.15f);  // 0.25 s: sample 2 has none after it
  EXPECT_FALSE(list.entry(i).playing);
  // Starting again needs no new create; the entry goes back to time 0.
  EXPECT_TRUE(list.start(i));
  EXPECT_FLOAT_EQ(list.entry(i).time, 0.0f);
  list.stop(i);
  EXPECT_FALSE(list.entry(i).playing);
  list.stop(7);  // outside the list: nothing
}

TEST_F(LipSync, a_heros_entry_runs_its_time_without_moving_a_mouth) {
  // Being listed among the level's heroes is all that sets this talker apart from the one in the
  // other tests.
  level.heroes.push_back(&talker);
  const int i = create({0, 255, 0}, 10, &talker);
  list.start(i);
  list.update(0.1f);
  EXPECT_TRUE(list.entry(i).playing);
  EXPECT_EQ(mouth(), nullptr);
  // 0.25 seconds in all is past the last sample, so a hero's entry ends at the same time as any
  // other's.
  list.update(0.15f);
  EXPECT_FALSE(list.entry(i).playing);
}

TEST_F(LipSync, missing_files_warn_and_cannot_start_and_bad_ones_are_fatal) {
  {
    test_support::report_capture capture;
    lipsync_request r;
    r.talker = &talker;
    r.file_name = pooled_string("speech\\nothing.voq");
    r.anim_name = pooled_string("speech\\mouth");
    // A failed create returns -1, yet the entry takes a place in the list; index 0 therefore
    // exists and still refuses to start.
    EXPECT_EQ(list.create(r), -1);
    EXPECT_NE(capture.debug_output.find("LipSyncData : Unable to find speech\\nothing.voq"), std::string::npos);
  }
  EXPECT_EQ(list.size(), 1) << "the entry stays in the list";
  EXPECT_FALSE(list.start(0));
  EXPECT_FALSE(list.start(-1));
  EXPECT_FALSE(list.start(5));
  // Each bad file stops create with its own message. Five bytes with the right tag are too short
  // and reported as no valid file, before the version counts. The last two rows give their length
  // because the text holds a zero byte.
  struct row {
    const char* what;
    std::string bytes;
    std::string report;
  } rows[] = {
      {"another tag", "WAV\0\x10\x0a\x01\x02", "speech\\bad.voq not valid voq file\n"},
      {"five bytes", std::string("VOQ\0\x10", 5), "speech\\bad.voq not valid voq file\n"},
      {"version 2.00", std::string("VOQ\0\x20\x0a\x01\x02", 8), "speech\\bad.voq not version 1.00\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write("speech/bad.voq", r.bytes);
    lipsync_request q;
    q.file_name = pooled_string("speech\\bad.voq");
    EXPECT_EQ(fatal_text([&] { list.create(q); }), r.report);
  }
}

// At a rate of 0 the entry starts, but the first update ends it before any mouth animation is
// played.
TEST_F(LipSync, a_rate_of_0_ends_at_once_and_an_entry_without_a_talker_plays_silently) {
  const int zero = create({0, 255, 0}, 0, &talker, "speech/zero.voq");
  ASSERT_GE(zero, 0);
  EXPECT_TRUE(list.start(zero));
  list.update(0.01f);
  EXPECT_FALSE(list.entry(zero).playing);
  EXPECT_EQ(mouth(), nullptr);
  // The entry above has already brought the mouth into the old bank, so a fresh one is needed to
  // show that an entry without a talker loads nothing.
  bank = std::make_unique<level_anim_bank>();
  const int nobody = create({0, 255, 0}, 10, nullptr, "speech/nobody.voq");
  EXPECT_FALSE(bank->is_loaded(pooled_string("mouth"))) << "no entity to load it through";
  list.start(nobody);
  list.update(0.1f);
  EXPECT_TRUE(list.entry(nobody).playing);
}

TEST_F(LipSync, a_talker_that_is_gone_leaves_its_entry_playing_silently) {
  auto brief = std::make_unique<entity>(entity_id("BRIEF"), uint32_t{0});
  const int i = create({0, 255, 0}, 10, brief.get());
  list.start(i);
  // The talker goes while its entry plays. The update that follows must not reach for it, and only
  // keeps the entry's time running.
  brief.reset();
  list.update(0.1f);
  EXPECT_TRUE(list.entry(i).playing);
}

}  // namespace
}  // namespace zv
