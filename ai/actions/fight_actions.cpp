/*
 * Carries out an AI's jumps, dodges, blocks, switch hits, wandering and item use, and offers a
 * ground probe and an area blast. The dodge, block and switch hit build on anim_action: start
 * saves the AI flags they change and stop puts them back, so each start needs its stop on the same
 * instance. The jump steps through phases of its own, driven by animation ends, the ANIM_ACTION
 * mark and the body's contact with the ground. Wandering and item use do their work in update. The
 * blast collects its victims before it hurts one, as damage callbacks may change the world or set
 * off another blast.
 */
#include "ai/actions/fight_actions.h"

#include <cmath>
#include <cstddef>

#include "ai/component/ai_component.h"
#include "ai/component/ai_team_relations.h"
#include "ai/component/collisions_off.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/signal/signal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/switch_obj.h"
#include "entity/physics/physical_interface.h"
#include "hero/hero_services.h"
#include "items/carried_item.h"
#include "world/collision/world_queries.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

// The physical flag the jump clears at lift-off and sets on landing.
constexpr uint32_t LANDING_MARK = 0x10;
constexpr uint32_t landing_probe_flags = 3;
constexpr uint32_t ground_probe_flags = 0x2001;
const vector3d up_axis{0.0f, 1.0f, 0.0f};

// A missing AI reads as a clear flag here and is ignored by set_flag, so the save and restore
// pairs below need no null checks.
bool flag(const ai_component* ai, uint32_t mask) { return ai != nullptr && (ai->flags & mask) != 0; }
void set_flag(ai_component* ai, uint32_t mask, bool on) {
  if (ai != nullptr) ai->set_flags(mask, on);
}

physical_interface* physics_of(entity* e) { return e != nullptr ? e->physical.get() : nullptr; }

damage_interface* damage_of(entity* e) {
  return e != nullptr && e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
}

// Normalised when its squared length is above 1e-10; else as it is.
vector3d unit(vector3d v) { return v.normalize(); }

// An impulse that launches the body whatever it was doing.
void launch(entity& e, physical_interface& p, const vector3d& impulse) {
  e.set_stationary(false);
  p.set_flag(physical_interface::ENABLED, true);
  p.set_flag(LANDING_MARK, false);
  p.apply_force(impulse, true);
}

void play(ai_component* ai, const char* set, int32_t channel, uint32_t play_flags) {
  if (ai != nullptr) ai->play_anim(packed_name(set), channel, play_flags, nullptr, nullptr, nullptr, nullptr, true);
}

// The DAMAGED callback of a dodge: the hit is voided.
void void_hit(signaller* owner, void*) {
  if (damage_interface* d = damage_of(static_cast<entity*>(owner))) d->last_hit.damage = 0;
}

// v turned about the vertical axis by angle.
vector3d turned(const vector3d& v, float angle) {
  // The height is kept. A quarter turn, with cosine 0 and sine 1, takes (0, 0, 1) to (1, 0, 0).
  const float c = std::cos(angle), s = std::sin(angle);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

}  // namespace

// --- jump_action ------------------------------------------------------------------------------------

void jump_action::init_forward(float launch_speed) {
  mode = MODE_FORWARD;
  speed = launch_speed;
}

void jump_action::init_direction(const vector3d& dir, float launch_speed) {
  mode = MODE_DIRECTION;
  direction = dir;
  speed = launch_speed;
}

void jump_action::init_to_point(const vector3d& point, float launch_speed) {
  mode = MODE_POINT;
  // Holds the target point only until start, which replaces it with a launch direction and
  // overwrites speed too. A further jump to a point therefore needs this initialiser again.
  direction = point;
  speed = launch_speed;
}

void jump_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  physical_interface* p = physics_of(e);
  // Read before the jump's own multiplier goes in, so that stop can restore it. Starting twice
  // without a stop would save jump_gravity as the original.
  saved_gravity_multiplier = p != nullptr ? p->gravity_multiplier : 1.0f;
  if (p != nullptr) p->gravity_multiplier = jump_gravity;
  // In MODE_DIRECTION the caller's vector is used as given, without normalising, so its length
  // scales the launch.
  if (e != nullptr && mode != MODE_DIRECTION) {
    vector3d forward = e->get_abs_po()->get_z_facing();
    forward.y = 0.0f;
    // Level facing plus up gives a 45 degree rise: facing (0, 0, 1) becomes about (0, 0.707,
    // 0.707).
    const vector3d ahead = unit(unit(forward) + up_axis);
    if (mode == MODE_FORWARD) {
      direction = ahead;
    } else {
      const vector3d v = ai != nullptr ? ai->compute_launch_velocity(direction, speed) : vector3d(0.0f, 0.0f, 0.0f);
      const float length = v.length();
      // No velocity to the point: jump forward rather than divide by zero.
      if (length > 0.0f && std::isfinite(length)) {
        // Splits the velocity so that lift_off can multiply it back together: (0, 6, 8) becomes
        // speed 10 and direction (0, 0.6, 0.8).
        speed = length;
        direction = v * (1.0f / length);
      } else {
        direction = ahead;
      }
    }
  }
  phase = WAITING;
  play(ai, "JUMP_LAUNCH", channel, 0xA01);
  // A mark still raised from an earlier animation would make the first update lift off at once.
  if (e != nullptr) e->clear_raised(entity::ANIM_ACTION);
  set_flag(ai, ai_component::HEAD_OFF, true);
  // Saved before the clear below; stop writes this value back.
  saved_flag_200 = flag(ai, ai_component::START_BIT);
  set_flag(ai, ai_component::START_BIT, false);
}

// Needs an entity, which update has checked. The phase moves on even without a body, and
// touched_down then ends the flight.
void jump_action::lift_off() {
  entity* e = get_entity();
  e->clear_raised(entity::ANIM_ACTION);
  if (physical_interface* p = physics_of(e)) launch(*e, *p, direction * speed);
  phase = LIFTED;
}

bool jump_action::touched_down() {
  entity* e = get_entity();
  physical_interface* p = physics_of(e);
  // Without a region or a body no landing could be detected, so the flight counts as over instead
  // of lasting forever.
  if (e->get_primary_region() == nullptr || p == nullptr || p->on_floor) return true;
  // A rising body is not tested, since the probe of one unit down could still meet the floor it
  // has just left.
  if (p->velocity.y >= 0.0f) return false;
  const vector3d at = e->get_abs_position();
  vector3d hit, normal;
  return world_segment_query(at, at - up_axis, e->get_primary_region(), landing_probe_flags, hit, normal, nullptr,
                             nullptr);
}

bool jump_action::update(float) {
  entity* e = get_entity();
  if (e == nullptr) return true;
  // Each update moves on by at most one phase, so a full jump takes at least four updates.
  switch (phase) {
    case WAITING:
      // The end of the animation serves as a fallback for one that does not raise the mark.
      if (e->test_raised(entity::ANIM_ACTION) || e->anim_finished(channel)) lift_off();
      break;
    case LIFTED:
      if (e->anim_finished(channel)) {
        play(get_ai(), "JUMP_FLY", channel, 0x201);
        phase = FLYING;
      }
      break;
    case FLYING:
      if (touched_down()) {
        // Undoes the clearing that launch did at lift-off.
        if (physical_interface* p = physics_of(e)) p->set_flag(LANDING_MARK, true);
        play(get_ai(), "JUMP_LAND", channel, 0xA01);
        phase = LANDING;
      }
      break;
    case LANDING:
      if (e->anim_finished(channel)) phase = DONE;
      break;
    default:
      break;
  }
  // Relies on DONE comparing above the working phases.
  return phase >= DONE;
}

// May cut a jump short in any phase: gravity and flags are restored here, not at landing.
void jump_action::stop() {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e != nullptr) e->kill_anim(channel);
  set_flag(ai, ai_component::HEAD_OFF, false);
  set_flag(ai, ai_component::START_BIT, saved_flag_200);
  if (physical_interface* p = physics_of(e)) p->gravity_multiplier = saved_gravity_multiplier;
  flags &= ~RUNNING;
}

// --- dodge_action -----------------------------------------------------------------------------------

const char* dodge_action::pick_animation(int32_t direction_code, float u) {
  // Codes 0 to 3 are fixed, 4 picks a side, 5 front or back, 6 leaves out forward, 7 leaves out
  // backward, and other codes pick from all four. For example code 6 with u = 0.5 is past 0.33 but
  // within 0.66, giving DODGE_R.
  switch (direction_code) {
    case 0: return "DODGE_L";
    case 1: return "DODGE_R";
    case 2: return "DODGE_F";
    case 3: return "DODGE_B";
    case 4: return u < 0.5f ? "DODGE_L" : "DODGE_R";
    case 5: return u < 0.5f ? "DODGE_F" : "DODGE_B";
    case 6: return u <= 0.33f ? "DODGE_L" : u <= 0.66f ? "DODGE_R" : "DODGE_B";
    case 7: return u <= 0.33f ? "DODGE_L" : u <= 0.66f ? "DODGE_R" : "DODGE_F";
    default: return u <= 0.25f ? "DODGE_L" : u <= 0.5f ? "DODGE_R" : u <= 0.75f ? "DODGE_F" : "DODGE_B";
  }
}

void dodge_action::init(int32_t direction_code, bool without_callback, bool keep_200, bool keep_2000000) {
  // The random number is drawn for the fixed codes too, so each dodge uses up one draw.
  anim_action::init(pooled_string(pick_animation(direction_code, zv_rand_unit())), channel_used,
                    pooled_string("DODGE"), false, false, true, true, false, 1.0f);
  no_callback = without_callback;
  keep_flag_200 = keep_200;
  keep_flag_2000000 = keep_2000000;
}

void dodge_action::start() {
  anim_action::start();
  ai_component* ai = get_ai();
  saved_flag_200 = flag(ai, ai_component::START_BIT);
  // Keeping can only preserve a bit that was set; it does not turn on one that was clear. The
  // second flag below follows the same rule.
  set_flag(ai, ai_component::START_BIT, saved_flag_200 && keep_flag_200);
  saved_flag_2000000 = flag(ai, ai_component::EXPLOSION_REACTS);
  set_flag(ai, ai_component::EXPLOSION_REACTS, saved_flag_2000000 && keep_flag_2000000);
  // While attached, void_hit sets the damage of each reported hit to 0; no_callback gives a dodge
  // that can be hurt.
  if (!no_callback) damage_callback.attach(get_entity(), void_hit, nullptr);
}

void dodge_action::stop() {
  anim_action::stop();
  ai_component* ai = get_ai();
  set_flag(ai, ai_component::START_BIT, saved_flag_200);
  set_flag(ai, ai_component::EXPLOSION_REACTS, saved_flag_2000000);
  damage_callback.detach();
}

// --- block_action -----------------------------------------------------------------------------------

void block_action::init(float block_seconds, float factor, bool keep_2000000) {
  // The AI is found through the owner, so the owner must be set before init. The stance is read
  // once, and crouching later does not change the animation.
  const char* name = flag(get_ai(), ai_component::CROUCHED) ? "CROUCH_BLOCK" : "BLOCK";
  // The animation loops, so it does not end the block by itself; update kills it when block_time
  // runs out.
  anim_action::init(pooled_string(name), 7, pooled_string(), true, false, false, true, false, 1.0f);
  block_time = block_seconds;
  damage_factor = factor;
  keep_flag_2000000 = keep_2000000;
}

void block_action::start() {
  anim_action::start();
  ai_component* ai = get_ai();
  saved_flag_200 = flag(ai, ai_component::START_BIT);
  set_flag(ai, ai_component::START_BIT, false);
  saved_flag_2000000 = flag(ai, ai_component::EXPLOSION_REACTS);
  set_flag(ai, ai_component::EXPLOSION_REACTS, saved_flag_2000000 && keep_flag_2000000);
  damage_callback.attach(get_entity(), on_damaged, this);
  // Cleared for this use; on_damaged sets it when it gives the START_BIT flag back early.
  flag_200_restored = false;
}

void block_action::on_damaged(signaller* owner, void* self) {
  auto* block = static_cast<block_action*>(self);
  damage_interface* d = damage_of(static_cast<entity*>(owner));
  if (d == nullptr) return;
  if (d->last_hit.kind == DAMAGE_MELEE) {
    // A hit of 3 with factor 0.25 gives 0.75, truncated to 0 and then raised to 1. Only a factor
    // of zero or less can block a hit completely.
    int32_t amount = ftol_truncate(static_cast<float>(d->last_hit.damage) * block->damage_factor);
    if (amount == 0 && block->damage_factor > 0.0f) amount = 1;
    d->last_hit.damage = amount;
  } else if (d->last_hit.kind == DAMAGE_MELEE_UNBLOCKABLE) {
    // The hit keeps its full damage and breaks the block: the next update sees zero time and kills
    // the animation. START_BIT comes back at once instead of waiting for stop. Other damage kinds
    // pass through unchanged.
    block->block_time = 0.0f;
    set_flag(block->get_ai(), ai_component::START_BIT, block->saved_flag_200);
    block->flag_200_restored = true;
  }
}

bool block_action::update(float dt) {
  ai_component* ai = get_ai();
  if (ai != nullptr && ai->receiver != nullptr && ai->has_radio_message() &&
      ai->current_radio_message().type == strike_ended_radio) {
    // Zero rather than -1, so that the countdown below ends the block in this same update.
    block_time = 0.0f;
  }
  // A negative time means no countdown: either the block has already ended, or init was given a
  // negative time and the block lasts until a message or an unblockable hit. With 0.05 left and a
  // dt of 0.1 the time falls to -0.05 and the animation is killed.
  if (block_time >= 0.0f) {
    block_time -= dt;
    if (block_time <= 0.0f) {
      block_time = -1.0f;
      if (entity* e = get_entity()) e->kill_anim(channel);
    }
  }
  // Comes after the kill, so the base's end check sees the channel as this update left it.
  return anim_action::update(dt);
}

void block_action::stop() {
  anim_action::stop();
  ai_component* ai = get_ai();
  // Skipped if on_damaged has restored the bit already, so a change made to it since then is not
  // overwritten.
  if (!flag_200_restored) set_flag(ai, ai_component::START_BIT, saved_flag_200);
  set_flag(ai, ai_component::EXPLOSION_REACTS, saved_flag_2000000);
  damage_callback.detach();
  flag_200_restored = false;
}

// --- hit_switch_action ------------------------------------------------------------------------------

namespace {

bool hero_locomotion(ai_component* ai) { return ai != nullptr && ai->get_locomotion_kind() == locomotion::HERO; }

void set_hero_action(entity* e, bool on) {
  // The hero service may be unset, in which case nothing is called.
  if (auto set = get_hero_services().set_locomotion_action) set(e, on);
}

}  // namespace

void hit_switch_action::init(switch_obj* target) {
  target_switch = target;
  anim_action::init(pooled_string("HIT_SWITCH"), 7, pooled_string(), false, false, false, true, false, 1.0f);
  // Needs the owner set before init. It drops an old mark that would otherwise toggle the switch
  // before the hand reaches it.
  if (entity* e = get_entity()) e->clear_raised(entity::ANIM_ACTION);
}

void hit_switch_action::start() {
  anim_action::start();
  ai_component* ai = get_ai();
  entity* e = get_entity();
  if (hero_locomotion(ai)) set_hero_action(e, true);
  // Stop makes the same test before restoring, so the saved values are used only where they were
  // taken.
  if (e != nullptr && e->is_hero()) {
    saved_flag_2000000 = flag(ai, ai_component::EXPLOSION_REACTS);
    saved_flag_200 = flag(ai, ai_component::START_BIT);
    set_flag(ai, ai_component::EXPLOSION_REACTS | ai_component::START_BIT, false);
  }
  switched = false;
}

bool hit_switch_action::update(float dt) {
  const bool done = anim_action::update(dt);
  entity* e = get_entity();
  auto* target = static_cast<switch_obj*>(target_switch.get());
  // The mark toggles the switch in mid-animation, and the end of the animation does so if no mark
  // came. The switched flag limits this to one toggle per start, and a target that is gone is
  // passed over.
  if (e != nullptr && target != nullptr && !switched && (done || e->test_raised(entity::ANIM_ACTION))) {
    e->clear_raised(entity::ANIM_ACTION);
    switched = true;
    target->toggle(e);
  }
  return done;
}

void hit_switch_action::stop() {
  ai_component* ai = get_ai();
  entity* e = get_entity();
  if (hero_locomotion(ai)) set_hero_action(e, false);
  if (e != nullptr && e->is_hero()) {
    set_flag(ai, ai_component::EXPLOSION_REACTS, saved_flag_2000000);
    set_flag(ai, ai_component::START_BIT, saved_flag_200);
  }
  anim_action::stop();
}

// --- wander_action ----------------------------------------------------------------------------------

vector3d wander_action::pick_point() {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  const vector3d at = e->get_abs_position();
  const po& frame = *e->get_abs_po();
  bool tried[4] = {false, false, false, false};
  // Stays zero if all four directions are blocked, and the entity's own position then becomes the
  // base of the target.
  vector3d offset{0.0f, 0.0f, 0.0f};
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Picks 0 and 1 are forward and back, 2 and 3 the two sides. The redraw loop can finish
    // because at most three are marked when an attempt begins.
    int pick = zv_rand() % 4;
    while (tried[pick]) pick = zv_rand() % 4;
    tried[pick] = true;
    vector3d dir = pick < 2 ? frame.get_z_facing() : frame.get_x_facing();
    if (pick % 2 == 1) dir = dir * -1.0f;
    dir = turned(dir, zv_rand_signed() * max_turn);
    vector3d hit, normal;
    bool blocked;
    {
      // Keeps the probe, which starts at the entity's own position, from meeting the entity
      // itself. The inner block limits this to the one query.
      collisions_off off(e);
      blocked = world_segment_query(at, at + dir * probe_length, e->get_primary_region(), 3, hit, normal, nullptr,
                                    nullptr);
    }
    float step;
    if (blocked) {
      const float d = (hit - at).length();
      // Too close to an obstacle: another direction is tried. Otherwise the step ends 1.5 short of
      // it, so one met at 8 gives 6.5, provided 8 is beyond blocked_within.
      if (d <= blocked_within) continue;
      step = d - 1.5f;
    } else {
      step = 4.0f + zv_rand_signed();
    }
    offset = dir * step;
    break;
  }
  vector3d target = at + offset;
  if (ai != nullptr && ai->get_locomotion_kind() == locomotion::HELICOPTER) {
    // A helicopter also varies its height. The path to the new point is tested again, and if
    // something is in the way the target is set 2.5 off that surface along its normal.
    const vector3d q = target + up_axis * (5.0f * zv_rand_signed());
    vector3d hit, normal;
    target = world_segment_query(at, q, e->get_primary_region(), 3, hit, normal, nullptr, nullptr)
                 ? hit + normal * 2.5f
                 : q;
  }
  return target;
}

bool wander_action::update(float dt) {
  // The timer runs whether or not the entity is moving, so wandering can end on the way to a
  // point.
  wander_timer -= dt;
  ai_component* ai = get_ai();
  // Without a body to walk there is nothing to wander with; the timer still runs out.
  if (ai != nullptr && get_entity() != nullptr && ai->has_locomotion() &&
      (ai->flags & ai_interface::DESTINATION_REACHED) != 0) {
    // Asked for only once the last destination is reached, so a walk under way is not redirected
    // every frame.
    ai->goto_point(pick_point(), 1.5f, true, true, false);
  }
  return wander_timer <= 0.0f;
}

// --- use_item_action --------------------------------------------------------------------------------

bool use_item_action::update(float) {
  entity* e = get_entity();
  if (e == nullptr || e->ext == nullptr) return true;
  for (entity* item : e->ext->items) {
    const carried_item* c = as_carried_item(item);
    if (c == nullptr || !c->is_dual()) continue;
    if (!used) {
      // Set before the call, so later updates do not use the item again.
      used = true;
      e->use_item(item);
    }
    // Only the first dual item matters. Leaving here also means the loop does not walk on through
    // a list that use_item may have changed.
    break;
  }
  return true;
}

// --- helpers ----------------------------------------------------------------------------------------

bool ai_ground_probe(entity* e, vector3d* hit_point, vector3d* hit_normal, entity** hit_entity) {
  if (e == nullptr || e->get_primary_region() == nullptr) return false;
  const vector3d at = e->get_abs_position();
  vector3d hit, normal{0.0f, 1.0f, 0.0f};
  entity* met = nullptr;
  // Looks 1000 units straight down. On a miss the function returns false and leaves the caller's
  // outputs untouched.
  if (!world_segment_query(at, at - up_axis * 1000.0f, e->get_primary_region(), ground_probe_flags, hit, normal,
                           nullptr, &met)) {
    return false;
  }
  // Lifted 0.25 off the surface: a level floor at height 2 gives a point at 2.25.
  if (hit_point != nullptr) *hit_point = hit + normal * 0.25f;
  if (hit_normal != nullptr) *hit_normal = normal;
  if (hit_entity != nullptr) *hit_entity = met;
  return true;
}

namespace {

// The regions a blast reaches, kept for their room (gathered and read before any hit runs).
node_vector<level_region_entry*>& blast_regions() {
  static node_vector<level_region_entry*> reached;
  return reached;
}

// The victims of the blasts under way, kept for their room: a hit may run callbacks that set off
// another blast, whose victims go after this one's and are gone again before this one goes on.
node_vector<entity_handle>& blast_victims() {
  static node_vector<entity_handle> victims;
  return victims;
}

}  // namespace

void ai_area_blast(entity* source, int32_t amount, const vector3d& centre, float radius, float push_speed) {
  level_world* world = level_world::instance;
  level_terrain* terrain = world != nullptr ? world->get_terrain() : nullptr;
  level_region_entry* start = terrain != nullptr ? terrain->find_region_entry(centre) : nullptr;
  // A centre outside the regions of the terrain, or no level at all, makes the blast do nothing.
  if (start == nullptr || start->get_region() == nullptr) return;
  node_vector<level_region_entry*>& reached = blast_regions();
  terrain->gather_regions_in_sphere(reached, start, centre, radius, false);
  const ai_component* source_ai = ai_component::ai_of_entity(source);
  // Gathered first, each once (an entity filed in two regions is one victim): a hit may run
  // callbacks that file entities elsewhere or remove them.
  node_vector<entity_handle>& victims = blast_victims();
  // An outer blast may have entries in the shared list already; this one works only from here on.
  const size_t first = victims.size();
  // A fresh stamp marks the entities already taken, so no set of visited ones is needed.
  const int stamp = ++entity::pair_counter;
  for (level_region_entry* entry : reached) {
    level_region* region = entry->get_region();
    if (region == nullptr) continue;
    for (entity* e : region->get_entities()) {
      if (e == nullptr || e == source || e->query_stamp == stamp || !e->is_visible()) continue;
      // Measured to the entity's position, not its outline, and the edge counts: with radius 5 a
      // squared distance of 25 is still inside.
      if ((e->get_abs_position() - centre).length2() > radius * radius) continue;
      e->query_stamp = stamp;
      victims.emplace_back(e);
    }
  }
  // Fixed before the first hit, so entries added by a nested blast are not treated as victims of
  // this one.
  const size_t last = victims.size();
  // By place: a blast a hit sets off grows the list.
  for (size_t i = first; i < last; ++i) {
    entity* e = victims[i].get();
    // An earlier hit may have removed this entity; its handle then gives null.
    if (e == nullptr) continue;
    const vector3d dir = unit(e->get_abs_position() - centre);
    ai_component* ai = ai_component::ai_of_entity(e);
    if (ai == nullptr) {
      // Things without an AI are thrown, not hurt. A direction of (1, 0, 0) becomes about (0.707,
      // 0.707, 0) times push_speed, and a body exactly at the centre goes straight up.
      if (physical_interface* p = physics_of(e)) launch(*e, *p, unit(dir + up_axis) * push_speed);
      continue;
    }
    damage_interface* d = damage_of(e);
    if (d == nullptr || !e->is_alive()) continue;
    // A blast whose source has no AI counts everyone as an enemy. The amount does not fall off
    // with distance.
    const bool enemy =
        source_ai == nullptr || ai_team_is_enemy(source_ai->team, ai->team, ai->enemy_teams);
    if (!enemy) continue;
    if (e->is_hero() && e->sound != nullptr) e->sound.base()->play_3d_sound_grp(packed_name("PAIN"), 1.0f, 1.0f);
    d->apply_damage(e, amount, DAMAGE_HEAVY, centre, dir, 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  }
  // Cuts the list back to its length on entry, leaving an outer blast's victims in place for it to
  // go on with.
  victims.erase(victims.begin() + static_cast<std::ptrdiff_t>(first), victims.end());
}

}  // namespace zv
