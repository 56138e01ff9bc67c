#pragma once
// Logs the AI services (ai/ai_services.h) in the shared call log ("advance_all_ais(0.033)"), and a
// cue list and navigation mesh that log their steps and their end. The previous table comes back on
// destruction.

#include "ai/ai_services.h"
#include "core/testing/call_log.h"
#include "entity/base/entity.h"

namespace zv::testing_support {

class logged_cue_list : public cue_list {
public:
  ~logged_cue_list() override { log_call("~cue_list"); }
  void frame_advance(float dt) override { log_callf("cue_list::frame_advance(%.3f)", dt); }
};
class logged_polypath : public polypath {
public:
  ~logged_polypath() override { log_call("~polypath"); }
  void set_active_within_radius(const vector3d& centre, float radius, bool on) override {
    log_callf("polypath::set_active_within_radius(%.1f %.1f %.1f, %.1f, %d)", centre.x, centre.y, centre.z, radius,
              on ? 1 : 0);
  }
};

class ai_services_double {
public:
  ai_services_double() : saved_(get_ai_services()) {
    ai_services t;
    t.advance_all_ais = [](float dt) { log_callf("advance_all_ais(%.3f)", dt); };
    t.post_frame_all_ais = [](float dt) { log_callf("ai_post_frame(%.3f)", dt); };
    t.destroy_all_ais = [] { log_call("destroy_all_ais"); };
    t.enable_all_ais = [](bool disabled) { log_callf("enable_all_ais(%d)", disabled ? 1 : 0); };
    t.remount_vehicle = [](entity* e) { log_callf("remount_vehicle(%s)", e->id.get_name().c_str()); };
    t.spread_periodic_work = [] { log_call("spread_ai_work"); };
    set_ai_services(t);
  }
  ~ai_services_double() { set_ai_services(saved_); }
  ai_services_double(const ai_services_double&) = delete;
  ai_services_double& operator=(const ai_services_double&) = delete;

private:
  ai_services saved_;
};

}  // namespace zv::testing_support
