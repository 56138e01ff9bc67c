#pragma once
// mesh_instance: meshes, lights and scratch meshes in the frame's render list.
//
// Rules of the room:
// - gfxListAddMesh culls a mesh against the current scene (its bounding sphere, and for fixed
//   meshes without bones its bounding box), records one instance (matrices, render parameters,
//   lighting choice) and queues one section node per drawn section into the scene's buckets:
//   opaque sections front to back by the depth of the mesh's far side, translucent ones back to
//   front, meshes with flag 0x10000 first. The section nodes are drawn by render hook [0].
// - Lights go into the eight light lists of the current light context; a mesh's light-list mask
//   (flags bits 24-31) names the lists that light it. Instances are lit from the world light
//   context (the frame's default one) unless their render parameters name their own.
// - Instances, nodes, light contexts and lights live in the render-list arena until the next
//   gfxListInit. Scratch meshes (at most 512 a frame, one section and one material each, vertex
//   records in the aligned work heap 0) live until the end of the next gfxListSend or
//   gfxListResetScratch. Nothing is allocated from the heap.
// - Main thread only.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

struct gfxLightContext;

// A light as the lists hold it; records are gfxPointLight or gfxDirLight by type.
struct gfxLightNode {
  gfxLightNode* next[8];  // in list i when bit 24 + i of the mask is set; the context ends a list
  uint32_t type;          // 0, 1, 6 point lights; 2 directional
  void* record;
  uint32_t d3d_index;     // the device light made for it (device lighting only)
  uint32_t mask;
};
struct gfxPointLight {
  float position[4];  // w 1
  float color[4];     // red, green, blue, alpha
  float near_dist;    // full strength inside
  float far_dist;     // no light beyond
};
struct gfxDirLight {
  float direction[4];  // w 0
  float color[4];
};

// One light gathered for an instance, in the mesh's local space.
struct gfxInstanceLight {
  float direction[4];  // from the light towards the mesh centre (point lights), or the light's direction
  float color[4];
  uint32_t d3d_index;
};

// One gfxListAddMesh that passed culling.
struct gfxMeshInstance {
  matrix4x4 local_to_world;  // scaled by the render parameters' scale
  matrix4x4 world_to_local;  // inverse of the unscaled matrix
  matrix4x4 local_to_view;
  gfxMesh* mesh;
  gfxRenderParams params;    // flags 0 when none were given
  uint32_t skinned;          // set once the instance's vertices are skinned this frame
  float eye[3];              // the scene's camera position in mesh space
  uint8_t lighting_prepared;
  uint8_t constant_lighting;
  uint32_t light_count;
  gfxInstanceLight lights[8];
  int32_t constant_color[3];  // red, green, blue sums x 256
  // The instance's own skinned positions and normals (meshes with bones), one per skin record.
  gfxPositionRecord* skin;
};

// A section node: the material's flags, with 0x801 for a tint below full alpha.
struct gfxSectionNode {
  gfxMeshInstance* instance;
  gfxSection* section;
  uint32_t flags;
};

// Entries of the export table.
void gfx_list_add_mesh(gfxMesh* mesh, const matrix4x4& local_to_world, const gfxRenderParams* params);
gfxLightNode* gfx_list_add_light_node(uint32_t type, void* record, uint32_t mask);
void gfx_list_add_dir_light(uint32_t mask, const gfxVec4& direction, const float color[4]);
void gfx_list_add_point_light(uint32_t type, uint32_t mask, const gfxVec4& position, float near_dist, float far_dist,
                              const float color[4]);
void gfx_list_add_light(const gfxLightDesc& light, const gfxVec4& position, const gfxVec4& direction);
gfxLightContext* gfx_create_light_context();
void gfx_set_light_color_scale(float r, float g, float b, float a);
int gfx_create_mesh(int vertex_capacity);
void gfx_mesh_add_section(int vertices, int positions, int attributes, gfxIndexPair** pairs,
                          gfxPositionRecord** position_records, gfxAttributeRecord** attribute_records);
int gfx_close_mesh();
void gfx_mesh_set_material(const gfxMaterial& material);
void gfx_mesh_set_sphere(const gfxVec4& centre, float radius);
void gfx_mesh_set_flags(uint32_t flags);
void gfx_list_add_scratch_mesh(int index, const matrix4x4& local_to_world, const gfxRenderParams* params);
void gfx_list_reset_scratch();

// The scratch mesh being built (null before the first gfxCreateMesh of a frame or after one failed).
gfxMesh* gfx_current_scratch_mesh();
int gfx_scratch_count();

}  // namespace zv
