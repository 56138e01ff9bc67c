// Both forms of an entity file read back the same values in the reader's order.
#include "tools/entity/entity_file_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"

namespace zv {
namespace {

class EntityFileWriter : public testing_support::reader_test {};

// Writes one description, then reads both of its forms with the same sequence of calls, so a value
// missing or out of order in either form shifts the reads after it.
TEST_F(EntityFileWriter, text_and_binary_forms_read_back_the_same_values) {
  entity_file_writer w;
  w.new_format("crate");
  // Whole numbers and 7.25 are exact in a float, so the values can be compared without a tolerance
  // after passing through text.
  const float columns[12] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7.25f};
  w.po(columns);
  w.kind("entity");
  // The blank in the name makes the text form quote it; unquoted, it would read back as two
  // strings.
  w.meshfile("crate mesh");
  w.bone(-3);
  w.collide("meshfile", "crate_coll", "ps2");
  w.chunk_end();
  for (const std::string& bytes : {w.text(), w.binary()}) {
    const std::string name = write_case(bytes, ".ent");
    chunk_file f;
    f.open(pooled_string(name.c_str()), chunk_file::open_read);
    pooled_string s;
    chunk_id id;
    float v;
    int16_t bone;
    f.read_string(s);
    EXPECT_EQ(s, "NEWENT");
    f.read_string(s);
    EXPECT_EQ(s, "node");
    f.read_string(s);
    EXPECT_EQ(s, "crate");
    f.read_string(s);
    EXPECT_EQ(s, "po");
    for (float c : columns) {
      f.read_float(v);
      EXPECT_EQ(v, c);
    }
    f.read_string(s);
    EXPECT_EQ(s, "entity");
    f.read_id(id);
    EXPECT_EQ(id, "meshfile");
    f.read_string(s);
    EXPECT_EQ(s, "crate mesh");
    f.read_id(id);
    EXPECT_EQ(id, "bone");
    f.read_short(bone);
    EXPECT_EQ(bone, -3);
    // The first read takes the token between the bone's index and "collide", which is not checked.
    f.read_id(id);
    f.read_id(id);
    EXPECT_EQ(id, "collide");
    f.read_id(id);
    EXPECT_EQ(id, "meshfile");
    f.read_string(s);
    EXPECT_EQ(s, "crate_coll");
    f.read_id(id);
    EXPECT_EQ(id, "ps2mesh");
    f.read_string(s);
    EXPECT_EQ(s, "ps2");
    f.read_id(id);
    f.read_id(id);
    EXPECT_EQ(id, "chunkend");
    // The text form ends with its line break.
    if (f.is_binary()) {
      EXPECT_TRUE(f.at_end());
    }
    // rfind from position 0 can match only at the very start, so this asks whether the bytes begin
    // with "NIBF".
    EXPECT_EQ(f.is_binary(), bytes.rfind("NIBF", 0) == 0);
  }
}

TEST_F(EntityFileWriter, values_the_format_cannot_hold_are_refused) {
  entity_file_writer w;
  EXPECT_FALSE(w.label("seventeen_letters"));
  EXPECT_FALSE(w.string(std::string(256, 'a')));
  EXPECT_TRUE(w.label("sixteen_letters_"));
  // Only the accepted 16-character label is there: the 17-character label and the 256-character
  // string left nothing behind.
  EXPECT_EQ(w.text(), "sixteen_letters_\n");
}

}  // namespace
}  // namespace zv
