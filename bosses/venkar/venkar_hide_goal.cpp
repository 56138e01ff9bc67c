/*
 * Runs a crawling boss's cycle of moving to an evade point, hiding there for a while and moving
 * on, while it attacks enemies that come near. compute_priority counts the timers down; think then
 * chooses a target, aims, attacks and moves, in that order, with the later steps reading the
 * target from relation. Strikes run as actions, and new attacks and movement wait until the action
 * list is empty; the laser goes through the laser_aiming flag instead. Damage arrives through a
 * callback and adds up until movement spends it. A second, smaller goal grabs a target that is
 * close and in front.
 */
#include <cmath>

#include "ai/actions/melee_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "bosses/venkar/venkar_goals.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "core/signal/signal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "items/item/handheld_item.h"
#include "items/weapon_queries.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

constexpr float deg45 = 0.785398f;
constexpr float deg30 = 0.5235988f;
constexpr float deg20 = 0.34906586f;

// Stops at exactly zero, so a spent timer stays spent and passes the <= 0.0f tests until it is set
// again.
void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }
float drawn(float base, float var) { return base + var * zv_rand_signed(); }
bool busy(const ai_goal& g) { return !g.actions.empty(); }

// Null both for a handle without an entity and for an entity that is no handheld item, so callers
// need one test.
handheld_item* handheld(const entity_handle& h) { return dynamic_cast<handheld_item*>(h.get()); }

// The world's first hero entity (the player's), or null.
entity* first_hero() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? w->heroes[0] : nullptr;
}

// other is an enemy of ai: not of its non-zero team id, and of a team its enemy mask names.
bool is_enemy(const ai_component& ai, const ai_component& other) {
  const uint32_t own_id = ai.team & 0xffu;
  if (own_id != 0 && (other.team & 0xffu) == own_id) return false;
  // The low byte is the id and the upper 24 bits are the teams: other.team 0x00000102 against
  // enemy_teams 0x00000100 leaves 0x100, an enemy, unless the own id is 2.
  return ((other.team & 0xffffff00u) & ai.enemy_teams) != 0;
}

// For a unit axis 0.8 is the cosine of about 37 degrees, so a body tilted further than that from
// vertical is not upright.
bool upright_entity(entity* e) { return e != nullptr && e->get_abs_po()->get_y_facing().y > 0.8f; }

}  // namespace

// --- Hide --------------------------------------------------------------------------------------------

venkar_hide_goal::venkar_hide_goal(ai_component* owning_ai)
    : idle_goal(owning_ai), attack_cooldown_value(drawn(0.5f, 0.2f)) {
  type_name = packed_name("VENKAR_HIDE");
  relation.self = get_entity();
}

venkar_hide_goal::~venkar_hide_goal() = default;

// The constructor draws a fresh cooldown, which is then overwritten, so a clone attacks at the
// pace of its source.
ai_goal* venkar_hide_goal::clone(ai_component* new_owner) {
  auto* g = new venkar_hide_goal(new_owner);
  g->aim_error = aim_error;
  g->attack_cooldown_value = attack_cooldown_value;
  g->min_y = min_y;
  g->max_y = max_y;
  g->copy_settings(*this);
  return g;
}

// Keys other than the two height limits go on to the base, so its settings can stand in the same
// chunk.
void venkar_hide_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "min_y") {
    file.read_float(min_y);
  } else if (key == "max_y") {
    file.read_float(max_y);
  } else {
    idle_goal::handle_chunk(file, key);
  }
}

bool venkar_hide_goal::set_num(const packed_name& name, float value) {
  static const packed_name min_name("MIN_Y"), max_name("MAX_Y");
  if (name == min_name) {
    min_y = value;
    return true;
  }
  if (name == max_name) {
    max_y = value;
    return true;
  }
  return ai_goal::set_num(name, value);
}

bool venkar_hide_goal::get_num(const packed_name& name, float& out) {
  static const packed_name min_name("MIN_Y"), max_name("MAX_Y");
  if (name == min_name) {
    out = min_y;
    return true;
  }
  if (name == max_name) {
    out = max_y;
    return true;
  }
  return ai_goal::get_num(name, out);
}

void venkar_hide_goal::activate() {
  idle_goal::activate();
  entity* e = get_entity();
  // The lookups run on the first activation and their results are kept. A missing aimer is a fatal
  // error, while a missing laser item is tolerated: attack_feasible then refuses LASER.
  if (!equipment_checked) {
    equipment_checked = true;
    if (e != nullptr) laser_item = entity_handle(e->find_handheld_by_id(pooled_string("vnk_laser")));
    laser_aimer = owner->find_aimer(packed_name("VNK_HORIZONTAL"));
    if (laser_aimer == nullptr) {
      fatal_errorf("Goal '%s' of entity '%s' needs %s '%s' (entity file '%s')", "venkar_hide",
                   e != nullptr ? e->id.get_name().c_str() : "", "aimer", "VNK_HORIZONTAL",
                   e != nullptr ? e->file_name.c_str() : "");
    }
  }
  // Set once and kept over later activations, so a path swapped while the goal was off still
  // counts as changed.
  if (known_path == nullptr) known_path = owner->get_path();
  // The callback carries this as a raw pointer; deactivate detaches it again.
  damage_callback.attach(e, &on_damaged, this);
  damage_reactions_on = true;
  chosen_attack = NONE;
  last_attack = NONE;
}

void venkar_hide_goal::deactivate() {
  if (entity* e = get_entity()) {
    e->kill_anim(0);
    e->kill_anim(4);
  }
  if (laser_aimer != nullptr) {
    laser_aimer->set_enabled(false);
    laser_aimer->reset_current_nodes();
  }
  // The attack choice is dropped, but relocating, hiding and the timers are not reset here.
  chosen_attack = NONE;
  last_attack = NONE;
  damage_callback.detach();
  damage_reactions_on = false;
  counter_action = nullptr;
  idle_goal::deactivate();
}

// Static because the signal hands the goal back as a plain pointer, the this given to attach. The
// damage of hits on a living entity adds up in damage_taken, which moves_with_target compares with
// damage_threshold and resets.
void venkar_hide_goal::on_damaged(signaller* owner_signaller, void* goal) {
  auto* g = static_cast<venkar_hide_goal*>(goal);
  auto* e = static_cast<entity*>(owner_signaller);
  const auto* d = e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
  if (d == nullptr) return;
  const damage_info hit = d->last_hit;
  if (g->damage_reactions_on && e->is_alive()) g->damage_taken += hit.damage;
}

bool venkar_hide_goal::upright() const { return upright_entity(get_entity()); }

bool venkar_hide_goal::on_floor() const {
  entity* e = get_entity();
  const physical_interface* p = e != nullptr ? get_physical_interface(*e) : nullptr;
  return p != nullptr && p->on_floor;
}

bool venkar_hide_goal::reached() const { return (owner->flags & ai_interface::DESTINATION_REACHED) != 0; }

// Stays true until moves_with_target stores the new path, so a think that returns early there does
// not lose the change.
bool venkar_hide_goal::path_changed() const { return owner->get_path() != known_path; }

float venkar_hide_goal::laser_min_range() const {
  const handheld_item* h = handheld(laser_item);
  // Zero without an item makes the lower range test in attack_feasible pass at any distance.
  return h != nullptr ? h->min_range : 0.0f;
}

// --- Upkeep and think --------------------------------------------------------------------------------

void venkar_hide_goal::update_timers(float dt) {
  // Held while this active goal runs an action. A cooldown of 0.5 set at the start of a strike is
  // therefore still 0.5 when the strike ends, and the pause follows the strike instead of
  // overlapping it.
  if (!active || !busy(*this)) count_down(attack_cooldown, dt);
  owner->flags |= 0x40000;
  count_down(aim_jitter_timer, dt);
  count_down(hide_timer, dt);
  count_down(sidestep_timer, dt);
  count_down(relocate_timer, dt);
}

// The timers advance here and not in think, so they run by the calls to this method. Calling it
// twice in a tick would halve hiding times and cooldowns.
float venkar_hide_goal::compute_priority(float dt) {
  update_timers(dt);
  priority = 1.0f;
  return priority;
}

float venkar_hide_goal::think(float dt) {
  // Must come first: aiming, attacking and the choice of movement branch all read relation.other.
  relation.set_other(choose_target());
  if (relation.other != nullptr) {
    update_aim(dt);
    update_attack(dt);
  } else if (!relocating && !crawl_command_is_zip(owner)) {
    owner->stop_moving(true);
  }
  update_movement(dt);
  // Set again on every think, so the doubled speed falls back to 1 once jockeying ends.
  if (owner->loco != nullptr) owner->loco->set_speed_modifier(owner->is_jockeying() ? 2.0f : 1.0f);
  return idle_goal::think(dt);
}

// Sticks to the current target while it is a living enemy, not zipping and within 10 units, even
// if another enemy is nearer. Otherwise it takes the nearest crawling enemy inside 10 units, or
// null.
entity* venkar_hide_goal::choose_target() {
  entity* me = get_entity();
  if (me == nullptr) return nullptr;
  const vector3d at = me->get_abs_position();
  entity* current = target.get();
  if (current != nullptr) {
    const ai_component* ai = ai_component::ai_of_entity(current);
    if (ai != nullptr && is_enemy(*owner, *ai) && current->is_alive() && !crawl_command_is_zip(ai) &&
        (current->get_abs_position() - at).length() <= 10.0f) {
      return current;
    }
  }
  // Cleared before the early return below, so a rejected target does not linger in the handle.
  target = entity_handle();
  if (crawl_command_is_zip(owner) || ai_component::ai_list == nullptr) return nullptr;
  entity* best = nullptr;
  float best_d2 = 0.0f;
  for (ai_component* ai : *ai_component::ai_list) {
    // The AI's own words first: a friend or a walker is passed over before its entity is touched.
    if (ai == owner || !is_enemy(*owner, *ai) || !crawls(ai) || ai->owner == nullptr || !ai->owner->is_alive()) {
      continue;
    }
    const float d2 = (ai->owner->get_abs_position() - at).length2();
    // Squared distances avoid a root per candidate; 100 is the square of the 10 units used for the
    // current target.
    if (!(d2 < 100.0f)) continue;
    if (best == nullptr || d2 < best_d2) {
      best = ai->owner;
      best_d2 = d2;
    }
  }
  target = entity_handle(best);
  return best;
}

// --- Attacks -----------------------------------------------------------------------------------------

void venkar_hide_goal::update_aim(float) {
  if (!laser_aiming) return;
  entity* e = get_entity();
  entity* t = relation.other.get();
  // Below 1, a larger aim_error scatters less: 0.5 scales each axis by 1.5 and keeps the offset
  // for 0.35, while 0.8 scales by 0.6 and keeps it for 0.5. From 1 upwards there is no scatter.
  if (aim_error < 1.0f) {
    if (aim_jitter_timer <= 0.0f) {
      const float a = 3.0f * (1.0f - aim_error);
      // Drawn into locals because the evaluation order of constructor arguments is unspecified;
      // this way the first draw always goes to x.
      const float u1 = zv_rand_signed(), u2 = zv_rand_signed(), u3 = zv_rand_signed();
      aim_offset = vector3d(u1 * a, u2 * a, u3 * a);
      aim_jitter_timer = std::fabs(aim_error) * 0.5f + 0.1f;
    }
  } else {
    aim_offset = vector3d(0.0f, 0.0f, 0.0f);
  }
  if (laser_aimer != nullptr && e != nullptr && t != nullptr) {
    const po& frame = *e->get_abs_po();
    // When sight() fails, the point is pushed 500 units along the boss's own forward axis, so the
    // direction to it is roughly straight ahead instead of at the target.
    laser_aimer->set_aim_point(sight() ? t->get_abs_position() + aim_offset
                                       : t->get_abs_position() + frame.get_z_facing() * 500.0f +
                                             frame.get_x_facing() * 0.1f);
  }
  if (!busy(*this) && laser_fired) {
    if (laser_aimer != nullptr) laser_aimer->set_enabled(false);
    if (e != nullptr) e->kill_anim(4);
    laser_fired = false;
    laser_aiming = false;
  }
}

// One draw decides everything, so the cases share it. Beyond 4 units r = 0.5 gives LASER and r =
// 0.7 gives TAIL. Nearer, an upright boss with r = 0.2 punches the ground if it sees at least
// three AIs of the target's teams within 5 units, and counters otherwise; r = 0.5 gives TAIL.
// Feasibility is left to update_attack.
int32_t venkar_hide_goal::choose_attack() {
  const float r = zv_rand_unit();
  const float d = relation.dist();
  if (d > 4.0f) return r < 0.6f ? LASER : TAIL;
  const ai_component* t = ai_component::ai_of_entity(relation.other.get());
  const int n = t != nullptr ? owner->count_seen_ais(t->team & 0xffffff00u, 5.0f) : 0;
  if (upright() && n >= 3 && r < 0.3f) return GROUND_PUNCH;
  if (upright() && r < 0.3f) return COUNTER;
  return TAIL;
}

// moves_with_target starts an approach at 0.9 of this value, so TAIL with 2.0 closes in from 1.8.
// NONE takes the default case.
float venkar_hide_goal::max_range(int32_t kind) {
  switch (kind) {
    case LASER:
      if (const handheld_item* h = handheld(laser_item)) return h->max_range * 10.0f;
      return sight() ? 10.0f : 5.0f;
    case TAIL: return 2.0f;
    case GROUND_PUNCH: return 4.0f;
    case COUNTER: return 1.5f;
    default: return sight() ? 10.0f : 5.0f;
  }
}

float venkar_hide_goal::preferred_distance(int32_t kind) {
  switch (kind) {
    case LASER:
      if (const handheld_item* h = handheld(laser_item)) {
        // The fraction places the boss between the item's range limits: with 2 and 10, near gives
        // 3.2, neither flag 6 and far 8.8. AI_NEAR wins if both flags are set.
        float at = 0.5f;
        if ((h->ai_flags & handheld_item::AI_NEAR) != 0) {
          at = 0.15f;
        } else if ((h->ai_flags & handheld_item::AI_FAR) != 0) {
          at = 0.85f;
        }
        return h->min_range + (h->max_range - h->min_range) * at;
      }
      return sight() ? 6.0f : 3.0f;
    // The same test picks the ground animations in start_attack, so stopping distance and
    // animation agree.
    case TAIL: return upright() && (owner->flags & 0x200000) == 0 ? 0.75f : 2.0f;
    case GROUND_PUNCH: return 2.0f;
    case COUNTER: return 0.75f;
    default: return sight() ? 6.0f : 3.0f;
  }
}

// The upper limits are 1.25 times those of max_range (2.5 for 2.0, 5.0 for 4.0, 1.875 for 1.5), so
// a target that drifts slightly out of range does not block the attack.
bool venkar_hide_goal::attack_feasible(int32_t kind) {
  // crawls is asked first, so loco is not touched for an owner that does not crawl. The melee
  // attacks are refused on a wall and during a zip.
  const bool crawl_ok = !(crawls(owner) && (owner->loco->is_on_wall() || crawl_command_is_zip(owner)));
  const float d = relation.dist();
  const float angle = std::fabs(relation.angle_to_target());
  switch (kind) {
    case LASER:
      if (laser_item.get() == nullptr) return false;
      if (crawls(owner) && owner->loco->is_on_wall()) return false;
      if (d > 1.25f * max_range(LASER) || d < 0.9f * laser_min_range()) return false;
      // The 45 degree cone applies to the laser only while upright; in other poses the angle is
      // ignored.
      if (upright() && !(angle < deg45)) return false;
      return sight();
    case TAIL: return crawl_ok && on_floor() && d <= 2.5f && angle < deg45 && sight();
    case GROUND_PUNCH: return crawl_ok && on_floor() && d <= 5.0f && sight();
    case COUNTER: return crawl_ok && on_floor() && d <= 1.875f && angle < deg45 && sight();
    default: return false;
  }
}

void venkar_hide_goal::fire_laser() {
  entity* e = get_entity();
  entity* t = relation.other.get();
  entity* item = e != nullptr ? e->get_item_by_name(pooled_string("VENKAR_LASER")) : nullptr;
  // A null e leaves item null as well, so e needs no test of its own below.
  if (item == nullptr || t == nullptr) return;
  // The shot goes to the target's real position; aim_offset moves the aimer but not this
  // direction.
  const vector3d aim = t->get_abs_position();
  vector3d dir = aim - e->get_abs_position();
  const float len = dir.length();
  // The length test avoids a division by almost zero when boss and target stand on the same spot;
  // the shot then goes straight ahead.
  dir = len > 1e-6f ? dir * (1.0f / len) : e->get_abs_po()->get_z_facing();
  weapon::set_launch(*item, t, aim, dir);
  // The use alone only records it: the trigger pulled for the boss sets the shot off.
  weapon::activate(*item, e);
  e->use_item(item);
  laser_fired = true;
}

void venkar_hide_goal::update_attack(float dt) {
  entity* t = relation.other.get();
  // Second stage of the laser: start_attack only raised laser_aiming, and the shot follows in a
  // later think in which the attack is feasible.
  if (laser_aiming && attack_feasible(LASER)) {
    owner->face_point(t->get_abs_position(), 1.0f);
    fire_laser();
    laser_aiming = false;
    return;
  }
  if (busy(*this) || laser_aiming) return;
  // Reached when no action runs and no laser is aiming, so the previous attack is over.
  last_attack = NONE;
  if (attack_cooldown > 0.0f) return;
  // An attack that is not yet feasible is kept for up to 5.0 of waiting, which gives movement time
  // to reach its range. Then a new one is drawn, so an unreachable choice cannot block the others
  // for good.
  if (chosen_attack == NONE || attack_hold <= 0.0f) {
    chosen_attack = choose_attack();
    attack_hold = 5.0f;
  }
  if (attack_feasible(chosen_attack)) {
    attack_cooldown = attack_cooldown_value;
    start_attack(chosen_attack);
    last_attack = chosen_attack;
    chosen_attack = NONE;
  } else {
    count_down(attack_hold, dt);
  }
}

void venkar_hide_goal::start_attack(int32_t kind) {
  entity* e = get_entity();
  entity* t = relation.other.get();
  switch (kind) {
    case LASER:
      // No action is started here, so movement goes on while the laser is being aimed.
      laser_aiming = true;
      if (laser_aimer != nullptr && e != nullptr && t != nullptr) {
        const po& frame = *e->get_abs_po();
        laser_aimer->set_aim_point(sight() ? t->get_abs_position() + aim_offset
                                           : t->get_abs_position() + frame.get_z_facing() * 500.0f +
                                                 frame.get_x_facing() * 0.1f);
      }
      break;
    case TAIL: {
      owner->melee_partner = entity_handle(t);
      const bool ground = upright() && (owner->flags & 0x200000) == 0;
      const char* anim;
      // Each path makes exactly one draw: off the ground the first test stops before drawing, and
      // on the ground a draw above 0.4 falls through to PUNCH.
      if (ground && zv_rand_unit() <= 0.4f) {
        anim = "TAIL_ATTACK";
      } else if (ground) {
        anim = "PUNCH";
      } else {
        anim = zv_rand_unit() < 0.3f ? "PUNCH_WALL" : "SPECIAL_ATTACK_WALL";
      }
      // Actions are taken from a cache for their type, so init has to set this strike's values
      // before start_action.
      melee_strike_action* s = melee_strike_action::cache::acquire(this);
      s->init(pooled_string(anim), pooled_string("ATTACK"), 7, 3, 0.0f, 1.0f);
      start_action(s);
      break;
    }
    case GROUND_PUNCH: {
      venkar_ground_punch_action* p = venkar_ground_punch_action::cache::acquire(this);
      p->init(5.0f, 20.0f);
      start_action(p);
      break;
    }
    case COUNTER: {
      melee_attack_action* a = melee_attack_action::cache::acquire(this);
      a->choose_move(1, 0, false, true);
      start_action(a);
      a->queue_combo(1, false);
      counter_action = a;
      break;
    }
    default: break;
  }
}

// --- Movement ----------------------------------------------------------------------------------------

void venkar_hide_goal::relocate_away_from(const vector3d& p) {
  // Keeps relocating and hiding from being true together; arrival later swaps them. Callers pass
  // the enemy's position, or their own when there is none.
  owner->goto_point(evade_point(*owner, p), 2.0f, true, true, false);
  relocating = true;
  hiding = false;
}

// True just in the think that ends a trip, when it starts the hiding time.
bool venkar_hide_goal::arrival() {
  if (!relocating || hiding || !reached()) return false;
  hide_timer = drawn(hide_time_base, hide_time_var);
  hiding = true;
  relocating = false;
  return true;
}

// True once per hiding spell. The relocation timer is drawn here, so the wait before the next move
// starts after hiding and not on arrival.
bool venkar_hide_goal::end_of_hiding() {
  if (!(hide_timer <= 0.0f) || !hiding) return false;
  relocate_timer = drawn(relocate_time_base, relocate_time_var);
  hiding = false;
  return true;
}

void venkar_hide_goal::update_movement(float) {
  // A running action keeps its place: no new movement order is given until it is done.
  if (busy(*this)) return;
  if (relation.other == nullptr) {
    moves_without_target();
  } else {
    moves_with_target();
  }
}

void venkar_hide_goal::moves_without_target() {
  entity* e = get_entity();
  entity* hero = first_hero();
  if (e == nullptr) return;
  const vector3d me = e->get_abs_position();
  if (hero != nullptr && in_band(hero->get_abs_position())) owner->face_point(hero->get_abs_position(), 4.0f);
  if (!relocating && !in_band(me) && (reached() || owner->is_jockeying())) {
    relocate_away_from(me);
    return;
  }
  if (relocate_timer <= 0.0f) {
    relocate_away_from(me);
    return;
  }
  if (!arrival()) end_of_hiding();
}

void venkar_hide_goal::moves_with_target() {
  // Neither pointer is tested: update_movement has checked the target, and choose_target returns
  // none without an entity. The rules below stand in order of priority, and one that gives a
  // relocation order returns at once.
  entity* e = get_entity();
  entity* t = relation.other.get();
  entity* hero = first_hero();
  const vector3d me = e->get_abs_position();
  const vector3d tp = t->get_abs_position();
  const float d = relation.dist();
  const float d2 = relation.dist_sq();
  const bool changed = path_changed();
  // A hiding spell runs its time out before the spent relocation timer counts again.
  bool relocate = (!relocating && !hiding && relocate_timer <= 0.0f) || changed;
  if (!relocating && !in_band(me) && (reached() || owner->is_jockeying())) {
    relocate_away_from(tp);
    return;
  }
  // Enough damage makes the boss react to a hero more than 15 units away and at most 20 above or
  // below. A hero 20 away on the level and 5 higher gives 425 against 225 and counts. Until both
  // tests pass, the damage sum is kept.
  if (hero != nullptr && damage_taken >= damage_threshold) {
    const vector3d hp = hero->get_abs_position();
    if ((hp - me).length2() > 225.0f && std::fabs(hp.y - me.y) <= 20.0f) {
      damage_taken = 0;
      relocating = false;
      hiding = false;
      // On a changed path this is skipped; relocate is already true then, and the block below also
      // records the new path.
      if (in_band(hp) && !changed) {
        vector3d node;
        // Without a suitable path node the hero's own position is the destination.
        if (!owner->pick_path_node(0x48, hp, node, -1.0f, -1.0f)) node = hp;
        owner->goto_point(node, 2.0f, true, true, false);
        relocating = true;
        return;
      }
      if (!in_band(hp)) relocate = true;
    }
  }
  if (relocate) {
    if (changed) known_path = owner->get_path();
    relocate_away_from(tp);
    return;
  }
  if (arrival() || end_of_hiding()) return;
  if (!relocating && chosen_attack == NONE && last_attack == NONE && d2 < 5.0f && sidestep_timer <= 0.0f &&
      !owner->is_jockeying() && upright()) {
    // Splits the step between sideways and backwards: c = 0.3 gives 0.45 to one side and 1.05 back
    // after the factor 1.5. The separate draw below picks the side. The limit 5.0 on d2 means
    // closer than about 2.24 units.
    float c = std::fabs(zv_rand_signed());
    const float k = 1.0f - c;
    if (zv_rand() % 2 == 1) c = -c;
    const po& frame = *e->get_abs_po();
    owner->jockey_to_point(me + (frame.get_x_facing() * c - frame.get_z_facing() * k) * 1.5f);
    sidestep_timer = drawn(3.0f, 0.5f);
    return;
  }
  if (relocating) return;
  // Turns only when at rest or jockeying, and the 20 degree margin keeps small target movements
  // from causing constant turning.
  if ((reached() || owner->is_jockeying()) && std::fabs(relation.angle_to_target()) > deg20) {
    owner->face_point(tp, 4.0f);
  }
  // While the laser aims, chosen_attack is already NONE, so last_attack keeps the laser's range in
  // force.
  const int32_t kind = last_attack != NONE ? last_attack : chosen_attack;
  const float p = preferred_distance(kind);
  const float m = max_range(kind);
  if (d >= 0.9f * m) {
    owner->goto_point(tp, p, true, true, false);
    return;
  }
  // Aims for a spot 3 units in front of the target, along the target's own facing.
  if (hiding && d <= 5.0f && upright()) owner->jockey_to_point(tp + t->get_abs_po()->get_z_facing() * 3.0f);
}

// --- Test --------------------------------------------------------------------------------------------

venkar_test_goal::venkar_test_goal(ai_component* owning_ai) : idle_goal(owning_ai) {
  type_name = packed_name("VENKAR_TEST");
  relation.self = get_entity();
}

ai_goal* venkar_test_goal::clone(ai_component* new_owner) {
  auto* g = new venkar_test_goal(new_owner);
  g->copy_settings(*this);
  return g;
}

void venkar_test_goal::update_timers(float dt) { count_down(test_timer, dt); }

float venkar_test_goal::compute_priority(float dt) {
  update_timers(dt);
  // Claims control just while the owner has a target, unlike the hide goal, whose priority is
  // fixed at 1.
  priority = owner->get_target() != nullptr ? 1.0f : 0.0f;
  return priority;
}

void venkar_test_goal::activate() {
  ai_goal::activate();
  test_timer = 0.0f;
}

void venkar_test_goal::deactivate() {
  if (entity* e = get_entity()) e->kill_anim(0);
  idle_goal::deactivate();
}

float venkar_test_goal::think(float dt) {
  entity* t = owner->get_target();
  relation.set_other(t);
  // A grab needs the boss to have arrived and no action to be running, which also prevents a
  // second grab on top of the first. The limit 3.0 is squared, about 1.73 units.
  if (t != nullptr && (owner->flags & ai_interface::DESTINATION_REACHED) != 0 && test_timer <= 0.0f &&
      actions.empty() && relation.dist_sq() < 3.0f) {
    owner->face_point(t->get_abs_position(), 0.5f);
    // Asked again after the turn order: the grab starts only with the target within 30 degrees,
    // otherwise a later think tries again.
    if (std::fabs(relation.angle_to_target(true)) < deg30 && relation.dist_sq(true) < 3.0f) {
      venkar_grab_action* g = venkar_grab_action::cache::acquire(this);
      g->init(t, venkar_grab_action::STING, 1.0f);
      start_action(g);
    }
  }
  return idle_goal::think(dt);
}

}  // namespace zv
