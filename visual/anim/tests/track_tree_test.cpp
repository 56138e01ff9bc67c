// Animation images: the header and node records as the fix-up leaves them, its checks and messages,
// and the bank that keeps the level's images by upper-cased base name with their references.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/base/context_stack.h"
#include "visual/anim/anmx_format.h"
#include "visual/anim/tests/anim_support.h"
#include "visual/anim_player.h"

namespace zv {
namespace {

namespace f = anmx_format;
using testing_support::anim_test;
using testing_support::anmx_description;
using testing_support::fatal_text;
using testing_support::fixed_image;
using tools::anmx_layout;

// Copying the bytes works at any offset, aligned or not, and writes in the machine's own byte
// order. The caller must leave four bytes of room after at.
void put_u32(std::string& bytes, uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

// Two roots; the first has children PELVIS (a prs block) and TAIL (signals), the second none.
anmx_description two_roots() {
  // Nodes are numbered in the order they are added, so the roots are 0 and 1, PELVIS is 2 and
  // TAIL_TIP is 3. The tests below index by these numbers. The last signal is at 1.0, short of the
  // length of 1.5, so the two end times can be told apart.
  anmx_description d;
  d.floor_offset = 0.75f;
  d.length = 1.5f;
  const int a = d.add_root("FAKEROOT");
  d.add_root("");
  const int pelvis = d.add_child(a, "PELVIS");
  const int tail = d.add_child(a, "TAIL_TIP");
  d.node(pelvis).has_prs = true;
  d.node(pelvis).positions = {{0, 1, 2, 3}};
  d.node(pelvis).rotations = {{0, 1, 0, 0, 0}, {1.5f, 0, 1, 0, 0}};
  d.node(tail).has_signals = true;
  d.node(tail).signals = {{0.5f, 0x8}, {1.0f, 0x200}};
  return d;
}

class EntityTrackTree : public anim_test {};

TEST_F(EntityTrackTree, the_fix_up_marks_the_image_and_turns_names_into_animation_ids) {
  // The layout receives the file offsets of each node's record and blocks, which lets the test
  // compare pointers and patch words without repeating the writer's arithmetic.
  anmx_layout layout;
  const std::string file = tools::anmx_bytes(two_roots(), &layout);
  fixed_image image(file);
  const uint8_t* b = image.bytes();
  // The file starts with ANMX, and the fix-up changes the first letter to mark the image as done.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "ZNMX");
  entity_track_tree& t = image.tree();
  EXPECT_EQ(t.root_count(), 2u);
  EXPECT_FALSE(t.single_root());
  EXPECT_FLOAT_EQ(t.floor_offset(), 0.75f);
  EXPECT_FLOAT_EQ(t.length(), 1.5f);
  EXPECT_EQ(t.node_count(), 4);
  // In the ids and links, -1 stands for none. PELVIS is the first child of node 0 and TAIL_TIP its
  // sibling, so the parent reaches the tail through 2 and then 3.
  struct row {
    int node;
    int32_t id;
    int first_child, next_sibling;
  } rows[] = {
      {0, -1, 2, -1},  // FAKEROOT
      {1, -1, -1, -1},  // the empty name
      {2, 0, -1, 3},  // PELVIS is WAIST's alias
      {3, 22, -1, -1},  // a new name takes the table's next id
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.node);
    EXPECT_EQ(t.node_id(r.node), r.id);
    EXPECT_EQ(t.first_child(r.node), r.first_child);
    EXPECT_EQ(t.next_sibling(r.node), r.next_sibling);
    // It starts at 1 so that the check can pass only if the copy from the record really brought a
    // zero.
    uint32_t zero = 1;
    std::memcpy(&zero, b + f::header_size + f::node_size * r.node + 4, 4);
    EXPECT_EQ(zero, 0u) << "bytes 4-7 of the record";
  }
  EXPECT_EQ(body_parts->name_of(22), "TAIL_TIP");
  const prs_block prs = t.prs(2);
  ASSERT_TRUE(prs.positions);
  EXPECT_EQ(prs.positions.count, 1u);
  // The keys are not copied: they lie in the image, 8 bytes after the start of their channel, so a
  // block is usable only while the image lives.
  EXPECT_EQ(prs.positions.keys, reinterpret_cast<const position_key*>(b + layout.nodes[2].positions + 8));
  EXPECT_EQ(prs.rotations.count, 2u);
  // A component of 1.0 is stored as 32767, the largest 16-bit value.
  EXPECT_EQ(prs.rotations.keys[1].x, 32767);
  EXPECT_FALSE(prs.scales);
  EXPECT_FLOAT_EQ(prs.end_time, 1.5f);
  EXPECT_FALSE(t.has_prs(3));
  const signal_block s = t.signals(3);
  EXPECT_EQ(s.keys.count, 2u);
  EXPECT_EQ(s.keys.keys[1].mask, 0x200u);
  // This is the time of the last signal key, not the animation's length.
  EXPECT_FLOAT_EQ(s.end_time, 1.0f);
}

TEST_F(EntityTrackTree, a_second_fix_up_changes_nothing_and_version_0x101_reads_as_0x100) {
  anmx_description d = two_roots();
  for (uint32_t version : {0x100u, 0x101u}) {
    d.version = version;
    fixed_image image(tools::anmx_bytes(d));
    // The fixed_image has been through one fix-up already, so this copy is the state that a second
    // pass must leave byte for byte the same.
    const std::string once(reinterpret_cast<const char*>(image.bytes()), image.size());
    const int before = body_parts->size();
    entity_track_tree::fix_up(image.bytes(), image.size(), pooled_string("TEST"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.bytes()), image.size()), once) << version;
    // An unchanged size shows that the second pass registered no names. In the second round of the
    // loop TAIL_TIP is already in the table, so it gets 22 again.
    EXPECT_EQ(body_parts->size(), before);
    EXPECT_EQ(image.tree().node_id(3), 22) << version;
  }
}

TEST_F(EntityTrackTree, the_single_root_mark_is_the_whole_root_word_equal_to_1) {
  anmx_description d = testing_support::walk_cycle();
  EXPECT_TRUE(fixed_image(tools::anmx_bytes(d)).tree().single_root());
  // The root count leaves out the top bits of this word, so it is still 1, but the word as a whole
  // is no longer equal to 1 and the mark is lost.
  d.root_word = 0x04000001;  // one root, with a top bit set
  fixed_image flagged(tools::anmx_bytes(d));
  EXPECT_EQ(flagged.tree().root_count(), 1u);
  EXPECT_FALSE(flagged.tree().single_root());
}

TEST_F(EntityTrackTree, a_file_that_is_no_animation_or_of_another_version_is_fatal) {
  const std::string good = tools::anmx_bytes(two_roots());
  anmx_layout layout;
  // The same description gives the same bytes, so these offsets also hold for the copy in good.
  tools::anmx_bytes(two_roots(), &layout);
  const uint32_t pelvis = layout.nodes[2].record;
  const uint32_t positions = layout.nodes[2].positions;
  const uint32_t signals = layout.nodes[3].signals;
  const std::string not_anim = "[WALK] - Not an animation file.\n";
  struct row {
    const char* what;
    std::string bytes;
    std::string report;
  };
  // Each patched row changes one word of a good file, so a report can be traced to that single
  // change.
  auto patched = [&](uint32_t at, uint32_t v) {
    std::string b = good;
    put_u32(b, at, v);
    return b;
  };
  // With four nodes, link 4 is the first bad index. Node 3 is already PELVIS's sibling, so making
  // it the child too links it twice, and pointing it back at 2 closes a loop. The signal count is
  // chosen for its overflow: a float time and a 32-bit mask make 8 bytes a key, and 0x20000000 of
  // them come to 0 in 32-bit arithmetic, so a plain product would let it through.
  const row rows[] = {
      {"another magic", "RIFF" + good.substr(4), not_anim},
      {"three bytes", "ANM", not_anim},
      {"a header cut short", good.substr(0, 20), not_anim},
      {"version 0x102", patched(f::version_at, 0x102), "Incorrect version number.  Expected 0x0100 but got 102 in WALK\n"},
      {"more nodes than the file holds", patched(f::node_count_at, 5), not_anim},
      {"a negative node count", patched(f::node_count_at, 0xFFFFFFFFu), not_anim},
      {"more roots than nodes", patched(f::root_word_at, 5), not_anim},
      {"a child index past the nodes", patched(pelvis + f::next_sibling_at, 4), not_anim},
      {"a node linked to twice", patched(pelvis + f::first_child_at, 3), not_anim},
      {"a loop of siblings", patched(f::header_size + 3 * f::node_size + f::next_sibling_at, 2), not_anim},
      {"a prs block past the end", patched(pelvis + f::prs_at, static_cast<uint32_t>(good.size()) - 8), not_anim},
      {"an unaligned prs block", patched(pelvis + f::prs_at, layout.nodes[2].prs + 1), not_anim},
      {"a channel of no keys", patched(positions, 0), not_anim},
      {"keys past the end", patched(positions, 1000), not_anim},
      {"a channel past the end", patched(layout.nodes[2].prs + f::prs_scale_at, 0x7FFFFFF0u), not_anim},
      {"signal keys past the end", patched(signals + f::signal_key_count_at, 0x20000000u), not_anim},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Word storage gives the image the alignment that a string's bytes don't promise. Dividing
    // rounds down, so the two extra words leave room for the rest: three bytes give 0 + 2 words.
    // The fix-up is told the true byte count, not the padded one.
    std::vector<uint32_t> words(r.bytes.size() / 4 + 2, 0);
    std::memcpy(words.data(), r.bytes.data(), r.bytes.size());
    auto* bytes = reinterpret_cast<uint8_t*>(words.data());
    EXPECT_EQ(fatal_text([&] {
                entity_track_tree::fix_up(bytes, static_cast<uint32_t>(r.bytes.size()), pooled_string("WALK"));
              }),
              r.report);
  }
  // The mark goes on before the version is read.
  std::string v102 = patched(f::version_at, 0x102);
  // The report was checked in the table above. This run is for the bytes it leaves behind, so its
  // text is dropped.
  fatal_text([&] {
    entity_track_tree::fix_up(reinterpret_cast<uint8_t*>(v102.data()), static_cast<uint32_t>(v102.size()),
                              pooled_string("WALK"));
  });
  EXPECT_EQ(v102.substr(0, 4), "ZNMX");
}

TEST_F(EntityTrackTree, an_image_marked_fixed_up_by_its_file_is_still_checked) {
  std::string bytes = tools::anmx_bytes(two_roots());
  // This makes the file claim to be fixed up already, while its node count of 9 is more than the
  // four it holds. The mark may skip the conversion but not the checks.
  bytes[0] = 'Z';
  put_u32(bytes, f::node_count_at, 9);
  EXPECT_EQ(fatal_text([&] {
              entity_track_tree::fix_up(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                        pooled_string("ODD"));
            }),
            "[ODD] - Not an animation file.\n");
}

TEST_F(EntityTrackTree, the_track_kinds_are_found_by_name) {
  const struct {
    const char* name;
    int index;
  } rows[] = {{"linfloat", 0}, {"linvec3", 1}, {"linquat", 2}, {"tcbquat", 8}, {"prstrack", 9}, {"sigtrack", 10},
              {"LINVEC3", -1}, {"", -1}};
  // The lookup is case-sensitive, and both a wrong case and an empty name give -1. The indices
  // follow the order of the track kinds, so reordering them breaks this test.
  for (const auto& r : rows) EXPECT_EQ(find_anim_track_type(r.name), r.index) << r.name;
  EXPECT_STREQ(get_anim_list_ext(), ".anml");
}

class AnimBank : public anim_test {};

TEST_F(AnimBank, the_key_is_the_upper_cased_base_name_whatever_the_folder_and_extension) {
  // The two files share a base name and differ in length, 1.0 against 3.0, so the length tells
  // which one the bank holds.
  write("chars/thug/Walk.anml", tools::anmx_bytes(testing_support::walk_cycle(1.0f)));
  write("other/walk.anml", tools::anmx_bytes(testing_support::walk_cycle(3.0f)));
  EXPECT_TRUE(bank->load(pooled_string("chars\\thug\\walk.anm")));
  EXPECT_TRUE(bank->is_loaded(pooled_string("WALK")));
  EXPECT_TRUE(bank->is_loaded(pooled_string("somewhere\\walk.txt")));
  EXPECT_TRUE(bank->load(pooled_string("other\\walk")));  // the entry of the first one loaded
  entity_track_tree* t = bank->acquire(pooled_string("WALK"));
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->length(), 1.0f);
  EXPECT_EQ(t->name(), "WALK");
  EXPECT_EQ(bank->acquire(pooled_string("x\\Walk.anml")), t);
  // The two acquires above took one reference each on the single shared entry, whatever path or
  // case they were asked with.
  EXPECT_EQ(bank->find(pooled_string("walk"))->references, 2);
}

TEST_F(AnimBank, a_loaded_name_is_not_read_again_and_a_missing_file_loads_nothing) {
  write("anims/idle.anml", tools::anmx_bytes(testing_support::walk_cycle()));
  EXPECT_TRUE(bank->load(pooled_string("anims\\idle")));
  // If the bank read the file again, this text would end in a fatal error, so the plain success of
  // the next load proves that the entry was reused.
  folder.write("anims/idle.anml", "garbage that would be fatal");
  EXPECT_TRUE(bank->load(pooled_string("anims\\IDLE.anml")));
  EXPECT_EQ(bank->find(pooled_string("idle"))->references, 0) << "a load takes no reference";
  // A missing file is an ordinary failure and not a fatal one, and it leaves no entry behind for
  // acquire to find.
  EXPECT_FALSE(bank->load(pooled_string("anims\\jump")));
  EXPECT_FALSE(bank->is_loaded(pooled_string("jump")));
  EXPECT_EQ(bank->acquire(pooled_string("jump")), nullptr);
}

TEST_F(AnimBank, loaded_images_stay_whatever_their_references_and_unknown_images_are_ignored) {
  load("run", testing_support::walk_cycle());
  entity_track_tree* t = nullptr;
  // Each call of image takes a reference, so three calls and three releases balance at 0 without
  // dropping the image.
  for (int i = 0; i < 3; ++i) t = image("run");
  for (int i = 0; i < 3; ++i) bank->release(t);
  EXPECT_EQ(bank->find(pooled_string("run"))->references, 0);
  EXPECT_EQ(image("run"), t);
  EXPECT_FLOAT_EQ(t->length(), 1.0f) << "still in memory";
  fixed_image outside(tools::anmx_bytes(testing_support::walk_cycle()));
  bank->release(&outside.tree());  // a scene animation's own image
  bank->release(nullptr);
  // The one reference is from the image call after the releases. Neither the foreign image nor
  // null took it away.
  EXPECT_EQ(bank->find(pooled_string("run"))->references, 1);
}

TEST_F(AnimBank, a_bad_file_is_fatal_naming_the_file_and_its_animation) {
  // The stack has to exist before the load, since the report's leading file name comes from it.
  context_stack context;
  const std::string good = tools::anmx_bytes(testing_support::walk_cycle());
  auto patched = [&](uint32_t at, uint32_t v) {
    std::string b = good;
    put_u32(b, at, v);
    return b;
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* report;  // after the file's context
  } rows[] = {
      {"the magic alone", "ANMX", "[BROKEN] - Not an animation file.\n"},
      {"another magic", "RIFF" + good.substr(4), "[BROKEN] - Not an animation file.\n"},
      {"a node count past the file", patched(f::node_count_at, 40), "[BROKEN] - Not an animation file.\n"},
      {"version 0x102", patched(f::version_at, 0x102),
       "Incorrect version number.  Expected 0x0100 but got 102 in BROKEN\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    write("anims/broken.anml", r.bytes);
    EXPECT_EQ(fatal_text([&] { bank->load(pooled_string("anims\\broken.anm")); }),
              std::string("[anims\\broken.anml]->\n") + r.report);
    // A failed load must leave no entry. Every row uses the same name, so a leftover would make
    // the next load succeed without reading its file.
    EXPECT_FALSE(bank->is_loaded(pooled_string("broken")));
    EXPECT_TRUE(context.names.empty()) << "the file's name goes with the load";
  }
}

TEST_F(AnimBank, the_entity_system_reaches_the_current_bank_and_nothing_without_one) {
  write("anims/walk.anml", tools::anmx_bytes(testing_support::walk_cycle()));
  // The hooks table is fetched once and serves both halves of the test, so the hooks must look up
  // the current bank on every call.
  const anim_player_hooks& h = get_anim_player_hooks();
  EXPECT_TRUE(h.load(pooled_string("anims\\walk")));
  EXPECT_NE(h.acquire(pooled_string("walk")), nullptr);
  // The file is still on disk, so the failures below can come only from there being no bank.
  bank.reset();
  EXPECT_EQ(level_anim_bank::current(), nullptr);
  EXPECT_FALSE(h.load(pooled_string("anims\\walk")));
  EXPECT_EQ(h.acquire(pooled_string("walk")), nullptr);
}

}  // namespace
}  // namespace zv
