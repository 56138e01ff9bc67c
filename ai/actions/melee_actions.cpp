/*
 * Drives an AI's close combat: it names the animation and sound for striking with a held item, and
 * runs attacks that can chain from move to move. choose_move picks the first move and start plays
 * it. Each update then tests for victims when the animation signals a blow, or at every update for
 * moves without a signal, and afterwards lets chain start the next queued move. The current move,
 * its list of hits and the link queue are shared by these steps, and the target is the
 * melee_partner kept in the AI component.
 */
#include "ai/actions/melee_actions.h"

#include <cmath>
#include <string>

#include "ai/actions/weapon_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/radio/radio_receiver.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/text/packed_name.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/entity.h"
#include "entity/base/entity_queries.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "frontend/frontend_services.h"
#include "items/carried_item.h"
#include "items/weapon_queries.h"
#include "script/script_calls.h"
#include "visual/entity_anim.h"
#include "world/collision/capsule_colgeom.h"

namespace zv {

// Looks for the most specific animation the entity has: the item's name with its arm suffix, the
// plain item name, USE_MELEE_ITEM, and at last PUNCH. The sound name always comes from the item,
// whichever animation wins.
void melee_item_action::init(entity* melee_item, int32_t anim_slot, int32_t damage) {
  item = melee_item;
  const carried_item* c = as_carried_item(melee_item);
  const anim_name_text base = anim_name_text("USE_") + (c != nullptr ? c->item_name.c_str() : "");
  // A name that does not fit the fixed text is built again as a std::string, so the sound still
  // gets the whole name.
  sound_name = base.too_long() ? pooled_string((std::string("USE_") + c->item_name.c_str()).c_str())
                               : pooled_string(base.c_str());
  anim_name_text chosen("PUNCH");
  entity* e = get_entity();
  if (e != nullptr && e->anim != nullptr) {
    const anim_name_text candidates[] = {base + (melee_item != nullptr ? arm_suffix(*melee_item) : ""), base,
                                    anim_name_text("USE_MELEE_ITEM")};
    for (const anim_name_text& name : candidates) {
      // A name that did not fit is passed over, as looking it up could not find the animation
      // meant.
      if (name.too_long()) continue;
      if (!e->anim->choose_anim(packed_name(name.c_str()), nullptr, nullptr, nullptr, nullptr).empty()) {
        chosen = name;
        break;
      }
    }
  }
  const float item_reach = melee_item != nullptr ? weapon::damage_mod(*melee_item) : 0.0f;
  melee_strike_action::init(pooled_string(chosen.c_str()), sound_name, anim_slot, damage, item_reach, 1.0f);
}


// --- melee_attack_action ----------------------------------------------------------------------------

namespace {

constexpr uint32_t lying_bits = ai_component::LYING_FRONT | ai_component::LYING_BACK;
constexpr uint32_t attacking_bit = 0x8000000;     // bit 27
constexpr uint32_t prone_bit = 0x20000000;        // bit 29
constexpr uint32_t beamable_bit = 0x80000000u;    // flag word 2, bit 31
// The low byte of a team word is a side's own id and the rest are team bits: 0x203 has id 3 and
// team bit 0x200.
constexpr uint32_t team_bits = 0xffffff00u;

bool alive(entity* e) { return e != nullptr && e->is_alive(); }

// With this option on, chain skips its target and hit conditions, and queue_combo takes links
// without a living partner.
bool combo_tester() {
  return startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::COMBO_TESTER];
}

vector3d forward_of(entity& e) { return e.get_abs_po()->get_z_facing(); }

// Where a blow starts or lands: the entity's position (the hero's pelvis) and radius, narrowed to
// a capsule's middle and reach when that is smaller.
void reach_sphere(entity& e, bool hero_pelvis, float upright_extra, float melee_distance, vector3d& point,
                  float& radius) {
  point = e.get_abs_position();
  if (hero_pelvis && e.is_hero()) {
    if (auto* c = dynamic_cast<conglomerate*>(&e)) {
      if (entity* pelvis = c->get_member(pooled_string("BIP01 PELVIS"))) point = pelvis->get_abs_position();
    }
  }
  radius = e.get_radius();
  colgeom* g = e.get_colgeom();
  // Anything but a capsule keeps the entity's position and radius as set above.
  if (g == nullptr || g->get_type() != colgeom::CAPSULE) return;
  const auto* cap = static_cast<const capsule_colgeom*>(g);
  const vector3d axis = cap->world_end - cap->world_base;
  const float length = axis.length();
  const vector3d up = e.get_abs_po()->get_y_facing();
  // The capsule counts as upright when its axis is within about 37 degrees of the entity's up
  // axis, the angle whose cosine is 0.8. The absolute value accepts either end on top, and the
  // length test keeps a zero axis out of the division.
  const bool upright = length > 0.0f && std::fabs(vector3d_dot(axis, up) / (length * up.length())) > 0.8f;
  // Upright, a capsule of radius 0.4 with 0.2 extra reaches 0.6. Tilted, one of length 1.2 and
  // radius 0.4 reaches 1.6, since its length now lies along the blow.
  const float r = upright ? cap->world_radius + upright_extra + melee_distance : length + cap->world_radius;
  // The centre moves only together with the smaller radius, and then it replaces the pelvis
  // position as well.
  if (r < radius) {
    radius = r;
    point = (cap->world_base + cap->world_end) * 0.5f;
  }
}

// Two entities at nearly the same spot have no usable direction between them, so the facing of e
// stands in and nothing is divided by zero.
vector3d unit_or_forward(const vector3d& d, entity& e) {
  const float l = d.length();
  return l < 1e-6f ? forward_of(e) : d * (1.0f / l);
}

}  // namespace

const char* melee_attack_action::move_name(int32_t type) {
  switch (type) {
    case 1: return "KICK";
    case 2: return "JUMP";
    case 3: return "SPECIAL";
    case 4: return "PUNCH_C";
    case 5: return "PUNCH_B";
    case 6: return "PUNCH_L";
    case 7: return "PUNCH_R";
    case 8: return "KICK_C";
    case 9: return "KICK_B";
    case 10: return "KICK_L";
    case 11: return "KICK_R";
    case 14: return "DRAGON_PUNCH";
    case 15: return "DRAGON_KICK";
    // Types without a name of their own, such as 0, 12 and 13, are punches.
    default: return "PUNCH";
  }
}

// Resets the move, then looks it up by type. Without an AI or a combo table the move stays empty,
// and start then kills the weapon animation instead of playing one.
void melee_attack_action::choose_move(int32_t type, int32_t, bool allow9, bool allow25) {
  move = combo_move{};
  allow_flag9 = allow9;
  allow_flag25 = allow25;
  attack_type = type;
  ai_component* ai = get_ai();
  if (ai == nullptr || ai->combos == nullptr) return;
  move = ai->combos->find_move(packed_name(move_name(type)));
  if (move.anim != packed_name()) return;
  // A missing directional move falls back to the plain one and changes attack_type with it: type 6
  // without PUNCH_L becomes type 0. update then no longer treats the attack as directional and
  // turns the attacker to the target.
  if (type >= 5 && type <= 7) {
    attack_type = 0;
    move = ai->combos->find_move(packed_name("PUNCH"));
  } else if (type >= 9 && type <= 11) {
    attack_type = 1;
    move = ai->combos->find_move(packed_name("KICK"));
  }
}

void melee_attack_action::tell(ai_component* to, int32_t type) {
  ai_component* ai = get_ai();
  if (to == nullptr || ai == nullptr || ai->receiver == nullptr) return;
  radio_message m(ai, type, 256.0f);
  // The message carries the number of moves begun so far, so the count must be up to date before a
  // call: begin_move raises it first, and stop sends before setting it to zero.
  m.extra = combo_count;
  m.subject = ai->owner;
  ai->receiver->send(to, m);
}

void melee_attack_action::tell_target(int32_t type) {
  ai_component* ai = get_ai();
  if (ai != nullptr) tell(ai_component::ai_of_entity(ai->melee_partner.get()), type);
}

void melee_attack_action::begin_move(uint32_t play_flags) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr) return;
  if (entity_anim* a = e->play_anim(weapon_anim_slot, pooled_string(move.anim.c_str()), 0.0f, play_flags, -1)) {
    a->set_timescale(0.9f);
  }
  if (!move.script.empty()) {
    // The script is called only if its function exists. It gets the attacker's handle and then the
    // target's, or 0 without a target.
    const int index = find_global_script_function(move.script.c_str());
    if (index >= 0 && begin_global_script_call(index) != nullptr) {
      entity* target = ai->melee_partner.get();
      push_script_arg_ptr(e->script_handle());
      push_script_arg_ptr(target != nullptr ? target->script_handle() : 0u);
      end_global_script_call(false);
    }
  }
  ++combo_count;
  tell_target(radio_attack_begin);
  play_group(e, "ATTACK");
}

void melee_attack_action::start() {
  flags |= RUNNING;
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr) return;
  saved_flag9 = (ai->flags & ai_component::START_BIT) != 0;
  // The allow flags can only take a reaction away: a bit that was off before the attack stays off
  // even when allowed.
  ai->set_flags(ai_component::START_BIT, saved_flag9 && allow_flag9);
  saved_flag25 = (ai->flags & ai_component::EXPLOSION_REACTS) != 0;
  ai->set_flags(ai_component::EXPLOSION_REACTS, saved_flag25 && allow_flag25);
  // Must come before begin_move, which counts the first move as 1.
  combo_count = 0;
  if (move.anim == packed_name()) {
    e->kill_anim(weapon_anim_slot);
  } else {
    // An opening move plays with the 0x800 bit unless it is flagged against tweening. chain does
    // the reverse and sets the bit only for moves that force it.
    begin_move((move.flags & COMBO_FORCE_NO_TWEEN) != 0 ? 0x209u : 0xA09u);
  }
  ai->stop_moving(true);
  hits.clear();
  multi_hit_timer = 0.0f;
  hit_something = false;
  // An old ATTACK event would otherwise land a blow at the first update, before the new animation
  // has signalled one.
  e->clear_raised(entity::ATTACK);
  ai->flags |= ai_component::HEAD_OFF | attacking_bit;
}

void melee_attack_action::stop() {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e != nullptr) {
    e->kill_anim(weapon_anim_slot);
    if (entity_anim* a = e->get_anim(0)) a->set_time(0.0f);
  }
  // start does not empty the queue, so links left here would be chained into the next attack.
  queue.clear();
  if (ai != nullptr) {
    ai->set_flags(ai_component::START_BIT, saved_flag9);
    ai->set_flags(ai_component::EXPLOSION_REACTS, saved_flag25);
    ai->flags &= ~(ai_component::HEAD_OFF | attacking_bit);
    // The end message finds its receiver through melee_partner, so it has to go out before the
    // partner is cleared.
    tell_target(radio_attack_end);
    ai->melee_partner = nullptr;
  }
  combo_count = 0;
  ai_action::stop();
}

bool melee_attack_action::was_hit(const entity* victim) const {
  for (const entity_handle& h : hits) {
    if (h.get() == victim) return true;
  }
  return false;
}

// True when the move has a combo code and the owner deals its own hits. Such moves skip the arc
// test, get a reach of 1000 and go through deliver_hit instead of the damage interface.
bool melee_attack_action::own_hits() const {
  return move.code_combo >= 0 && owner != nullptr && owner->delivers_own_hits();
}

// Bits 0 to 3 of arc_mask stand for the entity's forward, backward, negative x and positive x
// axes. One chosen axis within target_arc radians of v is enough: with mask 0x5 and an arc of 0.5,
// a victim 0.3 off forward passes on bit 0.
bool melee_attack_action::arcs_pass(entity& e, const vector3d& v) const {
  if ((move.flags & COMBO_TARGET_IGNORE_ARC) != 0 || own_hits()) return true;
  const po& frame = *e.get_abs_po();
  const vector3d axes[4] = {frame.get_z_facing(), frame.get_z_facing() * -1.0f, frame.get_x_facing() * -1.0f,
                            frame.get_x_facing()};
  for (int i = 0; i < 4; ++i) {
    if ((move.arc_mask & (1u << i)) == 0) continue;
    const float p = axes[i].length() * v.length();
    if (p == 0.0f) continue;
    // Rounding can push the cosine just past 1, where acos gives NaN and the comparison would fail
    // for a victim dead ahead.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, vector3d_dot(axes[i], v) / p));
    if (std::acos(c) <= move.target_arc) return true;
  }
  return false;
}

// Gathers the possible victims in range, then follows one of two ways: a multi-hit move strikes
// each one inside its arcs, and any other move settles on a single victim and tests its reach.
void melee_attack_action::hit_test(entity& e, float dt) {
  ai_component* ai = get_ai();
  if (ai == nullptr) return;
  vector3d origin = e.get_abs_position();
  if (e.is_hero()) {
    if (auto* c = dynamic_cast<conglomerate*>(&e)) {
      if (entity* pelvis = c->get_member(pooled_string("BIP01 PELVIS"))) origin = pelvis->get_abs_position();
    }
  }
  node_vector<entity*> candidates;
  {
    find_entities_in_radius(find_mask, origin, move.target_range_adjust + search_reach, e.get_primary_region());
    const uint32_t own_id = ai->team & 0xffu;
    for (entity* c : entity_query_results()) {
      if (c == nullptr || c == &e) continue;
      if (ai_component* cai = ai_component::ai_of_entity(c)) {
        // An id of 0 belongs to no side, so it never excludes anyone here. Those left must still
        // share a bit with enemy_teams.
        if (own_id != 0 && (cai->team & 0xffu) == own_id) continue;
        if ((cai->team & team_bits & ai->enemy_teams) == 0) continue;
      } else if (e.is_hero() && (c->flag_word2 & beamable_bit) == 0) {
        continue;
      }
      candidates.push_back(c);
    }
  }
  if ((move.flags & COMBO_MULTI_HIT) != 0) {
    multi_hit_timer = multi_hit_timer > dt ? multi_hit_timer - dt : 0.0f;
    // Moves without a signal get here at every update, so the timer spaces out their tests. A
    // signalled move ignores the timer.
    if (multi_hit_timer > 0.0f && (move.flags & COMBO_NON_SIGNAL) != 0) return;
    multi_hit_timer = multi_hit_period;
    for (entity* c : candidates) {
      // The list is emptied only when a move begins, so a multi-hit move strikes each victim once
      // at most.
      if (was_hit(c)) continue;
      const vector3d v = unit_or_forward(c->get_abs_position() - origin, e);
      if (arcs_pass(e, v)) strike(c, v);
    }
    return;
  }
  // Without this a move that tests at every update would strike again and again until its
  // animation ended.
  if ((move.flags & COMBO_NON_SIGNAL) != 0 && hit_something) return;
  entity* victim = nullptr;
  // Scores each candidate by the cosine of its angle to an allowed axis, divided by its distance.
  // Dead ahead at 2 scores 0.5 and at 4 scores 0.25, but one at 60 degrees and 0.5 away scores 1.0
  // and wins, if that angle is within the arc.
  if ((move.flags & COMBO_CALC_TARGET) != 0) {
    float best = -3.4028235e38f;
    const po& frame = *e.get_abs_po();
    const vector3d axes[4] = {frame.get_z_facing(), frame.get_z_facing() * -1.0f, frame.get_x_facing() * -1.0f,
                              frame.get_x_facing()};
    for (entity* c : candidates) {
      ai_component* cai = ai_component::ai_of_entity(c);
      if (cai != nullptr && (cai->flags & lying_bits) != 0) continue;
      vector3d d = c->get_abs_position() - origin;
      // Height is left out, so a victim on a step above is ranked like one on level ground.
      d.y = 0.0f;
      float s;
      const float l = d.length();
      // A candidate almost on top of the attacker counts as 0.001 away and straight ahead.
      if (l <= 0.001f) {
        s = 1000.0f;
        d = forward_of(e);
      } else {
        s = 1.0f / l;
      }
      const vector3d u = unit_or_forward(d, e);
      for (int i = 0; i < 4; ++i) {
        const bool ignore = (move.flags & COMBO_TARGET_IGNORE_ARC) != 0;
        if (!ignore && (move.arc_mask & (1u << i)) == 0) continue;
        // When arcs are ignored the candidate's own direction serves as the axis. Its cosine is
        // then about 1, so the nearest one wins, and a single pass is enough.
        vector3d a = ignore ? d : axes[i];
        a.y = 0.0f;
        a = unit_or_forward(a, e);
        const float score = vector3d_dot(a, u);
        if (score > move.target_arc_cos && score * s > best) {
          best = score * s;
          victim = c;
        }
        if (ignore) break;
      }
    }
  } else {
    victim = ai->melee_partner.get();
  }
  if (victim == nullptr || victim->damage == nullptr || !victim->is_alive()) return;
  if (ai_component* vai = ai_component::ai_of_entity(victim); vai != nullptr && (vai->flags & lying_bits) != 0) return;
  vector3d a_point, v_point;
  float a_radius, v_radius;
  reach_sphere(e, true, 0.2f, 0.0f, a_point, a_radius);
  ai_component* vai = ai_component::ai_of_entity(victim);
  reach_sphere(*victim, false, 0.1f, vai != nullptr ? vai->melee_distance : 0.0f, v_point, v_radius);
  const vector3d d = v_point - a_point;
  const vector3d v = unit_or_forward(d, e);
  // The blow lands if the distance is below both radii plus the move's adjustment: with 0.6, 0.5
  // and 0.3 the reach is 1.4, so a victim at 1.3 is hit and one at 1.5 is not.
  const float reach = own_hits() ? 1000.0f : v_radius + a_radius + move.target_range_adjust;
  if (reach > d.length() && arcs_pass(e, v)) strike(victim, v);
}

void melee_attack_action::strike(entity* victim, const vector3d& v) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (victim == nullptr || e == nullptr || ai == nullptr) return;
  hit_something = true;
  const float factor = owner != nullptr ? owner->melee_damage_factor(attack_type, &move, victim) : 1.0f;
  // Adding 0.5 before truncating rounds to the nearest whole number: 15 at a factor of 1.5 gives
  // 23, and 10 at 1.24 gives 12.
  const int32_t amount = static_cast<int32_t>(std::trunc(static_cast<float>(move.damage) * factor + 0.5f));
  const int32_t kind = (move.flags & COMBO_EXPLOSIVE) != 0 ? 6 : 3;
  ai_component* vai = ai_component::ai_of_entity(victim);
  // Only a victim that is itself attacking gets this bit; its own attack ends in update when the
  // bit is seen.
  if ((move.flags & COMBO_COMBO_BREAKER) != 0 && vai != nullptr && (vai->flags & attacking_bit) != 0) {
    vai->set_flags2(ai_component::CLEARED_EACH_FRAME, true);
  }
  int32_t done = 0;
  if (own_hits()) {
    done = owner->deliver_hit(move.code_combo, &move, victim, amount, kind, v);
  } else if (auto* d = dynamic_cast<damage_interface*>(victim->damage.base())) {
    done = d->apply_damage(e, amount, kind, e->get_abs_position(), v, static_cast<int>(move.flags),
                           move.wounded_anim, vector3d(0.0f, 0.0f, 0.0f));
  }
  if (done >= 1) {
    play_group(victim, "IMPACT");
    if (owner != nullptr && owner->wants_hit_notice()) owner->on_hit_delivered(victim, amount, kind, move.flags);
    // A negative prone_time means the move leaves the victim's prone state as it is.
    if (vai != nullptr && victim->is_alive() && move.prone_time >= 0.0f) {
      vai->flags |= prone_bit;
      vai->prone_time = move.prone_time + move.prone_time_var * zv_rand_signed();
    }
    if (e->is_hero()) {
      if (get_frontend_services().award_style_bonus != nullptr) {
        get_frontend_services().award_style_bonus(move.style_index, done);
      }
      const bool heavy = (move.flags & (COMBO_BIG_HIT | COMBO_EXPLOSIVE)) != 0;
      // A blow that leaves the victim dead uses 0.9; on a survivor a heavy one uses 0.5 and a
      // light one 0.15.
      const float chance = victim->is_alive() ? (heavy ? 0.5f : 0.15f) : 0.9f;
      if (zv_rand_unit() < chance) slowmo_effect::start(heavy ? 1.25f : 0.65f, 0.075f);
    }
  }
  // With nothing queued and no combo left to follow from here, the victim is told at once that the
  // attack is over, and need not wait for stop.
  if (vai != nullptr && queue.empty() && ai->combos != nullptr) {
    // The animation's time is read only while it plays; -1 stands for a finished one.
    const float t = e->anim_finished(weapon_anim_slot) ? -1.0f : e->get_anim(weapon_anim_slot)->time;
    if (ai->combos->count_combos(move.name, t, true) == 0) tell(vai, radio_attack_end);
  }
  // The victim is recorded even if no damage was done, so a blocked blow also meets
  // COMBO_REQUIRE_HIT.
  hits.push_back(entity_handle(victim));
}

// Starts the first queued link once its time has come. A link with a negative anim_time waits for
// the end of the current animation.
void melee_attack_action::chain() {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr || queue.empty() || ai->combos == nullptr) return;
  const combo_link link = queue.front();
  const bool played = e->anim_finished(weapon_anim_slot);
  if (!played && !(link.anim_time >= 0.0f && e->get_anim(weapon_anim_slot)->time >= link.anim_time)) return;
  const combo_move& to = ai->combos->find_move(link.to_move);
  if (!combo_tester()) {
    entity* target = ai->melee_partner.get();
    const bool target_ok = (to.flags & COMBO_NON_REQUIRE_TARGET) != 0 || alive(target);
    // The hit asked for is one by the current move on the current partner, so this test must come
    // before the list is emptied below.
    const bool hit_ok = (to.flags & COMBO_REQUIRE_HIT) == 0 || (hit_something && was_hit(target));
    if (!target_ok || !hit_ok) {
      // The whole queue goes, because the later links continue from the move that was just
      // refused.
      queue.clear();
      return;
    }
  }
  attack_type = link.button;
  move = to;
  queue.erase(queue.begin());
  if (move.anim != packed_name()) {
    begin_move((move.flags & COMBO_FORCE_TWEEN) != 0 ? 0xA09u : 0x209u);
  } else {
    e->kill_anim(weapon_anim_slot);
  }
  hits.clear();
  multi_hit_timer = 0.0f;
  hit_something = false;
}

// The blow is tested before chain runs, so an event raised in the frame of a change still belongs
// to the old move and can meet the next link's hit condition.
bool melee_attack_action::update(float dt) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr) return true;
  if (ai->receiver != nullptr && ai->receiver->enabled && ai->current_radio_message().type == radio_attack_cancel) {
    return true;
  }
  if ((ai->flags2 & ai_component::CLEARED_EACH_FRAME) != 0) return true;
  if (e->test_raised(entity::ATTACK) || (move.flags & COMBO_NON_SIGNAL) != 0) {
    e->clear_raised(entity::ATTACK);
    hit_test(*e, dt);
  }
  chain();
  const int32_t t = attack_type;
  // Directional punches and kicks keep the attacker's heading; turning to the partner would spoil
  // the side they are aimed at.
  const bool directional = (t >= 5 && t <= 7) || (t >= 9 && t <= 11);
  if (!directional && (move.flags & COMBO_NON_ROTATE_SELF) == 0) {
    entity* target = ai->melee_partner.get();
    if (alive(target)) ai->face_point(target->get_abs_position(), 1.5f);
  }
  // Asked after chain, so that a move just begun keeps the action going although the previous
  // animation had finished.
  return e->anim_finished(weapon_anim_slot);
}

// Adds the link a button leads to, and returns it, or null when there is none. Without a living
// partner it still works while a move is set, but a strict request then needs a playing animation
// and an empty queue.
const combo_link* melee_attack_action::queue_combo(int32_t button, bool strict) {
  entity* e = get_entity();
  ai_component* ai = get_ai();
  if (e == nullptr || ai == nullptr) return nullptr;
  const bool played = e->anim_finished(weapon_anim_slot);
  if (!alive(ai->melee_partner.get()) && !combo_tester()) {
    if (move.anim == packed_name() || ai->combos == nullptr) return nullptr;
    if (strict && (played || !queue.empty())) return nullptr;
  }
  if (ai->combos == nullptr) return nullptr;
  // The search goes on from the last queued move, so presses can build a chain ahead of time: with
  // a link to B waiting, the next button is looked up from B.
  const packed_name from = queue.empty() ? move.name : queue.back().to_move;
  const float t = played ? -1.0f : e->get_anim(weapon_anim_slot)->time;
  const combo_link* link = ai->combos->find_combo(from, button, t, queue.empty(), strict);
  if (link != nullptr) queue.push_back(*link);
  return link;
}

}  // namespace zv
