#pragma once
// aimer: turns nodes of an AI's body (a head, a gun arm, a turret) toward an aim point, at a
// limited rotation speed and within angle limits.
//
// Rules of the room:
// - An AI component owns its aimers in file order; they are found by name (HEAD is the one the AI
//   frame points at the target; R_ARM, L_ARM, CHEST and TURRET are looked up by goals). A copied
//   AI's aimers are clones, switched off. An aimer is made switched off.
// - Each update adds the aimer's current rotations on top of the nodes' present (animated)
//   orientation; the rotations step toward their targets at rot_speed * speed_scale, the short way
//   round. Switching an aimer on or off puts its rotations back to 0.
// - Two modes: in the nodes' own frames (use_node_vectors), where a target beyond a limit sends the
//   node back to 0 (return_on_max) or holds it at the limit (stay_on_max); or in the entity's frame,
//   where a horizontal target beyond max_h_rot always sends the nodes back to the front.
// - Angle maths never sees a cosine or sine outside [-1, 1]; a record whose node was not found is
//   kept (its shares count) but never turned.
// - The aimer's own nodes are its owner's entity or members of it, which outlive the aimer or tell
//   it of their end (forget_node, through the AI); the node is then missing as above. The current
//   nodes a goal sets may be anything (a gun's hand) and are held by handle: once one has gone, the
//   aimer's own nodes are current again.
// - Bad keys, and a named node for an owner that is no conglomerate, are fatal and name the entity.
// - Main thread only.

#include "core/base/memory.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"
#include "entity/base/entity_handle.h"

namespace zv {

class ai_component;
class chunk_file;
class entity;

// A node that an aimer turns, with its share of the turn.
class aim_node_record {
public:
  aim_node_record() = default;
  aim_node_record(const aim_node_record&) = default;
  aim_node_record& operator=(const aim_node_record&) = default;
  virtual ~aim_node_record() = default;

  // The node's absolute orientation followed by the rotation (its relative position kept).
  void apply_rotation(const po& rotation) const;

  entity* node = nullptr;
  float h_percent = 0.0f;
  float v_percent = 0.0f;
  float cur_h_rot = 0.0f;
  float cur_v_rot = 0.0f;
};

class aimer {
public:
  aimer(ai_component* owning_ai, const packed_name& aimer_name) : owner(owning_ai), name(aimer_name) {}
  aimer(const aimer&) = delete;
  aimer& operator=(const aimer&) = delete;
  virtual ~aimer() = default;

  // The aimer's keys up to its "chunkend"; then the aim node is the owner's entity unless named.
  virtual void read_block(chunk_file& file);
  // One key (lower case) and its values; false for a key it does not know.
  virtual bool handle_key(chunk_file& file, const char* key);
  virtual void set_enabled(bool on);
  virtual bool is_enabled() const { return enabled; }
  virtual void set_region_check(bool on) { region_check = on; }
  virtual bool get_region_check() const { return region_check; }
  virtual bool get_use_abs_facing() const { return use_abs_facing; }
  virtual bool get_inverse_facing() const { return inverse_facing; }
  virtual bool get_use_node_vectors() const { return use_node_vectors; }
  virtual bool get_return_on_max() const { return return_on_max; }
  // The same aimer for another AI: its settings and shares, its nodes mapped onto the new owner's
  // members of the same names.
  virtual aimer* clone(ai_component* new_owner) const;
  virtual void update(float dt);
  virtual void set_aim_point(const vector3d& point) { aim_point = point; }
  virtual vector3d get_aim_point() const { return aim_point; }
  virtual void set_current_nodes(entity* node, entity* second) {
    current_aim_node = node;
    current_dual_node = second;
  }
  virtual void reset_current_nodes() { set_current_nodes(aim_node, dual_aim_node); }
  // A member of the owner's body is going: every node of this aimer that is it goes missing.
  void forget_node(const entity* member);
  virtual void set_max_h_rot(float v) { max_h_rot = v; }
  virtual float get_max_h_rot() const { return max_h_rot; }
  virtual void set_min_h_rot(float v) { min_h_rot = v; }
  virtual float get_min_h_rot() const { return min_h_rot; }
  virtual void set_rot_speed(float v) { rot_speed = v; }
  virtual float get_rot_speed() const { return rot_speed; }
  virtual void set_speed_scale(float v) { speed_scale = v; }
  // A value stored beside the aim point for the goal that aims; the aimer itself does not read it.
  virtual void set_aim_value(float v) { aim_value = v; }
  virtual float get_aim_value() const { return aim_value; }
  virtual float get_speed_scale() const { return speed_scale; }

  ai_component* owner;
  bool enabled = false;
  packed_name name;
  bool region_check = false;
  bool use_abs_facing = false;
  bool inverse_facing = false;
  bool use_node_vectors = false;
  bool return_on_max = true;
  float cur_h_rot = 0.0f;
  float cur_v_rot = 0.0f;
  float max_h_rot = 1.5707964f;
  float max_v_rot = 1.5707964f;
  float min_h_rot = -1.5707964f;
  float min_v_rot = -1.5707964f;
  vector3d aim_point{0.0f, 0.0f, 0.0f};
  float rot_speed = 1.5707964f;
  float speed_scale = 1.0f;
  float aim_value = 0.0f;
  entity* aim_node = nullptr;
  entity* dual_aim_node = nullptr;
  entity_handle current_aim_node;
  entity_handle current_dual_node;
  node_vector<aim_node_record> nodes;
  float aim_alignment = -1.0f;

private:
  // The node of a name in the owner's body: "SELF" the owner's entity, else its member (null when
  // it has none); false when the owner is no conglomerate.
  bool node_of(const char* upper_name, entity*& out) const;
  void read_nodes(chunk_file& file);
  // The aim direction and the direction to the aim point from the current nodes.
  void directions(vector3d& f, vector3d& t) const;
  void update_node_vectors(float step);
  void update_entity_vectors(float step);
};

// The names code looks aimers up by, made once.
const packed_name& head_aimer_name();
const packed_name& r_arm_aimer_name();
const packed_name& l_arm_aimer_name();
const packed_name& chest_aimer_name();
const packed_name& turret_aimer_name();

// One step of a rotation c toward t of at most step: when they lie more than pi apart on opposite
// sides, c first moves by 2 pi to t's side, so the turn goes the short way.
void step_rotation(float& c, float t, float step);

}  // namespace zv
