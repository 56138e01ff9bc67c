/*
 * Turns meshes and lights into records of the frame's render list, and keeps a table of meshes
 * built on the fly. A mesh that survives culling becomes one instance, shared by a node for each
 * drawn section, and each node is queued with a sort key for the section hook to draw later.
 * Lights become nodes threaded into the lists of the current light context, so a context must
 * exist before a light is added. A scratch mesh is opened by gfx_create_mesh, filled through the
 * calls that write to the current record, closed through a hook and then queued by index.
 */
#include "hwl/graphics/mesh_instance.h"

#include <cmath>
#include <cstring>
#include <new>

#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_heap.h"
#include "hwl/graphics/gfx_matrix.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/mesh_vertices.h"
#include "hwl/graphics/pcmesh_format.h"
#include "hwl/graphics/render_hooks.h"
#include "hwl/graphics/render_list.h"

namespace zv {
namespace {

namespace f = pcmesh_format;

// gfx_begin_scratch_vertices in mesh_vertices.cpp refuses indices from 512 up, so raising this
// limit alone would leave the extra meshes without a vertex store.
constexpr int max_scratch = 512;

// The mesh points at the section and the section at the material of the same record, so a record
// must stay where it is: a copy would still point into the original.
struct scratch_record {
  gfxMesh mesh;
  gfxSection section;
  gfxMaterial material;
  // Limits vertices, positions and attributes separately, not their sum.
  uint32_t capacity;
  uint32_t used_positions;
};
scratch_record scratch[max_scratch];
int scratch_count = 0;
// Null turns the building calls into no-ops, which is how a caller that ignores a failed create is
// kept from writing into the previous mesh.
scratch_record* current_scratch = nullptr;

struct view_point {
  float x, y, z;
};

// p (w = 1) through m then through the view.
view_point to_view(const float p[3], const matrix4x4& m, const matrix4x4& view) {
  // Points are row vectors, so the translation sits in elements 12 to 14: with an unrotated m and
  // a[12] = 5, a point at x = 1 goes to x = 6.
  const float* a = m.m;
  const float x = p[0] * a[0] + p[1] * a[4] + p[2] * a[8] + a[12];
  const float y = p[0] * a[1] + p[1] * a[5] + p[2] * a[9] + a[13];
  const float z = p[0] * a[2] + p[1] * a[6] + p[2] * a[10] + a[14];
  const float* v = view.m;
  return {x * v[0] + y * v[4] + z * v[8] + v[12], x * v[1] + y * v[5] + z * v[9] + v[13],
          x * v[2] + y * v[6] + z * v[10] + v[14]};
}

bool name_has(const gfxMesh& mesh, const char* part) {
  // One byte more than the name field, zeroed, so that a name filling all 32 bytes still ends for
  // strstr.
  char name[33] = {};
  std::memcpy(name, mesh.name, 32);
  return std::strstr(name, part) != nullptr;
}

// The view-volume test of gfxListAddMesh; true when the mesh is left out.
bool culled(const gfxMesh& mesh, const matrix4x4& m, const gfxScene& scene, float r, float* centre_depth) {
  const view_point c = to_view(mesh.sphere_centre, m, scene.view);
  *centre_depth = c.z;
  // Orthographic scenes skip the tests, but the depth is already written because the caller sorts
  // by it.
  if (scene.ortho) return false;
  // Half the field of view in radians; its sine and cosine give the side planes. With 90 degrees
  // both are about 0.707, and a sphere of radius 1 at z = 10, x = -12 gives -7.07 + 8.49 = 1.41,
  // which is above 1, so it is out; at x = -11 it gives 0.71 and stays.
  const float a = scene.fov * 0.5f * 3.14159265358979f / 180.0f;
  const float cs = std::cos(a), sn = std::sin(a);
  // Height over width, such as 480 / 640 = 0.75, narrows the upper and lower planes, since the
  // field of view is measured horizontally.
  const float k = static_cast<float>(gfx().screen_height) / static_cast<float>(gfx().screen_width);
  // Meshes for the first buckets ignore the far plane in both the sphere and the box test.
  const bool far_culled = !(mesh.flags & f::flag_first_buckets);
  if (c.z + r < scene.near_z || (far_culled && c.z - r > scene.far_z) || -sn * c.z - cs * c.x > r ||
      sn * c.z - cs * c.x < -r || cs * c.y - k * sn * c.z > r || cs * c.y + k * sn * c.z < -r)
    return true;
  // The sphere alone decides here: posed vertices need not stay inside a fixed box, and the
  // scratch building calls set a sphere but no box.
  if (mesh.bone_count != 0 || (mesh.flags & f::flag_scratch)) return false;
  // Each flag holds only while every corner seen so far lies beyond that one plane. Corners
  // outside different planes do not cull the mesh, because the box between them may still cross
  // the view.
  bool near_all = true, far_all = true, p1 = true, p2 = true, p3 = true, p4 = true;
  for (const auto& corner : mesh.box) {
    const view_point p = to_view(corner, m, scene.view);
    near_all = near_all && p.z <= scene.near_z;
    far_all = far_all && p.z >= scene.far_z;
    p1 = p1 && -sn * p.z - cs * p.x >= 0.0f;
    p2 = p2 && sn * p.z - cs * p.x <= 0.0f;
    p3 = p3 && cs * p.y - k * sn * p.z >= 0.0f;
    p4 = p4 && cs * p.y + k * sn * p.z <= 0.0f;
  }
  return near_all || (far_culled && far_all) || p1 || p2 || p3 || p4;
}

// Gives 1 for a single constant colour and 0 for lighting per vertex. The level is bits 4 and 5 of
// the detail flags, so 0x20 is level 2, where only meshes with bones are lit per vertex. The first
// name test wins over the level, and a missing adapter counts as level 0.
uint8_t constant_lighting_for(const gfxMesh& mesh) {
  if (name_has(mesh, "student")) return 1;
  const d3d_adapter* a = adapters().current;
  const uint32_t level = a != nullptr ? (a->detail_flags >> 4) & 3u : 0u;
  switch (level) {
    case 0: return 1;
    case 1: return (name_has(mesh, "zelvy") || name_has(mesh, "zelvan")) ? 0 : 1;
    case 2: return mesh.bone_count == 0 ? 1 : 0;
    default: return 0;
  }
}

void* list_record(size_t size) { return gfx_list_alloc(static_cast<int>(size), 16); }

}  // namespace

// A mesh that is refused or culled leaves nothing in the list. The parameters are copied into the
// instance, and null stands for no flags, but the mesh is kept by pointer and must outlive the
// drawing.
void gfx_list_add_mesh(gfxMesh* mesh, const matrix4x4& m, const gfxRenderParams* params) {
  gfxScene* scene = gfx_current_scene();
  if (mesh == nullptr || scene == nullptr || (mesh->flags & f::flag_never_drawn)) return;
  const uint32_t pflags = params != nullptr ? params->flags : 0;
  float r = mesh->radius;
  // The largest axis keeps the sphere around the whole scaled mesh: radius 2 with scale 1, 3, 1
  // becomes 6.
  if (pflags & GFX_RP_SCALE) r *= std::fmax(params->scale[0], std::fmax(params->scale[1], params->scale[2]));
  float depth = 0.0f;
  if (pflags & GFX_RP_VIEW_MATRIX) {
    // No culling; the depth comes from the given local-to-view matrix.
    depth = to_view(mesh->sphere_centre, m, matrix4x4()).z;
  } else if (culled(*mesh, m, *scene, r, &depth)) {
    return;
  }

  // The empty parentheses matter: they zero the skinned mark, the skin pointer, the light count
  // and the lighting marks, which the drawing code reads before anything else sets them.
  auto* in = new (list_record(sizeof(gfxMeshInstance))) gfxMeshInstance();
  in->local_to_world = m;
  // Taken from m before the scale goes in, so the eye and the lights are later expressed in
  // unscaled mesh space.
  gfx_invert_gauss_jordan(&in->world_to_local, m);
  if (params != nullptr) in->params = *params;
  if (pflags & GFX_RP_VIEW_MATRIX) {
    in->local_to_view = m;
  } else {
    // Scales the three axis rows and leaves the translation row alone, so the mesh grows about its
    // own origin. It must precede the multiplication by the view, which uses the scaled matrix. A
    // given view matrix is used as it stands, and the scale then affects only the sort depth.
    if (pflags & GFX_RP_SCALE)
      for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c) in->local_to_world.m[4 * row + c] *= params->scale[row];
    gfxMatrixMultiply(&in->local_to_view, in->local_to_world, scene->view);
  }
  in->mesh = mesh;
  const float* cam = &scene->camera_to_world.m[12];
  const float* w = in->world_to_local.m;
  for (int i = 0; i < 3; ++i) in->eye[i] = cam[0] * w[i] + cam[1] * w[4 + i] + cam[2] * w[8 + i] + w[12 + i];
  // With no light lists there is nothing to gather, so the instance is marked ready and
  // gfx_light_instance leaves its zeroed light fields alone.
  if ((mesh->flags & f::light_list_mask) == 0) {
    in->lighting_prepared = 1;
  } else {
    in->constant_lighting = constant_lighting_for(*mesh);
  }

  const bool faded = (pflags & GFX_RP_TINT) && params->tint[3] < 1.0f;
  for (uint32_t i = 0; i < mesh->section_count; ++i) {
    gfxSection& section = mesh->sections[i];
    // A set bit hides its section. The mask has 32 bits, so the bound avoids an oversized shift
    // and sections from 32 on cannot be hidden.
    if ((pflags & GFX_RP_SECTION_MASK) && i < 32 && ((params->section_mask >> i) & 1u)) continue;
    if (section.vertex_count == 0) continue;
    auto* node = static_cast<gfxSectionNode*>(list_record(sizeof(gfxSectionNode)));
    node->instance = in;
    node->section = &section;
    // A tint with alpha below 1 adds bit 0x1, which moves even an opaque material's sections to
    // the translucent order below.
    node->flags = section.material->flags | (faded ? 0x801u : 0u);
    gfxSortInfo sort;
    sort.flags = (mesh->flags & f::flag_first_buckets) ? 0x8u : 0u;
    // The far side of the sphere: depth 10 and radius 2 give 12. Only a translucent section whose
    // material has bit 0x2 replaces it with the material's own key.
    sort.key = depth + r;
    if (node->flags & 0x1) {
      sort.flags |= 0x1;
      if (section.material->flags & 0x2) sort.key = section.material->sort_key;
    }
    // Plain opaque sections get 0x10. A tinted section of a first-bucket mesh keeps both its bits,
    // 0x8 and 0x1, and so carries 0x9.
    if (sort.flags == 0) sort.flags = 0x10;
    gfx_list_add_node(1, gfx_render_hooks().section_draw, node, sort);
  }
}

// Links the node into each list whose bit is set among mask bits 24 to 31: 0x05000000 means lists
// 0 and 2. New nodes go to the head, so the light added last is met first. The old head becomes
// the node's next, and the context itself stays at the tail as the end mark.
gfxLightNode* gfx_list_add_light_node(uint32_t type, void* record, uint32_t mask) {
  gfxLightContext* context = gfx_current_light_context();
  auto* node = static_cast<gfxLightNode*>(list_record(sizeof(gfxLightNode)));
  std::memset(node, 0, sizeof *node);
  node->type = type;
  node->record = record;
  node->mask = mask;
  for (int i = 0; i < 8; ++i) {
    if (!(mask & (1u << (24 + i)))) continue;
    node->next[i] = static_cast<gfxLightNode*>(context->lists[i]);
    context->lists[i] = node;
  }
  return node;
}

void gfx_list_add_dir_light(uint32_t mask, const gfxVec4& direction, const float color[4]) {
  auto* light = static_cast<gfxDirLight*>(list_record(sizeof(gfxDirLight)));
  light->direction[0] = direction.x, light->direction[1] = direction.y, light->direction[2] = direction.z;
  light->direction[3] = 0.0f;
  std::memcpy(light->color, color, sizeof light->color);
  gfxLightNode* node = gfx_list_add_light_node(2, light, mask);
  // The hook runs after the node is filled and linked; gfx_create_directional_light reads the
  // light through it and stores the device index in it.
  if (gfx_render_hooks().directional_light != nullptr) gfx_render_hooks().directional_light(node);
}

void gfx_list_add_point_light(uint32_t type, uint32_t mask, const gfxVec4& position, float near_dist, float far_dist,
                              const float color[4]) {
  auto* light = static_cast<gfxPointLight*>(list_record(sizeof(gfxPointLight)));
  light->position[0] = position.x, light->position[1] = position.y, light->position[2] = position.z;
  light->position[3] = 1.0f;
  std::memcpy(light->color, color, sizeof light->color);
  light->near_dist = near_dist;
  light->far_dist = far_dist;
  gfxLightNode* node = gfx_list_add_light_node(type, light, mask);
  // Types 0, 1 and 6 map to hooks 0, 1 and 2, and other types are listed without a hook call.
  // gfx_gather_instance_lights reads only types 0 and 1 as point lights, so a type 6 node gives an
  // instance no light.
  const int hook = type == 0 ? 0 : type == 1 ? 1 : type == 6 ? 2 : -1;
  if (hook >= 0 && gfx_render_hooks().point_light[hook] != nullptr) gfx_render_hooks().point_light[hook](node);
}

// Kinds other than 0, 1 and 2 are dropped without a node.
void gfx_list_add_light(const gfxLightDesc& light, const gfxVec4& position, const gfxVec4& direction) {
  if (light.kind == 2) gfx_list_add_dir_light(light.mask, direction, light.color);
  else if (light.kind == 0 || light.kind == 1)
    gfx_list_add_point_light(light.kind, light.mask, position, light.near_dist, light.far_dist, light.color);
}

gfxLightContext* gfx_create_light_context() {
  auto* context = static_cast<gfxLightContext*>(list_record(sizeof(gfxLightContext)));
  // An empty list points at its own context rather than null. The walk in
  // gfx_gather_instance_lights stops on that address, so a null head would break it.
  for (void*& head : context->lists) head = context;
  for (float& s : context->color_scale) s = 1.0f;
  // Lights added from here on go into this context until another is made current.
  gfx_set_current_light_context(context);
  return context;
}

void gfx_set_light_color_scale(float r, float g, float b, float a) {
  float* s = gfx_current_light_context()->color_scale;
  s[0] = r, s[1] = g, s[2] = b, s[3] = a;
}

// Returns the index for gfx_list_add_scratch_mesh, or -1 when the table is full, n is negative or
// the work heap gives no room. The count rises only once the storage is there, so a failure uses
// up no index.
int gfx_create_mesh(int n) {
  current_scratch = nullptr;
  if (scratch_count >= max_scratch || n < 0) return -1;
  const int index = scratch_count;
  scratch_record& rec = scratch[index];
  // n index pairs, then n position records, then n attribute records: 56 bytes a vertex.
  auto* storage = static_cast<uint8_t*>(gfx_heap_alloc(static_cast<uint32_t>(n), 0, false));
  if (storage == nullptr) return -1;
  ++scratch_count;
  // Records are reused after a reset, so all three parts are cleared before the pointers between
  // them are set again.
  rec.mesh = gfxMesh();
  rec.section = gfxSection();
  rec.material = gfxMaterial();
  rec.mesh.flags = 0x3002;
  rec.mesh.radius = 1.0f;
  rec.mesh.section_count = 1;
  rec.mesh.sections = &rec.section;
  rec.section.material = &rec.material;
  rec.capacity = static_cast<uint32_t>(n);
  rec.used_positions = 0;
  const auto count = static_cast<size_t>(n);
  // Three arrays in one block: for n = 100 the pairs start at byte 0, the positions at 400 and the
  // attributes at 2800, and the block ends at 5600.
  rec.mesh.index_pairs = reinterpret_cast<gfxIndexPair*>(storage);
  rec.mesh.positions = storage + count * sizeof(gfxIndexPair);
  rec.mesh.attributes = reinterpret_cast<gfxAttributeRecord*>(storage + count * (sizeof(gfxIndexPair) + sizeof(gfxPositionRecord)));
  current_scratch = &rec;
  // Called last because the hook receives a mesh whose arrays and section are already in place.
  if (gfx_render_hooks().scratch_create != nullptr) gfx_render_hooks().scratch_create(&rec.mesh, n, index);
  return index;
}

// Reserves room and returns pointers for the caller to fill. If any one kind would not fit, all
// three pointers stay null and no count changes: with capacity 100 and 60 vertices used, asking
// for 50 more fails. Repeated calls extend the same single section, so their vertices run on in
// one strip.
void gfx_mesh_add_section(int v, int p, int a, gfxIndexPair** pairs, gfxPositionRecord** positions,
                          gfxAttributeRecord** attributes) {
  *pairs = nullptr, *positions = nullptr, *attributes = nullptr;
  scratch_record* rec = current_scratch;
  if (rec == nullptr || v < 0 || p < 0 || a < 0) return;
  gfxMesh& m = rec->mesh;
  // Each kind of record has room for the mesh's vertex capacity.
  if (m.vertex_count + static_cast<uint32_t>(v) > rec->capacity || rec->used_positions + static_cast<uint32_t>(p) > rec->capacity ||
      m.attribute_count + static_cast<uint32_t>(a) > rec->capacity)
    return;
  *pairs = m.index_pairs + m.vertex_count;
  *positions = static_cast<gfxPositionRecord*>(m.positions) + rec->used_positions;
  *attributes = m.attributes + m.attribute_count;
  // Pairs count from the start of the mesh's arrays, not of this call: after 10 earlier positions
  // the new pairs begin at position 10. They all name the first new records until the caller
  // overwrites them.
  for (int i = 0; i < v; ++i)
    (*pairs)[i] = {static_cast<uint16_t>(rec->used_positions), static_cast<uint16_t>(m.attribute_count)};
  m.vertex_count += static_cast<uint32_t>(v);
  rec->used_positions += static_cast<uint32_t>(p);
  // gfx_close_scratch_vertices checks the pairs against this count, so it has to follow
  // used_positions.
  m.position_count = rec->used_positions;
  m.attribute_count += static_cast<uint32_t>(a);
  rec->section.vertex_count += static_cast<uint32_t>(v);
}

int gfx_close_mesh() {
  if (gfx_render_hooks().scratch_close == nullptr) return 0;
  return gfx_render_hooks().scratch_close();
}

void gfx_mesh_set_material(const gfxMaterial& material) {
  if (current_scratch == nullptr) return;
  gfxMaterial& m = current_scratch->material;
  m = material;
  if ((m.flags & 0x10) && m.texture[0] == nullptr) m.flags &= ~0x10u;
  else m.flags |= 0x10u;
  // Blend modes other than 0 and 1 need what is behind them drawn first; this bit makes
  // gfx_list_add_mesh sort the section as translucent.
  if (m.blend_mode != 0 && m.blend_mode != 1) m.flags |= 0x1u;
}

// The sphere is in mesh space and serves both culling and the sort depth, so it should enclose
// every vertex. Until this call the radius is 1.
void gfx_mesh_set_sphere(const gfxVec4& centre, float radius) {
  if (current_scratch == nullptr) return;
  gfxMesh& m = current_scratch->mesh;
  m.sphere_centre[0] = centre.x, m.sphere_centre[1] = centre.y, m.sphere_centre[2] = centre.z;
  m.radius = radius;
}

// Replaces the whole word, including the value set by gfx_create_mesh and the light-list bits;
// nothing is merged.
void gfx_mesh_set_flags(uint32_t flags) {
  if (current_scratch != nullptr) current_scratch->mesh.flags = flags;
}

// Only indices handed out since the last reset are accepted; others are ignored.
void gfx_list_add_scratch_mesh(int index, const matrix4x4& local_to_world, const gfxRenderParams* params) {
  if (index < 0 || index >= scratch_count) return;
  gfx_list_add_mesh(&scratch[index].mesh, local_to_world, params);
}

// Queued instances point straight at these records and their vertices, so this must come after
// they are drawn. Every index handed out before it becomes invalid.
void gfx_list_reset_scratch() {
  scratch_count = 0;
  current_scratch = nullptr;
  gfx_heap_restore(0);
  gfx_reset_scratch_vertices();
}

gfxMesh* gfx_current_scratch_mesh() { return current_scratch != nullptr ? &current_scratch->mesh : nullptr; }
int gfx_scratch_count() { return scratch_count; }

}  // namespace zv
