/*
 * Implements items lying in the world: reading them from files, copying prototypes, touch pick-up,
 * their effect on the user and the script functions tied to their names. check_pickup() finds a
 * living hero within reach and calls use(), which applies the effect for the item's usage and sets
 * picked_up; frame_advance() then keeps a picked-up item hidden. Giving such an item a nonzero
 * count through set_count() brings it back. Signals and scripts may destroy the item during use(),
 * so both methods watch a handle to it and stop touching members once it is null. Morphable items
 * also change their mesh with the count.
 */
#include "items/item/item.h"

#include <cmath>
#include <cstring>

#include "ai/component/ai_component.h"
#include "ai/voice/voice.h"
#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/text/packed_name.h"
#include "entity/base/section_tokens.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hwl/platform/platform_api.h"
#include "script/script_calls.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_lists.h"
#include "world/level_world.h"

namespace zv {

namespace {

using section_tokens::next_in_section;
using section_tokens::next_token;

// In the order of the signal enum, starting at PICKUP, because lookups index with the id minus
// PICKUP. A new signal needs its name at the same place.
constexpr const char* item_signal_names[] = {"item::PICKUP", "item::USE", "item::SCHWING", "item::DETONATE",
                                             "item::ARMED"};

// The position of a word is cast straight to item_usage, so this order must match the enum: "GUN"
// is at index 3 and becomes the value 3.
constexpr const char* usage_words[] = {"INSTANT", "INVENTORY", "UTILITY", "GUN",   "THROWN",   "MELEE",
                                       "AMMO",    "HEALTH",    "ARMOR",   "ENERGY", "STRENGTH", "PERMANENT"};

constexpr float pi = 3.14159265358979f;
constexpr int quiet_frames = 5;        // a level's first frames take items without a sound
constexpr uint32_t throttle_ms = 200;  // between two pick-up sounds
constexpr uint32_t linked_item_flags = 129;

// The pick-up sound's throttle: started by the first pick-up test of the run.
bool throttle_started = false;
uint32_t throttle_start = 0;

uint32_t now_ms() { return platform_ms_clock(); }

// "<name><suffix>" lower-cased, as the level script knows it.
pooled_string script_signature(const pooled_string& name, const char* suffix) {
  pooled_string s = name + suffix;
  s.to_lower();
  return s;
}

// The hero goal of a hero user, or null (not a hero, no AI, no goal of type ZELVANX).
zelvan_ai_goal* hero_goal(entity& user) { return user.is_hero() ? zelvan_ai_goal::of(&user) : nullptr; }

// Null if the entity has no AI or its AI has no voice of this type; callers test for it.
voice* voice_of(entity& e) {
  if (e.ai.get() == nullptr) return nullptr;
  return dynamic_cast<voice*>(e.ai.get()->get_voice());
}

}  // namespace

// On an unknown word out is left untouched and the result is false.
bool item_usage_from_word(const pooled_string& word, item_usage& out) {
  for (int i = 0; i < static_cast<int>(std::size(usage_words)); ++i) {
    if (word == usage_words[i]) {
      out = static_cast<item_usage>(i);
      return true;
    }
  }
  return false;
}

item::item(const entity_id& identity, uint32_t construction_flags, entity_flavor kind)
    : carried_item(identity, kind, construction_flags) {
  construct_signal_list();
  set_radius(0.25f);
  set_active(true);
}

item::item(chunk_file& file, const entity_id& identity, uint32_t construction_flags, entity_flavor kind)
    : item(identity, construction_flags, kind) {
  read_entity_chunk(file);
  // Set after the chunk is read, so it overrides any stationary state set during the read.
  set_stationary(false);
}

item::~item() = default;

// Ids outside the item range give null, which get_signal_name() takes as the cue to ask the base
// class.
const char* item::signal_name(int index) {
  if (index < PICKUP || index >= ITEM_SIGNAL_COUNT) return nullptr;
  return item_signal_names[index - PICKUP];
}

pooled_string item::get_signal_name(int index) {
  if (const char* n = signal_name(index)) return pooled_string(n);
  return entity::get_signal_name(index);
}

int item::get_signal_id(const char* text) {
  const size_t len = text != nullptr ? std::strlen(text) : 0;
  if (len > 0) {
    for (int i = 0; i < ITEM_SIGNAL_COUNT - PICKUP; ++i) {
      const size_t n = std::strlen(item_signal_names[i]);
      // Matches the end of a name, so the prefix is optional: "USE" has 3 characters, "item::USE"
      // has 9, and the comparison starts at offset 6. The first match in table order wins, and
      // null or empty text goes straight to the base class.
      if (len <= n && std::strcmp(item_signal_names[i] + (n - len), text) == 0) return PICKUP + i;
    }
  }
  return entity::get_signal_id(text);
}

// ---- reading ----

void item::read_item_section(chunk_file& file) {
  // The upper-cased file name identifies the item later: guns and thrown items stack by it, and
  // the script function names are built from it.
  item_name = file.get_filename();
  item_name.to_upper();
  // The usage word has no keyword of its own and must come first in the section.
  pooled_string word = next_token(file);
  if (!item_usage_from_word(word, usage)) {
    fatal_errorf("%s: invalid usage type: %s", file.get_name().c_str(), word.c_str());
  }
  pooled_string k;
  while (next_in_section(file, k)) {
    if (k == "count") {
      int32_t n = 1;
      file.read_int(n);
      count = n;
      // Copies start from initial_count, so it is recorded together with count.
      initial_count = n;
    } else if (k == "max") {
      int32_t n = 10;
      file.read_int(n);
      max = n;
    } else if (k == "icon_scale") {
      file.read_float(icon_scale);
    } else if (k == "interface_orientation") {
      file.read_float(interface_orientation);
    } else {
      fatal_errorf("%s: unknown keyword '%s' in item section", file.get_filename().c_str(), k.c_str());
    }
  }
}

// Each name in the section is loaded as an entity of its own and added to this item. A missing
// entity maker or an entity that is not an item is a fatal error.
void item::read_linked_items(chunk_file& file) {
  pooled_string name;
  while (next_in_section(file, name)) {
    if (entity_maker::instance == nullptr) fatal_errorf("%s linked item: no entity maker for %s", item_name.c_str(), name.c_str());
    entity* e = entity_maker::instance->create_from_file(name, entity_id::make_unique(), po(), linked_item_flags);
    carried_item* linked_item = as_carried_item(e);
    if (linked_item == nullptr) {
      fatal_errorf("%s linked item: entity %s is not an item", item_name.c_str(), name.c_str());
    }
    linked_item->linked = true;
    add_item(e);
  }
}

bool item::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label == "item:") {
    read_item_section(file);
    return true;
  }
  if (label == "linked_items:") {
    read_linked_items(file);
    return true;
  }
  return carried_item::handle_enx_chunk(file, label);
}

// Changes the count of one placed instance. initial_count is not touched, so a copy made from this
// instance still starts with the prototype's amount. Unlike in the item section, unknown keywords
// are passed over without an error.
bool item::parse_instance(const pooled_string& label, chunk_file& file) {
  if (label != "item") return carried_item::parse_instance(label, file);
  pooled_string k;
  while (next_in_section(file, k)) {
    if (k == "count") {
      int32_t n = 0;
      file.read_int(n);
      set_count(n);
    }
  }
  return true;
}

void item::set_old_style_defaults() {
  count = 1;
  initial_count = 1;
  max = 10;
  icon_scale = 1.0f;
  interface_orientation = 3.9269909f;
  picked_up = false;
  pickup_delay = 0.0f;
}

// ---- copies ----

entity* item::make_instance(const entity_id& identity, uint32_t construction_flags) {
  // Passing on the flavor keeps the copy the same entity kind as its source.
  auto copy = std::make_unique<item>(identity, construction_flags, flavor);
  copy->copy_from(*this);
  return copy.release();
}

void item::copy_from(item& p) {
  entity::copy_instance_data(*this, p);
  usage = p.usage;
  // Takes the starting count, not the current one: a prototype that began with 5 and is down to 2
  // still yields copies of 5. picked_up is not copied.
  count = p.initial_count;
  initial_count = p.initial_count;
  max = p.max;
  item_name = p.item_name;
  icon_scale = p.icon_scale;
  interface_orientation = p.interface_orientation;
  set_active(true);
  set_stationary(false);
  linked = p.linked;
}

// ---- counting and stacking ----

void item::set_count(int n) {
  count = n;
  // A nonzero count puts a picked-up item back into the world: visible, filed in its sector and
  // ready to be taken. A count of zero does not set picked_up; use() does that. The value is not
  // limited to max.
  if (picked_up && n != 0) {
    set_visible_family(true);
    if (level_world::instance != nullptr) compute_sector(level_world::instance->get_terrain(), false);
    picked_up = false;
    refusal_timer = 0.0f;
  }
}

// Both usages must be equal. Inventory, utility and permanent items never stack, guns and thrown
// items need the same name, and the remaining usages stack on usage alone.
bool item::can_stack_with(const carried_item& other_item) const {
  const auto* other = dynamic_cast<const item*>(&other_item);
  if (other == nullptr || other->usage != usage) return false;
  switch (usage) {
    case item_usage::INVENTORY:
    case item_usage::UTILITY:
    case item_usage::PERMANENT:
      return false;
    case item_usage::GUN:
    case item_usage::THROWN:
      return item_name == other->item_name;
    default:
      return true;
  }
}

// ---- use ----

void item::activate(entity& user) { raise_signal(USE); }

// Works in three steps: the first switch decides the result and runs the script callbacks, the
// second applies the effect, and the rest raises PICKUP and sets picked_up. The result is true
// only for kept kinds of which the user had no stackable item; consumed kinds return false and
// show their success by a changed count.
bool item::use(entity& user) {
  bool r = false;
  bool taken = false;
  switch (usage) {
    case item_usage::INSTANT:
      r = true;
      run_callbacks();
      break;
    case item_usage::INVENTORY:
    case item_usage::UTILITY:
    case item_usage::GUN:
    case item_usage::THROWN:
    case item_usage::PERMANENT:
      // Asked before add_item() below, so the answer describes what the user held before this
      // pick-up.
      r = user.find_stackable_item(this) == nullptr;
      if (r) run_callbacks();
      break;
    default:
      break;
  }
  // Taken after the callbacks, so a count changed by the script does not pass for a pick-up.
  const int c0 = current_count();
  // A callback may destroy the item: stop once it is gone.
  const entity_handle self(this);
  switch (usage) {
    case item_usage::INSTANT:
      activate(user);
      // From here on only locals may be used if the item is gone.
      if (self == nullptr) return false;
      set_count(0);
      r = false;
      break;
    case item_usage::INVENTORY:
    case item_usage::UTILITY:
    case item_usage::GUN:
    case item_usage::THROWN:
      if (user.add_item(this)) {
        if (world_entity_lists::instance != nullptr) world_entity_lists::instance->add_always_active_entity(this);
        // Being added need not change the count, so this flag is what makes PICKUP go out.
        taken = true;
      }
      break;
    case item_usage::AMMO:
      // Refused when the webbing is full, and the item then stays. Otherwise the sum is clamped
      // and the whole item is spent: 90 plus 20 with a maximum of 100 gives 100, and the other 10
      // are lost.
      if (zelvan_ai_goal* g = hero_goal(user); g != nullptr && g->webbing_value < g->webbing_max) {
        g->set_webbing(std::fmin(std::fmax(g->webbing_value + static_cast<float>(get_count()), g->webbing_min),
                                 g->webbing_max));
        set_count(0);
      }
      break;
    case item_usage::HEALTH:
      // Works for any user with a damage interface, not only a hero. At full hit points the count
      // is unchanged, which check_pickup() reads as a refusal.
      if (damage_interface_base* d = user.damage.base(); d != nullptr && d->hit_points.value < d->hit_points.max) {
        d->hit_points.set(d->hit_points.value + get_count());
        set_count(0);
      }
      break;
    case item_usage::ARMOR:
      if (auto* d = dynamic_cast<damage_interface*>(user.damage.base());
          d != nullptr && d->armor_points.value < d->armor_points.max) {
        d->armor_points.set(d->armor_points.value + get_count());
        set_count(0);
      }
      break;
    case item_usage::ENERGY:
      if (zelvan_ai_goal* g = hero_goal(user)) {
        // Resets the timer to its full duration instead of adding to it, so a second item taken
        // early does not extend it beyond that. Strength below works the same way.
        g->nuke_web_time = g->nuke_web_duration;
        set_count(0);
      }
      break;
    case item_usage::STRENGTH:
      if (zelvan_ai_goal* g = hero_goal(user)) {
        g->strength_time = g->strength_duration;
        set_count(0);
      }
      break;
    case item_usage::PERMANENT:
      // Permanent items are not added to the user's inventory; they act once and are emptied.
      taken = true;
      activate(user);
      if (self == nullptr) return false;
      set_count(0);
      break;
    default:
      break;
  }
  if (current_count() != c0 || taken) raise_signal(PICKUP);
  // A receiver of PICKUP may have destroyed the item, so the handle is tested again before members
  // are read.
  if (self == nullptr) return r;
  if (r || get_count() == 0) picked_up = true;
  if (user.is_hero() && get_item_count() > 0) disgorge_items(&user);
  return r;
}

// ---- touch pick-up ----

void item::reset_pickup_throttle() { throttle_started = false; }

// Tests this item against each hero slot and returns the result of the latest use(), or the
// remembered one if none took place. It also counts pickup_delay down by the frame step, so it is
// meant to run once per frame.
bool item::check_pickup() {
  if (!throttle_started) {
    throttle_started = true;
    throttle_start = now_ms();
  }
  if (level_world::instance != nullptr) pickup_delay -= level_world::instance->get_frame_step();
  if (pickup_delay < 0.0f) pickup_delay = 0.0f;
  if (count == 0 || pickup_delay != 0.0f || (flag_word2 & 0x100u) != 0) {
    touching = false;
    return last_use_result;
  }
  // The old state is kept so that a refusal is voiced on new contact only, not on each frame the
  // hero stands on the item.
  const bool was_touching = touching;
  touching = false;
  world_dynamics_system* w = world_dynamics_system::instance;
  if (w == nullptr) return last_use_result;
  const entity_handle self(this);
  // The count is tested again for each slot, so an item emptied by one hero is not offered to the
  // next.
  for (int i = 0; i < world_dynamics_system::hero_slots && count != 0; ++i) {
    entity* hero = w->heroes[i];
    if (hero == nullptr || !hero->is_alive()) continue;
    const vector3d d = get_abs_position() - hero->get_abs_position();
    // Compares squared lengths, which saves a square root; pickup_reach_squared must therefore be
    // the square of the reach.
    if (d.length2() > pickup_reach_squared) continue;
    const int c0 = current_count();
    const item_usage u = usage;
    const bool r = use(*hero);
    // The item no longer exists, so not even last_use_result may be written.
    if (self == nullptr) return r;
    last_use_result = r;
    voice* v = voice_of(*hero);
    if ((r || current_count() != c0) && world_dynamics_system::world_frame_count > quiet_frames) {
      refusal_timer = 0.0f;
      // Unsigned subtraction survives a wrap of the clock: a start of 0xFFFFFFF0 and a current
      // value of 0x100 give 272, which is over 200.
      if (now_ms() - throttle_start > throttle_ms) {
        throttle_start = now_ms();
        if (sound.base() != nullptr) sound.base()->play_3d_sound_grp(packed_name("PICK_UP"), 1.0f, 1.0f);
        if (v != nullptr && !v->is_speaking() && u == item_usage::HEALTH) v->say(pooled_string("HEALED"), 1.0f, 0.1f);
      }
    } else if (!was_touching && refusal_timer <= 0.0f) {
      // Starts the wait before another refusal; frame_advance() counts it down only while no hero
      // touches the item.
      refusal_timer = refusal_wait;
      if (v != nullptr && !v->is_speaking()) {
        if (u == item_usage::AMMO) v->say(pooled_string("WEB_DENY"), 1.0f, 0.09f);
        if (u == item_usage::HEALTH) v->say(pooled_string("HEALTH_DENY"), 1.0f, 0.09f);
      }
    }
    touching = true;
    if (r) remove_from_regions();
    if (picked_up) {
      refusal_timer = 0.0f;
      // Hidden at once, without waiting for the next frame_advance().
      set_visible_family(false);
    }
  }
  return last_use_result;
}

// ---- frame ----

void item::frame_advance(float dt) {
  // A picked-up item skips the base class update altogether.
  if (picked_up) {
    refusal_timer = 0.0f;
    if (is_visible()) set_visible_family(false);
    return;
  }
  // An item not picked up is made visible again each frame, so hiding it by visibility alone does
  // not last.
  if (!is_visible()) set_visible_family(true);
  if (!touching) refusal_timer = std::fmax(refusal_timer - dt, 0.0f);
  if ((flag_word1 & F1_DRAWN) != 0) {
    po spun = rel_po;
    const vector3d at = spun.get_position();
    // The position is taken out before the turn and put back after it; otherwise the
    // multiplication would swing the item around its parent's origin.
    spun.set_position(vector3d(0.0f, 0.0f, 0.0f));
    po turn;
    // Half a turn per second: a dt of 0.5 turns the item by 90 degrees.
    turn.make_rotate_y(pi * dt);
    spun = spun * turn;
    // Removes last frame's icon scale along with rounding drift. Without it a scale of 2 would
    // grow to 4, 8 and so on, since the result is stored in rel_po and read again next frame.
    spun.orthonormalize();
    if (icon_scale != 1.0f) spun.scale_rotation(icon_scale);
    spun.set_position(at);
    set_rel_po(spun);
  }
  carried_item::frame_advance(dt);
}

void item::render(render_context* context, int pass_flags, float alpha) {
  if (count > 0) carried_item::render(context, pass_flags, alpha);
}

// ---- scripts ----

void item::run_callbacks() {
  if (callbacks_done || global_script_object == nullptr) return;
  // Set before the script runs, so a script that leads back here cannot start the callbacks twice.
  // With no script object loaded it stays unset, and a later use tries again.
  callbacks_done = true;
  // An item named "CRATE" looks for "crate_callbacks(item)"; a script without that function is no
  // error.
  const int f = find_global_script_function(script_signature(item_name, "_callbacks(item)").c_str());
  if (f >= 0 && begin_global_script_call(f) != nullptr) {
    push_script_arg_ptr(script_handle());
    end_global_script_call(true);
  }
}

void item::run_preload() {
  if (preload_done) return;
  // Marked before the script object is tested, so preload gets a single attempt, with or without a
  // script.
  preload_done = true;
  if (global_script_object == nullptr) return;
  const int f = find_global_script_function(script_signature(item_name, "_preload()").c_str());
  if (f >= 0 && begin_global_script_call(f) != nullptr) end_global_script_call(true);
}

void item::set_ext_flag19() {
  carried_item::set_ext_flag19();
  run_preload();
}

// ---- morphable items ----

morphable_item::morphable_item(const entity_id& identity, uint32_t construction_flags)
    : item(identity, construction_flags, entity_flavor::MORPHABLE_ITEM) {}

morphable_item::morphable_item(chunk_file& file, const entity_id& identity, uint32_t construction_flags)
    : item(file, identity, construction_flags, entity_flavor::MORPHABLE_ITEM) {}

void morphable_item::frame_advance(float dt) {
  item::frame_advance(dt);
  // Runs after the base update and compares counts, so the mesh is looked up only when the count
  // has changed.
  if (get_count() != shown_count) update_morph();
}

void morphable_item::update_morph() {
  const int n = get_count();
  for (const auto& r : ranges) {
    // Picks the first range that holds the new count but not the one last shown; moving within a
    // range does not reload its visual.
    if (!r->holds(n) || r->holds(shown_count)) continue;
    set_visual_rep(r->visual);
    flag_word1 |= F1_HAS_MESH;
    break;
  }
  // Recorded even if no range fitted, so the search is not repeated until the count changes again.
  shown_count = n;
}

// Each entry is "range", a lower count, optionally "-" and an upper count, then the visual's name.
// In "range 3 - 5 big" the token after 3 is the dash; in "range 3 big" that token is already the
// name. The name is prefixed with the file's directory.
void morphable_item::read_morph_ranges(chunk_file& file) {
  pooled_string k;
  while (next_in_section(file, k)) {
    if (k != "range") {
      fatal_errorf("%s: unknown keyword '%s' in morph_ranges section", file.get_filename().c_str(), k.c_str());
    }
    auto r = std::make_unique<morph_range>();
    int32_t lo = 0;
    file.read_int(lo);
    r->min_count = lo;
    pooled_string t = next_token(file);
    if (t == "-") {
      int32_t hi = -1;
      file.read_int(hi);
      r->max_count = hi;
      t = next_token(file);
    }
    r->visual = file.get_dir() + t;
    ranges.push_back(std::move(r));
  }
}

bool morphable_item::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label == "morph_ranges:") {
    read_morph_ranges(file);
    return true;
  }
  return item::handle_enx_chunk(file, label);
}

void morphable_item::read_old_style_sections(chunk_file& file) {
  ranges.clear();
  set_visible(true);
  pooled_string label;
  while (next_in_section(file, label)) {
    if (label == "item:") {
      read_item_section(file);
    } else if (label == "morph_ranges:") {
      read_morph_ranges(file);
    } else {
      fatal_errorf("%s: unknown keyword '%s' in morphable_item section", file.get_filename().c_str(), label.c_str());
    }
  }
  // Differs from any count of zero or more, so the next frame_advance() chooses a visual for it.
  shown_count = -1;
}

entity* morphable_item::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto copy = std::make_unique<morphable_item>(identity, construction_flags);
  copy->copy_from(*this);
  return copy.release();
}

void morphable_item::copy_from(item& prototype) {
  item::copy_from(prototype);
  ranges.clear();
  if (auto* p = dynamic_cast<morphable_item*>(&prototype)) {
    // Each range is duplicated, so a copy owns its ranges and outlives its prototype without
    // sharing them.
    for (const auto& r : p->ranges) ranges.push_back(std::make_unique<morph_range>(*r));
  }
  shown_count = -1;
}

// ---- makers ----

entity* make_item(chunk_file& file, const entity_id& id, uint32_t creation_flags) {
  return new item(file, id, creation_flags);
}

namespace {

// Opens the file and reads the item section, but leaves the file open at that point so that the
// caller can read further sections and then close it.
template <class T>
std::unique_ptr<T> old_style(const pooled_string& path, const entity_id& id, uint32_t options, chunk_file& file) {
  auto made = std::make_unique<T>(id, 0u);
  // Must come before the section is read, because the file's values replace these defaults.
  made->set_old_style_defaults();
  made->set_stationary((options & entity_maker::OLD_MOVES) == 0);
  file.open(path + ".ent", 1);
  // Two leading tokens are skipped so that read_item_section() starts at the usage word.
  next_token(file);
  next_token(file);
  made->read_item_section(file);
  return made;
}

}  // namespace

entity* make_old_item(const pooled_string& path, const entity_id& id, uint32_t option_bits) {
  chunk_file file;
  auto made = old_style<item>(path, id, option_bits, file);
  file.close();
  return made.release();
}

entity* make_old_morphable_item(const pooled_string& path, const entity_id& id, uint32_t option_bits) {
  chunk_file file;
  auto made = old_style<morphable_item>(path, id, option_bits, file);
  // Continues in the same open file, right behind the item section read by old_style().
  made->read_old_style_sections(file);
  file.close();
  return made.release();
}

}  // namespace zv
