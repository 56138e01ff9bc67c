// The VEHICLE mode on a glider: its steering (simple and advanced controls), the climb and dive
// limits, the return into the play area, the weapons, and the heat and reloads kept each frame.
// Rides on vehicles of other kinds keep the hero on the vehicle until he jumps off or the vehicle
// stops being one.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/link_records.h"
#include "ai/links/vehicle_link.h"
#include "ai/locomotion/helicopter_locomotion.h"
#include "ai/locomotion/locomotion.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "frontend/frontend_services.h"
#include "hero/camera/chase_camera.h"
#include "hero/locomotion/crawl_support.h"
#include "hero/locomotion/hero_goal_link.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/carried_item.h"
#include "items/weapon_queries.h"
#include "script/level_script_hooks.h"
#include "visual/entity_anim.h"
#include "world/level_world.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

using M = zelvan_mode;
using trigger = hero_goal_link::glider_trigger;

// A gun with this bit streams: one activation starts it and a second stops it. It counts as
// streaming only while firing_now is set as well.
constexpr uint32_t continuous_fire = 0x1000;
constexpr uint32_t firing_now = 0x2000;
// The AI flag a vehicle raises when it has reached the point it was sent to.
constexpr uint32_t arrived_flag = 0x40;
constexpr int cooling_bonus = 22;
constexpr float reload_napalm = 15.0f;
constexpr float reload_blades = 10.0f;
// The physics step met something this frame.
constexpr uint32_t contact_this_frame = physical_interface::TOUCHED | physical_interface::COLLIDED;

const char* const exhaust_names[6] = {"EXHGLOWL", "EXHGLOWR", "EXHFLASH", "EXHFIRE", "EXHSMOKE", "EXHSPARK"};
using exhaust_state = std::array<bool, 6>;
// The entries follow the order of exhaust_names, so both tables have to change together.
constexpr exhaust_state exhaust_returning{true, true, false, true, true, false};
constexpr exhaust_state exhaust_cruise{true, true, false, false, false, false};

void set_exhausts(entity* glider, const exhaust_state& state) {
  auto* body = dynamic_cast<conglomerate*>(glider);
  if (body == nullptr) return;
  for (int i = 0; i < 6; ++i) {
    if (entity* member = body->get_member(pooled_string(exhaust_names[i]))) member->set_visible(state[i]);
  }
}

void set_exhaust(entity* glider, int index, bool on) {
  auto* body = dynamic_cast<conglomerate*>(glider);
  if (body == nullptr) return;
  if (entity* member = body->get_member(pooled_string(exhaust_names[index]))) member->set_visible(on);
}

entity* item_of(entity* glider, const char* id) { return glider->find_handheld_by_id(pooled_string(id)); }

// Both bits must be set. Callers use this before activating a gun in order to stop it, since
// activating an idle gun would start it instead.
bool streaming(const entity& gun) {
  return (weapon::handheld_flags(gun) & (continuous_fire | firing_now)) == (continuous_fire | firing_now);
}

// Ready to fire: its refire countdown has run out, or it streams and is not streaming now.
bool gun_ready(const entity& gun) {
  const uint32_t f = weapon::handheld_flags(gun);
  if ((f & continuous_fire) != 0) return (f & firing_now) == 0;
  return weapon::refire_timer(gun) <= 0.0f;
}

void say(ai_component* ai, const char* line, float priority) {
  if (ai == nullptr) return;
  if (auto* v = dynamic_cast<class voice*>(ai->get_voice())) v->say(pooled_string(line), priority, 1.0f);
}

void call_hook(const char* signature, entity* argument) {
  const level_script_hooks& hooks = get_level_script_hooks();
  if (hooks.find_function == nullptr || hooks.spawn_with_argument == nullptr) return;
  const int function = hooks.find_function(signature);
  if (function >= 0) hooks.spawn_with_argument(function, argument);
}

// Moves every record whose timer ran out to the end of ready, keeping the order of the rest.
void count_down(node_vector<zelvan_locomotion::reload_record*>& reloading,
                node_vector<zelvan_locomotion::reload_record*>& ready, float dt) {
  // Compacts in place: keep marks the next free slot and never passes the record being read. With
  // timers 0.1 and 5.0 and dt 0.2, the first goes to ready, the second moves into slot 0 at 4.8,
  // and the erase cuts the leftover tail.
  auto keep = reloading.begin();
  for (auto* r : reloading) {
    r->timer -= dt;
    if (r->timer <= 0.0f) {
      r->timer = 0.0f;
      ready.push_back(r);
    } else {
      *keep++ = r;
    }
  }
  reloading.erase(keep, reloading.end());
}

// Takes the record that has been ready longest and starts its reload. A false return means that
// all are still reloading, and nothing has changed.
bool use_record(node_vector<zelvan_locomotion::reload_record*>& ready,
                node_vector<zelvan_locomotion::reload_record*>& reloading) {
  if (ready.empty()) return false;
  zelvan_locomotion::reload_record* r = ready.front();
  ready.erase(ready.begin());
  r->timer = r->reload_time;
  reloading.push_back(r);
  return true;
}

vector3d flat_facing(entity* body) {
  vector3d f = body->get_abs_po()->get_z_facing();
  f.y = 0.0f;
  const float len = f.length();
  // A body that points straight up or down has no flat direction, so world +z stands in and the
  // result keeps unit length.
  return len > 1e-6f ? f * (1.0f / len) : vector3d(0.0f, 0.0f, 1.0f);
}

}  // namespace

// ---- Records and tuning -------------------------------------------------------------------------

void zelvan_locomotion::reset_glider_reloads() {
  // The lists hold pointers into the record arrays, and a shot only moves a pointer from one list
  // to the other. All four are emptied first so that each record ends up in exactly one list,
  // ready to fire.
  napalm_ready.clear();
  napalm_reloading.clear();
  blade_ready.clear();
  blade_reloading.clear();
  napalm_ready.reserve(6);
  napalm_reloading.reserve(6);
  blade_ready.reserve(8);
  blade_reloading.reserve(8);
  for (reload_record& r : napalm_records) {
    r = {0.0f, reload_napalm};
    napalm_ready.push_back(&r);
  }
  for (reload_record& r : blade_records) {
    r = {0.0f, reload_blades};
    blade_ready.push_back(&r);
  }
}

void zelvan_locomotion::set_max_glider_heat(float v) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values. A
  // limit of 0 would count as overheated at no heat at all.
  if (!(v > 0.0f)) {
    warningf("max_glider_heat %g is not above 0: kept at 100", static_cast<double>(v));
    v = 100.0f;
  }
  max_glider_heat = v;
}

ui_widget* zelvan_locomotion::glider_status() const { return ui_widget::from_script_handle(glider_status_handle); }

// ---- Heat and reloads ---------------------------------------------------------------------------

void zelvan_locomotion::keep_glider_heat(float dt) {
  // Without the status widget everything here stands still, the reload timers as well as the heat.
  if (glider_status() == nullptr) return;
  if (glider_guns_firing) glider_heat += dt * gun_heat_speed;
  if (glider_turbo) glider_heat += dt * turbo_heat_speed;
  // The bonus wipes the heat after this frame's gains and before the limit test, so no overheat
  // can begin while it is active. An overheat already running still ends only in the cooling
  // branch below.
  auto bonus = get_frontend_services().get_bonus;
  if (bonus != nullptr && bonus(cooling_bonus) != 0) glider_heat = 0.0f;
  const bool rider = hero_goal != nullptr && hero_goal->rides_glider();
  if (glider_heat >= max_glider_heat) {
    // The flag is tested before it is set, so the hook and the line come once per overheat and not
    // on each frame spent at the limit.
    if (!glider_overheated && rider) {
      call_hook("plr_glider_overheat_start(entity)", hero_goal->glider_entity());
      if (zv_rand_unit() < 0.4f) say(owner, "GLIDER_OVERHEAT", 0.001f);
    }
    glider_overheated = 1;
    glider_heat = max_glider_heat;
  }
  if (!glider_guns_firing && !glider_turbo) {
    // Cooling needs both guns and turbo off, and an overheated glider cools at 0.4 of the rate.
    // From 100 with a cool speed of 10, that takes 25 seconds instead of 10. The overheat ends
    // only when the heat is back at 0, not as soon as it drops below the limit.
    glider_heat -= (glider_overheated ? 0.4f : 1.0f) * glider_cool_speed * dt;
    if (glider_heat <= 0.0f) {
      glider_heat = 0.0f;
      // The stop hook needs a rider, but the flag below is cleared either way, so a glider left
      // behind also recovers.
      if (glider_overheated && rider) call_hook("plr_glider_overheat_stop(entity)", hero_goal->glider_entity());
      glider_overheated = 0;
    }
  }
  count_down(napalm_reloading, napalm_ready, dt);
  count_down(blade_reloading, blade_ready, dt);
}

// ---- Weapons ------------------------------------------------------------------------------------

bool zelvan_locomotion::fire_glider_blades() {
  if (!rides_vehicle()) return false;
  ai_component* vehicle = owner->vehicle_link->vehicle;
  entity* glider = vehicle->owner;
  entity* left = item_of(glider, "l_blade");
  entity* right = item_of(glider, "r_blade");
  if (left == nullptr || right == nullptr) return false;
  // While the vehicle's goal still has actions queued, the weapon refuses to fire.
  if (vehicle->current_goal != nullptr && !vehicle->current_goal->actions.empty()) return false;
  if (!use_record(blade_ready, blade_reloading)) return false;
  entity* body = get_entity();
  const vector3d facing = body->get_abs_po()->get_z_facing();
  entity* target = hero_goal != nullptr ? hero_goal->pick_glider_target(13) : nullptr;
  for (entity* launcher : {left, right}) {
    const vector3d from = launcher->get_abs_position();
    // With no target both launchers are given the point 500 units ahead of the hero, which makes
    // their paths converge there.
    vector3d point = body->get_abs_position() + facing * 500.0f;
    if (target != nullptr) {
      point = target->get_abs_position();
      vector3d to = point - from;
      const float len = to.length();
      if (len > 1e-6f) to = to * (1.0f / len);
      // Only a target in the front half space bends the aim, and a quarter of the hero's facing
      // stays mixed in. A target 60 degrees off gives an aim about 46 degrees off. For a target
      // behind, the launcher's aim is left as it was.
      if (vector3d_dot(to, facing) > 0.0f) weapon::set_aim(*launcher, weapon::world_to_holder(*launcher, to * 0.75f + facing * 0.25f), 0.0f);
    }
    // The launch globals are set right before the activation, separately for each launcher.
    weapon::set_launch_globals(target, point, point);
    weapon::activate(*launcher, glider);
  }
  if (zv_rand_unit() < 0.025f) say(owner, "FIRE_GLIDER_BLADES", 0.001f);
  glider_heat += blade_heat;
  return true;
}

// Drops one bomb per record, from the left and right launchers in turn. Both launchers must be
// present even though only one is used, and the side changes only after a drop has really been
// made.
bool zelvan_locomotion::drop_glider_napalm() {
  if (!rides_vehicle()) return false;
  ai_component* vehicle = owner->vehicle_link->vehicle;
  entity* glider = vehicle->owner;
  entity* left = item_of(glider, "l_napalm");
  entity* right = item_of(glider, "r_napalm");
  if (left == nullptr || right == nullptr) return false;
  if (vehicle->current_goal != nullptr && !vehicle->current_goal->actions.empty()) return false;
  if (!use_record(napalm_ready, napalm_reloading)) return false;
  weapon::activate(napalm_next_right ? *right : *left, glider);
  napalm_next_right = napalm_next_right ? 0 : 1;
  if (zv_rand_unit() < 0.025f) say(owner, "FIRE_GLIDER_NAPALM", 0.001f);
  glider_heat += bomb_heat;
  return true;
}

// ---- The ride -----------------------------------------------------------------------------------

void zelvan_locomotion::update_vehicle(float dt) {
  if (vehicle_just_mounted) vehicle_airborne_time = 0.0f;
  update_on_head(dt);
  // Gravity is turned off before the ride is checked, so it is off even on a frame that finds no
  // vehicle.
  if (physical_interface* p = physics()) p->set_flag(physical_interface::GRAVITY, false);
  entity* body = get_entity();
  if (!rides_vehicle() || body == nullptr) {
    vehicle_just_mounted = 0;
    return;
  }
  ai_component* vehicle = owner->vehicle_link->vehicle;
  locomotion* glider_loco = vehicle->loco;
  if (glider_loco == nullptr || vehicle->get_locomotion_kind() != HELICOPTER) {
    // The vehicle may itself be riding something. If that is a glider, the hero sits on a rider
    // and the ride is a timed one.
    ai_component* under = vehicle->vehicle_link != nullptr ? vehicle->vehicle_link->vehicle : nullptr;
    if (under != nullptr && under->get_locomotion_kind() == HELICOPTER) {
      ride_rider_on_glider(dt, *vehicle, *under);
    } else if (vehicle->get_locomotion_kind() == WINGED) {
      ride_winged(dt, *vehicle);
    } else {
      ride_other(dt, *vehicle);
    }
    vehicle_just_mounted = 0;
    return;
  }
  entity* glider = vehicle->owner;
  const bool adv = adv_glider_controls != 0;
  const vector3d position = body->get_abs_position();
  auto speed = [&](float v) { glider_loco->set_speed_modifier(v); };
  auto pitch_base = [&](float v) { vehicle->set_loco_num(packed_name("PITCH_BASE_FORWARD"), v); };
  auto* heli = dynamic_cast<helicopter_locomotion*>(glider_loco);
  // end_turbo is called only if the turbo was on, while the flag is cleared in any case, so
  // calling this each frame is harmless.
  auto turbo_off = [&] {
    if (glider_turbo && heli != nullptr) heli->end_turbo();
    glider_turbo = 0;
  };
  const bool arrived = (vehicle->get_flags() & arrived_flag) != 0;

  // Back into the play area: the controls wait for the glider to arrive.
  if (glider_returning) {
    // The arrival frame falls through to the bounds test below. If the glider is still outside or
    // heading out, the return starts again at once.
    if (arrived) {
      glider_returning = 0;
      if (adv) set_exhausts(glider, exhaust_cruise);
    }
    if (glider_returning) {
      vehicle_just_mounted = 0;
      return;
    }
  }
  const vector3d facing = body->get_abs_po()->get_z_facing();
  // Facing out of the area is enough to trigger the return, even while the position is still
  // inside.
  if (!inside_play_area(position) || heading_out_of_play_area(position, facing)) {
    glider_pitch_input = 0.0f;
    glider_returning = 1;
    if (adv) set_exhausts(glider, exhaust_returning);
    speed(1.0f);
    // Jockeying and cruise are stopped before the new order is given. The glider is then sent to
    // the camera's position, or to its own when there is no camera, and the steering below is
    // skipped until it arrives.
    vehicle->stop_jockey();
    if (vehicle->is_halted()) glider_loco->stop_cruise();
    pitch_base(0.0f);
    const vector3d home = camera_entity() != nullptr ? camera_entity()->get_abs_position() : position;
    vehicle->goto_point(home, 2.0f, true, true, true);
    turbo_off();
    vehicle_just_mounted = 0;
    return;
  }

  const float sy = stick_y;
  if (!adv) {
    if (vehicle_just_mounted) glider_pitch_input = 0.0f;
    // Throughout this function cruise is started only when is_halted() is false and stopped only
    // when it is true. Read the call as the test for a running cruise when changing these
    // branches.
    if (!vehicle->is_halted()) glider_loco->start_cruise(false);
  } else {
    set_exhaust(glider, 0, true);
    set_exhaust(glider, 1, true);
    set_exhaust(glider, 2, false);
    const bool brake_held = glider_up_button.down != 0;
    // Locked controls take the brake branch too, until the arrived flag is up.
    if (!brake_held && (!lock_controls || arrived)) {
      // Cruise.
      if (vehicle->is_halted()) {
        glider_loco->stop_cruise();
        speed(1.0f);
      } else if (!arrived) {
        vehicle->stop_moving(false);
      }
      turbo_off();
      for (int i = 2; i < 6; ++i) set_exhaust(glider, i, false);
      if (!vehicle->is_halted()) {
        bool steered = false;
        if (std::fabs(sy) > 0.25f) {
          // The square makes the throttle gentle near the dead zone: half stick gives 0.5 and full
          // stick 2.0. The sign is lost here, so the branches below choose the direction, negative
          // y being up.
          speed(2.0f * sy * sy);
          if (sy < -0.25f && position.y + 1.0f <= max_height) {
            pitch_base(1.0f);
            vehicle->jockey(vector3d(0.0f, 1.0f, 0.0f), 0.15f);
            steered = true;
          } else if (sy > 0.25f && position.y - 1.0f >= min_height) {
            pitch_base(1.0f);
            vehicle->jockey(vector3d(0.0f, -1.0f, 0.0f), 0.15f);
            steered = true;
          }
        }
        // Also reached with the stick held over when the height limit refuses the move. Speed and
        // jockey are then reset, so the glider does not go on climbing or sinking past the limit.
        if (!steered) {
          speed(1.0f);
          vehicle->stop_jockey();
        }
      }
    } else {
      // Brake, and with JUMP the turbo.
      if (!vehicle->is_halted() && (!lock_controls || !arrived)) {
        glider_pitch_input = 0.0f;
        speed(1.0f);
        vehicle->stop_jockey();
        if (!lock_controls) glider_loco->start_cruise(false);
        pitch_base(0.0f);
      }
      set_exhaust(glider, 3, true);
      set_exhaust(glider, 4, true);
      set_exhaust(glider, 5, false);
      // Turbo needs brake and JUMP together, no overheat and free controls. Once the heat reaches
      // its limit, the next pass takes the else branch and ends it.
      if (brake_held && jump_button.down && !glider_overheated && !lock_controls) {
        set_exhaust(glider, 2, true);
        set_exhaust(glider, 5, true);
        speed(2.5f);
        // start_turbo runs on the first frame only, while the speed and the flag are set on each
        // one. keep_glider_heat reads the flag to add the turbo's heat.
        if (!glider_turbo && heli != nullptr) heli->start_turbo();
        glider_turbo = 1;
      } else {
        set_exhaust(glider, 2, false);
        set_exhaust(glider, 5, false);
        speed(1.0f);
        turbo_off();
      }
    }
  }

  // Manual pitch while halted, never within 1.0 of the height limits.
  const float flat_height = position.y;
  if (vehicle->is_halted()) {
    const vector3d d = flat_facing(body);
    const startup_options* o = startup_options::instance;
    const bool inverted = adv && o != nullptr && o->flags[startup_flag::INVERT_GLIDER_CONTROLS];
    const float p = std::clamp(inverted ? sy : -sy, -1.0f, 1.0f);
    const float step = 2.0f * dt;
    // The input follows the stick by at most 2.0 per second, so going from level to full takes
    // half a second.
    glider_pitch_input += std::clamp(p - glider_pitch_input, -step, step);
    // The flat facing has unit length, so an input of 1 pitches the nose up 45 degrees, and the
    // sum can never be zero when it is normalised below.
    vector3d dir = d + vector3d(0.0f, 1.0f, 0.0f) * glider_pitch_input;
    dir = dir * (1.0f / dir.length());
    if ((dir.y > 0.0f && flat_height + 1.0f > max_height) || (dir.y < 0.0f && flat_height - 1.0f < min_height)) {
      // Near a limit the nose is held level, but glider_pitch_input keeps its value. A pitch away
      // from the limit passes, so he can still leave it.
      dir = d;
    }
    glider_loco->set_facing_target(dir);
  }

  // Turning by the stick's x: a dead zone below 0.25.
  const float t = std::clamp(stick_x, -1.0f, 1.0f);
  const bool steering = std::fabs(t) >= 0.25f;
  glider_loco->turn_speed_mod = steering ? std::fabs(t) : 1.0f;
  // The stick scales this rate as well as turn_speed_mod. At half stick in the advanced brake
  // flight (is_halted() true) it is 1.3 * 0.5 * 0.75, about 0.49.
  const float gain = adv ? (vehicle->is_halted() ? 1.3f : 2.0f) : 1.0f;
  const vector3d right_axis = body->get_abs_po()->get_x_facing();
  if (t >= 0.25f) {
    vehicle->face_direction(right_axis, gain * std::fabs(t) * 0.75f);
  } else if (t <= -0.25f) {
    vehicle->face_direction(right_axis * -1.0f, gain * std::fabs(t) * 0.75f);
  } else {
    // With the stick centred the current facing is ordered again, which replaces the last turn so
    // that it does not carry on.
    vehicle->face_direction(facing, 2.0f);
  }

  // The simple controls' camera: behind him at his distance, as high as the glider's pitch asks.
  if (!adv) {
    if (chase_camera* cam = as_chase_camera(camera_entity())) {
      const vector3d scale = crawl_support::render_scale(*body);
      camera_mode_record& normal = cam->record(chase_camera_mode::NORMAL);
      const float distance = scale.x * camera_xz.value;
      vector3d target;
      glider_loco->get_facing_target(target);
      normal.xz_distance.set_target(distance, 0.0f);
      // The height runs against the pitch: at distance 10 and scale 1, a nose 45 degrees up gives
      // about -7.1. It eases in over 0.35, while the distance is applied with 0.
      normal.y_distance.set_target(-(distance * target.y * scale.y), 0.35f);
      normal.heading.set_target(get_heading(), 0.25f);
    }
  }

  // Weapons.
  if (hero_goal != nullptr) {
    const bool blocked = (adv && web_modifier_button.down) || glider_overheated || grapple_linked();
    entity* left_gun = item_of(glider, "l_ac");
    entity* right_gun = item_of(glider, "r_ac");
    if (blocked || !hero_goal->glider_trigger_on(trigger::guns)) {
      for (entity* gun : {left_gun, right_gun}) {
        // A second activation ends the stream. Guns that are not streaming are skipped because
        // this call would fire them.
        if (gun != nullptr && streaming(*gun)) weapon::activate(*gun, glider);
      }
      glider_guns_firing = 0;
    } else {
      entity* target = hero_goal->pick_glider_target(14);
      gun_stagger_timer = gun_stagger_timer > dt ? gun_stagger_timer - dt : 0.0f;
      // A streaming gun reports not ready while it fires, so holding the trigger does not activate
      // it again and switch it off.
      if (left_gun != nullptr && gun_ready(*left_gun)) {
        if (target != nullptr) weapon::set_launch(*left_gun, target, target->get_abs_position(), vector3d(0, 0, 0));
        weapon::activate(*left_gun, glider);
        // The right gun waits half of the left one's refire time, which makes the two alternate. A
        // refire time of 0.2 puts it 0.1 seconds behind.
        gun_stagger_timer = 0.5f * std::max(0.0f, weapon::refire_timer(*left_gun));
        if (streaming(*left_gun) && zv_rand_unit() < 0.025f) say(owner, "FIRE_GLIDER_AC", 0.001f);
      }
      if (gun_stagger_timer <= 0.0f && right_gun != nullptr && gun_ready(*right_gun)) {
        if (target != nullptr) weapon::set_launch(*right_gun, target, target->get_abs_position(), vector3d(0, 0, 0));
        weapon::activate(*right_gun, glider);
      }
      // Set for as long as the trigger is on, even on frames when neither gun was ready, so heat
      // builds evenly between shots.
      glider_guns_firing = 1;
    }
    if (!blocked && hero_goal->glider_trigger_on(trigger::blades)) fire_glider_blades();
    if (!blocked && hero_goal->glider_trigger_on(trigger::napalm)) drop_glider_napalm();
  }
  vehicle_just_mounted = 0;
}

// ---- The timed rides ----------------------------------------------------------------------------

namespace {

// A time of 0 or less means a ride without a time limit. The callers then never count the timer
// down, and the 1.0 keeps it from reading as run out.
float ride_time_drawn(float time, float variance) { return time > 0.0f ? time + zv_rand_signed() * variance : 1.0f; }

// The pointer belongs to the link's name, so copy the text before anything that may end the link.
const char* link_name(const ai_component& ai) { return ai.vehicle_link != nullptr ? ai.vehicle_link->name.c_str() : ""; }

void play_ride_anim(ai_component& ai, const std::string& name, uint32_t flags) {
  ai.play_anim(packed_name(name.c_str()), 10, flags, nullptr, nullptr, nullptr, nullptr, false);
}

}  // namespace

// Steers a rider that is itself on a glider, and breaks the ride when the timer runs out or a
// throw is forced. The break only starts here; transition_from_vehicle ends the ride once slot 10
// has finished.
void zelvan_locomotion::ride_rider_on_glider(float dt, ai_component& vehicle, ai_component& glider) {
  entity* body = get_entity();
  if (vehicle_just_mounted) {
    // dt is added because it is subtracted again a few lines down, leaving a full 0.1 before the
    // first route.
    grelk_reroute_timer = dt + 0.1f;
    ride_timer = ride_time_drawn(grelk_glider_ride_time, grelk_glider_ride_time_var);
  } else if (grelk_force_throw) {
    ride_timer = 0.0f;
    grelk_force_throw = 0;
  }
  if (grelk_glider_ride_time > 0.0f) ride_timer = ride_timer > dt ? ride_timer - dt : 0.0f;
  grelk_reroute_timer -= dt;
  if (grelk_reroute_timer <= 0.0f) {
    grelk_reroute_timer = 0.0f;
    vector3d to = body->get_abs_position();
    path_graph* paths[2] = {vehicle.get_path(), glider.get_path()};
    for (path_graph* g : paths) {
      // The rider's own path is tried first, then the glider's. The first with more than two nodes
      // is used, and without one the order is to stay at the hero's position.
      if (g == nullptr || g->nodes.size() <= 2) continue;
      if (path_node* n = g->pick_random_node(body->get_abs_position(), false, 5.0f, -1.0f)) to = n->position;
      break;
    }
    vehicle.goto_point(to, 2.0f, true, true, false);
    grelk_reroute_timer = 1.5f + zv_rand_signed() * 0.5f;
  }
  // The overlay flag lets the break start only once, though the timer stays at 0 afterwards.
  if (ride_timer <= 0.0f && !vehicle_overlay_active) {
    vehicle_overlay_active = 1;
    const std::string g = link_name(glider), v = link_name(vehicle);
    // Three clips start together, one per body. With links named A for the glider and B for the
    // rider, the hero plays A_B_VEHICLE_FORCE_BREAK, the rider A_VEHICLE_FORCE_BREAK and the
    // glider B_VEHICLE_FORCE_BREAK.
    play((g + "_" + v + "_VEHICLE_FORCE_BREAK").c_str(), 10, 0x208);
    play_ride_anim(vehicle, g + "_VEHICLE_FORCE_BREAK", 0x208);
    play_ride_anim(glider, v + "_VEHICLE_FORCE_BREAK", 0x208);
    // Dropped here so that a signal left by an earlier animation is not taken for the break's
    // impact.
    body->clear_raised(entity::ANIM_ACTION);
  } else if (vehicle_overlay_active && body->test_raised(entity::ANIM_ACTION)) {
    // The break's moment of impact.
    body->clear_raised(entity::ANIM_ACTION);
    sound_ifc* sound = body->sound.get();
    const bool still_on = vehicle.vehicle_link != nullptr && vehicle.vehicle_link->vehicle == &glider;
    if (still_on && sound != nullptr) {
      const std::string group = std::string(link_name(glider)) + "_" + link_name(vehicle) + "_BREAK";
      sound->play_sound_grp(packed_name(group.c_str()), 1.0f, 1.0f);
    }
  }
  if (chase_camera* cam = as_chase_camera(camera_entity())) {
    const po& m = *body->get_abs_po();
    vector3d f = m.get_z_facing(), u = m.get_y_facing();
    f = f * (1.0f / std::max(f.length(), 1e-6f));
    u = u * (1.0f / std::max(u.length(), 1e-6f));
    const float a = f.y * f.y;
    // The offset shrinks as the hero tips over: 2.0 back and 0.25 up when level, 1.25 back and 0.2
    // up when he faces straight up or down.
    const vector3d o = f * -(2.0f - 0.75f * a) + u * (0.25f - 0.05f * a);
    const vector3d scale = crawl_support::render_scale(*body);
    camera_mode_record& normal = cam->record(chase_camera_mode::NORMAL);
    const float across = std::sqrt(o.x * o.x + o.z * o.z) * scale.x;
    normal.xz_distance.set_target(across, 0.0f);
    normal.y_distance.set_target(o.y * scale.y, 0.0f);
    normal.heading.set_target(get_heading(), 0.05f);
  }
}

void zelvan_locomotion::ride_winged(float dt, ai_component& vehicle) {
  entity* body = get_entity();
  chase_camera* cam = as_chase_camera(camera_entity());
  if (vehicle_just_mounted) {
    if (cam != nullptr && cam->effective_mode() == chase_camera_mode::FREE_LOOK) cam->clear_mode_override(0.0f);
    bat_camera_point = body->get_abs_position();
    ride_wander_timer = 0.0f;
    ride_timer = ride_time_drawn(winged_ride_time, winged_ride_time_var);
  }
  // The camera point keeps the x and z of the mount and only its height follows him, 5 units
  // above.
  bat_camera_point.y = body->get_abs_position().y + 5.0f;
  if (cam != nullptr) cam->set_mode_fixed_pos(bat_camera_point, 0.1f);
  restore_camera_on_dismount = 1;
  ride_wander_timer = ride_wander_timer > dt ? ride_wander_timer - dt : 0.0f;
  if (winged_ride_time > 0.0f) ride_timer = ride_timer > dt ? ride_timer - dt : 0.0f;
  entity* bat = vehicle.owner;
  // The ride is already over for this vehicle, so it is only held in place until the transition
  // takes the hero off.
  if (vehicle_overlay_active) {
    vehicle.stop_moving(false);
    return;
  }
  owner->rotate_yaw(dt * pi_f, false);
  const vector3d at = bat->get_abs_position();
  const vector3d sink(0.0f, -6.0f * dt, 0.0f);
  // Sinks 6 units per second, but only through clear space; a blocked step is left out entirely.
  // The position and the timed translate are given the same step.
  if (!crawl_support::segment_hits(*bat, at, at + sink, 0x2003)) {
    bat->set_abs_position(at + sink);
    bat->start_timed_translate(sink, dt);
  }
  const vector3d now = bat->get_abs_position();
  // Ground within 4 units below ends the ride early, even when it has no time limit.
  if (crawl_support::segment_hits(*bat, now, now + vector3d(0.0f, -4.0f, 0.0f), 0x2003)) ride_timer = 0.0f;
  if (ride_wander_timer <= 0.0f) {
    // With the hero upright this points 45 degrees up and to the side opposite his x axis.
    vector3d d = vector3d(0.0f, 1.0f, 0.0f) - body->get_abs_po()->get_x_facing();
    d = d * (1.0f / std::max(d.length(), 1e-6f));
    vehicle.goto_point(body->get_abs_position() + d * 10.0f, 2.0f, true, true, false);
    ride_wander_timer = 1.0f + zv_rand_signed() * 0.5f;
  }
  if (ride_timer <= 0.0f) {
    vehicle_overlay_active = 1;
    kill(10);
  }
}

void zelvan_locomotion::ride_other(float dt, ai_component& vehicle) {
  entity* body = get_entity();
  if (vehicle_just_mounted) ride_wander_timer = 0.0f;
  ride_wander_timer = ride_wander_timer > dt ? ride_wander_timer - dt : 0.0f;
  if (ride_wander_timer <= 0.0f) {
    const po& m = *body->get_abs_po();
    vector3d d = m.get_z_facing() * zv_rand_signed() + m.get_x_facing() * zv_rand_signed();
    // Two small draws can nearly cancel the direction, so his x axis replaces it before the
    // division.
    if (d.length2() < 0.001f) d = m.get_x_facing();
    d = d * (1.0f / std::max(d.length(), 1e-6f));
    vehicle.goto_point(body->get_abs_position() + d * 10.0f, 2.0f, true, true, false);
    ride_wander_timer = 1.0f + zv_rand_signed() * 0.5f;
  }
  if (chase_camera* cam = as_chase_camera(camera_entity())) {
    const vector3d scale = crawl_support::render_scale(*body);
    camera_mode_record& normal = cam->record(chase_camera_mode::NORMAL);
    normal.xz_distance.set_target(scale.x * camera_xz.value, 0.0f);
    normal.y_distance.set_target(scale.y * camera_y.value, 0.0f);
    normal.heading.set_target(get_heading(), 0.25f);
  }
}

// Decides each frame whether the ride goes on, ends in a jump or breaks off. Several steps may
// dismount him, so rides_vehicle() is asked again before each later one. lost leads to JUMP and
// broken_off alone to RUN, unless an overlay is active.
void zelvan_locomotion::transition_from_vehicle(float dt) {
  entity* body = get_entity();
  bool lost = false, broken_off = false;
  ai_component* vehicle = rides_vehicle() ? owner->vehicle_link->vehicle : nullptr;
  // Its name, kept for the break animation after the dismount.
  const std::string vehicle_name = vehicle != nullptr ? link_name(*vehicle) : "";
  if (vehicle == nullptr) {
    lost = true;
  } else {
    // A walking vehicle off the ground under gravity (its own, or that of what it rides).
    entity* ve = vehicle->owner;
    physical_interface* vp = ve->physical.get();
    bool airborne = false;
    if (vp != nullptr && !vp->on_floor && vehicle->get_locomotion_kind() == WALK) {
      ai_component* under = vehicle->vehicle_link != nullptr ? vehicle->vehicle_link->vehicle : nullptr;
      physical_interface* g = under != nullptr && under->owner != nullptr ? under->owner->physical.get() : vp;
      airborne = g != nullptr && (g->flags & physical_interface::GRAVITY) != 0;
    }
    // Any frame on the floor or without gravity starts the count over, so only an unbroken fall
    // reaches 0.5.
    vehicle_airborne_time = airborne ? vehicle_airborne_time + dt : 0.0f;
    // A walker that runs head-on into something throws him off and is hurt.
    if (vp != nullptr && vehicle->get_locomotion_kind() == WALK && (vp->flags & contact_this_frame) != 0 &&
        vector3d_dot(vp->contact_normal, ve->get_abs_po()->get_z_facing()) <= -0.5f) {
      dismount_vehicle(*owner);
      if (damage_interface* d = ve->damage.get()) {
        if (sound_ifc* sound = ve->sound.get()) sound->play_sound_grp(packed_name("IMPACT"), 1.0f, 1.0f);
        const vector3d n = vp->contact_normal;
        d->apply_damage(nullptr, 10, 6, ve->get_abs_position() - n * 2.0f, n, 0, packed_name(""), vector3d(0, 0, 0));
      }
      broken_off = true;
    }
    if (rides_vehicle() && (!ve->is_alive() || vehicle_airborne_time >= 0.5f)) {
      // A long fall ends the ride as a jump; he leaves the vehicle either way, never to be carried
      // on by it in the air.
      if (vehicle_airborne_time >= 0.5f) lost = true;
      dismount_vehicle(*owner);
      broken_off = true;
    }
    ai_goal* want = rides_vehicle() ? vehicle->find_goal(packed_name("VEHICLE")) : nullptr;
    // A vehicle whose VEHICLE goal is gone or has no priority above 0 can no longer carry him.
    if (rides_vehicle() && (want == nullptr || want->priority <= 0.0f)) {
      dismount_vehicle(*owner);
      lost = true;
    }
  }
  if (rides_vehicle() && !lost && !(vehicle_overlay_active && finished(10))) {
    const bool on_glider = vehicle->get_locomotion_kind() == HELICOPTER;
    // With the advanced controls the brake and JUMP are the turbo, and the way back is locked.
    const bool ignored = on_glider && adv_glider_controls && (glider_up_button.down || glider_returning);
    if (jump_button.positive && !ignored) {
      previous_mode = current_mode;
      current_mode = M::JUMP;
      jump_from_run_anim_live = 0;
      vehicle_exit_airborne = 1;
      kill(2);
      if (body != nullptr) body->set_character_collision(false);
      if (hero_goal != nullptr && hero_goal->rides_glider() && on_glider && zv_rand_unit() < 0.1f) {
        say(owner, "GLIDER_DEACTIVATE", 0.001f);
      }
      return;
    }
    check_bounds_swing();
    return;
  }
  // The ride is over.
  const bool overlay = vehicle_overlay_active != 0;
  M next = M::RUN;
  // The order sets the precedence: an active overlay wins over lost, and lost over broken_off. A
  // long fall sets both of the latter and so ends in JUMP, while a head-on crash leaves him in
  // RUN.
  if (overlay) {
    next = M::FALL;
  } else if (lost) {
    next = M::JUMP;
  } else if (broken_off && vehicle_airborne_time < 0.5f) {
    next = M::RUN;
  } else if (finished(12)) {
    next = M::FALL;
  }
  kill(2);
  kill(3);
  kill(9);
  if (body != nullptr) stand_upright();
  vehicle_exit_airborne = (next == M::FALL || next == M::JUMP) ? 1 : 0;
  if (overlay) {
    if (rides_vehicle()) dismount_vehicle(*owner);
    vehicle_overlay_active = 0;
  }
  if (broken_off && !overlay && !lost) {
    if (next == M::RUN) in_special_move = 1;
    if (vehicle != nullptr) play((vehicle_name + "_GRAPPLE_BREAK").c_str(), 9, 0x209);
    play("FALLING", 2, 0xA01);
  } else if (overlay || (!broken_off && finished(12))) {
    play("FALLING", 2, 0xA01);
  }
  if (vehicle_exit_airborne && body != nullptr) body->set_character_collision(false);
  previous_mode = current_mode;
  current_mode = next;
}

// ---- Mount and dismount -------------------------------------------------------------------------

void zelvan_locomotion::on_vehicle_mount() {
  // Only raises the flag; the next update_vehicle does the setup for the kind of vehicle and
  // clears it.
  vehicle_just_mounted = 1;
  entity* body = get_entity();
  if (body != nullptr && body->is_hero()) body->flag_word1 &= ~F1_HIRES_SHADOW;
}

// Has to run while the vehicle link still stands, because the glider and its guns are reached
// through it. The flags at the end are reset whatever he was riding.
void zelvan_locomotion::on_vehicle_dismount() {
  entity* body = get_entity();
  if (hero_goal != nullptr && rides_vehicle() && owner->vehicle_link->vehicle->get_locomotion_kind() == HELICOPTER) {
    ai_component* vehicle = owner->vehicle_link->vehicle;
    entity* glider = vehicle->owner;
    if (vehicle->loco != nullptr) {
      vehicle->loco->stop_cruise();
      vehicle->loco->set_speed_modifier(1.0f);
    }
    kill(3);
    if (!finished(2)) {
      if (entity_anim* a = body != nullptr ? body->get_anim(2) : nullptr) a->frame_advance(0.0f, false);
    }
    for (const char* id : {"l_ac", "r_ac"}) {
      entity* gun = item_of(glider, id);
      // Streaming guns would keep firing without a rider, so each is activated once more to stop
      // it.
      if (gun != nullptr && streaming(*gun)) weapon::activate(*gun, glider);
    }
    if (adv_glider_controls) set_exhausts(glider, exhaust_state{});
    if (hero_goal->rides_glider()) vehicle->push_disable();  // the glider rests until called again
  }
  if (owner != nullptr && owner->is_halted() && owner->loco != nullptr) owner->loco->stop_cruise();
  // keep_glider_heat reads these two flags; left set, they would keep heating the glider and block
  // its cooling.
  glider_turbo = 0;
  glider_guns_firing = 0;
  if (vehicle_overlay_active) kill(10);
  vehicle_overlay_active = 0;
  vehicle_just_mounted = 0;
  glider_returning = 0;
  if (body != nullptr && body->is_hero()) body->flag_word1 |= F1_HIRES_SHADOW;
}

}  // namespace zv
