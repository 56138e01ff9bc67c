// The entity's own behaviour in its table of operations: keyed accessors, flags, collision
// geometry, velocity, looks, lights, timed moves and hit points, and the level script calls.
#include <cstring>

#include "ai/ai_interface.h"
#include "core/base/error_report.h"
#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "hwl/graphics/gfx_api.h"
#include "script/level_script_hooks.h"
#include "visual/visual_rep.h"
#include "world/collision/capsule_colgeom.h"
#include "world/collision/mesh_colgeom.h"
#include "world/level_space.h"

namespace zv {

pooled_string entity::signal_error_prefix() const {
  return pooled_string("Entity: ") + id.get_name() + "\nFlavor: " + entity_flavor_name(flavor) + "\n";
}

// Matches text against the end of each signal name, so "DAMAGED" and "entity::DAMAGED" both give
// 1. The lowest id wins when several names share the ending, and an empty text matches id 0. Text
// must not be null; 0xffff means no match.
int entity::get_signal_id(const char* text) {
  const size_t n = std::strlen(text);
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    const char* name = entity_signal_name(i);
    const size_t length = std::strlen(name);
    // The length test comes first because a longer text would make the unsigned subtraction wrap
    // round.
    if (length >= n && std::memcmp(name + length - n, text, n) == 0) return i;
  }
  return 0xffff;
}

// ---- keyed accessors: the components in turn, the first that knows the key answers ----

namespace {

// The first component in order (null slots skipped) whose ask answers true.
template <size_t N, class Ask>
bool first_answer(entity_interface* const (&order)[N], Ask ask) {
  // Stops at the first true answer, so later components are not even asked. The order of the array
  // decides who wins when two components know the same key.
  for (entity_interface* c : order) {
    if (c != nullptr && ask(*c)) return true;
  }
  return false;
}

}  // namespace

bool entity::get_ifc_num(const packed_name& key, float& out) {
  entity_interface* const order[] = {damage.base(), script_data.base(), ai.base(), physical.base(), time.base()};
  return first_answer(order, [&](entity_interface& c) { return c.get_ifc_num(key, out); });
}

// Keeps the order of get_ifc_num, so that a key two components can both read and set goes to the
// same one. A key the first can read but not set still falls through to a later component here.
bool entity::set_ifc_num(const packed_name& key, float value) {
  entity_interface* const order[] = {damage.base(), script_data.base(), ai.base(), physical.base(), time.base()};
  return first_answer(order, [&](entity_interface& c) { return c.set_ifc_num(key, value); });
}

// Vectors and strings: the time component has none.
bool entity::get_ifc_vec(const packed_name& key, vector3d& out) {
  entity_interface* const order[] = {damage.base(), script_data.base(), ai.base(), physical.base()};
  return first_answer(order, [&](entity_interface& c) { return c.get_ifc_vec(key, out); });
}

bool entity::set_ifc_vec(const packed_name& key, const vector3d& value) {
  entity_interface* const order[] = {damage.base(), script_data.base(), ai.base(), physical.base()};
  return first_answer(order, [&](entity_interface& c) { return c.set_ifc_vec(key, value); });
}

bool entity::get_ifc_str(const packed_name& key, pooled_string& out) {
  entity_interface* const order[] = {damage.base(), script_data.base(), ai.base(), physical.base()};
  return first_answer(order, [&](entity_interface& c) { return c.get_ifc_str(key, out); });
}

bool entity::set_ifc_str(const packed_name& key, const pooled_string& value) {
  entity_interface* const order[] = {damage.base(), script_data.base(), ai.base(), physical.base()};
  return first_answer(order, [&](entity_interface& c) { return c.set_ifc_str(key, value); });
}

// ---- flags ----

void entity::set_flags(uint32_t mask, bool on) { set_bits(flag_word1, mask, on); }

void entity::set_ext_flags(uint32_t mask, bool on) { set_bits(flag_word2, mask, on); }

void entity::set_default_active() {
  switch (flavor) {
    case entity_flavor::ENTITY:
    case entity_flavor::MARKER:
    case entity_flavor::MIC:
    case entity_flavor::LIGHT_SOURCE:
    case entity_flavor::CONGLOMERATE:
      set_active(false);
      break;
    // Every flavor not listed above starts active, NULL_FLAVOR included.
    default:
      set_active(true);
      break;
  }
}

void entity::enable_collisions(bool on, bool refile) {
  // An unchanged state returns before the refiling. A caller that passed refile as false must
  // update the region lists itself, since repeating the call with true does nothing.
  if (are_collisions_enabled() == on) return;
  set_bits(flag_word1, F1_COLLISIONS, on);
  if (refile) update_region_collision_lists();
}

bool entity::collides_with_characters() const {
  const colgeom* g = get_colgeom();
  // Both sides must agree: the entity's flag and the geometry's own answer. Without geometry the
  // result is false whatever the flags say.
  return (flag_word1 & F1_CHARACTER_COLLISION) && g != nullptr && g->collides_with_characters();
}

bool entity::collides_with_objects() const {
  const colgeom* g = get_colgeom();
  return (flag_word1 & F1_OBJECT_COLLISION) && g != nullptr && g->collides_with_terrain();
}

bool entity::collides_with_objects_alt() const {
  const colgeom* g = get_colgeom();
  return (flag_word1 & F1_OBJECT_COLLISION_ALT) && g != nullptr && g->collides_with_terrain();
}

// ---- collision geometry ----

void entity::set_colgeom_flags(uint32_t mask, bool on) {
  colgeom* g = get_colgeom();
  // Other geometry types are ignored without a message; the type test is also what makes the cast
  // below valid.
  if (g == nullptr || g->get_type() != colgeom::MESH) return;
  set_bits(static_cast<mesh_colgeom*>(g)->flags, mask, on);
}

void entity::update_colgeom_po(const po* p) {
  // A null p means the entity's own absolute po.
  if (colgeom* g = get_colgeom()) g->transform(p != nullptr ? *p : *get_abs_po());
}

void entity::clear_colgeom_flag() {
  // Makes the next prepare_colgeom place an unshared geometry again.
  if (colgeom* g = get_colgeom()) g->transformed = false;
}

// Makes the geometry ready for a query. If an unshared geometry is already transformed, p is
// ignored until clear_colgeom_flag is called.
colgeom* entity::prepare_colgeom(const po* p, float scale) {
  colgeom* g = get_colgeom();
  if (g == nullptr) return nullptr;
  // A shared geometry is placed with each user's own po at each use, never carried here.
  if (!g->transformed && (flag_word1 & F1_SHARED_COLGEOM) == 0) update_colgeom_po(p);
  // Set on every call, even when the placement is skipped. On a shared geometry the scale stays
  // for whoever queries next, so each user has to set its own.
  g->set_scale(scale);
  return g;
}

void entity::colgeom_point_query(vector3d& out, const vector3d& direction) {
  // Queries the geometry as it stands, whereas get_colgeom_point prepares it first. Both leave out
  // unchanged when there is no geometry.
  if (colgeom* g = get_colgeom()) g->support_point(out, direction);
}

void entity::get_colgeom_point(vector3d& out, const vector3d& direction) {
  if (colgeom* g = prepare_colgeom(nullptr, 1.0f)) g->support_point(out, direction);
}

// ---- motion ----

void entity::get_velocity(vector3d& out) {
  // The velocity is the entity's own plus, for a linked entity, the root's velocity and the effect
  // of the root's turning. Entities between the two add their placement but not their own
  // velocities.
  vector3d own = physical ? physical.base()->velocity : vector3d(0.0f, 0.0f, 0.0f);
  const bool moving = move != nullptr && move->move_pending;
  entity* parent = link != nullptr ? link->parent : nullptr;
  if (parent == nullptr) {
    // A pending move counts as offset over duration: (3, 0, 0) over 0.5 seconds adds 6 per second
    // along x. The timed starts refuse durations that are not above zero, which keeps this
    // division valid.
    if (moving) own += move->pending.get_position() * (1.0f / move->duration);
    out = own;
    return;
  }
  // For a linked entity the pending move counts only when its parent is also the floor it stands
  // on.
  if (moving && physical && physical.base()->floor_entity == parent) {
    own += move->pending.get_position() * (1.0f / move->duration);
  }
  // The lever arm about the root, in the root's frame: the chain's relative transforms below it.
  po arm = rel_po;
  entity* root = parent;
  // For an entity under A under root R, the arm becomes rel_po * A.rel_po, and R's own po is left
  // out. Each ancestor is expected to have a link component, as it is read without a null test.
  while (root->link->parent != nullptr) {
    arm = arm * root->rel_po;
    root = root->link->parent;
  }
  vector3d v, w;
  // The root has no parent, so this call ends in the short branch above.
  root->get_velocity(v);
  root->get_angular_velocity(w);
  out = own + v + vector3d_cross(arm.get_position(), w);
}

void entity::get_angular_velocity(vector3d& out) {
  // Only the entity's own spin; nothing is added from a parent.
  out = physical ? physical.base()->angular_velocity : vector3d(0.0f, 0.0f, 0.0f);
}

const vector3d& entity::get_zero_vector() const {
  static const vector3d zero{0.0f, 0.0f, 0.0f};
  return zero;
}

void entity::pending_move_offset(vector3d& out, bool skip_local, const vector3d& local_offset) {
  // Sums pending offsets up the parent chain. Each level turns the sum from below by its rel_po
  // and adds its own offset: a child's (1, 0, 0) under an unrotated parent moving (0, 2, 0) gives
  // (1, 2, 0). The climb stops at an entity with no parent or whose parent is its floor.
  vector3d sum = skip_local ? vector3d(0.0f, 0.0f, 0.0f) : rel_po.xform_vector(local_offset);
  if (move != nullptr && move->move_pending) sum += move->pending.get_position();
  entity* parent = link != nullptr ? link->parent : nullptr;
  entity* floor = physical ? physical.base()->floor_entity.get() : nullptr;
  if (parent != nullptr && parent != floor) {
    parent->pending_move_offset(out, false, sum);
    return;
  }
  out = sum;
}

// ---- timed moves ----

const po& entity::get_last_po() const { return move != nullptr ? move->pending : identity_po; }

namespace {

void start_move(entity& e) {
  // An existing record means the set-up was done by an earlier move, so the static-object test and
  // the list update run only for the first one.
  if (e.move != nullptr) return;
  const entity_extension* x = e.ext;
  if (e.is_walkable() && (e.flag_word1 & F1_MOVABLE) == 0 && x != nullptr && x->collision_box) {
    fatal_error(pooled_string("Tried to manipulate static walkable object, ID: ") + e.id.get_name());
  }
  e.get_move_record();
  // Stores the starting position and clears the pending move before the caller writes a new one.
  e.update_last_po();
  e.update_region_frame_lists();
}

}  // namespace

void entity::start_timed_transform(const po& delta, float seconds) {
  // Written as a negated test so that a NaN duration is refused as well.
  if (!(seconds > 0.0f)) return;
  start_move(*this);
  move->pending = move->move_pending ? move->pending * delta : delta;
  move->duration = seconds;
  move->move_pending = true;
}

void entity::start_timed_translate(const vector3d& offset, float seconds) {
  if (!(seconds > 0.0f)) return;
  start_move(*this);
  // Offsets add up but the last duration replaces the earlier one: (2, 0, 0) over 1 second
  // followed by (1, 0, 0) over 0.5 leaves (3, 0, 0) over 0.5, which get_velocity reports as 6 per
  // second.
  if (move->move_pending) {
    move->pending.set_position(move->pending.get_position() + offset);
  } else {
    move->pending.set_position(offset);
  }
  move->duration = seconds;
  move->move_pending = true;
}

void entity::update_last_po() {
  move_record& m = get_move_record();
  // Must be saved before the next line clears the flag it copies.
  m.was_pending = m.move_pending;
  m.move_pending = false;
  m.pending = po();
  m.last_position = get_abs_position();
  m.frame_motion = vector3d(0.0f, 0.0f, 0.0f);
  colgeom* g = get_colgeom();
  // Only a capsule is remembered. Its end points are stored in absolute space, so the copy does
  // not follow the entity when it moves on.
  if (g != nullptr && g->get_type() == colgeom::CAPSULE) {
    const auto* c = static_cast<const capsule_colgeom*>(g);
    const po& abs = *get_abs_po();
    m.last_capsule = move_record::capsule_copy{abs.xform_point(c->base_point), abs.xform_point(c->end_point), c->radius};
  }
}

void entity::record_frame_motion(const vector3d& displacement, float /*dt*/) {
  // Adds up over several calls until update_last_po sets the sum back to zero.
  get_move_record().frame_motion += displacement;
}

const move_record::capsule_copy* entity::get_last_capsule() const {
  // Null until update_last_po has run with a capsule geometry. The pointer leads into the move
  // record, so the next such run changes what it shows.
  return move != nullptr && move->last_capsule ? &*move->last_capsule : nullptr;
}

// An entity without a move record has no stored position, so its current one serves.
vector3d entity::get_last_position() { return move != nullptr ? move->last_position : get_abs_position(); }

// ---- looks ----

void entity::free_vrep_build_data() {
  if (vrep != nullptr && vrep->get_kind() == visual_rep::MESH) vrep->free_build_data();
}

float entity::vrep_distance_query(const vector3d& point) const {
  return vrep != nullptr ? vrep->distance_query(point) : 0.0f;
}

vector3d entity::get_visual_center() {
  if (mesh == nullptr) return get_abs_position();
  const float* c = mesh->sphere_centre;
  // The sphere centre is kept in the mesh's own space and has to be carried to the entity's
  // absolute placement.
  return get_abs_po()->xform_point(vector3d(c[0], c[1], c[2]));
}

float entity::get_visual_radius() { return mesh != nullptr ? mesh->radius : 0.0f; }

int entity::get_mesh_bone_count() const { return mesh != nullptr ? static_cast<int>(mesh->bone_count) : 0; }

bool entity::has_animated_vrep() const {
  return vrep != nullptr && (vrep->get_frame_count() > 1 || vrep->animates());
}

bool entity::fades_with_distance() const {
  const startup_options* options = startup_options::instance;
  return options != nullptr && options->flags[startup_flag::DISTANCE_FADING] && vrep != nullptr &&
         vrep->fades_with_distance();
}

void entity::set_render_color(const color32& c) {
  entity_extension& x = get_extension();
  // The render block is made by whichever of the three setters comes first; later calls change
  // only their own field.
  if (!x.render) x.render.emplace();
  x.render->color = c;
}

void entity::set_render_scale(const vector3d& s) {
  entity_extension& x = get_extension();
  if (!x.render) x.render.emplace();
  x.render->scale = s;
}

void entity::set_render_depth_scale(float s) {
  entity_extension& x = get_extension();
  if (!x.render) x.render.emplace();
  x.render->depth_scale = s;
}

// ---- lights: only light sources have them ----

namespace {

// The noreturn mark is what lets the getters below have no return statement.
[[noreturn]] void not_a_light(const entity& e) { fatal_error(e.id.get_name() + " is not a light source."); }

}  // namespace

colorf entity::get_light_color() { not_a_light(*this); }
void entity::set_light_color(const colorf&) { not_a_light(*this); }
colorf entity::get_light_additive_color() { not_a_light(*this); }
void entity::set_light_additive_color(const colorf&) { not_a_light(*this); }
float entity::get_light_near_range() { not_a_light(*this); }
void entity::set_light_near_range(float) { not_a_light(*this); }
float entity::get_light_cutoff_range() { not_a_light(*this); }
void entity::set_light_cutoff_range(float) { not_a_light(*this); }
void entity::add_light_category(int) { not_a_light(*this); }
void entity::remove_light_category(int) { not_a_light(*this); }

// ---- hit points ----

float entity::get_hit_points() const {
  // Without a damage component an entity reads as 1 of 1 hit points and counts as alive.
  return damage ? static_cast<float>(damage.base()->hit_points.value) : 1.0f;
}

float entity::get_max_hit_points() const {
  return damage ? static_cast<float>(damage.base()->hit_points.max) : 1.0f;
}

bool entity::is_alive() const { return !damage || damage.base()->hit_points.value > 0; }

// ---- level script calls ----

namespace {

// Builds the look-up key: "OpenDoor" with "(entity)" becomes "opendoor(entity)". Only the name is
// lower-cased.
pooled_string script_signature(const pooled_string& name, const char* arguments) {
  pooled_string signature = name;
  signature.to_lower();
  signature += arguments;
  return signature;
}

int find_level_function(const pooled_string& signature) {
  auto find = get_level_script_hooks().find_function;
  // With no finder installed the answer is -1, which callers treat like an unknown function.
  return find != nullptr ? find(signature.c_str()) : -1;
}

}  // namespace

vm_thread* entity::run_script_function(const pooled_string& name) {
  if (name.empty()) return nullptr;
  const pooled_string signature = script_signature(name, "(entity)");
  const int function = find_level_function(signature);
  auto spawn = get_level_script_hooks().spawn_with_argument;
  // The warning below therefore also appears when the function exists but no spawn hook is
  // installed.
  if (function >= 0 && spawn != nullptr) return spawn(function, this);
  warning(id.get_name() + ": script function '" + signature + "' not found");
  return nullptr;
}

void entity::run_global_script(const pooled_string& name) {
  if (name.empty()) return;
  const int function = find_level_function(script_signature(name, "()"));
  auto run = get_level_script_hooks().run_now;
  // A missing function or hook is passed over silently here, unlike in run_script_function, and
  // the script receives no entity.
  if (function >= 0 && run != nullptr) run(function);
}

}  // namespace zv
