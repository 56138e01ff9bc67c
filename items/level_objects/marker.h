#pragma once
// marker: a named, placed point with an orientation that AI goals, the hero and scripts look up as
// a target, landing spot or reference point. It has no behaviour of its own.
//
// Rules of the room:
// - Kind MARKER. It is advanced per frame only while it draws a motion trail; a parent, a script
//   or a scene animation still moves it. Its visual rep never counts as animated.
// - Made by the world for old-style MARKER entity files (the world marks it movable) and copied
//   with the entity's instance data.
// - Main thread only.

#include <cstdint>

#include "entity/base/entity.h"

namespace zv {

class marker : public entity {
public:
  explicit marker(const entity_id& identity) : entity(identity, entity_flavor::MARKER, 0u) {}

  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_a_marker() const override { return true; }
  bool needs_frame_advance() const override { return has_motion_trail(); }
  bool has_animated_vrep() const override { return false; }
};

// The world's old-style marker maker: the path and option bits are not needed.
entity* make_marker(const pooled_string& path, const entity_id& id, uint32_t option_bits);

}  // namespace zv
