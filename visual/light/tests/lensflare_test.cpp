// Lens flares: the section reader and its fatal reports, flares placed along the line through the
// screen centre, their fade, colour and turn, and copies of a prototype.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "visual/light/lensflare.h"
#include "visual/material.h"
#include "visual/testing/visual_reader_test.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "visual/view/geometry_manager.h"

namespace zv {
namespace {

// Each flare block ends with its own chunkend and the last one closes the section. f1 leaves out
// its colour, so its values show the defaults.
constexpr const char* two_flares =
    "nearrange 0 farrange 1000 nflares 2 f0 texture flare1 color 1 1 1 offset 1 size 1 chunkend "
    "f1 texture flare2 offset 2 size 0.5 chunkend chunkend";

class Lensflare : public testing_support::visual_reader_test {
protected:
  Lensflare() { view = std::make_unique<geometry_manager>(); }

  // The file is gone when this returns, so the flare may not depend on it afterwards. The counter
  // gives each flare a different entity name.
  std::unique_ptr<lensflare> read(const std::string& text) {
    chunk_file f;
    open_text(f, text);
    const std::string name = "FLARE" + std::to_string(++files_read);
    return std::make_unique<lensflare>(f, entity_id(name.c_str()), entity_flavor::LENSFLARE, 0u);
  }
  // The eye at the origin looking along d; the flare at p. The test renderer's projection hands the
  // point's x and y on as its screen position.
  std::vector<gfxQuad> draw(lensflare& l, const vector3d& p, const vector3d& d = {0, 0, 1}) {
    view->eye = vector3d(0, 0, 0);
    view->view_direction = d;
    l.set_rel_position(p);
    // Quads of earlier draws are dropped so that the result holds this render's quads alone.
    gfx.quads.clear();
    l.render(nullptr, 2, 1.0f);
    return gfx.quads;
  }
  // Corners 0 and 3 lie diagonally opposite, so their midpoint is the centre however far the quad
  // has been turned.
  static float centre_x(const gfxQuad& q) { return (q.corner[0].x + q.corner[3].x) * 0.5f; }
  static float centre_y(const gfxQuad& q) { return (q.corner[0].y + q.corner[3].y) * 0.5f; }

  testing_support::scoped_instance<entity_registry> registry;
  std::unique_ptr<geometry_manager> view;
  int files_read = 0;
};

TEST_F(Lensflare, the_section_gives_ranges_and_flares_with_additive_materials) {
  // The words ahead of the ranges belong to the surrounding entity text; the reader has to pass
  // over them without a fatal report and still find the settings that follow.
  auto l = read(std::string("speed 3 losfreq 2 LENSFLARE NEWENT lensflare node sun ") + two_flares);
  EXPECT_EQ(l->flavor, entity_flavor::LENSFLARE);
  EXPECT_NE(l->flag_word1 & F1_HAS_MESH, 0u);
  EXPECT_EQ(l->near_range, 0.0f);
  EXPECT_EQ(l->far_range, 1000.0f);
  ASSERT_EQ(l->flare_count, 2);
  EXPECT_FLOAT_EQ(l->flares[1].offset, 2.0f);
  EXPECT_FLOAT_EQ(l->flares[1].size, 0.5f);
  EXPECT_FLOAT_EQ(l->flares[1].color.a, 1.0f);
  ASSERT_NE(l->flares[0].mat, nullptr);
  EXPECT_EQ(l->flares[0].mat->get_blend_mode(), 3);
  EXPECT_TRUE(gfx.called("gfxSetTexturePath(items\\tga\\)"));
  EXPECT_TRUE(gfx.called("gfxLoadTexture(flare2)"));
}

TEST_F(Lensflare, the_defaults_are_a_far_range_of_10000_and_no_flares) {
  auto l = read("chunkend");
  EXPECT_EQ(l->far_range, 10000.0f);
  EXPECT_EQ(l->flare_count, 0);
  EXPECT_TRUE(draw(*l, {0, 0, 10}).empty());
  // A count of 0 or below reads no flare blocks.
  auto none = read("nflares -3 farrange 50 chunkend");
  // The negative count is stored as 0, and the key after it is still read as a key of the section.
  EXPECT_EQ(none->flare_count, 0);
  EXPECT_EQ(none->far_range, 50.0f);
}

TEST_F(Lensflare, bad_sections_are_fatal) {
  struct c {
    const char* text;
    const char* report;
  };
  for (const c& k : std::vector<c>{{"nflares 17 chunkend", "maximum of 16 flares per lensflare."},
                                   {"glare 1 chunkend", "invalid chunk in lens flare."},
                                   {"nflares 1 f0 spin 2 chunkend chunkend", "invalid chunk in lens flare."},
                                   // The flare's material made before the report goes with the flare.
                                   {"nflares 2 f0 texture flare1 chunkend f1 texture flare2 spin 2 chunkend chunkend",
                                    "invalid chunk in lens flare."},
                                   {"nflares 1 f0 size 1 chunkend bogus chunkend", "invalid chunk in lens flare."}}) {
    EXPECT_NE(fatal_of([&] { read(k.text); }).find(k.report), std::string::npos) << k.text;
  }
  // Sixteen is the most.
  std::string sixteen = "nflares 16";
  // The word that opens a block is free: here it is "f" sixteen times, elsewhere f0 and f1.
  for (int i = 0; i < 16; ++i) sixteen += " f size 1 chunkend";
  EXPECT_EQ(read(sixteen + " chunkend")->flare_count, 16);
}

TEST_F(Lensflare, the_section_reader_leaves_the_caller_s_file_open_and_a_flare_file_is_its_own) {
  chunk_file f;
  // The first chunkend closes the flare's section; the second stands for the caller's own node and
  // must still be there to read.
  open_text(f, "farrange 5 chunkend chunkend");
  lensflare l(f, entity_id("FLARE"), entity_flavor::LENSFLARE, 0u);
  ASSERT_FALSE(f.not_open());
  chunk_id next;
  f.read_id(next);
  EXPECT_EQ(next, chunk_end_id);

  const std::string name = write_case(two_flares, ".ent");
  // Cuts off the four characters of ".ent", because this constructor is given the name without its
  // extension.
  const std::string base = name.substr(0, name.size() - 4);
  lensflare by_name(pooled_string(base.c_str()), entity_id("FILE_FLARE"), entity_flavor::LENSFLARE, 0u);
  EXPECT_EQ(by_name.flare_count, 2);
  EXPECT_EQ(by_name.far_range, 1000.0f);
}

TEST_F(Lensflare, offset_1_sits_at_the_screen_centre_and_offset_2_mirrors_the_light) {
  auto l = read(two_flares);
  struct c {
    vector3d at;
  };
  // A flare sits at light + offset * (centre - light), with the centre at (320, 240). For a light
  // at x = 100, offset 1 gives 320 and offset 2 gives 540, which is 640 - 100. The last point is
  // the centre itself, where both flares meet.
  for (const vector3d& p : std::vector<vector3d>{{100, 50, 20}, {600, 400, 20}, {320, 240, 20}}) {
    const std::vector<gfxQuad> quads = draw(*l, p);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_NEAR(centre_x(quads[0]), 320.0f, 1e-3f);
    EXPECT_NEAR(centre_y(quads[0]), 240.0f, 1e-3f);
    EXPECT_NEAR(centre_x(quads[1]), 640.0f - p.x, 1e-3f);
    EXPECT_NEAR(centre_y(quads[1]), 480.0f - p.y, 1e-3f);
    EXPECT_EQ(quads[0].blend_mode, 3u);
  }
}

TEST_F(Lensflare, the_flares_fade_from_the_near_to_the_far_range_and_not_behind_the_camera) {
  auto l = read("nearrange 0 farrange 100 nflares 1 f size 1 chunkend chunkend");
  struct c {
    vector3d at;
    size_t quads;
    uint32_t color;
  };
  // The fade is 1 - (distance - near) / (far - near), and each channel is cut down to a whole
  // number: 0.75 * 255 = 191.25 gives 0xBF, and 0.7 * 255 = 178.5 gives 0xB2.
  const std::vector<c> cases = {
      {{0, 0, 25}, 1, 0xBFBFBFBFu},   // fade 0.75
      {{0, 0, 0}, 1, 0xFFFFFFFFu},    // at the eye
      {{0, 0, 100}, 1, 0x00000000u},  // exactly at the far range: drawn, fade 0
      {{0, 0, 100.5f}, 0, 0},
      {{0, 0, -25}, 0, 0},            // behind the camera
      {{30, 0, 0}, 1, 0xB2B2B2B2u},   // to the side: not behind, fade 0.7
  };
  for (const c& k : cases) {
    const std::vector<gfxQuad> quads = draw(*l, k.at);
    ASSERT_EQ(quads.size(), k.quads) << k.at.x << " " << k.at.z;
    if (k.quads != 0) {
      EXPECT_EQ(quads[0].corner[0].color, k.color) << k.at.x << " " << k.at.z;
    }
  }
  // With a near range of 50, a distance of 25 is inside it and keeps full strength; 75 is halfway
  // to 100, so 0.5 * 255 = 127.5 gives 0x7F.
  l->near_range = 50.0f;
  EXPECT_EQ(draw(*l, {0, 0, 25})[0].corner[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(draw(*l, {0, 0, 75})[0].corner[0].color, 0x7F7F7F7Fu);
}

TEST_F(Lensflare, colours_above_1_are_scaled_back_by_the_colour_s_length) {
  auto l = read("nflares 1 f color 2 0 -1 size 1 chunkend chunkend");
  // Drawn at the eye, where the fade is 1 and the colour arrives unweakened.
  const std::vector<gfxQuad> quads = draw(*l, {0, 0, 0});
  ASSERT_EQ(quads.size(), 1u);
  // (2, 0, 0, 1) / sqrt(5); the negative blue becomes 0.
  EXPECT_EQ(quads[0].corner[0].color, 0x72E40000u);
}

TEST_F(Lensflare, the_quads_turn_with_the_view_direction) {
  auto l = read("nflares 1 f size 1 chunkend chunkend");
  // Looking along z: spin pi/2 turns even a flare of rotation 0 about its centre.
  std::vector<gfxQuad> quads = draw(*l, {100, 100, 10});
  ASSERT_EQ(quads.size(), 1u);
  // Unturned, corner 0 would be at (centre - 32, centre + 32).
  EXPECT_NEAR(quads[0].corner[0].x, 100.0f - 32.0f, 1e-3f);
  // Only y tells the turn: a quarter turn takes the corner offset (-32, 32) to (-32, -32), so x is
  // the same either way.
  EXPECT_NEAR(quads[0].corner[0].y, 100.0f - 32.0f, 1e-3f);
  // A view whose components sum to 0 does not turn it.
  const float s = std::sqrt(0.5f);
  // This view is at right angles to the direction of the flare, which counts as not behind the
  // camera, so a quad is still drawn.
  quads = draw(*l, {100, 100, 10}, {s, -s, 0.0f});
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].corner[0].x, 100.0f - 32.0f, 1e-3f);
  EXPECT_NEAR(quads[0].corner[0].y, 100.0f + 32.0f, 1e-3f);
}

TEST_F(Lensflare, an_instance_owns_copies_of_the_materials) {
  auto prototype = read(two_flares);
  // make_instance returns a new entity that the caller owns, hence the unique_ptr.
  std::unique_ptr<entity> copy(prototype->make_instance(entity_id("COPY"), 0u));
  auto* made = dynamic_cast<lensflare*>(copy.get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->flavor, entity_flavor::LENSFLARE);
  EXPECT_EQ(made->flare_count, 2);
  EXPECT_FLOAT_EQ(made->far_range, 1000.0f);
  EXPECT_FLOAT_EQ(made->flares[1].offset, 2.0f);
  ASSERT_NE(made->flares[0].mat, nullptr);
  // The materials are separate objects that share one texture, so each can be deleted without the
  // other.
  EXPECT_NE(made->flares[0].mat.get(), prototype->flares[0].mat.get());
  EXPECT_EQ(made->flares[0].mat->get_layer0_texture(), prototype->flares[0].mat->get_layer0_texture());
  // Deleting the prototype first shows that the copy's material does not live inside it.
  prototype.reset();
  EXPECT_NE(made->flares[0].mat->get_layer0_texture(), nullptr);
}

}  // namespace
}  // namespace zv
