/*
 * Loads the settings of a throwable item from its entity file and turns each use into a launched
 * grenade, a rocket or a radio signal. The section readers fill flags and tuning fields; activate
 * picks a direction and passes it to launch, which takes a grenade from get_grenade and applies
 * those fields. An item and the instances copied from it share one counted pool, so an idle
 * grenade can be thrown again by another of them. Launched grenades are tracked per item and in
 * one list for the whole game. A nested mirv item lets spawn_mirvs launch a ring of further
 * grenades.
 */
#include "items/thrown/thrown_item.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_interface.h"
#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "entity/base/section_tokens.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_behaviour.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/aud_api.h"
#include "items/effects/effect_cache.h"
#include "items/thrown/grenade.h"
#include "script/script_calls.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_lists.h"
#include "world/level_world.h"

namespace zv {

namespace {

using section_tokens::next_in_section;

constexpr const char* script_arguments = "(item,entity,vector3d,vector3d)";
// Two pi, one full circle in radians; scatter and spawn_mirvs both measure their turns with it.
constexpr float full_turn = 6.2831855f;

// Instances being made: set_defaults leaves the pool alone for copy_from to share.
int instances_being_made = 0;
// Mirv items being read inside one another: a file whose chain returns to itself stops here.
int mirv_files_open = 0;

// Counts one open mirv file for as long as it lives, so the count drops again on any way out of
// the block. Copying is barred because a copy would lower the count without having raised it.
struct mirv_file_guard {
  mirv_file_guard() { ++mirv_files_open; }
  ~mirv_file_guard() { --mirv_files_open; }
  mirv_file_guard(const mirv_file_guard&) = delete;
  mirv_file_guard& operator=(const mirv_file_guard&) = delete;
};

vector3d read_vector(chunk_file& file) {
  vector3d v(0.0f, 0.0f, 0.0f);
  file.read_float(v.x);
  file.read_float(v.y);
  file.read_float(v.z);
  return v;
}

// Ends the load and does not return. Callers lean on that: read_rocket uses its table entry
// straight after this call, with no second test for a missing key.
[[noreturn]] void unknown_key(chunk_file& file, const pooled_string& k, const char* section) {
  fatal_errorf("%s: unknown keyword '%s' in %s section", file.get_filename().c_str(), k.c_str(), section);
}

void set_bit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// "folder\name" with the name upper-cased, as entity files are looked up.
pooled_string upper_file_name(const pooled_string& path) {
  // Only the part after the last slash or backslash changes, so "items\frag" becomes "items\FRAG".
  // A path with no separator is upper-cased whole.
  std::string p = path.c_str();
  const size_t cut = p.find_last_of("\\/");
  std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return pooled_string((cut == std::string::npos ? name : p.substr(0, cut + 1) + name).c_str());
}

entity* create_from_file(const pooled_string& name, uint32_t flags, const char* what) {
  if (entity_maker::instance == nullptr) fatal_errorf("%s %s: no entity maker", what, name.c_str());
  return entity_maker::instance->create_from_file(name, entity_id::make_unique(), po(), flags);
}

}  // namespace

// Finds the other end of a vehicle link: the vehicle when the link has one set, otherwise the
// driver. The result is null when there is no entity, no ai_component, no link or nobody at the
// other end, so callers must allow for that.
entity* vehicle_partner(const entity* e) {
  if (e == nullptr) return nullptr;
  auto* a = dynamic_cast<ai_component*>(e->ai.get());
  if (a == nullptr || a->vehicle_link == nullptr) return nullptr;
  const ai_component* other = a->vehicle_link->vehicle != nullptr ? a->vehicle_link->vehicle : a->vehicle_link->driver;
  return other != nullptr ? other->owner : nullptr;
}

// The list is built on first call, so it does not depend on the order in which source files are
// initialised. launch adds to it and clear_all_grenades empties it, for the grenades of all items
// together.
node_vector<entity_handle>& flying_grenades() {
  static node_vector<entity_handle> list;
  return list;
}

thrown_item::thrown_item(const entity_id& identity, uint32_t construction_flags)
    : handheld_item(identity, construction_flags) {
  thrown_item::set_defaults();
}

thrown_item::thrown_item(chunk_file& file, const entity_id& identity, uint32_t construction_flags)
    : handheld_item(file, identity, construction_flags) {
  thrown_item::set_defaults();
}

thrown_item::~thrown_item() {
  release_pool();
  flying.clear();
  release_effect(explode_effect);
  release_effect(bounce_effect);
  release_effect(throw_effect);
  release_effect(arm_effect);
  release_effect(intercept_effect);
}

// Gives up this item's share; the last user to leave deletes the pool. Clearing the pointer makes
// a second call harmless to the count, which matters because set_defaults, copy_from and the
// destructor all come through here.
void thrown_item::release_pool() {
  if (pool == nullptr) return;
  if (--pool->users <= 0) delete pool;
  pool = nullptr;
}

void thrown_item::set_defaults() {
  handheld_item::set_defaults();
  flags |= DEFAULT_BITS;
  damage = 50;
  direct_hit_modifier = 1.0f;
  radius = 5.0f;
  timer = 3.0f;
  timer_var = arm_timer = 0.0f;
  bounce_factor = 0.5f;
  slide_factor = 0.65f;
  explode_effect.sound = packed_name("EXPLODE");
  bounce_effect.sound = packed_name("BOUNCE");
  throw_effect.sound = packed_name("THROW");
  arm_effect.sound = packed_name("ARM");
  intercept_effect.sound = packed_name("INTERCEPT");
  radio_detonator_name = detonated_item_name = fly_script = pooled_string();
  // Unit length, halfway between the y and z axes: 0.7071 squared is 0.5, and 0.5 + 0.5 = 1. The
  // vector is in the frame of the hand or thrower, and activate turns it into world space.
  launch_vec = vector3d(0.0f, 0.70710677f, 0.70710677f);
  launch_force = 5.0f;
  launch_spread = 0.0f;
  detonate_position = vector3d(0.0f, 0.0f, 0.0f);
  last_spawned = last_detonated = last_armed = nullptr;
  visual_entity = nullptr;
  guided_percent = guided_accuracy = 1.0f;
  turn_factor = 0.35f;
  accel_factor = 0.0f;
  wobble_timer = 2.0f;
  guidance_delay = accel_delay = wobble_timer_var = guidance_delay_var = accel_delay_var = 0.0f;
  thrust_duration = -1.0f;
  sticky_offset = 0.025f;
  sticky_lifetime = -1.0f;
  trigger_radius = 3.0f;
  trail.reset();
  mirv_item = nullptr;
  num_mirvs = 5;
  side_weight = forward_weight = 1.0f;
  // Outside make_instance the item begins a pool of its own with itself as the one user. Calling
  // this on an item already in use drops its share of the old pool first, so it stops sharing
  // grenades with its copies.
  if (instances_being_made == 0) {
    release_pool();
    pool = new grenade_pool;
    pool->users = 1;
  }
}

// The counter must cover the constructor as well as copy_from, because the constructor runs
// set_defaults. It is a count and not a flag since copying a mirv item comes back in here: it goes
// to 2 and back to 1, and the outer copy is still marked as in progress. The caller owns the
// returned entity.
entity* thrown_item::make_instance(const entity_id& identity, uint32_t construction_flags) {
  ++instances_being_made;
  auto copy = std::make_unique<thrown_item>(identity, construction_flags);
  copy->copy_from(*this);
  --instances_being_made;
  return copy.release();
}

void thrown_item::copy_from(item& prototype) {
  handheld_item::copy_from(prototype);
  auto* p = dynamic_cast<thrown_item*>(&prototype);
  // Stops for a prototype that is not a thrown item, whose base part has been copied by then, and
  // for copying onto itself, where there is nothing to take over.
  if (p == nullptr || p == this) return;
  damage = p->damage;
  direct_hit_modifier = p->direct_hit_modifier;
  radius = p->radius;
  timer = p->timer;
  timer_var = p->timer_var;
  arm_timer = p->arm_timer;
  bounce_factor = p->bounce_factor;
  slide_factor = p->slide_factor;
  share_effect(explode_effect, p->explode_effect);
  share_effect(bounce_effect, p->bounce_effect);
  share_effect(throw_effect, p->throw_effect);
  share_effect(arm_effect, p->arm_effect);
  share_effect(intercept_effect, p->intercept_effect);
  radio_detonator_name = p->radio_detonator_name;
  detonated_item_name = p->detonated_item_name;
  launch_vec = p->launch_vec;
  launch_force = p->launch_force;
  launch_spread = p->launch_spread;
  fly_script = p->fly_script;
  // Both items refer to the same visual entity. That is enough because it only serves as a
  // pattern: get_grenade makes a separate instance of it for each new grenade.
  visual_entity = p->visual_entity.get();
  guided_percent = p->guided_percent;
  guided_accuracy = p->guided_accuracy;
  turn_factor = p->turn_factor;
  accel_factor = p->accel_factor;
  wobble_timer = p->wobble_timer;
  guidance_delay = p->guidance_delay;
  accel_delay = p->accel_delay;
  wobble_timer_var = p->wobble_timer_var;
  guidance_delay_var = p->guidance_delay_var;
  accel_delay_var = p->accel_delay_var;
  thrust_duration = p->thrust_duration;
  sticky_offset = p->sticky_offset;
  sticky_lifetime = p->sticky_lifetime;
  trigger_radius = p->trigger_radius;
  // Each item owns its trail template, so the copy gets a duplicate and later changes to one do
  // not reach the other.
  trail = p->trail ? std::make_unique<motion_trail_template>(*p->trail) : nullptr;
  num_mirvs = p->num_mirvs;
  side_weight = p->side_weight;
  forward_weight = p->forward_weight;
  mirv_depth = p->mirv_depth;
  // The mirv item is instanced and not shared, since it carries its own owner and list of flying
  // grenades. make_instance calls copy_from on the nested item too, so a chain is copied link by
  // link down to the last; read_mirv limits its length, which keeps this recursion finite.
  if (auto* m = dynamic_cast<thrown_item*>(p->mirv_item.get())) {
    entity* copy = m->make_instance(entity_id::make_unique(), 0u);
    mirv_item = copy;
    if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_item(copy);
    add_item(copy);
  }
  // Moves this item over to the prototype's pool. A pool with one user has two after the first
  // instance is copied. The comparison keeps a repeated copy from the same prototype from counting
  // this item twice, which would leave the pool undeleted.
  if (pool != p->pool) {
    release_pool();
    pool = p->pool;
    if (pool != nullptr) pool->users += 1;
  }
}

entity* make_thrown_item(chunk_file& file, const entity_id& id, uint32_t creation_flags) {
  return new thrown_item(file, id, creation_flags);
}

// The owner is handed down the mirv chain, each item passing it to the next. Hit tests and
// launches ask the item that launched the grenade for its owner, so without this the mirv grenades
// would not know their thrower.
void thrown_item::set_owner(entity* e) {
  handheld_item::set_owner(e);
  if (auto* m = dynamic_cast<thrown_item*>(mirv_item.get())) m->set_owner(e);
}

// Handles read null once their entity is deleted, so stale entries are skipped and the result can
// be smaller than the size of the list.
int thrown_item::flying_count() const {
  int n = 0;
  for (const entity_handle& h : flying) n += h.get() != nullptr ? 1 : 0;
  return n;
}

// ---- sections ----

bool thrown_item::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label == "thrown_item_effects:") {
    read_effects(file);
    return true;
  }
  if (label == "motion_trail:") {
    read_motion_trail(file);
    return true;
  }
  return handheld_item::handle_enx_chunk(file, label);
}

// Keys ending in a colon open a nested section, which its own reader consumes to the end before
// this loop goes on. Plain keys change a flag, a value or both. Keys that start with "non_" clear
// flags, so they have an effect only on bits set earlier.
void thrown_item::read_effects(chunk_file& file) {
  pooled_string k;
  while (next_in_section(file, k)) {
    if (k == "damage:") {
      read_damage(file);
    } else if (k == "explode:") {
      read_effect(file, explode_effect, "explode");
    } else if (k == "arm:") {
      read_effect(file, arm_effect, "arm");
    } else if (k == "throw:") {
      read_effect(file, throw_effect, "throw");
    } else if (k == "bounce:") {
      read_effect(file, bounce_effect, "bounce");
    } else if (k == "rocket:") {
      read_rocket(file);
    } else if (k == "mirv:") {
      read_mirv(file);
    } else if (k == "orientation:") {
      read_orientation(file);
    } else if (k == "ai_info:") {
      read_ai_info(file);
    } else if (k == "timer") {
      // Giving a timer also switches the TIMER flag on; timer_var alone sets only the spread and
      // leaves the flag as it was.
      flags |= TIMER;
      file.read_float(timer);
    } else if (k == "timer_var") {
      file.read_float(timer_var);
    } else if (k == "radio_detonator") {
      flags |= RADIO_DETONATOR;
    } else if (k == "radio_detonated") {
      flags |= RADIO_DETONATED;
    } else if (k == "radio_detonator_name") {
      pooled_string name;
      file.read_string(name);
      make_radio_detonator(file, name);
    } else if (k == "laser_detonated") {
      flags |= LASER_DETONATED;
    } else if (k == "non_volatile") {
      flags &= ~VOLATILE;
    } else if (k == "non_explosive") {
      flags &= ~EXPLOSIVE;
    } else if (k == "trigger_radius") {
      flags |= TRIGGER_RADIUS;
      file.read_float(trigger_radius);
    } else if (k == "visual_entity") {
      pooled_string name;
      file.read_string(name);
      name.to_lower();
      make_visual_entity(name);
    } else if (k == "preload") {
      pooled_string name;
      file.read_string(name);
      // The result is dropped on purpose: the call is made so that the entity is in the cache
      // before play needs it.
      if (world_dynamics_system::instance != nullptr) world_dynamics_system::instance->get_cached_entity(name, pooled_string());
    } else {
      unknown_key(file, k, "thrown_item_effects");
    }
  }
}

// Creates the detonator item and ties the two together by name: this item keeps the detonator's
// name, and the detonator keeps this one's. find_radio_detonator relies on both. item_name is
// copied as it stands now, so it has to be settled before this key is read.
void thrown_item::make_radio_detonator(chunk_file& file, const pooled_string& name) {
  std::string upper = name.c_str();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The whole name is upper-cased here, folder included, while the file lookup below changes only
  // the part after the last separator.
  radio_detonator_name = pooled_string(upper.c_str());
  entity* e = create_from_file(upper_file_name(name), creation_flags, item_name.c_str());
  const char* what = nullptr;
  auto* d = dynamic_cast<thrown_item*>(e);
  if (as_carried_item(e) == nullptr) {
    what = "is not an item";
  } else if (d == nullptr) {
    what = "is not an thrown item";
  } else if (!d->is_radio_detonator()) {
    what = "is not a radio detonator";
  }
  if (what != nullptr) {
    fatal_errorf("%s: %s radio_detonator_name item: entity %s %s", file.get_filename().c_str(), item_name.c_str(),
                 name.c_str(), what);
  }
  d->detonated_item_name = item_name;
  d->linked = true;
  add_item(d);
}

// Loads the pattern from which get_grenade makes the visible body of each grenade. The pattern
// itself is switched off, hidden and kept out of physics, so that it does not show up in the world
// as an object.
void thrown_item::make_visual_entity(const pooled_string& name) {
  entity* e = entity_maker::instance != nullptr
                  ? entity_maker::instance->create_from_file(name, entity_id::make_unique(), po(), 1u)
                  : nullptr;
  if (e == nullptr) fatal_errorf("Visual Entity '%s' couldn't load!", name.c_str());
  if (e->flavor == entity_flavor::ITEM) fatal_errorf("Unsupported flavor for visual entity: %s", "ITEM");
  // Without this get_grenade would go on copying the item's own mesh and never look at the visual
  // entity.
  flags &= ~OWN_MESH;
  e->set_active(false);
  e->set_visible(false);
  if (physical_interface* p = get_physical_interface(*e)) p->flags &= ~physical_interface::ENABLED;
  visual_entity = e;
}

void thrown_item::read_damage(chunk_file& file) {
  pooled_string k;
  while (next_in_section(file, k)) {
    if (k == "damage") {
      int32_t n = damage;
      file.read_int(n);
      damage = n;
    } else if (k == "radius") {
      file.read_float(radius);
    } else if (k == "direct_hit_modifier") {
      file.read_float(direct_hit_modifier);
    } else if (k == "no_contact_detonate") {
      flags &= ~CONTACT_DETONATE;
    } else if (k == "hit_hero_only") {
      flags |= HIT_HERO_ONLY;
    } else if (k == "dont_hit_hero") {
      flags |= DONT_HIT_HERO;
    } else if (k == "dont_hit_owner") {
      flags |= DONT_HIT_OWNER;
    } else if (k == "hit_enemy_only") {
      flags |= HIT_ENEMY_ONLY;
    } else if (k == "hit_ai_only") {
      flags |= HIT_AI_ONLY;
    } else if (k == "hit_special_target") {
      flags |= HIT_SPECIAL_TARGET;
    } else if (k == "affect_switches") {
      flags |= AFFECT_SWITCHES;
    } else {
      unknown_key(file, k, "damage");
    }
  }
}

// One reader serves five effects, and the address of info tells which extra keys are allowed. A
// bounce key such as "sticky" inside the explode section therefore ends in unknown_key. Keys
// shared by all effects are tried first.
void thrown_item::read_effect(chunk_file& file, effect_info& info, const char* section) {
  const bool bounce = &info == &bounce_effect, arm = &info == &arm_effect, thrown = &info == &throw_effect;
  pooled_string k;
  while (next_in_section(file, k)) {
    // The weapons' "sound_skip" is not an effect key here.
    if (k != "sound_skip" && read_effect_key(file, k, info, script_arguments)) continue;
    if (bounce && k == "sticky") {
      flags |= STICKY;
    } else if (bounce && k == "sticky_kill_sound") {
      flags |= STICKY_KILL_SOUND;
    } else if (bounce && k == "bouncy") {
      flags |= BOUNCY;
    } else if (bounce && k == "sticky_orient") {
      flags |= STICKY_ORIENT;
    } else if (bounce && k == "non_sticky_detonate") {
      flags &= ~STICKY_DETONATE;
    } else if (bounce && k == "sticky_detonate") {
      flags |= STICKY_DETONATE;
    } else if (bounce && k == "sticky_offset") {
      file.read_float(sticky_offset);
    } else if (bounce && k == "sticky_lifetime") {
      file.read_float(sticky_lifetime);
    } else if (bounce && k == "bounce_factor") {
      file.read_float(bounce_factor);
    } else if (bounce && k == "slide_factor") {
      file.read_float(slide_factor);
    } else if (arm && k == "arm_timer") {
      file.read_float(arm_timer);
    } else if (thrown && k == "launch_vec") {
      launch_vec = read_vector(file);
      // A vector of almost no length is left as it is, since dividing by its length would give
      // useless numbers. activate makes the matching test on the squared length, where 1e-5
      // becomes 1e-10.
      if (launch_vec.length() > 1e-5f) launch_vec.normalize();
    } else if (thrown && k == "launch_force") {
      file.read_float(launch_force);
    } else if (thrown && k == "launch_spread") {
      file.read_float(launch_spread);
    } else if (thrown && k == "launch_spread_deg") {
      file.read_float(launch_spread);
      // Both spread keys write the same field, kept in radians, so the later one in the file wins.
      // 10 degrees is stored as about 0.1745.
      launch_spread *= degrees_to_radians;
    } else if (thrown && k == "fly_script") {
      file.read_string(fly_script);
    } else {
      unknown_key(file, k, section);
    }
  }
  // Done after the loop, when all keys of the section have been stored in info.
  warm_up_effect(info);
}

// The mere presence of the section makes the item a rocket, even with no keys in it. Keys that
// only store one float go through a table of name and member; adding such a key needs just a new
// row.
void thrown_item::read_rocket(chunk_file& file) {
  flags |= ROCKET;
  pooled_string k;
  struct keyed {
    const char* key;
    float* value;
  } const floats[] = {{"turn_factor", &turn_factor},           {"accel_factor", &accel_factor},
                      {"wobble_timer", &wobble_timer},         {"guidance_delay", &guidance_delay},
                      {"accel_delay", &accel_delay},           {"wobble_timer_var", &wobble_timer_var},
                      {"guidance_delay_var", &guidance_delay_var}, {"accel_delay_var", &accel_delay_var},
                      {"thrust_duration", &thrust_duration}};
  while (next_in_section(file, k)) {
    if (k == "guided") {
      flags |= GUIDED;
    } else if (k == "point_guided") {
      flags |= POINT_GUIDED;
    } else if (k == "guided_percent") {
      file.read_float(guided_percent);
      // launch compares a random roll with this value, so it is kept between 0 and 1.
      guided_percent = std::clamp(guided_percent, 0.0f, 1.0f);
    } else if (k == "guided_accuracy") {
      file.read_float(guided_accuracy);
      guided_accuracy = std::min(guided_accuracy, 1.0f);
    } else {
      const keyed* f = std::find_if(std::begin(floats), std::end(floats), [&](const keyed& e) { return k == e.key; });
      if (f == std::end(floats)) unknown_key(file, k, "rocket");
      file.read_float(*f->value);
    }
  }
}

void thrown_item::read_mirv(chunk_file& file) {
  pooled_string k;
  while (next_in_section(file, k)) {
    if (k == "item") {
      pooled_string name;
      file.read_string(name);
      if (mirv_item.get() != nullptr) {
        fatal_errorf("%s: only 1 mirv item is allowed per thrown item (chaining is allowed though)",
                     file.get_filename().c_str());
      }
      const pooled_string upper = upper_file_name(name);
      // This test has to come before the file is opened. An item naming itself as its mirv would
      // otherwise recurse without end, since the depth of the inner item is known only once its
      // file has been read completely.
      if (mirv_files_open >= max_mirv_depth) {
        fatal_errorf("%s: mirv chain deeper than %d items at %s", file.get_filename().c_str(), max_mirv_depth,
                     upper.c_str());
      }
      entity* e = nullptr;
      {
        // Counts only while the nested file is being read. The block ends right after, so a
        // sibling read later does not inherit the extra level.
        mirv_file_guard guard;
        e = create_from_file(upper, creation_flags, "mirv:");
      }
      if (as_carried_item(e) == nullptr) fatal_errorf("mirv: entity %s is not an item", upper.c_str());
      auto* m = dynamic_cast<thrown_item*>(e);
      if (m == nullptr) fatal_errorf("mirv: entity %s is not an thrown item", upper.c_str());
      // A chain that returns to itself would instance for ever.
      if (m->mirv_depth + 1 > max_mirv_depth) {
        fatal_errorf("%s: mirv chain deeper than %d items at %s", file.get_filename().c_str(), max_mirv_depth,
                     upper.c_str());
      }
      // Depth is worked out from the far end of the chain: if m is at depth 1, this item is at
      // depth 2. copy_from carries the number over to instances.
      mirv_depth = m->mirv_depth + 1;
      mirv_item = m;
      m->set_active(true);
      add_item(m);
      if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_always_active_entity(m);
    } else if (k == "side_weight") {
      file.read_float(side_weight);
    } else if (k == "forward_weight") {
      file.read_float(forward_weight);
    } else if (k == "num_mirvs") {
      int32_t n = num_mirvs;
      file.read_int(n);
      // Only the upper end is limited here. Zero and negative numbers are kept, and spawn_mirvs
      // then launches nothing.
      if (n > max_mirvs) {
        warningf("%s: num_mirvs %d is more than %d; %d are spawned", file.get_name().c_str(), n, max_mirvs, max_mirvs);
        n = max_mirvs;
      }
      num_mirvs = n;
    } else if (k == "local_mirv_spawn") {
      flags |= LOCAL_MIRV_SPAWN;
    } else if (k == "world_mirv_spawn") {
      flags &= ~LOCAL_MIRV_SPAWN;
    } else {
      unknown_key(file, k, "mirv");
    }
  }
}

void thrown_item::read_motion_trail(chunk_file& file) {
  // Values collect in a local template that replaces trail at the end. A second motion_trail
  // section therefore starts from the defaults again and does not build on the first.
  motion_trail_template t;
  pooled_string k;
  while (next_in_section(file, k, true)) {
    if (k == "num_blur_images") {
      int32_t n = t.samples;
      file.read_int(n);
      t.samples = n;
    } else if (k == "one_entity") {
      t.one_entity = true;
    } else if (k == "additive") {
      t.additive = true;
    } else if (k == "axis") {
      int32_t n = static_cast<int32_t>(t.axis);
      file.read_int(n);
      t.axis = static_cast<uint32_t>(n);
    } else if (k == "radius") {
      file.read_float(t.radius);
    } else if (k == "trail_color") {
      int32_t n = 0;
      file.read_int(n);
      // The color is read as a signed number and kept bit for bit, so -1 in the file becomes
      // 0xffffffff.
      t.trail_color.word = static_cast<uint32_t>(n);
    } else if (k == "max_alpha") {
      int32_t n = t.max_alpha;
      file.read_int(n);
      t.max_alpha = n;
    } else if (k == "blur_spread") {
      file.read_float(t.blur_spread);
    } else {
      fatal_errorf("%s: Bad keyword %s in motion_trail section", file.get_filename().c_str(), k.c_str());
    }
  }
  trail = std::make_unique<motion_trail_template>(t);
}

// ---- frames and throws ----

void thrown_item::frame_advance(float dt) {
  entity* o = owner.get();
  // Puts the detonator away once the hero has none left. Items held by others are not touched.
  if (is_radio_detonator() && get_count() == 0 && o != nullptr && o->is_hero()) {
    holster(true);
    hide();
  }
  for (effect_info* e : {&explode_effect, &bounce_effect, &throw_effect, &arm_effect, &intercept_effect}) {
    update_effect_cache(*e, dt);
  }
  handheld_item::frame_advance(dt);
}

// Turns a world direction into the frame of the hand, or of the owner when there is no hand
// entity; with neither, the direction comes back unchanged. owner_to_world picks its frame in the
// same way, so the two undo each other while that frame stays put.
vector3d thrown_item::world_to_owner(const vector3d& direction) {
  entity* frame = hand_entity.get() != nullptr ? static_cast<entity*>(hand_entity.get()) : owner.get();
  return frame != nullptr ? frame->get_abs_po()->inverse_xform_vector(direction) : direction;
}

vector3d thrown_item::owner_to_world(const vector3d& direction) {
  entity* frame = hand_entity.get() != nullptr ? static_cast<entity*>(hand_entity.get()) : owner.get();
  return frame != nullptr ? frame->get_abs_po()->xform_vector(direction) : direction;
}

// Tilts the direction by a random angle, then spins the tilted vector by a random amount around
// the original direction, so the results fall in a cone. With a spread of 0.2 and a roll of 0.5,
// the tilt is 0.5 * 0.2 * 0.5 = 0.05 radians. Half the spread is used because the roll can go to
// either side.
vector3d thrown_item::scatter(const vector3d& direction) const {
  if (launch_spread <= 0.0f) return direction;
  po frame;
  frame.look_at(direction);
  po turn;
  turn.make_rotate_axis(frame.get_y_facing(), zv_rand_signed() * launch_spread * 0.5f);
  vector3d d = turn.xform_vector(direction);
  turn.make_rotate_axis(frame.get_z_facing(), zv_rand_unit() * full_turn);
  d = turn.xform_vector(d);
  d.normalize();
  return d;
}

// Uses the item once. A radio detonator sends a signal that grenades registered through
// listen_for_radio wait for; anything else is launched. The owner counts as the thrower, and user
// stands in only when there is no owner.
void thrown_item::activate(entity& user) {
  if (get_count() == 0) return;
  entity* thrower = owner.get() != nullptr ? owner.get() : &user;
  if (is_radio_detonator()) {
    raise_signal(RADIO_DETONATE);
  } else {
    entity* frame = hand_entity.get() != nullptr ? static_cast<entity*>(hand_entity.get()) : thrower;
    vector3d d = frame->get_abs_po()->xform_vector(launch_vec);
    if (d.length2() > 1e-10f) d.normalize();
    d = scatter(d);
    launch(d, launch_force, false, vector3d(0.0f, 0.0f, 0.0f));
  }
  item::activate(*thrower);
  // The count is asked for again because launch and the base activation run in between and may
  // have changed it. A negative count passes the test at the top but is not lowered here.
  if (get_count() > 0) dec_count();
}

// Works in both directions: called on the radio-detonated item it returns the detonator, and
// called on the detonator it returns the item it sets off. The result is null without an owner,
// without a stored name or when the owner carries no thrown item of that name.
thrown_item* thrown_item::find_radio_detonator() {
  entity* o = owner.get();
  if (o == nullptr) return nullptr;
  if (has(RADIO_DETONATED) && !radio_detonator_name.empty()) {
    return dynamic_cast<thrown_item*>(o->get_item_by_name(radio_detonator_name));
  }
  if (is_radio_detonator() && !detonated_item_name.empty()) {
    return dynamic_cast<thrown_item*>(o->get_item_by_name(detonated_item_name));
  }
  return nullptr;
}

// Gives the velocity that should carry a throw from origin to target. A rocket flies straight at
// launch_force. Other throws keep a fixed horizontal speed, and only the upward part is fitted to
// the distance.
vector3d thrown_item::compute_throw_velocity(const vector3d& target, const vector3d& origin) const {
  vector3d d = target - origin;
  if (has(ROCKET)) {
    if (d.length() > 1e-5f) d.normalize();
    return d * launch_force;
  }
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  vector3d flat(0.0f, 0.0f, 0.0f);
  if (h > 0.0f) flat = vector3d(d.x / h, 0.0f, d.z / h);
  const float t = h / ai_throw_speed;
  // Flight time is t = h / ai_throw_speed, and rising at gravity * t / 2 brings the grenade back
  // to its starting height after exactly t.
  float up = ai_gravity * t * 0.5f;
  if (d.y < -2.0f) {
    // A target more than 2 below gets a fixed lift, the same as a level throw lasting 0.75
    // seconds, because 0.75 * 0.5 = 0.375. Distance no longer matters in this case.
    up = ai_gravity * 0.375f;
  } else if (d.y > 2.0f && t > 0.0f) {
    // The extra d.y / t gains the missing height by the time the target is reached: with d.y = 4
    // and t = 2 it adds 2 per second. The test on t keeps a target straight overhead from dividing
    // by zero.
    up = ai_gravity * t * 0.5f + d.y / t;
  }
  return flat * ai_throw_speed + vector3d(0.0f, up, 0.0f);
}

bool thrown_item::can_hit(entity* e) {
  if (e == nullptr) return false;
  entity* o = owner.get();
  // The owner test comes first so that a missing owner does not match an entity without a vehicle
  // partner, where both would be null.
  const bool rides_with_owner = o != nullptr && vehicle_partner(e) == o;
  if (has(DONT_HIT_OWNER) && (e == o || rides_with_owner)) return false;
  if (has(HIT_ENEMY_ONLY) && o != nullptr && o != e && !rides_with_owner && o->ai.get() != nullptr &&
      e->ai.get() != nullptr) {
    const uint32_t team_o = o->ai.get()->get_team(), team_e = e->ai.get()->get_team();
    // The low byte is compared as a whole, with 0 meaning no match; the upper 24 bits are a mask.
    // Teams 0x0102 and 0x0302 share the low byte 2, so the hit is refused. With enemy teams
    // 0x0400, a target of team 0x0401 passes and one of 0x0201 is refused. If either side has no
    // ai, both tests are skipped.
    if ((team_o & 0xffu) == (team_e & 0xffu) && (team_e & 0xffu) != 0) return false;
    if ((team_e & 0xffffff00u & o->ai.get()->get_enemy_teams()) == 0) return false;
  }
  const bool hero = e->is_hero();
  if (!has(HIT_AI_ONLY) && !hero) return true;
  if (hero) return !has(DONT_HIT_HERO);
  if (e->ai.get() != nullptr) return true;
  // Reached only under HIT_AI_ONLY, for something that is neither the hero nor has an ai. It then
  // needs both the item's flag and the top bit of its own flag word.
  return has(HIT_SPECIAL_TARGET) && (e->flag_word2 & 0x80000000u) != 0;
}

void thrown_item::clear_all_grenades() {
  node_vector<entity_handle>& list = flying_grenades();
  // Each reset takes its grenade off the list.
  while (!list.empty()) {
    // The list is looked at afresh on each turn because reset changes it. Null handles have no
    // grenade to reset and must be popped here, or the loop would not end.
    auto* g = static_cast<grenade*>(list.back().get());
    if (g == nullptr) {
      list.pop_back();
      continue;
    }
    g->reset(false);
  }
}

// Grenades can outlive the pool, as this destructor does not delete them. Clearing home keeps them
// from reaching back into freed memory.
grenade_pool::~grenade_pool() {
  for (entity_handle& h : grenades) {
    if (auto* g = static_cast<grenade*>(h.get())) g->home = nullptr;
  }
}

// Returns an idle grenade from the shared pool or builds a new one. Either way it comes back
// marked as in use but not yet placed or moving; launch does that. pool must not be null here.
grenade* thrown_item::get_grenade() {
  // Entries of grenades the world has deleted read null; one that was taken again through a later
  // entry is active. Each entry is looked at once.
  while (!pool->idle.empty()) {
    auto* g = static_cast<grenade*>(pool->idle.back().get());
    pool->idle.pop_back();
    if (g != nullptr && g->inactive) {
      // The pool is shared between instances, so the grenade may last have been thrown by another
      // item and has to be tied to this one.
      g->item = this;
      g->inactive = g->exploded = false;
      g->first_frame = true;
      g->stuck_time = 0.0f;
      if (physical_interface* p = get_physical_interface(*g)) {
        // Motion left over from the previous flight would otherwise be added to the new throw.
        p->velocity = p->angular_velocity = p->pending_change = p->pending_half = p->previous_half =
            vector3d(0.0f, 0.0f, 0.0f);
        p->flags = has(ROCKET) ? (p->flags & ~physical_interface::BOUNCY) : p->flags;
      }
      return g;
    }
  }
  auto* g = new grenade(entity_id::make_unique());
  if (has(OWN_MESH)) {
    g->copy_mesh_from(this);
  } else if (entity* v = visual_entity.get()) {
    g->visual = v->make_instance(entity_id::make_unique(), 0u);
  } else {
    delete g;
    fatal_errorf("No visual representation for grenade: %s!", item_name.c_str());
  }
  physical_interface& p = create_physical_interface(*g);
  const physical_interface* mine = get_physical_interface(*this);
  // Items without physics, or with a mass or volume that is not positive, fall back to 1. launch
  // multiplies by the mass, so a zero would take all force out of the throw.
  p.mass = mine != nullptr && mine->mass > 0.0f ? mine->mass : 1.0f;
  p.volume = mine != nullptr && mine->volume > 0.0f ? mine->volume : 1.0f;
  g->enable_collisions(false, false);
  if (const sound_ifc* mine_sound = sound.get()) create_sound_ifc(*g).share_groups(*mine_sound);
  if (world_entity_lists::instance != nullptr) {
    world_entity_lists::instance->add_entity_to_list(g);
    world_entity_lists::instance->add_always_active_entity(g);
    if (g->visual.get() != nullptr) world_entity_lists::instance->add_entity_to_list(g->visual.get());
  } else {
    // With no world lists to register the visual in, the grenade is marked as its owner.
    g->owns_visual = true;
  }
  pool->grenades.emplace_back(g);
  g->home = pool;
  g->item = this;
  g->inactive = g->exploded = false;
  g->first_frame = true;
  return g;
}

// Readies a grenade, sets it moving and records it as flying. direction should have unit length,
// because it is multiplied by speed. start counts only when use_start is set; otherwise the throw
// begins at the hand, the owner or the item itself, in that order.
grenade* thrown_item::launch(const vector3d& direction, float speed, bool use_start, const vector3d& start) {
  grenade* g = get_grenade();
  last_spawned = g;
  physical_interface& p = *get_physical_interface(*g);
  if (has(ROCKET)) {
    auto* b = dynamic_cast<homing_behaviour*>(p.behaviour.get());
    if (b == nullptr) b = static_cast<homing_behaviour*>(p.create_behaviour(1));
    // A reused grenade keeps its behaviour object, so the modes of its last flight are cleared
    // first.
    b->mode_flags = 0;
    if (has(GUIDED) && zv_rand_unit() <= guided_percent) b->mode_flags |= physical_behaviour::GUIDED;
    // Guidance by point has its own roll and replaces plain guidance when it succeeds. With both
    // keys set and guided_percent 0.5, rolls of 0.3 and 0.7 leave GUIDED, while 0.3 and 0.4 leave
    // only POINT_GUIDED.
    if (has(POINT_GUIDED) && zv_rand_unit() <= guided_percent) {
      b->mode_flags = (b->mode_flags & ~physical_behaviour::GUIDED) | physical_behaviour::POINT_GUIDED;
    }
    b->set_target(guidance_target.get());
    if (guidance_target.get() == nullptr) b->target_point = guidance_point;
    b->accuracy = guided_accuracy;
    b->turn_factor = turn_factor;
    b->acceleration = accel_factor;
    b->wobble_interval = wobble_timer;
    b->guidance_delay = guidance_delay;
    b->acceleration_delay = accel_delay;
    b->wobble_variation = wobble_timer_var;
    b->guidance_delay_variation = guidance_delay_var;
    b->acceleration_delay_variation = accel_delay_var;
    b->thrust_time = thrust_duration;
    b->set_owner_item(this);
    po facing;
    facing.look_at(direction);
    // look_at only gives the new frame its orientation, so the position is carried over before the
    // frame replaces the old one.
    facing.set_position(g->rel_po.get_position());
    g->rel_po = facing;
    p.flags &= ~physical_interface::GRAVITY;
  } else {
    p.angular_velocity = vector3d(zv_rand_signed() * 3.1415927f, zv_rand_signed() * 3.1415927f,
                                  zv_rand_signed() * 3.1415927f);
    p.flags |= physical_interface::GRAVITY;
  }
  // Every grenade probes its path; a sticky one sticks, the others bounce.
  set_bit(p.flags, physical_interface::STICKY, has(STICKY));
  set_bit(p.flags, physical_interface::STICKY_ORIENT, has(STICKY_ORIENT));
  p.flags |= physical_interface::BOUNCY | physical_interface::ENABLED;
  // A reused grenade may have ended its last flight stuck to something.
  p.flags &= ~physical_interface::IS_STUCK;
  p.sticky_offset = sticky_offset;
  p.bounce_factor = bounce_factor;
  p.slide_factor = slide_factor;
  vector3d at = start;
  if (!use_start) {
    entity* from = hand_entity.get() != nullptr ? static_cast<entity*>(hand_entity.get()) : owner.get();
    at = from != nullptr ? from->get_abs_position() : get_abs_position();
  }
  g->set_rel_position(at);
  g->dirty_family(false);
  g->po_changed();
  if (entity* v = g->visual.get()) {
    v->set_active(true);
    v->set_visible(true);
    // Must follow the move of the grenade above, as it copies the grenade's finished world
    // placement. The visual's own physics and collisions are turned off below because the grenade
    // does the moving.
    v->rel_po = *g->get_abs_po();
    v->dirty_family(false);
    v->po_changed();
    v->set_stationary(false);
    if (physical_interface* vp = get_physical_interface(*v)) vp->flags &= ~physical_interface::ENABLED;
    v->enable_collisions(false, false);
  }
  if (trail != nullptr) {
    // The trail hangs on whichever entity is actually drawn: the visual if there is one, else the
    // grenade.
    entity* drawn = g->visual.get() != nullptr ? g->visual.get() : g;
    drawn->motion_trail_on_axis(drawn, trail->radius, static_cast<int>(trail->axis), trail->trail_color,
                                std::min(trail->max_alpha, 255), trail->blur_spread, trail->samples, trail->additive);
  }
  g->enable_collisions(false, false);
  g->set_stationary(false);
  g->set_active(true);
  g->set_visible(g->visual.get() == nullptr);
  // Each throw gets its own fuse: with timer 3 and timer_var 0.5, a roll of -0.4 gives 2.8
  // seconds.
  g->fuse = timer + zv_rand_signed() * timer_var;
  g->arm_time = arm_timer;
  g->clear_of_owner = !has(ROCKET) && g->arm_time > 0.0f;
  if (has(ROCKET)) {
    p.behaviour->launch(direction, speed);
  } else {
    // The force grows with the mass, so a heavier grenade gets a proportionally stronger push:
    // speed 5 and mass 2 give 10.
    p.apply_force(direction * (speed * p.mass), true);
  }
  if (level_world::instance != nullptr) g->compute_sector(level_world::instance->get_terrain(), false);
  if (sound_ifc* voice = g->sound.get()) {
    // The loop of an earlier flight is stopped before its handle is overwritten, since nothing
    // could stop it afterwards. 0 stands for no loop playing.
    if (g->loop_sound != 0) audStopSound(g->loop_sound);
    const sound_entry* played = voice->play_3d_sound_grp_looped(packed_name("GRENADE_LOOP"), 1.0f, 1.0f);
    g->loop_sound = played != nullptr ? played->instance : 0;
  }
  if (has(RADIO_DETONATED)) {
    entity* source = nullptr;
    if (entity* o = owner.get()) {
      // Listens to the named detonator if the owner carries it, and otherwise to the owner. With
      // no owner the grenade hears no signal.
      source = radio_detonator_name.empty() ? nullptr : o->get_item_by_name(radio_detonator_name);
      if (source == nullptr) source = o;
    }
    if (source != nullptr) g->listen_for_radio(source);
  }
  if (!fly_script.empty() && global_script_object != nullptr) {
    // Functions are looked up by their full lower-case signature, so "Spin" is searched for as
    // "spin(entity)". If it is not found, the launch goes on without a script.
    pooled_string sig = fly_script + "(entity)";
    sig.to_lower();
    const int f = find_global_script_function(sig.c_str());
    if (f >= 0 && begin_global_script_call(f) != nullptr) {
      entity* flier = g->visual.get() != nullptr ? g->visual.get() : g;
      push_script_arg_ptr(flier->script_handle());
      end_global_script_call(false);
    }
  }
  flying.emplace_back(g);
  flying_grenades().emplace_back(g);
  effect_spawn how;
  how.position = g->get_abs_position();
  how.direction = g->get_abs_po()->get_z_facing();
  how.item = this;
  spawn_effect(throw_effect, how);
  return g;
}

// Launches num_mirvs grenades of the mirv item from one point, spread evenly in a ring. Grenades
// that ended through CONTACT, CHAIN or LOST_HOLD release none. The early return also protects the
// division by num_mirvs below.
void thrown_item::spawn_mirvs(int kind, const vector3d& position, const vector3d& direction, entity* target,
                              const vector3d& target_point) {
  auto* m = dynamic_cast<thrown_item*>(mirv_item.get());
  if (m == nullptr || num_mirvs <= 0 || kind == grenade::CONTACT || kind == grenade::CHAIN || kind == grenade::LOST_HOLD) {
    return;
  }
  vector3d side(1.0f, 0.0f, 0.0f), spin(0.0f, 1.0f, 0.0f);
  if (has(LOCAL_MIRV_SPAWN)) {
    po frame;
    frame.look_at(direction);
    side = frame.get_x_facing();
    spin = frame.get_z_facing();
  }
  // The weights set how far the ring opens around the spin axis. At 1 and 1 each grenade leaves at
  // 45 degrees to it; with side_weight 0 all leave along the axis. The length test covers both
  // weights being 0.
  vector3d w = side * side_weight + spin * forward_weight;
  if (w.length2() > 0.0f) w.normalize();
  po step;
  // Five mirvs are 72 degrees apart.
  step.make_rotate_axis(spin, full_turn / static_cast<float>(num_mirvs));
  for (int i = 0; i < num_mirvs; ++i) {
    guidance_target = target;
    guidance_point = target_point;
    // Only d is scattered. w stays exact, so random deviation does not build up from one grenade
    // to the next.
    const vector3d d = m->launch_spread > 0.0f ? m->scatter(w) : w;
    m->launch(d, m->launch_force, true, position);
    w = step.xform_vector(w);
  }
}

}  // namespace zv
