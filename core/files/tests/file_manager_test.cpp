#include "core/files/file_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/files/host_path.h"
#include "core/files/package.h"
#include "core/text/split_path.h"
#include "core/testing/temp_folder.h"
#include "tools/pkg/pkg_writer.h"

namespace zv {
namespace {

using testing_support::temp_folder;

const char* const default_paths =
    "[.TGA]\n"
    "\\TEXTURES\\\n"
    "-TEXTURES\\\n"
    "[.ENT]\n"
    "\\ENTITIES\\\n";

// A data folder "<tmp>/data/" with a mixed-case tree, the path file above and two packages.
class FileManager : public ::testing::Test {
protected:
  void SetUp() override {
    data = dir.engine() + "data\\";
    put("zv_paths.txt", default_paths);
    put("Textures/Wall.tga", "disk wall");
    put("Textures/DiskOnly.Tga", "disk only");
    put("Other/Wall.TGA", "other wall");
    put("m1/textures/Local.TGA", "level local");
    put("Entities/Crate.ent", "crate");
    put("Empty.TGA", "");
    put("COMMON.pkg", tools::pkg_bytes({{"TEXTURES\\", "WALL.TGA", "common wall"},
                                        {"TEXTURES\\", "SHARED.TGA", "shared"}}).value());
    put("m1.pkg", tools::pkg_bytes({{"TEXTURES\\", "WALL.TGA", "level wall"},
                                    {"TEXTURES\\", "LEVELONLY.TGA", std::string(100, 'L')}}).value());
    set_data_folder(pooled_string(data.c_str()));
  }
  void TearDown() override {
    fm.reset();
    set_data_folder(pooled_string());
  }
  void put(const std::string& relative, const std::string& bytes) {
    dir.write("data/" + relative, bytes);
    forget_host_folders();
  }
  file_manager& make(bool packages, bool catalogs = false) {
    fm.reset();
    fm = std::make_unique<file_manager>(file_manager_modes{packages, catalogs});
    fm->set_root_name(pooled_string(data.c_str()));
    fm->load_path_file(pooled_string("zv_paths.txt"));
    return *fm;
  }
  std::string read_all(int32_t handle) {
    std::string out;
    char buf[7];
    for (int32_t n; (n = fm->read(handle, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  std::string open_and_read(const char* name, const char* hint) {
    const int32_t h = fm->open(name, hint);
    if (h < 0) return "<not found>";
    std::string s = read_all(h);
    fm->close(h);
    return s;
  }
  uint8_t flags_of(const char* name) {
    const file_record* rec = fm->find_record(packed_name(name));
    return rec ? rec->flags : 0;
  }

  temp_folder dir;
  std::string data;
  std::unique_ptr<file_manager> fm;
};

TEST_F(FileManager, packages_come_before_disk_shared_package_first) {
  make(true);
  fm->set_level_package(pooled_string("M1\\m1"), pooled_string("m1"));
  EXPECT_EQ(fm->package_count(), 2);
  EXPECT_STREQ(fm->get_package_name().c_str(), "M1");
  EXPECT_TRUE(fm->has_level_package());

  struct row {
    const char* name;
    const char* hint;
    std::string bytes;
    uint8_t where;  // package flags expected
  } const rows[] = {
      {"wall.tga", "textures\\", "common wall", file_in_package | file_in_shared},
      {"LevelOnly.tga", "TEXTURES\\", std::string(100, 'L'), file_in_package},
      {"diskonly.tga", "textures\\", "disk only", 0},
      {"DISKONLY.TGA", "nowhere\\", "disk only", 0},
  };
  for (const row& r : rows) {
    EXPECT_EQ(open_and_read(r.name, r.hint), r.bytes) << r.name;
    EXPECT_EQ(flags_of(r.name) & (file_in_package | file_in_shared), r.where) << r.name;
    EXPECT_TRUE(flags_of(r.name) & file_found) << r.name;
  }
  const int32_t h = fm->open("wall.tga", "textures\\");
  EXPECT_STREQ(fm->get_name(h).c_str(), "TEXTURES\\WALL.TGA");
  EXPECT_STREQ(fm->get_found_folder(pooled_string("x\\wall.tga")).c_str(), "TEXTURES\\");
  const int32_t d = fm->open("diskonly.tga", "textures\\");
  EXPECT_STREQ(fm->get_name(d).c_str(), (data + "TEXTURES\\DISKONLY.TGA").c_str());

  int32_t size = 0;
  const uint8_t* shared = fm->load("shared.tga", "textures\\", size);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shared), static_cast<size_t>(size)), "shared");
  EXPECT_TRUE(fm->exists("levelonly.tga", "textures\\"));
  EXPECT_TRUE(fm->exists("diskonly.tga", "textures\\"));
  EXPECT_FALSE(fm->exists("nothing.tga", "textures\\"));

  // The same names outside package mode come from disk.
  make(false);
  fm->set_level_package(pooled_string("M1\\m1"), pooled_string("m1"));
  EXPECT_EQ(open_and_read("wall.tga", "textures\\"), "disk wall");
  EXPECT_EQ(open_and_read("levelonly.tga", "textures\\"), "<not found>");
}

TEST_F(FileManager, package_handles_read_seek_and_clip) {
  make(true);
  fm->select_package(pooled_string("m1"));
  const int32_t h = fm->open("levelonly.tga", "textures\\");
  ASSERT_GE(h, 0);
  EXPECT_EQ(fm->get_size(h), 100);
  char buf[64];
  EXPECT_EQ(fm->read(h, buf, 64), 64);
  EXPECT_EQ(fm->read(h, buf, 64), 36);
  EXPECT_TRUE(fm->at_end(h));
  EXPECT_EQ(fm->seek(h, 90, 0), 90);
  EXPECT_FALSE(fm->at_end(h));
  EXPECT_EQ(fm->read(h, buf, 64), 10);
  EXPECT_EQ(fm->seek(h, -4, 2), 96);
  EXPECT_EQ(fm->seek(h, 500, 1), 100);
  EXPECT_EQ(fm->seek(h, -500, 1), 0);
  EXPECT_FALSE(get_short_read_flag());  // only disk reads set it
  fm->close(h);
  EXPECT_FALSE(fm->is_open(h));
}

TEST_F(FileManager, missing_packages_in_package_mode) {
  make(true);
  fm->select_package(pooled_string("levels\\absent"));
  EXPECT_EQ(fm->package_count(), 1);  // COMMON only
  EXPECT_EQ(fm->current_package_index(), 0);
  EXPECT_STREQ(fm->get_package_name().c_str(), "COMMON");
  fm->select_package(pooled_string("M1"));
  EXPECT_EQ(fm->current_package_index(), 1);
  fm->select_package(pooled_string("common"));
  EXPECT_EQ(fm->current_package_index(), 0);
  fm->select_package(pooled_string("m1"));
  EXPECT_EQ(fm->current_package_index(), 1);
  EXPECT_EQ(fm->package_count(), 2);

  // Outside package mode a package is only named (for its catalog), never read.
  make(false);
  fm->select_package(pooled_string("levels\\absent"));
  EXPECT_EQ(fm->package_count(), 1);
  EXPECT_STREQ(fm->get_package_name().c_str(), "LEVELS\\ABSENT");
  EXPECT_FALSE(fm->get_package(0)->is_loaded());
}

TEST_F(FileManager, path_file_groups_after_the_hint) {
  make(false);
  fm->set_level_package(pooled_string("M1\\m1"), pooled_string("m1"));
  EXPECT_STREQ(fm->level_folder(), "M1\\");
  EXPECT_EQ(fm->level_name(), packed_name("M1"));
  struct row {
    const char* name;
    const char* hint;
    std::string bytes;
    std::string found_in;  // record path
  } const rows[] = {
      {"wall.tga", "other\\", "other wall", "OTHER\\"},             // the hint first
      {"diskonly.tga", "nowhere\\", "disk only", "TEXTURES\\"},     // then \TEXTURES\ .
      {"local.tga", "", "level local", "M1\\TEXTURES\\"},          // then -TEXTURES\ under M1\ .
      {"crate.ent", "", "crate", "ENTITIES\\"},
      {"missing.tga", "", "<not found>", "M1\\TEXTURES\\"},        // the last folder tried
      {"crate.snd", "entities\\", "<not found>", "ENTITIES\\"},    // no group for .SND
  };
  for (const row& r : rows) {
    EXPECT_EQ(open_and_read(r.name, r.hint), r.bytes) << r.name;
    const file_record* rec = fm->find_record(packed_name(r.name));
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->path.c_str(), r.found_in.c_str()) << r.name;
  }
  const int32_t h = fm->open("local.tga", "");
  EXPECT_STREQ(fm->get_name(h).c_str(), (data + "M1\\TEXTURES\\LOCAL.TGA").c_str());
  EXPECT_STREQ(fm->get_found_folder(pooled_string("x\\Local.tga")).c_str(), "M1\\TEXTURES\\");
  EXPECT_STREQ(fm->get_found_folder(pooled_string("x\\crate.ent")).c_str(), "crate.ent");  // not open
  fm->close(h);
  // Once found, a name is looked for where it was found, whatever the new hint.
  EXPECT_EQ(open_and_read("WALL.TGA", "textures\\"), "other wall");
  // The hint alone: not in the hint folder, but found through the groups afterwards.
  put("Textures/Late.tga", "late");
  EXPECT_FALSE(fm->exists("late.tga", "", true));
  EXPECT_TRUE(fm->exists("late.tga", ""));
  EXPECT_FALSE(fm->exists("empty.tga", "textures\\", true));
  EXPECT_TRUE(fm->exists("empty.tga", "", true));
}

TEST_F(FileManager, in_package_mode_a_new_hint_wins_for_files_found_on_disk) {
  // A name found on disk is not found in a package, so a request that looks in packages first
  // takes the new hint again; outside package mode the name stays where it was found.
  put("Other/DiskOnly.tga", "other copy");
  struct row {
    bool packages;
    std::string second;
  } const rows[] = {{true, "other copy"}, {false, "disk only"}};
  for (const row& r : rows) {
    make(r.packages);
    fm->select_package(pooled_string("m1"));
    EXPECT_EQ(open_and_read("diskonly.tga", "textures\\"), "disk only") << r.packages;
    EXPECT_EQ(open_and_read("diskonly.tga", "other\\"), r.second) << r.packages;
  }
}

TEST_F(FileManager, parses_the_path_file_fixture) {
  set_data_folder(pooled_string((std::string(ZV_TEST_DATA) + "/path_files/").c_str()));
  file_manager m(file_manager_modes{false, false});
  m.load_path_file(pooled_string("zv_paths.txt"));
  m.load_path_file(pooled_string("short_lines.txt"));
  struct row {
    const char* key;
    std::vector<std::string> entries;
  } const rows[] = {
      {".TGA", {"\\TEXTURES\\", "-TEXTURES\\", "\\MORE\\"}},
      {".ENT", {"\\ENTITIES\\", "\\SHARED\\ENTS\\ "}},
      {".SCN", {"\\LEVELS\\", "-"}},
      {".SND", {}},
  };
  for (const row& r : rows) {
    const std::vector<pooled_string>* g = m.search_group(packed_name(r.key));
    ASSERT_NE(g, nullptr) << r.key;
    std::vector<std::string> got;
    for (const pooled_string& e : *g) got.emplace_back(e.c_str());
    EXPECT_EQ(got, r.entries) << r.key;
  }
  EXPECT_EQ(m.search_group(packed_name(".WAV")), nullptr);
}

TEST_F(FileManager, search_entries_add_and_remove) {
  make(false);
  // Every folder holds the empty level folder: the entry is the folder itself under "-".
  EXPECT_STREQ(fm->to_search_entry(pooled_string("PROPS\\")).c_str(), "-PROPS\\");
  fm->set_level_package(pooled_string("M9cityscapes\\cityscapes_a"), pooled_string("m9"));
  struct row {
    const char* folder;
    const char* entry;
  } const rows[] = {
      {"M9CITYSCAPES\\ENTS\\", "-ENTS\\"},
      {"m9cityscapes\\ents\\", "\\m9cityscapes\\ents\\"},  // the level folder as written only
      {"COMMON\\ENTS\\", "\\COMMON\\ENTS\\"},
  };
  for (const row& r : rows) EXPECT_STREQ(fm->to_search_entry(pooled_string(r.folder)).c_str(), r.entry) << r.folder;

  const packed_name ent(".ENT");
  put("M9cityscapes/Ents/Lamp.ent", "lamp");
  put("Props/Lamp.ent", "prop lamp");
  fm->add_search_folder(ent, pooled_string("PROPS\\"));
  fm->add_search_folder(ent, pooled_string("M9CITYSCAPES\\ENTS\\"));
  fm->add_search_folder(ent, pooled_string("PROPS\\"));
  std::vector<std::string> got;
  for (const pooled_string& e : *fm->search_group(ent)) got.emplace_back(e.c_str());
  EXPECT_EQ(got, (std::vector<std::string>{"\\ENTITIES\\", "\\PROPS\\", "-ENTS\\", "\\PROPS\\"}));
  EXPECT_EQ(open_and_read("lamp.ent", ""), "prop lamp");
  fm->remove_search_folder(ent, pooled_string("PROPS\\"));
  fm->remove_search_folder(ent, pooled_string("NEVER\\"));
  fm->remove_search_folder(ent, pooled_string("props\\"));  // entries compare exactly
  got.clear();
  for (const pooled_string& e : *fm->search_group(ent)) got.emplace_back(e.c_str());
  EXPECT_EQ(got, (std::vector<std::string>{"\\ENTITIES\\", "\\PROPS\\", "-ENTS\\"}));
  fm->add_search_folder(packed_name(".NEW"), pooled_string("X\\"));
  ASSERT_NE(fm->search_group(packed_name(".NEW")), nullptr);
}

TEST_F(FileManager, handles_one_at_a_time_and_renumbered_after_reset) {
  make(false);
  const int32_t h0 = fm->open("wall.tga", "textures\\");
  ASSERT_EQ(h0, 0);
  EXPECT_TRUE(fm->is_open(h0));
  EXPECT_EQ(fm->open("WALL.TGA", "TEXTURES\\"), -1);  // in use
  EXPECT_EQ(fm->get_size(h0), 9);
  char buf[16] = {};
  EXPECT_EQ(fm->read(h0, buf, 4), 4);
  EXPECT_FALSE(fm->at_end(h0));
  EXPECT_EQ(fm->seek(h0, 5, 0), 5);
  EXPECT_EQ(fm->read(h0, buf, 4), 4);
  EXPECT_STREQ(buf, "wall");
  EXPECT_FALSE(get_short_read_flag());
  EXPECT_EQ(fm->read(h0, buf, 4), 0);
  EXPECT_TRUE(fm->at_end(h0));
  EXPECT_TRUE(get_short_read_flag());
  fm->close(h0);
  EXPECT_FALSE(fm->is_open(h0));

  const int32_t h1 = fm->open("wall.tga", "textures\\");
  EXPECT_EQ(h1, 1);
  fm->close(h0);  // closing a closed handle again must not free the name
  EXPECT_EQ(fm->open("wall.tga", "textures\\"), -1);
  const int32_t other = fm->open("crate.ent", "");
  EXPECT_EQ(other, 2);
  EXPECT_EQ(fm->handle_count(), 3);
  for (int32_t bad : {-1, 3, 1 << 30}) EXPECT_FALSE(fm->is_open(bad));

  fm->reset_level();
  EXPECT_EQ(fm->handle_count(), 0);
  EXPECT_FALSE(fm->is_open(h1));
  EXPECT_EQ(fm->find_record(packed_name("WALL.TGA")), nullptr);
  EXPECT_EQ(fm->open("wall.tga", "textures\\"), 0);
  // The path file's groups survive the reset.
  EXPECT_NE(fm->search_group(packed_name(".TGA")), nullptr);
}

TEST_F(FileManager, whole_file_loads_are_held_until_the_reset) {
  make(false);
  int32_t size = -1;
  const uint8_t* bytes = fm->load("crate.ent", "", size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)), "crate");
  EXPECT_EQ(flags_of("CRATE.ENT") & (file_in_memory | file_in_use | file_used), file_in_memory | file_in_use | file_used);
  fm->release_data(bytes);
  int32_t again_size = 0;
  EXPECT_EQ(fm->load("CRATE.ENT", "entities\\", again_size), bytes);
  EXPECT_EQ(again_size, 5);
  EXPECT_EQ(fm->open("crate.ent", ""), -1);
  EXPECT_TRUE(fm->exists("crate.ent"));

  path_parts parts;
  split_path(parts, pooled_string("Textures\\Wall.tga"));
  const uint8_t* wall = fm->load_parts(parts, size);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wall), static_cast<size_t>(size)), "disk wall");
  EXPECT_NE(fm->load("empty.tga", "", size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(fm->load("missing.tga", "", size), nullptr);
  EXPECT_EQ(size, 0);
  // A file open through a handle is not loaded whole.
  const int32_t h = fm->open("diskonly.tga", "textures\\");
  ASSERT_GE(h, 0);
  EXPECT_EQ(fm->load("diskonly.tga", "textures\\", size), nullptr);
  EXPECT_FALSE(get_short_read_flag());

  fm->reset_level();
  EXPECT_EQ(fm->open("crate.ent", ""), 0);
}

TEST_F(FileManager, packed_and_parts_forms_agree) {
  make(false);
  EXPECT_TRUE(fm->exists_packed(packed_name("WALL.TGA"), pooled_string("textures\\")));
  path_parts parts;
  split_path(parts, pooled_string("entities\\crate.ent"));
  EXPECT_TRUE(fm->exists_parts(parts));
  const int32_t h = fm->open_parts(parts);
  ASSERT_GE(h, 0);
  EXPECT_EQ(read_all(h), "crate");
  const int32_t w = fm->open_packed(packed_name("wall.tga"), pooled_string("Textures\\"));
  ASSERT_GE(w, 0);
  EXPECT_EQ(read_all(w), "disk wall");
  int32_t size = 0;
  EXPECT_NE(fm->load_packed(packed_name("diskonly.tga"), pooled_string("textures\\"), size), nullptr);
  EXPECT_EQ(size, 9);
}

TEST_F(FileManager, not_found_is_silent) {
  make(true);
  fm->select_package(pooled_string("m1"));
  int32_t size = 0;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(fm->open("missing.tga", "textures\\"), -1);
  EXPECT_EQ(fm->load("missing.ent", "", size), nullptr);
  EXPECT_FALSE(fm->exists("missing.scn", "levels\\"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(FileManager, strip_root) {
  make(false);
  struct row {
    std::string path, stripped;
  } const rows[] = {
      {data + "ENTS\\A.ENT", "ENTS\\A.ENT"},
      {"ENTS\\A.ENT", "ENTS\\A.ENT"},
      {dir.engine() + "DATA\\ENTS\\A.ENT", dir.engine() + "DATA\\ENTS\\A.ENT"},  // case counts here
      {data, ""},
      {"", ""},
  };
  for (const row& r : rows) EXPECT_STREQ(fm->strip_root(pooled_string(r.path.c_str())).c_str(), r.stripped.c_str()) << r.path;
  EXPECT_STREQ(fm->get_root_name().c_str(), data.c_str());
}

TEST_F(FileManager, catalogs_list_the_files_each_level_used) {
  testing_support::working_folder here(dir.path());
  make(false, true);
  fm->set_level_package(pooled_string("M0menu\\menu"), pooled_string("bonus\\menu"));
  EXPECT_EQ(open_and_read("wall.tga", "textures\\"), "disk wall");
  int32_t size = 0;
  EXPECT_NE(fm->load("crate.ent", "", size), nullptr);
  EXPECT_TRUE(fm->exists("diskonly.tga", "textures\\"));  // looked at, not used
  EXPECT_EQ(fm->open("missing.tga", ""), -1);
  fm->reset_level();
  EXPECT_EQ(dir.read("MENU.catalog"), "ENTITIES\\CRATE.ENT\nTEXTURES\\WALL.TGA\n");

  // The next level's files go to its own catalog, written at exit.
  fm->set_level_package(pooled_string("M1\\m1"), pooled_string("m1"));
  EXPECT_EQ(open_and_read("local.tga", ""), "level local");
  fm.reset();
  EXPECT_EQ(dir.read("M1.catalog"), "M1\\TEXTURES\\LOCAL.TGA\n");
}

TEST_F(FileManager, no_catalogs_without_catalog_mode) {
  testing_support::working_folder here(dir.path());
  make(false, false);
  fm->set_level_package(pooled_string("M0menu\\menu"), pooled_string("bonus\\menu"));
  EXPECT_EQ(open_and_read("wall.tga", "textures\\"), "disk wall");
  fm->reset_level();
  fm->write_catalogs();
  fm.reset();
  EXPECT_FALSE(dir.exists("MENU.catalog"));
}

TEST_F(FileManager, the_global_instance) {
  EXPECT_EQ(file_manager::instance, nullptr);
  make(false);
  EXPECT_EQ(file_manager::instance, fm.get());
  fm.reset();
  EXPECT_EQ(file_manager::instance, nullptr);
}

TEST_F(FileManager, empty_folders_in_hints_and_entries_name_no_folder) {
  // The data root is always in front, so a leading or doubled "\" stays under it.
  put("zv_paths.txt", "[.ENT]\n\\\\ENTITIES\\\n[.TGA]\n-\\TEXTURES\\\n");
  make(false);
  fm->set_level_package(pooled_string("\\M1\\m1"), pooled_string("\\m1"));
  EXPECT_STREQ(fm->level_folder(), "\\M1\\");
  struct row {
    const char* name;
    const char* hint;
    std::string bytes;
    std::string disk_name;  // below the data root
  } const rows[] = {
      {"wall.tga", "\\textures\\", "disk wall", "TEXTURES\\WALL.TGA"},
      {"diskonly.tga", "\\\\textures\\\\", "disk only", "TEXTURES\\DISKONLY.TGA"},
      {"crate.ent", "", "crate", "ENTITIES\\CRATE.ENT"},           // through the doubled entry
      {"local.tga", "", "level local", "M1\\TEXTURES\\LOCAL.TGA"},  // "-" entry under the level folder
  };
  for (const row& r : rows) {
    const int32_t h = fm->open(r.name, r.hint);
    ASSERT_GE(h, 0) << r.name;
    EXPECT_EQ(read_all(h), r.bytes) << r.name;
    EXPECT_STREQ(fm->get_name(h).c_str(), (data + r.disk_name).c_str()) << r.name;
  }
  // Package names too: "\m1" reads m1.pkg, under its own name.
  make(true);
  fm->select_package(pooled_string("\\m1"));
  EXPECT_STREQ(fm->get_package_name().c_str(), "\\M1");
  ASSERT_TRUE(fm->get_package(1) != nullptr && fm->get_package(1)->is_loaded());
  EXPECT_EQ(open_and_read("levelonly.tga", "textures\\"), std::string(100, 'L'));
}

TEST_F(FileManager, short_packages_are_discarded) {
  const std::string whole = temp_folder::read_host(dir.path() + "/data/m1.pkg");
  put("cut.pkg", whole.substr(0, 30));
  make(true);
  fm->select_package(pooled_string("cut"));
  EXPECT_EQ(fm->package_count(), 1);  // COMMON only
  EXPECT_EQ(fm->current_package_index(), 0);
  EXPECT_EQ(open_and_read("wall.tga", "textures\\"), "common wall");

  // A short COMMON stays in its place, empty: files come from the level package, then disk.
  put("COMMON.pkg", whole.substr(0, 11));
  make(true);
  fm->select_package(pooled_string("m1"));
  EXPECT_EQ(fm->package_count(), 2);
  EXPECT_FALSE(fm->get_package(0)->is_loaded());
  EXPECT_EQ(fm->current_package_index(), 1);
  EXPECT_EQ(open_and_read("wall.tga", "textures\\"), "level wall");
  EXPECT_EQ(open_and_read("diskonly.tga", "textures\\"), "disk only");
}

class FileManagerDeathTest : public FileManager {};

TEST_F(FileManagerDeathTest, unknown_handle_numbers_are_fatal) {
  make(false);
  const int32_t h = fm->open("wall.tga", "textures\\");
  ASSERT_EQ(h, 0);
  char buf[4];
  ZV_EXPECT_FATAL(fm->read(-1, buf, 4), "Bad file handle -1 in file_manager::read");
  ZV_EXPECT_FATAL(fm->read(1, buf, 4), "Bad file handle 1 in file_manager::read");
  ZV_EXPECT_FATAL(fm->seek(7, 0, 0), "Bad file handle 7 in file_manager::seek");
  ZV_EXPECT_FATAL(fm->at_end(-1), "Bad file handle -1 in file_manager::at_end");
  ZV_EXPECT_FATAL(fm->get_name(1), "Bad file handle 1 in file_manager::get_name");
  ZV_EXPECT_FATAL(fm->get_size(1), "Bad file handle 1 in file_manager::get_size");
  ZV_EXPECT_FATAL(fm->close(-1), "Bad file handle -1 in file_manager::close");
  fm->reset_level();
  ZV_EXPECT_FATAL(fm->read(h, buf, 4), "Bad file handle 0 in file_manager::read");
}

TEST_F(FileManagerDeathTest, paths_from_data_stay_under_the_root) {
  put("zv_paths.txt", std::string(default_paths) + "[.TXT]\n\\..\\OUTSIDE\\\n");
  dir.write("outside/x.txt", "secret");
  struct row {
    const char* name;
    const char* hint;
    const char* message;
  } const rows[] = {
      {"secret.txt", "..\\", "Refused path '\\.\\.\\\\SECRET\\.TXT' for file 'SECRET\\.TXT': '\\.\\.' in the path"},
      {"passwd", "\\..\\etc\\", "Refused path '\\\\\\.\\.\\\\ETC\\\\PASSWD' for file 'PASSWD': '\\.\\.' in the path"},
      {"x.tga", "C:\\", "Refused path 'C:\\\\X\\.TGA' for file 'X\\.TGA': absolute path"},
      {"x.tga", "\\C:\\", "Refused path '\\\\C:\\\\X\\.TGA' for file 'X\\.TGA': absolute path"},
      {"x.tga", "/tmp/", "Refused path '/TMP/X\\.TGA' for file 'X\\.TGA': absolute path"},
      {"a/b.tga", "", "Refused path 'A/B\\.TGA' for file 'A/B\\.TGA': '/' inside a name"},
      {"b.tga", "a/", "Refused path 'A/B\\.TGA' for file 'B\\.TGA': '/' inside a name"},
      {"x.txt", "", "Refused path '\\.\\.\\\\OUTSIDE\\\\X\\.TXT' for file 'X\\.TXT'"},
  };
  for (const row& r : rows) {
    ZV_EXPECT_FATAL(
        {
          make(false);
          fm->open(r.name, r.hint);
        },
        r.message)
        << r.name;
    ZV_EXPECT_FATAL(
        {
          make(false);
          int32_t size;
          fm->load(r.name, r.hint, size);
        },
        "Refused path")
        << r.name;
  }
  ZV_EXPECT_FATAL(
      {
        make(true);
        fm->select_package(pooled_string("..\\up"));
      },
      "Refused path '\\.\\.\\\\UP'");
  ZV_EXPECT_FATAL(
      {
        make(false);
        fm->set_level_package(pooled_string("M1\\..\\..\\level"), pooled_string("m1"));
      },
      "Refused path 'M1\\\\\\.\\.\\\\\\.\\.\\\\level'");
  ZV_EXPECT_FATAL(
      {
        make(false);
        fm->set_level_package(pooled_string("M1\\level"), pooled_string("C:\\m1"));
      },
      "Refused path 'C:\\\\M1'");
}

TEST_F(FileManagerDeathTest, file_keys_longer_than_forty_characters_are_fatal) {
  make(false);
  const std::string forty = std::string(36, 'A') + ".TGA";
  EXPECT_EQ(fm->open(forty.c_str(), ""), -1);  // exactly 40: a key like any other
  const std::string long1 = std::string(40, 'B') + "1.TGA";
  ZV_EXPECT_FATAL(fm->open(long1.c_str(), ""), "File name '" + long1 + "' is longer than 40 characters");
  ZV_EXPECT_FATAL(
      {
        int32_t size;
        fm->load(long1.c_str(), "", size);
      },
      "is longer than 40 characters");
  ZV_EXPECT_FATAL(fm->exists(long1.c_str(), ""), "is longer than 40 characters");
}

TEST_F(FileManagerDeathTest, bad_path_files) {
  struct row {
    const char* text;
    const char* message;
  } const rows[] = {
      {"\\TEXTURES\\\n[.TGA]\n", "Error reading path file, no extension found"},
      {"[.TGA]\n[\n", "Error reading path file zv_paths.txt, bad group line \\["},
      {"[]\n", "bad group line \\[\\]"},
      {"[.TGA\n\\X\\\n", "bad group line \\[\\.TGA"},
      {"[.TGA] \n", "bad group line"},
  };
  for (const row& r : rows) {
    put("zv_paths.txt", r.text);
    ZV_EXPECT_FATAL(make(false), r.message) << r.text;
  }
  put("zv_paths.txt", "[.TGA]\n\\" + std::string(262, 'X') + "\n");
  make(false);  // 263 characters: the longest line
  put("zv_paths.txt", "[.TGA]\n\\" + std::string(263, 'X') + "\n");
  ZV_EXPECT_FATAL(make(false), "line longer than 263 characters");
  ZV_EXPECT_FATAL(
      {
        file_manager m(file_manager_modes{false, false});
        m.load_path_file(pooled_string("nope.txt"));
      },
      "Error\\.  Could not open path file nope\\.txt");
}

}  // namespace
}  // namespace zv
