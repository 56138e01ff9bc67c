// The entity's life: construction, reset, removal from the world, destruction, its records and
// optional components, and the flag copies.
#include "entity/base/entity.h"

#include <limits>

#include "ai/ai_interface.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity_interface.h"
#include "entity/base/link_interface.h"
#include "entity/base/motion_effects.h"
#include "frontend/entity_widget.h"
#include "items/carried_item.h"
#include "visual/entity_anim.h"
#include "visual/visual_rep.h"
#include "world/collision/colgeom.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

int entity::offset_table[256] = {};
int entity::pass_counter = 0;
int entity::pair_counter = 0;
int entity::live_count = 0;
spline* entity::trail_splines[2] = {nullptr, nullptr};

namespace {

// Stands for "filed nowhere yet" in sector_position: no real position equals it.
constexpr float max_float = std::numeric_limits<float>::max();
// Flag word 1 bits that survive reset and that copies take from another entity: has-mesh, visible,
// high-resolution shadow, shared collision geometry, hidden member.
constexpr uint32_t kept_word1_bits = 0xa0080300;
// Flag word 2 bits that copy_flags_from leaves alone: 8-11, 18 and 19.
constexpr uint32_t own_word2_bits = 0xc0f00;

// A null name answers -1 before the table is looked at, so entities without a body part can be
// made while no table exists.
int16_t body_part_index(const char* name) {
  if (name == nullptr) return -1;
  if (body_part_table::instance == nullptr) fatal_error_cstr("entity: the body part table does not exist");
  return static_cast<int16_t>(body_part_table::instance->find_or_add(name));
}

spline* make_trail_spline() {
  auto* s = new spline;
  s->subdivisions = 5;
  s->type = 2;
  s->end_points = true;
  s->dirty = true;
  return s;
}

}  // namespace

entity::entity(const entity_id& identity, uint32_t creation_flags) {
  init(identity, entity_flavor::ENTITY, -1, creation_flags);
}

entity::entity(const entity_id& identity, entity_flavor kind, uint32_t creation_flags) {
  init(identity, kind, -1, creation_flags);
}

entity::entity(const entity_id& identity, entity_flavor kind, int16_t body_part) {
  init(identity, kind, body_part, 0);
}

entity::entity(const entity_id& identity, entity_flavor kind, const char* body_part_name) {
  init(identity, kind, body_part_index(body_part_name), 0);
}

// The steps depend on each other: the frame offset is computed from the id, and the link must
// exist before the family is marked dirty. It runs inside the constructor, so virtual calls such
// as po_changed and set_flag16 reach this class's versions, not those of a derived kind.
void entity::init(const entity_id& identity, entity_flavor kind, int16_t body_part, uint32_t creation_flags) {
  id = identity;
  flavor = kind;
  // Entered first: a second live entity with this id ends here, before anything is allocated.
  if (entity_registry::instance != nullptr) {
    entity_registry::instance->add(this);
  } else if (id.is_registered()) {
    // Only an id that needs registering is fatal here; an anonymous entity can live without a
    // registry.
    fatal_error(pooled_string("entity: no entity registry for ") + id.get_name());
  }
  handle_value = entity_handle::issue(this);
  link = new link_interface(this);
  flag_word1 = creation_flags & ~F1_SUSPENDED;
  body_part_id = body_part;
  bone_index = -1;

  rel_po = po();
  dirty_family(false);
  po_changed();

  radius = 0.0f;
  age = frame_counter();
  age.offset = get_frame_offset();

  set_flag16(true);
  sector_position = vector3d(max_float, max_float, max_float);
  flag_word1 &= ~F1_SUSPENDED;
  flag_word2 = 0;
  flag_word3 = 0;

  // The curves are shared by all entities, and live_count decides their life: made on the step
  // from 0 to 1, deleted by the destructor on the step back to 0.
  if (live_count == 0) {
    trail_splines[0] = make_trail_spline();
    trail_splines[1] = make_trail_spline();
  }
  ++live_count;
}

entity::~entity() {
  // First: nothing that the destruction below runs finds this entity through a handle.
  entity_handle::retire(handle_value);
  handle_value = 0;
  // Then those that hold it by pointer forget it, whoever destroys it: the widget that shows it,
  // the conglomerate it is a member of.
  if (owner_widget != nullptr) owner_widget->entity_ended(this);
  if (member_of != nullptr && leave_conglomerate != nullptr) leave_conglomerate(this);
  member_of = nullptr;
  if (maker_record != nullptr && leave_maker_cache != nullptr) leave_maker_cache(this);
  maker_record = nullptr;

  delete move;
  move = nullptr;

  if (--live_count == 0) {
    delete trail_splines[0];
    delete trail_splines[1];
    trail_splines[0] = trail_splines[1] = nullptr;
  }

  vrep = nullptr;

  remove_from_regions();
  primary_region = nullptr;

  // Must come before the extension record is deleted, since the geometry pointer is kept there.
  release_colgeom();

  if (ext != nullptr) {
    // The record holds motion, items and animation slots as raw pointers, so each is released by
    // hand before the record itself is deleted.
    delete ext->motion;
    ext->motion = nullptr;
    for (entity* item : ext->items) {
      if (item == nullptr) continue;
      // Given back to the maker, it is carried by nobody when it is handed out again.
      if (carried_item* carried = as_carried_item(item)) carried->carrier.reset();
      // An item without a maker record belongs to its carrier and dies with it. One from the maker
      // goes back to the maker, unless F2_RELEASED shows that it is there already, in which case
      // it is left alone.
      if (item->maker_record == nullptr) {
        delete item;
      } else if ((item->flag_word2 & F2_RELEASED) == 0) {
        if (release_to_maker != nullptr) {
          release_to_maker(item);
        } else {
          delete item;  // nobody else owns it now
        }
      }
    }
    delete_anim_slots();
    delete ext;
    ext = nullptr;
  }

  delete light_set;
  light_set = nullptr;

  damage.destroy();
  delete_ai_interface();
  anim.destroy();
  physical.destroy();
  script_data.destroy();
  sound.destroy();
  time.destroy();
  delete_convex_box();

  // The registry entry outlasts the components, so the entity can still be found by id while they
  // are destroyed.
  if (entity_registry::instance != nullptr) entity_registry::instance->remove(this);

  delete link;
  link = nullptr;
}

// The old value is retired before a new one is issued, so handles taken earlier stay dead although
// the entity lives on.
void entity::renew_handle() {
  entity_handle::retire(handle_value);
  handle_value = entity_handle::issue(this);
}

void entity::release_colgeom() {
  if (ext == nullptr || ext->geometry == nullptr) return;
  colgeom* g = ext->geometry;
  // Cleared before the geometry is let go, so a second call finds nothing to release.
  ext->geometry = nullptr;
  if (flag_word1 & F1_SHARED_COLGEOM) {
    // A shared geometry the cache no longer knows was already let go through another entity.
    collision_bank::release(g, this);
  } else {
    delete g;
  }
}

void entity::reset(uint32_t new_flags) {
  // Runs while the suspended bit is still set; the flag word is rewritten below and does not keep
  // that bit.
  unsuspend();
  const uint32_t old = flag_word1;
  age = frame_counter();
  age.offset = get_frame_offset();
  // The kept bits come from the old word and all others from new_flags: old 0x20000302 with new
  // 0x4 gives 0x20000304, so the collision bit 0x2 is lost and the shared-geometry bit stays.
  flag_word1 = (new_flags & ~kept_word1_bits) | (old & kept_word1_bits);
  set_flag16(true);
  sector_position = vector3d(max_float, max_float, max_float);
  // The record stays allocated and only returns to opaque white and unit scales.
  if (ext != nullptr && ext->render) *ext->render = entity_extension::render_record();
  walkable_rule();
  if (vrep != nullptr || mesh != nullptr) {
    flag_word1 |= F1_HAS_MESH;
    if (vrep != nullptr && vrep->get_kind() == visual_rep::MESH && vrep->animates()) flag_word1 |= F1_ACTIVE;
    set_visible(true);
  }
  if (ext != nullptr && ext->geometry != nullptr) {
    // The collision bits were just replaced by those of new_flags, so an entity that still has its
    // geometry gets them set again.
    collisions_on_again();
  }
  if (move != nullptr) {
    move->move_pending = false;
    move->was_pending = false;
  }
  flag_word2 |= F2_PROTOTYPE_MESH;
  flag_word1 |= F1_MOVABLE;
}

// The scene animation is detached first, then the regions are left, then each slot animation still
// attached is taken out of its player. Without a slot record only the regions matter.
void entity::remove_from_world() {
  anim_slot_record* record = ext != nullptr ? ext->anim_slots : nullptr;
  if (record != nullptr && record->scene_anim != nullptr && (record->scene_anim->flags & anim_ctrl::ATTACHED))
    record->scene_anim->detach();
  remove_from_regions();
  primary_region = nullptr;
  if (record == nullptr) return;
  for (entity_anim* a : record->slots) {
    if (a != nullptr && (a->flags & anim_ctrl::ATTACHED)) remove_from_player(a);
  }
}

void entity::collisions_on_as_read() {
  // The region lists are refiled only when the bit really changes.
  if ((flag_word1 & F1_COLLISIONS) == 0) {
    flag_word1 |= F1_COLLISIONS;
    update_region_collision_lists();
  }
  flag_word1 &= ~F1_OBJECT_COLLISION_ALT;
  flag_word1 |= F1_CHARACTER_COLLISION | F1_OBJECT_COLLISION;
}

void entity::collisions_on_again() {
  flag_word1 |= F1_HAS_COLGEOM;
  enable_collisions(true, true);
  set_character_collision(true);
  set_object_collision(true);
  set_object_collision_alt(false);
}

// Only ever turns walkable on; without the file's bit the current setting is left as it is.
void entity::walkable_rule() {
  if (flag_word2 & F2_FILE_WALKABLE) set_walkable(true);
}

void entity::copy_flags_from(const entity& other) {
  // Word 2 is copied before walkable_rule runs, because the rule reads F2_FILE_WALKABLE, which is
  // among the bits taken from other.
  flag_word2 = (other.flag_word2 & ~own_word2_bits) | (flag_word2 & own_word2_bits);
  flag_word3 = (flag_word3 & ~F3_USE_AMBIENT) | (other.flag_word3 & F3_USE_AMBIENT);
  flag_word1 = (flag_word1 & ~kept_word1_bits) | (other.flag_word1 & kept_word1_bits);
  walkable_rule();
}

void entity::take_instance_flags(uint32_t instance_flags) {
  flag_word1 = (flag_word1 & ~kept_word1_bits) | (instance_flags & kept_word1_bits);
  walkable_rule();
}

entity_extension& entity::get_extension() {
  if (ext == nullptr) ext = new entity_extension;
  return *ext;
}

move_record& entity::get_move_record() {
  if (move == nullptr) move = new move_record;
  return *move;
}

void entity::create_ai_interface() {
  if (ai != nullptr) return;
  // Without an installed maker the slot stays empty, so callers must still test ai after this
  // call.
  if (auto make = get_ai_hooks().make_ai_interface) ai.adopt(make(this));
}

void entity::delete_ai_interface() { ai.destroy(); }

void entity::create_convex_box() {
  if (convex_box == nullptr) convex_box = new convex_box_interface(this);
}

void entity::delete_convex_box() {
  convex_box_interface* doomed = convex_box;
  // The member is cleared before the delete, so nothing run by the box's destructor can reach it
  // through the entity.
  convex_box = nullptr;
  delete doomed;
}

void entity::set_visual_rep(const pooled_string& name) {
  auto find = get_visual_hooks().find_visual_rep;
  // The old visual rep is simply replaced, not deleted, since it belongs to its bank.
  vrep = find != nullptr ? find(name) : nullptr;
}

bool entity::clear_visual_rep() {
  const bool had = vrep != nullptr;
  vrep = nullptr;
  return had;
}

// Climbs the parents until one has a light set, so a child without its own shares the nearest
// ancestor's.
light_manager* entity::get_light_set() {
  if (light_set != nullptr) return light_set;
  entity* parent = link != nullptr ? link->parent : nullptr;
  return parent != nullptr ? parent->get_light_set() : nullptr;
}

void entity::create_light_set() {
  // Tests only the entity's own set: a child that was using its parent's lights gets a separate
  // one.
  if (light_set != nullptr) return;
  if (auto make = get_visual_hooks().new_light_set) light_set = make();
}

unsigned entity::get_max_lights() {
  light_manager* l = get_light_set();
  return l != nullptr ? l->get_light_count() : 1;
}

void entity::set_max_lights(unsigned n) {
  // The count goes to whatever set get_light_set finds, so on a child without its own it changes
  // the ancestor's lights too. A request for 5 stores 3.
  if (light_manager* l = get_light_set()) l->set_light_count(n > 3 ? 3 : n);
}

void entity::fill_offset_table() {
  // Entries from 64 up stay zero. get_frame_offset reads entry 3 x id modulo 256, so id 10 takes
  // the random value of entry 30, while id 30 reads entry 90 and gets 0.
  for (int i = 0; i < 64; ++i) offset_table[i] = zv_rand() & 0x3f;
}

}  // namespace zv
