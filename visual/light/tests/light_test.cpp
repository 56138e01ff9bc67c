// Light properties and their falloff, the light block reader of entity files and scene files, the
// light entity's operations and its filing in the regions' light lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "visual/light/light.h"
#include "visual/light/light_kinds.h"
#include "visual/light_queries.h"
#include "visual/testing/visual_reader_test.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "world/entity_kinds.h"
#include "world/terrain/region.h"

namespace zv {
namespace {

// Checks the falloff arithmetic on bare light_properties, then the same fields filled by
// read_light_node from text, and last the light entity that carries them. LightProperties needs no
// set-up, while LightReader and Light hold an entity registry because they construct entities. The
// last tests reach lights through the query and maker tables rather than through the class, so
// they depend on install_lights having run first.
class LightProperties : public ::testing::Test {};

TEST_F(LightProperties, the_defaults_fall_off_quadratically_from_1_to_16) {
  const light_properties p;
  struct at {
    float distance, attenuation;
  };
  // Halfway through the range, (16 - 8.5) / 15 = 0.5, squared 0.25; at 13 it is 3 / 15 = 0.2,
  // squared 0.04. Up to the near range the result is held at 1, and from the cutoff on at 0.
  for (const at& c : std::vector<at>{{0.0f, 1.0f}, {1.0f, 1.0f}, {8.5f, 0.25f}, {13.0f, 0.04f}, {16.0f, 0.0f}, {40.0f, 0.0f}}) {
    EXPECT_NEAR(p.attenuation(c.distance), c.attenuation, 1e-6f) << c.distance;
  }
  EXPECT_FLOAT_EQ(p.inverse_range, 1.0f / 15.0f);
  EXPECT_EQ(p.categories, 1u);
}

TEST_F(LightProperties, a_directional_light_is_at_full_strength_everywhere) {
  // The cutoff of 2 lies far below the tested distance, so a result of 1 can only come from the
  // type.
  light_properties p(light_properties::DIRECTIONAL, colorf(1, 1, 1, 1), colorf(0, 0, 0, 0), 1.0f, 2.0f);
  EXPECT_EQ(p.attenuation(1000.0f), 1.0f);
  // Type 1 shines one way only for the render step: its own helpers treat it as a point light.
  p.type = 1;
  EXPECT_EQ(p.attenuation(1000.0f), 0.0f);
}

TEST_F(LightProperties, intensity_is_the_attenuated_sum_of_the_absolute_channels) {
  light_properties p(0, colorf(-1.0f, 0.5f, 0.0f, 1.0f), colorf(0, 0, 0, 0), 1.0f, 16.0f);
  // Inside the near range nothing is lost: |-1| + 0.5 + 0 = 1.5. The alpha of 1 is not part of the
  // sum, and a negative channel counts by its size.
  EXPECT_FLOAT_EQ(p.intensity_at(0.5f), 1.5f);
  EXPECT_FLOAT_EQ(p.intensity_at(8.5f), 0.375f);
  EXPECT_EQ(p.intensity_at(16.0f), 0.0f);
}

TEST_F(LightProperties, equal_ranges_give_the_huge_inverse_and_no_division_by_zero) {
  light_properties p;
  // Near and cutoff are both 1 now, so the inverse of their difference has no finite value and
  // 1e10 takes its place. Just past the cutoff that factor would make an unclamped square
  // enormous, hence the check for 0 at 1.5.
  p.set_cutoff_range(1.0f);
  EXPECT_EQ(p.inverse_range, 1e10f);
  EXPECT_EQ(p.attenuation(1.0f), 1.0f);
  EXPECT_EQ(p.attenuation(1.5f), 0.0f);
  // The setter leaves the cutoff at 1, giving 1 / (1 - 0.5) = 2. The "nearr" key of the file
  // reader differs: it moves the cutoff as well.
  p.set_near_range(0.5f);
  EXPECT_FLOAT_EQ(p.inverse_range, 2.0f);
}

TEST_F(LightProperties, categories_outside_1_to_32_change_nothing) {
  struct step {
    bool add;
    int n;
    uint32_t after;
  };
  light_properties p;
  // Category n is bit n - 1, so 3 adds 0x4 and 32 adds 0x80000000. The steps share one object and
  // each expected mask builds on the step before. Numbers outside the range must be turned away
  // before shifting, as a shift by -1 or by 32 and more is undefined for a 32-bit value.
  for (const step& s : std::vector<step>{{true, 0, 0x1u}, {true, 3, 0x5u}, {true, 32, 0x80000005u}, {true, 33, 0x80000005u},
                                         {true, -1, 0x80000005u}, {false, 1, 0x80000004u}, {false, 0, 0x80000004u},
                                         {false, 40, 0x80000004u}, {false, 32, 0x4u}}) {
    if (s.add) p.add_category(s.n);
    else p.remove_category(s.n);
    EXPECT_EQ(p.categories, s.after) << (s.add ? "add " : "remove ") << s.n;
  }
}

class LightReader : public testing_support::visual_reader_test {
protected:
  testing_support::scoped_instance<entity_registry> registry;
  // Starts from default properties, so a key missing from the text leaves its default in the
  // result. Tests that need the file's name or its position after the read open a chunk_file of
  // their own.
  light_properties read(const std::string& text) {
    chunk_file f;
    open_text(f, text);
    light_properties p;
    read_light_node(f, p);
    return p;
  }
};

TEST_F(LightReader, the_ranges_follow_the_near_and_cutoff_rules) {
  struct c {
    const char* text;
    float near_at, cutoff_at, inverse;
  };
  // A near range brings a cutoff of 16 times itself, so 2 gives 32, and a later cutoff key
  // overrides it. The ranges always come out in rising order: near 10 with cutoff 5 ends as 5 and
  // 10 / 1.001 = 9.99001.
  const std::vector<c> cases = {
      {"chunkend", 1.0f, 16.0f, 1.0f / 15.0f},
      {"nearr 2 chunkend", 2.0f, 32.0f, 1.0f / 30.0f},
      {"nearr 10 cutoff 5 chunkend", 5.0f, 9.99001f, 1.0f / 4.99001f},
      {"cutoff 20 chunkend", 1.0f, 20.0f, 1.0f / 19.0f},
      // A cutoff read first is replaced by the near range's own.
      {"cutoff 5 nearr 2 chunkend", 2.0f, 32.0f, 1.0f / 30.0f},
      {"nearr 0 chunkend", 0.0f, 0.0f, 1e10f},
      // Negative near ranges: 1.001 x near is the larger, then the swap puts it first.
      {"nearr -2 chunkend", -2.002f, -2.0f, 1.0f / 0.002f},
  };
  for (const c& k : cases) {
    const light_properties p = read(k.text);
    EXPECT_NEAR(p.near_range, k.near_at, 1e-5f) << k.text;
    EXPECT_NEAR(p.cutoff_range, k.cutoff_at, 1e-5f) << k.text;
    // Compared as a ratio because the inverses run from 1/30 to 1e10, where no single absolute
    // tolerance would fit. It also allows for the rounding in the tiny difference between -2.002
    // and -2.
    EXPECT_NEAR(p.inverse_range / k.inverse, 1.0f, 1e-3f) << k.text;
  }
}

TEST_F(LightReader, every_key_lands_in_its_field) {
  const light_properties p = read(
      "type 2 color 1 0.5 0.2 1 addcolor 0.1 0.2 0.3 0.4 flags 1 scale 1 2 3 texture spot lightcat 2 chunkend");
  EXPECT_EQ(p.type, 2);
  EXPECT_FLOAT_EQ(p.color.g, 0.5f);
  EXPECT_FLOAT_EQ(p.color.b, 0.2f);
  EXPECT_FLOAT_EQ(p.additive_color.a, 0.4f);
  EXPECT_EQ(p.flags, 1u);
  EXPECT_FLOAT_EQ(p.scale.z, 3.0f);
  // Category 2 adds 0x2 to the default 0x1; the key does not replace the mask.
  EXPECT_EQ(p.categories, 0x3u);
  // The type is a 16-bit value.
  EXPECT_EQ(read("type 65538 chunkend").type, 2);
}

TEST_F(LightReader, light_categories_accumulate_and_those_out_of_range_are_ignored) {
  struct c {
    const char* text;
    uint32_t categories;
  };
  // Each mask keeps the default bit 0x1: categories 2 and 9 add 0x2 and 0x100, giving 0x103. The
  // value 4294967295 is out of range whether it is taken as unsigned or as -1.
  for (const c& k : std::vector<c>{{"lightcat 0 chunkend", 0x1u},
                                   {"lightcat 3 chunkend", 0x5u},
                                   {"lightcat 2 lightcat 9 chunkend", 0x103u},
                                   {"lightcat 32 chunkend", 0x80000001u},
                                   {"lightcat 33 chunkend", 0x1u},
                                   {"lightcat 4294967295 chunkend", 0x1u}}) {
    EXPECT_EQ(read(k.text).categories, k.categories) << k.text;
  }
}

TEST_F(LightReader, an_unknown_key_is_fatal_and_names_the_file) {
  chunk_file f;
  open_text(f, "nearr 2 glow 1 chunkend");
  // Copied before the read, so that the expected text does not depend on the state the failed read
  // leaves the file in.
  const std::string name = f.get_name().c_str();
  light_properties p;
  EXPECT_NE(fatal_of([&] { read_light_node(f, p); }).find("Unknown chunk type glow in " + name), std::string::npos);
}

TEST_F(LightReader, a_light_node_must_close_with_its_own_chunkend) {
  chunk_file f;
  // The first chunkend ends the light block, and the entity's constructor then wants a second one
  // for the node. It meets "nearr" instead, which is fatal.
  open_text(f, "nearr 2 chunkend nearr 3 chunkend");
  const std::string name = f.get_name().c_str();
  EXPECT_NE(fatal_of([&] { light made(f, entity_id("LAMP"), entity_flavor::LIGHT_SOURCE, 0u); })
                .find(name + ": unexpected chunk 'nearr' in light node"),
            std::string::npos);
  chunk_file closed;
  open_text(closed, "nearr 2 chunkend chunkend after");
  light made(closed, entity_id("LAMP2"), entity_flavor::LIGHT_SOURCE, 0u);
  EXPECT_FLOAT_EQ(made.get_light_cutoff_range(), 32.0f);
  pooled_string next;
  // Reading on shows that the constructor took exactly the two chunkends and left the file open at
  // the next word.
  closed.read_string(next);
  EXPECT_STREQ(next.c_str(), "after");
}

class Light : public testing_support::visual_reader_test {
protected:
  // Runs after the registry member has been constructed, so the registry is in place before the
  // lights are installed.
  Light() { install_lights(); }
  testing_support::scoped_instance<entity_registry> registry;
};

TEST_F(Light, answers_the_light_operations_from_its_properties) {
  light l(entity_id("LAMP"), 0u);
  EXPECT_EQ(l.flavor, entity_flavor::LIGHT_SOURCE);
  EXPECT_TRUE(l.is_a_light());
  l.set_light_near_range(2.0f);
  l.set_light_cutoff_range(10.0f);
  // 1 / (10 - 2) = 0.125. The bounding radius checked next is 5, half the cutoff range.
  EXPECT_FLOAT_EQ(l.properties.inverse_range, 0.125f);
  EXPECT_FLOAT_EQ(l.get_bounding_radius(), 5.0f);
  l.set_light_color(colorf(1, 0, 0, 1));
  EXPECT_EQ(l.get_light_color().g, 0.0f);
  l.add_light_category(3);
  l.remove_light_category(1);
  EXPECT_EQ(l.properties.categories, 0x4u);
}

TEST_F(Light, distances_are_zero_for_a_directional_light) {
  light l(entity_id("LAMP"), 0u);
  l.set_rel_position({0, 0, 0});
  EXPECT_FLOAT_EQ(l.distance_to_point({3, 4, 0}), 5.0f);
  // The distance is to the sphere's surface, 5 - 2 = 3. With radius 9 the light is inside the
  // sphere and the result stops at 0 instead of going to -4.
  EXPECT_FLOAT_EQ(l.distance_to_sphere({3, 4, 0}, 2.0f), 3.0f);
  EXPECT_EQ(l.distance_to_sphere({3, 4, 0}, 9.0f), 0.0f);
  l.properties.type = light_properties::DIRECTIONAL;
  EXPECT_EQ(l.distance_to_point({3, 4, 0}), 0.0f);
  EXPECT_EQ(l.distance_to_sphere({30, 4, 0}, 1.0f), 0.0f);
}

TEST_F(Light, an_instance_copies_the_properties) {
  light_properties p(0, colorf(0.2f, 0.4f, 0.6f, 1.0f), colorf(0, 0, 0, 0), 3.0f, 7.0f);
  light prototype(p, nullptr, entity_id("PROTO"));
  std::unique_ptr<entity> copy(prototype.make_instance(entity_id("COPY"), 0u));
  auto* made = dynamic_cast<light*>(copy.get());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->flavor, entity_flavor::LIGHT_SOURCE);
  // The constructor takes both ranges as given: the cutoff is 7, not 16 times the near range of 3.
  EXPECT_FLOAT_EQ(made->get_light_cutoff_range(), 7.0f);
  EXPECT_FLOAT_EQ(made->get_light_color().b, 0.6f);
}

TEST_F(Light, files_itself_in_the_region_s_light_list_counted_by_flag_bit_0) {
  // Declared before the lights, so it is destroyed after them and outlives any light still filed
  // in it.
  region room(pooled_string("ROOM"));
  light counted(entity_id("COUNTED"), 0u);
  counted.properties.flags = 1;
  light plain(entity_id("PLAIN"), 0u);
  counted.add_to_region(&room);
  // Filing the same light twice must not count it twice, and the light without bit 0 is filed
  // without being counted.
  counted.add_to_region(&room);
  plain.add_to_region(&room);
  EXPECT_EQ(room.counted_lights, 1);
  EXPECT_FALSE(room.entities.contains(&counted)) << "a light is not one of the room's entities";
  EXPECT_TRUE(room.lights.contains(&counted));
  counted.remove_from_region(&room);
  plain.remove_from_region(&room);
  EXPECT_EQ(room.counted_lights, 0);
  // Removal may leave empty slots in the list, so the slots are checked for null rather than the
  // list for its size.
  for (light* l : room.lights) EXPECT_EQ(l, nullptr);
}

TEST_F(Light, the_light_queries_describe_the_light_for_the_frame) {
  light l(entity_id("LAMP"), 0u);
  l.properties.color = colorf(0.5f, 0.25f, 1.0f, 1.0f);
  l.properties.add_category(2);
  gfxLightDesc d;
  ASSERT_TRUE(installed_light_queries().light_description(&l, d));
  EXPECT_EQ(d.kind, 0u);
  // The categories move up 24 bits: 0x3 << 24 = 0x3000000. Only categories 1 to 8 therefore fit
  // into the 32-bit mask.
  EXPECT_EQ(d.mask, 0x3000000u);
  EXPECT_FLOAT_EQ(d.color[1], 0.25f);
  EXPECT_EQ(installed_light_queries().light_entity(&l), &l);
  l.properties.categories = 1u << 8;  // category 9 falls off the renderer's lists
  ASSERT_TRUE(installed_light_queries().light_description(&l, d));
  EXPECT_EQ(d.mask, 0u);
}

TEST_F(Light, the_world_s_makers_build_lights_from_nodes_scene_blocks_and_names) {
  const entity_kind_makers& m = get_entity_kind_makers();
  chunk_file node;
  // An entity node needs two chunkends, one for the light block and one for the node; the scene
  // block below is the bare light block and has one.
  open_text(node, "nearr 2 lightcat 2 chunkend chunkend");
  std::unique_ptr<entity> from_node(m.light_source(node, entity_id("NODE"), 0u));
  EXPECT_EQ(from_node->flavor, entity_flavor::LIGHT_SOURCE);
  EXPECT_FLOAT_EQ(from_node->get_light_cutoff_range(), 32.0f);

  chunk_file scene;
  open_text(scene, "type 2 color 0 0 1 1 nearr 3 cutoff 12 chunkend");
  light_parameters* block = m.read_light(scene);
  std::unique_ptr<entity> from_scene(m.make_scene_light(entity_id("SCENE"), *block));
  // The block goes back through the table that made it. It is freed before the light is examined,
  // so the light must have copied what it needs.
  m.free_light(block);
  auto* scene_light = dynamic_cast<light*>(from_scene.get());
  ASSERT_NE(scene_light, nullptr);
  EXPECT_EQ(scene_light->properties.type, 2);
  EXPECT_FLOAT_EQ(scene_light->get_light_near_range(), 3.0f);
  EXPECT_FLOAT_EQ(scene_light->get_light_color().b, 1.0f);

  // A light made from an old-style file's name has the defaults.
  std::unique_ptr<entity> by_name(m.old_light(pooled_string("levels\\lamp"), entity_id("OLD"), 0u));
  EXPECT_FLOAT_EQ(by_name->get_light_cutoff_range(), 16.0f);
  EXPECT_NE(m.neolight, nullptr);
  EXPECT_NE(m.lensflare, nullptr);
  EXPECT_NE(m.lensflare_file, nullptr);
}

}  // namespace
}  // namespace zv
