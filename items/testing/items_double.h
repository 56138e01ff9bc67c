#pragma once
// Logs the items services (items/items_services.h) in the shared call log ("trigger_manager()",
// "check_pickup(CRATE)"). held answers is_held for the entities it lists; detected answers what a
// scanner entity detects. The previous table comes
// back on destruction.

#include <map>
#include <set>
#include <string>

#include "core/testing/call_log.h"
#include "items/items_services.h"

namespace zv::testing_support {

class items_double {
public:
  items_double() : saved_(get_items_services()) {
    current() = this;
    items_services t;
    t.create_trigger_manager = [] { log_call("trigger_manager()"); };
    t.destroy_trigger_manager = [] { log_call("~trigger_manager"); };
    t.reset_triggers = [] { log_call("trigger_manager::reset"); };
    t.delete_all_triggers = [] { log_call("trigger_manager::delete_all"); };
    t.advance_triggers = [] { log_call("trigger_manager::frame_advance"); };
    t.register_signal_names = [](const char* name) { log_call(std::string("signal_names(") + name + ")"); };
    t.update_listener = [](entity*) { log_call("mic::update"); };
    t.is_held = [](entity* e) { return current()->held.count(e) != 0; };
    t.check_pickup = [](entity* e) {
      current()->offered.push_back(e);
      log_call("check_pickup");
    };
    t.clear_thrown_items = [] { log_call("thrown_items::clear"); };
    t.clear_all_grenades = [] { log_call("grenades::clear_all"); };
    t.scanner_detected = [](entity* scanner) {
      const auto found = current()->detected.find(scanner);
      return found != current()->detected.end() ? found->second : nullptr;
    };
    set_items_services(t);
  }
  ~items_double() {
    set_items_services(saved_);
    current() = nullptr;
  }
  items_double(const items_double&) = delete;
  items_double& operator=(const items_double&) = delete;

  std::set<entity*> held;
  std::vector<entity*> offered;
  std::map<entity*, entity*> detected;  // what each scanner entity detects

  static items_double*& current() {
    static items_double* d = nullptr;
    return d;
  }

private:
  items_services saved_;
};

}  // namespace zv::testing_support
