/*
 * Runs an action from start through update to stop, for three kinds: an animation on one channel,
 * a melee strike built on that animation, and a call into the level script. The initialisers only
 * store fields; start turns them into a playing animation or a script thread, and update polls
 * until that has ended. The strike shares the entity's ATTACK mark with its animation and takes
 * its damage from chosen_damage, which start may overwrite, so strike is of use only after start.
 * Initialise before each start, because pooled instances keep the fields of their last use.
 */
#include "ai/actions/anim_actions.h"

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/radio/radio_receiver.h"
#include "core/base/ftol.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "visual/entity_anim.h"
#include "world/collision/world_queries.h"

namespace zv {

void play_group(entity* e, const char* group) {
  if (e != nullptr && e->sound != nullptr) e->sound.base()->play_3d_sound_grp(packed_name(group), 1.0f, 1.0f);
}

namespace {

// Unlike the overload above, an empty name is allowed here and means no sound, so actions can pass
// their sound_group unchecked.
void play_group(entity* e, const pooled_string& group) {
  if (e != nullptr && e->sound != nullptr && !group.empty()) {
    e->sound.base()->play_3d_sound_grp(packed_name(group.c_str()), 1.0f, 1.0f);
  }
}

// Entry flags that reverse or (un)tween a chosen animation.
constexpr uint32_t entry_reverse = 0x4000000;
constexpr uint32_t entry_tween = 0x8000000;
constexpr uint32_t entry_no_tween = 0x10000000;

}  // namespace

// --- anim_action ------------------------------------------------------------------------------------

void anim_action::init(const pooled_string& name, int32_t slot, const pooled_string& group, bool loops,
                       bool reversed, bool opt_200, bool tweened, bool opt_20, float scale) {
  anim_name = name;
  channel = slot;
  sound_group = group;
  loop = loops;
  reverse = reversed;
  option_200 = opt_200;
  tween = tweened;
  option_20 = opt_20;
  time_scale = scale;
  direct = false;
  hold = false;
  chosen_damage = 0;
  chosen_recover_time = chosen_recover_var = 0.0f;
  chosen_flags = 0;
}

void anim_action::init_chosen(const pooled_string& name, int32_t slot, const pooled_string& group,
                              uint32_t flags_word, int32_t damage, float recover_time, float recover_var,
                              uint32_t entry_flags, float scale) {
  // The flags word and the table entry's flags both count, and the no-tween bit beats either tween
  // bit. For example flags_word 0x804 with entry_flags 0x10000000 gives loop on and tween off.
  init(name, slot, group, (flags_word & 0x4) != 0, (flags_word & 0x2) != 0 || (entry_flags & entry_reverse) != 0,
       (flags_word & 0x200) != 0,
       ((flags_word & 0x800) != 0 || (entry_flags & entry_tween) != 0) && (entry_flags & entry_no_tween) == 0,
       (flags_word & 0x20) != 0, scale);
  // These assignments must follow init, which clears direct and the four chosen results.
  direct = true;
  chosen_damage = damage;
  chosen_recover_time = recover_time;
  chosen_recover_var = recover_var;
  chosen_flags = entry_flags;
}

// For example a tweened loop gives 0x4001 + 0x4 + 0x800 = 0x4805, and the options
// melee_strike_action sets give 0x4001 + 0x8 + 0x200 + 0x800 = 0x4A09.
uint32_t anim_action::play_flags() const {
  uint32_t f = base_play_flags | (loop ? 0x4u : 0x8u);
  if (reverse) f |= 0x2;
  if (option_200) f |= 0x200;
  if (tween) f |= 0x800;
  if (option_20) f |= 0x20;
  return f;
}

// The zero vector makes the sweep test the sphere where it stands. True means free, and the stop
// point is not used.
bool anim_action::hold_spot_free(entity& e, const vector3d& at) const {
  vector3d stop;
  return world_sphere_sweep(at, hold_radius, vector3d(0.0f, 0.0f, 0.0f), e.get_primary_region(), stop, false);
}

void anim_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  if (e == nullptr) return;
  // A direct animation is played by its name and keeps the results given to init_chosen. Otherwise
  // the AI resolves the name and fills in damage, recovery and entry flags, which strike reads
  // later.
  if (direct) {
    e->play_anim(channel, anim_name, 0.0f, play_flags(), -1);
  } else if (ai_component* ai = get_ai()) {
    int damage = 0;
    unsigned entry = 0;
    ai->play_anim(packed_name(anim_name.c_str()), channel, play_flags(), &damage, &chosen_recover_time,
                  &chosen_recover_var, &entry, true);
    chosen_damage = damage;
    chosen_flags = entry;
  }
  // A channel that already counts as finished has nothing to scale, for instance when the request
  // started no animation.
  if (!e->anim_finished(channel)) {
    if (entity_anim* a = e->get_anim(channel)) a->set_timescale(time_scale);
  }
  play_group(e, sound_group);
  // Callers set hold after init, which clears it. It survives only when the starting spot is free,
  // so update has a good anchor to go back to from its first frame.
  if (hold) {
    const vector3d at = e->get_abs_position();
    if (e->get_primary_region() != nullptr && hold_spot_free(*e, at)) {
      anchor = at;
    } else {
      hold = false;
    }
  }
}

bool anim_action::update(float) {
  entity* e = get_entity();
  if (e == nullptr) return true;
  // The anchor follows the entity through free spots; on the first blocked frame the entity is put
  // back on the last free one.
  if (hold) {
    const vector3d at = e->get_abs_position();
    if (hold_spot_free(*e, at)) {
      anchor = at;
    } else {
      // set_abs_position turns the anchor into the parent's frame and marks the family dirty.
      e->set_abs_position(anchor);
    }
  }
  return e->anim_finished(channel);
}

// The channel is killed even if the animation has not ended, so stopping early is allowed.
void anim_action::stop() {
  if (entity* e = get_entity()) e->kill_anim(channel);
  time_scale = 1.0f;
  flags &= ~RUNNING;
}

// --- melee_strike_action ----------------------------------------------------------------------------

void melee_strike_action::init(const pooled_string& name, const pooled_string& group, int32_t slot, int32_t kind,
                               float extra_reach, float scale) {
  // A strike is fixed as a single forward pass with option_200 and tween on. A caller that wants
  // another damage_mod must set it after this call.
  anim_action::init(name, slot, group, false, false, true, true, false, scale);
  damage_kind = kind;
  reach = extra_reach;
  damage_mod = 1.0f;
}

// Sends nothing unless the partner has an ai_component and this AI has a receiver of its own; the
// message goes out through the sender's receiver.
void melee_strike_action::tell_partner(int32_t type) {
  ai_component* ai = get_ai();
  entity* partner = ai != nullptr ? ai->melee_partner.get() : nullptr;
  if (partner == nullptr || partner->ai == nullptr || ai->receiver == nullptr) return;
  auto* partner_ai = dynamic_cast<ai_component*>(partner->ai.base());
  if (partner_ai == nullptr) return;
  radio_message m;
  m.type = type;
  m.value = 256.0f;
  m.sender = ai;
  m.subject = ai->owner;
  ai->receiver->send(partner_ai, m);
}

void melee_strike_action::start() {
  anim_action::start();
  entity* e = get_entity();
  if (e != nullptr) {
    e->raise_signal(entity::ATTACK_BEGIN);
    // Drops a mark left over from an earlier animation, which would otherwise strike on the first
    // update.
    e->clear_raised(entity::ATTACK);
  }
  if (ai_component* ai = get_ai()) ai->flags |= ai_component::HEAD_OFF;
  tell_partner(strike_radio_begin);
}

void melee_strike_action::strike() {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr || !e->test_raised(entity::ATTACK)) return;
  // Consumed before the tests below, so a miss uses up the raise just as a hit does.
  e->clear_raised(entity::ATTACK);
  entity* target = ai->melee_partner.get();
  if (target == nullptr) return;
  const vector3d a = e->get_abs_position();
  const vector3d d = target->get_abs_position() - a;
  const float l = d.length();
  const vector3d forward = e->get_abs_po()->get_z_facing();
  // Nearly coincident positions give no usable direction, so the attacker's own facing stands in
  // and the division is avoided.
  const vector3d direction = l < 0.000001f ? forward : d * (1.0f / l);
  // With radii of 0.5 each and a reach of 1.0, a distance of 1.9 goes on and exactly 2.0 misses.
  // Written as a negation, the test also turns a NaN distance into a miss.
  if (!(e->get_radius() + target->get_radius() + reach > l)) {
    play_group(target, "MELEE_MISS");
    return;
  }
  const float p = forward.length() * direction.length();
  if (p != 0.0f) {
    // The angle against behind_angle (just below a right angle): away from the perpendicular the
    // cosine's sign answers as the arc cosine would, so the arc cosine is worked out near it alone.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, vector3d_dot(direction, forward) / p));
    // A cosine of 0.5 passes and -0.5 returns without an arc cosine. At 0 the angle 1.5707963
    // exceeds behind_angle, so a target exactly to the side is not struck, and no miss sound
    // plays.
    if (c < -1e-5f || (c <= 1e-5f && std::acos(c) > behind_angle)) return;
  }
  int applied = 0;
  auto* damage = target->damage != nullptr ? dynamic_cast<damage_interface*>(target->damage.base()) : nullptr;
  if (damage != nullptr) {
    // A damage of 15 with a modifier of 0.5 gives 7.5, truncated to 7. A modifier of 1 keeps the
    // integer out of float arithmetic.
    const int32_t amount =
        damage_mod == 1.0f ? chosen_damage : ftol_truncate(static_cast<float>(chosen_damage) * damage_mod);
    applied = damage->apply_damage(e, amount, damage_kind, a, direction, 0, packed_name(),
                                   vector3d(0.0f, 0.0f, 0.0f));
  }
  // Also reached with 0 when the target has no damage interface, so such a target sounds like a
  // miss.
  if (applied <= 0) {
    play_group(target, "MELEE_MISS");
    return;
  }
  play_group(target, "IMPACT");
  if (owner != nullptr && owner->wants_hit_notice()) owner->on_hit_delivered(target, applied, damage_kind, chosen_flags);
}

bool melee_strike_action::update(float dt) {
  // Strikes before the end check, so that a mark raised in the animation's last frame still
  // counts.
  strike();
  return anim_action::update(dt);
}

void melee_strike_action::stop() {
  entity* e = get_entity();
  if (e != nullptr) e->raise_signal(entity::ATTACK_END);
  anim_action::stop();
  ai_component* ai = get_ai();
  if (ai != nullptr) ai->flags &= ~ai_component::HEAD_OFF;
  // The partner must be told before melee_partner is cleared below, because tell_partner finds it
  // there.
  tell_partner(strike_radio_end);
  if (ai != nullptr) ai->melee_partner = nullptr;
}

// --- script_call_action -----------------------------------------------------------------------------

void script_call_action::set(int32_t lay, const pooled_string& sig, entity* a, entity* b, entity* c) {
  layout = lay;
  signature = sig;
  entity_a = a;
  entity_b = b;
  entity_c = c;
  // Without this a reused instance would still name its previous thread; a null thread makes
  // update report done.
  thread = nullptr;
  thread_serial = 0;
}

// The layout number given here must match the case in push_arguments. Numbers and vectors outside
// the layout keep old values, which that case does not read.
void script_call_action::init_none(const pooled_string& sig) { set(0, sig); }
void script_call_action::init(const pooled_string& sig, entity* a) { set(1, sig, a); }
void script_call_action::init_num(const pooled_string& sig, float n) {
  set(2, sig);
  number = n;
}
void script_call_action::init_vec(const pooled_string& sig, const vector3d& v) {
  set(3, sig);
  vector_a = v;
}
void script_call_action::init(const pooled_string& sig, entity* a, entity* b) { set(4, sig, a, b); }
void script_call_action::init(const pooled_string& sig, entity* a, entity* b, entity* c) { set(5, sig, a, b, c); }
void script_call_action::init(const pooled_string& sig, entity* a, float n) {
  set(6, sig, a);
  number = n;
}
void script_call_action::init(const pooled_string& sig, entity* a, entity* b, float n) {
  set(7, sig, a, b);
  number = n;
}
void script_call_action::init(const pooled_string& sig, entity* a, const vector3d& v) {
  set(8, sig, a);
  vector_a = v;
}
void script_call_action::init(const pooled_string& sig, entity* a, const vector3d& v, const vector3d& w) {
  set(9, sig, a);
  vector_a = v;
  vector_b = w;
}
void script_call_action::init(const pooled_string& sig, entity* a, entity* b, const vector3d& v,
                              const vector3d& w) {
  set(10, sig, a, b);
  vector_a = v;
  vector_b = w;
}
void script_call_action::init(const pooled_string& sig, entity* a, const vector3d& v, float n) {
  set(11, sig, a);
  vector_a = v;
  number = n;
}

namespace {

void push_entity(const entity_handle& h) {
  entity* e = h.get();
  // The 0 still takes up an argument place, so the arguments after it do not shift.
  push_script_arg_ptr(e != nullptr ? e->script_handle() : 0u);
}
void push_vector(const vector3d& v) { push_script_arg_vector3d(v.x, v.y, v.z); }

}  // namespace

void script_call_action::push_arguments() const {
  // The comma operators evaluate left to right, which fixes the push order. Layout 0 falls to the
  // default and pushes nothing.
  switch (layout) {
    case 1: push_entity(entity_a); break;
    case 2: push_script_arg_num(number); break;
    case 3: push_vector(vector_a); break;
    case 4: push_entity(entity_a), push_entity(entity_b); break;
    case 5: push_entity(entity_a), push_entity(entity_b), push_entity(entity_c); break;
    case 6: push_entity(entity_a), push_script_arg_num(number); break;
    case 7: push_entity(entity_a), push_entity(entity_b), push_script_arg_num(number); break;
    case 8: push_entity(entity_a), push_vector(vector_a); break;
    case 9: push_entity(entity_a), push_vector(vector_a), push_vector(vector_b); break;
    case 10: push_entity(entity_a), push_entity(entity_b), push_vector(vector_a), push_vector(vector_b); break;
    case 11: push_entity(entity_a), push_vector(vector_a), push_script_arg_num(number); break;
    default: break;
  }
}

void script_call_action::start() {
  thread = nullptr;
  thread_serial = 0;
  const int index = find_global_script_function(signature.c_str());
  if (index >= 0) thread = begin_global_script_call(index);
  // Arguments belong between the begin and end calls. If the function is not found or no thread
  // begins, nothing is pushed and the first update reports done.
  if (thread != nullptr) {
    thread_serial = thread->serial;
    push_arguments();
    end_global_script_call(false);
  }
  flags |= RUNNING;
}

bool script_call_action::update(float) {
  // The pointer is only compared together with its serial, not dereferenced, since the thread may
  // have ended.
  return global_script_instance == nullptr || thread == nullptr ||
         !global_script_instance->has_thread(thread, thread_serial);
}

}  // namespace zv
