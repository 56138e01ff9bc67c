/*
 * Builds meshes from text chunks and answers queries about them. pmesh_reader::run drives the
 * loading: header keys fill the vertices, body keys add wedges, faces, materials and vertex splits
 * that refer back to them, then the indices are checked and finalize sorts the faces. A mesh whose
 * faces are all at level 0 is compacted into triangle_indices and face_infos and its face list is
 * emptied, so the face accessors look in whichever form is filled. Scene materials stay referenced
 * until the destructor, while vertices and wedge_vertices are build data that free_build_data can
 * drop.
 */
#include "visual/mesh/pmesh.h"

#include <algorithm>
#include <cmath>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/config/startup_options.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "hwl/graphics/material_file.h"
#include "visual/mesh_text_reader.h"

namespace zv {

po pmesh_bone_palette[80];

namespace {

constexpr float float_max = 3.4028235e38f;

// The work buffers' sizes: 300 wedges, 300 wedge details, 100 faces of triangle indices, 100 face
// infos and 301 level wedge counts among them.
constexpr int work_buffer_sizes[8] = {5120, 1200, 18000, 600, 1200, 600, 600, 1204};
void* work_buffers[8] = {};

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool no_warnings() {
  return startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::NO_WARNINGS];
}

}  // namespace

// Filled slots are skipped, so a second call keeps the buffers already there; after
// pmesh_free_static_buffers nulls the slots, a call allocates them afresh.
void pmesh_alloc_static_buffers() {
  for (int i = 0; i < 8; ++i)
    if (work_buffers[i] == nullptr) work_buffers[i] = mem_alloc(work_buffer_sizes[i]);
}

void pmesh_free_static_buffers() {
  for (void*& b : work_buffers) {
    mem_free(b);
    b = nullptr;
  }
}

// ---- reading ----

class pmesh_reader {
public:
  pmesh_reader(chunk_file& file, pmesh& mesh) : file_(file), m_(mesh) {}

  void run() {
    const context_guard context(file_.get_name());
    reset();
    chunk_id id;
    // The key that header_key refuses is kept in id and is the first one offered to body_key. The
    // two groups therefore cannot mix: a header key that comes after the first body key ends the
    // body loop and is fatal.
    file_.read_id(id);
    while (header_key(id)) file_.read_id(id);
    // The bank must be filled before the body is read, because a lod tag looks its mesh up there
    // by name. setup_bank opens a file of its own, so the position in file_ does not move.
    m_.lods.clear();
    m_.lods.setup_bank(file_);
    while (body_key(id)) file_.read_id(id);
    if (id != chunk_end_id) fatal_error(pooled_string("Unknown chunk type: ") + id.c_str() + " in file " + file_.get_name());
    m_.lods.sort();
    if (m_.wedges.empty() && !no_warnings()) {
      const char* text = context_stack::instance != nullptr ? context_stack::instance->get_text() : "";
      warning(pooled_string(text) + " invalid mesh (no wedges)");
    }
    // Checked after the whole body, since a face or a parent may name a wedge that is read later.
    check_indices();
    const int wedges = static_cast<int>(m_.wedges.size());
    // The levels from the last wedge's own upwards have the full wedge count: with 10 wedges, the
    // last at level 2, and a detail_level_count of 4, entries 2, 3 and 4 become 10.
    grow_levels(m_.detail_level_count);
    for (int level = current_level_; level <= m_.detail_level_count; ++level)
      m_.level_wedge_counts[static_cast<size_t>(level)] = wedges;
    // Counted after the vsplit blocks have given faces their levels and before finalize, which
    // compares this count with the number of faces to decide whether to compact.
    m_.base_face_count = 0;
    for (const mesh_face& f : m_.faces) m_.base_face_count += f.detail == 0 ? 1 : 0;
    m_.finalize();
    if (!m_.materials.empty())
      for (mesh_wedge& w : m_.wedges) w.flag = 0;
    m_.compute_bounds();
    if (m_.base_face_count == m_.face_count()) node_vector<int16_t>().swap(m_.lod_starts);
  }

private:
  [[noreturn]] void fail(const char* what, int a, int b) const {
    fatal_errorf("%s: %s (%d, %d)", file_.get_name().c_str(), what, a, b);
  }
  int32_t read_count(const char* what) {
    int32_t n = 0;
    file_.read_int(n);
    if (n < 0 || n > pmesh::max_count) fail(what, n, pmesh::max_count);
    return n;
  }
  void grow_levels(int level) {
    if (static_cast<int>(m_.level_wedge_counts.size()) <= level) m_.level_wedge_counts.resize(static_cast<size_t>(level) + 1, 0);
  }
  // A level equal to the vertex count is accepted: with n vertices there are n + 1 levels, 0 to n.
  void check_level(int level) const {
    if (level < 0 || level > static_cast<int>(m_.vertices.size())) fail("detail level beyond the vertex count", level, static_cast<int>(m_.vertices.size()));
  }

  void reset() {
    m_.pivot = vector3d(0.0f, 0.0f, 0.0f);
    m_.pivot_set = false;
    m_.detail_level_count = 0;
    m_.vertices.clear();
    m_.wedges.clear();
    m_.wedge_details.clear();
    m_.wedge_vertices.clear();
    m_.lod_starts.clear();
    m_.level_wedge_counts.clear();
    m_.faces.clear();
    m_.face_infos.clear();
    m_.triangle_indices.clear();
    m_.material_starts.clear();
    m_.bones.clear();
    m_.translucent_colors = false;
    m_.progressive = false;
    pooled_string dir = file_.get_dir();
    if (file_manager::instance != nullptr) dir = file_manager::instance->strip_root(dir);
    texture_folder_ = dir + "tga\\";
  }

  // True means that the key and its values have been consumed. False leaves the file just past the
  // key, so the caller can still try it elsewhere; body_key keeps the same contract.
  bool header_key(const chunk_id& id) {
    if (id == "version") {
      int32_t ignored = 0;
      file_.read_int(ignored);
    } else if (id == "pivot") {
      file_.read_float(m_.pivot.x);
      file_.read_float(m_.pivot.y);
      file_.read_float(m_.pivot.z);
      m_.pivot_set = true;
    } else if (id == "noverts") {
      const int32_t n = read_count("vertex count out of range");
      m_.vertices.assign(static_cast<size_t>(n), mesh_vertex());
      m_.level_wedge_counts.assign(static_cast<size_t>(n) + 1, 0);
      declared_vertices_ = n;
    } else if (id == "vert") {
      vector3d p;
      file_.read_float(p.x);
      file_.read_float(p.y);
      file_.read_float(p.z);
      const int index = vertex_counter_++;
      if ((declared_vertices_ >= 0 && index >= declared_vertices_) || index >= pmesh::max_count)
        fail("vert beyond the vertex count", index, declared_vertices_);
      if (index >= static_cast<int>(m_.vertices.size())) m_.vertices.resize(static_cast<size_t>(index) + 1);
      mesh_vertex& v = m_.vertices[static_cast<size_t>(index)];
      v = mesh_vertex();
      // The pivot applies to the verts that follow it in the file; ones read earlier keep their
      // coordinates.
      v.position = m_.pivot_set ? p - m_.pivot : p;
    } else if (id == "skin") {
      int32_t n = 0;
      file_.read_int(n);
      const int index = skin_counter_++;
      if (index >= static_cast<int>(m_.vertices.size())) fail("skin of no vertex", index, static_cast<int>(m_.vertices.size()));
      if (n < 0 || n > 4) fail("skin pair count outside 0 to 4", n, 4);
      mesh_vertex& v = m_.vertices[static_cast<size_t>(index)];
      v.bone_count = n;
      for (int i = 0; i < n; ++i) {
        int32_t bone = 0;
        file_.read_int(bone);
        file_.read_float(v.weights[i]);
        v.bones[i] = static_cast<uint8_t>(bone);
      }
    } else if (id == "nobones") {
      int32_t n = 0;
      file_.read_int(n);
      for (int32_t i = 0; i < n; ++i) read_bone();
    } else if (id == "nowedges") {
      const int32_t n = read_count("wedge count out of range");
      m_.wedges.clear();
      m_.wedge_details.clear();
      m_.wedge_vertices.clear();
      m_.lod_starts.clear();
      m_.wedges.reserve(static_cast<size_t>(n));
      declared_wedges_ = n;
    } else if (id == "meshname" || id == "nodename") {
      pooled_string ignored;
      file_.read_string(ignored);
    } else if (id == "nowarn" || id == "mesh" || id == "wedgeref") {
    } else {
      return false;
    }
    return true;
  }

  void read_bone() {
    chunk_id label, key;
    file_.read_id(label);
    mesh_bone bone;
    for (file_.read_id(key); key != chunk_end_id; file_.read_id(key)) {
      if (key == "bonename") {
        file_.read_string(bone.name);
      } else if (key == "pivot") {
        // Columns 0, 1 and 2 of the matrix, each from the x axis down to the position.
        for (int column = 0; column < 3; ++column)
          for (int row = 0; row < 4; ++row) file_.read_float(bone.pivot.m[4 * row + column]);
        // The file gives 12 of the 16 numbers, the first four going to m[0], m[4], m[8] and m[12];
        // the last column is filled in as 0, 0, 0, 1.
        bone.pivot.m[3] = bone.pivot.m[7] = bone.pivot.m[11] = 0.0f;
        bone.pivot.m[15] = 1.0f;
      }
    }
    m_.bones.push_back(bone);
  }

  bool body_key(const chunk_id& id) {
    if (id == "wedge") {
      read_wedge();
    } else if (id == "face" || id == "face_fl" || id == "face_p") {
      mesh_face f;
      read_face(file_, f, id);
      if (declared_faces_ >= 0 && static_cast<int64_t>(m_.faces.size()) >= declared_faces_)
        fail("face beyond the face count", static_cast<int>(m_.faces.size()), declared_faces_);
      m_.faces.push_back(f);
    } else if (id == "nofaces") {
      int32_t n = 0;
      file_.read_int(n);
      if (n < 0) fail("face count out of range", n, 0);
      m_.faces.clear();
      m_.faces.reserve(static_cast<size_t>(std::min(n, pmesh::max_count)));
      declared_faces_ = n;
    } else if (id == "meshflag") {
      uint32_t ignored = 0;
      file_.read_uint(ignored);
    } else if (id == "material") {
      // The bit 0x8 is the one set_lit switches later. flags must hold its UNLIT bit before
      // reading starts, as the constructors see to.
      const uint32_t lighting = (m_.flags & pmesh::UNLIT) ? 0u : 0x8u;
      m_.materials.push_back(gfxAcquireSceneMaterial(file_, texture_folder_.c_str(), lighting));
    } else if (id == "vsplit") {
      read_vsplit_block();
    } else if (id == "lod") {
      m_.lods.read_tag(file_);
    } else {
      return false;
    }
    return true;
  }

  void read_wedge() {
    int16_t vertex = 0;
    // The vertex index comes right after the keyword; the keys after it may come in any order, so
    // they go into locals and are checked once the chunk has ended.
    file_.read_short(vertex);
    if (vertex < 0 || vertex >= static_cast<int>(m_.vertices.size()))
      fail("wedge of no vertex", vertex, static_cast<int>(m_.vertices.size()));
    mesh_wedge w;
    int32_t level = 0;
    int16_t parent = -1;
    int32_t lod_start = 0;
    int32_t first_bone = 0;
    int coords = 0;
    chunk_id key;
    for (file_.read_id(key); key != chunk_end_id; file_.read_id(key)) {
      if (key == "txtcoord") {
        if (coords >= 2) fatal_errorf("Maximum of allowed texture coords on a pmesh is %d", 2);
        read_txtcoord(file_, w.uv[coords++]);
      } else if (key == "normal") {
        for (int8_t& n : w.normal) {
          float v = 0.0f;
          file_.read_float(v);
          // 0.5 gives 63.5, stored as 63; the clamp holds 1.5 at 127, where a plain cast of 190
          // would wrap to a negative byte.
          n = static_cast<int8_t>(clamp_int(ftol_truncate(v * 127.0f), -128, 127));
        }
      } else if (key == "color") {
        uint8_t c[4];
        for (uint8_t& byte : c) {
          float v = 0.0f;
          file_.read_float(v);
          byte = static_cast<uint8_t>(clamp_int(ftol_truncate(v * 255.0f), 0, 255));
        }
        w.color = color32(c[0], c[1], c[2], c[3]);
      } else if (key == "detail") {
        file_.read_int(level);
        file_.read_short(parent);
        // One detail key raises the level count to the vertex count for the whole mesh; a vsplit
        // block read later replaces it with its own number.
        m_.detail_level_count = static_cast<int32_t>(m_.vertices.size());
      } else if (key == "lodstart") {
        file_.read_int(lod_start);
        lod_start = clamp_int(lod_start, -32768, 32767);
      } else if (key == "bone") {
        file_.read_int(first_bone);
      }
    }
    const int index = static_cast<int>(m_.wedges.size());
    if ((declared_wedges_ >= 0 && index >= declared_wedges_) || index >= pmesh::max_count)
      fail("wedge beyond the wedge count", index, declared_wedges_);
    check_level(level);
    if (level > 0) m_.progressive = true;
    const mesh_vertex& v = m_.vertices[static_cast<size_t>(vertex)];
    // Position and weights are copied from the vertex, so the wedges stand on their own after
    // free_build_data drops the vertices.
    w.position = v.position;
    // The bone key counts for a vertex without weights; a skinned vertex overwrites all four bones
    // below.
    w.bones[0] = static_cast<uint8_t>(first_bone);
    if (v.bone_count > 0) {
      w.bone_count = v.bone_count;
      for (int i = 0; i < 4; ++i) w.bones[i] = v.bones[i], w.weights[i] = v.weights[i];
    }
    // level_wedge_counts[l] is the number of wedges that exist up to level l. If wedge 6 is the
    // first at level 2 and the ones before it are at level 0, entries 0 and 1 become 6. This
    // relies on wedges coming in rising level order.
    if (level > current_level_) {
      grow_levels(level);
      for (int l = current_level_; l < level; ++l) m_.level_wedge_counts[static_cast<size_t>(l)] = index;
    }
    current_level_ = level;
    if (w.color.a() < 255) m_.translucent_colors = true;
    m_.wedges.push_back(w);
    m_.wedge_vertices.push_back(vertex);
    // The low half holds the level and the high half the parent: level 2 with parent 5 is
    // 0x00050002, and a parent of -1 becomes 0xFFFF in the high half.
    m_.wedge_details.push_back(static_cast<uint32_t>(level & 0xFFFF) | static_cast<uint32_t>(static_cast<uint16_t>(parent)) << 16);
    m_.lod_starts.push_back(static_cast<int16_t>(lod_start));
  }

  void read_vsplit_block() {
    mesh_vsplit split;
    read_vsplit(file_, split);
    // Splits are numbered from 1 by their order in the file, and the number becomes the level of
    // the faces and wedges they name; those must have been read already, as the bounds are tested
    // against the current lists.
    const int level = vsplit_count_ + 1;
    check_level(level);
    for (uint32_t f : split.value) {
      if (f == 0xFFFFFFFFu) continue;
      if (f >= m_.faces.size()) fail("vsplit of no face", static_cast<int>(f), static_cast<int>(m_.faces.size()));
      m_.faces[f].detail = static_cast<int16_t>(level);
    }
    for (const mesh_vsplit::entry& e : split.entries) {
      if (e.second < 0 || e.second >= static_cast<int>(m_.wedges.size()))
        fail("vsplit of no wedge", e.second, static_cast<int>(m_.wedges.size()));
      m_.wedge_details[static_cast<size_t>(e.second)] =
          static_cast<uint32_t>(level) | static_cast<uint32_t>(static_cast<uint16_t>(e.first)) << 16;
    }
    vsplit_count_ = level;
    m_.detail_level_count = level;
  }

  // Corners name wedges (a mesh without wedges keeps vertex corners for its user to check); parents
  // name wedges or none.
  void check_indices() const {
    const int wedges = static_cast<int>(m_.wedges.size());
    if (wedges > 0) {
      for (size_t f = 0; f < m_.faces.size(); ++f)
        for (int16_t c : m_.faces[f].corner)
          if (c < 0 || c >= wedges) fail("face corner of no wedge", c, wedges);
    }
    for (uint32_t d : m_.wedge_details) {
      const uint32_t parent = d >> 16;
      if (parent != pmesh::no_parent && parent >= static_cast<uint32_t>(wedges)) fail("parent of no wedge", static_cast<int>(parent), wedges);
    }
  }

  chunk_file& file_;
  pmesh& m_;
  pooled_string texture_folder_;
  int vertex_counter_ = 0, skin_counter_ = 0;
  // -1 means that the count key has not come, which switches its limit off.
  int declared_vertices_ = -1, declared_wedges_ = -1, declared_faces_ = -1;
  int current_level_ = 0;
  int vsplit_count_ = 0;
};

void pmesh::read(chunk_file& file, pmesh& mesh) { pmesh_reader(file, mesh).run(); }

// Reads a complete pmesh into a temporary, materials included, and turns its wedge corners into
// vertex indices: a corner 7 whose wedge_vertices entry is 3 is written as 3.
void pmesh::read_geometry(chunk_file& file, mesh_text_geometry& out) {
  pmesh m(0);
  read(file, m);
  out.vertices.clear();
  out.faces.clear();
  for (const mesh_vertex& v : m.vertices) out.vertices.push_back(v.position);
  const bool by_wedge = !m.wedges.empty();
  for (int f = 0; f < m.face_count(); ++f) {
    std::array<int16_t, 3> corners{};
    for (int c = 0; c < 3; ++c) {
      const int16_t k = m.get_face_vert(f, c);
      corners[static_cast<size_t>(c)] = by_wedge ? m.wedge_vertices[static_cast<size_t>(k)] : k;
    }
    out.faces.push_back(corners);
  }
}

// ---- construction ----

pmesh::pmesh(uint32_t mesh_flags) : flags(mesh_flags | FLAG_4) {}

pmesh::pmesh(const pooled_string& file_name, uint32_t mesh_flags) : name(file_name), flags(mesh_flags | FLAG_4) {
  // The name is cut at its first dot, so crate.a.msh opens crate.txtmesh; the name field keeps the
  // text as it was given.
  const int dot = file_name.find_char(0, '.');
  const pooled_string path = (dot >= 0 ? file_name.substr(0, dot) : file_name) + ".txtmesh";
  chunk_file file;
  file.open(path, chunk_file::open_read);
  read(file, *this);
  file.close();
}

pmesh::pmesh(chunk_file& file, uint32_t mesh_flags) : name(file.get_filename()), flags(mesh_flags | FLAG_4) {
  read(file, *this);
}

pmesh::~pmesh() {
  for (material_file* m : materials) gfxReleaseSceneMaterial(m);
  materials.clear();
}

// ---- queries ----

int pmesh::get_frame_count() const {
  if (materials.empty()) return -1;
  int most = 0;
  for (const material_file* m : materials)
    for (int layer = 0; layer < 4; ++layer) most = std::max(most, m->get_frame_count(layer));
  return most;
}

bool pmesh::has_uv_animation() const {
  for (const material_file* m : materials)
    if (m->get_anim_speed()[0] != 0.0f || m->get_anim_speed()[1] != 0.0f) return true;
  return false;
}

// Translucent wedge colours override the materials. Otherwise an opaque material with frames on
// layer 1, 2 or 3 asks for both passes, and a mesh without materials for none.
uint32_t pmesh::get_render_passes() const {
  if (translucent_colors) return PASS_TRANSLUCENT;
  uint32_t passes = 0;
  for (const material_file* m : materials) {
    passes |= m->is_translucent() ? PASS_TRANSLUCENT : PASS_OPAQUE;
    for (int layer = 1; layer < 4; ++layer)
      if (m->get_frame_count(layer) > 0) passes |= PASS_TRANSLUCENT;
  }
  return passes;
}

void pmesh::free_build_data() {
  node_vector<mesh_vertex>().swap(vertices);
  node_vector<int16_t>().swap(wedge_vertices);
}

vector3d pmesh::get_face_first_vertex(int face) const {
  if (face < 0 || face >= face_count()) return vector3d(0.0f, 0.0f, 0.0f);
  const int16_t k = get_face_vert(face, 0);
  if (!wedges.empty()) return k >= 0 && k < static_cast<int>(wedges.size()) ? wedges[static_cast<size_t>(k)].position : vector3d(0, 0, 0);
  return k >= 0 && k < static_cast<int>(vertices.size()) ? vertices[static_cast<size_t>(k)].position : vector3d(0, 0, 0);
}

// Reads whichever face form is filled. face and corner are not checked here, so they must be in
// range; get_face_first_vertex tests face before it calls.
int16_t pmesh::get_face_vert(int face, int corner) const {
  if (!faces.empty()) return faces[static_cast<size_t>(face)].corner[corner];
  return triangle_indices[static_cast<size_t>(3 * face + corner)];
}

int16_t pmesh::get_face_material(int face) const {
  return !faces.empty() ? faces[static_cast<size_t>(face)].material : face_infos[static_cast<size_t>(face)][0];
}

uint16_t pmesh::get_face_flags(int face) const {
  return !faces.empty() ? faces[static_cast<size_t>(face)].flags : static_cast<uint16_t>(face_infos[static_cast<size_t>(face)][2]);
}

float pmesh::get_xz_radius(const po& orientation) const {
  if (wedges.empty()) return 0.0f;
  const vector3d c = orientation.xform_vector(centre);
  float most = 0.0f;
  for (const mesh_wedge& w : wedges) {
    const vector3d p = orientation.xform_vector(w.position);
    const float dx = p.x - c.x, dz = p.z - c.z;
    most = std::max(most, dx * dx + dz * dz);
  }
  return std::sqrt(most);
}

void pmesh::set_lit(bool lit) {
  if (lit) flags &= ~UNLIT;
  else flags |= UNLIT;
  for (material_file* m : materials) {
    // The upper half of the flags is masked off, so just the low 16 bits, with 0x8 changed, reach
    // set_flags.
    const uint32_t f = m->get_flags() & 0xFFFFu;
    m->set_flags(lit ? (f | 0x8u) : (f & ~0x8u));
    m->apply_flags();
  }
}

void pmesh::render(uint32_t pass_flags, draw_record& record) {
  if (pmesh* detail = lods.select(&record)) detail->render(pass_flags, record);
}

// ---- building ----

void pmesh::compute_bounds() {
  // Reversed limits let the first wedge set both corners; without wedges they cancel out, giving a
  // zero centre and a zero radius.
  vector3d lo(float_max, float_max, float_max), hi(-float_max, -float_max, -float_max);
  for (const mesh_wedge& w : wedges) {
    lo = vector3d(std::min(lo.x, w.position.x), std::min(lo.y, w.position.y), std::min(lo.z, w.position.z));
    hi = vector3d(std::max(hi.x, w.position.x), std::max(hi.y, w.position.y), std::max(hi.z, w.position.z));
  }
  centre = vector3d((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  float most = 0.0f;
  for (const mesh_wedge& w : wedges) most = std::max(most, (w.position - centre).length2());
  radius = std::sqrt(most);
}

void pmesh::finalize() {
  if (faces.empty() && !face_infos.empty()) return;  // already compacted
  // Groups the faces by material, with base faces first in each group because their detail is 0.
  // It must follow the last vsplit block, which names faces by their file order. For materials 0,
  // 0, 1, 1 the starts become 0 and 2.
  std::sort(faces.begin(), faces.end(), [](const mesh_face& a, const mesh_face& b) {
    if (a.material != b.material) return a.material < b.material;
    return static_cast<uint16_t>(a.detail) < static_cast<uint16_t>(b.detail);
  });
  material_starts.clear();
  for (size_t i = 0; i < faces.size(); ++i)
    if (i == 0 || faces[i].material != faces[i - 1].material) material_starts[faces[i].material] = static_cast<int32_t>(i);
  // A mesh with faces above level 0 keeps its face list, since the compact form stores no detail
  // level.
  if (base_face_count != static_cast<int32_t>(faces.size())) return;
  triangle_indices.clear();
  face_infos.clear();
  for (const mesh_face& f : faces) {
    triangle_indices.insert(triangle_indices.end(), f.corner, f.corner + 3);
    face_infos.push_back({f.material, 0, static_cast<int16_t>(f.flags)});
  }
  // Emptying faces is what makes the accessors switch to triangle_indices and face_infos.
  node_vector<mesh_face>().swap(faces);
}

void pmesh::make_quad() {
  wedges.assign(4, mesh_wedge());
  static constexpr float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    mesh_wedge& w = wedges[static_cast<size_t>(i)];
    w.normal[0] = 127;
    w.uv[0][0] = uv[i][0];
    w.uv[0][1] = uv[i][1];
  }
  // Level 0 with no parent, packed as in read_wedge.
  wedge_details.assign(4, no_parent << 16);
  face_infos.clear();
  triangle_indices.clear();
  faces.clear();
  mesh_face a, b;
  a.corner[0] = 0, a.corner[1] = 1, a.corner[2] = 2;
  b.corner[0] = 0, b.corner[1] = 2, b.corner[2] = 3;
  faces.push_back(a);
  faces.push_back(b);
  // Equal to the number of faces, so finalize compacts the quad into six indices.
  base_face_count = 2;
  if (level_wedge_counts.empty()) level_wedge_counts.resize(1);
  level_wedge_counts[0] = 4;
  finalize();
  compute_bounds();
}

}  // namespace zv
