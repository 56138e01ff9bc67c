/*
 * Builds and runs an entity made of member entities, some free and some attached to bones of its
 * skinned mesh. The chunk constructor reads the entity data, then the node tree, and after that
 * makes the bone poses, radius, light set and capsule; make_instance repeats the result from a
 * prototype. The members, their names and their parent indices are parallel lists, so a lost
 * member leaves a null slot and loops over the members have to expect one. Flags, regions,
 * visibility and similar state go to the base entity first and then down to members. Drawing sends
 * one mesh with its bone poses, plus an optional ground shadow.
 */
#include "entity/kinds/conglomerate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "ai/ai_interface.h"
#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/base/ftol.h"
#include "core/math/matrix4x4.h"
#include "entity/base/body_part_table.h"
#include "entity/base/link_interface.h"
#include "entity/base/section_tokens.h"
#include "entity/conglomerate_members.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "hwl/graphics/gfx_api.h"
#include "items/items_services.h"
#include "visual/visual_rep.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/mesh_colgeom.h"
#include "world/entity_lists.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr uint32_t backface_cull = 0x800;

using section_tokens::at_section_end;
using section_tokens::next_token;

[[noreturn]] void unexpected_chunk(const chunk_file& file, const pooled_string& token, const char* where) {
  fatal_errorf("%s: unexpected chunk '%s' in %s", file.get_name().c_str(), token.c_str(), where);
}

[[noreturn]] void no_reader(const chunk_file& file, const char* keyword) {
  fatal_errorf("%s: '%s' members cannot be made: no maker of that kind is installed", file.get_name().c_str(), keyword);
}

world_entity_lists* lists() { return world_entity_lists::instance; }

// A negative bone index marks a member that is placed by its own link. Zero or more names the bone
// whose pose the member uses, and many of the passes below skip such members.
bool is_free(const entity* m) { return m->bone_index < 0; }

// A member's end (entity::leave_conglomerate): its conglomerate forgets it.
void member_ends(entity* m) {
  // The cast relies on member_of being written by hold(), which stores a conglomerate. Once
  // let_go() has cleared it this does nothing, which is how destroy_members() keeps dying members
  // from calling back.
  if (auto* c = static_cast<conglomerate*>(m->member_of)) c->forget_member(m);
}

void clear_backface_cull(gfxMesh* mesh) {
  if (mesh == nullptr) return;
  // The bit is cleared in the material itself, so whatever else draws with the same material loses
  // backface culling too.
  for (uint32_t i = 0; i < mesh->section_count; ++i)
    if (mesh->sections[i].material != nullptr) mesh->sections[i].material->flags &= ~backface_cull;
}

// Returns null both for an entity without collision geometry and for one whose geometry is of
// another type, so a non-null result also serves as the test for a capsule body.
capsule_colgeom* capsule_of(const entity& e) {
  colgeom* g = e.get_colgeom();
  return g != nullptr && g->get_type() == colgeom::CAPSULE ? static_cast<capsule_colgeom*>(g) : nullptr;
}

// Local and world values are set to the same numbers, so the world points do not yet include the
// entity's placement.
void set_capsule(capsule_colgeom& c, const vector3d& base, const vector3d& end, float radius) {
  c.base_point = base;
  c.end_point = end;
  c.radius = radius;
  c.world_base = base;
  c.world_end = end;
  c.world_radius = radius;
}

// The member copy steps file the clones of most kinds with the world; the rest are not filed.
void file_member_copy(entity* m) {
  // Entities and switches are filed only when free, since an attached one moves with its bone.
  // Light sources go on two lists, the general one and the light one. A physical member is left
  // unfiled on purpose, while a flavor not named here is left unfiled with a debug message.
  switch (m->flavor) {
    case entity_flavor::ENTITY:
    case entity_flavor::SWITCH:
      if (m->bone_index < 0 && entity_maker::instance != nullptr) entity_maker::instance->add_to_world(m);
      return;
    case entity_flavor::BOX_TRIGGER:
      if (entity_maker::instance != nullptr) entity_maker::instance->add_to_world(m);
      return;
    case entity_flavor::LIGHT_SOURCE:
      if (lists() != nullptr) {
        lists()->add_entity_to_list(m);
        lists()->add_to_light_list(m);
      }
      return;
    case entity_flavor::PARTICLE:
    case entity_flavor::SCANNER:
      if (lists() != nullptr) lists()->add_entity_to_list(m);
      return;
    case entity_flavor::PHYSICAL:
      return;
    default:
      debug_print("*** Uh? why wasn't this added to the world?");
      return;
  }
}

}  // namespace

// ---- bone_pose_set ----

bone_pose_set::~bone_pose_set() { delete[] poses; }

// Replaces the whole array, so every abs_po that fasten() pointed into the old one is invalid
// afterwards and has to be fastened again. A count of zero or less leaves a null array and a count
// of 0.
void bone_pose_set::allocate(int n) {
  delete[] poses;
  poses = n > 0 ? new po[static_cast<size_t>(n)] : nullptr;
  count = n > 0 ? n : 0;
  if (owner != nullptr) owner->dirty_family(false);
}

// Makes the member's absolute pose the bone's own slot instead of a copy, so a write through
// either is seen by both. The index is not checked here; make_bone_poses() checks it before
// calling.
void bone_pose_set::fasten(int b, entity* m) {
  m->abs_po = &poses[b];
  m->dirty_family(false);
}

// ---- construction and destruction ----

conglomerate::conglomerate(const entity_id& identity, uint32_t construction_flags)
    : entity(identity, entity_flavor::CONGLOMERATE, construction_flags) {
  leave_conglomerate = &member_ends;
}

conglomerate::conglomerate(const entity_id& identity, entity_flavor kind, uint32_t construction_flags)
    : entity(identity, kind, construction_flags) {
  leave_conglomerate = &member_ends;
}

conglomerate::conglomerate(chunk_file& file, const entity_id& identity, entity_flavor kind,
                           uint32_t construction_flags)
    : entity(identity, kind, construction_flags) {
  leave_conglomerate = &member_ends;
  read_entity_chunk(file);
  // The bone count comes from the mesh, so it can be asked for only after the entity chunk has
  // been read.
  const int bones = get_mesh_bone_count();
  try {
    for (pooled_string k = next_token(file); !at_section_end(k); k = next_token(file)) {
      if (k != "node") unexpected_chunk(file, k, "conglomerate");
      read_node(file, this);
    }
  } catch (...) {
    // Only a fatal report that returns (as under a test's trap) comes here: the members made so
    // far go with the conglomerate that will never exist.
    destroy_members();
    // A constructor that throws does not run its own class's destructor, which is why the members
    // are destroyed by hand above. Bone poses and the light set are made further down, so there is
    // nothing else to free at this point.
    throw;
  }
  if (bones > 0) {
    // The poses are made after the last node is read because this call fastens the members already
    // in the list; one added later would not be fastened by it.
    make_bone_poses(bones);
    for (entity* m : members) validate_entity_scale(*m);
  }
  compute_radius();
  if (bones > 0) make_light_set();
  if (capsule_colgeom* c = capsule_of(*this)) {
    // The default capsule runs along y from -0.25 to 0.4 with radius 0.5, so with its round ends
    // it reaches from -0.75 to 0.9.
    set_capsule(*c, vector3d(0.0f, -0.25f, 0.0f), vector3d(0.0f, 0.4f, 0.0f), 0.5f);
    take_capsule_settings();
  }
}

conglomerate::~conglomerate() {
  // Members go before the bone poses, because attached members hold pointers into the pose array.
  destroy_members();
  delete bone_poses;
  bone_poses = nullptr;
  delete own_light_set;
  own_light_set = nullptr;
}

void conglomerate::destroy_members() {
  // The list goes first: nothing below finds a member in it while it is destroyed.
  node_vector<entity*> doomed;
  // After the swap members is empty, so a call that comes back here during the deletions finds no
  // slot to clear and no half-destroyed neighbour.
  doomed.swap(members);
  for (entity* m : doomed) {
    // The back pointers are cleared in a pass of their own, before the first deletion. Ending one
    // member may touch another, and by then none of them still leads back to this conglomerate.
    if (m != nullptr) let_go(m);
  }
  for (entity* m : doomed) {
    if (m == nullptr) continue;
    // Ownership decides how a member ends. Attached members are deleted directly. Free ones
    // without a maker record go through the maker, or through the world lists, and are deleted
    // here if no list held them. Free ones with a record return to the maker's cache, unless they
    // are already marked released.
    if (!is_free(m)) {
      delete m;
    } else if (m->maker_record == nullptr) {
      if (entity_maker::instance != nullptr) {
        entity_maker::instance->destroy_entity(m);
      } else if (lists() == nullptr || !lists()->remove_entity(m)) {
        delete m;
      }
    } else if ((m->flag_word2 & F2_RELEASED) == 0 && entity_maker::instance != nullptr) {
      entity_maker::instance->release_entity(m);
    }
  }
  member_names.clear();
  member_parents.clear();
}

void conglomerate::hold(entity* m) { m->member_of = this; }

void conglomerate::let_go(entity* m) {
  // The test keeps a member that has since been taken by another conglomerate from losing its new
  // owner.
  if (m->member_of == this) m->member_of = nullptr;
}

void conglomerate::forget_member(entity* m) {
  if (m == nullptr) return;
  let_go(m);
  bool held = false;
  for (entity*& slot : members) {
    if (slot == m) {
      // The slot is emptied and not erased, because names and parent indices are found by
      // position. With members A, B, C, losing B gives A, null, C, and a stored parent index of 2
      // still means C.
      slot = nullptr;
      held = true;
    }
  }
  if (!held) return;
  ++member_losses;
  // What this conglomerate's AI keeps of its body (aim nodes, capsule nodes) goes with it.
  if (ai != nullptr) ai->forget_member(m);
}

void conglomerate::make_light_set() {
  auto make = get_visual_hooks().new_light_set;
  // With no hook installed the conglomerate goes without a set of its own, and get_light_set()
  // falls back to the base entity's.
  if (make == nullptr) return;
  delete own_light_set;
  own_light_set = make();
  flag_word1 |= F1_ACTIVE;
}

void conglomerate::make_bone_poses(int bones) {
  // The array is allocated once, while the fastening below runs on every call. A repeated call
  // therefore attaches members again without moving the poses that others already point to.
  if (bone_poses == nullptr) {
    ifl_lock(0);
    bone_poses = new bone_pose_set(this);
    bone_poses->allocate(bones);
  }
  // A bone index at or beyond the pose count is skipped, so such a member keeps the absolute pose
  // it had.
  for (entity* m : members)
    if (m != nullptr && m->bone_index >= 0 && m->bone_index < bone_poses->count) bone_poses->fasten(m->bone_index, m);
}

void conglomerate::take_capsule_settings() {
  physical_interface& p = make_file_physical_interface(*this);
  p.flags |= physical_interface::ENABLED | physical_interface::GRAVITY | physical_interface::FROM_FILE;
  p.mass = 1.0f;
  flag_word1 |= F1_MOVES | F1_HIRES_SHADOW;
}

// ---- reading ----

void conglomerate::read_node(chunk_file& file, entity* parent) {
  pooled_string name;
  file.read_string(name);
  name.to_upper();
  // The id is built from the conglomerate's name at every depth, not from the parent node's. A
  // node HAND below ARM in HERO becomes HERO_HAND, so equal node names in different branches give
  // equal ids.
  const entity_id member_id(id.get_name() + "_" + name);

  // Stays -1 for a node without an animid. Both animid and po are optional, but they are accepted
  // only in this order, ahead of the member's kind.
  int16_t body_part = -1;
  pooled_string k = next_token(file);
  if (k == "animid") {
    pooled_string part;
    file.read_string(part);
    if (body_part_table::instance == nullptr) fatal_error_cstr("conglomerate: no body part table");
    body_part = static_cast<int16_t>(body_part_table::instance->find_or_add(part));
    k = next_token(file);
  }
  po placement;
  if (k == "po") {
    // The file holds three columns of four values, while the matrix is stored by rows. The first
    // four floats go to m[0], m[4], m[8] and m[12], and the fourth column is filled in below as 0,
    // 0, 0, 1.
    for (int column = 0; column < 3; ++column)
      for (int row = 0; row < 4; ++row) file.read_float(placement.m[4 * row + column]);
    for (int row = 0; row < 3; ++row) placement.m[4 * row + 3] = 0.0f;
    placement.m[15] = 1.0f;
    // Axes that lie in a plane (or are not numbers) place the member nowhere: the file is damaged.
    const vector3d x = placement.get_x_facing(), y = placement.get_y_facing(), z = placement.get_z_facing();
    const float volume = vector3d_dot(vector3d_cross(x, y), z);
    // The volume is compared with the product of the axis lengths, so uniform scale does not
    // matter: perpendicular axes of length 0.01 give 1e-6 against a limit of 1e-10. The negated
    // form is needed because a NaN makes any comparison false and so ends in the error, as does an
    // axis of zero length, where 0 > 0 fails.
    if (!(std::fabs(volume) > 1e-4f * x.length() * y.length() * z.length())) {
      fatal_errorf("%s: node %s has a po whose axes place nothing", file.get_name().c_str(), name.c_str());
    }
    k = next_token(file);
  }

  // Checked before the member is made, so that a full list does not leave behind a new entity that
  // nobody owns.
  if (members.size() >= static_cast<size_t>(max_members))
    fatal_errorf("%s: conglomerate %s has more than %d members", file.get_name().c_str(), id.get_name().c_str(),
                 max_members);
  entity* m = make_member(file, k, member_id, placement);
  if (m == nullptr) {
    // A node kind that makes no member: the rest of the node is skipped.
    for (pooled_string t = next_token(file); !at_section_end(t); t = next_token(file)) {}
    return;
  }
  m->body_part_id = body_part;
  // An attached member takes its absolute pose from the bone array, so its link must not keep a
  // private one. link_member() does the same for copies.
  if (m->bone_index >= 0 && m->link != nullptr) m->link->keep_private_abs = 0;
  m->set_rel_po(placement);
  m->dirty_family(false);
  m->po_changed();
  // The parent has to be set before push_member(), which looks up the parent's index through the
  // link.
  if (m->link != nullptr) m->link->set_parent(parent);
  validate_entity_scale(*m);
  push_member(m, name);

  for (pooled_string t = next_token(file); !at_section_end(t); t = next_token(file)) {
    if (t != "node") unexpected_chunk(file, t, "conglomerate");
    // Nested nodes get this member as their parent but are stored in the same flat list. A parent
    // therefore stands before its children, and the tree survives in the links and in
    // member_parents.
    read_node(file, m);
  }
}

entity* conglomerate::make_member(chunk_file& file, const pooled_string& kind, const entity_id& member_id,
                                  const po& placement) {
  const entity_kind_readers& r = get_entity_kind_readers();
  // Members are constructed with the conglomerate's own flags, so the entity chunk that sets those
  // flags must be read before the first node.
  const uint32_t own_flags = flag_word1;
  auto read = [&](entity_kind_readers::chunk_reader reader, const char* keyword) {
    if (reader == nullptr) no_reader(file, keyword);
    return reader(file, member_id, own_flags);
  };
  if (kind == "entity") {
    if (entity_maker::instance == nullptr) no_reader(file, "entity");
    return entity_maker::instance->make_entity_from_chunk(file, member_id, own_flags, false);
  }
  if (kind == "switch") return read(r.read_switch_obj, "switch");
  if (kind == "polytube") return read(r.read_polytube, "polytube");
  if (kind == "lensflare") return read(r.read_lensflare, "lensflare");
  if (kind == "light") return read(r.read_light_source, "light");
  if (kind == "neolight") return read(r.read_neolight, "neolight");
  if (kind == "scanner") return read(r.read_scanner, "scanner");
  if (kind == "lffile") {
    pooled_string name;
    file.read_string(name);
    if (r.load_lensflare == nullptr) no_reader(file, "lffile");
    return r.load_lensflare(name, member_id, own_flags);
  }
  if (kind == "trigger") {
    // A box trigger's reader is also given the placement, which the other readers do not receive;
    // read_node() still sets it on the member afterwards.
    if (r.read_box_trigger == nullptr) no_reader(file, "trigger");
    return r.read_box_trigger(file, member_id, placement);
  }
  if (kind == "partsys") {
    pooled_string name;
    file.read_string(name);
    // This kind carries its own chunkend, which is consumed here because the generator is made
    // from the name alone. The end that read_node() waits for afterwards is the node's.
    const pooled_string end = next_token(file);
    if (end != "chunkend") unexpected_chunk(file, end, "particle_system node");
    if (r.read_particle_generator == nullptr) no_reader(file, "partsys");
    return r.read_particle_generator(name, member_id, own_flags);
  }
  // A null return tells read_node() to skip the node; it is not an error.
  if (kind == "physical") return nullptr;
  unexpected_chunk(file, kind, "conglomerate");
}

// Returns no_parent_member both for an entity without a parent and for one whose parent is not in
// the list, such as a top-level node, whose parent is the conglomerate itself. link_member() turns
// that value back into the conglomerate.
uint8_t conglomerate::parent_index_of(const entity* e) const {
  const entity* parent = e->link != nullptr ? e->link->parent : nullptr;
  if (parent == nullptr) return no_parent_member;
  for (size_t i = 0; i < members.size() && i < static_cast<size_t>(max_members); ++i)
    if (members[i] == parent) return static_cast<uint8_t>(i);
  return no_parent_member;
}

void conglomerate::push_member(entity* e, const pooled_string& name) {
  members.push_back(e);
  hold(e);
  member_names.push_back(name);
  e->flag_word2 |= F2_MEMBER;
  // The parent is looked up at this moment, so a parent added after its child is not found and the
  // child is recorded as having none.
  member_parents.push_back(parent_index_of(e));
}

void conglomerate::add_member(entity* e, const pooled_string& name) {
  // The limit keeps member positions within what the byte-sized parent index can be used for.
  if (members.size() >= static_cast<size_t>(max_members))
    fatal_errorf("conglomerate %s has more than %d members", id.get_name().c_str(), max_members);
  push_member(e, name);
}

// ---- look-ups ----

entity* conglomerate::get_member(const pooled_string& name) const {
  // The first match wins when names repeat. A lost member keeps its name in the list, so asking
  // for it returns null, the same as an unknown name. Names read from a file are stored in upper
  // case and the comparison here does not convert.
  for (size_t i = 0; i < members.size(); ++i)
    if (member_names[i] == name) return members[i];
  return nullptr;
}

pooled_string conglomerate::get_member_name(const entity* member) const {
  if (member == nullptr) return pooled_string();
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i] == member) return member_names[i];
  return pooled_string();
}

bool conglomerate::is_member(const entity* e) const {
  // The null test matters because lost members leave null slots, which a search for null would
  // match.
  return e != nullptr && std::find(members.begin(), members.end(), e) != members.end();
}

entity* conglomerate::find_member_by_flavor(entity_flavor kind) const {
  for (entity* m : members)
    if (m != nullptr && m->flavor == kind) return m;
  return nullptr;
}

// Walks the direct children of parent one call at a time: pass null first and then the last
// result. The search resumes one place after it, so with children at slots 1 and 4, passing the
// one at 1 gives the one at 4. An after that is no longer a member ends the walk with null.
entity* conglomerate::find_child_member(const entity* parent, const entity* after) const {
  if (parent == nullptr) return nullptr;
  size_t start = 0;
  if (after != nullptr) {
    auto it = std::find(members.begin(), members.end(), after);
    if (it == members.end()) return nullptr;
    start = static_cast<size_t>(it - members.begin()) + 1;
  }
  for (size_t i = start; i < members.size(); ++i)
    if (members[i] != nullptr && members[i]->link != nullptr && members[i]->link->parent == parent) return members[i];
  return nullptr;
}

// Grows the radius until it covers each member's sphere around this entity's position: a member 3
// away with radius 1 needs at least 4. Without a mesh collision shape it starts from the current
// radius, so repeated calls never shrink it.
void conglomerate::compute_radius() {
  colgeom* g = get_colgeom();
  if (g != nullptr && g->get_type() == colgeom::MESH) set_radius(g->get_radius());
  const vector3d centre = get_abs_position();
  for (entity* m : members) {
    if (m == nullptr) continue;
    const float d = (m->get_abs_position() - centre).length() + m->get_radius();
    if (get_radius() < d) set_radius(d);
  }
}

// ---- extension files and instances ----

bool conglomerate::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label == "members:") {
    read_members_section(file);
    return true;
  }
  if (label == "flags:") {
    read_flags_section(file);
    return true;
  }
  return entity::handle_enx_chunk(file, label);
}

void conglomerate::read_members_section(chunk_file& file) {
  for (pooled_string k = next_token(file); !at_section_end(k); k = next_token(file)) {
    if (k != "member") continue;
    pooled_string name;
    file.read_string(name);
    // read_node() stored the names in upper case, so the look-up needs the same.
    name.to_upper();
    entity* m = get_member(name);
    if (m == nullptr)
      fatal_errorf("%s: conglomerate %s does not have a member %s", file.get_name().c_str(), id.get_name().c_str(),
                   name.c_str());
    for (pooled_string s = next_token(file); !at_section_end(s); s = next_token(file)) {
      if (s == "flags:") {
        for (pooled_string f = next_token(file); !at_section_end(f); f = next_token(file)) {
          f.to_lower();
          if (f == "hires_shadow") {
            m->flag_word1 |= F1_HIRES_SHADOW;
          } else if (f == "scanable") {
            if (m->has_mesh()) {
              m->flag_word2 |= F2_SCANABLE;
            } else {
              warningf("%s: %s: entity must have mesh visrep to be set as SCANABLE", file.get_name().c_str(),
                       m->id.get_name().c_str());
            }
          } else if (f == "beamable") {
            m->flag_word2 |= F2_BEAMABLE;
          } else if (f == "camera_collision") {
            colgeom* g = m->get_colgeom();
            if (g == nullptr || g->get_type() != colgeom::MESH)
              fatal_errorf("%s: error reading %s: cannot apply collision flags to an entity without a collision mesh",
                           m->id.get_name().c_str(), file.get_name().c_str());
            static_cast<mesh_colgeom*>(g)->flags |= mesh_colgeom::COLLIDES_WITH_CAMERA;
          } else if (f == "hide") {
            m->set_visible(false);
            // Hiding alone would be undone by the next set_visible(true) on the conglomerate. Flag
            // 31 makes that call leave the member hidden, and copies inherit it.
            m->set_flag31(true);
          }
        }
      } else if (s == "scanner_info:") {
        if (m->flavor != entity_flavor::SCANNER)
          fatal_errorf("%s: scanner_info: %s is not a scanner", file.get_name().c_str(), m->id.get_name().c_str());
        for (pooled_string f = next_token(file); !at_section_end(f); f = next_token(file)) {
          f.to_lower();
          if (f != "scan_offset") continue;
          vector3d offset;
          // The three numbers are read even when no scanner hook is installed, so that the file
          // position stays right for the next token.
          file.read_float(offset.x);
          file.read_float(offset.y);
          file.read_float(offset.z);
          if (auto set = get_items_services().set_scan_offset) set(m, offset);
        }
      } else if (!m->handle_enx_chunk(file, s)) {
        return;
      }
    }
  }
}

void conglomerate::read_flags_section(chunk_file& file) {
  for (pooled_string f = next_token(file); !at_section_end(f); f = next_token(file)) {
    f.to_lower();
    if (f == "hires_shadow") {
      flag_word1 |= F1_HIRES_SHADOW;
    } else if (f == "remove_backface_cull") {
      clear_backface_cull(get_mesh());
      for (entity* m : members)
        if (m != nullptr) clear_backface_cull(m->get_mesh());
    } else {
      // An unknown word is fatal here, while in a member's flags list above it is passed over.
      fatal_errorf("unknown label found in flags: '%s'", f.c_str());
    }
  }
}

bool conglomerate::parse_instance(const pooled_string& label, chunk_file& file) {
  if (label == "scanner") {
    entity* scanner = find_member_by_flavor(entity_flavor::SCANNER);
    if (scanner == nullptr)
      fatal_errorf("%s: parse_instance(): no scanner member found in conglomerate", id.get_name().c_str());
    // The label belongs to the scanner member and not to the conglomerate, so the whole instance
    // section is read by the first member of that flavor.
    return scanner->parse_instance(label, file);
  }
  return entity::parse_instance(label, file);
}

// ---- copies ----

entity* conglomerate::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto copy = std::make_unique<conglomerate>(identity, construction_flags);
  // The copy is held by a unique_ptr while it is filled, so an exception on the way destroys it
  // together with the members it has so far.
  copy->copy_instance_data(*this);
  return copy.release();
}

void conglomerate::copy_instance_data(conglomerate& p) {
  // The flags come first because the members below are constructed with flag_word1.
  copy_flags_from(p);
  members.reserve(p.members.size());
  member_parents = p.member_parents;
  const int k = p.id.get_name().length();
  const pooled_string own_name = id.get_name();
  for (entity* pm : p.members) {
    if (pm == nullptr) {
      // A member the prototype lost: the copy keeps its place empty, as the names and parents do.
      members.push_back(nullptr);
      continue;
    }
    const pooled_string full = pm->id.get_name();
    // Swaps the prototype's name for the copy's at the front of the id. With prototype HERO and
    // copy HERO2, HERO_ARM is cut after 4 characters to _ARM and becomes HERO2_ARM. An id no
    // longer than the prototype's name leaves nothing to append.
    const pooled_string rest = full.length() > k ? full.substr(k) : pooled_string();
    entity* m = pm->make_instance(entity_id(own_name + rest), flag_word1);
    m->set_rel_po(pm->rel_po);
    m->dirty_family(false);
    m->po_changed();
    m->flag_word2 |= F2_MEMBER;
    m->set_flag31(pm->get_flag31());
    if (m->get_flag31()) m->set_visible(false);
    members.push_back(m);
    hold(m);
    file_member_copy(m);
  }
  member_names = p.member_names;
  entity::copy_instance_data(*this, p);
  if (p.own_light_set != nullptr) {
    make_light_set();
    // Only the number of lights is carried over here; the set itself is a new one.
    if (own_light_set != nullptr) own_light_set->set_light_count(p.own_light_set->get_light_count());
  }
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i] != nullptr) link_member(members[i], static_cast<int>(i));
  const int bones = get_mesh_bone_count();
  if (bones > 0) make_bone_poses(bones);
  if (capsule_colgeom* c = capsule_of(*this)) {
    if (const capsule_colgeom* pc = capsule_of(p)) {
      set_capsule(*c, pc->base_point, pc->end_point, pc->radius);
    } else {
      set_capsule(*c, vector3d(0.0f, -0.25f, 0.0f), vector3d(0.0f, 0.4f, 0.0f), 0.5f);
    }
    take_capsule_settings();
    set_stationary(false);
  }
  // Runs last, since it measures from the members' absolute positions and these depend on the
  // links and bone poses set above.
  compute_radius();
}

void conglomerate::link_member(entity* m, int index) {
  if (m->link == nullptr) return;
  if (m->bone_index >= 0) m->link->keep_private_abs = 0;
  const uint8_t pi = member_parents[static_cast<size_t>(index)];
  // A parent member that has gone leaves its children to the conglomerate itself.
  entity* parent = pi == no_parent_member || pi >= members.size() || members[pi] == nullptr ? static_cast<entity*>(this)
                                                                                             : members[pi];
  m->link->set_parent(parent);
}

// ---- state passed on to the members ----

void conglomerate::set_flags(uint32_t mask, bool on) {
  entity::set_flags(mask, on);
  for (entity* m : members)
    if (m != nullptr) m->set_flags(mask, on);
}

void conglomerate::set_ext_flags(uint32_t mask, bool on) {
  entity::set_ext_flags(mask, on);
  for (entity* m : members)
    if (m != nullptr) m->set_ext_flags(mask, on);
}

void conglomerate::set_visible(bool on) {
  // The old state has to be read before the base call changes it, because members with flag 31 are
  // touched only on a real change.
  const bool was = is_visible();
  entity::set_visible(on);
  const bool changes = was != on;
  for (entity* m : members) {
    if (m == nullptr || !is_free(m)) continue;
    // Members without flag 31 follow the conglomerate. Those with it are never shown from here: a
    // change in either direction hides them, and a call that changes nothing leaves them as they
    // are, even if other code has shown them.
    if (!m->get_flag31()) {
      m->set_visible(on);
    } else if (changes) {
      m->set_visible(false);
    }
  }
}

bool conglomerate::is_rendered() const {
  if (is_visible()) return true;
  // A hidden conglomerate still counts as rendered while one of its members is.
  return std::any_of(members.begin(), members.end(), [](const entity* m) { return m != nullptr && m->is_rendered(); });
}

void conglomerate::set_colgeom_flags(uint32_t mask, bool on) {
  entity::set_colgeom_flags(mask, on);
  for (entity* m : members)
    if (m != nullptr) m->set_colgeom_flags(mask, on);
}

// Prefers the visual radius and uses the collision radius only when the visual one is nearly
// nothing. Visual 0.05 with radius 2 gives 2, while visual 3 with radius 5 gives 3.
float conglomerate::get_bounding_radius() {
  const float v = get_visual_radius();
  if (v < 0.1f && get_radius() > v) return get_radius();
  return v;
}

namespace {

// Children before siblings, every level: free members follow their parent's region, attached
// ones share their parent's primary region.
void refile_below(entity* e) {
  if (e->link == nullptr) return;
  for (entity* c = e->link->first_child; c != nullptr; c = c->link->next_sibling) {
    if (c->bone_index < 0) {
      c->follow_parent_region(true);
    } else {
      c->primary_region = e->get_primary_region();
    }
    // The child is filed before its own children, because they in turn take their region from it.
    refile_below(c);
  }
}

}  // namespace

void conglomerate::compute_sector(level_terrain* terrain, bool filter) {
  entity::compute_sector(terrain, filter);
  // The base call must come first: the walk below hands this entity's new region down the links.
  refile_below(this);
}

void conglomerate::force_region(level_region_entry* r) {
  entity::force_region(r);
  for (entity* m : members)
    if (m != nullptr && is_free(m)) m->force_region(r);
}

void conglomerate::force_current_region() {
  entity::force_current_region();
  for (entity* m : members)
    if (m != nullptr && is_free(m)) m->force_current_region();
}

void conglomerate::unforce_regions() {
  entity::unforce_regions();
  for (entity* m : members)
    if (m != nullptr && is_free(m)) m->unforce_regions();
}

light_manager* conglomerate::get_light_set() {
  return own_light_set != nullptr ? own_light_set : entity::get_light_set();
}

void conglomerate::set_age(float t) {
  entity::set_age(t);
  for (entity* m : members)
    if (m != nullptr) m->set_age(t);
}

void conglomerate::reset(uint32_t new_flags) {
  entity::reset(new_flags);
  if (entity_maker::instance != nullptr) {
    for (entity*& m : members) {
      if (m == nullptr || !is_free(m) || m->maker_record == nullptr) continue;
      // The maker may answer with a different entity from the one this slot held. The slot then
      // changes hands while its index stays, so the name and parent entries still fit.
      entity* taken = entity_maker::instance->take_cached(*m->maker_record, new_flags);
      if (taken != m) {
        let_go(m);
        m = taken;
        hold(m);
      }
    }
  }
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i] != nullptr && is_free(members[i])) link_member(members[i], static_cast<int>(i));
}

void conglomerate::remove_from_world() {
  entity::remove_from_world();
  for (entity* m : members) {
    if (m == nullptr || !is_free(m)) continue;
    // Free members go back to the maker but stay in the list, which lets reset() claim them again
    // through their maker record.
    if (entity_maker::instance != nullptr) entity_maker::instance->release_entity(m);
    if (m->link != nullptr) m->link->unlink();
  }
}

void conglomerate::compute_collision_bbox() {
  for (entity* m : members) {
    // Attached and movable members are left out, and of the remaining ones only plain entities and
    // nested conglomerates get a box.
    if (m == nullptr || !is_free(m) || (m->flag_word1 & F1_MOVABLE) != 0) continue;
    if (m->flavor == entity_flavor::CONGLOMERATE || m->flavor == entity_flavor::ENTITY) m->compute_collision_bbox();
  }
}

void conglomerate::update_region_frame_lists() {
  entity::update_region_frame_lists();
  for (entity* m : members)
    if (m != nullptr) m->update_region_frame_lists();
}

void conglomerate::update_region_render_lists() {
  entity::update_region_render_lists();
  for (entity* m : members)
    if (m != nullptr) m->update_region_render_lists();
}

void conglomerate::update_region_collision_lists() {
  entity::update_region_collision_lists();
  for (entity* m : members)
    if (m != nullptr) m->update_region_collision_lists();
}

void conglomerate::set_render_color(const color32& c) {
  entity::set_render_color(c);
  for (entity* m : members)
    if (m != nullptr && is_free(m)) m->set_render_color(c);
}

void conglomerate::ifl_play() {
  entity::ifl_play();
  for (entity* m : members)
    if (m != nullptr && is_free(m)) m->ifl_play();
}

void conglomerate::ifl_lock(int frame) {
  entity::ifl_lock(frame);
  for (entity* m : members)
    if (m != nullptr && is_free(m)) m->ifl_lock(frame);
}

void conglomerate::ifl_pause() {
  entity::ifl_pause();
  for (entity* m : members)
    if (m != nullptr && is_free(m)) m->ifl_pause();
}

void conglomerate::members_motion_blur_on(uint32_t, float strength, int samples, float interval) {
  for (entity* m : members)
    if (m != nullptr) m->motion_blur_on(strength, samples, interval);
}

void conglomerate::members_motion_blur_off() {
  for (entity* m : members)
    if (m != nullptr) m->motion_blur_off();
}

void conglomerate::members_post_frame() {
  for (entity* m : members) {
    if (m == nullptr) continue;
    // A nested conglomerate passes the call on to its own members; its own post_frame() is not run
    // from here.
    if (auto* c = dynamic_cast<conglomerate*>(m)) {
      c->members_post_frame();
    } else {
      m->post_frame();
    }
  }
}

// ---- drawing ----

namespace {

gfxMaterial shadow_record;
gfxTexture* shadow_texture = nullptr;

// Truncates and then clamps: 0.5 gives 127.5 and so 127, 1.5 gives 255 and a negative channel
// gives 0.
uint8_t to_byte(float channel) { return static_cast<uint8_t>(std::clamp(ftol_truncate(channel * 255.0f), 0, 255)); }

}  // namespace

void load_shadow_texture() {
  // A second call does nothing until release_shadow_texture() has cleared the pointer, so after a
  // device reset the release has to come before the load.
  if (shadow_texture != nullptr) return;
  shadow_record = gfxMaterial();
  const gfxNameKey name = gfxNameKey::make("hwlshadow");
  std::memcpy(shadow_record.layer_name[0], name.bytes, sizeof shadow_record.layer_name[0]);
  shadow_texture = gfxLoadTexture(name);
  shadow_record.texture[0] = shadow_texture;
  shadow_record.flags |= 0x1;
  shadow_record.blend_mode = 2;
}

void release_shadow_texture() {
  if (shadow_texture != nullptr) gfxReleaseTexture(shadow_texture);
  shadow_texture = nullptr;
  // The record outlives the texture, so its pointer is cleared as well; otherwise
  // shadow_material() would hand out a released texture.
  shadow_record.texture[0] = nullptr;
}

const gfxMaterial& shadow_material() { return shadow_record; }

void conglomerate::render(render_context* context, int pass_flags, float alpha) {
  gfxMesh* m = get_mesh();
  if (members.empty() || !is_visible() || m == nullptr) return;
  const bool lit = capsule_of(*this) != nullptr;
  // Replaces the top byte of the mesh's flags, 1 with a capsule and 2 without, and keeps the lower
  // 24 bits. This is written to the mesh itself and so is set again at each draw.
  m->flags = (m->flags & 0x00ffffffu) | ((lit ? 1u : 2u) << 24);

  gfxRenderParams params;
  if (locked_texture_frame != -1) {
    params.flags |= GFX_RP_TEXTURE_FRAME;
    params.texture_frame = static_cast<uint32_t>(locked_texture_frame);
  }
  // An entity without a render record of its own is drawn with a default-constructed one.
  const entity_render_record look = ext != nullptr && ext->render ? *ext->render : entity_render_record();
  float tint[4] = {look.color.r() / 255.0f, look.color.g() / 255.0f, look.color.b() / 255.0f, look.color.a() / 255.0f};
  if (lit) {
    if (light_manager* lights = get_light_set()) {
      const colorf c = lights->get_color(0);
      tint[0] *= c.r, tint[1] *= c.g, tint[2] *= c.b, tint[3] *= c.a;
    }
  }
  tint[3] *= alpha;
  const color32 packed(to_byte(tint[0]), to_byte(tint[1]), to_byte(tint[2]), to_byte(tint[3]));
  // The tint is compared after packing to bytes, so one that packs to full white is left out. An
  // alpha of 0.999 gives 254 and is still sent.
  if (packed.word != color32(255, 255, 255, 255).word) {
    params.flags |= GFX_RP_TINT;
    std::copy(tint, tint + 4, params.tint);
  }
  if (look.scale.x != 1.0f || look.scale.y != 1.0f || look.scale.z != 1.0f) {
    params.flags |= GFX_RP_SCALE;
    params.scale[0] = look.scale.x, params.scale[1] = look.scale.y, params.scale[2] = look.scale.z;
  }
  params.flags |= GFX_RP_ENTITY;
  if (bone_poses != nullptr) {
    // The bone array is handed over by pointer, so the family's poses have to be brought up to
    // date first.
    refresh_family();
    static_assert(sizeof(po) == sizeof(matrix4x4), "poses go to the renderer as matrices");
    params.flags |= GFX_RP_BONES | GFX_RP_BONES2;
    params.bone_count = static_cast<uint32_t>(bone_poses->count);
    params.bones = reinterpret_cast<const matrix4x4*>(bone_poses->poses);
  }
  gfxListAddMesh(m, matrix4x4(*get_abs_po()), &params);
  if (lit && bone_poses != nullptr) render_shadow();
  if (has_motion_trail()) render_motion_trail(context, pass_flags, alpha);
}

void conglomerate::render_shadow() {
  if (hires_shadows_enabled == 0 || (flag_word1 & F1_HIRES_SHADOW) == 0 || level_world::instance == nullptr) return;
  entity* child = link != nullptr ? link->first_child : nullptr;
  while (child != nullptr && child->bone_index < 0) child = child->link->next_sibling;
  if (child == nullptr) return;
  const po& own = *get_abs_po();
  const vector3d from = child->get_abs_position();
  // Searches 4 units down the entity's own y axis and not the world's, so a tilted body casts its
  // shadow along its tilt. With no surface in that reach there is no shadow.
  const vector3d to = from - own.get_y_facing() * 4.0f;
  vector3d hit, normal;
  if (!level_world::instance->world_segment_query(from, to, get_region(), 5, hit, normal, nullptr, nullptr)) return;

  const float v = get_visual_radius();
  // Half the side of the shadow square: a visual radius of 1 gives 0.55, a square 1.1 wide.
  const float h = 0.55f * v;
  const vector3d a = own.get_x_facing() * h, b = own.get_z_facing() * h;
  // Lifted slightly off the surface along its normal, so the square does not fight with the ground
  // for depth.
  const vector3d p = hit + normal * 0.005f;
  const int shadow_mesh = gfxCreateMesh(6);
  if (shadow_mesh == -1) return;
  gfxIndexPair* pairs = nullptr;
  gfxPositionRecord* positions = nullptr;
  gfxAttributeRecord* attributes = nullptr;
  gfxMeshAddSection(6, 4, 4, &pairs, &positions, &attributes);
  if (pairs != nullptr && positions != nullptr && attributes != nullptr) {
    struct corner {
      vector3d at;
      uint32_t color;
      float u, v;
    };
    const corner corners[4] = {{p - a + b, 0xFFFF0000u, 0.0f, 0.0f},
                               {p + a + b, 0xFF00FF00u, 0.0f, 1.0f},
                               {p - a - b, 0xFF0000FFu, 1.0f, 0.0f},
                               {p + a - b, 0xFFFFFF00u, 1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
      positions[i] = {corners[i].at.x, corners[i].at.y, corners[i].at.z, normal.x, normal.y, normal.z};
      attributes[i] = gfxAttributeRecord{corners[i].color, {{corners[i].u, corners[i].v}, {0.0f, 0.0f}, {0.0f, 0.0f}}};
    }
    // One strip; the repeated ends keep it apart from other sections.
    static constexpr uint16_t offsets[6] = {0, 0, 1, 2, 3, 3};
    for (int i = 0; i < 6; ++i) {
      // The offset is added to what the pair already holds, so the indices stay relative to the
      // start of this section's vertices. The order 0, 0, 1, 2, 3, 3 gives two real triangles,
      // 0-1-2 and 1-2-3, between two empty ones.
      pairs[i].position = static_cast<uint16_t>(pairs[i].position + offsets[i]);
      pairs[i].attribute = static_cast<uint16_t>(pairs[i].attribute + offsets[i]);
    }
  }
  gfxMeshSetMaterial(shadow_record);
  // The corners lie about 0.78 v from the centre (0.55 v times the square root of 2) when the axes
  // have unit length, so a sphere of radius v encloses the square.
  gfxMeshSetSphere(gfxVec4{p.x, p.y, p.z, 1.0f}, v);
  gfxCloseMesh();
  gfxListAddScratchMesh(shadow_mesh, matrix4x4(), nullptr);
}

// ---- the world's reader and the look-up table ----

entity* read_conglomerate(chunk_file& file, const entity_id& id, uint32_t construction_flags) {
  auto* c = new conglomerate(file, id, entity_flavor::CONGLOMERATE, construction_flags);
  if (entity_maker::instance != nullptr) {
    // The maker files the new conglomerate when there is one; otherwise it goes straight onto the
    // world's entity list. With neither, the returned pointer is the only hold on it.
    entity_maker::instance->add_to_world(c);
  } else if (lists() != nullptr) {
    lists()->add_entity_to_list(c);
  }
  return c;
}

// Fills the table through which other code reaches members from a plain entity pointer. Each entry
// tests the type at run time, so null or an entity of another class gives null, an empty name, 0
// or false.
void install_conglomerate_members() {
  conglomerate_members& t = installed_conglomerate_members();
  t.get_member = [](entity* c, const pooled_string& name) -> entity* {
    auto* g = dynamic_cast<conglomerate*>(c);
    return g != nullptr ? g->get_member(name) : nullptr;
  };
  t.get_member_name = [](entity* c, const entity* m) {
    auto* g = dynamic_cast<conglomerate*>(c);
    return g != nullptr ? g->get_member_name(m) : pooled_string();
  };
  t.get_member_count = [](entity* c) {
    auto* g = dynamic_cast<conglomerate*>(c);
    return g != nullptr ? g->member_count() : 0;
  };
  t.get_member_at = [](entity* c, int i) -> entity* {
    auto* g = dynamic_cast<conglomerate*>(c);
    // An index in range can still give null, where the member in that slot has been lost.
    return g != nullptr && i >= 0 && i < g->member_count() ? g->members[static_cast<size_t>(i)] : nullptr;
  };
  // A character's body is the conglomerate the reader gave a skeleton (the bone poses of its skinned
  // mesh).
  t.is_character = [](entity* c) {
    auto* g = dynamic_cast<conglomerate*>(c);
    return g != nullptr && g->bone_poses != nullptr;
  };
}

}  // namespace zv
