/*
 * Runs two web strands of the hero, the yank and the tie, each as a pooled action. start plays the
 * throwing animation and suspends the locomotion's controls, update fires the strand once the
 * throw is far enough along, and stop restores the controls and drops whatever is still held. The
 * yank either launches the victim at once or keeps hold of the strand and swings him until a
 * condition fails, then flings him. The tie moves through FIRE, TIED and RETURN, adding web each
 * frame while TIED. In both, the victim's own goal carries out the effect on him.
 */
#include "hero/abilities/web_yank_action.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/switch_obj.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hero/abilities/web_dome_action.h"
#include "hero/controls/control_processing.h"
#include "hero/goal/web_trap_goal.h"
#include "hero/goal/web_yank_goal.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/sound/aud_api.h"
#include "items/weapon_queries.h"
#include "visual/entity_anim.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr float full_turn = 6.2831855f;
constexpr float stick_half_angle = 0.7853982f;  // 45 degrees
const vector3d up(0.0f, 1.0f, 0.0f);

// Vectors shorter than about 0.00001 come back unchanged, so a zero vector stays zero and no
// division by zero happens.
vector3d unit(const vector3d& v) { return v.length2() > 1e-10f ? v * (1.0f / v.length()) : v; }
vector3d flat(const vector3d& v) { return vector3d(v.x, 0.0f, v.z); }

// Both actions call this again in start, update and stop, so a locomotion that was replaced or
// removed in between is not used through an old pointer.
zelvan_locomotion* hero_locomotion_of(ai_component* ai) {
  locomotion* l = ai != nullptr ? ai->loco : nullptr;
  return l != nullptr && l->kind == locomotion::HERO ? static_cast<zelvan_locomotion*>(l) : nullptr;
}

// Gives null for an owner of another type; the callers then skip the webbing costs and treat the
// swing and the tie as affordable.
zelvan_ai_goal* hero_goal_of(ai_goal* owner) {
  return owner != nullptr && owner->type_name == packed_name("ZELVANX") ? dynamic_cast<zelvan_ai_goal*>(owner) : nullptr;
}

bool crouched(const ai_component* ai) { return ai != nullptr && (ai->flags & ai_component::CROUCHED) != 0; }

// With crouch_variant set and the hero crouched, the set name gets a prefix: WEB_TIE_LOOP becomes
// CROUCH_WEB_TIE_LOOP. The hanging and cowboy sets pass false and keep their plain names.
void play(ai_component* ai, const char* set, bool crouch_variant, uint32_t flags) {
  if (ai == nullptr) return;
  pooled_string name(crouch_variant && crouched(ai) ? "CROUCH_" : "");
  name += set;
  ai->play_anim(packed_name(name.c_str()), web_yank_action::channel, flags, nullptr, nullptr, nullptr, nullptr, true);
}

void play_sound(entity& e, const char* group) {
  if (e.sound != nullptr) e.sound.base()->play_3d_sound_grp(packed_name(group), 1.0f, 1.0f);
}

int32_t stick_of(zelvan_locomotion* l) { return l != nullptr ? get_stick_direction(*l, stick_half_angle) : STICK_NONE; }

// Where a strand to the entity ends: an AI's aim point, else its position.
vector3d strand_point(entity* e) {
  // Covers a goal that returns no attach point: the strand then ends at the world origin.
  if (e == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  return ai_component::ai_of_entity(e) != nullptr ? ai_entity_aim_point(e, true) : e->get_abs_position();
}

// The next stick direction round the circle of the cowboy swing.
int32_t next_round(int32_t d, bool clockwise) {
  if (clockwise) {
    switch (d) {
      case STICK_RIGHT: return STICK_BACK;
      case STICK_BACK: return STICK_LEFT;
      case STICK_LEFT: return STICK_FORWARD;
      case STICK_FORWARD: return STICK_RIGHT;
      default: return -1;
    }
  }
  switch (d) {
    case STICK_LEFT: return STICK_BACK;
    case STICK_BACK: return STICK_RIGHT;
    case STICK_RIGHT: return STICK_FORWARD;
    case STICK_FORWARD: return STICK_LEFT;
    default: return -1;
  }
}

// Moves value toward goal by at most step.
float approach(float value, float goal, float step) {
  if (value < goal) return value + step < goal ? value + step : goal;
  return value - step > goal ? value - step : goal;
}

}  // namespace

// --- web yank -------------------------------------------------------------------------------------

void web_yank_action::init(entity* at, int32_t yank_damage, const axis_button& hold, const axis_button& pull) {
  target = entity_handle(at);
  damage = yank_damage;
  hold_button = hold;
  pull_button = pull;
  // Starts out true unless both buttons are down already, which rules out the cowboy swing in
  // fire(). From here on it only goes from false to true, so pressing a button again does not
  // bring the swing back.
  released = !(hold.down != 0 && pull.down != 0);
  fired = wait_frame = false;
  held_strand = nullptr;
  yank_goal = nullptr;
  hero_goal = nullptr;
  step_time = 0.0f;
  circling = true;
}

void web_yank_action::start() {
  ai_action::start();
  ai_component* ai = get_ai();
  play(ai, "WEB_YANK_FIRE", true, 0xA01);
  // Drops a signal left from an earlier animation; update() would otherwise take it as the moment
  // to fire.
  if (entity* hero = get_entity()) hero->clear_raised(entity::ANIM_ACTION);
  hero_locomotion = hero_locomotion_of(ai);
  if (hero_locomotion != nullptr) hero_locomotion->controls_suspended = 1;
  hero_goal = hero_goal_of(owner);
  hit_list.clear();
  fired = rodeo_sound_played = false;
}

// yank_goal is a plain pointer that may outlive its goal. It is compared with the goal the target
// has now and handed out only on a match, so a stale pointer is never dereferenced.
web_yank_goal* web_yank_action::live_goal() const {
  entity* t = target.get();
  return t != nullptr && yank_goal != nullptr && web_yank_goal::of(t) == yank_goal ? yank_goal : nullptr;
}

// The cowboy animation is used as a dial and not played: its timescale is 0 and its time is picked
// from the bearing to the victim. If yaw_to_point gives a quarter turn, the negated bearing is
// -1.57, wraps to 4.71 and selects 75% of end_time.
void web_yank_action::face_victim(entity& hero, entity& victim) {
  ai_component* ai = get_ai();
  entity_anim* a = hero.get_anim(channel);
  if (ai == nullptr || a == nullptr || hero.anim_finished(channel)) return;
  float bearing = -ai->yaw_to_point(victim.get_abs_position());
  if (bearing < 0.0f) bearing += full_turn;
  a->set_timescale(0.0f);
  a->set_time(bearing / full_turn * a->end_time);
  a->frame_advance(0.0f, false);
}

void web_yank_action::fire(entity& hero) {
  ai_component* ai = get_ai();
  entity* t = target.get();
  if (hero_goal != nullptr) hero_goal->spend_webbing(hero_goal->web_yank_cost * hero_goal->web_cost_mod);
  fired = true;
  wait_frame = false;
  hero.clear_raised(entity::ANIM_ACTION);
  play_sound(hero, "WEB_SHOT");
  const vector3d from = hero.get_abs_position();
  // With no target left, the shot goes one unit along the hero's facing.
  vector3d aim = t != nullptr ? strand_point(t) : from + hero.get_abs_po()->get_z_facing();
  bool blocked = false;
  if (level_world* w = level_world::instance) {
    vector3d hit, normal;
    entity* struck = nullptr;
    if (w->world_segment_query(from, aim, hero.get_primary_region(), 0x2005, hit, normal, nullptr, &struck) &&
        (struck == nullptr || struck != t)) {
      blocked = true;
      aim = hit + normal * 0.01f;
    }
  }
  yank_goal = t != nullptr ? web_yank_goal::of(t) : nullptr;
  const int32_t q = stick_of(hero_locomotion);
  const vector3d side = hero.get_abs_po()->get_x_facing();
  // yank_goal is only looked up on a non-null target, so a true cowboy also guarantees that t is
  // valid for the dereference in face_victim() below.
  const bool cowboy = !released && !blocked && yank_goal != nullptr && !crouched(ai) && (q == STICK_LEFT || q == STICK_RIGHT);
  if (!cowboy) {
    // h points level from the victim to the hero and s to the hero's side. For a left yank with h
    // = (0, 0, -1) and s = (1, 0, 0), h - 2s is (-2, 0, -1), which normalises to about (-0.89, 0,
    // -0.45) before the 0.15 lift is added: mostly sideways, partly toward the hero.
    const vector3d h = unit(flat(from - (t != nullptr ? t->get_abs_position() : aim)));
    const vector3d s = unit(flat(side));
    vector3d d;
    const char* anim;
    switch (q) {
      case STICK_LEFT:
        anim = "WEB_YANK_LEFT";
        d = unit(h - s * 2.0f) + up * 0.15f;
        break;
      case STICK_RIGHT:
        anim = "WEB_YANK_RIGHT";
        d = unit(h + s * 2.0f) + up * 0.15f;
        break;
      case STICK_FORWARD:
        anim = "WEB_YANK_UP";
        d = h * 0.5f + up * 0.5f;
        break;
      default:
        anim = "WEB_YANK_BACK";
        d = h + up * 0.15f;
        break;
    }
    play(ai, anim, true, 0x201);
    if (yank_goal != nullptr && !blocked) {
      yank_goal->yank(d, 7.0f, damage, false, &hero);
      entity* attach = yank_goal->get_attach_point();
      if (hero_locomotion != nullptr) hero_locomotion->start_yank_strand(attach, strand_point(attach), d, q, true, 1.0f);
    } else if (hero_locomotion != nullptr) {
      // Without a goal to pull, or with something in the way, the strand is only shown; nobody is
      // yanked.
      hero_locomotion->start_yank_strand(t, aim, d, q, !blocked, 1.0f);
    }
    return;
  }
  clockwise = q == STICK_RIGHT;
  vector3d d = clockwise ? side : side * -1.0f;
  play(ai, "WEB_YANK_COWBOY", false, 0xA05);
  face_victim(hero, *t);
  d = unit(d + up * 0.5f);
  // Seeds the fling direction, so that stop() has one to use if the action ends before hold() has
  // computed a first step.
  swing_step = d;
  yank_goal->yank(d, 7.0f, damage, true, &hero);
  entity* attach = yank_goal->get_attach_point();
  if (hero_locomotion != nullptr) {
    // A null strand, or no locomotion at all, leaves held_strand null, and update() then never
    // calls hold(): the victim flies on from the yank above without being swung.
    held_strand = hero_locomotion->start_yank_strand(attach, strand_point(attach), d, q, true, 0.75f);
    if (held_strand != nullptr) {
      held_strand->counting = 0;
      held_strand->attached = 1;
    }
  }
  step_time = 0.0f;
  circling = true;
  stick_direction = q;
}

// Clearing held_strand marks the swing as over: update() no longer calls hold(), and stop() does
// not fling the victim a second time. Calling it again does no harm.
void web_yank_action::release_strand() {
  if (held_strand != nullptr) {
    held_strand->counting = 1;
    held_strand->attached = 0;
  }
  held_strand = nullptr;
}

// Called for each frame of the swing, after the victim has moved, with his new position as the
// centre. hit_list keeps an enemy who stays in range from being hit every frame.
void web_yank_action::bowl(entity& hero, entity& victim) {
  const vector3d at = victim.get_abs_position();
  damage_interface::area_damage(at, bowl_radius, 3, true);
  // Hits may destroy components and change the result list: the found ones are taken first.
  node_vector<entity_handle> found;
  for (damage_interface* d : damage_interface::area_results()) {
    if (d->owner != nullptr) found.push_back(entity_handle(d->owner));
  }
  const ai_component* hero_ai = get_ai();
  for (const entity_handle& h : found) {
    entity* e = h.get();
    if (e == nullptr || e == &victim || !is_web_victim(*e, hero, hero_ai)) continue;
    bool listed = false;
    for (const entity_handle& l : hit_list) listed = listed || l.get() == e;
    if (listed) continue;
    // Listed before the damage is applied, and also when the enemy has no damage component, so he
    // counts as hit either way.
    hit_list.push_back(entity_handle(e));
    if (damage_interface* di = e->damage.get()) {
      di->apply_damage(&hero, hero_goal != nullptr ? damage : default_damage, DAMAGE_HEAVY, at, swing_step, 0,
                       packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
    }
    play_sound(*e, "IMPACT");
    if (zv_rand_unit() < 0.2f) slowmo_effect::start(1.25f, 0.075f);
  }
  // The release distance of 2.25 is wider than the search radius of 2, so an enemy hovering at the
  // edge is not hit repeatedly. At 2.1 the square is 4.41 and he stays listed; at 2.3 it is 5.29,
  // past 5.0625, and he can be hit again. The index stands still after an erase because the next
  // entry slides into its place.
  for (size_t i = 0; i < hit_list.size();) {
    entity* e = hit_list[i].get();
    if (e == nullptr || (e->get_abs_position() - at).length2() >= rehit_distance2) {
      hit_list.erase(hit_list.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void web_yank_action::hold(entity& hero, float dt) {
  // update() calls hold() in the same frame as fire(), and this skips that first call, so the
  // swing begins one frame after the yank.
  if (!wait_frame) {
    wait_frame = true;
    return;
  }
  web_yank_goal* g = live_goal();
  entity* victim = target.get();
  if (g == nullptr || victim == nullptr || !g->active) {
    release_strand();
    hero.kill_anim(channel);
  } else if (g->pause_time <= 0.0f) {
    const int32_t p = stick_of(hero_locomotion);
    // The player must keep moving round the circle. Clockwise from RIGHT, the stick has to reach
    // BACK before step_time gets to 0.4, then LEFT, FORWARD and RIGHT again, each with a fresh
    // count. With a dt of 0.25 the first frame on one direction gives 0.25 and passes, the second
    // gives 0.5 and ends it. Letting go, turning back or skipping a direction ends it at once, and
    // nothing in hold() sets circling again.
    if (circling) {
      if (p == STICK_NONE || step_time >= max_step_time) {
        circling = false;
      } else if (p == stick_direction) {
        step_time += dt;
        if (step_time >= max_step_time) circling = false;
      } else if (p == next_round(stick_direction, clockwise)) {
        step_time = 0.0f;
        stick_direction = p;
      } else {
        circling = false;
      }
    }
    physical_interface* vp = victim->physical.get();
    // Touching down ends the swing, so a victim who is not rising is taken off his floor, given a
    // slight upward velocity and stopped from spinning.
    if (vp != nullptr && !g->has_touched_down() && circling) {
      vp->set_floor_entity(nullptr);
      if (vp->velocity.y <= 0.0f) {
        vp->velocity = vector3d(0.0f, 0.1f, 0.0f);
        vp->angular_velocity = vp->pending_change = vp->pending_half = vector3d(0.0f, 0.0f, 0.0f);
      }
      vp->set_flag(0x8000, true);
    }
    // The swing step: toward radius 4 and height 1, turning a revolution a second at that radius.
    const vector3d centre = hero.get_abs_position();
    const vector3d old_pos = victim->get_abs_position();
    vector3d r = old_pos - centre;
    r.y = approach(r.y, swing_height, dt * pull_speed);
    float horizontal = std::sqrt(r.x * r.x + r.z * r.z);
    const float new_horizontal = approach(horizontal, swing_radius, dt * pull_speed);
    // Guards the division when the victim is straight above or below the hero.
    if (horizontal > 1e-5f) {
      r.x *= new_horizontal / horizontal;
      r.z *= new_horizontal / horizontal;
    }
    horizontal = new_horizontal;
    float turn = full_turn * dt;
    // Beyond radius 4 the turn shrinks with distance, which keeps the speed along the arc the
    // same. With dt 0.02 and a distance of 10, the pull brings him to 9.8, and the turn of 0.126
    // is divided by 2.45 to give 0.051 radians, an arc of about 0.5, just as at radius 4.
    if (horizontal > swing_radius) turn /= horizontal / swing_radius;
    if (clockwise) turn = -turn;
    const float c = std::cos(turn), s = std::sin(turn);
    r = vector3d(r.x * c + r.z * s, r.y, -r.x * s + r.z * c);
    const vector3d new_pos = centre + r;
    const vector3d step = new_pos - old_pos;
    // Stored before the checks below, so a release in this frame flings the victim along the step
    // he would have taken.
    swing_step = step;
    // Swinging costs a quarter of the tie-up rate per second.
    const float cost = hero_goal != nullptr ? hero_goal->web_tieup_cost * hero_goal->web_cost_mod * 0.25f * dt : 0.0f;
    physical_interface* hp = hero.physical.get();
    const bool on_ground = hp != nullptr && hp->on_floor;
    const bool affordable = hero_goal == nullptr || cost <= hero_goal->webbing_value;
    // A single failed condition ends the swing: a button let go, the hero off the ground, the
    // victim landed, the stick circle broken or too little webbing. The cost is spent only when
    // the step is really made.
    if (!released && on_ground && !g->has_touched_down() && circling && affordable) {
      if (hero_goal != nullptr) hero_goal->spend_webbing(cost);
      victim->set_abs_position(new_pos);
      victim->record_frame_motion(step, dt);
      if (hero.sound != nullptr) {
        world_dynamics_system* w = world_dynamics_system::instance;
        entity* cam = w != nullptr ? w->hero_cameras[0] : nullptr;
        const float toward = cam != nullptr ? vector3d_dot(r, cam->get_abs_po()->get_z_facing()) : 0.0f;
        // Plays once per revolution: the sound starts when the victim is on the negative side of
        // the camera's z facing and is armed again when he crosses to the positive side. With no
        // camera, toward stays 0 and neither branch runs.
        if (!rodeo_sound_played && toward < 0.0f) {
          play_sound(hero, "RODEO_YANK");
          rodeo_sound_played = true;
        } else if (toward > 0.0f) {
          rodeo_sound_played = false;
        }
      }
      bowl(hero, *victim);
      if (!hero.anim_finished(channel)) face_victim(hero, *victim);
    } else {
      release_strand();
      // A victim who has already landed is let go without a fling.
      if (!g->has_touched_down()) g->yank(swing_step + up * 0.15f, 9.0f, damage, false, &hero);
      hero.kill_anim(channel);
    }
  }
  hero.push_out_along(vector3d(0.0f, 0.0f, 0.0f), 0.0f);
}

bool web_yank_action::update(float dt) {
  entity* hero = get_entity();
  if (hero == nullptr) return true;
  hero_locomotion = hero_locomotion_of(get_ai());
  hold_button.update(dt);
  pull_button.update(dt);
  if (!released && (hold_button.down == 0 || pull_button.down == 0)) released = true;
  // The end of the animation serves as a fallback, so the strand is fired even if the ANIM_ACTION
  // signal does not arrive. fired keeps it to one shot.
  if (!fired && (hero->test_raised(entity::ANIM_ACTION) || hero->anim_finished(channel))) fire(*hero);
  if (fired && held_strand != nullptr) hold(*hero, dt);
  return hero->anim_finished(channel);
}

void web_yank_action::stop() {
  entity* hero = get_entity();
  if (hero != nullptr) hero->kill_anim(channel);
  hero_locomotion = hero_locomotion_of(get_ai());
  if (hero_locomotion != nullptr) hero_locomotion->controls_suspended = 0;
  if (hero != nullptr) {
    if (entity_anim* a = hero->get_anim(0)) a->set_time(0.0f);
  }
  // Reached with a strand still held only when the action is stopped in mid-swing. The victim is
  // then flung along his last step, tilted up by 0.25; the length check avoids dividing by zero.
  if (fired && held_strand != nullptr) {
    release_strand();
    vector3d d = swing_step + up * 0.25f;
    if (d.length2() > 1e-5f * 1e-5f) d = d * (1.0f / d.length());
    if (web_yank_goal* g = live_goal()) g->yank(d, 7.0f, damage, false, hero);
  }
  hero_goal = nullptr;
  hit_list.clear();
  ai_action::stop();
  rodeo_sound_played = false;
}

// --- web tie --------------------------------------------------------------------------------------

void web_tie_action::init(entity* at) {
  target = entity_handle(at);
  hero_locomotion = nullptr;
  hero_goal = nullptr;
  stick_neutral = false;
}

bool web_tie_action::classic() const { return hero_goal != nullptr && hero_goal->buttons.classic_in_force; }

bool web_tie_action::hanging() const {
  return hero_locomotion != nullptr && hero_locomotion->current_mode == zelvan_mode::HANG;
}

void web_tie_action::start() {
  ai_action::start();
  ai_component* ai = get_ai();
  hero_locomotion = hero_locomotion_of(ai);
  if (hero_locomotion != nullptr) hero_locomotion->controls_suspended = 1;
  hero_goal = hero_goal_of(owner);
  if (hanging()) {
    play(ai, "HANG_WEB_TIE_FIRE", false, 0x201);
  } else {
    play(ai, "WEB_TIE_FIRE", true, 0xA01);
  }
  entity* hero = get_entity();
  if (classic() && hero != nullptr && !hero->anim_finished(channel)) {
    // At 0.9 speed the throw lasts about 1.11 times as long, which widens the time in which
    // update() accepts a stick choice.
    if (entity_anim* a = hero->get_anim(channel)) a->set_timescale(0.9f);
  }
  loop_sound_on = false;
  loop_sound = 0;
  state = FIRE;
  // A stick already pushed when the tie starts is not taken as a choice of ability; update() waits
  // until it has been back to neutral once.
  stick_neutral = !(hero_locomotion != nullptr && stick_of(hero_locomotion) != STICK_NONE &&
                    hero_locomotion->stick_magnitude > 0.1f);
}

void web_tie_action::play_return() {
  ai_component* ai = get_ai();
  if (hanging()) {
    play(ai, "HANG_WEB_TIE_RETURN", false, 0x201);
  } else {
    play(ai, "WEB_TIE_RETURN", true, 0x201);
  }
}

// Safe to repeat: the id is zeroed after the first call, so when update() has ended the loop,
// stop() finds nothing left to silence.
void web_tie_action::stop_loop_sound() {
  entity* hero = get_entity();
  if (loop_sound_on && hero != nullptr && hero->sound != nullptr && loop_sound != 0) {
    audStopSound(static_cast<audInstanceId>(loop_sound));
  }
  loop_sound_on = false;
  loop_sound = 0;
}

void web_tie_action::fire(entity& hero) {
  ai_component* ai = get_ai();
  if (hero_goal != nullptr) {
    hero_goal->spend_webbing(hero_goal->web_shot_cost * hero_goal->web_cost_mod);
    hero_goal->spike_hits = 0;
  }
  entity* t = target.get();
  if (t != nullptr && level_world::instance != nullptr) {
    vector3d hit, normal;
    entity* struck = nullptr;
    if (level_world::instance->world_segment_query(hero.get_abs_position(), t->get_abs_position(),
                                                   hero.get_primary_region(), 5, hit, normal, nullptr, &struck) &&
        struck != nullptr && struck != t) {
      t = nullptr;
    }
  }
  web_trap_goal* trap = t != nullptr ? web_trap_goal::of(t) : nullptr;
  entity* attach = trap != nullptr ? trap->get_attach_point() : nullptr;
  // Started before t is cleared below, so the strand still runs to a switch or a grenade.
  if (hero_locomotion != nullptr) hero_locomotion->start_tie_strand(attach != nullptr ? attach : t, !hanging());
  if (t != nullptr && t->is_a_switch()) {
    static_cast<switch_obj*>(t)->toggle(&hero);
    t = nullptr;
  } else if (t != nullptr && t->is_a_grenade()) {
    if (!weapon::grenade_armed(*t)) weapon::grenade_webbed(*t);
    t = nullptr;
  } else if (trap == nullptr) {
    t = nullptr;
  }
  // From here a non-null target means a victim with a web_trap goal; switches, grenades and
  // everything else have been dropped and go straight to RETURN.
  target = entity_handle(t);
  if (t != nullptr) {
    state = TIED;
    if (hanging()) {
      play(ai, "HANG_WEB_TIE_LOOP", false, 0x205);
    } else {
      play(ai, "WEB_TIE_LOOP", true, 0x205);
    }
    if (hero.sound != nullptr) {
      sound_entry* s = hero.sound.get()->play_3d_sound_grp_looped(packed_name("WEB_LOOP"), 1.0f, 1.0f);
      loop_sound = s != nullptr ? static_cast<int32_t>(s->instance) : 0;
      loop_sound_on = true;
    }
    return;
  }
  play_sound(hero, "WEB_SHOT");
  loop_sound_on = false;
  state = RETURN;
  play_return();
  if (hero_locomotion != nullptr) hero_locomotion->fade_web_line(0.5f);
}

bool web_tie_action::update(float dt) {
  entity* hero = get_entity();
  if (hero == nullptr) return true;
  hero_locomotion = hero_locomotion_of(get_ai());
  if (!stick_neutral && (hero_locomotion == nullptr || stick_of(hero_locomotion) == STICK_NONE)) stick_neutral = true;
  const float a = hero_locomotion != nullptr ? hero_locomotion->cam_stick_y.value : 0.0f;
  const float b = hero_locomotion != nullptr ? hero_locomotion->cam_stick_x.value : 0.0f;
  const bool frame_flag = hero_goal != nullptr && hero_goal->frame_flag;
  if (state == FIRE) {
    const bool playing = !hero->anim_finished(channel);
    if (playing || (classic() && frame_flag)) {
      // A flick of the camera stick cancels the tie into another web ability.
      const bool flick = std::fabs(a) > 0.35f || std::fabs(b) > 0.35f;
      // Without a flick, only the classic controls can go on to cancel the throw, and then only
      // once the stick has been neutral or frame_flag is set.
      if (!(classic() && (stick_neutral || frame_flag)) && !flick) return false;
      bool requested = false;
      if (frame_flag) {
        requested = true;
      } else if (flick && hero_goal != nullptr) {
        // The x axis is tested first, so a diagonal flick of 0.5 on both axes asks for the dome.
        // The last branch needs no test: with x within 0.35 and y not below -0.35, y must be above
        // 0.35. A flick cancels the tie whatever the request returns, whereas a classic stick
        // choice below cancels it only if the request is accepted.
        if (b < -0.35f) {
          hero_goal->request_web_spikes();
        } else if (b > 0.35f) {
          hero_goal->request_web_dome();
        } else if (a < -0.35f) {
          hero_goal->request_impact_web();
        } else {
          hero_goal->request_web_yank();
        }
        requested = true;
      } else if (classic() && hero_goal != nullptr) {
        switch (stick_of(hero_locomotion)) {
          case STICK_LEFT: requested = hero_goal->request_web_spikes(); break;
          case STICK_RIGHT: requested = hero_goal->request_web_dome(); break;
          case STICK_FORWARD: requested = hero_goal->request_impact_web(); break;
          case STICK_BACK: requested = hero_goal->request_web_yank(); break;
          default: break;
        }
      }
      if (requested) {
        state = RETURN;
        hero->kill_anim(channel);
      }
      // The state check keeps the action alive when the throw ends without a request, so that a
      // later update can fire the strand.
      return hero->anim_finished(channel) && state == RETURN;
    }
    fire(*hero);
  } else if (state == TIED) {
    entity* t = target.get();
    web_trap_goal* trap = t != nullptr ? web_trap_goal::of(t) : nullptr;
    const float cost = hero_goal != nullptr ? hero_goal->web_tieup_cost * hero_goal->web_cost_mod * dt : 0.0f;
    // tie_speed_mod speeds up the wrapping but not the cost: at 1.5 and a dt of 0.02, 0.03 of web
    // is added while 0.02 seconds are charged.
    const float amount = hero_goal != nullptr ? hero_goal->tie_speed_mod * dt : dt;
    const bool held = hero_goal == nullptr || hero_goal->buttons.web.down != 0;
    const bool affordable = hero_goal == nullptr || cost <= hero_goal->webbing_value;
    // add_web() stands last because it changes the victim: it runs only if all the other
    // conditions hold, and webbing is spent only if it returns true.
    if (held && affordable && t != nullptr && t->is_visible() && t->is_targetable() && trap != nullptr &&
        trap->add_web(amount, hero)) {
      if (hero_goal != nullptr) hero_goal->spend_webbing(cost);
    } else {
      state = RETURN;
      play_return();
      if (hero_locomotion != nullptr) hero_locomotion->fade_web_line(0.5f);
      stop_loop_sound();
    }
    return false;
  }
  return state == RETURN && hero->anim_finished(channel);
}

void web_tie_action::stop() {
  entity* hero = get_entity();
  if (hero != nullptr) hero->kill_anim(channel);
  hero_locomotion = hero_locomotion_of(get_ai());
  if (hero_locomotion != nullptr) {
    hero_locomotion->controls_suspended = 0;
    // Also needed here for a tie stopped while TIED, where update() has not faded the line yet.
    hero_locomotion->fade_web_line(0.5f);
  }
  hero_locomotion = nullptr;
  stop_loop_sound();
  hero_goal = nullptr;
  if (hero != nullptr) {
    if (entity_anim* a = hero->get_anim(0)) a->set_time(0.0f);
  }
  ai_action::stop();
}

}  // namespace zv
