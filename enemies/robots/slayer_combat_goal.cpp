/*
 * Runs a fighter that picks among flamers, guns, grenade, taser and melee by weighted chance and
 * keeps the distance that suits the pick. Each think refreshes target_relation, then aims, attacks
 * and moves in that order: attack uses the aim error drawn by aim, and move reads the attack
 * fields and flaming flag that attack has just set. current_attack is a choice still waiting for
 * its chance, last_attack the one in progress, and both are NONE between attacks. Equipment and
 * aimers are found in activate, which must come before the first think.
 */
#include "enemies/robots/slayer_combat_goal.h"

#include <cmath>
#include <cstring>

#include "ai/actions/anim_actions.h"
#include "ai/actions/item_actions.h"
#include "ai/actions/weapon_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/locomotion/crawl_locomotion.h"
#include "ai/locomotion/locomotion.h"
#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "items/item/handheld_item.h"
#include "items/weapon_queries.h"
#include "visual/entity_anim.h"

namespace zv {

namespace {

// The angle limits are in radians, to match angle_to_target.
constexpr float angle_75 = 1.3089969754219055f;
constexpr float angle_60 = 1.0471976f;
constexpr float angle_45 = 0.7853982f;
constexpr float angle_5 = 0.08726646502812704f;
constexpr uint32_t aim_play_flags = 0xA24;
constexpr int move_anim_slot = 6;

// The tuning by key (lower case, as the reader hands it over) and named value.
enum class value_kind { real, whole, damage };
struct slayer_value {
  const char* key;
  const char* name;
  value_kind kind;
  int index;  // the attack of a chance or a damage; the field otherwise
};
enum : int { ACCURACY_F, RELOAD_TIME_F, RELOAD_TIME_VAR_F, SHOTS_F, SHOTS_VAR_F };
// Chances carry a negative index so that they cannot clash with the field numbers: -1 - 3 = -4,
// which real_field turns back into attack_chance[3]. Damages use the attack number as it stands,
// told apart by their kind.
const slayer_value values[] = {
    {"accuracy", "ACCURACY", value_kind::real, ACCURACY_F},
    {"reload_time", "RELOAD_TIME", value_kind::real, RELOAD_TIME_F},
    {"reload_time_var", "RELOAD_TIME_VAR", value_kind::real, RELOAD_TIME_VAR_F},
    {"num_gun_shots", "NUM_GUN_SHOTS", value_kind::whole, SHOTS_F},
    {"num_gun_shots_var", "NUM_GUN_SHOTS_VAR", value_kind::whole, SHOTS_VAR_F},
    {"flamer_chance", "FLAMER_CHANCE", value_kind::real, -1 - 0},
    {"gun_chance", "GUN_CHANCE", value_kind::real, -1 - 1},
    {"grenade_chance", "GRENADE_CHANCE", value_kind::real, -1 - 2},
    {"taser_chance", "TASER_CHANCE", value_kind::real, -1 - 3},
    {"melee_chance", "MELEE_CHANCE", value_kind::real, -1 - 4},
    {"flamer_damage", "FLAMER_DAMAGE", value_kind::damage, 0},
    {"gun_damage", "GUN_DAMAGE", value_kind::damage, 1},
    {"grenade_damage", "GRENADE_DAMAGE", value_kind::damage, 2},
    {"taser_damage", "TASER_DAMAGE", value_kind::damage, 3},
    {"melee_damage", "MELEE_DAMAGE", value_kind::damage, 4},
};

const packed_name& packed_value_name(size_t i) {
  // Packed once, in the order of values, so that index i means the same row in both.
  static const node_vector<packed_name> names = [] {
    node_vector<packed_name> n;
    for (const slayer_value& v : values) n.emplace_back(v.name);
    return n;
  }();
  return names[i];
}

// Valid only for rows of kind real. Whatever is neither a chance, accuracy nor reload_time falls
// through to reload_time_var.
float* real_field(slayer_combat_goal& g, const slayer_value& v) {
  if (v.index < 0) return &g.attack_chance[-1 - v.index];
  return v.index == ACCURACY_F ? &g.accuracy : v.index == RELOAD_TIME_F ? &g.reload_time : &g.reload_time_var;
}
int32_t* int_field(slayer_combat_goal& g, const slayer_value& v) {
  // The kind must be tested first, because damage index 3 and SHOTS_F are the same number.
  if (v.kind == value_kind::damage) return &g.attack_damage[v.index];
  return v.index == SHOTS_F ? &g.num_gun_shots : &g.num_gun_shots_var;
}

void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

const handheld_item* as_handheld(const entity* e) {
  return dynamic_cast<const handheld_item*>(e);
}

entity* hand_entity_of(entity* item) {
  auto* h = dynamic_cast<handheld_item*>(item);
  return h != nullptr ? h->get_hand_entity() : nullptr;
}

void set_damage(entity* item, int32_t damage) {
  // A negative damage means no override: the item keeps the damage it already has.
  if (item != nullptr && damage >= 0) weapon::set_item_damage(*item, damage);
}

// The AI's aimer of that name; an AI without it is bad data.
aimer* required_aimer(ai_goal& g, const char* label, const char* name) {
  // Never returns null, which lets activate use both aimers without a check.
  if (aimer* a = g.owner->find_aimer(packed_name(name))) return a;
  entity* e = g.get_entity();
  fatal_errorf("Goal '%s' of entity '%s' needs %s '%s' (entity file '%s')", label,
               e != nullptr ? e->id.get_name().c_str() : "", "aimer", name, e != nullptr ? e->file_name.c_str() : "");
}

}  // namespace

slayer_combat_goal::slayer_combat_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("SLAYER_COMBAT");
  target_relation.self = get_entity();
}

ai_goal* slayer_combat_goal::clone(ai_component* new_owner) {
  // Only tuning is carried over. The clone finds its own items and aimers when it is activated, as
  // those belong to one entity.
  auto* g = new slayer_combat_goal(new_owner);
  g->accuracy = accuracy;
  g->reload_time = reload_time;
  g->reload_time_var = reload_time_var;
  g->num_gun_shots = num_gun_shots;
  g->num_gun_shots_var = num_gun_shots_var;
  for (int i = 0; i < ATTACK_COUNT; ++i) {
    g->attack_chance[i] = attack_chance[i];
    g->attack_damage[i] = attack_damage[i];
  }
  return g;
}

void slayer_combat_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  for (const slayer_value& v : values) {
    if (key != v.key) continue;
    if (v.kind == value_kind::damage) {
      file.read_int(*int_field(*this, v));
    } else if (v.kind == value_kind::whole) {
      // Shot counts are read as floats and cut toward zero, so 4.9 becomes 4; damages are read as
      // integers directly.
      float f = 0.0f;
      file.read_float(f);
      *int_field(*this, v) = ftol_truncate(f);
    } else {
      file.read_float(*real_field(*this, v));
    }
    return;
  }
  ai_goal::handle_chunk(file, key);
}

bool slayer_combat_goal::set_num(const packed_name& name, float value) {
  for (size_t i = 0; i < std::size(values); ++i) {
    if (packed_value_name(i) != name) continue;
    // Whole numbers and damages both arrive as floats here and lose their fraction.
    if (values[i].kind == value_kind::real) {
      *real_field(*this, values[i]) = value;
    } else {
      *int_field(*this, values[i]) = ftol_truncate(value);
    }
    return true;
  }
  return ai_goal::set_num(name, value);
}

bool slayer_combat_goal::get_num(const packed_name& name, float& out) {
  for (size_t i = 0; i < std::size(values); ++i) {
    if (packed_value_name(i) != name) continue;
    out = values[i].kind == value_kind::real ? *real_field(*this, values[i])
                                             : static_cast<float>(*int_field(*this, values[i]));
    return true;
  }
  return ai_goal::get_num(name, out);
}

// For the paired weapons the left item stands for both, so ranges come from the left one alone.
// MELEE and NONE have no item and give null.
entity* slayer_combat_goal::attack_item(int32_t attack) const {
  switch (attack) {
    case FLAMERS: return left_flamer.get();
    case GUNS: return left_gun.get();
    case GRENADE: return grenade.get();
    case TASER: return taser.get();
    default: return nullptr;
  }
}

bool slayer_combat_goal::in_sight() { return target_relation.line_of_sight(false, entity_relation::sight_blockers); }

float slayer_combat_goal::max_range(int32_t attack) {
  if (attack == MELEE) return melee_range;
  if (const handheld_item* h = as_handheld(attack_item(attack))) return h->max_range;
  // Without an item to ask, the range is a guess that depends on sight: 10 units when the target
  // is seen, 5 when not.
  return in_sight() ? 10.0f : 5.0f;
}

float slayer_combat_goal::min_range(int32_t attack) const {
  const handheld_item* h = as_handheld(attack_item(attack));
  return h != nullptr ? h->min_range : 0.0f;
}

float slayer_combat_goal::preferred_range(int32_t attack) {
  if (const handheld_item* h = as_handheld(attack_item(attack))) {
    const float lo = h->min_range;
    const float span = h->max_range - lo;
    // For an item with ranges 2 to 12 the span is 10: near gives 3.5, far 10.5 and neither 7. Near
    // wins when both flags are set.
    if ((h->ai_flags & handheld_item::AI_NEAR) != 0) return lo + 0.15f * span;
    if ((h->ai_flags & handheld_item::AI_FAR) != 0) return lo + 0.85f * span;
    return lo + 0.5f * span;
  }
  if (attack == MELEE) return 0.75f;
  return in_sight() ? 6.0f : 3.0f;
}

int32_t slayer_combat_goal::choose_attack() const {
  float sum = 0.0f;
  for (float c : attack_chance) {
    if (c > 0.0f) sum += c;
  }
  if (!(sum > 0.0f)) return NONE;
  const float x = zv_rand_unit() * sum;
  float running = 0.0f;
  for (int32_t i = 0; i < ATTACK_COUNT; ++i) {
    if (!(attack_chance[i] > 0.0f)) continue;
    running += attack_chance[i];
    if (running >= x) return i;
  }
  return NONE;
}

// Tests equipment and distance first, then posture, and finally angle and sight. It changes no
// attack state, so a refused attack can simply be tried again.
bool slayer_combat_goal::can_attack(int32_t attack) {
  const float d = target_relation.dist();
  float limit = angle_45;
  switch (attack) {
    case FLAMERS:
      if (left_flamer.get() == nullptr || right_flamer.get() == nullptr) return false;
      // Flamers must be well inside their reach, while the other items may start a little outside
      // it. For ranges 1 to 8 flamers accept 0.9 to 6 units, the others 0.9 to 10.
      if (!(d <= 0.75f * max_range(attack) && d >= 0.9f * min_range(attack))) return false;
      limit = angle_75;
      break;
    case GUNS:
    case GRENADE:
    case TASER: {
      // Guns need both hands filled; grenade and taser need just their one item.
      const entity_handle& need = attack == GUNS ? left_gun : attack == GRENADE ? grenade : taser;
      if (need.get() == nullptr || (attack == GUNS && right_gun.get() == nullptr)) return false;
      if (!(d <= 1.25f * max_range(attack) && d >= 0.9f * min_range(attack))) return false;
      limit = attack == GUNS ? angle_75 : attack == GRENADE ? angle_60 : angle_45;
      break;
    }
    case MELEE:
      if (!(d <= 1.25f * melee_range)) return false;
      break;
    // NONE ends up here, so a failed choice is never carried out.
    default:
      return false;
  }
  // A crawler on a wall or on a zip may use only its guns. The exception is the grenade when the
  // body hangs nearly upside down, its up axis pointing below -0.8.
  if (attack != GUNS && owner->loco != nullptr && owner->loco->kind == locomotion::CRAWL) {
    const auto* crawl = dynamic_cast<const crawl_locomotion*>(owner->loco);
    const bool clinging = owner->loco->is_on_wall() || (crawl != nullptr && crawl->current_command_is_zip());
    bool upside_down = false;
    if (entity* e = get_entity(); e != nullptr && attack == GRENADE) upside_down = e->get_abs_po()->get_y_facing().y < -0.8f;
    if (clinging && !upside_down) return false;
  }
  // The angle is signed, hence the absolute value. Sight is tested last, so a target outside the
  // cone costs no sight query.
  return std::fabs(target_relation.angle_to_target()) < limit && in_sight();
}

void slayer_combat_goal::aim() {
  if (accuracy < 1.0f) {
    // The error is held for a while instead of being drawn in every think, which would make the
    // arms shake. Accuracy 0.8 scales each axis by 0.2 * 3 = 0.6 and keeps the offset for 0.8 *
    // 0.5 + 0.1 = 0.5 s.
    if (aim_error_timer <= 0.0f) {
      const float e = (1.0f - accuracy) * 3.0f;
      const float x = e * zv_rand_signed();
      const float y = e * zv_rand_signed();
      const float z = e * zv_rand_signed();
      aim_error = vector3d(x, y, z);
      aim_error_timer = std::fabs(accuracy) * 0.5f + 0.1f;
    }
  } else {
    aim_error = vector3d(0.0f, 0.0f, 0.0f);
  }
  // During a flamer burst the aim points stay where they were, so the flames do not track the
  // target. The error above is still renewed.
  if (flaming) return;
  entity* e = get_entity();
  entity* target = target_relation.other.get();
  if (e == nullptr || target == nullptr) return;
  if (in_sight()) {
    const vector3d at = target->get_abs_position() + aim_error;
    if (right_aimer != nullptr) right_aimer->set_aim_point(at);
    if (left_aimer != nullptr) left_aimer->set_aim_point(at);
  } else {
    const po& p = *e->get_abs_po();
    // With the target out of sight both arms point far ahead, each shifted 0.1 to its own side.
    const vector3d ahead = e->get_abs_position() + p.get_z_facing() * 500.0f;
    if (right_aimer != nullptr) right_aimer->set_aim_point(ahead + p.get_x_facing() * 0.1f);
    if (left_aimer != nullptr) left_aimer->set_aim_point(ahead - p.get_x_facing() * 0.1f);
  }
}

void slayer_combat_goal::attack(float dt) {
  // Leaving before the resets below keeps last_attack and flaming valid for as long as the
  // attack's actions run; the first think after they end clears them.
  if (!running_no_action()) return;
  last_attack = NONE;
  flaming = false;
  if (reload_timer > 0.0f) return;
  // A choice is kept until it succeeds or its waiting time is used up, so the fighter has time to
  // move into range for it instead of picking anew in every think.
  if (current_attack == NONE || choice_timer <= 0.0f) {
    current_attack = choose_attack();
    choice_timer = choice_wait;
  }
  if (!can_attack(current_attack)) {
    // The choice ages only in thinks where it could not be carried out.
    count_down(choice_timer, dt);
    return;
  }
  // Set at the start of the attack, but update_timers holds it while this goal has an action
  // running, so the pause is in effect counted from the attack's end.
  reload_timer = reload_time + reload_time_var * zv_rand_signed();
  // Not null here: think calls attack only with a target in target_relation.
  entity* target = target_relation.other.get();
  switch (current_attack) {
    case FLAMERS:
      for (const entity_handle* h : {&left_flamer, &right_flamer}) {
        set_damage(h->get(), attack_damage[FLAMERS]);
        gun_fire_action* a = gun_fire_action::cache::acquire(this);
        a->init_timed(h->get(), 0.85f, nullptr);
        start_action(a);
      }
      owner->stop_moving(true);
      // Stops aim from moving the arms and move from turning the body until the burst is over.
      flaming = true;
      break;
    case GUNS: {
      // One draw serves both guns, so they fire the same number of rounds. With 5 shots, a
      // variation of 2 and a draw of -0.4, 5 - 0.8 = 4.2 is cut to 4.
      const int32_t n = ftol_truncate(static_cast<float>(num_gun_shots) +
                                      static_cast<float>(num_gun_shots_var) * zv_rand_signed());
      for (const entity_handle* h : {&left_gun, &right_gun}) {
        set_damage(h->get(), attack_damage[GUNS]);
        gun_fire_action* a = gun_fire_action::cache::acquire(this);
        a->init_rounds(h->get(), n, nullptr);
        start_action(a);
      }
      break;
    }
    case GRENADE: {
      set_damage(grenade.get(), attack_damage[GRENADE]);
      item_throw_action* a = item_throw_action::cache::acquire(this);
      // The same error that bends the gun aim is added to the throw, so accuracy governs grenades
      // too.
      a->init_at_point(grenade.get(), target->get_abs_position() + aim_error);
      start_action(a);
      break;
    }
    case TASER: {
      set_damage(taser.get(), attack_damage[TASER]);
      gun_fire_action* a = gun_fire_action::cache::acquire(this);
      a->init_rounds(taser.get(), 1, nullptr);
      start_action(a);
      break;
    }
    case MELEE: {
      // The strike's init takes no target, so the target is handed over through the AI before the
      // action starts.
      owner->melee_partner = entity_handle(target);
      melee_strike_action* a = melee_strike_action::cache::acquire(this);
      a->init(pooled_string("PUNCH"), pooled_string("PUNCH"), 7, 3, 0.0f, 1.0f);
      a->damage_mod = 1.0f;
      start_action(a);
      owner->stop_moving(true);
      break;
    }
    default:
      break;
  }
  // Move goes on using the range of the attack in progress through last_attack, while the empty
  // current_attack forces a fresh choice next time.
  last_attack = current_attack;
  current_attack = NONE;
}

void slayer_combat_goal::move() {
  ai_component& ai = *owner;
  entity* e = get_entity();
  entity* target = target_relation.other.get();
  if (e == nullptr || target == nullptr) return;
  const vector3d at = target->get_abs_position();
  const bool reached = (ai.flags & REACHED) != 0;
  // Turns only when standing at its goal point or jockeying, and ignores errors up to 5 degrees.
  // While an action runs the turning value drops from 1.0 to 0.1.
  if (!flaming && (reached || ai.is_jockeying()) && std::fabs(target_relation.angle_to_target()) > angle_5) {
    ai.face_point(at, running_no_action() ? 1.0f : 0.1f);
  }
  const float d = target_relation.dist();
  const po& p = *e->get_abs_po();
  const vector3d self = e->get_abs_position();
  if (current_attack == NONE && last_attack == NONE) {
    // New idle moves are started only after the last one has ended; otherwise every think would
    // draw another destination.
    if (reached && !ai.is_jockeying()) {
      if (d > 10.0f) {
        ai.goto_point(at, 4.0f, true, true, false);
      } else if (d < 3.0f) {
        // Too close: backs off with some sideways drift. A unit draw of 0.5 gives 3 * 1.5 = 4.5
        // units back.
        const float t = 3.0f * (zv_rand_unit() + 1.0f);
        const float s = 2.0f * zv_rand_signed();
        ai.jockey_to_point(self - p.get_z_facing() * t + p.get_x_facing() * s);
      } else {
        // Between 3 and 10 units it shifts sideways and somewhat forward, so it does not stand
        // still while it has no attack.
        const float side = 3.0f * zv_rand_signed();
        const float ahead = 2.0f * zv_rand_unit();
        ai.jockey_to_point(self + p.get_x_facing() * side + p.get_z_facing() * ahead);
      }
    }
  } else {
    const int32_t a = last_attack != NONE ? last_attack : current_attack;
    // Both moves wait until no action runs. For an item with ranges 0 to 20 and no range flag, it
    // closes in from 18 units on, aiming for 10, and backs away below 10; in between it holds its
    // distance.
    if (d >= 0.9f * max_range(a) && running_no_action()) {
      ai.goto_point(at, preferred_range(a), true, true, false);
    } else if (d < preferred_range(a) && running_no_action()) {
      ai.jockey_to_point(self + p.get_x_facing() * (2.0f * zv_rand_signed()) - p.get_z_facing() * 3.0f);
    }
  }
  // The movement clip can be replaced at any time, so its speed is set again in every think while
  // one is playing.
  if (!e->anim_finished(move_anim_slot)) {
    if (entity_anim* m = e->get_anim(move_anim_slot)) m->set_timescale(1.5f);
  }
}

float slayer_combat_goal::think(float dt) {
  // Renewed on each pass, so sight, distance and angle are measured from the current entity to the
  // current target.
  target_relation.self = get_entity();
  target_relation.set_other(owner->get_target());
  if (target_relation.other != nullptr) {
    aim();
    attack(dt);
    move();
  } else {
    // No target: movement stops, but the base think below still runs.
    owner->stop_moving(true);
  }
  return ai_goal::think(dt);
}

void slayer_combat_goal::update_timers(float dt) {
  // Reloading goes on while another goal is in charge, and pauses only while this goal is active
  // with an action running.
  if (!active || running_no_action()) count_down(reload_timer, dt);
  count_down(aim_error_timer, dt);
}

float slayer_combat_goal::compute_priority(float dt) {
  // Calls this class's version by its qualified name, so an override further down is not used
  // here.
  slayer_combat_goal::update_timers(dt);
  priority = owner->get_target() != nullptr ? 1.0f : 0.0f;
  return priority;
}

void slayer_combat_goal::find_equipment() {
  entity* e = get_entity();
  if (e == nullptr) return;
  struct wanted {
    entity_handle* slot;
    const char* id;
  };
  const wanted items[] = {{&left_gun, "l_gun"},         {&right_gun, "r_gun"}, {&left_flamer, "l_flamer"},
                          {&right_flamer, "r_flamer"}, {&taser, "taser"},     {&grenade, "grenade"}};
  for (const wanted& w : items) {
    // Only empty slots are searched again, so items still held are kept and lost ones can be
    // replaced on the next activation. A weapon that is not found is no error; can_attack then
    // refuses its attack.
    if (w.slot->get() == nullptr) *w.slot = entity_handle(e->find_handheld_by_id(pooled_string(w.id)));
  }
  // The aimers, unlike the weapons, are required: a missing one ends in a fatal report.
  if (right_aimer == nullptr) right_aimer = required_aimer(*this, "slayer_combat", "R_ARM");
  if (left_aimer == nullptr) left_aimer = required_aimer(*this, "slayer_combat", "L_ARM");
}

void slayer_combat_goal::activate() {
  ai_goal::activate();
  find_equipment();
  goal_bits::play(*this, "LEFT_GUN_AIM", 5, aim_play_flags);
  // Without a gun in the left hand the aimer is still enabled, but works with its own nodes.
  if (entity* hand = hand_entity_of(left_gun.get())) left_aimer->set_current_nodes(hand, nullptr);
  left_aimer->set_enabled(true);
  goal_bits::play(*this, "RIGHT_GUN_AIM", 4, aim_play_flags);
  if (entity* hand = hand_entity_of(right_gun.get())) right_aimer->set_current_nodes(hand, nullptr);
  right_aimer->set_enabled(true);
  // Entities without a combat idle fall back to the plain one.
  if (!goal_bits::play(*this, "COMBAT_IDLE", 0, 0xA05)) goal_bits::play(*this, "IDLE", 0, 0xA05);
  current_attack = last_attack = NONE;
}

void slayer_combat_goal::deactivate() {
  if (entity* e = get_entity()) {
    // These are the slots activate filled: the idle pose in 0 and the arm aim clips in 4 and 5.
    for (int slot : {0, 4, 5}) e->kill_anim(slot);
  }
  for (aimer* a : {left_aimer, right_aimer}) {
    // The aimers are null if the goal was never activated.
    if (a == nullptr) continue;
    a->set_enabled(false);
    a->reset_current_nodes();
  }
  ai_goal::deactivate();
  // Forgets the pending choice; the reload time is kept, so leaving and returning does not skip
  // the wait.
  current_attack = last_attack = NONE;
}

}  // namespace zv
