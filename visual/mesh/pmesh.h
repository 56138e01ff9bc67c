#pragma once
// pmesh: the mesh kind of visual rep, read from mesh text files (".txtmesh", text or binary):
// vertices with bone weights, wedges (a vertex with its normal, colour and texture coordinates),
// triangles with materials, progressive detail levels, up to four levels of detail by distance and a
// bounding sphere. The terrain reads its portal polygons with pmesh::read too.
//
// Rules of the room:
// - A mesh draws only through its levels of detail: render hands the record to the detail mesh the
//   camera distance picks (lod_info.h); its own triangles are not sent to the renderer. A detail mesh
//   has no levels of its own, so it draws nothing either.
// - Every index and count of a file is checked: a vertex, wedge, face, skin or vsplit index outside
//   what was read, a count beyond the one declared ("noverts", "nowedges", "nofaces"), more than four
//   skin pairs, a detail level above the vertex count, or a count above 32768 (indices are 16 bits)
//   is fatal and names the file. A mesh without wedges (a portal) keeps its face corners unchecked:
//   they name vertices, and their user checks them.
// - Materials are the renderer's scene materials (gfxAcquireSceneMaterial), one counted reference
//   each, given back when the mesh goes.
// - Shared through the mesh bank (always shared); main thread only.

#include <array>
#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/color32.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "visual/mesh/lod_info.h"
#include "visual/visual_rep.h"
#include "world/terrain/lod_mesh_chunks.h"

namespace zv {

class chunk_file;
class material_file;
struct mesh_text_geometry;

struct mesh_vertex {
  vector3d position;   // the pivot already taken off
  int32_t bone_count = 0;
  uint8_t bones[4] = {};
  float weights[4] = {};
};

struct mesh_wedge {
  vector3d position;
  uint8_t flag = 0;
  int8_t normal[3] = {};  // each component times 127, truncated
  color32 color{255, 255, 255, 255};
  int32_t bone_count = 0;
  uint8_t bones[4] = {};
  float weights[4] = {};
  float uv[2][2] = {};
};

struct mesh_bone {
  pooled_string name;
  po pivot;
};

class pmesh : public visual_rep {
public:
  enum : uint32_t { UNLIT = 0x1, FLAG_4 = 0x4 };
  static constexpr int max_count = 32768;
  static constexpr uint32_t no_parent = 0xFFFF;

  // An empty mesh (the terrain's and the beams', filled by their owner).
  explicit pmesh(uint32_t flags);
  // Reads NAME up to its first "." + ".txtmesh" (binary form first); the name is kept as given.
  pmesh(const pooled_string& file_name, uint32_t flags);
  // Reads a mesh written inline in another file from its current position; named by its base name.
  pmesh(chunk_file& file, uint32_t flags);
  ~pmesh() override;

  // Reads mesh keys from an open chunk file into mesh, through the mesh's own "chunkend".
  static void read(chunk_file& file, pmesh& mesh);
  // The terrain's portal reader: the vertex records and each face's corners.
  static void read_geometry(chunk_file& file, mesh_text_geometry& out);

  // visual_rep.
  int get_kind() const override { return MESH; }
  uint32_t get_flags() const override { return 1; }  // always shared through the bank
  float get_radius(float) const override { return radius; }
  bool has_animated_texture() const override { return has_uv_animation(); }
  bool animates() const override { return has_uv_animation(); }
  int get_frame_count() const override;
  float distance_query(const vector3d&) const override { return 0.0f; }
  bool fades_with_distance() const override { return !translucent_colors; }
  void free_build_data() override;
  int get_face_count() const override { return face_count(); }
  vector3d get_face_first_vertex(int face) const override;
  // 0 while the face records are kept (the faces are tested against portals), 1 once compacted.
  uint32_t get_face_list_word() const override { return faces.empty() && !face_infos.empty() ? 1u : 0u; }
  uint32_t get_render_passes() const override;
  void render(uint32_t pass_flags, draw_record& record) override;
  int get_base_face_count() const override { return base_face_count; }
  float get_xz_radius(const po& orientation) const override;
  vector3d get_center(float) const override { return centre; }
  void set_lit(bool lit) override;

  bool has_uv_animation() const;
  void compute_bounds();
  int get_detail_level_count() const { return detail_level_count; }
  int face_count() const { return static_cast<int>(faces.empty() ? face_infos.size() : faces.size()); }
  int16_t get_face_vert(int face, int corner) const;
  int16_t get_face_material(int face) const;
  uint16_t get_face_flags(int face) const;
  // The quad template of beams: four wedges at the origin, faces (0, 1, 2) and (0, 2, 3).
  void make_quad();
  // Sorts the faces by material, then detail level; builds the material starts, and the triangle
  // indices and face infos when every face is a base face.
  void finalize();

  lod_info lods;
  node_vector<mesh_vertex> vertices;        // build data
  node_vector<mesh_wedge> wedges;
  node_vector<uint32_t> wedge_details;      // low 16 bits the level, high 16 bits the parent wedge
  int32_t base_face_count = 0;
  node_vector<int32_t> level_wedge_counts;  // per detail level, the wedges present at it
  node_vector<mesh_face> faces;             // empty after compaction
  node_vector<std::array<int16_t, 3>> face_infos;  // material, 0, flags; after compaction
  node_vector<material_file*> materials;
  node_vector<int16_t> wedge_vertices;      // build data
  node_vector<int16_t> triangle_indices;    // three per face after compaction
  node_vector<int16_t> lod_starts;
  node_map<int16_t, int32_t> material_starts;
  node_vector<mesh_bone> bones;
  bool translucent_colors = false;
  bool progressive = false;
  vector3d centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
  vector3d pivot{0.0f, 0.0f, 0.0f};
  bool pivot_set = false;
  pooled_string name;
  uint32_t flags = 0;
  int32_t detail_level_count = 0;

private:
  friend class pmesh_reader;
};

// The renderer's work buffers of the mesh code, made by the application and freed at its end.
void pmesh_alloc_static_buffers();
void pmesh_free_static_buffers();
// The bone palette reserved for the mesh code (identity at start).
extern po pmesh_bone_palette[80];

}  // namespace zv
