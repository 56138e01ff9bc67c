/*
 * Writes short material texts to case files, reads them back through material_file and checks the
 * layers, flags, speeds and names that come out. Keys act in order: a texture key opens the next
 * of four layers, and the layer keys after it go to that layer. The last two tests work on the
 * global registry maps instead, where the exit frees the records but leaves the materials to their
 * owners.
 */
#include "hwl/graphics/material_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"

namespace zv {
namespace {

using test_support::report_capture;

class MaterialFile : public testing_support::reader_test {
protected:
  // The chunk_file ends with this call while the material lives on, so the constructor has to take
  // in everything it needs from the file.
  std::unique_ptr<material_file> read(const std::string& text, uint32_t base_flags = 0, uint32_t layer_flags = 0) {
    const std::string name = write_case(text, ".mat");
    chunk_file file;
    file.open(pooled_string(name.c_str()), chunk_file::open_read);
    return std::make_unique<material_file>(file, pooled_string("tex\\"), base_flags, layer_flags);
  }
  // The 8-letter code of a float's bits, lowest nibble first.
  static std::string code(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    std::string s;
    // Each nibble becomes a letter from A to P: 1.0f is 0x3F800000, which gives AAAAAIPD, and 0.0f
    // gives eight As.
    for (int i = 0; i < 8; ++i) s += static_cast<char>('A' + ((bits >> (4 * i)) & 0xF));
    return s;
  }
};

TEST_F(MaterialFile, a_chunk_of_only_chunkend_is_an_empty_material) {
  const auto m = read("chunkend");
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(m->get_texture_name(l).length(), 0) << l;
    EXPECT_EQ(m->get_layer(l).flags, 0u) << l;
    EXPECT_EQ(m->get_frame_count(l), 0) << l;
  }
  EXPECT_EQ(m->get_anim_speed()[0], 0.0f);
  EXPECT_EQ(m->get_detail_values()[3], 0.0f);
  EXPECT_EQ(m->get_flags(), 0u);
  const uint8_t* c = m->get_layer(0).color;
  // A colour byte can't exceed 255, so this sum holds only if all four are 255.
  EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 4 * 255);
  EXPECT_STREQ(m->get_name().c_str(), "AAAAAAAA");
  EXPECT_FALSE(m->is_translucent());
}

TEST_F(MaterialFile, the_keys_set_their_fields) {
  const auto m = read(
      "name \"m1\" id 4 texture \"water\" texflags 128 texinfo 2 0.5 texture \"foam\" texflags 3 "
      "enviro \"sky\" enviro \"\" detinfo 1 2 3 4 texalpha 1 1 diffuse 1 0.5 0 1 specular 1 2 3 4 5 6 "
      "uvanim 0.5 0.25 chunkend");
  EXPECT_STREQ(m->get_texture_name(0).c_str(), "tex\\water");
  EXPECT_STREQ(m->get_texture_name(1).c_str(), "tex\\foam");
  EXPECT_STREQ(m->get_texture_name(3).c_str(), "tex\\sky");  // an empty "enviro" leaves it
  EXPECT_EQ(m->get_layer(0).flags, 128u);
  EXPECT_EQ(m->get_layer(1).flags, 0x103u);  // 0x100 with bit 7 clear
  EXPECT_EQ(m->get_layer(0).blend_value, 2);
  EXPECT_EQ(m->get_layer(0).blend_factor, 0.5f);
  EXPECT_EQ(m->get_detail_values()[2], 3.0f);
  const uint8_t* c = m->get_layer(0).color;
  EXPECT_EQ(c[0], 255);
  // 0.5 times 255 is 127.5, and the fraction is cut off, not rounded up.
  EXPECT_EQ(c[1], 127);
  EXPECT_EQ(c[2], 0);
  EXPECT_EQ(c[3], 255);
  EXPECT_EQ(m->get_anim_speed()[1], 0.25f);
  // The name's number is a weighted sum, here 14 for blend value 2, then 1.25 and 1.5 for the two
  // speeds: 16.75, or 0x41860000, coded AAAAGIBE. The name takes the texture without its folder.
  const float sum = 0.0f * 2.0f + 2.0f * 7.0f + 0.25f * 5.0f + 0.5f * 3.0f;
  EXPECT_EQ(std::string(m->get_name().c_str()), "water" + code(sum));
}

TEST_F(MaterialFile, flags_reach_every_layer_until_the_first_texflags) {
  struct row {
    const char* name;
    const char* text;
    uint32_t material, layer0, layer3;
  };
  // The last row shows both effects: the base 8 joins 4 and 1 in the material's flags for 13,
  // while the layers get 5 without the base.
  const row rows[] = {
      {"before any texflags", "flags 4 chunkend", 12, 4, 4},
      {"after a texflags", "texture \"a\" texflags 1 flags 4 chunkend", 12, 0x101, 0},
      {"a texflags before any texture changes no layer", "texflags 1 flags 4 chunkend", 12, 0, 0},
      {"two flags keys add up", "flags 4 flags 1 chunkend", 13, 5, 5},
  };
  for (const row& r : rows) {
    const auto m = read(r.text, 8, 0);
    EXPECT_EQ(m->get_flags(), r.material) << r.name;
    EXPECT_EQ(m->get_layer(0).flags, r.layer0) << r.name;
    EXPECT_EQ(m->get_layer(3).flags, r.layer3) << r.name;
  }
  const auto none = read("chunkend", 8, 2);
  EXPECT_EQ(none->get_flags(), 0u);  // the base flags need a "flags" key
  EXPECT_EQ(none->get_layer(1).flags, 0u);
}

// Four layers are the limit: the texflags and texinfo after the fifth texture must be dropped,
// since falling back to layer 3 would change "d" and going on would write past the layers.
TEST_F(MaterialFile, a_fifth_texture_opens_no_layer) {
  const auto m = read(
      "texture \"a\" texture \"b\" texture \"c\" texture \"d\" texture \"e\" texflags 1 texinfo 3 1 chunkend");
  EXPECT_STREQ(m->get_texture_name(3).c_str(), "tex\\d");
  EXPECT_EQ(m->get_layer(3).flags, 0u);
  EXPECT_EQ(m->get_layer(3).blend_value, 0);
}

TEST_F(MaterialFile, translucency_by_layer) {
  struct row {
    const char* name;
    const char* text;
    bool translucent;
  };
  // Flags are decimal in these texts: 129 is 0x80 with bit 0, and 144 is 0x80 with 0x10. Blend 2
  // needs bit 0 to be translucent, blend 3 does not, and 0x10 overrules blend 3.
  const row rows[] = {
      {"blend 2, flags 0", "texture \"a\" texinfo 2 0 texflags 128 chunkend", false},
      {"blend 2 with flag 1", "texture \"a\" texinfo 2 0 texflags 129 chunkend", true},
      {"blend 3", "texture \"a\" texinfo 3 0 texflags 128 chunkend", true},
      {"flag 0x10 is never translucent", "texture \"a\" texinfo 3 0 texflags 144 chunkend", false},
      {"blend 1 is opaque", "texture \"a\" texinfo 1 0 texflags 129 chunkend", false},
      {"a second layer that names a texture", "texture \"a\" texflags 128 texture \"b\" texinfo 3 0 chunkend", true},
      {"a second layer without a texture", "texture \"a\" texflags 128 texture \"\" texinfo 3 0 chunkend", false},
  };
  for (const row& r : rows) EXPECT_EQ(read(r.text)->is_translucent(), r.translucent) << r.name;
}

// The speeds carry different weights, 3 and 5, so swapping them shows: 1 and 2 add 13 to the sum,
// 2 and 1 add 11. The blend factor and the detail values stay out of the name.
TEST_F(MaterialFile, equal_textures_flags_blend_and_speeds_give_equal_names) {
  const auto a = read("texture \"w\" texinfo 2 0 uvanim 1 2 chunkend");
  const auto b = read("texture \"w\" texinfo 2 0.75 uvanim 1 2 detinfo 9 9 9 9 chunkend");
  const auto c = read("texture \"w\" texinfo 2 0 uvanim 2 1 chunkend");
  EXPECT_EQ(a->get_name(), b->get_name());
  EXPECT_NE(a->get_name(), c->get_name());
}

TEST_F(MaterialFile, a_copy_is_a_material_of_its_own) {
  const auto m = read("texture \"a\" chunkend");
  material_file copy(*m);
  EXPECT_EQ(copy.get_name(), m->get_name());
  EXPECT_EQ(copy.get_texture_name(0), m->get_texture_name(0));
  copy.set_flags(7);
  copy.apply_flags();
  EXPECT_EQ(copy.get_flags(), 7u);
  EXPECT_EQ(m->get_flags(), 0u);
}

TEST_F(MaterialFile, an_unknown_key_is_fatal_with_the_file_name) {
  const std::string name = write_case("texture \"a\" shininess 4 chunkend", ".mat");
  chunk_file file;
  file.open(pooled_string(name.c_str()), chunk_file::open_read);
  report_capture capture;
  try {
    material_file m(file, pooled_string(""), 0, 0);
    // FAIL returns from the test, so a reader that accepts the key does not get as far as the
    // check of the message.
    FAIL() << "no fatal error";
  } catch (const fatal_trap&) {
  }
  // The file's base name as the file manager names it.
  EXPECT_NE(report_capture::debug_output.find("Unknown chunk type 'shininess' in CASE_0"), std::string::npos)
      << report_capture::debug_output;
}

using MaterialFileDeathTest = MaterialFile;

// Held past the end, so what the exit reports is a material still counted, not a leak.
material_file* held_at_exit = nullptr;

// EXPECT_EXIT runs the block in a child process, so the registry entry and held_at_exit are set
// there and the parent keeps its own untouched.
TEST_F(MaterialFileDeathTest, a_fatal_error_with_materials_still_counted_exits_with_255) {
  // The registry's first use is a look-up by name, the second its entry by pointer: the exit that
  // clears both must run before either map is destroyed.
  EXPECT_EXIT(
      {
        const std::string name = write_case("name granite texture \"a\" chunkend", ".mts");
        chunk_file file;
        file.open(pooled_string(name.c_str()), chunk_file::open_read);
        held_at_exit = acquire_scene_material(file, "tga\\", 0);
        fatal_error_cstr("the level ends here");
      },
      ::testing::ExitedWithCode(255), "the level ends here");
}

TEST_F(MaterialFile, program_exit_frees_the_registry_records_but_not_their_materials) {
  auto m = read("texture \"a\" chunkend");
  // Made with new and not deleted here, because material_registry_exit frees it; the material
  // itself stays with the unique_ptr, and freeing it in the registry too would delete it twice.
  auto* record = new material_registry_record{m->get_name(), m.get(), 2};
  material_names()[m->get_name()] = record;
  material_pointers()[m.get()] = m->get_name();
  material_registry_exit();
  EXPECT_TRUE(material_names().empty());
  EXPECT_TRUE(material_pointers().empty());
  EXPECT_STREQ(m->get_texture_name(0).c_str(), "tex\\a");  // still whole
}

}  // namespace
}  // namespace zv
