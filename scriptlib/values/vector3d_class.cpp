/*
 * Gives scripts a vector of three floats with its arithmetic, its lengths and a few free functions
 * over pairs of vectors. Each operation is a lambda bound under the signature a script names, and
 * it takes its operands by value, so it cannot alter them. The class object is made first because
 * the constructor and the members attach to it; the globals need no class and follow. Reading a
 * value and the constructor bypass those lambdas and rely on a vector being x, y, z in twelve
 * bytes.
 */
#include "scriptlib/values/vector3d_class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/vector3d.h"
#include "script/script_binding.h"

namespace zv {

namespace {

class vector3d_class : public script_library_class {
public:
  vector3d_class() : script_library_class("vector3d", 12) {}
  void read_value(script_value_source& source, void* destination) override {
    // Going through a local array and memcpy means that destination needs no float alignment, and
    // nothing is written until all three reads are done.
    float xyz[3];
    for (float& f : xyz) f = source.read_float();
    std::memcpy(destination, xyz, 12);
  }
};

// The constructor: the three numbers the caller pushed are the vector, so it takes nothing and
// leaves them in place.
class vector3d_constructor : public script_library_function {
public:
  using script_library_function::script_library_function;
  bool execute(vm_stack&, bool) override { return true; }
};

float length_of(const vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float dot_of(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

void register_vector3d_class() {
  script_library_class* cls = new vector3d_class;
  // A class that did not register is deleted here, and the function stops before binding anything,
  // the globals included.
  if (!cls->registered) {
    delete cls;
    return;
  }
  auto* constructor = new vector3d_constructor(cls, "vector3d(num,num,num)");
  // Losing the constructor does not stop the rest: the members are still bound.
  if (!constructor->registered) delete constructor;
  bind_member(cls, "operator+(vector3d)", [](vector3d a, vector3d b) { return a + b; });
  bind_member(cls, "operator-(vector3d)", [](vector3d a, vector3d b) { return a - b; });
  bind_member(cls, "operator*(num)", [](vector3d a, float n) { return a * n; });
  bind_member(cls, "operator/(num)", [](vector3d a, float n) {
    // One division and three multiplications. With n = 0, r is infinite, so 1 becomes infinity
    // while a component of 0 becomes 0 * infinity, a NaN.
    const float r = 1.0f / n;
    return a * r;
  });
  bind_member(cls, "operator==(vector3d)", [](vector3d a, vector3d b) { return a.x == b.x && a.y == b.y && a.z == b.z; });
  // The exact negation of ==, so a vector with a NaN component is unequal even to itself.
  bind_member(cls, "operator!=(vector3d)", [](vector3d a, vector3d b) { return !(a.x == b.x && a.y == b.y && a.z == b.z); });
  bind_member(cls, "length()", [](vector3d a) { return length_of(a); });
  bind_member(cls, "length2()", [](vector3d a) { return dot_of(a, a); });
  bind_member(cls, "xy_norm()", [](vector3d a) { return std::sqrt(a.x * a.x + a.y * a.y); });
  bind_member(cls, "xz_norm()", [](vector3d a) { return std::sqrt(a.x * a.x + a.z * a.z); });
  bind_member(cls, "x()", [](vector3d a) { return a.x; });
  bind_member(cls, "y()", [](vector3d a) { return a.y; });
  bind_member(cls, "z()", [](vector3d a) { return a.z; });
  bind_global("dot(vector3d,vector3d)", [](vector3d a, vector3d b) { return dot_of(a, b); });
  bind_global("cross(vector3d,vector3d)", [](vector3d a, vector3d b) {
    return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  });
  bind_global("normal(vector3d)", [](vector3d a) {
    constexpr float eps = 0.00001f;
    // Compares squares, so a short vector costs no root. At a length of 0.00001 or less, zero
    // included, the vector comes back unchanged and not with length 1.
    const float s = dot_of(a, a);
    return s > eps * eps ? a * (1.0f / std::sqrt(s)) : a;
  });
  bind_global("distance3d(vector3d,vector3d)", [](vector3d a, vector3d b) { return length_of(a - b); });
  bind_global("angle_between(vector3d,vector3d)", [](vector3d a, vector3d b) {
    const float d = dot_of(a, b);
    const float p = length_of(b) * length_of(a);
    // Without this, a zero vector would give 0 / 0, a NaN that the clamp lets through. Very short
    // vectors land here too when their squares underflow to 0.
    if (p == 0.0f) return 0.0f;
    // Two parallel vectors can round d / p just past 1, whose arc cosine is NaN.
    return std::acos(std::clamp(d / p, -1.0f, 1.0f));
  });
}

}  // namespace zv
