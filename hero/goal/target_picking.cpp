// The hero goal's target picking: one score for every candidate, and per target kind the
// searches, filters and line tests that choose what an ability is aimed at.
#include <cmath>
#include <limits>

#include "ai/component/ai_component.h"
#include "ai/locomotion/locomotion.h"
#include "ai/senses/ai_scanner.h"
#include "entity/base/entity.h"
#include "entity/base/entity_queries.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/manip_obj.h"
#include "entity/kinds/switch_obj.h"
#include "entity/physics/physical_interface.h"
#include "hero/camera/chase_camera.h"
#include "hero/controls/control_processing.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "items/weapon_queries.h"
#include "world/collision/world_queries.h"

namespace zv {

namespace {

// Negated max, because a float's min() is the smallest positive value. Comparisons against it are
// strict, so a candidate scored as lowest can never be picked.
constexpr float lowest = -std::numeric_limits<float>::max();
constexpr float stick_half_angle = 1.2566371f;  // 72 degrees
constexpr uint32_t ai_line_flags = 4;
constexpr uint32_t object_line_flags = 5;
constexpr uint32_t seen = 0x4;  // the hero's eye must see the candidate

// The knocked-down and lying bits: an AI that is down.
bool is_down(const ai_component& ai) {
  return (ai.flags & (ai_component::LYING_FRONT | ai_component::LYING_BACK)) != 0;
}

bool alive_and_targetable(const entity* e) { return e != nullptr && e->is_alive() && e->is_targetable(); }

float cos_deg(float degrees) { return std::cos(degrees * 0.017453292f); }

// The entity searches' masks: webbable is flag word 2's bit 31.
constexpr uint32_t webbable_or_switch = QUERY_VISIBLE | QUERY_SPECIAL_TARGET | QUERY_SWITCH;
constexpr uint32_t alive_webbable_or_grenade = QUERY_VISIBLE | QUERY_ALIVE | QUERY_SPECIAL_TARGET | QUERY_GRENADE;
constexpr uint32_t visible_grenade = QUERY_VISIBLE | QUERY_GRENADE;
constexpr uint32_t switch_or_grenade = QUERY_VISIBLE | QUERY_SWITCH | QUERY_GRENADE;
constexpr uint32_t alive_webbable = QUERY_VISIBLE | QUERY_ALIVE | QUERY_SPECIAL_TARGET;
constexpr uint32_t visible_switch = QUERY_VISIBLE | QUERY_SWITCH;

bool webbable(const entity& e) { return (e.flag_word2 & 0x80000000u) != 0; }
bool has_ai(entity* e) { return ai_component::ai_of_entity(e) != nullptr; }
manip_obj* as_manip(entity* e) { return dynamic_cast<manip_obj*>(e); }
// The static cast relies on is_a_switch having answered first; null and non-switches both give
// null.
switch_obj* as_switch(entity* e) { return e != nullptr && e->is_a_switch() ? static_cast<switch_obj*>(e) : nullptr; }
// A grenade is live while neither of its two detonation state bytes is set: once armed or going off
// it is no target.
bool live_grenade(const entity& e) { return e.is_a_grenade() && !weapon::grenade_armed(e); }
// A switch the hero may use: multi-flip or not flipped yet, and (for the web kinds) not marked
// "no_web_target".
bool usable_switch(const switch_obj& s, bool web) { return (!s.single_use || s.ready) && !(web && s.no_web_target); }
// Climbs the parent links to the top of an assembly, so that two parts of one object can be
// recognised as belonging together. Null gives null.
entity* family_root(entity* e) {
  while (e != nullptr && e->link != nullptr && e->link->parent != nullptr) e = e->link->parent;
  return e;
}

// The entities of the mask within radius of the hero, from his region (the shared result list:
// valid until the next entity search).
const node_vector<entity*>& objects_near(entity& hero, uint32_t mask, float radius) {
  find_entities_in_radius(mask, hero.get_abs_position(), radius, hero.get_region());
  return entity_query_results();
}

}  // namespace

// Drops the low byte, which holds a team's id rather than team bits; kind 11 below compares that
// byte by itself. A value of 0x301 becomes 0x300.
uint32_t zelvan_ai_goal::enemy_search_mask() const { return owner->enemy_teams & 0xffffff00u; }

float zelvan_ai_goal::eye_range() const { return owner->eye != nullptr ? owner->eye->max_dist : 0.0f; }

// The returned list is the member candidates_, refilled by the next call, so a loop over it must
// finish before another enemy search starts.
const node_vector<ai_component*>& zelvan_ai_goal::enemies_within(float radius, bool only_seen) {
  owner->find_ais_in_radius(candidates_, enemy_search_mask(), only_seen ? seen : 0u, radius);
  return candidates_;
}

bool zelvan_ai_goal::clear_line(entity* to, uint32_t flags) const {
  entity* hero = get_entity();
  if (hero == nullptr || to == nullptr) return false;
  vector3d hit_point, hit_normal;
  entity* hit = nullptr;
  if (!world_segment_query(hero->get_abs_position(), to->get_abs_position(), hero->get_region(), flags, hit_point,
                           hit_normal, nullptr, &hit)) {
    return true;
  }
  // The line may end on the target's own body; only something else in between blocks it.
  return hit == to;
}

// Combines priority p, distance r and the cosine c of the angle off the facing. With both weights
// 1 and p 1, a candidate at 4 with c 0.5 scores 0.5 * 0.25 = 0.125. The sign matters to the
// callers: positive is ahead, negative is behind. A facing weight of 0 ignores direction, a
// distance weight of 0 ignores range, and both at 0 give lowest.
float zelvan_ai_goal::target_score(entity* e, float facing_weight, float distance_weight, bool use_stick) {
  entity* hero = get_entity();
  if (e == nullptr || hero == nullptr || e == hero) return lowest;
  const po& frame = *hero->get_abs_po();
  vector3d facing = frame.get_z_facing();
  zelvan_locomotion* l = hero_locomotion();
  // A pushed stick replaces the facing, so a candidate on the pushed side scores as if straight
  // ahead. Crawling, swinging and zipping keep the body's own facing.
  if (l != nullptr && use_stick && !l->is_crawling() && !l->is_swinging() && !l->is_zipping()) {
    switch (get_stick_direction(*l, stick_half_angle)) {
      case STICK_LEFT: facing = -frame.get_x_facing(); break;
      case STICK_RIGHT: facing = frame.get_x_facing(); break;
      case STICK_BACK: facing = -frame.get_z_facing(); break;
      default: break;
    }
  }
  float p = 1.0f;
  if (ai_component* ai = ai_component::ai_of_entity(e)) {
    p = ai->get_target_priority();
  } else if (damage_interface* d = e->damage.get()) {
    p = d->get_target_priority();
  }
  // Written as a negation so that NaN is refused together with zero and negative priorities.
  if (!(p > 0.0f)) return lowest;
  vector3d to = e->get_abs_position() - hero->get_abs_position();
  const float r = to.length();
  // A candidate at the hero's own position has no direction, and normalising it would divide by
  // almost zero.
  if (!(r > 0.0001f)) return lowest;
  to = to * (1.0f / r);
  facing.normalize();
  const float c = vector3d_dot(facing, to);
  const float q = distance_weight * p / r;
  if (facing_weight > 0.0f) {
    const float m = facing_weight * p * c;
    if (distance_weight <= 0.0f) return m;
    // Behind him the distance multiplies instead of dividing, so that nearer still ranks higher:
    // with c at -0.5 and p 1, a distance of 4 gives -2 and a distance of 8 gives -4. Dividing
    // would reverse that order.
    return m > 0.0f ? m * q : m * distance_weight * r / p;
  }
  return distance_weight > 0.0f ? q : lowest;
}

// best is both the score to beat and the result's score, so a caller can chain searches or set a
// minimum first. When nobody beats it, current comes back unchanged.
entity* zelvan_ai_goal::best_enemy(float radius, bool only_seen, float facing_weight, float distance_weight,
                                   bool use_stick, uint32_t line_flags, bool skip_down, float& best,
                                   entity* current) {
  for (ai_component* ai : enemies_within(radius, only_seen)) {
    entity* e = ai->owner;
    if ((skip_down && is_down(*ai)) || !alive_and_targetable(e)) continue;
    const float s = target_score(e, facing_weight, distance_weight, use_stick);
    // The score is compared first, so the world line test runs just for candidates that would win.
    if (s > best && (line_flags == 0 || clear_line(e, line_flags))) {
      best = s;
      current = e;
    }
  }
  return current;
}

// A grenade passes on its live state alone. A manip_obj needs a damage interface, while other
// objects pass without one.
bool zelvan_ai_goal::shootable_object(entity& e) {
  if (has_ai(&e) || e.is_a_switch() || !alive_and_targetable(&e)) return false;
  if (e.is_a_grenade()) return live_grenade(e);
  return as_manip(&e) == nullptr || e.damage.get() != nullptr;
}

bool zelvan_ai_goal::struck_object(entity& e) {
  return !has_ai(&e) && as_manip(&e) == nullptr && !e.is_a_switch() && e.is_targetable() &&
         e.damage.get() != nullptr;
}

float zelvan_ai_goal::web_fill(ai_goal& trap) {
  float f = 0.0f;
  if (!trap.get_num(packed_name("TRAP_PERCENT"), f) || !(f >= 0.0f)) return 0.0f;  // NaN too
  // The cap keeps the weight in kind 3 above zero: 0.05 * 0.25 = 0.0125. A full trap would
  // otherwise weigh 0, which target_score answers with lowest, ruling the victim out.
  return f > 0.95f ? 0.95f : f;
}

// The lock keeps its place unless a live grenade in clear view scores higher. A null lock starts
// from lowest, so the best reachable grenade is taken, or null if there is none. With the override
// off, the argument comes straight back.
entity* zelvan_ai_goal::grenade_over(entity* lock) {
  if (allow_grenade_override == 0) return lock;
  entity* hero = get_entity();
  float best = lock != nullptr ? target_score(lock, 1.0f, 1.0f, true) : lowest;
  entity* result = lock;
  for (entity* e : objects_near(*hero, visible_grenade, max_web_tieup_length)) {
    if (!live_grenade(*e)) continue;
    const float s = target_score(e, 1.0f, 1.0f, true);
    if (s > best && clear_line(e, object_line_flags)) {
      best = s;
      result = e;
    }
  }
  return result;
}

// A target held while not ENGAGED is not treated as a lock, so the kinds below search afresh.
entity* zelvan_ai_goal::engaged_lock_target() const {
  if ((owner->flags & ai_component::ENGAGED) == 0) return nullptr;
  return owner->get_target();
}

// Walks the shared result list, so accept must not start another entity search. As in best_enemy,
// best carries over from earlier searches.
entity* zelvan_ai_goal::best_object(uint32_t mask, float radius, bool use_stick, const object_filter& accept,
                                    float& best, entity* current) {
  entity* hero = get_entity();
  for (entity* e : objects_near(*hero, mask, radius)) {
    if (e == hero || !accept(*e)) continue;
    const float s = target_score(e, 1.0f, 1.0f, use_stick);
    if (s > best && clear_line(e, object_line_flags)) {
      best = s;
      current = e;
    }
  }
  return current;
}

bool zelvan_ai_goal::free_look_aim() const {
  zelvan_locomotion* l = hero_locomotion();
  auto* cam = l != nullptr ? dynamic_cast<chase_camera*>(l->camera.get()) : nullptr;
  return cam != nullptr && cam->effective_mode() == chase_camera_mode::FREE_LOOK;
}

// In free look the aim line decides instead of target_score: the nearest thing it touches wins,
// whatever its priority.
entity* zelvan_ai_goal::pick_along_aim() {
  entity* hero = get_entity();
  vector3d dir = zip_probe.end - zip_probe.start;
  if (!(dir.length2() > 0.0f)) return nullptr;
  dir.normalize();
  line_query aim;
  aim.clear_result();
  aim.start = zip_probe.start;
  aim.end = zip_probe.start + dir * max_web_tieup_length;
  // A hit shortens the line, so candidates behind the obstacle are not touched.
  vector3d end = aim.check(0x2605, false) ? aim.hit_point : aim.end;
  const float length = (end - aim.start).length();
  if (!(length > 0.001f)) return nullptr;
  entity* result = nullptr;
  float nearest = length + 1.0f;
  auto touch = [&](entity* e) {
    vector3d hit, normal;
    if (!segment_entity_test(aim.start, end, e, hit, normal, 0.5f, false)) return;
    const float along = (hit - aim.start).length();
    if (along < nearest) nearest = along, result = e;
  };
  // A sphere around the midpoint with half the length as its radius just encloses the line: 20
  // long needs a radius of 10.
  find_entities_in_radius(switch_or_grenade, (aim.start + end) * 0.5f, length * 0.5f, hero->get_region());
  for (entity* e : entity_query_results()) {
    if (e == hero) continue;
    if (switch_obj* sw = as_switch(e)) {
      if (usable_switch(*sw, true)) touch(e);
    } else if (!webbable(*e) || alive_and_targetable(e)) {
      touch(e);
    }
  }
  // The enemy search is centred on the hero, not on the line, so its radius has to reach the
  // farther of the line's two ends.
  const float reach = std::fmax((aim.start - hero->get_abs_position()).length(), (end - hero->get_abs_position()).length());
  for (ai_component* ai : enemies_within(reach + 0.5f, true)) {
    if (!is_down(*ai) && alive_and_targetable(ai->owner)) touch(ai->owner);
  }
  return result;
}

// The kind decides the range, the filters, the line tests and how much a lock counts. Within a
// kind, best usually runs on from one search to the next, so a later group must outscore the
// earlier one.
entity* zelvan_ai_goal::pick_target(int32_t kind, bool repick) {
  entity* hero = get_entity();
  if (hero == nullptr) return nullptr;
  if (constant_targetting != 0 && !repick) {
    // With constant targeting the held target is the answer for these kinds and the others get
    // none; repick forces a real search.
    const bool keeps = (kind >= 1 && kind <= 7) || kind == 10 || kind == 12;
    return keeps ? owner->get_target() : nullptr;
  }
  zelvan_locomotion* l = hero_locomotion();
  const bool classic = l != nullptr && l->classic_controls != 0 && l->classic_override == 0;
  const vector3d at = hero->get_abs_position();
  entity* lock = engaged_lock_target();
  float best = lowest;
  switch (kind) {
    case 1:
    case 4: {
      if (kind == 4 && lock != nullptr) {
        vector3d to = lock->get_abs_position() - at;
        to.normalize();
        // Kind 4 keeps a lock in the front half only, up to 90 degrees off his facing. Otherwise
        // it searches just as kind 1 does.
        if (vector3d_dot(to, hero->get_abs_po()->get_z_facing()) >= 0.0f && clear_line(lock, object_line_flags)) {
          return grenade_over(lock);
        }
      }
      entity* result = best_enemy(eye_range(), true, 1.0f, 1.0f, true, ai_line_flags, false, best, nullptr);
      return best_object(alive_webbable_or_grenade, eye_range(), true, shootable_object, best, result);
    }
    case 2: {
      if (lock != nullptr && clear_line(lock, object_line_flags)) return lock;
      // On a ceiling a target behind him will do.
      best = hero->get_abs_po()->get_y_facing().y < -0.8300781f ? lowest : 0.0f;
      // Starting from 0 accepts positive scores alone, which means enemies ahead. An enemy found
      // here returns at once, so objects are considered only when there is none, however well they
      // would score.
      if (entity* e = best_enemy(eye_range(), true, 1.0f, 1.0f, !classic, 0, false, best, nullptr)) return e;
      return best_object(webbable_or_switch, eye_range(), !classic, [](entity& e) {
        if (has_ai(&e)) return false;
        if (switch_obj* sw = as_switch(&e)) return usable_switch(*sw, true);
        return e.damage.get() != nullptr && (!webbable(e) || alive_and_targetable(&e));
      }, best, nullptr);
    }
    case 3: {
      if (lock != nullptr && clear_line(lock, object_line_flags)) {
        ai_component* ai = ai_component::ai_of_entity(lock);
        const bool down = ai != nullptr && is_down(*ai);
        const float d2 = (lock->get_abs_position() - at).length2();
        // A lock that is down or out of range is dropped, but no other enemy takes its place; just
        // a grenade may.
        return !down && d2 <= max_web_tieup_length * max_web_tieup_length ? grenade_over(lock) : grenade_over(nullptr);
      }
      if (free_look_aim()) return pick_along_aim();
      // A web-trapped victim weighs little against a fresh one, the less the more web it carries.
      entity* result = nullptr;
      for (ai_component* ai : enemies_within(max_web_tieup_length, true)) {
        entity* e = ai->owner;
        if (is_down(*ai) || !alive_and_targetable(e)) continue;
        float w = 2.0f;
        if (ai->current_goal != nullptr && ai->current_goal->type_name == packed_name("web_trap")) {
          // The weight enters the score twice for a victim ahead. At a fill of 0.6 it is 0.4 *
          // 0.25 = 0.1, so the factor is 0.01 against 4 for a fresh enemy.
          w = (1.0f - web_fill(*ai->current_goal)) * 0.25f;
        }
        const float s = target_score(e, w, w, true);
        if (s > best && clear_line(e, ai_line_flags)) {
          best = s;
          result = e;
        }
      }
      return best_object(switch_or_grenade, max_web_tieup_length, true, [](entity& e) {
        if (switch_obj* sw = as_switch(&e)) return usable_switch(*sw, true);
        return webbable(e) && alive_and_targetable(&e);
      }, best, result);
    }
    case 5: {
      if (lock != nullptr && clear_line(lock, object_line_flags)) {
        // A visible lock beyond yank range gives no target, rather than a different enemy than the
        // one he is locked on.
        return (lock->get_abs_position() - at).length2() <= max_web_yank_length * max_web_yank_length ? lock : nullptr;
      }
      return best_enemy(max_web_yank_length, true, 1.0f, 1.0f, !classic, ai_line_flags, false, best, nullptr);
    }
    case 6: {
      entity* first = nullptr;
      for (ai_component* ai : enemies_within(3.0f, true)) {
        entity* e = ai->owner;
        if (is_down(*ai) || !alive_and_targetable(e)) continue;
        float s = target_score(e, 2.0f, 2.0f, true);
        // An enemy close behind is rescored by distance alone so it still counts. At 2 behind with
        // priority 1 the score goes from -8 to 0.5, which beats an enemy straight ahead at 5,
        // scored 0.2 in the wider pass.
        if (s < 0.0f) s = target_score(e, 0.0f, 1.0f, true);
        if (s > best && clear_line(e, ai_line_flags)) {
          best = s;
          first = e;
        }
      }
      entity* result = first;
      for (ai_component* ai : enemies_within(6.0f, true)) {
        entity* e = ai->owner;
        if (e == first || is_down(*ai) || !alive_and_targetable(e)) continue;
        const float s = target_score(e, 1.0f, 1.0f, true);
        if (s > best && clear_line(e, ai_line_flags)) {
          best = s;
          result = e;
        }
      }
      // Raising best to 0 makes an object lie ahead of him to be taken; an enemy already found
      // with a negative score remains the answer if none does.
      if (best < 0.0f) best = 0.0f;
      return best_object(alive_webbable, 3.0f, true, struck_object, best, result);
    }
    case 7:
      return best_enemy(eye_range(), lock_use_los != 0, 1.0f, 1.0f, true, 0, false, best, nullptr);
    case 9: {
      // Nearby enemies must be beaten: an object is not picked up under an enemy's nose.
      for (ai_component* ai : enemies_within(3.0f, true)) {
        entity* e = ai->owner;
        if (!alive_and_targetable(e)) continue;
        const float s = target_score(e, 1.0f, 1.0f, true);
        if (s > best && clear_line(e, ai_line_flags)) best = s;
      }
      physical_interface* body = hero->physical.get();
      // The object he is standing on is left out, since he cannot lift his own floor.
      const entity* under = body != nullptr ? body->floor_entity.get() : nullptr;
      manip_obj* result = nullptr;
      find_entities_in_radius(QUERY_VISIBLE | QUERY_ALIVE | QUERY_SPECIAL_TARGET, at, 2.5f, hero->get_region());
      for (entity* e : entity_query_results()) {
        auto* m = dynamic_cast<manip_obj*>(e);
        if (m == nullptr || m == under) continue;
        if (const physical_interface* p = m->physical.get(); p != nullptr && (p->flags & physical_interface::ENABLED) != 0) {
          continue;
        }
        const vector3d d = m->get_abs_position() - at;
        const float s = target_score(m, 1.0f, 1.0f, true);
        // Of a stack, the top one.
        bool on_top = false;
        if (result != nullptr && m->stackable != 0 && result->stackable != 0) {
          const vector3d apart = m->get_abs_position() - result->get_abs_position();
          // Less than 1 apart on the ground plane and higher up counts as stacked, and that passes
          // without the better score. Offsets of 0.4 sideways and 1 up qualify, since 0.16 is
          // below 1.
          on_top = apart.x * apart.x + apart.z * apart.z < 1.0f && apart.y > 0.0f;
        }
        if (!(s > best) && !on_top) continue;
        const float len = d.length();
        // Refuses what lies steeply beneath him. At 1 below and 1.1 away the slope is -0.91 and it
        // fails; at 1 below and 2 away it is -0.5 and it passes.
        if (!((d.y >= -0.5f && d.y <= 1.5f) || (len > 0.0f && d.y / len >= -0.85f))) continue;
        vector3d hit_point, hit_normal;
        entity* hit = nullptr;
        const bool blocked = world_segment_query(at, m->get_abs_position(), hero->get_region(), object_line_flags, hit_point,
                                                 hit_normal, nullptr, &hit);
        // Another manip_obj in the way does not block, so one in a pile can still be chosen.
        if (blocked && hit != m && dynamic_cast<manip_obj*>(hit) == nullptr) continue;
        best = s;
        result = m;
      }
      return result;
    }
    case 10: {
      // Without a locomotion he counts as grounded, which keeps the stick in use and skips the
      // cone for the air.
      const bool grounded = l == nullptr || (!l->is_jumping() && !l->is_falling());
      if (lock != nullptr && (grounded || target_score(lock, 1.0f, 1.0f, true) > 0.0f) &&
          clear_line(lock, object_line_flags)) {
        return lock;
      }
      entity* result = nullptr;
      for (ai_component* ai : enemies_within(eye_range(), true)) {
        entity* e = ai->owner;
        if (!alive_and_targetable(e)) continue;
        float s = target_score(e, 1.0f, 1.0f, grounded);
        // With no distance weight the score is priority times cosine, so at priority 1 this is a
        // cone of 60 degrees. Those outside get -1, which still beats lowest: they remain a last
        // choice when nobody is inside.
        if (!grounded && target_score(e, 1.0f, 0.0f, false) < 0.5f) s = -1.0f;
        if (s > best) {
          best = s;
          result = e;
        }
      }
      if (result != nullptr) return result;
      for (entity* e : objects_near(*hero, alive_webbable, eye_range())) {
        if (e == hero || !struck_object(*e)) continue;
        float s = target_score(e, 1.0f, 1.0f, grounded);
        if (!grounded && target_score(e, 1.0f, 0.0f, false) < 0.5f) s = -1.0f;
        if (s > best && clear_line(e, object_line_flags)) {
          best = s;
          result = e;
        }
      }
      return result;
    }
    case 12: {
      auto below_and_near = [&](entity* e) {
        const vector3d d = e->get_abs_position() - at;
        // 306.25 is 17.5 squared, the radius of the search below. The lock does not come from that
        // search, so it needs the limit here.
        return e->damage.get() != nullptr && d.y < -1.0f && d.length2() <= 306.25f;
      };
      if (lock != nullptr && alive_and_targetable(lock) && below_and_near(lock) && clear_line(lock, object_line_flags)) {
        return lock;
      }
      entity* result = nullptr;
      for (ai_component* ai : enemies_within(17.5f, true)) {
        entity* e = ai->owner;
        if (!alive_and_targetable(e) || !below_and_near(e)) continue;
        const float s = target_score(e, 1.0f, 1.0f, true);
        if (s > best) {
          best = s;
          result = e;
        }
      }
      return result;
    }
    case 13:
    case 15:
    case 16: {
      if (lock != nullptr && clear_line(lock, object_line_flags)) return lock;
      // Kind 13 and a hero with a vehicle link judge by the body's facing, not by the stick.
      const bool stick = kind != 13 && owner->vehicle_link == nullptr;
      entity* result = best_enemy(eye_range(), true, 1.0f, 1.0f, stick, 0, false, best, nullptr);
      // Kind 16 stops at enemies; 13 and 15 go on to objects when no enemy was found.
      if (result != nullptr || kind == 16) return result;
      return best_object(QUERY_VISIBLE | QUERY_SPECIAL_TARGET, eye_range(), stick, [](entity& e) {
        return !has_ai(&e) && e.damage.get() != nullptr && as_manip(&e) == nullptr &&
               (!webbable(e) || alive_and_targetable(&e));
      }, best, nullptr);
    }
    case 14: {
      const vector3d forward = hero->get_abs_po()->get_z_facing();
      entity* result = nullptr;
      for (ai_component* ai : enemies_within(40.0f, true)) {
        entity* e = ai->owner;
        if (!alive_and_targetable(e)) continue;
        vector3d d = e->get_abs_position() - at;
        const float r2 = d.length2();
        if (!(r2 > 0.0001f)) continue;
        const float r = std::sqrt(r2);
        const float c = vector3d_dot(forward, d * (1.0f / r));
        // Cosine over distance, without priority, so that near enemies can shadow far ones on
        // geometry alone.
        const float s = c / r;
        if (!(s > best)) continue;
        physical_interface* p = e->physical.get();
        const bool airborne = p != nullptr && !p->on_floor;  // off the ground
        if (r < (airborne ? 5.0f : 3.0f)) {
          if (c > cos_deg(10.0f)) {
            // Someone too close but dead ahead wins with no target. At 2 ahead the score is 0.5,
            // so an enemy at 20 with 0.05 loses whether it came earlier or later in the list.
            best = s;  // blocks the targets behind it
            result = nullptr;
          }
          continue;
        }
        float band;
        if (r < 10.0f) {
          // The allowed angle widens by 5 degrees with each range band and is 5 degrees tighter
          // for airborne enemies: at 12 it is 20 degrees on the ground and 15 in the air.
          band = airborne ? cos_deg(10.0f) : cos_deg(15.0f);
        } else if (r < 20.0f) {
          band = airborne ? cos_deg(15.0f) : cos_deg(20.0f);
        } else if (r < 30.0f) {
          band = airborne ? cos_deg(20.0f) : cos_deg(25.0f);
        } else if (r < 40.0f) {
          band = airborne ? cos_deg(25.0f) : cos_deg(30.0f);
        } else {
          continue;
        }
        if (c > band) {
          best = s;
          result = e;
        }
      }
      return result;
    }
    case 8: {
      // A switch must beat every enemy close enough to punch.
      best_enemy(3.0f, true, 1.0f, 1.0f, true, ai_line_flags, false, best, nullptr);
      entity* result = nullptr;
      for (entity* e : objects_near(*hero, visible_switch, 5.0f)) {
        switch_obj* sw = as_switch(e);
        if (sw == nullptr || !usable_switch(*sw, false) || sw->ignore_hero) continue;
        // Reach grows with the switch's size: a radius of 0.8 and a radius_mod of 1 allow 2.0. The
        // search above caps it at 5.
        if ((e->get_abs_position() - at).length() > 2.5f * e->get_radius() * sw->radius_mod) continue;
        const float s = target_score(e, 1.0f, 1.0f, true);
        if (!(s > best)) continue;
        vector3d hit_point, hit_normal;
        entity* hit = nullptr;
        const bool blocked = world_segment_query(at, e->get_abs_position(), hero->get_region(), object_line_flags,
                                                 hit_point, hit_normal, nullptr, &hit);
        // A hit on another part of the same assembly, such as a parent the switch is attached to,
        // does not block it. A hit without an entity does.
        if (blocked && hit != e && (hit == nullptr || family_root(hit) != family_root(e))) continue;
        best = s;
        result = e;
      }
      return result;
    }
    case 11: {
      entity* result = nullptr;
      // Searches with all team bits set, because the enemy mask would leave out the friends this
      // kind looks for.
      owner->find_ais_in_radius(candidates_, 0xffffffffu, seen, 2.5f);
      const uint32_t own_id = owner->team & 0xffu;
      for (ai_component* ai : candidates_) {
        entity* e = ai->owner;
        // Friendly means the same nonzero team id, or no team bit among his enemies. Id 0 matches
        // nobody, so two such characters are judged by the second test alone.
        const bool friendly = (own_id != 0 && (ai->team & 0xffu) == own_id) ||
                              (ai->team & enemy_search_mask()) == 0;
        if (is_down(*ai) || !friendly || !alive_and_targetable(e) || !webbable(*e) || ai->is_held()) continue;
        const float s = target_score(e, 1.0f, 1.0f, true);
        if (s > best) {
          best = s;
          result = e;
        }
      }
      return result;
    }
    default:
      return nullptr;
  }
}

}  // namespace zv
