#pragma once
// Helpers of the mesh tests: hand-made meshes, placement matrices and the nodes a scene holds.

#include <cstring>
#include <vector>

#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/render_list.h"

namespace zv::testing_support {

// A mesh of `count` sections of four vertices with one material, a unit sphere and box at the origin.
struct test_mesh {
  gfxMesh mesh;
  gfxMaterial material;
  gfxSection sections[4];

  explicit test_mesh(const char* name, int count = 1, uint32_t flags = 0, uint32_t bones = 0) {
    std::strncpy(mesh.name, name, 31);
    mesh.flags = flags;
    mesh.bone_count = bones;
    mesh.radius = 1.0f;
    for (int c = 0; c < 8; ++c) {
      mesh.box[c][0] = (c & 1) ? 0.5f : -0.5f;
      mesh.box[c][1] = (c & 2) ? 0.5f : -0.5f;
      mesh.box[c][2] = (c & 4) ? 0.5f : -0.5f;
      mesh.box[c][3] = 1.0f;
    }
    for (auto& s : sections) s.vertex_count = 4, s.material = &material;
    mesh.sections = sections;
    mesh.section_count = static_cast<uint32_t>(count);
  }
};

inline matrix4x4 at(float x, float y, float z) {
  matrix4x4 m;
  m.m[12] = x, m.m[13] = y, m.m[14] = z;
  return m;
}

struct queued_node {
  int bucket;
  gfxSectionNode* node;
  float key;
};
// The current scene's nodes in drawing order with their buckets.
inline std::vector<queued_node> queued() {
  std::vector<queued_node> out;
  gfx_list_place_waiting();
  gfxScene* s = gfx_current_scene();
  int bucket = -1;
  for (gfx_link* l = &s->buckets[0]; l != nullptr; l = l->next) {
    if (l->type == 0) {
      ++bucket;
      continue;
    }
    auto* n = static_cast<gfx_node*>(l);
    out.push_back({bucket, static_cast<gfxSectionNode*>(n->data), n->key});
  }
  return out;
}

}  // namespace zv::testing_support
