/*
 * Implements the part of the physics body that other code talks to: keyed reads and writes of its
 * settings, forces, settings from files, the floor offset and the link to a floor entity. Forces
 * are not applied here; they collect in pending_change and pending_half until integrate consumes
 * and clears them. Flag keys read and write single bits of the shared flag word that the step also
 * tests. Changes of parent follow one pattern: copy the absolute po, relink, rewrite rel_po, then
 * mark the owner's family dirty and announce the move.
 */
#include "entity/physics/physical_interface.h"

#include "core/base/ftol.h"
#include "core/files/chunk_file.h"
#include "core/text/packed_name.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/base/section_tokens.h"
#include "entity/physics/physical_behaviour.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

// Packed once; compared in this order.
const packed_name& key(int i) {
  // A function-local static is built on the first call, so no other static initialiser can find it
  // unbuilt. The order must match key_index, and i is not range-checked: 0 to 19 are valid.
  static const packed_name keys[] = {
      "MASS",          "VOLUME",           "SLIDE_FACTOR",      "BOUNCE_FACTOR",
      "STICKY_OFFSET", "BOUNCY",           "STICKY",            "ENABLED",
      "SUSPENDED",     "GRAVITY",          "GRAVITY_MULTIPLIER", "HAS_BOUNCED",
      "IS_STUCK",      "STICKY_ORIENT",    "FLOOR_OFFSET_SCALE", "FLOOR_OFFSET_USE_RENDER_SCALE",
      "VELOCITY",      "ANGULAR_VELOCITY", "BOUNCE_POS",        "BOUNCE_NORM",
  };
  return keys[i];
}

enum key_index {
  K_MASS, K_VOLUME, K_SLIDE_FACTOR, K_BOUNCE_FACTOR, K_STICKY_OFFSET, K_BOUNCY, K_STICKY, K_ENABLED,
  K_SUSPENDED, K_GRAVITY, K_GRAVITY_MULTIPLIER, K_HAS_BOUNCED, K_IS_STUCK, K_STICKY_ORIENT,
  K_FLOOR_OFFSET_SCALE, K_FLOOR_OFFSET_USE_RENDER_SCALE, K_VELOCITY, K_ANGULAR_VELOCITY, K_BOUNCE_POS,
  // K_NUMBER_KEYS is 16, the index of VELOCITY, so number keys fill 0 to 15 and vector keys
  // follow. A new number key must go before VELOCITY in both lists.
  K_BOUNCE_NORM, K_NUMBER_KEYS = K_VELOCITY,
};

// The number key's index, or -1.
int number_key(const packed_name& k) {
  for (int i = 0; i < K_NUMBER_KEYS; ++i)
    if (k == key(i)) return i;
  return -1;
}

// The flag bit behind a flag key; 0 for the other keys.
uint32_t flag_of(int k) {
  switch (k) {
    case K_BOUNCY: return physical_interface::BOUNCY;
    case K_STICKY: return physical_interface::STICKY;
    case K_ENABLED: return physical_interface::ENABLED;
    case K_SUSPENDED: return physical_interface::SUSPENDED;
    case K_GRAVITY: return physical_interface::GRAVITY;
    case K_HAS_BOUNCED: return physical_interface::HAS_BOUNCED;
    case K_IS_STUCK: return physical_interface::IS_STUCK;
    case K_STICKY_ORIENT: return physical_interface::STICKY_ORIENT;
    default: return 0;
  }
}

// Takes e off its parent, keeping where it is in the world.
void detach_in_place(entity& e) {
  // Copied by value before the unlink, because the absolute po depends on the parent. Without a
  // parent, rel_po is itself the world placement, so the copy can be stored as it is.
  const po absolute = *e.get_abs_po();
  e.link->set_parent(nullptr);
  e.rel_po = absolute;
  e.dirty_family(false);
  e.po_changed();
}

}  // namespace

physical_interface::physical_interface(entity* owner_entity) : physical_interface_base(owner_entity) {}

// Defaulted here rather than in the header, where physical_behaviour is only declared: the
// unique_ptr needs the complete type to delete it.
physical_interface::~physical_interface() = default;

bool physical_interface::get_ifc_num(const packed_name& k, float& out) {
  const int i = number_key(k);
  switch (i) {
    case -1: return false;
    case K_MASS: out = mass; return true;
    case K_VOLUME: out = volume; return true;
    case K_SLIDE_FACTOR: out = slide_factor; return true;
    case K_BOUNCE_FACTOR: out = bounce_factor; return true;
    case K_STICKY_OFFSET: out = sticky_offset; return true;
    case K_GRAVITY_MULTIPLIER: out = gravity_multiplier; return true;
    case K_FLOOR_OFFSET_SCALE: out = floor_offset_scale; return true;
    case K_FLOOR_OFFSET_USE_RENDER_SCALE: out = floor_offset_uses_render_scale ? 1.0f : 0.0f; return true;
    // Only flag keys get this far, so flag_of gives a non-zero mask and the answer is exactly 1 or
    // 0.
    default: out = (flags & flag_of(i)) != 0 ? 1.0f : 0.0f; return true;
  }
}

bool physical_interface::set_ifc_num(const packed_name& k, float value) {
  const int i = number_key(k);
  switch (i) {
    case -1:
    // These two need their own cases: they have flag bits, so the default branch would otherwise
    // write them.
    case K_HAS_BOUNCED:
    case K_IS_STUCK: return false;  // read-only
    case K_MASS: mass = value; return true;
    case K_VOLUME: volume = value; return true;
    case K_SLIDE_FACTOR: slide_factor = value; return true;
    case K_BOUNCE_FACTOR: bounce_factor = value; return true;
    case K_STICKY_OFFSET: sticky_offset = value; return true;
    case K_GRAVITY_MULTIPLIER: gravity_multiplier = value; return true;
    case K_FLOOR_OFFSET_SCALE: floor_offset_scale = value; return true;
    // Truncation makes 0.5 count as off here, while the flag keys below take any non-zero value,
    // 0.5 included, as on.
    case K_FLOOR_OFFSET_USE_RENDER_SCALE: floor_offset_uses_render_scale = ftol_truncate(value) != 0; return true;
    default: set_flag(flag_of(i), value != 0.0f); return true;
  }
}

bool physical_interface::get_ifc_vec(const packed_name& k, vector3d& out) {
  if (k == key(K_VELOCITY)) {
    out = velocity;
  } else if (k == key(K_ANGULAR_VELOCITY)) {
    out = angular_velocity;
  } else if (k == key(K_BOUNCE_POS)) {
    out = bounce_position;
  } else if (k == key(K_BOUNCE_NORM)) {
    out = bounce_normal;
  } else {
    return false;
  }
  return true;
}

bool physical_interface::set_ifc_vec(const packed_name& k, const vector3d& value) {
  if (k == key(K_VELOCITY)) {
    velocity = value;
  } else if (k == key(K_ANGULAR_VELOCITY)) {
    angular_velocity = value;
  } else {
    // Also reached for BOUNCE_POS and BOUNCE_NORM, which can be read but not set.
    return false;
  }
  return true;
}

void physical_interface::set_flag(uint32_t mask, bool on) {
  if (on) {
    flags |= mask;
  } else {
    flags &= ~mask;
  }
}

void physical_interface::apply_force(const vector3d& force, bool impulse, const vector3d*, int) {
  // Guards the division too. With mass 2, a spread force of (0, 10, 0) adds 5 to pending_change.y
  // and 2.5 to pending_half.y; integrate then raises the velocity by 5 but moves the body at 2.5
  // less than the new velocity.
  if (mass != 0.0f) {
    const vector3d d = force * (1.0f / mass);
    pending_change += d;
    if (impulse) {
      flags |= LAUNCHED;
    } else {
      pending_half += d * 0.5f;
    }
    // integrate zeroes the velocity of a stationary owner and drops what was gathered, so the
    // force would be lost without this.
    owner->set_stationary(false);
  }
  // Runs even with mass 0. Parent and floor entity are tested separately, since either can be set
  // without the other.
  if (owner->ai != nullptr) {
    if (owner->link->parent != nullptr) detach_in_place(*owner);
    if (floor_entity != nullptr) {
      update_root_anims();
      floor_entity = nullptr;
    }
  }
  // Leaving the floor also stops update_floor from skipping its probe for an idle AI.
  if (force.y > 0.0f) on_floor = false;
}

void physical_interface::read_physics(chunk_file& file) {
  pooled_string token;
  while (section_tokens::next_in_section(file, token)) {  // the section may end with the file
    token.to_lower();
    // Stays null for the two render-scale keywords, which take no number, and for unknown ones, so
    // nothing is read after them.
    float* value = nullptr;
    if (token == "floor_offset_use_render_scale") {
      floor_offset_uses_render_scale = true;
    } else if (token == "floor_offset_non_render_scale") {
      floor_offset_uses_render_scale = false;
    } else if (token == "floor_offset_scale") {
      value = &floor_offset_scale;
    } else if (token == "mass") {
      value = &mass;
    } else if (token == "volume") {
      value = &volume;
    } else if (token == "slide_factor") {
      value = &slide_factor;
    } else if (token == "bounce_factor") {
      value = &bounce_factor;
    } else if (token == "sticky_offset") {
      value = &sticky_offset;
    } else if (token == "gravity_multiplier") {
      value = &gravity_multiplier;
    }
    if (value != nullptr) file.read_float(*value);
  }
}

// Flags, motion and the last computed floor_offset stay the receiver's own.
void physical_interface::copy_settings(const physical_interface& other) {
  floor_offset_uses_render_scale = other.floor_offset_uses_render_scale;
  floor_offset_scale = other.floor_offset_scale;
  mass = other.mass;
  volume = other.volume;
  slide_factor = other.slide_factor;
  bounce_factor = other.bounce_factor;
  sticky_offset = other.sticky_offset;
  gravity_multiplier = other.gravity_multiplier;
}

float physical_interface::get_floor_offset() {
  entity_anim* source = nullptr;
  // Goes from the highest slot down and stops at the first match, so a higher slot wins over a
  // lower one.
  for (int slot = entity::ANIM_SLOT_COUNT - 1; slot >= 0 && source == nullptr; --slot) {
    entity_anim* a = owner->get_anim(slot);
    if (a != nullptr && a->floor_offset > 0.0f && a->is_root(owner)) source = a;
  }
  // The chosen animation decides alone: if it is inactive, the stored value is returned and no
  // lower slot is tried.
  if (source == nullptr || !source->is_active()) return floor_offset;
  vector3d root(0.0f, 0.0f, 0.0f);
  source->get_root_position(root);
  float s = 1.0f;
  if (floor_offset_uses_render_scale && owner->ext != nullptr && owner->ext->render) s = owner->ext->render->scale.y;
  // Both the animation's offset and its root height are scaled: 0.5 and 0.25 with a scale of 2 and
  // s of 1 give 1.5. The result is stored as the fallback for later calls.
  floor_offset = source->floor_offset * floor_offset_scale * s + root.y * floor_offset_scale * s;
  return floor_offset;
}

// Does nothing when e is already the parent, or when e is null and there is no parent.
void physical_interface::attach_in_place(entity* e) {
  entity* parent = owner->link->parent;
  if (e != nullptr && parent != e) {
    const po absolute = *owner->get_abs_po();
    owner->link->set_parent(e);
    // Expresses the world placement in the new parent's frame: with no rotation, an owner at
    // height 7 under a parent at height 5 gets a relative height of 2.
    absolute.multiply(e->get_abs_po()->inverse(), owner->rel_po);
    owner->dirty_family(false);
    owner->po_changed();
  } else if (e == nullptr && parent != nullptr) {
    detach_in_place(*owner);
  }
}

void physical_interface::set_floor_entity(entity* e) {
  // Done even when e is already the floor entity, because the parent can change separately:
  // respond_to_hit links the body to what it sticks to without touching floor_entity.
  attach_in_place(e);
  if (e != floor_entity) {
    update_root_anims();
    floor_entity = e;
  }
}

void physical_interface::update_root_anims() {
  for (int slot = 0; slot <= 12; ++slot) {
    if (owner->anim_finished(slot)) continue;
    if (entity_anim* a = owner->get_anim(slot)) a->update_root();
  }
}

physical_interface& create_physical_interface(entity& owner) {
  // Ownership passes to the entity; a second call finds the component and returns the same one.
  if (!owner.physical) owner.physical.adopt(new physical_interface(&owner));
  return *owner.physical.get();
}

physical_interface& make_file_physical_interface(entity& owner) {
  // Returning early keeps an existing body's flags and mass from being overwritten.
  if (owner.physical) return *owner.physical.get();
  physical_interface& body = create_physical_interface(owner);
  body.flags |= physical_interface::ENABLED | physical_interface::GRAVITY | physical_interface::FROM_FILE;
  // The default mass of 0 would make apply_force ignore every force.
  body.mass = 1.0f;
  owner.set_stationary(false);
  return body;
}

physical_interface* get_physical_interface(const entity& e) { return e.physical.get(); }

}  // namespace zv
