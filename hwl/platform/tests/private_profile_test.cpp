/*
 * Runs the profile read and write calls against real files in a temporary folder and compares
 * values, exact file bytes and inode numbers. A test lays down a file with dir.write, goes through
 * the fixture's helpers or the write calls, and then reads the bytes back without the profile
 * code. A changed inode means the file was replaced, and the entry count shows whether a second or
 * temporary file was left. Batch tests depend on the order of begin, write and end. The last test
 * passes the same file through the settings calls and the start-up options.
 */
#include "hwl/platform/private_profile.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "core/config/startup_options.h"
#include "core/files/os_file.h"
#include "core/testing/temp_folder.h"
#include "hwl/platform/settings_file.h"

namespace zv {
namespace {

using testing_support::temp_folder;

class PrivateProfile : public ::testing::Test {
protected:
  // The engine form of the folder already ends in a separator, so the name is appended directly.
  // The host form from dir.path() needs a "/" added.
  std::string file(const char* name = "Game.ini") const { return dir.engine() + name; }
  int get_int(const char* section, const char* key, int def) const {
    return profile_get_int(file().c_str(), section, key, def);
  }
  // The default "none" tells a missing key from one that holds an empty text. Values pass through
  // 64 bytes, so texts compared here must stay below that.
  std::string get_string(const char* section, const char* key, const char* def = "none") const {
    char buf[64];
    profile_get_string(file().c_str(), section, key, def, buf, sizeof buf);
    return buf;
  }
  // A write that renames a new file over the old one changes this number, while a skipped write
  // keeps it. 0 stands for a file that cannot be looked up.
  ino_t inode(const char* name = "Game.ini") const {
    struct stat st {};
    return stat((dir.path() + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Skipping names that begin with a dot drops "." and "..", so an empty folder counts 0.
  int entries() const {
    int n = 0;
    DIR* d = opendir(dir.path().c_str());
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
  }
  temp_folder dir;
};

// Two headers match "Flags" when case is ignored. The depth of 16 under the second one must lose
// to the 32 under the first, and JUMP between them must stay invisible to "Flags".
TEST_F(PrivateProfile, reads_keys_by_their_sections_ignoring_case_and_spaces) {
  dir.write("Game.ini",
            "; display\r\n"
            "[Flags]\r\n"
            "GAME_DEPTH=32\r\n"
            "  detail_level =  2  \r\n"
            "MOUSE_SENSITIVITY=-1\r\n"
            "EMPTY=\r\n"
            "WORD=high\r\n"
            "TAIL=12abc\r\n"
            "[KEYBOARD]\r\n"
            "JUMP=49\r\n"
            "[flags]\r\n"
            "GAME_DEPTH=16\r\n");
  struct row {
    const char* section;
    const char* key;
    int def;
    int expected;
  };
  const row rows[] = {
      {"Flags", "GAME_DEPTH", 0, 32},        // the first matching section wins
      {"FLAGS", "Detail_Level", 0, 2},       // names and values trimmed, case ignored
      {"Flags", "MOUSE_SENSITIVITY", 1, -1}, // negatives kept
      {"Flags", "EMPTY", 7, 7},              // an empty value gives the default
      {"Flags", "WORD", 7, 0},               // no digits: 0
      {"Flags", "TAIL", 7, 12},              // digits end at the first other character
      {"Flags", "JUMP", 5, 5},               // a key of another section is not seen
      {"keyboard", "jump", 0, 49},
      {"Flags", "MISSING", -3, -3},
      {"Missing", "GAME_DEPTH", 4, 4},
  };
  for (const row& r : rows) EXPECT_EQ(get_int(r.section, r.key, r.def), r.expected) << r.section << " " << r.key;
  EXPECT_EQ(get_string("flags", "word"), "high");
  EXPECT_EQ(get_string("flags", "nothing", "640x480"), "640x480");
}

// Quotes go only when a pair encloses the whole trimmed value. The blank after "800x600" is
// therefore dropped before the quotes are looked at, while INNER keeps its quotes because it
// starts with a letter.
TEST_F(PrivateProfile, values_in_double_quotes_are_read_without_them) {
  dir.write("Game.ini",
            "[Flags]\r\n"
            "GAME_DEPTH=\"32\"\r\n"
            "GAME_RESOLUTION = \"800x600\" \r\n"
            "EMPTY=\"\"\r\n"
            "ONE=\"\r\n"
            "INNER=a\"b\"\r\n"
            "OPEN=\"12\r\n"
            "LAST=\"7\"\r");
  EXPECT_EQ(get_int("Flags", "GAME_DEPTH", 0), 32);
  EXPECT_EQ(get_string("Flags", "GAME_RESOLUTION"), "800x600");
  // For text, a present but empty value wins over the default "none"; the integer read of the same
  // key falls back.
  EXPECT_EQ(get_string("Flags", "EMPTY"), "");
  EXPECT_EQ(get_int("Flags", "EMPTY", 5), 5);  // empty once unquoted: the default
  EXPECT_EQ(get_string("Flags", "ONE"), "\"");    // one quote encloses nothing
  EXPECT_EQ(get_string("Flags", "INNER"), "a\"b\"");
  EXPECT_EQ(get_string("Flags", "OPEN"), "\"12");
  EXPECT_EQ(get_int("Flags", "LAST", 0), 7);  // the lone CR at the end is no part of the value
}

TEST_F(PrivateProfile, a_missing_file_gives_the_defaults) {
  // No file was written in this test, so the name leads nowhere and both reads must return what
  // the caller passed.
  EXPECT_EQ(get_int("Flags", "GAME_DEPTH", 16), 16);
  EXPECT_EQ(get_string("Flags", "GAME_RESOLUTION", "640x480"), "640x480");
}

TEST_F(PrivateProfile, a_text_is_cut_to_the_buffer) {
  dir.write("Game.ini", "[Flags]\nGAME_RESOLUTION=1280x1024\n");
  // Five bytes hold four characters and the terminator. The result counts the characters stored,
  // so 1280x1024 gives "1280" and 4, not the full length of 9.
  char buf[5];
  EXPECT_EQ(profile_get_string(file().c_str(), "Flags", "GAME_RESOLUTION", "", buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "1280");
}

// A replaced line keeps the key as the file spells it but loses the blanks around "=" and anything
// after the old value. Added lines take the file's own line break, and a header without its
// closing bracket still opens a section, as the [MOUSE row shows.
TEST_F(PrivateProfile, writes_change_only_their_own_line) {
  struct row {
    const char* name;
    // Null means that no file exists before the write.
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  };
  const row rows[] = {
      {"new file", nullptr, "Flags", "GAME_DEPTH", "16", "[Flags]\r\nGAME_DEPTH=16\r\n"},
      {"value replaced in place", "; keep\r\n[flags]\r\ngame_depth = 32 ; mine\r\nX=1\r\n", "Flags", "GAME_DEPTH",
       "16", "; keep\r\n[flags]\r\ngame_depth=16\r\nX=1\r\n"},
      {"new key after the section's last line",
       "[Flags]\r\nA=1\r\n\r\n[KEYBOARD]\r\nJUMP=49\r\n", "FLAGS", "B", "-2",
       "[Flags]\r\nA=1\r\nB=-2\r\n\r\n[KEYBOARD]\r\nJUMP=49\r\n"},
      {"new section at the end", "[Flags]\r\nA=1\r\n", "MOUSE", "JUMP", "-1",
       "[Flags]\r\nA=1\r\n[MOUSE]\r\nJUMP=-1\r\n"},
      {"line feeds kept", "[flags]\nSHOW_FPS = 1\n", "Flags", "GAME_DEPTH", "32",
       "[flags]\nSHOW_FPS = 1\nGAME_DEPTH=32\n"},
      {"last line without a break", "[Flags]\r\nA=1", "Flags", "B", "2", "[Flags]\r\nA=1\r\nB=2\r\n"},
      {"empty section header", "[Flags]\r\n[Other]\r\n", "Flags", "A", "1", "[Flags]\r\nA=1\r\n[Other]\r\n"},
      // A lone CR ends the file's last line as it would before a LF: the section is found.
      {"section header ending the file in a lone CR", "[Flags\n[MOUSE\r", "MOUSE", "JUMP", "-1",
       "[Flags\n[MOUSE\r\nJUMP=-1\n"},
      {"key ending the file in a lone CR", "[Flags]\r\nA=1\r", "Flags", "B", "2", "[Flags]\r\nA=1\r\nB=2\r\n"},
      {"new section after a lone CR", "[Flags]\r\nA=1\r", "MOUSE", "JUMP", "-1",
       "[Flags]\r\nA=1\r\n[MOUSE]\r\nJUMP=-1\r\n"},
  };
  for (const row& r : rows) {
    // Each row gets its own folder, so the file left by one row cannot serve as the starting text
    // of the next.
    temp_folder d;
    if (r.before) d.write("Game.ini", r.before);
    const std::string f = d.engine() + "Game.ini";
    EXPECT_TRUE(profile_write_string(f.c_str(), r.section, r.key, r.value)) << r.name;
    EXPECT_EQ(d.read("Game.ini"), r.after) << r.name;
  }
}

TEST_F(PrivateProfile, integers_are_written_in_decimal_and_read_back) {
  // The lowest int is spelled as a subtraction because 2147483648 does not fit an int literal.
  for (int v : {0, 7, -1, 2147483647, -2147483647 - 1}) {
    EXPECT_TRUE(profile_write_int(file().c_str(), "JOYSTICK", "FIRE", v));
    // The default 99 is not among the values written, so a failed read cannot pass for a success.
    EXPECT_EQ(get_int("joystick", "fire", 99), v);
  }
}

// The comparison is made on the text in the file, not on the number it reads as. 16 matches 16
// although the names differ in case, but "1" in quotes does not match a bare 1. Both writes report
// success.
TEST_F(PrivateProfile, a_value_already_held_is_not_written_again) {
  dir.write("Game.ini", "[Flags]\r\nGAME_DEPTH=16\r\nQUOTED=\"1\"\r\n");
  const ino_t before = inode();
  EXPECT_TRUE(profile_write_int(file().c_str(), "flags", "game_depth", 16));
  EXPECT_EQ(inode(), before);  // not replaced
  EXPECT_TRUE(profile_write_int(file().c_str(), "Flags", "QUOTED", 1));  // written differently: replaced
  EXPECT_NE(inode(), before);
  EXPECT_EQ(dir.read("Game.ini"), "[Flags]\r\nGAME_DEPTH=16\r\nQUOTED=1\r\n");
}

TEST_F(PrivateProfile, a_batch_reads_the_file_once_and_replaces_it_once) {
  dir.write("Game.ini", "[Flags]\r\nGAME_DEPTH=16\r\n");
  const ino_t before = inode();
  profile_batch_begin(file().c_str());
  profile_batch_begin(file().c_str());  // nested: the outer end writes
  EXPECT_TRUE(profile_write_int(file().c_str(), "Flags", "GAME_DEPTH", 32));
  EXPECT_TRUE(profile_write_string(file().c_str(), "MOUSE", "JUMP", "-1"));
  EXPECT_EQ(get_int("Flags", "GAME_DEPTH", 0), 32);  // reads see the batch's writes
  // Two begins need two ends. This one only closes the inner level, and its true result does not
  // mean that anything was stored.
  EXPECT_TRUE(profile_batch_end());
  EXPECT_EQ(inode(), before);  // nothing on the disk yet
  EXPECT_EQ(dir.read("Game.ini"), "[Flags]\r\nGAME_DEPTH=16\r\n");
  EXPECT_TRUE(profile_batch_end());
  EXPECT_NE(inode(), before);
  EXPECT_EQ(dir.read("Game.ini"), "[Flags]\r\nGAME_DEPTH=32\r\n[MOUSE]\r\nJUMP=-1\r\n");
  EXPECT_EQ(entries(), 1);
  // A batch that changes nothing leaves the file alone.
  const ino_t written = inode();
  profile_batch_begin(file().c_str());
  // The file already holds 32, so the batch has nothing to store when it ends.
  EXPECT_TRUE(profile_write_int(file().c_str(), "Flags", "GAME_DEPTH", 32));
  EXPECT_TRUE(profile_batch_end());
  EXPECT_EQ(inode(), written);
  // Outside a batch every call reads the file anew.
  dir.write("Game.ini", "[Flags]\r\nGAME_DEPTH=24\r\n");
  // The 24 was written without the profile calls. Getting 32 here would mean that the finished
  // batch's copy of the file was still in use.
  EXPECT_EQ(get_int("Flags", "GAME_DEPTH", 0), 24);
}

// Renaming over a file needs write permission on its folder, not on the file, so mode 0444 alone
// would not stop a replacement. The write has to refuse by itself.
TEST_F(PrivateProfile, a_read_only_file_stays_as_it_was_and_the_write_fails) {
  dir.write("Game.ini", "[Flags]\r\nGAME_DEPTH=16\r\n");
  const std::string host = dir.path() + "/Game.ini";
  ASSERT_EQ(chmod(host.c_str(), 0444), 0);
  EXPECT_FALSE(profile_write_int(file().c_str(), "Flags", "GAME_DEPTH", 32));
  profile_batch_begin(file().c_str());
  // Inside a batch a write reports success before the disk is touched. The refusal comes out only
  // in the result of the outer end, so a caller has to look at that one.
  EXPECT_TRUE(profile_write_int(file().c_str(), "Flags", "GAME_DEPTH", 32));
  EXPECT_FALSE(profile_batch_end());
  EXPECT_EQ(dir.read("Game.ini"), "[Flags]\r\nGAME_DEPTH=16\r\n");
  struct stat st {};
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, which must still be 0444.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(entries(), 1);  // no temporary file left
  chmod(host.c_str(), 0644);
}

TEST_F(PrivateProfile, names_that_differ_in_case_are_one_file) {
  dir.write("GAME.INI", "[flags]\nSHOW_FPS = 1\n");
  // On a host that tells case apart, Game.ini and GAME.INI would be two files. The write has to
  // find the existing spelling and keep it, along with the file's line feeds.
  EXPECT_TRUE(profile_write_int(file("Game.ini").c_str(), "Flags", "GAME_DEPTH", 16));
  EXPECT_EQ(entries(), 1);  // no second file, no temporary file left
  EXPECT_EQ(dir.read("GAME.INI"), "[flags]\nSHOW_FPS = 1\nGAME_DEPTH=16\n");
  EXPECT_EQ(get_int("FLAGS", "game_depth", 0), 16);
}

// The write does not create a missing parent folder; it fails and leaves nothing behind.
TEST_F(PrivateProfile, a_file_that_cannot_be_written_stays_as_it_was) {
  const std::string f = dir.engine() + "missing_folder\\Game.ini";
  EXPECT_FALSE(profile_write_string(f.c_str(), "Flags", "A", "1"));
  EXPECT_EQ(entries(), 0);
}

TEST_F(PrivateProfile, the_start_up_options_still_read_a_file_the_settings_were_written_into) {
  dir.write("GAME.INI", "[flags]\nSHOW_FPS = 1\n[ints]\nDIFFICULTY = 3\n");
  // The path has to be set before the settings calls below, which take no file name of their own.
  settings_file_set_path(file("Game.ini").c_str());
  settings_set_flag_text("GAME_RESOLUTION", "800x600");
  settings_set_flag("GAME_DEPTH", 32);
  settings_set_int("KEYBOARD", "JUMP", -1);
  // The options are opened by bare name, so the working folder is pointed at the temporary folder
  // before they are built.
  testing_support::working_folder here(dir.path());
  set_data_folder(pooled_string(""));
  startup_options options("GAME.INI");
  // SHOW_FPS and DIFFICULTY were in the file before the settings were written. Finding both shows
  // that the keys added to [flags] and the new section left the old lines readable.
  EXPECT_TRUE(options.flags[startup_flag::SHOW_FPS]);
  EXPECT_EQ(options.ints[startup_int::DIFFICULTY], 3);
  char text[32];
  settings_get_flag_text("GAME_RESOLUTION", "", text, sizeof text);
  EXPECT_STREQ(text, "800x600");
  EXPECT_EQ(settings_get_int("keyboard", "jump", 0), -1);
}

}  // namespace
}  // namespace zv
