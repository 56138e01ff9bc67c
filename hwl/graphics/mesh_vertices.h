#pragma once
// mesh_vertices: the device side of mesh drawing. A loaded mesh's records become 64-byte vertices
// kept in a static vertex buffer or in memory; render hook [0] draws one section of one instance.
//
// Rules of the room:
// - A mesh without bones keeps the sections that need no work per draw in one static buffer; with
//   CPU vertex processing on, the sections with processing flags live in memory. The first tinted
//   draw of a buffered section moves the whole mesh into memory for good ("Forcing VertexShading
//   For Mesh").
// - A mesh with bones lives in memory. Each instance is skinned once a frame, at its first section
//   drawn, into storage of its own (a per-frame pool), so two instances of one mesh never share a
//   pose whatever order their sections are drawn in; the mesh's own vertices give the colours and
//   texture coordinates.
// - Sections drawn from memory go through the vertex kernels (vertex_kernels.h) when CPU vertex
//   processing is on or the instance is tinted. The work buffers are fixed arrays: a section longer
//   than the 8192-vertex output buffer is drawn in pieces of one strip; a frame's scratch meshes
//   share a pool of 32768 vertices (a mesh that does not fit is drawn empty). Nothing is allocated
//   while a frame is drawn.
// - The stream buffer and the depth bias are sent only when they change (the caches are the
//   section render state's, render_state.h).
// - Main thread only.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"
#include "hwl/graphics/gfx_vertex.h"

namespace zv {

struct gfxDeviceVertexBuffer;

// A mesh's vertex store.
struct gfxMeshVertices {
  uint32_t system_count = 0;
  gfxVertex* system = nullptr;             // the vertices in memory, or null
  gfxDeviceVertexBuffer* buffer = nullptr;  // the static buffer of the others, or null
  uint32_t buffer_count = 0;
};

// Writes count vertices from index pairs, position records (24 bytes, or the position and normal of
// a skin record) and attribute records, placing pairs 1 and 2 in the sets the layer mask asks for.
void gfx_expand_vertices(gfxVertex* out, uint32_t count, const gfxIndexPair* pairs, const void* positions,
                         uint32_t position_stride, const gfxAttributeRecord* attributes, uint32_t layer_mask);

// Render hooks [3], [4], [0], [5], [7], [6].
int gfx_create_mesh_vertices(gfxFileBuf* image, gfxMesh* mesh);
void gfx_release_mesh_vertices(gfxMesh* mesh);
void gfx_draw_mesh_section(void* section_node);
void gfx_begin_scratch_vertices(gfxMesh* mesh, int capacity, int index);
int gfx_close_scratch_vertices();
void gfx_reset_frame_vertices();

// The CPU output buffer after the section's kernel ran over count vertices from source.
gfxVertex* gfx_process_section_vertices(uint32_t processing_flags, const void* section_node, const gfxVertex* source,
                                        uint32_t count);
// Mesh releases forget the stream buffer they may have been (level unload, shutdown).
void gfx_reset_vertex_storage();
// The scratch meshes' vertex pool starts again (with the scratch meshes themselves).
void gfx_reset_scratch_vertices();

}  // namespace zv
