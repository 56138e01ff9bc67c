/*
 * Plays weapon effects, each spawn being an entity to show, a level script call and a sound. The
 * entity comes from a ring of ready-made ones when the record has a filled cache, and is made
 * fresh otherwise. fill_effect_cache builds the ring, spawn_effect hands out the entry under the
 * cursor and starts its clock, and update_effect_cache runs that clock down, fades the entity and
 * hides it. Records joined by share_effect point at one cache and are counted in it, so
 * release_effect frees it with the last of them. Entities come and go through one replaceable
 * source, read afresh at each use.
 */
#include "items/effects/effect_cache.h"

#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/entity_services.h"
#include "entity/maker/entity_maker.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/aud_api.h"
#include "items/carried_item.h"
#include "script/script_calls.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

// Enough for any effect a weapon shows at once; a file asking for more cannot make the level
// build millions of entities.
constexpr int max_cache_entries = 1024;

// Null without a maker. A fill takes that as its end, while a spawn skips the placing and still
// runs its script and sound.
entity* maker_create(const pooled_string& name, uint32_t flags) {
  return entity_maker::instance != nullptr ? entity_maker::instance->create_entity(name, flags) : nullptr;
}

// An entity with a maker record goes back to the maker; one without, or left over after the maker
// has gone, is removed from the world instead.
void maker_dispose(entity* e) {
  if (e->maker_record != nullptr && entity_maker::instance != nullptr) {
    entity_maker::instance->release_entity(e);
  } else if (world_dynamics_system::instance != nullptr) {
    world_dynamics_system::instance->remove_entity(e);
  }
}

void world_expire(entity* e, float seconds) {
  if (world_dynamics_system::instance != nullptr) world_dynamics_system::instance->add_time_limited_entity(e, seconds);
}

// The local static is built on first use, so the default source is there whatever the order in
// which other static objects are set up.
effect_entity_source& source_slot() {
  static effect_entity_source source = default_effect_entity_source();
  return source;
}

// An entity without render data counts as opaque white, so set_alpha then writes white with the
// wanted alpha.
color32 render_color_of(entity& e) {
  return e.ext != nullptr && e.ext->render ? e.ext->render->color : color32{255, 255, 255, 255};
}

// Alpha has to be 0 to 255, since the cast keeps just the low eight bits.
void set_alpha(entity& e, int alpha) {
  const color32 c = render_color_of(e);
  e.set_render_color(color32(c.r(), c.g(), c.b(), static_cast<uint8_t>(alpha)));
}

void refresh_regions(entity& e) {
  if (e.is_visible()) {
    if (world_dynamics_system::instance != nullptr) e.compute_sector(world_dynamics_system::instance->get_terrain(), false);
  } else {
    e.set_visible(true);
  }
}

void call_effect_script(const effect_info& info, const effect_spawn& how) {
  if (info.script_name.empty() || global_script_object == nullptr) return;
  const int f = find_global_script_function(info.script_name.c_str());
  if (f < 0 || begin_global_script_call(f) == nullptr) return;
  // The item's handle is pushed only when there is an item, so the argument list in script_name
  // has to agree: item,entity,... with one, entity,... without. A missing target still takes its
  // place, as 0.
  if (how.item != nullptr) push_script_arg_ptr(how.item->script_handle());
  push_script_arg_ptr(how.target != nullptr ? how.target->script_handle() : 0u);
  push_script_arg_vector3d(how.position.x, how.position.y, how.position.z);
  push_script_arg_vector3d(how.direction.x, how.direction.y, how.direction.z);
  end_global_script_call(true);
}

// Needs how.item, which spawn_effect checks before the call. A gap anywhere between the item, its
// group and the picked entry ends it quietly.
void play_effect_sound(effect_info& info, const effect_spawn& how) {
  auto* sounds = static_cast<sound_ifc*>(how.item->sound.base());
  sound_group* group = sounds != nullptr ? sounds->find_group(info.sound) : nullptr;
  sound_entry* picked = group != nullptr ? group->pick_sound() : nullptr;
  if (picked == nullptr) return;
  const audInstanceId id = audNewInstance(picked->source);
  const char* name = picked->name.c_str();
  if (id == 0) {
    debug_print(how.keep ? "Tried to play %s (handheld_item)\n" : "Tried to play3D %s (handheld_item)\n", name);
    return;
  }
  const float volume = picked->volume + picked->volume_var * zv_rand_signed();
  const float pitch = picked->pitch + picked->pitch_var * zv_rand_signed();
  audSetSoundParam(id, AUD_PARAM_VOLUME, volume);
  audSetSoundParam(id, AUD_PARAM_PITCH, pitch);
  // A negative distance on either side leaves the instance's own ranges alone.
  if (picked->min_dist >= 0.0f && picked->max_dist >= 0.0f) audSetSoundRanges(id, picked->min_dist, picked->max_dist);
  if (how.keep) {
    entity* carrier = nullptr;
    if (carried_item* item = as_carried_item(how.item)) carrier = item->owner.get();
    // A kept sound follows an emitter: the carrier's if the item has one, else that of the thing
    // the effect is attached to, else the item's own.
    entity* from = carrier != nullptr ? carrier : how.attach_to != nullptr ? how.attach_to : how.item;
    const audEmitterId emitter = get_sound_emitter(*from);
    if (emitter != 0) audAttachToEmitter(emitter, id);
    audPlaySound(id);
    // Remembered so that stop_kept_effect can end it; a sound played at a spot leaves no id in the
    // record.
    info.kept_sound = id;
    debug_print("Play %s (handheld_item)\n", name);
  } else {
    audPlaySoundAt(id, how.position);
    debug_print("Play3D %s (handheld_item)\n", name);
  }
}

}  // namespace

effect_entity_source default_effect_entity_source() {
  effect_entity_source s;
  s.create = maker_create;
  s.dispose = maker_dispose;
  s.expire = world_expire;
  return s;
}

void set_effect_entity_source(const effect_entity_source& source) { source_slot() = source; }
const effect_entity_source& get_effect_entity_source() { return source_slot(); }

// Calling it again tops the ring up instead of building a second one: dead entries go, then new
// ones are appended up to the count. A ring already longer than cache_count is not cut.
void fill_effect_cache(effect_info& info) {
  if (info.entity_name.empty()) return;
  if (info.cache == nullptr) {
    info.cache = new effect_cache;
    info.cache->users = 1;
  }
  effect_cache& c = *info.cache;
  // Entries whose entity went (a level's unload destroys the maker's entities) are made again.
  for (size_t i = c.entries.size(); i-- > 0;) {
    // Walking from the back keeps the indices still to be visited valid after an erase.
    if (c.entries[i].effect.get() == nullptr) c.entries.erase(c.entries.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // A count of zero or less leaves the cache without entries, and spawn_effect then makes a fresh
  // entity each time.
  const int wanted = info.cache_count < max_cache_entries ? info.cache_count : max_cache_entries;
  const effect_entity_source& source = get_effect_entity_source();
  while (static_cast<int>(c.entries.size()) < wanted) {
    entity* e = source.create != nullptr ? source.create(info.entity_name, effect_creation_flags) : nullptr;
    // Without this a failing source would keep the loop going for ever, as the size would no
    // longer grow.
    if (e == nullptr) break;
    e->set_default_active();
    e->set_active(false);
    e->set_visible(false);
    effect_cache_entry entry;
    entry.effect = e;
    c.entries.push_back(entry);
  }
  // The erasing may have shifted entries under the cursor, so the ring starts again at the front.
  c.cursor = 0;
}

// The call that finds tick at 0 ages the entries; the others just move tick on. With three users
// and a dt of 0.25 the calls see ticks 0, 1 and 2, and an entry loses 0.25, not 0.75.
void update_effect_cache(effect_info& info, float dt) {
  effect_cache* c = info.cache;
  if (c == nullptr) return;
  if (c->tick == 0) {
    for (effect_cache_entry& entry : c->entries) {
      if (entry.time_left <= 0.0f) continue;
      entry.time_left -= dt;
      entity* e = entry.effect.get();
      if (entry.time_left <= 0.0f) {
        // Marks the entry idle, so the check at the top of the loop passes it over and the hiding
        // and unlinking happen once.
        entry.time_left = -1.0f;
        if (e != nullptr) {
          e->set_visible(false);
          e->link->unlink();
        }
      } else if (entry.time_left < entry.fade_time && e != nullptr) {
        // Alpha falls in a straight line, rounded to the nearest: 0.25 s left of a 0.5 s fade
        // gives 0.5 * 255 + 0.5 = 128. The divisor cannot be 0 here, as time_left is above 0 and
        // below it.
        set_alpha(*e, static_cast<int>(entry.time_left / entry.fade_time * 255.0f + 0.5f));
      }
    }
  }
  c->tick += 1;
  if (c->tick >= c->users) c->tick = 0;
}

// Does nothing on a record that keeps nothing, so spawn_effect can begin with it every time.
void stop_kept_effect(effect_info& info) {
  if (info.kept_sound != 0 && audIsSoundPlaying(info.kept_sound)) audStopSound(info.kept_sound);
  info.kept_sound = 0;
  if (entity* e = info.kept_effect.get()) {
    const effect_entity_source& source = get_effect_entity_source();
    if (source.expire != nullptr) source.expire(e, 0.0f);
  }
  info.kept_effect = nullptr;
}

void force_kept_into_region(effect_info& info, entity* e) {
  entity* kept = info.kept_effect.get();
  if (kept == nullptr || e == nullptr) return;
  // Dropped before the new one is forced, and left unforced when e has no region.
  kept->unforce_regions();
  if (e->get_region() != nullptr) kept->force_region(e->get_region());
}

// The order is fixed: the last kept effect stops, the entity is placed, the script runs, then the
// sound plays and the counter steps. A record without an entity name still does all but the
// placing.
int spawn_effect(effect_info& info, const effect_spawn& how) {
  stop_kept_effect(info);
  if (!info.entity_name.empty()) {
    po placement;
    if (how.attach_to != nullptr && how.at_local_position) {
      // This position is already in the parent's frame, so no inverse is applied; direction and
      // scale variance play no part here.
      placement.set_position(how.local_position != nullptr ? *how.local_position : vector3d(0.0f, 0.0f, 0.0f));
    } else {
      placement.look_at(how.direction);
      if (info.scale_variance > 0.0f) {
        float s = 1.0f + info.scale_variance * zv_rand_signed();
        // Keeps a large variance from giving a zero or negative scale: variance 2 with a draw of
        // -0.9 makes -0.8, raised to 0.1.
        if (s < 0.1f) s = 0.1f;
        placement.scale_rotation(s);
      }
      placement.set_position(how.position);
      // set_rel_po below wants a placement relative to the parent, so the world placement is taken
      // into its frame.
      if (how.attach_to != nullptr) placement = placement * how.attach_to->get_abs_po()->inverse();
    }

    const effect_entity_source& source = get_effect_entity_source();
    effect_cache* c = info.cache;
    entity* e = nullptr;
    bool cached = false;
    // A ring entry is moved when the cursor comes round again, so an effect that must stay gets an
    // entity of its own.
    if (how.keep || c == nullptr || c->entries.empty()) {
      e = source.create != nullptr ? source.create(info.entity_name, effect_creation_flags) : nullptr;
      if (e != nullptr) {
        info.kept_effect = e;
        e->set_default_active();
      }
    } else {
      if (c->cursor >= c->entries.size()) c->cursor = 0;
      effect_cache_entry& entry = c->entries[c->cursor];
      entry.time_left = info.lifetime;
      // In seconds: a lifetime of 2 with a fraction of 0.25 fades over the last 0.5.
      entry.fade_time = info.fade_fraction * info.lifetime;
      e = entry.effect.get();
      // Hiding does not reset the alpha, so a reused entity still has the low value its last fade
      // ended on.
      if (e != nullptr) set_alpha(*e, 255);
      c->cursor = c->cursor + 1 < c->entries.size() ? c->cursor + 1 : 0;
      cached = true;
    }

    if (e != nullptr) {
      // A reused entry may still hang from the thing its last spawn rode on.
      if (how.attach_to == nullptr) e->link->unlink();
      e->set_rel_po(placement);
      if (how.attach_to != nullptr) e->link->set_parent(how.attach_to);
      if (auto record = get_entity_services().record_last_position) record(e);
      e->set_active(true);
      // A reused entity would otherwise carry on with the age of its earlier spawn.
      e->set_age(0.0f);
      if (how.keep) {
        if (how.item != nullptr) {
          carried_item* item = as_carried_item(how.item);
          entity* carrier = item != nullptr ? item->owner.get() : nullptr;
          e->unforce_regions();
          if (carrier != nullptr && carrier->get_region() != nullptr) e->force_region(carrier->get_region());
        }
        refresh_regions(*e);
      } else {
        if (world_dynamics_system::instance != nullptr) e->compute_sector(world_dynamics_system::instance->get_terrain(), false);
        if (!e->is_visible()) e->set_visible(true);
        // Cached entities stay with the ring, where update_effect_cache hides them; handing one to
        // the world would destroy it under its entry.
        if (!cached && source.expire != nullptr) source.expire(e, info.lifetime);
        info.kept_effect = nullptr;
      }
    }
  }
  call_effect_script(info, how);
  if (info.sound != packed_name() && how.with_sound && info.sound_counter == 0 && how.item != nullptr)
    play_effect_sound(info, how);
  // Steps whether or not a sound was played: with sound_skip 2 it answers 1, 2, 0, so one spawn in
  // three is due.
  info.sound_counter = static_cast<int16_t>(info.sound_counter + 1);
  if (info.sound_counter > info.sound_skip) info.sound_counter = 0;
  return info.sound_counter;
}

void release_effect(effect_info& info) {
  effect_cache* c = info.cache;
  if (c == nullptr) return;
  info.cache = nullptr;
  c->users -= 1;
  if (c->users > 0) {
    // The tick has to stay below users: left at 2 with two users, the next update would pass
    // without ageing anything.
    if (c->tick >= c->users) c->tick = 0;
    return;
  }
  const effect_entity_source& source = get_effect_entity_source();
  for (effect_cache_entry& entry : c->entries) {
    if (entity* e = entry.effect.get(); e != nullptr && source.dispose != nullptr) source.dispose(e);
  }
  delete c;
}

void share_effect(effect_info& to, const effect_info& from) {
  if (&to == &from) return;
  to.lifetime = from.lifetime;
  to.fade_fraction = from.fade_fraction;
  to.entity_name = from.entity_name;
  to.script_name = from.script_name;
  to.sound = from.sound;
  to.sound_skip = from.sound_skip;
  to.cache_count = from.cache_count;
  to.sound_counter = 0;
  // A record already on this cache keeps its single count; two records without a cache stop here
  // too.
  if (to.cache == from.cache) return;
  release_effect(to);
  to.cache = from.cache;
  if (to.cache != nullptr) to.cache->users += 1;
}

bool read_effect_key(chunk_file& file, const pooled_string& label, effect_info& info, const char* script_arguments) {
  if (label == "effect") {
    file.read_string(info.entity_name);
  } else if (label == "script") {
    pooled_string name;
    file.read_string(name);
    // The arguments complete the signature that the script function is looked up by: hit becomes
    // hit(item,entity,vector3d,vector3d).
    info.script_name = name + pooled_string(script_arguments != nullptr ? script_arguments : "");
  } else if (label == "lifetime") {
    file.read_float(info.lifetime);
  } else if (label == "cache") {
    int32_t n = 0;
    file.read_int(n);
    info.cache_count = n;
  } else if (label == "sound_skip") {
    int16_t n = 0;
    file.read_short(n);
    info.sound_skip = n < 0 ? int16_t{0} : n;
    info.sound_counter = 0;
  } else {
    return false;
  }
  return true;
}

void read_effect_section(chunk_file& file, effect_info& info, const char* section, const char* script_arguments) {
  pooled_string label;
  while (!file.at_end()) {
    file.read_string(label);
    if (label == "chunkend") break;
    if (!read_effect_key(file, label, info, script_arguments))
      fatal_errorf("%s: unknown keyword '%s' in %s section", file.get_filename().c_str(), label.c_str(), section);
  }
  // Waits for the last key, since the cache count may come after the effect name. A file that ends
  // without chunkend gets here as well.
  warm_up_effect(info);
}

void warm_up_effect(effect_info& info) {
  if (info.entity_name.empty()) return;
  const world_hooks& w = get_world_hooks();
  if (w.get_cached_entity != nullptr) w.get_cached_entity(info.entity_name, pooled_string());
  const effect_entity_source& source = get_effect_entity_source();
  if (entity* e = source.create != nullptr ? source.create(info.entity_name, effect_creation_flags) : nullptr) {
    if (e->maker_record != nullptr && e->maker_record->entities.size() > 1 && entity_maker::instance != nullptr) {
      entity_maker::instance->release_entity(e);
    } else if (w.park_entity != nullptr) {
      w.park_entity(e);
    }
    e->set_visible(false);
  }
  // The entity made above is not part of the ring, so a count of 3 makes four entities in all.
  fill_effect_cache(info);
}

}  // namespace zv
