// The world render over a real terrain of rooms joined by doors: which regions the portal walk
// reaches from a camera (and makes active), the screen rectangles it narrows, the culls and fades of
// the entities, and the order things reach the render list.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/startup_options.h"
#include "hero/testing/hero_double.h"
#include "tools/terx/terx_writer.h"
#include "visual/testing/light_queries_double.h"
#include "visual/testing/mesh_text_reader_double.h"
#include "world/dynamics/render_options.h"
#include "world/dynamics/tests/world_fixture.h"
#include "world/terrain/portal.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

using testing_support::test_entity;

// A door: a rectangle in the plane z = at (x0..x1, y0..y1), or in the plane x = at (z0..z1 in the
// x places) when across.
struct door {
  const char* first;
  const char* second;
  float at, a0, a1, y0, y1;
  bool across = false;
};

// Rooms along z: NEAR (z < 0), MID (0 < z < 10, x < 10), SIDE beside it (x > 10) and FAR (z > 10),
// all above y = -1000.
tools::terx_description rooms(const std::vector<door>& doors) {
  tools::terx_description d;
  d.regions = {{"NEAR", {}, {"near_a", "near_b"}}, {"MID", {}, {"mid"}}, {"SIDE", {}, {"side"}}, {"FAR", {}, {"far"}}};
  for (size_t i = 0; i < doors.size(); ++i) {
    d.portals.push_back({doors[i].first, doors[i].second, "door" + std::to_string(i)});
  }
  auto leaf = [](const char* name) { return tools::terx_node{{0, -1000, 0}, {0, 1, 0}, name, -1, -1, {}}; };
  d.nodes = {
      {{0, 0, 0}, {0, 0, 1}, "", 1, 2, {}},    // 0: z = 0
      leaf("NEAR"),                            // 1
      {{0, 0, 10}, {0, 0, 1}, "", 3, 6, {}},   // 2: z = 10
      {{10, 0, 0}, {1, 0, 0}, "", 4, 5, {}},   // 3: x = 10
      leaf("MID"),                             // 4
      leaf("SIDE"),                            // 5
      leaf("FAR"),                             // 6
  };
  return d;
}

std::string door_mesh(const door& d) {
  std::vector<std::array<float, 3>> v;
  if (d.across) {
    v = {{d.at, d.y0, d.a0}, {d.at, d.y1, d.a0}, {d.at, d.y1, d.a1}, {d.at, d.y0, d.a1}};
  } else {
    v = {{d.a0, d.y0, d.at}, {d.a0, d.y1, d.at}, {d.a1, d.y1, d.at}, {d.a1, d.y0, d.at}};
  }
  return tools::polygon_mesh_text({v, {{0, 1, 2}, {0, 2, 3}}});
}

const door near_mid{"NEAR", "MID", 0, -1, 1, -1, 1};
const door mid_far{"MID", "FAR", 10, -1, 1, -1, 1};
const door mid_side{"MID", "SIDE", 10, 4, 6, -1, 1, true};

// A camera placement: at p, looking along forward (+z, +x, -z as '-' or -x as 'w'), y up.
po placed(const vector3d& p, char forward = 'z') {
  po out;
  if (forward == 'x') out.from_axes({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, p);
  else if (forward == 'w') out.from_axes({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, p);
  else if (forward == '-') out.from_axes({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, p);
  else out.set_position(p);
  return out;
}

// A light source entity with its ranges.
class lamp_entity : public entity {
public:
  explicit lamp_entity(const char* name) : entity(entity_id(name), entity_flavor::LIGHT_SOURCE, 0u) {}
  float get_light_near_range() override { return 1.0f; }
  float get_light_cutoff_range() override { return 8.0f; }
};

class WorldRender : public testing_support::world_test {
protected:
  // The world's own render runs, not the game tests' stand-in.
  WorldRender() : startup(startup_options::defaults_only{}) {
    world_part_hooks own = get_world_part_hooks();
    own.render = nullptr;
    set_world_part_hooks(own);
  }
  ~WorldRender() override { camera.reset(); }

  void build(const std::vector<door>& doors) {
    std::string text;
    ASSERT_TRUE(tools::terx_text(rooms(doors), text));
    folder.write("levels/rooms/rooms.terx", text);
    for (size_t i = 0; i < doors.size(); ++i) {
      folder.write("levels/rooms/door" + std::to_string(i) + ".txtmesh", door_mesh(doors[i]));
    }
    auto* t = new terrain(pooled_string("levels\\rooms\\rooms.terx"));
    world->level_terrain_data = t;
    world->level_space = t;
  }
  region& room(const char* name) { return *world->level_terrain_data->find_region(pooled_string(name))->reg; }

  // Draws the level from a camera placed at p; the regions drawn, in the walk's order.
  std::string render_from(const po& p, int hero_index = 0) {
    camera->set_rel_po(p);
    visual.look_from(p);
    world->render(camera.get(), hero_index);
    return drawn();
  }
  std::string drawn() const {
    std::string names;
    for (const visible_region& v : world->visible_regions) {
      names += std::string(names.empty() ? "" : " ") + static_cast<region*>(v.region)->get_name().c_str();
    }
    return names;
  }
  std::string active() {
    std::string names;
    for (const std::unique_ptr<region>& r : world->level_terrain_data->regions) {
      if (r->is_active()) names += std::string(names.empty() ? "" : " ") + r->get_name().c_str();
    }
    return names;
  }
  // The names of a drawn list in the terrain's region order, as active() lists them.
  std::string sorted(const std::string& names) {
    std::string out;
    for (const std::unique_ptr<region>& r : world->level_terrain_data->regions) {
      if ((" " + names + " ").find(std::string(" ") + r->get_name().c_str() + " ") == std::string::npos) continue;
      out += std::string(out.empty() ? "" : " ") + r->get_name().c_str();
    }
    return out;
  }
  const visible_region* record_of(const char* name) const {
    for (const visible_region& v : world->visible_regions) {
      if (static_cast<region*>(v.region)->get_name() == name) return &v;
    }
    return nullptr;
  }
  // A drawable entity of the given visual radius at p, filed in its region.
  test_entity* thing(const char* name, const vector3d& p, float radius = 0.5f,
                     entity_flavor kind = entity_flavor::ENTITY) {
    auto* e = new test_entity(name, kind, F1_HAS_MESH);
    meshes.push_back(std::make_unique<gfxMesh>());
    meshes.back()->radius = radius;
    e->mesh = meshes.back().get();
    e->set_visible(true);
    e->set_rel_position(p);
    world->add_entity_to_list(e);
    e->compute_sector(world->level_space, false);
    return e;
  }
  std::vector<std::string> renders() const {
    std::vector<std::string> out;
    for (const std::string& c : testing_support::call_log()) {
      if (c.rfind("render(", 0) == 0) out.push_back(c);
    }
    return out;
  }
  std::vector<std::string> gfx_calls(const char* prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : gfx.calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  startup_options startup;
  test::mesh_text_reader_double portal_meshes;
  testing_support::hero_double hero_services;
  std::vector<std::unique_ptr<gfxMesh>> meshes;
  std::unique_ptr<entity> camera = std::make_unique<entity>(entity_id("CAM"), entity_flavor::CAMERA, 0u);
};

TEST_F(WorldRender, the_walk_reaches_exactly_the_regions_seen_through_open_doors) {
  build({near_mid, mid_far, mid_side});
  struct seen {
    po from;
    const char* regions;
  };
  const seen cases[] = {
      {placed({0, 0, -5}), "NEAR MID FAR"},  // down the line of doors; the side door is off screen
      {placed({5, 0, 5}, 'x'), "MID SIDE"},  // facing the side door, the others behind
      {placed({0, 0, 5}, '-'), "MID NEAR"},  // back the way in
      {placed({15, 0, 5}, 'x'), "SIDE"},     // facing away from the only door
  };
  for (const seen& c : cases) {
    EXPECT_EQ(render_from(c.from), c.regions) << c.regions;
    // Exactly the regions drawn are active, whatever the previous render left.
    for (const char* name : {"NEAR", "MID", "SIDE", "FAR"}) {
      const bool is_drawn = record_of(name) != nullptr;
      EXPECT_EQ(room(name).is_active(), is_drawn) << name << " from " << c.regions;
    }
  }
  EXPECT_EQ(world->view_position.x, 15.0f);
}

// The sample level's rooms, the YARD (x < -12), WEST (x < -4), HALL, EAST (x > 4) and the LOFT
// beyond it (x > 12), joined by doors in x = -12, x = -4, x = 4 and x = 12 (y 0 to 3, z -2 to 2).
TEST_F(WorldRender, the_sample_levels_rooms_are_seen_through_their_doors) {
  for (const char* name : {"rooms.terx", "door_w.txtmesh", "door_e.txtmesh", "door_l.txtmesh", "door_y.txtmesh"}) {
    std::ifstream in(std::string(ZV_SOURCE_DATA) + "/M1sample/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    folder.write(std::string("levels/sample/") + name, bytes.str());
  }
  auto* t = new terrain(pooled_string("levels\\sample\\rooms.terx"));
  world->level_terrain_data = t;
  world->level_space = t;
  struct seen {
    po from;
    const char* regions;
  };
  const seen cases[] = {
      {placed({-8, 1.5f, 0}, 'x'), "WEST HALL EAST LOFT"},  // down the line of the three doors
      {placed({0, 1.5f, 0}, '-'), "HALL"},                  // at the hall's wall, both doors to the sides
      {placed({8, 1.5f, 0}, 'x'), "EAST LOFT"},             // facing the east room's far door
      {placed({8, 1.5f, 0}, '-'), "EAST"},                  // back to it, facing the wall
      {placed({0, 1.5f, 0}, 'w'), "HALL WEST YARD"},        // back to the west door, the yard beyond
  };
  for (const seen& c : cases) {
    EXPECT_EQ(render_from(c.from), c.regions) << c.regions;
    EXPECT_EQ(active(), sorted(c.regions)) << c.regions;
  }
}

TEST_F(WorldRender, a_closed_door_or_a_region_held_by_script_stops_the_walk) {
  build({near_mid, mid_far});
  world->level_terrain_data->portals[1]->closed = true;
  EXPECT_EQ(render_from(placed({0, 0, -5})), "NEAR MID");
  world->level_terrain_data->portals[1]->closed = false;
  room("MID").set_active_by_script(false);
  EXPECT_EQ(render_from(placed({0, 0, -5})), "NEAR");
  EXPECT_EQ(active(), "NEAR");
  room("MID").set_active_by_script(true);
  EXPECT_EQ(render_from(placed({0, 0, -5})), "NEAR MID FAR");
}

// Doors above and below the centre of the view: the rectangle beyond keeps the door's side, and
// the clip planes it leaves see what is behind the door on that side only.
struct door_side {
  float y0, y1;
  bool above;
};

class WorldRenderDoorSide : public WorldRender, public ::testing::WithParamInterface<door_side> {};

TEST_P(WorldRenderDoorSide, rectangles_narrow_at_each_door_with_y_up) {
  const door_side s = GetParam();
  build({{"NEAR", "MID", 0, -1, 1, s.y0, s.y1}});
  test_entity* high = thing("HIGH", {0, 4, 5});
  test_entity* low = thing("LOW", {0, -4, 5});
  EXPECT_EQ(render_from(placed({0, 0, -5})), "NEAR MID");
  const visible_region* mid = record_of("MID");
  ASSERT_NE(mid, nullptr);
  // The door's corners at 5 in front, 1 to 3 from the axis: 0.2 to 0.6 of the screen (the
  // portal's rectangle is a little larger than its polygon).
  const float lo = s.above ? 0.2f : -0.6f, hi = s.above ? 0.6f : -0.2f;
  EXPECT_NEAR(mid->rect[1], lo, 1e-3f);
  EXPECT_NEAR(mid->rect[3], hi, 1e-3f);
  EXPECT_NEAR(mid->rect[0], -0.2f, 1e-3f);
  EXPECT_NEAR(mid->rect[2], 0.2f, 1e-3f);
  EXPECT_EQ((high->flag_word1 & F1_DRAWN) != 0, s.above);
  EXPECT_EQ((low->flag_word1 & F1_DRAWN) != 0, !s.above);
  EXPECT_EQ(renders().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AboveAndBelow, WorldRenderDoorSide,
                         ::testing::Values(door_side{1, 3, true}, door_side{-3, -1, false}));

TEST_F(WorldRender, a_region_seen_through_two_doors_is_drawn_once_with_both_rectangles) {
  build({{"NEAR", "MID", 0, -3, -1, -1, 1}, {"NEAR", "MID", 0, 1, 3, -1, 1}});
  thing("CRATE", {0, 0, 5}, 0.5f);
  thing("LEFT", {-4, 0, 5}, 0.5f);
  EXPECT_EQ(render_from(placed({0, 0, -5})), "NEAR MID");
  const visible_region* mid = record_of("MID");
  ASSERT_NE(mid, nullptr);
  EXPECT_NEAR(mid->rect[0], -0.6f, 1e-3f);
  EXPECT_NEAR(mid->rect[2], 0.6f, 1e-3f);
  // The simple walk makes a region's record on the first door only.
  world->options->portal_view_culling = false;
  EXPECT_EQ(render_from(placed({0, 0, -5})), "NEAR MID");
  mid = record_of("MID");
  ASSERT_NE(mid, nullptr);
  EXPECT_NEAR(mid->rect[0], -0.6f, 1e-3f);
  EXPECT_NEAR(mid->rect[2], -0.2f, 1e-3f);
}

TEST_F(WorldRender, a_camera_in_a_doorway_sees_the_next_region_through_the_whole_screen) {
  build({near_mid});
  struct standing {
    float z;
    const char* regions;
  };
  // Looking away from the door: only the eye's sphere in the opening lets the walk through.
  for (const standing& s : {standing{-0.01f, "NEAR MID"}, standing{-0.05f, "NEAR"}}) {
    EXPECT_EQ(render_from(placed({0, 0, s.z}, '-')), s.regions) << s.z;
  }
  render_from(placed({0, 0, -0.01f}, '-'));
  const visible_region* mid = record_of("MID");
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(mid->rect[0], -1.0f);
  EXPECT_EQ(mid->rect[1], -1.0f);
  EXPECT_EQ(mid->rect[2], 1.0f);
  EXPECT_EQ(mid->rect[3], 1.0f);
}

TEST_F(WorldRender, a_camera_outside_every_region_draws_from_its_hero_or_not_at_all) {
  build({near_mid});
  EXPECT_EQ(render_from(placed({0, -2000, -5})), "");
  auto hero = std::make_unique<entity>(entity_id("HERO"), entity_flavor::ENTITY, 0u);
  hero->set_rel_position({0, 0, 5});
  hero->compute_sector(world->level_space, false);
  world->heroes[0] = hero.get();
  EXPECT_EQ(render_from(placed({0, -2000, -5})), "MID");
  world->heroes[0] = nullptr;
}

TEST_F(WorldRender, distance_fading_follows_the_limits_of_the_formula) {
  build({near_mid, mid_far});
  world->options->distance_fading = true;
  struct faded {
    float scale, distance;
    const char* drawn;  // the render line, or none
  };
  // A unit radius: the limits are 1 + 1000 and 1 + 1001, or with a scale s, 1 + 1000 s and 1 + 1001 s.
  const faded cases[] = {
      {0.0f, 1000.5f, "render(FADED,3,1.00)"}, {0.0f, 1001.5f, "render(FADED,3,0.50)"},
      {0.0f, 1002.5f, nullptr},                {2.0f, 2002.0f, "render(FADED,3,0.50)"},
      {2.0f, 2003.5f, nullptr},
  };
  test_entity* e = thing("FADED", {0, 0, 0}, 1.0f);
  for (const faded& c : cases) {
    world->options->fade_scale = c.scale;
    e->set_rel_position({0, 0, 15 + c.distance});
    e->compute_sector(world->level_space, false);
    testing_support::call_log().clear();
    render_from(placed({0, 0, 15}));
    if (c.drawn != nullptr) {
      EXPECT_EQ(renders(), std::vector<std::string>{c.drawn}) << c.distance;
    } else {
      EXPECT_TRUE(renders().empty()) << c.distance;
    }
  }
}

TEST_F(WorldRender, culls_keep_what_is_out_of_sight_or_far_and_pass_what_is_always_drawn) {
  build({near_mid});
  world->options->particle_culling = true;
  world->options->particle_cull_distance = 10.0f;
  thing("SEEN", {0, 0, 5});
  thing("BEHIND_WALL", {-5, 0, 5});  // in MID, outside the door's view
  thing("SPARKS_NEAR", {0, 0, 4}, 0.5f, entity_flavor::PARTICLE);
  thing("SPARKS_FAR", {0, 0, 7}, 0.5f, entity_flavor::PARTICLE);  // 12 away: beyond 0.5 + 10
  thing("BEAM", {-5, 0, 6}, 0.5f, entity_flavor::BEAM);  // never culled
  test_entity* hidden = thing("HIDDEN", {0, 0, -2});
  hidden->set_visible(false);
  testing_support::call_log().clear();
  render_from(placed({0, 0, -5}));
  std::vector<std::string> r = renders();
  std::sort(r.begin(), r.end());
  EXPECT_EQ(r, std::vector<std::string>({"render(BEAM,3,1.00)", "render(SEEN,3,1.00)", "render(SPARKS_NEAR,3,1.00)"}));
  // The drawn bits of the last render are cleared by the next.
  world->options->particle_cull_distance = 100.0f;
  testing_support::call_log().clear();
  render_from(placed({0, 0, -5}));
  EXPECT_EQ(renders().size(), 4u);
}

TEST_F(WorldRender, a_hero_is_drawn_no_more_opaque_than_its_camera_fade) {
  build({near_mid});
  test_entity* hero = thing("HERO", {0, 0, -2});
  world->heroes[0] = hero;
  testing_support::hero_double::current_fade() = 0.25f;
  testing_support::call_log().clear();
  render_from(placed({0, 0, -5}));
  EXPECT_EQ(renders(), std::vector<std::string>{"render(HERO,3,0.25)"});
  EXPECT_NE(std::find(testing_support::call_log().begin(), testing_support::call_log().end(), "hero_goal::draw_overlay"),
            testing_support::call_log().end());
  world->heroes[0] = nullptr;
}

TEST_F(WorldRender, meshes_go_last_to_first_region_by_region_then_lights_once_each) {
  build({near_mid, mid_far});
  test::light_queries_double light_table;
  lamp_entity lamp("LAMP");
  lamp.set_rel_position({0, 2, 5});
  lamp_entity sun("SUN");
  lamp_entity moon("MOON");
  test::fake_light point{0, &lamp, true, 0, 1};
  test::fake_light sunlight{0, &sun, true, 1, 2};
  test::fake_light moonlight{0, &moon, true, 1, 4};
  test::fake_light bare{0, &lamp, false, 0, 8};
  auto as_light = [](test::fake_light& f) { return reinterpret_cast<light*>(&f); };
  room("NEAR").lights = {as_light(bare), as_light(sunlight)};
  room("MID").lights = {as_light(point)};
  // The lamp is added once; a light that shines one way only in the region of the view's hero.
  room("FAR").lights = {as_light(point), as_light(moonlight)};
  auto hero = std::make_unique<entity>(entity_id("HERO"), entity_flavor::ENTITY, 0u);
  hero->set_rel_position({0, 0, -2});
  hero->compute_sector(world->level_space, false);
  world->heroes[0] = hero.get();
  gfx.calls.clear();
  render_from(placed({0, 0, -5}));
  EXPECT_EQ(gfx_calls("gfxSetViewMatrix").size(), 1u);
  EXPECT_EQ(gfx_calls("gfxListAdd"),
            std::vector<std::string>({"gfxListAddMesh(near_b,2048)", "gfxListAddMesh(near_a,2048)",
                                      "gfxListAddMesh(mid,2048)", "gfxListAddMesh(far,2048)",
                                      "gfxListAddLight(2,2)", "gfxListAddLight(0,1)"}));
  world->heroes[0] = nullptr;
  room("NEAR").lights.clear();
  room("MID").lights.clear();
  room("FAR").lights.clear();
}

}  // namespace
}  // namespace zv
