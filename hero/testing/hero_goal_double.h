#pragma once
// The hero goal for the movement tests, which set its answers directly: a goal of type ZELVANX
// that answers hero_goal_link from plain public fields (buttons, webbing, carried object, current
// action, hang requests, lock-on) and counts the releases, hang entries and dragon attacks it was
// told of.
//
// Add it to a hero's AI (ai_component::add_goal); the AI owns and deletes it.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "entity/base/entity_handle.h"
#include "hero/locomotion/hero_goal_link.h"

namespace zv::testing_support {

class hero_goal_double : public ai_goal, public hero_goal_link {
public:
  explicit hero_goal_double(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("ZELVANX"); }

  ai_goal* clone(ai_component* new_owner) override { return new hero_goal_double(new_owner); }
  float compute_priority(float) override { return 1.0f; }

  entity* carried_object() const override { return carried.get(); }
  bool carried_is_light() const override { return carried_light; }
  int32_t current_action_id() const override { return current_action; }
  bool owns_action(int32_t id) const override { return id != 0 && id == current_action && action_owned; }
  void release_current_action() override {
    ++releases;
    current_action = 0;
  }
  bool has_actions() const override { return current_action != 0 || any_actions; }
  bool is_running_goal() const override { return running_goal; }
  bool goal_button_down(int32_t control) const override { return buttons_down.count(control) != 0; }
  bool hang_requested() const override { return hang_request_a || hang_request_b; }
  void set_hang_entered(bool on) override {
    hang_entered = on;
    ++hang_entries;
  }
  float webbing() const override { return web; }
  float web_swing_cost() const override { return swing_cost; }
  float web_zip_cost() const override { return zip_cost; }
  bool web_button_down() const override { return web_down; }
  float web_cost_factor() const override { return cost_factor; }
  void spend_webbing(float amount) override {
    spent += amount;
    web = web > amount ? web - amount : 0.0f;
  }
  entity* lock_on_target() const override { return lock_on.get(); }
  bool rides_glider() const override { return glider_rider; }
  void activate_glider() override { ++glider_activations; }
  void start_dragon_attack(bool punch) override { dragon_attacks.push_back(punch ? "punch" : "kick"); }

  entity_handle carried;
  bool carried_light = false;
  int32_t current_action = 0;
  bool action_owned = true;
  bool any_actions = false;
  bool running_goal = true;
  std::set<int32_t> buttons_down;
  bool hang_request_a = false, hang_request_b = false;
  bool hang_entered = false;
  float web = 100.0f, swing_cost = 5.0f, zip_cost = 0.0f, spent = 0.0f;
  bool web_down = false;
  float cost_factor = 1.0f;
  entity_handle lock_on;
  bool glider_rider = false;
  int releases = 0, hang_entries = 0, glider_activations = 0;
  std::vector<std::string> dragon_attacks;  // "punch" or "kick", in order
};

}  // namespace zv::testing_support
