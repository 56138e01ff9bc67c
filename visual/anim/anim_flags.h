#pragma once
// The play flags of an animation: the flags argument of every starter, kept in both of its timers
// and, in their low 16 bits, in the animation's own flag word (anim_ctrl::flags).

#include <cstdint>

namespace zv::play_flag {

enum : uint32_t {
  ROOT_MOTION = 0x1,       // set by the system: a single-root image whose root track is relative
  REVERSE = 0x2,           // time runs from the end to 0
  LOOP = 0x4,
  AUTO_RELEASE = 0x8,      // the world removes the animation once timer A is done
  ATTACHED = 0x10,         // set by the system
  NO_ROOT_MOTION = 0x20,   // a single animation never gets ROOT_MOTION
  PAUSED = 0x40,           // the timers stand still; the nodes are still posed
  ALWAYS_ANIMATE = 0x80,   // read by the world's relevance test
  RECOMPUTE_REGION = 0x100,  // a moved entity without a parent is filed again
  NO_CULL_SKIP = 0x200,    // read by the world's relevance test
  WRAPPED = 0x400,         // the timer wrapped during the last frame (set by the system)
  BLEND_IN = 0x800,        // blend in from the entity's previous pose (never in timer B)
  ACTIVE = 0x1000,         // set by the system
  ORTHONORMALISE = 0x2000,   // each animated po is made orthonormal again after it is written
  SKIP_WHEN_UNSEEN = 0x8000,  // read by the world's relevance test
  ATTACH_AT_ZERO = 0x10000,   // attaching sets the time to 0 when it reaches the root node
  SKIP_OWN_ENTITY = 0x20000,  // nodes bound to the animation's own entity are not driven
};

}  // namespace zv::play_flag
