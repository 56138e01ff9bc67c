#pragma once
// entity_interface: the base of every component an entity carries (AI, animation table, damage,
// physics, script data, sound, time scale, links, convex box).
//
// Rules of the room:
// - Scripts, data files, the entity and other components read and write a component's values by an
//   upper-case key (HIT_POINTS, SD_NUM_3, TIME_MODE, VELOCITY ...) without knowing its class, through
//   the six keyed accessors. Keys are packed_names, so two keys are equal when their packed forms
//   are (case and the characters packed_name folds together do not matter).
// - A get accessor that knows the key writes its out argument and answers true; one that does not
//   answers false and leaves the out argument as it was, so the caller can offer the key to the
//   next component. A set accessor that knows the key stores the value (converting as its component
//   says) and answers true; otherwise false and nothing changes. Get and set are independent: a key
//   may be readable only. Numbers pass as floats whatever the component stores.
// - Each accessor tests its own keys in the order its component lists them; the first equal key
//   wins. Key constants are packed once and kept for the life of the program.
// - owned_interface adds the owner entity (not owned); every component derives from it, is created
//   by its entity or the entity file reader, lives as long as the entity or until the entity
//   deletes it, and is destroyed through the virtual destructor, which clears the owner last.
// - Main thread only.

#include "core/base/pooled_string.h"
#include "core/math/plane.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"

namespace zv {

class entity;

class entity_interface {
public:
  entity_interface() = default;
  entity_interface(const entity_interface&) = delete;
  entity_interface& operator=(const entity_interface&) = delete;
  virtual ~entity_interface() = default;

  virtual bool get_ifc_num(const packed_name& key, float& out) { return false; }
  virtual bool set_ifc_num(const packed_name& key, float value) { return false; }
  virtual bool get_ifc_vec(const packed_name& key, vector3d& out) { return false; }
  virtual bool set_ifc_vec(const packed_name& key, const vector3d& value) { return false; }
  virtual bool get_ifc_str(const packed_name& key, pooled_string& out) { return false; }
  virtual bool set_ifc_str(const packed_name& key, const pooled_string& value) { return false; }
};

class owned_interface : public entity_interface {
public:
  explicit owned_interface(entity* owner_entity) : owner(owner_entity) {}
  ~owned_interface() override { owner = nullptr; }

  entity* owner;  // the entity that carries the component; not owned
};

// Six planes and an axis-aligned box, for box triggers. The box starts empty (minimum +max float,
// maximum -max float on every axis); the planes start unset.
class convex_box_interface : public owned_interface {
public:
  explicit convex_box_interface(entity* owner_entity);

  // Copies the six planes and both corners of other; the owner stays.
  virtual void copy_from(const convex_box_interface& other);

  plane planes[6];
  vector3d bbox_min;
  vector3d bbox_max;
};

}  // namespace zv
