/*
 * Drives a two-cannon sentry through stand, deploy, fire and stand up again. compute_priority
 * advances idle_timer and bids for control, activate picks deploying or undeploying, and think
 * repeats each pass, choosing its branch from idle_timer and the owner's DEPLOYED bit. That bit
 * lives on the AI rather than in the goal, so the stance outlasts deactivation and the idle count
 * can go on while another goal runs. The cannon handles are filled by activate and emptied by
 * deactivate, so think relies on activate having run first. The helpers in sentry_support are open
 * to other goals as well.
 */
#include "enemies/robots/sentry_combat_goal.h"

#include <cmath>

#include "ai/actions/weapon_actions.h"
#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/physics/physical_interface.h"
#include "items/carried_item.h"
#include "items/item/handheld_item.h"
#include "script/script_calls.h"
#include "visual/entity_anim.h"

namespace zv {

using goal_bits::float_setting;

namespace sentry_support {

// A null entity counts as carrying nothing. Items that are not carried_item are passed over, and
// with duplicate ids the first in item order wins.
entity* item_with_id(entity* e, const char* id) {
  const int n = e != nullptr ? e->get_item_count() : 0;
  for (int i = 0; i < n; ++i) {
    carried_item* c = as_carried_item(e->get_item(static_cast<unsigned>(i)));
    if (c != nullptr && c->item_id == id) return c;
  }
  return nullptr;
}

// Does not return. The entity may be null here, in which case its name and file are reported as
// empty text.
void missing_part(const ai_goal& g, const char* label, const char* what, const char* name) {
  entity* e = g.get_entity();
  fatal_errorf("Goal '%s' of entity '%s' needs %s '%s' (entity file '%s')", label,
               e != nullptr ? e->id.get_name().c_str() : "", what, name, e != nullptr ? e->file_name.c_str() : "");
}

void tell_script(const char* signature, entity* e) {
  // A level without a script has no hook to tell.
  if (global_script_object == nullptr || global_script_instance == nullptr) return;
  const int index = find_global_script_function(signature);
  // Nothing may be pushed unless the call was really begun, so an unknown signature and a refused
  // call both leave here, before the argument.
  if (index < 0 || begin_global_script_call(index) == nullptr) return;
  push_script_arg_ptr(e != nullptr ? e->script_handle() : 0u);
  end_global_script_call(false);
}

}  // namespace sentry_support

namespace {

// One row ties a file key and a script name to a field. Copying, reading, setting and getting all
// walk this table, so a new float setting needs just its member and a row here.
const float_setting<sentry_combat_goal> settings[] = {
    {"comfort_threshhold", "COMFORT_THRESHHOLD", &sentry_combat_goal::comfort_threshhold},
    {"wait_to_close_timer", "WAIT_TO_CLOSE_TIMER", &sentry_combat_goal::wait_to_close_timer},
    {"distance_to_threat", "DISTANCE_TO_THREAT", &sentry_combat_goal::distance_to_threat},
    {"firing_time", "FIRING_TIME", &sentry_combat_goal::firing_time},
    {"firing_delay", "FIRING_DELAY", &sentry_combat_goal::firing_delay},
    {"deploy_speed", "DEPLOY_SPEED", &sentry_combat_goal::deploy_speed},
    {"undeploy_speed", "UNDEPLOY_SPEED", &sentry_combat_goal::undeploy_speed},
    {"rotation_speed", "ROTATION_SPEED", &sentry_combat_goal::rotation_speed},
};

struct sentry_names {
  packed_name l_arm{"L_ARM"};
  packed_name r_arm{"R_ARM"};
  packed_name is_deployed{"IS_DEPLOYED"};
};
// Built on the first call and then shared, so the names are not packed again in every think.
const sentry_names& names() {
  static const sentry_names n;
  return n;
}

void say(ai_component* ai, const char* line) {
  if (ai != nullptr && ai->speech != nullptr) ai->speech->say(pooled_string(line), 1.3f, 1.0f);
}

// Changes the one bit and keeps the other physics flags. An entity without physics is left alone.
void pin(entity* e, bool on) {
  if (e == nullptr || e->physical == nullptr) return;
  uint32_t& f = e->physical.base()->flags;
  f = on ? f | sentry_combat_goal::pinned_bit : f & ~sentry_combat_goal::pinned_bit;
}

// Plays the set on the channel; a played transition runs at speed.
void play(ai_goal& g, const char* set, int channel, uint32_t flags, float speed) {
  // When the set does not start, the speed is left alone too; otherwise it would alter whatever
  // clip already occupies the channel.
  if (!goal_bits::play(g, set, channel, flags)) return;
  entity* e = g.get_entity();
  if (entity_anim* a = e != nullptr ? e->get_anim(channel) : nullptr) a->set_timescale(speed);
}

bool channel_idle(const entity* e, int channel) { return e->get_anim(channel) == nullptr || e->anim_finished(channel); }

// The entity that shows the cannon in the sentry's hand; null until the item has made it.
entity* hand_of(entity* cannon) {
  auto* h = dynamic_cast<handheld_item*>(cannon);
  return h != nullptr ? h->get_hand_entity() : nullptr;
}

// The aimer aims with the cannon's hand entity; without one it keeps its own nodes.
void hand_over(aimer* a, entity* cannon) {
  // A null aimer, a missing cannon and a cannon without a hand entity all end here without a
  // change.
  if (entity* hand = a != nullptr ? hand_of(cannon) : nullptr) a->set_current_nodes(hand, nullptr);
}

}  // namespace

sentry_combat_goal::sentry_combat_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("SENTRY_COMBAT");
}

ai_goal* sentry_combat_goal::clone(ai_component* new_owner) {
  auto* g = new sentry_combat_goal(new_owner);
  g->copy_settings(*this);
  return g;
}

void sentry_combat_goal::copy_settings(const sentry_combat_goal& from) {
  // Copies tuning only. A clone starts with its own zero timers, empty handles and an equipment
  // check still to be done.
  for (const float_setting<sentry_combat_goal>& s : settings) this->*s.field = from.*s.field;
}

void sentry_combat_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (!goal_bits::read_setting(*this, settings, file, key)) ai_goal::handle_chunk(file, key);
}

bool sentry_combat_goal::set_num(const packed_name& name, float value) {
  return goal_bits::set_setting(*this, settings, name, value) || ai_goal::set_num(name, value);
}

bool sentry_combat_goal::get_num(const packed_name& name, float& out) {
  // Computed from the owner's flag instead of the table, so it has no field behind it; set_num
  // does not handle this name itself and passes it on to the base.
  if (name == names().is_deployed) {
    out = is_deployed() ? 1.0f : 0.0f;
    return true;
  }
  return goal_bits::get_setting(*this, settings, name, out) || ai_goal::get_num(name, out);
}

bool sentry_combat_goal::is_deployed() const { return (owner->flags & DEPLOYED) != 0; }

void sentry_combat_goal::update_timers(float dt) {
  // Counts only while another goal is in charge and the sentry is still down, so a standing sentry
  // never builds up a wait.
  if (!active && is_deployed()) idle_timer += dt;
}

float sentry_combat_goal::compute_priority(float dt) {
  // The qualified name calls this class's version directly, bypassing any override in a derived
  // class.
  sentry_combat_goal::update_timers(dt);
  // With the default wait of 15 s and no target, the priority is 0 at 14.9 s and 1 at 15 s. The
  // goal then asks for control just to stand up.
  priority = owner->get_target() == nullptr && idle_timer < wait_to_close_timer ? 0.0f : 1.0f;
  return priority;
}

void sentry_combat_goal::check_equipment() {
  if (equipment_checked_) return;
  equipment_checked_ = true;
  entity* e = get_entity();
  for (const char* id : {"l_ac", "r_ac"}) {
    if (sentry_support::item_with_id(e, id) == nullptr) sentry_support::missing_part(*this, "sentry_combat", "item", id);
  }
  if (owner->find_aimer(names().l_arm) == nullptr) sentry_support::missing_part(*this, "sentry_combat", "aimer", "L_ARM");
  if (owner->find_aimer(names().r_arm) == nullptr) sentry_support::missing_part(*this, "sentry_combat", "aimer", "R_ARM");
}

void sentry_combat_goal::activate() {
  ai_goal::activate();
  check_equipment();
  entity* e = get_entity();
  // Looked up on every activation, because deactivate clears both handles.
  left_cannon = sentry_support::item_with_id(e, "l_ac");
  right_cannon = sentry_support::item_with_id(e, "r_ac");
  hand_over(owner->find_aimer(names().l_arm), left_cannon.get());
  hand_over(owner->find_aimer(names().r_arm), right_cannon.get());
  if (owner->get_target() == nullptr) {
    // Without a target the goal bids only once the wait is over. idle_timer keeps its value here,
    // and that is what sends think into its stand-up branch.
    undeploy();
    return;
  }
  idle_timer = 0.0f;
  // Already down from an earlier activation: only the pose is restored, with no second transition,
  // script call or voice line.
  if (is_deployed()) {
    goal_bits::play(*this, "CROUCH_IDLE", 0, pose_flags);
  } else {
    deploy();
  }
}

void sentry_combat_goal::deploy() {
  entity* e = get_entity();
  // From here is_deployed answers true although the transition clip is still playing; think holds
  // back the aiming until that clip has finished.
  owner->flags |= DEPLOYED;
  sentry_support::tell_script("sentry_deploy(entity)", e);
  say(owner, "ACTIVATE");
  pin(e, true);
  owner->stop_moving(false);
  play(*this, "TO_CROUCH", transition_channel, transition_flags, deploy_speed);
  goal_bits::play(*this, "CROUCH_IDLE", 0, pose_flags);
}

// Mirrors deploy: the bit is cleared and the physics unpinned before the stand-up clip starts on
// the transition channel, with the new idle pose on channel 0.
void sentry_combat_goal::undeploy() {
  entity* e = get_entity();
  owner->flags &= ~DEPLOYED;
  sentry_support::tell_script("sentry_undeploy(entity)", e);
  say(owner, "DEACTIVATE");
  pin(e, false);
  play(*this, "TO_STAND", transition_channel, transition_flags, undeploy_speed);
  goal_bits::play(*this, "IDLE", 0, pose_flags);
}

void sentry_combat_goal::arm_aimers_off() {
  owner->enable_aimer(names().l_arm, false);
  owner->enable_aimer(names().r_arm, false);
  if (entity* e = get_entity()) {
    // Channels 4 and 5 hold the arm aim clips that think starts.
    e->kill_anim(4);
    e->kill_anim(5);
  }
}

float sentry_combat_goal::think(float dt) {
  entity* e = get_entity();
  if (e == nullptr) return ai_goal::think(dt);
  if (idle_timer >= wait_to_close_timer) {
    // Back to stand up: the stand-up over, the wait starts afresh.
    arm_aimers_off();
    // Until the clip ends the timer stays at its limit, so a target that appears in the middle of
    // standing up cannot start a new deployment.
    if (e->anim_finished(transition_channel)) idle_timer = 0.0f;
    return ai_goal::think(dt);
  }
  if (!is_deployed()) {
    arm_aimers_off();
    deploy();
    idle_timer = 0.0f;
    return ai_goal::think(dt);
  }
  entity* target = owner->get_target();
  // Aiming and firing wait for the squat to finish, since channel 9 carries that transition.
  if (target != nullptr && e->anim_finished(transition_channel)) {
    for (const packed_name* n : {&names().l_arm, &names().r_arm}) {
      if (!owner->is_aimer_enabled(*n)) owner->enable_aimer(*n, true);
    }
    if (channel_idle(e, 4)) goal_bits::play(*this, "RIGHT_AC_AIM", 4, aim_flags);
    if (channel_idle(e, 5)) goal_bits::play(*this, "LEFT_AC_AIM", 5, aim_flags);
    const vector3d at = target->get_abs_position();
    owner->set_aimer_point(names().l_arm, at);
    owner->set_aimer_point(names().r_arm, at);
    // The delay is loaded as a burst starts but runs down only when no action is left. With 2 s
    // bursts and a 3 s delay, bursts begin about 5 s apart.
    if (actions.empty()) {
      fire_timer = std::fmax(0.0f, fire_timer - dt);
      if (fire_timer <= 0.0f) {
        fire_timer = firing_delay;
        for (entity* cannon : {left_cannon.get(), right_cannon.get()}) {
          if (cannon == nullptr) continue;
          gun_fire_action* burst = gun_fire_action::cache::acquire(this);
          burst->init_timed(cannon, firing_time, nullptr);
          start_action(burst);
        }
      }
    }
    // Evaluated after the firing code, so a burst started in this very think already lowers the
    // turning value from rotation_speed (0.2 by default) to 0.1.
    owner->face_point(at, actions.empty() ? rotation_speed : 0.1f);
    sentry_target_dist2 = (at - e->get_abs_position()).length2();
    // Compared in squares to avoid a root: a threshold of 10 means beyond 100. The walk then aims
    // to end 0.5 * 10 = 5 units from the target.
    if (sentry_target_dist2 > comfort_threshhold * comfort_threshhold) {
      owner->goto_point(at, distance_to_threat * comfort_threshhold, true, true, false);
    }
  }
  return ai_goal::think(dt);
}

void sentry_combat_goal::deactivate() {
  // The wait for standing up is counted from this moment by update_timers. fire_timer is not
  // reset, so the rest of a firing delay carries over to the next activation.
  idle_timer = 0.0f;
  sentry_target_dist2 = 0.0f;
  if (entity* e = get_entity()) {
    e->kill_anim(0);
    e->kill_anim(4);
    e->kill_anim(5);
  }
  for (const packed_name* n : {&names().l_arm, &names().r_arm}) {
    if (aimer* a = owner->find_aimer(*n)) {
      a->set_enabled(false);
      // Undoes hand_over, giving the aimer its own nodes back before the cannon handles are
      // dropped.
      a->reset_current_nodes();
    }
  }
  left_cannon = nullptr;
  right_cannon = nullptr;
  ai_goal::deactivate();
}

}  // namespace zv
