#pragma once
// Keyframe tracks: the position, rotation and scale channels of one node's prs block and the
// prstrack that evaluates them into an entity's po, directly or on top of a base pose (a relative
// track, which is how an animation moves an entity through the level, loop after loop).
//
// Rules of the room:
// - Keys are read in place from the image; rotation keys stay compressed and only the one or two
//   used are decoded. Every channel interpolates linearly (rotations by slerp).
// - Each channel keeps a cursor on its current key: a steadily advancing or retreating timer costs
//   one or two comparisons per channel and frame; a full search runs only after a wrap, in
//   set_time and in value_at.
// - Points are row vectors (po's convention): a relative position is p x base rotation + base
//   position. Quaternion products are Hamilton products, the animated value first; the inverse of a
//   rotation is (-w, x, y, z).
// - A track and its channels are made once per controller and rebound to new blocks; a channel the
//   new block lacks is deactivated. Nothing here allocates.
// - Main thread only.

#include <cstdint>

#include "core/math/po.h"
#include "core/math/quaternion.h"
#include "core/math/vector3d.h"
#include "visual/anim/anim_flags.h"
#include "visual/anim/track_tree.h"

namespace zv {

// What a track reads of an animation timer.
struct anim_clock {
  float time = 0.0f;
  float length = 0.0f;
  uint32_t flags = 0;  // play flags: REVERSE and WRAPPED matter here
};

// The names of the track kinds, in their fixed order; only the three linear kinds exist.
inline constexpr const char* anim_track_type_names[11] = {"linfloat", "linvec3", "linquat", "bezfloat", "bezvec3",
                                                          "bezquat", "tcbfloat", "tcbvec3", "tcbquat", "prstrack",
                                                          "sigtrack"};
// The index of a kind's name (0 to 10), -1 for any other name.
int find_anim_track_type(const char* name);

quaternion quaternion_product(const quaternion& a, const quaternion& b);

// out := the rotation of q scaled by s at position: po::set_position_orientation_scale's products,
// written element by element (a local array copied over the po costs a store-forwarding stall per
// row, which the frame's tracks pay many times over).
inline void write_pose(po& out, const vector3d& position, const quaternion& q, float s) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  float* m = out.m;
  m[0] = (1 - 2 * y * y - 2 * z * z) * s, m[1] = (2 * x * y - 2 * w * z) * s, m[2] = (2 * x * z + 2 * w * y) * s;
  m[4] = (2 * x * y + 2 * w * z) * s, m[5] = (1 - 2 * x * x - 2 * z * z) * s, m[6] = (2 * y * z - 2 * w * x) * s;
  m[8] = (2 * x * z - 2 * w * y) * s, m[9] = (2 * y * z + 2 * w * x) * s, m[10] = (1 - 2 * x * x - 2 * y * y) * s;
  m[3] = m[7] = m[11] = 0.0f;
  m[12] = position.x, m[13] = position.y, m[14] = position.z, m[15] = 1.0f;
}
inline quaternion quaternion_inverse(const quaternion& q) { return quaternion(-q.w, q.x, q.y, q.z); }

// One channel of keys with its cursor. Key: the image's key record; the value type follows it.
template <class Key>
class lin_channel {
public:
  bool active() const { return (flags_ & play_flag::ACTIVE) != 0; }
  void deactivate() { flags_ &= static_cast<uint16_t>(~play_flag::ACTIVE); }
  uint16_t flags() const { return flags_; }
  uint32_t cursor() const { return cursor_; }
  const key_span<Key>& keys() const { return keys_; }

  // Reads span from now on, active with the animation's reverse and loop bits; the cursor on the
  // first key.
  void bind(const key_span<Key>& span, uint32_t anim_flags) {
    keys_ = span;
    cursor_ = 0;
    flags_ = static_cast<uint16_t>((anim_flags & (play_flag::REVERSE | play_flag::LOOP)) | play_flag::ACTIVE);
  }
  // The cursor on the last key at or before t (the first when t lies before it).
  void set_time(float t) {
    uint32_t k = 0;
    while (k + 1 < keys_.count && keys_.keys[k + 1].time <= t) ++k;
    cursor_ = k;
  }
  // Moves the cursor with the timer (from the first key after a wrap).
  void move_cursor(const anim_clock& c) {
    const Key* k = keys_.keys;
    const float t = c.time;
    if (c.flags & play_flag::WRAPPED) {
      cursor_ = 0;
      while (cursor_ + 1 < keys_.count && k[cursor_ + 1].time <= t) ++cursor_;
    } else if ((c.flags & play_flag::REVERSE) == 0) {
      while (cursor_ + 1 < keys_.count && k[cursor_ + 1].time <= t) ++cursor_;
    } else {
      while (cursor_ > 0 && k[cursor_].time > t) --cursor_;
    }
  }

  const Key& key(uint32_t i) const { return keys_.keys[i]; }
  const Key& last_key() const { return keys_.keys[keys_.count - 1]; }

private:
  key_span<Key> keys_;
  uint32_t cursor_ = 0;
  uint16_t flags_ = 0;
};

// The interpolation parameter between two key times: 1 for keys less than 0.0001 s apart.
inline float key_fraction(float t, float t0, float t1) {
  const float gap = t1 - t0;
  return gap > 0.0001f ? (t - t0) / gap : 1.0f;
}

class linvec3 : public lin_channel<position_key> {
public:
  vector3d evaluate(const anim_clock& c) {
    move_cursor(c);
    return value_at_cursor(c);
  }
  vector3d value_at_cursor(const anim_clock& c) const;
  vector3d value_at(float t) const;
};

class linfloat : public lin_channel<scale_key> {
public:
  float evaluate(const anim_clock& c) {
    move_cursor(c);
    return value_at_cursor(c);
  }
  float value_at_cursor(const anim_clock& c) const;
  float value_at(float t) const;
};

class linquat : public lin_channel<rotation_key> {
public:
  quaternion evaluate(const anim_clock& c) {
    move_cursor(c);
    return value_at_cursor(c);
  }
  quaternion value_at_cursor(const anim_clock& c) const;
  quaternion value_at(float t) const;
  static quaternion decode(const rotation_key& k) {
    constexpr float unit = 1.0f / anmx_format::rotation_unit;
    return quaternion(k.w * unit, k.x * unit, k.y * unit, k.z * unit);
  }
};

class prstrack {
public:
  enum : uint16_t { RELATIVE = 0x1 };

  // Binds the block's channels with the animation's reverse and loop bits; the base pose is taken
  // from p (the entity's relative po; orthonormal when the block has no scale channel). A relative
  // track played reversed is moved so that it starts from p.
  void bind(const po& p, const prs_block& block, uint32_t anim_flags);
  // Every active channel's cursor at t.
  void set_time(float t);
  // The pose at the timer into out (the entity's relative po); a scale within 0.001 of 1 is 1.
  void evaluate(const anim_clock& c, po& out);
  // The pose at the timer in parts (the scale as evaluated).
  void evaluate_to(const anim_clock& c, vector3d& position, quaternion& rotation, float& scale);
  // The base re-derived from current, so that evaluating at the same time gives current back.
  void rebase_to_current(const anim_clock& c, const po& current);

  bool active() const { return (flags & play_flag::ACTIVE) != 0; }
  void deactivate() { flags &= static_cast<uint16_t>(~play_flag::ACTIVE); }
  bool relative() const { return (flags & RELATIVE) != 0; }

  uint16_t flags = 0;
  linvec3 positions;
  linquat rotations;
  linfloat scales;
  vector3d base_position{0.0f, 0.0f, 0.0f};
  quaternion base_orientation{1.0f, 0.0f, 0.0f, 0.0f};  // see orientation()
  float base_scale = 1.0f;
  po base_rotation;  // the rotation of the base orientation (its rows the turned axes)

  // The base orientation. A track without rotation keys rebased on an entity takes the entity's
  // rotation rows as they are and turns them into a quaternion only when one is asked for.
  const quaternion& orientation() {
    if (orientation_from_rows_) {
      base_orientation.from_matrix(base_rotation);
      orientation_from_rows_ = false;
    }
    return base_orientation;
  }

private:
  void evaluate_parts(const anim_clock& c, vector3d& position, quaternion& rotation, float& scale);
  void rebase_on_wrap(const anim_clock& c);
  void update_base_rotation() {
    write_pose(base_rotation, vector3d(0.0f, 0.0f, 0.0f), base_orientation, 1.0f);
    orientation_from_rows_ = false;
  }

  bool orientation_from_rows_ = false;
};

}  // namespace zv
