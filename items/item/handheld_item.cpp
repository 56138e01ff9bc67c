/*
 * Shows a carried item as a separate child entity on the holder's body, using limbs, placements
 * and AI traits read from the item's file. draw() and holster() create the child if it is missing,
 * link it through place_hand() and update the drawn bit. hand_visible stores whether the child is
 * wanted on screen, and frame_advance() combines it with the holder's visibility, so a visibility
 * set on the child alone lasts only until then. The owner must be set before draw() or holster(),
 * because both link to the owner of that moment.
 */
#include "items/item/handheld_item.h"

#include "ai/ai_interface.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/link_interface.h"
#include "entity/base/section_tokens.h"
#include "entity/kinds/conglomerate.h"
#include "script/script_calls.h"
#include "world/entity_lists.h"
#include "world/level_world.h"

namespace zv {

namespace {

using section_tokens::next_in_section;
using section_tokens::next_token;

vector3d read_vector(chunk_file& file) {
  vector3d v(0.0f, 0.0f, 0.0f);
  file.read_float(v.x);
  file.read_float(v.y);
  file.read_float(v.z);
  return v;
}

// Recomputes the sector after the entity has moved or been relinked. Without a level world there
// is no terrain to search, so the sector stays as it was.
void refile(entity& e) {
  if (level_world::instance != nullptr) e.compute_sector(level_world::instance->get_terrain(), false);
}

// One keyword of the ai_info section. A word that belongs to an exclusive group clears the whole
// group first, so the last word of a group in the file wins; a word with a zero set value only
// switches bits off.
struct ai_word {
  const char* word;
  uint32_t set;
  uint32_t clear;  // bits the word clears before it sets its own
};

using hh = handheld_item;
// Several words may share one bit. force_aim and force_no_aim are separate bits that do not clear
// each other, so a file naming both ends up with both set.
constexpr ai_word ai_words[] = {
    {"rifle", hh::AI_RIFLE, hh::AI_CLASS_BITS},
    {"shotgun", hh::AI_SHOTGUN, hh::AI_CLASS_BITS},
    {"pistol", hh::AI_PISTOL, hh::AI_CLASS_BITS},
    {"launcher", hh::AI_LAUNCHER, hh::AI_CLASS_BITS},
    {"hand_grenade", hh::AI_HAND_GRENADE, hh::AI_CLASS_BITS},
    {"automatic", hh::AI_AUTOMATIC, 0},
    {"non_automatic", 0, hh::AI_AUTOMATIC},
    {"close_range", hh::AI_NEAR, hh::AI_RANGE_BITS},
    {"short_range", hh::AI_NEAR, hh::AI_RANGE_BITS},
    {"near_range", hh::AI_NEAR, hh::AI_RANGE_BITS},
    {"mid_range", hh::AI_MID, hh::AI_RANGE_BITS},
    {"medium_range", hh::AI_MID, hh::AI_RANGE_BITS},
    {"far_range", hh::AI_FAR, hh::AI_RANGE_BITS},
    {"long_range", hh::AI_FAR, hh::AI_RANGE_BITS},
    {"dual", hh::AI_DUAL, 0},
    {"single", 0, hh::AI_DUAL},
    {"pump_action", hh::AI_PUMP_ACTION, 0},
    {"non_pump_action", 0, hh::AI_PUMP_ACTION},
    {"force_aim", hh::AI_FORCE_AIM, 0},
    {"un_force_aim", 0, hh::AI_FORCE_AIM},
    {"force_no_aim", hh::AI_FORCE_NO_AIM, 0},
    {"un_force_no_aim", 0, hh::AI_FORCE_NO_AIM},
};

}  // namespace

// The offset is written last as a plain position, so neither the rotations nor the scale move it.
// Angles are converted one axis at a time: 90 degrees becomes about 1.5708 radians. Changing the
// order x, y, z changes the result whenever more than one angle is set.
po handheld_placement(const vector3d& offset, const vector3d& rotation_degrees, float scale) {
  po p;
  po r;
  r.make_rotate_x(rotation_degrees.x * handheld_item::degrees_to_radians);
  p = p * r;
  r.make_rotate_y(rotation_degrees.y * handheld_item::degrees_to_radians);
  p = p * r;
  r.make_rotate_z(rotation_degrees.z * handheld_item::degrees_to_radians);
  p = p * r;
  if (scale != 1.0f) p.scale_rotation(scale);
  p.set_position(offset);
  return p;
}

// ---- item_child ----

item_child::item_child() : entity(entity_id::make_unique(), entity_flavor::ENTITY, child_flags) {}

// Records the whole character as the holder even when the mesh hangs under one of its members, so
// light and later lookups go to the character and not to the limb.
void item_child::attach(entity* holder_entity, const pooled_string& limb, const po& placement, bool) {
  holder = holder_entity;
  entity* parent = holder_entity;
  if (holder_entity != nullptr && holder_entity->flavor == entity_flavor::CONGLOMERATE && !limb.empty()) {
    if (auto* c = dynamic_cast<conglomerate*>(holder_entity)) {
      if (entity* member = c->get_member(limb)) parent = member;
    }
  }
  // With a null holder the old link is kept and only the placement changes.
  if (parent != nullptr && link != nullptr) link->set_parent(parent);
  set_rel_po(placement);
  // The child is shown whatever state it had; a caller that wants it hidden has to hide it after
  // this call.
  set_visible(true);
}

light_manager* item_child::get_holder_light_set() {
  entity* h = holder.get();
  return h != nullptr && h->is_visible() ? h->get_light_set() : nullptr;
}

// ---- handheld_item ----

handheld_item::handheld_item(const entity_id& identity, uint32_t construction_flags)
    : item(identity, construction_flags) {
  set_defaults();
}

handheld_item::handheld_item(chunk_file& file, const entity_id& identity, uint32_t construction_flags)
    : item(file, identity, construction_flags) {
  set_defaults();
}

handheld_item::~handheld_item() {
  // Carried, it is on the world's always-active list; deleted with its carrier, it must leave it.
  if (world_entity_lists::instance != nullptr) world_entity_lists::instance->forget_entity(this);
  // The handle reads null if the hand entity was already destroyed elsewhere, which prevents a
  // second delete.
  entity* hand = hand_entity.get();
  if (hand == nullptr) return;
  // A hand entity in the world's list is the world's to destroy.
  if (world_entity_lists::instance == nullptr || !world_entity_lists::instance->remove_entity(hand)) delete hand;
}

// Leaves min_range, max_range and ai_flags alone; they keep their member initialisers of 0, 30 and
// pistol at mid range. anim_name follows item_name, so it depends on the base constructor having
// run first.
void handheld_item::set_defaults() {
  hand_entity = nullptr;
  owner = nullptr;
  anim_name = item_name;
  flags = 0;
  drawn_limb = pooled_string("BIP01 R HAND");
  holster_limb = pooled_string();
  drawn_po = po();
  holster_po = po();
  hand_visible = false;
}

entity* handheld_item::make_instance(const entity_id& identity, uint32_t construction_flags) {
  // The unique_ptr owns the copy until it is filled in; after release() the caller owns it.
  auto copy = std::make_unique<handheld_item>(identity, construction_flags);
  copy->copy_from(*this);
  return copy.release();
}

// The owner, the hand entity and hand_visible are not copied, so a copy starts without a holder
// and makes its own child when needed. flags come over whole, the drawn bit included. A prototype
// of another item kind supplies only the item part.
void handheld_item::copy_from(item& prototype) {
  item::copy_from(prototype);
  auto* p = dynamic_cast<handheld_item*>(&prototype);
  if (p == nullptr) return;
  flags = p->flags;
  drawn_limb = p->drawn_limb;
  holster_limb = p->holster_limb;
  drawn_po = p->drawn_po;
  holster_po = p->holster_po;
  min_range = p->min_range;
  max_range = p->max_range;
  ai_flags = p->ai_flags;
  anim_name = p->anim_name;
}

// ---- sections ----

bool handheld_item::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label == "orientation:") {
    read_orientation(file);
    return true;
  }
  if (label == "ai_info:") {
    read_ai_info(file);
    return true;
  }
  return item::handle_enx_chunk(file, label);
}

// Values are collected in locals and turned into placements after the loop, so the keywords may
// come in any order. Both placements are rewritten even if the section names just one: missing
// offsets and rotations count as zero and missing scales as 1. A limb that is not named keeps its
// earlier value.
void handheld_item::read_orientation(chunk_file& file) {
  vector3d drawn_offset(0.0f, 0.0f, 0.0f), drawn_rotation(0.0f, 0.0f, 0.0f);
  vector3d holster_offset(0.0f, 0.0f, 0.0f), holster_rotation(0.0f, 0.0f, 0.0f);
  float drawn_scale = 1.0f, holster_scale = 1.0f;
  pooled_string k;
  while (next_in_section(file, k)) {
    if (k == "render_axis") {
      // Accepted; no value follows it.
    } else if (k == "drawn_limb") {
      file.read_string(drawn_limb);
    } else if (k == "drawn_offset") {
      drawn_offset = read_vector(file);
    } else if (k == "drawn_rotation") {
      drawn_rotation = read_vector(file);
    } else if (k == "drawn_scale") {
      file.read_float(drawn_scale);
    } else if (k == "holster_limb") {
      file.read_string(holster_limb);
      if (holster_limb == "NONE") holster_limb = pooled_string();
    } else if (k == "holster_offset") {
      holster_offset = read_vector(file);
    } else if (k == "holster_rotation") {
      holster_rotation = read_vector(file);
    } else if (k == "holster_scale") {
      file.read_float(holster_scale);
    } else {
      fatal_errorf("%s: unknown keyword '%s' in orientation section", file.get_filename().c_str(), k.c_str());
    }
  }
  drawn_po = handheld_placement(drawn_offset, drawn_rotation, drawn_scale);
  holster_po = handheld_placement(holster_offset, holster_rotation, holster_scale);
}

// Works on the current ai_flags instead of starting from zero, so a section without a range word
// keeps the range it had.
void handheld_item::read_ai_info(chunk_file& file) {
  pooled_string k;
  while (next_in_section(file, k, true)) {
    if (k == "min_range") {
      file.read_float(min_range);
      continue;
    }
    if (k == "max_range") {
      file.read_float(max_range);
      continue;
    }
    bool known = false;
    for (const ai_word& w : ai_words) {
      if (k == w.word) {
        // Clear before set: from the default 0x84 (pistol, mid), "far_range" clears 0x1c0, leaving
        // 0x4, then sets 0x100, giving 0x104.
        ai_flags = (ai_flags & ~w.clear) | w.set;
        known = true;
        break;
      }
    }
    if (!known) {
      // The ai_info reader names the orientation section.
      fatal_errorf("%s: unknown keyword '%s' in orientation section", file.get_filename().c_str(), k.c_str());
    }
  }
}

// ---- the hand entity ----

item_child* handheld_item::get_hand_entity() const { return static_cast<item_child*>(hand_entity.get()); }

// Does nothing while a hand entity exists, so every method that needs one can call it first.
void handheld_item::create_hand_entity() {
  if (hand_entity.get() != nullptr) return;
  auto* child = new item_child();
  child->copy_mesh_from(this);
  entity* o = owner.get();
  // Nothing here has linked the child to a parent yet, so the owner's absolute position can serve
  // as its relative one.
  if (o != nullptr) child->set_rel_position(o->get_abs_position());
  if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_entity_to_list(child);
  child->holder = o;
  hand_entity = child;
}

// Can hide the child, but shows it only if hand_visible is already set. hand_visible itself is
// unchanged, unlike in show() and hide().
void handheld_item::show_hand_entity(bool on) {
  create_hand_entity();
  get_hand_entity()->set_visible(on && hand_visible);
}

// Unlinks and hides the child but keeps it alive for the next draw() or holster(). hand_visible is
// not cleared.
void handheld_item::detach_hand_entity() {
  item_child* hand = get_hand_entity();
  if (hand == nullptr) return;
  if (hand->link != nullptr) hand->link->unlink();
  hand->set_visible(false);
}

// The hand entity must exist, so callers run create_hand_entity() first. With show false,
// hand_visible keeps its value and the next frame_advance() settles the visibility from it.
void handheld_item::place_hand(const pooled_string& limb, const po& placement, bool show) {
  item_child* hand = get_hand_entity();
  entity* o = owner.get();
  if (o != nullptr && o->flavor == entity_flavor::CONGLOMERATE) {
    hand->attach(o, limb, placement, true);
    if (show) {
      hand->set_visible(true);
      // Linking under a limb moved the child, so its sector is worked out again at once.
      refile(*hand);
      hand_visible = true;
    }
  } else {
    hand->attach(o, pooled_string(), placement, true);
    if (show) {
      hand->set_visible(false);
      hand_visible = false;
    }
  }
}

void handheld_item::holster(bool show) {
  create_hand_entity();
  // With no holster limb the child is hidden whatever show says, and its link is left as it was.
  if (holster_limb.empty()) {
    get_hand_entity()->set_visible(false);
    hand_visible = false;
  } else {
    place_hand(holster_limb, holster_po, show);
  }
  flags &= ~DRAWN;
}

void handheld_item::draw(bool show) {
  create_hand_entity();
  entity* o = owner.get();
  // An empty limb only warns: attach() then links the child to the character itself.
  if (drawn_limb.empty() && o != nullptr && o->flavor == entity_flavor::CONGLOMERATE) {
    warningf("HandHeld item %s needs a drawn_limb in the orientation chunk for character '%s'!", item_name.c_str(),
             o->id.get_name().c_str());
  }
  place_hand(drawn_limb, drawn_po, show);
  flags |= DRAWN;
}

// Sets the child's visibility for this frame and hand_visible for the following ones. The drawn
// bit is not touched, so a drawn item stays drawn while hidden.
void handheld_item::hide() {
  create_hand_entity();
  get_hand_entity()->set_visible(false);
  hand_visible = false;
}

void handheld_item::show() {
  create_hand_entity();
  get_hand_entity()->set_visible(true);
  hand_visible = true;
}

void handheld_item::frame_advance(float dt) {
  item::frame_advance(dt);
  item_child* hand = get_hand_entity();
  entity* o = owner.get();
  if (hand == nullptr || o == nullptr) return;
  // The sector is refreshed only if the owner has no AI or its AI holds the turn token; visibility
  // and alpha below are updated on every call.
  if (o->ai.get() == nullptr || o->ai.get()->holds_turn_token()) refile(*hand);
  hand->set_visible(o->is_visible() && hand_visible);
  const color32 white{255, 255, 255, 255};
  const color32 own = hand->ext != nullptr && hand->ext->render ? hand->ext->render->color : white;
  const uint8_t alpha = o->ext != nullptr && o->ext->render ? o->ext->render->color.a() : 255;
  // Colour comes from the child and alpha from the owner: an owner faded to alpha 128 gives a hand
  // entity of alpha 128 in its own colour. Without render data, white and 255 stand in.
  hand->set_render_color(color32(own.r(), own.g(), own.b(), alpha));
}

// Visibility is not tested, so a hidden hand entity still gives the direction. The item itself is
// the last choice, so the pointer is never null.
vector3d handheld_item::get_hold_direction() {
  entity* from = hand_entity.get();
  if (from == nullptr) from = owner.get();
  if (from == nullptr) from = this;
  return from->get_abs_po()->get_z_facing();
}

vm_thread* handheld_item::call_script(const pooled_string& name, const vector3d& a, const vector3d& b) {
  if (name.empty() || global_script_object == nullptr) return nullptr;
  // The lookup uses the lower-cased signature: "FIRE" is looked up as
  // "fire(item,vector3d,vector3d)".
  pooled_string sig = name + "(item,vector3d,vector3d)";
  sig.to_lower();
  const int f = find_global_script_function(sig.c_str());
  if (f < 0) {
    warningf("Script function '%s' not found for handheld_item '%s'!", sig.c_str(), item_name.c_str());
    return nullptr;
  }
  vm_thread* t = begin_global_script_call(f);
  if (t == nullptr) return nullptr;
  // The arguments are pushed in the order of the signature: item, a, b.
  push_script_arg_ptr(script_handle());
  push_script_arg_vector3d(a.x, a.y, a.z);
  push_script_arg_vector3d(b.x, b.y, b.z);
  end_global_script_call(true);
  return t;
}

}  // namespace zv
