/*
 * Takes over an AI that was hit, thrown, dropped or killed. A goal's compute_priority turns damage
 * flags and physics state into a score, activate changes the body and starts an animation, think
 * follows it to its end, and deactivate undoes changes such as gravity or collision. The goals
 * hand over through flags on the AI: a wound, throw or knockdown can leave LYING_FRONT or
 * LYING_BACK, on which the prone goal holds the body down and then gets it up. compute_priority is
 * no pure query: some of them clear one-shot flags or prepare the values activate uses, so it has
 * to run first. Raw scores put launch (1001) over knockdown (1000.9), death (1000), falling
 * (999.1), wound (2) and prone (1.9).
 */
#include "ai/goals/reaction_goals.h"

#include <algorithm>
#include <cmath>

#include "ai/actions/anim_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/links/grapple_link.h"
#include "ai/links/vehicle_link.h"
#include "ai/radio/radio_receiver.h"
#include "ai/voice/voice.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "script/script_calls.h"
#include "visual/entity_anim.h"
#include "world/collision/capsule_alter_sys.h"
#include "world/collision/world_queries.h"
#include "world/level_world.h"

namespace zv {

using namespace goal_bits;

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

physical_interface* physics_of(entity* e) { return e != nullptr ? e->physical.get() : nullptr; }

void set_phys(physical_interface* p, uint32_t mask, bool on) {
  if (p != nullptr) p->flags = on ? p->flags | mask : p->flags & ~mask;
}

// An entity without physics counts as standing on the floor, so a standing_only wound is still
// possible for it.
bool on_floor(entity* e) {
  physical_interface* p = physics_of(e);
  return p == nullptr || p->on_floor;
}

// Opaque white stands in when the entity has no render settings, which gives the death fade a full
// alpha to start from.
color32 colour_of(entity* e) {
  if (e != nullptr && e->ext != nullptr && e->ext->render.has_value()) return e->ext->render->color;
  return color32(255, 255, 255, 255);
}

// Both the default-built name and null_name mean that the hit named no reaction.
bool has_name(const packed_name& n) { return n != packed_name() && n != packed_name::null_name; }

}  // namespace

// Rebuilds the orientation with the world's up axis and keeps the position. The z facing gives the
// heading, unless it lies within about 8 degrees of vertical (0.99 is the cosine); there it would
// be nearly parallel to world_up, so the y facing is used. The floor is updated last because it
// depends on the new orientation.
void stand_upright_in_place(entity& e) {
  const po* abs = e.get_abs_po();
  vector3d facing = abs->get_z_facing();
  if (facing.length2() > 1e-10f) facing = facing * (1.0f / facing.length());
  if (std::fabs(vector3d_dot(facing, world_up)) > 0.99f) facing = abs->get_y_facing();
  e.set_abs_po(build_po(facing, world_up, abs->get_position()));
  if (physical_interface* p = physics_of(&e)) p->update_floor(false);
}

// --- shared pieces of the reactions ------------------------------------------------------------------

namespace goal_bits {

// The result tells whether the animation could be played, and callers use it to try a second name.
// No action is started, so the goal's action list does not show when the animation ends.
bool play(ai_goal& g, const char* set, int slot, uint32_t play_flags) {
  return g.owner->play_anim(packed_name(set), slot, play_flags, nullptr, nullptr, nullptr, nullptr, true);
}

// Unlike play, this runs the animation as an action of the goal. The goals wait for
// actions.empty() to learn that it has finished, so a step that must be waited for belongs here.
anim_action* start_anim(ai_goal& g, const char* set, int channel, bool tween) {
  anim_action* a = anim_action::cache::acquire(&g);
  // The callers name (name, channel, no follow-up, 0, 0, 1, tween, 0, 1.0): the follow-up maps to
  // the sound group (none), the next four to loop, reverse, option_200 and tween.
  a->init(pooled_string(set), channel, pooled_string(), false, false, true, tween, false, 1.0f);
  g.start_action(a);
  return a;
}

// Does nothing for an AI without a receiver. position_b carries the hit direction as it is, not a
// place in the world; position_a is filled only when the AI has an entity.
void broadcast(ai_goal& g, int32_t type, const vector3d& direction) {
  ai_component* ai = g.owner;
  if (ai->receiver == nullptr) return;
  radio_message m;
  m.type = type;
  m.value = 1.0f;
  m.sender = ai;
  m.subject = ai->owner;
  if (ai->owner != nullptr) m.position_a = ai->owner->get_abs_position();
  m.position_b = direction;
  ai->receiver->broadcast(2, m);
}

// Safe to call with empty hands: without a link or a carried AI it returns. The signal goes to the
// carried entity first, then the carrier's side of the link is released.
void put_down_held(ai_component& ai) {
  ai_component* held = ai.grapple_link != nullptr ? ai.grapple_link->carrying : nullptr;
  if (held == nullptr) return;
  if (held->owner != nullptr) held->owner->raise_signal(entity::PUT_DOWN);
  grapple_release(ai, true, false);
}

bool holds_someone(const ai_component& ai) { return ai.grapple_link != nullptr && ai.grapple_link->carrying != nullptr; }

// True on both sides of the link, for the AI that rides a vehicle and for the vehicle that has a
// driver.
bool on_vehicle(const ai_component& ai) {
  const vehicle_link_record* v = ai.vehicle_link;
  return v != nullptr && (v->vehicle != nullptr || v->driver != nullptr);
}

void dismount(ai_component& ai) { dismount_vehicle(ai); }

// Turns the AI towards a point one step along the direction: from (2, 0, 3) with (0, 0, 1) it
// faces (2, 0, 4). Callers pass the negated direction when the body should fly backwards.
void turn_along(ai_component& ai, const vector3d& along) {
  entity* e = ai.owner;
  if (e == nullptr) return;
  ai.rotate_yaw(ai.yaw_to_point(e->get_abs_position() + along), true);
}

}  // namespace goal_bits

// --- DEATH ------------------------------------------------------------------------------------------

namespace {
struct death_names {
  packed_name fade{"FADE"}, non_collision{"NON_COLLISION"}, death_script{"DEATH_SCRIPT"},
      resurrect_script{"RESURRECT_SCRIPT"};
};
// The names are built on the first call and then shared by the four property methods of the death
// goal.
const death_names& dn() {
  static const death_names n;
  return n;
}
}  // namespace

death_goal::death_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("DEATH"); }

// Takes settings only. The running state (hit, falling, fade_timer, saved colour and collision)
// belongs to one body and is set by activate.
void death_goal::copy_settings(const death_goal& from) {
  fade = from.fade;
  non_collision = from.non_collision;
  death_script = from.death_script;
  resurrect_script = from.resurrect_script;
}

ai_goal* death_goal::clone(ai_component* new_owner) {
  auto* copy = new death_goal(new_owner);
  copy->copy_settings(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

void death_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "fade") {
    fade = true;
  } else if (key == "no_fade") {
    fade = false;
  } else if (key == "death_script") {
    file.read_string(death_script);
  } else if (key == "resurrect_script") {
    file.read_string(resurrect_script);
  } else if (key == "non_collision") {
    non_collision = true;
  } else if (key == "collision") {
    non_collision = false;
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

float death_goal::compute_priority(float) {
  entity* e = get_entity();
  // An entity without a damage component cannot die here. The raw 1000 is below a launch or a
  // knockdown, so a body killed in mid-flight finishes that first, and above falling's 999.1, so a
  // corpse in the air is taken over.
  priority = e != nullptr && e->damage != nullptr && !e->is_alive() ? 1000.0f : 0.0f;
  return priority;
}

void death_goal::activate() {
  active = true;
  ai_component& ai = *owner;
  entity* e = get_entity();
  // The silence event goes first at 1000 and the death line follows at 1001, one higher than the
  // silence it has to get past.
  if (ai.speech != nullptr) {
    ai.speech->say_event(voice_silence, 1000.0f, 1.0f, -1.0f);
    ai.speech->say(pooled_string("DEATH"), 1001.0f, 1.0f);
  }
  put_down_held(ai);
  if (on_vehicle(ai)) dismount(ai);
  ai.stop_moving(false);
  // A copy, because the named animation below and the broadcast must speak of the same hit even if
  // last_damage changes later.
  hit = ai.last_damage;
  physical_interface* p = physics_of(e);
  if (p != nullptr) {
    p->set_floor_entity(nullptr);
    p->flags |= physical_interface::GRAVITY;
  }
  finished = false;
  // A death script replaces the falling, lying and standing cases below. A setting "foo" is called
  // as "foo(entity)" with this entity, and think waits for the script's action before it reports
  // the end.
  if (!death_script.empty()) {
    play(*this, "DEATH", 10, 0x801);
    script_call_action* call = script_call_action::cache::acquire(this);
    call->init(pooled_string((std::string(death_script.c_str()) + "(entity)").c_str()), e);
    start_action(call);
  } else if (e != nullptr) {
    if (p != nullptr) {
      p->flags &= ~physical_interface::SURFACE_FLOOR;
      stand_upright_in_place(*e);
    }
    const int kind = ai.get_locomotion_kind();
    // A body that already lies keeps its pose and gets no new death animation. Slots 0 to 6 are
    // stopped, from 7 up only those that loop, and 13 is left alone: slot 3 is killed, a one-shot
    // in slot 9 plays out.
    if ((ai.flags & (LYING_FRONT | LYING_BACK)) != 0) {
      for (int slot = 0; slot < entity::ANIM_SLOT_COUNT; ++slot) {
        if (slot == 13) continue;
        entity_anim* a = e->get_anim(slot);
        if (slot >= 7 && (a == nullptr || (a->flags & anim_ctrl::LOOPING) == 0)) continue;
        e->kill_anim(slot);
      }
    } else if (p != nullptr && !p->on_floor && kind != ai_interface::WINGED && kind != ai_interface::HELICOPTER) {
      // In the air the body plays a fall until think sees the floor. IMMOVABLE is cleared so that
      // it can drop. Winged and helicopter kinds do not come here and die with the standing
      // animation instead.
      if (!play(*this, "FALL_TO_DEATH", 10, 0x801)) play(*this, "FALLING", 10, 0x801);
      falling = true;
      p->flags &= ~physical_interface::IMMOVABLE;
    } else {
      falling = false;
      bool played = false;
      // A hit may name its own death animation. The top bit of entry and a file name must both
      // come back, otherwise the plain DEATH set is played below. The entry's bits then adjust the
      // play flags 0x801: 0x4000000 makes it 0x803, and 0x10000000, tested last, takes 0x800 out
      // and leaves 0x1.
      if ((ai.flags & HIT_RECEIVED) != 0 && has_name(hit.name) && e->anim != nullptr) {
        unsigned entry = 0;
        const pooled_string file = e->anim->choose_anim(hit.name, nullptr, nullptr, nullptr, &entry);
        if ((entry & 0x80000000u) != 0 && !file.empty()) {
          uint32_t f = 0x801;
          if (entry & 0x4000000u) f |= 0x2;
          if (entry & 0x8000000u) f |= 0x800;
          if (entry & 0x10000000u) f &= ~0x800u;
          e->play_anim(10, file, -1.0f, f, 0);
          played = true;
        }
      }
      if (!played) play(*this, "DEATH", 10, 0x801);
      set_phys(p, physical_interface::IMMOVABLE, true);
    }
  }
  // Cleared only now, since the choice of animation above still had to know whether the body was
  // lying.
  ai.flags &= ~(THROWN_DOWN | LYING_BACK | LYING_FRONT | LYING_WOUNDED);
  ai.flags2 &= ~F2_REACTION;
  broadcast(*this, 3, hit.hit_dir);
  ai.flags |= REACTION_RUNNING;
  // Taken before the fade touches the render colour; think scales this alpha and deactivate
  // restores it.
  saved_color = colour_of(e);
  if (e != nullptr) {
    // The flags themselves: restoring what collides_with_* answer would lose a flag set on a body
    // without geometry yet.
    saved_collide_a = (e->flag_word1 & F1_CHARACTER_COLLISION) != 0;
    saved_collide_b = (e->flag_word1 & F1_OBJECT_COLLISION) != 0;
    if (non_collision) {
      e->set_character_collision(false);
      e->set_object_collision(false);
    }
  }
  // The fade starts full each time the goal is activated, so a revived AI that dies again fades
  // from the beginning.
  fade_timer = fade_time;
}

float death_goal::think(float dt) {
  entity* e = get_entity();
  // With a script, an empty action list means the call is over. finished makes sure FADED_OUT is
  // raised once, not in each later think.
  if (!death_script.empty()) {
    if (actions.empty() && !finished && e != nullptr) {
      e->raise_signal(entity::FADED_OUT);
      finished = true;
    }
    return ai_goal::think(dt);
  }
  if (e == nullptr) return ai_goal::think(dt);
  physical_interface* p = physics_of(e);
  // Also true when the entity has lost its physics, so a falling corpse cannot wait for a floor
  // that is never reported. The landing tries two names and then one of two explosion landings at
  // random, and only after that is the body made immovable.
  if (falling && (p == nullptr || p->on_floor)) {
    falling = false;
    if (!play(*this, "LAND_TO_DEATH", 10, 0x801) && !play(*this, "FALLING_LAND_DEAD", 10, 0x801)) {
      play(*this, zv_rand_unit() <= 0.5f ? "EXPLODE_LAND_BACK" : "EXPLODE_LAND_FRONT", 10, 0x801);
    }
    set_phys(p, physical_interface::IMMOVABLE, true);
  }
  // Nothing below runs in the air: the base think is left out, and the collision stays on and the
  // fade does not start until the body is down.
  if (falling) return priority;
  // Both slot 10, where the death plays, and slot 12 must be finished before the body stops
  // colliding and begins to fade.
  if (e->anim_finished(10) && e->anim_finished(12)) {
    e->set_character_collision(false);
    if (fade) {
      if (fade_timer > 0.0f) {
        // The step that brings the timer to 0 or below hides the entity and raises FADED_OUT;
        // afterwards the outer test fails, so this happens once. Before that, alpha is worked out
        // from the saved colour, not the current one, so it falls evenly: with alpha 255 and half
        // of fade_time left it is 127.
        fade_timer -= dt;
        const color32 c = saved_color;
        if (fade_timer <= 0.0f) {
          e->set_render_color(color32(c.r(), c.g(), c.b(), 0));
          e->raise_signal(entity::FADED_OUT);
          finished = true;
          e->set_visible(false);
        } else {
          e->set_render_color(color32(c.r(), c.g(), c.b(),
                                      static_cast<uint8_t>(ftol_truncate(fade_timer / fade_time * c.a()))));
        }
      }
    } else if (!finished) {
      // Without a fade the corpse stays visible and the signal alone marks the end.
      e->raise_signal(entity::FADED_OUT);
      finished = true;
    }
  }
  return ai_goal::think(dt);
}

// Leaving this goal means the AI lives again or another goal took over, so collision, colour and
// visibility go back to what activate saved. The resurrect script is called while the physics
// still has its dead state; the movement is reset after it.
void death_goal::deactivate() {
  ai_component& ai = *owner;
  entity* e = get_entity();
  if (e != nullptr) {
    e->set_character_collision(saved_collide_a);
    e->set_object_collision(saved_collide_b);
    e->set_render_color(saved_color);
    e->set_visible(true);
    if (!resurrect_script.empty()) {
      const int f = find_global_script_function((std::string(resurrect_script.c_str()) + "(entity)").c_str());
      // An unknown function gives a negative index and a failed begin gives null; in both cases no
      // argument is pushed and the restoring goes on.
      if (f >= 0 && begin_global_script_call(f) != nullptr) {
        push_script_arg_ptr(e->script_handle());
        end_global_script_call(true);
      }
    }
    if (physical_interface* p = physics_of(e)) {
      if (ai.get_locomotion_kind() == ai_interface::HELICOPTER) p->flags &= ~physical_interface::GRAVITY;
      p->flags &= ~physical_interface::IMMOVABLE;
      p->update_floor(true);
      // Drops the speed left from the fall, together with the pending and previous steps, so that
      // the body starts from rest.
      p->velocity = p->angular_velocity = vector3d(0.0f, 0.0f, 0.0f);
      p->pending_change = p->pending_half = p->previous_half = vector3d(0.0f, 0.0f, 0.0f);
      p->flags |= physical_interface::FROM_FILE;
      p->flags &= ~physical_interface::LAUNCHED;
    }
    // Stops what the death left in the slots; 13 is spared here as in activate.
    for (int slot = 0; slot < entity::ANIM_SLOT_COUNT; ++slot) {
      if (slot != 13) e->kill_anim(slot);
    }
  }
  ai.flags &= ~(LYING_WOUNDED | REACTION_RUNNING);
  ai.stop_moving(false);
  active = false;
  release_all_actions();
}

bool death_goal::set_num(const packed_name& name, float value) {
  // The two switches read numbers differently: 0.5 turns fade on, but is truncated to 0 and turns
  // non_collision off.
  if (name == dn().fade) {
    fade = value != 0.0f;
  } else if (name == dn().non_collision) {
    non_collision = ftol_truncate(value) != 0;
  } else {
    return ai_goal::set_num(name, value);
  }
  return true;
}

bool death_goal::get_num(const packed_name& name, float& out) {
  if (name == dn().fade) {
    out = fade ? 1.0f : 0.0f;
  } else if (name == dn().non_collision) {
    out = non_collision ? 1.0f : 0.0f;
  } else {
    return ai_goal::get_num(name, out);
  }
  return true;
}

// Knows the two script names only and answers false for others, without asking the base.
bool death_goal::set_str(const packed_name& name, const pooled_string& value) {
  if (name == dn().death_script) {
    death_script = value;
  } else if (name == dn().resurrect_script) {
    resurrect_script = value;
  } else {
    return false;
  }
  return true;
}

bool death_goal::get_str(const packed_name& name, pooled_string& out) {
  if (name == dn().death_script) {
    out = death_script;
  } else if (name == dn().resurrect_script) {
    out = resurrect_script;
  } else {
    return false;
  }
  return true;
}

// --- WOUNDED ----------------------------------------------------------------------------------------

namespace {
// Ties a damage kind, which is the index into handles_kind, to the two file keys that switch it on
// and off and to the property name used by set_num and get_num. A new kind needs one row here and
// room in handles_kind.
struct wound_key {
  int kind;
  const char* on;
  const char* off;
  const char* name;
};
constexpr wound_key wound_keys[] = {
    {2, "handle_directional_damage", "ignore_directional_damage", "HANDLE_DIRECTIONAL_DAMAGE"},
    {3, "handle_melee_damage", "ignore_melee_damage", "HANDLE_MELEE_DAMAGE"},
    {4, "handle_nonblock_melee_damage", "ignore_nonblock_melee_damage", "HANDLE_NONBLOCK_MELEE_DAMAGE"},
    {5, "handle_gun_damage", "ignore_gun_damage", "HANDLE_GUN_DAMAGE"},
};
}  // namespace

wounded_goal::wounded_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("wounded"); }

void wounded_goal::copy_settings(const wounded_goal& from) {
  std::copy(std::begin(from.handles_kind), std::end(from.handles_kind), std::begin(handles_kind));
  standing_only = from.standing_only;
  pain_sound_chance = from.pain_sound_chance;
  vo_cutoff_chance = from.vo_cutoff_chance;
}

ai_goal* wounded_goal::clone(ai_component* new_owner) {
  auto* copy = new wounded_goal(new_owner);
  copy->copy_settings(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

void wounded_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  for (const wound_key& k : wound_keys) {
    // Either key of the row matches, and the comparison itself is the value: "handle_gun_damage"
    // stores true at index 5, "ignore_gun_damage" stores false.
    if (key == k.on || key == k.off) {
      handles_kind[k.kind] = key == k.on;
      return;
    }
  }
  if (key == "standing_only") {
    standing_only = true;
  } else if (key == "non_standing_only") {
    standing_only = false;
  } else if (key == "pain_sound_chance") {
    file.read_float(pain_sound_chance);
  } else if (key == "vo_cutoff_chance") {
    file.read_float(vo_cutoff_chance);
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

float wounded_goal::compute_priority(float) {
  ai_component& ai = *owner;
  priority = 0.0f;
  // The prone and exploded goals set this flag in each think, and it is used up here. While one of
  // them runs, a hit therefore scores 0 and does not start a wound on top of it.
  if ((ai.flags2 & F2_PRONE_RUNNING) != 0) {
    ai.flags2 &= ~F2_PRONE_RUNNING;
    return priority;
  }
  // Running actions keep the score at 2 after the hit flag is gone, so a reaction is not cut off
  // halfway. A fresh hit needs wounds to be allowed, a kind that is handled and, with
  // standing_only, a body on the floor.
  if (!actions.empty() || (ai.flags & WOUND_AGAIN) != 0) {
    priority = 2.0f;
  } else if ((ai.flags & HIT_RECEIVED) != 0 &&
             ((ai.flags & WOUNDS_ALLOWED) != 0 || ((ai.flags & 0x8000000u) != 0 && (ai.flags2 & 0x1000u) != 0)) &&
             handles(ai.last_damage.kind) && (!standing_only || on_floor(get_entity()))) {
    priority = 2.0f;
  }
  return priority;
}

void wounded_goal::activate() {
  active = true;
  ai_component& ai = *owner;
  entity* e = get_entity();
  // Two rolls: the first against pain_sound_chance, the second, made only while the AI is already
  // speaking, against vo_cutoff_chance. With 0.5 and 0.2 a silent AI cries out in half of the
  // cases, a speaking one in a tenth.
  if (zv_rand_unit() < pain_sound_chance && ai.speech != nullptr &&
      (!ai.speech->is_speaking() || zv_rand_unit() < vo_cutoff_chance)) {
    ai.speech->say_event(voice_silence, 999.0f, 1.0f, -1.0f);
    ai.speech->say(pooled_string("PAIN"), e != nullptr && e->is_hero() ? 0.1f : 0.9f, 1.0f);
  }
  const bool in_vehicle = on_vehicle(ai);
  // A restart asked for by WOUND_AGAIN leaves that bit set until the actions have ended. Without
  // the lock, think would see it again in the next step and restart the reaction over and over.
  restart_lock = !in_vehicle && (ai.flags & WOUND_AGAIN) != 0;
  hit = ai.last_damage;
  // The hit direction is the way the blow travels, so a positive product means that it pushes the
  // body the way it faces.
  const bool front = e != nullptr && vector3d_dot(hit.hit_dir, e->get_abs_po()->get_z_facing()) > 0.0f;
  const bool crouched = (ai.flags & CROUCHED) != 0;
  pooled_string name;
  // The order matters: a heavy hit wins even on a vehicle or in a crouch, a vehicle leaves the
  // name empty, a crouch hides the hit's own name, and only a standing AI uses that name.
  if (hit.kind == DAMAGE_HEAVY) {
    name = pooled_string(front ? "EXPLOSIVE_WOUNDED_F" : "EXPLOSIVE_WOUNDED_B");
  } else if (in_vehicle) {
  } else if (crouched) {
    name = pooled_string("CROUCH_WOUNDED");
  } else if (has_name(hit.name)) {
    name = pooled_string(hit.name.c_str());
  }
  pooled_string file;
  unsigned entry = 0;
  if (!name.empty() && e != nullptr && e->anim != nullptr) {
    file = e->anim->choose_anim(packed_name(name.c_str()), nullptr, nullptr, nullptr, &entry);
  }
  // Only a standing AI whose hit names an existing animation counts as a named reaction. The next
  // line drops the file of other hits unless they are heavy, so a crouch goes on to the standard
  // set below.
  named_reaction = !in_vehicle && !crouched && has_name(hit.name) && !file.empty();
  if (!named_reaction && hit.kind != DAMAGE_HEAVY) file = pooled_string();
  if (!file.empty() && e != nullptr) {
    vector3d up = e->get_abs_po()->get_y_facing();
    if (up.length2() > 0.0f) up = up * (1.0f / up.length());
    // A chosen file is for an upright body: at 0.9 or less, a tilt of about 26 degrees or more, it
    // is dropped and the standard set is used.
    if (up.y <= 0.9f) file = pooled_string();
  }
  const bool lying = (ai.flags & (LYING_FRONT | LYING_BACK)) != 0;
  // On a vehicle the reaction is the pain line alone: no standard animation either.
  if (!in_vehicle &&
      (name.empty() || file.empty() || (lying && (hit.hit_flags & 1) == 0 && (ai.flags & WOUND_AGAIN) == 0))) {
    // The standard animation replaces a missing one, and also a chosen one on a body that already
    // lies, unless the hit's lowest flag bit is set or the wound is a restart. The lying side is
    // asked first, so a lying AI stays in a prone pose.
    named_reaction = false;
    file = pooled_string();
    if ((ai.flags & LYING_FRONT) != 0) {
      name = pooled_string("PRONE_WOUNDED_FRONT");
    } else if ((ai.flags & LYING_BACK) != 0) {
      name = pooled_string("PRONE_WOUNDED_BACK");
    } else if (wound_state != 0) {
      name = pooled_string(crouched ? "CROUCH_WOUNDED" : hit.kind == DAMAGE_HEAVY ? "WOUNDED" : "");
    } else {
      name = pooled_string(crouched ? "CROUCH_WOUNDED" : "WOUNDED");
    }
  }
  played = pooled_string();
  // LYING_WOUNDED still holds the value from before this hit; it is renewed further down. While it
  // is set, the AI takes the hit without a new animation.
  if ((ai.flags & LYING_WOUNDED) == 0 && !name.empty() && e != nullptr) {
    e->kill_anim(7);
    anim_action* a = anim_action::cache::acquire(this);
    // Mapped onto the action's initialisers: a chosen file plays directly with option_200 and the
    // entry's flags; a name is asked of the table with option_200 and, unless named or restarting,
    // tween.
    if (!file.empty()) {
      a->init_chosen(file, 7, pooled_string(), 0x200, 0, 0.0f, 0.0f, entry, 1.0f);
      played = file;
    } else {
      a->init(name, 7, pooled_string(), false, false, true, !(named_reaction || restarting), false, 1.0f);
      played = name;
    }
    start_action(a);
    // The slot is touched only if the animation really started. A named reaction runs at nine
    // tenths of its speed, others at full speed.
    if (!e->anim_finished(7)) {
      if (entity_anim* slot = e->get_anim(7)) slot->set_timescale(named_reaction ? 0.9f : 1.0f);
    }
  }
  if (!crouched && !in_vehicle) {
    // The entry tells how the animation ends: 1 on the back, 2 on the front, 0 on the feet. It is
    // only remembered here; think turns it into lying flags after the actions are done. On a
    // vehicle or in a crouch the AI does not end up lying.
    wound_state = (entry & 0x40000000u) != 0 ? 1 : (entry & 0x20000000u) != 0 ? 2 : 0;
  } else {
    wound_state = 0;
  }
  // The hit that started the goal is still flagged in the first think. This mark keeps that think
  // from taking it for a second hit.
  just_activated = true;
  broadcast(*this, 2, hit.hit_dir);
  if (named_reaction && e != nullptr) {
    entity* source = hit.source.get();
    // The AI and the entity that hit it stop colliding for the time of the reaction; deactivate
    // empties the whole exception list.
    if ((hit.hit_flags & 0x800000) != 0 && source != nullptr) e->add_collision_exception(source);
    if (source != nullptr && (hit.hit_flags & 0x8000) == 0) {
      ai.rotate_yaw(ai.yaw_to_point(source->get_abs_position()), true);
    }
  }
  // Records that the body was already down when it was hit. The prone goal reads this and sets its
  // timer to 0, so the AI gets up at once instead of lying for its full time again.
  ai.set_flags(LYING_WOUNDED, lying);
  ai.flags2 |= F2_WOUNDED_RUNNING;
  ai.flags |= REACTION_RUNNING;
}

float wounded_goal::think(float dt) {
  ai_component& ai = *owner;
  // A second hit, or WOUND_AGAIN, runs the whole reaction anew within the same goal. restarting is
  // true only during that activate, where it turns the tween off for a standard animation.
  if ((((!just_activated && (ai.flags & HIT_RECEIVED) != 0)) || (ai.flags & WOUND_AGAIN) != 0) && !restart_lock) {
    deactivate();
    restarting = true;
    activate();
    restarting = false;
  }
  just_activated = false;
  const float r = ai_goal::think(dt);
  // The end of the reaction. wound_state 1 leaves the AI on its back, 2 on its front, and the
  // prone goal then scores; 0 clears both sides. WOUND_AGAIN is dropped here and the lock with it,
  // so that the next request counts again.
  if (actions.empty()) {
    if (wound_state == 1) {
      ai.flags = (ai.flags | LYING_BACK) & ~LYING_FRONT;
    } else if (wound_state == 2) {
      ai.flags = (ai.flags | LYING_FRONT) & ~LYING_BACK;
    } else {
      ai.flags = (ai.flags & ~(LYING_FRONT | LYING_BACK)) | MELEE_PRONE;
      ai.prone_time = 0.0f;
    }
    ai.flags &= ~THROWN_DOWN;
    ai.flags2 &= ~F2_REACTION;
    wound_state = 0;
    if ((ai.flags & WOUND_AGAIN) != 0) {
      ai.flags &= ~WOUND_AGAIN;
      restart_lock = false;
    }
  }
  return r;
}

void wounded_goal::deactivate() {
  ai_component& ai = *owner;
  just_activated = true;
  restart_lock = false;
  named_reaction = false;
  // Still set only if the reaction was broken off before think applied it; the AI then does not
  // end up lying from it, and the melee prone time is dropped too.
  if (wound_state != 0) {
    ai.prone_time = 0.0f;
    ai.flags &= ~MELEE_PRONE;
    wound_state = 0;
  }
  if (entity* e = get_entity(); e != nullptr && e->ext != nullptr) e->ext->collision_exceptions.clear();
  ai.flags &= ~REACTION_RUNNING;
  ai.flags2 &= ~F2_WOUNDED_RUNNING;
  active = false;
  release_all_actions();
}

bool wounded_goal::set_num(const packed_name& name, float value) {
  for (const wound_key& k : wound_keys) {
    if (name == packed_name(k.name)) {
      // Truncated, so 0.9 switches the kind off and 1 switches it on.
      handles_kind[k.kind] = ftol_truncate(value) != 0;
      return true;
    }
  }
  static const packed_name standing("STANDING_ONLY"), pain("PAIN_SOUND_CHANCE"), cutoff("VO_CUTOFF_CHANCE");
  if (name == standing) {
    standing_only = ftol_truncate(value) != 0;
  } else if (name == pain) {
    pain_sound_chance = value;
  } else if (name == cutoff) {
    vo_cutoff_chance = value;
  } else {
    return ai_goal::set_num(name, value);
  }
  return true;
}

bool wounded_goal::get_num(const packed_name& name, float& out) {
  for (const wound_key& k : wound_keys) {
    if (name == packed_name(k.name)) {
      out = handles_kind[k.kind] ? 1.0f : 0.0f;
      return true;
    }
  }
  static const packed_name standing("STANDING_ONLY"), pain("PAIN_SOUND_CHANCE"), cutoff("VO_CUTOFF_CHANCE");
  if (name == standing) {
    out = standing_only ? 1.0f : 0.0f;
  } else if (name == pain) {
    out = pain_sound_chance;
  } else if (name == cutoff) {
    out = vo_cutoff_chance;
  } else {
    return ai_goal::get_num(name, out);
  }
  return true;
}

// --- EXPLODED ---------------------------------------------------------------------------------------

exploded_goal::exploded_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("exploded"); }

// The four settings only; flight state and saved physics stay with the goal they belong to.
void exploded_goal::copy_settings(const exploded_goal& from) {
  stay_on_vehicle = from.stay_on_vehicle;
  launch_force_mod = from.launch_force_mod;
  gravity_mod = from.gravity_mod;
  max_fall_duration = from.max_fall_duration;
}

ai_goal* exploded_goal::clone(ai_component* new_owner) {
  auto* copy = new exploded_goal(new_owner);
  copy->copy_settings(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

void exploded_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "stay_on_vehicle") {
    stay_on_vehicle = true;
  } else if (key == "dismount_vehicle") {
    stay_on_vehicle = false;
  } else if (key == "launch_force_mod") {
    file.read_float(launch_force_mod);
  } else if (key == "gravity_mod") {
    file.read_float(gravity_mod);
  } else if (key == "max_fall_duration") {
    file.read_float(max_fall_duration);
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

// Decides the score and also prepares direction, launch_speed and given_velocity for activate. It
// uses up F2_EXPLODE_CHECK, so a second call in the same step would not see it.
float exploded_goal::compute_priority(float) {
  ai_component& ai = *owner;
  entity* e = get_entity();
  const damage_info& last = ai.last_damage;
  const bool aux = last.hit_flags != 0;
  priority = 0.0f;
  const bool checked = (ai.flags2 & F2_EXPLODE_CHECK) != 0;
  ai.flags2 &= ~F2_EXPLODE_CHECK;
  if (checked && ((active && (ai.flags2 & F2_REACTION) != 0) || aux)) return priority;
  // Ends a flight that has dropped more than 4 units below its start or lasted max_fall_duration:
  // launched at y 10, an AI at 5.9 is too far. The score then falls, unless a new blast hits, and
  // the falling goal can take over.
  too_far = !on_vehicle && launched && e != nullptr &&
            (launch_position.y - e->get_abs_position().y > 4.0f || fall_timer >= max_fall_duration);
  physical_interface* p = physics_of(e);
  if (!ai.is_held() && (ai.flags & LAUNCHABLE) != 0 && p != nullptr) {
    // A flight under way keeps its score without reading last_damage, so a new hit does not change
    // the direction in mid-air.
    if (launched && !too_far) {
      priority = 1001.0f;
    } else if ((ai.flags & HIT_RECEIVED) != 0 && (last.kind == DAMAGE_HEAVY || last.kind == DAMAGE_EXPLOSIVE)) {
      // The hit may bring its own launch: (0, 3, 4) gives speed 5 along (0, 0.6, 0.8).
      if (last.hit_aux.length2() > 0.01f) {
        launch_speed = last.hit_aux.length();
        direction = last.hit_aux * (1.0f / launch_speed);
        given_velocity = true;
      } else {
        // Otherwise the AI is thrown along the ground part of the hit direction. The strength
        // grows with the mass: mass 80 and launch_force_mod 1 give 480, and a mass of 0 or less
        // counts as 1.
        direction = vector3d(last.hit_dir.x, 0.0f, last.hit_dir.z);
        if (direction.length2() > 1e-10f) direction = direction * (1.0f / direction.length());
        launch_speed = (p->mass > 0.0f ? p->mass : 1.0f) * launch_force_mod * 6.0f;
        given_velocity = false;
      }
      priority = launch_speed > 0.001f ? 1001.0f : 0.0f;
    }
  }
  if (!active) launched = false;
  return priority;
}

void exploded_goal::play_channel9(const char* name) { start_anim(*this, name, 9, true); }

void exploded_goal::activate() {
  active = true;
  ai_component& ai = *owner;
  entity* e = get_entity();
  if ((ai.flags & HIT_RECEIVED) != 0) {
    const bool aux = ai.last_damage.hit_flags != 0;
    // The source must not stop the body it throws, so the two ignore each other until deactivate
    // clears the list.
    if (entity* source = ai.last_damage.source.get(); source != nullptr && !aux && e != nullptr) {
      e->add_collision_exception(source);
    }
    ai.set_flags2(F2_REACTION, aux);
  } else {
    ai.flags2 &= ~F2_REACTION;
  }
  fall_timer = 0.0f;
  if (e != nullptr && !e->is_alive()) put_down_held(ai);
  // A living AI with stay_on_vehicle remains seated; a dead one always comes off. The test for the
  // vehicle is made again below, after this dismount. The prefix is needed because the member
  // on_vehicle hides the function.
  if (goal_bits::on_vehicle(ai) && (!stay_on_vehicle || e == nullptr || !e->is_alive())) dismount(ai);
  launched = true;
  flight_started = landed = too_far = false;
  front = e != nullptr && vector3d_dot(direction, e->get_abs_po()->get_z_facing()) > 0.0f;
  const pooled_string& launch = front ? launch_front_anim : launch_back_anim;
  if (goal_bits::on_vehicle(ai)) {
    on_vehicle = true;
    play(*this, launch.c_str(), 9, 0x209);
  } else if (e != nullptr) {
    // Taken here and again after the crouch shift further down, since the drop is measured from
    // where the flight really starts.
    launch_position = e->get_abs_position();
    on_vehicle = false;
    ai.stop_moving(false);
    physical_interface* p = physics_of(e);
    saved_gravity = p != nullptr ? p->gravity_multiplier : 1.0f;
    // Lines the body up with the flight, face first or back first, so that the front or back
    // animation fits the path.
    turn_along(ai, front ? direction : direction * -1.0f);
    play_channel9(launch.c_str());
    if (!e->anim_finished(9)) {
      if (entity_anim* a = e->get_anim(9)) a->frame_advance(0.0f, false);
    }
    if (p != nullptr) {
      // Frees the body from the floor before it is stood upright. The gravity bit is saved before
      // it is forced on, because deactivate has to return a body that normally floats to that
      // state.
      p->flags &= ~(physical_interface::SURFACE_FLOOR | physical_interface::SNAP_TO_FLOOR);
      stand_upright_in_place(*e);
      p->flags |= physical_interface::ENABLED;
      p->flags &= ~(physical_interface::FROM_FILE | physical_interface::COLLIDED | physical_interface::TOUCHED);
      saved_flag4 = (p->flags & physical_interface::GRAVITY) != 0;
      p->flags |= physical_interface::GRAVITY;
      p->gravity_multiplier = gravity_mod;
      const float mass = p->mass > 0.0f ? p->mass : 1.0f;
      vector3d v = direction * launch_speed;
      // Without a velocity from the hit, the direction is flat, so an upward part is added: mass
      // 80 gives 9.8 * 0.75 * 80 = 588. It scales with the mass just as launch_speed does.
      if (!given_velocity && e->get_abs_po()->get_y_facing().y > 0.0f) v = v + world_up * (9.8f * 0.75f * mass);
      launch_velocity = v;
      // The old movement is wiped before the force is applied, so the throw does not depend on how
      // the AI was running.
      p->velocity = p->angular_velocity = vector3d(0.0f, 0.0f, 0.0f);
      p->pending_change = p->pending_half = p->previous_half = vector3d(0.0f, 0.0f, 0.0f);
      p->flags &= ~physical_interface::FLOOR_FOLLOWING;
      p->apply_force(v, true);
    }
    ai.set_flags(LYING_WOUNDED, (ai.flags & (LYING_FRONT | LYING_BACK)) != 0);
    flight_count = 0;
    if ((ai.flags & CROUCHED) != 0) {
      // A crouched body is lifted by its up axis, or lowered when the space above is taken.
      const vector3d at = e->get_abs_position();
      const vector3d up = e->get_abs_po()->get_y_facing();
      vector3d hit, normal;
      level_region_entry* region = e->get_primary_region();
      bool above = false, below = false;
      if (level_world* w = level_world::instance) {
        above = w->world_segment_query(at, at + up, region, 0x2003, hit, normal, nullptr, nullptr);
        below = above && w->world_segment_query(at, at - up, region, 0x2003, hit, normal, nullptr, nullptr);
      }
      e->set_abs_position(below ? at - up : at + up);
    }
    launch_position = e->get_abs_position();
    // The pose and the position have just changed, so the capsule is refreshed and the body is
    // collided once with no movement before the flight begins.
    if (ai.capsule_alter != nullptr) ai.capsule_alter->refresh(true);
    if (p != nullptr) {
      vector3d still(0.0f, 0.0f, 0.0f);
      p->collide(still, true);
    }
    e->enable_collisions(true, true);
  }
  ai.flags |= REACTION_RUNNING;
  ai.flags2 |= F2_EXPLODED;
  // One launch in four of a hero starts the slow motion.
  if (e != nullptr && e->is_hero() && zv_rand_unit() < 0.25f) slowmo_effect::start(1.25f, 0.075f);
}

float exploded_goal::think(float dt) {
  ai_component& ai = *owner;
  // Tells the wounded goal to sit out the next scoring, since the flight already shows the hit.
  ai.flags2 |= F2_PRONE_RUNNING;
  const float r = ai_goal::think(dt);
  entity* e = get_entity();
  if (e == nullptr) return r;
  // On a vehicle there is no flight to follow. The goal waits for slot 9 and then drops launched,
  // which ends its score.
  if (on_vehicle) {
    if (e->anim_finished(9)) launched = false;
    return r;
  }
  physical_interface* p = physics_of(e);
  // The ground can be found in three ways: the physics reports a floor, the body touches something
  // no steeper than about 41 degrees (0.75 is the cosine), or the query below finds the world
  // close underneath. A contact normal that is too short is replaced by the reversed velocity.
  bool grounded = landed || (p != nullptr && p->on_floor);
  bool contact = false;
  vector3d normal(0.0f, 0.0f, 0.0f);
  if (!grounded && p != nullptr && (p->flags & physical_interface::COLLIDED) != 0) {
    normal = p->contact_normal;
    if (normal.length2() <= 0.01f) normal = p->velocity * -1.0f;
    if (normal.length2() > 0.0f) {
      normal = normal * (1.0f / normal.length());
      contact = true;
      if (vector3d_dot(normal, world_up) >= 0.75f) grounded = true;
    }
  }
  if (!grounded && e->get_primary_region() != nullptr && (p == nullptr || p->velocity.y < 0.0f)) {
    const vector3d at = e->get_abs_position();
    vector3d hit, hit_normal;
    // Only for a body on its way down. Its own collisions are off during the query so that the
    // segment does not end on itself, and they are switched on again only if they were on.
    const bool collided = e->are_collisions_enabled();
    if (collided) e->enable_collisions(false, false);
    grounded = world_segment_query(at, at - world_up * 1.5f, e->get_primary_region(), 0x2003, hit, hit_normal, nullptr,
                                   nullptr);
    if (collided) e->enable_collisions(true, false);
  }
  if (p != nullptr) {
    // While the body still rises, following the floor would pull it back down, so this waits until
    // the upward speed is below 1 and nothing pending lifts it. After a bounce or a landing it is
    // allowed at once.
    const bool follow = grounded || landed || flight_count > 0 || (p->velocity.y < 1.0f && p->pending_change.y <= 0.0f);
    set_phys(p, physical_interface::FLOOR_FOLLOWING, follow);
  }
  // The launch animation has run out in the air; flight_started lets the flying one begin once.
  if (actions.empty() && !flight_started && !grounded && !landed) {
    flight_started = true;
    play_channel9(front ? "EXPLODE_FLY_FRONT" : "EXPLODE_FLY_BACK");
  }
  // A bounce off a wall, meaning a contact steeper than the floor limit. The body is pushed along
  // the flat part of the normal with half the launch speed: normal (1, 0, 0) and speed 480 give
  // 240 along x. The facing is compared with the normal anew, since the flight now goes that way.
  // flight_count limits this to one bounce.
  if (flight_count < 1 && !landed && !grounded && contact && std::fabs(vector3d_dot(normal, world_up)) < 0.75f) {
    release_all_actions();
    front = vector3d_dot(normal, e->get_abs_po()->get_z_facing()) > 0.0f;
    play_channel9(front ? "EXPLODE_FLY_FRONT" : "EXPLODE_FLY_BACK");
    vector3d h(normal.x, 0.0f, normal.z);
    if (h.length2() > 0.0f) h = h * (1.0f / h.length());
    if (p != nullptr) p->apply_force(h * (launch_speed * 0.5f), true);
    flight_count += 1;
  }
  // Runs once per flight because landed is set inside. An AI that carries someone lands on its
  // feet with its own animations; others land lying on the side they flew on.
  if (launched && !landed && grounded) {
    release_all_actions();
    landed = true;
    const bool holding = holds_someone(ai);
    const char* land = holding ? (front ? "EXPLODE_LAND_TO_STAND_FRONT" : "EXPLODE_LAND_TO_STAND_BACK")
                               : (front ? "EXPLODE_LAND_FRONT" : "EXPLODE_LAND_BACK");
    set_phys(p, physical_interface::FROM_FILE, true);
    if (e->sound != nullptr) e->sound.base()->play_3d_sound_grp(packed_name("KNOCK_DOWN"), 1.0f, 1.0f);
    play_channel9(land);
    flight_count += 1;
  }
  fall_timer = landed ? 0.0f : fall_timer + dt;
  // The landing animation is over. The lying flag passes the AI on to the prone goal, except when
  // it carries someone and stays standing; clearing launched ends the score of 1001.
  if (landed && actions.empty()) {
    if (!holds_someone(ai)) {
      ai.flags = front ? (ai.flags | LYING_FRONT) & ~LYING_BACK : (ai.flags | LYING_BACK) & ~LYING_FRONT;
      ai.flags |= THROWN_DOWN;
    }
    launched = false;
  }
  return r;
}

void exploded_goal::deactivate() {
  ai_component& ai = *owner;
  launched = false;
  ai.flags &= ~REACTION_RUNNING;
  ai.flags2 &= ~F2_EXPLODED;
  entity* e = get_entity();
  if (e != nullptr && e->ext != nullptr) e->ext->collision_exceptions.clear();
  fall_timer = 0.0f;
  if (on_vehicle) {
    if (e != nullptr) e->kill_anim(9);
  } else if (physical_interface* p = physics_of(e)) {
    // Gravity goes back to its saved strength and switch. If the body had no gravity before, its
    // remaining speed is wiped too, since nothing would bring it down.
    p->gravity_multiplier = saved_gravity;
    set_phys(p, physical_interface::GRAVITY, saved_flag4);
    p->flags |= physical_interface::FLOOR_FOLLOWING;
    if (!saved_flag4) {
      p->velocity = p->angular_velocity = vector3d(0.0f, 0.0f, 0.0f);
      p->pending_change = p->pending_half = vector3d(0.0f, 0.0f, 0.0f);
    }
  }
  given_velocity = false;
  ai.flags &= ~GIVEN_VELOCITY;
  active = false;
  release_all_actions();
}

// --- KNOCKDOWN --------------------------------------------------------------------------------------

knockdown_goal::knockdown_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("knockdown"); }

ai_goal* knockdown_goal::clone(ai_component* new_owner) { return new knockdown_goal(new_owner); }

float knockdown_goal::compute_priority(float) {
  ai_component& ai = *owner;
  priority = 0.0f;
  if (knocked) {
    // knocked holds the score for the whole fall. A new one needs a launchable AI that is neither
    // held nor lying and a hit of kind 8. The value lies just under a launch and above death, so a
    // killed AI still falls over first.
    priority = 1000.9f;
  } else if (!ai.is_held() && (ai.flags & LAUNCHABLE) != 0 && (ai.flags & (LYING_FRONT | LYING_BACK)) == 0 &&
             (ai.flags & HIT_RECEIVED) != 0 && ai.last_damage.kind == 8) {
    const vector3d& d = ai.last_damage.hit_dir;
    direction = vector3d(d.x, 0.0f, d.z);
    if (direction.length2() > 1e-10f) direction = direction * (1.0f / direction.length());
    priority = 1000.9f;
  }
  if (!active) knocked = false;
  return priority;
}

void knockdown_goal::activate() {
  active = true;
  ai_component& ai = *owner;
  entity* e = get_entity();
  // A dead AI lets go of the one it carries and leaves its vehicle before it falls; a living one
  // keeps both.
  if (e != nullptr && !e->is_alive()) {
    put_down_held(ai);
    if (on_vehicle(ai)) dismount(ai);
  }
  ai.stop_moving(false);
  knocked = true;
  landed = false;
  front = e != nullptr && vector3d_dot(direction, e->get_abs_po()->get_z_facing()) > 0.0f;
  // Faces along the push or against it, whichever is nearer to the present facing, to match the
  // animation chosen next.
  turn_along(ai, front ? direction : direction * -1.0f);
  start_anim(*this, front ? "EXPLODE_LAUNCH_FRONT" : "EXPLODE_LAUNCH_BACK", 9, true);
  ai.flags &= ~LYING_WOUNDED;
  ai.flags |= REACTION_RUNNING;
}

float knockdown_goal::think(float dt) {
  ai_component& ai = *owner;
  const float r = ai_goal::think(dt);
  // Two stages share one action list. Starting the landing fills the list again, so the test below
  // fails in the same think and passes only when the landing has ended.
  if (!landed && actions.empty()) {
    release_all_actions();
    landed = true;
    set_phys(physics_of(get_entity()), physical_interface::FROM_FILE, true);
    start_anim(*this, front ? "EXPLODE_LAND_FRONT" : "EXPLODE_LAND_BACK", 9, true);
  }
  if (landed && actions.empty()) {
    // Ends the score; the lying flag then hands the AI to the prone goal, which gets it up.
    knocked = false;
    ai.set_flags(LYING_BACK, !front);
    ai.set_flags(LYING_FRONT, front);
    ai.flags |= THROWN_DOWN;
    ai.flags2 &= ~F2_REACTION;
  }
  return r;
}

void knockdown_goal::deactivate() {
  knocked = false;
  landed = false;
  owner->flags &= ~REACTION_RUNNING;
  active = false;
  release_all_actions();
}

// --- PRONE ------------------------------------------------------------------------------------------

prone_goal::prone_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("prone"); }

void prone_goal::copy_settings(const prone_goal& from) {
  prone_time = from.prone_time;
  prone_time_var = from.prone_time_var;
}

ai_goal* prone_goal::clone(ai_component* new_owner) {
  auto* copy = new prone_goal(new_owner);
  copy->copy_settings(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

void prone_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "prone_time") {
    file.read_float(prone_time);
  } else if (key == "prone_time_var") {
    file.read_float(prone_time_var);
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

float prone_goal::compute_priority(float) {
  ai_component& ai = *owner;
  const bool lying = (ai.flags & (LYING_FRONT | LYING_BACK)) != 0;
  // A request to stand up is used once: it sets the score to 0, clears the lying flags and is then
  // dropped. Without it, the score also holds while the get-up action runs, when the lying flags
  // are already gone.
  const bool stand_up = (ai.flags2 & F2_STAND_UP) != 0;
  priority = !stand_up && (lying || !actions.empty()) ? 1.9f : 0.0f;
  if (stand_up) ai.flags &= ~(LYING_BACK | LYING_FRONT);
  ai.flags2 &= ~F2_STAND_UP;
  // A melee prone time is kept for a wound or a launch still under way, which may yet put the AI
  // down. With neither running and the AI not lying, it is stale.
  if ((ai.flags2 & (F2_WOUNDED_RUNNING | F2_EXPLODED)) == 0 && (ai.flags & (LYING_FRONT | LYING_BACK)) == 0) {
    ai.flags &= ~MELEE_PRONE;
    ai.prone_time = 0.0f;
  }
  return priority;
}

void prone_goal::activate() {
  active = true;
  ai_component& ai = *owner;
  ai.stop_moving(false);
  play(*this, (ai.flags & LYING_FRONT) != 0 ? "PRONE_FRONT" : "PRONE_BACK", 9, 0x80d);
  // Decides how long to lie: not at all after being hit while down, the time stored in
  // ai.prone_time after a melee hit, otherwise prone_time with a random part of prone_time_var.
  // The flags are cleared below because they count for one stay only.
  if ((ai.flags & LYING_WOUNDED) != 0) {
    prone_timer = 0.0f;
  } else if ((ai.flags & MELEE_PRONE) != 0) {
    prone_timer = ai.prone_time;
  } else {
    prone_timer = prone_time + prone_time_var * zv_rand_signed();
  }
  ai.flags &= ~(LYING_WOUNDED | MELEE_PRONE);
  ai.prone_time = 0.0f;
  if (physical_interface* p = physics_of(get_entity())) {
    p->flags &= ~(physical_interface::SURFACE_FLOOR | physical_interface::SNAP_TO_FLOOR);
    p->update_floor(false);
    // Saved before gravity is forced on, for deactivate to restore.
    saved_flag4 = (p->flags & physical_interface::GRAVITY) != 0;
    p->flags |= physical_interface::GRAVITY | physical_interface::IMMOVABLE;
  }
  ai.flags |= REACTION_RUNNING;
}

float prone_goal::think(float dt) {
  ai_component& ai = *owner;
  ai.flags2 |= F2_PRONE_RUNNING;
  entity* e = get_entity();
  // The time does not run while slot 12 still plays. A hit sets it to 0, so an AI that is hit on
  // the ground begins to get up.
  if (e != nullptr && e->anim_finished(12)) prone_timer = std::max(0.0f, prone_timer - dt);
  if ((ai.flags & HIT_RECEIVED) != 0) prone_timer = 0.0f;
  // The empty list keeps the get-up from being started twice. The side must be read for the
  // animation before its flags are cleared.
  if (prone_timer <= 0.0f && actions.empty()) {
    prone_timer = 0.0f;
    if (e != nullptr) e->kill_anim(9);
    start_anim(*this, (ai.flags & LYING_FRONT) != 0 ? "GET_UP_FRONT" : "GET_UP_BACK", 9, true);
    ai.flags &= ~(LYING_BACK | LYING_FRONT);
  }
  return ai_goal::think(dt);
}

void prone_goal::deactivate() {
  ai_component& ai = *owner;
  entity* e = get_entity();
  if (e != nullptr) e->kill_anim(9);
  if (physical_interface* p = physics_of(e)) {
    p->flags &= ~(physical_interface::SURFACE_FLOOR | physical_interface::SNAP_TO_FLOOR);
    p->update_floor(false);
    p->flags &= ~physical_interface::IMMOVABLE;
    set_phys(p, physical_interface::GRAVITY, saved_flag4);
  }
  ai.flags &= ~(REACTION_RUNNING | THROWN_DOWN);
  ai.flags2 &= ~F2_REACTION;
  active = false;
  release_all_actions();
}

bool prone_goal::set_num(const packed_name& name, float value) {
  static const packed_name t("PRONE_TIME"), v("PRONE_TIME_VAR");
  if (name == t) {
    prone_time = value;
  } else if (name == v) {
    prone_time_var = value;
  } else {
    return ai_goal::set_num(name, value);
  }
  return true;
}

bool prone_goal::get_num(const packed_name& name, float& out) {
  static const packed_name t("PRONE_TIME"), v("PRONE_TIME_VAR");
  if (name == t) {
    out = prone_time;
  } else if (name == v) {
    out = prone_time_var;
  } else {
    return ai_goal::get_num(name, out);
  }
  return true;
}

// --- FALLING ----------------------------------------------------------------------------------------

falling_goal::falling_goal(ai_component* owning_ai) : ai_goal(owning_ai) { type_name = packed_name("FALLING"); }

void falling_goal::copy_settings(const falling_goal& from) {
  max_fall_time = from.max_fall_time;
  kill_height = from.kill_height;
  // A copy of a character that takes no fall damage takes none either.
  zero_damage = from.zero_damage;
}

ai_goal* falling_goal::clone(ai_component* new_owner) {
  auto* copy = new falling_goal(new_owner);
  copy->copy_settings(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

void falling_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "kill_height") {
    file.read_float(kill_height);
  } else if (key == "max_fall_time") {
    file.read_float(max_fall_time);
  } else if (key == "zero_damage") {
    zero_damage = true;
  } else if (key == "non_zero_damage") {
    zero_damage = false;
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

// Runs from every scoring, whether or not the goal is current. Before activation top_height simply
// follows the AI, so a drop is measured from where the goal took over; while active it keeps the
// highest point. On the floor an active goal keeps top_height, because think still needs it to
// work out the drop.
void falling_goal::update_timers(float dt) {
  entity* e = get_entity();
  if (e == nullptr) return;
  physical_interface* p = physics_of(e);
  const float y = e->get_abs_position().y;
  const bool airborne = p != nullptr && !p->on_floor && (owner->flags & (LYING_FRONT | LYING_BACK)) == 0 &&
                        (p->flags & physical_interface::GRAVITY) != 0;
  if (airborne) {
    fall_time += dt;
    top_height = active ? std::max(top_height, y) : y;
  } else {
    fall_time = 0.0f;
    if (!active) top_height = y;
  }
}

float falling_goal::compute_priority(float dt) {
  update_timers(dt);
  entity* e = get_entity();
  // The AI must be in the air longer than max_fall_time, so a small step does not count. After
  // that, falling holds the score until think has seen the landing through.
  if (fall_time <= max_fall_time && !falling) {
    priority = 0.0f;
  } else {
    // A corpse that has landed scores 1000.5, above death's 1000, so its landing plays out first.
    // In the air 999.1 stays below death.
    priority = landed && e != nullptr && !e->is_alive() ? 1000.5f : 999.1f;
  }
  return priority;
}

void falling_goal::activate() {
  active = true;
  ai_component& ai = *owner;
  ai.flags &= ~(LYING_BACK | LYING_FRONT | LYING_WOUNDED | THROWN_DOWN);
  ai.flags2 &= ~F2_REACTION;
  falling = true;
  landed = false;
  land_anim_played = false;
  if (!play(*this, "FALLING", 9, 0x805)) play(*this, "EXPLODE_FLY_FRONT", 9, 0x805);
}

float falling_goal::think(float dt) {
  ai_component& ai = *owner;
  entity* e = get_entity();
  physical_interface* p = physics_of(e);
  if (e != nullptr && p != nullptr && p->on_floor) {
    const float y = e->get_abs_position().y;
    const float drop = top_height - y;
    auto* damage = e->damage != nullptr ? dynamic_cast<damage_interface*>(e->damage.base()) : nullptr;
    if (drop > safe_drop && damage != nullptr && !zero_damage && damage->damage_mod > 0.0f) {
      // Damage grows with the drop, and a drop of kill_height costs one point more than full
      // health at a damage_mod of 1. With kill_height 10 and a maximum of 99, a drop of 8 gives
      // 0.8 * 100 = 80; a damage_mod of 2 halves it to 40. The test above keeps the divisor over
      // 0, and the result is at least 1.
      const int amount = std::max(
          1, ftol_truncate(drop / kill_height * static_cast<float>(damage->hit_points.max + 1) / damage->damage_mod));
      damage->apply_damage(e, amount, DAMAGE_PLAIN, e->get_abs_position(), world_up, 0, packed_name(),
                           vector3d(0.0f, 0.0f, 0.0f));
      ai.flags2 |= F2_FALL_DAMAGE;
    }
    landed = true;
    if (!land_anim_played) {
      // Asked after the damage, so a fall that kills already gets the dead landing.
      const bool alive = e->is_alive();
      land_anim_played = play(*this, alive ? "FALLING_LAND" : "FALLING_LAND_DEAD", 9, 0x801);
      if (!land_anim_played && !alive) land_anim_played = play(*this, "EXPLODE_LAND_FRONT", 9, 0x801);
    }
    if (!e->is_alive()) {
      // Marked as lying, the corpse makes the death goal keep this pose instead of playing another
      // death.
      ai.flags = (ai.flags & ~(LYING_BACK | THROWN_DOWN)) | LYING_FRONT;
      ai.flags2 &= ~F2_REACTION;
    }
    fall_time = 0.0f;
    // With the top at the present height, the next think on the floor finds a drop of 0 and does
    // no damage again.
    top_height = y;
  } else {
    land_anim_played = false;
  }
  // If no landing animation could be played there is nothing to wait for, and the goal ends at
  // once; otherwise it waits for slot 9.
  if (landed && (!land_anim_played || e == nullptr || e->anim_finished(9))) falling = false;
  return ai_goal::think(dt);
}

void falling_goal::deactivate() {
  // Stops the fall or landing in slot 9, which was played directly and not as an action, so
  // releasing the actions would not end it.
  if (entity* e = get_entity()) e->kill_anim(9);
  falling = false;
  landed = false;
  active = false;
  release_all_actions();
}

bool falling_goal::set_num(const packed_name& name, float value) {
  static const packed_name t("MAX_FALL_TIME"), k("KILL_HEIGHT"), z("ZERO_DAMAGE");
  if (name == t) {
    max_fall_time = value;
  } else if (name == k) {
    kill_height = value;
  } else if (name == z) {
    // Truncated to a whole number first, so 0.5 leaves fall damage on.
    zero_damage = ftol_truncate(value) != 0;
  } else {
    return ai_goal::set_num(name, value);
  }
  return true;
}

bool falling_goal::get_num(const packed_name& name, float& out) {
  static const packed_name t("MAX_FALL_TIME"), k("KILL_HEIGHT"), z("ZERO_DAMAGE");
  if (name == t) {
    out = max_fall_time;
  } else if (name == k) {
    out = kill_height;
  } else if (name == z) {
    out = zero_damage ? 1.0f : 0.0f;
  } else {
    return ai_goal::get_num(name, out);
  }
  return true;
}

}  // namespace zv
