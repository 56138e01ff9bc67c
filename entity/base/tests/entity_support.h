#pragma once
// What every entity test stands on: the entity registry and the body part table for the test's
// scope, and a few small components that answer keyed values and note their deletion.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"

namespace zv::testing_support {

class entity_test : public ::testing::Test {
protected:
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
};

// The text of the fatal report that fn ends with (fn must end with one).
template <class Fn>
std::string fatal_text(Fn&& fn) {
  test_support::report_capture capture;
  try {
    fn();
  } catch (const fatal_trap&) {
    return capture.debug_output;
  }
  ADD_FAILURE() << "no fatal report";
  return {};
}

// A component that knows one key of each kind, appends its name to a log when asked a key it knows
// or when it is deleted.
template <class Base>
class keyed_component : public Base {
public:
  keyed_component(entity* owner_entity, std::string component_name, std::vector<std::string>* event_log,
                  const char* known_key)
      : Base(owner_entity), name(std::move(component_name)), log(event_log), key(known_key) {}
  ~keyed_component() override {
    if (log != nullptr) log->push_back("~" + name);
  }
  bool get_ifc_num(const packed_name& k, float& out) override { return answer(k, [&] { out = 1.0f; }); }
  bool set_ifc_num(const packed_name& k, float) override { return answer(k, [] {}); }
  bool get_ifc_vec(const packed_name& k, vector3d& out) override { return answer(k, [&] { out = vector3d(1, 1, 1); }); }
  bool set_ifc_vec(const packed_name& k, const vector3d&) override { return answer(k, [] {}); }
  bool get_ifc_str(const packed_name& k, pooled_string& out) override { return answer(k, [&] { out = name.c_str(); }); }
  bool set_ifc_str(const packed_name& k, const pooled_string&) override { return answer(k, [] {}); }

  std::string name;
  std::vector<std::string>* log;
  packed_name key;

private:
  template <class F>
  bool answer(const packed_name& k, F&& write) {
    if (log != nullptr) log->push_back(name);
    if (k != key) return false;
    write();
    return true;
  }
};

}  // namespace zv::testing_support
