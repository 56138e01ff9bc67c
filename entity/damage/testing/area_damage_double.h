#pragma once
// A stand-in for the damage interfaces' area search (entity/damage/area_damage_search.h): while an
// area_damage_double lives its table is the installed one (the previous one comes back after). The
// search answers the listed candidates within the radius, in list order, applying the filter's
// visible bit; every search is recorded.

#include <vector>

#include "entity/base/entity.h"
#include "entity/damage/area_damage_search.h"

namespace zv::testing_support {

class area_damage_double {
public:
  struct search {
    vector3d point;
    float radius;
    int filter;
    bool use_regions;
  };

  area_damage_double() : saved_(installed_area_damage_hooks()) {
    current() = this;
    installed_area_damage_hooks() = {&area_damage, &owner};
  }
  ~area_damage_double() {
    installed_area_damage_hooks() = saved_;
    current() = nullptr;
  }
  area_damage_double(const area_damage_double&) = delete;
  area_damage_double& operator=(const area_damage_double&) = delete;

  std::vector<entity*> candidates;  // the damageable entities, in registry order
  std::vector<search> searches;

private:
  static area_damage_double*& current() {
    static area_damage_double* d = nullptr;
    return d;
  }
  static int area_damage(const vector3d& point, float radius, int filter, bool use_regions) {
    area_damage_double& d = *current();
    d.searches.push_back({point, radius, filter, use_regions});
    d.results_.clear();
    for (entity* e : d.candidates) {
      if ((filter & area_damage_hooks::VISIBLE) && !e->is_visible()) continue;
      if (vector3d_distance2(e->get_abs_position(), point) > radius * radius) continue;
      d.results_.push_back(e);
    }
    return static_cast<int>(d.results_.size());
  }
  static entity* owner(int index) { return current()->results_[static_cast<size_t>(index)]; }

  area_damage_hooks saved_;
  std::vector<entity*> results_;
};

}  // namespace zv::testing_support
