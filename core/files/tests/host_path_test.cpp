/*
 * Checks how engine paths, written with "\" and in arbitrary case, reach host files on a file
 * system where case matters. The fixture builds a small mixed-case tree, and the tests ask for its
 * files through host_path, host_root::open and os_file, which share cached folder listings.
 * Several tests set folder time stamps and count host_folder_reads to pin down when a cached
 * listing may be believed. Others cover refusals: links that lead out of the data folder, files
 * that are not regular, and path texts that leave it.
 */
#include "core/files/host_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "core/base/error_report.h"
#include "core/files/os_file.h"
#include "core/testing/temp_folder.h"

namespace zv {
namespace {

using testing_support::temp_folder;

// Each test gets its own tree, because the test framework builds a new fixture object per test.
// Twins holds two names that differ only in case, so the tree needs a case-sensitive file system.
class HostPath : public ::testing::Test {
protected:
  void SetUp() override {
    tree.write("Data/Textures/Wall.TGA", "wall");
    tree.write("Data/ents/Crate.Ent", "crate");
    tree.write("Game.ini", "ini");
    tree.write("Twins/a.txt", "lower");
    tree.write("Twins/A.TXT", "upper");
    forget_host_folders();
  }
  static std::string host(const char* engine_path) { return host_path(engine_path).c_str(); }
  // The engine path below the tree, "\"-separated.
  std::string engine(const std::string& rest) const { return tree.engine() + rest; }
  temp_folder tree;
};

TEST_F(HostPath, components_resolve_ignoring_case) {
  // For TWINS\A.txt neither twin matches exactly; A.TXT sorts before a.txt because 'A' is 0x41 and
  // 'a' is 0x61, so it is chosen. In DATA\MISSING\WALL.TGA the first component still becomes Data,
  // and the search ends at MISSING.
  struct row {
    const char* engine;
    const char* host;  // below the tree
  } const rows[] = {
      {"Data\\Textures\\Wall.TGA", "Data/Textures/Wall.TGA"},
      {"DATA\\TEXTURES\\WALL.TGA", "Data/Textures/Wall.TGA"},
      {"data\\textures\\wall.tga", "Data/Textures/Wall.TGA"},
      {"DATA\\ENTS\\CRATE.ENT", "Data/ents/Crate.Ent"},
      {"GAME.INI", "Game.ini"},
      {"Game.ini", "Game.ini"},
      {"DATA/textures\\WALL.tga", "Data/Textures/Wall.TGA"},
      // After the first component that matches nothing the rest stays as written.
      {"DATA\\MISSING\\WALL.TGA", "Data/MISSING/WALL.TGA"},
      {"DATA\\TEXTURES\\NEW.TGA", "Data/Textures/NEW.TGA"},
      // Exact names win; otherwise the first in byte order.
      {"TWINS\\a.txt", "Twins/a.txt"},
      {"TWINS\\A.TXT", "Twins/A.TXT"},
      {"TWINS\\A.txt", "Twins/A.TXT"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(host(engine(r.engine).c_str()), tree.path() + "/" + r.host) << r.engine;
  }
}

TEST_F(HostPath, same_file_through_os_file_in_any_case) {
  for (const char* name : {"GAME.INI", "Game.ini", "game.INI"}) {
    os_file f(pooled_string(engine(name).c_str()), os_open_read);
    ASSERT_TRUE(f.is_open()) << name;
    char buf[8] = {};
    EXPECT_EQ(f.read(buf, 8), 3);
    EXPECT_STREQ(buf, "ini");
  }
}

TEST_F(HostPath, files_the_engine_creates_are_found_in_any_case) {
  // The folder listing is cached by the lookups above; a create through os_file refreshes it.
  EXPECT_EQ(host(engine("DATA\\TEXTURES\\LOG.TXT").c_str()), tree.path() + "/Data/Textures/LOG.TXT");
  {
    // The new file's name is kept as written, Log.txt, while its folders resolve to Data/Textures.
    // Until now LOG.TXT matched nothing and came back in the spelling asked for.
    os_file out(pooled_string(engine("data\\textures\\Log.txt").c_str()), os_open_create);
    ASSERT_TRUE(out.is_open());
    EXPECT_EQ(out.write("x", 1), 1);
  }
  EXPECT_EQ(host(engine("DATA\\TEXTURES\\LOG.TXT").c_str()), tree.path() + "/Data/Textures/Log.txt");
}

TEST_F(HostPath, files_made_behind_the_engines_back_are_found) {
  // The second file usually lands in the same clock tick as the first, so the folder's time stamp
  // alone cannot tell that the cached listing is old.
  for (int i = 0; i < 20; ++i) {
    // Each round uses a name not asked for before. A stale listing would leave the last component
    // as written, giving Data/LATE5.TXT instead of Data/Late5.txt, and the comparison would fail.
    const std::string name = "Late" + std::to_string(i) + ".txt";
    tree.write("Data/" + name, "x");
    EXPECT_EQ(host(engine("DATA\\LATE" + std::to_string(i) + ".TXT").c_str()), tree.path() + "/Data/" + name);
  }
}

TEST_F(HostPath, relative_paths_stay_relative) {
  testing_support::working_folder here(tree.path());
  EXPECT_EQ(host("data\\TEXTURES\\wall.tga"), "Data/Textures/Wall.TGA");
  EXPECT_EQ(host("game.ini"), "Game.ini");
  EXPECT_EQ(host(""), "");
}

// What a descriptor from host_root::open reads, or "<none>".
std::string read_fd(int fd) {
  if (fd < 0) return "<none>";
  char buf[64];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

TEST_F(HostPath, a_root_opens_below_it_in_any_case_and_lists_each_folder_once) {
  // Stamps an hour old prove the listings current, so a miss needs no new listing either.
  const struct timespec past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  // Stamping comes after the fixture's writes, because making an entry in a folder sets its time
  // stamp to now. The listings are then dropped, so they are taken under the old stamps.
  for (const char* folder : {"/Data", "/Data/Textures", "/Data/ents"}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (tree.path() + folder).c_str(), past, 0), 0);
  }
  forget_host_folders();
  host_root root;
  root.set(engine("DATA\\").c_str());
  uint64_t after_first = 0;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(read_fd(root.open("TEXTURES\\WALL.TGA", O_RDONLY, "WALL.TGA")), "wall");
    EXPECT_EQ(read_fd(root.open("textures\\wall.tga", O_RDONLY, "wall.tga")), "wall");
    EXPECT_EQ(read_fd(root.open("Ents\\CRATE.ent", O_RDONLY, "CRATE.ent")), "crate");
    EXPECT_EQ(read_fd(root.open("ENTS\\MISSING.ENT", O_RDONLY, "MISSING.ENT")), "<none>");
    EXPECT_EQ(read_fd(root.open("TEXTURES", O_RDONLY, "TEXTURES")), "<none>");  // a folder
    // The first round may read listings; its total is the baseline that the two later rounds,
    // misses included, must not raise.
    if (round == 0) after_first = host_folder_reads();
  }
  EXPECT_EQ(host_folder_reads(), after_first);
}

TEST_F(HostPath, a_folder_stamped_in_the_future_is_not_listed_again_on_every_miss) {
  tree.write("Data/Future/a.txt", "a");
  const struct timespec ahead[2] = {{std::time(nullptr) + 86400, 0}, {std::time(nullptr) + 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tree.path() + "/Data/Future").c_str(), ahead, 0), 0);
  forget_host_folders();
  host_root root;
  root.set(engine("Data\\").c_str());
  EXPECT_EQ(read_fd(root.open("FUTURE\\A.TXT", O_RDONLY, "A.TXT")), "a");
  // Taken after a successful open has listed the folder, so the 20 misses that follow must be
  // answered from that listing.
  const uint64_t before = host_folder_reads();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(read_fd(root.open("FUTURE\\MISSING.TXT", O_RDONLY, "MISSING.TXT")), "<none>");
  EXPECT_EQ(host_folder_reads() - before, 0u);
  // A file made since gives the folder a new stamp, and is found.
  tree.write("Data/Future/Late.txt", "late");
  EXPECT_EQ(read_fd(root.open("FUTURE\\LATE.TXT", O_RDONLY, "LATE.TXT")), "late");
}

TEST_F(HostPath, a_look_believes_a_folder_stamp_once_and_the_next_look_sees_what_changed) {
  // With an hour-old stamp the first listing of Data counts as current, so the second miss shows
  // the effect of the look and not doubt about a fresh stamp.
  const struct timespec past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tree.path() + "/Data").c_str(), past, 0), 0);
  forget_host_folders();
  host_root root;
  root.set(engine("DATA\\").c_str());
  {
    // The look lasts as long as this object. While it lives, the stamp of Data is not checked
    // again after the first miss, so the folder made in between stays unseen; once the block ends,
    // the same request finds it.
    const host_folder_look look;
    EXPECT_EQ(read_fd(root.open("LATE\\A.TXT", O_RDONLY, "A.TXT")), "<none>");
    tree.write("Data/late/a.txt", "late");  // a new folder, in another case than asked for
    EXPECT_EQ(read_fd(root.open("LATE\\A.TXT", O_RDONLY, "A.TXT")), "<none>");
    // Asked in the case it was made in, it opens at once: only the search in other cases waits.
    EXPECT_EQ(read_fd(root.open("late\\a.txt", O_RDONLY, "a.txt")), "late");
  }
  EXPECT_EQ(read_fd(root.open("LATE\\A.TXT", O_RDONLY, "A.TXT")), "late");
}

TEST_F(HostPath, a_root_never_opens_what_is_no_regular_file) {
  // A plain open of a FIFO waits for the other end, so a wrong result here could show as a hanging
  // test rather than a failed one.
  ASSERT_EQ(::mkfifo((tree.path() + "/Data/pipe.txt").c_str(), 0600), 0);
  host_root root;
  root.set(engine("Data\\").c_str());
  EXPECT_EQ(root.open("PIPE.TXT", O_RDONLY, "PIPE.TXT"), -1);  // at once: a FIFO never blocks
  EXPECT_EQ(root.open("pipe.txt", O_WRONLY, "pipe.txt"), -1);
  EXPECT_EQ(root.open("", O_RDONLY, ""), -1);
}

TEST_F(HostPath, a_root_makes_new_files_in_the_case_of_their_folders) {
  host_root root;
  root.set(engine("Data\\").c_str());
  // Only the folder part is matched to what exists: TEXTURES becomes Textures, while NEW.LOG
  // matches nothing and keeps its spelling.
  const int fd = root.open("TEXTURES\\NEW.LOG", O_WRONLY | O_CREAT | O_TRUNC, "NEW.LOG");
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(tree.exists("Data/Textures/NEW.LOG"));
  EXPECT_EQ(read_fd(root.open("textures\\new.log", O_RDONLY, "new.log")), "");
}

// A file made through a link to a name that does not exist yet lands where the link points: it is
// made only when that is inside the folder, and a link that leads out is refused before anything
// is made.
TEST_F(HostPath, a_file_made_through_a_link_to_no_file_is_made_only_inside) {
  // These files are there to make their folders exist. Without Outside a create through a link
  // would fail anyway, and the refusal would prove nothing.
  tree.write("Outside/keep.txt", "k");
  tree.write("Data/Logs/keep.txt", "k");
  const std::string textures = tree.path() + "/Data/Textures/";
  ASSERT_EQ(::symlink((tree.path() + "/Outside/absolute.log").c_str(), (textures + "Absolute.log").c_str()), 0);
  ASSERT_EQ(::symlink("../../Outside/relative.log", (textures + "Relative.log").c_str()), 0);
  // Two hops: Twice.log leads to Chain.log, which leads outside. Looking only at the first target
  // would find it inside the folder.
  ASSERT_EQ(::symlink("Chain.log", (textures + "Twice.log").c_str()), 0);
  ASSERT_EQ(::symlink("../../Outside/chain.log", (textures + "Chain.log").c_str()), 0);
  ASSERT_EQ(::symlink("../Logs/inside.log", (textures + "Inside.log").c_str()), 0);
  ASSERT_EQ(::symlink((tree.path() + "/Data/Logs/absolute.log").c_str(), (textures + "Within.log").c_str()), 0);
  forget_host_folders();
  host_root root;
  root.set(engine("Data\\").c_str());
  for (const char* name : {"ABSOLUTE.LOG", "RELATIVE.LOG", "TWICE.LOG"}) {
    // The expected text is a regular expression, so a backslash is escaped once for it and once
    // for C++: four in the source match one in the message.
    ZV_EXPECT_FATAL(root.open((std::string("TEXTURES\\") + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, name),
                    std::string("Refused path 'TEXTURES\\\\") + name + "' for file '" + name +
                        "': a link leads outside the data folder");
  }
  for (const char* made : {"absolute.log", "relative.log", "chain.log"}) {
    EXPECT_FALSE(tree.exists(std::string("Outside/") + made)) << made;
  }
  for (const char* name : {"INSIDE.LOG", "WITHIN.LOG"}) {
    const int fd = root.open((std::string("TEXTURES\\") + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, name);
    EXPECT_GE(fd, 0) << name;
    if (fd >= 0) ::close(fd);
  }
  EXPECT_TRUE(tree.exists("Data/Logs/inside.log"));
  EXPECT_TRUE(tree.exists("Data/Logs/absolute.log"));
}

TEST_F(HostPath, relative_names_under_the_data_folder_stay_inside_it) {
  tree.write("Outside/x.txt", "outside");
  ASSERT_EQ(::symlink("../Outside", (tree.path() + "/Data/Out").c_str()), 0);
  forget_host_folders();
  // Relative os_file names are resolved under this folder, and the link Out points beside it. The
  // target exists and is only read, so the refusal is not limited to creating.
  set_data_folder(pooled_string(engine("Data\\").c_str()));
  os_file inside(pooled_string("textures\\wall.tga"), os_open_read);
  EXPECT_TRUE(inside.is_open());
  ZV_EXPECT_FATAL(os_file(pooled_string("out\\x.txt"), os_open_read),
                  "Refused path 'out\\\\x\\.txt' for file 'out\\\\x\\.txt': a link leads outside the data folder");
  // The data folder is shared state that this fixture does not reset, so the test clears it before
  // its tree goes away.
  set_data_folder(pooled_string());
}

// Works on text alone, with no tree. A trailing "\" is kept, dots inside a name are ordinary, and
// AB: is no drive because the colon is not the second character.
TEST(ConfineDataPath, keeps_relative_paths_and_drops_empty_folders) {
  struct row {
    const char* path;
    const char* confined;
  } const rows[] = {
      {"", ""},
      {"TEXTURES\\WALL.TGA", "TEXTURES\\WALL.TGA"},
      {"M1\\TEXTURES\\", "M1\\TEXTURES\\"},
      {"A.B\\C..D\\E.", "A.B\\C..D\\E."},
      {".\\X", ".\\X"},
      {"AB:C\\D", "AB:C\\D"},
      // A leading or doubled "\" names no folder under the data folder.
      {"\\ETC\\PASSWD", "ETC\\PASSWD"},
      {"\\\\TEXTURES\\\\\\WALL.TGA", "TEXTURES\\WALL.TGA"},
      {"M1\\\\", "M1\\"},
      {"\\", ""},
  };
  for (const row& r : rows) EXPECT_STREQ(confined_data_path(r.path, "WALL.TGA").c_str(), r.confined) << r.path;
}

// Dropping leading separators must not hide what follows: \C:\WINDOWS\X is still a drive path, and
// \\..\X still climbs. The dots in the reasons are escaped because the text is matched as a
// regular expression.
TEST(ConfineDataPathDeathTest, refuses_paths_that_leave_the_folder) {
  struct row {
    const char* path;
    const char* why;
  } const rows[] = {
      {"/etc/passwd", "absolute path"},
      {"C:\\WINDOWS\\X", "absolute path"},
      {"\\C:\\WINDOWS\\X", "absolute path"},
      {"C:", "absolute path"},
      {"\\\\..\\X", "'\\.\\.' in the path"},
      {"..\\SECRET.TXT", "'\\.\\.' in the path"},
      {"TEXTURES\\..\\..\\X", "'\\.\\.' in the path"},
      {"TEXTURES\\..", "'\\.\\.' in the path"},
      {"TEXTURES/WALL.TGA", "'/' inside a name"},
  };
  for (const row& r : rows) {
    ZV_EXPECT_FATAL(confined_data_path(r.path, "WALL.TGA"),
                    std::string("Refused path '.*' for file 'WALL\\.TGA': ") + r.why)
        << r.path;
  }
}

}  // namespace
}  // namespace zv
