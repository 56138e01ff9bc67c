/*
 * Runs the boss's fight as one AI goal that swaps between two modes: melee, where it closes in and
 * picks among several attacks, and TARVO, where it leaps between path nodes and fires.
 * compute_priority has to run before think, because it advances the timers and ends a mode whose
 * time is up. think then handles accumulated damage, aim, attack and movement, in that order. Most
 * attacks are actions given to start_action, and while one runs no new attack is chosen. Hits come
 * in from outside the frame through the damage callback, which is attached by activate and
 * detached by deactivate.
 */
#include <cmath>

#include "ai/actions/fight_actions.h"
#include "ai/actions/melee_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/locomotion/crawl_locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/voice/voice.h"
#include "bosses/venkar/venkar_goals.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "core/signal/signal.h"
#include "entity/base/entity.h"
#include "entity/base/entity_names.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hero/goal/level_hook.h"
#include "hero/hero_services.h"
#include "items/thrown/grenade.h"
#include "items/thrown/thrown_item.h"
#include "items/item/handheld_item.h"
#include "items/weapon_queries.h"
#include "world/collision/capsule_colgeom.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/message_board.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr float deg45 = 0.785398f;
constexpr float deg90 = 1.5707964f;
constexpr float deg30 = 0.5235988f;
constexpr float deg60 = 1.0471976f;
constexpr float deg10 = 0.17453293f;
constexpr uint32_t goal_owned_bits = 0x200 | 0x2000000;

void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }
// The base plus or minus up to var: drawn(15, 2) lies between 13 and 17.
float drawn(float base, float var) { return base + var * zv_rand_signed(); }
bool busy(const ai_goal& g) { return !g.actions.empty(); }

sound_ifc* sound_of(entity& e) { return e.sound != nullptr ? dynamic_cast<sound_ifc*>(e.sound.base()) : nullptr; }

damage_interface* damage_of(entity* e) {
  return e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
}

handheld_item* handheld(const entity_handle& h) { return dynamic_cast<handheld_item*>(h.get()); }

// Nothing is returned after fatal_errorf, so this relies on that call not coming back.
aimer* required_aimer(ai_goal& g, const char* label, const char* name) {
  if (aimer* a = g.owner->find_aimer(packed_name(name))) return a;
  entity* e = g.get_entity();
  fatal_errorf("Goal '%s' of entity '%s' needs %s '%s' (entity file '%s')", label,
               e != nullptr ? e->id.get_name().c_str() : "", "aimer", name, e != nullptr ? e->file_name.c_str() : "");
}

// Does nothing when the target has no AI to receive it. It is sent when a counter starts and again
// on every timer update while the counter is on.
void send_counter_warning(ai_component& ai, entity& boss) {
  ai_component* to = ai_component::ai_of_entity(ai.get_target());
  if (to == nullptr) return;
  radio_message m(&ai, 10, 1000.0f);
  m.position_a = boss.get_abs_position();
  ai.send_radio_message(to, m);
}

// The laser's preferred distance from the item's band and range class.
float laser_band_point(const handheld_item& h) {
  const float span = h.max_range - h.min_range;
  float at = 0.5f;
  if ((h.ai_flags & handheld_item::AI_NEAR) != 0) {
    at = 0.15f;
  } else if ((h.ai_flags & handheld_item::AI_FAR) != 0) {
    at = 0.85f;
  }
  return h.min_range + span * at;
}

}  // namespace

bool crawls(const ai_component* ai) {
  return ai != nullptr && ai->loco != nullptr && ai->loco->kind == locomotion::CRAWL;
}

// The cast is valid only because crawls has checked the locomotion's kind first, and the check has
// to stay on its left.
bool crawl_command_is_zip(const ai_component* ai) {
  return crawls(ai) && static_cast<const crawl_locomotion*>(ai->loco)->current_command_is_zip();
}

bool crawl_command_is_goto(const ai_component* ai) {
  return crawls(ai) && static_cast<const crawl_locomotion*>(ai->loco)->current_command_is_goto();
}

vector3d evade_point(ai_component& ai, const vector3d& p) {
  entity* e = ai.owner;
  const vector3d me = e != nullptr ? e->get_abs_position() : p;
  // Only a node farther from p than the body is takes it away: the node it stands on would count
  // as reached at once, and a perched boss would leap in place every frame.
  vector3d out;
  if (ai.pick_path_node(0x40, p, out, (me - p).length() + 1.0f, -1.0f)) return out;
  // Without a suitable node it flees 8 units level, straight away from p. From (3, 0, 4) with p at
  // the origin the direction is (0.6, 0, 0.8) and the point (7.8, 0, 10.4). Directly above or
  // below p there is no level direction, so the world's -z is taken.
  vector3d away = me - p;
  away.y = 0.0f;
  const float len = away.length();
  away = len > 1e-6f ? away * (1.0f / len) : vector3d(0.0f, 0.0f, -1.0f);
  return me + away * 8.0f;
}

// --- Life cycle --------------------------------------------------------------------------------------

venkar_combat_goal::venkar_combat_goal(ai_component* owning_ai)
    : idle_goal(owning_ai), taunt_timer(drawn(15.0f, 2.0f)), charge_time(drawn(2.0f, 0.5f)) {
  type_name = packed_name("VENKAR_COMBAT");
  relation.self = get_entity();
  const color32 first(0x51, 0x74, 0xC7, 255), second(0x41, 0x8A, 0x3E, 255);
  // Even markers get the first colour and odd ones the second, matching the pairs that
  // update_trails reads as limb * 2 and limb * 2 + 1.
  for (int i = 0; i < marker_count; ++i) trail_colors[i] = (i % 2 == 0) ? first : second;
  make_limb_markers();
}

venkar_combat_goal::~venkar_combat_goal() {
  audStopSound(charge_sound);
  release_limb_markers();
}

void venkar_combat_goal::make_limb_markers() {
  entity_maker* maker = entity_maker::instance;
  entity* boss = get_entity();
  if (maker == nullptr || boss == nullptr) return;
  // Two bones per limb, outer one first, in the order right arm, left arm, right leg, left leg.
  // The table limb_bits in update_trails relies on this order.
  static constexpr const char* bones[marker_count] = {"BIP01 R HAND", "BIP01 R FOREARM", "BIP01 L HAND",
                                                       "BIP01 L FOREARM", "BIP01 R FOOT",  "BIP01 R CALF",
                                                       "BIP01 L FOOT", "BIP01 L CALF"};
  auto* body = dynamic_cast<conglomerate*>(boss);
  for (int i = 0; i < marker_count; ++i) {
    entity* m = maker->create_entity(pooled_string("items\\entities\\marker"), 1u);
    entity* bone = body != nullptr ? body->get_member(pooled_string(bones[i])) : nullptr;
    if (m->link != nullptr) {
      // A bone that is not found, or a boss that is no conglomerate, puts the marker on the boss
      // itself, so the slot is still filled.
      m->link->set_parent(bone != nullptr ? bone : boss);
      m->set_rel_po(po());
    }
    limb_markers[i] = entity_handle(m);
  }
}

void venkar_combat_goal::release_limb_markers() {
  entity_maker* maker = entity_maker::instance;
  // The handle is emptied before the marker goes, and a marker that no longer exists is skipped.
  // Trail, link and entity are then taken down in that order.
  for (entity_handle& h : limb_markers) {
    entity* m = h.get();
    h = entity_handle();
    if (m == nullptr) continue;
    m->delete_motion_trail();
    if (m->link != nullptr) m->link->unlink();
    if (maker != nullptr) maker->destroy_entity(m);
  }
}

ai_goal* venkar_combat_goal::clone(ai_component* new_owner) {
  auto* g = new venkar_combat_goal(new_owner);
  g->aim_error = aim_error;
  g->attack_cooldown_base = attack_cooldown_base;
  // The constructor has already drawn a charge time of its own for the copy; this overwrites it so
  // that both goals charge equally long.
  g->charge_time = charge_time;
  g->copy_settings(*this);
  return g;
}

// Equipment is looked up once, at the first activation, and a boss without the aimer stops there
// with a fatal error. The mode is not reset, so a fight that resumes goes on in the mode it was
// left in.
void venkar_combat_goal::activate() {
  idle_goal::activate();
  entity* e = get_entity();
  if (!equipment_checked) {
    equipment_checked = true;
    if (e != nullptr) laser_item = entity_handle(e->find_handheld_by_id(pooled_string("vnk_laser")));
    laser_aimer = required_aimer(*this, "venkar_combat", "VNK_HORIZONTAL");
  }
  owner->set_engaged(false);
  damage_callback.attach(e, &on_damaged, this);
  damage_reactions_on = true;
  chosen_attack = NONE;
  last_attack = NONE;
}

void venkar_combat_goal::deactivate() {
  entity* e = get_entity();
  if (e != nullptr) {
    e->kill_anim(0);
    e->kill_anim(4);
  }
  delete_trails();
  if (laser_aimer != nullptr && e != nullptr) {
    e->flag_word2 &= ~F2_INVULNERABLE;
    laser_aiming = false;
    laser_fired = false;
  }
  owner->clear_engaged();
  damage_callback.detach();
  damage_reactions_on = false;
  audStopSound(charge_sound);
  charge_sound = 0;
  // Called whether or not a charge is running, so that an effect started by start_charge does not
  // outlast the goal.
  if (e != nullptr) call_level_hook("venkar_kill_laser_blast_advanced_charge(entity)", {e});
  chosen_attack = NONE;
  last_attack = NONE;
  counter_action = nullptr;
  idle_goal::deactivate();
}

// Returns the total from before this hit, not the new one.
int32_t venkar_combat_goal::add_damage(int32_t amount) {
  const int32_t old = damage_taken;
  damage_taken += amount;
  return old;
}

// --- Terms -------------------------------------------------------------------------------------------

bool venkar_combat_goal::upright() const {
  entity* e = get_entity();
  return e != nullptr && e->get_abs_po()->get_y_facing().y > 0.8f;
}

bool venkar_combat_goal::on_ceiling() const {
  entity* e = get_entity();
  return e != nullptr && e->get_abs_po()->get_y_facing().y < -0.8f;
}

bool venkar_combat_goal::on_floor() const {
  entity* e = get_entity();
  const physical_interface* p = e != nullptr ? get_physical_interface(*e) : nullptr;
  return p != nullptr && p->on_floor;
}

bool venkar_combat_goal::on_wall() const { return crawls(owner) && owner->loco->is_on_wall(); }

bool venkar_combat_goal::reached() const { return (owner->flags & ai_interface::DESTINATION_REACHED) != 0; }

// counter_action can still point to an action that has ended, so has_action is asked before anyone
// reads through it.
bool venkar_combat_goal::counter_running() const {
  return counter_action != nullptr && has_action(counter_action);
}

// --- Upkeep ------------------------------------------------------------------------------------------

void venkar_combat_goal::update_timers(float dt) {
  for (float* t : {&attack_cooldown, &tail_cooldown, &aim_jitter_timer, &laser_charge, &jump_delay, &sidestep_timer,
                   &tarvo_mode_time, &taunt_timer}) {
    count_down(*t, dt);
  }
  entity* e = get_entity();
  if (e == nullptr) return;
  entity* target = owner->get_target();
  relation.set_other(target);
  // The melee clock runs only once it is armed and while the target is within 10 and not too far
  // off in height. Time spent chasing a distant target is therefore not counted.
  if (mode == MELEE && melee_time_armed && target != nullptr && relation.height_diff() < 5.0f &&
      relation.dist() < 10.0f) {
    count_down(melee_mode_time, dt);
  }
  if (counter_action != nullptr && busy(*this)) send_counter_warning(*owner, *e);
  if (mode == MELEE && !busy(*this) && target != nullptr && target->is_hero()) {
    const ai_component* hero_ai = ai_component::ai_of_entity(target);
    static const packed_name hero_goal("ZELVANX");
    // The service may be unset, hence the null test before the call. A hero who has this goal and
    // is committed to its action is answered with a dodge that may turn into an attack.
    auto committed = get_hero_services().goal_action_committed;
    if (hero_ai != nullptr && hero_ai->find_goal(hero_goal) != nullptr && committed != nullptr && committed(target)) {
      owner->flags2 |= 0x200 | 0x40 | 0x10;
      dodge(true);
    }
  }
  // Time limits wait for the running action to finish. In melee the armed flag is needed as well,
  // because melee_mode_time is 0 until the boss first gets close.
  if (!busy(*this)) {
    if (mode == MELEE && melee_mode_time <= 0.0f && melee_time_armed) {
      end_melee_mode();
    } else if (mode == TARVO && tarvo_mode_time <= 0.0f) {
      end_tarvo_mode();
    }
  }
}

// Has a side effect: each call moves all the timers on by dt, so a second call in one frame would
// make cooldowns and modes run twice as fast.
float venkar_combat_goal::compute_priority(float dt) {
  update_timers(dt);
  entity* e = get_entity();
  priority = e != nullptr && e->is_alive() && owner->get_target() != nullptr ? 1.0f : 0.0f;
  return priority;
}

// --- Think -------------------------------------------------------------------------------------------

float venkar_combat_goal::think(float dt) {
  entity* target = owner->get_target();
  relation.set_other(target);
  if (target == nullptr) {
    owner->stop_moving(true);
    return idle_goal::think(dt);
  }
  if (!busy(*this)) {
    if (mode == MELEE) projectile_dodge();
    const bool up = upright();
    // Marks a boss that is not upright. This is left alone while an action runs, because the
    // attack actions set and clear the same bit themselves.
    if (up && (owner->flags & 0x40000) != 0) {
      owner->flags &= ~0x40000u;
    } else if (!up && (owner->flags & 0x40000) == 0) {
      owner->flags |= 0x40000;
    }
  }
  // Unlike the time limits, this switch does not wait for a running action. The count goes back to
  // zero, so each switch needs a fresh amount of damage.
  if (damage_threshold_reached()) {
    damage_taken = 0;
    if (mode == TARVO) {
      end_tarvo_mode();
    } else {
      end_melee_mode();
    }
  }
  // Melee time starts the first time the target comes within 5, not when the mode begins.
  if (mode == MELEE && !melee_time_armed && relation.dist() < 5.0f) {
    melee_mode_time = drawn(melee_time_base, melee_time_var);
    melee_time_armed = true;
  }
  if (taunt_timer <= 0.0f && target->is_hero()) {
    const damage_interface* d = damage_of(target);
    voice* v = owner->speech;
    if (d != nullptr && (d->flags & damage_interface::HIT_LAST_FRAME) != 0 && v != nullptr && !v->is_speaking()) {
      taunt();
    }
  }
  // The counter is over: the bits that counter_attack cleared are given back, and its trails go.
  if (!busy(*this) && counter_action != nullptr) {
    owner->flags |= goal_owned_bits;
    counter_action = nullptr;
    delete_trails();
  } else {
    update_trails();
  }
  // The order matters. A shot in update_attack uses the offset drawn by update_aim, and
  // melee_movement reads the attack that update_attack has just chosen or started.
  update_aim();
  update_attack(dt);
  update_movement(dt);
  return idle_goal::think(dt);
}

// In TARVO mode it speaks every time, event 11 in about four cases of five. In melee mode it
// speaks in only one case of five, yet the timer is drawn again either way.
void venkar_combat_goal::taunt() {
  int32_t event = -1;
  const float r = zv_rand_unit();
  if (mode == TARVO) {
    event = r > 0.2f ? 11 : 12;
  } else if (r < 0.2f) {
    event = 12;
  }
  if (event >= 0 && owner->speech != nullptr) owner->speech->say_event(event, 1.0f, 1.0f, -1.0f);
  taunt_timer = drawn(taunt_interval, 2.0f);
}

void venkar_combat_goal::projectile_dodge() {
  entity* e = get_entity();
  if (e == nullptr) return;
  const vector3d me = e->get_abs_position();
  for (const entity_handle& h : flying_grenades()) {
    auto* g = dynamic_cast<grenade*>(h.get());
    if (g == nullptr) continue;
    const thrown_item* from = g->get_item();
    // A coarse filter: the item's radius plus 10, so 15 when the grenade has no item. The roll
    // itself needs less than 3.
    const float reach = (from != nullptr ? from->radius : 5.0f) + 10.0f;
    const vector3d to_boss = me - g->get_abs_position();
    if (to_boss.length2() > reach * reach) continue;
    // Drawn anew for each grenade on each frame, so the chance builds up while one stays near: 0.6
    // after one frame, 0.84 after two.
    if (!(zv_rand_unit() < 0.6f)) continue;
    const physical_interface* p = get_physical_interface(*g);
    // to_boss points from the grenade to the boss, so a positive product means it is closing in. A
    // grenade without a physical body counts as coming.
    const bool coming = p == nullptr || vector3d_dot(p->velocity, to_boss) > 0.0f;
    if (coming && to_boss.length2() < 9.0f) {
      dodge(false);
      return;
    }
  }
}

// --- Modes -------------------------------------------------------------------------------------------

void venkar_combat_goal::follow_path(const char* name, bool& warned) {
  world_dynamics_system* w = world_dynamics_system::instance;
  path_graph* graph = w != nullptr ? w->find_path_graph(pooled_string(name)) : nullptr;
  // The flag belongs to one path name, so each of the two paths is reported once and not at every
  // mode change. The AI still gets the null path.
  if (graph == nullptr && !warned) {
    warned = true;
    entity* e = get_entity();
    warningf("Venkar %s: scene '%s' has no path '%s'", e != nullptr ? e->id.get_name().c_str() : "",
             w != nullptr ? w->scene_file_name.c_str() : "", name);
  }
  owner->set_path(graph);
}

void venkar_combat_goal::end_tarvo_mode() {
  if (mode != TARVO) return;
  post_message("Ending Tarvo mode...", 2.0f);
  // Has to come before pick_path_node below, so that the node is taken from the melee path and not
  // from the one being left.
  follow_path("MELEE_CRAWL_PATH", warned_melee_path);
  mode = MELEE;
  melee_time_armed = false;
  melee_mode_time = 0.0f;
  damage_taken = 0;
  entity* target = owner->get_target();
  vector3d node;
  if (target != nullptr && owner->pick_path_node(0x48, target->get_abs_position(), node, -1.0f, -1.0f)) {
    owner->goto_point(node, 2.0f, true, true, false);
  }
}

void venkar_combat_goal::end_melee_mode() {
  if (mode != MELEE) return;
  post_message("Ending Melee mode...", 2.0f);
  // Zipping is switched on before the new path is followed, since the leaps of TARVO mode run on
  // the crawl locomotion.
  if (crawls(owner)) static_cast<crawl_locomotion*>(owner->loco)->allow_zip = true;
  follow_path("TARVO_CRAWL_PATH", warned_tarvo_path);
  tarvo_mode_time = drawn(tarvo_time_base, tarvo_time_var);
  mode = TARVO;
  damage_taken = 0;
}

// --- Damage ------------------------------------------------------------------------------------------

void venkar_combat_goal::on_damaged(signaller* owner_signaller, void* goal) {
  auto* g = static_cast<venkar_combat_goal*>(goal);
  auto* e = static_cast<entity*>(owner_signaller);
  const damage_interface* d = damage_of(e);
  if (d == nullptr) return;
  // A copy, because react_to sets the interface's last_hit.damage to 0 on a dodge and still needs
  // the original hit.
  const damage_info hit = d->last_hit;
  if (!g->damage_reactions_on || !e->is_alive()) return;
  g->react_to(hit);
}

void venkar_combat_goal::react_to(const damage_info& hit) {
  entity* e = get_entity();
  damage_interface* d = damage_of(e);
  // Counted before any reaction, so a dodged hit still brings the next mode change closer.
  add_damage(hit.damage);
  entity* attacker = hit.source.get();
  // A hit counts as ranged when something carried it or when its source is a MANIP entity. In
  // TARVO mode one such hit is enough to end the mode.
  const bool ranged = hit.carrier.get() != nullptr || (attacker != nullptr && attacker->flavor == entity_flavor::MANIP);
  if (ranged) {
    if (mode == TARVO) {
      end_tarvo_mode();
    } else if (zv_rand_unit() < 0.6f && upright()) {
      d->last_hit.damage = 0;
      dodge(false);
    }
    return;
  }
  if (mode == MELEE && attacker != nullptr && upright() && on_floor()) {
    // A flying punch or kick is answered at once with the large tail blast. Running actions are
    // released first so that the blast does not have to share with them. Other blows draw a
    // counter in three cases of ten, unless one is already running.
    if ((hit.hit_flags & 0x200000) != 0) {
      const bool punch = (hit.hit_flags & 0x20) != 0, kick = (hit.hit_flags & 0x80) != 0;
      if (!punch && !kick) return;
      post_message(punch ? "flying JUMP PUNCH" : "flying JUMP KICK", 2.0f);
      d->last_hit.damage = 0;
      release_all_actions();
      start_tail_blast(10.0f, 30.0f);
    } else if (!counter_running() && zv_rand_unit() < 0.3f) {
      post_message("Breaking your combo", 6.0f);
      counter_attack();
    }
    return;
  }
  // From here on it is melee mode with no known attacker, or with the boss not upright or off the
  // floor.
  if (mode == TARVO) return;
  if (zv_rand_unit() <= 0.6f && (hit.kind == 6 || hit.kind == 7 || damage_threshold_reached())) {
    d->last_hit.damage = 0;
    dodge(true);
  }
}

void venkar_combat_goal::start_tail_blast(float radius, float damage) {
  entity* e = get_entity();
  if (e == nullptr) return;
  venkar_tail_blast_action* a = venkar_tail_blast_action::cache::acquire(this);
  a->init(e->get_abs_position(), radius, damage, 9.0f, 2.25f, 0.75f);
  start_action(a);
}

// Does nothing while an action runs or when the boss is not upright. Otherwise it faces the target
// and either attacks, if the caller allows that, or rolls to a free side.
void venkar_combat_goal::dodge(bool allow_attack) {
  entity* e = get_entity();
  if (e == nullptr || busy(*this) || !upright()) return;
  owner->stop_moving(true);
  if (entity* target = owner->get_target()) owner->face_point(target->get_abs_position(), 3.0f);
  damage_reactions_on = false;
  // With allow_attack, three dodges in ten become an attack, and every one does once the damage
  // threshold is reached. Half are ground punches and half tail blasts, so below the threshold
  // each has about 15 percent.
  if (allow_attack && (zv_rand_unit() < 0.3f || damage_threshold_reached()) && on_floor()) {
    if (zv_rand_unit() <= 0.5f) {
      venkar_ground_punch_action* a = venkar_ground_punch_action::cache::acquire(this);
      a->init(7.0f, 30.0f);
      start_action(a);
    } else {
      start_tail_blast(5.0f, 8.0f);
    }
    return;
  }
  const vector3d at = e->get_abs_position();
  const vector3d side = e->get_abs_po()->get_x_facing();
  level_world* world = level_world::instance;
  // A side is clear when a segment 3 units along the body's own x axis hits nothing. The right is
  // tried first, the left only if the right is blocked, and with both blocked there is no roll.
  auto clear = [&](const vector3d& to) {
    if (world == nullptr) return true;
    vector3d p, n;
    return !world->world_segment_query(at, to, e->get_primary_region(), 0x2003, p, n, nullptr, nullptr);
  };
  const char* roll = nullptr;
  if (clear(at + side * 3.0f)) {
    roll = "ROLL_R";
  } else if (clear(at - side * 3.0f)) {
    roll = "ROLL_L";
  }
  if (roll == nullptr) return;
  anim_action* a = anim_action::cache::acquire(this);
  a->init(pooled_string(roll), 9, pooled_string(), false, false, false, true, false, 1.0f);
  a->hold = true;
  start_action(a);
}

void venkar_combat_goal::counter_attack() {
  entity* e = get_entity();
  if (e == nullptr) return;
  owner->stop_moving(true);
  // think gives these bits back once no action is running and counter_action is still set, so the
  // pointer also serves as the reminder to do it.
  owner->flags &= ~goal_owned_bits;
  send_counter_warning(*owner, *e);
  entity* target = owner->get_target();
  melee_attack_action* a = melee_attack_action::cache::acquire(this);
  // Half the counters against a target within 2 pull it to 1.2 in front of the boss before the
  // move is chosen. The others use a second move and leave the target where it is.
  if (target != nullptr && zv_rand_unit() < 0.5f && relation.dist() <= 2.0f) {
    place_at_world_point(*target, e->get_abs_position() + e->get_abs_po()->get_z_facing() * 1.2f);
    a->choose_move(0, 0, false, true);
    start_action(a);
    a->queue_combo(0, false);
  } else {
    a->choose_move(1, 0, false, true);
    start_action(a);
    a->queue_combo(1, false);
  }
  counter_action = a;
}

// --- Limb trails -------------------------------------------------------------------------------------

void venkar_combat_goal::delete_trails() {
  // Steps by two because a trail hangs on the first marker of each pair.
  for (int i = 0; i < marker_count; i += 2) {
    entity* m = limb_markers[i].get();
    if (m != nullptr && m->has_motion_trail()) m->delete_motion_trail();
  }
}

void venkar_combat_goal::update_trails() {
  if (!counter_running()) {
    delete_trails();
    return;
  }
  // One bit per limb, in the order of the marker pairs. Move flags of 0x80 select limb 2, so the
  // trail runs between markers 4 and 5, the right foot and calf.
  static constexpr uint32_t limb_bits[4] = {0x20, 0x40, 0x80, 0x100};
  const uint32_t move_flags = counter_action->move.flags;
  level_world* world = level_world::instance;
  for (int limb = 0; limb < 4; ++limb) {
    entity* first = limb_markers[limb * 2].get();
    entity* second = limb_markers[limb * 2 + 1].get();
    if (first == nullptr) continue;
    if ((move_flags & limb_bits[limb]) == 0) {
      if (first->has_motion_trail()) first->delete_motion_trail();
      continue;
    }
    // A trail that is already on is left to run; starting it again each frame would cut it short.
    if (first->has_motion_trail() || second == nullptr) continue;
    if (world != nullptr) first->compute_sector(world->get_terrain(), false);
    first->motion_trail_on_two_colors(first, second, trail_colors[limb * 2], trail_colors[limb * 2 + 1],
                                      static_cast<int>(trail_alpha), 0.05f, 6, trail_flag);
  }
}

// --- Attacks -----------------------------------------------------------------------------------------

int32_t venkar_combat_goal::choose_attack(bool allow_tail) {
  if (!upright()) return LASER;
  const float r = zv_rand_unit();
  const float d = relation.dist();
  if (d <= 6.0f) {
    if (r <= 0.4f && relation.angle_to_target() <= deg30) {
      return zv_rand_unit() <= 0.4f && d <= 3.0f ? GRAB : COUNTER;
    }
    if (r <= 0.5f && d <= 5.0f) return GROUND_PUNCH;
    if (r <= 0.9f) return TAIL;
  }
  return allow_tail ? TAIL : LASER;
}

float venkar_combat_goal::max_range(int32_t kind) {
  switch (kind) {
    case LASER:
      if (const handheld_item* h = handheld(laser_item)) return h->max_range * 10.0f;
      return sight() ? 10.0f : 5.0f;
    case GRAB: return 3.0f;
    case TAIL_BLAST: return 9.0f;
    case GROUND_PUNCH: return 5.0f;
    case TAIL:
    case COUNTER: return 2.0f;
    default: return sight() ? 10.0f : 5.0f;
  }
}

float venkar_combat_goal::preferred_distance(int32_t kind) {
  switch (kind) {
    case LASER:
      if (const handheld_item* h = handheld(laser_item)) return laser_band_point(*h);
      return sight() ? 6.0f : 3.0f;
    case TAIL:
      if (on_ceiling()) return 2.0f;
      return upright() && (owner->flags & 0x200000) == 0 ? 0.75f : 2.0f;
    case GRAB: return 2.0f;
    case COUNTER: return 1.0f;
    default: return sight() ? 6.0f : 3.0f;
  }
}

// The reaches are 1.25 times those of max_range: 2.5 for 2, 3.75 for 3, 6.25 for 5 and 11.25 for
// 9. Change both together. On a wall only the grab is possible.
bool venkar_combat_goal::attack_feasible(int32_t kind) {
  if (kind == NONE) return false;
  if (kind != GRAB && on_wall()) return false;
  const float d = relation.dist();
  const float angle = std::fabs(relation.angle_to_target());
  switch (kind) {
    case LASER: {
      const handheld_item* h = handheld(laser_item);
      if (h == nullptr) return false;
      if (d > 1.25f * max_range(LASER) || d < 0.9f * h->min_range) return false;
      if (upright() && !(angle < deg45)) return false;
      return sight();
    }
    case TAIL: return on_floor() && upright() && d <= 2.5f && angle < deg45 && sight();
    case GRAB: return d <= 3.75f && angle < deg90 && sight();
    case COUNTER: return on_floor() && upright() && d <= 2.5f && angle < deg30 && sight();
    case TAIL_BLAST: return on_floor() && upright() && d <= 11.25f;
    case GROUND_PUNCH: return on_floor() && upright() && d <= 6.25f;
    default: return false;
  }
}

void venkar_combat_goal::update_aim() {
  entity* e = get_entity();
  entity* target = owner->get_target();
  if (e == nullptr || target == nullptr) return;
  if (aim_error < 1.0f) {
    if (aim_jitter_timer <= 0.0f) {
      // A higher aim_error means a better aim, and 1 means no offset at all. At 0.6 each axis
      // strays by up to 1.6 from afar and 0.6 within 5, and a new offset comes after 0.4 seconds.
      const float a = (relation.dist() < 5.0f ? 1.5f : 4.0f) * (1.0f - aim_error);
      const float u1 = zv_rand_signed(), u2 = zv_rand_signed(), u3 = zv_rand_signed();
      aim_offset = vector3d(u1 * a, u2 * a, u3 * a);
      aim_jitter_timer = std::fabs(aim_error) * 0.5f + 0.1f;
    }
  } else {
    aim_offset = vector3d(0.0f, 0.0f, 0.0f);
  }
  if (laser_aimer != nullptr && laser_aimer->is_enabled()) {
    const po& frame = *e->get_abs_po();
    // With the target out of sight, the aim point is pushed 500 along the body's facing, so the
    // aimer looks ahead instead of tracking the hidden target.
    laser_aimer->set_aim_point(sight() ? target->get_abs_position() + aim_offset
                                       : target->get_abs_position() + frame.get_z_facing() * 500.0f +
                                             frame.get_x_facing() * 0.1f);
  }
  if (laser_fired && !busy(*this)) {
    e->flag_word2 &= ~F2_INVULNERABLE;
    laser_aiming = false;
    laser_fired = false;
  }
}

void venkar_combat_goal::start_charge() {
  entity* e = get_entity();
  laser_charge = charge_time;
  advanced_charge = true;
  if (e == nullptr) return;
  // A loop that still plays is kept, so a second charge does not stack another loop whose instance
  // would overwrite the first.
  if (audGetSoundStatus(charge_sound) == 0) {
    charge_sound = 0;
    if (sound_ifc* s = sound_of(*e)) {
      if (sound_entry* played = s->play_3d_sound_grp_looped(packed_name("TAIL_CHARGE"), 1.0f, 1.0f)) {
        charge_sound = played->instance;
      }
    }
  }
  call_level_hook("venkar_laser_blast_advanced_charge(entity,num)", {e, charge_time});
}

void venkar_combat_goal::update_attack(float dt) {
  if (busy(*this)) return;
  entity* e = get_entity();
  if (e == nullptr) return;
  if (mode == TARVO) {
    if (laser_aiming) {
      // The first call only sets laser_aiming, so the shot leaves on the next call at the
      // earliest. From a perch it also waits for charge_time to run out.
      if (laser_charge <= 0.0f) {
        fire_laser();
        attack_cooldown = drawn(attack_cooldown_base, attack_cooldown_var);
        e->flag_word2 &= ~F2_INVULNERABLE;
        laser_aiming = false;
        laser_fired = false;
      }
      return;
    }
    if (attack_cooldown <= 0.0f && sight()) {
      laser_aiming = true;
      if (perched) {
        start_charge();
      } else {
        laser_charge = 0.0f;
        advanced_charge = false;
      }
    }
    return;
  }
  if (laser_aiming) {
    // Within 15 a feasible shot goes off without waiting for the rest of the charge.
    if (attack_feasible(LASER) && (laser_charge <= 0.0f || relation.dist() <= 15.0f)) {
      fire_laser();
      e->flag_word2 &= ~F2_INVULNERABLE;
      laser_aiming = false;
      laser_fired = false;
    }
    return;
  }
  last_attack = NONE;
  // One ready cooldown is enough to go on; only when both are still running is there nothing to
  // choose.
  if (attack_cooldown > 0.0f && tail_cooldown > 0.0f) return;
  // A choice is kept for up to 3 seconds in which the attack is not possible, and then drawn
  // again. This gives movement time to bring the boss into range. A laser drawn during its
  // cooldown is dropped at once.
  if (chosen_attack == NONE || attack_hold <= 0.0f) {
    const bool allow_tail = relation.height_diff() < 5.0f && tail_cooldown <= 0.0f;
    chosen_attack = choose_attack(allow_tail);
    if (chosen_attack == LASER && attack_cooldown > 0.0f) {
      chosen_attack = NONE;
    } else {
      attack_hold = 3.0f;
    }
  }
  if (attack_feasible(chosen_attack)) {
    // Whichever cooldowns are ready are spent, whatever the attack: a tail strike also restarts a
    // ready attack_cooldown. One draw in five is shortened, by a quarter here and by half for the
    // tail.
    if (attack_cooldown <= 0.0f) {
      attack_cooldown = drawn(attack_cooldown_base, attack_cooldown_var);
      if (zv_rand_unit() <= 0.2f) attack_cooldown *= 0.75f;
    }
    if (tail_cooldown <= 0.0f) {
      tail_cooldown = drawn(tail_cooldown_base, tail_cooldown_var);
      if (zv_rand_unit() <= 0.2f) tail_cooldown *= 0.5f;
    }
    owner->melee_partner = entity_handle(owner->get_target());
    start_attack(chosen_attack);
    last_attack = chosen_attack;
    chosen_attack = NONE;
  } else {
    count_down(attack_hold, dt);
  }
}

void venkar_combat_goal::start_attack(int32_t kind) {
  entity* e = get_entity();
  entity* target = owner->get_target();
  switch (kind) {
    case LASER:
      laser_aiming = true;
      if (laser_aimer != nullptr && target != nullptr) {
        const po& frame = *e->get_abs_po();
        laser_aimer->set_aim_point(sight() ? target->get_abs_position() + aim_offset
                                           : target->get_abs_position() + frame.get_z_facing() * 500.0f +
                                                 frame.get_x_facing() * 0.1f);
      }
      if (zv_rand_unit() <= 0.2f) {
        start_charge();
      } else {
        laser_charge = 0.0f;
        advanced_charge = false;
      }
      break;
    case TAIL: {
      const bool ground = upright() && (owner->flags & 0x200000) == 0;
      const char* anim = nullptr;
      bool spin = false;
      // On the ground four in ten are TAIL_ATTACK. Of the rest, four in ten become TAIL_SPIN if
      // the target is beyond 2 and in front, about 24 percent in all; what remains is PUNCH. Since
      // a tail attack needs 2.5 or less, the spin fits only between 2 and 2.5.
      if (ground && zv_rand_unit() <= 0.4f) {
        anim = "TAIL_ATTACK";
      } else if (ground && zv_rand_unit() <= 0.4f && relation.dist() > 2.0f && relation.angle_to_target() <= deg60) {
        anim = "TAIL_SPIN";
        spin = true;
      } else if (ground) {
        anim = "PUNCH";
      } else {
        anim = zv_rand() % 2 == 0 ? "PUNCH_WALL" : "SPECIAL_ATTACK_WALL";
      }
      melee_strike_action* s = melee_strike_action::cache::acquire(this);
      s->init(pooled_string(anim), spin ? pooled_string() : pooled_string("ATTACK"), 7, 3, 0.0f, 1.0f);
      start_action(s);
      if (spin) {
        call_level_hook("venkar_tail_spin(entity)", {e});
        if (sound_ifc* snd = sound_of(*e)) snd->play_3d_sound_grp(packed_name("SPIN_TAIL"), 1.0f, 1.0f);
      }
      break;
    }
    case GRAB: {
      venkar_grab_action* g = venkar_grab_action::cache::acquire(this);
      g->init(target, zv_rand_unit() <= 0.4f ? venkar_grab_action::THROW : venkar_grab_action::STING, 1.0f);
      start_action(g);
      break;
    }
    case COUNTER: counter_attack(); break;
    case TAIL_BLAST: start_tail_blast(5.0f, 8.0f); break;
    case GROUND_PUNCH: {
      venkar_ground_punch_action* p = venkar_ground_punch_action::cache::acquire(this);
      p->init(9.0f, 30.0f);
      start_action(p);
      break;
    }
    default: break;
  }
}

void venkar_combat_goal::fire_laser() {
  entity* e = get_entity();
  entity* target = owner->get_target();
  if (e == nullptr) return;
  entity* item = nullptr;
  const bool charged = advanced_charge;
  if (charged) {
    item = e->get_item_by_name(pooled_string("VENKAR_ENERGY_BLASTER"));
    // Cleared before the item is checked, so the charge sound and effect end even when no shot
    // follows.
    advanced_charge = false;
    if (mode == TARVO) aim_offset = vector3d(0.0f, 0.0f, 0.0f);
    audStopSound(charge_sound);
    charge_sound = 0;
    call_level_hook("venkar_kill_laser_blast_advanced_charge(entity)", {e});
  } else {
    item = e->get_item_by_name(pooled_string("VENKAR_LASER"));
  }
  if (item == nullptr || target == nullptr) return;
  vector3d aim = target->get_abs_position();
  // Aims at the middle of the capsule when the target has one, and at the entity's position
  // otherwise.
  if (auto* capsule = dynamic_cast<capsule_colgeom*>(target->get_colgeom())) {
    aim = (capsule->world_base + capsule->world_end) * 0.5f;
  }
  // Scales the random offset. An offset of 1.6 becomes 1.2 for a charged shot, 1.44 against a
  // target on the floor and 1.92 against one in the air. A charged shot in TARVO mode has no
  // offset left to scale.
  float m = 1.0f;
  if (charged) {
    m = 0.75f;
  } else if (const physical_interface* p = get_physical_interface(*target)) {
    m = p->on_floor ? 0.9f : 1.2f;
  }
  aim = aim + aim_offset * m;
  vector3d dir = aim - e->get_abs_position();
  const float len = dir.length();
  dir = len > 1e-6f ? dir * (1.0f / len) : e->get_abs_po()->get_z_facing();
  weapon::set_launch(*item, target, aim, dir);
  // The use alone only records it: the trigger pulled for the boss sets the shot off.
  weapon::activate(*item, e);
  e->use_item(item);
  laser_fired = true;
}

// --- Movement ----------------------------------------------------------------------------------------

void venkar_combat_goal::update_movement(float) {
  entity* target = owner->get_target();
  if (target == nullptr) return;
  // Turns only when it has arrived or is sidestepping, and only for more than 10 degrees, so small
  // changes of angle do not cause a new turn every frame.
  if ((reached() || owner->is_jockeying()) && std::fabs(relation.angle_to_target()) > deg10) {
    owner->face_point(target->get_abs_position(), 2.0f);
  }
  if (mode == TARVO) {
    tarvo_movement();
  } else {
    melee_movement();
  }
}

void venkar_combat_goal::tarvo_movement() {
  entity* e = get_entity();
  entity* target = owner->get_target();
  // Neither flag set means that it is time to leap. The second half covers a landing in an upright
  // position: the boss leaps on at once, so the perch below is reached only at places where it is
  // not upright.
  if ((!moving && !perched) || (upright() && reached())) {
    vector3d node;
    bool found;
    if (zv_rand_unit() > short_jump_chance) {
      found = owner->pick_path_node(8, target->get_abs_position(), node, 4.0f, 50.0f);
    } else {
      found = owner->pick_path_node(24, target->get_abs_position(), node, 2.0f, -1.0f);
    }
    if (found) owner->goto_point(node, 2.0f, true, true, false);
    call_level_hook("venkar_jump_start(entity)", {e});
    moving = true;
    perched = false;
    return;
  }
  if (moving && reached()) {
    call_level_hook("venkar_jump_finish(entity)", {e});
    jump_delay = drawn(jump_delay_base, jump_delay_var);
    // The boss is invulnerable from landing until update_attack has fired, which clears the flag
    // again.
    e->flag_word2 |= F2_INVULNERABLE;
    perched = true;
    moving = false;
    return;
  }
  // A target that comes within 8 in plain sight cuts the perch short. The remaining TARVO time is
  // drawn afresh and halved.
  if (perched && sight() && relation.dist() <= 8.0f) {
    const vector3d away = evade_point(*owner, target->get_abs_position());
    call_level_hook("venkar_jump_start(entity)", {e});
    owner->goto_point(away, 2.0f, true, true, false);
    tarvo_mode_time = drawn(tarvo_time_base, tarvo_time_var) * 0.5f;
    moving = true;
    perched = false;
    return;
  }
  // Clears both flags only; the leap itself comes from the first branch on the next call.
  if (jump_delay <= 0.0f && perched) {
    moving = false;
    perched = false;
  }
}

void venkar_combat_goal::melee_movement() {
  entity* e = get_entity();
  entity* target = owner->get_target();
  const float d = relation.dist();
  const float h = relation.height_diff();
  if (moving) {
    // Only upright: the crawl's floor flag holds on walls and ceilings too, and stopping there would
    // cut off the zip down and leave the boss clinging above the hero for good.
    if (d < 8.0f && on_floor() && upright() && !crawl_command_is_goto(owner)) owner->stop_moving(true);
    if (reached()) moving = false;
  }
  if (busy(*this)) return;
  if (d < 5.0f && sidestep_timer <= 0.0f && !owner->is_jockeying() && upright()) {
    // Splits a step of 1.5 between sideways and backwards: a draw of 0.6 gives 0.9 to the side and
    // 0.6 back. The coin toss below picks the side.
    float c = std::fabs(zv_rand_signed());
    const float k = 1.0f - c;
    if (zv_rand() % 2 == 1) c = -c;
    const po& frame = *e->get_abs_po();
    owner->jockey_to_point(e->get_abs_position() + (frame.get_x_facing() * c - frame.get_z_facing() * k) * 1.5f);
    sidestep_timer = drawn(3.0f, 0.5f);
    return;
  }
  // Keeps the distance that suits the attack just started, or else the one waiting for its range.
  // With neither, the default distances apply.
  const int32_t t = last_attack != NONE ? last_attack : chosen_attack;
  const float p = preferred_distance(t);
  const float m = max_range(t);
  if (d >= 6.0f) {
    vector3d node;
    // More than 4 of height difference cannot be closed along the ground, so the boss goes to a
    // path node picked for the target's position instead of to the target.
    if (std::fabs(h) > 4.0f) {
      if (owner->pick_path_node(0x48, target->get_abs_position(), node, -1.0f, -1.0f)) {
        owner->goto_point(node, 2.0f, true, true, false);
      }
    } else {
      owner->goto_point(target->get_abs_position(), p, true, true, false);
    }
    moving = true;
    return;
  }
  // For a counter, with a reach of 2, this starts beyond 1.8 and heads for a point 1 in front of
  // the target. The draw is made each frame, so seven in ten means a short hesitation and not a
  // refusal.
  if (d > 0.9f * m && upright() && zv_rand_unit() <= 0.7f) {
    owner->jockey_to_point(target->get_abs_position() + target->get_abs_po()->get_z_facing() * p);
    moving = true;
  }
}

}  // namespace zv
