#include "core/files/host_path.h"

#include <gtest/gtest.h>

#include "core/base/error_report.h"
#include "core/files/os_file.h"
#include "core/testing/temp_folder.h"

namespace zv {
namespace {

using testing_support::temp_folder;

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
  // The engine path below the tree, "\"-separated.
  std::string engine(const std::string& rest) const { return tree.engine() + rest; }
  temp_folder tree;
};

TEST_F(HostPath, components_resolve_ignoring_case) {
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
    EXPECT_EQ(host_path(engine(r.engine).c_str()), tree.path() + "/" + r.host) << r.engine;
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
  EXPECT_EQ(host_path(engine("DATA\\TEXTURES\\LOG.TXT").c_str()), tree.path() + "/Data/Textures/LOG.TXT");
  {
    os_file out(pooled_string(engine("data\\textures\\Log.txt").c_str()), os_open_create);
    ASSERT_TRUE(out.is_open());
    EXPECT_EQ(out.write("x", 1), 1);
  }
  EXPECT_EQ(host_path(engine("DATA\\TEXTURES\\LOG.TXT").c_str()), tree.path() + "/Data/Textures/Log.txt");
}

TEST_F(HostPath, files_made_behind_the_engines_back_are_found) {
  // The second file usually lands in the same clock tick as the first, so the folder's time stamp
  // alone cannot tell that the cached listing is old.
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Late" + std::to_string(i) + ".txt";
    tree.write("Data/" + name, "x");
    EXPECT_EQ(host_path(engine("DATA\\LATE" + std::to_string(i) + ".TXT").c_str()), tree.path() + "/Data/" + name);
  }
}

TEST_F(HostPath, relative_paths_stay_relative) {
  testing_support::working_folder here(tree.path());
  EXPECT_EQ(host_path("data\\TEXTURES\\wall.tga"), "Data/Textures/Wall.TGA");
  EXPECT_EQ(host_path("game.ini"), "Game.ini");
  EXPECT_EQ(host_path(""), "");
}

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
  for (const row& r : rows) EXPECT_EQ(confined_data_path(r.path, "WALL.TGA"), r.confined) << r.path;
}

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
