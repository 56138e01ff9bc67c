/*
 * Turns a yank request into a running goal of the victim. yank stores the request,
 * compute_priority answers it with a winning bid, activate starts either the pause or the flight
 * of exploded_goal, and think carries the pause over into the flight and deals the stored damage
 * at the impact. pause_time is the shared state that tells the two phases apart: above 0 the plain
 * ai_goal is active, at 0 exploded_goal is, and activate, think and deactivate choose their base
 * calls by it.
 */
#include "hero/goal/web_yank_goal.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "frontend/frontend_services.h"

namespace zv {

namespace {

const packed_name& yank_type() {
  static const packed_name t("WEB_YANK");
  return t;
}

}  // namespace

web_yank_goal::web_yank_goal(ai_component* owning_ai) : exploded_goal(owning_ai) { type_name = yank_type(); }

ai_goal* make_web_yank_goal(ai_component* owner) { return new web_yank_goal(owner); }

web_yank_goal* web_yank_goal::of(entity* victim) {
  ai_component* ai = victim != nullptr ? ai_component::ai_of_entity(victim) : nullptr;
  return ai != nullptr ? dynamic_cast<web_yank_goal*>(ai->find_goal(yank_type())) : nullptr;
}

// A pending yank and its damage are not copied, so the clone starts without a request.
ai_goal* web_yank_goal::clone(ai_component* new_owner) {
  auto* g = new web_yank_goal(new_owner);
  g->attach_node = attach_node;
  g->limit_to_walls = limit_to_walls;
  g->copy_settings(*this);
  g->priority_mod = priority_mod;
  return g;
}

void web_yank_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "attach_node") {
    file.read_string(attach_node);
  } else if (key == "limit_to_walls") {
    limit_to_walls = true;
  } else {
    exploded_goal::handle_chunk(file, key);
  }
}

void web_yank_goal::yank(const vector3d& along, float force, int32_t damage, bool hold_victim, entity* from) {
  direction = along.length2() > 1e-10f ? along * (1.0f / along.length()) : along;
  launch_speed = force;
  given_velocity = false;
  pending_damage = damage;
  hold = hold_victim;
  yank_pending = true;
  relaunch = active;
  entity* source = from != nullptr ? from : get_entity();
  if (source != nullptr) yank_origin = source->get_abs_position();
}

// A facing y above 0.8 means a tilt of less than about 37 degrees from the vertical, whose cosine
// is 0.8.
bool web_yank_goal::upright() const {
  entity* e = get_entity();
  return e != nullptr && e->get_abs_po()->get_y_facing().y > 0.8f;
}

float web_yank_goal::compute_priority(float) {
  priority = launched || yank_pending || pause_time > 0.0f ? yank_priority : 0.0f;
  if (!hold && fall_timer > flight_cut_off) priority = 0.0f;
  if (limit_to_walls && upright()) {
    entity* e = get_entity();
    physical_interface* p = e != nullptr ? e->physical.get() : nullptr;
    if (p != nullptr && p->on_floor) priority = 0.0f;
  }
  // A request counts for one weighing, even when the checks above turned it down; after that
  // launched or pause_time has to keep the bid up.
  yank_pending = false;
  return priority;
}

void web_yank_goal::activate() {
  pause_time = relaunch ? 0.0f : pause;
  owner->flags2 |= airborne_bit;
  wall_hold = false;
  entity* e = get_entity();
  if (pause_time > 0.0f) {
    ai_goal::activate();
    owner->play_anim(packed_name("IDLE"), 0, 0x805, nullptr, nullptr, nullptr, nullptr, true);
    owner->stop_moving(false);
    landed = false;
    flight_count = 0;
  } else {
    exploded_goal::activate();
  }
  if (e != nullptr) e->set_character_collision(false);
}

void web_yank_goal::award() const {
  if (pending_damage <= 0) return;
  if (auto award = get_frontend_services().award_style_bonus) award(style_bonus, pending_damage);
}

void web_yank_goal::impact() {
  entity* e = get_entity();
  owner->flags2 |= airborne_bit;
  if (e != nullptr && e->sound != nullptr) e->sound.base()->play_3d_sound_grp(packed_name("IMPACT"), 1.0f, 1.0f);
  damage_interface* d = e != nullptr ? e->damage.get() : nullptr;
  if (d != nullptr && d->hit_points.value > 0) {
    d->apply_damage(e, pending_damage, DAMAGE_MELEE, yank_origin, vector3d(0.0f, 1.0f, 0.0f), 0, packed_name(""),
                    vector3d(0.0f, 0.0f, 0.0f));
    owner->flags2 |= impact_bit;
  }
  // Cleared even when nothing could be hurt, so think does not call impact again for the same
  // yank.
  pending_damage = 0;
}

float web_yank_goal::think(float dt) {
  if (wall_hold) {
    if (limit_to_walls && !upright()) priority = 1.0f;
    return priority;
  }
  entity* e = get_entity();
  if (relaunch) {
    deactivate();
    // deactivate has just cleared both flags. activate reads relaunch to skip the pause, so it is
    // set again before that call and cleared after it.
    yank_pending = relaunch = true;
    activate();
    relaunch = false;
    award();
  }
  // With the pause of 0.15 and a dt of 0.04 the time goes 0.11, 0.07, 0.03, 0: the fourth think
  // ends the pause, starts the flight and, as the test below is made afresh, already runs the
  // flight's first step.
  if (pause_time > 0.0f) {
    pause_time = pause_time > dt ? pause_time - dt : 0.0f;
    if (pause_time <= 0.0f) {
      if (e != nullptr) e->kill_anim(0);
      ai_goal::deactivate();
      exploded_goal::activate();
      award();
    }
  }
  if (pause_time > 0.0f) {
    ai_goal::think(dt);
  } else {
    priority = exploded_goal::think(dt);
    if (pending_damage > 0 && flight_count > 0) impact();
  }
  if (hold && e != nullptr) {
    fall_timer = 0.0f;
    launch_position = e->get_abs_position();
    if (physical_interface* p = e->physical.get()) p->flags &= ~held_physical_bit;
    owner->flags2 |= airborne_bit;
  }
  return priority;
}

void web_yank_goal::deactivate() {
  relaunch = yank_pending = false;
  entity* e = get_entity();
  // pause_time must still hold its old value here: it decides which base class's activate is
  // undone, so it is zeroed after the branch.
  if (pause_time > 0.0f) {
    if (e != nullptr) e->kill_anim(0);
    ai_goal::deactivate();
  } else {
    exploded_goal::deactivate();
  }
  pause_time = 0.0f;
  if (e != nullptr) e->set_character_collision(true);
}

entity* web_yank_goal::get_attach_point() {
  entity* e = get_entity();
  if (e == nullptr || attach_node.empty()) return e;
  auto* c = dynamic_cast<conglomerate*>(e);
  if (c == nullptr) return e;
  if (entity* m = c->get_member(attach_node)) return m;
  attach_node = pooled_string();
  return e;
}

}  // namespace zv
