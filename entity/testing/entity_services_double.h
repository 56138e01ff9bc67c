/*
 * Swaps the entity service table for lambdas that log the call or answer from the sets. They
 * capture nothing, so those that need the test's data reach it through current(), a single static
 * slot; only one double may therefore live at a time. It owns no entities: the sets and the
 * released list hold plain pointers.
 */
#pragma once
// Logs the entity services (entity/entity_services.h) in the shared call log
// ("entity_maker::release_cached", "frame_advance(CRATE,0.033)"), naming entities by their id.
// released lists the entities handed back to the maker's cache; the sets and maps below give the
// answers of the queries per entity. The previous table comes back on destruction.

#include <set>
#include <string>
#include <vector>

#include "core/testing/call_log.h"
#include "entity/base/entity.h"
#include "entity/entity_services.h"
#include "visual/entity_anim.h"

namespace zv::testing_support {

class entity_services_double {
public:
  entity_services_double() : saved_(get_entity_services()) {
    current() = this;
    // Built from the defaults, not from the saved table, so an entry not set here does not fall
    // through to the previous service.
    entity_services t;
    t.make_shadow_texture = [] { log_call("make_shadow_texture"); };
    t.release_shadow_texture = [] { log_call("release_shadow_texture"); };
    t.create_entity_maker = [] { log_call("entity_maker()"); };
    t.destroy_entity_maker = [] { log_call("~entity_maker"); };
    t.release_cached_entities = [] { log_call("entity_maker::release_cached"); };
    t.release_entity = [](entity* e) {
      // The log line does not name the entity, so released is where a test finds which one came
      // back. Nothing is deleted.
      current()->released.push_back(e);
      log_call("entity_maker::release_entity");
    };
    t.enable_all_sounds = [](bool on) { log_callf("sound_ifc::enable_all(%d)", on ? 1 : 0); };
    t.register_switch_signal_names = [] { log_call("signal_names(switch_obj)"); };
    t.frame_advance = [](entity* e, float dt) { log_callf("frame_advance(%s,%.3f)", name(e).c_str(), dt); };
    t.render = [](entity* e, int passes, float alpha) { log_callf("render(%s,%d,%.2f)", name(e).c_str(), passes, alpha); };
    t.record_last_position = [](entity* e) { log_call("record_last_position(" + name(e) + ")"); };
    t.has_motion_trail = [](entity* e) { return current()->motion_trail.count(e) != 0; };
    t.has_motion_blur = [](entity* e) { return current()->motion_blur.count(e) != 0; };
    t.update_motion_velocity = [](entity* e, float dt) {
      log_callf("update_motion_velocity(%s,%.3f)", name(e).c_str(), dt);
    };
    t.release_anim = [](entity* e, entity_anim*) { log_call("release_anim(" + name(e) + ")"); };
    // The points are not logged, only their count; the colour is padded to eight hex digits, so
    // 0xFF00 reads 0000FF00.
    t.draw_tube = [](const vector3d* points, int count, float radius, int sides, uint32_t color) {
      log_callf("draw_tube(%d,%g,%d,%08X)", count, radius, sides, color);
    };
    set_entity_services(t);
  }
  ~entity_services_double() {
    // The table goes back first, so none of these lambdas is still installed when current() turns
    // null.
    set_entity_services(saved_);
    current() = nullptr;
  }
  entity_services_double(const entity_services_double&) = delete;
  entity_services_double& operator=(const entity_services_double&) = delete;

  static std::string name(entity* e) { return e != nullptr ? e->id.get_name().c_str() : "null"; }

  std::vector<entity*> released;
  std::set<entity*> motion_trail, motion_blur;

  static entity_services_double*& current() {
    static entity_services_double* d = nullptr;
    return d;
  }

private:
  entity_services saved_;
};

}  // namespace zv::testing_support
