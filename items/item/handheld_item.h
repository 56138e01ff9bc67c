#pragma once
// handheld_item: an item a character carries and holds (guns, melee and thrown weapons). It knows
// its holder (the owner handle), where it sits on the holder's body drawn and holstered, and what
// the AI needs to use it ("ai_info:"). item_child: the companion entity that shows the item's mesh
// under the holder's limb while the item itself stays hidden in the inventory.
//
// Rules of the room:
// - The item, its hand entity and its holder know one another by handles: a destroyed hand entity
//   or holder is null to the others, never a stale pointer. The item destroys its hand entity.
// - Drawn: linked under the conglomerate member drawn_limb at drawn_po; holstered: under
//   holster_limb at holster_po, or hidden when that limb is empty ("NONE"). A holder that is not a
//   conglomerate gets the hand entity linked to itself and hidden.
// - The hand entity is visible exactly when its holder is and hand_visible is set; it takes the
//   holder's alpha and keeps its own colour.
// - Flag bit 0 is the drawn bit; bits 1 to 4 are never set here (is_dual, is_pump_action,
//   is_force_aim answer false, can_aim true); derived kinds use bits 8 and up. The ai_info words
//   go to ai_flags, which keeps exactly one weapon-class bit and one range-class bit.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/math/po.h"
#include "items/item/item.h"

namespace zv {

class vm_thread;

class item_child : public entity {
public:
  static constexpr uint32_t child_flags = 0x8000000;
  item_child();

  bool is_an_item_child() const override { return true; }
  bool needs_frame_advance() const override { return true; }
  // Links under the holder's member named limb (the holder itself when it is no conglomerate, the
  // limb is empty or the member is missing) at placement, and shows itself.
  virtual void attach(entity* holder_entity, const pooled_string& limb, const po& placement, bool drawn);
  // The holder's light set while the holder is there and visible.
  light_manager* get_holder_light_set();

  entity_handle holder;
};

class handheld_item : public item {
public:
  // ai_flags bits.
  enum : uint32_t {
    AI_RIFLE = 0x1,
    AI_SHOTGUN = 0x2,
    AI_PISTOL = 0x4,
    AI_LAUNCHER = 0x8,
    AI_HAND_GRENADE = 0x10,
    AI_AUTOMATIC = 0x20,
    AI_NEAR = 0x40,
    AI_MID = 0x80,
    AI_FAR = 0x100,
    AI_DUAL = 0x200,
    AI_PUMP_ACTION = 0x400,
    AI_FORCE_AIM = 0x800,
    AI_FORCE_NO_AIM = 0x1000,
    AI_CLASS_BITS = 0x1f,
    AI_RANGE_BITS = 0x1c0,
  };
  enum : uint32_t { DRAWN = 0x1, DUAL = 0x2, PUMP_ACTION = 0x4, FORCE_AIM = 0x8, NO_AIM = 0x10 };
  static constexpr float degrees_to_radians = 0.017453292f;

  handheld_item(const entity_id& identity, uint32_t construction_flags);
  handheld_item(chunk_file& file, const entity_id& identity, uint32_t construction_flags);
  ~handheld_item() override;

  void frame_advance(float dt) override;
  // "orientation:" and "ai_info:", else the item's sections.
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_a_handheld_item() const override { return true; }
  bool is_dual() const override { return (flags & DUAL) != 0; }
  void holster(bool show) override;
  void draw(bool show) override;
  void hide() override;
  void show() override;

  virtual void set_defaults();
  void copy_from(item& prototype) override;
  bool is_pump_action() const { return (flags & PUMP_ACTION) != 0; }
  bool is_force_aim() const { return (flags & FORCE_AIM) != 0; }
  bool can_aim() const { return (flags & NO_AIM) == 0; }
  item_child* get_hand_entity() const;
  entity* get_owner() const { return owner.get(); }
  void set_owner(entity* e) { owner = e; }
  void create_hand_entity();
  virtual void show_hand_entity(bool on);
  void detach_hand_entity();
  // The forward row of the hand entity's absolute po, else the owner's, else the item's own.
  vector3d get_hold_direction();
  // Runs "<name>(item,vector3d,vector3d)" of the level script at once with the item, a and b;
  // warns when the script lacks it. Null for an empty name or no level script.
  vm_thread* call_script(const pooled_string& name, const vector3d& a, const vector3d& b);

  void read_orientation(chunk_file& file);
  void read_ai_info(chunk_file& file);

  entity_handle hand_entity;
  pooled_string drawn_limb{"BIP01 R HAND"};
  pooled_string holster_limb;
  po drawn_po;
  po holster_po;
  pooled_string anim_name;
  uint32_t flags = 0;
  bool hand_visible = false;
  float min_range = 0.0f;
  float max_range = 30.0f;
  uint32_t ai_flags = AI_PISTOL | AI_MID;

private:
  // The hand entity linked for a drawn or holstered item; show as the caller asks.
  void place_hand(const pooled_string& limb, const po& placement, bool show);
};

// The placement p * Rx * Ry * Rz * scale + offset of an orientation entry (angles in degrees).
po handheld_placement(const vector3d& offset, const vector3d& rotation_degrees, float scale);

}  // namespace zv
