#pragma once
// The records of an entity's motion blur and motion trail: sample rings filled at a fixed interval
// while the effect is on, read back when the entity is drawn.
//
// Rules of the room:
// - A ring's array is made once, at the first start, and only ever grows; samples are written in
//   place, so recording allocates nothing.
// - In both rings ring_length (the part of the array in use) is at most the array's size, and the
//   write position and sample count stay below and at most ring_length.
// - The sources of a trail are held through entity handles, not owned. Once a source given to it
//   is destroyed, the trail records nothing more and fades out from the samples it has, as after
//   motion_trail_off.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/color32.h"
#include "core/math/quaternion.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

struct motion_blur_sample {
  quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  vector3d position{0.0f, 0.0f, 0.0f};
};

struct motion_blur_ring {
  int write_position = 0;
  int count = 0;
  node_vector<motion_blur_sample> samples;
  float strength = 0.0f;
  int ring_length = 0;
  float interval = 0.0f;        // seconds between samples
  float time_to_next = 0.0f;    // seconds
};

struct motion_trail_sample {
  vector3d a{0.0f, 0.0f, 0.0f};
  vector3d b{0.0f, 0.0f, 0.0f};
};

struct motion_trail_ring {
  enum : uint8_t { TWO_ENTITIES = 0, ONE_ENTITY_AXIS = 1 };

  int count = 0;
  int write_position = 0;
  node_vector<motion_trail_sample> samples;
  entity_handle first_source;
  entity_handle second_source;      // not given in the one-entity mode
  uint8_t mode = TWO_ENTITIES;
  bool additive = false;
  color32 first_color{255, 255, 255, 255};
  color32 second_color{255, 255, 255, 255};
  int alpha = 255;                  // 0-255, the alpha at the trail's head
  int ring_length = 0;
  int axis = 0;                     // 0 x, 1 y, 2 z row of the source's absolute po (others: x)
  float offset_length = 0.0f;
  float time_to_next = 0.0f;
  float interval = 0.0f;
};

// Part of the extension record, made by the first blur or trail start.
struct motion_effects {
  bool fading = false;              // the trail shrinks by one sample per drawn frame
  motion_blur_ring* blur = nullptr;   // owned
  motion_trail_ring* trail = nullptr; // owned

  motion_effects() = default;
  motion_effects(const motion_effects&) = delete;
  motion_effects& operator=(const motion_effects&) = delete;
  ~motion_effects() {
    delete blur;
    delete trail;
  }
};

}  // namespace zv
