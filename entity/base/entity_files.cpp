// The entity's looks and collision shape from its entity file (new and old style), the collision
// box, the mesh copy and the segment test.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/base/error_report.h"
#include "core/config/startup_options.h"
#include "core/files/chunk_file.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/visual_rep.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/mesh_colgeom.h"
#include "world/collision/segment_entity_test.h"

namespace zv {

namespace {

constexpr float max_float = std::numeric_limits<float>::max();

// The reader of old-style files, kept for a caller that reads on after the entity.
std::unique_ptr<chunk_file>& old_style_reader() {
  // One slot for the whole program: the next old-style load replaces it, so a reader left open for
  // a caller lasts only until then.
  static std::unique_ptr<chunk_file> reader;
  return reader;
}

bool chatty_load() { return startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::CHATTY_LOAD]; }

// Meshes of files under an "entities" folder share their parent folder's textures.
pooled_string texture_path_for(const pooled_string& folder) {
  // Lower-casing makes the folder test ignore case, and the result stays in lower case. With
  // "Data\Entities\Door\", last is the closing backslash and second the one before "door", so the
  // text is cut to "data\entities\" and becomes "data\entities\tga\". A folder without "entities"
  // in it just gets "tga\" added.
  pooled_string t = folder;
  t.to_lower();
  if (t.find("entities") >= 0) {
    const int last = t.rfind_char('\\');
    const int second = last > 0 ? t.rfind_char_from('\\', last - 1) : -1;
    if (second >= 0) t.truncate(second + 1);
  }
  t += "tga\\";
  return t;
}

// The open file's folder, relative to the data root: what the loaders and the renderer resolve.
pooled_string folder_of(const chunk_file& file) {
  const pooled_string dir = file.get_dir();
  return file_manager::instance != nullptr ? file_manager::instance->strip_root(dir) : dir;
}

capsule_colgeom* new_capsule(entity& owner) { return new capsule_colgeom(&owner); }

visual_rep* load_visual_rep(const pooled_string& path) {
  // Null when no loader is installed, so callers test the result before they use it.
  auto load = get_visual_hooks().load_new_visual_rep;
  return load != nullptr ? load(path, 2) : nullptr;
}

float squared_distance_to_segment(const vector3d& a, const vector3d& b, const vector3d& p) {
  const vector3d ab = b - a;
  const float len2 = ab.length2();
  // t is the place of p's projection along the segment, held to 0..1 so that points beyond an end
  // measure to that end. For a (0,0,0), b (10,0,0) and p (13,4,0), t is 1.3, held to 1, and the
  // answer is 9 + 16 = 25. When a equals b, t stays 0, which avoids a division by zero.
  float t = len2 > 0.0f ? vector3d_dot(p - a, ab) / len2 : 0.0f;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return (p - (a + ab * t)).length2();
}

// A private mesh for a moving entity; otherwise the collision bank's mesh of that base name
// (loaded on its first use), shared and counted.
void take_collision_mesh(entity& e, const pooled_string& path) {
  // The old geometry goes first, while F1_SHARED_COLGEOM still describes it; the flag is cleared
  // only afterwards, before the new geometry is chosen.
  e.release_colgeom();
  e.flag_word1 &= ~F1_SHARED_COLGEOM;
  colgeom* g = nullptr;
  if (e.flag_word1 & F1_MOVES) {
    g = collision_bank::load_mesh(path);
    g->owner = &e;
  } else {
    g = collision_bank::acquire(path, &e);
  }
  e.get_extension().geometry = g;
}

}  // namespace

// Reads from the file's present position up to the entity's end marker and leaves the file open.
// The caller owns the entity returned.
entity* entity::entity_from_file(chunk_file& file, const entity_id& identity, entity_flavor kind,
                                 uint32_t construction_flags) {
  // Held until read, so a fatal report that unwinds (test and fuzz harnesses) frees it.
  auto e = std::make_unique<entity>(identity, kind, construction_flags);
  e->read_entity_chunk(file);
  return e.release();
}

// Handles labelled sections in any order until the end marker. Each branch must consume its
// section completely, because an end marker left behind would be taken for the entity's own and
// stop the loop early. An unknown label is fatal, since there is no length by which to skip it.
void entity::read_entity_chunk(chunk_file& file) {
  for (;;) {
    chunk_id label;
    file.read_id(label);
    if (label == chunk_end_id) break;
    if (label == "meshfile") {
      pooled_string name;
      file.read_string(name);
      const pooled_string folder = folder_of(file);
      // Both paths must be set before gfxLoadMesh, which is given only the bare name from the
      // file.
      gfxSetMeshPath(folder.c_str());
      gfxSetTexturePath(texture_path_for(folder).c_str());
      if (chatty_load()) gfxPrintf("Loading %s mesh\n", name.c_str());
      mesh = gfxLoadMesh(name.c_str());
      flag_word1 |= F1_HAS_MESH;
    } else if (label == "vrextern") {
      pooled_string name;
      file.read_string(name);
      vrep = load_visual_rep(folder_of(file) + name);
      flag_word1 |= F1_HAS_MESH;
      // Unlike "meshfile", this section has one more id after its value; it is consumed here so
      // that the loop does not meet it as a label.
      chunk_id ignored;
      file.read_id(ignored);
    } else if (label == "bone") {
      file.read_short(bone_index);
      chunk_id ignored;
      file.read_id(ignored);
    } else if (label == "collide") {
      chunk_id kind;
      file.read_id(kind);
      if (kind == "meshfile") {
        pooled_string name;
        file.read_string(name);
        take_collision_mesh(*this, folder_of(file) + name + ".coll");
      } else if (kind == "visrep") {
        fatal_errorf("%s: entities can no longer use visreps for collision.", file.get_name().c_str());
      } else if (kind == "capsule") {
        entity_extension& x = get_extension();
        if (x.geometry != nullptr) {
          warningf("%s: multiple collision capsules. Memory will leak.", file.get_name().c_str());
          // The first geometry is let go rather than leaked.
          release_colgeom();
          flag_word1 &= ~F1_SHARED_COLGEOM;
        }
        x.geometry = new_capsule(*this);
      } else {
        fatal_errorf("%s: unknown chunk found in collide data", file.get_name().c_str());
      }
      // The id after the geometry is normally the section's closing one. An optional "ps2mesh" may
      // stand there instead; its string is dropped and the closing id is read after it.
      chunk_id next;
      file.read_id(next);
      if (next == "ps2mesh") {
        pooled_string ignored;
        file.read_string(ignored);
        file.read_id(next);
      }
      collisions_on_as_read();
    } else {
      fatal_errorf("%s: unknown chunk found in entity: %s", file.get_name().c_str(), label.c_str());
    }
  }
  // The order decides which radius wins: a mesh overrides the visual representation when both were
  // read. With neither, the radius keeps the value it had.
  if (vrep != nullptr) radius = vrep->get_radius(0.0f);
  if (mesh != nullptr) radius = mesh->radius;
  if (ext != nullptr && ext->geometry != nullptr) flag_word1 |= F1_HAS_COLGEOM;
}

// Old-style files have no section labels to steer by: values are known by their position, so even
// the unused ones must be read, in this order. With close false the reader stays open just past
// the collision token, for the caller to read on.
entity* entity::entity_from_old_file(const pooled_string& name, const entity_id& identity, entity_flavor kind,
                                     bool close) {
  auto made = std::make_unique<entity>(identity, kind, uint32_t{0});
  entity* e = made.get();
  std::unique_ptr<chunk_file>& reader = old_style_reader();
  reader = std::make_unique<chunk_file>();
  // The slot is emptied unless the caller reads on, also when a fatal report unwinds.
  struct slot_guard {
    std::unique_ptr<chunk_file>& slot;
    bool keep = false;
    ~slot_guard() {
      if (!keep) slot.reset();
    }
  } guard{reader};
  chunk_file& file = *reader;
  file.open(name + ".ent", chunk_file::open_read);

  pooled_string kind_name, vrep_name, ignored;
  file.read_string(kind_name);
  file.read_string(vrep_name);
  file.read_string(ignored);
  e->vrep = load_visual_rep(folder_of(file) + vrep_name);
  if (e->vrep != nullptr && e->vrep->get_kind() == visual_rep::MESH) e->vrep->free_build_data();
  e->flag_word1 |= F1_HAS_MESH;

  pooled_string token;
  file.read_string(token);
  // The optional "detail:" block holds two floats and two strings, all dropped. The token is then
  // read again, so that below it is the collision token whether or not the block was there.
  if (token == "detail:") {
    float f;
    file.read_float(f);
    file.read_float(f);
    file.read_string(ignored);
    file.read_string(ignored);
    file.read_string(token);
  }
  // Any word other than "capsule" and "none" is taken as a collision file name. It is used as
  // written, whereas the new style adds ".coll" to its name.
  if (token == "capsule") {
    e->get_extension().geometry = new_capsule(*e);
  } else if (token != "none") {
    take_collision_mesh(*e, folder_of(file) + token);
  }
  guard.keep = !close;

  if (e->vrep != nullptr) e->radius = e->vrep->get_radius(0.0f);
  if (e->mesh != nullptr) e->radius = e->mesh->radius;
  // The extension is tested directly because a "none" file may have left the entity without one or
  // without geometry; collisions are then not turned on.
  if (e->ext != nullptr && e->ext->geometry != nullptr) {
    e->flag_word1 |= F1_HAS_COLGEOM;
    e->collisions_on_as_read();
  }
  return made.release();
}

// Grows the box to hold each vertex of the collision mesh at the entity's present absolute
// placement. An existing box is widened, not started afresh, so calls made at different placements
// give a box around all of them. Without mesh geometry nothing changes.
void entity::compute_collision_bbox() {
  colgeom* g = get_colgeom();
  if (g == nullptr || g->get_type() != colgeom::MESH) return;
  const auto* m = static_cast<const mesh_colgeom*>(g);
  entity_extension& x = get_extension();
  if (!x.collision_box) {
    // An inside-out box, so the first vertex sets both corners: min(max_float, 3) and
    // max(-max_float, 3) both give 3. A mesh without vertices leaves it inside out.
    x.collision_box = entity_box{vector3d(max_float, max_float, max_float), vector3d(-max_float, -max_float, -max_float)};
  }
  entity_box& box = *x.collision_box;
  const po& placement = *get_abs_po();
  for (const vector3d& v : m->vertices()) {
    const vector3d p = placement.xform_point(v);
    box.min = vector3d(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
    box.max = vector3d(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
  }
}

// A null other, or one without a mesh, clears both this entity's mesh and its flag. The radius is
// not touched.
void entity::copy_mesh_from(entity* other) {
  mesh = other != nullptr ? other->get_mesh() : nullptr;
  set_bits(flag_word1, F1_HAS_MESH, mesh != nullptr);
}

// Asks the installed query first. If there is none, or it finds no hit, a capsule is tested by
// whether either end of the segment lies inside it; extra_radius and one_sided play no part in
// that second test.
bool entity::test_segment(const vector3d& p0, const vector3d& p1, vector3d* hit, vector3d* normal, float extra_radius,
                          bool one_sided) {
  if (auto test = installed_entity_segment_queries().segment_entity_test) {
    // Results go to locals first, so the caller's hit and normal stay untouched when the query
    // misses.
    vector3d h, n;
    if (test(p0, p1, this, h, n, extra_radius, one_sided)) {
      if (hit != nullptr) *hit = h;
      if (normal != nullptr) *normal = n;
      return true;
    }
  }
  colgeom* g = get_colgeom();
  if (g == nullptr || g->get_type() != colgeom::CAPSULE) return false;
  const auto* c = static_cast<const capsule_colgeom*>(g);
  const float r2 = c->world_radius * c->world_radius;
  const float d0 = squared_distance_to_segment(c->world_base, c->world_end, p0);
  const float d1 = squared_distance_to_segment(c->world_base, c->world_end, p1);
  // Squared distances avoid square roots. With radius 2, r2 is 4: ends at squared distances 1 and
  // 9 count as a hit, while an end at exactly 4 is outside. NaN distances fail both comparisons
  // and answer false.
  if (!(d0 < r2 || d1 < r2)) return false;
  // The end nearer the capsule's axis serves as the inside one, also when both are inside; on a
  // tie it is p1. The hit reported is that end itself, not a point on the surface.
  const vector3d& inside = d0 < d1 ? p0 : p1;
  const vector3d& outside = d0 < d1 ? p1 : p0;
  if (hit != nullptr) *hit = inside;
  if (normal != nullptr) {
    vector3d n = inside - outside;
    const float len2 = n.length2();
    // Below a length of 1e-5 the vector is left unscaled, which avoids dividing by zero when the
    // two ends coincide.
    if (len2 > 1e-5f * 1e-5f) n *= 1.0f / std::sqrt(len2);
    *normal = n;
  }
  return true;
}

}  // namespace zv
