/*
 * Runs a table of paths through split_path and compares each of the three parts, then checks that
 * a reused result keeps nothing from the path before.
 */
#include "core/text/split_path.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

// In a.b\c the last point is at 1, before the name starts at 4, so there is no extension. In
// .hidden the point is where the name starts, so the name is empty and the whole text is the
// extension.
TEST(SplitPath, cuts_at_the_last_backslash_and_the_last_point_after_it) {
  struct row {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  } rows[] = {
      {"levels\\m1\\m1.scn", "levels\\m1\\", "m1", ".scn"},
      {"readme", "", "readme", ""},
      {"tree.tm2", "", "tree", ".tm2"},
      {"a\\b\\", "a\\b\\", "", ""},
      {"archive.tar.gz", "", "archive.tar", ".gz"},
      {"notes.", "", "notes", "."},
      {"a.b\\c", "a.b\\", "c", ""},
      {"data.v2\\fx\\spark.ent", "data.v2\\fx\\", "spark", ".ent"},
      {"unix/style/file.txt", "", "unix/style/file", ".txt"},
      {"\\root.ini", "\\", "root", ".ini"},
      {".hidden", "", "", ".hidden"},
      {"", "", "", ""},
      {"Mixed\\Case.ENT", "Mixed\\", "Case", ".ENT"},
  };
  for (const row& r : rows) {
    const pooled_string path(r.path);
    path_parts parts;
    split_path(parts, path);
    EXPECT_STREQ(parts.directory.c_str(), r.directory) << r.path;
    EXPECT_STREQ(parts.name.c_str(), r.name) << r.path;
    EXPECT_STREQ(parts.extension.c_str(), r.extension) << r.path;
    // Joining the parts shows that neither cut loses or repeats a character.
    EXPECT_EQ(std::string(parts.directory.c_str()) + parts.name.c_str() + parts.extension.c_str(), r.path);
  }
}

TEST(SplitPath, reused_parts_are_replaced_whole) {
  path_parts parts;
  split_path(parts, pooled_string("x\\first.ext"));
  // This path has no folder and no point, so a part left unassigned would still show the first
  // path's text.
  split_path(parts, pooled_string("second"));
  EXPECT_STREQ(parts.directory.c_str(), "");
  EXPECT_STREQ(parts.name.c_str(), "second");
  EXPECT_STREQ(parts.extension.c_str(), "");
}

}  // namespace
}  // namespace zv
