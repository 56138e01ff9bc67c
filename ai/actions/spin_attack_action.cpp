/*
 * Runs the charge as a small state machine over three flags: wind-up until spinning is set, spin
 * until recovering is set, then recovery until done. update ages both timers, moves the state on
 * and tests for contact, and its true result ends the action; strike deals the blow and a possible
 * counter-blow. start draws the spin time but leaves the flags alone, so stop has to clear them
 * before the pooled instance is used again.
 */
#include "ai/actions/spin_attack_action.h"

#include "ai/component/ai_component.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hero/hero_services.h"
#include "hwl/sound/aud_api.h"
#include "script/script_calls.h"

namespace zv {

namespace {

// Starts the level script's hook with the mech as its argument, in the next script pass.
void tell_script(const char* signature, entity* mech) {
  // A level without a script has no hook to tell.
  if (global_script_object == nullptr || global_script_instance == nullptr) return;
  // Begin and end are a pair: an unknown signature or a refused begin returns here, with no call
  // to close.
  const int index = find_global_script_function(signature);
  if (index < 0 || begin_global_script_call(index) == nullptr) return;
  push_script_arg_ptr(mech != nullptr ? mech->script_handle() : 0u);
  end_global_script_call(false);
}

void play(ai_component* ai, const char* set, uint32_t play_flags) {
  if (ai != nullptr) {
    ai->play_anim(packed_name(set), spin_attack_action::channel, play_flags, nullptr, nullptr, nullptr, nullptr, true);
  }
}

float drawn(float base, float var) { return base + var * zv_rand_signed(); }

}  // namespace

void spin_attack_action::start() {
  flags |= RUNNING;
  spin_timer = drawn(spin_time, spin_time_var);
  recover_timer = 0.0f;
  play(get_ai(), "SPIN_ATTACK_START", 0xA01);
  entity* e = get_entity();
  tell_script("lightmech_spin_start(entity)", e);
  loop_sound = 0;
  auto* sound = e != nullptr ? dynamic_cast<sound_ifc*>(e->sound.base()) : nullptr;
  if (sound != nullptr) {
    if (sound_entry* s = sound->play_3d_sound_grp_looped(packed_name("spin_attack"), 1.0f, 1.0f)) {
      loop_sound = s->instance;
    }
  }
}

void spin_attack_action::strike(entity& mech, entity& target) {
  auto* d = target.damage != nullptr ? dynamic_cast<damage_interface*>(target.damage.base()) : nullptr;
  if (d == nullptr) return;
  auto swinging = get_hero_services().goal_swing_attack;
  // Asked before the blow, so nothing the blow does to the target can change the answer.
  const bool counters = target.is_hero() && target.ai != nullptr && swinging != nullptr && swinging(&target);
  play_group(&target, "IMPACT");
  play_group(&target, "PAIN");
  const int amount = ftol_truncate(spin_damage);
  const vector3d from = mech.get_abs_position(), to = target.get_abs_position();
  // The blow may remove the mech, so a handle is tested afterwards instead of the reference.
  const entity_handle mech_alive(&mech);
  d->apply_damage(&mech, amount, DAMAGE_HEAVY, from, to - from, 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  if (!counters || mech_alive == nullptr) return;
  if (auto* own = mech.damage != nullptr ? dynamic_cast<damage_interface*>(mech.damage.base()) : nullptr) {
    own->apply_damage(&target, amount, DAMAGE_HEAVY, to, from - to, 0, packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  }
  if (ai_component* ai = get_ai()) ai->set_flags2(ai_component::KEEP_DAMAGE, true);
}

bool spin_attack_action::update(float dt) {
  spin_timer -= dt;
  if (spin_timer < 0.0f) spin_timer = 0.0f;
  recover_timer -= dt;
  if (recover_timer < 0.0f) recover_timer = 0.0f;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr) return true;
  if (!spinning) {
    // The wind-up's end is read on channel 2, as the mech's data has it.
    if (e->anim_finished(2)) {
      play(ai, "SPIN_ATTACK_LOOP", 0xA05);
      spinning = true;
    }
    // The spin timer already runs during the wind-up: 2.5 s drawn and 0.5 s of wind-up leave 2 s
    // of loop. No contact is tested yet.
    return done;
  }
  if (spin_timer <= 0.0f && !recovering) {
    recover_timer = drawn(recover_time, recover_time_var);
    recovering = true;
  }
  if (recovering && recover_timer <= 0.0f) done = true;
  entity* target = ai != nullptr ? ai->get_target() : nullptr;
  // Squared distances are compared, so an offset of (2, 0, 2) gives 8 and hits, while (3, 0, 1)
  // gives 10 and misses. Recovery does not switch the test off.
  if (target != nullptr && (target->get_abs_position() - e->get_abs_position()).length2() <= reach2) {
    strike(*e, *target);
    done = true;
  }
  return done;
}

void spin_attack_action::stop() {
  if (loop_sound != 0) audStopSound(loop_sound);
  play(get_ai(), "SPIN_ATTACK_END", 0xA01);
  spinning = done = recovering = false;
  tell_script("lightmech_spin_end(entity)", get_entity());
  flags &= ~RUNNING;
}

}  // namespace zv
