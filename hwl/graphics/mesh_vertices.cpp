/*
 * Builds mesh vertices from index pairs and draws queued sections from them. File meshes are
 * expanded once, into a device buffer or into memory, while scratch meshes get a store when opened
 * and their vertices when closed. Drawing a section skins it if the mesh has bones, sets state,
 * lights it if the CPU does the work, and then draws from the buffer or sends memory in pieces
 * through the vertex kernel. The work arrays are shared by all draws, so their contents last only
 * until the next use. The frame pools are handed back by the reset functions once drawing is done.
 */
#include "hwl/graphics/mesh_vertices.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_backend.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gfx_block_chain.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/gfx_matrix.h"
#include "hwl/graphics/mesh_instance.h"
#include "hwl/graphics/mesh_lighting.h"
#include "hwl/graphics/pcmesh_format.h"
#include "hwl/graphics/render_state.h"
#include "hwl/graphics/vertex_kernels.h"

namespace zv {
namespace {

constexpr uint32_t output_capacity = 8192;     // vertices of one processed piece of a section
constexpr uint32_t strip_step = output_capacity - 2;  // pieces overlap by two vertices, starting on even ones
constexpr uint32_t scratch_capacity = 32768;
constexpr int scratch_stores_count = 512;
constexpr uint32_t skin_pool_capacity = 131072;  // skinned records of a frame's instances
constexpr uint32_t max_skin_records = 8192;     // of one mesh (the loader refuses more)

gfxVertex output[output_capacity];
// Apart from output because the kernel reads its source from here while writing there.
gfxVertex gathered[output_capacity];
// One entry for each bone of the mesh being skinned, so a mesh may have at most 256 bones.
matrix4x4 palette[256];
gfxPositionRecord skin_pool[skin_pool_capacity];
uint32_t skin_pool_used = 0;
gfxPositionRecord skin_overflow[max_skin_records];
// Vertices beyond which the scratch meshes' store stops growing (1 GB).
constexpr size_t scratch_limit = size_t{1} << 24;
gfxVertex scratch_pool[scratch_capacity];
// The static pool serves as the first block; further blocks stay with the chain until
// gfx_reset_vertex_storage releases them.
gfx_block_chain scratch_blocks("Scratch mesh vertices", reinterpret_cast<uint8_t*>(scratch_pool), scratch_capacity,
                               sizeof(gfxVertex), scratch_limit);
size_t scratch_used = 0;
gfxMeshVertices scratch_stores[scratch_stores_count];

device_backend& dev() { return *get_device_backend(); }

bool cpu_vertices() {
  const d3d_adapter* a = adapters().current;
  return a != nullptr && (a->detail_flags & detail_cpu_vertices) != 0;
}

// A scratch mesh's store is one of the frame's; a file mesh may carry the scratch flags too.
bool is_scratch_store(const gfxMeshVertices* store) {
  // The address decides, not the mesh's flags: stores in this array are static and must never go
  // to gfx_mem_free.
  return store >= scratch_stores && store < scratch_stores + scratch_stores_count;
}

// The sets pairs 1 and 2 go to for a layer mask.
void placement(uint32_t mask, int& s1, int& s2) {
  // Pair 0 stays in set 0 and pair 2 is written last, so where two pairs share a set the later one
  // wins: 0x80 puts pair 2 over pair 0, and 0x70 puts it over pair 1. Mask 0 takes the default,
  // each pair in its own set.
  switch (mask) {
    case 0x70: s1 = 2, s2 = 2; break;
    case 0x80: case 0xA0: s1 = 1, s2 = 0; break;
    case 0x90: s1 = 1, s2 = 1; break;
    case 0xB0: s1 = 2, s2 = 1; break;
    case 0xF0: s1 = 3, s2 = 2; break;
    default: s1 = 1, s2 = 2; break;
  }
}

uint32_t position_stride(const gfxMesh& mesh) {
  return mesh.bone_count != 0 ? sizeof(gfxSkinnedPositionRecord) : sizeof(gfxPositionRecord);
}

void release_buffer(gfxMeshVertices& store) {
  if (store.buffer == nullptr) return;
  // The cached pointer goes first: a later buffer could be allocated at the same address and would
  // be taken for one already bound.
  if (gfx_cache().stream == store.buffer) gfx_cache().stream = nullptr;
  if (get_device_backend() != nullptr) dev().release_vertex_buffer(*store.buffer);
  delete store.buffer;
  store.buffer = nullptr;
  store.buffer_count = 0;
}

// Moves every buffered section of a mesh into memory behind the vertices already there, each
// expanded again in the kernels' layout (the buffer's layout follows the material's layers).
void move_to_memory(gfxMesh& mesh) {
  gfxMeshVertices& store = *mesh.vertex_store;
  // Buffered sections are placed after these: with 100 vertices in memory, a section that began at
  // 0 in the buffer begins at 100.
  const uint32_t old_system = store.system_count;
  const uint32_t total = old_system + store.buffer_count;
  // At least one vertex is asked for, so an empty store does not request zero bytes.
  auto* all = static_cast<gfxVertex*>(gfx_mem_alloc(static_cast<int32_t>(std::max<uint32_t>(total, 1) * sizeof(gfxVertex)), 16));
  if (old_system != 0) std::memcpy(static_cast<void*>(all), store.system, old_system * sizeof(gfxVertex));
  // Pairs lie in section order whatever store a section uses, so this advances for sections
  // already in memory too.
  uint32_t pair = 0;
  for (uint32_t s = 0; s < mesh.section_count; ++s) {
    gfxSection& section = mesh.sections[s];
    if (section.in_buffer) {
      section.first_vertex += old_system;
      section.in_buffer = 0;
      gfx_expand_vertices(all + section.first_vertex, section.vertex_count, mesh.index_pairs + pair, mesh.positions,
                          position_stride(mesh), mesh.attributes, 0);
    }
    pair += section.vertex_count;
  }
  // Freed only now, after its vertices were copied and the buffered ones rebuilt from the mesh's
  // records.
  gfx_mem_free(store.system);
  release_buffer(store);
  store.system = all;
  store.system_count = total;
}

// The instance's skin records through its bone palette: mesh bone i times instance bone i (the
// identity where the caller gave none).
void skin_into(const gfxMeshInstance& in, gfxPositionRecord* out) {
  const gfxMesh& mesh = *in.mesh;
  const matrix4x4* bones = in.params.bones;
  // Bones beyond the number given keep the mesh's own matrix, so a short palette still poses every
  // bone.
  const uint32_t given = bones != nullptr ? in.params.bone_count : 0;
  for (uint32_t i = 0; i < mesh.bone_count; ++i) {
    if (i < given) gfxMatrixMultiply(&palette[i], mesh.bones[i], bones[i]);
    else palette[i] = mesh.bones[i];
  }
  const auto* records = static_cast<const gfxSkinnedPositionRecord*>(mesh.positions);
  for (uint32_t j = 0; j < mesh.position_count; ++j) {
    const gfxSkinnedPositionRecord& r = records[j];
    float p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const float w = r.weight[k];
      // Besides saving work, this means the bone number beside a zero weight is never used.
      if (w == 0.0f) continue;
      const float* m = palette[r.bone[k]].m;
      for (int c = 0; c < 3; ++c) {
        // A weighted sum over up to four bones: weights 0.75 and 0.25 on bones that move x by 0
        // and 4 shift the vertex by 1. Normals leave out the translation and are not brought back
        // to unit length here.
        p[c] += w * (r.x * m[c] + r.y * m[4 + c] + r.z * m[8 + c] + m[12 + c]);
        n[c] += w * (r.nx * m[c] + r.ny * m[4 + c] + r.nz * m[8 + c]);
      }
    }
    out[j] = {p[0], p[1], p[2], n[0], n[1], n[2]};
  }
}

// The skinned records of an instance for this draw: its own, made at its first draw of the frame,
// or (when the frame's pool is full) made again into the one spare block.
const gfxPositionRecord* instance_skin(gfxMeshInstance& in) {
  // The mark is set even when the pool has no room, so the pool is tried once per instance. With
  // 131000 records used, 200 more would pass 131072, and the skin stays null.
  if (!in.skinned) {
    in.skinned = 1;
    const uint32_t n = in.mesh->position_count;
    if (skin_pool_used + n <= skin_pool_capacity) {
      in.skin = skin_pool + skin_pool_used;
      skin_pool_used += n;
      skin_into(in, in.skin);
    }
  }
  if (in.skin != nullptr) return in.skin;
  // Redone at each draw, because another instance may have overwritten the spare block since. The
  // result holds only until the next call that ends up here.
  skin_into(in, skin_overflow);
  return skin_overflow;
}

// A scratch mesh's vertices, the sets in their own places as gfx_expand_vertices puts them; false
// at the first pair that names a record the mesh lacks (the check rides along in the one pass).
bool expand_scratch(gfxVertex* out, uint32_t count, const gfxIndexPair* pairs, const gfxPositionRecord* positions,
                    uint32_t position_count, const gfxAttributeRecord* attributes, uint32_t attribute_count) {
  // A bad pair stops the loop with part of the output written, so the caller must discard it.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t p = pairs[i].position, a = pairs[i].attribute;
    if (p >= position_count || a >= attribute_count) [[unlikely]] return false;
    gfxVertex& v = out[i];
    // The 24 bytes cover position and normal together, which relies on the normal following the
    // position in both structures.
    std::memcpy(v.position, positions + p, 24);
    const gfxAttributeRecord& at = attributes[a];
    v.diffuse = at.color;
    v.specular = 0x00FFFFFFu | (at.color & 0xFF000000u);
    std::memcpy(v.uv, at.uv, sizeof at.uv);
    v.uv[3][0] = v.uv[3][1] = 0.0f;
  }
  return true;
}

void draw_strip(const gfxVertex* vertices, uint32_t count) {
  // A strip of n vertices makes n - 2 triangles, so callers must pass at least 3 or the unsigned
  // count wraps.
  dev().draw_primitive_up(gfx_primitive::triangle_strip, count - 2, vertices, sizeof(gfxVertex));
}

}  // namespace

// The stride lets plain and skinned records share this code, as only the leading 24 bytes of each
// are copied. Null positions give zeroed positions and normals. The pairs are used unchecked here,
// unlike in expand_scratch.
void gfx_expand_vertices(gfxVertex* out, uint32_t count, const gfxIndexPair* pairs, const void* positions,
                         uint32_t stride, const gfxAttributeRecord* attributes, uint32_t mask) {
  int s1, s2;
  placement(mask, s1, s2);
  const auto* bytes = static_cast<const uint8_t*>(positions);
  if (s1 == 1 && s2 == 2) {
    // The sets in their own places (every scratch mesh): each field written once, nothing cleared first.
    for (uint32_t i = 0; i < count; ++i) {
      gfxVertex& v = out[i];
      if (bytes != nullptr) std::memcpy(v.position, bytes + static_cast<size_t>(pairs[i].position) * stride, 24);
      else std::memset(v.position, 0, 24);
      const gfxAttributeRecord& a = attributes[pairs[i].attribute];
      v.diffuse = a.color;
      // White with the vertex colour's alpha: 0x80FF0000 gives 0x80FFFFFF.
      v.specular = 0x00FFFFFFu | (a.color & 0xFF000000u);
      std::memcpy(v.uv, a.uv, sizeof a.uv);
      v.uv[3][0] = v.uv[3][1] = 0.0f;
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    gfxVertex& v = out[i];
    // With pairs sharing or skipping sets, some coordinates are never written below, so the whole
    // vertex is cleared first.
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    if (bytes != nullptr) std::memcpy(v.position, bytes + static_cast<size_t>(pairs[i].position) * stride, 24);
    const gfxAttributeRecord& a = attributes[pairs[i].attribute];
    v.diffuse = a.color;
    v.specular = 0x00FFFFFFu | (a.color & 0xFF000000u);
    v.uv[0][0] = a.uv[0][0], v.uv[0][1] = a.uv[0][1];
    v.uv[s1][0] = a.uv[1][0], v.uv[s1][1] = a.uv[1][1];
    // Must stay after the other two writes, since it may replace either of them.
    v.uv[s2][0] = a.uv[2][0], v.uv[s2][1] = a.uv[2][1];
    if (s1 != 3) v.uv[3][0] = v.uv[3][1] = 0.0f;
  }
}

// Returns 0 and leaves the store null for a mesh without vertices, which gfx_draw_mesh_section
// then skips; otherwise returns 1.
int gfx_create_mesh_vertices(gfxFileBuf*, gfxMesh* mesh) {
  mesh->vertex_store = nullptr;
  if (mesh->vertex_count == 0) return 0;
  auto* store = new (gfx_mem_alloc(sizeof(gfxMeshVertices), 8)) gfxMeshVertices();
  mesh->vertex_store = store;
  const uint32_t n = mesh->vertex_count;
  if (mesh->bone_count != 0) {
    // Positions and normals come from each instance's skinning; the rest is the mesh's.
    store->system = static_cast<gfxVertex*>(gfx_mem_alloc(static_cast<int32_t>(n * sizeof(gfxVertex)), 16));
    store->system_count = n;
    // One vertex for each pair, in pair order and for all sections; the draw relies on this to
    // find a vertex's pair.
    gfx_expand_vertices(store->system, n, mesh->index_pairs, nullptr, 0, mesh->attributes, 0);
    for (uint32_t s = 0; s < mesh->section_count; ++s) mesh->sections[s].in_buffer = 0;
    return 1;
  }
  const bool cpu = cpu_vertices();
  uint32_t system_total = 0, buffer_total = 0;
  for (uint32_t s = 0; s < mesh->section_count; ++s) {
    gfxSection& section = mesh->sections[s];
    // The kernels read from memory, so only sections they must process go there; the rest can stay
    // in a buffer.
    const bool in_memory = cpu && section.processing_flags != 0;
    // Each store counts for itself: sections of 30, 50 and 20 vertices, with the middle one
    // buffered, start at 0, 0 and 30, while their pairs start at 0, 30 and 80.
    uint32_t& running = in_memory ? system_total : buffer_total;
    section.first_vertex = running;
    section.in_buffer = in_memory ? 0 : 1;
    running += section.vertex_count;
  }
  if (system_total != 0)
    store->system = static_cast<gfxVertex*>(gfx_mem_alloc(static_cast<int32_t>(system_total * sizeof(gfxVertex)), 16));
  store->system_count = system_total;
  if (buffer_total != 0) {
    store->buffer = new gfxDeviceVertexBuffer();
    store->buffer->vertices.resize(buffer_total);
    store->buffer_count = buffer_total;
  }
  uint32_t pair = 0;
  for (uint32_t s = 0; s < mesh->section_count; ++s) {
    const gfxSection& section = mesh->sections[s];
    if (section.vertex_count == 0) continue;
    gfxVertex* to = section.in_buffer ? store->buffer->vertices.data() : store->system;
    // Buffered vertices go to the device as they are, so their sets must already suit the
    // material's layers; those in memory keep the plain order the kernels expect.
    gfx_expand_vertices(to + section.first_vertex, section.vertex_count, mesh->index_pairs + pair, mesh->positions,
                        sizeof(gfxPositionRecord), mesh->attributes, section.in_buffer ? section.material->flags & 0xF0 : 0);
    pair += section.vertex_count;
  }
  // A buffer the device cannot make leaves its sections in memory.
  if (store->buffer != nullptr && !dev().make_vertex_buffer(*store->buffer)) move_to_memory(*mesh);
  return 1;
}

// Does nothing for a null or scratch store. The store was constructed in raw memory, so its
// destructor is called by hand before that memory is freed, and clearing the pointer makes a
// second call harmless.
void gfx_release_mesh_vertices(gfxMesh* mesh) {
  gfxMeshVertices* store = mesh->vertex_store;
  if (store == nullptr || is_scratch_store(store)) return;
  gfx_mem_free(store->system);
  release_buffer(*store);
  store->~gfxMeshVertices();
  gfx_mem_free(store);
  mesh->vertex_store = nullptr;
}

// The result is the shared output array, valid until the next call. At most 8192 vertices are
// processed, so longer sections must arrive in pieces.
gfxVertex* gfx_process_section_vertices(uint32_t flags, const void* section_node, const gfxVertex* source,
                                        uint32_t count) {
  const auto* node = static_cast<const gfxSectionNode*>(section_node);
  const gfxMeshInstance* in = node->instance;
  gfx_run_vertex_kernel(flags, in->mesh->bone_count != 0, in->constant_lighting != 0, std::min(count, output_capacity),
                        source, output, in);
  return output;
}

void gfx_draw_mesh_section(void* data) {
  auto* node = static_cast<gfxSectionNode*>(data);
  gfxMeshInstance& in = *node->instance;
  gfxMesh& mesh = *in.mesh;
  gfxSection& section = *node->section;
  gfxMeshVertices* store = mesh.vertex_store;
  if (store == nullptr) return;
  // A copy, because the render-state call receives its address and lighting adds to it; the
  // section's own flags must not change between draws.
  uint32_t flags = section.processing_flags;
  const bool bones = mesh.bone_count != 0;
  const gfxPositionRecord* skin = bones ? instance_skin(in) : nullptr;
  // Skinned vertices have already been placed by the bone matrices, so local_to_world would move
  // them a second time.
  dev().set_transform(gfx_transform::world, bones ? matrix4x4() : in.local_to_world);
  gfxSetSectionRenderState(section.material, node->flags, &in.params, &flags, bones, in.constant_lighting != 0);
  dev().set_vertex_format(gfx_mesh_vertex_format);
  // Tested after the render-state call, which can change the flags. A tint needs the vertex
  // kernel, and the kernel cannot read a buffer.
  const bool forced = (flags & GFX_VP_TINT) && !bones;
  if (forced && section.in_buffer) {
    gfxPrintf("Forcing VertexShading For Mesh: %.32s\n", mesh.name);
    // Moves every buffered section of the mesh for good, so later draws find them in memory and do
    // not come here again.
    move_to_memory(mesh);
  }
  const bool cpu = cpu_vertices();
  // Must run before the kernel, which takes both the flag and the prepared lights from here.
  if (cpu || forced) gfx_light_instance(&flags, &in);
  gfx_set_depth_bias_cached(section.depth_bias);
  // Fewer than three vertices make no triangle, and the unsigned subtraction further on would
  // wrap.
  if (section.vertex_count < 3) return;
  if (section.in_buffer) {
    if (gfx_cache().stream != store->buffer) {
      dev().set_stream_source(store->buffer);
      gfx_cache().stream = store->buffer;
    }
    dev().draw_primitive(gfx_primitive::triangle_strip, section.first_vertex, section.vertex_count - 2);
    return;
  }
  // In Direct3D, drawing from user memory leaves the stream unbound, so the cache must forget it
  // or the next buffered section would skip binding its own.
  gfx_cache().stream = nullptr;
  const bool process = cpu || (flags & GFX_VP_TINT);
  const gfxVertex* vertices = store->system + section.first_vertex;
  // 10000 vertices go out as 0 to 8191 and then 8190 to 9999. The two repeated vertices carry the
  // strip across: 8190 + 1808 triangles make the full 9998. The even step keeps the winding of the
  // second piece right.
  for (uint32_t start = 0; start + 2 < section.vertex_count; start += strip_step) {
    const uint32_t n = std::min(output_capacity, section.vertex_count - start);
    const gfxVertex* from = vertices + start;
    if (bones) {
      // This instance's pose into the mesh's own colours and coordinates.
      std::memcpy(static_cast<void*>(gathered), from, n * sizeof(gfxVertex));
      // first_vertex serves for pairs as well as vertices here, since a mesh with bones keeps all
      // its vertices in pair order in one block.
      const gfxIndexPair* pairs = mesh.index_pairs + section.first_vertex + start;
      for (uint32_t k = 0; k < n; ++k) {
        const gfxPositionRecord& r = skin[pairs[k].position];
        gathered[k].position[0] = r.x, gathered[k].position[1] = r.y, gathered[k].position[2] = r.z;
        gathered[k].normal[0] = r.nx, gathered[k].normal[1] = r.ny, gathered[k].normal[2] = r.nz;
      }
      from = gathered;
    }
    // Kernel output is drawn at once, before the next piece overwrites it.
    draw_strip(process ? gfx_process_section_vertices(flags, node, from, n) : from, n);
  }
}

// Clears whatever an earlier mesh with this index left in the slot. An index outside the table
// leaves the mesh as it was, and closing it then fails if it has no store.
void gfx_begin_scratch_vertices(gfxMesh* mesh, int, int index) {
  if (index < 0 || index >= scratch_stores_count) return;
  gfxMeshVertices& store = scratch_stores[index];
  store = gfxMeshVertices();
  store.system = scratch_pool;  // until the close places the vertices
  mesh->vertex_store = &store;
  if (mesh->section_count != 0) mesh->sections[0].first_vertex = 0, mesh->sections[0].in_buffer = 0;
}

// Expands the current scratch mesh into the frame's vertex storage once its pairs are written.
// Returns 1 when it can be drawn and 0 when there is no such mesh, no room or a bad pair.
int gfx_close_scratch_vertices() {
  gfxMesh* mesh = gfx_current_scratch_mesh();
  if (mesh == nullptr || mesh->vertex_store == nullptr) return 0;
  gfxMeshVertices& store = *mesh->vertex_store;
  const uint32_t n = mesh->vertex_count;
  const size_t before = scratch_used;
  auto* into = reinterpret_cast<gfxVertex*>(scratch_blocks.take(scratch_used, n, 1));
  // The caller wrote the pairs: each must name records the mesh has.
  if (into == nullptr || !expand_scratch(into, n, mesh->index_pairs, static_cast<const gfxPositionRecord*>(mesh->positions),
                                         mesh->position_count, mesh->attributes, mesh->attribute_count)) {
    // Gives back the room just taken and empties the sections, so that gfx_list_add_mesh queues
    // nothing for a mesh that is still added by index.
    scratch_used = before;
    for (uint32_t s = 0; s < mesh->section_count; ++s) mesh->sections[s].vertex_count = 0;
    store.system_count = 0;
    return 0;
  }
  store.system = into;
  store.system_count = n;
  return 1;
}

// Instances hold pointers into the skin pool and scratch meshes into the vertex blocks, so this
// must wait until the frame's sections are drawn.
void gfx_reset_frame_vertices() {
  scratch_used = 0;
  skin_pool_used = 0;
  gfx_reset_frame_lighting();
}

// Leaves the skin pool and the lighting state alone, as instances of file meshes may still be
// using them.
void gfx_reset_scratch_vertices() { scratch_used = 0; }

void gfx_reset_vertex_storage() {
  gfx_cache().stream = nullptr;
  gfx_reset_frame_vertices();
  // Last, when the use count is already back at 0 and no scratch vertices are counted in the extra
  // blocks.
  scratch_blocks.release_extra();
}

}  // namespace zv
