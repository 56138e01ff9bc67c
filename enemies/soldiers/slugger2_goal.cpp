/*
 * Runs hand-to-hand combat: closing in, punching or swinging an item, stepping back and blocking.
 * compute_priority runs the timers, where a strike message from the current target may request a
 * block; think then starts that block before it moves or attacks. With a living target, think
 * calls approach, then attack once attack_timer has run out, so attack's movement orders come
 * last. A started strike sets retreat_pending, which approach uses up when the actions have ended.
 * Landed hits arrive in on_hit_delivered, which places the hit effects.
 */
#include "enemies/soldiers/slugger2_goal.h"

#include <cmath>

#include "ai/actions/fight_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/component/ai_component.h"
#include "ai/component/collisions_off.h"
#include "ai/goals/goal_bits.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "items/weapon_queries.h"
#include "world/collision/line_query.h"
#include "world/collision/world_queries.h"

namespace zv {

using goal_bits::float_setting;

namespace {

// One row serves chunk reading, set_num, get_num and cloning alike, so a new float setting needs
// only its row here.
const float_setting<slugger2_goal> settings[] = {
    {"reload_time", "RELOAD_TIME", &slugger2_goal::reload_time},
    {"reload_time_var", "RELOAD_TIME_VAR", &slugger2_goal::reload_time_var},
    {"move_time", "MOVE_TIME", &slugger2_goal::move_time},
    {"move_time_var", "MOVE_TIME_VAR", &slugger2_goal::move_time_var},
    {"melee_attack_speed", "MELEE_ATTACK_SPEED", &slugger2_goal::melee_attack_speed},
    {"melee_damage_mod", "MELEE_DAMAGE_MOD", &slugger2_goal::melee_damage_mod},
    {"movement_speed", "MOVEMENT_SPEED", &slugger2_goal::movement_speed},
    {"base_block_chance", "BASE_BLOCK_CHANCE", &slugger2_goal::base_block_chance},
    {"max_block_chance", "MAX_BLOCK_CHANCE", &slugger2_goal::max_block_chance},
    {"block_time", "BLOCK_TIME", &slugger2_goal::block_time},
    {"block_time_var", "BLOCK_TIME_VAR", &slugger2_goal::block_time_var},
    {"block_damage_mod", "BLOCK_DAMAGE_MOD", &slugger2_goal::block_damage_mod},
    {"block_reload_time", "BLOCK_RELOAD_TIME", &slugger2_goal::block_reload_time},
    {"block_reload_time_var", "BLOCK_RELOAD_TIME_VAR", &slugger2_goal::block_reload_time_var},
};

// The named values packed once.
struct packed_setting {
  packed_name name;
  float slugger2_goal::*field;
};
const node_vector<packed_setting>& packed_settings() {
  // Built on first use, so no packed_name is made during static initialisation.
  static const node_vector<packed_setting> table = [] {
    node_vector<packed_setting> t;
    for (const float_setting<slugger2_goal>& s : settings) t.push_back({packed_name(s.name), s.field});
    return t;
  }();
  return table;
}

void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

void say(ai_component* ai, float level, float volume, float delay) {
  if (ai != nullptr && ai->speech != nullptr) ai->speech->say_event(ai_voice::TAUNT, level, volume, delay);
}

// A null source leaves the record as it was. Without a share hook only the name, lifetime and
// cache count are copied.
void share_effect(effect_info& to, const effect_info* from) {
  if (from == nullptr) return;
  if (auto share = get_effect_hooks().share) {
    share(to, *from);
  } else {
    to.entity_name = from->entity_name;
    to.lifetime = from->lifetime;
    to.cache_count = from->cache_count;
  }
}

void drop_effect(effect_info& info) {
  // Released before the name is cleared, so the hook still sees the full record.
  if (auto release = get_effect_hooks().release) release(info);
  info.entity_name = pooled_string();
}

// Squared and without height; callers compare with squared limits, such as 25 for 5 units.
float horizontal_d2(const vector3d& a, const vector3d& b) {
  const float dx = b.x - a.x;
  const float dz = b.z - a.z;
  return dx * dx + dz * dz;
}

}  // namespace

// Base 4.5 and variance 2.5 with a roll of -0.5 give 3.25. A variance larger than the base can
// give a negative time, which a timer tested with <= 0 takes as already due.
float soldier_random_time(float base, float variance) { return base + variance * zv_rand_signed(); }

slugger2_goal::slugger2_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("slugger2");
  take_effects();
}

slugger2_goal::~slugger2_goal() {
  drop_effect(hit_effect_a);
  drop_effect(hit_effect_b);
}

void slugger2_goal::take_effects() {
  share_effect(hit_effect_b, ai_component::hit_reaction_b);
  share_effect(hit_effect_a, ai_component::hit_reaction_a);
}

ai_goal* slugger2_goal::clone(ai_component* new_owner) {
  auto* g = new slugger2_goal(new_owner);
  g->copy_settings(*this);
  return g;
}

void slugger2_goal::copy_settings(const slugger2_goal& from) {
  // Only the tabled floats are copied; timers, the running block and pending flags start fresh in
  // the clone.
  for (const float_setting<slugger2_goal>& s : settings) this->*s.field = from.*s.field;
  // The effect records: the clone's own reference on the source's caches.
  drop_effect(hit_effect_a);
  // The constructor already took the shared default effects, so both are dropped before the
  // source's are shared.
  drop_effect(hit_effect_b);
  share_effect(hit_effect_b, &from.hit_effect_b);
  share_effect(hit_effect_a, &from.hit_effect_a);
}

void slugger2_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (!goal_bits::read_setting(*this, settings, file, key)) ai_goal::handle_chunk(file, key);
}

bool slugger2_goal::set_num(const packed_name& name, float value) {
  for (const packed_setting& s : packed_settings()) {
    if (s.name == name) {
      this->*s.field = value;
      return true;
    }
  }
  return ai_goal::set_num(name, value);
}

bool slugger2_goal::get_num(const packed_name& name, float& out) {
  for (const packed_setting& s : packed_settings()) {
    if (s.name == name) {
      out = this->*s.field;
      return true;
    }
  }
  return ai_goal::get_num(name, out);
}

entity* slugger2_goal::living_target() const {
  entity* t = owner != nullptr ? owner->get_target() : nullptr;
  return t != nullptr && t->is_alive() ? t : nullptr;
}

// block may outlive its action, so it is looked up in the goal's list and not dereferenced.
bool slugger2_goal::block_running() const { return block != nullptr && has_action(block); }

void slugger2_goal::update_timers(float dt) {
  // Held while this goal is active and has actions, so the reload time runs from the end of a
  // strike although attack sets it at the start.
  if (!active || actions.empty()) count_down(attack_timer, dt);
  if (block != nullptr && !block_running()) block = nullptr;
  // In the same way the block's reload runs only after the block has ended.
  if (block == nullptr) count_down(block_reload_timer, dt);
  if (auto age = get_effect_hooks().update_cache) {
    age(hit_effect_b, dt);
    age(hit_effect_a, dt);
  }
  ai_component* ai = owner;
  entity* e = get_entity();
  if (ai == nullptr || e == nullptr) return;
  physical_interface* body = e->physical.get();
  // Blocking needs a living soldier on its feet and on the floor; one without a physical body
  // counts as on the floor.
  const bool may_block = can_block() && e->is_alive() && (body == nullptr || body->on_floor) &&
                         (ai->flags & (LYING_FRONT | LYING_BACK)) == 0;
  if (!may_block) {
    // A request made earlier lapses when the soldier can no longer block.
    block_requested = false;
  } else if (ai->has_radio_message()) {
    radio_message& m = ai->current_radio_message();
    entity* target = ai->get_target();
    if (m.type == strike_radio && target != nullptr && m.sender_entity() == target) {
      // The message's value scales the chance up to the cap: value 2 with base 0.3 gives 0.6, and
      // a cap of 0.5 makes it 0.5.
      const float chance = std::fmin(max_block_chance, m.value * base_block_chance);
      if (zv_rand_unit() <= chance) {
        ai->set_flags2(F2_BLOCKING, true);
        block_requested = true;
      }
    }
  }
  // Looks at the AI's current goal, which need not be this one, and leaves the speed alone while
  // that goal has actions.
  if (ai->loco != nullptr && ai->current_goal != nullptr && ai->current_goal->actions.empty() && movement_speed > 0.0f) {
    ai->loco->set_speed_modifier(movement_speed);
  }
}

float slugger2_goal::compute_priority(float dt) {
  // The qualified call runs this class's timers even when a derived goal overrides update_timers.
  slugger2_goal::update_timers(dt);
  // A requested block gives full priority even before a target is acquired, so the goal can win
  // control in time to block.
  if ((owner->flags & TARGET_ACQUIRED) != 0 || block_requested) {
    priority = 1.0f;
  } else {
    priority = living_target() != nullptr ? 0.75f : 0.0f;
  }
  return priority;
}

float slugger2_goal::think(float dt) {
  if (block_requested) {
    block_requested = false;
    if (!block_running()) {
      // A block cuts short whatever is running, a strike included, so the old actions go before
      // the new one is started.
      release_all_actions();
      block_action* b = block_action::cache::acquire(this);
      b->init(soldier_random_time(block_time, block_time_var), block_damage_mod, true);
      start_action(b);
      block = b;
    }
    // Restarted even when a block was already running and no new one was made.
    block_reload_timer = soldier_random_time(block_reload_time, block_reload_time_var);
  }
  entity* e = get_entity();
  if (entity* target = living_target(); target != nullptr && e != nullptr) {
    const vector3d at = target->get_abs_position();
    const float yaw = owner->yaw_to_point(at);
    const float distance = (at - e->get_abs_position()).length();
    approach(dt, yaw, distance);
    if (attack_timer <= 0.0f) attack(target, dt, yaw, distance, nullptr);
  }
  return ai_goal::think(dt);
}

void slugger2_goal::approach(float dt, float, float) {
  count_down(move_timer, dt);
  entity* e = get_entity();
  entity* target = living_target();
  if (e == nullptr || target == nullptr) return;
  ai_component& ai = *owner;
  const vector3d at = target->get_abs_position();
  const vector3d self = e->get_abs_position();
  if (block_running()) {
    // While blocking it stands still, but the facing at the end still follows the target.
    ai.stop_moving(false);
  } else {
    const po& p = *e->get_abs_po();
    const vector3d forward = p.get_z_facing();
    // Waits for the strike to finish, then backs off once.
    if (retreat_pending && actions.empty()) {
      retreat_pending = false;
      ai.jockey(forward * -1.0f, 1.0f);
    }
    const float d2 = horizontal_d2(self, at);
    const float dy = at.y - self.y;
    const bool reached = (ai.flags & REACHED) != 0;
    // Squared limits: 25 is 5 units, 16 is 4, 6.25 is 2.5 and 49 is 7.
    if (d2 <= 25.0f) {
      if (closing_in && d2 <= 6.25f) {
        ai.stop_jockey();
        closing_in = false;
      } else if (d2 > 16.0f && reached && !ai.is_jockeying()) {
        ai.jockey_to_point(at);
        // Only with closing_in set does the approach stop at 2.5 units, so half of these moves
        // carry on towards the target.
        closing_in = zv_rand_unit() < 0.5f;
      } else if (move_timer <= 0.0f && reached && !ai.is_jockeying()) {
        // The more sideways, the less backwards: f 0.5 gives g 1.5, so on the right side the step
        // is 1.25 right and 3.75 back.
        const float f = std::fabs(zv_rand_signed());
        const float g = 2.0f - f;
        const float side = (zv_rand() & 1) != 0 ? 1.0f : -1.0f;
        const vector3d offset = (p.get_x_facing() * (side * f) - forward * g) * 2.5f;
        ai.jockey_to_point(self + offset);
        move_timer = soldier_random_time(move_time, move_time_var);
      }
    } else if (d2 > 49.0f && dy < 2.0f) {
      ai.goto_point(at, 5.0f, true, true, false);
      // path_moving marks a route ordered by attack. Clearing it keeps attack from stopping this
      // one.
      path_moving = false;
    } else {
      // Reached between 5 and 7 units, or when the target stands 2 or more higher: it heads
      // straight there without a path.
      ai.jockey_to_point(at);
      closing_in = true;
    }
  }
  // On a path, neither reached nor jockeying, the facing is left alone.
  if ((ai.flags & NO_FACING) == 0 && ((ai.flags & REACHED) != 0 || ai.is_jockeying())) ai.face_point(at, 0.5f);
}

void slugger2_goal::attack(entity* target, float, float, float distance, entity* melee_item) {
  entity* e = get_entity();
  if (e == nullptr || target == nullptr) return;
  ai_component& ai = *owner;
  line_query q;
  q.start = ai_entity_top_point(e, true);
  q.end = ai_entity_top_point(target, true);
  bool blocked;
  {
    // Both bodies are taken out of the trace, which would otherwise meet them at its ends. The
    // inner scope gives their collisions back before any movement order.
    collisions_off own(e);
    collisions_off theirs(target);
    blocked = q.check(reach_query_flags, false);
  }
  const vector3d at = target->get_abs_position();
  const bool reached = (ai.flags & REACHED) != 0;
  if (blocked) {
    // Orders a path only when the last one has ended, so a route under way is not restarted at
    // each think.
    if (!reached) {
      ai.goto_point(at, 1.0f, true, true, false);
      path_moving = true;
    }
    return;
  }
  // Bare hands reach 1.75; an item with an extended range of 1 reaches 2.5.
  const float reach = 1.75f + (melee_item != nullptr ? 0.75f * weapon::ext_range(*melee_item) : 0.0f);
  const float dy = at.y - e->get_abs_position().y;
  if (distance > reach && dy < 2.0f) {
    // The line is clear now, so the detour ordered while it was blocked ends and the soldier goes
    // straight in. attack_timer stays at zero, so the next think tries again.
    if (path_moving && !reached && !ai.is_jockeying()) {
      path_moving = false;
      ai.stop_moving(false);
    }
    ai.jockey_to_point(at);
    return;
  }
  // A target 2 or more above is not struck, and a running action, such as a block, must end first.
  if (!(dy < 2.0f) || !actions.empty()) return;
  ai.stop_jockey();
  ai.melee_partner = target;
  attack_timer = soldier_random_time(reload_time, reload_time_var);
  say(&ai, 1.0f, 1.0f, -1.0f);
  melee_strike_action* strike;
  if (melee_item != nullptr) {
    melee_item_action* swing = melee_item_action::cache::acquire(this);
    swing->init(melee_item, strike_channel, strike_kind);
    strike = swing;
  } else {
    strike = melee_strike_action::cache::acquire(this);
    strike->init(pooled_string("PUNCH"), pooled_string(), strike_channel, strike_kind, 0.0f, 1.0f);
    // Set on the bare punch only; the item swing gets no melee_damage_mod here, while the attack
    // speed below applies to both.
    strike->damage_mod = melee_damage_mod;
  }
  strike->time_scale = melee_attack_speed;
  start_action(strike);
  retreat_pending = true;
}

void slugger2_goal::on_hit_delivered(entity* victim, int32_t, int32_t kind, uint32_t hit_flags) {
  entity* e = get_entity();
  if (victim == nullptr || e == nullptr) return;
  entity* limb = e;
  if (e->is_a_conglomerate()) {
    // The first matching bit wins, right hand before left and hands before feet. With no bit or no
    // such member, the whole entity serves as the origin.
    const char* member = (hit_flags & 0x20) != 0    ? "BIP01 R HAND"
                         : (hit_flags & 0x40) != 0  ? "BIP01 L HAND"
                         : (hit_flags & 0x80) != 0  ? "BIP01 R FOOT"
                         : (hit_flags & 0x100) != 0 ? "BIP01 L FOOT"
                                                    : nullptr;
    if (member != nullptr) {
      if (entity* m = static_cast<conglomerate*>(e)->get_member(pooled_string(member))) limb = m;
    }
  }
  const vector3d to = victim->get_abs_position();
  const vector3d d = to - limb->get_abs_position();
  const float l = d.length();
  // Two positions that coincide give no direction and would divide by zero, so the attacker's
  // facing is used.
  const vector3d dir = l > 0.0001f ? d * (1.0f / l) : e->get_abs_po()->get_z_facing();
  vector3d where = to;
  vector3d facing = dir;
  vector3d hit_point, hit_normal;
  // Traces from 10 units back towards the victim's position to find its surface, then lifts the
  // effect 0.01 off it. A miss keeps the victim's position and the blow's direction.
  if (segment_entity_test(to - dir * 10.0f, to, victim, hit_point, hit_normal, 0.0f, false)) {
    where = hit_point + hit_normal * 0.01f;
    facing = hit_normal;
  }
  auto spawn = get_effect_hooks().spawn;
  // Bits 0x1800 overrule both heavy signs: flags 0x2810 count as light even with kind 6.
  const bool heavy = (kind == 6 || (hit_flags & 0x2010) != 0) && (hit_flags & 0x1800) == 0;
  if (heavy) {
    if (spawn) spawn(hit_effect_b, where, facing, e, victim);
    if (zv_rand_unit() <= 0.5f) say(owner, 0.8f, 1.0f, 0.0f);
  } else {
    if (spawn) spawn(hit_effect_a, where, facing, e, victim);
  }
  if ((hit_flags & 0x200) != 0) say(owner, 0.8f, 1.0f, 0.0f);
}

void slugger2_goal::activate() {
  ai_goal::activate();
  // A lying flag left set would make update_timers refuse every block.
  owner->flags &= ~(LYING_BACK | LYING_FRONT | THROWN_DOWN);
  // IDLE is the fallback when COMBAT_IDLE cannot be played.
  if (!goal_bits::play(*this, "COMBAT_IDLE", 0, 0xA05)) goal_bits::play(*this, "IDLE", 0, 0xA05);
  move_timer = soldier_random_time(move_time, move_time_var);
  // The first strike may come as soon as the target is in reach.
  attack_timer = 0.0f;
  owner->flags |= IN_COMBAT;
}

void slugger2_goal::deactivate() {
  ai_goal::deactivate();
  entity* e = get_entity();
  // During a scene animation channel 0 is left alone, so leaving combat does not cut the scene
  // off.
  if (e != nullptr && (e->flag_word2 & F2_IN_SCENE_ANIM) == 0) e->kill_anim(0);
  owner->stop_moving(false);
  owner->flags &= ~IN_COMBAT;
}

}  // namespace zv
