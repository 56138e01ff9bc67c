// The commando's movement by combat mode: strafing and keeping its weapons' distance, sniping
// spots, hiding when its nerve fails, flushing and seeking a target out of sight.

#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/voice/voice.h"
#include "core/base/random.h"
#include "enemies/soldiers/commando_goal.h"
#include "enemies/soldiers/soldier_items.h"
#include "entity/base/entity.h"
#include "world/level_world.h"

namespace zv {

using namespace soldier_items;

namespace {

// Half of the sniper's forward cone in radians, 30 degrees to either side.
constexpr float sixth_pi = 0.5235988f;
constexpr uint32_t back_probe_flags = 0x1;
constexpr uint32_t hide_node_flags = 0x8;
constexpr uint32_t sniper_node_flags = 0xC4;

void count_down(float& timer, float dt) { timer = std::fmax(0.0f, timer - dt); }

void go(ai_component& ai, const vector3d& at, float radius = 2.0f) { ai.goto_point(at, radius, true, true, false); }

void say_run(ai_component& ai) {
  if (ai.speech != nullptr) ai.speech->say_event(voice::RUN, 1.0f, 1.0f, -1.0f);
}

}  // namespace

// Tries one random entry only. If that entry's target is gone, the last known position is used and
// no second entry is tried.
vector3d commando_goal::threat_point() const {
  if (!owner->threat_list.empty()) {
    const size_t i = static_cast<size_t>(zv_rand()) % owner->threat_list.size();
    if (entity* t = owner->threat_list[i].target.get()) return t->get_abs_position();
  }
  return owner->last_target_pos;
}

bool commando_goal::holds_ranged_weapon() const {
  for (const weapon_record& hand : held) {
    if (hand.get_item() != nullptr && hand.category != weapon_record::MELEE) return true;
  }
  return false;
}

// The band takes the larger minimum and the larger maximum of the two hands: 5 to 20 and 10 to 40
// give 10 to 40. Empty hands add -1, so two of them ask for the band -1 to -1.
vector3d commando_goal::pick_sniper_point(const vector3d& threat) {
  float lo = -1.0f;
  float hi = -1.0f;
  for (const weapon_record& hand : held) {
    const handheld_item* h = handheld_of(hand.get_item());
    lo = std::fmax(lo, h != nullptr ? h->min_range : -1.0f);
    hi = std::fmax(hi, h != nullptr ? h->max_range : -1.0f);
  }
  // The ends can only cross when an item's own min_range exceeds its max_range.
  if (lo > hi && hi >= 0.0f) std::swap(lo, hi);
  vector3d out;
  if (owner->pick_path_node(sniper_node_flags, threat, out, lo, hi)) return out;
  entity* e = get_entity();
  return e != nullptr ? e->get_abs_position() : owner->last_target_pos;
}

void commando_goal::maneuver(float dt, float yaw, float distance) {
  entity* e = get_entity();
  if (e == nullptr) return;
  ai_component& ai = *owner;
  const bool sees = (ai.flags & ai_component::SEES_TARGET) != 0;
  // reached and jockeying are snapshots from before this call gives any order. Code below that
  // must know the state after an order asks ai again.
  const bool reached = (ai.flags & REACHED) != 0;
  const bool jockeying = ai.is_jockeying();
  const vector3d self = e->get_abs_position();
  const po& p = *e->get_abs_po();
  const vector3d forward = p.get_z_facing();
  const vector3d right = p.get_x_facing();
  const vector3d last = ai.last_target_pos;
  // The hunt for a fresh sniping spot, shared by the fight and the sniper's own re-pick.
  auto sniper_spot_taken = [&](bool need_distance) {
    // A refused roll leaves the mode and timers alone, but a pick that fails the distance test has
    // already overwritten sniper_point.
    const bool roll = zv_rand_unit() <= sniper_chance;
    if (!(roll && ai.get_path() != nullptr && sniper_chance > 0.0f && holds_ranged_weapon())) return false;
    entity* target = ai.get_target();
    sniper_point = pick_sniper_point(target != nullptr ? target->get_abs_position() : last);
    // pick_sniper_point falls back to the own position, so this test turns "no node found" into a
    // refusal.
    if (need_distance && (sniper_point - self).length() < 0.1f) return false;
    combat_mode = SNIPE;
    sniper_bored_timer = soldier_random_time(sniper_bored_time, sniper_bored_time_var);
    go(ai, sniper_point);
    return true;
  };
  // The order, mode and timer change only once cover is found; on false the caller's state is
  // untouched.
  auto start_hiding = [&](const vector3d& from) {
    vector3d spot;
    if (!ai.find_cover_point(from, spot)) return false;
    go(ai, spot);
    combat_mode = HIDE;
    hiding_timer = soldier_random_time(hiding_time, hiding_time_var);
    say_run(ai);
    return true;
  };
  auto face_target = [&]() {
    if ((ai.flags & NO_FACING) == 0 && (ai.is_jockeying() || (ai.flags & REACHED) != 0)) ai.face_point(last, 1.0f);
  };

  switch (combat_mode) {
    case FIGHT: {
      if (!jockeying && reached) {
        // Two statements fix the order of the random calls, which a single expression would leave
        // open.
        const float a = zv_rand_signed();
        const float b = zv_rand_signed();
        ai.jockey_to_point(self + right * (4.0f * a) + forward * (4.0f * b));
      }
      if (sees && sniper_chance_timer <= 0.0f) {
        sniper_spot_taken(true);
        // Restarted whether or not a spot was taken, so a failed hunt also waits a full interval.
        sniper_chance_timer = soldier_random_time(sniper_chance_time, sniper_chance_time_var);
      }
      // A spot taken just above has already given its movement order, which the distance keeping
      // below would replace.
      if (combat_mode != FIGHT) break;
      const bool arrived_or_jockeying = reached || jockeying;
      int holding = 0;
      float preferred = 0.0f;
      for (const weapon_record& hand : held) {
        if (const handheld_item* h = handheld_of(hand.get_item())) {
          preferred += preferred_range(*h);
          ++holding;
        }
      }
      if (!sees && arrived_or_jockeying) {
        // With flush_chance 0.75, a roll of 0.8 walks to the last known position and a roll of 0.5
        // flushes.
        if (zv_rand_unit() > flush_chance) {
          go(ai, last);
          combat_mode = SEEK;
        } else {
          combat_mode = FLUSH;
          flush_timer = soldier_random_time(flush_time, flush_time_var);
          weapon_hold_timer[0] = weapon_hold_timer[1] = 0.0f;
        }
      } else if ((!arrived_or_jockeying || boldness_timer > 0.0f) && holding > 0) {
        // Weapons preferring 10 and 20 give 15 + 2 = 17. At distance 25 the difference is 8 and a
        // path is ordered; at 21 it steps 4 forward; at 15 it steps 2 back. From -1 to 3 it holds
        // its ground, which stops it from shuffling.
        const float ideal = preferred / static_cast<float>(holding) + 2.0f;
        const float diff = distance - ideal;
        if (diff >= 6.0f) {
          go(ai, last, ideal);
        } else if (diff > 3.0f) {
          if (reached) ai.jockey_to_point(self + forward * diff);
        } else if (diff < -1.0f) {
          // A path still being walked would pull against the step back, so it ends first.
          if (!reached && !ai.is_jockeying()) ai.stop_moving(false);
          bool blocked = false;
          if (level_world::instance != nullptr) {
            vector3d hit, normal;
            // Probes only 0.75 behind, however long the step is. Without a level world the way
            // counts as free.
            blocked = level_world::instance->world_segment_query(self, self - forward * 0.75f, e->get_primary_region(),
                                                                 back_probe_flags, hit, normal, nullptr, nullptr);
          }
          if (!blocked) {
            // diff is negative here, so this point lies behind the soldier.
            ai.jockey_to_point(self + forward * diff);
          } else if (ai.is_jockeying()) {
            ai.stop_moving(false);
          }
        }
      } else if (boldness_timer <= 0.0f) {
        // Nerve is tested once per boldness interval. With boldness 0.85 a roll of 0.9 looks for
        // cover, and finding none leaves the fight going.
        boldness_timer = soldier_random_time(boldness_time, boldness_time_var);
        if (zv_rand_unit() > boldness) start_hiding(threat_point());
      }
      break;
    }
    // The qualified name is needed: this class's own approach calls maneuver, so a plain call
    // would recurse without end.
    case MELEE_MODE: slugger2_goal::approach(dt, yaw, distance); return;
    case HIDE: {
      // The hiding time starts to run only on arrival, and then only while the target is out of
      // sight.
      if (!reached) return;
      if (!sees) {
        count_down(hiding_timer, dt);
        if (hiding_timer <= 0.0f) {
          vector3d node;
          go(ai, ai.pick_path_node(hide_node_flags, threat_point(), node, -1.0f, -1.0f) ? node : last);
          combat_mode = FIGHT;
        }
      } else if (!(zv_rand_unit() > boldness && start_hiding(last))) {
        // Spotted in cover, it fights unless its nerve fails and another cover point is found,
        // which restarts the hiding time.
        combat_mode = FIGHT;
      }
      break;
    }
    case SEEK: {
      if (sees) {
        ai.stop_moving(false);
        combat_mode = FIGHT;
      } else if (reached) {
        // The hunt ended where the target was last seen, and found nothing.
        if (hunter) ai.clear_engaged();
        combat_mode = FIGHT;
      }
      return;
    }
    case FLUSH: {
      count_down(flush_timer, dt);
      // On sight no order is given: the next call, in SEEK, stops the movement and goes over to
      // FIGHT.
      if (sees || flush_timer <= 0.0f) {
        combat_mode = SEEK;
        if (!sees) go(ai, last);
      }
      return;
    }
    case SNIPE: {
      if (!reached) return;
      count_down(sniper_bored_timer, dt);
      if (distance >= 3.0f) {
        // A negative sniper_bored_time means never bored, whatever the timer holds.
        const bool bored = !(sniper_bored_time < 0.0f || sniper_bored_timer > 0.0f);
        if (!bored) {
          // Already looking within 30 degrees of the target's direction and still not seeing it,
          // the sniper goes to look.
          if (std::fabs(yaw) < sixth_pi && !jockeying && !sees) {
            go(ai, last);
            combat_mode = SEEK;
          }
        } else {
          sniper_bored_timer = soldier_random_time(sniper_bored_time, sniper_bored_time_var);
          // A failed roll keeps the spot for another bored interval.
          if (zv_rand_unit() < sniper_bored_chance) {
            if (sees) {
              combat_mode = FIGHT;
            } else {
              combat_mode = SEEK;
              go(ai, last);
            }
          }
        }
      } else if (!sniper_spot_taken(false)) {
        combat_mode = FIGHT;
      }
      break;
    }
    default: return;
  }
  face_target();
}

}  // namespace zv
