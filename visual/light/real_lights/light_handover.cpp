// The world render's tests run again, unchanged, with the lights installed behind their seams, and
// the hand-over of real light entities to the frame's light lists runs on the same rooms.
#include "visual/light/light.h"
#include "visual/light/light_kinds.h"
#include "visual/light/tests/light_capture.h"
#include "world/dynamics/tests/world_render_test.cpp"

namespace zv {
namespace {

class RealLightHandOver : public WorldRender {
protected:
  RealLightHandOver() {
    install_lights();
    build({near_mid, mid_far});
  }
  // The world keeps only a raw pointer to the hero, so it is cleared here: the hero is destroyed
  // after this body, while the base fixture's world still exists.
  ~RealLightHandOver() override {
    world->heroes[0] = nullptr;
    // The lights leave the rooms' lists before the terrain goes.
    lights.clear();
  }
  // Files the light in the named rooms by hand, whatever its position or reach. The returned
  // pointer stays valid until lights is cleared, because the vector owns the light through a
  // unique_ptr and may grow without moving it.
  light* lamp(const char* name, int32_t type, std::initializer_list<const char*> rooms) {
    lights.push_back(std::make_unique<light>(entity_id(name), 0u));
    light* l = lights.back().get();
    l->properties.type = type;
    for (const char* r : rooms) {
      l->add_region(world->level_terrain_data->find_region(pooled_string(r)));
      l->add_to_region(&room(r));
    }
    return l;
  }
  // The lights handed over in a frame drawn from NEAR down the line of doors: kind and mask.
  std::vector<std::pair<uint32_t, uint32_t>> frame() {
    // The capture lasts for this one frame and empties the shared list when it starts, so the
    // result is copied into handed before a later frame can wipe it.
    testing_support::light_capture lit;
    render_from(placed({0, 0, -5}));
    handed = testing_support::light_capture::lights();
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const testing_support::captured_light& l : handed) out.emplace_back(l.type, l.mask);
    return out;
  }
  using handover = std::vector<std::pair<uint32_t, uint32_t>>;
  std::vector<testing_support::captured_light> handed;
  // The position must be set before compute_sector, which works out the hero's region from it. The
  // same entity is reused when a test moves the hero again.
  void hero_at(const vector3d& p) {
    if (hero == nullptr) hero = std::make_unique<entity>(entity_id("HERO"), entity_flavor::ENTITY, 0u);
    hero->set_rel_position(p);
    hero->compute_sector(world->level_space, false);
    world->heroes[0] = hero.get();
  }

  std::unique_ptr<entity> hero;
  std::vector<std::unique_ptr<light>> lights;
};

TEST_F(RealLightHandOver, a_light_in_two_visible_regions_reaches_the_renderer_once_a_frame) {
  light* l = lamp("LAMP", 0, {"NEAR", "MID"});
  l->add_light_category(2);
  l->set_light_color(colorf(0.5f, 0.25f, 1.0f, 1.0f));
  l->set_light_additive_color(colorf(1.0f, 1.0f, 1.0f, 1.0f));
  l->set_light_near_range(2.0f);
  l->set_light_cutoff_range(6.0f);
  l->set_rel_position({1, 2, 3});
  // One entry although two rooms list the lamp. The mask joins bit 24, which a new light has, with
  // bit 25 from category 2.
  EXPECT_EQ(frame(), (handover{{0, 0x3000000}}));
  // h points into handed, which the next call of frame() replaces, so its fields are checked
  // before that call.
  const testing_support::captured_light& h = handed[0];
  EXPECT_EQ(h.near_dist, 2.0f);
  EXPECT_EQ(h.far_dist, 6.0f);
  EXPECT_EQ(h.color[1], 0.25f) << "the additive colour is not handed over";
  EXPECT_EQ(h.at.y, 2.0f);
  EXPECT_EQ(h.at.w, 1.0f);
  EXPECT_EQ(frame(), (handover{{0, 0x3000000}})) << "and again the next frame";
}

TEST_F(RealLightHandOver, categories_reach_the_renderer_as_mask_bits_from_24) {
  struct c {
    std::vector<int> categories;
    uint32_t mask;
  };
  // A negative number removes that category. Category n sets bit 23 + n, so 2 adds 0x2000000,
  // while 9 would need bit 32 and leaves the mask unchanged. With category 1 removed the mask is
  // 0, yet the light is still handed over.
  for (const c& k : std::vector<c>{{{}, 0x1000000u}, {{2}, 0x3000000u}, {{9}, 0x1000000u}, {{-1, 9}, 0u}}) {
    light* l = lamp("LAMP", 0, {"MID"});
    for (int n : k.categories) {
      if (n < 0) l->remove_light_category(-n);
      else l->add_light_category(n);
    }
    EXPECT_EQ(frame(), (handover{{0, k.mask}})) << k.mask;
    lights.clear();
  }
}

TEST_F(RealLightHandOver, a_directional_light_shines_only_where_the_reference_entity_stands) {
  struct c {
    int32_t type;
    std::vector<const char*> rooms;
    const char* hero_room;  // null: no hero
    handover lights_handed;
  };
  // One spot inside each room along z; the frame itself is always drawn from z = -5, in NEAR, so
  // only the hero's room varies.
  const vector3d in_near(0, 0, -2), in_mid(0, 0, 5), in_far(0, 0, 15);
  // Types 1 and 2 both arrive as kind 2, directional. They need the hero in one of their own
  // rooms, so being seen through the doors is not enough.
  const std::vector<c> cases = {
      {2, {"MID"}, "MID", {{2, 0x1000000}}},
      {2, {"MID"}, "NEAR", {}},
      {1, {"MID", "FAR"}, "FAR", {{2, 0x1000000}}},
      {1, {"MID", "FAR"}, "NEAR", {}},
      {2, {"FAR"}, nullptr, {}},
      // A point light shines wherever one of its regions is seen.
      {0, {"FAR"}, "NEAR", {{0, 0x1000000}}},
      {0, {"FAR"}, nullptr, {{0, 0x1000000}}},
  };
  for (const c& k : cases) {
    light* l = nullptr;
    if (k.rooms.size() == 1) l = lamp("SUN", k.type, {k.rooms[0]});
    else l = lamp("SUN", k.type, {k.rooms[0], k.rooms[1]});
    (void)l;
    // The hero entity outlives a case, so the world's pointer is reset or the cases without a hero
    // would still find the previous one.
    world->heroes[0] = nullptr;
    if (k.hero_room != nullptr) {
      const std::string r = k.hero_room;
      hero_at(r == "NEAR" ? in_near : r == "MID" ? in_mid : in_far);
    }
    EXPECT_EQ(frame(), k.lights_handed) << k.type << " hero in " << (k.hero_room ? k.hero_room : "none");
    lights.clear();
  }
}

TEST_F(RealLightHandOver, a_light_files_itself_by_its_reach_and_leaves_its_rooms_when_deleted) {
  lights.push_back(std::make_unique<light>(entity_id("LAMP"), 0u));
  light* l = lights.back().get();
  l->properties.flags = 1;
  l->set_rel_position({0, 0, 1});
  // Here the light finds its rooms itself: at z = 1 it stands in MID, close enough to the door to
  // be listed in NEAR as well.
  l->compute_sector(world->level_space, false);
  EXPECT_TRUE(room("MID").lights.contains(l));
  EXPECT_TRUE(room("NEAR").lights.contains(l)) << "within half its cutoff of the door";
  EXPECT_EQ(room("MID").counted_lights, 1);
  lights.clear();
  EXPECT_EQ(room("MID").counted_lights, 0);
  EXPECT_EQ(room("NEAR").counted_lights, 0);
  // An empty frame shows that no room still lists the deleted light.
  EXPECT_EQ(frame(), handover{});
}

}  // namespace
}  // namespace zv
