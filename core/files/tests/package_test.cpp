/*
 * Loads packages and checks that entries are found, read and named as the file says. Package bytes
 * come from hand-made fixtures, from the writer in tools, or from the sample with one part
 * damaged; put writes them into the data folder, and set_name followed by load reads them back.
 * Entries are then addressed by the index that find_entry returns, -1 meaning none. A file that
 * ends within its header or records makes load return false, while a data area, index or name that
 * does not fit is fatal.
 */
#include "core/files/package.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/host_path.h"
#include "core/testing/temp_folder.h"
#include "tools/pkg/pkg_writer.h"

namespace zv {
namespace {

using testing_support::temp_folder;
using tools::pkg_file;

std::string fixture(const char* name) { return temp_folder::read_host(std::string(ZV_TEST_DATA) + "/packages/" + name); }

// The sample package with the 32-bit word at offset replaced.
std::string patched_sample(size_t at, uint32_t value) {
  std::string b = fixture("sample.pkg");
  tools::patch_u32(b, at, value);
  return b;
}

class Package : public ::testing::Test {
protected:
  void SetUp() override {
    set_data_folder(pooled_string(dir.engine().c_str()));
    forget_host_folders();
  }
  void TearDown() override { set_data_folder(pooled_string()); }
  // Forgets the listings after each write, so the next load looks at the folder as it now is, also
  // when one name is written twice in a test.
  void put(const char* name, const std::string& bytes) {
    dir.write(name, bytes);
    forget_host_folders();
  }
  temp_folder dir;
};

// Other tests build packages with this writer, so it is held here against bytes that it did not
// produce. The empty list is spelled with its type because pkg_bytes also takes a layout.
TEST_F(Package, writer_matches_the_hand_made_sample) {
  EXPECT_EQ(tools::pkg_bytes({{"TEXTURES\\", "WALL.TGA", "HELLO"}}).value(), fixture("sample.pkg"));
  EXPECT_EQ(tools::pkg_bytes(std::vector<pkg_file>{}).value(), fixture("empty.pkg"));
}

// The look-up as the format defines it: the directories in file order, each named dir_name
// searched in its list order, the first entry named file_name answered.
int32_t walk_directories(const tools::pkg_layout& layout, const std::string& file_name, const std::string& dir_name) {
  for (const auto& d : layout.directories) {
    if (d.name != dir_name) continue;
    for (uint32_t i : d.indices)
      if (layout.files[i].name == file_name) return static_cast<int32_t>(i);
  }
  return -1;
}

TEST_F(Package, the_index_finds_what_the_walk_over_the_directories_finds) {
  // Repeated directory names, names repeated among the files, files listed in several lists and
  // twice in one: every kind of pair whose first listing must win.
  unsigned seed = 2024;
  const auto next = [&seed](unsigned n) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % n; };
  const std::vector<std::string> dirs = {"A\\", "B\\", "TEXTURES\\", "A\\", "", "ENTS\\SUB\\", "B\\"};
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) names.push_back("N" + std::to_string(i) + (i % 3 ? ".TGA" : ".ENT"));
  tools::pkg_layout layout;
  // 600 records share 150 names, four each on average, so a matching name alone is not enough: the
  // index must be that of the first listing.
  for (int f = 0; f < 600; ++f) layout.files.push_back({names[next(150)], 0, 0});
  for (const std::string& d : dirs) {
    tools::pkg_layout::directory listing{d, {}};
    const unsigned listed = 20 + next(200);
    for (unsigned i = 0; i < listed; ++i) listing.indices.push_back(next(600));
    layout.directories.push_back(listing);
  }
  put("mixed.pkg", tools::pkg_bytes(layout));
  package p;
  p.set_name(pooled_string("mixed"));
  ASSERT_TRUE(p.load());
  int found = 0;
  // One folder and one name that the package lacks are added, so misses of both kinds are compared
  // too.
  std::vector<std::string> asked_dirs = dirs;
  asked_dirs.push_back("MISSING\\");
  std::vector<std::string> asked_names = names;
  asked_names.push_back("NOT.THERE");
  for (const std::string& d : asked_dirs) {
    for (const std::string& n : asked_names) {
      const int32_t expected = walk_directories(layout, n, d);
      found += expected >= 0;
      ASSERT_EQ(p.find_entry(n, d), expected) << n << " in '" << d << "'";
    }
  }
  EXPECT_GT(found, 300);  // the table is not all misses
}

TEST_F(Package, loads_and_finds_by_exact_names) {
  put("sample.pkg", fixture("sample.pkg"));
  package p;
  p.set_name(pooled_string("sample"));
  ASSERT_TRUE(p.load());
  EXPECT_TRUE(p.is_loaded());
  ASSERT_EQ(p.entry_count(), 1);
  // Unlike host paths, entry names are compared exactly, case included, and the directory must
  // carry its trailing "\".
  struct row {
    const char* file;
    const char* dir;
    int32_t entry;
  } const rows[] = {
      {"WALL.TGA", "TEXTURES\\", 0}, {"WALL.TGA", "TEXTURES", -1}, {"WALL.TGA", "textures\\", -1},
      {"wall.tga", "TEXTURES\\", -1}, {"WALL.TGA", "", -1},         {"WALL", "TEXTURES\\", -1},
  };
  for (const row& r : rows) {
    EXPECT_EQ(p.find_entry(pooled_string(r.file), pooled_string(r.dir)), r.entry) << r.file << " in " << r.dir;
  }
  p.open_entry(0);
  char buf[8] = {};
  EXPECT_EQ(p.read(0, buf, 8), 5);
  EXPECT_STREQ(buf, "HELLO");
  EXPECT_TRUE(p.at_end(0));
  EXPECT_STREQ(p.get_entry_name(0).c_str(), "WALL.TGA");
  EXPECT_STREQ(p.get_entry_dir(0).c_str(), "TEXTURES\\");
  EXPECT_EQ(p.get_entry_size(0), 5);
}

TEST_F(Package, empty_and_missing_packages) {
  put("empty.pkg", fixture("empty.pkg"));
  package empty;
  empty.set_name(pooled_string("empty"));
  // A package with no entries still loads; a missing file makes load return false without a fatal
  // error.
  ASSERT_TRUE(empty.load());
  EXPECT_EQ(empty.entry_count(), 0);
  EXPECT_EQ(empty.find_entry(pooled_string("WALL.TGA"), pooled_string("TEXTURES\\")), -1);

  package missing;
  missing.set_name(pooled_string("levels\\nothing"));
  EXPECT_FALSE(missing.load());
  EXPECT_FALSE(missing.is_loaded());
}

TEST_F(Package, last_directory_list_wins) {
  put("two.pkg", fixture("two_dirs.pkg"));
  package p;
  p.set_name(pooled_string("TWO"));
  ASSERT_TRUE(p.load());
  // Entry 2 is listed under both directories and can be found through either, but it keeps one
  // directory name, that of the later list.
  const int32_t readme = p.find_entry(pooled_string("README.TXT"), pooled_string("TEXTURES\\"));
  EXPECT_EQ(readme, 2);
  EXPECT_EQ(p.find_entry(pooled_string("README.TXT"), pooled_string("ENTITIES\\")), 2);
  EXPECT_STREQ(p.get_entry_dir(2).c_str(), "ENTITIES\\");
  EXPECT_STREQ(p.get_entry_dir(0).c_str(), "TEXTURES\\");
  EXPECT_EQ(p.find_entry(pooled_string("CRATE.ENT"), pooled_string("TEXTURES\\")), -1);
  EXPECT_EQ(p.get_entry_size(2), 0);
  char c;
  EXPECT_EQ(p.read(2, &c, 1), 0);
}

TEST_F(Package, entry_reads_and_seeks_stay_inside_the_entry) {
  std::string hundred;
  // Each byte equals its offset, so the first byte read tells where the read began. The entries on
  // both sides hold other bytes, which would show up if a read crossed the border.
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>(i);
  put("reads.pkg", tools::pkg_bytes({{"A\\", "FIRST.BIN", "xyz"}, {"A\\", "HUNDRED.BIN", hundred}, {"A\\", "LAST.BIN", "tail"}}).value());
  package p;
  p.set_name(pooled_string("reads"));
  ASSERT_TRUE(p.load());
  const int32_t e = p.find_entry(pooled_string("HUNDRED.BIN"), pooled_string("A\\"));
  ASSERT_EQ(e, 1);
  p.open_entry(e);
  EXPECT_TRUE(p.is_entry_open(e));
  EXPECT_FALSE(p.is_entry_open(0));
  EXPECT_FALSE(p.is_entry_open(17));
  char buf[64];
  EXPECT_EQ(p.read(e, buf, 64), 64);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(p.read(e, buf, 64), 36);
  EXPECT_EQ(buf[0], 64);
  EXPECT_EQ(p.read(e, buf, 64), 0);

  // Positions are clamped to 0..100 instead of failing. The rows run in order and the reads move
  // on: after row two the position is 100, so +5 still gives 100; row four also ends at 100, and
  // -1000 from there gives 0, with 8 bytes readable.
  struct row {
    int32_t offset, mode;
    uint32_t position;
    int32_t readable;  // of 8
  } const rows[] = {
      {90, 0, 90, 8}, {-4, 2, 96, 4}, {5, 1, 100, 0}, {1000, 0, 100, 0}, {-1000, 1, 0, 8}, {-1, 0, 0, 8}, {50, 2, 100, 0},
  };
  for (const row& r : rows) {
    p.seek(e, r.offset, r.mode);
    EXPECT_EQ(p.get_position(e), r.position) << r.offset << "," << r.mode;
    EXPECT_EQ(p.read(e, buf, 8), r.readable) << r.offset << "," << r.mode;
  }
  p.seek(e, -4, 2);
  ASSERT_EQ(p.read(e, buf, 8), 4);
  EXPECT_EQ(buf[0], 96);
  EXPECT_EQ(buf[3], 99);
  p.close_entry(e);
  EXPECT_FALSE(p.is_entry_open(e));
  EXPECT_EQ(p.get_position(e), 0u);
}

TEST_F(Package, a_file_cut_short_after_loading_gives_fewer_bytes) {
  put("cut.pkg", tools::pkg_bytes({{"A\\", "TEN.BIN", "0123456789"}}).value());
  package p;
  p.set_name(pooled_string("cut"));
  ASSERT_TRUE(p.load());
  const std::string whole = dir.read("cut.pkg");
  // The data lies at the end of the file, so dropping 4 bytes leaves 6 of the entry's 10.
  dir.write("cut.pkg", whole.substr(0, whole.size() - 4));  // the same file, shorter
  p.open_entry(0);
  char buf[16] = {};
  EXPECT_EQ(p.read(0, buf, 16), 6);
  EXPECT_STREQ(buf, "012345");
  EXPECT_EQ(p.get_position(0), 6u);
  // The position is 6 of a declared 10, so at_end stays false although no more bytes come. A loop
  // that waits only for at_end would not finish on such a file.
  EXPECT_FALSE(p.at_end(0));
  EXPECT_EQ(p.read(0, buf, 16), 0);
}

TEST_F(Package, catalog_goes_to_the_working_folder_under_the_name_part) {
  testing_support::working_folder here(dir.path());
  package p;
  p.set_name(pooled_string("BONUS\\MENU"));
  p.write_catalog();  // empty: nothing
  EXPECT_FALSE(dir.exists("MENU.catalog"));
  p.add_catalog_entry(pooled_string("TEXTURES\\"), pooled_string("WALL"), pooled_string(".TGA"));
  p.add_catalog_entry(pooled_string(""), pooled_string("GAME"), pooled_string(".SCN"));
  p.write_catalog();
  EXPECT_EQ(dir.read("MENU.catalog"), "TEXTURES\\WALL.TGA\nGAME.SCN\n");

  package odd;
  // The file name comes from the part after the last "\", with the characters -, space and $ left
  // out and letters, digits and _ kept: X\A-B $C_1 gives ABC_1.
  odd.set_name(pooled_string("X\\A-B $C_1"));
  odd.add_catalog_entry(pooled_string("D\\"), pooled_string("N"), pooled_string(".E"));
  odd.write_catalog();
  EXPECT_EQ(dir.read("ABC_1.catalog"), "D\\N.E\n");
}

TEST_F(Package, short_packages_are_no_packages) {
  const std::string good = fixture("sample.pkg");
  // Offsets in the sample: header 0..11, directory record 12..79, its index 80, file record
  // 84..131, data 132..136.
  auto header_only = [&](uint32_t data_size) {
    std::string b = good.substr(0, 12);
    tools::patch_u32(b, 8, data_size);
    return b;
  };
  // The huge counts must be held against the bytes present: 1000 file records of 48 bytes need
  // 48000 in a file of 137.
  struct row {
    const char* name;
    std::string bytes;
  } const rows[] = {
      {"empty file", ""},
      {"inside the header", good.substr(0, 5)},
      {"header only", header_only(0)},
      {"header only, data size over the header", header_only(5)},
      {"inside a directory record", good.substr(0, 40)},
      {"inside an index list", good.substr(0, 82)},
      {"inside the file records", good.substr(0, 100)},
      {"huge directory count", patched_sample(0, 0x10000000)},
      {"huge index count", patched_sample(76, 0xFFFFFFFF)},
      {"huge file count", patched_sample(4, 1000)},
  };
  for (const row& r : rows) {
    put("SHORT.pkg", r.bytes);
    package p;
    p.set_name(pooled_string("short"));
    EXPECT_FALSE(p.load()) << r.name;
    EXPECT_FALSE(p.is_loaded()) << r.name;
    EXPECT_EQ(p.entry_count(), 0) << r.name;
    EXPECT_EQ(p.find_entry(pooled_string("WALL.TGA"), pooled_string("TEXTURES\\")), -1) << r.name;
    // The same object loads the package once it is whole.
    put("SHORT.pkg", good);
    // A failed load leaves nothing behind that would disturb a later one: the object and its name
    // stay the same, and the entry is found at 0.
    EXPECT_TRUE(p.load()) << r.name;
    EXPECT_EQ(p.find_entry(pooled_string("WALL.TGA"), pooled_string("TEXTURES\\")), 0) << r.name;
  }
}

TEST_F(Package, empty_folder_names_in_the_package_name_name_no_folder) {
  put("sample.pkg", fixture("sample.pkg"));
  put("levels/m1.pkg", fixture("sample.pkg"));
  // Leading and doubled "\" are skipped when the file is looked up, so \\sample loads sample.pkg
  // and levels\\m1 loads levels/m1.pkg.
  for (const char* name : {"\\sample", "\\\\sample", "levels\\\\m1", "\\levels\\m1"}) {
    package p;
    p.set_name(pooled_string(name));
    EXPECT_TRUE(p.load()) << name;
    EXPECT_STREQ(p.get_full_name().c_str(), name);  // the name itself stays as given
  }
}

class PackageDeathTest : public Package {};

TEST_F(PackageDeathTest, damaged_packages_are_fatal_and_name_the_file) {
  const std::string good = fixture("sample.pkg");
  // Offsets in the sample: header 0..11, directory name 12, its count 76, its index 80,
  // file name 84, size 124, offset 128, data 132..136.
  struct row {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Overwrites a whole name field, so no terminating zero remains within it.
  auto filled = [&](size_t at, size_t n, char c) {
    std::string b = good;
    b.replace(at, n, n, c);
    return b;
  };
  // The sample has 137 bytes, with records up to 131 and 5 bytes of data. A data size of 130
  // leaves no room for the 12 header bytes, and 10 would begin inside the file record. An entry of
  // 6 bytes exceeds the 5 present. Offset 0xFFFFFFFF plus size 5 is 4 in 32 bits, so a bounds
  // check on the wrapped sum would pass.
  const row rows[] = {
      {"data size beyond the file", patched_sample(8, 1000), "Bad package file .*bad\\.pkg: data area larger than the file"},
      {"data size over the header", patched_sample(8, 130), "Bad package file .*bad\\.pkg: data area larger than the file"},
      {"records into the data", patched_sample(8, 10), "Bad package file .*bad\\.pkg: records run into the data area"},
      {"index past the files", patched_sample(80, 1), "Bad package file .*bad\\.pkg: file index beyond the file records"},
      {"entry past the data", patched_sample(124, 6), "Bad package file .*bad\\.pkg: file data beyond the data area"},
      {"offset wraps", patched_sample(128, 0xFFFFFFFF), "Bad package file .*bad\\.pkg: file data beyond the data area"},
      {"directory name unterminated", filled(12, 64, 'D'), "Bad package file .*bad\\.pkg: directory name without"},
      {"file name unterminated", filled(84, 40, 'F'), "Bad package file .*bad\\.pkg: file name without"},
  };
  for (const row& r : rows) {
    put("BAD.pkg", r.bytes);
    ZV_EXPECT_FATAL(
        {
          package p;
          p.set_name(pooled_string("bad"));
          p.load();
        },
        r.message)
        << r.name;
  }
}

TEST_F(PackageDeathTest, package_names_stay_under_the_data_folder) {
  // None of these packages is written, so a plain failed load would not satisfy the test; the name
  // itself has to be refused. \C:\x shows that skipping the leading "\" does not hide the drive.
  for (const char* name : {"..\\outside", "sub\\..\\..\\x", "/abs/x", "sub/x", "C:\\x", "\\C:\\x"}) {
    ZV_EXPECT_FATAL(
        {
          package p;
          p.set_name(pooled_string(name));
          p.load();
        },
        "Refused path")
        << name;
  }
}

}  // namespace
}  // namespace zv
