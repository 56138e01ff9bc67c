#pragma once
// A stand-in for the conglomerates' member table (entity/conglomerate_members.h): while a
// conglomerate_double lives its table is the installed one (the previous comes back after). Members
// are given by hand per conglomerate and name.

#include <map>
#include <string>
#include <utility>

#include "entity/conglomerate_members.h"

namespace zv::testing_support {

class conglomerate_double {
public:
  conglomerate_double() : saved_(installed_conglomerate_members()) {
    current() = this;
    installed_conglomerate_members().get_member = &get_member;
    installed_conglomerate_members().get_member_name = &get_member_name;
  }
  ~conglomerate_double() {
    installed_conglomerate_members() = saved_;
    current() = nullptr;
  }
  conglomerate_double(const conglomerate_double&) = delete;
  conglomerate_double& operator=(const conglomerate_double&) = delete;

  void add(entity* conglomerate, const std::string& name, entity* member) { members[{conglomerate, name}] = member; }

  std::map<std::pair<entity*, std::string>, entity*> members;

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

  conglomerate_members saved_;
};

}  // namespace zv::testing_support
