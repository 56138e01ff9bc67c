/*
 * Checks the stash builder by building small asset lists in a test folder and examining the result
 * from two sides: raw file bytes at known offsets, and lookups after the real loader has read the
 * file. The remaining tests call the padding, extension, collecting and aux list functions
 * directly. Tests that load must first make the big buffer, and they share the process-wide stash
 * state with the builder, so slot counts and aux sizes carry over from one build to the next
 * within a test.
 */
#include "core/stash/stash_build.h"

#include <gtest/gtest.h>

#include <string>

#include "core/stash/tests/stash_fixture.h"
#include "tools/stash/stash_writer.h"

namespace zv {
namespace {

class StashBuild : public stash_test_fixture {
protected:
  // The file's raw bytes, for checks that do not depend on the loader.
  std::string built(const char* name) { return dir.read(name); }
  const stash_entry& entry_of(const char* name) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    stash_entry* entry = nullptr;
    // Returned on a miss: a default entry with kind 0 and offset 0. A test that expects such
    // values should also check that the name exists.
    static stash_entry none;
    return stash_find(packed_name(name), data, size, entry) ? *entry : none;
  }
  std::string bytes_of(const char* name) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    stash_entry* entry = nullptr;
    if (!stash_find(packed_name(name), data, size, entry)) return "<none>";
    return std::string(reinterpret_cast<const char*>(data), size);
  }
};

// Covers each padding unit at its edges: 100 raw bytes need seven units of 16 (112), 4097 mesh
// bytes spill into a second 4096, 128 stays as it is, 129 takes a second 128, and an empty asset
// stays empty.
TEST_F(StashBuild, padding_follows_the_kind) {
  struct row {
    uint8_t kind;
    size_t size;
    uint8_t resident;
    uint32_t padded;
  } const rows[] = {
      {stash_kind_tim2, 100, 1, 128}, {stash_kind_raw, 100, 0, 112}, {stash_kind_xbmesh, 4097, 1, 8192},
      {stash_kind_raw, 0, 0, 0},      {stash_kind_snmb, 128, 1, 128}, {stash_kind_sound, 129, 1, 256},
  };
  for (const row& r : rows) {
    stash_entry e;
    e.kind = r.kind;
    e.used = 1;
    // Filled with 7 so that a zero at the end can only be padding; used starts at 1 to show that
    // it is cleared.
    node_vector<uint8_t> data(r.size, 7);
    stash_prepare_entry(e, data);
    EXPECT_EQ(e.resident, r.resident) << int{r.kind} << " " << r.size;
    EXPECT_EQ(e.padded_size, r.padded) << int{r.kind} << " " << r.size;
    EXPECT_EQ(e.size, r.size);
    EXPECT_EQ(data.size(), r.padded);
    EXPECT_EQ(e.present, 1);
    EXPECT_EQ(e.used, 0);
    // Without padding the last byte is still 7, and the empty row has no last byte to look at.
    if (r.padded > r.size) {
      EXPECT_EQ(data.back(), 0);
    }
  }
}

// Kind 0 means the platform does not take the file. The rows include an upper-case extension, and
// ".txt" and "" for the fall back to raw.
TEST_F(StashBuild, extensions_give_kinds_by_platform) {
  struct row {
    const char* extension;
    int platform;
    uint8_t kind;
  } const rows[] = {
      {".ps2mesh", 0, 2}, {".ps2mesh", 1, 0}, {".XBMESH", 3, 7}, {".xbmesh", 2, 0}, {".gcmesh", 2, 11},
      {".gcmesh", 0, 0},  {".wav", 1, 15},    {".wav", 2, 0},    {".snd", 2, 15},   {".tga", 0, 0},
      {".tga", 1, 1},     {".anmb", 1, 1},    {".snmb", 1, 1},   {".tm2", 1, 4},    {".gct", 1, 12},
      {".snml", 1, 5},    {".ifl", 1, 6},     {".sxl", 1, 9},    {".sxb", 1, 10},   {".coll", 1, 16},
      {".colb", 1, 17},   {".dds", 1, 8},     {".anml", 1, 3},   {".txt", 1, 1},    {"", 1, 1},
  };
  for (const row& r : rows) {
    EXPECT_EQ(stash_kind_for_extension(r.extension, r.platform), r.kind) << r.extension << " on " << r.platform;
  }
}

// Takes one list through build and load. Of its six lines three give entries; the mesh and the
// second tree are dropped silently, and the missing file is reported.
TEST_F(StashBuild, builds_a_level_that_loads_back) {
  put("textures/tree.tm2", std::string(100, 't'));
  put("other/tree.tm2", "second tree");
  put("anims/run.anmb", std::string(100, 'r'));
  put("sounds/hit.wav", "RIFF");
  put("level.lst",
      "0,none,textures\\tree.tm2\r\n"
      "0,none,anims\\run.anmb\r\n"
      "0,none,meshes\\hero.ps2mesh\r\n"   // not taken on platform 1: never opened
      "0,none,other\\tree.tm2\r\n"        // a second TREE.TM2: the first line wins
      "0,none,missing\\gone.dds\r\n"      // reported, left out
      "0,none,sounds\\hit.wav\r\n");
  ASSERT_TRUE(stash_build(1, "level.lst", "level.pcstash", stash_main_index));
  // Compares the whole output, so a message about the skipped mesh or the duplicate name would
  // fail here as well.
  EXPECT_EQ(gfx.printed, "Error: Could not read file '" + dir.engine() + "missing\\gone.dds'\n");

  const std::string file = built("level.pcstash");
  // Offsets 20, 36 and 8 are the header's stored size, temp size and entry count.
  EXPECT_EQ(tools::read_u32(file, 20), 256u);  // stored: TREE.TM2 and HIT.WAV, 128 each
  EXPECT_EQ(tools::read_u32(file, 36), 112u);  // temp: RUN.ANMB
  EXPECT_EQ(tools::read_u32(file, 8), 3u);
  // Header, stored, temp, index and slot counts: 64 + 256 + 112 + 192 + 12 = 636 bytes.
  EXPECT_EQ(file.size(), 64u + 256 + 112 + 3 * 64 + 12);

  stash_alloc_buffer(4096);
  ASSERT_TRUE(stash_load("level.pcstash", nullptr));
  EXPECT_EQ(bytes_of("TREE.TM2"), std::string(100, 't'));
  EXPECT_EQ(bytes_of("RUN.ANMB"), std::string(100, 'r'));
  EXPECT_EQ(bytes_of("HIT.WAV"), "RIFF");
  EXPECT_EQ(entry_of("HIT.WAV").kind, stash_kind_sound);
  EXPECT_EQ(entry_of("RUN.ANMB").resident, 0);
  // Ids follow the list, not the sorted index: the tree was read first, although RUN.ANMB sorts
  // before it.
  EXPECT_EQ(entry_of("TREE.TM2").entry_id, 0u);
  EXPECT_EQ(entry_of("RUN.ANMB").entry_id, 1u);
  EXPECT_FALSE(stash_exists(packed_name("HERO.PS2MESH")));
  EXPECT_FALSE(stash_exists(packed_name("GONE.DDS")));
}

TEST_F(StashBuild, lists_with_lf_lines_and_no_last_line_end_are_read_whole) {
  put("a.tm2", "a");
  put("b.tm2", "b");
  put("c.tm2", "c");
  // Mixes an empty line, LF, CR LF and a last line that stops at the end of the file.
  put("l.lst", "0,x,a.tm2\n\n0,x,b.tm2\r\n0,x,c.tm2");
  ASSERT_TRUE(stash_build(1, "l.lst", "s.pcstash", stash_main_index));
  stash_alloc_buffer(1024);
  ASSERT_TRUE(stash_load("s.pcstash", nullptr));
  EXPECT_EQ(bytes_of("A.TM2"), "a");
  EXPECT_EQ(bytes_of("B.TM2"), "b");
  EXPECT_EQ(bytes_of("C.TM2"), "c");
}

// Calls stash_collect alone, so the entries are still in list order with the extra block last.
TEST_F(StashBuild, scene_animation_blocks_get_a_resident_block_of_the_largest) {
  put("a.snmb", std::string(300, 'a'));
  put("b.snmb", std::string(500, 'b'));
  put("l.lst", "0,x,a.snmb\r\n0,x,b.snmb\r\n");
  stash_collection c;
  ASSERT_TRUE(stash_collect(1, "l.lst", stash_main_index, c));
  ASSERT_EQ(c.entries.size(), 3u);
  EXPECT_EQ(c.entries[0].entry.padded_size, 304u);
  EXPECT_EQ(c.entries[0].entry.kind, stash_kind_raw);
  EXPECT_EQ(c.entries[1].entry.padded_size, 512u);
  EXPECT_EQ(c.entries[2].entry.name, packed_name("SNMBRESIDENT"));
  EXPECT_EQ(c.entries[2].entry.kind, stash_kind_snmb);
  EXPECT_EQ(c.entries[2].entry.resident, 1);
  // 500 rather than 512: the block takes the largest file's length before padding.
  EXPECT_EQ(c.entries[2].entry.size, 500u);
  EXPECT_EQ(c.entries[2].entry.padded_size, 512u);
  // 304 + 512; the two files are raw and count as temp.
  EXPECT_EQ(c.temp_total, 816u);
  EXPECT_EQ(c.stored_total, 512u);
}

TEST_F(StashBuild, platform_2_files_are_big_endian) {
  put("a.tm2", "abc");
  put("l.lst", "0,x,a.tm2\r\n");
  ASSERT_TRUE(stash_build(2, "l.lst", "gc.stash", stash_main_index));
  const std::string file = built("gc.stash");
  // There is no temp data, so the index directly follows the 128 stored bytes.
  EXPECT_EQ(tools::read_u32(file, 0, true), 64u + 128);  // index offset
  EXPECT_EQ(static_cast<uint8_t>(file[4]), 0x5A);
  EXPECT_EQ(static_cast<uint8_t>(file[5]), 0xFE);
  EXPECT_EQ(tools::read_u32(file, 8, true), 1u);
  // Size sits 36 bytes into the entry, and the entry starts at 64 + 128.
  EXPECT_EQ(tools::read_u32(file, 64 + 128 + 36, true), 3u);  // the entry's size
  // The loader refuses what it cannot read.
  stash_alloc_buffer(1024);
  EXPECT_FALSE(stash_load("gc.stash", nullptr));
}

// Both the list and the name order put A.TM2 first, so the mesh at offset 0 shows that platform
// 3's own order applies.
TEST_F(StashBuild, platform_3_puts_its_meshes_first) {
  put("a.tm2", "tex");
  put("m.xbmesh", std::string(4097, 'm'));
  put("l.lst", "0,x,a.tm2\r\n0,x,m.xbmesh\r\n");
  ASSERT_TRUE(stash_build(3, "l.lst", "xb.stash", stash_main_index));
  const std::string file = built("xb.stash");
  // 4097 mesh bytes pad to 8192 and the three texture bytes to 128.
  EXPECT_EQ(tools::read_u32(file, 20), 8192u + 128);
  EXPECT_EQ(file[64], 'm');
  EXPECT_EQ(file[64 + 8192], 't');
  stash_alloc_buffer(16384);
  ASSERT_TRUE(stash_load("xb.stash", nullptr));
  EXPECT_EQ(entry_of("M.XBMESH").offset, 0u);
  EXPECT_EQ(entry_of("A.TM2").offset, 8192u);
}

// The rows cover no header, both spellings of the line, a "$" line that is skipped, and a count of
// 9 that is kept to 4.
TEST_F(StashBuild, header_lines_set_the_trailer) {
  put("a.tm2", "a");
  struct row {
    const char* header;
    uint32_t counts[3];
  } const rows[] = {
      {"", {0, 0, 0}},
      {"$auxtype 1 costumes 2\r\n", {0, 2, 0}},
      {"$ auxtype 2 x 3\r\n$ comment line\r\n", {0, 0, 3}},
      {"$auxtype 0 x 9\r\n", {4, 0, 0}},
  };
  for (const row& r : rows) {
    // Slot counts outlive a build; without the unload one row's counts would show up in the next
    // row's trailer.
    stash_unload();
    put("l.lst", std::string(r.header) + "0,x,a.tm2\r\n");
    ASSERT_TRUE(stash_build(1, "l.lst", "s.pcstash", stash_main_index)) << r.header;
    const std::string file = built("s.pcstash");
    // The trailer is the last 12 bytes, one u32 for each aux kind.
    const size_t trailer = file.size() - 12;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(tools::read_u32(file, trailer + 4 * k), r.counts[k]) << r.header << k;
  }
}

// The cases fail at different points: reading the list, opening the output, and the checks on
// platform and aux index that come before either.
TEST_F(StashBuild, failures_write_nothing) {
  put("empty.lst", "");
  put("a.tm2", "a");
  put("ok.lst", "0,x,a.tm2\r\n");
  EXPECT_FALSE(stash_build(1, "missing.lst", "out.pcstash", stash_main_index));
  EXPECT_FALSE(stash_build(1, "empty.lst", "out.pcstash", stash_main_index));
  EXPECT_FALSE(dir.exists("out.pcstash"));
  EXPECT_FALSE(stash_build(1, "ok.lst", "no_such_folder\\out.pcstash", stash_main_index));
  EXPECT_FALSE(stash_build(4, "ok.lst", "out.pcstash", stash_main_index));
  EXPECT_FALSE(stash_build(1, "ok.lst", "out.pcstash", 7));  // no such aux stash
  EXPECT_FALSE(dir.exists("out.pcstash"));
}

TEST_F(StashBuild, passing_the_platform_limit_is_a_failure) {
  put("a.tm2", "a");
  put("l.lst", "$auxtype 0 x 4\r\n0,x,a.tm2\r\n");
  // Gives aux kind 0 a size of 4000000. It must be read before the build, which multiplies it by
  // the four slots from the list's header.
  put("aux.txt", "BIG,BIG,0,4000000,\r\n");
  aux_list_read("aux.txt");
  EXPECT_FALSE(stash_build(2, "l.lst", "s.pcstash", stash_main_index));
  EXPECT_NE(test_support::report_capture::debug_output.find(
                "Aux stored (16000000) + regular stored (128) is larger (16000128) than the big ass buffer max (8506016).\n"),
            std::string::npos)
      << test_support::report_capture::debug_output;
  // The same 16000128 bytes fit platform 1's 67108864.
  EXPECT_TRUE(stash_build(1, "l.lst", "s.pcstash", stash_main_index));  // the PC limit holds it
}

// Leaving the root is fatal rather than a skipped line; under test the fatal error arrives as an
// exception.
TEST_F(StashBuild, asset_paths_stay_under_the_root) {
  put("l.lst", "0,x,..\\secret.tm2\r\n");
  EXPECT_THROW(stash_build(1, "l.lst", "s.pcstash", stash_main_index), fatal_trap);
}

// Follows the full order of work: main build, aux build, aux list written again, then load. The
// later steps need the table and sizes left behind by the earlier ones.
TEST_F(StashBuild, aux_stashes_are_generated_and_load_into_their_slots) {
  put("level/tree.tm2", "tree");
  put("heroes/suit/suit.tm2", std::string(200, 's'));
  put("heroes/suit/suit.anmb", "walk");
  put("level.lst",
      "$auxtype 1 costumes 1\r\n"
      "0,none,level\\tree.tm2\r\n"
      "1,zelvywrestle,heroes\\suit\\suit.tm2\r\n");
  stash_set_build_stashes(true);
  ASSERT_TRUE(stash_build(1, "level.lst", "level.pcstash", stash_main_index));
  // The main build learnt the aux stash from its list and named it in the aux list.
  ASSERT_EQ(stash_current().aux_table.size(), 1u);
  // The file text keeps eight characters of the packed, upper-case name, and the aux list and
  // stash files below are named after it.
  EXPECT_STREQ(stash_current().aux_table[0].file_text, "ZELVYWRE");
  // The size is still 0 because no aux stash of kind 1 has been built yet.
  EXPECT_EQ(dir.read("heroes/aux_pc.txt"), "ZELVYWRESTLE,ZELVYWRE,1,0,\r\n");

  put("heroes/ZELVYWRE.pcfmc",
      "1,zelvywrestle,heroes\\suit\\suit.anmb\r\n"
      "1,zelvywrestle,heroes\\suit\\suit.tm2\r\n");
  aux_stash_queue(0);
  gfx.printed.clear();
  aux_stash_generate_all();
  EXPECT_EQ(gfx.printed,
            "Generating aux stash heroes\\ZELVYWRE.pcstash\nDone generating aux stash heroes\\ZELVYWRE.pcstash\n");
  EXPECT_TRUE(stash_current().aux_queue.empty());
  // The 200 texture bytes pad to 256; the animation is temp data and does not count toward the
  // slot size.
  EXPECT_EQ(stash_current().aux_sizes[1], 256u);
  // An aux stash keeps the order of its list and has no trailer.
  const std::string aux = dir.read("heroes/ZELVYWRE.pcstash");
  // Header, texture, the four animation bytes padded to 16, and two entries, with no 12 bytes
  // after them.
  EXPECT_EQ(aux.size(), 64u + 256 + 16 + 2 * 64);
  // Written again to carry the size 256. The loader sizes its slots from this list, and an aux
  // stash larger than its slot is fatal.
  ASSERT_TRUE(aux_list_write("heroes\\aux_pc.txt"));
  EXPECT_EQ(dir.read("heroes/aux_pc.txt"), "ZELVYWRESTLE,ZELVYWRE,1,256,\r\n");

  // Empties the table and sizes, so what the load finds comes from the files.
  stash_unload();
  stash_alloc_buffer(8192);
  ASSERT_TRUE(stash_load("level.pcstash", "heroes\\aux_pc.txt"));
  EXPECT_EQ(aux_slot_count(1), 1u);
  // The answer is the record's index in the aux table, here 0, not the slot number.
  EXPECT_EQ(aux_stash_load_slot(1, "ZELVYWRESTLE", 0), 0);
  EXPECT_EQ(bytes_of("SUIT.TM2"), std::string(200, 's'));
  EXPECT_EQ(entry_of("SUIT.TM2").aux_kind, 1);
  stash_file reader;
  ASSERT_TRUE(reader.open(packed_name("SUIT.ANMB")));
  char buf[8] = {};
  // Asks for 8 bytes and gets the asset's 4; the zeroed buffer ends the string for the next check.
  EXPECT_EQ(reader.read(buf, 8), 4u);
  EXPECT_STREQ(buf, "walk");
  EXPECT_EQ(bytes_of("TREE.TM2"), "tree");
}

TEST_F(StashBuild, aux_lists_are_read_four_tokens_at_a_time) {
  // Mixes commas, spaces, tabs and line ends. BAD is dropped whole for its kind 7, and C has three
  // tokens, one short of a record.
  put("aux.txt", "A,AFILE,0,100,\r\nB BFILE\t2 300\nBAD,X,7,1,\r\nC,CFILE,1");
  aux_list_read("aux.txt");
  // A reference to the live state, so it also shows the table emptied by the second read below.
  const stash_state& s = stash_current();
  ASSERT_EQ(s.aux_table.size(), 2u);
  EXPECT_EQ(s.aux_table[0].name, packed_name("A"));
  EXPECT_STREQ(s.aux_table[1].file_text, "BFILE");
  EXPECT_EQ(s.aux_table[1].aux_kind, 2);
  EXPECT_EQ(s.aux_sizes[0], 100u);
  EXPECT_EQ(s.aux_sizes[2], 300u);
  EXPECT_NE(gfx.printed.find("has no aux kind 7"), std::string::npos);
  aux_list_read("missing.txt");
  EXPECT_TRUE(s.aux_table.empty());
}

}  // namespace
}  // namespace zv
