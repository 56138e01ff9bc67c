#pragma once
// A box_level (world/testing/box_world.h) made of the real level code: the solids become a terrain
// file with one region and a BSP tree, read by the terrain reader, and every query is the collision
// library's. Physics suites run on it beside the box world, so the same tests check the real
// queries.
//
// How the solids become a tree: the region is the space outside every solid. A chain of a solid's
// planes (normals pointing out of it) leads, past its last plane, to solid space; leaving the solid
// through any plane leads on to the chain of the next solid, and past the last solid to the region.
// The tree therefore grows by six for every box under every way out of the boxes before it: a few
// solids only (more is a failed assertion).
//
// Entities: an entity box becomes a box mesh in the entity's frame (its geometry replaced). Entities
// given file themselves in the region (compute_sector) once the terrain exists, which is at the first
// query; the region's lists then hold them by the region's own rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/files/file_manager.h"
#include "core/testing/temp_folder.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/coll/coll_writer.h"
#include "tools/terx/terx_writer.h"
#include "world/collision/mesh_colgeom.h"
#include "world/collision/segment_entity_test.h"
#include "world/collision/world_queries.h"
#include "world/terrain/terrain.h"
#include "world/testing/box_world.h"

namespace zv::testing_support {

class terrain_box_level : public box_level {
public:
  terrain_box_level() : files_(file_manager_modes{false, false}), saved_segment_test_(installed_entity_segment_queries()) {
    files_.set_root_name(pooled_string(folder_.engine().c_str()));
    gfx_.install();
    install_world_collision();
  }
  ~terrain_box_level() override { installed_entity_segment_queries() = saved_segment_test_; }

  void add_box(const vector3d& min, const vector3d& max) override {
    solids_.push_back({{{1, 0, 0}, max}, {{-1, 0, 0}, min}, {{0, 1, 0}, max}, {{0, -1, 0}, min}, {{0, 0, 1}, max}, {{0, 0, -1}, min}});
  }
  void add_half_space(const vector3d& normal, float d) override {
    const vector3d n = normal * (1.0f / normal.length());
    solids_.push_back({{n, n * (d / normal.length())}});
  }
  void add_entity_box(entity& e, const vector3d& min, const vector3d& max) override {
    tools::coll_description box;
    box.add_box({min.x, min.y, min.z}, {max.x, max.y, max.z});
    const std::string bytes = tools::coll_bytes(box);
    auto* mesh = new mesh_colgeom(pooled_string("BOX.COLL"), reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<int32_t>(bytes.size()));
    mesh->owner = &e;
    e.release_colgeom();
    e.get_extension().geometry = mesh;
    add_obstacle(e);
  }
  void add_obstacle(entity& e) override {
    if (terrain_ != nullptr) {
      e.compute_sector(terrain_.get(), false);
    } else {
      waiting_.push_back(&e);
    }
  }
  void add_hero(entity& e) override { heroes_.push_back(&e); }
  void set_frame_step(float dt) override { frame_step_ = dt; }

  level_terrain* get_terrain() override {
    if (terrain_ == nullptr) {
      build();
      for (entity* e : waiting_) e->compute_sector(terrain_.get(), false);
      waiting_.clear();
    }
    return terrain_.get();
  }
  std::span<entity* const> get_entities() const override { return {}; }
  bool is_hero(const entity* e) const override { return std::find(heroes_.begin(), heroes_.end(), e) != heroes_.end(); }
  bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry, uint32_t flags,
                           vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                           entity** hit_entity) override {
    return zv::world_segment_query(start, end, start_entry, flags, hit_point, hit_normal, hit_entry, hit_entity);
  }
  float get_time_dilation() const override { return time_dilation_; }
  void set_time_dilation(float dilation) override { time_dilation_ = dilation; }
  float get_frame_step() const override { return frame_step_; }

private:
  struct face {
    vector3d normal;  // out of the solid
    vector3d point;
  };
  using solid = std::vector<face>;

  // The chain of solid i's faces from face j; returns its first node.
  int chain(tools::terx_description& d, size_t i, size_t j) {
    tools::terx_node n;
    const face& f = solids_[i][j];
    n.point = {f.point.x, f.point.y, f.point.z};
    n.normal = {f.normal.x, f.normal.y, f.normal.z};
    const int at = static_cast<int>(d.nodes.size());
    d.nodes.push_back(n);
    const int inward = j + 1 < solids_[i].size() ? chain(d, i, j + 1) : -1;
    int outward = -1;
    if (i + 1 < solids_.size()) {
      outward = chain(d, i + 1, 0);
    } else {
      d.nodes[static_cast<size_t>(at)].sector = "OPEN";
    }
    d.nodes[static_cast<size_t>(at)].left = inward;
    d.nodes[static_cast<size_t>(at)].right = outward;
    return at;
  }

  void build() {
    tools::terx_description d;
    d.regions = {{"OPEN", {}, {"open"}}};
    if (solids_.empty()) add_half_space({0, 1, 0}, -1e6f);  // nothing solid near the tests
    chain(d, 0, 0);
    ASSERT_LT(d.nodes.size(), 20000u) << "too many solids for a chain of planes";
    std::string text;
    ASSERT_TRUE(tools::terx_text(d, text));
    folder_.write("levels/box/box.terx", text);
    terrain_ = std::make_unique<zv::terrain>(pooled_string("levels\\box\\box.terx"));
  }

  temp_folder folder_;
  file_manager files_;
  gfx_recorder gfx_;
  entity_segment_queries saved_segment_test_;
  std::vector<solid> solids_;
  std::unique_ptr<zv::terrain> terrain_;
  std::vector<entity*> waiting_;  // given before the terrain was made
  std::vector<entity*> heroes_;
  float frame_step_ = 1.0f / 60.0f;
  float time_dilation_ = 1.0f;
};

inline std::unique_ptr<box_level> make_terrain_level() { return std::make_unique<terrain_box_level>(); }

}  // namespace zv::testing_support
