/*
 * Asks the save device table about the saved-game folder of one port and checks the answers
 * against a folder held in memory. The folder stands behind replaced platform services that count
 * opens, frees and disk calls, so a cached answer shows as a counter that did not move. Each test
 * first lets refresh() look the folder up, then asks either through run_operation(), which goes to
 * the folder, or through ask(), which tries the cache first. The enable byte decides whether the
 * cache and an earlier refresh count.
 */
#include "world/game/save_device_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/files/os_file.h"
#include "hwl/platform/testing/platform_double.h"

namespace zv {
namespace {

// The saved-game folders of one port in memory, counting every question that reaches them.
class counting_folders {
public:
  // Starts from a copy of the current services, so entries not replaced here keep working. The
  // lambdas capture nothing and find the object through current(), which is why that is set first
  // and why one object at a time can serve them.
  counting_folders() {
    current() = this;
    platform_services t = get_platform_services();
    // Counts failed lookups too, so a test can see that the table asked even when it got null. The
    // caller owns the returned string and gives it back through free_save_folder, which deletes
    // it.
    t.open_save_folder = [](int port) -> pooled_string* {
      ++current()->opens;
      return current()->device && port == 0 ? new pooled_string("ROOT\\SavedGames0\\") : nullptr;
    };
    // Not counted as a disk call, so a test can expect zero disk calls for a folder that was found
    // but refused.
    t.save_folder_usable = [](const pooled_string&) { return current()->usable; };
    t.free_save_folder = [](pooled_string* f) {
      ++current()->frees;
      delete f;
    };
    // A save folder not made yet answers -1, while the root answers 2000. The two sizes differ so
    // that the result tells which folder was measured.
    t.save_folder_free_clusters = [](const pooled_string& f) {
      ++current()->disk_calls;
      if (f == "ROOT\\SavedGames0\\") return current()->folder_made ? 1000 : -1;
      return f == "ROOT\\" ? 2000 : -1;
    };
    t.save_folder_cluster_size = [](const pooled_string&) { return 4096; };
    t.save_folder_file_exists = [](const pooled_string&, const char* name) {
      ++current()->disk_calls;
      return current()->files.count(name) != 0;
    };
    // The capacity is recorded before the file is looked up, so it shows the limit the table
    // passed. The copy stops at the smaller of file size and capacity: a file of 10000 bytes with
    // capacity 4792 gives 4792. A missing file gives 0 and leaves the buffer alone.
    t.save_folder_read_file = [](const pooled_string&, const char* name, void* buffer, uint32_t capacity) -> uint32_t {
      ++current()->disk_calls;
      current()->last_capacity = capacity;
      auto it = current()->files.find(name);
      if (it == current()->files.end()) return 0;
      const uint32_t n = static_cast<uint32_t>(it->second.size()) < capacity ? static_cast<uint32_t>(it->second.size())
                                                                             : capacity;
      std::memcpy(buffer, it->second.data(), n);
      return n;
    };
    set_platform_services(t);
  }
  static counting_folders*& current() {
    static counting_folders* c = nullptr;
    return c;
  }

  bool device = true;
  bool usable = true;
  bool folder_made = true;
  std::map<std::string, std::string> files;
  int opens = 0, frees = 0, disk_calls = 0;
  uint32_t last_capacity = 0;
};

class SaveDeviceTable : public ::testing::Test {
protected:
  SaveDeviceTable() { set_root_folder(pooled_string("ROOT\\")); }
  ~SaveDeviceTable() override { set_root_folder(pooled_string()); }
  // The settings code's way of asking: the cached answer when it counts, else the operation.
  int32_t ask(int type, const char* name = "", uint32_t count = 0) {
    // A cached answer counts only for the same type, name and count; on a miss the operation runs,
    // and its answer is what a later equal question may find.
    if (table.check_result(0, type, name, count)) return table.result(type).result;
    return table.run_operation(0, type, name, count);
  }

  // The order matters: the double is in place before the folders copy and replace its services,
  // and the table is destroyed first, while the object behind the hooks still exists.
  testing_support::platform_double platform;
  counting_folders folders;
  save_device_table table;
};

TEST_F(SaveDeviceTable, answers_each_operation_from_the_folder) {
  folders.files["zelvn.sav"] = std::string(4792, 'z');
  table.refresh(0);
  ASSERT_TRUE(table.has_device());
  EXPECT_EQ(table.run_operation(0, save_device_table::free_space, "", 0), 1000 * 4096);
  // The needed space comes back as the plain byte count, not rounded up to whole clusters, which
  // would make 8192.
  EXPECT_EQ(table.run_operation(0, save_device_table::space_needed, "", 4792), 4792);
  EXPECT_EQ(table.run_operation(0, save_device_table::read_file, "zelvn.sav", 4792), 4792);
  EXPECT_EQ(table.result(save_device_table::read_file).byte_count, 4792u);
  // Index 4791 is the last of the 4792 bytes, so this proves the whole file arrived.
  EXPECT_EQ(table.load_buffer[4791], 'z');
  EXPECT_EQ(table.run_operation(0, save_device_table::file_exists, "zelvn.sav", 0), 1);
  EXPECT_EQ(table.run_operation(0, save_device_table::file_exists, "other.sav", 0), 0);
  EXPECT_EQ(table.run_operation(1, save_device_table::file_exists, "zelvn.sav", 0), 0);  // no port 1
}

TEST_F(SaveDeviceTable, before_the_first_save_the_free_space_is_that_where_the_folder_will_be) {
  folders.folder_made = false;
  table.refresh(0);
  // The save folder reports -1, so the table measures the root instead: 2000 clusters of 4096
  // bytes, not 1000.
  EXPECT_EQ(table.run_operation(0, save_device_table::free_space, "", 0), 2000 * 4096);
}

TEST_F(SaveDeviceTable, reads_never_pass_the_load_buffer) {
  folders.files["big.sav"] = std::string(10000, 'b');
  table.refresh(0);
  // Two limits apply, the size of the load buffer and the count asked for, and the smaller wins.
  // The hook copies as much as its capacity allows, so the table must cap that value before the
  // call or the copy would run past the buffer.
  EXPECT_EQ(table.run_operation(0, save_device_table::read_file, "big.sav", 10000), 4792);
  EXPECT_EQ(folders.last_capacity, save_device_table::load_buffer_size);
  EXPECT_EQ(table.run_operation(0, save_device_table::read_file, "big.sav", 100), 100);
}

TEST_F(SaveDeviceTable, without_a_device_every_answer_is_nothing) {
  folders.device = false;
  folders.files["zelvn.sav"] = "x";
  table.refresh(0);
  EXPECT_FALSE(table.has_device());
  EXPECT_EQ(table.run_operation(0, save_device_table::free_space, "", 0), 0);
  EXPECT_EQ(table.run_operation(0, save_device_table::read_file, "zelvn.sav", 4792), 0);
  EXPECT_EQ(table.run_operation(0, save_device_table::file_exists, "zelvn.sav", 0), 0);
  // The file is in the map, so the zeros above come from the table itself, which never reached the
  // folder.
  EXPECT_EQ(folders.disk_calls, 0);
}

TEST_F(SaveDeviceTable, a_folder_that_cannot_be_used_is_an_unavailable_device_until_a_refresh_finds_it_usable) {
  folders.files["zelvn.sav"] = std::string(4792, 'u');
  folders.usable = false;
  table.refresh(0);
  EXPECT_FALSE(table.has_device());
  // The lookup returned a folder, but the usable check refused it; this flag tells that case apart
  // while has_device() is false.
  EXPECT_TRUE(table.device_unavailable());
  EXPECT_EQ(table.run_operation(0, save_device_table::free_space, "", 0), 0);
  EXPECT_EQ(table.run_operation(0, save_device_table::read_file, "zelvn.sav", 4792), 0);
  EXPECT_EQ(table.run_operation(0, save_device_table::file_exists, "zelvn.sav", 0), 0);
  EXPECT_EQ(folders.disk_calls, 0);
  folders.usable = true;
  table.refresh(0);  // the same folder, asked again
  EXPECT_TRUE(table.has_device());
  EXPECT_FALSE(table.device_unavailable());
  EXPECT_EQ(table.run_operation(0, save_device_table::file_exists, "zelvn.sav", 0), 1);
  table.release();
  EXPECT_FALSE(table.device_unavailable());
}

TEST_F(SaveDeviceTable, with_the_enable_byte_set_a_second_question_is_answered_from_the_cache) {
  folders.files["zelvn.sav"] = std::string(4792, 's');
  table.enable = 1;
  table.refresh(0);
  EXPECT_EQ(ask(save_device_table::read_file, "zelvn.sav", 4792), 4792);
  EXPECT_EQ(ask(save_device_table::file_exists, "zelvn.sav"), 1);
  EXPECT_EQ(ask(save_device_table::free_space), 1000 * 4096);
  // One question of each type has been asked by now, and all three answers stay cached side by
  // side. Repeating them must leave this number unchanged.
  const int touched = folders.disk_calls;
  EXPECT_EQ(ask(save_device_table::read_file, "zelvn.sav", 4792), 4792);
  EXPECT_EQ(ask(save_device_table::file_exists, "zelvn.sav"), 1);
  EXPECT_EQ(ask(save_device_table::free_space), 1000 * 4096);
  EXPECT_EQ(folders.disk_calls, touched);
  // Other arguments are another question.
  EXPECT_EQ(ask(save_device_table::read_file, "zelvn.sav", 100), 100);
  // Only the count changed, from 4792 to 100, and that alone makes the cached read unfit.
  EXPECT_EQ(folders.disk_calls, touched + 1);
  // After the save file was written the next questions go to the folder again.
  table.invalidate(0);
  EXPECT_EQ(ask(save_device_table::free_space), 1000 * 4096);
  EXPECT_EQ(ask(save_device_table::file_exists, "zelvn.sav"), 1);
  // One call for the shorter read and one each for the two questions after invalidate() make
  // three.
  EXPECT_EQ(folders.disk_calls, touched + 3);
}

TEST_F(SaveDeviceTable, with_the_enable_byte_clear_every_question_goes_to_the_folder) {
  table.refresh(0);
  ask(save_device_table::file_exists, "zelvn.sav");
  ask(save_device_table::file_exists, "zelvn.sav");
  EXPECT_EQ(folders.disk_calls, 2);
  // The same question was just answered, yet with enable clear no stored answer counts.
  EXPECT_FALSE(table.check_result(0, save_device_table::file_exists, "zelvn.sav", 0));
}

TEST_F(SaveDeviceTable, refreshes_look_the_folder_up_again_until_one_counts) {
  // Enable clear: every refresh looks again; the same folder is not taken twice.
  table.refresh(-1);
  table.refresh(-1);
  EXPECT_EQ(folders.opens, 2);
  EXPECT_EQ(table.port.refresh_counter, 0);
  // The second lookup returned a new string for a folder already held, so the table must free the
  // newcomer or it would leak.
  EXPECT_EQ(folders.frees, 1);  // the second, same folder
  // Enable set: one look until the port is invalidated, reset with -2, or reset by a level request.
  table.enable = 1;
  table.refresh(0);
  table.refresh(0);
  EXPECT_EQ(folders.opens, 3);
  // Refreshing with -2 drops the earlier look and makes a new one in the same call, so opens goes
  // from 3 to 4.
  table.refresh(-2);
  EXPECT_EQ(folders.opens, 4);
  table.reset_port();
  EXPECT_EQ(table.enable, 0);
  EXPECT_EQ(table.port.refresh_counter, 0);
  // A port that lost its device gives the folder back.
  folders.device = false;
  table.refresh(0);
  EXPECT_FALSE(table.has_device());
  table.refresh(5);  // no such port
  // The lookup that found no device was the fifth; port 5 is turned away before the hook is
  // reached.
  EXPECT_EQ(folders.opens, 5);
}

TEST_F(SaveDeviceTable, release_gives_the_folder_back_and_forgets_the_cache) {
  table.enable = 1;
  table.refresh(0);
  // Puts an answer in the cache, so that the failed check after release() has something to have
  // forgotten.
  ask(save_device_table::file_exists, "zelvn.sav");
  table.release();
  EXPECT_FALSE(table.has_device());
  EXPECT_EQ(folders.frees, 1);
  EXPECT_FALSE(table.check_result(0, save_device_table::file_exists, "zelvn.sav", 0));
  table.release();  // nothing to give back
  EXPECT_EQ(folders.frees, 1);
}

}  // namespace
}  // namespace zv
