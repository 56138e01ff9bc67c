/*
 * Checks how file_manager finds, opens, loads and forgets files in a temporary data folder with
 * loose files and packages. A request is a name and a folder hint; the search covers the shared
 * package, the level's package and the disk, using the hint and the folders the path file lists
 * for the extension. The outcome is kept in one record per name until reset_level(), which also
 * ends the handles given out before it. The fixture sets the global data folder first, and make()
 * then builds a manager that reads its path file from there. The death tests hold the fatal
 * reports to their wording.
 */
#include "core/files/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files/host_path.h"
#include "core/files/package.h"
#include "core/files/text_file.h"
#include "core/text/split_path.h"
#include "core/testing/temp_folder.h"
#include "tools/pkg/pkg_writer.h"

namespace zv {
namespace {

using testing_support::temp_folder;
using namespace std::string_view_literals;

// The low bits of a handle are its place in the table, the bits above them tell the handles of one
// level from those of the next. With n index bits the mask is 2^n - 1, and a handle & index_mask
// gives the place alone.
constexpr int32_t index_mask = (1 << file_manager::handle_index_bits) - 1;

// A line in brackets starts the group of an extension, and the lines after it are its folders in
// search order. A leading "\" means a folder under the data root, a leading "-" one under the
// level's folder: with the level folder M1\, "-TEXTURES\" is M1\TEXTURES\.
const char* const default_paths =
    "[.TGA]\n"
    "\\TEXTURES\\\n"
    "-TEXTURES\\\n"
    "[.ENT]\n"
    "\\ENTITIES\\\n";

// A data folder "<tmp>/data/" with a mixed-case tree, the path file above and two packages.
class FileManager : public ::testing::Test {
protected:
  // WALL.TGA exists in two folders and in both packages, each time with other bytes, so the text a
  // test reads tells which copy was found.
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
    // The path file and the packages are opened relative to this folder, so it has to be set
    // before make() runs.
    set_data_folder(pooled_string(data.c_str()));
  }
  void TearDown() override {
    // The manager goes first, while the data folder it works with is still set. The folder is
    // global and must not reach the next test.
    fm.reset();
    set_data_folder(pooled_string());
  }
  void put(const std::string& relative, const std::string& bytes) {
    dir.write("data/" + relative, bytes);
    // Drops what is remembered about the folders on disk, so that a lookup after this sees the new
    // file.
    forget_host_folders();
  }
  file_manager& make(bool packages, bool catalogs = false) {
    // The old manager ends before the new one begins, so file_manager::instance is cleared and
    // then set in that order, and catalogs still to be written are written first.
    fm.reset();
    fm = std::make_unique<file_manager>(file_manager_modes{packages, catalogs});
    fm->set_root_name(pooled_string(data.c_str()));
    fm->load_path_file(pooled_string("zv_paths.txt"));
    return *fm;
  }
  // Reads 7 bytes at a time, so the position has to carry on between reads: the 9 bytes of "disk
  // wall" come as 7, 2 and then 0, which ends the loop.
  std::string read_all(int32_t handle) {
    std::string out;
    char buf[7];
    for (int32_t n; (n = fm->read(handle, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // Closes the handle again, so that the same name can be asked for several times in one test. A
  // name that is in use also gives a negative handle and would read as "<not found>".
  std::string open_and_read(const char* name, const char* hint) {
    const int32_t h = fm->open(name, hint);
    if (h < 0) return "<not found>";
    std::string s = read_all(h);
    fm->close(h);
    return s;
  }
  // A file of size bytes that takes no room on the disk.
  void sparse(const std::string& relative, int64_t size) {
    // The file is created empty through put() and then only stretched to its size.
    put(relative, "");
    ASSERT_EQ(::truncate((dir.path() + "/data/" + relative).c_str(), size), 0);
  }
  // Gives 0 when the name has no record. Looking does not create one, so a test can use this to
  // ask whether a name was ever requested.
  uint8_t flags_of(const char* name) {
    const file_record* rec = fm->find_record(packed_name(name));
    return rec ? rec->flags : 0;
  }

  // Declared first and therefore destroyed last, after the manager whose files lie in it.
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

  // WALL.TGA is in both packages and on disk, and the shared copy wins. LEVELONLY.TGA is only in
  // the level's package. DISKONLY.TGA is in neither, so it carries no package flag, and in the
  // last row the group of .TGA leads to it although the hint is useless.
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
  // Left open, since the names and folders below are asked of open files. A packaged file is named
  // by folder and name alone, a file on disk has the data root in front.
  const int32_t h = fm->open("wall.tga", "textures\\");
  EXPECT_STREQ(fm->get_name(h).c_str(), "TEXTURES\\WALL.TGA");
  // Only the name part of the argument counts: the "x\" is ignored and the folder where the open
  // file was found is returned.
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
  // The level is the same as before, but without package mode m1.pkg is not read, so
  // LEVELONLY.TGA, which lies nowhere else, is not found.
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
  // The entry has 100 bytes and 64 are gone, so the request for 64 is clipped to the remaining 36.
  EXPECT_EQ(fm->read(h, buf, 64), 36);
  EXPECT_TRUE(fm->at_end(h));
  EXPECT_EQ(fm->seek(h, 90, 0), 90);
  EXPECT_FALSE(fm->at_end(h));
  EXPECT_EQ(fm->read(h, buf, 64), 10);
  // Mode 2 counts from the end: 100 - 4 = 96. From there 96 + 500 is clipped to 100, and 100 - 500
  // to 0; seek() returns the position it really reached.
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
  // A package that cannot be loaded is dropped again, and the current one falls back to COMMON at
  // index 0.
  EXPECT_EQ(fm->package_count(), 1);  // COMMON only
  EXPECT_EQ(fm->current_package_index(), 0);
  EXPECT_STREQ(fm->get_package_name().c_str(), "COMMON");
  fm->select_package(pooled_string("M1"));
  EXPECT_EQ(fm->current_package_index(), 1);
  fm->select_package(pooled_string("common"));
  EXPECT_EQ(fm->current_package_index(), 0);
  // The same package as "M1" above. It is found by its upper-case name and not loaded a second
  // time, so the count stays at 2.
  fm->select_package(pooled_string("m1"));
  EXPECT_EQ(fm->current_package_index(), 1);
  EXPECT_EQ(fm->package_count(), 2);

  // Outside package mode a package is only named (for its catalog), never read.
  make(false);
  fm->select_package(pooled_string("levels\\absent"));
  // Here the named package is the only one, at index 0; COMMON is not added outside package mode.
  EXPECT_EQ(fm->package_count(), 1);
  EXPECT_STREQ(fm->get_package_name().c_str(), "LEVELS\\ABSENT");
  EXPECT_FALSE(fm->get_package(0)->is_loaded());
}

TEST_F(FileManager, path_file_groups_after_the_hint) {
  make(false);
  fm->set_level_package(pooled_string("M1\\m1"), pooled_string("m1"));
  EXPECT_STREQ(fm->level_folder(), "M1\\");
  EXPECT_EQ(fm->level_name(), packed_name("M1"));
  // The search goes through the hint, then the group's folders in the order of the path file.
  // found_in is the folder noted in the record, which for a file that is not found is the last one
  // tried.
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
  // The record is looked up with the name as written in the row, in lower case, and still matches:
  // keys are formed without regard to case.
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
  // The third argument limits the search to the hint. An empty hint is the data root itself, where
  // LATE.TGA does not lie but EMPTY.TGA does, so the two checks on EMPTY.TGA below come out the
  // other way round.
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
  // A new manager for each row, because a record left from the first row would decide where the
  // second one looks.
  for (const row& r : rows) {
    make(r.packages);
    fm->select_package(pooled_string("m1"));
    EXPECT_EQ(open_and_read("diskonly.tga", "textures\\"), "disk only") << r.packages;
    EXPECT_EQ(open_and_read("diskonly.tga", "other\\"), r.second) << r.packages;
  }
}

TEST_F(FileManager, parses_the_path_file_fixture) {
  // The fixture folder takes the place of the temporary one, and a local manager is used because
  // make() would set the root and read the path file of the other tests.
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
    const node_vector<pooled_string>* g = m.search_group(packed_name(r.key));
    ASSERT_NE(g, nullptr) << r.key;
    std::vector<std::string> got;
    for (const pooled_string& e : *g) got.emplace_back(e.c_str());
    EXPECT_EQ(got, r.entries) << r.key;
  }
  // An extension that was never named gives null, not an empty group as .SND does.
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
      {"m9cityscapes\\ents\\", "-ENTS\\"},            // upper-cased, as a hint is
      {"\\M9CITYSCAPES\\\\ENTS\\", "-ENTS\\"},         // empty folder names dropped
      {"OLD\\M9CITYSCAPES\\ENTS\\", "\\OLD\\M9CITYSCAPES\\ENTS\\"},  // the level folder only at the start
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
  got.clear();
  for (const pooled_string& e : *fm->search_group(ent)) got.emplace_back(e.c_str());
  EXPECT_EQ(got, (std::vector<std::string>{"\\ENTITIES\\", "\\PROPS\\", "-ENTS\\"}));
  fm->remove_search_folder(ent, pooled_string("props\\"));  // the same folder in another case
  got.clear();
  for (const pooled_string& e : *fm->search_group(ent)) got.emplace_back(e.c_str());
  EXPECT_EQ(got, (std::vector<std::string>{"\\ENTITIES\\", "-ENTS\\"}));
  // Adding a folder for an extension without a group creates the group.
  fm->add_search_folder(packed_name(".NEW"), pooled_string("X\\"));
  ASSERT_NE(fm->search_group(packed_name(".NEW")), nullptr);
}

TEST_F(FileManager, handles_one_at_a_time_and_renumbered_after_reset) {
  make(false);
  const int32_t h0 = fm->open("wall.tga", "textures\\");
  ASSERT_EQ(h0, 0);
  EXPECT_TRUE(fm->is_open(h0));
  // A name has one record whatever its case, and that record is in use as long as h0 is open.
  EXPECT_EQ(fm->open("WALL.TGA", "TEXTURES\\"), -1);  // in use
  EXPECT_EQ(fm->get_size(h0), 9);
  // Filled with zeros, so that the four bytes read below end in a zero and can be compared as a
  // string.
  char buf[16] = {};
  EXPECT_EQ(fm->read(h0, buf, 4), 4);
  EXPECT_FALSE(fm->at_end(h0));
  EXPECT_EQ(fm->seek(h0, 5, 0), 5);
  EXPECT_EQ(fm->read(h0, buf, 4), 4);
  EXPECT_STREQ(buf, "wall");
  EXPECT_FALSE(get_short_read_flag());
  // "disk wall" has 9 bytes: 4 are read, the seek goes to 5, and the next 4 reach the end. The two
  // full reads leave the short read flag alone; this one gets nothing and sets it.
  EXPECT_EQ(fm->read(h0, buf, 4), 0);
  EXPECT_TRUE(fm->at_end(h0));
  EXPECT_TRUE(get_short_read_flag());
  fm->close(h0);
  EXPECT_FALSE(fm->is_open(h0));

  const int32_t h1 = fm->open("wall.tga", "textures\\");
  // The place of the closed handle is not used again, so h0 stays recognisable as closed instead
  // of standing for the new opening.
  EXPECT_EQ(h1, 1);
  fm->close(h0);  // closing a closed handle again must not free the name
  EXPECT_EQ(fm->open("wall.tga", "textures\\"), -1);
  const int32_t other = fm->open("crate.ent", "");
  EXPECT_EQ(other, 2);
  EXPECT_EQ(fm->handle_count(), 3);
  // -1 is what a failed open returns, 3 is one past the last handle. is_open() answers false for
  // such numbers, while reading or seeking with them is fatal.
  for (int32_t bad : {-1, 3, 1 << 30}) EXPECT_FALSE(fm->is_open(bad));

  fm->reset_level();
  EXPECT_EQ(fm->handle_count(), 0);
  EXPECT_FALSE(fm->is_open(h1));
  EXPECT_EQ(fm->find_record(packed_name("WALL.TGA")), nullptr);
  // The table starts again at 0, in a new generation of numbers.
  const int32_t again = fm->open("wall.tga", "textures\\");
  // The index is 0 as for the first handle, but the bits above it differ, so the old number cannot
  // pass for the new one.
  EXPECT_EQ(again & index_mask, 0);
  EXPECT_NE(again, h0);
  EXPECT_EQ(fm->handle_count(), 1);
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
  // Releasing does not give up the bytes: the next load returns the same pointer, without regard
  // to its hint. They are held until reset_level().
  fm->release_data(bytes);
  int32_t again_size = 0;
  EXPECT_EQ(fm->load("CRATE.ENT", "entities\\", again_size), bytes);
  EXPECT_EQ(again_size, 5);
  // A file loaded whole counts as in use, so it cannot also be opened through a handle before the
  // reset.
  EXPECT_EQ(fm->open("crate.ent", ""), -1);
  EXPECT_TRUE(fm->exists("crate.ent"));

  path_parts parts;
  split_path(parts, pooled_string("Textures\\Wall.tga"));
  const uint8_t* wall = fm->load_parts(parts, size);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wall), static_cast<size_t>(size)), "disk wall");
  // An empty file still gives a pointer. Only so can null stand for a failed load, with the size 0
  // in both cases.
  EXPECT_NE(fm->load("empty.tga", "", size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(fm->load("missing.tga", "", size), nullptr);
  EXPECT_EQ(size, 0);
  // A file open through a handle is not loaded whole.
  const int32_t h = fm->open("diskonly.tga", "textures\\");
  ASSERT_GE(h, 0);
  // Null here does not mean that the file is missing: its name is taken by the handle h.
  EXPECT_EQ(fm->load("diskonly.tga", "textures\\", size), nullptr);
  EXPECT_FALSE(get_short_read_flag());

  fm->reset_level();
  // The reset also frees the name of a file that was loaded whole, so CRATE.ENT opens again and
  // gets the first place in the table.
  EXPECT_EQ(fm->open("crate.ent", "") & index_mask, 0);
}

// A request can also be made with a packed_name and a pooled hint, or with a path split into
// parts. They share the records of the plain form, so each file here is opened or loaded once
// only.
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

// A missing file is told by the return value alone, -1, null or false. Nothing may appear on
// either output stream, in package mode as well, where packages and disk are both searched.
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
  // The root is taken off only when the path begins with it character by character, so "DATA\" in
  // upper case stays where it is. A path that is just the root becomes empty.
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
  // Catalogs are written to the working folder, which is therefore moved into the temporary one
  // for this test.
  testing_support::working_folder here(dir.path());
  make(false, true);
  // The catalog is named after the name part of the package: "bonus\menu" gives MENU.catalog,
  // without the folder.
  fm->set_level_package(pooled_string("M0menu\\menu"), pooled_string("bonus\\menu"));
  EXPECT_EQ(open_and_read("wall.tga", "textures\\"), "disk wall");
  int32_t size = 0;
  EXPECT_NE(fm->load("crate.ent", "", size), nullptr);
  EXPECT_TRUE(fm->exists("diskonly.tga", "textures\\"));  // looked at, not used
  EXPECT_EQ(fm->open("missing.tga", ""), -1);
  fm->reset_level();
  // CRATE.ENT comes first although it was used after WALL.TGA, so the lines do not follow the
  // order of use. Names that were only looked for, or not found, are left out.
  EXPECT_EQ(dir.read("MENU.catalog"), "ENTITIES\\CRATE.ENT\nTEXTURES\\WALL.TGA\n");

  // The next level's files go to its own catalog, written at exit.
  fm->set_level_package(pooled_string("M1\\m1"), pooled_string("m1"));
  EXPECT_EQ(open_and_read("local.tga", ""), "level local");
  fm.reset();
  EXPECT_EQ(dir.read("M1.catalog"), "M1\\TEXTURES\\LOCAL.TGA\n");
}

// Goes through the three occasions on which a catalog could be written, a reset, a direct call and
// the end of the manager, and expects no file from them.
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

// The constructor sets the pointer and the destructor clears it. The first check also relies on
// TearDown() having ended the managers of earlier tests.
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
  // With the level folder M1\, the entry "-\TEXTURES\" joins to M1\\TEXTURES\, and the empty
  // folder in the middle drops out.
  make(false);
  fm->set_level_package(pooled_string("\\M1\\m1"), pooled_string("\\m1"));
  EXPECT_STREQ(fm->level_folder(), "M1\\");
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
  // Package names and the level folder too: "\m1" is the package m1, and "\M1\m1" finds the
  // level's own files in it through "-\TEXTURES\".
  put("m1.pkg", tools::pkg_bytes({{"TEXTURES\\", "LEVELONLY.TGA", std::string(100, 'L')},
                                  {"M1\\TEXTURES\\", "PACKED.TGA", "level folder"}})
                    .value());
  make(true);
  fm->set_level_package(pooled_string("\\M1\\m1"), pooled_string("\\m1"));
  EXPECT_STREQ(fm->get_package_name().c_str(), "M1");
  // Index 0 is COMMON, so the level's package is looked for at 1. If the leading "\" had stayed in
  // its name, no package would be found there.
  ASSERT_TRUE(fm->get_package(1) != nullptr && fm->get_package(1)->is_loaded());
  EXPECT_EQ(open_and_read("levelonly.tga", "\\textures\\"), std::string(100, 'L'));
  EXPECT_EQ(open_and_read("packed.tga", ""), "level folder");
  EXPECT_EQ(flags_of("PACKED.TGA") & file_in_package, file_in_package);
}

TEST_F(FileManager, short_packages_are_discarded) {
  const std::string whole = temp_folder::read_host(dir.path() + "/data/m1.pkg");
  // 30 bytes hold the 12-byte header but not the 64-byte name of the first directory, so the
  // package ends inside its records.
  put("cut.pkg", whole.substr(0, 30));
  make(true);
  fm->select_package(pooled_string("cut"));
  EXPECT_EQ(fm->package_count(), 1);  // COMMON only
  EXPECT_EQ(fm->current_package_index(), 0);
  EXPECT_EQ(open_and_read("wall.tga", "textures\\"), "common wall");

  // A short COMMON stays in its place, empty: files come from the level package, then disk.
  put("COMMON.pkg", whole.substr(0, 11));
  // The 11 bytes just written are one short of the header's three 32-bit numbers.
  make(true);
  fm->select_package(pooled_string("m1"));
  EXPECT_EQ(fm->package_count(), 2);
  EXPECT_FALSE(fm->get_package(0)->is_loaded());
  EXPECT_EQ(fm->current_package_index(), 1);
  EXPECT_EQ(open_and_read("wall.tga", "textures\\"), "level wall");
  EXPECT_EQ(open_and_read("diskonly.tga", "textures\\"), "disk only");
}


TEST_F(FileManager, closed_handles_give_back_their_names) {
  // Under a long data root every full name takes one of the few 1024-byte string buffers.
  const std::string long_folder = "data/" + std::string(70, 'r');
  for (int i = 0; i < 400; ++i) dir.write(long_folder + "/Textures/T" + std::to_string(i) + ".tga", "t");
  forget_host_folders();
  file_manager m(file_manager_modes{false, false});
  const std::string root = dir.engine() + "data\\" + std::string(70, 'r') + "\\";
  // With 88 characters of root, the shortest full name here, ending in TEXTURES\T0.TGA, has at
  // least 103 characters.
  ASSERT_GE(root.size(), 88u);
  m.set_root_name(pooled_string(root.c_str()));
  // Counted after the root is set, so that strings the manager keeps for itself are on both sides
  // of the comparison at the end.
  const int large_free = string_pool_free_count(string_pool::large);
  for (int i = 0; i < 400; ++i) {
    const std::string name = "t" + std::to_string(i) + ".tga";
    const int32_t h = m.open(name.c_str(), "textures\\");
    ASSERT_GE(h, 0) << name;
    EXPECT_STREQ(m.get_name(h).c_str(), (root + "TEXTURES\\T" + std::to_string(i) + ".TGA").c_str());
    m.close(h);
    EXPECT_FALSE(m.is_open(h));
  }
  // If closed handles kept their full names, up to 400 buffers would be gone by now.
  EXPECT_EQ(string_pool_free_count(string_pool::large), large_free);
  EXPECT_EQ(m.handle_count(), 400);  // numbers are still never reused before the reset
}

TEST_F(FileManager, whole_file_loads_end_in_a_zero_byte) {
  make(true);
  fm->select_package(pooled_string("m1"));
  struct row {
    const char* name;
    const char* hint;
    int32_t size;
  } const rows[] = {{"crate.ent", "", 5}, {"levelonly.tga", "textures\\", 100}, {"empty.tga", "", 0}};
  // One file from disk, one from a package and one without any bytes, since the closing zero has
  // to be there whichever way the bytes came.
  for (const row& r : rows) {
    int32_t size = -1;
    const uint8_t* bytes = fm->load(r.name, r.hint, size);
    ASSERT_NE(bytes, nullptr) << r.name;
    EXPECT_EQ(size, r.size) << r.name;
    // The zero lies just behind the reported size, so text can be used as a C string. An empty
    // file thus still has one byte to point at.
    EXPECT_EQ(bytes[size], 0) << r.name;
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(bytes)), static_cast<size_t>(size)) << r.name;
  }
}

TEST_F(FileManager, a_reader_that_outlives_the_reset_leaves_the_new_files_alone) {
  make(false);
  int32_t fresh = -1;
  {
    text_file old;
    old.open(pooled_string("entities\\crate.ent"), 1);
    ASSERT_FALSE(old.is_closed());
    // Ends the reader's handle behind its back: the reader still holds the old number and will try
    // to close it when it goes out of scope.
    fm->reset_level();
    // The table starts at the front again, so this handle can get the very place the old reader's
    // had. Only the upper bits of the number keep the two apart.
    fresh = fm->open("wall.tga", "textures\\");
    ASSERT_GE(fresh, 0);
    EXPECT_FALSE(old.is_open());
  }  // its destructor closes nothing of the new level
  EXPECT_TRUE(fm->is_open(fresh));
  EXPECT_EQ(read_all(fresh), "disk wall");
}

TEST_F(FileManager, hints_that_carry_the_data_root_lose_it) {
  // A folder from chunk_file::get_dir() is the root and the folder; any order of requests works.
  const std::string with_root = data + "TEXTURES\\";
  // A name stays where it was first found, so a root kept in the record would spoil the second
  // request in one order or the other. The record must say "TEXTURES\" in both.
  for (bool root_first : {true, false}) {
    make(false);
    const char* first = root_first ? with_root.c_str() : "textures\\";
    const char* second = root_first ? "textures\\" : with_root.c_str();
    EXPECT_EQ(open_and_read("wall.tga", first), "disk wall") << root_first;
    EXPECT_EQ(open_and_read("wall.tga", second), "disk wall") << root_first;
    EXPECT_TRUE(fm->exists("diskonly.tga", with_root.c_str(), true));
    int32_t size = 0;
    EXPECT_NE(fm->load("diskonly.tga", with_root.c_str(), size), nullptr);
    EXPECT_STREQ(fm->find_record(packed_name("WALL.TGA"))->path.c_str(), "TEXTURES\\");
  }
}

TEST_F(FileManager, search_folders_lie_under_the_level_folder_only_when_they_begin_with_it) {
  // With the level M1\m1, ROOM1\ENTS\ is not M1\ENTS\: "lamp.ent" must come from ROOM1\ENTS\.
  put("Room1/Ents/Lamp.ent", "room lamp");
  put("M1/Ents/Lamp.ent", "level lamp");
  put("COMMON.pkg", tools::pkg_bytes({{"PROPS\\", "CHAIR.ENT", "packed chair"}}).value());
  make(true);
  fm->set_level_package(pooled_string("M1\\m1"), pooled_string("m1"));
  const packed_name ent(".ENT");
  fm->add_search_folder(ent, pooled_string("ROOM1\\ENTS\\"));
  fm->add_search_folder(ent, pooled_string("props\\"));  // upper-cased: found in the package
  fm->add_search_folder(ent, pooled_string((data + "M1\\ENTS\\").c_str()));  // root stripped
  std::vector<std::string> got;
  for (const pooled_string& e : *fm->search_group(ent)) got.emplace_back(e.c_str());
  EXPECT_EQ(got, (std::vector<std::string>{"\\ENTITIES\\", "\\ROOM1\\ENTS\\", "\\PROPS\\", "-ENTS\\"}));
  EXPECT_EQ(open_and_read("lamp.ent", ""), "room lamp");
  EXPECT_EQ(open_and_read("chair.ent", ""), "packed chair");
}

TEST_F(FileManager, only_regular_files_open_and_opening_never_blocks) {
  // A FIFO would hold the program in open() for ever; a folder is no file.
  ASSERT_EQ(::mkfifo((dir.path() + "/data/Textures/Pipe.tga").c_str(), 0600), 0);
  dir.make_folder("data/Textures/Folder.tga");
  forget_host_folders();
  make(false);
  int32_t size = 0;
  // Opening, loading and asking must agree that these are no files, although both names exist in
  // the folder.
  for (const char* name : {"pipe.tga", "folder.tga"}) {
    EXPECT_EQ(fm->open(name, "textures\\"), -1) << name;
    EXPECT_EQ(fm->load(name, "textures\\", size), nullptr) << name;
    EXPECT_FALSE(fm->exists(name, "textures\\")) << name;
  }
}

TEST_F(FileManager, links_that_stay_inside_the_data_folder_are_followed) {
  // Three kinds of link: a relative one to a folder, an absolute one to a folder, and one to a
  // file that climbs out of Other with ".." but ends inside the data folder.
  ASSERT_EQ(::symlink("Textures", (dir.path() + "/data/Alias").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/data/Textures").c_str(), (dir.path() + "/data/Absolute").c_str()), 0);
  ASSERT_EQ(::symlink("../Textures/Wall.tga", (dir.path() + "/data/Other/Link.tga").c_str()), 0);
  // The links were made without put(), so the remembered folders have to be dropped here.
  forget_host_folders();
  make(false);
  EXPECT_EQ(open_and_read("wall.tga", "alias\\"), "disk wall");
  EXPECT_EQ(open_and_read("diskonly.tga", "absolute\\"), "disk only");
  EXPECT_EQ(open_and_read("link.tga", "other\\"), "disk wall");
}

TEST_F(FileManager, a_shared_package_of_30000_entries_keeps_its_names_out_of_the_pools) {
  std::vector<tools::pkg_file> entries;
  for (int i = 0; i < 30000; ++i) {
    // Odd numbers go to TEXTURES\, even ones to ENTS\, and the content is the number itself, so a
    // wrong entry shows in what is read.
    entries.push_back({i % 2 ? "TEXTURES\\" : "ENTS\\", "F" + std::to_string(i) + ".DAT", std::to_string(i)});
  }
  put("COMMON.pkg", tools::pkg_bytes(entries).value());
  const int small_free = string_pool_free_count(string_pool::small);
  make(true);
  fm->select_package(pooled_string("m1"));
  ASSERT_EQ(fm->get_package(0)->entry_count(), 30000);
  // Leaves room for a few strings the manager keeps for itself. One pooled name per entry would
  // need 30000.
  EXPECT_GE(string_pool_free_count(string_pool::small), small_free - 8);
  // The ends and the middle of the list. The wrong folder is asked first and must fail, as .DAT
  // has no search group; that failure must not keep the right folder from being found afterwards.
  for (int i : {0, 1, 14999, 29998, 29999}) {
    const std::string name = "f" + std::to_string(i) + ".dat";
    EXPECT_EQ(open_and_read(name.c_str(), i % 2 ? "ents\\" : "textures\\"), "<not found>") << name;
    EXPECT_EQ(open_and_read(name.c_str(), i % 2 ? "textures\\" : "ents\\"), std::to_string(i)) << name;
  }
  EXPECT_EQ(open_and_read("f30000.dat", "textures\\"), "<not found>");
}


// Thousands of records in one level, the record index growing as they come: each name keeps its
// own record (in use while its handle is open), and a reset forgets them all.
TEST_F(FileManager, every_record_of_a_big_level_is_its_own_file) {
  constexpr int count = 3000;
  std::vector<tools::pkg_file> entries;
  for (int i = 0; i < count; ++i) entries.push_back({"TEXTURES\\", "T" + std::to_string(i) + ".TGA", std::to_string(i)});
  put("m1.pkg", tools::pkg_bytes(entries).value());
  make(true);
  fm->select_package(pooled_string("m1"));
  // The second pass repeats everything after a reset: if the reset left a single record in use,
  // its open would fail.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int32_t> handles;
    for (int i = 0; i < count; ++i) {
      handles.push_back(fm->open(("t" + std::to_string(i) + ".tga").c_str(), "textures\\"));
      ASSERT_GE(handles.back(), 0) << i;
    }
    for (int i = 0; i < count; i += 7) {
      // Asked for in upper case while the lower-case request is still open, so both spellings have
      // to lead to the same record among the 3000.
      EXPECT_EQ(fm->open(("T" + std::to_string(i) + ".TGA").c_str(), "TEXTURES\\"), -1) << "in use: " << i;
      EXPECT_EQ(read_all(handles[static_cast<size_t>(i)]), std::to_string(i));
      EXPECT_NE(flags_of(("T" + std::to_string(i) + ".TGA").c_str()) & file_in_use, 0) << i;
    }
    for (int32_t h : handles) fm->close(h);
    EXPECT_EQ(flags_of("T2999.TGA") & file_in_use, 0);
    EXPECT_EQ(open_and_read("t1234.tga", "textures\\"), "1234");
    // The numbers end at 2999, so this name was never requested and has no record.
    EXPECT_EQ(flags_of("T3000.TGA"), 0) << "never asked for";
    fm->reset_level();
    EXPECT_EQ(flags_of("T1234.TGA"), 0) << "forgotten at the reset";
    fm->select_package(pooled_string("m1"));
  }
}

TEST_F(FileManager, a_path_file_may_start_with_a_byte_order_mark) {
  // The first three bytes are the UTF-8 byte order mark. If they stayed on the line, it would not
  // begin with "[" and the group would not be seen. The "\r" at the line ends must not become part
  // of the entry either.
  put("zv_paths.txt", "\xEF\xBB\xBF[.TGA]\r\n\\TEXTURES\\\r\n");
  make(false);
  const node_vector<pooled_string>* g = fm->search_group(packed_name(".TGA"));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->size(), 1u);
  EXPECT_STREQ((*g)[0].c_str(), "\\TEXTURES\\");
}

// The same fixture under a name ending in DeathTest, which makes GoogleTest run these tests before
// the other suites.
class FileManagerDeathTest : public FileManager {};

TEST_F(FileManagerDeathTest, unknown_handle_numbers_are_fatal) {
  make(false);
  const int32_t h = fm->open("wall.tga", "textures\\");
  ASSERT_EQ(h, 0);
  char buf[4];
  // With one handle given out, -1 and 1 are both outside the table. The report names the call that
  // was made, so the tests go through them one by one.
  ZV_EXPECT_FATAL(fm->read(-1, buf, 4), "Bad file handle -1 in file_manager::read");
  ZV_EXPECT_FATAL(fm->read(1, buf, 4), "Bad file handle 1 in file_manager::read");
  ZV_EXPECT_FATAL(fm->seek(7, 0, 0), "Bad file handle 7 in file_manager::seek");
  ZV_EXPECT_FATAL(fm->at_end(-1), "Bad file handle -1 in file_manager::at_end");
  ZV_EXPECT_FATAL(fm->get_name(1), "Bad file handle 1 in file_manager::get_name");
  ZV_EXPECT_FATAL(fm->get_size(1), "Bad file handle 1 in file_manager::get_size");
  ZV_EXPECT_FATAL(fm->close(-1), "Bad file handle -1 in file_manager::close");
  fm->reset_level();
  // The reset emptied the table, so the number that was valid a moment ago is now simply outside
  // it. It is called stale only once a newer handle has taken its place.
  ZV_EXPECT_FATAL(fm->read(h, buf, 4), "Bad file handle 0 in file_manager::read");
}

TEST_F(FileManagerDeathTest, paths_from_data_stay_under_the_root) {
  put("zv_paths.txt", std::string(default_paths) + "[.TXT]\n\\..\\OUTSIDE\\\n");
  dir.write("outside/x.txt", "secret");
  // The reported path is hint and name joined in upper case. The rows try ".." with and without a
  // leading "\", a drive letter, a path from the host's root and a "/" inside a name or hint. In
  // the last one the name is harmless and the hint empty, and the ".." comes from the path file's
  // own .TXT group.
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
    // The manager is built inside the block, so a row does not start with records from the row
    // before.
    ZV_EXPECT_FATAL(
        {
          make(false);
          fm->open(r.name, r.hint);
        },
        r.message)
        << r.name;
    // Loading has to refuse the same paths as opening; here only the start of the report is
    // compared.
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
  // The level folder is reported as it was given, with "level" in lower case, while the package
  // names above and below appear in upper case.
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
  // 36 + 4 = 40 characters, the most a key can hold. The result is an ordinary "not found", not an
  // error.
  const std::string forty = std::string(36, 'A') + ".TGA";
  EXPECT_EQ(fm->open(forty.c_str(), ""), -1);  // exactly 40: a key like any other
  // 45 characters. Cut to 40, the key would be the same as that of any other name with these first
  // 40 characters, so a long name is refused in open, load and exists.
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
    std::string text;
    const char* message;
  } const rows[] = {
      {"\\TEXTURES\\\n[.TGA]\n", "Error reading path file, no extension found \\('zv_paths\\.txt', line 1\\)"},
      {"\n\n  \r\n-X\\\n", "no extension found \\('zv_paths\\.txt', line 4\\)"},
      {"[.TGA]\n[\n", "Error reading path file zv_paths.txt, bad group line \\[ on line 2"},
      {"[]\n", "bad group line \\[\\]"},
      {"[.TGA\n\\X\\\n", "bad group line \\[\\.TGA"},
      {"[.TGA] \n", "bad group line"},
      // The marker is dropped when the folder is used: "TEXTURES\" would become "EXTURES\".
      {"[.TGA]\nTEXTURES\\\n", "zv_paths\\.txt, folder TEXTURES\\\\ on line 2 starts with neither '\\\\' nor '-'"},
      // Cut to 40 characters, two long names would share one group.
      {"[." + std::string(40, 'G') + "]\n", "zv_paths\\.txt, group name longer than 40 characters on line 1"},
      // The rest of the file would be dropped.
      {std::string("[.TGA]\n\\X\\\n\\Y\0\\\n[.ENT]\n"sv), "zv_paths\\.txt, zero byte on line 3"},
  };
  for (const row& r : rows) {
    put("zv_paths.txt", r.text);
    // make() reads the path file, so building the manager is already the step that fails.
    ZV_EXPECT_FATAL(make(false), r.message) << r.text;
  }
  put("zv_paths.txt", "[.TGA]\n\\" + std::string(262, 'X') + "\n");
  make(false);  // 263 characters: the longest line
  put("zv_paths.txt", "[." + std::string(39, 'G') + "]\n");
  make(false);  // a 40-character key
  // One "\" and 263 more characters make 264, one above the longest line allowed.
  put("zv_paths.txt", "[.TGA]\n\\" + std::string(263, 'X') + "\n");
  ZV_EXPECT_FATAL(make(false), "zv_paths\\.txt, line 2 longer than 263 characters");
  // A path file that cannot be opened is fatal, unlike a missing package or a missing data file.
  ZV_EXPECT_FATAL(
      {
        file_manager m(file_manager_modes{false, false});
        m.load_path_file(pooled_string("nope.txt"));
      },
      "Error\\.  Could not open path file nope\\.txt");
}

TEST_F(FileManagerDeathTest, handles_from_before_a_reset_are_fatal_never_another_file) {
  make(false);
  const int32_t old = fm->open("wall.tga", "textures\\");
  ASSERT_EQ(old, 0);
  fm->reset_level();
  // Another file now has index 0, the place the old handle pointed to. Without the bits above the
  // index, the old number would read from CRATE.ENT.
  const int32_t fresh = fm->open("crate.ent", "");
  ASSERT_EQ(fresh & index_mask, 0);
  EXPECT_FALSE(fm->is_open(old));
  EXPECT_TRUE(fm->is_open(fresh));
  char buf[4];
  const std::string stale = "Stale file handle 0 \\(from before the last level reset\\) in file_manager::";
  ZV_EXPECT_FATAL(fm->read(old, buf, 4), stale + "read");
  ZV_EXPECT_FATAL(fm->get_name(old), stale + "get_name");
  ZV_EXPECT_FATAL(fm->close(old), stale + "close");
  fm->close(fresh);
  // The third state: the number belongs to this level, but its handle was closed. Reading or
  // asking for the size is then fatal, while closing it again does nothing.
  ZV_EXPECT_FATAL(fm->read(fresh, buf, 4), "Closed file handle " + std::to_string(fresh) + " in file_manager::read");
  ZV_EXPECT_FATAL(fm->get_size(fresh), "Closed file handle .* in file_manager::get_size");
}

TEST_F(FileManagerDeathTest, names_that_carry_their_folder_are_fatal) {
  // They would be found on disk, but never in a package: ask by name and hint.
  make(false);
  // A package looks up folder and name as a pair, so a name with its folder in it would match no
  // entry there. It is refused in both modes, so that a request that works on disk also works with
  // packages.
  const char* report = "File name 'TEXTURES\\\\WALL\\.TGA' carries a folder: ask for a file by its name and a folder hint";
  ZV_EXPECT_FATAL(fm->open("textures\\wall.tga", nullptr), report);
  ZV_EXPECT_FATAL(fm->exists("textures\\wall.tga", ""), report);
  ZV_EXPECT_FATAL(
      {
        int32_t size;
        fm->load("textures\\wall.tga", "", size);
      },
      report);
}

TEST_F(FileManagerDeathTest, links_that_leave_the_data_folder_are_refused) {
  // This folder lies beside the data folder, not in it. The links below lead there through a
  // folder, a single file and a package, once with an absolute target.
  dir.write("outside/x.tga", "outside");
  dir.write("outside/far.pkg", temp_folder::read_host(dir.path() + "/data/m1.pkg"));
  ASSERT_EQ(::symlink("../outside", (dir.path() + "/data/Linked").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/outside/x.tga").c_str(), (dir.path() + "/data/Textures/Escape.tga").c_str()), 0);
  ASSERT_EQ(::symlink("../outside/far.pkg", (dir.path() + "/data/far.pkg").c_str()), 0);
  forget_host_folders();
  const char* why = "a link leads outside the data folder";
  ZV_EXPECT_FATAL(
      {
        make(false);
        fm->open("x.tga", "linked\\");
      },
      std::string("Refused path 'LINKED\\\\X\\.TGA' for file 'X\\.TGA': ") + why);
  ZV_EXPECT_FATAL(
      {
        make(false);
        int32_t size;
        fm->load("escape.tga", "textures\\", size);
      },
      std::string("Refused path 'TEXTURES\\\\ESCAPE\\.TGA' for file 'ESCAPE\\.TGA': ") + why);
  // Even asking whether the file exists is fatal, rather than answering false.
  ZV_EXPECT_FATAL(
      {
        make(false);
        fm->exists("x.tga", "linked\\");
      },
      why);
  ZV_EXPECT_FATAL(
      {
        make(true);
        fm->select_package(pooled_string("far"));
      },
      std::string("Refused path 'FAR\\.pkg' for file 'FAR\\.pkg': ") + why);
}

TEST_F(FileManagerDeathTest, a_package_cut_after_loading_is_fatal_in_a_whole_file_load) {
  make(true);
  fm->select_package(pooled_string("m1"));
  const std::string whole = temp_folder::read_host(dir.path() + "/data/m1.pkg");
  // LEVELONLY.TGA has 100 bytes and lies last in the package, so cutting 50 bytes takes its second
  // half.
  put("m1.pkg", whole.substr(0, whole.size() - 50));  // the same file, its last entry cut
  // The records were read when the package was loaded and still say 100 bytes. A load that got
  // only 50 must not hand them out as the whole file.
  ZV_EXPECT_FATAL(
      {
        int32_t size;
        fm->load("levelonly.tga", "textures\\", size);
      },
      "unexpected end of TEXTURES\\\\LEVELONLY\\.TGA in package file .*M1\\.pkg");
}

TEST_F(FileManagerDeathTest, files_too_large_for_32_bit_sizes_are_fatal_and_named) {
  // 4294967296 + 69 = 4294967365, which cut to 32 bits would pass for a file of 69 bytes. The
  // package size works the same way: 4294967296 + 274 = 4294967570.
  sparse("Textures/Huge.tga", (int64_t{1} << 32) + 69);
  sparse("Textures/Max.tga", INT32_MAX);
  sparse("huge.pkg", (int64_t{1} << 32) + 274);
  make(false);
  // The block holds both calls, so the test does not depend on whether open() or get_size() is the
  // one to report the size.
  ZV_EXPECT_FATAL(
      {
        const int32_t h = fm->open("huge.tga", "textures\\");
        fm->get_size(h);
      },
      "File .*TEXTURES\\\\HUGE\\.TGA is too large: 4294967365 bytes, the engine reads files of at most 2147483647");
  ZV_EXPECT_FATAL(
      {
        int32_t size;
        fm->load("huge.tga", "textures\\", size);
      },
      "HUGE\\.TGA is too large");
  // One byte short of the limit still has no room for the terminating zero.
  ZV_EXPECT_FATAL(
      {
        int32_t size;
        fm->load("max.tga", "textures\\", size);
      },
      "File .*TEXTURES\\\\MAX\\.TGA is too large to load whole");
  // A package has the same size limit as a single file, and here the size is fatal instead of the
  // package being dropped as a short one is.
  ZV_EXPECT_FATAL(
      {
        make(true);
        fm->select_package(pooled_string("huge"));
      },
      "File .*HUGE\\.pkg is too large: 4294967570 bytes");
}

}  // namespace
}  // namespace zv
