/*
 * Turns the bytes of a mesh file into native mesh records, shares them by name through the mesh
 * bank, and takes them down again. The parser goes over the file twice: the first pass checks
 * every count and offset and adds up sizes, the second copies into one block laid out from those
 * sums. A load then fixes up each mesh whose name the bank does not hold yet and enters it. The
 * bank's entries point into the block, so a file with entered meshes goes on the loaded list and
 * is freed only after the bank is emptied.
 */
#include "hwl/graphics/mesh_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <strings.h>

#include "core/base/memory.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_bank.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/gfx_heap.h"
#include "hwl/graphics/gfx_matrix.h"
#include "hwl/graphics/mesh_vertices.h"
#include "hwl/graphics/pcmesh_format.h"
#include "hwl/graphics/render_hooks.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/textures.h"

namespace zv {

// The vertex arrays are copied from the file with one memcpy each, so the native structs must have
// exactly the file's record sizes.
static_assert(sizeof(gfxPositionRecord) == pcmesh_format::position_size);
static_assert(sizeof(gfxSkinnedPositionRecord) == pcmesh_format::skinned_position_size);
static_assert(sizeof(gfxAttributeRecord) == pcmesh_format::attribute_size);
static_assert(sizeof(gfxIndexPair) == pcmesh_format::pair_size);

namespace {

namespace f = pcmesh_format;

constexpr uint32_t max_bones = 256;          // the skinning's bone palette
constexpr uint32_t max_skin_records = 8192;  // the skinning's work buffer

// The files whose meshes were entered in the bank, until everything is released.
node_vector<gfxMeshFile*>& loaded_files() {
  // A function-local static is built on first use, so the list does not depend on the start-up
  // order of other globals. A file whose meshes were all in the bank already is never added.
  static node_vector<gfxMeshFile*> files;
  return files;
}

template <class T>
T get(const uint8_t* bytes, uint64_t at) {
  // Offsets come from the file and need not be aligned for T. The copy avoids a misaligned read,
  // and the caller must have checked the range.
  T v;
  std::memcpy(&v, bytes + at, sizeof v);
  return v;
}

// count records of `size` bytes from offset lie inside a file of file_size bytes.
bool fits(uint64_t offset, uint64_t count, uint64_t size, uint64_t file_size) {
  // Testing the offset first keeps the subtraction from wrapping, and dividing instead of
  // multiplying keeps a huge count from overflowing. With a file of 1000 bytes, offset 900 and
  // size 28, 100 / 28 gives 3, so 3 records pass and 4 fail. A count of 0 still needs an offset
  // inside the file or at its end.
  return offset <= file_size && count <= (file_size - offset) / size;
}

// Rounds up to a multiple of 16: 100 becomes 112, and 112 stays 112.
uint64_t align16(uint64_t n) { return (n + 15) & ~uint64_t{15}; }

// What the check of one record found, for the native copy.
struct record_plan {
  // The second pass relies on these numbers without checking them again. The position count is
  // read from the file for a mesh with bones and worked out from the index pairs otherwise; a mesh
  // without vertices keeps 0 for positions and attributes.
  uint64_t at;
  uint32_t vertices, positions, attributes, bones, sections;
  bool skinned;
};

bool same_name(const char* a, const char* b) { return std::strncmp(a, b, 32) == 0; }

bool name_is(const char (&name)[32], const char* text, bool any_case) {
  // The 33rd byte stays zero, so a name that fills all 32 characters is still terminated for the
  // string compares.
  char buf[33] = {};
  std::memcpy(buf, name, 32);
  return any_case ? strcasecmp(buf, text) == 0 : std::strcmp(buf, text) == 0;
}

// Counts the layer bits 0x10 to 0x80, one per layer from 0 to 3. Flags 0xB0 have layers 0, 1 and
// 3, which gives 3.
uint32_t layer_count(uint32_t flags) {
  uint32_t n = 0;
  for (int l = 0; l < 4; ++l) n += (flags >> (4 + l)) & 1u;
  return n;
}

// One layer goes: a layer naming layer 0's texture first (3, 2, then 1), otherwise the first
// present of 0, 2, 3, 1. False when no layer is left.
bool drop_one_layer(gfxMaterial& m) {
  auto has = [&](int l) { return (m.flags & (0x10u << l)) != 0; };
  int drop = -1;
  // Take layers 0, 1 and 2 present, flags 0x70. If only layer 1 repeats layer 0's name, layer 1
  // goes and 0x50 is left; if no name repeats, layer 0 itself goes and 0x60 is left.
  if (has(0)) {
    for (int l : {3, 2, 1})
      if (drop < 0 && has(l) && same_name(m.layer_name[l], m.layer_name[0])) drop = l;
  }
  for (int l : {0, 2, 3, 1})
    if (drop < 0 && has(l)) drop = l;
  if (drop < 0) return false;
  m.flags &= ~(0x10u << drop);
  return true;
}

// Works on the material in place, and sections can share one. A later run starts from the flags
// the earlier one left and loads the textures again, so each section holds its own texture
// references; gfx_release_mesh gives them back section by section in the same way.
void prepare_material(gfxMesh& mesh, gfxSection& section) {
  gfxMaterial& m = *section.material;
  if (m.blend_mode == 0 || m.blend_mode == 1) {
    m.flags &= ~0x1u;
  } else {
    m.flags |= 0x1u;
    m.flags &= ~0x100000u;
  }
  const d3d_adapter* a = adapters().current;
  // Without a current adapter the count is 0, which is reported and raised to 2 like any other
  // count below 2.
  uint32_t stages = a != nullptr ? a->caps.max_texture_stages : 0;
  if (stages < 2) {
    gfxPrintf("Hardware Reports MaxStages < 2: %lu!!!\n", static_cast<unsigned long>(stages));
    stages = 2;
  }
  // Layers are dropped before the textures are loaded, so no reference is taken for a layer that
  // will not be used.
  while (layer_count(m.flags) > stages) {
    if (!drop_one_layer(m)) {
      gfxPrintf("How the hell did we get here?!?\n");
      break;
    }
  }
  for (int l = 0; l < 4; ++l) {
    m.texture[l] = nullptr;
    if (!(m.flags & (0x10u << l))) continue;
    m.texture[l] = gfx_load_texture(gfxNameKey::make(m.layer_name[l]));
    // A layer whose texture did not load loses its bit, so a set layer bit means a texture is
    // there. The release code goes by these bits.
    if (m.texture[l] == nullptr) m.flags &= ~(0x10u << l);
  }
  // Tested after the loading loop, so the mesh is marked only if layer 3 survived both the stage
  // limit and its texture load.
  if (m.flags & 0x80u) mesh.flags |= f::flag_layer3;
  // Packs four material bits into the low bits 0 to 3. Material flags 0x2000B0 give 0x1, 0x2 and
  // 0x8, together 0xB; layer 0's bit 0x10 has no counterpart here.
  section.processing_flags = ((m.flags & 0x200000u) ? 0x1u : 0u) | ((m.flags & 0x20u) ? 0x2u : 0u) |
                             ((m.flags & 0x40u) ? 0x4u : 0u) | ((m.flags & 0x80u) ? 0x8u : 0u);
  section.depth_bias = 0;
}

// Gives back one reference of a layer texture. After a release of every texture (a level unload
// may release them before the meshes) the record is an emptied one kept for this reference.
void release_layer_texture(const gfxMaterial& m, int layer) {
  if (m.texture[layer] != nullptr) gfx_release_texture(m.texture[layer]);
}

// Names of 32 characters have no terminating zero; the key stops at 32.
gfxNameKey mesh_key(const gfxMesh& mesh) { return gfxNameKey::make(mesh.name); }

// A wrong version is kept apart from other damage because the callers report the version number
// for it.
enum class parse_status { ok, corrupted, bad_version };

// Nothing is allocated for the result until every record has passed, so a refusal leaves *out null
// with nothing to free. The version is written as soon as the header is known to be there,
// whatever the status turns out to be.
parse_status parse(const uint8_t* b, int32_t size, gfxMeshFile** out, uint32_t* version) {
  *out = nullptr;
  // A negative size counts as 0 and fails the next test before any byte is read.
  const uint64_t n = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (n < 4 || std::memcmp(b, f::magic, 4) != 0) return parse_status::corrupted;
  if (n < f::header_size) return parse_status::corrupted;
  *version = get<uint32_t>(b, f::version_at);
  if (*version != f::version) return parse_status::bad_version;
  const uint32_t count = get<uint32_t>(b, f::record_count_at);

  // Check every record, noting what the native copy needs.
  node_vector<record_plan> plans;
  // Offsets are gathered with repeats, one per section, and made distinct after the loop.
  node_vector<uint32_t> materials;  // the distinct material offsets
  uint64_t at = f::header_size;
  // Records may share arrays, but a copy many times the file's size is no mesh file.
  const uint64_t copy_limit = 4 * n + 65536;
  uint64_t total_sections = 0, total_bones = 0, position_bytes = 0, attribute_bytes = 0, pair_bytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!fits(at, 1, f::record_min_size, n)) return parse_status::corrupted;
    // The low two bits are ignored, so a size of 246 steps on by 244. The minimum is tested after
    // the rounding, and records therefore cannot overlap the fixed part of the one before.
    const uint32_t record_size = get<uint32_t>(b, at + f::record_size_at) & ~3u;
    if (record_size < f::record_min_size) return parse_status::corrupted;
    record_plan p{};
    p.at = at;
    p.vertices = get<uint32_t>(b, at + f::vertex_count_at);
    p.bones = get<uint32_t>(b, at + f::bone_count_at);
    p.sections = get<uint32_t>(b, at + f::section_count_at);
    p.skinned = p.bones != 0;
    if (p.bones > max_bones || !fits(get<uint32_t>(b, at + f::bones_at), p.bones, f::bone_size, n))
      return parse_status::corrupted;
    const uint32_t section_at = get<uint32_t>(b, at + f::sections_at);
    if (!fits(section_at, p.sections, f::section_size, n)) return parse_status::corrupted;
    // Totals run over all records, because several records may point at the same array and each
    // still gets its own copy. The limit is tested per record, before the sums are used for a
    // layout.
    total_sections += p.sections;
    total_bones += p.bones;
    if (total_sections * sizeof(gfxSection) + total_bones * sizeof(matrix4x4) > copy_limit)
      return parse_status::corrupted;
    uint64_t used = 0;
    for (uint32_t s = 0; s < p.sections; ++s) {
      const uint64_t o = section_at + uint64_t{s} * f::section_size;
      const uint32_t vertices = get<uint32_t>(b, o + f::section_vertex_count_at);
      // The sum is 64 bits wide, so large 32-bit section counts cannot wrap round to a small total
      // that would pass the test after the loop.
      used += vertices;
      // Sections of a mesh with bones keep the file's first vertex.
      if (p.skinned && uint64_t{get<uint32_t>(b, o + f::section_first_vertex_at)} + vertices > p.vertices)
        return parse_status::corrupted;
      const uint32_t material = get<uint32_t>(b, o + f::section_material_at);
      if (!fits(material, 1, f::material_size, n)) return parse_status::corrupted;
      materials.push_back(material);
    }
    if (used > p.vertices) return parse_status::corrupted;
    // A mesh without vertices may carry any values in its array offsets: they are neither checked
    // here nor read by the second pass.
    if (p.vertices != 0) {
      const uint32_t pairs_at = get<uint32_t>(b, at + f::pairs_at);
      const uint32_t attributes_at = get<uint32_t>(b, at + f::attributes_at);
      const uint32_t positions_at = get<uint32_t>(b, at + f::positions_at);
      p.attributes = get<uint32_t>(b, at + f::attribute_count_at);
      if (!fits(pairs_at, p.vertices, f::pair_size, n) || !fits(attributes_at, p.attributes, f::attribute_size, n))
        return parse_status::corrupted;
      attribute_bytes += uint64_t{p.attributes} * f::attribute_size;
      pair_bytes += uint64_t{p.vertices} * f::pair_size;
      if (attribute_bytes + pair_bytes + position_bytes > copy_limit) return parse_status::corrupted;
      // The highest position index used by the pairs serves both kinds of mesh: with bones it must
      // lie below the file's count, without bones it sets the count.
      uint32_t highest = 0;
      for (uint32_t v = 0; v < p.vertices; ++v) {
        const uint64_t o = pairs_at + uint64_t{v} * f::pair_size;
        const uint16_t position = get<uint16_t>(b, o), attribute = get<uint16_t>(b, o + 2);
        if (attribute >= p.attributes) return parse_status::corrupted;
        highest = std::max<uint32_t>(highest, position);
      }
      if (p.skinned) {
        p.positions = get<uint32_t>(b, at + f::skin_count_at);
        position_bytes += uint64_t{p.positions} * f::skinned_position_size;
        if (p.positions > max_skin_records || highest >= p.positions ||
            !fits(positions_at, p.positions, f::skinned_position_size, n) || position_bytes > copy_limit)
          return parse_status::corrupted;
        for (uint32_t j = 0; j < p.positions; ++j) {
          const uint64_t o = positions_at + uint64_t{j} * f::skinned_position_size;
          for (int k = 0; k < 4; ++k) {
            const float w = get<float>(b, o + 32 + 4 * k);
            // A slot with weight 0 may hold any bone index; every other slot must name a bone of
            // this mesh.
            if (w != 0.0f && get<uint16_t>(b, o + 24 + 2 * k) >= p.bones) return parse_status::corrupted;
          }
        }
      } else {
        // Pairs naming positions 0, 5 and 2 give a highest index of 5, so 6 positions are copied.
        // Indexes are 16 bits wide, so the count is at most 65536.
        p.positions = highest + 1;
        position_bytes += uint64_t{p.positions} * f::position_size;
        if (!fits(positions_at, p.positions, f::position_size, n) || position_bytes > copy_limit)
          return parse_status::corrupted;
      }
    }
    plans.push_back(p);
    at += record_size;
  }
  // Sorted and without repeats, the offsets double as an index: the material at materials[i]
  // becomes native record i, and the second pass finds it by binary search.
  std::sort(materials.begin(), materials.end());
  materials.erase(std::unique(materials.begin(), materials.end()), materials.end());

  // The native records, all in one block.
  const uint64_t meshes_at = 0;
  // Each part starts at the next multiple of 16 after the one before. The order and sizes must
  // match the pointers set up below and the cursors that the copy loop moves through the block.
  const uint64_t sections_at = align16(meshes_at + sizeof(gfxMesh) * uint64_t{count});
  const uint64_t materials_at = align16(sections_at + sizeof(gfxSection) * total_sections);
  const uint64_t bones_at = align16(materials_at + sizeof(gfxMaterial) * materials.size());
  const uint64_t positions_at = align16(bones_at + sizeof(matrix4x4) * total_bones);
  const uint64_t attributes_at = align16(positions_at + position_bytes);
  const uint64_t pairs_at = align16(attributes_at + attribute_bytes);
  const uint64_t total = align16(pairs_at + pair_bytes);
  // Everything copied comes from the file, so the block is at most a few times its size.
  auto* block = static_cast<uint8_t*>(gfx_mem_alloc(static_cast<int32_t>(std::max<uint64_t>(total, 16)), 16));
  // The record is constructed in memory from gfx_mem_alloc, so it has to go through
  // gfx_free_mesh_file and not through delete.
  auto* file = new (gfx_mem_alloc(sizeof(gfxMeshFile), 8)) gfxMeshFile();
  file->records = block;
  file->mesh_count = count;
  file->meshes = reinterpret_cast<gfxMesh*>(block + meshes_at);
  auto* sections = reinterpret_cast<gfxSection*>(block + sections_at);
  auto* mats = reinterpret_cast<gfxMaterial*>(block + materials_at);
  auto* bones = reinterpret_cast<matrix4x4*>(block + bones_at);
  uint8_t* positions = block + positions_at;
  auto* attributes = reinterpret_cast<gfxAttributeRecord*>(block + attributes_at);
  auto* pairs = reinterpret_cast<gfxIndexPair*>(block + pairs_at);

  for (size_t i = 0; i < materials.size(); ++i) {
    gfxMaterial& m = *new (&mats[i]) gfxMaterial();
    const uint64_t o = materials[i];
    m.flags = get<uint32_t>(b, o + f::material_flags_at);
    const int names[4] = {f::layer0_name_at, f::layer1_name_at, f::layer2_name_at, f::layer3_name_at};
    for (int l = 0; l < 4; ++l) std::memcpy(m.layer_name[l], b + o + names[l], f::layer_name_size);
    m.blend_mode = get<uint32_t>(b, o + f::blend_mode_at);
    m.layer3_blend_mode = get<uint32_t>(b, o + f::layer3_blend_mode_at);
    m.layer3_factor_alpha = get<uint32_t>(b, o + f::layer3_factor_alpha_at);
    m.layer2_uv_scale[0] = get<float>(b, o + f::layer2_uv_scale_at);
    m.layer2_uv_scale[1] = get<float>(b, o + f::layer2_uv_scale_at + 4);
    m.factor_color = get<uint32_t>(b, o + f::factor_color_at);
    m.material_id = get<uint32_t>(b, o + f::material_id_at);
    m.sort_key = get<float>(b, o + f::sort_key_at);
    m.scroll_speed[0] = get<float>(b, o + f::scroll_speed_at);
    m.scroll_speed[1] = get<float>(b, o + f::scroll_speed_at + 4);
  }

  for (uint32_t i = 0; i < count; ++i) {
    // From here the section, bone, position, attribute and pair pointers are cursors shared by all
    // meshes. Each moves on by exactly what the first pass counted for this record, which keeps
    // the copies inside their parts.
    const record_plan& p = plans[i];
    const uint64_t r = p.at;
    gfxMesh& mesh = *new (&file->meshes[i]) gfxMesh();
    // The fixed-up and owner bits belong to the load, not to the file.
    mesh.flags = get<uint32_t>(b, r + f::flags_at) & ~(f::flag_fixed_up | f::flag_owns_image);
    std::memcpy(mesh.name, b + r + f::name_at, f::name_size);
    for (int k = 0; k < 3; ++k) mesh.sphere_centre[k] = get<float>(b, r + f::centre_at + 4 * k);
    mesh.radius = get<float>(b, r + f::radius_at);
    std::memcpy(mesh.box, b + r + f::box_at, sizeof mesh.box);
    mesh.bone_count = p.bones;
    if (p.bones != 0) {
      mesh.bones = bones;
      std::memcpy(static_cast<void*>(bones), b + get<uint32_t>(b, r + f::bones_at), uint64_t{p.bones} * f::bone_size);
      bones += p.bones;
    }
    mesh.section_count = p.sections;
    if (p.sections != 0) mesh.sections = sections;
    const uint32_t section_at = get<uint32_t>(b, r + f::sections_at);
    for (uint32_t s = 0; s < p.sections; ++s) {
      gfxSection& sec = *new (sections++) gfxSection();
      const uint64_t o = section_at + uint64_t{s} * f::section_size;
      sec.vertex_count = get<uint32_t>(b, o + f::section_vertex_count_at);
      // A mesh without bones does not take over the file's first vertex; the field keeps its
      // initial value.
      if (p.skinned) sec.first_vertex = get<uint32_t>(b, o + f::section_first_vertex_at);
      const uint32_t material = get<uint32_t>(b, o + f::section_material_at);
      // The search always hits, since the first pass entered this same offset. With distinct
      // offsets 400, 900 and 1400, a section naming 900 gets mats[1].
      sec.material = &mats[std::lower_bound(materials.begin(), materials.end(), material) - materials.begin()];
    }
    mesh.vertex_count = p.vertices;
    // The array pointers and counts keep their initial values for a mesh without vertices.
    if (p.vertices == 0) continue;
    const uint64_t position_bytes_here = uint64_t{p.positions} * (p.skinned ? f::skinned_position_size : f::position_size);
    mesh.position_count = p.positions;
    mesh.positions = positions;
    std::memcpy(positions, b + get<uint32_t>(b, r + f::positions_at), position_bytes_here);
    positions += position_bytes_here;
    mesh.attribute_count = p.attributes;
    mesh.attributes = attributes;
    std::memcpy(static_cast<void*>(attributes), b + get<uint32_t>(b, r + f::attributes_at),
                uint64_t{p.attributes} * f::attribute_size);
    attributes += p.attributes;
    mesh.index_pairs = pairs;
    std::memcpy(static_cast<void*>(pairs), b + get<uint32_t>(b, r + f::pairs_at), uint64_t{p.vertices} * f::pair_size);
    pairs += p.vertices;
  }
  *out = file;
  return parse_status::ok;
}

}  // namespace

gfxMeshFile* gfx_parse_mesh_file(const uint8_t* bytes, int32_t size, uint32_t* version) {
  gfxMeshFile* file = nullptr;
  uint32_t v = 0;
  // The version reaches the caller only when it is the reason for the refusal, so *version is left
  // untouched on success and on other damage.
  if (parse(bytes, size, &file, &v) == parse_status::bad_version && version != nullptr) *version = v;
  return file;
}

// The meshes, sections, materials and arrays all lie in the records block, so every pointer to
// them dies here. No bank entry may still point at a mesh of this file.
void gfx_free_mesh_file(gfxMeshFile* file) {
  if (file == nullptr) return;
  gfx_mem_free(file->records);
  file->~gfxMeshFile();
  gfx_mem_free(file);
}

int gfx_mesh_fixup(gfxMeshFile* file, gfxMesh* mesh) {
  // The bit is tested here but set by the caller afterwards. Without this guard a second run would
  // invert the bones back and take further texture references.
  if (mesh->flags & f::flag_fixed_up) return 0;
  if (mesh->vertex_count != 0 && name_is(mesh->name, "gcs_wallbreakqwul014", true))
    for (uint32_t i = 0; i < mesh->attribute_count; ++i) mesh->attributes[i].color |= 0x00FFFFFFu;
  if (mesh->bone_count != 0) {
    for (uint32_t i = 0; i < mesh->bone_count; ++i) gfxMatrixInverse(&mesh->bones[i], mesh->bones[i]);
  } else {
    mesh->flags &= ~f::light_list_mask;  // only meshes with bones are lit
  }
  for (uint32_t s = 0; s < mesh->section_count; ++s) prepare_material(*mesh, mesh->sections[s]);
  // Only A to Z are changed, over all 32 characters. The exact comparison on the next line needs
  // the name already in lower case, while the one at the top ignores case.
  for (char& c : mesh->name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (name_is(mesh->name, "m2a_pass_aceil000", false)) mesh->flags |= f::flag_never_drawn;
  // The hook comes last, so it sees the finished flags, textures and name. Without a hook the
  // answer is 0.
  if (gfx_render_hooks().mesh_load != nullptr) return gfx_render_hooks().mesh_load(&file->image, mesh);
  return 0;
}

// Hands out one reference per successful call. The bank is asked by the given name first, but
// after a read the answer is the file's first mesh, whatever name that mesh carries.
gfxMesh* gfx_load_mesh(const char* name) {
  gfx_bank* bank = gfx_mesh_bank();
  if (bank == nullptr || name == nullptr) return nullptr;
  if (gfx_bank::entry* e = bank->lookup(gfxNameKey::make(name))) {
    ++e->count;
    return static_cast<gfxMesh*>(e->record);
  }
  const char* prefix = gfx_mesh_prefix();
  char path[600];
  std::snprintf(path, sizeof path, "%s%s.pcmesh", prefix, name);
  gfxFileBuf image;
  if (!gfx_read_file(path, &image, 0)) {
    gfxPrintf("GFX ERROR: gfxLoadMesh() Unable to open %s%s !\n", prefix, name);
    return nullptr;
  }
  gfxMeshFile* file = nullptr;
  uint32_t version = 0;
  // parse only copies out of the image, so on a refusal releasing the image is all the cleanup
  // there is.
  const parse_status status = parse(static_cast<const uint8_t*>(image.data), image.size, &file, &version);
  if (status != parse_status::ok) {
    if (status == parse_status::bad_version)
      gfxPrintf("GFX ERROR: Unsupported mesh version: %s%s (mesh is 0x%x, we only support 0x%x) !\n", prefix, name,
                version, f::version);
    else
      gfxPrintf("GFX ERROR:  Corrupted mesh file: %s%s !\n", prefix, name);
    gfx_release_file(&image);
    return nullptr;
  }
  // The file record now holds the image, and the later paths release it through file->image.
  file->image = image;
  if (file->mesh_count == 0) {
    gfx_release_file(&file->image);
    gfx_free_mesh_file(file);
    return nullptr;
  }
  file->meshes[0].flags |= f::flag_owns_image;
  gfxMesh* result = &file->meshes[0];
  gfx_bank::entry* first = nullptr;
  bool any_new = false;
  // If A, B and C are all new, A's entry gains two counts beyond what it was inserted with. If A
  // was in the bank already, its entry gains one for the caller and one for each of B and C that
  // is new.
  for (uint32_t i = 0; i < file->mesh_count; ++i) {
    gfxMesh& mesh = file->meshes[i];
    if (gfx_bank::entry* found = bank->lookup(mesh_key(mesh))) {
      if (i == 0) {
        // The bank's mesh is returned, not this file's copy of it, so that users of one name share
        // one record.
        result = static_cast<gfxMesh*>(found->record);
        first = found;
        ++found->count;  // the caller's reference
      }
      continue;
    }
    mesh.owner_file = file;
    gfx_mesh_fixup(file, &mesh);
    // Set only after the fixup, which would otherwise return at once.
    mesh.flags |= f::flag_fixed_up;
    gfx_bank::entry* e = bank->insert(mesh_key(mesh), &mesh);
    if (i == 0) first = e;
    else ++first->count;
    any_new = true;
  }
  // No entry points into this file's block, and the result belongs to another file, so image and
  // records can go now.
  if (!any_new) {
    gfx_release_file(&file->image);
    gfx_free_mesh_file(file);
    return result;
  }
  loaded_files().push_back(file);
  return result;
}

// Answers only from the bank and reads no file. A hit takes a reference that the caller has to
// give back with gfx_release_mesh.
gfxMesh* gfx_get_mesh(const char* name) {
  gfx_bank* bank = gfx_mesh_bank();
  if (bank == nullptr || name == nullptr) return nullptr;
  gfx_bank::entry* e = bank->lookup(gfxNameKey::make(name));
  if (e == nullptr) return nullptr;
  ++e->count;
  return static_cast<gfxMesh*>(e->record);
}

bool gfx_add_ref_mesh(gfxMesh* mesh) {
  gfx_bank* bank = gfx_mesh_bank();
  if (bank == nullptr || mesh == nullptr) return false;
  gfx_bank::entry* e = bank->lookup(mesh_key(*mesh));
  // The record is compared as well as the name, because a file can hold an unused copy of a mesh
  // that the bank got from elsewhere. Such a copy must not change the other mesh's count.
  if (e == nullptr || e->record != mesh) return false;
  ++e->count;
  return true;
}

void gfx_release_mesh(gfxMesh* mesh) {
  gfx_bank* bank = gfx_mesh_bank();
  if (bank == nullptr || mesh == nullptr) return;
  const gfxNameKey key = mesh_key(*mesh);
  const gfx_bank::entry* e = bank->lookup(key);
  if (e == nullptr || e->record != mesh) return;
  // Textures and the hook are for the last reference only; while the count stays above 0 nothing
  // else happens.
  if (bank->remove(key) > 0) return;
  // Goes by section and not by distinct material, mirroring the load: a material used by two
  // sections took two references per texture and gives back two. The mesh record itself stays in
  // its file's block.
  for (uint32_t s = 0; s < mesh->section_count; ++s) {
    const gfxMaterial& m = *mesh->sections[s].material;
    for (int l = 0; l < 4; ++l)
      if (m.flags & (0x10u << l)) release_layer_texture(m, l);
  }
  if (gfx_render_hooks().mesh_release != nullptr) gfx_render_hooks().mesh_release(mesh);
}

void gfx_release_mesh_files() {
  if (gfx_bank* bank = gfx_mesh_bank()) {
    for (gfx_bank::entry* e = bank->first(); e != nullptr; e = bank->first()) {
      // With the count forced to 1, the single release below is the last one, whatever references
      // callers or sibling meshes still held.
      e->count = 1;
      // The key is copied because the entry may be gone after the release.
      const gfxNameKey key = e->key;
      gfx_release_mesh(static_cast<gfxMesh*>(e->record));
      // gfx_release_mesh looks the entry up by the mesh's own name and leaves it alone if that
      // leads to another record. Removing it here makes sure first() does not return it again, so
      // the loop ends.
      if (bank->lookup(key) != nullptr) bank->remove(key);
    }
  }
  // This must follow the bank loop, which still reads sections and materials from these files'
  // blocks.
  for (gfxMeshFile* file : loaded_files()) {
    gfx_release_file(&file->image);
    gfx_free_mesh_file(file);
  }
  loaded_files().clear();
}

void gfx_release_all_meshes() {
  // Meshes go first, so their release hooks have run before the vertex storage is reset.
  gfx_release_mesh_files();
  gfx_reset_vertex_storage();
  // The level's end: the frame stores go back to their starting sizes.
  gfx_heap_reset();
  gfx_list_new_level();
}

int gfx_mesh_file_count() { return static_cast<int>(loaded_files().size()); }

}  // namespace zv
