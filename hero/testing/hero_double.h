#pragma once
// Logs the hero services (hero/hero_services.h) in the shared call log
// ("chase_camera::set_mode_normal(0,0)"). The previous table comes back on destruction.

#include "core/testing/call_log.h"
#include "entity/base/entity.h"
#include "hero/hero_services.h"

namespace zv::testing_support {

class hero_double {
public:
  hero_double() : saved_(get_hero_services()) {
    hero_services t;
    t.set_camera_mode_normal = [](entity*, float blend, int flag) {
      log_callf("chase_camera::set_mode_normal(%g,%d)", blend, flag);
    };
    t.register_game_controls = [] { log_call("register_game_controls"); };
    t.bind_menu_controls = [] { log_call("bind_menu_controls"); };
    t.draw_goal_overlay = [](entity*) { log_call("hero_goal::draw_overlay"); };
    t.camera_fade = [](entity*) { return current_fade(); };
    t.snap_chase_camera = [](entity* c) { log_callf("chase_camera::snap_to_target(%s)", c->id.get_name().c_str()); };
    set_hero_services(t);
  }
  ~hero_double() {
    set_hero_services(saved_);
    current_fade() = 1.0f;
  }
  // The fade every hero's AI keeps for the camera.
  static float& current_fade() {
    static float fade = 1.0f;
    return fade;
  }
  hero_double(const hero_double&) = delete;
  hero_double& operator=(const hero_double&) = delete;

private:
  hero_services saved_;
};

}  // namespace zv::testing_support
