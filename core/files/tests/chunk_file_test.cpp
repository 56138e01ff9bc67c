/*
 * Checks that chunk_file reads the same keywords and values from a text file as from a tagged
 * binary one, on disk or in a package, and that broken input ends in a fatal report. Binary input
 * is built with nibf_writer and saved as a case file; text input comes from fixtures or short
 * literals. One reader function, read_every_value, walks both forms, so the two can be compared as
 * whole structs. Tests that read from a package put their own file_manager in place of the
 * fixture's and set the global data folder, which they set back to empty at their end.
 */
#include "core/files/chunk_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "core/files/os_file.h"
#include "core/testing/reader_fixture.h"
#include "tools/chunk/nibf_writer.h"
#include "tools/pkg/pkg_writer.h"

namespace zv {
namespace {

using testing_support::literal;

// What a reader of the fixture "chunk\every_value.txt" collects.
struct every_value {
  int32_t count = 0;
  int16_t small = 0;
  uint32_t mask = 0;
  bool visible = false;
  // Starts as the opposite of what the file holds, so a reader that skips the keyword is caught;
  // visible does the same the other way round.
  bool hidden = true;
  float scale = 0;
  float rgba[4] = {};
  std::string name, path;
  float sixteen = 0;
  int32_t depth = 0;

  // Compares rgba by its bytes, which is stricter than == on floats. The text parser must
  // therefore arrive at the very bits the binary form stores, even for 0.01f, which has no exact
  // binary value.
  bool operator==(const every_value& o) const {
    return count == o.count && small == o.small && mask == o.mask && visible == o.visible && hidden == o.hidden &&
           scale == o.scale && std::memcmp(rgba, o.rgba, sizeof rgba) == 0 && name == o.name && path == o.path &&
           sixteen == o.sixteen && depth == o.depth;
  }
};

// Reads one string value and hands it on as a std::string, which is built from s before s goes
// away.
std::string string_value(chunk_file& file) {
  pooled_string s;
  file.read_string(s);
  return s.c_str();
}

// A reader in the house manner: keywords until "chunkend", nested blocks with their own end.
every_value read_every_value(chunk_file& file) {
  every_value v;
  chunk_id id;
  // The loop ends at the keyword "chunkend", not at the end of the file. Text that lacks it runs
  // on into a read past the end, which is fatal.
  for (file.read_id(id); id != chunk_end_id; file.read_id(id)) {
    if (id == "count") file.read_int(v.count);
    else if (id == "short") file.read_short(v.small);
    else if (id == "mask") file.read_uint(v.mask);
    else if (id == "visible") file.read_bool(v.visible);
    else if (id == "hidden") file.read_bool(v.hidden);
    else if (id == "scale") file.read_float(v.scale);
    else if (id == "rgba") file.read_vector4(v.rgba);
    else if (id == "name") v.name = string_value(file);
    else if (id == "path") v.path = string_value(file);
    else if (id == "sixteen_chars_id") file.read_float(v.sixteen);
    else if (id == "sub:") {
      // The nested block uses the same id variable. It leaves "chunkend" in it, but the outer loop
      // reads a new id before it tests again, so the end of "sub:" does not end the outer block.
      for (file.read_id(id); id != chunk_end_id; file.read_id(id)) {
        if (id == "depth") file.read_int(v.depth);
        else file.unknown_chunk(id);
      }
    } else {
      // An unknown keyword is fatal rather than skipped: the binary form stores values without a
      // type or a length mark for numbers, so a reader could not tell where the next keyword
      // starts.
      file.unknown_chunk(id);
    }
  }
  return v;
}

// The binary twin of the fixture, value for value.
nibf_writer every_value_binary() {
  nibf_writer w;
  w.id("count");
  w.int32(12);
  w.id("short");
  // A short takes a full 32-bit word in the file, and so does a bool; the layout test below reads
  // both from words written with int32().
  w.int16(-2);
  w.id("mask");
  w.uint32(4294967295u);
  w.id("visible");
  w.boolean(true);
  w.id("hidden");
  w.boolean(false);
  w.id("scale");
  w.float32(-0.5f);
  w.id("rgba");
  w.vector4(1.0f, 0.5f, 0.25f, 0.01f);
  w.id("name");
  w.string("a \"q\" b");
  w.id("path");
  w.string("bare//x");
  w.id("sixteen_chars_id");
  w.float32(0.25f);
  w.id("sub:");
  w.id("depth");
  w.int32(3);
  // The first end closes "sub:", the second the whole list. With only one, the outer loop of the
  // reader would run past the end of the file.
  w.id("chunkend");
  w.id("chunkend");
  return w;
}

// Adds two short forms to the reader fixture: saving a writer's bytes as a case file, and making a
// pooled string from a std::string.
class ChunkFile : public testing_support::reader_test {
protected:
  // The view already begins with the tag. It is copied with its length, because numbers such as 12
  // contain zero bytes at which a C string would stop.
  std::string write_binary(const nibf_writer& w) { return write_case(std::string(w.view()), ".bin"); }
  static pooled_string p(const std::string& s) { return pooled_string(s.c_str()); }
};

// Reads the same values from both forms with one reader and compares the results. The single
// checks at the end are needed as well, since two equally wrong reads would compare equal.
TEST_F(ChunkFile, the_text_and_binary_forms_read_to_identical_values) {
  write("chunk/every_value.txt", fixture("chunk/every_value.txt"));
  std::string binary = write_binary(every_value_binary());

  chunk_file text;
  // No form is asked for, so the reader has to find out by itself that the file has no tag and is
  // text.
  text.open(pooled_string("chunk\\every_value.txt"), chunk_file::open_read);
  ASSERT_FALSE(text.not_open());
  EXPECT_FALSE(text.is_binary());
  every_value from_text = read_every_value(text);

  chunk_file bin;
  bin.open(p(binary), chunk_file::open_read);
  EXPECT_TRUE(bin.is_binary());
  every_value from_binary = read_every_value(bin);
  // Nothing may be left after the second "chunkend", which shows that the reads took exactly as
  // many bytes as the writer put there.
  EXPECT_TRUE(bin.at_end());

  EXPECT_TRUE(from_text == from_binary);
  EXPECT_EQ(from_text.count, 12);
  EXPECT_EQ(from_text.small, -2);
  EXPECT_EQ(from_text.mask, 4294967295u);
  EXPECT_TRUE(from_text.visible);
  EXPECT_FALSE(from_text.hidden);
  EXPECT_EQ(from_text.rgba[3], 0.01f);
  EXPECT_EQ(from_text.name, "a \"q\" b");
  EXPECT_EQ(from_text.path, "bare//x");
  EXPECT_EQ(from_text.sixteen, 0.25f);
  EXPECT_EQ(from_text.depth, 3);
}

// Follows the file token by token without a keyword loop, so a token that is split or joined
// wrongly shows up at its own place.
TEST_F(ChunkFile, a_hand_written_file_with_every_token_kind) {
  write("chunk/every_token.txt", fixture("chunk/every_token.txt"));
  chunk_file f;
  f.open(pooled_string("chunk\\every_token.txt"), chunk_file::open_read | chunk_file::text_only);
  chunk_id id;
  int32_t n = 0;
  float x = 0;
  f.read_id(id);
  EXPECT_TRUE(id == "count");
  f.read_int(n);
  EXPECT_EQ(n, 12);
  f.read_id(id);
  EXPECT_TRUE(id == "scale");
  f.read_float(x);
  EXPECT_EQ(x, -0.5f);
  f.read_id(id);
  EXPECT_TRUE(id == "name");
  EXPECT_EQ(string_value(f), "a \"q\" b");
  // The two slashes come back as part of the string, while between tokens they would begin a
  // comment.
  EXPECT_EQ(string_value(f), "bare//x");
  f.read_id(id);
  EXPECT_TRUE(id == "sub:");
  f.read_int(n);
  EXPECT_EQ(n, 1);
  f.read_float(x);
  EXPECT_EQ(x, 20.0f);
  f.read_id(id);
  EXPECT_TRUE(id == chunk_end_id);
  f.read_id(id);
  EXPECT_TRUE(id == chunk_end_id);
}

TEST_F(ChunkFile, both_forms_read_from_a_package) {
  write("COMMON.pkg", tools::pkg_bytes({{"ENTS\\", "TEXT.ENT", fixture("chunk/every_value.txt")},
                                        {"ENTS\\", "BIN.ENT", std::string(every_value_binary().view())}}).value());
  // Package files are opened relative to the data folder, so it has to be set before
  // select_package() below looks for COMMON.pkg.
  set_data_folder(pooled_string(folder.engine().c_str()));
  // This manager takes the place of the fixture's. The first mode switches packages on, the second
  // leaves catalogs off.
  files = std::make_unique<file_manager>(file_manager_modes{true, false});
  files->set_root_name(pooled_string(folder.engine().c_str()));
  files->select_package(pooled_string("COMMON"));

  chunk_file text;
  text.open(pooled_string("ents\\text.ent"), chunk_file::open_read);
  EXPECT_FALSE(text.is_binary());
  // The name of a file in a package is its folder and name in upper case, without the data root
  // that a file on disk has in front.
  EXPECT_STREQ(text.get_name().c_str(), "ENTS\\TEXT.ENT");
  chunk_file bin;
  bin.open(pooled_string("ents\\bin.ent"), chunk_file::open_read);
  EXPECT_TRUE(bin.is_binary());
  EXPECT_STREQ(bin.get_filename().c_str(), "BIN");
  EXPECT_TRUE(read_every_value(text) == read_every_value(bin));
  EXPECT_TRUE(bin.at_end());
  // The data folder is a global setting, so the test must not leave its own behind.
  set_data_folder(pooled_string(""));
}

TEST_F(ChunkFile, the_tag_decides_the_form) {
  nibf_writer tagged;
  // Chosen so that the file makes sense in both forms. As binary it is the tag and one number; as
  // text the tag and the digits run together into the single word "NIBF12", which ends at the
  // first space.
  tagged.int32(0x20203231);  // the bytes "12  "
  std::string name = write_binary(tagged);
  chunk_file bin;
  bin.open(p(name), chunk_file::open_read);
  EXPECT_TRUE(bin.is_binary());
  int32_t v = 0;
  bin.read_int(v);
  EXPECT_EQ(v, 0x20203231);
  // The name has to be free before the next reader opens the same file: opening a name that is
  // still open is fatal.
  bin.close();

  chunk_file text_only;  // 0x101 reads even a tagged file as text
  text_only.open(p(name), chunk_file::open_read | chunk_file::text_only);
  EXPECT_FALSE(text_only.is_binary());
  chunk_id id;
  text_only.read_id(id);
  EXPECT_STREQ(id.c_str(), "NIBF12");

  std::string untagged = write_case("count 5 chunkend");
  chunk_file fallback;  // no tag: the same file as text from its first byte
  fallback.open(p(untagged), chunk_file::open_read);
  EXPECT_FALSE(fallback.is_binary());
  fallback.read_id(id);
  EXPECT_TRUE(id == "count");
  fallback.read_int(v);
  EXPECT_EQ(v, 5);

  // One byte cannot hold the four-byte tag. The failed look for the tag must neither use up that
  // byte nor report the end of the file, so that the text reader still finds the 1.
  std::string tiny = write_case("1");  // shorter than a tag
  chunk_file short_file;
  short_file.open(p(tiny), chunk_file::open_read);
  short_file.read_int(v);
  EXPECT_EQ(v, 1);
}

TEST_F(ChunkFile, a_demanded_tag_that_is_missing_is_fatal) {
  std::string name = write_case("count 5");
  chunk_file f;
  // The report is matched as a regular expression, so literal() is put around the parts that must
  // match character by character, here the name with its dot.
  ZV_EXPECT_FATAL(f.open(p(name), chunk_file::open_read | chunk_file::binary_only),
                  literal(name) + literal(": binary chunk_file tag not found"));
}

TEST_F(ChunkFile, a_missing_file_is_fatal_unless_only_text_is_asked_for) {
  chunk_file f;
  ZV_EXPECT_FATAL(f.open(pooled_string("ents\\missing.ent"), chunk_file::open_read),
                  literal("Couldn't open 'ents\\missing.ent'.  Check the disk and make sure it's there, if not call "
                          "an artist and check zv_paths.txt."));
  // With text_only a missing file just leaves the reader closed, so a caller has to ask not_open()
  // before it reads.
  f.open(pooled_string("ents\\missing.ent"), chunk_file::open_read | chunk_file::text_only);
  EXPECT_TRUE(f.not_open());
  EXPECT_EQ(std::string(f.get_name().c_str()), "File not open");
  chunk_file g;
  g.open(pooled_string("ents\\missing.ent"), chunk_file::binary_only);  // no open mode: nothing
  EXPECT_TRUE(g.not_open());
}

// open_existing() has its own report for a missing file and gives the name as it was asked for.
// The file is written only after the first attempt, so one name is tried both missing and present.
TEST_F(ChunkFile, a_required_file_that_is_missing_is_reported_by_name) {
  chunk_file f;
  ZV_EXPECT_FATAL(f.open_existing(pooled_string("anims\\walk.anm"), chunk_file::open_read),
                  literal("File 'anims\\walk.anm' not found!"));
  write("anims/walk.anm", "7");
  f.open_existing(pooled_string("anims\\walk.anm"), chunk_file::open_read);
  int32_t v = 0;
  f.read_int(v);
  EXPECT_EQ(v, 7);
}

TEST_F(ChunkFile, a_keyword_nobody_knows_is_reported_with_the_file_name) {
  write("ents/robot.ent", "count 1 wobble 2 chunkend");
  chunk_file f;
  f.open(pooled_string("ents\\robot.ent"), chunk_file::open_read);
  // The reader takes "count 1", then stops at "wobble" before its 2. The report carries the base
  // name, without folder and extension.
  ZV_EXPECT_FATAL(read_every_value(f), literal("Unknown chunk type 'wobble' in ROBOT"));
}

TEST_F(ChunkFile, names_folders_and_base_names_come_from_the_open_file) {
  write("ents/robot.ent", "chunkend");
  chunk_file f;
  EXPECT_EQ(std::string(f.get_name().c_str()), "File not open");
  EXPECT_EQ(std::string(f.get_dir().c_str()), "");
  f.open(pooled_string("ents\\robot.ent"), chunk_file::open_read | chunk_file::text_only);
  std::string name = f.get_name().c_str();
  std::string dir = f.get_dir().c_str();
  // Only the last 14 characters, the length of "ENTS\ROBOT.ENT", can be compared with fixed text,
  // as the root before them depends on the temporary folder. Without the 9 of "ROBOT.ENT" the rest
  // must equal get_dir(), closing backslash included.
  EXPECT_EQ(name.substr(name.size() - 14), "ENTS\\ROBOT.ENT");
  EXPECT_EQ(dir, name.substr(0, name.size() - 9));
  EXPECT_EQ(std::string(f.get_filename().c_str()), "ROBOT");
  f.close();
  EXPECT_TRUE(f.not_open());
}

TEST_F(ChunkFile, a_name_under_the_data_root_loses_the_root) {
  std::string name = write_case("NIBF");
  chunk_file f;
  f.open(files->get_root_name() + name.c_str(), chunk_file::open_read);
  // The case file has the extension .TXT and holds the tag alone. It is binary all the same, and
  // at its end from the start.
  EXPECT_TRUE(f.is_binary());
  EXPECT_TRUE(f.at_end());
}

TEST_F(ChunkFile, binary_values_keep_their_layouts) {
  nibf_writer w;
  w.int32(0x12345);  // read as a short: the low 16 bits
  w.int32(7);        // read as a bool
  w.int32(-1);       // read as an unsigned int
  w.string_raw(0, "");
  // A length of zero or below gives an empty string and takes no bytes after the length word. If
  // -5 were used as a count, the 99 that follows would not be read whole.
  w.string_raw(-5, "");
  w.int32(99);
  // 255 characters is the longest string the binary form accepts; the test of broken data shows
  // that 256 is fatal.
  w.string(std::string(255, 's'));
  // An id fills a field of 16 bytes in the file. A full one has no closing zero, so the reader
  // must stop by count.
  w.id("abcdefghijklmnop");              // 16 characters, no terminator
  w.raw(std::string("abc\0garbage!!!!!", 16));  // bytes after the zero are ignored
  std::string name = write_binary(w);

  chunk_file f;
  f.open(p(name), chunk_file::open_read);
  int16_t s;
  f.read_short(s);
  EXPECT_EQ(s, 0x2345);
  bool b;
  f.read_bool(b);
  EXPECT_TRUE(b);
  uint32_t u;
  f.read_uint(u);
  EXPECT_EQ(u, 0xffffffffu);
  EXPECT_EQ(string_value(f), "");
  EXPECT_EQ(string_value(f), "");  // only the length word was read
  int32_t v;
  f.read_int(v);
  EXPECT_EQ(v, 99);
  EXPECT_EQ(string_value(f), std::string(255, 's'));
  chunk_id id;
  f.read_id(id);
  EXPECT_STREQ(id.c_str(), "abcdefghijklmnop");
  EXPECT_FALSE(f.at_end());
  f.read_id(id);
  EXPECT_TRUE(id == chunk_id("abc"));
  EXPECT_TRUE(f.at_end());
}

TEST_F(ChunkFile, binary_seeks_count_from_the_start_the_reader_or_the_end) {
  nibf_writer w;
  for (int32_t i = 1; i <= 4; ++i) w.int32(i);
  std::string big(5000, 'b');  // past one window
  w.raw(big);
  w.int32(5);
  std::string name = write_binary(w);
  chunk_file f;
  f.open(p(name), chunk_file::open_read);
  struct seek_case {
    int32_t offset, mode, value;
  };
  // Offsets from the start include the 4-byte tag: 1 lies at 4, 2 at 8, 3 at 12 and 4 at 16. After
  // reading 1 the reader stands at 8, so {4, 1} goes to 12 and reads 3. {-4, 2} reads the 5 at the
  // end, and {4, 0} has to come back across the 5000 bytes to 1. After {8, 0} has read 2 the
  // reader stands at 12, so {-8, 1} goes to 4 and reads 1 again.
  const seek_case cases[] = {{4, 1, 3}, {-4, 2, 5}, {4, 0, 1}, {8, 0, 2}, {-8, 1, 1}};
  int32_t v;
  f.read_int(v);
  EXPECT_EQ(v, 1);
  for (const auto& c : cases) {
    f.seek(c.offset, c.mode);
    f.read_int(v);
    EXPECT_EQ(v, c.value) << c.offset << " " << c.mode;
  }
  f.seek(-4, 2);
  f.read_int(v);
  EXPECT_TRUE(f.at_end());

  // A seek before the start is refused and leaves the reader where it stood.
  f.seek(8, 0);
  f.read_int(v);
  EXPECT_EQ(v, 2);
  // The reader stands at 12, and 12 - 100 lies before the start. Nothing moves, so the next value
  // is the 3 at 12; a seek on a package handle would be clipped to 0 instead.
  f.seek(-100, 1);
  f.read_int(v);
  EXPECT_EQ(v, 3);
}

TEST_F(ChunkFile, broken_binary_data_is_fatal_and_names_the_file) {
  // One kind of damage: write puts it behind the tag, read runs into it. Both are plain function
  // pointers, which works because the lambdas capture nothing.
  struct broken_case {
    void (*write)(nibf_writer&);
    void (*read)(chunk_file&);
    const char* report;
    const char* name;
  };
  auto read_int = [](chunk_file& f) {
    int32_t v;
    f.read_int(v);
  };
  auto read_string = [](chunk_file& f) { string_value(f); };
  // The rows are two bytes where a number needs four, three characters behind a length of 10, a
  // length one above the limit, and a zero inside a string, at which a C string would be cut
  // short.
  const broken_case cases[] = {
      {[](nibf_writer& w) { w.raw("\x01\x02"); }, read_int, "unexpected end of .*CASE_[0-9]+\\.BIN", "short int"},
      {[](nibf_writer& w) { w.string_raw(10, "abc"); }, read_string, "unexpected end of .*CASE_[0-9]+\\.BIN",
       "short string"},
      {[](nibf_writer& w) { w.string_raw(256, std::string(256, 'x')); }, read_string,
       "CASE_[0-9]+\\.BIN: binary string of 256 bytes, longer than 255", "long string"},
      {[](nibf_writer& w) { w.string_raw(3, std::string("a\0b", 3)); }, read_string,
       "CASE_[0-9]+\\.BIN: binary string holds a zero byte", "zero byte"},
  };
  for (const auto& c : cases) {
    nibf_writer w;
    c.write(w);
    std::string name = write_binary(w);
    chunk_file f;
    f.open(p(name), chunk_file::open_read);
    ZV_EXPECT_FATAL(c.read(f), c.report) << c.name;
  }
}

// Sixteen characters fill an id completely. A seventeenth in a file is fatal, whereas the chunk_id
// constructor cuts a longer text silently.
TEST_F(ChunkFile, text_ids_hold_16_characters) {
  std::string name = write_case("abcdefghijklmnop abcdefghijklmnopq");
  chunk_file f;
  f.open(p(name), chunk_file::open_read);
  chunk_id id;
  f.read_id(id);
  EXPECT_STREQ(id.c_str(), "abcdefghijklmnop");
  ZV_EXPECT_FATAL(f.read_id(id), literal(": string too long for buffer: abcdefghijklmnop"));
}

// Tries == and != on the same pairs. An id of 16 characters must differ from a text of 17 that
// begins with it, so a comparison that stops after 16 characters without looking for the text's
// end would fail here.
TEST(ChunkId, compares_its_text_up_to_16_characters) {
  struct id_case {
    chunk_id id;
    const char* text;
    bool equal;
  };
  const id_case cases[] = {
      {chunk_id("chunkend"), "chunkend", true},
      {chunk_id("chunkend"), "chunk", false},
      {chunk_id("chunk"), "chunkend", false},
      {chunk_id("abcdefghijklmnop"), "abcdefghijklmnop", true},
      {chunk_id("abcdefghijklmnop"), "abcdefghijklmnopq", false},
      {chunk_id("abcdefghijklmnopq"), "abcdefghijklmnop", true},  // cut to 16 when made
      {chunk_id(""), "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id == c.text, c.equal) << c.id.c_str() << " / " << c.text;
    EXPECT_EQ(c.id != c.text, !c.equal) << c.id.c_str() << " / " << c.text;
  }
  chunk_id with_garbage;
  std::memcpy(with_garbage.text, "end\0xyz", 7);
  EXPECT_TRUE(with_garbage == chunk_id("end"));  // bytes after the zero do not count
  EXPECT_FALSE(chunk_id("end") == chunk_id("ends"));
  EXPECT_EQ(std::string(chunk_end_id.to_string().c_str()), "chunkend");
  EXPECT_STREQ(chunk_eof_id.c_str(), "eof");
}

TEST_F(ChunkFile, an_include_of_a_file_that_is_open_is_fatal) {
  std::string name = write_case("chunkend");
  chunk_file outer;
  outer.open(p(name), chunk_file::open_read | chunk_file::text_only);
  ASSERT_FALSE(outer.not_open());
  // Both ways of opening are tried, since the open that first looks for a tag has to notice the
  // name in use just as the text-only one does.
  for (int32_t flags : {chunk_file::open_read | chunk_file::text_only, chunk_file::open_read}) {
    chunk_file inner;
    ZV_EXPECT_FATAL(inner.open(p(name), flags),
                    "File '" + literal(name) + "' is already open: an include of itself or an include cycle");
  }
  // Once the outer reader is closed the name is free, so it is being open that counts, not having
  // been read before.
  outer.close();
  chunk_file again;  // closed files open again
  again.open(p(name), chunk_file::open_read | chunk_file::text_only);
  EXPECT_FALSE(again.not_open());
}

TEST_F(ChunkFile, files_in_use_under_the_same_name_are_told_apart_from_include_cycles) {
  // One record per name: while one ROBOT.ENT is open, or one was loaded whole, no other opens.
  write("a/robot.ent", "chunkend");
  write("b/robot.ent", "chunkend");
  struct use_case {
    const char* name;
    void (*take)(file_manager& fm, chunk_file& first);
    int32_t flags;
    std::string report;
  };
  const int32_t text = chunk_file::open_read | chunk_file::text_only;
  // The reports tell three states apart: a file of the same name from another folder is open, such
  // a file was loaded whole, or the very same file is open. Only the last one speaks of an include
  // cycle.
  const use_case cases[] = {
      {"another file open", [](file_manager&, chunk_file& first) { first.open(pooled_string("a\\robot.ent"), 0x101); },
       text, literal("File 'b\\robot.ent' cannot be opened: another file of the same name is open (A\\ROBOT.ENT)")},
      {"another file open, binary attempt",
       [](file_manager&, chunk_file& first) { first.open(pooled_string("a\\robot.ent"), 0x101); }, chunk_file::open_read,
       literal("File 'b\\robot.ent' cannot be opened: another file of the same name is open (A\\ROBOT.ENT)")},
      {"loaded whole",
       [](file_manager& fm, chunk_file&) {
         int32_t size;
         fm.load("robot.ent", "b\\", size);
       },
       chunk_file::open_read, literal("File 'b\\robot.ent' cannot be opened: a file of the same name was loaded whole")},
      {"the very file",
       [](file_manager&, chunk_file& first) { first.open(pooled_string("b\\robot.ent"), 0x101); }, text,
       literal("File 'b\\robot.ent' is already open: an include of itself or an include cycle")},
  };
  for (const auto& c : cases) {
    // Both readers live in one block, so the first still holds the name when the second tries to
    // open it.
    ZV_EXPECT_FATAL(
        {
          chunk_file first;
          c.take(*files, first);
          chunk_file second;
          second.open(pooled_string("b\\robot.ent"), c.flags);
        },
        c.report)
        << c.name;
  }
}

TEST_F(ChunkFile, a_name_built_from_get_dir_opens_in_either_form_and_any_order) {
  // Mesh and collision set-up name their files after the entity file's folder, root and all.
  write("ents/robot.ent", "chunkend");
  write("ents/robot.txtmesh", "mesh 1");
  write("ents/robot.coll", "NIBF");
  for (int32_t flags : {chunk_file::open_read | chunk_file::text_only, chunk_file::open_read}) {
    // The readers of the previous round closed at the end of their scope. The reset also drops the
    // records of where the files were found, so the second way of opening has to search anew.
    files->reset_level();
    chunk_file ent;
    ent.open(pooled_string("ents\\robot.ent"), chunk_file::open_read | chunk_file::text_only);
    const pooled_string dir = ent.get_dir();
    // get_dir() gives the folder with the data root in front, so the names built from it below are
    // full names from which open() has to take the root off again.
    ASSERT_STREQ(dir.c_str(), (files->get_root_name() + "ENTS\\").c_str());
    chunk_file mesh;
    mesh.open(dir + "robot.txtmesh", flags);
    ASSERT_FALSE(mesh.not_open()) << flags;
    int32_t v = 0;
    chunk_id id;
    mesh.read_id(id);
    mesh.read_int(v);
    EXPECT_EQ(v, 1);
    chunk_file coll;
    coll.open(dir + "robot.coll", chunk_file::open_read);
    EXPECT_TRUE(coll.is_binary());
  }
}

TEST_F(ChunkFile, the_text_form_ends_after_its_last_token) {
  // Trailing white space and comments are no token: a reader that stops at the end stops there.
  for (const char* text : {"count 1", "count 1 \n\n", "count 1 // last\n", "count 1 /* a */ /* b */\r\n"}) {
    chunk_file f;
    f.open(p(write_case(text)), chunk_file::open_read);
    chunk_id id;
    int32_t v = 0;
    EXPECT_FALSE(f.at_end()) << text;
    f.read_id(id);
    f.read_int(v);
    // True although three of the four texts still have characters left: at_end() has to look past
    // white space and comments to see that no token follows.
    EXPECT_TRUE(f.at_end()) << text;
    EXPECT_EQ(v, 1);
  }
}

TEST_F(ChunkFile, reads_past_the_end_of_the_text_form_are_fatal) {
  auto read_id = [](chunk_file& f) {
    chunk_id id;
    f.read_id(id);
  };
  auto read_string = [](chunk_file& f) { string_value(f); };
  // The unary plus turns the lambdas into plain function pointers. Without it the two have
  // different types and the braced list could not be formed.
  for (auto read : {+read_id, +read_string}) {
    chunk_file f;
    f.open(p(write_case("count 1  \n")), chunk_file::open_read);
    read_id(f);
    int32_t v;
    f.read_int(v);
    ZV_EXPECT_FATAL(read(f), "unexpected end of .*CASE_[0-9]+\\.TXT");
  }
}

TEST_F(ChunkFile, a_package_cut_under_an_open_text_file_is_fatal) {
  // Reads of the cut entry give nothing while its size says there is more.
  std::string body;
  for (int i = 0; i < 600; ++i) body += "value " + std::to_string(i) + "\n";
  const std::string package = tools::pkg_bytes({{"ENTS\\", "LONG.ENT", body}}).value();
  write("COMMON.pkg", package);
  set_data_folder(pooled_string(folder.engine().c_str()));
  files = std::make_unique<file_manager>(file_manager_modes{true, false});
  files->set_root_name(pooled_string(folder.engine().c_str()));
  files->select_package(pooled_string("COMMON"));
  chunk_file f;
  f.open(pooled_string("ents\\long.ent"), chunk_file::open_read | chunk_file::text_only);
  // The 600 lines make 5890 bytes. The package is rewritten with its header and records whole but
  // only the first 3000 bytes of data, while the reader keeps the size it learned when it opened
  // the entry.
  write("COMMON.pkg", package.substr(0, package.size() - body.size() + 3000));
  ZV_EXPECT_FATAL(
      for (int i = 0; i < 600; ++i) {
        chunk_id id;
        int32_t v;
        f.read_id(id);
        f.read_int(v);
      },
      "unexpected end of ENTS\\\\LONG\\.ENT");
  set_data_folder(pooled_string(""));
}

TEST_F(ChunkFile, a_file_over_2_gb_is_fatal_and_named) {
  // Sizes are 32-bit: 4 GB + 69 bytes would read as 69 bytes.
  const std::string name = write_case("NIBF", ".bin");
  // Stretches the file without writing its bytes, so it need not take 4 GB of disk. 4294967296 +
  // 69 is the 4294967365 of the report.
  ASSERT_EQ(::truncate((folder.path() + "/" + name).c_str(), (int64_t{1} << 32) + 69), 0);
  chunk_file f;
  ZV_EXPECT_FATAL(f.open(p(name), chunk_file::open_read), "File .*CASE_[0-9]+\\.BIN is too large: 4294967365 bytes");
}

}  // namespace
}  // namespace zv
