/*
 * Checks the package writer from two sides: its refusals, case by case, and a round trip in which
 * a host folder is listed, written as a package and read back through the engine's own package
 * class. The first test stays in memory. The second works in temporary folders and points the
 * engine's data folder at one of them, which has to happen before the load and is undone
 * afterwards.
 */
#include "tools/pkg/pkg_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/os_file.h"
#include "core/files/package.h"
#include "core/testing/temp_folder.h"

namespace zv::tools {
namespace {

TEST(PkgWriter, refuses_names_the_engine_would_refuse_or_never_find) {
  struct refusal_case {
    const char* name;
    std::vector<pkg_file> files;
    const char* why;  // start of the reason
  };
  // The lengths sit right on the limits: 36 letters plus ".TGA" make 40 characters, and 63 plus
  // the backslash make 64, one too many for a field that must keep a byte for its zero.
  const std::string forty(36, 'N');
  const std::string sixty_four(63, 'D');
  const refusal_case cases[] = {
      {"file name of 40 characters", {{"A\\", forty + ".TGA", ""}}, "file name 'NNNN"},
      {"directory of 64 characters", {{sixty_four + "\\", "A.TGA", ""}}, "directory 'DDDD"},
      {"lower-case name", {{"A\\", "Wall.tga", ""}}, "file name 'Wall.tga' is not upper case"},
      {"lower-case directory", {{"Textures\\", "WALL.TGA", ""}}, "directory 'Textures\\' is not upper case"},
      {"no trailing backslash", {{"TEXTURES", "WALL.TGA", ""}}, "directory 'TEXTURES' does not end in '\\'"},
      {"slash folders", {{"A/B\\", "WALL.TGA", ""}}, "directory 'A/B\\' holds a '/'"},
      {"zero byte", {{"A\\", std::string("W\0.TGA", 6), ""}}, "file name holds a zero byte"},
      {"no name", {{"A\\", "", "x"}}, "a file without a name"},
      {"listed twice", {{"A\\", "X.TGA", "1"}, {"A\\", "X.TGA", "2"}}, "'A\\X.TGA' is listed twice"},
  };
  for (const refusal_case& c : cases) {
    std::string why;
    EXPECT_FALSE(pkg_bytes(c.files, &why).has_value()) << c.name;
    // rfind with position 0 can match at the start alone, so the reason has to begin with c.why
    // and may go on freely after it.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.name << ": " << why;
  }
  // The longest names that still have their zero, the top directory, and one name in two folders.
  const std::vector<pkg_file> fine = {{sixty_four.substr(1) + "\\", std::string(39, 'F'), "x"},
                                      {"", "TOP.TXT", "t"},
                                      {"B\\", "X.TGA", "1"},
                                      {"C\\", "X.TGA", "2"}};
  EXPECT_EQ(pkg_refusal(fine), "");
  EXPECT_TRUE(pkg_bytes(fine).has_value());
}

TEST(PkgWriter, a_folder_packs_under_upper_case_names_the_engine_finds) {
  testing_support::temp_folder in;
  in.write("Textures/Wall.tga", "wall");
  in.write("Textures/sub/deep.dat", "deep");
  in.write("readme.txt", "top");
  std::vector<pkg_file> files;
  std::string why;
  ASSERT_TRUE(pkg_files_of_folder(in.path(), files, why)) << why;
  ASSERT_EQ(files.size(), 3u);
  // Byte order of the host path puts capitals first: 'T' before 'r', and inside Textures 'W'
  // before 's'. Sorting after upper-casing would give another order.
  EXPECT_EQ(files[0].directory + files[0].name, "TEXTURES\\WALL.TGA");
  EXPECT_EQ(files[1].directory + files[1].name, "TEXTURES\\SUB\\DEEP.DAT");
  EXPECT_EQ(files[2].directory + files[2].name, "README.TXT");

  testing_support::temp_folder out;
  ASSERT_TRUE(write_pkg(out.path() + "/sample.pkg", files, &why)) << why;
  set_data_folder(pooled_string((out.path() + "/").c_str()));
  package p;
  p.set_name(pooled_string("sample"));
  ASSERT_TRUE(p.load());
  // Zeroed, so the 4 bytes read below are followed by a zero and can be compared as a C string.
  char bytes[8] = {};
  const int32_t e = p.find_entry(pooled_string("DEEP.DAT"), pooled_string("TEXTURES\\SUB\\"));
  ASSERT_GE(e, 0);
  p.open_entry(e);
  EXPECT_EQ(p.read(e, bytes, 8), 4);
  EXPECT_STREQ(bytes, "deep");
  EXPECT_GE(p.find_entry(pooled_string("README.TXT"), pooled_string("")), 0);
  p.close();
  set_data_folder(pooled_string());

  EXPECT_FALSE(pkg_files_of_folder(in.path() + "/missing", files, why));
  EXPECT_EQ(why.rfind("not a folder", 0), 0u);
  // This name has 50 characters. Listing the folder still succeeds; the length is judged in
  // write_pkg, which has to refuse before it creates the output.
  in.write("Lower/Name-That-Is-Far-Too-Long-For-A-Package-Record.txt", "");
  ASSERT_TRUE(pkg_files_of_folder(in.path(), files, why));
  EXPECT_FALSE(write_pkg(out.path() + "/refused.pkg", files, &why));
  EXPECT_NE(why.find("is longer than 39 characters"), std::string::npos) << why;
  EXPECT_FALSE(out.exists("refused.pkg"));
}

}  // namespace
}  // namespace zv::tools
