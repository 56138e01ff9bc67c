#pragma once
// The small vector types of the engine's 3D math: vector3d (positions and directions), vector4d (one
// row of a po or matrix4x4) and vector2d (2-D points, texture coordinates).
//
// Rules of the room:
// - World space has y up. All values are 32-bit floats; angles are radians.
// - Plain values: copied whole, no heap storage, no virtual operations. A default-constructed
//   vector3d is left unset, exactly like a float.
// - A vector is normalised only when its squared length exceeds normalize_epsilon2 (1e-5 squared);
//   a shorter one is left as it is, zero included. Every routine of the math layer follows that rule.
// - Out-parameter forms (vector3d_add and friends) write their result and return it; the inputs are
//   read before the output is written, so the output may be one of the inputs.

#include <cmath>
#include <type_traits>

namespace zv {

// Vectors at or below this squared length are too short to normalise.
inline constexpr float normalize_epsilon2 = 1e-5f * 1e-5f;

struct vector3d {
  float x, y, z;

  vector3d() = default;
  constexpr vector3d(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  vector3d& vector3d_copy(const vector3d& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
  }

  vector3d& operator+=(const vector3d& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  vector3d& operator-=(const vector3d& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  vector3d& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // One division and three products, so v /= s equals v *= 1/s bitwise.
  vector3d& operator/=(float s) {
    const float k = 1.0f / s;
    x *= k;
    y *= k;
    z *= k;
    return *this;
  }

  vector3d operator-() const { return vector3d(-x, -y, -z); }
  // Unary minus into an output vector.
  vector3d& negate(vector3d& out) const {
    out = vector3d(-x, -y, -z);
    return out;
  }

  float length2() const { return x * x + y * y + z * z; }
  float length() const { return std::sqrt(length2()); }

  // Unit length when longer than the tolerance; otherwise unchanged.
  vector3d& normalize() {
    const float l2 = length2();
    if (l2 > normalize_epsilon2) {
      const float k = 1.0f / std::sqrt(l2);
      x *= k;
      y *= k;
      z *= k;
    }
    return *this;
  }
};

inline vector3d operator+(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
inline vector3d operator-(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
inline vector3d operator*(const vector3d& v, float s) { return vector3d(v.x * s, v.y * s, v.z * s); }
inline vector3d operator*(float s, const vector3d& v) { return vector3d(v.x * s, v.y * s, v.z * s); }

inline vector3d& vector3d_add(vector3d& out, const vector3d& a, const vector3d& b) { return out = a + b; }
inline vector3d& vector3d_sub(vector3d& out, const vector3d& a, const vector3d& b) { return out = a - b; }
inline vector3d& vector3d_scale(vector3d& out, const vector3d& v, float s) { return out = v * s; }
inline vector3d& scale_vector3d(vector3d& out, float s, const vector3d& v) { return out = v * s; }

inline float vector3d_dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline vector3d vector3d_cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline vector3d& vector3d_cross(vector3d& out, const vector3d& a, const vector3d& b) { return out = vector3d_cross(a, b); }

// Squared distance between two points.
inline float vector3d_distance2(const vector3d& a, const vector3d& b) { return (a - b).length2(); }
// Whether every component is a finite number (not NaN, not infinite).
inline bool vector3d_finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// One row of a po or matrix4x4; always copied whole.
struct vector4d {
  float x, y, z, w;

  vector4d() = default;
  constexpr vector4d(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

  vector4d& vector4d_copy(const vector4d& v) {
    *this = v;
    return *this;
  }
};

struct vector2d {
  float x, y;

  vector2d() = default;
  constexpr vector2d(float ax, float ay) : x(ax), y(ay) {}
};

inline vector2d& copy_vector2d(vector2d& out, const vector2d& v) { return out = v; }

// Script values and file images rely on these layouts.
static_assert(sizeof(vector3d) == 12 && std::is_trivially_copyable_v<vector3d>);
static_assert(sizeof(vector4d) == 16 && std::is_trivially_copyable_v<vector4d>);
static_assert(sizeof(vector2d) == 8 && std::is_trivially_copyable_v<vector2d>);

inline constexpr float two_pi = 6.2831855f;  // pi + pi in float
inline constexpr vector3d x_axis{1.0f, 0.0f, 0.0f};
inline constexpr vector3d y_axis{0.0f, 1.0f, 0.0f};
inline constexpr vector3d z_axis{0.0f, 0.0f, 1.0f};
inline constexpr vector3d zero_vector{0.0f, 0.0f, 0.0f};
// Stands for "nowhere": farther than any level reaches.
inline constexpr vector3d far_vector{1e11f, 1e11f, 1e11f};

}  // namespace zv
