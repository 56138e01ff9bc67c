#pragma once
// What the vehicle and grapple links do to bodies: parenting and unparenting in place, placing by
// absolute po or position, switching collisions and physics for a linked body.
//
// Rules of the room: for ai/links and the grapple actions only; main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"

namespace zv {

class ai_component;
class entity;

namespace link_placement {

// The AI plays an animation of the named set in the channel, stopping the channel when the set
// has none; whether it started.
bool play_set(ai_component& ai, const pooled_string& set, int channel, uint32_t flags);

// Leaves the parent keeping the place in the world; nothing for a root.
void detach_in_place(entity& e);
// Becomes a child of p keeping the place in the world; nothing when p is the parent already.
void attach_in_place(entity& e, entity& p);
// The absolute po becomes abs, written through the parent's frame.
void place_po(entity& e, const po& abs);
// The absolute position becomes p (axes kept), written through the parent's frame.
void place_at(entity& e, const vector3d& p);
// The conglomerate member of that name, else e itself.
entity& member_or_self(entity& e, const pooled_string& node);
// Every slot of e holding an animation is posed at its current time (advanced by 0).
void pose_all_slots(entity& e);
// The slot's animation, when it holds one, advanced by 0.
void pose_slot(entity& e, int slot);
// Off any floor: the physical interface's ENABLED bit cleared, no floor entity, not on the floor.
void physics_off(entity& e);

}  // namespace link_placement
}  // namespace zv
