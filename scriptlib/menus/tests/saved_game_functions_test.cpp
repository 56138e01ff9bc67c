// The saved-game and storage functions over the real settings and saved-game folders: the last
// save record, the result codes, the slots, the fixed answers for removable units and the answers
// without a settings store.
#include <gtest/gtest.h>

#include <string>

#include "scriptlib/menus/tests/menu_world.h"

namespace zv {
namespace {

using SavedGameFunctions = testing_support::MenuWorld;

// The save goes to device 0, the load back names the same device and slot, and device 1 stands for
// a device that is not there, which answers 0 both to the load and to the storage id.
TEST_F(SavedGameFunctions, a_save_goes_to_the_devices_folder_and_loads_back_by_slot) {
  // The two level numbers differ so that the test can tell which of them is saved: get_game_level
  // answers the 6 of last_loaded_level, not the 4 set here.
  settings->current.set_level_index(4);
  get_settings_host().last_loaded_level() = 6;
  // The slot argument is cut to a whole number, so 2.7 saves to slot 2, which get_last_save_slot
  // and the later calls use.
  EXPECT_EQ(num("save_game(num,num)", {word(0), word(2.7f)}), 1.0f);
  EXPECT_EQ(save_file().size(), 4792u);
  EXPECT_EQ(num("get_last_save_device()"), 0.0f);
  EXPECT_EQ(num("get_last_save_slot()"), 2.0f);
  EXPECT_EQ(num("get_game_level(num)", {word(2)}), 6.0f);
  EXPECT_EQ(num("get_saved_games(num)", {word(0)}), 1.0f);
  EXPECT_EQ(num("does_saved_game_exist()"), 1.0f);
  // The answer 0 means that this target is the one last saved to; a different target answers 1, as
  // the next test shows.
  EXPECT_EQ(num("check_to_save(num,num)", {word(0), word(2)}), 0.0f);
  EXPECT_EQ(num("save_game_to_last()"), 0.0f);
  // Changes the level after the save, so that the 6 read below can only come from the load and not
  // from the assignment at the top.
  get_settings_host().last_loaded_level() = 1;
  EXPECT_EQ(num("load_game(num,num)", {word(0), word(2)}), 1.0f);
  EXPECT_EQ(get_settings_host().last_loaded_level(), 6);
  EXPECT_EQ(num("load_game(num,num)", {word(1), word(2)}), 0.0f);
  EXPECT_EQ(num("get_storage_id(num)", {word(0)}), static_cast<float>(settings->save_file_checksum(0)));
  EXPECT_EQ(num("get_storage_id(num)", {word(1)}), 0.0f);
}

TEST_F(SavedGameFunctions, an_invalidated_record_saves_nothing_to_last_and_every_target_is_another) {
  ASSERT_EQ(num("save_game(num,num)", {word(0), word(5)}), 1.0f);
  // The whole file is kept as bytes, so the comparison below also notices a rewrite that leaves
  // the size alone.
  const std::string before = save_file();
  call("invalidate_save_record()");
  EXPECT_EQ(num("get_last_save_device()"), -1.0f);
  EXPECT_EQ(num("get_last_save_slot()"), -1.0f);
  EXPECT_EQ(num("save_game_to_last()"), -1.0f);
  EXPECT_EQ(save_file(), before);
  // Slot 5 is in the loop too: it was saved to a moment ago, but once the record is invalid it
  // counts as another target like the rest.
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(num("check_to_save(num,num)", {word(0), word(slot)}), 1.0f) << slot;
  EXPECT_EQ(num("check_to_save(num,num)", {word(1), word(0)}), -1.0f);
}

// The image holds slots 0 to 7. Slot 7 is filled first, so the file exists and the -1 answers come
// from the slot asked for and not from a missing file.
TEST_F(SavedGameFunctions, slots_outside_the_image_answer_an_empty_slot) {
  ASSERT_EQ(num("save_game(num,num)", {word(0), word(7)}), 1.0f);
  // Slot 0 is inside the range but was not saved to, so it must answer the same -1 as the slots
  // outside. The values of 1e9 still fit a 32-bit integer, so converting them does not bring them
  // into range.
  for (float slot : {-1.0f, 8.0f, 1e9f, -1e9f, 0.0f}) {
    EXPECT_EQ(num("get_game_level(num)", {word(slot)}), -1.0f) << slot;
  }
  EXPECT_EQ(num("save_game(num,num)", {word(0), word(8)}), 0.0f);
}

TEST_F(SavedGameFunctions, removable_units_have_fixed_answers) {
  struct fixed {
    const char* signature;
    float answer;
  } rows[] = {
      {"format_storage_unit(num)", 0.0f},
      {"is_storage_mountable(num)", 1.0f},
      {"is_storage_harddrive(num)", 0.0f},
  };
  // Device 0 is the one that exists; 1, -1 and 8 do not, and the answers must be the same for all
  // four.
  for (float device : {0.0f, 1.0f, -1.0f, 8.0f}) {
    for (const fixed& r : rows) EXPECT_EQ(num(r.signature, {word(device)}), r.answer) << r.signature << " " << device;
    EXPECT_EQ(str("get_storage_name(num)", {word(device)}), "") << device;
    // Neither of these two calls has an answer to compare; the test asks that they can be called
    // for each device number.
    call("start_dashboard_memory(num)", {word(device)});
    call("do_memory_card_check(num,num)", {word(device), word(0)});
  }
  EXPECT_EQ(num("get_num_storage_devices()"), 1.0f);
  EXPECT_EQ(num("get_storage_info(num)", {word(0)}), 0.0f);
  EXPECT_EQ(num("get_storage_info(num)", {word(1)}), -2.0f);
}

TEST_F(SavedGameFunctions, the_settings_and_hero_status_calls_keep_the_save_file_as_it_is) {
  ASSERT_EQ(num("save_game(num,num)", {word(0), word(1)}), 1.0f);
  const std::string before = save_file();
  for (const char* sig : {"save_original_settings()", "restore_original_settings()", "save_hero_status()",
                          "restore_hero_status()", "reset_hero_status()"}) {
    call(sig);
  }
  EXPECT_EQ(save_file(), before);
  // The number is cut, not rounded: 3.9 is stored as 3.
  call("set_disk_space_check(num)", {word(3.9f)});
  EXPECT_EQ(num("get_disk_space_check()"), 3.0f);
  EXPECT_EQ(settings->disk_space_check, 3);
}

TEST_F(SavedGameFunctions, without_settings_every_answer_is_the_absent_one) {
  // Drops the settings object before the first script call, so each row below runs without a
  // store. The folder of the world stays and can still be looked at in the end.
  settings.reset();
  struct absent {
    const char* signature;
    std::vector<uint32_t> args;
    float answer;
  } rows[] = {
      {"save_game(num,num)", {word(0), word(0)}, 0.0f},
      {"save_game_to_last()", {}, -1.0f},
      {"check_to_save(num,num)", {word(0), word(0)}, -1.0f},
      {"load_game(num,num)", {word(0), word(0)}, 0.0f},
      {"get_game_level(num)", {word(0)}, -1.0f},
      {"get_last_save_device()", {}, -1.0f},
      {"get_storage_info(num)", {word(0)}, -2.0f},
      {"update_storage_id_selection(num)", {word(0)}, -2.0f},
      {"get_saved_games(num)", {word(0)}, 0.0f},
      {"does_saved_game_exist()", {}, 0.0f},
  };
  for (const absent& r : rows) EXPECT_EQ(num(r.signature, r.args), r.answer) << r.signature;
  call("invalidate_save_record()");
  // The save_game row must not have left a file behind, besides answering 0.
  EXPECT_FALSE(lg.w.folder.exists("SavedGames0/zelvn.sav"));
}

}  // namespace
}  // namespace zv
