/*
 * Reads a gun's data, makes copies of it, and runs it from frame to frame, with its beams, sounds,
 * drawing and holstering. read_gun_effects fills the settings; copy_from then gives a copy its own
 * values and beam settings, but a counted reference to the prototype's beam pool. frame_advance
 * ages effects and pool first, then aims, fires the held stream as refire_timer and the clip
 * allow, and moves the bolts. Guns hold beams through handles, so code that fetches one must
 * expect null. The pool's users count must match the guns pointing at it, because the last to
 * leave deletes it.
 */
#include "items/guns/gun.h"

#include <cmath>

#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "entity/base/section_tokens.h"
#include "entity/damage/damage_interface.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/aud_api.h"
#include "items/effects/effect_cache.h"
#include "items/guns/gun_world.h"
#include "visual/effects/beam.h"
#include "visual/effects/beam_effects.h"
#include "visual/material.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_lists.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/world_hooks.h"

namespace zv {

using namespace gun_world;

namespace {

using section_tokens::next_in_section;

// More than any shotgun fires; a file asking for more cannot make one trigger pull run for minutes.
constexpr int max_pellets = 1024;

vector3d read_vector(chunk_file& file) {
  vector3d v(0.0f, 0.0f, 0.0f);
  file.read_float(v.x);
  file.read_float(v.y);
  file.read_float(v.z);
  return v;
}

// Keeps the low eight bits and does not clamp: 300 becomes 44, 256 becomes 0 and -1 becomes 255.
uint8_t low_byte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xffu); }

// Alpha is carried over from c, as read_alpha carries over the colour, so the two keys may stand
// in either order in the file.
void read_rgb(chunk_file& file, color32& c) {
  int32_t r = 0, g = 0, b = 0;
  file.read_int(r);
  file.read_int(g);
  file.read_int(b);
  c = color32(low_byte(r), low_byte(g), low_byte(b), c.a());
}

void read_alpha(chunk_file& file, color32& c) {
  int32_t a = 0;
  file.read_int(a);
  c = color32(c.r(), c.g(), c.b(), low_byte(a));
}

// The lists are made without a beam and serve as templates; apply_settings clones them for each
// real beam. A second effects section adds to the first, since nothing is cleared here.
void read_beam_effects(chunk_file& file, gun_beam& b) {
  pooled_string type;
  while (next_in_section(file, type)) {
    auto list = std::make_unique<beam_effect_list>(nullptr);
    list->read_effect(file, type.c_str());
    b.effects.push_back(std::move(list));
  }
}

// A fresh material replaces any earlier one, so the last texture key in the file wins.
void set_beam_texture(chunk_file& file, gun_beam& b) {
  pooled_string name;
  file.read_string(name);
  b.look = std::make_unique<material>();
  b.look->set_texture(name);
}

// The noreturn mark rests on fatal_errorf not coming back: a key no branch knows ends the load
// instead of being skipped.
[[noreturn]] void unknown_key(chunk_file& file, const pooled_string& k, const char* section) {
  fatal_errorf("%s: unknown keyword '%s' in %s section", file.get_filename().c_str(), k.c_str(), section);
}


}  // namespace

namespace gun_world {

// Null while there is no level world. region_at tests for that, while the compute_sector calls
// pass the null on as it is.
level_terrain* world_terrain() { return level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr; }

level_region_entry* region_at(const vector3d& p) {
  level_terrain* t = world_terrain();
  return t != nullptr ? t->find_region_entry(p) : nullptr;
}

// With min_length2 0.01, (3, 4, 0) has a squared length of 25 and becomes (0.6, 0.8, 0). A vector
// at or below the limit comes back unchanged, so the result need not have length 1. The limit must
// not be negative, or a zero vector would be divided by zero.
vector3d unit_or_raw(const vector3d& v, float min_length2) {
  const float l2 = v.length2();
  return l2 > min_length2 ? v * (1.0f / std::sqrt(l2)) : v;
}

// A beam entity of the world (or of nobody while there is no world).
beam* new_beam_entity() {
  // The caller gets a bare pointer and has to store it in a handle or a pool, or no gun can give
  // the beam back later.
  auto* b = new beam(entity_id::make_unique(), 0u);
  if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_entity_to_list(b);
  return b;
}

// A beam the gun no longer wants goes back to its owner: the world, or nobody.
void give_back_beam(entity* e) {
  if (e == nullptr) return;
  // The delete is for a beam that no entity list held, such as one made before there was a world.
  // After this call e must not be used on either path.
  if (world_entity_lists::instance == nullptr || !world_entity_lists::instance->remove_entity(e)) delete e;
}

// A beam handed to the world to go in its next frame.
void expire_beam(entity* e) {
  if (e == nullptr) return;
  if (world_dynamics_system::instance != nullptr) {
    world_dynamics_system::instance->add_time_limited_entity(e, 0.0f);
  } else {
    // Without a dynamics system nothing would count the beam's time down, so it goes back at once.
    give_back_beam(e);
  }
}

// Makes b look like the settings, whether it is new or was used before. The points of the beam
// should be set before this call, because its last step computes the sector.
void apply_settings(beam& b, const gun_beam& settings) {
  b.additive = settings.additive;
  b.color = settings.color;
  b.thickness = settings.width;
  b.tiles_per_meter = settings.tiles_per_meter;
  // Without a texture in the settings the beam keeps the material it already has.
  if (settings.look) b.set_material(*settings.look);
  // Old effects are stopped and dropped before the new ones come in; otherwise they would pile up
  // each time a beam is set up again.
  b.kill_all_effects(false);
  b.effects.clear();
  // Each beam gets clones tied to itself, so the lists in the settings stay unused templates for
  // the next beam.
  for (const auto& list : settings.effects) b.add_effect_list(list->clone(&b));
  b.unforce_regions();
  b.set_visible(true);
  b.compute_sector(world_terrain(), false);
}

bool has_live_damage(entity* e) { return e != nullptr && e->damage.base() != nullptr; }

}  // namespace gun_world

// ---- gun_beam ----

gun_beam::~gun_beam() = default;

// Neither live_beam nor pool is copied: the first belongs to one gun, the second needs its users
// count kept by the caller. Other must be a different object, because clearing effects would empty
// the source too; copy_from returns early for that case.
void gun_beam::copy_settings(const gun_beam& other) {
  offset = other.offset;
  additive = other.additive;
  color = other.color;
  width = other.width;
  effects.clear();
  for (const auto& list : other.effects) effects.emplace_back(list->clone(nullptr));
  look = other.look ? std::make_unique<material>(*other.look) : nullptr;
  lifetime = other.lifetime;
  velocity = other.velocity;
  length = other.length;
  tiles_per_meter = other.tiles_per_meter;
}

// ---- construction ----

gun::gun(const entity_id& identity, uint32_t construction_flags) : handheld_item(identity, construction_flags) {
  gun::set_defaults();
}

gun::gun(chunk_file& file, const entity_id& identity, uint32_t construction_flags)
    : handheld_item(file, identity, construction_flags) {
  // While the base constructor runs, the object is not yet a gun and virtual calls cannot reach
  // gun::handle_enx_chunk. The gun's own section can therefore be read only after these defaults
  // are in place.
  gun::set_defaults();
}

gun::~gun() {
  stop_firing();
  give_back_target_beam();
  // Bolts in flight are on the gun's own list, which release_pool does not look at, so their beams
  // are handed over here.
  for (blaster_bolt& b : bolts) expire_beam(b.shot.get());
  bolts.clear();
  release_pool();
  release_effect(muzzle_flash);
  release_effect(ricochet);
  release_effect(bullet_hole);
  release_effect(bodyhit);
}

// Of the gun's own flag bits this function itself clears just TARGET_BEAM_ON, and it leaves the
// beam settings and the pool alone. The -1 values mean "not set": shot_range -1 gives a reach of
// 1000 and ammo_per_clip -1 an endless clip.
void gun::set_defaults() {
  handheld_item::set_defaults();
  last_aim_hit = false;
  shot_range = -1.0f;
  shots_fired = 0;
  shot_damage = 10;
  refire_timer = 0.0f;
  flags &= ~TARGET_BEAM_ON;
  ammo_per_clip = rounds_left = -1;
  clicked_empty = false;
  damage_radius = -1.0f;
  direct_hit_modifier = 1.0f;
  fire_script = pooled_string();
  target_entity = nullptr;
  target_point = target_normal = muzzle_offset = vector3d(0.0f, 0.0f, 0.0f);
  needs_cock = true;
  pellets = 1;
  spread = 0.0f;
  pellets_for_explosive = -1;
  muzzle_flash.sound = packed_name("FIRE");
  ricochet.sound = packed_name("RICOCHET");
  bodyhit.sound = packed_name("BODYHIT");
  bullet_hole.fade_fraction = 0.3f;
  bullet_hole.scale_variance = 0.2f;
  pellet_hits.clear();
  pellet_hits.reserve(1);
}

entity* gun::make_instance(const entity_id& identity, uint32_t construction_flags) {
  // The unique_ptr frees the half-made copy if copy_from throws; after release the caller owns it.
  auto copy = std::make_unique<gun>(identity, construction_flags);
  copy->copy_from(*this);
  return copy.release();
}

void gun::copy_from(item& prototype) {
  handheld_item::copy_from(prototype);
  auto* p = dynamic_cast<gun*>(&prototype);
  // A prototype that is not a gun passes on just the hand-held part. Copying from itself stops
  // here, before copy_settings could clear its own lists.
  if (p == nullptr || p == this) return;
  shot_range = p->shot_range;
  shot_damage = p->shot_damage;
  ammo_per_clip = p->ammo_per_clip;
  // The copy starts with a full clip whatever the prototype has left: with a clip of 30 and 12
  // rounds remaining, the copy gets 30.
  rounds_left = ammo_per_clip;
  clicked_empty = false;
  reload_time = p->reload_time;
  refire_timer = 0.0f;
  shots_fired = 0;
  needs_cock = true;
  spread = p->spread;
  pellets = p->pellets;
  // The file reader keeps pellets between 1 and 1024, so the cast does not turn a negative number
  // into a huge size.
  pellet_hits.reserve(static_cast<size_t>(pellets));
  pellets_for_explosive = p->pellets_for_explosive;
  muzzle_offset = p->muzzle_offset;
  fire_script = p->fire_script;
  share_effect(muzzle_flash, p->muzzle_flash);
  share_effect(ricochet, p->ricochet);
  share_effect(bullet_hole, p->bullet_hole);
  share_effect(bodyhit, p->bodyhit);
  damage_radius = p->damage_radius;
  direct_hit_modifier = p->direct_hit_modifier;
  shot_beam.copy_settings(p->shot_beam);
  target_beam.copy_settings(p->target_beam);
  // The test keeps a repeated copy from the same type from counting this gun twice. A prototype
  // with users 1 and two copies gives users 3. Releasing the old pool cannot delete the new one,
  // as the prototype still holds its own reference.
  if (shot_beam.pool != p->shot_beam.pool) {
    release_pool();
    shot_beam.pool = p->shot_beam.pool;
    if (shot_beam.pool != nullptr) shot_beam.pool->users += 1;
  }
}

entity* make_gun(chunk_file& file, const entity_id& id, uint32_t creation_flags) {
  return new gun(file, id, creation_flags);
}

// ---- sections ----

bool gun::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label != "gun_effects:") return handheld_item::handle_enx_chunk(file, label);
  read_gun_effects(file);
  return true;
}

void gun::read_gun_effects(chunk_file& file) {
  pooled_string k;
  // The inner loops reuse k and overwrite it. That does no harm, because the branch is already
  // chosen and the outer loop reads a new key before testing again.
  while (next_in_section(file, k)) {
    if (k == "targeting:") {
      while (next_in_section(file, k)) {
        if (k == "target_beam") {
          flags |= TARGET_BEAM;
        } else if (k == "target_beam_effects:") {
          read_beam_effects(file, target_beam);
        } else if (k == "target_beam_offset") {
          target_beam.offset = read_vector(file);
        } else if (k == "target_beam_width") {
          file.read_float(target_beam.width);
        } else if (k == "target_beam_alpha") {
          read_alpha(file, target_beam.color);
        } else if (k == "target_beam_additive") {
          target_beam.additive = true;
        } else if (k == "target_beam_color") {
          read_rgb(file, target_beam.color);
        } else if (k == "target_beam_texture") {
          set_beam_texture(file, target_beam);
        } else if (k == "self_targeting") {
          flags |= SELF_TARGETING;
        } else if (k == "max_range") {
          file.read_float(shot_range);
        } else if (k == "spread") {
          file.read_float(spread);
        } else if (k == "spread_deg") {
          file.read_float(spread);
          // Both spread keys write the same field, in radians, so the later one wins; 90 degrees
          // is stored as about 1.571.
          spread *= degrees_to_radians;
        } else {
          unknown_key(file, k, "targeting");
        }
      }
    } else if (k == "ricochet:") {
      while (next_in_section(file, k)) {
        // The keys common to all effects are tried first, and what is left over must be a
        // bullet-hole key or the load fails.
        if (read_effect_key(file, k, ricochet, script_arguments)) continue;
        if (k == "bullet_hole") {
          file.read_string(bullet_hole.entity_name);
        } else if (k == "bullet_hole_script") {
          pooled_string name;
          file.read_string(name);
          // The argument list is joined to the name, so a script "mark" is stored as
          // "mark(item,entity,vector3d,vector3d)". The file gives the bare name.
          bullet_hole.script_name = name + pooled_string(script_arguments);
        } else if (k == "bullet_hole_lifetime") {
          file.read_float(bullet_hole.lifetime);
        } else if (k == "bullet_hole_alpha_percent") {
          file.read_float(bullet_hole.fade_fraction);
        } else if (k == "bullet_hole_scale_variance") {
          file.read_float(bullet_hole.scale_variance);
        } else if (k == "bullet_hole_cache") {
          int32_t n = 0;
          file.read_int(n);
          bullet_hole.cache_count = n;
        } else {
          unknown_key(file, k, "ricochet");
        }
      }
      // Warming up waits for the end of the section because the keys may come in any order, and
      // names, lifetimes and cache sizes must all be known first.
      warm_up_effect(ricochet);
      warm_up_effect(bullet_hole);
    } else if (k == "bodyhit:") {
      read_effect_section(file, bodyhit, "bodyhit", script_arguments);
    } else if (k == "muzzle_flash:") {
      while (next_in_section(file, k)) {
        // Tested before the common effect keys, so "offset" in this section means the muzzle
        // offset.
        if (k == "offset") {
          muzzle_offset = read_vector(file);
        } else if (!read_effect_key(file, k, muzzle_flash, script_arguments)) {
          unknown_key(file, k, "muzzle_flash");
        }
      }
      warm_up_effect(muzzle_flash);
    } else if (k == "beam:") {
      // The section itself turns beams on, even when it is empty.
      flags |= SHOWS_BEAMS;
      while (next_in_section(file, k)) {
        if (k == "offset") {
          shot_beam.offset = read_vector(file);
        } else if (k == "blaster") {
          flags |= BLASTER;
        } else if (k == "beam_vel") {
          file.read_float(shot_beam.velocity);
        } else if (k == "beam_length") {
          file.read_float(shot_beam.length);
        } else if (k == "lifetime") {
          file.read_float(shot_beam.lifetime);
        } else if (k == "beam_effects:") {
          read_beam_effects(file, shot_beam);
        } else if (k == "beam_width") {
          file.read_float(shot_beam.width);
        } else if (k == "beam_additive") {
          shot_beam.additive = true;
        } else if (k == "beam_tiles_per_meter") {
          file.read_float(shot_beam.tiles_per_meter);
        } else if (k == "beam_alpha") {
          read_alpha(file, shot_beam.color);
        } else if (k == "beam_texture") {
          set_beam_texture(file, shot_beam);
        } else if (k == "beam_color") {
          read_rgb(file, shot_beam.color);
        } else {
          unknown_key(file, k, "beam");
        }
      }
    } else if (k == "ammo:") {
      while (next_in_section(file, k)) {
        if (k == "ammo_per_clip") {
          file.read_int(ammo_per_clip);
          // Fills the clip, so a gun read from a file starts loaded.
          rounds_left = ammo_per_clip;
        } else if (k == "reload_time") {
          file.read_float(reload_time);
        } else if (k == "pellets") {
          file.read_int(pellets);
          // Holds the count between 1 and max_pellets: 0 becomes 1 and 5000 becomes 1024. The
          // reserve below relies on this range.
          if (pellets < 1) pellets = 1;
          if (pellets > max_pellets) pellets = max_pellets;
          pellet_hits.reserve(static_cast<size_t>(pellets));
        } else if (k == "pellets_for_explosive") {
          file.read_int(pellets_for_explosive);
        } else if (k == "continuous_fire") {
          flags |= CONTINUOUS_FIRE;
        } else {
          unknown_key(file, k, "ammo");
        }
      }
    } else if (k == "damage:") {
      while (next_in_section(file, k)) {
        if (k == "damage") {
          file.read_int(shot_damage);
        } else if (k == "damage_radius") {
          file.read_float(damage_radius);
        } else if (k == "direct_hit_modifier") {
          file.read_float(direct_hit_modifier);
        } else if (k == "hit_enemy_only") {
          flags |= HIT_ENEMY_ONLY;
        } else {
          unknown_key(file, k, "damage");
        }
      }
    } else if (k == "orientation:") {
      read_orientation(file);
    } else if (k == "ai_info:") {
      read_ai_info(file);
    } else if (k == "fire_script") {
      pooled_string name;
      file.read_string(name);
      fire_script = name + pooled_string(script_arguments);
    } else if (k == "preload") {
      pooled_string name;
      file.read_string(name);
      // The hook may be unset, in which case the key does nothing. The result is dropped; the call
      // is made for its effect on the cache.
      if (auto cached = get_world_hooks().get_cached_entity) cached(name, pooled_string());
    } else {
      unknown_key(file, k, "gun_effects");
    }
  }
  // Every gun that reads this section gets a pool, with or without a "beam:" part. A second
  // section keeps the existing pool and its count.
  if (shot_beam.pool == nullptr) {
    shot_beam.pool = new beam_pool;
    shot_beam.pool->users = 1;
  }
  // Checked after all keys are read, since "blaster" may stand anywhere in the section. The loop
  // tops the pool up to ten: with four free bolts it makes six more, with ten or more none.
  if (is_blaster()) {
    beam_pool& pool = *shot_beam.pool;
    while (static_cast<int>(pool.free_bolts.size()) < blaster_pool_bolts) {
      blaster_bolt bolt;
      beam* b = new_beam_entity();
      // Pool beams stay hidden while they wait to be fired.
      b->set_visible(false);
      bolt.shot = b;
      pool.free_bolts.push_back(bolt);
    }
  }
}

// ---- the pool ----

void gun::release_pool() {
  beam_pool* pool = shot_beam.pool;
  if (pool == nullptr) return;
  // The pointer is cleared first, so a second call finds nothing and cannot lower the count twice.
  shot_beam.pool = nullptr;
  pool->users -= 1;
  if (pool->users > 0) {
    // Keeps tick below users. With three users and tick 2, one leaving makes users 2, and tick
    // goes back to 0 so that the next caller ages the pool.
    if (pool->tick >= pool->users) pool->tick = 0;
    return;
  }
  // Handles whose beam was destroyed elsewhere give null here, which give_back_beam ignores.
  for (entity_handle& h : pool->free_beams) give_back_beam(h.get());
  for (beam_pool::timed_beam& t : pool->timed_beams) give_back_beam(t.shot.get());
  for (blaster_bolt& b : pool->free_bolts) give_back_beam(b.shot.get());
  delete pool;
}

// Every user calls this once a frame, but only the call that finds tick at 0 ages the beams. With
// three users the ticks run 0, 1, 2 and back to 0, so a beam loses one dt per frame and not three.
void gun::age_pool(float dt) {
  beam_pool* pool = shot_beam.pool;
  if (pool == nullptr) return;
  if (pool->tick == 0) {
    // Runs backwards so that erasing entry i does not shift entries still to be visited.
    for (size_t i = pool->timed_beams.size(); i-- > 0;) {
      beam_pool::timed_beam& t = pool->timed_beams[i];
      t.time_left -= dt;
      if (t.time_left > 0.0f) continue;
      t.time_left = 0.0f;
      // A beam destroyed elsewhere is not put back among the free ones; its entry is just erased
      // below.
      if (auto* b = static_cast<beam*>(t.shot.get())) {
        b->kill_all_effects(false);
        b->set_visible(false);
        // The handle is copied before the erase, because t refers into timed_beams and is no
        // longer valid afterwards.
        pool->free_beams.push_back(t.shot);
      }
      pool->timed_beams.erase(pool->timed_beams.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  pool->tick += 1;
  if (pool->tick >= pool->users) pool->tick = 0;
}

// ---- frame ----

void gun::frame_advance(float dt) {
  // Caches and pool are aged whether or not the gun is firing, so flashes, marks and beams from
  // earlier shots still run out.
  update_effect_cache(muzzle_flash, dt);
  update_effect_cache(ricochet, dt);
  update_effect_cache(bullet_hole, dt);
  update_effect_cache(bodyhit, dt);
  age_pool(dt);
  if (refire_timer > 0.0f) {
    refire_timer -= dt;
    // The overshoot is dropped. With reload_time 0.1 and dt 0.033 the timer goes 0.067, 0.034,
    // 0.001, 0, so the next hit comes on the fourth frame after the last.
    if (refire_timer < 0.0f) refire_timer = 0.0f;
  }
  if (is_self_targeting() && has_target_beam() && (flags & TARGET_BEAM_ON) != 0) {
    // The aiming beam follows the gun without spread; the zero vector asks aim for the forward
    // axis.
    aim(0.0f, false, vector3d(0.0f, 0.0f, 0.0f));
    update_target_beam();
  }
  if (is_firing()) {
    // A clip size below 1 means endless fire, so rounds_left is not looked at then.
    if (ammo_per_clip < 1 || rounds_left > 0) {
      // Runs before this frame's shot is aimed, so the beam is drawn to the target point known so
      // far.
      update_continuous_beam();
      // At most one hit per frame, however short reload_time is.
      if (refire_timer <= 0.0f) {
        if (is_self_targeting()) aim(spread, true, vector3d(0.0f, 0.0f, 0.0f));
        hit(owner.get(), target_entity.get(), target_point, target_normal);
        shots_fired += 1;
        // The test keeps the -1 of an endless clip from counting down.
        if (rounds_left > 0) rounds_left -= 1;
        refire_timer = reload_time;
      }
    } else {
      // Clearing FIRING here makes "EMPTY" sound once and not on every frame while the clip stays
      // empty.
      stop_firing();
      play_sound("EMPTY");
      clicked_empty = true;
    }
  }
  // Outside the firing test, so bolts already fired fly on after the trigger is released.
  move_bolts(dt);
  handheld_item::frame_advance(dt);
}

// ---- sounds ----

void gun::play_sound(const char* group) {
  // A gun without an owner is silent. A missing sound component, group, entry or instance also
  // ends the call without an error.
  if (owner.get() == nullptr) return;
  auto* sounds = static_cast<sound_ifc*>(sound.base());
  sound_group* g = sounds != nullptr ? sounds->find_group(packed_name(group)) : nullptr;
  sound_entry* picked = g != nullptr ? g->pick_sound() : nullptr;
  if (picked == nullptr) return;
  const audInstanceId sid = audNewInstance(picked->source);
  if (sid == 0) return;
  // Volume and pitch vary at random around the entry's base values on each play. They are set
  // before the sound starts, so it begins with them.
  audSetSoundParam(sid, AUD_PARAM_VOLUME, picked->volume + picked->volume_var * zv_rand_signed());
  audSetSoundParam(sid, AUD_PARAM_PITCH, picked->pitch + picked->pitch_var * zv_rand_signed());
  // A negative distance means the entry sets no range, and the sound keeps the one it has.
  if (picked->min_dist >= 0.0f && picked->max_dist >= 0.0f) audSetSoundRanges(sid, picked->min_dist, picked->max_dist);
  audPlaySoundAt(sid, get_abs_position());
}

void gun::reload() {
  // Makes the next cock() sound again. On an endless gun rounds_left simply gets the same 0 or
  // negative value back.
  needs_cock = true;
  rounds_left = ammo_per_clip;
  clicked_empty = false;
  play_sound("RELOAD");
}

void gun::cock() {
  // Repeated calls stay silent until a reload or a fresh copy sets needs_cock again.
  if (!needs_cock) return;
  play_sound("COCK");
  needs_cock = false;
}

// ---- muzzle and beams ----

vector3d gun::get_muzzle_pos() {
  // With a hand entity the offset turns with the hand. Without one it is added along the world
  // axes to the owner's position, or to the gun's own, so (0, 0, 1) moves one unit along world z
  // whichever way the owner faces.
  if (item_child* hand = get_hand_entity()) {
    const po* p = hand->get_abs_po();
    return p->get_position() + p->xform_vector(muzzle_offset);
  }
  entity* o = owner.get();
  return (o != nullptr ? o->get_abs_position() : get_abs_position()) + muzzle_offset;
}

vector3d gun::get_target_beam_origin() {
  // Works like get_muzzle_pos but with the aiming beam's own offset, so that beam may start away
  // from the muzzle.
  if (item_child* hand = get_hand_entity()) {
    const po* p = hand->get_abs_po();
    return p->get_position() + p->xform_vector(target_beam.offset);
  }
  entity* o = owner.get();
  return (o != nullptr ? o->get_abs_position() : get_abs_position()) + target_beam.offset;
}

void gun::start_target_beam() {
  if (owner.get() == nullptr || !has_target_beam()) return;
  // Drops the old aiming beam first, so calling this again leaves one beam and not two.
  give_back_target_beam();
  beam* b = new_beam_entity();
  // The points come first because apply_settings ends by computing the sector.
  b->set_point_to_point(get_muzzle_pos(), target_point);
  apply_settings(*b, target_beam);
  target_beam.live_beam = b;
}

void gun::give_back_target_beam() {
  entity* b = target_beam.live_beam.get();
  // The handle is emptied before the beam goes, so the gun no longer refers to it while it is
  // being removed.
  target_beam.live_beam = nullptr;
  give_back_beam(b);
}

void gun::enable_target_beam() {
  if (owner.get() == nullptr || !has_target_beam()) return;
  start_target_beam();
  // With this flag set, frame_advance aims a self-targeting gun and moves its beam each frame.
  flags |= TARGET_BEAM_ON;
}

void gun::disable_target_beam() {
  give_back_target_beam();
  flags &= ~TARGET_BEAM_ON;
}

void gun::update_target_beam() {
  auto* b = static_cast<beam*>(target_beam.live_beam.get());
  if (b == nullptr) return;
  b->set_point_to_point(get_target_beam_origin(), target_point);
  // The sector is computed again because the beam has just moved.
  b->compute_sector(world_terrain(), false);
}

void gun::update_continuous_beam() {
  if (!is_firing()) return;
  // A gun firing without a live beam skips this part but still has its muzzle flash placed below.
  if (auto* b = static_cast<beam*>(shot_beam.live_beam.get())) {
    b->set_point_to_point(get_muzzle_pos(), target_point);
    b->compute_sector(world_terrain(), false);
  }
  force_kept_into_region(muzzle_flash, owner.get());
}

// May be called on a gun that is not firing, as drawing, hiding and destruction do: an empty live
// beam is passed over. Bolts in flight are left alone.
void gun::stop_firing() {
  flags &= ~FIRING;
  muzzle_flash.sound_counter = 0;
  ricochet.sound_counter = 0;
  bodyhit.sound_counter = 0;
  entity* b = shot_beam.live_beam.get();
  shot_beam.live_beam = nullptr;
  give_back_beam(b);
  stop_kept_effect(muzzle_flash);
}

beam* gun::get_blaster_bolt() const {
  if (!is_blaster()) return nullptr;
  // Searches from the newest bolt back and passes over bolts whose beam is already destroyed.
  for (size_t i = bolts.size(); i-- > 0;) {
    if (entity* b = bolts[i].shot.get()) return static_cast<beam*>(b);
  }
  return nullptr;
}

void gun::set_target_info(entity* target, const vector3d& point, const vector3d& normal) {
  // The next call of aim() replaces these values; a self-targeting gun in continuous fire makes
  // one before each hit.
  target_entity = target;
  target_point = point;
  target_normal = normal;
  last_aim_hit = true;
}

// ---- draw, holster, hide, show ----

void gun::holster(bool show_it) {
  handheld_item::holster(show_it);
  disable_target_beam();
  stop_firing();
}

void gun::draw(bool show_it) {
  // Tested before the base call, so a gun that is already out keeps its refire delay and its
  // stream when drawn again.
  if ((flags & DRAWN) == 0) {
    refire_timer = 0.0f;
    stop_firing();
  }
  handheld_item::draw(show_it);
}

void gun::hide() {
  handheld_item::hide();
  if ((flags & DRAWN) != 0) disable_target_beam();
  stop_firing();
}

void gun::show() {
  handheld_item::show();
  // The aiming beam returns only for a drawn gun that has an owner and a target beam. Firing is
  // stopped in any case, so a stream does not resume by itself.
  if ((flags & DRAWN) != 0 && owner.get() != nullptr && has_target_beam()) {
    start_target_beam();
    flags |= TARGET_BEAM_ON;
  }
  stop_firing();
}

void gun::show_hand_entity(bool on) {
  handheld_item::show_hand_entity(on);
  if ((flags & DRAWN) != 0) {
    // hand_visible is read after the base call, so the beam follows the state the base class ended
    // up with and not just the request.
    if (on && hand_visible) {
      if (owner.get() != nullptr && has_target_beam()) {
        start_target_beam();
        flags |= TARGET_BEAM_ON;
      }
    } else {
      disable_target_beam();
    }
  }
  stop_firing();
}

// ---- firing ----

}  // namespace zv
