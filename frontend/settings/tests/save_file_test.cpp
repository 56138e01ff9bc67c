/*
 * Checks saving and loading against files in a temporary folder. A save puts the current record
 * into one of eight slots of a 4792-byte image and writes the image whole; a load reads it back
 * and spreads one record over the options, the sound layer and the host game. saved_checksum, the
 * byte sum of the file last saved or loaded, ties the two together: a repeated save is refused
 * when the file on disk no longer matches it. The tests also fix the result codes, whose meaning
 * differs from one query to the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/settings/game_settings.h"
#include "frontend/settings/tests/settings_fixture.h"
#include "frontend/testing/save_fixtures.h"
#include "hwl/input/testing/scripted_input.h"

namespace zv {
namespace {

using testing_support::SettingsFixture;

// A 32-byte header comes first, then slots of 592 bytes. Slot 3 starts at 1808; slot 8, one past
// the end, would start at 4768, where last_slot is stored.
constexpr uint32_t slot_at(int k) { return 32 + 592 * static_cast<uint32_t>(k); }

// A valid file: the stamp, fresh slots, the given slots in use at the given levels, last_slot.
std::string fixture_file(std::initializer_list<std::pair<int, int32_t>> used, int32_t last_slot) {
  return testing_support::image_bytes(testing_support::image_with_slots(used, last_slot));
}

// The cast matters where char is signed: byte 0xFF has to add 255, not -1. The 4792 bytes of an
// image add up to at most 1221960, so its sum cannot wrap.
uint32_t byte_sum(const std::string& bytes) {
  uint32_t sum = 0;
  for (char c : bytes) sum += static_cast<uint8_t>(c);
  return sum;
}

int32_t le32(const std::string& b, uint32_t at) {
  return static_cast<int32_t>(load_le32(reinterpret_cast<const uint8_t*>(b.data()) + at));
}
int16_t le16(const std::string& b, uint32_t at) {
  return static_cast<int16_t>(load_le16(reinterpret_cast<const uint8_t*>(b.data()) + at));
}

class SaveFile : public SettingsFixture {
protected:
  game_settings settings;
};

TEST_F(SaveFile, the_first_save_warns_and_writes_the_whole_image) {
  host.level = 7;
  settings.set_num(packed_name("CHECKPOINT"), 12.0f);
  // With no file on the port there is no valid image to extend, so a first save takes the same
  // path, and gives the same warning, as replacing an old file.
  EXPECT_EQ(settings.save_game(0, 3), 1);
  EXPECT_TRUE(warned("Old version save file being replaced.  Data lost."));
  const std::string b = file();
  ASSERT_EQ(b.size(), 4792u);
  EXPECT_EQ(std::string(b.data(), 8), "09:18:13");
  for (int i = 8; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
  // Byte 4 of a slot is its in-use mark and its first four bytes are the level. For slot 3 that is
  // 1812 and 1808, with CHECKPOINT at 1808 + 516 = 2324.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(b[slot_at(k) + 4], k == 3 ? 1 : 0) << k;
  EXPECT_EQ(le32(b, slot_at(3)), 7);
  EXPECT_EQ(le32(b, slot_at(3) + 516), 12);
  EXPECT_EQ(le32(b, 4768), 3);
  // Seven 16-bit values fill 4772 to 4785, and six zero bytes bring the image to 4792. Those bytes
  // count in the checksum, so they need a fixed value.
  const int16_t when[7] = {2026, 12, 7, 19, 18, 26, 5};
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(le16(b, 4772 + 2 * i), when[i]) << i;
  for (int i = 4786; i < 4792; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(settings.last_save_port, 0);
  EXPECT_EQ(settings.last_save_slot, 3);
  EXPECT_EQ(settings.saved_checksum, byte_sum(b));
  EXPECT_EQ(settings.save_file_checksum(-1), byte_sum(b));

  // The next save keeps the other slots the file holds and warns no more.
  test_support::report_capture::debug_output.clear();
  EXPECT_EQ(settings.save_game(0, 5), 1);
  EXPECT_FALSE(warned("Old version"));
  const std::string again = file();
  EXPECT_EQ(again[slot_at(3) + 4], 1);
  EXPECT_EQ(again[slot_at(5) + 4], 1);
  EXPECT_EQ(le32(again, 4768), 5);
  // The previous bytes go to a .bak file when a save replaces them: here b, the file with slot 3
  // alone.
  EXPECT_EQ(dir.read("SavedGames0/zelvn.sav.bak"), b);
}

TEST_F(SaveFile, a_load_restores_options_progress_and_the_game_flags) {
  host.level = 9;
  host.final_level = true;
  settings.set_option(1, 0.25f);
  settings.set_option(12, 1.0f);
  settings.set_option(7, 4.0f);
  settings.set_num(packed_name("M2A_BONUS1"), 300.0f);
  settings.set_str(packed_name("HERO_NAME"), pooled_string("zelvywrestle"));
  ASSERT_EQ(settings.save_game(0, 3), 1);

  // A second object and altered host values make sure that what is checked below comes from the
  // file and not from state left behind by the save.
  game_settings later;
  sound.type_volumes[AUD_TYPE_MUSIC] = 1.0f;
  host.level = 0;
  host.final_level = false;
  host.advance = true;
  host.unsaved = true;
  ASSERT_TRUE(later.load_game(0, 3));
  EXPECT_FLOAT_EQ(sound.type_volumes[AUD_TYPE_MUSIC], 0.25f);
  EXPECT_EQ(later.bonus_flags[15], 1);
  EXPECT_EQ(later.bonus_flags[4], 1);
  float points = 0.0f;
  later.get_num(packed_name("M2A_BONUS1"), points);
  EXPECT_EQ(points, 300.0f);
  EXPECT_EQ(later.current.hero_name(), "zelvywrestle");
  EXPECT_EQ(later.current.level_index(), 9);
  EXPECT_EQ(host.level, 9);
  EXPECT_TRUE(host.final_level);
  EXPECT_FALSE(host.advance);
  EXPECT_FALSE(host.unsaved);
  EXPECT_EQ(later.last_save_slot, 3);
  EXPECT_EQ(later.last_save_port, 0);
  EXPECT_EQ(later.saved_checksum, byte_sum(file()));
  // The load leaves the record's HERO_HEALTH and HERO_WEB, here still the defaults, in these two
  // statics, where a later save finds them.
  EXPECT_EQ(game_settings::pending_hero_health, 200);
  EXPECT_EQ(game_settings::pending_hero_webbing, 100);
}

TEST_F(SaveFile, old_or_cut_files_are_never_loaded_and_are_replaced_by_the_next_save) {
  // Three ways to be rejected: a different stamp, a stamp with no zero after its eighth character,
  // and a file one byte short of 4792.
  std::string wrong_stamp = fixture_file({{2, 5}}, 2);
  wrong_stamp[7] = '4';
  std::string stamp_too_long = fixture_file({{2, 5}}, 2);
  stamp_too_long[8] = 'x';
  const std::string cut = fixture_file({{2, 5}}, 2).substr(0, 4791);
  for (const std::string& bytes : {wrong_stamp, stamp_too_long, cut}) {
    SCOPED_TRACE(bytes.size());
    game_settings s;
    write_file(bytes);
    host.level = 3;
    // The load answers true with nothing loaded: the record and the game keep what they held.
    EXPECT_TRUE(s.load_game(0, 2));
    EXPECT_EQ(s.current.level_index(), 0);
    EXPECT_EQ(host.level, 3);
    EXPECT_EQ(s.old_file_flags[0], 1);
    EXPECT_EQ(s.get_saved_games(0), 0);
    EXPECT_EQ(s.get_game_level(2), -1);
    EXPECT_EQ(s.load_most_recent(), -1);
    EXPECT_EQ(s.is_old_save_file(0), 1);
    EXPECT_EQ(s.save_file_checksum(0), 0u);
    EXPECT_EQ(s.last_save_slot, -1);
    test_support::report_capture::debug_output.clear();
    EXPECT_EQ(s.save_game(0, 1), 1);
    EXPECT_TRUE(warned("Old version save file being replaced.  Data lost."));
    const std::string fresh = file();
    EXPECT_EQ(fresh[slot_at(2) + 4], 0);
    EXPECT_EQ(fresh[slot_at(1) + 4], 1);
    EXPECT_EQ(dir.read("SavedGames0/zelvn.sav.bak"), bytes);
    EXPECT_EQ(s.get_saved_games(0), 1);  // the flag follows the last read
    EXPECT_EQ(s.is_old_save_file(0), 0);
  }
}

TEST_F(SaveFile, a_file_longer_than_the_image_counts_by_its_first_bytes) {
  // 4792 + 8 bytes. Extra bytes at the end do not make a file invalid, unlike a single missing
  // byte, and they stay out of the checksum.
  const std::string longer = fixture_file({{2, 5}, {6, 9}}, 6) + std::string(8, 'x');
  write_file(longer);
  EXPECT_EQ(settings.get_saved_games(0), 2);
  EXPECT_EQ(settings.get_game_level(6), 9);
  EXPECT_EQ(settings.is_old_save_file(0), 0);
  EXPECT_EQ(settings.save_file_checksum(0), byte_sum(longer.substr(0, 4792)));
  EXPECT_EQ(settings.load_most_recent(), 9);
  ASSERT_TRUE(settings.load_game(0, 2));
  EXPECT_EQ(settings.current.level_index(), 5);
  // The next save keeps the other slots and writes the image alone, without a warning.
  test_support::report_capture::debug_output.clear();
  host.level = 11;
  ASSERT_EQ(settings.save_game(0, 0), 1);
  EXPECT_FALSE(warned("Old version"));
  const std::string b = file();
  ASSERT_EQ(b.size(), 4792u);
  EXPECT_EQ(le32(b, slot_at(0)), 11);
  EXPECT_EQ(le32(b, slot_at(2)), 5);
  EXPECT_EQ(le32(b, slot_at(6)), 9);
}

TEST_F(SaveFile, slots_outside_the_level_range_read_free) {
  // With a level count of 24, levels 1 and 23 are the ends of the valid range. Slots holding 0, 24
  // or -3 read as free although the file marks them in use.
  write_file(fixture_file({{0, 0}, {1, 24}, {2, 23}, {3, 1}, {4, -3}}, 2));
  EXPECT_EQ(settings.get_saved_games(0), 2);
  const int expected[8] = {-1, -1, 23, 1, -1, -1, -1, -1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(settings.get_game_level(k), expected[k]) << k;
  EXPECT_EQ(settings.get_game_level(8), -1);
  EXPECT_EQ(settings.get_game_level(-1), -1);
  game_settings::set_level_count(30);
  EXPECT_EQ(settings.get_saved_games(0), 3);
  EXPECT_EQ(settings.get_game_level(1), 24);
}

TEST_F(SaveFile, load_most_recent_takes_the_last_slot_only_when_it_is_loadable) {
  struct row {
    std::string bytes;
    int32_t level_count;
    int result;
  };
  // The result is the loaded level, or -1. A level has to pass two limits: below the level count
  // and not above 30. With a count of 40, level 30 loads and 31 does not.
  const row rows[] = {
      {fixture_file({{3, 12}}, 3), 24, 12},
      {fixture_file({{3, 12}}, 8), 24, -1},
      {fixture_file({{3, 12}}, -1), 24, -1},
      {fixture_file({{3, 12}}, 4), 24, -1},  // free slot
      {fixture_file({{3, 24}}, 3), 24, -1},  // freed by the reader for its level
      {fixture_file({{3, 31}}, 3), 40, -1},  // above 30
      {fixture_file({{3, 30}}, 3), 40, 30},
  };
  for (const row& r : rows) {
    game_settings s;
    game_settings::set_level_count(r.level_count);
    write_file(r.bytes);
    EXPECT_EQ(s.load_most_recent(), r.result) << le32(r.bytes, 4768);
    EXPECT_EQ(s.last_save_slot, r.result >= 0 ? 3 : -1);
  }
  std::remove((dir.path() + "/SavedGames0/zelvn.sav").c_str());
  EXPECT_EQ(settings.load_most_recent(), -1);
}

TEST_F(SaveFile, save_to_last_refuses_a_file_another_writer_changed) {
  // save_game_to_last answers 0 for success, -1 without an earlier save, -2 if the file changed
  // and -3 if the write failed, whereas save_game answers 1 for success.
  EXPECT_EQ(settings.save_game_to_last(), -1);
  ASSERT_EQ(settings.save_game(0, 2), 1);
  EXPECT_EQ(settings.save_game_to_last(), 0);
  EXPECT_EQ(settings.check_to_save(0, 2), 0);
  {
    game_settings other;
    other.set_num(packed_name("BOWLING_BEST"), 77.0f);
    ASSERT_EQ(other.save_game(0, 6), 1);
  }
  const std::string theirs = file();
  // settings still holds the checksum of its own save. The other object's save changed the bytes,
  // so the sums differ, and the repeated save stops before it writes.
  EXPECT_EQ(settings.check_to_save(0, 2), 3);
  EXPECT_EQ(settings.save_game_to_last(), -2);
  EXPECT_EQ(file(), theirs);
}

TEST_F(SaveFile, a_failed_write_keeps_the_old_file_and_the_last_save) {
  ASSERT_EQ(settings.save_game(0, 1), 1);
  const std::string before = file();
  const uint32_t sum = settings.saved_checksum;
  platform_services ps = get_platform_services();
  const platform_services working = ps;
  // Just the write is made to fail. The file still matches saved_checksum, so save_game_to_last
  // gets past the change check and answers -3 instead of -2.
  ps.save_folder_write_file = [](const pooled_string&, const char*, const void*, uint32_t) { return false; };
  set_platform_services(ps);
  host.unsaved = true;
  EXPECT_EQ(settings.save_game(0, 4), 0);
  EXPECT_EQ(settings.save_game_to_last(), -3);
  set_platform_services(working);
  EXPECT_EQ(file(), before);
  EXPECT_EQ(settings.last_save_slot, 1);
  EXPECT_EQ(settings.last_save_port, 0);
  EXPECT_EQ(settings.saved_checksum, sum);
  EXPECT_TRUE(host.unsaved);
}

TEST_F(SaveFile, a_save_with_the_advance_flag_moves_to_the_next_level) {
  struct row {
    int32_t level;
    bool bonus_levels;
    int32_t stored;
  };
  // Without the bonus levels a save at 15 skips 16 and 17 and stores 18; with them it stores 16.
  // In the other rows the step is one, as from 3 to 4.
  const row rows[] = {{15, false, 18}, {15, true, 16}, {16, true, 17}, {3, false, 4}};
  for (const row& r : rows) {
    options.flags[startup_flag::BONUS_LEVELS_AVAILABLE] = r.bonus_levels;
    host.level = r.level;
    host.advance = true;
    host.unsaved = false;
    ASSERT_EQ(settings.save_game(0, 0), 1);
    EXPECT_EQ(le32(file(), slot_at(0)), r.stored) << r.level;
    EXPECT_EQ(host.level, r.stored);
    EXPECT_FALSE(host.advance);
    EXPECT_FALSE(host.unsaved);
  }
  host.advance = false;
  host.level = 5;
  ASSERT_EQ(settings.save_game(0, 0), 1);
  EXPECT_EQ(le32(file(), slot_at(0)), 5);
}

TEST_F(SaveFile, saves_after_a_load_store_the_loaded_hero_values) {
  host.hero = true;
  host.has_hit_points = true;
  host.hit_points = 140.0f;
  ASSERT_EQ(settings.save_game(0, 0), 1);
  float health = 0.0f, web = 0.0f;
  settings.get_num(packed_name("HERO_HEALTH"), health);
  settings.get_num(packed_name("HERO_WEB"), web);
  EXPECT_EQ(health, 140.0f);
  EXPECT_EQ(web, 0.0f);  // no goal to ask

  // The load takes 140 and 0 from slot 0 as pending values. The next save stores these instead of
  // the host's 20 and 5, so the host's values at that moment do not replace what was loaded.
  ASSERT_TRUE(settings.load_game(0, 0));
  host.hit_points = 20.0f;
  host.has_webbing = true;
  host.webbing = 5.0f;
  ASSERT_EQ(settings.save_game(0, 1), 1);
  settings.get_num(packed_name("HERO_HEALTH"), health);
  settings.get_num(packed_name("HERO_WEB"), web);
  EXPECT_EQ(health, 140.0f);
  EXPECT_EQ(web, 0.0f);

  // Without a hero the record keeps what it holds.
  host.hero = false;
  settings.set_num(packed_name("HERO_HEALTH"), 3.5f);
  ASSERT_EQ(settings.save_game(0, 2), 1);
  settings.get_num(packed_name("HERO_HEALTH"), health);
  EXPECT_EQ(health, 3.5f);
}

TEST_F(SaveFile, a_load_sets_the_controllers_vibration) {
  testing::scripted_input_manager input;
  testing::scripted_input_device pad(1, 4);
  input.slots[1] = &pad;
  input_manager::instance = &input;
  settings.set_num(packed_name("VIBRATION"), 0.0f);
  ASSERT_EQ(settings.save_game(0, 0), 1);
  settings.set_num(packed_name("VIBRATION"), 1.0f);
  ASSERT_EQ(settings.save_game(0, 1), 1);
  ASSERT_TRUE(settings.load_game(0, 0));
  EXPECT_TRUE(input.vibration_disabled());
  ASSERT_TRUE(settings.load_game(0, 1));
  EXPECT_FALSE(input.vibration_disabled());
  // input is a local object, so the global pointer goes back to null before input leaves scope.
  input_manager::instance = nullptr;
}

TEST_F(SaveFile, queries_of_an_empty_port) {
  EXPECT_FALSE(settings.does_saved_game_exist());
  // Marks slot 4 so that the checksum query can be seen to replace the image in memory: with no
  // file, the slot reads free afterwards.
  settings.image.set_slot_in_use(4, true);
  EXPECT_EQ(settings.save_file_checksum(0), 1u);
  EXPECT_FALSE(settings.image.slot_in_use(4));
  EXPECT_EQ(settings.check_disk_space(), 1);
  EXPECT_FALSE(settings.does_storage_out_of_space(0));
  EXPECT_EQ(settings.get_saved_games(0), 0);
  EXPECT_EQ(settings.get_storage_info(0), 0);
  EXPECT_GT(settings.get_storage_free_blocks(0), 0);
  EXPECT_EQ(settings.get_storage_space_needed(0), 4792);
  EXPECT_EQ(settings.is_old_save_file(0), 0);
  EXPECT_FALSE(settings.load_game(0, 0));
  // 1 means the contents differ from the previous call, 0 that they are the same. An empty port
  // counts as contents too, so the first call answers 1.
  EXPECT_EQ(settings.update_storage_id_selection(0), 1);
  EXPECT_EQ(settings.update_storage_id_selection(0), 0);
}

TEST_F(SaveFile, check_disk_space_and_selection_codes_with_a_file) {
  write_file(fixture_file({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}, 0));
  EXPECT_TRUE(settings.does_saved_game_exist());
  // 2 covers two cases: eight used slots, and a file that is not a valid image. One free slot is
  // enough for 1. A full image does not count as lack of disk space.
  EXPECT_EQ(settings.check_disk_space(), 2);  // full
  EXPECT_EQ(settings.get_saved_games(0), 8);
  EXPECT_FALSE(settings.does_storage_out_of_space(0));
  write_file(fixture_file({{0, 1}}, 0));
  EXPECT_EQ(settings.check_disk_space(), 1);
  write_file("09:18:13");
  EXPECT_EQ(settings.check_disk_space(), 2);  // invalid
  EXPECT_EQ(settings.update_storage_id_selection(0), -1);
  write_file(fixture_file({{0, 1}}, 0));
  EXPECT_EQ(settings.update_storage_id_selection(0), 1);
  EXPECT_EQ(settings.update_storage_id_selection(0), 0);
  // Raising the level from 1 to 2 raises the byte sum by one, which is enough for the selection to
  // count as changed.
  write_file(fixture_file({{0, 2}}, 0));
  EXPECT_EQ(settings.update_storage_id_selection(0), 1);
  EXPECT_EQ(settings.selection_checksum, static_cast<int32_t>(byte_sum(fixture_file({{0, 2}}, 0))));
}

TEST_F(SaveFile, a_full_disk_without_a_file_has_no_room) {
  platform_services ps = get_platform_services();
  ps.save_folder_free_clusters = [](const pooled_string&) { return 9; };
  // 9 * 512 = 4608 bytes cannot hold a 4792-byte file; one more cluster gives 5120, which can.
  // get_storage_free_blocks reports bytes here, not blocks.
  ps.save_folder_cluster_size = [](const pooled_string&) { return 512; };  // 4608 bytes free
  set_platform_services(ps);
  EXPECT_EQ(settings.get_storage_free_blocks(0), 4608);
  EXPECT_EQ(settings.check_disk_space(), 0);
  EXPECT_TRUE(settings.does_storage_out_of_space(0));
  ps.save_folder_free_clusters = [](const pooled_string&) { return 10; };
  set_platform_services(ps);
  EXPECT_EQ(settings.check_disk_space(), 1);
  EXPECT_FALSE(settings.does_storage_out_of_space(0));
}

TEST_F(SaveFile, check_to_save_codes) {
  EXPECT_EQ(settings.check_to_save(0, 3), 1);  // no earlier save: another port and slot
  ASSERT_EQ(settings.save_game(0, 3), 1);
  EXPECT_EQ(settings.check_to_save(0, 3), 0);
  EXPECT_EQ(settings.check_to_save(0, 4), 1);
  settings.invalidate_save_record();
  EXPECT_EQ(settings.check_to_save(0, 3), 1);
}

TEST_F(SaveFile, ports_without_a_device_and_slots_outside_the_image_are_refused) {
  ASSERT_EQ(settings.save_game(0, 7), 1);
  const std::string before = file();
  struct row {
    int port, slot;
  };
  // 1 << 30 shows that the index itself must be tested: 592 * 2^30 is a multiple of 2^32, so in
  // 32-bit arithmetic the slot's offset would wrap round to 32, the start of slot 0.
  const row rows[] = {{0, 8}, {0, -1}, {1, 0}, {2, 0}, {-1, 0}, {0, 1 << 30}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.port) + "," + std::to_string(r.slot));
    EXPECT_EQ(settings.save_game(r.port, r.slot), 0);
    EXPECT_FALSE(settings.load_game(r.port, r.slot));
    EXPECT_EQ(settings.check_to_save(r.port, r.slot), -1);
    EXPECT_EQ(settings.get_game_level(r.slot), -1);
    EXPECT_EQ(settings.last_save_slot, 7);
  }
  EXPECT_EQ(file(), before);
  for (int port : {1, 2, -5}) {
    EXPECT_EQ(settings.get_storage_info(port), -2);
    EXPECT_EQ(settings.update_storage_id_selection(port), -2);
    EXPECT_EQ(settings.save_file_checksum(port), 0u);
    EXPECT_EQ(settings.get_saved_games(port), 0);
    EXPECT_EQ(settings.read_save_file(port), 0);
    EXPECT_FALSE(settings.does_storage_out_of_space(port));
  }
}

TEST_F(SaveFile, without_a_device_everything_answers_absent) {
  table.release();
  platform_services ps = get_platform_services();
  ps.open_save_folder = [](int) -> pooled_string* { return nullptr; };
  set_platform_services(ps);
  EXPECT_EQ(settings.save_game(0, 0), 0);
  EXPECT_FALSE(settings.load_game(0, 0));
  // A missing device gives -1 from check_to_save and check_disk_space but -2 from get_storage_info
  // and update_storage_id_selection. For a device that is present but unusable the numbers are the
  // other way round, so a caller cannot treat the codes alike.
  EXPECT_EQ(settings.check_to_save(0, 0), -1);
  EXPECT_EQ(settings.check_disk_space(), -1);
  EXPECT_EQ(settings.get_storage_info(0), -2);
  EXPECT_EQ(settings.update_storage_id_selection(0), -2);
  EXPECT_EQ(settings.load_most_recent(), -1);
  EXPECT_FALSE(settings.does_saved_game_exist());
  EXPECT_EQ(settings.save_file_checksum(0), 0u);
  EXPECT_FALSE(dir.exists(save_path()));
}

// A save folder that cannot be read or written: the queries say "unavailable", nothing is read or
// written, and a refresh that finds the folder usable again brings the device back.
TEST_F(SaveFile, a_save_folder_that_cannot_be_used_is_an_unavailable_device) {
  struct row {
    const char* name;
    void (*spoil)(const testing_support::temp_folder& root);
  } const rows[] = {
      {"a file where the folder belongs", [](const testing_support::temp_folder& root) {
         root.write("SavedGames0", "not a folder");
       }},
      {"a root in which no folder can be made", [](const testing_support::temp_folder& root) {
         // The root itself becomes a plain file, so no folder can be created below it.
         root.write("plain", "a file");
         set_root_folder(pooled_string((root.engine() + "plain\\").c_str()));
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    testing_support::temp_folder root;
    set_root_folder(pooled_string(root.engine().c_str()));
    r.spoil(root);
    forget_host_folders();
    table.refresh(-2);
    game_settings s;
    EXPECT_EQ(s.get_storage_info(0), -1);
    EXPECT_EQ(s.check_to_save(0, 0), -2);
    EXPECT_EQ(s.check_disk_space(), -2);
    EXPECT_EQ(s.update_storage_id_selection(0), -1);
    EXPECT_EQ(s.save_game(0, 0), 0);
    EXPECT_FALSE(s.load_game(0, 0));
    EXPECT_FALSE(s.does_saved_game_exist());
    EXPECT_EQ(s.get_saved_games(0), 0);
    EXPECT_EQ(s.save_file_checksum(0), 0u);
    EXPECT_EQ(s.load_most_recent(), -1);
    EXPECT_EQ(s.last_save_slot, -1);
  }
  // Back to a usable root: the next refresh finds the device again.
  set_root_folder(pooled_string(dir.engine().c_str()));
  forget_host_folders();
  table.refresh(-2);
  EXPECT_EQ(settings.get_storage_info(0), 0);
  EXPECT_EQ(settings.save_game(0, 0), 1);
  EXPECT_EQ(settings.check_to_save(0, 0), 0);
}

TEST_F(SaveFile, a_slot_copy_carries_named_fields_and_the_reserved_words_only) {
  save_slot a, b;
  uint8_t raw[592];
  // 13 is odd, so the pattern repeats after 256 bytes and not sooner, and a byte taken from a
  // nearby offset shows up. The fill value 0xEE occurs in it at 97 and 353, neither of them a
  // skipped byte.
  for (uint32_t i = 0; i < 592; ++i) raw[i] = static_cast<uint8_t>(i * 13 + 1);
  a.copy_from_bytes(raw);
  uint8_t back[592];
  std::memset(back, 0xEE, sizeof back);
  a.copy_to_bytes(back);
  for (uint32_t i = 0; i < 592; ++i) {
    // The skipped bytes belong to no copied field, such as 163, right after BASIC_TRAINING_DONE at
    // 162. copy_to_bytes leaves them alone, so the buffer needs a fixed value beforehand if the
    // file's byte sum is to be repeatable.
    const bool skipped = i == 6 || i == 7 || i == 163 || i == 499 || i == 506 || i == 507 || i == 537 || i == 543 ||
                         (i >= 556 && i < 560);
    EXPECT_EQ(back[i], skipped ? 0xEE : raw[i]) << i;
  }
  b.copy_from(a);
  EXPECT_EQ(b.i32(28), a.i32(28));
  EXPECT_EQ(b.u8(6), 0);
}

}  // namespace
}  // namespace zv
