/*
 * Keeps an AI in a fitting idle pose, with fidgets and spoken lines from time to time, at a score
 * low enough for other goals to outbid. choose_idle_anim picks the pose and records the state it
 * was picked for; think compares that record with the present state each frame and picks again
 * when it differs. A fidget borrows slot 0 and ends by going back through choose_idle_anim, which
 * also restarts the wait for the next one. The voice timer runs independently of the fidgets.
 */
#include "ai/goals/idle_goal.h"

#include "ai/component/ai_component.h"
#include "ai/voice/voice.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"

namespace zv {

namespace {

struct idle_names {
  packed_name fidget_time{"FIDGET_TIME"};
  packed_name fidget_vo_time{"FIDGET_VO_TIME"};
  packed_name fidget_time_var{"FIDGET_TIME_VAR"};
  packed_name immobile_idle{"IMMOBILE_IDLE"};
  packed_name face_enemy{"FACE_ENEMY"};
  packed_name idle_wall{"IDLE_WALL"};
  packed_name crouch_idle{"CROUCH_IDLE"};
  packed_name combat_idle{"COMBAT_IDLE"};
  packed_name idle{"IDLE"};
  packed_name crouch_fidget{"CROUCH_FIDGET"};
  packed_name fidget{"FIDGET"};
};

// The names are packed once, on the first call, and shared by all idle goals.
const idle_names& names() {
  static const idle_names n;
  return n;
}

// The AI flag bits the activation clears (the hit reactions' state) and the second word's one.
constexpr uint32_t reaction_bits = 0x4000 | 0x8000 | 0x10000;
constexpr uint32_t reaction_bit2 = 0x100;
// Flag word 1 bit 26: slot 0 keeps playing when a goal ends.
constexpr uint32_t keep_slot0 = 0x4000000;
// The physical interface's immobile bit.
constexpr uint32_t immobile_bit = 0x100;
// An entry flag that keeps a fidget from blending in.
constexpr uint32_t no_tween_entry = 0x10000000;

}  // namespace

// This first wait uses the settings' initial values, as the goal's keys are read later. Activation
// draws it again from the final ones.
idle_goal::idle_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = names().idle;
  if (fidget_time > 0.0f) fidget_timer = fidget_time + fidget_time_var * zv_rand_signed();
}

ai_goal* idle_goal::clone(ai_component* new_owner) {
  auto* copy = new idle_goal(new_owner);
  copy->copy_settings(*this);
  return copy;
}

void idle_goal::copy_settings(const idle_goal& from) {
  fidget_time = from.fidget_time;
  fidget_time_var = from.fidget_time_var;
  fidget_vo_time = from.fidget_vo_time;
  immobile_idle = from.immobile_idle;
  face_enemy = from.face_enemy;
}

void idle_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "fidget_time") {
    file.read_float(fidget_time);
  } else if (key == "fidget_time_var") {
    file.read_float(fidget_time_var);
  } else if (key == "fidget_vo_time") {
    file.read_float(fidget_vo_time);
  } else if (key == "immobile_idle") {
    // The key carries no value: its presence switches the setting on, and the matching "non_" key
    // switches it off.
    immobile_idle = true;
  } else if (key == "non_immobile_idle") {
    immobile_idle = false;
  } else if (key == "face_enemy") {
    face_enemy = true;
  } else if (key == "non_face_enemy") {
    face_enemy = false;
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

float idle_goal::compute_priority(float) {
  priority = 0.01f;
  return priority;
}

bool idle_goal::is_crouched() const { return (owner->flags & ai_component::CROUCHED) != 0; }

// Besides the cling flag, a strong tilt counts as being on a wall. The y part of a unit up axis is
// 1 when upright and falls to 0.8 at a tilt of about 37 degrees.
bool idle_goal::is_on_wall() const {
  if ((owner->flags & ai_component::WALL_CLING) != 0) return true;
  entity* e = get_entity();
  return e != nullptr && e->get_abs_po()->get_y_facing().y <= 0.8f;
}

bool idle_goal::has_target() const { return owner->get_target() != nullptr; }

// Tries the sets in the order wall, crouch, combat, plain, and stops at the first that plays. A
// crouched AI with a target thus gets CROUCH_IDLE, or COMBAT_IDLE if that is missing, or else
// IDLE.
void idle_goal::choose_idle_anim() {
  const idle_names& n = names();
  const bool crouched = is_crouched(), on_wall = is_on_wall(), target = has_target();
  const packed_name* candidates[] = {on_wall ? &n.idle_wall : nullptr, crouched ? &n.crouch_idle : nullptr,
                                     target ? &n.combat_idle : nullptr, &n.idle};
  for (const packed_name* set : candidates) {
    if (set != nullptr && owner->play_anim(*set, 0, idle_play_flags, nullptr, nullptr, nullptr, nullptr, true)) break;
  }
  // Recorded even when no set could be played; otherwise think would see a change and try again
  // every frame.
  last_crouched = crouched;
  last_on_wall = on_wall;
  last_has_target = target;
  fidget_playing = false;
  rearm_fidget_timer();
}

void idle_goal::rearm_fidget_timer() {
  if (fidget_time > 0.0f) fidget_timer = fidget_time + fidget_time_var * zv_rand_signed();
}

void idle_goal::play_fidget() {
  // Rearmed before the early returns, so an AI that is carrying, carried or without a fidget
  // animation waits a full interval instead of trying again each frame.
  rearm_fidget_timer();
  const grapple_link_record* link = owner->grapple_link;
  if (link != nullptr && (link->carrying != nullptr || link->carried_by != nullptr)) return;
  entity* e = get_entity();
  if (e == nullptr || e->anim == nullptr) return;
  unsigned entry_flags = 0;
  const pooled_string name =
      e->anim->choose_anim(is_crouched() ? names().crouch_fidget : names().fidget, nullptr, nullptr, nullptr, &entry_flags);
  if (name.empty()) return;
  // The 0x800 flag is left out when the chosen entry forbids blending. entry_flags starts at 0, so
  // an entry without flags blends in.
  e->play_anim(0, name, 0.0f, fidget_play_flags | ((entry_flags & no_tween_entry) == 0 ? 0x800u : 0u), 0);
  fidget_playing = true;
}

void idle_goal::end_fidget() {
  if (fidget_playing) choose_idle_anim();
}

float idle_goal::think(float dt) {
  // A change of state also cuts a fidget short: choose_idle_anim replaces slot 0 and clears
  // fidget_playing before the checks below.
  if (is_crouched() != last_crouched || is_on_wall() != last_on_wall || has_target() != last_has_target) {
    choose_idle_anim();
  }
  entity* e = get_entity();
  if (fidget_playing && e != nullptr && e->anim_finished(0)) end_fidget();
  // The wait counts only between fidgets, so a long fidget does not use up the next interval.
  if (!fidget_playing) {
    fidget_timer -= dt;
    if (fidget_timer < 0.0f) fidget_timer = 0.0f;
  }
  // The test of fidget_time is needed because the timer also rests at 0 when fidgets are switched
  // off.
  if (fidget_timer <= 0.0f && fidget_time > 0.0f && !fidget_playing) play_fidget();
  // A target keeps the voice timer full. With fidget_vo_time at 10, the AI stays quiet throughout
  // and speaks about 10 seconds after losing the target.
  if (has_target()) voice_timer = fidget_vo_time;
  voice_timer -= dt;
  if (voice_timer < 0.0f) voice_timer = 0.0f;
  // A line that is due waits until the current speech ends. A fidget_vo_time of 0 turns the lines
  // off.
  if (voice* v = owner->speech; v != nullptr && !v->is_speaking() && voice_timer <= 0.0f && fidget_vo_time > 0.0f) {
    voice_timer = fidget_vo_time;
    v->say_event(idle_voice_event, 0.01f, 1.0f, -1.0f);
  }
  if (face_enemy) {
    if (entity* target = owner->get_target()) owner->face_point(target->get_abs_position(), 1.0f);
  }
  return ai_goal::think(dt);
}

void idle_goal::activate() {
  active = true;
  owner->flags &= ~reaction_bits;
  owner->flags2 &= ~reaction_bit2;
  entity* e = get_entity();
  if (e != nullptr && e->physical != nullptr && immobile_idle) e->physical.base()->flags |= immobile_bit;
  // This also fills the recorded state, so the first think does not restart the pose.
  choose_idle_anim();
}

void idle_goal::deactivate() {
  entity* e = get_entity();
  if (e != nullptr && e->physical != nullptr && immobile_idle) e->physical.base()->flags &= ~immobile_bit;
  // The slot is left alone when the entity asks to keep it, so the next goal can take over the
  // running animation.
  if (e != nullptr && (e->flag_word1 & keep_slot0) == 0) e->kill_anim(0);
  active = false;
  release_all_actions();
}

bool idle_goal::set_num(const packed_name& name, float value) {
  const idle_names& n = names();
  if (name == n.fidget_time) {
    fidget_time = value;
  } else if (name == n.fidget_vo_time) {
    fidget_vo_time = value;
  } else if (name == n.fidget_time_var) {
    fidget_time_var = value;
  } else if (name == n.immobile_idle) {
    // The fraction is cut off, so 0.5 switches the setting off while 1 or -1 switches it on.
    // get_num later returns exactly 1 or 0, not the number given here.
    immobile_idle = ftol_truncate(value) != 0;
  } else if (name == n.face_enemy) {
    face_enemy = ftol_truncate(value) != 0;
  } else {
    return ai_goal::set_num(name, value);
  }
  return true;
}

bool idle_goal::get_num(const packed_name& name, float& out) {
  const idle_names& n = names();
  if (name == n.fidget_time) {
    out = fidget_time;
  } else if (name == n.fidget_vo_time) {
    out = fidget_vo_time;
  } else if (name == n.fidget_time_var) {
    out = fidget_time_var;
  } else if (name == n.immobile_idle) {
    out = immobile_idle ? 1.0f : 0.0f;
  } else if (name == n.face_enemy) {
    out = face_enemy ? 1.0f : 0.0f;
  } else {
    return ai_goal::get_num(name, out);
  }
  return true;
}

}  // namespace zv
