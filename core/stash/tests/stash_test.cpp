/*
 * Builds small stash files in memory with the writer, puts them in the fixture's scratch folder,
 * loads them and checks what the stash library then holds, prints and refuses. A typical test
 * fills a stash_layout, calls put, reserves the buffer with stash_alloc_buffer, loads, and only
 * then looks at stash_current, the lookups or a stash_file reader. The library's state is global
 * and the fixture resets it just around each test, so loops that need a fresh start per row call
 * stash_shutdown and reserve the buffer again. Printed messages pile up in gfx.printed until a
 * test clears them.
 */
#include "core/stash/stash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "core/stash/tests/stash_fixture.h"
#include "core/testing/temp_folder.h"
#include "tools/stash/stash_writer.h"

namespace zv {
namespace {

using testing_support::temp_folder;
using tools::stash_asset;
using tools::stash_layout;

using tools::resident_asset;
using tools::temp_asset;

// Takes the asset by value and returns the changed copy, so it can wrap a resident_asset or
// temp_asset call inside a layout's asset list.
stash_asset with_offset(stash_asset a, uint32_t offset) {
  a.offset = offset;
  return a;
}
// Like with_offset, but replaces the size, so an entry can claim more bytes than its data has.
stash_asset with_size(stash_asset a, uint32_t size) {
  a.size = size;
  return a;
}

// The explicit size keeps zero bytes and needs no terminator, which asset data in a stash buffer
// doesn't promise.
std::string bytes_of(const uint8_t* data, uint32_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// The empty subclass only gives the suite its name; set-up, helpers and recorders come from the
// fixture.
class Stash : public stash_test_fixture {};

// Ties the stored test files to the writer byte for byte: a change to either one fails here until
// the two agree again.
TEST_F(Stash, fixtures_match_their_writer) {
  for (const auto& [relative, bytes] : tools::stash_fixture_files()) {
    EXPECT_EQ(temp_folder::read_host(std::string(ZV_TEST_DATA) + "/" + relative), bytes) << relative;
  }
}

TEST_F(Stash, loads_the_level_and_its_aux_stash_and_finds_assets) {
  for (const auto& [relative, bytes] : tools::stash_fixture_files()) dir.write(relative, bytes);
  stash_alloc_buffer(4096);
  ASSERT_TRUE(stash_load("level.pcstash", "aux_pc.txt"));
  const stash_state& s = stash_current();
  EXPECT_TRUE(s.loaded);
  // Three resident assets of 128 bytes each; the 100-byte temp asset takes 112.
  EXPECT_EQ(s.stored, s.big_buffer);
  EXPECT_EQ(s.stored_size, 384u);
  EXPECT_EQ(s.temp_size, 112u);
  // The four index entries are the three resident assets plus the one temp asset.
  EXPECT_NE(gfx.printed.find("\nLoading from stash file level.pcstash\n"
                             "\tmagic #           5afe\t\trevision             5\n"
                             "\theader size         64\t\tindex entries        4\n"),
            std::string::npos)
      << gfx.printed;

  uint8_t* data = nullptr;
  uint32_t size = 0;
  stash_entry* entry = nullptr;
  ASSERT_TRUE(stash_find(packed_name("tree.tm2"), data, size, entry));
  // An entry keeps two sizes: a lookup hands out the asset's own 100 bytes, while padded_size is
  // the room it takes, here 128 for a resident asset.
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(entry->padded_size, 128u);
  EXPECT_EQ(entry->used, 1);
  EXPECT_EQ(bytes_of(data, size), std::string(100, 't'));
  ASSERT_TRUE(stash_find(packed_name("RUN.ANMB"), data, size, entry));
  // Temp assets live in a block of their own, not in big_buffer; this is the only one, so it
  // starts that block.
  EXPECT_EQ(data, s.temp);
  EXPECT_EQ(entry->padded_size, 112u);

  // The aux list names one aux stash; the trailer asks for one slot of kind 0 behind the stored data.
  ASSERT_EQ(s.aux_table.size(), 1u);
  EXPECT_STREQ(s.aux_table[0].file_text, "ZELVY");
  // The size given in the aux list becomes the slot's capacity. The slot itself begins at 384,
  // where the main stash's three padded assets end.
  EXPECT_EQ(s.aux_sizes[0], 1024u);
  EXPECT_EQ(s.slots[0][0].stored, s.big_buffer + 384);
  EXPECT_EQ(s.slots[0][0].capacity, 1024u);
  // Reserving a slot makes nothing findable; the aux stash's names appear only once
  // aux_stash_load_slot has filled it.
  EXPECT_FALSE(stash_exists(packed_name("SUIT.TM2")));

  // The lower-case name matches the list's ZELVY, and the result is the aux table index of the
  // stash that was loaded.
  EXPECT_EQ(aux_stash_load_slot(0, "zelvy", 0), 0);
  EXPECT_EQ(s.aux_table[0].slot, 0);
  EXPECT_TRUE(stash_exists(packed_name("SUIT.TM2")));
  // The same asset also answers to a lower-case path with backslashes.
  EXPECT_TRUE(stash_exists_path(pooled_string("heroes\\zelvan\\suit.tm2")));
  ASSERT_TRUE(stash_find(packed_name("SUIT.TM2"), data, size, entry));
  EXPECT_EQ(data, s.big_buffer + 384);
  // For an asset from a slot, stash_index is the aux table index, the same number the slot load
  // returned.
  EXPECT_EQ(entry->stash_index, 0);
  EXPECT_EQ(bytes_of(data, size), std::string(40, 's'));
  // A name in both the main stash and a slot: the main stash's copy.
  ASSERT_TRUE(stash_find(packed_name("SHARED.TM2"), data, size, entry));
  EXPECT_EQ(bytes_of(data, size), "main copy");

  stash_file reader;
  EXPECT_FALSE(reader.open(packed_name("TREE.TM2")));  // resident assets are used in place
  ASSERT_TRUE(reader.open(packed_name("SUIT.ANMB")));
  EXPECT_TRUE(reader.from_aux());
  char buf[64] = {};
  // Asks for 64 bytes and gets 30: a read stops at the end of the asset. The zeroed buffer then
  // ends the string for the comparison below.
  EXPECT_EQ(reader.read(buf, 64), 30u);
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(std::string(buf), std::string(30, 'a'));
}

// Each row spoils one thing in an otherwise loadable stash: the byte order, the revision, or the
// length, cut to 40 of the header's 64 bytes.
TEST_F(Stash, refused_files_load_nothing) {
  stash_layout good;
  good.assets = {resident_asset("A.TM2", 4, "a")};
  stash_layout big_endian = good;
  big_endian.big_endian = true;
  stash_layout old = good;
  old.revision = 4;
  struct row {
    const char* name;
    std::string bytes;
    const char* message;
  } const rows[] = {
      {"big-endian", tools::stash_bytes(big_endian), "Error: not a valid stash file."},
      {"revision 4", tools::stash_bytes(old),
       "error: stash file S.pcstash is of version 4, and the current version is 5"},
      {"short header", tools::stash_bytes(good).substr(0, 40), "Error: not a valid stash file."},
  };
  stash_alloc_buffer(1024);
  for (const row& r : rows) {
    gfx.printed.clear();
    put("S.pcstash", r.bytes);
    EXPECT_FALSE(stash_load("S.pcstash", nullptr)) << r.name;
    // Compares the whole output, not a part of it, so a refused load must print this one message
    // and nothing more. That is why the record is cleared for each row.
    EXPECT_EQ(gfx.printed, r.message) << r.name;
    EXPECT_FALSE(stash_exists(packed_name("A.TM2"))) << r.name;
  }
  // A file that doesn't exist is an ordinary false result, not a fatal report.
  EXPECT_FALSE(stash_load("MISSING.pcstash", nullptr));
}

// The trailer's counts lay the aux slots out behind the stored data, also in a stash without entries.
TEST_F(Stash, aux_slots_follow_the_stored_data) {
  // The fields of a line are the name to ask for, the stash file, the aux kind and the size of a
  // slot of that kind.
  put("aux.txt", "A,A,0,1000,\r\nB,B,1,500,\r\n");
  for (const uint32_t stored : {0u, 256u}) {
    stash_shutdown();
    stash_layout level;
    // 200 bytes are padded to 256, so the loop value is also the stored size the slots must
    // follow.
    if (stored > 0) level.assets = {resident_asset("A.TM2", 4, std::string(200, 'a'))};
    level.slot_counts = {2, 1, 0};
    put("L.pcstash", tools::stash_bytes(level));
    stash_alloc_buffer(4096);
    ASSERT_TRUE(stash_load("L.pcstash", "aux.txt"));
    const stash_state& s = stash_current();
    EXPECT_EQ(s.main_index.empty(), stored == 0);
    EXPECT_EQ(aux_slot_count(0), 2u);
    EXPECT_EQ(aux_slot_count(1), 1u);
    EXPECT_EQ(aux_slot_count(2), 0u);
    struct row {
      int kind, slot;
      // at counts from the end of the stored data. Kind 0 has two slots of 1000, at 0 and 1000, so
      // kind 1 starts at 2000; with 256 stored bytes that is 2256 in the buffer.
      uint32_t at, capacity;
    } const rows[] = {{0, 0, 0, 1000}, {0, 1, 1000, 1000}, {1, 0, 2000, 500}};
    for (const row& r : rows) {
      EXPECT_EQ(s.slots[r.kind][r.slot].stored, s.big_buffer + stored + r.at) << r.kind << "," << r.slot;
      EXPECT_EQ(s.slots[r.kind][r.slot].capacity, r.capacity);
      // stash_main_index doubles as the mark of a slot that holds no aux stash yet.
      EXPECT_EQ(s.slots[r.kind][r.slot].stash_index, stash_main_index);
    }
    // Kind 1 asked for one slot, so its second place in the table stays null.
    EXPECT_EQ(s.slots[1][1].stored, nullptr);
  }
}

// Nine slots are asked for and four are kept. The excess is reported but doesn't fail the load.
TEST_F(Stash, trailer_counts_above_four_keep_to_the_slot_table) {
  stash_layout level;
  level.slot_counts = {9, 0, 0};
  put("L.pcstash", tools::stash_bytes(level));
  stash_alloc_buffer(1024);
  ASSERT_TRUE(stash_load("L.pcstash", nullptr));
  EXPECT_EQ(aux_slot_count(0), 4u);
  EXPECT_NE(gfx.printed.find("asks for 9 slots of aux kind 0; there is room for 4\n"), std::string::npos);
}

// A section marked absent costs only the entries that live in it; the load still succeeds and the
// other section's assets can be found.
TEST_F(Stash, sections_that_cannot_be_read_are_left_empty) {
  stash_layout l;
  l.assets = {resident_asset("R.TM2", 4, "stored"),
              temp_asset("T.ANMB", "temp")};
  struct row {
    const char* name;
    uint8_t flags;
    const char* message;
    bool stored, temp;
  } const rows[] = {
      {"no flags", 0, "", true, true},
      {"stored absent", stash_no_stored, "Error reading stored portion of the buffer", false, true},
      {"temp absent", stash_no_temp, "Error reading temp portion of the buffer", true, false},
  };
  stash_alloc_buffer(1024);
  for (const row& r : rows) {
    // Names stay in the index across loads, so without this an asset found in one row could still
    // be found in the next.
    stash_shutdown();
    stash_alloc_buffer(1024);
    l.part_flags = r.flags;
    put("L.pcstash", tools::stash_bytes(l));
    gfx.printed.clear();
    ASSERT_TRUE(stash_load("L.pcstash", nullptr)) << r.name;
    // The first row's empty message is found in any output, so that row checks only the lookups.
    EXPECT_NE(gfx.printed.find(r.message), std::string::npos) << r.name;
    EXPECT_EQ(stash_exists(packed_name("R.TM2")), r.stored) << r.name;
    EXPECT_EQ(stash_exists(packed_name("T.ANMB")), r.temp) << r.name;
  }
}

TEST_F(Stash, an_unreadable_index_ends_the_load_with_nothing_added) {
  stash_layout l;
  l.assets = {resident_asset("R.TM2", 4, "stored")};
  std::string bytes = tools::stash_bytes(l);
  // Offset 8 in the header holds the entry count. At 64 bytes an entry, 1000 entries would need
  // 64,000 bytes.
  tools::patch_u32(bytes, 8, 1000);  // more entries than the file holds
  put("L.pcstash", bytes);
  stash_alloc_buffer(1024);
  EXPECT_FALSE(stash_load("L.pcstash", nullptr));
  EXPECT_NE(gfx.printed.find("Error reading index block, perhaps the file is bad?"), std::string::npos);
  EXPECT_TRUE(stash_current().main_index.empty());
  EXPECT_FALSE(stash_current().loaded);
  EXPECT_EQ(stash_current().stored_size, 128u);  // the sections were read first
}

// Bad entries are dropped one by one with a message, and the load goes on. FAR.TM2 starts at
// 1,048,576, well past its section; LONG.ANMB has four bytes padded to 16 and claims 17, one too
// many.
TEST_F(Stash, entries_outside_their_section_are_left_out) {
  stash_layout l;
  l.assets = {resident_asset("GOOD.TM2", 4, "good"),
              with_offset(resident_asset("FAR.TM2", 4, "far"), 1u << 20),
              with_size(temp_asset("LONG.ANMB", "long"), 17)};
  put("L.pcstash", tools::stash_bytes(l));
  stash_alloc_buffer(1024);
  ASSERT_TRUE(stash_load("L.pcstash", nullptr));
  EXPECT_TRUE(stash_exists(packed_name("GOOD.TM2")));
  EXPECT_FALSE(stash_exists(packed_name("FAR.TM2")));
  EXPECT_FALSE(stash_exists(packed_name("LONG.ANMB")));
  EXPECT_NE(gfx.printed.find("Error: stash entry FAR.TM2 lies outside its section\n"), std::string::npos);
  EXPECT_NE(gfx.printed.find("Error: stash entry LONG.ANMB lies outside its section\n"), std::string::npos);
}

// Loading again without an unload merges the indexes: new names are added, but a name already
// present keeps its old entry.
TEST_F(Stash, the_first_entry_of_a_name_stays_until_unload) {
  stash_layout first, second;
  first.assets = {resident_asset("A.TM2", 4, "first")};
  second.assets = {resident_asset("A.TM2", 4, "second"),
                   resident_asset("B.TM2", 4, "b")};
  put("1.pcstash", tools::stash_bytes(first));
  put("2.pcstash", tools::stash_bytes(second));
  stash_alloc_buffer(1024);
  ASSERT_TRUE(stash_load("1.pcstash", nullptr));
  ASSERT_TRUE(stash_load("2.pcstash", nullptr));
  // A.TM2 from both files counts once, and B.TM2 is the second entry.
  EXPECT_EQ(stash_current().main_index.size(), 2u);
  uint8_t* data = nullptr;
  uint32_t size = 0;
  stash_entry* entry = nullptr;
  ASSERT_TRUE(stash_find(packed_name("A.TM2"), data, size, entry));
  EXPECT_EQ(size, 5u);  // the first load's entry, over the second load's bytes
  stash_unload();
  EXPECT_FALSE(stash_find(packed_name("A.TM2"), data, size, entry));
  EXPECT_FALSE(stash_current().loaded);
}

// An open reader doesn't keep the temp block alive. Once the block is released the reader counts
// as closed, reads return 0 and its data pointer is null, so callers must finish reading first.
TEST_F(Stash, release_temp_ends_lookups_and_readers) {
  stash_layout l;
  l.assets = {temp_asset("T.ANMB", std::string(100, 'x'))};
  put("L.pcstash", tools::stash_bytes(l));
  stash_alloc_buffer(1024);
  ASSERT_TRUE(stash_load("L.pcstash", nullptr));
  stash_file reader;
  ASSERT_TRUE(reader.open(packed_name("T.ANMB")));
  char buf[8];
  EXPECT_EQ(reader.read(buf, 8), 8u);
  stash_release_temp();
  EXPECT_EQ(stash_current().temp, nullptr);
  EXPECT_FALSE(stash_exists(packed_name("T.ANMB")));
  EXPECT_FALSE(reader.is_open());
  EXPECT_EQ(reader.read(buf, 8), 0u);
  EXPECT_EQ(reader.data(), nullptr);
  EXPECT_FALSE(reader.open(packed_name("T.ANMB")));
}

TEST_F(Stash, reader_reads_and_seeks_within_its_asset) {
  stash_layout l;
  std::string bytes(100, '\0');
  // Each byte holds its own index, so a byte that was read tells the position it came from.
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(i);
  l.assets = {temp_asset("T.ANMB", bytes)};
  put("L.pcstash", tools::stash_bytes(l));
  stash_alloc_buffer(1024);
  ASSERT_TRUE(stash_load("L.pcstash", nullptr));
  stash_file reader;
  ASSERT_TRUE(reader.open(packed_name("T.ANMB")));
  EXPECT_EQ(reader.size(), 100u);
  // The rows run in order on one reader, and mode 1 counts from where the row before ended: from
  // 5, -2 gives 3, and from 3, -9 would give -6. A target before the start lands at the end, 100,
  // not at 0. Mode 0 counts from the start and mode 2 from the end, so -4 gives 96.
  struct row {
    int32_t offset;
    int mode;
    uint32_t position;
    bool at_end;
  } const rows[] = {
      {-4, 2, 96, false}, {0, 2, 100, true},  {10, 0, 10, false}, {100, 0, 100, true}, {-1, 0, 100, true},
      {5, 0, 5, false},   {-2, 1, 3, false},  {-9, 1, 100, true}, {3, 7, 100, true},
  };
  for (const row& r : rows) {
    reader.seek(r.offset, r.mode);
    EXPECT_EQ(reader.tell(), r.position) << r.offset << " mode " << r.mode;
    EXPECT_EQ(reader.at_end(), r.at_end) << r.offset << " mode " << r.mode;
  }
  reader.seek(90, 0);
  uint8_t buf[32] = {};
  // From 90 only 10 of the 100 bytes are left, so a request for 32 is cut to 10.
  EXPECT_EQ(reader.read(buf, 32), 10u);
  EXPECT_EQ(buf[0], 90);
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(reader.read(buf, 1), 0u);
  // Opening the same name again starts over.
  ASSERT_TRUE(reader.open(packed_name("T.ANMB")));
  EXPECT_EQ(reader.tell(), 0u);
  EXPECT_FALSE(reader.at_end());
}

// With no buffer reserved and nothing loaded, lookups simply fail, and a slot load reports
// stash_main_index, meaning that no aux stash was loaded.
TEST_F(Stash, lookups_wait_for_a_load) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  stash_entry* entry = nullptr;
  EXPECT_FALSE(stash_find(packed_name("A.TM2"), data, size, entry));
  EXPECT_FALSE(stash_exists(packed_name("A.TM2")));
  EXPECT_EQ(aux_stash_load_slot(0, "NOBODY", 0), stash_main_index);
  EXPECT_EQ(aux_stash_load_slot(3, "NOBODY", 0), stash_main_index);
}

// Kind 0 has a name of its own, distinct from the fallback that 18, just past the last named row,
// receives.
TEST_F(Stash, kinds_have_display_names) {
  struct row {
    int kind;
    const char* name;
  } const rows[] = {{0, "unused???"}, {1, "raw"}, {7, "xbmesh"}, {15, "hack"}, {17, "colb"}, {18, "unknown???"}};
  for (const row& r : rows) EXPECT_STREQ(stash_kind_name(r.kind).c_str(), r.name) << r.kind;
}

TEST_F(Stash, header_and_entry_records_are_64_bytes_each_way) {
  stash_entry e;
  e.name = packed_name("TREE.TM2");
  // Four different bytes make the byte order visible: at offset 32 the little-endian record starts
  // with 04 and the big-endian one with 01.
  e.offset = 0x01020304;
  e.size = 100;
  e.kind = 4;
  e.resident = 1;
  e.padded_size = 128;
  e.entry_id = 7;
  uint8_t little[64], big[64];
  stash_entry_encode(e, little);
  stash_entry_encode(e, big, true);
  const stash_entry back = stash_entry_decode(little);
  EXPECT_EQ(back.name, e.name);
  EXPECT_EQ(back.offset, e.offset);
  EXPECT_EQ(back.padded_size, 128u);
  EXPECT_EQ(back.entry_id, 7u);
  EXPECT_EQ(little[32], 0x04);
  EXPECT_EQ(big[32], 0x01);
  EXPECT_EQ(big[56], 7);  // the entry id stays little-endian

  stash_header h;
  h.index_offset = 0x11223344;
  h.stored_size = 9;
  uint8_t hb[64];
  stash_header_encode(h, hb, true);
  EXPECT_EQ(hb[0], 0x11);
  // The magic number follows the four bytes of index_offset; the test never sets it, yet it is
  // written.
  EXPECT_EQ(hb[4], 0x5A);
  EXPECT_EQ(hb[5], 0xFE);
  stash_header_encode(h, hb);
  EXPECT_EQ(stash_header_decode(hb).index_offset, 0x11223344u);
  EXPECT_EQ(stash_header_decode(hb).stored_size, 9u);
}

// Each row overruns a different limit: 384 stored bytes in a buffer of 256, two slots of 600 in a
// buffer of 1000, and an aux stash of 384 in a slot of 100. The first two fail during stash_load;
// the third passes it, as two slots of 100 fit, and fails when the slot is filled.
TEST_F(Stash, oversized_sections_are_fatal) {
  stash_layout big;
  big.assets = {resident_asset("A.TM2", 4, std::string(300, 'a'))};  // 384 stored
  put("BIG.pcstash", tools::stash_bytes(big));
  stash_layout level;
  level.slot_counts = {2, 0, 0};
  put("L.pcstash", tools::stash_bytes(level));
  put("aux.txt", "A,BIG,0,600,\r\n");
  put("small.txt", "A,BIG,0,100,\r\n");
  // The same stash is needed twice: in the root as a main stash, and under heroes, where aux
  // stashes of kind 0 are looked for.
  put("heroes/BIG.pcstash", tools::stash_bytes(big));
  struct row {
    const char* name;
    uint32_t buffer;
    const char* stash;
    const char* list;
    bool load_slot;
    const char* message;
  } const rows[] = {
      {"stored", 256, "BIG.pcstash", nullptr, false,
       "Stored buffer is larger (384) than the big ass buffer max (256).\n"},
      {"slots", 1000, "L.pcstash", "aux.txt", false,
       "Aux stored (1200) + regular stored (0) is larger (1200) than the big ass buffer max (1000).\n"},
      {"aux stash", 1000, "L.pcstash", "small.txt", true,
       "Aux stored buffer (384) is bigger than the reserved aux runtime stored space (100).\n"},
  };
  for (const row& r : rows) {
    stash_shutdown();
    stash_alloc_buffer(r.buffer);
    // debug_output is shared by all rows, so an earlier message has to go before the next row is
    // judged.
    test_support::report_capture::debug_output.clear();
    // A fatal report arrives here as a fatal_trap exception, which lets the loop go on to the next
    // row.
    EXPECT_THROW(
        {
          stash_load(r.stash, r.list);
          if (r.load_slot) aux_stash_load_slot(0, "A", 0);
        },
        fatal_trap)
        << r.name;
    EXPECT_NE(test_support::report_capture::debug_output.find(r.message), std::string::npos)
        << r.name << ": " << test_support::report_capture::debug_output;
  }
}

TEST_F(Stash, aux_stash_names_stay_under_the_data_folder) {
  stash_layout level;
  level.slot_counts = {1, 0, 0};
  put("L.pcstash", tools::stash_bytes(level));
  put("aux.txt", "A,..\\..\\etc\\x,0,100,\r\n");
  stash_alloc_buffer(1024);
  // The list is accepted with the climbing path in it; the fatal report comes only when the slot
  // load uses the name.
  ASSERT_TRUE(stash_load("L.pcstash", "aux.txt"));
  EXPECT_THROW(aux_stash_load_slot(0, "A", 0), fatal_trap);
}

// Both aux stashes compete for the single slot of kind 0. Filling it with TWO must drop ONE's
// names and set ONE's table entry back to stash_main_index, or lookups would find entries whose
// bytes have been overwritten.
TEST_F(Stash, a_slot_loaded_again_forgets_its_last_stash) {
  stash_layout level;
  level.slot_counts = {1, 0, 0};
  put("L.pcstash", tools::stash_bytes(level));
  put("aux.txt", "ONE,ONE,0,512,\r\nTWO,TWO,0,512,\r\n");
  stash_layout one, two;
  // The aux stashes are written without a trailer, since only the level's trailer lays out slots.
  one.trailer = two.trailer = false;
  one.assets = {resident_asset("ONE.TM2", 4, "1")};
  two.assets = {resident_asset("TWO.TM2", 4, "2")};
  put("heroes/ONE.pcstash", tools::stash_bytes(one));
  put("heroes/TWO.pcstash", tools::stash_bytes(two));
  stash_alloc_buffer(1024);
  ASSERT_TRUE(stash_load("L.pcstash", "aux.txt"));
  EXPECT_EQ(aux_stash_load_slot(0, "ONE", 0), 0);
  EXPECT_TRUE(stash_exists(packed_name("ONE.TM2")));
  EXPECT_EQ(aux_stash_load_slot(0, "TWO", 0), 1);
  EXPECT_FALSE(stash_exists(packed_name("ONE.TM2")));
  EXPECT_TRUE(stash_exists(packed_name("TWO.TM2")));
  EXPECT_EQ(stash_current().aux_table[0].slot, stash_main_index);
  EXPECT_EQ(stash_current().aux_table[1].slot, 0);
}

}  // namespace
}  // namespace zv
