// Sound groups: the "sound_groups:" reader, the weighted pick with its history, copies and tables.
#include "entity/sound/sound_group.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "entity/base/tests/entity_support.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/sound/sound_ifc.h"
#include "entity/sound/tests/sound_fixture.h"
#include "tools/chunk/nibf_writer.h"

namespace zv {
namespace {

using testing_support::fatal_text;
using testing_support::literal;

// The fixture defines STEP1 to STEP4 and GRUNT in that order, so the tests expect sources 1 to 5
// for them; BROKEN is defined as failing to load and is expected to have source 0. The generator
// is seeded anew for each test, so the random runs repeat.
class SoundGroup : public testing_support::sound_test {};

// The body mixes file names with and without folder and extension, and sets options both between
// the sounds and inside them, to show which reach an entry.
TEST_F(SoundGroup, a_section_gives_its_groups_with_their_sounds) {
  const node_vector<sound_group> groups = groups_of(
      "soundgrp:\n"
      "  name FOOTSTEP history 2 min_dist 4 max_dist 9\n"
      "  sound: file sfx\\step1.wav chunkend\n"
      "  voice\n"
      "  sound: file step2 freq 3 volume 0.5 volume_var 0.1 pitch 1.5 pitch_var 0.2 min_dist 2 max_dist 8"
      " chunkend\n"
      "  sound: file step3 sfx chunkend\n"
      "  non_voice\n"
      "  sound: file broken.wav voice chunkend\n"
      "  sound: chunkend\n"
      "chunkend\n"
      "soundgrp: name GRUNTS sound: file grunt chunkend chunkend\n"
      "chunkend\n");
  ASSERT_EQ(groups.size(), 2u);
  const sound_group& g = groups[0];
  EXPECT_EQ(g.name, packed_name("FOOTSTEP"));
  EXPECT_EQ(g.history, 2);
  ASSERT_EQ(g.num_sounds(), 5);
  // A group that has just been read starts with a full cycle.
  EXPECT_EQ(g.pick_list.size(), 5u);

  // A voice word between sounds holds for those that follow until non_voice: STEP2 takes it, while
  // STEP3 overrides it with its own sfx. The voice inside BROKEN's item ends with that item, so
  // the last sound is not a voice. That last item names no file and still becomes an entry, with
  // source 0.
  struct row {
    const char* name;
    audSourceId source;
    bool voice;
  } rows[] = {{"STEP1", 1, false}, {"STEP2", 2, true}, {"STEP3", 3, false}, {"BROKEN", 0, true}, {"", 0, false}};
  for (int i = 0; i < 5; ++i) {
    const sound_entry& s = g.sounds[static_cast<size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.name, packed_name(rows[i].name));
    EXPECT_EQ(s.source, rows[i].source);
    EXPECT_EQ(s.voice, rows[i].voice);
    EXPECT_EQ(s.index, i);
    EXPECT_EQ(s.instance, 0);
  }
  // Group-level distances are read and dropped; the entries keep their own or the defaults.
  const sound_entry& plain = g.sounds[0];
  EXPECT_FLOAT_EQ(plain.freq, 1.0f);
  EXPECT_FLOAT_EQ(plain.volume, 1.0f);
  EXPECT_FLOAT_EQ(plain.pitch, 1.0f);
  EXPECT_FLOAT_EQ(plain.volume_var, 0.0f);
  EXPECT_FLOAT_EQ(plain.min_dist, -1.0f);
  EXPECT_FLOAT_EQ(plain.max_dist, -1.0f);
  const sound_entry& full = g.sounds[1];
  EXPECT_FLOAT_EQ(full.freq, 3.0f);
  EXPECT_FLOAT_EQ(full.volume, 0.5f);
  EXPECT_FLOAT_EQ(full.volume_var, 0.1f);
  EXPECT_FLOAT_EQ(full.pitch, 1.5f);
  EXPECT_FLOAT_EQ(full.pitch_var, 0.2f);
  EXPECT_FLOAT_EQ(full.min_dist, 2.0f);
  EXPECT_FLOAT_EQ(full.max_dist, 8.0f);
  EXPECT_EQ(groups[1].name, packed_name("GRUNTS"));
  EXPECT_EQ(groups[1].sounds.at(0).source, 5);
}

// The first body closes its group but not the section; the second has no groups at all. Neither is
// an error.
TEST_F(SoundGroup, a_section_may_end_with_the_file) {
  EXPECT_EQ(groups_of("soundgrp: name A chunkend").size(), 1u);
  EXPECT_TRUE(groups_of("").empty());
}

TEST_F(SoundGroup, the_binary_form_reads_the_same) {
  nibf_writer w;
  std::string why;
  ASSERT_TRUE(nibf_from_text("\"soundgrp:\" \"name\" \"G\" \"history\" 2 \"voice\"\n"
                             "  \"sound:\" \"file\" \"sfx\\\\step2.wav\" \"freq\" 2.5 \"chunkend\"\n"
                             "\"chunkend\" \"chunkend\"",
                             w, why))
      << why;
  const std::string name = write_case(std::string(w.view()), ".bin");
  chunk_file file;
  file.open(pooled_string(name.c_str()), chunk_file::open_read);
  // Without this check the test could pass by reading the file as text.
  ASSERT_TRUE(file.is_binary());
  node_vector<sound_group> groups;
  read_sound_groups(file, groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].history, 2);
  ASSERT_EQ(groups[0].num_sounds(), 1);
  EXPECT_EQ(groups[0].sounds[0].source, 2);
  EXPECT_FLOAT_EQ(groups[0].sounds[0].freq, 2.5f);
  EXPECT_TRUE(groups[0].sounds[0].voice);
}

// A scene's surface types read their "sound_groups:" blocks through the entity file hooks: the
// first block makes the table, a later one adds to it, and the table is given up at the end.
TEST_F(SoundGroup, a_scenes_sound_group_blocks_fill_one_table_through_the_file_hooks) {
  // The hooks are program-wide, so the earlier set is put back at the end for the tests that
  // follow.
  const entity_file_hooks saved = get_entity_file_hooks();
  install_sound_file_hooks();
  const entity_file_hooks& hooks = get_entity_file_hooks();
  ASSERT_NE(hooks.read_sound_groups, nullptr);
  ASSERT_NE(hooks.free_sound_groups, nullptr);
  sound_group_table* table = nullptr;
  // The three closing words end the sound, the group and the section, in that order.
  for (const char* body : {"soundgrp: name STEPS sound: file step1 chunkend chunkend chunkend",
                           "soundgrp: name GRUNTS sound: file grunt chunkend chunkend chunkend"}) {
    const std::string name = write_case(body);
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    hooks.read_sound_groups(file, table);
  }
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->groups.size(), 2u);
  ASSERT_NE(table->find(packed_name("STEPS")), nullptr);
  ASSERT_NE(table->find(packed_name("GRUNTS")), nullptr);
  EXPECT_EQ(table->find(packed_name("GRUNTS"))->sounds.at(0).source, 5);
  hooks.free_sound_groups(table);
  set_entity_file_hooks(saved);
}

// Each row writes one case file, so the number in CASE_n is the row's position; a row put in the
// middle shifts the numbers after it. The last row uses a key that is good for a group but not for
// a sound.
TEST_F(SoundGroup, unknown_or_miscased_keywords_are_fatal_and_name_the_file) {
  // The file manager answers names with upper-cased folders and names.
  struct row {
    const char* body;
    const char* message;
  } rows[] = {
      {"sound: chunkend chunkend", "Bad keyword 'sound:' in 'sound_groups:' chunk of file 'CASE_0'"},
      {"SOUNDGRP: chunkend chunkend", "Bad keyword 'SOUNDGRP:' in 'sound_groups:' chunk of file 'CASE_1'"},
      {"soundgrp: Name A chunkend chunkend", "Bad keyword 'Name' in 'soundgrp:' chunk of file 'CASE_2'"},
      {"soundgrp: sound: file a Freq 2 chunkend chunkend chunkend",
       "Bad keyword 'Freq' in 'sound:' chunk of file 'CASE_3'"},
      {"soundgrp: sound: history 2 chunkend chunkend chunkend",
       "Bad keyword 'history' in 'sound:' chunk of file 'CASE_4'"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.body);
    EXPECT_THAT(fatal_text([&] { groups_of(r.body); }), ::testing::HasSubstr(r.message));
  }
}

// The sounds a run of picks gives, by their index.
std::vector<int> picks(sound_group& g, int n) {
  // Each pick is dereferenced, so the group must have sounds.
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(g.pick_sound()->index);
  return out;
}

TEST_F(SoundGroup, a_history_as_long_as_the_group_goes_through_every_sound_each_cycle) {
  // Three sounds run out before more than 3 or 5 picks are counted, so the list is refilled only
  // when empty. A negative history is expected to act the same way.
  for (int history : {3, 5, -1}) {
    SCOPED_TRACE(history);
    sound_group g = group_of(3, history);
    const std::vector<int> run = picks(g, 12);
    for (size_t cycle = 0; cycle < 4; ++cycle) {
      // Twelve picks make four cycles of three. Three different indices in a slice mean that each
      // sound came exactly once.
      const std::set<int> seen(run.begin() + static_cast<long>(cycle * 3), run.begin() + static_cast<long>(cycle * 3 + 3));
      EXPECT_EQ(seen.size(), 3u) << "cycle " << cycle;
    }
  }
}

// The first pick leaves 3 of the 4 sounds and the second, drawn from those, leaves 2. The third
// finds two picks counted against a history of 1, refills to 4 and leaves 3.
TEST_F(SoundGroup, a_short_history_keeps_only_that_many_sounds_out) {
  sound_group g = group_of(4, 1);
  for (int round = 0; round < 50; ++round) {
    const int first = g.pick_sound()->index;
    EXPECT_EQ(g.pick_list.size(), 3u);
    const int second = g.pick_sound()->index;
    EXPECT_NE(first, second);
    // Two picks since the refill is more than the history: the next pick draws from all four.
    EXPECT_EQ(g.pick_list.size(), 2u);
    g.pick_sound();
    EXPECT_EQ(g.pick_list.size(), 3u);
    // Without this refill the next round would begin with 3 sounds in the list, and its first pick
    // would leave 2 instead of the 3 expected above.
    g.refill_pick_list();
  }
}

// Picks do not leave the list when the history is 0, so it stays at 2. Forty picks show no repeat
// only if they alternate all the way, a chance of 1 in 2 to the 39th; the starting -1 matches no
// index.
TEST_F(SoundGroup, no_history_draws_from_every_sound_each_time) {
  sound_group g = group_of(2, 0);
  bool repeated = false;
  int last = -1;
  for (int i = 0; i < 40; ++i) {
    const int now = g.pick_sound()->index;
    repeated = repeated || now == last;
    last = now;
    EXPECT_EQ(g.pick_list.size(), 2u);
  }
  EXPECT_TRUE(repeated);
}

TEST_F(SoundGroup, weights_set_the_chances) {
  sound_group g = group_of(3, 0);
  g.sounds[0].freq = 0.0f;
  g.sounds[1].freq = 1.0f;
  g.sounds[2].freq = 3.0f;
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 4000; ++i) ++counts[g.pick_sound()->index];
  // Only a draw of exactly 0 lands on the weightless first sound.
  EXPECT_LE(counts[0], 2);
  // The weights add up to 4 and the third sound holds 3 of them, hence 0.75. Over 4000 picks the
  // standard deviation is about 0.007, so the margin of 0.03 is more than four of them.
  EXPECT_NEAR(counts[2] / 4000.0, 0.75, 0.03);

  // When all weights are 0 the pick still answers a sound, the first one, rather than null.
  for (sound_entry& s : g.sounds) s.freq = 0.0f;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(g.pick_sound()->index, 0);
}

TEST_F(SoundGroup, a_group_without_sounds_picks_nothing) {
  sound_group g;
  EXPECT_EQ(g.pick_sound(), nullptr);
  EXPECT_EQ(g.get_sound(0), nullptr);
  sound_group three = group_of(3, 0);
  EXPECT_EQ(three.get_sound(-1), nullptr);
  EXPECT_EQ(three.get_sound(3), nullptr);
  // The answer is the group's own entry and not a copy, so callers can change it in place.
  EXPECT_EQ(three.get_sound(2), &three.sounds[2]);
}

TEST_F(SoundGroup, copies_start_a_fresh_cycle_and_forget_the_instances) {
  sound_group g = group_of(3, 3);
  g.pick_sound();
  // A nonzero id is set by hand, so the 0 found in the copy must come from copying.
  g.sounds[1].instance = 0x201;
  const sound_group copy(g);
  EXPECT_EQ(copy.pick_list.size(), 3u);
  // The copy's list must point at the copy's own entries; pointers into g would dangle once g is
  // gone.
  EXPECT_EQ(copy.pick_list[0], &copy.sounds[0]);
  EXPECT_EQ(copy.sounds[1].instance, 0);
  EXPECT_EQ(copy.sounds[1].source, g.sounds[1].source);
  sound_group assigned;
  assigned = g;
  EXPECT_EQ(assigned.pick_list.size(), 3u);
  EXPECT_EQ(assigned.pick_list[2], &assigned.sounds[2]);
  // Copying leaves the original's cycle alone: one of its three sounds is still out.
  EXPECT_EQ(g.pick_list.size(), 2u);
}

TEST_F(SoundGroup, a_table_finds_the_first_group_of_a_name_after_it_grows) {
  sound_group_table* table = sound_group_table::create();
  node_vector<sound_group> first = groups_of("soundgrp: name A history 1 chunkend chunkend");
  table->add_groups(first);
  // This pointer is good only until the table grows, so the checks after add_groups look the name
  // up again.
  sound_group* a = table->find("A");
  ASSERT_NE(a, nullptr);
  // Many more groups move the list; the map follows it, and the first "A" stays the one found.
  std::string body;
  for (int i = 0; i < 40; ++i) body += "soundgrp: name B" + std::to_string(i) + " chunkend\n";
  body += "soundgrp: name A history 7 chunkend\nchunkend\n";
  node_vector<sound_group> more = groups_of(body);
  table->add_groups(more);
  // One first group, 40 B groups and a second A make 42. B39 therefore sits at position 40, and
  // the second A, with history 7, at 41.
  EXPECT_EQ(table->groups.size(), 42u);
  ASSERT_NE(table->find("A"), nullptr);
  EXPECT_EQ(table->find("A")->history, 1);
  EXPECT_EQ(table->find("A"), &table->groups[0]);
  EXPECT_EQ(table->find("B39"), &table->groups[40]);
  EXPECT_EQ(table->find("C"), nullptr);

  // The count goes from 1 to 2 and back, so the table must outlive the first release.
  EXPECT_EQ(sound_group_table::acquire(table), table);
  EXPECT_EQ(table->references, 2);
  sound_group_table::release(table);
  EXPECT_EQ(table->references, 1);
  sound_group_table::release(table);  // the last: freed (the sanitizer sees a leak otherwise)
}

// One sound is picked before 20 more groups make the list grow. Moving the group keeps its 2
// remaining picks; copying it would start a new cycle with 3.
TEST_F(SoundGroup, a_cycle_survives_the_table_growing) {
  sound_group_table* table = sound_group_table::create();
  node_vector<sound_group> first;
  first.push_back(group_of(3, 3));
  table->add_groups(first);
  table->find("G")->pick_sound();
  std::string body;
  for (int i = 0; i < 20; ++i) body += "soundgrp: name B" + std::to_string(i) + " chunkend\n";
  node_vector<sound_group> more = groups_of(body + "chunkend\n");
  table->add_groups(more);
  sound_group* g = table->find("G");
  ASSERT_EQ(g->pick_list.size(), 2u);
  // Each remaining pick must lie within the group's present entries, which shows that the entries
  // stayed in place when the group itself moved.
  for (sound_entry* s : g->pick_list) EXPECT_TRUE(s >= &g->sounds[0] && s <= &g->sounds[2]);
  sound_group_table::release(table);
}

}  // namespace
}  // namespace zv
