/*
 * Samples keyframe channels at a given time and combines them with a base pose into an entity's
 * position, rotation and scale. value_at searches from the first key and ignores the cursor, while
 * value_at_cursor starts from where evaluate or set_time left it. prstrack takes its base pose in
 * bind, shifts it in a relative track when the clock says WRAPPED, and solves for it again in
 * rebase_to_current.
 */
#include "visual/anim/tracks.h"

#include <cmath>
#include <cstring>

namespace zv {

int find_anim_track_type(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < 11; ++i) {
    if (std::strcmp(anim_track_type_names[i], name) == 0) return i;
  }
  return -1;
}

// Order matters: with row vectors, a turns first and b second. In w, x, y, z order, (0, 1, 0, 0)
// times (0, 0, 1, 0) has z = 1; swapped, z = -1.
quaternion quaternion_product(const quaternion& a, const quaternion& b) {
  return quaternion(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                    a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

namespace {

// A key's value, and the interpolation of its kind (positions and scales linear, rotations slerped).
vector3d value_of(const position_key& k) { return vector3d(k.x, k.y, k.z); }
float value_of(const scale_key& k) { return k.scale; }
quaternion value_of(const rotation_key& k) { return linquat::decode(k); }
vector3d interpolate(const vector3d& a, const vector3d& b, float u) { return a + (b - a) * u; }
float interpolate(float a, float b, float u) { return a + u * (b - a); }
quaternion interpolate(const quaternion& a, const quaternion& b, float u) {
  quaternion out;
  return quaternion_slerp(out, a, b, u);
}

template <class Key>
auto between(const Key& a, const Key& b, float t) {
  return interpolate(value_of(a), value_of(b), key_fraction(t, a.time, b.time));
}

// The value at t searched from the first key: the pair around the first key after t; the first key
// before it, the last after every key.
template <class Key>
auto sample_at(const key_span<Key>& s, float t) {
  // A key exactly at t counts as passed. With keys at 0, 1 and 2 and t = 1.5, p stops at 2 and
  // keys 1 and 2 are blended at 0.5. The span must not be empty, since keys[0] is read when p is
  // 0.
  uint32_t p = 0;
  while (p < s.count && !(s.keys[p].time > t)) ++p;
  if (p == 0) return value_of(s.keys[0]);
  if (p == s.count) return value_of(s.keys[p - 1]);
  return between(s.keys[p - 1], s.keys[p], t);
}

// The cursor key's value stands when it lies after t, when t lies past the length, or when it is
// the last key.
template <class Key>
bool cursor_key_stands(const key_span<Key>& s, uint32_t k, const anim_clock& c) {
  // With length 2 and keys at 1.5 and 2.5, a time of 2.1 keeps the value at 1.5 unblended. The
  // last test stops callers from reading a key past the end.
  return s.keys[k].time > c.time || c.time > c.length || k + 1 >= s.count;
}

template <class Key>
auto sample_at_cursor(const key_span<Key>& s, uint32_t k, const anim_clock& c) {
  if (cursor_key_stands(s, k, c)) return value_of(s.keys[k]);
  // Needs a cursor on the last key at or before the time. Left on key 0 with keys at 0, 1 and 2, a
  // time of 1.5 would give a fraction of 1.5 and overshoot key 1.
  return between(s.keys[k], s.keys[k + 1], c.time);
}

}  // namespace

vector3d linvec3::value_at_cursor(const anim_clock& c) const { return sample_at_cursor(keys(), cursor(), c); }
vector3d linvec3::value_at(float t) const { return sample_at(keys(), t); }
float linfloat::value_at_cursor(const anim_clock& c) const { return sample_at_cursor(keys(), cursor(), c); }
float linfloat::value_at(float t) const { return sample_at(keys(), t); }
quaternion linquat::value_at(float t) const { return sample_at(keys(), t); }

// Looks onward from the cursor for the right pair, so a cursor that lags still gives the right
// value; the cursor itself is not moved.
quaternion linquat::value_at_cursor(const anim_clock& c) const {
  const uint32_t k = cursor();
  const key_span<rotation_key>& s = keys();
  if (cursor_key_stands(s, k, c)) return decode(s.keys[k]);
  // The pair around t, looking on from the key after the cursor.
  uint32_t j = k + 1;
  while (j < s.count && !(s.keys[j].time > c.time)) ++j;
  if (j == s.count) return decode(s.keys[j - 1]);
  if (c.time < s.keys[j - 1].time) return decode(s.keys[j - 1]);
  return between(s.keys[j - 1], s.keys[j], c.time);
}

// ---- prstrack ----

void prstrack::bind(const po& p, const prs_block& block, uint32_t anim_flags) {
  flags = static_cast<uint16_t>((anim_flags & 0xFFFF) | play_flag::ACTIVE | (block.relative ? RELATIVE : 0));
  base_position = p.get_position();
  p.get_quaternion(base_orientation);
  base_scale = p.get_x_facing().length();
  update_base_rotation();
  if (block.positions) positions.bind(block.positions, anim_flags); else positions.deactivate();
  if (block.rotations) rotations.bind(block.rotations, anim_flags); else rotations.deactivate();
  if (block.scales) scales.bind(block.scales, anim_flags); else scales.deactivate();
  // Solves for the base that, combined with the last keys, gives the entity's present pose: scale
  // 3 with a last scale key of 2 makes the base 1.5. Rotation goes before position because the
  // offset is turned by the new base rotation.
  if (relative() && (anim_flags & play_flag::REVERSE)) {
    // Played backwards from its end, the track starts where the entity stands.
    if (scales.active()) {
      const float s = scales.value_at(scales.last_key().time);
      if (s != 0.0f) base_scale /= s;
    }
    if (rotations.active()) {
      // The inverse negates w, so q's inverse times q is (-1, 0, 0, 0). That is still no turn,
      // since a quaternion and its negative describe the same rotation.
      base_orientation = quaternion_product(quaternion_inverse(rotations.value_at(rotations.last_key().time)),
                                            base_orientation);
      update_base_rotation();
    }
    if (positions.active()) {
      base_position -= base_rotation.xform_vector(positions.value_at(positions.last_key().time));
    }
  }
}

void prstrack::set_time(float t) {
  if (positions.active()) positions.set_time(t);
  if (rotations.active()) rotations.set_time(t);
  if (scales.active()) scales.set_time(t);
}

// Folds the values at the clock's length into the base. Going forward with an end scale of 2, a
// base scale of 1 becomes 2 after one wrap and 4 after the next; reversed, it is halved each time.
void prstrack::rebase_on_wrap(const anim_clock& c) {
  const float end = c.length;
  const bool reversed = (c.flags & play_flag::REVERSE) != 0;
  if (scales.active()) {
    const float s = scales.value_at(end);
    if (!reversed) {
      base_scale *= s;
    } else if (s != 0.0f) {
      base_scale /= s;
    }
  }
  if (rotations.active()) {
    const quaternion q = rotations.value_at(end);
    base_orientation = quaternion_product(reversed ? quaternion_inverse(q) : q, orientation());
    update_base_rotation();
  }
  if (positions.active()) {
    const vector3d moved = base_rotation.xform_vector(positions.value_at(end));
    base_position = reversed ? base_position - moved : base_position + moved;
  }
}

void prstrack::evaluate_parts(const anim_clock& c, vector3d& position, quaternion& rotation, float& scale) {
  const bool rel = relative();
  // Runs before the base is used below. Each call with WRAPPED set shifts the base, so evaluate
  // such a clock once: a second evaluate or evaluate_to would shift it by another loop.
  if (rel && (c.flags & play_flag::WRAPPED)) rebase_on_wrap(c);
  if (positions.active()) {
    const vector3d p = positions.evaluate(c);
    position = rel ? base_rotation.xform_vector(p) + base_position : p;
  } else {
    // Even a track that is not relative uses the base for a missing channel, so without position
    // keys the entity stays at the base position.
    position = base_position;
  }
  if (rotations.active()) {
    const quaternion q = rotations.evaluate(c);
    rotation = rel ? quaternion_product(q, orientation()) : q;
  } else {
    rotation = orientation();
  }
  if (scales.active()) {
    const float s = scales.evaluate(c);
    scale = rel ? s * base_scale : s;
  } else {
    scale = base_scale;
  }
}

void prstrack::evaluate(const anim_clock& c, po& out) {
  if (!rotations.active() && orientation_from_rows_) {
    // The base's own rows: no quaternion made only to be turned back into them.
    const bool rel = relative();
    if (rel && (c.flags & play_flag::WRAPPED)) rebase_on_wrap(c);
    vector3d p = base_position;
    if (positions.active()) {
      const vector3d v = positions.evaluate(c);
      p = rel ? base_rotation.xform_vector(v) + base_position : v;
    }
    float s = base_scale;
    if (scales.active()) s = rel ? scales.evaluate(c) * base_scale : scales.evaluate(c);
    if (std::fabs(s - 1.0f) <= 0.001f) s = 1.0f;
    out.po_copy(base_rotation);
    out.scale_rotation(s);
    out.set_position(p);
    return;
  }
  vector3d p;
  quaternion q;
  float s;
  evaluate_parts(c, p, q, s);
  if (std::fabs(s - 1.0f) <= 0.001f) s = 1.0f;
  write_pose(out, p, q, s);
}

void prstrack::evaluate_to(const anim_clock& c, vector3d& position, quaternion& rotation, float& scale) {
  evaluate_parts(c, position, rotation, scale);
}

// Scale and position are read at their cursors as they stand, so those must already match c; the
// rotation channel moves its own.
void prstrack::rebase_to_current(const anim_clock& c, const po& current) {
  base_scale = current.get_x_facing().length();
  if (scales.active()) {
    const float s = scales.value_at_cursor(c);
    if (s != 0.0f) base_scale /= s;
  }
  if (rotations.active()) {
    quaternion q_current;
    current.get_quaternion(q_current);
    base_orientation = quaternion_product(quaternion_inverse(rotations.evaluate(c)), q_current);
    update_base_rotation();
  } else {
    // The entity's rotation rows, without their scale, are the base rotation as they stand.
    base_rotation.po_copy(current);
    base_rotation.scale_rotation(1.0f / current.get_x_facing().length());
    base_rotation.set_position(vector3d(0.0f, 0.0f, 0.0f));
    // From here base_orientation is out of date until orientation() rebuilds it from the rows, so
    // read it through that method.
    orientation_from_rows_ = true;
  }
  base_position = current.get_position();
  // Comes after the rotation because the offset is turned by the new base: with no turn, an entity
  // at x = 100 and an animated x of 10 give a base of 90.
  if (positions.active()) base_position -= base_rotation.xform_vector(positions.value_at_cursor(c));
}

}  // namespace zv
