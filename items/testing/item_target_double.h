#pragma once
// A stand-in for the launching item's target test (items/item_target_filter.h): while an
// item_target_double lives its table is the installed one (the previous one comes back after). It
// refuses the listed entities, accepts every other, and records each question.

#include <algorithm>
#include <utility>
#include <vector>

#include "items/item_target_filter.h"

namespace zv::testing_support {

class item_target_double {
public:
  item_target_double() : saved_(installed_item_target_hooks()) {
    current() = this;
    installed_item_target_hooks().item_target_filter = &filter;
  }
  ~item_target_double() {
    installed_item_target_hooks() = saved_;
    current() = nullptr;
  }
  item_target_double(const item_target_double&) = delete;
  item_target_double& operator=(const item_target_double&) = delete;

  std::vector<entity*> refused;
  std::vector<std::pair<entity*, entity*>> asked;  // (item, candidate)

private:
  static item_target_double*& current() {
    static item_target_double* d = nullptr;
    return d;
  }
  static bool filter(entity& item, entity& candidate) {
    item_target_double& d = *current();
    d.asked.emplace_back(&item, &candidate);
    return std::find(d.refused.begin(), d.refused.end(), &candidate) == d.refused.end();
  }

  item_target_hooks saved_;
};

}  // namespace zv::testing_support
