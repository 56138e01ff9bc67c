#pragma once
// aimer: turns nodes of an AI's body (a head, a gun arm) toward an aim point within limits.
//
// Rules of the room:
// - An AI component owns its aimers in file order; they are found by name (the HEAD aimer is the
//   one the AI frame points at the target). A copied AI's aimers are clones, switched off.
// - The turning belongs to a later item; until then an aimer keeps its switches and aim point,
//   turns nothing, and its keys in the "aimers:" block are read over.
// - Main thread only.

#include "core/math/vector3d.h"
#include "core/text/packed_name.h"

namespace zv {

class ai_component;
class chunk_file;

class aimer {
public:
  aimer(ai_component* owning_ai, const packed_name& aimer_name) : owner(owning_ai), name(aimer_name) {}
  aimer(const aimer&) = delete;
  aimer& operator=(const aimer&) = delete;
  virtual ~aimer() = default;

  // The aimer's keys up to its "chunkend".
  virtual void read_keys(chunk_file& file);
  virtual void update(float dt) {}
  virtual aimer* clone(ai_component* new_owner) const;
  void set_enabled(bool on) { enabled = on; }

  ai_component* owner;
  packed_name name;
  bool enabled = true;
  bool region_check = false;
  vector3d aim_point{0.0f, 0.0f, 0.0f};
};

}  // namespace zv
