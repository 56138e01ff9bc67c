/*
 * Derives a recorder from whichever collision shape it is given, so the same overrides serve the
 * capsule and the mesh. Calls that place, scale or probe the shape are appended to vectors in call
 * order, and the answers come from public fields a test can set, not from any geometry.
 */
#pragma once
// Test doubles of collision geometry (world/collision/): a capsule and a mesh that record their
// placements and scales, answer their tests from settable fields and note their deletion.

#include <vector>

#include "world/collision/capsule_colgeom.h"
#include "world/collision/mesh_colgeom.h"

namespace zv::testing_support {

template <class Kind, int type>
class fake_colgeom_of : public Kind {
public:
  explicit fake_colgeom_of(entity* geometry_owner, bool* deleted_flag = nullptr)
      : Kind(geometry_owner), deleted(deleted_flag) {}
  // Writes through the pointer on destruction, so the flag must outlive the geometry.
  ~fake_colgeom_of() override {
    if (deleted != nullptr) *deleted = true;
  }

  int get_type() const override { return type; }
  // Sets the base's transformed flag but computes no world-space placement; this-> is needed
  // because the base class depends on a template parameter.
  void transform(const po& p) override {
    placements.push_back(p);
    this->transformed = true;
  }
  void set_scale(float factor) override { scales.push_back(factor); }
  void support_point(vector3d& out, const vector3d& direction) override {
    directions.push_back(direction);
    out = support;
  }
  bool collides_with_entities() const override { return entities; }
  bool collides_with_cameras() const override { return cameras; }
  bool collides_with_characters() const override { return characters; }
  bool collides_with_terrain() const override { return terrain; }

  bool* deleted;
  std::vector<po> placements;
  std::vector<float> scales;
  std::vector<vector3d> directions;
  vector3d support{0.0f, 0.0f, 0.0f};
  bool entities = true;
  bool cameras = false;
  bool characters = true;
  bool terrain = true;
};

using fake_capsule = fake_colgeom_of<capsule_colgeom, colgeom::CAPSULE>;
using fake_mesh = fake_colgeom_of<mesh_colgeom, colgeom::MESH>;

}  // namespace zv::testing_support
