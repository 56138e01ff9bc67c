// The hero goal's targeting aids: the lock-on with its LOCKON camera and right-stick flick, the
// camera re-centre, the web laser lock test, the free-look zip probe with its reticle, and the
// three markers over the lock target.
#include <algorithm>
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion.h"
#include "core/config/startup_options.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/controls/control_processing.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/input_api.h"
#include "visual/view/geometry_manager.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

using M = zelvan_mode;
using CM = chase_camera_mode;

// Cosine of 75 degrees, the half-angle of the view cone in which update_laser_lock accepts a
// target.
constexpr float cos_75 = 0.25881904f;
constexpr uint32_t probe_flags = 0x2603;

// Reads as a centred control when there is no input manager.
float control(int32_t id) {
  input_manager* m = input_manager::instance;
  return m != nullptr ? m->get_control_state(id) : 0.0f;
}

// Values under the limit become 0; the rest pass unscaled. With 0.35, a reading of 0.34 gives 0
// and 0.35 stays 0.35.
float dead_zone(float v, float below) { return std::fabs(v) < below ? 0.0f : v; }

vector3d flat(const vector3d& v) { return vector3d(v.x, 0.0f, v.z); }

// A zero vector is returned as it is, which spares the callers a division by zero.
vector3d normalised(const vector3d& v) {
  const float l = v.length();
  return l > 0.0f ? v * (1.0f / l) : v;
}

bool camera_in(const chase_camera* c, CM m) { return c != nullptr && c->effective_mode() == m; }

}  // namespace

// The owner can have a target without a lock, as constant targetting does, so the flag is tested
// and not just the target.
entity* zelvan_ai_goal::lock_on_target() const { return locked_on ? owner->get_target() : nullptr; }

// The camera of the player's slot comes first, then the one locomotion holds. The result can be
// null.
entity* zelvan_ai_goal::player_camera() const {
  world_dynamics_system* w = world_dynamics_system::instance;
  const int32_t i = buttons.controller_index;
  if (w != nullptr && i >= 0 && i < world_dynamics_system::hero_slots && w->hero_cameras[i] != nullptr) {
    return w->hero_cameras[i];
  }
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  return l != nullptr ? l->camera_entity() : nullptr;
}

chase_camera* zelvan_ai_goal::lock_camera() const { return as_chase_camera(player_camera()); }

// True for the vehicle the hero rides and for the body he carries. update_lock_on stops following
// such a target with the camera.
bool zelvan_ai_goal::rides_or_holds(entity* e) const {
  if (e == nullptr) return false;
  const vehicle_link_record* v = owner->vehicle_link;
  if (v != nullptr && v->vehicle != nullptr && v->vehicle->owner == e) return true;
  const grapple_link_record* g = owner->grapple_link;
  return g != nullptr && g->carrying != nullptr && g->carrying->owner == e;
}

// Switching on does nothing while locking is forbidden or a lock is held. A given entity is taken
// if it has an AI, otherwise pick_target chooses. Switching off has no such guard: it clears the
// target and the engaged state even when no lock was held.
void zelvan_ai_goal::set_lock_on(bool on, entity* e) {
  chase_camera* cam = lock_camera();
  if (on) {
    if (!lock_allowed || locked_on) return;
    entity* t = e != nullptr && ai_component::ai_of_entity(e) != nullptr ? e : pick_target(7, true);
    if (t == nullptr) {
      owner->clear_engaged();
      locked_on = false;
      return;
    }
    owner->threat.target = entity_handle(t);
    // Free look is ended before the LOCKON mode is set.
    if (camera_in(cam, CM::FREE_LOOK)) cam->clear_mode_override(0.25f);
    if (cam != nullptr) cam->set_mode_lockon(t, lock_distance, lock_angle, lock_blend, false);
    owner->set_engaged(true);
    lock_switch_delay = lock_switch_time;
    locked_on = true;
    return;
  }
  // The camera is handed back only if it is in LOCKON mode, so another mode is not disturbed.
  if (camera_in(cam, CM::LOCKON)) cam->set_mode_normal(lock_blend, false);
  owner->clear_engaged();
  owner->threat.target = entity_handle();
  locked_on = false;
}

void zelvan_ai_goal::enable_lock_on(bool allowed) {
  lock_allowed = allowed;
  if (allowed) return;
  locked_on = false;
  // Without an engagement there is no camera to release, and the owner's target is left as it is.
  if ((owner->flags & ai_component::ENGAGED) == 0) return;
  owner->clear_engaged();
  chase_camera* cam = lock_camera();
  if (camera_in(cam, CM::LOCKON)) cam->set_mode_normal(lock_blend, false);
  owner->threat.target = entity_handle();
}

// The lock-on runs first because it may change the target that the laser test then reads. While
// the AI is disabled or the controls are locked, the lock is dropped on each call, and the three
// display updates still run.
void zelvan_ai_goal::update_aiming_aids(float dt) {
  zelvan_locomotion* l = locomotion;
  if (owner->get_disable_count() < 1 && l != nullptr && l->lock_controls == 0) {
    update_lock_on(dt);
  } else {
    set_lock_on(false, nullptr);
  }
  update_laser_lock();
  update_zip_reticle(dt);
  update_marker_phase(dt);
}

// Runs the toggle, the re-centre, the upkeep of a held lock, the constant target and the flick in
// that order, then compares the target with the one at the start. Because of that last comparison
// the steps may swap the target without announcing it themselves.
void zelvan_ai_goal::update_lock_on(float dt) {
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  entity* hero = get_entity();
  if (l == nullptr || hero == nullptr) return;
  chase_camera* cam = lock_camera();
  entity* const first_target = owner->get_target();
  const control_block& block = controller_block(buttons.controller_index);
  const int32_t vertical = block.axes[2], horizontal = block.axes[3];
  auto engaged = [&] { return (owner->flags & ai_component::ENGAGED) != 0; };
  // 1. One toggle per press of the lock button.
  if (buttons.lock.down == 0) lock_button_latch = false;
  // The latch stays set until the button is released, so holding it does not toggle again. In free
  // look the press is used up without locking, so leaving that view with the button still down
  // does not lock either.
  if (!lock_button_latch && buttons.lock.down != 0) {
    if (!locked_on && owner->get_target() == nullptr) {
      if (!camera_in(cam, CM::FREE_LOOK)) set_lock_on(true, nullptr);
      lock_button_latch = true;
    } else if (locked_on && (engaged() || owner->get_target() != nullptr)) {
      set_lock_on(false, nullptr);
      lock_button_latch = true;
    }
  }
  // 2. A pull of the camera stick puts the camera behind the hero.
  float pull = control(vertical);
  // Control 207 stands in when the axis reads exactly 0.
  if (pull == 0.0f) pull = control(207);
  bool pulled = pull >= 0.8f;
  if (!pulled && buttons.classic_in_force && buttons.classic_alt.positive != 0) pulled = true;
  const M mode = l->current_mode;
  bool recentre_mode = mode == M::RUN || mode == M::CRAWL || mode == M::FALL || mode == M::JUMP;
  // In a vehicle the camera is re-centred only on the glider, and only while its locomotion is of
  // the helicopter kind and it is not halted.
  if (mode == M::VEHICLE && rides_glider() && owner->vehicle_link != nullptr && owner->vehicle_link->vehicle != nullptr) {
    ai_component* v = owner->vehicle_link->vehicle;
    recentre_mode = v->get_locomotion_kind() == locomotion::HELICOPTER && !v->is_halted();
  }
  // Left alone while a target is held or in free look, where the stick has other work.
  if (pulled && recentre_mode && !engaged() && owner->get_target() == nullptr && !camera_in(cam, CM::FREE_LOOK)) {
    autocorrect_camera(*l, 0.05f, true);
  }
  // 3. The held lock: a lost target is replaced, the camera follows only while it can.
  if (locked_on) {
    entity* t = owner->get_target();
    if (t == nullptr || !t->is_alive() || !t->is_targetable()) {
      // Restarting the delay keeps a stick that is still held over from flicking away from the
      // replacement at once. The camera follows the new target through the comparison at the end.
      lock_switch_delay = lock_switch_time;
      if (entity* next = pick_target(7, true)) {
        owner->threat.target = entity_handle(next);
      } else {
        set_lock_on(false, nullptr);
      }
    } else {
      const float range = eye_range();
      // The lock outlives these conditions: when one fails, the camera and the engaged state are
      // released but locked_on and the target stay, and the branch below resumes once all hold
      // again. Distances are compared squared, which avoids a square root.
      const bool can_follow = !l->is_crawling() && l->inside_camera_bounds(hero->get_abs_position()) &&
                              !rides_or_holds(t) && !l->is_zipping() &&
                              (t->get_abs_position() - hero->get_abs_position()).length2() <= range * range;
      if (!can_follow) {
        owner->clear_engaged();
        if (camera_in(cam, CM::LOCKON)) cam->set_mode_normal(lock_blend, false);
      } else if (!engaged()) {
        owner->set_engaged(true);
        if (cam != nullptr) cam->set_mode_lockon(t, lock_distance, lock_angle, lock_blend, false);
        lock_switch_delay = lock_switch_time;
      }
    }
  }
  // 4.
  if (constant_targetting != 0 && !locked_on) owner->threat.target = entity_handle(pick_target(1, true));
  // 5. The flick of the camera stick moves the lock to the neighbour that way.
  entity* current = owner->get_target();
  if (current != nullptr && locked_on) {
    float v = control(vertical);
    // With the stick nearly centred the paired controls decide: 207 minus 206 here, 209 minus 208
    // for the sideways value. Two equal readings cancel out.
    if (std::fabs(v) < 0.1f) v = control(207) - control(206);
    float h = control(horizontal);
    if (std::fabs(h) < 0.1f) h = control(209) - control(208);
    v = dead_zone(v, 0.35f);
    h = dead_zone(h, 0.35f);
    // Holding the stick moves the lock once per lock_switch_time. Centring it clears the delay, so
    // a fresh flick acts immediately.
    lock_switch_delay = std::max(lock_switch_delay - dt, 0.0f);
    if (v == 0.0f && h == 0.0f) {
      lock_switch_delay = 0.0f;
    } else if (lock_switch_delay == 0.0f) {
      entity* c = player_camera();
      const po& view = c != nullptr ? *c->get_abs_po() : *hero->get_abs_po();
      vector3d flick(0.0f, 0.0f, 0.0f);
      if (h > 0.0f) flick += flat(view.get_x_facing());
      if (h < 0.0f) flick -= flat(view.get_x_facing());
      if (v != 0.0f) {
        const bool dot_positive = view.get_z_facing().y >= 0.0f;
        // The camera's up axis, flattened, points forward when it looks down and backward when it
        // looks up. The sign of the view's y corrects for this, so a positive v means away from
        // the camera in both cases. Looking down with v = 1, the test is true and the
        // forward-pointing axis is added.
        if ((v > 0.0f) != dot_positive) {
          flick += flat(view.get_y_facing());
        } else {
          flick -= flat(view.get_y_facing());
        }
      }
      // A flick that cancels out stays zero; all cosines are then 0, no candidate passes and the
      // current target is kept.
      flick = normalised(flick);
      const vector3d from = current->get_abs_position();
      float best = -1.0f;
      entity* chosen = current;
      for (ai_component* ai : enemies_within(eye_range(), lock_use_los != 0)) {
        entity* e = ai->owner;
        if (e == nullptr || e == current || e->damage.get() == nullptr || !e->is_targetable()) continue;
        const vehicle_link_record* rides = ai->vehicle_link;
        const grapple_link_record* holds = ai->grapple_link;
        // Leaves out enemies who are riding on the hero or carrying him.
        if ((rides != nullptr && rides->vehicle == owner) || (holds != nullptr && holds->carrying == owner)) continue;
        const vector3d to = e->get_abs_position() - from;
        const float distance = to.length();
        if (!(distance > 0.0f)) continue;
        const float cosine = vector3d_dot(to * (1.0f / distance), flick);
        // Candidates at a right angle to the flick or behind it are dropped, so the scores are
        // positive and the first one that passes beats the starting -1.
        if (cosine <= 0.0f) continue;
        // Favours candidates that are near and in line. One straight along the flick at distance
        // 10 scores 0.1; one 60 degrees off at distance 4 scores 0.5 / 4 = 0.125 and wins.
        const float score = cosine / distance;
        if (score > best) {
          best = score;
          chosen = e;
        }
      }
      owner->threat.target = entity_handle(chosen);
      // The delay starts even when nobody was found, so the search is not repeated on each frame
      // of a held stick.
      lock_switch_delay = lock_switch_time;
    }
  }
  // 6.
  entity* now = owner->get_target();
  // Covers all the ways the target can have changed above: marks the threat as changed and turns
  // an engaged camera to the new one.
  if (now != first_target) {
    owner->flags |= ai_component::THREAT_CHANGED;
    if (engaged() && now != nullptr && cam != nullptr) {
      cam->set_mode_lockon(now, lock_distance, lock_angle, lock_blend, false);
    }
  }
  // Last check: an engagement needs a target with an AI, otherwise the lock is given up.
  if (engaged() && (now == nullptr || ai_component::ai_of_entity(now) == nullptr)) set_lock_on(false, nullptr);
}

// Two cones are tested. The target must lie within 75 degrees of the camera's forward to become
// laser_target; for the lock it must also be in range and inside the hero's own cone. laser_target
// can therefore be set while laser_locked is false.
void zelvan_ai_goal::update_laser_lock() {
  entity* hero = get_entity();
  entity* cam = player_camera();
  entity* t = owner->get_target();
  laser_locked = false;
  if (hero != nullptr && cam != nullptr && t != nullptr && ai_component::ai_of_entity(t) != nullptr) {
    const vector3d forward = cam->get_abs_po()->get_z_facing();
    vector3d d = t->get_abs_position() - cam->get_abs_position();
    if (d.length() > 1e-5f) d = d * (1.0f / d.length());
    const float c = vector3d_dot(d, forward);
    if (c > 0.0f && c > cos_75) {
      laser_target = entity_handle(t);
      const vector3d to = t->get_abs_position() - hero->get_abs_position();
      const float d2 = to.length2();
      // A target at the hero's own position counts as straight ahead, which avoids dividing by
      // zero. With a limit of 0.5 the lock holds up to 60 degrees off his facing.
      const float lock_cos = d2 > 0.0f ? vector3d_dot(hero->get_abs_po()->get_z_facing(), to * (1.0f / std::sqrt(d2))) : 1.0f;
      laser_locked = d2 < web_laser_lockon_dist * web_laser_lockon_dist && lock_cos >= web_laser_lockon_cos;
    }
  }
  // Kept for draw_aim_markers, which chooses the marker colour by it.
  laser_lock_shown = laser_locked;
}

// Called from both the update and the drawing, so it must be repeatable: existing widgets are
// skipped, and missing ones are tried again on the next call. New widgets start hidden.
void zelvan_ai_goal::make_aim_widgets() {
  const frontend_services& f = get_frontend_services();
  static constexpr const char* names[3] = {"TEST_0", "TEST_1", "TEST_2"};
  for (int i = 0; i < 3 && f.make_entity_widget != nullptr; ++i) {
    if (marker_widgets[i] != nullptr) continue;
    ui_entity_desc d;
    d.name = names[i];
    d.entity_file = "items\\entities\\flyingenemybar";
    d.layer = 6 + i;
    d.x = 0.5f;  // 320, 240 on the 640 x 480 screen
    d.y = 0.5f;
    marker_widgets[i].reset(f.make_entity_widget(d));
    if (marker_widgets[i] != nullptr) marker_widgets[i]->hide();
  }
  if (zip_reticle == nullptr && f.make_bitmap != nullptr) {
    ui_bitmap_desc d;
    d.name = "zip_reticle";
    d.texture = "tga\\webtarget";
    d.layer = 11;
    // Centred on the probe's point.
    d.origin_x = 0.5f;
    d.origin_y = 0.5f;
    zip_reticle.reset(f.make_bitmap(d));
    if (zip_reticle != nullptr) zip_reticle->hide();
  }
  // Drawn by the HUD; a goal made before the level's HUD hands them over at a later frame.
  if (!aim_widgets_with_hud && f.draw_with_hud != nullptr) {
    bool taken = true;
    for (const std::unique_ptr<ui_widget>& w : marker_widgets) {
      // The call stands before the && so that each widget is offered to the HUD even after one was
      // refused. A refusal leaves the flag false and the offer is made again later.
      if (w != nullptr) taken = f.draw_with_hud(w.get()) && taken;
    }
    if (zip_reticle != nullptr) taken = f.draw_with_hud(zip_reticle.get()) && taken;
    aim_widgets_with_hud = taken;
  }
}

// Probes along the free-look direction, keeps the hit if a zip could end there, and lends the
// result to locomotion through zip_query_override. Locomotion then works with the same probe the
// reticle shows.
void zelvan_ai_goal::update_zip_reticle(float dt) {
  make_aim_widgets();
  zelvan_locomotion* l = locomotion != nullptr ? locomotion : hero_locomotion();
  entity* hero = get_entity();
  chase_camera* cam = lock_camera();
  const bool looking = l != nullptr && hero != nullptr && camera_in(cam, CM::FREE_LOOK) &&
                       owner->get_disable_count() <= 0 && l->lock_controls == 0;
  if (!looking) {
    // Withdraws the override only if it is this goal's probe; another one is left in place.
    if (l != nullptr && l->zip_query_override == &zip_probe) l->zip_query_override = nullptr;
    reticle.shown = false;
  } else {
    reticle.shown = true;
    zip_probe.clear_result();
    zip_probe.start = ai_entity_top_point(hero, true);
    entity* view = player_camera();
    const vector3d look = view == cam ? cam->look_direction : view->get_abs_po()->get_z_facing();
    zip_probe.end = zip_probe.start + look * l->zip_length;
    // The hero's collisions are off during the probe so that it does not hit him, and then return
    // to their earlier state, which may have been off.
    const bool collides = hero->are_collisions_enabled();
    hero->enable_collisions(false, false);
    zip_probe.check(probe_flags, false);
    hero->enable_collisions(collides, false);
    if (!zip_probe.hit) {
      // A miss uses the far end, so the reticle still has a point to be drawn at.
      zip_probe.hit_point = zip_probe.end;
    } else {
      // Refuses surfaces marked against crawling and points within 2 units of the hero (4.0 is the
      // square).
      bool keep = (zip_probe.surface_flags & line_query::surface_no_crawl) == 0 &&
                  (zip_probe.hit_point - hero->get_abs_position()).length2() > 4.0f;
      if (keep) {
        // The fit works on a copy, so zip_probe keeps its own point. The anchor is accepted only
        // if fitting did not move it at all.
        line_query fit = zip_probe;
        keep = l->fit_web_anchor(fit) && (fit.hit_point - zip_probe.hit_point).length2() == 0.0f;
      }
      keep = keep && web_zip_cost() <= webbing_value;
      // A refused point loses its hit flag but keeps hit_point, so the reticle stays where the
      // hero looks.
      zip_probe.hit = keep;
    }
    l->zip_query_override = &zip_probe;
    reticle.rgba[0] = reticle.rgba[1] = reticle.rgba[2] = 0.0f;
    reticle.rgba[3] = 1.0f;
  }
  // The option hides the reticle only; the probe and the override are already set.
  if (startup_options::instance != nullptr && !startup_options::instance->flags[startup_flag::LOOKAROUND_RETICLE]) {
    reticle.shown = false;
  }
  if (zip_reticle != nullptr) {
    if (reticle.shown) {
      zip_reticle->show();
    } else {
      zip_reticle->hide();
    }
    zip_reticle->frame_advance(dt);
  }
}

// Each marker shrinks from the largest scale to the smallest and starts over. The first call
// spreads them a third of the span apart: with limits 0.5 and 2.0 they start at 2.0, 1.5 and 1.0.
void zelvan_ai_goal::update_marker_phase(float dt) {
  const float lo = marker_min_scale, hi = marker_max_scale;
  if (!marker_phase_started) {
    marker_phase_started = true;
    for (int i = 0; i < 3; ++i) aim_markers[i].phase = hi - static_cast<float>(i) * (hi - lo) / 3.0f;
  }
  for (aim_marker& m : aim_markers) {
    m.phase -= dt * marker_shrink_rate;
    // Carries the overshoot across the wrap, which keeps the spacing: with the same limits, 0.4
    // becomes 2.0 - 0.1 = 1.9.
    if (m.phase < lo) m.phase = hi - (lo - m.phase);
  }
  int largest = 0, smallest = 0;
  for (int i = 1; i < 3; ++i) {
    if (aim_markers[i].phase > aim_markers[largest].phase) largest = i;
    if (aim_markers[i].phase < aim_markers[smallest].phase) smallest = i;
  }
  // The layer follows the size, from 6 for the largest to 8 for the smallest, and so has to be
  // worked out again after each step.
  for (int i = 0; i < 3; ++i) aim_markers[i].layer = i == largest ? 6 : i == smallest ? 8 : 7;
}

namespace {

// The point seen by the world camera: in front of it, with its projected depth and its position on
// a 640 x 480 screen.
bool project(const vector3d& p, float& depth, int32_t& x, int32_t& y) {
  const geometry_manager* view = geometry_manager::instance;
  // Points level with the eye or behind it are refused before projecting. The outputs are written
  // only on success.
  if (view == nullptr || vector3d_dot(p - view->eye, view->view_direction) <= 0.0f) return false;
  gfxVec4 world{p.x, p.y, p.z, 1.0f};
  gfxVec4 screen;
  gfxProjectPoint(&screen, &world);
  const int w = gfxGetScreenWidth(), h = gfxGetScreenHeight();
  if (w <= 0 || h <= 0) return false;
  depth = screen.z;
  // Scales real pixels to the 640-wide layout: x = 640 on a screen 1280 wide becomes 320.
  x = static_cast<int32_t>(screen.x * (640.0f / static_cast<float>(w)));
  y = static_cast<int32_t>(screen.y * (480.0f / static_cast<float>(h)));
  return true;
}

}  // namespace

// Places the widgets from what the update left behind: the probe's point, the marker phases and
// layers, and the laser lock.
void zelvan_ai_goal::draw_aim_markers() {
  make_aim_widgets();
  chase_camera* cam = lock_camera();
  float depth = 0.0f;
  int32_t x = 0, y = 0;
  if (camera_in(cam, CM::FREE_LOOK) && project(zip_probe.hit_point, depth, x, y)) {
    // Nearer points get a larger reticle: depth 0.998 gives 0.002 * 150 + 0.05 = 0.35, and depth 1
    // gives the minimum of 0.05.
    reticle.scale = std::clamp((1.0f - depth) * 150.0f + 0.05f, 0.05f, 0.85f);
    reticle.x = x;
    reticle.y = y;
    if (zip_reticle != nullptr) {
      zip_reticle->set_look(reticle.scale, reticle.rgba, 11);
      zip_reticle->set_position(static_cast<float>(x) / 640.0f, static_cast<float>(y) / 480.0f);
    }
  }
  entity* t = owner->get_target();
  const bool seen = t != nullptr && project(t->get_abs_position(), depth, x, y);
  // Depth belongs to the target only if seen is true; otherwise the loop hides the markers without
  // using this scale.
  const float s = std::clamp((1.0f - depth) * 150.0f + 0.25f, 0.25f, 1.25f);
  const float lo = marker_min_scale, hi = marker_max_scale, mid = lo + 0.35f * (hi - lo);
  for (int i = 0; i < 3; ++i) {
    aim_marker& m = aim_markers[i];
    ui_widget* w = marker_widgets[i].get();
    m.shown = seen;
    if (!seen) {
      if (w != nullptr) w->hide();
      continue;
    }
    m.x = x;
    m.y = y;
    m.scale = s * m.phase;
    const float shade = 0.6f;
    // Green while the laser lock holds, red otherwise.
    m.rgba[0] = laser_lock_shown ? 0.0f : shade;
    m.rgba[1] = laser_lock_shown ? shade : 0.0f;
    m.rgba[2] = 0.0f;
    const float p = m.phase;
    // A marker fades in as it shrinks from hi to mid, stays opaque, and fades out over the last
    // 0.05 above lo. It is thus transparent at both ends, which hides the jump back to full size.
    // With limits 0.5 and 2.0, mid is 1.025: phase 1.5 gives 0.5 / 0.975, about 0.51, and phase
    // 0.52 gives 0.4.
    m.alpha = p < lo + 0.05f ? (p - lo) / 0.05f : p < mid ? 1.0f : (hi - p) / (hi - mid);
    m.rgba[3] = m.alpha;
    if (w != nullptr) {
      w->set_look(m.scale, m.rgba, m.layer);
      w->set_position(static_cast<float>(x) / 640.0f, static_cast<float>(y) / 480.0f);
      w->show();
    }
  }
}

}  // namespace zv
