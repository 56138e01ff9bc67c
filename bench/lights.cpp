// The frame's light work: the world render's hand-over of the visible regions' lights to the
// frame's light lists, and the entities' light-set updates.
//
// Hand-over: a level of 50 rooms in a row, each joined to the next by a door, with the camera in
// the first looking down the row, so the world render sees all 50. N lights (N = 50 to 800; 200 is
// the case the frame budget names) stand along the row, each filed in the regions its reach
// overlaps (two or three on average), a fifth of them directional. Each iteration is one whole
// world render; the same render without lights runs beside it, so the hand-over's own cost is the
// difference. Beside it, the hand-over as a user of the standard library writes it: the same
// region lists walked, the lights deduplicated through an unordered_set cleared each frame, and
// handed to the same renderer entry.
//
// Light sets: N entities' light sets (N = 250 to 4000; 1 000 named) each stepped toward their
// region's ambient through the entity system's entry, half drawn (blending) and half snapping,
// beside the same blend written with GLM over an array of plain colours. The renderer is the
// recording stand-in.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/base/context_stack.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/terx/terx_writer.h"
#include "visual/layer/visual_layer.h"
#include "visual/light/light.h"
#include "visual/light/light_set.h"
#include "visual/light_queries.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/terrain/region.h"
#include "world/terrain/terrain.h"

namespace {

using namespace zv;

constexpr int room_count = 50;
constexpr float room_depth = 10.0f;

std::string room_name(int i) { return "R" + std::to_string(i); }

// Rooms along z: room i holds 10 i < z < 10 (i + 1); door i joins rooms i and i + 1 at z = 10 (i + 1).
tools::terx_description row_of_rooms() {
  tools::terx_description d;
  for (int i = 0; i < room_count; ++i) d.regions.push_back({room_name(i), {}, {room_name(i)}});
  for (int i = 0; i + 1 < room_count; ++i) d.portals.push_back({room_name(i), room_name(i + 1), "door" + std::to_string(i)});
  auto leaf = [](int i) { return tools::terx_node{{0, -1000, 0}, {0, 1, 0}, room_name(i), -1, -1, {}}; };
  // Node 2i: the plane z = 10 (i + 1), room i behind it (node 2i + 1), the rest of the row ahead.
  for (int i = 0; i + 1 < room_count; ++i) {
    const int split = static_cast<int>(d.nodes.size());
    d.nodes.push_back({{0, 0, room_depth * static_cast<float>(i + 1)}, {0, 0, 1}, "", split + 1, split + 2, {}});
    d.nodes.push_back(leaf(i));
  }
  d.nodes.push_back(leaf(room_count - 1));
  return d;
}

struct row_level {
  row_level() {
    gfx.install();
    char pattern[] = "/tmp/zv_bench_lights_XXXXXX";
    folder = mkdtemp(pattern) ? pattern : ".";
    std::filesystem::create_directories(folder + "/levels/row");
    std::string text;
    tools::terx_text(row_of_rooms(), text);
    write("levels/row/row.terx", text);
    for (int i = 0; i + 1 < room_count; ++i) {
      const float z = room_depth * static_cast<float>(i + 1);
      write("levels/row/door" + std::to_string(i) + ".txtmesh",
            tools::polygon_mesh_text({{{-1, -1, z}, {-1, 1, z}, {1, 1, z}, {1, -1, z}}, {{0, 1, 2}, {0, 2, 3}}}));
    }
    files = std::make_unique<file_manager>(file_manager_modes{false, false});
    files->set_root_name(pooled_string((folder + "\\").c_str()));
    install_visual_layer();
    get_visual_services().create_geometry_manager();
    get_visual_services().set_geometry_defaults();
    world = std::make_unique<world_dynamics_system>();
    auto* t = new terrain(pooled_string("levels\\row\\row.terx"));
    world->level_terrain_data = t;
    world->level_space = t;
    camera = std::make_unique<entity>(entity_id("CAM"), entity_flavor::CAMERA, 0u);
    camera->set_rel_position({0, 0, 1});
    get_visual_services().camera_view(camera.get(), 0);
    // The reference entity of directional lights stands in the tenth room.
    hero = std::make_unique<entity>(entity_id("HERO"), entity_flavor::ENTITY, 0u);
    hero->set_rel_position({0, 0, 95});
    hero->compute_sector(world->level_space, false);
    world->heroes[0] = hero.get();
  }
  ~row_level() {
    lights.clear();
    world->heroes[0] = nullptr;
    hero.reset();
    camera.reset();
    world.reset();
    get_visual_services().destroy_geometry_manager();
    files.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void write(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // n lights spread along the row, each filed by its reach (cutoff 12 to 28: two or three rooms).
  void place_lights(int n) {
    lights.clear();
    zv_srand(7);
    for (int i = 0; i < n; ++i) {
      lights.push_back(std::make_unique<light>(entity_id(("L" + std::to_string(i)).c_str()), 0u));
      light& l = *lights.back();
      l.properties.set_cutoff_range(12.0f + 16.0f * static_cast<float>(zv_rand()) / 32767.0f);
      if (i % 5 == 0) l.properties.type = light_properties::DIRECTIONAL;
      l.set_rel_position({0.0f, 0.5f, room_depth * room_count * static_cast<float>(zv_rand()) / 32768.0f});
      l.compute_sector(world->level_space, false);
    }
  }
  size_t visible() const { return world->visible_regions.size(); }
  size_t filings() const {
    size_t n = 0;
    for (const auto& r : world->level_terrain_data->regions) n += r->lights.size();
    return n;
  }

  gfx_recorder gfx;
  testing_support::scoped_instance<startup_options> options{startup_options::defaults_only{}};
  testing_support::scoped_instance<context_stack> context;
  testing_support::scoped_instance<entity_registry> registry;
  std::string folder;
  std::unique_ptr<file_manager> files;
  std::unique_ptr<world_dynamics_system> world;
  std::unique_ptr<entity> camera;
  std::unique_ptr<entity> hero;
  std::vector<std::unique_ptr<light>> lights;
};

// One iteration is one frame: the time column is the time of a frame.
void frame_counters(benchmark::State& state, row_level& level, int lights) {
  state.counters["visible_regions"] = static_cast<double>(level.visible());
  state.counters["filings"] = static_cast<double>(level.filings());
  state.counters["lights"] = lights;
}

void BM_world_render_with_lights(benchmark::State& state) {
  row_level level;
  const int n = static_cast<int>(state.range(0));
  level.place_lights(n);
  for (auto _ : state) {
    level.gfx.calls.clear();
    level.world->render(level.camera.get(), 0);
    benchmark::ClobberMemory();
  }
  frame_counters(state, level, n);
  state.counters["handed_over"] = static_cast<double>(
      std::count_if(level.gfx.calls.begin(), level.gfx.calls.end(), [](const std::string& c) { return c.rfind("gfxListAddLight(", 0) == 0; }));
}
BENCHMARK(BM_world_render_with_lights)->Arg(0)->Arg(50)->Arg(200)->Arg(800);

// The same region lists handed over as a standard-library user writes it.
void BM_hand_over_with_unordered_set(benchmark::State& state) {
  row_level level;
  const int n = static_cast<int>(state.range(0));
  level.place_lights(n);
  level.world->render(level.camera.get(), 0);
  std::vector<region*> seen;
  for (const visible_region& v : level.world->visible_regions) seen.push_back(static_cast<region*>(v.region));
  const level_region* view_region = level.hero->get_primary_region()->get_region();
  std::unordered_set<const light*> handed;
  size_t count = 0;
  for (auto _ : state) {
    level.gfx.calls.clear();
    handed.clear();
    count = 0;
    for (region* r : seen) {
      for (light* l : r->lights) {
        if (l == nullptr || handed.count(l) != 0) continue;
        const light_properties& p = l->properties;
        gfxLightDesc d;
        d.mask = p.categories << 24;
        d.color[0] = p.color.r, d.color[1] = p.color.g, d.color[2] = p.color.b, d.color[3] = p.color.a;
        d.near_dist = p.near_range;
        d.far_dist = p.cutoff_range;
        if (p.type == 0) {
          const vector3d at = l->get_abs_position();
          gfxListAddLight(d, gfxVec4{at.x, at.y, at.z, 1.0f}, gfxVec4{});
        } else {
          if (r != view_region) continue;
          d.kind = 2;
          const vector3d y = -l->get_abs_po()->get_y_facing();
          gfxListAddLight(d, gfxVec4{}, gfxVec4{y.x, y.y, y.z, 0.0f});
        }
        handed.insert(l);
        ++count;
      }
    }
    benchmark::ClobberMemory();
  }
  frame_counters(state, level, n);
  state.counters["handed_over"] = static_cast<double>(count);
}
BENCHMARK(BM_hand_over_with_unordered_set)->Arg(50)->Arg(200)->Arg(800);

// --- Light sets ---------------------------------------------------------------------------------

struct lit_entities {
  explicit lit_entities(int n) {
    for (int r = 0; r < 8; ++r) {
      rooms.push_back(std::make_unique<region>(pooled_string(room_name(r).c_str())));
      const float v = 0.2f + 0.1f * static_cast<float>(r);
      rooms.back()->ambient = colorf(v, v * 0.9f, v * 0.8f, 1.0f);
    }
    for (int i = 0; i < n; ++i) {
      sets.push_back(std::unique_ptr<light_manager>(get_visual_hooks().new_light_set()));
      region_of.push_back(rooms[static_cast<size_t>(i * 5 % 8)].get());
    }
  }
  testing_support::scoped_instance<context_stack> context;
  std::vector<std::unique_ptr<region>> rooms;
  std::vector<std::unique_ptr<light_manager>> sets;
  std::vector<region*> region_of;
};

// One iteration is one frame of n updates.
void set_counters(benchmark::State& state, int n) {
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_light_set_updates(benchmark::State& state) {
  install_visual_layer();
  const int n = static_cast<int>(state.range(0));
  lit_entities world(n);
  // Every set heads for a room it does not start in, so the blend has work every frame.
  int frame = 0;
  for (auto _ : state) {
    const int shift = (frame++ / 30) % 8;
    for (int i = 0; i < n; ++i) {
      region* r = world.rooms[static_cast<size_t>((i * 5 + shift) % 8)].get();
      world.sets[static_cast<size_t>(i)]->frame_advance(r, 1.0f / 60.0f, (i & 1) != 0);
    }
    benchmark::ClobberMemory();
  }
  set_counters(state, n);
}
BENCHMARK(BM_light_set_updates)->Arg(250)->Arg(1000)->Arg(4000);

void BM_light_set_updates_glm(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<glm::vec4> rooms;
  for (int r = 0; r < 8; ++r) {
    const float v = 0.2f + 0.1f * static_cast<float>(r);
    rooms.emplace_back(v, v * 0.9f, v * 0.8f, 1.0f);
  }
  struct set {
    glm::vec4 ambient{0.0f}, target{0.0f}, factor{1.0f};
  };
  std::vector<set> sets(static_cast<size_t>(n));
  int frame = 0;
  for (auto _ : state) {
    const int shift = (frame++ / 30) % 8;
    const float limit = (1.0f / 60.0f) * 3.0f * 0.6667f;
    for (int i = 0; i < n; ++i) {
      set& s = sets[static_cast<size_t>(i)];
      const glm::vec4 base = rooms[static_cast<size_t>((i * 5 + shift) % 8)] * s.factor;
      if ((i & 1) == 0) {
        s.ambient = s.target = base;
        continue;
      }
      s.target = glm::clamp(base, 0.0f, 1.0f);
      const glm::vec4 d = s.target - s.ambient;
      const float length = glm::length(glm::vec3(d));
      s.ambient = length > limit ? s.ambient + d * (limit / length) : s.target;
    }
    benchmark::DoNotOptimize(sets.data());
    benchmark::ClobberMemory();
  }
  set_counters(state, n);
}
BENCHMARK(BM_light_set_updates_glm)->Arg(250)->Arg(1000)->Arg(4000);

}  // namespace
