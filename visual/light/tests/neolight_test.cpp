// Neolights: the node reader with its warnings, the lights each draw adds to the frame, the fade
// with the hero's region and copies of a prototype.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "visual/light/neolight.h"
#include "visual/light/tests/light_capture.h"
#include "visual/testing/visual_reader_test.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "world/testing/fake_level.h"

namespace zv {
namespace {

using testing_support::captured_light;
using testing_support::light_capture;

// Follows a neolight from its text node to the lights it puts into the frame. read() builds one
// from text, render() turns its type, flags, colours and fade into light records, and
// light_capture collects these for comparison. The fade starts at 0 and scales the colour, so the
// drawing tests set it by hand before they render. Texture ownership is judged from the renderer
// calls logged in gfx.calls.
class Neolight : public testing_support::visual_reader_test {
protected:
  testing_support::scoped_instance<entity_registry> registry;
  // Gives every neolight an id of its own (NEO1, NEO2 and so on), since a test may keep several
  // alive under one registry. The file is gone when this returns, so the neolight may not rely on
  // it later.
  std::unique_ptr<neolight> read(const std::string& text) {
    chunk_file f;
    open_text(f, text);
    const std::string name = "NEO" + std::to_string(++files_read);
    return std::make_unique<neolight>(f, entity_id(name.c_str()), entity_flavor::NEOLIGHT, 0u);
  }
  // Googletest builds a new fixture for each test, so the numbering starts again with each.
  int files_read = 0;
};

TEST_F(Neolight, the_node_reader_fills_the_fields_and_sets_the_radius_by_type) {
  struct c {
    const char* text;
    int32_t type;
    uint32_t flags;
    float near_at, far_at, radius;
    int32_t blend;
  };
  // Both point types put their ranges in rising order (20 and 5 become 5 and 20), while a
  // directional one keeps them as written. The radius is the far range for point types, the length
  // for a cylinder and 0 for the others. Words match in any letter case, "+" joins flags, and a
  // second flags key replaces the first: affect_terrain and then no_shadow gives 4, not 5.
  const std::vector<c> cases = {
      {"chunkend", 0, 0, 0.0f, 10.0f, 10.0f, 3},
      {"type point flags affect_terrain near_range 20 far_range 5 blendmode additive chunkend", 0, 1, 5.0f, 20.0f, 20.0f, 3},
      {"type POINT_projector near_range 9 far_range 3 chunkend", 4, 0, 3.0f, 9.0f, 9.0f, 3},
      {"type Directional near_range 20 far_range 5 chunkend", 2, 0, 20.0f, 5.0f, 0.0f, 3},
      {"type projector blendmode SUBTRACTIVE chunkend", 3, 0, 0.0f, 10.0f, 0.0f, 4},
      {"type cylinder cylinder_length 3 blendmode blend chunkend", 1, 0, 0.0f, 10.0f, 3.0f, 2},
      {"flags terrain_only+no_shadow+shadow_only chunkend", 0, 14, 0.0f, 10.0f, 10.0f, 3},
      {"flags AFFECT_TERRAIN flags no_shadow chunkend", 0, 4, 0.0f, 10.0f, 10.0f, 3},
  };
  for (const c& k : cases) {
    const auto n = read(k.text);
    EXPECT_EQ(n->light_type, k.type) << k.text;
    EXPECT_EQ(n->light_flags, k.flags) << k.text;
    EXPECT_FLOAT_EQ(n->near_range, k.near_at) << k.text;
    EXPECT_FLOAT_EQ(n->far_range, k.far_at) << k.text;
    EXPECT_FLOAT_EQ(n->radius, k.radius) << k.text;
    EXPECT_FLOAT_EQ(n->get_visual_radius(), k.radius) << k.text;
    EXPECT_EQ(n->blend_mode, k.blend) << k.text;
    EXPECT_EQ(n->flavor, entity_flavor::NEOLIGHT);
    EXPECT_NE(n->flag_word1 & F1_HAS_MESH, 0u);
  }
}

TEST_F(Neolight, file_colours_are_bytes) {
  const auto n = read("color 255 128 0 255 chunkend");
  EXPECT_FLOAT_EQ(n->color.r, 1.0f);
  // 128 / 255 = 0.50196. The colours of a light block, by contrast, are written as fractions.
  EXPECT_NEAR(n->color.g, 0.50196f, 1e-5f);
  EXPECT_EQ(n->color.b, 0.0f);
  EXPECT_FLOAT_EQ(n->color.a, 1.0f);
}

TEST_F(Neolight, unknown_values_and_keys_are_warnings_and_the_node_is_read_to_its_end) {
  struct c {
    const char* text;
    const char* warning;
  };
  // The far_range after each bad word shows that the reader is still in step: an unknown type or
  // blend mode is consumed as a value, and an unknown key is skipped by itself. The fields
  // concerned keep their defaults, type 0 and blend mode 3.
  for (const c& k : std::vector<c>{{"type spot far_range 4 chunkend", "unknown neolight type: spot"},
                                   {"blendmode blending far_range 4 chunkend", "unknown blendmode in neolight: blending"},
                                   {"glare far_range 4 chunkend", "invalid chunk in neolight: glare"}}) {
    // The captured output is shared by the cases, so it is emptied to judge each one by its own
    // reports.
    test_support::report_capture::debug_output.clear();
    const auto n = read(k.text);
    EXPECT_NE(reports().find(k.warning), std::string::npos) << k.text << "\n" << reports();
    EXPECT_FLOAT_EQ(n->far_range, 4.0f) << k.text;
    EXPECT_EQ(n->light_type, 0) << k.text;
    EXPECT_EQ(n->blend_mode, 3) << k.text;
  }
}

TEST_F(Neolight, the_reader_leaves_the_caller_s_file_open) {
  chunk_file f;
  // The neolight stops at the first chunkend and leaves the second to its caller, unlike a light
  // node, whose constructor consumes both.
  open_text(f, "far_range 4 chunkend chunkend");
  neolight n(f, entity_id("NEO"), entity_flavor::NEOLIGHT, 0u);
  ASSERT_FALSE(f.not_open());
  chunk_id next;
  f.read_id(next);
  EXPECT_EQ(next, chunk_end_id);
}

TEST_F(Neolight, a_texture_comes_from_the_tga_folder_beside_the_file_and_is_held_once) {
  chunk_file f;
  open_text(f, "texture halo chunkend");
  const std::string dir = f.get_dir().c_str();
  auto n = std::make_unique<neolight>(f, entity_id("NEO"), entity_flavor::NEOLIGHT, 0u);
  ASSERT_NE(n->texture, nullptr);
  bool path_set = false;
  for (const std::string& call : gfx.calls) path_set = path_set || call.find(dir + "tga\\") != std::string::npos;
  EXPECT_TRUE(path_set);
  // Counts over the whole call log, so the totals below are running ones: 1, 2, 3. Searching
  // backwards from position 0 matches only calls that begin with the name.
  auto releases = [&] {
    int n_released = 0;
    for (const std::string& call : gfx.calls) n_released += call.rfind("gfxReleaseTexture(", 0) == 0 ? 1 : 0;
    return n_released;
  };
  // The copy holds a reference of its own: each of the two lets go of one.
  std::unique_ptr<entity> copy(n->make_instance(entity_id("COPY"), 0u));
  EXPECT_EQ(dynamic_cast<neolight*>(copy.get())->texture, n->texture);
  copy.reset();
  EXPECT_EQ(releases(), 1);
  n.reset();
  EXPECT_EQ(releases(), 2);
  // A node whose reading ends in a fatal report lets go of the texture it had loaded.
  chunk_file bad;
  // The text ends where the value of far_range should be, after the texture has been loaded. C++
  // runs no destructor for an object whose constructor did not finish, so the release must come
  // from the cleanup of the parts already built.
  open_text(bad, "texture halo far_range");
  EXPECT_NE(fatal_of([&] { neolight doomed(bad, entity_id("DOOMED"), entity_flavor::NEOLIGHT, 0u); }), "<none>");
  EXPECT_EQ(releases(), 3);
}

TEST_F(Neolight, each_draw_adds_its_lights_by_type_and_flags) {
  struct c {
    const char* text;
    std::vector<std::pair<uint32_t, uint32_t>> lights;  // type, mask
  };
  // For a point light, affect_terrain adds a separate type 1 record ahead of the usual one, while
  // a directional light stays one record with both mask bits, 0x3000000. With terrain_only just
  // the 0x2000000 part remains, and shadow_only suppresses everything, even beside affect_terrain.
  // The order of the pairs matters, since whole vectors are compared.
  const std::vector<c> cases = {
      {"chunkend", {{0, 0x1000000}}},
      {"flags affect_terrain chunkend", {{1, 0x2000000}, {0, 0x1000000}}},
      {"flags terrain_only chunkend", {{1, 0x2000000}}},
      {"flags shadow_only+affect_terrain chunkend", {}},
      {"type directional chunkend", {{2, 0x1000000}}},
      {"type directional flags affect_terrain chunkend", {{2, 0x3000000}}},
      {"type directional flags terrain_only chunkend", {{2, 0x2000000}}},
      {"type cylinder chunkend", {}},
      {"type projector chunkend", {}},
      {"type point_projector chunkend", {}},
  };
  for (const c& k : cases) {
    auto n = read(k.text);
    n->fade = 1.0f;
    // Made anew for each case: the lights are compared as a whole, so none may remain from the
    // case before.
    light_capture lit;
    n->render(nullptr, 2, 1.0f);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const captured_light& l : light_capture::lights()) got.emplace_back(l.type, l.mask);
    EXPECT_EQ(got, k.lights) << k.text;
  }
}

TEST_F(Neolight, its_light_is_the_render_colour_times_the_colour_times_the_fade) {
  auto n = read("color 255 128 0 255 near_range 2 far_range 8 chunkend");
  po at;
  // The arguments are the x, y and z axes and then the position, so the local y axis points along
  // world z. The directional check further down relies on this.
  at.from_axes({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {3, 4, 5});
  n->set_rel_po(at);
  n->set_render_color(color32(255, 255, 255, 102));
  n->fade = 0.5f;
  light_capture lit;
  n->render(nullptr, 2, 1.0f);
  ASSERT_EQ(light_capture::lights().size(), 1u);
  const captured_light& l = light_capture::lights()[0];
  // Red is 1 * 1 * 0.5. Green is 128 / 255 * 0.5 = 0.25098, and alpha is 102 / 255 * 1 * 0.5 =
  // 0.2, so the fade scales alpha too.
  EXPECT_FLOAT_EQ(l.color[0], 0.5f);
  EXPECT_NEAR(l.color[1], 0.25098f, 1e-5f);
  EXPECT_EQ(l.color[2], 0.0f);
  EXPECT_NEAR(l.color[3], 0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(l.at.x, 3.0f);
  EXPECT_FLOAT_EQ(l.at.z, 5.0f);
  EXPECT_EQ(l.at.w, 1.0f);
  EXPECT_FLOAT_EQ(l.near_dist, 2.0f);
  EXPECT_FLOAT_EQ(l.far_dist, 8.0f);

  // A directional one shines along its own y axis.
  auto sun = read("type directional chunkend");
  sun->set_rel_po(at);
  sun->fade = 1.0f;
  // The capture still holds the first light, which would otherwise be the one found at index 0.
  light_capture::lights().clear();
  sun->render(nullptr, 2, 1.0f);
  ASSERT_EQ(light_capture::lights().size(), 1u);
  EXPECT_FLOAT_EQ(light_capture::lights()[0].at.z, 1.0f);
  // A w of 0 marks the vector as a direction, where the point light above has 1 for a position.
  EXPECT_EQ(light_capture::lights()[0].at.w, 0.0f);
}

TEST_F(Neolight, fades_in_over_a_second_with_the_hero_in_its_region_and_out_when_he_leaves) {
  testing_support::fake_region_entry room(nullptr), elsewhere(nullptr);
  auto n = read("chunkend");
  entity hero(entity_id("HERO"), entity_flavor::ENTITY, 0u);
  n->primary_region = &room;
  hero.primary_region = &room;
  struct step {
    level_region_entry* hero_in;
    int frames;
    float fade;
  };
  // The steps continue on one neolight: 30 frames of 1/60 s add 0.5, and the next 30 reach 1. The
  // extra frames after each end show that the fade stays within 0 and 1.
  for (const step& s : std::vector<step>{{&room, 30, 0.5f}, {&room, 30, 1.0f}, {&room, 10, 1.0f},
                                         {&elsewhere, 60, 0.0f}, {&elsewhere, 5, 0.0f}}) {
    hero.primary_region = s.hero_in;
    for (int i = 0; i < s.frames; ++i) n->fade_toward(&hero, 1.0f / 60.0f);
    EXPECT_NEAR(n->fade, s.fade, 1e-4f);
  }
  // Two absent regions are the same region.
  n->primary_region = nullptr;
  hero.primary_region = nullptr;
  // The fade was 0 after the last step, so a quarter of a second with matching null regions brings
  // it to exactly 0.25.
  n->fade_toward(&hero, 0.25f);
  EXPECT_FLOAT_EQ(n->fade, 0.25f);
  // Without a hero the fade stands still; the world's frame step finds no hero without a world.
  n->fade_toward(nullptr, 0.25f);
  n->frame_advance(0.25f);
  EXPECT_FLOAT_EQ(n->fade, 0.25f);
}

TEST_F(Neolight, an_instance_copies_every_field_and_its_radius) {
  auto prototype = read("type point color 0 255 0 255 near_range 1 far_range 25 shadow_scale 2 projector_scale 1 2 3 chunkend");
  // 25 differs from the default radius of 10, so the copy can only match by taking the prototype's
  // value.
  EXPECT_FLOAT_EQ(prototype->radius, 25.0f);
  std::unique_ptr<entity> copy(prototype->make_instance(entity_id("COPY"), 0u));
  auto* made = dynamic_cast<neolight*>(copy.get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->flavor, entity_flavor::NEOLIGHT);
  EXPECT_FLOAT_EQ(made->radius, 25.0f);
  EXPECT_FLOAT_EQ(made->far_range, 25.0f);
  EXPECT_FLOAT_EQ(made->shadow_scale, 2.0f);
  EXPECT_FLOAT_EQ(made->projector_scale.z, 3.0f);
  EXPECT_FLOAT_EQ(made->color.g, 1.0f);
  EXPECT_EQ(neolight_type_of(made), 0);
  entity plain(entity_id("PLAIN"), entity_flavor::ENTITY, 0u);
  // Type 0 is a real type, the point light, so an entity that is not a neolight is reported as -1.
  EXPECT_EQ(neolight_type_of(&plain), -1);
}

}  // namespace
}  // namespace zv
