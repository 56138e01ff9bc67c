#pragma once
// A stand-in for the segment-against-entity test (world/collision/segment_entity_test.h): while a
// segment_entity_double lives its table is the installed one (the previous one comes back after).
// Each entity given a surface answers as an infinite plane through a point with a normal, hit
// when the segment crosses it from the side the normal faces; entities without one are never hit.
// Every call is recorded.

#include <map>
#include <vector>

#include "world/collision/segment_entity_test.h"

namespace zv::testing_support {

class segment_entity_double {
public:
  struct surface {
    vector3d point;
    vector3d normal;
  };
  struct call {
    entity* e;
    vector3d start, end;
    float extra_radius;
    bool one_sided;
  };

  segment_entity_double() : saved_(installed_entity_segment_queries()) {
    current() = this;
    installed_entity_segment_queries().segment_entity_test = &test;
  }
  ~segment_entity_double() {
    installed_entity_segment_queries() = saved_;
    current() = nullptr;
  }
  segment_entity_double(const segment_entity_double&) = delete;
  segment_entity_double& operator=(const segment_entity_double&) = delete;

  std::map<const entity*, surface> surfaces;
  std::vector<call> calls;

private:
  static segment_entity_double*& current() {
    static segment_entity_double* d = nullptr;
    return d;
  }
  static bool test(const vector3d& start, const vector3d& end, entity* e, vector3d& hit, vector3d& normal,
                   float extra_radius, bool one_sided) {
    segment_entity_double& d = *current();
    d.calls.push_back({e, start, end, extra_radius, one_sided});
    auto it = d.surfaces.find(e);
    if (it == d.surfaces.end()) return false;
    const surface& s = it->second;
    const float da = vector3d_dot(start - s.point, s.normal);
    const float db = vector3d_dot(end - s.point, s.normal);
    if (!(da >= 0.0f && db < 0.0f)) return false;
    hit = start + (end - start) * (da / (da - db));
    normal = s.normal;
    return true;
  }

  entity_segment_queries saved_;
};

}  // namespace zv::testing_support
