/*
 * Three goals that score low and move their owner with goto_point, reading REACHED to learn that
 * it has arrived. Scoring also does work the other methods rely on: GUARD picks up radio orders
 * there for think to carry out, and FOLLOW resolves its leader there before activate or think can
 * use it. PATROL keeps its route state in two past points and a target, with restart marking that
 * the route must be picked up anew. Each deactivate releases the goal's actions and undoes the
 * flags its goal set on the owner or its body.
 */
#include "ai/goals/standing_goals.h"

#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"

namespace zv {

using namespace goal_bits;

// --- GUARD ------------------------------------------------------------------------------------------

guard_goal::guard_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("GUARD"); }

ai_goal* guard_goal::clone(ai_component* new_owner) {
  auto* copy = new guard_goal(new_owner);
  copy->priority_mod = priority_mod;
  return copy;
}

float guard_goal::compute_priority(float) {
  // Polled during scoring, so a dormant guard also takes a new post. The message is not cleared
  // here: while it stays pending, each call copies it and raises new_post again.
  if (radio_receiver* r = owner->receiver; r != nullptr && r->enabled && r->held.pending && r->held.type == post_message) {
    post = r->held.position_a;
    post_facing = r->held.position_b;
    new_post = true;
  }
  priority = 0.015f;
  return priority;
}

void guard_goal::activate() {
  active = true;
  play(*this, "GUARD", 0, 0x805);
  entity* e = get_entity();
  // The first run takes the present place and facing as the post. Later runs walk back to it,
  // since the AI may have been moved while another goal ran.
  if (first_activation) {
    first_activation = false;
    returning = false;
    if (e != nullptr) {
      post = e->get_abs_position();
      post_facing = e->get_abs_po()->get_z_facing();
    }
  } else {
    owner->goto_point(post, post_radius, true, true, false);
    returning = true;
  }
}

float guard_goal::think(float dt) {
  if (new_post) {
    owner->goto_point(post, post_radius, true, true, false);
    returning = true;
    new_post = false;
  }
  // Clearing returning makes the turn happen once per arrival instead of on each think.
  if (returning && (owner->flags & REACHED) != 0) {
    owner->face_direction(post_facing, 1.0f);
    returning = false;
  }
  return ai_goal::think(dt);
}

void guard_goal::deactivate() {
  entity* e = get_entity();
  // An entity with KEEP_SLOT0 set keeps its slot 0 animation when the goal ends.
  if (e != nullptr && (e->flag_word1 & KEEP_SLOT0) == 0) e->kill_anim(0);
  active = false;
  release_all_actions();
}

// --- PATROL -----------------------------------------------------------------------------------------

patrol_goal::patrol_goal(ai_component* owning_ai) : idle_goal(owning_ai) { type_name = packed_name("PATROL"); }

void patrol_goal::copy_settings(const patrol_goal& from) {
  idle_goal::copy_settings(from);
  force_walk = from.force_walk;
  force_run = from.force_run;
}

ai_goal* patrol_goal::clone(ai_component* new_owner) {
  auto* copy = new patrol_goal(new_owner);
  copy->copy_settings(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

void patrol_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  // IDLE's fidget keys are not a patrol's.
  if (key == "force_run") {
    force_run = true;
  } else if (key == "allow_walk") {
    force_run = false;
  } else if (key == "force_walk") {
    force_walk = true;
  } else if (key == "allow_run") {
    force_walk = false;
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

float patrol_goal::compute_priority(float) {
  priority = 0.02f;
  return priority;
}

void patrol_goal::activate() {
  active = true;
  owner->flags &= ~(LYING_BACK | LYING_FRONT | THROWN_DOWN);
  owner->flags2 &= ~F2_REACTION;
  entity* e = get_entity();
  // deactivate clears this bit under the same immobile_idle test, so that setting must not change
  // while the goal is active, or the bit stays set.
  if (e != nullptr && e->physical != nullptr && immobile_idle) e->physical.base()->flags |= physical_interface::IMMOVABLE;
  choose_idle_anim();
  if (e != nullptr) previous_point = last_point = e->get_abs_position();
  // Makes the first think look for the nearest patrol point instead of the next one along.
  restart = true;
  owner->stop_moving(false);
}

float patrol_goal::think(float dt) {
  ai_component& ai = *owner;
  entity* e = get_entity();
  const float radius = ai.get_patrol_radius();
  if (e != nullptr && ai.get_path() != nullptr) {
    const vector3d at = e->get_abs_position();
    const bool reached = (ai.flags & REACHED) != 0;
    // Coming within the radius plus 1 m counts as arrival even without REACHED: with a radius of
    // 2, the next point is chosen from 3 m away.
    if (restart || reached || (at - target).length() <= radius + 1.0f) {
      // Taken before the calls below overwrite target.
      const vector3d delta = at - target;
      bool found;
      if (restart) {
        last_point = at;
        found = ai.nearest_patrol_point(last_point, target);
        previous_point = target;
      } else {
        found = ai.next_patrol_point(previous_point, last_point, target);
        // When there is no next point, the one nearest to the last point is used. The history then
        // moves on by one: with A and B behind it and C chosen, the pair becomes B and C.
        if (!found) found = ai.nearest_patrol_point(last_point, target);
        previous_point = last_point;
        last_point = target;
      }
      if (found) {
        // Far means over 4 m in plan (16 is 4 squared) or over 4 m in height: 3 m along both x and
        // z gives 18, so it is far.
        const bool far = delta.x * delta.x + delta.z * delta.z > 16.0f || std::fabs(delta.y) > 4.0f;
        // Walking is the default. force_walk overrules both reasons to run.
        const bool run = !force_walk && (force_run || (restart && far));
        ai.goto_point(target, radius, run, restart || std::fabs(delta.y) > 2.0f, false);
      }
      restart = false;
    }
  }
  // Runs with or without a path, so idling goes on between points.
  return idle_goal::think(dt);
}

void patrol_goal::deactivate() {
  entity* e = get_entity();
  if (e != nullptr && e->physical != nullptr && immobile_idle) {
    e->physical.base()->flags &= ~physical_interface::IMMOVABLE;
  }
  if (e != nullptr && (e->flag_word1 & KEEP_SLOT0) == 0) e->kill_anim(0);
  active = false;
  release_all_actions();
  owner->stop_moving(false);
  restart = true;
}

bool patrol_goal::set_num(const packed_name& name, float value) {
  static const packed_name walk("FORCE_WALK"), run("FORCE_RUN");
  if (name == walk) {
    force_walk = value != 0.0f;
  } else if (name == run) {
    force_run = value != 0.0f;
  } else {
    // Goes straight to ai_goal, so IDLE's own numbers are not reached through a patrol.
    return ai_goal::set_num(name, value);
  }
  return true;
}

bool patrol_goal::get_num(const packed_name& name, float& out) {
  static const packed_name walk("FORCE_WALK"), run("FORCE_RUN");
  if (name == walk) {
    out = force_walk ? 1.0f : 0.0f;
  } else if (name == run) {
    out = force_run ? 1.0f : 0.0f;
  } else {
    return ai_goal::get_num(name, out);
  }
  return true;
}

// --- FOLLOW -----------------------------------------------------------------------------------------

follow_goal::follow_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("FOLLOW");
  // The random first wait, 0.5 to 1.5 seconds, spreads the checks of followers made together.
  recheck_timer = 0.5f + zv_rand_unit();
}

void follow_goal::copy_settings(const follow_goal& from) {
  max_dist = from.max_dist;
  leader_name = from.leader_name;
  // Only the name is copied; the clone looks its leader up itself when first scored.
  leader = nullptr;
  leader_resolved = false;
}

ai_goal* follow_goal::clone(ai_component* new_owner) {
  auto* copy = new follow_goal(new_owner);
  copy->copy_settings(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

void follow_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "max_dist") {
    file.read_float(max_dist);
  } else if (key == "leader") {
    file.read_string(leader_name);
    leader_name.to_upper();
    // A new name must drop the old handle and the resolved mark together, or the goal would go on
    // following the earlier leader.
    leader = nullptr;
    leader_resolved = false;
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

vector3d follow_goal::leader_ground_point(entity& l) const {
  vector3d p = l.get_abs_position();
  physical_interface* lp = l.physical.get();
  // A walker cannot reach a leader in the air, so the floor is sought up to 100 m below. Adding
  // the normal lifts the point off the surface: over level ground at height 0, a leader at 12
  // gives height 1. With no hit, the leader's own position is used.
  if (owner->get_locomotion_kind() == locomotion::WALK && (lp == nullptr || !lp->on_floor)) {
    vector3d hit, normal;
    if (level_world* w = level_world::instance;
        w != nullptr && w->world_segment_query(p, p - vector3d(0.0f, 100.0f, 0.0f), l.get_primary_region(), 0x2003,
                                               hit, normal, nullptr, nullptr)) {
      p = hit + normal;
    }
  }
  return p;
}

bool follow_goal::sees(const vector3d& point, float range) const {
  // An AI without an eye sees nothing, so its leader counts as out of sight at any distance.
  return owner->eye != nullptr && owner->eye->can_sense_point(point, range, nullptr);
}

float follow_goal::compute_priority(float dt) {
  ai_component& ai = *owner;
  priority = 0.0f;
  if (ai.disable_count > 0) return priority;
  // The lookup is done once per name. If the leader later disappears, the null handle gives score
  // 0 and no second lookup follows.
  if (!leader_resolved && !leader_name.empty()) {
    entity* found = world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->find_entity(leader_name)
                                                               : nullptr;
    if (found == nullptr) fatal_errorf("'%s' is not a valid leader entity (follow goal)", leader_name.c_str());
    leader = found;
    leader_resolved = true;
  }
  entity* l = leader.get();
  entity* e = get_entity();
  if (l == nullptr || e == nullptr) return priority;
  // Holds the score until arrival, so a walk is not dropped halfway between checks.
  if (active && (ai.flags & REACHED) == 0) return priority = 0.15f;
  // The timer stands still while a goal scoring above 0.15 runs, which saves the sight test when
  // FOLLOW could not win.
  if (ai.current_goal == nullptr || ai.current_goal->score() <= 0.15f) {
    recheck_timer = std::max(0.0f, recheck_timer - dt);
    if (recheck_timer <= 0.0f) {
      const vector3d p = leader_ground_point(*l);
      const vector3d at = e->get_abs_position();
      const float d2 = (p.x - at.x) * (p.x - at.x) + (p.z - at.z) * (p.z - at.z);
      recheck_timer = 0.5f + zv_rand_unit();
      // Height is left out of the distance. With max_dist 6 the limit is 36: a leader 5 m and 4 m
      // off along x and z gives 41 and scores, even in plain sight.
      if (d2 > max_dist * max_dist || !sees(p, see_range)) priority = 0.15f;
    }
  }
  return priority;
}

void follow_goal::go_to(const vector3d& point, float d2, bool seen) {
  const float c = 2.0f * max_dist;
  // Runs from twice max_dist upward, 12 m for the default 6. A visible leader is approached to
  // half of max_dist, 3 m here; an unseen one to 2 m.
  owner->goto_point(point, seen ? max_dist / 2.0f : 2.0f, !(d2 < c * c), true, false);
}

void follow_goal::activate() {
  active = true;
  entity* l = leader.get();
  entity* e = get_entity();
  if (l == nullptr || e == nullptr) return;
  const vector3d p = leader_ground_point(*l);
  go_to(p, (p - e->get_abs_position()).length2(), sees(p, see_range));
}

float follow_goal::think(float dt) {
  ai_component& ai = *owner;
  entity* l = leader.get();
  entity* e = get_entity();
  if (l != nullptr && e != nullptr) {
    const vector3d p = leader_ground_point(*l);
    const vector3d at = e->get_abs_position();
    const float d2 = (p.x - at.x) * (p.x - at.x) + (p.z - at.z) * (p.z - at.z);
    const bool seen = sees(p, think_see_range);
    // A new order waits for REACHED, so a walk under way is not restarted on each think.
    if ((ai.flags & REACHED) != 0 && (d2 > max_dist * max_dist || !seen)) {
      go_to(p, d2, seen);
    } else if (d2 <= 0.5625f * max_dist * max_dist && seen) {
      // An order to its own position with a 25 m radius is already met, which halts the AI. 0.5625
      // is 0.75 squared, so with max_dist 6 it halts within 4.5 m; from there to 6 m it is left as
      // it is.
      ai.goto_point(at, stop_radius, false, true, false);
    }
    // The head follows the leader while the goal runs.
    ai.flags |= ai_component::HEAD_LOOK_AT;
  } else {
    ai.flags &= ~ai_component::HEAD_LOOK_AT;
  }
  return ai_goal::think(dt);
}

void follow_goal::deactivate() {
  // think sets this flag on each pass, so it has to be cleared here or the head would go on
  // following after the goal ends.
  owner->flags &= ~ai_component::HEAD_LOOK_AT;
  active = false;
  release_all_actions();
}

bool follow_goal::set_num(const packed_name& name, float value) {
  static const packed_name m("MAX_DIST");
  if (name != m) return ai_goal::set_num(name, value);
  max_dist = value;
  return true;
}

bool follow_goal::get_num(const packed_name& name, float& out) {
  static const packed_name m("MAX_DIST");
  if (name != m) return ai_goal::get_num(name, out);
  out = max_dist;
  return true;
}

bool follow_goal::set_str(const packed_name& name, const pooled_string& value) {
  static const packed_name n("LEADER");
  // Unknown names are refused here and not passed to the base, unlike in set_num.
  if (name != n) return false;
  leader_name = value;
  // Upper case is the form the leader lookup uses, so get_str returns that spelling and not the
  // one given.
  leader_name.to_upper();
  leader = nullptr;
  leader_resolved = false;
  return true;
}

bool follow_goal::get_str(const packed_name& name, pooled_string& out) {
  static const packed_name n("LEADER");
  if (name != n) return false;
  out = leader_name;
  return true;
}

}  // namespace zv
