/*
 * Checks that a save is either the complete old one or the complete new one, whatever interrupts
 * the write. The fixture points the root at a temporary folder and opens the folder of port 0,
 * through which the helpers write and read images. An image can be checked from its own bytes, so
 * a torn or mixed file is noticed. Where a test changes the save folder by other means or from a
 * child process, it calls forget_host_folders before it looks through the store again.
 */
#include "hwl/platform/saved_game_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "core/testing/temp_folder.h"

namespace zv {
namespace {

using testing_support::temp_folder;

constexpr uint32_t save_size = 4792;

// A save image whose every byte follows from its first word, so a torn file shows.
std::vector<uint8_t> image(uint32_t serial) {
  std::vector<uint8_t> b(save_size);
  // The first four bytes hold the serial, lowest byte first. The rest are the low byte of serial *
  // 7 + i, so serial 1 has 11 at index 4.
  for (uint32_t i = 0; i < save_size; ++i) b[i] = static_cast<uint8_t>(i < 4 ? serial >> (8 * i) : serial * 7 + i);
  return b;
}
// Accepts the image of whatever serial the data itself names. The kill test needs this, as it
// cannot know which save was the last to finish.
bool whole_image(const std::vector<uint8_t>& b) {
  if (b.size() != save_size) return false;
  // The top byte is made unsigned before the shift, since 128 or more shifted by 24 would not fit
  // an int.
  const uint32_t serial = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return b == image(serial);
}

class SavedGameStore : public ::testing::Test {
protected:
  void SetUp() override {
    // The root must be set before the folder is opened, because the folder's path is built from
    // it.
    set_root_folder(pooled_string(dir.engine().c_str()));
    forget_host_folders();
    folder.reset(saved_game_store::open_folder(0));
  }
  // Takes the root away from the temporary folder, which goes with the fixture.
  void TearDown() override { set_root_folder(pooled_string()); }
  std::vector<uint8_t> read_back(const char* name = "zelvn.sav") const {
    // The 16 spare bytes let a file that is too long show up as a wrong size. A failed read
    // returns 0 and so gives an empty vector.
    std::vector<uint8_t> b(save_size + 16);
    b.resize(save_folder_read_file(*folder, name, b.data(), static_cast<uint32_t>(b.size())));
    return b;
  }
  bool write(const std::vector<uint8_t>& b, const char* name = "zelvn.sav") const {
    return save_folder_write_file(*folder, name, b.data(), static_cast<uint32_t>(b.size()));
  }

  temp_folder dir;
  // A folder from open_folder has to go back through free_folder, so the pointer carries its own
  // deleter.
  struct folder_deleter {
    void operator()(pooled_string* f) const { saved_game_store::free_folder(f); }
  };
  std::unique_ptr<pooled_string, folder_deleter> folder;
};

// Only ports 0 and 1 have a folder; 2 and -1 give null. Freeing that null is allowed, which the
// loop relies on for the last two rows.
TEST_F(SavedGameStore, each_port_has_its_folder_under_the_root) {
  struct row {
    int port;
    const char* folder;
  } const rows[] = {{0, "SavedGames0\\"}, {1, "SavedGames1\\"}, {2, nullptr}, {-1, nullptr}};
  for (const row& r : rows) {
    pooled_string* f = saved_game_store::open_folder(r.port);
    if (r.folder == nullptr) {
      EXPECT_EQ(f, nullptr) << r.port;
    } else {
      ASSERT_NE(f, nullptr) << r.port;
      EXPECT_EQ(std::string(f->c_str()), dir.engine() + r.folder);
    }
    saved_game_store::free_folder(f);
  }
  saved_game_store::free_folder(nullptr);
  EXPECT_FALSE(dir.exists("SavedGames0"));  // made by the first write, not here
}

// A folder that does not exist yet is usable if its parent does. Under a missing root it is not,
// so no more than the last level would be made.
TEST_F(SavedGameStore, a_folder_is_usable_when_it_can_be_read_and_written_or_made) {
  struct row {
    const char* name;
    const char* root;  // below the test folder, "" for the folder itself
    void (*prepare)(const temp_folder& dir);
    bool usable;
  } const rows[] = {
      {"not made yet", "", [](const temp_folder&) {}, true},
      {"made", "", [](const temp_folder& d) { d.make_folder("SavedGames0"); }, true},
      {"a file in its place", "", [](const temp_folder& d) { d.write("SavedGames0", "x"); }, false},
      {"a root that is a file", "plain\\", [](const temp_folder& d) { d.write("plain", "x"); }, false},
      {"a root that does not exist", "gone\\", [](const temp_folder&) {}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    temp_folder here;
    r.prepare(here);
    set_root_folder(pooled_string((here.engine() + r.root).c_str()));
    forget_host_folders();
    pooled_string* f = saved_game_store::open_folder(0);
    EXPECT_EQ(save_folder_usable(*f), r.usable);
    saved_game_store::free_folder(f);
  }
}

// The flag follows the object's lifetime: set by the constructor, cleared by the destructor.
TEST_F(SavedGameStore, the_store_knows_it_exists) {
  EXPECT_FALSE(saved_game_store::exists());
  {
    saved_game_store store;
    EXPECT_TRUE(saved_game_store::exists());
  }
  EXPECT_FALSE(saved_game_store::exists());
}

TEST_F(SavedGameStore, the_first_write_makes_the_folder) {
  // Before the folder exists, -1 marks the free space as unknown, which keeps it apart from a full
  // disk.
  EXPECT_EQ(save_folder_free_clusters(*folder), -1);
  EXPECT_FALSE(save_folder_file_exists(*folder, "zelvn.sav"));
  EXPECT_EQ(save_folder_read_file(*folder, "zelvn.sav", nullptr, 0), 0u);
  ASSERT_TRUE(write(image(1)));
  EXPECT_TRUE(dir.exists("SavedGames0/zelvn.sav"));
  EXPECT_TRUE(save_folder_file_exists(*folder, "zelvn.sav"));
  EXPECT_GT(save_folder_free_clusters(*folder), 0);
  EXPECT_GE(save_folder_cluster_size(*folder), 512);
  EXPECT_EQ(read_back(), image(1));
  EXPECT_FALSE(dir.exists("SavedGames0/zelvn.sav.bak"));  // nothing was replaced
}

// A size of 0 does not tell an empty save from a missing one: empty.sav and none.sav give the same
// answer, with or without a buffer.
TEST_F(SavedGameStore, a_read_fills_at_most_the_buffer_with_the_first_bytes) {
  ASSERT_TRUE(write(image(5)));
  ASSERT_TRUE(write({}, "empty.sav"));
  std::vector<uint8_t> large = image(6);  // a save with more behind it
  large.resize(100000, 0xAB);
  const std::vector<uint8_t> five = image(5);
  ASSERT_TRUE(write(large, "large.sav"));
  struct row {
    const char* name;
    uint32_t capacity;  // 0: no buffer, a size query
    uint32_t result;
    std::vector<uint8_t> read;  // what the buffer then starts with
  } const rows[] = {
      {"zelvn.sav", 100, 100, std::vector<uint8_t>(five.begin(), five.begin() + 100)},
      {"large.sav", save_size, save_size, image(6)},
      {"zelvn.sav", save_size, save_size, five},
      {"zelvn.sav", 0, save_size, {}},
      {"large.sav", 0, 100000, {}},
      {"empty.sav", 100, 0, {}},
      {"empty.sav", 0, 0, {}},
      {"none.sav", 100, 0, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " into " + std::to_string(r.capacity));
    std::vector<uint8_t> buffer(r.capacity, 0);
    EXPECT_EQ(save_folder_read_file(*folder, r.name, r.capacity != 0 ? buffer.data() : nullptr, r.capacity), r.result);
    // Cuts the buffer to the part the row describes; rows with no expected bytes check the result
    // alone.
    buffer.resize(r.read.size());
    EXPECT_EQ(buffer, r.read);
  }
}

TEST_F(SavedGameStore, a_link_that_leaves_the_save_folder_is_refused) {
  temp_folder outside;
  outside.write("secret.sav", std::string(save_size, 'x'));
  ASSERT_TRUE(write(image(1)));  // makes the folder
  ASSERT_TRUE(write(image(2), "inside.sav"));
  const std::string saves = dir.path() + "/SavedGames0/";
  ASSERT_EQ(symlink((outside.path() + "/secret.sav").c_str(), (saves + "away.sav").c_str()), 0);
  // The target does not exist. A write that followed this link would create new.sav outside the
  // save folder, which is checked below.
  ASSERT_EQ(symlink((outside.path() + "/new.sav").c_str(), (saves + "dangling.sav").c_str()), 0);
  ASSERT_EQ(symlink("inside.sav", (saves + "near.sav").c_str()), 0);
  forget_host_folders();
  // For a reader, a link that leads out looks like a missing file: it does not exist, has size 0
  // and yields no bytes.
  EXPECT_FALSE(save_folder_file_exists(*folder, "away.sav"));
  EXPECT_EQ(save_folder_read_file(*folder, "away.sav", nullptr, 0), 0u);
  EXPECT_TRUE(read_back("away.sav").empty());
  EXPECT_FALSE(write(image(3), "away.sav"));
  EXPECT_FALSE(write(image(3), "dangling.sav"));
  EXPECT_EQ(outside.read("secret.sav"), std::string(save_size, 'x'));
  EXPECT_FALSE(outside.exists("new.sav"));
  // A link that stays in the folder is an ordinary name.
  EXPECT_TRUE(save_folder_file_exists(*folder, "near.sav"));
  EXPECT_EQ(read_back("near.sav"), image(2));
}

TEST_F(SavedGameStore, a_temporary_file_left_by_a_kill_is_removed_by_the_next_save_and_never_read) {
  ASSERT_TRUE(write(image(1)));
  temp_folder outside;
  const std::string saves = dir.path() + "/SavedGames0/";
  struct row {
    const char* name;
    void (*leave)(const std::string& temp, const std::string& elsewhere);
  } const rows[] = {
      {"a half-written file", [](const std::string& t, const std::string&) {
         std::FILE* f = std::fopen(t.c_str(), "wb");
         std::fputs("half", f);
         std::fclose(f);
       }},
      {"a link", [](const std::string& t, const std::string& e) { ASSERT_EQ(symlink(e.c_str(), t.c_str()), 0); }},
  };
  // The serial of the next write. The first row must find image 1 and leave image 2, the second
  // must find 2 and leave 3.
  uint32_t serial = 2;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    r.leave(saves + "zelvn.sav.tmp", outside.path() + "/target");
    forget_host_folders();
    EXPECT_EQ(read_back(), image(serial - 1));  // the save, not the temporary file
    EXPECT_TRUE(write(image(serial)));
    EXPECT_FALSE(dir.exists("SavedGames0/zelvn.sav.tmp"));
    // In the link row, opening the temporary name without removing it first would have written the
    // save through the link to this target.
    EXPECT_FALSE(outside.exists("target"));
    EXPECT_EQ(read_back(), image(serial));
    ++serial;
  }
}

// A folder that bears the save's name counts as absent for reading, and a write must fail instead
// of replacing it.
TEST_F(SavedGameStore, a_folder_is_not_a_save_file) {
  dir.make_folder("SavedGames0/zelvn.sav");
  forget_host_folders();
  EXPECT_FALSE(save_folder_file_exists(*folder, "zelvn.sav"));
  EXPECT_EQ(save_folder_read_file(*folder, "zelvn.sav", nullptr, 0), 0u);
  EXPECT_FALSE(write(image(1)));
}

TEST_F(SavedGameStore, a_replaced_save_is_kept_as_bak) {
  ASSERT_TRUE(write(image(1)));
  ASSERT_TRUE(write(image(2)));
  ASSERT_TRUE(write(image(3)));
  EXPECT_EQ(read_back(), image(3));
  // The backup goes back one step only: the third write puts image 2 there, and image 1 is gone.
  EXPECT_EQ(read_back("zelvn.sav.bak"), image(2));
  EXPECT_FALSE(dir.exists("SavedGames0/zelvn.sav.tmp"));
  EXPECT_FALSE(dir.exists("SavedGames0/zelvn.sav.bak.tmp"));
}

TEST_F(SavedGameStore, a_failed_write_leaves_the_old_save) {
  ASSERT_TRUE(write(image(1)));
  // The writer may not grow a file past 1000 bytes, so the new save cannot be written whole.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Passing the limit raises a signal that ends the process by default. With it ignored, the
    // write call returns an error instead, and the store's handling of a failed write gets to run.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Leaves without running destructors, so the child does not remove the temporary folder the
    // parent still needs. The code is 0 when the write failed, as it should here.
    _exit(write(image(2)) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
  forget_host_folders();
  EXPECT_EQ(read_back(), image(1));
  EXPECT_FALSE(dir.exists("SavedGames0/zelvn.sav.tmp"));
}

// A writer killed at any moment of its save loop never leaves an unreadable save or backup.
TEST_F(SavedGameStore, a_kill_during_saves_never_leaves_a_broken_save) {
  ASSERT_TRUE(write(image(0)));
  // The fixed seed repeats the same delays in each run, though where in a save the kill lands
  // still depends on scheduling.
  std::mt19937 random(27);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  uint32_t serial = 1;
  for (int round = 0; round < 100; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop below has no end, so the child asks to be killed if the test process dies before
      // it can do that itself.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (uint32_t n = serial;; ++n) write(image(n));
    }
    usleep(static_cast<useconds_t>(delay_us(random)));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing is still writing when the files are read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    forget_host_folders();
    const std::vector<uint8_t> save = read_back();
    ASSERT_TRUE(whole_image(save)) << "round " << round << ": " << save.size() << " bytes";
    // The backup may be missing, since an early kill can come before any save was replaced. If it
    // exists, it must be whole.
    if (dir.exists("SavedGames0/zelvn.sav.bak")) {
      ASSERT_TRUE(whole_image(read_back("zelvn.sav.bak"))) << "round " << round;
    }
    // Keeps the serials of successive rounds far apart: the first child starts at 1, the second at
    // 100001.
    serial += 100000;
  }
}

}  // namespace
}  // namespace zv
