/*
 * Keeps an entity's hit points and armour, applies hits to them and carries out the destruction
 * when the hit points run out. apply_damage records a hit in last_hit, signals it, scales it,
 * takes it from armour and hit points and passes it on to the vibration, the hero reactions and
 * the AI; frame_advance later turns it into the previous frame's hit. Components enter a registry
 * when constructed and leave it when destroyed, and area_damage searches that registry, or the
 * level's regions, into one shared result list. install_damage_hooks connects all this to entity
 * files and to the area search table.
 */
#include "entity/damage/damage_interface.h"

#include <algorithm>

#include "ai/ai_interface.h"
#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/base/section_tokens.h"
#include "entity/components/time_interface.h"
#include "entity/damage/area_damage_search.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/input/input_api.h"
#include "items/item_queries.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

// The registry (a list through the components, oldest first) and the area result list, which
// exists while any component does.
struct registry_list {
  damage_interface* head = nullptr;
  damage_interface* tail = nullptr;
  size_t count = 0;
  // Only counts up, so sorting by it brings components back into the order of the list.
  uint64_t next_order = 0;
  // The number of the latest region search; a component that carries it was already looked at in
  // that search.
  uint32_t area_stamp = 0;
  bool area_holes = false;  // destroyed components left null entries in the area result list
};
registry_list registry;
// Shared by all searches: each one refills it, so a caller must be done with its results before
// the next search starts.
node_vector<damage_interface*>* area_list = nullptr;

const node_vector<damage_interface*>& empty_list() {
  static const node_vector<damage_interface*> none;
  return none;
}

// The share of the way from min to max: 50 in a range of 0 to 200 gives 0.25. An empty or reversed
// range gives 0 instead of a division by zero.
float percent(const clamped_int& c) {
  const int32_t range = c.max - c.min;
  if (range <= 0) return 0.0f;
  return static_cast<float>(c.value - c.min) / static_cast<float>(range);
}

struct keys {
  packed_name hit_points{"HIT_POINTS"}, armor_points{"ARMOR_POINTS"}, max_hit_points{"MAX_HIT_POINTS"},
      max_armor_points{"MAX_ARMOR_POINTS"}, hit_point_percent{"HIT_POINT_PERCENT"},
      armor_point_percent{"ARMOR_POINT_PERCENT"}, damage_mod{"DAMAGE_MOD"}, target_priority{"TARGET_PRIORITY"},
      allow_armor{"ALLOW_ARMOR"}, armor_only{"ARMOR_ONLY"};
};

const keys& key() {
  static const keys k;
  return k;
}

// The controller shakes with the share of the hit point maximum that the hit took.
void shake_hero(int amount, int max_hit_points, int kind) {
  input_manager* input = input_manager::instance;
  if (input == nullptr || input->vibration == nullptr) return;
  // Without a maximum the hit counts as a full one.
  const float ratio = max_hit_points != 0 ? static_cast<float>(amount) / static_cast<float>(max_hit_points) : 1.0f;
  float intensity;
  float duration;
  // A hit of 60 out of 100 gives intensity 0.6 for 0.6 seconds, and 1.4 seconds if it is heavy or
  // explosive. Intensity stays between 0.5 and 1.0, so small hits are still felt.
  if (ratio < 0.5f) {
    intensity = 0.5f;
    duration = 0.6f;
  } else if (ratio > 1.0f) {
    intensity = 1.0f;
    duration = 1.0f;
  } else {
    intensity = ratio;
    duration = ratio >= 0.8f ? 1.0f : 0.6f;
  }
  if (kind == DAMAGE_HEAVY || kind == DAMAGE_EXPLOSIVE) duration += 0.8f;
  vibration_effect& v = *input->vibration;
  // A weaker or equal shake doesn't cut off one that is still running.
  if (v.is_running() && v.get_level() >= intensity) return;
  v.start(intensity, duration, 0.0f, 0.0f, 1, 0.3f);
}

// A hero that hit an enemy of its teams may taunt, and a hit through its weapon on something in
// front of the player's hero may start the hit slow motion.
void hero_attacker_reactions(entity& victim, const damage_info& hit) {
  entity* attacker = hit.source.get();
  const bool heavy = hit.kind == DAMAGE_HEAVY || hit.kind == DAMAGE_EXPLOSIVE;
  if (victim.ai == nullptr || !victim.ai->has_locomotion()) return;
  // A hit that is neither heavy nor explosive counts only when a handheld item carried it.
  if (!heavy && hit.carrier == nullptr) return;
  if (attacker == nullptr || !attacker->is_hero() || attacker->ai == nullptr) return;
  if (ai_is_friend(*attacker->ai.get(), *victim.ai.get())) return;

  // The roll comes before the voice check, and a voice that is already speaking is not
  // interrupted.
  if (zv_rand_unit() < 0.3f) {
    ai_voice* voice = attacker->ai->get_voice();
    if (voice != nullptr && !voice->is_speaking()) voice->say_event(ai_voice::TAUNT, 0.9f, 1.0f, 0.0f);
  }
  // A heavy or explosive hit without an item may bring a taunt, but never the slow motion.
  if (hit.carrier == nullptr) return;
  const float chance = hit.kind == DAMAGE_HEAVY ? 0.35f : 0.15f;
  if (zv_rand_unit() >= chance) return;
  auto get_hero = get_world_hooks().get_hero;
  entity* hero = get_hero != nullptr ? get_hero(0) : nullptr;
  if (hero == nullptr) return;
  // Measured from the player's hero, who need not be the attacker. With a facing of unit length, a
  // dot product above 0.75 means the victim is within about 41 degrees of straight ahead.
  vector3d to_victim = victim.get_abs_position() - hero->get_abs_position();
  to_victim.normalize();
  if (vector3d_dot(to_victim, hero->get_abs_po()->get_z_facing()) > 0.75f)
    slowmo_effect::start(hit.kind == DAMAGE_HEAVY ? 1.25f : 0.75f, 0.075f);
}

void stop_colliding(entity& e) {
  e.enable_collisions(false, true);
  e.set_walkable(false);
  e.set_flag12(false);
}

}  // namespace

// Appends to the end of the registry, which keeps the list in the order of registry_order.
damage_interface::damage_interface(entity* owner_entity) : damage_interface_base(owner_entity) {
  registry_order = registry.next_order++;
  registry_prev = registry.tail;
  if (registry.tail != nullptr) {
    registry.tail->registry_next = this;
  } else {
    registry.head = this;
  }
  registry.tail = this;
  ++registry.count;
}

// Unlinks through the neighbours, or through head and tail at the ends, without a walk over the
// list. area_index may date from an earlier search, so it is trusted only if the entry there still
// points to this component.
damage_interface::~damage_interface() {
  (registry_prev != nullptr ? registry_prev->registry_next : registry.head) = registry_next;
  (registry_next != nullptr ? registry_next->registry_prev : registry.tail) = registry_prev;
  --registry.count;
  // No stale entry for a caller still reading: the entry goes null here and the list closes up
  // at its next read, so destroying everything a wide search listed stays linear.
  if (area_list != nullptr && area_index < area_list->size() && (*area_list)[area_index] == this) {
    (*area_list)[area_index] = nullptr;
    registry.area_holes = true;
  }
  // The last component takes the result list with it; area_results then answers the static empty
  // list, and the next search makes a new one.
  if (registry.count == 0) {
    delete area_list;
    area_list = nullptr;
  }
}

bool damage_interface::get_ifc_num(const packed_name& k, float& out) {
  const keys& n = key();
  if (k == n.hit_points) out = static_cast<float>(hit_points.value);
  else if (k == n.armor_points) out = static_cast<float>(armor_points.value);
  else if (k == n.max_hit_points) out = static_cast<float>(hit_points.max);
  else if (k == n.max_armor_points) out = static_cast<float>(armor_points.max);
  else if (k == n.hit_point_percent) out = percent(hit_points);
  else if (k == n.armor_point_percent) out = percent(armor_points);
  else if (k == n.damage_mod) out = damage_mod;
  else if (k == n.target_priority) out = target_priority;
  else if (k == n.allow_armor) out = (flags & ARMOR_OFF) ? 0.0f : 1.0f;
  else if (k == n.armor_only) out = (flags & ARMOR_ONLY) ? 1.0f : 0.0f;
  else return false;
  return true;
}

// The two percent keys can be read but not set, so they answer false here. ALLOW_ARMOR is stored
// inverted: setting it to 0 raises ARMOR_OFF.
bool damage_interface::set_ifc_num(const packed_name& k, float value) {
  const keys& n = key();
  if (k == n.hit_points) hit_points.set(ftol_truncate(value));
  else if (k == n.armor_points) armor_points.set(ftol_truncate(value));
  else if (k == n.max_hit_points) hit_points.set_max(ftol_truncate(value));
  else if (k == n.max_armor_points) armor_points.set_max(ftol_truncate(value));
  else if (k == n.damage_mod) damage_mod = value;
  else if (k == n.target_priority) set_target_priority(value, true);
  else if (k == n.allow_armor) set_flag(ARMOR_OFF, value == 0.0f);
  else if (k == n.armor_only) set_flag(ARMOR_ONLY, value != 0.0f);
  else return false;
  return true;
}

// With also_ai false only the value here changes and the AI keeps its own.
void damage_interface::set_target_priority(float value, bool also_ai) {
  target_priority = value;
  if (also_ai && owner->ai != nullptr) owner->ai->set_target_priority(value, false);
}

// Answers the hit's amount after damage_mod but before armour, so a hit that armour took whole
// still answers its full amount. The answer is 0 when the hit was refused, came to nothing, or the
// owner was destroyed during DAMAGED.
int damage_interface::apply_damage(entity* attacker, int amount, int kind, const vector3d& position,
                                   const vector3d& direction, int tag, const packed_name& name,
                                   const vector3d& second) {
  if (hit_points.value < 1) return 0;
  // An explosive hit goes on even with amount 0, so that signals and reactions still happen
  // without a loss of points.
  if (amount == 0 && kind != DAMAGE_EXPLOSIVE) return 0;
  if (owner->flag_word2 & F2_INVULNERABLE) return 0;

  // For a handheld item the hit is credited to its holder, and the item is kept as the carrier. If
  // no holder is known the source is null, which later steps must expect.
  entity* source = attacker;
  entity* carrier = nullptr;
  if (attacker != nullptr && attacker->is_a_handheld_item()) {
    auto holder = get_item_queries().get_holder;
    carrier = attacker;
    source = holder != nullptr ? holder(*attacker) : nullptr;
  }
  // Filled in before DAMAGED is raised, because its callbacks read the hit and may change it here.
  last_hit.source = source;
  last_hit.carrier = carrier;
  last_hit.damage = amount;
  last_hit.hit_pos = position;
  last_hit.hit_dir = direction;
  last_hit.hit_aux = second;
  last_hit.kind = kind;
  last_hit.hit_flags = tag;
  last_hit.name = name;
  last_hit.reacts = kind != DAMAGE_PLAIN ? 1 : 0;
  last_hit.valid = 1;

  // The callbacks of DAMAGED and DESTROYED may destroy the owner, and this component with it: the
  // hit then ends there, touching nothing of either.
  const entity_handle alive(owner);
  owner->raise_signal(entity::DAMAGED);
  if (alive == nullptr) return 0;
  // A callback of DAMAGED may change the recorded amount (a block softens it, a dodge voids it).
  amount = last_hit.damage;

  // Adding 0.5 before truncation rounds to the nearest: 10 * 0.25 + 0.5 = 3.0 gives 3. With 2 *
  // 0.1 + 0.5 = 0.7 the minimum of 1 applies instead. A modifier of 0 gives 0.5 and so no damage.
  const float scaled = static_cast<float>(amount) * damage_mod + 0.5f;
  // Even a small modifier leaves a hit of at least 1.
  if (amount >= 1 && scaled <= 1.0f && damage_mod > 0.0f) amount = 1;
  else amount = ftol_truncate(scaled);
  if (amount < 0) amount = 0;
  // Written back so that the reactions, the AI and previous_hit see the amount that really
  // counted.
  last_hit.damage = amount;
  if (amount == 0 && kind != DAMAGE_EXPLOSIVE) return 0;

  int hp = hit_points.value;
  int armour = armor_points.value;
  if (flags & ARMOR_OFF) {
    hp -= amount;
  } else {
    // Armour takes the hit first and only the rest reaches the hit points: 50 against 30 armour
    // leaves -20, so 100 hit points become 80 and armour 0. With ARMOR_ONLY that rest is dropped.
    armour -= amount;
    if (armour < 0) {
      if (!(flags & ARMOR_ONLY)) hp += armour;
      armour = 0;
    }
  }
  if (hp < 0) hp = 0;
  armor_points.set(armour);
  hit_points.set(hp);

  // The else branch also runs for a hero that this hit killed, which then doesn't shake the
  // controller.
  if (owner->is_hero() && hit_points.value > 0) shake_hero(amount, hit_points.max, kind);
  else hero_attacker_reactions(*owner, last_hit);

  if (owner->ai != nullptr && last_hit.reacts) {
    owner->ai->receive_hit(last_hit);
  }
  // Comes after receive_hit, so the AI gets the fatal hit before the destruction switches the
  // entity off.
  if (hit_points.value <= 0) {
    owner->raise_signal(entity::DESTROYED);
    if (alive == nullptr || !on_destroyed()) return amount;
  }
  // Reached only while the owner still exists; frame_advance picks the mark up.
  flags |= HIT_THIS_FRAME;
  return amount;
}

// Answers false when the script destroyed the owner, and with it this component; the caller must
// then touch no member. The effect is spawned before the script runs, while the owner's position
// can still be read.
bool damage_interface::on_destroyed() {
  entity& e = *owner;
  const entity_handle alive(&e);
  if (flags & HAS_EFFECT) {
    if (auto spawn = get_world_hooks().spawn_effect) {
      po placement;
      placement.set_position(e.get_abs_position());
      spawn(effect.c_str(), placement, lifetime);
    }
  }
  if (flags & HAS_SCRIPT) {
    e.run_script_function(script);
    if (alive == nullptr) return false;
  }
  // REMAIN_COLLISION matters only for an entity that turns invisible. A visible one keeps its
  // collisions anyway, and NO_COLLISION below removes them in either case, even with
  // REMAIN_COLLISION set.
  if (!(flags & REMAIN_VISIBLE)) {
    e.set_visible(false);
    if (!(flags & REMAIN_COLLISION)) stop_colliding(e);
  }
  if (flags & NO_COLLISION) stop_colliding(e);
  if (!(flags & REMAIN_ACTIVE)) e.set_active(false);
  if (flags & HAS_DESTROY_SOUND) {
    const audEmitterId emitter = get_sound_emitter(e);
    destroy_sound_instance = new_sound_instance(destroy_sound);
    // Attached to the entity's emitter before it is played; without an emitter the sound plays
    // unattached.
    if (audGetSoundStatus(destroy_sound_instance) != AUD_STATUS_FREE) {
      if (emitter != 0) audAttachToEmitter(emitter, destroy_sound_instance);
      audPlaySound(destroy_sound_instance);
    }
  }
  return true;
}

// A hit is marked as last frame's for one frame: the first advance after it moves the mark over
// and copies the hit, the second clears the mark unless another hit came in between. The mark must
// be moved before it is cleared. previous_hit keeps its contents after that.
void damage_interface::frame_advance(float) {
  set_flag(HIT_LAST_FRAME, (flags & HIT_THIS_FRAME) != 0);
  set_flag(HIT_THIS_FRAME, false);
  if (flags & HIT_LAST_FRAME) previous_hit = last_hit;
}

void damage_interface::read(chunk_file& file) {
  // Numbers beyond the int range would come out of the float-to-int rule as wrong values (a dead
  // entity, or one that can never be damaged).
  const auto read_int = [&](const char* key) {
    float v = 0.0f;
    file.read_float(v);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // The upper bound is excluded because 2147483648 is one more than an int32_t holds.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) {
      fatal_errorf("%s: %s value %g is outside the integer range", file.get_name().c_str(), key, static_cast<double>(v));
    }
    return ftol_truncate(v);
  };
  // The file gives the value first and the maximum second, but the maximum is set first so that
  // the value meets its new limit and not the old one.
  const auto read_pair = [&](clamped_int& c, const char* key) {
    const int value = read_int(key);
    const int max = read_int(key);
    c.set_max(max);
    c.set(value);
  };
  pooled_string token;
  while (section_tokens::next_in_section(file, token, true)) {
    if (token == "hit_points") {
      read_pair(hit_points, "hit_points");
    } else if (token == "armor_points") {
      read_pair(armor_points, "armor_points");
    } else if (token == "effect") {
      file.read_string(effect);
      flags |= HAS_EFFECT;
    } else if (token == "lifetime") {
      file.read_float(lifetime);
    } else if (token == "script") {
      file.read_string(script);
      flags |= HAS_SCRIPT;
    } else if (token == "remain_active") {
      flags |= REMAIN_ACTIVE;
    } else if (token == "remain_visible") {
      flags |= REMAIN_VISIBLE;
    } else if (token == "no_collision") {
      flags |= NO_COLLISION;
    } else if (token == "remain_collision") {
      flags |= REMAIN_COLLISION;
    } else if (token == "single_blow") {
      flags |= SINGLE_BLOW;
    } else if (token == "destroy_sound") {
      pooled_string path;
      file.read_string(path);
      path_parts parts;
      // Only the name part of the path is used to load the sound; its folder is ignored.
      split_path(parts, path);
      destroy_sound = audLoadSound(parts.name.c_str());
      flags |= HAS_DESTROY_SOUND;
    } else {
      fatal_errorf("%s: unknown keyword '%s' in damage_interface section", file.get_filename().c_str(),
                   token.c_str());
    }
  }
  if (flags & HAS_EFFECT) {
    // Loads the effect now, so that the destruction does not wait for it.
    if (auto cached = get_world_hooks().get_cached_entity) cached(effect, pooled_string());
  }
}

// Maxima go before values, as in read. The place in the registry and the marks of the area search
// stay this component's own.
void damage_interface::copy_from(const damage_interface& other) {
  hit_points.set_max(other.hit_points.max);
  armor_points.set_max(other.armor_points.max);
  hit_points.set(other.hit_points.value);
  armor_points.set(other.armor_points.value);
  flags = other.flags;
  lifetime = other.lifetime;
  destroy_sound = other.destroy_sound;
  destroy_sound_instance = other.destroy_sound_instance;
  effect = other.effect;
  script = other.script;
}

// Compares squared distances, which saves a square root: a radius of 5 arrives as 25. An owner
// exactly on the edge counts as inside.
bool damage_interface::in_area(const vector3d& point, float radius2, int filter) const {
  if ((filter & area_damage_hooks::ALIVE) && hit_points.value <= 0) return false;
  if ((filter & area_damage_hooks::VISIBLE) && !owner->is_visible()) return false;
  return vector3d_distance2(owner->get_abs_position(), point) <= radius2;
}

// Answers the number of components found, which area_results then lists. With an empty registry it
// returns before a list is made.
int damage_interface::area_damage(const vector3d& point, float radius, int filter, bool use_regions) {
  if (registry.count == 0) return 0;
  level_region_entry* start = nullptr;
  node_vector<level_region_entry*> reached;
  if (use_regions && level_world::instance != nullptr) {
    if (level_terrain* terrain = level_world::instance->get_terrain()) {
      start = terrain->find_region_entry(point);
      if (start != nullptr) terrain->gather_regions_in_sphere(reached, start, point, radius, false);
    }
  }
  if (area_list == nullptr) area_list = new node_vector<damage_interface*>;
  area_list->clear();
  registry.area_holes = false;
  const float radius2 = radius * radius;
  // The whole registry is walked when regions aren't wanted, when there is no world or terrain, or
  // when the point lies in no region. The walk already goes in registry order, so no sort is
  // needed.
  if (start == nullptr) {
    for (damage_interface* d = registry.head; d != nullptr; d = d->registry_next) {
      if (d->in_area(point, radius2, filter)) area_list->push_back(d);
    }
    return number_area_results();
  }
  // Only the entities filed in the regions reached can pass the region test: each is listed once
  // however many of those regions hold it, then the list is put back into registry order.
  const uint32_t stamp = ++registry.area_stamp;
  // Makes sure the point's own region is searched even if the gathering didn't list it.
  if (std::find(reached.begin(), reached.end(), start) == reached.end()) reached.insert(reached.begin(), start);
  for (level_region_entry* r : reached) {
    for (entity* e : r->get_region()->get_entities()) {
      damage_interface* d = e != nullptr && e->damage ? e->damage.base()->as_registered() : nullptr;
      if (d == nullptr || d->area_stamp == stamp) continue;
      // Stamped before the test, so a component that fails it isn't tested again in another
      // region.
      d->area_stamp = stamp;
      if (d->in_area(point, radius2, filter)) area_list->push_back(d);
    }
  }
  std::sort(area_list->begin(), area_list->end(),
            [](const damage_interface* a, const damage_interface* b) { return a->registry_order < b->registry_order; });
  return number_area_results();
}

// Tells each listed component its position, which the destructor needs to find its entry. It must
// run after every change to the list's order or length; the entries must not be null.
int damage_interface::number_area_results() {
  for (size_t i = 0; i < area_list->size(); ++i) (*area_list)[i]->area_index = i;
  return static_cast<int>(area_list->size());
}

// Closes gaps before answering: A, null, C becomes A, C, and C's index goes from 2 to 1. The
// reference is to the shared list, so a later search changes what the caller sees.
const node_vector<damage_interface*>& damage_interface::area_results() {
  if (area_list == nullptr) return empty_list();
  if (registry.area_holes) {
    registry.area_holes = false;
    std::erase(*area_list, nullptr);
    number_area_results();
  }
  return *area_list;
}

// A separate copy in registry order. Unlike the area results, its entries aren't set to null when
// a component is destroyed.
node_vector<damage_interface*> damage_interface::registered() {
  node_vector<damage_interface*> all;
  all.reserve(registry.count);
  for (damage_interface* d = registry.head; d != nullptr; d = d->registry_next) all.push_back(d);
  return all;
}

damage_interface& create_damage_interface(entity& owner) {
  if (!owner.damage) owner.damage.adopt(new damage_interface(&owner));
  return *owner.damage.get();
}

void install_damage_hooks() {
  entity_file_hooks hooks;
  hooks.damage_read = [](entity& e, chunk_file& file, const pooled_string&) { create_damage_interface(e).read(file); };
  // The entity gets a component even if the prototype has none; it then keeps its initial values.
  hooks.damage_copy_from = [](entity& e, const entity& prototype) {
    damage_interface& mine = create_damage_interface(e);
    if (prototype.damage) mine.copy_from(*prototype.damage.get());
  };
  merge_entity_file_hooks(hooks);
  area_damage_hooks& area = installed_area_damage_hooks();
  area.area_damage = &damage_interface::area_damage;
  area.area_result_owner = [](int index) -> entity* {
    // The list may have shrunk since its count was answered: past its end there is nobody.
    const node_vector<damage_interface*>& results = damage_interface::area_results();
    return index >= 0 && static_cast<size_t>(index) < results.size() ? results[static_cast<size_t>(index)]->owner
                                                                      : nullptr;
  };
}

}  // namespace zv
