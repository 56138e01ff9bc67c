#pragma once
// A stand-in for the conglomerates' member table (entity/conglomerate_members.h): while a
// conglomerate_double lives its table is the installed one (the previous comes back after). Members
// are given by hand per conglomerate and name, and listed in the order given.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "entity/conglomerate_members.h"

namespace zv::testing_support {

class conglomerate_double {
public:
  conglomerate_double() : saved_(installed_conglomerate_members()) {
    current() = this;
    installed_conglomerate_members().get_member = &get_member;
    installed_conglomerate_members().get_member_name = &get_member_name;
    installed_conglomerate_members().get_member_count = &get_member_count;
    installed_conglomerate_members().get_member_at = &get_member_at;
  }
  ~conglomerate_double() {
    installed_conglomerate_members() = saved_;
    current() = nullptr;
  }
  conglomerate_double(const conglomerate_double&) = delete;
  conglomerate_double& operator=(const conglomerate_double&) = delete;

  // Members are listed in the order they are added.
  void add(entity* conglomerate, const std::string& name, entity* member) {
    members[{conglomerate, name}] = member;
    order[conglomerate].push_back(member);
  }

  std::map<std::pair<entity*, std::string>, entity*> members;
  std::map<entity*, std::vector<entity*>> order;

private:
  static conglomerate_double*& current() {
    static conglomerate_double* d = nullptr;
    return d;
  }
  static entity* get_member(entity* c, const pooled_string& name) {
    auto it = current()->members.find({c, name.c_str()});
    return it != current()->members.end() ? it->second : nullptr;
  }
  static pooled_string get_member_name(entity* c, const entity* member) {
    for (const auto& [key, m] : current()->members) {
      if (key.first == c && m == member) return pooled_string(key.second.c_str());
    }
    return pooled_string();
  }

  static int get_member_count(entity* c) {
    auto it = current()->order.find(c);
    return it != current()->order.end() ? static_cast<int>(it->second.size()) : 0;
  }
  static entity* get_member_at(entity* c, int i) {
    auto it = current()->order.find(c);
    if (it == current()->order.end() || i < 0 || i >= static_cast<int>(it->second.size())) return nullptr;
    return it->second[static_cast<size_t>(i)];
  }

  conglomerate_members saved_;
};

}  // namespace zv::testing_support
