/*
 * Fires the gun: a pull runs from the empty-clip check and the muzzle flash through aim, which
 * leaves its result in target_entity, target_point, target_normal and last_aim_hit, to hit, which
 * turns them into damage and effects. Multiple pellets without a blast radius are summed per
 * victim in pellet_hits and dealt after the loop; a blast deals at once. A blaster pull deals no
 * damage itself: start_beam queues bolts, and move_bolts carries them forward and calls hit later.
 * Beams and bolts are recycled through the pool in shot_beam. Entities are held by handles across
 * calls that deal damage.
 */
#include "items/guns/gun.h"

#include <cmath>

#include "ai/ai_interface.h"
#include "core/base/random.h"
#include "core/math/po.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "items/effects/effect_cache.h"
#include "items/guns/gun_world.h"
#include "script/script_calls.h"
#include "visual/effects/beam.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

using namespace gun_world;

namespace {

constexpr float full_turn = 6.28318531f;
// The largest finite float: taking an ordinary step from it rounds back to the same value, so a
// bolt without a range does not run out of distance.
constexpr float unlimited_bolt_distance = 3.4028235e38f;

}  // namespace

// Shows one shot as a beam and returns it. A blaster shot joins bolts for move_bolts, a held beam
// stays out of the timed list for the caller to keep, and the rest are filed in timed_beams with
// their lifetime. The pool is made here if the gun has none yet.
beam* gun::start_beam(const vector3d& start, const vector3d& end, bool held) {
  if (shot_beam.pool == nullptr) {
    shot_beam.pool = new beam_pool;
    shot_beam.pool->users = 1;
  }
  beam_pool& pool = *shot_beam.pool;
  beam* b = nullptr;
  if (is_blaster()) {
    blaster_bolt bolt;
    if (!pool.free_bolts.empty()) {
      bolt = pool.free_bolts.back();
      pool.free_bolts.pop_back();
    }
    b = static_cast<beam*>(bolt.shot.get());
    if (b == nullptr) b = new_beam_entity();
    bolt.shot = b;
    bolt.wait_frames = 2;
    bolt.speed = shot_beam.velocity;
    bolt.direction = unit_or_raw(end - start, 1e-10f);
    bolt.distance_left = shot_range > 0.0f ? shot_range : unlimited_bolt_distance;
    b->set_point_to_point(start, start + bolt.direction * shot_beam.length);
    bolts.push_back(bolt);
  } else {
    if (held) {
      b = new_beam_entity();
    } else {
      while (b == nullptr && !pool.free_beams.empty()) {
        b = static_cast<beam*>(pool.free_beams.back().get());
        pool.free_beams.pop_back();
      }
      if (b == nullptr) b = new_beam_entity();
      pool.timed_beams.push_back({entity_handle(b), shot_beam.lifetime});
    }
    b->set_point_to_point(start, end);
  }
  apply_settings(*b, shot_beam);
  return b;
}

// Advances the bolts by one frame; a bolt is retired when it strikes something or its distance is
// used up, and the second case deals no hit. The index moves on only when the entry stays, because
// an erase slides the next bolt into the same slot.
void gun::move_bolts(float dt) {
  for (size_t i = 0; i < bolts.size();) {
    blaster_bolt& bolt = bolts[i];
    auto* b = static_cast<beam*>(bolt.shot.get());
    if (b == nullptr) {
      // Its beam went elsewhere: the bolt goes back to the pool without one.
      bolt.shot = nullptr;
      if (shot_beam.pool != nullptr) shot_beam.pool->free_bolts.push_back(bolt);
      bolts.erase(bolts.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (bolt.wait_frames > 0) {
      bolt.wait_frames -= 1;
      ++i;
      continue;
    }
    const float step = dt * bolt.speed;
    bolt.distance_left -= step;
    const vector3d old_pos = b->get_abs_position();
    const vector3d new_pos = old_pos + bolt.direction * step;
    // The query runs from the old position to the new tip, so it covers the whole step plus the
    // beam's length. With speed 10, dt 0.1 and length 1, a bolt at 1 moves to 2 and tests from 1
    // to 3.
    const vector3d tip = new_pos + unit_or_raw(new_pos - old_pos, 1e-10f) * shot_beam.length;

    vector3d hit_point(0.0f, 0.0f, 0.0f), hit_normal(0.0f, 0.0f, 0.0f);
    entity* hit_entity = nullptr;
    bool hit_something = false;
    {
      entity* o = owner.get();
      // Remembered so that an owner who was already untargetable stays so after the query. The
      // block closes before hit() is called, which puts the owner's collisions back first.
      const bool was_untargetable = o != nullptr && (o->flag_word2 & F2_NOT_TARGETABLE) != 0;
      collisions_off off(o);
      if (o != nullptr) o->flag_word2 |= F2_NOT_TARGETABLE;
      if (level_world::instance != nullptr) {
        hit_something = level_world::instance->world_segment_query(old_pos, tip, b->get_primary_region(), query_flags,
                                                                   hit_point, hit_normal, nullptr, &hit_entity);
      }
      if (o != nullptr && !was_untargetable) o->flag_word2 &= ~F2_NOT_TARGETABLE;
    }
    b->set_rel_position(new_pos);
    if (!hit_something && bolt.distance_left > 0.0f) {
      ++i;
      continue;
    }
    entity_handle victim(hit_entity);
    entity_handle spent(b);
    b->raise_signal(entity::DESTROYED);
    if (hit_something) hit(owner.get(), victim.get(), hit_point, hit_normal);
    // A callback or the hit may have changed the list: find the bolt again by its beam.
    for (size_t j = 0; j < bolts.size(); ++j) {
      if (bolts[j].shot.get() != b) continue;
      blaster_bolt done = bolts[j];
      done.shot = nullptr;
      if (shot_beam.pool != nullptr) shot_beam.pool->free_bolts.push_back(done);
      bolts.erase(bolts.begin() + static_cast<std::ptrdiff_t>(j));
      // An entry removed before i shifts the rest down by one, so i follows; if the bolt sat at i
      // itself, i already points at its successor.
      if (j < i) --i;
      break;
    }
    // The world removes the beam in its next frame.
    expire_beam(spent.get());
  }
}

// Starts fire_script with the gun, the target entity, the point and the normal, pushed in that
// order. It reads the current target fields, so activate calls it for each pellet after that
// pellet's aim. An empty name, no global script object or an unknown function ends it quietly.
void gun::start_fire_script() {
  if (fire_script.empty() || global_script_object == nullptr) return;
  pooled_string sig = fire_script;
  sig.to_lower();
  const int f = find_global_script_function(sig.c_str());
  if (f < 0 || begin_global_script_call(f) == nullptr) return;
  push_script_arg_ptr(script_handle());
  entity* t = target_entity.get();
  push_script_arg_ptr(t != nullptr ? t->script_handle() : 0u);
  push_script_arg_vector3d(target_point.x, target_point.y, target_point.z);
  push_script_arg_vector3d(target_normal.x, target_normal.y, target_normal.z);
  end_global_script_call(false);
}

// Handles one pull. While a stream runs, the pull just ends it; an empty clip gives a click and
// the refire delay. Both return before the shot is counted and before item::activate.
void gun::activate(entity& user) {
  entity* shooter = owner.get() != nullptr ? owner.get() : &user;
  entity_handle shooter_handle(shooter);
  if (is_firing()) {
    stop_firing();
    return;
  }
  if (ammo_per_clip > 0 && rounds_left < 1) {
    refire_timer = reload_time;
    play_sound("EMPTY");
    clicked_empty = true;
    return;
  }
  refire_timer = reload_time;
  const vector3d m = get_muzzle_pos();

  item_child* hand = get_hand_entity();
  entity* frame = hand != nullptr ? static_cast<entity*>(hand) : owner.get();
  effect_spawn flash;
  flash.keep = is_continuous();
  flash.position = m;
  flash.direction = frame != nullptr ? frame->get_abs_po()->get_z_facing() : get_abs_po()->get_z_facing();
  flash.item = this;
  flash.target = hand;
  flash.attach_to = hand;
  flash.local_position = &muzzle_offset;
  flash.at_local_position = true;
  flash.with_sound = can_aim();
  spawn_effect(muzzle_flash, flash);

  pellet_hits.clear();
  if (!is_continuous()) {
    flags &= ~FIRING;
    vector3d wanted(0.0f, 0.0f, 0.0f);
    // Worked out before the loop because aim overwrites target_point. A self-targeting gun leaves
    // it zero, which makes aim follow the forward axis.
    if (!is_self_targeting()) wanted = unit_or_raw(target_point - m, normalize_epsilon2);
    const entity_handle kept_entity = target_entity;
    const vector3d kept_point = target_point, kept_normal = target_normal;
    for (int i = 0; i < pellets; ++i) {
      aim(spread, true, wanted);
      if (shows_beams()) start_beam(m, target_point, false);
      start_fire_script();
      if (!is_blaster()) hit(shooter_handle.get(), target_entity.get(), target_point, target_normal);
    }
    if (!is_blaster() && pellets > 1) {
      // One call per victim carries the whole sum. With 8 pellets of damage 10 and
      // pellets_for_explosive 5, a victim hit by 6 takes 60 as BLAST_DAMAGE and one hit by 2 takes
      // 20 as SHOT_DAMAGE; a limit of 0 turns the blast kind off.
      for (pellet_hit& p : pellet_hits) {
        entity* v = p.victim.get();
        if (v == nullptr || v == owner.get() || spares(v) || !has_live_damage(v)) continue;
        const int kind = pellets_for_explosive > 0 && p.count >= pellets_for_explosive ? BLAST_DAMAGE : SHOT_DAMAGE;
        v->damage.get()->apply_damage(this, p.damage, kind, p.point, p.direction, 0, packed_name(),
                                      vector3d(0.0f, 0.0f, 0.0f));
      }
    }
    // The pellets' scattered aims must not become the target of the next pull, so the one held
    // before the loop comes back.
    target_entity = kept_entity;
    target_point = kept_point;
    target_normal = kept_normal;
  } else {
    flags |= FIRING;
    if (is_self_targeting()) aim(spread, true, vector3d(0.0f, 0.0f, 0.0f));
    if (shows_beams()) {
      beam* b = start_beam(m, target_point, !is_blaster());
      if (!is_blaster()) shot_beam.live_beam = b;
    }
    start_fire_script();
    if (!is_blaster()) hit(shooter_handle.get(), target_entity.get(), target_point, target_normal);
  }
  shots_fired += 1;
  if (rounds_left > 0) rounds_left -= 1;
  item::activate(user);
}

// Finds what a shot along direction, or along the frame's forward axis if direction is near zero,
// meets within reach(), and writes the target fields. The order matters: the origin is pulled out
// of a wall before the spread is added, and the query runs last with the owner's collisions off.
void gun::aim(float spread_angle, bool from_muzzle, const vector3d& direction) {
  item_child* hand = get_hand_entity();
  entity* o = owner.get();
  const bool linked_hand = hand != nullptr && hand->link != nullptr && hand->link->parent != nullptr;
  vector3d origin;
  if (linked_hand) {
    origin = from_muzzle ? get_muzzle_pos() : get_target_beam_origin();
  } else {
    origin = o != nullptr ? o->get_abs_position() : get_abs_position();
  }
  entity* frame = hand != nullptr ? static_cast<entity*>(hand) : o != nullptr ? o : this;
  const po* fp = frame->get_abs_po();
  vector3d forward = direction.length2() > 0.01f ? direction : fp->get_z_facing();
  vector3d up = fp->get_y_facing();
  // Within about 8 degrees of forward, up would give a poor cross product and spread axis, so the
  // x axis takes over.
  if (std::fabs(vector3d_dot(unit_or_raw(forward, 1e-10f), unit_or_raw(up, 1e-10f))) > 0.99f) up = fp->get_x_facing();
  if (direction.length2() > 0.01f) {
    forward = unit_or_raw(forward, 1e-10f);
    const vector3d right = unit_or_raw(vector3d_cross(up, forward), 1e-10f);
    up = vector3d_cross(forward, right);
  }

  level_region_entry* start = region_at(origin);
  if (start == nullptr && o != nullptr) start = o->get_primary_region();
  if (hand != nullptr && from_muzzle && level_world::instance != nullptr) {
    // A muzzle inside a wall fires from just in front of it.
    vector3d hp(0.0f, 0.0f, 0.0f), hn(0.0f, 0.0f, 0.0f);
    // Looks back 0.5 from the muzzle for terrain. With the muzzle at 0.3 and a wall at 0.1 facing
    // forward, the shot starts at 0.2; it stays at the muzzle if no region holds that point.
    const vector3d back = origin - unit_or_raw(forward, 1e-10f) * 0.5f;
    if (level_world::instance->world_segment_query(origin, back, start, level_world::qf_terrain, hp, hn, nullptr,
                                                   nullptr)) {
      const vector3d out = hp + hn * 0.1f;
      if (level_region_entry* r = region_at(out)) {
        origin = out;
        start = r;
      }
    }
  }

  if (spread_angle > 0.0f) {
    const vector3d before = forward;
    po turn;
    // Tilts by up to half the angle, then rolls around the untilted direction, which spreads the
    // shots over a cone instead of a line: 20 degrees gives at most 10 off the aim.
    turn.make_rotate_axis(up, spread_angle * zv_rand_signed() * 0.5f);
    forward = turn.xform_vector(forward);
    if (before.length2() > 0.0f) {
      po roll;
      roll.make_rotate_axis(before, zv_rand_unit() * full_turn);
      forward = roll.xform_vector(forward);
    }
  }

  const vector3d end = origin + forward * reach();
  vector3d hit_point(0.0f, 0.0f, 0.0f), hit_normal(0.0f, 0.0f, 0.0f);
  entity* hit_entity = nullptr;
  {
    collisions_off off(o);
    last_aim_hit = level_world::instance != nullptr &&
                   level_world::instance->world_segment_query(origin, end, start, query_flags, hit_point, hit_normal,
                                                              nullptr, &hit_entity);
  }
  if (!last_aim_hit) {
    target_entity = nullptr;
    target_point = end;
    target_normal = unit_or_raw(end - origin, 1e-10f);
  } else {
    hit_normal = unit_or_raw(hit_normal, 1e-10f);
    target_entity = hit_entity;
    target_point = hit_point + hit_normal * 0.01f;
    target_normal = hit_normal;
  }
}

bool gun::spares(entity* e) const {
  if ((flags & HIT_ENEMY_ONLY) == 0 || e == nullptr) return false;
  entity* o = owner.get();
  if (o == nullptr || o->ai.get() == nullptr || e->ai.get() == nullptr) return false;
  return ai_is_friend(*o->ai.get(), *e->ai.get());
}

// Damages the visible, living, targetable entities whose position lies within damage_radius, apart
// from the owner and spared friends, without falloff by distance. They are collected first and
// damaged afterwards, so damage that changes the regions' lists cannot disturb the walk over them.
void gun::blast(entity* victim, const vector3d& point) {
  node_vector<level_region_entry*> reached;
  if (level_region_entry* start = region_at(point)) {
    world_terrain()->gather_regions_in_sphere(reached, start, point, damage_radius, false);
  } else if (level_region_entry* own = get_primary_region()) {
    reached.push_back(own);
  }
  const float reach2 = damage_radius * damage_radius;
  node_vector<entity_handle> caught;
  for (level_region_entry* r : reached) {
    if (r == nullptr || r->get_region() == nullptr) continue;
    for (entity* e : r->get_region()->get_entities()) {
      if (e == nullptr || !e->is_visible() || !e->is_targetable() || !has_live_damage(e) || !e->is_alive()) continue;
      if ((e->get_abs_position() - point).length2() > reach2) continue;
      bool seen = false;
      for (entity_handle& h : caught) seen = seen || h.get() == e;
      if (!seen) caught.emplace_back(e);
    }
  }
  const entity_handle direct(victim);
  for (entity_handle& h : caught) {
    entity* e = h.get();
    if (e == nullptr || e == owner.get() || spares(e) || !has_live_damage(e)) continue;
    vector3d d = e->get_abs_position() - point;
    const float d2 = d.length2();
    d = d2 <= 0.001f ? vector3d(0.0f, 1.0f, 0.0f) : d * (1.0f / std::sqrt(d2));
    float amount = static_cast<float>(shot_damage);
    if (e == direct.get()) amount *= direct_hit_modifier;
    e->damage.get()->apply_damage(this, static_cast<int>(amount), BLAST_DAMAGE, e->get_abs_position(), d, 0,
                                  packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  }
}

// Settles one impact by the first case that fits: a blast when there is a radius, damage to a
// victim that can take it, or a hole in whatever else was struck. Without a shooter nothing
// happens.
void gun::hit(entity* shooter, entity* victim, const vector3d& point, const vector3d& normal) {
  if (shooter == nullptr) return;
  entity_handle victim_handle(victim);
  effect_spawn at;
  at.position = point;
  at.direction = normal;
  at.item = this;
  at.target = victim;
  at.with_sound = true;
  if (damage_radius > 0.0f) {
    spawn_effect(ricochet, at);
    if (last_aim_hit || is_blaster()) {
      effect_spawn hole = at;
      hole.attach_to = victim_handle.get();
      spawn_effect(bullet_hole, hole);
    }
    blast(victim_handle.get(), point);
  } else if (has_live_damage(victim)) {
    const vector3d d = unit_or_raw(victim->get_abs_position() - shooter->get_abs_position(), 1e-10f);
    // Pellets are only added up here; activate deals the sums later and makes the owner and friend
    // checks then.
    if (!is_blaster() && !is_continuous() && pellets != 1) {
      bool found = false;
      for (pellet_hit& p : pellet_hits) {
        if (p.victim.get() != victim) continue;
        p.damage += shot_damage;
        p.point = point;
        p.direction = d;
        p.count += 1;
        found = true;
        break;
      }
      if (!found) {
        pellet_hit p;
        p.victim = victim;
        p.damage = shot_damage;
        p.point = point;
        p.direction = d;
        p.count = 1;
        pellet_hits.push_back(p);
      }
    } else if (victim != owner.get() && !spares(victim)) {
      victim->damage.get()->apply_damage(this, shot_damage, SHOT_DAMAGE, point, d, 0, packed_name(),
                                         vector3d(0.0f, 0.0f, 0.0f));
    }
    // Looked up again, since the damage may have removed the victim; the effect is still spawned,
    // then without a target.
    entity* v = victim_handle.get();
    at.target = v;
    spawn_effect(v != nullptr && (v->flag_word2 & F2_INVULNERABLE) != 0 ? ricochet : bodyhit, at);
  } else if (last_aim_hit || is_blaster()) {
    spawn_effect(ricochet, at);
    effect_spawn hole = at;
    hole.attach_to = victim_handle.get();
    spawn_effect(bullet_hole, hole);
  }
  last_aim_hit = false;
}

}  // namespace zv
