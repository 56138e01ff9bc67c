/*
 * Drives a flying bat through a loop of hovering, diving and biting. think refreshes the relations
 * and timers, then starts a dive when attack_timer has run out, carries on one while attacking is
 * set, or looks after the hover. reposition_timer limits a dive as well as a hover, because a dive
 * inherits whatever pick_point's last setting has left. end_dive redraws attack_timer, clears the
 * dive's flags and sends the bat to a new point, which closes the loop.
 */
#include "enemies/robots/bladewing_combat_goal.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/locomotion/locomotion.h"
#include "ai/voice/voice.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "frontend/frontend_services.h"
#include "hero/hero_services.h"
#include "script/level_script_hooks.h"
#include "world/collision/line_query.h"
#include "world/world_hooks.h"

namespace zv {

using goal_bits::float_setting;

namespace {

constexpr float half_pi = 1.5707964f;
// Compared with what the hero services' locomotion_mode answers; update_speed uses -1 when that
// service is absent, which matches neither.
constexpr int32_t mode_swing = 3;
constexpr int32_t mode_zip = 4;

const float_setting<bladewing_combat_goal> settings[] = {
    {"comfort_threshhold", "COMFORT_THRESHHOLD", &bladewing_combat_goal::comfort_threshhold},
    {"attack_speed", "ATTACK_SPEED", &bladewing_combat_goal::attack_speed},
    {"attack_time", "ATTACK_TIME", &bladewing_combat_goal::attack_time},
    {"attack_time_var", "ATTACK_TIME_VAR", &bladewing_combat_goal::attack_time_var},
    {"damage_amount", "DAMAGE_AMOUNT", &bladewing_combat_goal::damage_amount},
};

// The names are packed once, on the first call, in table order, so index i stands for the same row
// here and in settings. set_num and get_num rely on that match.
const packed_name& packed_setting(size_t i) {
  static const node_vector<packed_name> names = [] {
    node_vector<packed_name> n;
    for (const auto& s : settings) n.emplace_back(s.name);
    return n;
  }();
  return names[i];
}

void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

// Gives null when no get_hero hook is installed, a case pick_point and think both test for.
entity* the_hero() {
  auto get = get_world_hooks().get_hero;
  return get != nullptr ? get(0) : nullptr;
}

// A negative index means the level lacks the function; 0 is a valid one.
void call_hook(const char* signature, entity* e) {
  const level_script_hooks& h = get_level_script_hooks();
  if (h.find_function == nullptr || h.spawn_with_argument == nullptr) return;
  const int f = h.find_function(signature);
  if (f >= 0) h.spawn_with_argument(f, e);
}

void say(ai_component& ai, const char* line) {
  if (ai.speech != nullptr) ai.speech->say(pooled_string(line), 1.3f, 1.0f);
}

// v turned about the vertical by angle.
vector3d turned(const vector3d& v, float angle) {
  // For example, (0, 0, 1) turned by half_pi becomes (1, 0, 0); y passes through unchanged.
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return vector3d(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

}  // namespace

bladewing_combat_goal::bladewing_combat_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("BLADEWING_COMBAT");
  target_relation.self = hero_relation.self = get_entity();
}

ai_goal* bladewing_combat_goal::clone(ai_component* new_owner) {
  auto* g = new bladewing_combat_goal(new_owner);
  // copy_settings leaves damage_amount out, so the clone needs the separate assignment below.
  // Timers and flags are not copied and start at their defaults.
  g->copy_settings(*this);
  g->damage_amount = damage_amount;
  return g;
}

void bladewing_combat_goal::copy_settings(const bladewing_combat_goal& from) {
  comfort_threshhold = from.comfort_threshhold;
  attack_speed = from.attack_speed;
  attack_time = from.attack_time;
  attack_time_var = from.attack_time_var;
}

void bladewing_combat_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (!goal_bits::read_setting(*this, settings, file, key)) ai_goal::handle_chunk(file, key);
}

bool bladewing_combat_goal::set_num(const packed_name& name, float value) {
  for (size_t i = 0; i < std::size(settings); ++i) {
    if (packed_setting(i) == name) {
      this->*settings[i].field = value;
      return true;
    }
  }
  return ai_goal::set_num(name, value);
}

bool bladewing_combat_goal::get_num(const packed_name& name, float& out) {
  for (size_t i = 0; i < std::size(settings); ++i) {
    if (packed_setting(i) == name) {
      out = this->*settings[i].field;
      return true;
    }
  }
  return ai_goal::get_num(name, out);
}

float bladewing_combat_goal::compute_priority(float) {
  priority = owner->get_target() != nullptr ? 1.0f : 0.0f;
  return priority;
}

void bladewing_combat_goal::activate() {
  ai_goal::activate();
  // With the defaults, a draw of -0.5 gives 6 - 0.5 x 2 = 5 before the first dive. The zeroed
  // reposition_timer makes the first think with a target pick a hover point at once.
  attack_timer = attack_time + zv_rand_signed() * attack_time_var;
  reposition_timer = 0.0f;
  owner->set_engaged(false);
}

void bladewing_combat_goal::deactivate() {
  owner->clear_engaged();
  ai_goal::deactivate();
}

// Each missing link answers false, so a target that is no hero, or a hero without this goal, does
// not hold back a dive.
bool bladewing_combat_goal::target_committed() const {
  entity* t = owner->get_target();
  if (t == nullptr || !t->is_hero() || t->ai == nullptr) return false;
  const ai_component* ai = ai_component::ai_of_entity(t);
  static const packed_name hero_goal("ZELVANX");
  if (ai == nullptr || ai->find_goal(hero_goal) == nullptr) return false;
  auto committed = get_hero_services().goal_action_committed;
  return committed != nullptr && committed(t);
}

void bladewing_combat_goal::update_speed() {
  locomotion* own = owner->loco;
  entity* t = owner->get_target();
  if (t == nullptr) {
    if (own != nullptr) own->set_speed_modifier(1.0f);
    return;
  }
  const ai_component* their = ai_component::ai_of_entity(t);
  if (their == nullptr || their->loco == nullptr || their->loco->kind != locomotion::HERO) return;
  auto mode_of = get_hero_services().locomotion_mode;
  const int32_t mode = mode_of != nullptr ? mode_of(t) : -1;
  float modifier;
  if (mode == mode_swing || mode == mode_zip) {
    fast = true;
    modifier = 4.0f;
  } else {
    fast = false;
    // A swinging or zipping hero takes precedence, so a bat diving at one keeps 4 and not 1.5.
    // think calls this before start_attack, so the dive's speed applies from the next think.
    modifier = attacking ? 1.5f : 1.0f;
  }
  if (own != nullptr) own->set_speed_modifier(modifier);
}

vector3d bladewing_combat_goal::pick_point() {
  repositioning = true;
  // Averaging two even draws makes angles gather near the middle of the quarter turn: draws of 0.5
  // and 0.5 give about 0.785. Half the time the shift below moves that to about -0.785, on the
  // other side.
  float a = (zv_rand_unit() * half_pi + zv_rand_unit() * half_pi) * 0.5f;
  if (zv_rand_unit() >= 0.5f) a -= half_pi;
  entity* bat = get_entity();
  entity* t = owner->get_target();
  vector3d point = bat != nullptr ? bat->get_abs_position() : vector3d(0.0f, 0.0f, 0.0f);
  // Without a target or a bat, the fallback point is returned and reposition_timer is not
  // restarted.
  if (t == nullptr || bat == nullptr) return point;
  entity* hero = t->is_hero() ? the_hero() : nullptr;
  if (hero != nullptr) {
    vector3d dir = turned(hero->get_abs_po()->get_z_facing(), a);
    // A committed hero reverses the offset, putting the point on the side opposite his turned
    // facing.
    if (target_committed()) dir = dir * -1.0f;
    const float length = hero == t ? 1.0f : (t->get_abs_position() - hero->get_abs_position()).length();
    // For a target 4 units from the hero this gives 18 when fast and 10 otherwise. Using 1 when
    // the hero is the target keeps the offset from collapsing to zero.
    point = hero->get_abs_position() + dir * ((fast ? 4.5f : 2.5f) * length);
  } else {
    const float spread = 2.0f + 2.0f * zv_rand_unit();
    point = t->get_abs_position() + turned(t->get_abs_po()->get_z_facing(), a) * spread;
  }
  const float rise = zv_rand_unit();
  const float top = ai_entity_top_point(t, true).y;
  // About 60% of the draws put the point above the target's top and the rest below it: a rise of
  // 0.5 means 1.5 above or 0.75 below.
  point.y = zv_rand_unit() > 0.4f ? top + 3.0f * rise : top - 1.5f * rise;
  line_query q;
  q.start = bat->get_abs_position();
  q.end = point;
  if (q.check(point_query_flags, false)) point = q.hit_point + q.hit_normal * 0.5f;
  reposition_timer = reposition_time;
  return point;
}

void bladewing_combat_goal::go_to(const vector3d& point, float radius) { owner->goto_point(point, radius, true, true, false); }

void bladewing_combat_goal::pick_and_go() { go_to(pick_point(), 1.0f); }

bool bladewing_combat_goal::start_attack() {
  // A refusal leaves attack_timer at zero, so think asks again each time until the commitment
  // ends, moving to a new hover point meanwhile.
  if (target_committed()) return false;
  if (auto post = get_frontend_services().post_message) post("ATTACK!!!!", 2.0f, 0xFFFFFFFFu);
  if (entity* t = owner->get_target()) go_to(t->get_abs_position(), 1.5f);
  attacking = true;
  call_hook("bladewing_attack_start(entity)", get_entity());
  return attacking;
}

// Called after a bite and when time runs out. Clearing zip_said lets the next dive call out again.
void bladewing_combat_goal::end_dive() {
  attack_timer = attack_time + zv_rand_signed() * attack_time_var;
  attacking = false;
  zip_said = false;
  pick_and_go();
}

void bladewing_combat_goal::dive() {
  entity* t = owner->get_target();
  entity* bat = get_entity();
  if (t == nullptr || bat == nullptr) return;
  // Issued again on each think of the dive, so the bat follows a moving target.
  go_to(t->get_abs_position(), 1.0f);
  if (!zip_said) {
    say(*owner, "ZIP");
    zip_said = true;
  }
  // Both sides are squared: 2.5 is a reach of about 1.58 units.
  if (target_relation.dist_sq() <= bite_reach_sq) {
    call_hook("bladewing_attack_bite(entity)", bat);
    // A target without a damage interface takes no damage, but the bite line is still spoken and
    // the dive still ends.
    if (damage_interface* d = t->damage.get()) {
      d->apply_damage(bat, ftol_truncate(damage_amount), bite_kind, bat->get_abs_position(), target_relation.direction(),
                      0, packed_name(""), vector3d(0.0f, 0.0f, 0.0f));
    }
    say(*owner, "BITE");
    // Time ran out before the bat came within reach. If 1 of the 4 was left when the dive began,
    // the bat had only that long.
    end_dive();
  } else if (reposition_timer <= 0.0f) {
    end_dive();
  }
}

float bladewing_combat_goal::think(float dt) {
  entity* hero = the_hero();
  // The relations must be refreshed before the distance and angle tests below, which read them.
  target_relation.self = hero_relation.self = get_entity();
  target_relation.set_other(owner->get_target());
  hero_relation.set_other(hero);
  count_down(attack_timer, dt);
  count_down(reposition_timer, dt);
  update_speed();
  const bool reached = (owner->flags & REACHED) != 0;
  if (repositioning && reached) repositioning = false;
  entity* t = target_relation.other.get();
  if (t != nullptr && !repositioning && target_committed() && zv_rand_unit() <= 0.5f &&
      target_relation.angle_from_target() < front_angle) {
    // Zeroing the timer takes effect within this same think: a hovering bat picks a new point, and
    // a dive still out of reach ends. The random test above lets only some thinks react.
    reposition_timer = 0.0f;
  }
  if (t != nullptr) {
    if (attack_timer <= 0.0f && !attacking) {
      if (!start_attack()) pick_and_go();
    } else if (attacking) {
      dive();
    } else {
      if (reached) owner->face_point(t->get_abs_position(), 1.0f);
      // An angle to the hero beyond a quarter turn, either way, forces a new point before the
      // timer runs out.
      if (reposition_timer <= 0.0f || (hero != nullptr && std::fabs(hero_relation.angle_from_target()) > half_pi)) {
        pick_and_go();
      }
    }
  }
  return ai_goal::think(dt);
}

}  // namespace zv
