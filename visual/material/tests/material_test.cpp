/*
 * Runs materials through direct setters and through blocks of text, then compares flags, layer
 * values and the calls and reference counts that gfx recorded. Several tests depend on scope: a
 * material gives its textures back when it is destroyed, so the place where a brace closes decides
 * what the log and the counts show. Where a test compares the log, it is emptied just before the
 * action under test.
 */
#include "visual/material.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "visual/testing/visual_reader_test.h"

namespace zv {
namespace {

class Material : public testing_support::visual_reader_test {
protected:
  // The text begins at the first key and ends with chunkend. The fixed folder is the one a block's
  // textures load from, which the folder test below checks.
  void read_block(material& m, const std::string& text) {
    chunk_file f;
    open_text(f, text);
    material::read(f, m, pooled_string("fx\\tga\\"), 0);
  }
  // The gfxReleaseTexture calls logged since the last clear, by texture name.
  std::vector<std::string> releases() const {
    std::vector<std::string> out;
    // The prefix is 18 characters long and the closing parenthesis is one more, hence 19:
    // "gfxReleaseTexture(glow)" has 23 characters, so 4 are taken from position 18, giving glow.
    for (const std::string& c : gfx.calls)
      if (c.rfind("gfxReleaseTexture(", 0) == 0) out.push_back(c.substr(18, c.size() - 19));
    return out;
  }
};

TEST_F(Material, is_made_with_flags_9001_and_blend_mode_2_on_every_layer) {
  material m;
  EXPECT_EQ(m.get_flags(), 0x9001u);
  for (int layer = 0; layer < 4; ++layer) {
    EXPECT_EQ(m.get_layer_blend(layer), 2);
    EXPECT_EQ(m.get_layer_texture(layer), nullptr);
  }
  // With no texture at all the material still counts as translucent, because the answer follows
  // layer 0's blend mode and 2 is above 1.
  EXPECT_TRUE(m.is_translucent());
  EXPECT_FALSE(m.has_texture());
  EXPECT_EQ(m.get_frame_count(), 1);
  EXPECT_EQ(m.get_texture_width(), 0u);
}

TEST_F(Material, set_texture_loads_layer_0_at_full_size_from_its_folder_or_tga) {
  struct row {
    const char* name;
    // A bare name is looked up in tga\; a path is split into its folder and its base name, and the
    // extension is dropped.
    const char* folder;
    const char* texture;
  } rows[] = {{"glow", "tga\\", "glow"}, {"fx\\tga\\spark.tga", "fx\\tga\\", "spark"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    material m;
    // Starting from false makes the closing gfxSetIgnoreTextureLimits(0) the value held before the
    // load; the log is emptied after construction so that it holds set_texture's calls alone.
    gfx.ignore_texture_limits = false;
    gfx.calls.clear();
    m.set_texture(pooled_string(r.name));
    const std::vector<std::string> want = {std::string("gfxSetTexturePath(") + r.folder + ")",
                                           "gfxSetIgnoreTextureLimits(1)", std::string("gfxLoadTexture(") + r.texture + ")",
                                           "gfxSetIgnoreTextureLimits(0)"};
    EXPECT_EQ(gfx.calls, want);
    EXPECT_EQ(gfx.texture_count(r.texture), 1);
    // The 0xF0 bits hold one flag per layer, 0x10 shifted left by the layer number; 0x10 alone
    // means that layer 0 is filled.
    EXPECT_EQ(m.get_flags() & 0xF0u, 0x10u);
    EXPECT_EQ(m.get_blend_mode(), 1);
    EXPECT_EQ(m.get_layer_alpha(0), 255);
    EXPECT_FALSE(m.is_translucent());
    EXPECT_EQ(m.get_texture_width(), 64u);
  }
  // Both materials of the loop are gone by now, so glow's one reference must have been returned.
  EXPECT_EQ(gfx.texture_count("glow"), 0);
}

TEST_F(Material, a_texture_that_cannot_be_loaded_leaves_its_layer_flag_clear) {
  gfx.missing = {"nothere"};
  material m;
  m.set_texture(pooled_string("nothere"));
  EXPECT_FALSE(m.has_texture());
  EXPECT_EQ(m.get_flags() & 0xF0u, 0u);
  // The failed texture still uses up layer 0, so glow goes to layer 1 and sets 0x10 << 1 = 0x20.
  read_block(m, "texture nothere texture glow chunkend");
  EXPECT_EQ(m.get_flags() & 0xF0u, 0x20u);
}

TEST_F(Material, the_block_keys_fill_layers_blend_modes_alphas_and_colours) {
  struct row {
    const char* name;
    const char* block;
    uint32_t layer_flags;  // flags & 0xF0
    // Compared with the raw flag, which can be set while layer 0's blend mode stays 1: texinfo 2
    // 0.5 with no texture read before it does that.
    bool translucent_flag;
    int blend[4];
    // Alphas are scaled by 255 and truncated: 0.5 gives 127.5, stored as 127.
    int alpha0, alpha1;
    uint8_t diffuse[4];
  } rows[] = {
      {"an empty first texture puts the second into layer 1", "texture \"\" texture glow chunkend", 0x20, false,
       {1, 2, 2, 2}, 0, 0, {0, 0, 0, 0}},
      {"texinfo before any texture stores nothing but marks translucency", "texinfo 0 0.5 texinfo 2 0.5 chunkend",
       0x00, true, {1, 2, 2, 2}, 0, 0, {0, 0, 0, 0}},
      {"texinfo applies to the last texture", "texture glow texinfo 1 0.5 texture spark texinfo 0 1.0 chunkend",
       0x30, false, {1, 0, 2, 2}, 127, 255, {0, 0, 0, 0}},
      {"diffuse is halved, then times 255, truncated and held in a byte", "diffuse 1 1 1 1 chunkend", 0x00, false,
       {1, 2, 2, 2}, 0, 0, {127, 127, 127, 127}},
      {"diffuse beyond 2 and below 0 is held at the ends", "diffuse 2 4 -1 0.5 chunkend", 0x00, false, {1, 2, 2, 2},
       0, 0, {255, 255, 0, 63}},
      {"flags bit 0 makes layer 0 additive after every other key",
       "texture glow flags 1 texinfo 1 1.0 chunkend", 0x10, true, {3, 2, 2, 2}, 255, 0, {0, 0, 0, 0}},
      {"a fifth texture and its texinfo are read and ignored",
       "texture a texture b texture c texture d texture e texinfo 5 1.0 chunkend", 0xF0, true, {1, 2, 2, 2}, 0, 0,
       {0, 0, 0, 0}},
      {"name, enviro, texflags, detinfo, texalpha and uvanim are read",
       "name shiny enviro chrome texflags 7 detinfo 1 2 3 4 texalpha 0.5 0.25 uvanim 3 4 chunkend", 0x00, false,
       {1, 2, 2, 2}, 0, 0, {0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    material m;
    m.set_blend_mode(1);  // an opaque start, so the block's own marks show
    read_block(m, r.block);
    EXPECT_EQ(m.get_flags() & 0xF0u, r.layer_flags);
    EXPECT_EQ((m.get_flags() & material::TRANSLUCENT) != 0, r.translucent_flag);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.get_layer_blend(i), r.blend[i]) << "layer " << i;
    EXPECT_EQ(m.get_layer_alpha(0), r.alpha0);
    EXPECT_EQ(m.get_layer_alpha(1), r.alpha1);
    EXPECT_EQ(m.diffuse.r(), r.diffuse[0]);
    EXPECT_EQ(m.diffuse.g(), r.diffuse[1]);
    EXPECT_EQ(m.diffuse.b(), r.diffuse[2]);
    EXPECT_EQ(m.diffuse.a(), r.diffuse[3]);
  }
  material m;
  read_block(m, "detinfo 1 2 3 4 texalpha 0.5 0.25 chunkend");
  EXPECT_EQ(m.detail_info[3], 4.0f);
  EXPECT_EQ(m.texture_alpha[1], 0.25f);
}

TEST_F(Material, textures_of_a_block_load_from_the_callers_folder_and_layer_textures_count_once_each) {
  material m;
  gfx.calls.clear();
  read_block(m, "texture glow texture spark texture glow chunkend");
  EXPECT_TRUE(gfx.called("gfxSetTexturePath(fx\\tga\\)"));
  // A texture used on two layers is one object with two references, one for layer 0 and one for
  // layer 2.
  EXPECT_EQ(gfx.texture_count("glow"), 2);
  EXPECT_EQ(gfx.texture_count("spark"), 1);
  EXPECT_EQ(m.get_layer_texture(0), m.get_layer_texture(2));
}

TEST_F(Material, copies_take_a_reference_per_layer_and_release_in_the_order_0_2_3_1) {
  {
    material m;
    read_block(m, "texture t0 texture t1 texture t2 texture t3 chunkend");
    {
      material copy(m);
      material assigned;
      assigned = m;
      std::unique_ptr<material> cloned(m.clone());
      for (const char* t : {"t0", "t1", "t2", "t3"}) EXPECT_EQ(gfx.texture_count(t), 4) << t;
      EXPECT_EQ(assigned.get_flags(), m.get_flags());
    }
    for (const char* t : {"t0", "t1", "t2", "t3"}) EXPECT_EQ(gfx.texture_count(t), 1) << t;
    // Emptied while m is still alive, so the log compared below holds just the releases of m's
    // destruction at the next brace.
    gfx.calls.clear();
  }
  EXPECT_EQ(releases(), (std::vector<std::string>{"t0", "t2", "t3", "t1"}));
  for (const char* t : {"t0", "t1", "t2", "t3"}) EXPECT_EQ(gfx.texture_count(t), 0) << t;
}

TEST_F(Material, an_assignment_gives_up_the_textures_it_held) {
  material a, b;
  a.set_texture(pooled_string("old"));
  b.set_texture(pooled_string("new"));
  a = b;
  EXPECT_EQ(gfx.texture_count("old"), 0);
  EXPECT_EQ(gfx.texture_count("new"), 2);
  const material& same = a;  // an assignment to itself, through another name
  a = same;
  EXPECT_EQ(gfx.texture_count("new"), 2);
}

TEST_F(Material, the_frame_count_is_the_frame_lists_or_1) {
  material plain, listed;
  plain.set_texture(pooled_string("still"));
  EXPECT_EQ(plain.get_frame_count(), 1);
  // The test keeps its own reference to flicker, so the kind and frame count set here are still on
  // the texture when set_texture asks for it by name; the release at the end returns that
  // reference.
  gfxTexture* list = gfxLoadTextureStr("flicker");
  list->kind = GFX_TEXTURE_LIST;
  list->frame_count = 4;
  listed.set_texture(pooled_string("flicker"));
  EXPECT_EQ(listed.get_frame_count(), 4);
  gfxReleaseTexture(list);
}

TEST_F(Material, set_blend_mode_moves_the_translucent_flag_with_layer_0) {
  material m;
  for (int mode : {0, 1, 2, 3, 7}) {
    m.set_blend_mode(mode);
    const bool translucent = mode > 1;
    EXPECT_EQ(m.is_translucent(), translucent) << mode;
    EXPECT_EQ((m.get_flags() & material::TRANSLUCENT) != 0, translucent) << mode;
    EXPECT_EQ(m.gfx_record().blend_mode, static_cast<uint32_t>(mode));
  }
}

TEST_F(Material, an_unknown_key_is_fatal_naming_the_file) {
  material m;
  const std::string report = fatal_of([&] { read_block(m, "texture glow sparkle 1 chunkend"); });
  EXPECT_NE(report.find("Unknown chunk type 'sparkle' in "), std::string::npos) << report;
}

}  // namespace
}  // namespace zv
