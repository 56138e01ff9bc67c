// Threats and fear of an AI: the threat scan over every listed AI (team rank, attackers, a fresh
// hit, distance), the hold that keeps a new target for 3 to 5 seconds, the signals of a target
// won and lost, the turn toward an unseen attacker, and the fear that grows with attackers, the
// enemy's rank and hits and decays between its evaluations.
#include <algorithm>
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/component/ai_team_relations.h"
#include "ai/locomotion/locomotion.h"
#include "ai/senses/ai_scanner.h"
#include "core/base/random.h"
#include "entity/base/entity.h"

namespace zv {

namespace {

// Gives the squared distance with a floor of 1; a missing entity also gives 1, so a record for an
// ownerless AI still has a usable tie-breaker.
float distance_sq_at_least_1(entity* a, entity* b) {
  if (a == nullptr || b == nullptr) return 1.0f;
  return std::fmax((a->get_abs_position() - b->get_abs_position()).length2(), 1.0f);
}

bool alive(entity* e) { return e != nullptr && e->is_alive(); }

// The damage kinds that let an unseen attacker close by through the sight test.
bool melee_kind(int32_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 8; }

float fresh_hold_time() { return 4.0f + zv_rand_signed(); }

}  // namespace

// Null for a null entity, for one without an AI, and for one whose AI interface is not an
// ai_component.
ai_component* ai_component::ai_of_entity(entity* e) {
  return e != nullptr && e->ai != nullptr ? dynamic_cast<ai_component*>(e->ai.base()) : nullptr;
}

// Keeps the target's attackers list in step with threat: this AI leaves the old target's list
// before the record is overwritten and joins the new one after. Writing threat directly would
// leave a stale entry behind.
void ai_component::set_threat(const threat_record& record) {
  if (threat.ai != nullptr) threat.ai->remove_attacker(this);
  threat = record;
  if (threat.ai != nullptr) threat.ai->add_attacker(this);
}

// The fixed weight and score of 255 are not computed from teams. A wanted entity without an
// ai_component gives a record with a target but a null ai, so set_threat registers no attacker for
// it.
threat_record ai_component::desired_record() {
  entity* wanted = desired_threat.get();
  return threat_record{ai_of_entity(wanted), wanted, distance_sq_at_least_1(owner, wanted), 255.0f, 255};
}

// Negative puts a first. The heavier weight wins: 128 against 64 gives x = -64 and so -1. Weights
// within 0.001 count as equal and the nearer one wins: squared distances 4 and 9 give -5 and again
// -1.
int ai_component::compare_threats(const threat_record& a, const threat_record& b) {
  float x = b.weight - a.weight;
  if (std::fabs(x) <= 0.001f) x = a.distance_sq - b.distance_sq;
  return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0);
}

// Fills threat_list with the enemies that pass the tests, best first, and returns their number.
// Without weighted each weight is 1, so distance alone decides the order.
int ai_component::build_threat_list(float, const threat_record* current, bool weighted, bool use_eye) {
  threat_list.clear();
  // The list keeps the room of the most threats it has held, never the whole crowd's: a room of
  // the crowd's size per AI grows with the square of the crowd.
  if (ai_list == nullptr) return 0;
  entity* self = owner;
  entity* hit_source = last_damage.source.get();
  // While the hold still runs, a hit gives its source neither an easier sense test nor a heavier
  // weight.
  const bool fresh_hit = threat_hold_time <= 0.0f && (flags & HIT_RECEIVED) != 0;
  const ai_enemy_test is_enemy(team, enemy_teams);
  for (ai_component* o : *ai_list) {
    // Friends are passed over on their team words alone.
    if (!is_enemy(o->team) || o == this) continue;
    entity* oe = o->owner;
    const bool is_current = current != nullptr && current->ai == o;
    const bool hit_me = fresh_hit && oe != nullptr && hit_source == oe;
    bool forced = false;
    float reach = 0.0f;
    // An engaged AI keeps its current target without the eye test. Otherwise the reach handed to
    // that test is the eye's max_dist for the current target, half of it for a fresh attacker and
    // 0 for the rest.
    if ((flags & ENGAGED) != 0 && is_current) {
      forced = true;
    } else if (is_current) {
      reach = eye->max_dist;
    } else if (hit_me) {
      // Twice min_dist, held between 3 and 6: a min_dist of 1 gives 3, 2 gives 4, and 5 gives 6.
      const float r = std::clamp(2.0f * eye->min_dist, 3.0f, 6.0f);
      entity* weapon = last_damage.carrier.get();
      if (self != nullptr && (oe->get_abs_position() - self->get_abs_position()).length2() <= r * r &&
          melee_kind(last_damage.kind) && (weapon == nullptr || weapon->is_a_melee_item())) {
        forced = true;
      }
      reach = eye->max_dist * 0.5f;
    }
    // These conditions hold for forced entries too; forced only skips the eye test below.
    if ((o->flags & ACTIVE) == 0 || oe == nullptr || !oe->is_alive() || !oe->is_visible()) continue;
    if (use_eye) {
      if (!forced && !eye->can_sense_entity(oe, reach)) continue;
    } else if (self != nullptr &&
               (oe->get_abs_position() - self->get_abs_position()).length2() > eye->max_dist * eye->max_dist) {
      continue;
    }
    // Only the groups this AI counts as enemies score: with the GOOD groups in the mask, GOOD_1
    // gives 1 and HERO (GOOD_8) gives 128.
    const int32_t score = ai_team_byte_sum(o->team & enemy_teams);
    const float d2 = distance_sq_at_least_1(self, oe);
    float w = 1.0f;
    if (weighted) {
      w = static_cast<float>(score);
      // Each attacker on o halves the weight, which spreads AIs over the targets. This AI is
      // itself listed on its current target, so the doubling offsets its own halving: 128 * 2 / 2
      // = 128 when it attacks alone.
      if (is_current) w *= 2.0f;
      if (!o->attackers.empty()) w /= std::ldexp(1.0f, static_cast<int>(o->attackers.size()));
      if (hit_me) w *= last_damage.carrier.get() != nullptr ? 6.0f : 3.0f;
    }
    threat_list.push_back(threat_record{o, oe, d2, w, score});
  }
  if (threat_list.size() >= 2) {
    std::sort(threat_list.begin(), threat_list.end(),
              [](const threat_record& a, const threat_record& b) { return compare_threats(a, b) < 0; });
  }
  return static_cast<int>(threat_list.size());
}

void ai_component::scan_threats(float step) {
  if (threat_freq >= 0.0f) {
    // Counts down to the next scan; nothing changes until the timer reaches 0.
    threat_timer -= step;
    if (threat_timer > 0.0f) return;
    rearm_period(threat_timer, threat_freq);
    // A copy, because set_threat overwrites threat while the old target is still needed for
    // comparison.
    const threat_record old = threat;
    if (desired_threat.get() != nullptr) {
      set_threat(desired_record());
      if (threat.target.get() != old.target.get()) threat_hold_time = fresh_hold_time();
      return;
    }
    if (build_threat_list(step, &old, true, true) > 0) {
      set_threat(threat_list.front());
      if (threat.ai != old.ai) threat_hold_time = fresh_hold_time();
    } else {
      set_threat(threat_record{});
    }
    return;
  }
  // With a negative threat_freq nothing is searched for: the target simply follows desired_threat,
  // and is cleared when there is none.
  if (desired_threat.get() != get_target()) {
    set_threat(threat_record{});
    if (desired_threat.get() != nullptr) set_threat(desired_record());
  }
}

void ai_component::update_threats(float dt) {
  if (threat_freq >= 0.0f) {
    threat_hold_time = std::fmax(threat_hold_time - dt, 0.0f);
    entity* target = get_target();
    if (target != nullptr && !target->is_alive()) {
      if (desired_threat.get() == target) desired_threat.reset();
      set_threat(threat_record{});
      threat_hold_time = 0.0f;
      clear_engaged();
      // The death of the target relieves fear, less so for a large fear_scale: a scale of 2 takes
      // off 10.
      if (fear_scale > 0.0f) damage_fear -= 20.0f / fear_scale;
      if (damage_fear < 0.0f) damage_fear = 0.0f;
    } else if (desired_threat.get() != nullptr && !desired_threat.get()->is_alive()) {
      desired_threat.reset();
    }
    // Read after a dead target was cleared, so its death never counts as THREAT_LOST and a
    // successor counts as THREAT_ACQUIRED.
    entity* old_target = get_target();
    const bool now = ((flags & HIT_RECEIVED) != 0 && threat_hold_time <= 0.0f) ||
                     (old_target == nullptr && (flags & EYE_TOOK_CUE) != 0) ||
                     (desired_threat.get() != nullptr && desired_threat.get() != old_target);
    // Passing the timer as its own step brings it to exactly 0, which forces the scan in this
    // update.
    scan_threats(now ? threat_timer : dt);
    entity* new_target = get_target();
    set_flags(THREAT_ACQUIRED, new_target != nullptr && old_target == nullptr);
    set_flags(THREAT_LOST, new_target == nullptr && old_target != nullptr && alive(old_target));
    set_flags(THREAT_CHANGED, new_target != nullptr && old_target != nullptr && new_target != old_target);
    if (owner != nullptr) {
      if ((flags & THREAT_ACQUIRED) != 0) owner->raise_signal(entity::AI_NEW_THREAT);
      if ((flags & THREAT_LOST) != 0) owner->raise_signal(entity::AI_LOST_THREAT);
    }
  }
  if (entity* target = get_target()) {
    const bool sees = eye->can_sense_entity(target, 10.0f);
    set_flags(SEES_TARGET, sees);
    // An unseen target leaves last_target_pos where it was last known, except just after it was
    // chosen by an AI that is not engaged.
    if (sees || ((flags & (THREAT_ACQUIRED | THREAT_CHANGED)) != 0 && (flags & ENGAGED) == 0)) {
      last_target_pos = target->get_abs_position();
    }
  } else {
    flags &= ~SEES_TARGET;
  }
  if ((flags & HIT_RECEIVED) == 0) return;
  kept_damage = last_damage;
  flags2 |= ALERT_DAMAGE;
  const int32_t kind = last_damage.kind;
  if (get_target() != nullptr || kind < 2 || kind > 5) return;
  ai_component* vehicle = vehicle_link != nullptr ? vehicle_link->vehicle : nullptr;
  if (vehicle != nullptr) {
    vehicle->stop_moving(false);
  } else if (loco != nullptr && owner != nullptr) {
    loco->goto_point(owner->get_abs_position(), 100.0f, loco->run, false, false);
    loco->stop_jockey();
  }
  // A held AI has been stopped above but does not turn.
  if (is_held()) return;
  if (vehicle != nullptr) {
    vehicle->face_point(last_damage.hit_pos, 2.0f);
  } else if (loco != nullptr) {
    loco->face_point(last_damage.hit_pos, 2.0f);
  }
}

void ai_component::update_fear(float dt) {
  if (damage_fear > 0.0f) damage_fear = std::fmax(damage_fear - dt * fear_decay, 0.0f);
  if (group_fear > 0.0f) group_fear = std::fmax(group_fear - dt * fear_decay, 0.0f);
  fear_timer -= dt;
  if (fear_timer <= 0.0f) {
    fear_timer = 0.25f;
    // Rebuilt from 0 at each evaluation, so the terms below do not pile up.
    group_fear = 0.0f;
    if (fear_scale > 0.0f) {
      group_fear += static_cast<float>(attackers.size()) * fear_scale * 10.0f;
      if (ai_component* t = threat.ai) {
        // Others on the same target give courage: at scale 1, three attackers there take off 10.
        // The cast to int lets an empty list give -1 instead of wrapping round.
        group_fear -= static_cast<float>(static_cast<int>(t->attackers.size()) - 1) * 5.0f / fear_scale;
        const float v = static_cast<float>(ai_team_byte_sum(t->team) - ai_team_byte_sum(team));
        // The factor is 1/765, and 765 is the largest byte sum (3 * 255), so x lies between -1 and
        // 1.
        const float x = v * 0.0013071896f;
        group_fear += x > 0.0f ? x * fear_scale * 10.0f : x * 10.0f / fear_scale;
      }
    }
  }
  if ((flags & HIT_RECEIVED) != 0) {
    const int32_t kind = last_damage.kind;
    const float k = kind == 3 ? 0.75f : kind == 5 ? 1.5f : kind == 6 ? 2.0f : 1.0f;
    vector3d& d = last_damage.hit_dir;
    // d is a reference, so this normalises last_damage.hit_dir itself; a near-zero direction is
    // left alone to avoid dividing by 0.
    if (d.length2() > 1e-10f) d = d * (1.0f / d.length());
    const vector3d facing = owner != nullptr ? owner->get_abs_po()->get_z_facing() : vector3d(0.0f, 0.0f, 1.0f);
    // c runs from 0, for a hit travelling the way the AI faces, to -2, for one coming head-on.
    // With k and fear_scale at 1 that adds 5 and 15.
    const float c = vector3d_dot(d, facing) - 1.0f;
    if (fear_scale > 0.0f) damage_fear += (0.5f * c * c + 1.0f) * k * fear_scale * 5.0f;
  }
  // Keeps the sum of both fears from falling below 0.
  group_fear = std::fmax(group_fear, -damage_fear);
}

}  // namespace zv
