/*
 * Carries an object through rest, carrying, flight and smashing. The physics ENABLED flag tells
 * flight from rest, and visibility tells whole from smashed; frame_advance reads both and calls
 * smash on a bounce or a touched victim. Facing is shared between the stages: carrying turns it, a
 * bounce or a victim replaces it, and smash orients the object and its effect by it. Smash hides
 * the object and stops its physics before it deals damage or raises its signal, because those run
 * callbacks that may destroy the object. A handle to the object is therefore tested before its
 * members are used again.
 */
#include "entity/kinds/manip_obj.h"

#include <cmath>
#include <memory>

#include "ai/ai_interface.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/text/packed_name.h"
#include "entity/base/entity_queries.h"
#include "entity/base/link_interface.h"
#include "entity/base/section_tokens.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "frontend/frontend_services.h"
#include "world/entity_lists.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

constexpr float pi = 3.14159265f;
constexpr float degrees = 0.017453292f;

using section_tokens::at_section_end;
using section_tokens::next_token;

vector3d read_vector(chunk_file& file) {
  vector3d v;
  file.read_float(v.x);
  file.read_float(v.y);
  file.read_float(v.z);
  return v;
}

// Heading about the y axis in radians, from -pi to pi; an axis pointing straight up or down has no
// heading and gives 0. For example (1, 0, 0) gives -pi/2.
float yaw_of(const vector3d& z) { return z.x == 0.0f && z.z == 0.0f ? 0.0f : std::atan2(-z.x, z.z); }

world_entity_lists* lists() { return world_entity_lists::instance; }

bool alive_target(entity* e) { return e->damage.base() != nullptr && e->damage.base()->hit_points.value > 0; }

// The unit direction from a to b; the raw difference when they nearly coincide.
vector3d direction_to(const vector3d& a, const vector3d& b) {
  const vector3d d = b - a;
  const float l = d.length();
  return l < 1e-5f ? d : d * (1.0f / l);
}

// The hero's slow motion, by chance, when the object flew where the hero looks.
void maybe_slow_motion(const vector3d& object, float chance, float seconds) {
  // With a chance of 0.15 a draw of 4915 or less passes, since 4915 / 32767 is just under 0.15.
  if (static_cast<float>(zv_rand()) * (1.0f / 32767.0f) >= chance) return;
  auto get_hero = get_world_hooks().get_hero;
  entity* hero = get_hero != nullptr ? get_hero(0) : nullptr;
  if (hero == nullptr) return;
  const vector3d to_object = direction_to(hero->get_abs_position(), object);
  // A dot product above 0.75 means the object lies within about 41 degrees of the hero's facing.
  // If hero and object nearly coincide, direction_to returns a tiny vector and the test fails.
  if (vector3d_dot(to_object, hero->get_abs_po()->get_z_facing()) > 0.75f) slowmo_effect::start(seconds, 0.075f);
}

void award(int bonus, int value) {
  if (auto f = get_frontend_services().award_style_bonus) f(bonus, value);
}

}  // namespace

bool manip_friends(const entity* a, const entity* b) {
  if (a == nullptr || b == nullptr || a->ai == nullptr || b->ai == nullptr) return false;
  return ai_is_friend(*a->ai.get(), *b->ai.get());
}

// ---- construction ----

manip_obj::manip_obj(const entity_id& identity, uint32_t construction_flags)
    : entity(identity, entity_flavor::ENTITY, construction_flags) {
  set_defaults();
}

// The chunk is read first, so set_defaults takes facing from the orientation the object has by
// then, and its physics settings replace earlier ones.
manip_obj::manip_obj(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t construction_flags)
    : entity(identity, kind, construction_flags) {
  read_entity_chunk(file);
  set_defaults();
}

manip_obj::~manip_obj() {
  if (auto release = get_effect_hooks().release) release(smash_effect);
}

void manip_obj::set_defaults() {
  facing = get_abs_po()->get_z_facing();
  physical_interface& p = create_physical_interface(*this);
  p.flags |= physical_interface::GRAVITY | physical_interface::BOUNCY;
  // Physics stays off until a throw turns it on; frame_advance takes this flag as the sign of
  // flight.
  p.flags &= ~physical_interface::ENABLED;
  p.mass = 1.0f;
  p.volume = 1.0f;
  p.slide_factor = 0.75f;
  p.bounce_factor = 0.75f;
  set_stationary(true);
  flag_word2 |= F2_SPECIAL_TARGET;
  set_visible(true);
}

entity* manip_obj::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto copy = std::make_unique<manip_obj>(identity, construction_flags);
  copy->copy_instance_data(*this);
  return copy.release();
}

// Facing, holder_axis and the thrower are not taken over here: they belong to one object's own
// carrying and flight, not to its settings.
void manip_obj::copy_instance_data(manip_obj& p) {
  entity::copy_instance_data(*this, p);
  keep_facing = p.keep_facing;
  throw_rotate = p.throw_rotate;
  light = p.light;
  offset = p.offset;
  rotation = p.rotation;
  damage_amount = p.damage_amount;
  damage_radius = p.damage_radius;
  // The sharing hook joins this effect to the prototype's cache; without it the effect is simply
  // assigned.
  if (auto share = get_effect_hooks().share) {
    share(smash_effect, p.smash_effect);
  } else {
    smash_effect = p.smash_effect;
  }
  stackable = p.stackable;
}

// ---- the extension file ----

bool manip_obj::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label != "manip_obj:") return entity::handle_enx_chunk(file, label);
  read_section(file);
  // The effect is prepared after the whole section, because the script, cache size and lifetime
  // keywords may follow the effect's name.
  if (!smash_effect.entity_name.empty()) ready_effect();
  return true;
}

void manip_obj::read_section(chunk_file& file) {
  // An unknown keyword is passed over as a single token, so a value behind it is then tested as a
  // keyword itself.
  for (pooled_string k = next_token(file); !at_section_end(k); k = next_token(file)) {
    if (k == "rotation") {
      rotation = read_vector(file);
      // A fixed rotation ends the keeping of facing: align_to_holder then skips look_at, and
      // frame_advance no longer turns facing with the holder.
      keep_facing = 0;
    } else if (k == "rotation_deg") {
      // Degrees become radians here, so 90 is stored as about 1.571.
      rotation = read_vector(file) * degrees;
      keep_facing = 0;
    } else if (k == "offset") {
      offset = read_vector(file);
    } else if (k == "damage") {
      file.read_int(damage_amount);
    } else if (k == "light_obj") {
      light = 1;
    } else if (k == "heavy_obj") {
      light = 0;
    } else if (k == "damage_radius") {
      file.read_float(damage_radius);
    } else if (k == "non_throw_rotate") {
      throw_rotate = 0;
    } else if (k == "smash_effect") {
      file.read_string(smash_effect.entity_name);
    } else if (k == "smash_script") {
      pooled_string name;
      file.read_string(name);
      // The file gives the bare name and the parameter list is appended, so "crate_break" becomes
      // "crate_break(entity,vector3d,vector3d)".
      smash_effect.script_name = name + "(entity,vector3d,vector3d)";
    } else if (k == "smash_cache") {
      int32_t n = 0;
      file.read_int(n);
      smash_effect.cache_count = n;
    } else if (k == "smash_lifetime") {
      file.read_float(smash_effect.lifetime);
    } else if (k == "stackable") {
      stackable = 1;
    } else if (k == "non_stackable") {
      stackable = 0;
    }
  }
}

void manip_obj::ready_effect() {
  const world_hooks& w = get_world_hooks();
  if (w.get_cached_entity != nullptr) w.get_cached_entity(smash_effect.entity_name, pooled_string());
  if (entity_maker::instance != nullptr) {
    entity* e = entity_maker::instance->create_entity(smash_effect.entity_name, entity_maker::SCRIPT_FLAGS);
    if (e->maker_record != nullptr && e->maker_record->entities.size() > 1) {
      entity_maker::instance->release_entity(e);
    } else if (w.park_entity != nullptr) {
      w.park_entity(e);
    }
    e->set_visible(false);
  }
  if (auto fill = get_effect_hooks().fill_cache) fill(smash_effect);
}

// ---- carrying ----

void manip_obj::align_to_holder() {
  entity* holder = link != nullptr ? link->parent : nullptr;
  if (holder != nullptr) {
    entity* root = holder->get_conglomerate_root();
    po r;
    if (keep_facing) r.look_at(facing);
    const po& root_po = *root->get_abs_po();
    const vector3d scale = root->ext != nullptr && root->ext->render ? root->ext->render->scale : vector3d(1, 1, 1);
    // The holder's position is taken into the root's space, stretched by the render scale, and
    // taken back to the world, so the object follows the body as drawn. With a scale of 2, a local
    // (0.5, 1, 0.2) becomes (1, 2, 0.4).
    vector3d local = root_po.inverse_xform_point(holder->get_abs_position());
    local = vector3d(local.x * scale.x, local.y * scale.y, local.z * scale.z);
    const vector3d p = root_po.xform_point(local);
    const vector3d at = p + root_po.get_x_facing() * (offset.x * scale.x) + root_po.get_y_facing() * offset.y +
                        root_po.get_z_facing() * (offset.z * scale.z);
    r.set_position(at);
    set_abs_po(r);
    return;
  }
  // With no holder, facing follows the object's own orientation, except in flight, where it must
  // keep the direction given by the flight.
  physical_interface* body = get_physical_interface(*this);
  if (body == nullptr || (body->flags & physical_interface::ENABLED) == 0) facing = get_abs_po()->get_z_facing();
}

// ---- the frame ----

void manip_obj::frame_advance(float dt) {
  // Runs before every test, even at dt 0 or with the object hidden, so the effect cache is still
  // updated after the smash.
  if (auto update = get_effect_hooks().update_cache) update(smash_effect, dt);
  physical_interface* body = get_physical_interface(*this);
  // Evaluated anew at each use, because the base step may switch physics on or off.
  const auto flying = [&] { return body != nullptr && (body->flags & physical_interface::ENABLED) != 0; };
  entity* holder = link != nullptr ? link->parent : nullptr;

  if (!flying() && is_visible() && keep_facing) {
    if (holder == nullptr) {
      facing = get_abs_po()->get_z_facing();
      holder_axis = vector3d(0.0f, 0.0f, 0.0f);
    } else {
      const vector3d z = holder->get_conglomerate_root()->get_abs_po()->get_z_facing();
      // A zero holder_axis means no earlier frame with this holder, so the first carried frame
      // just records the axis and turns nothing.
      if (holder_axis.x != 0.0f || holder_axis.y != 0.0f || holder_axis.z != 0.0f) {
        float d = yaw_of(z) - yaw_of(holder_axis);
        // Brings the turn to the short way round: from yaw 3.0 to -3.0 the difference is -6.0,
        // which becomes about 0.28.
        if (d > pi) {
          d -= 2.0f * pi;
        } else if (d < -pi) {
          d += 2.0f * pi;
        }
        po turn;
        turn.make_rotate_y(d);
        facing = turn.xform_vector(facing);
      }
      holder_axis = z;
    }
  }

  if (dt > 0.0f) {
    if (flying()) {
      set_stationary(false);
      // Set before the base step so that it holds during that step; the other branch takes it away
      // once the object no longer flies.
      flag_word2 |= F2_INVULNERABLE;
      body->flags &= ~physical_interface::FROZEN;
    } else {
      flag_word2 &= ~F2_INVULNERABLE;
    }
    const entity_handle self(this);
    entity::frame_advance(dt);
    if (self == nullptr) return;  // a callback of the step destroyed the object
    if (flying()) {
      const bool bounced = (body->flags & physical_interface::HAS_BOUNCED) != 0;
      if (bounced) {
        // The flag is taken down as it is read, so one bounce is handled once.
        body->flags &= ~physical_interface::HAS_BOUNCED;
        facing = body->bounce_normal;
      }
      entity* victim = find_victim();
      if (victim != nullptr || bounced) {
        if (victim != nullptr) {
          // A victim overrides the bounce normal set above, so the object faces what it struck
          // even when both happen in one frame.
          const vector3d d = victim->get_abs_position() - get_abs_position();
          facing = d.length2() > 1e-10f ? d * (1.0f / d.length()) : d;
        }
        smash(victim, true, true);
        if (self == nullptr) return;
      }
    }
  }

  // A smash has hidden the object by now, so it is not refiled. The holder was read before the
  // step and is just compared with null here, not followed.
  if (is_visible() && (holder != nullptr || flying()) && level_world::instance != nullptr)
    compute_sector(level_world::instance->get_terrain(), false);
}

entity* manip_obj::find_victim() {
  const vector3d here = get_abs_position();
  for (level_region_entry* entry : regions) {
    for (entity* e : entry->get_region()->get_entities()) {
      if (e == nullptr || e == this || e == thrower || !e->is_visible() || !alive_target(e)) continue;
      // Two bounding spheres touch when the distance is at most the sum of the radii. Radii 0.5
      // and 1.0 reach 1.5, compared as the square 2.25 to spare a root. The search covers the
      // regions the object is filed in.
      const float reach = get_radius() + e->get_radius();
      if ((e->get_abs_position() - here).length2() <= reach * reach) return e;
    }
  }
  return nullptr;
}

// ---- smashing ----

void manip_obj::smash(entity* hit, bool do_damage, bool spawn_effect) {
  // Visibility guards against a second smash: a callback that calls smash again finds the object
  // hidden and deals no further damage.
  if (is_visible()) {
    set_visible(false);
    enable_collisions(false, true);
    if (physical_interface* body = get_physical_interface(*this)) {
      body->flags &= ~physical_interface::ENABLED;
      body->velocity = vector3d(0.0f, 0.0f, 0.0f);
    }
    po r;
    r.look_at(facing);
    r.set_position(get_abs_position());
    entity* parent = link != nullptr ? link->parent : nullptr;
    // The pose r is in world space, while set_rel_po wants it relative to the parent, hence the
    // parent's inverse. This must precede the spawn, which reads the new position and facing.
    set_rel_po(parent != nullptr ? r * parent->get_abs_po()->inverse() : r);

    if (spawn_effect) {
      if (auto spawn = get_effect_hooks().spawn)
        spawn(smash_effect, get_abs_position(), get_abs_po()->get_z_facing(), this, nullptr);
      if (sound.base() != nullptr) sound.base()->play_3d_sound_grp(packed_name("manip_smash"), 1.0f, 1.0f);
    }
    enable_collisions(false, true);
    // The hits and the signal run callbacks, which may destroy this object ("remove the crate once
    // it is smashed"): nothing of it is touched after they have.
    const entity_handle self(this);
    if (do_damage && !deal_damage(hit)) return;
    raise_signal(ACTIVATED_BY_CHARACTER);
    if (self == nullptr) return;
  }
  // Cleared last, since deal_damage needs the thrower for friends, the damage source and bonuses.
  thrower = nullptr;
}

bool manip_obj::deal_damage(entity* hit) {
  const entity_handle self(this);
  const vector3d here = get_abs_position();
  // Read once: a callback of a hit may destroy the thrower, and the smash still ends as it began.
  entity* const throwing = thrower.get();
  const vector3d source = throwing != nullptr ? throw_origin : here;
  const bool thrower_has_ai = throwing != nullptr && throwing->ai != nullptr;
  const entity_handle thrower_then(throwing);
  const auto hurt = [&](entity* victim, int amount, int kind) {
    // The victim must have passed alive_target, which also proves that its damage interface
    // exists.
    damage_interface* d = victim->damage.get();
    return d->apply_damage(this, amount, kind, source, direction_to(here, victim->get_abs_position()), 0,
                           packed_name(), vector3d(0.0f, 0.0f, 0.0f));
  };
  // Without a living thrower that had an AI at the start nobody counts as a friend, so everyone in
  // reach may be hurt.
  const auto friend_of_thrower = [&](entity* e) {
    return thrower_has_ai && thrower_then != nullptr && manip_friends(thrower_then.get(), e);
  };
  const bool hit_alive = hit != nullptr && hit != this && alive_target(hit);
  const entity_handle hit_handle(hit);

  if (damage_radius <= 0.0f) {
    if (!hit_alive) return true;
    hurt(hit, damage_amount, DAMAGE_DIRECT);
    if (self == nullptr) return false;
    // The handle is tested before hit is used, as the damage may have destroyed it; in that case
    // there is no bonus and no slow motion.
    if (hit_handle != nullptr && !hit->is_hero()) {
      award(BONUS_DIRECT, damage_amount);
      maybe_slow_motion(here, 0.15f, 0.75f);
    }
    return true;
  }

  // The entity struck is hurt first and skipped in the loop below, so it is never hit twice. Its
  // damage is not counted in dealt, so the area bonus needs at least one other victim.
  if (hit_alive && !(hit->ai != nullptr && friend_of_thrower(hit))) {
    hurt(hit, damage_amount, DAMAGE_AREA);
    if (self == nullptr) return false;
  }
  find_entities_in_radius(0x40004, here, damage_radius, get_primary_region());
  // Handles: the damage dealt below runs callbacks that may search again or destroy entities found.
  node_vector<entity_handle> found;
  for (entity* e : entity_query_results()) found.push_back(e);
  int dealt = 0;
  for (const entity_handle& h : found) {
    entity* e = h.get();
    if (e == nullptr || e == this || hit_handle == e || !alive_target(e)) continue;
    if (friend_of_thrower(e)) continue;
    if (thrower_then == e) {
      // The thrower takes a rounded quarter: 30 gives 7.5 + 0.5 = 8, and 25 gives 6.75, cut to 6.
      // This share stays out of dealt, so self-inflicted damage earns no bonus.
      hurt(e, ftol_truncate(static_cast<float>(damage_amount) * 0.25f + 0.5f), DAMAGE_THROWER);
    } else {
      dealt += hurt(e, damage_amount, DAMAGE_AREA);
    }
    if (self == nullptr) return false;
  }
  if (dealt > 0 && thrower_then != nullptr && thrower_then->is_hero()) {
    award(BONUS_AREA, dealt);
    maybe_slow_motion(here, 0.35f, 1.25f);
  }
  return true;
}

// ---- the world's reader ----

entity* read_manip_obj(chunk_file& file, const entity_id& id, uint32_t construction_flags) {
  // The unique_ptr owns the object until it is filed; the raw pointer is then handed to the
  // caller.
  auto m = std::make_unique<manip_obj>(file, id, entity_flavor::MANIP, construction_flags);
  if (lists() != nullptr) lists()->add_entity_to_list(m.get());
  return m.release();
}

}  // namespace zv
