#pragma once
// item: an entity that can be picked up, carried, counted and used (health and armour packs, web
// fluid, power-ups, keys, and through the hand-held classes every weapon); morphable_item: an item
// whose look follows its count.
//
// Rules of the room:
// - The usage decides what use does, whether the item goes into an inventory and what it stacks
//   with (can_stack_with); the name (the entity file's base name, upper case) decides stacking of
//   guns and thrown items and names the item's script functions.
// - An item has the entity's 38 signals and five of its own, PICKUP 38 to ARMED 42, registered
//   under "item::<NAME>" in that order.
// - A loose item spins while drawn and is offered by touch to the heroes once per world frame
//   (check_pickup); a used-up or taken item (count 0, picked_up) is hidden and untouchable until
//   set_count gives it a count again.
// - Bad item data is fatal and names the file; an unknown key of the instance section is skipped.
// - The level script's "<name>_callbacks(item)" and "<name>_preload()" run at most once per item.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "items/carried_item.h"

namespace zv {

class chunk_file;

enum class item_usage : int32_t {
  NONE = -1,
  INSTANT = 0,
  INVENTORY = 1,
  UTILITY = 2,
  GUN = 3,
  THROWN = 4,
  MELEE = 5,
  AMMO = 6,
  HEALTH = 7,
  ARMOR = 8,
  ENERGY = 9,
  STRENGTH = 10,
  PERMANENT = 11,
};

// The usage of a keyword of the item section (exact, upper case); false for any other word.
bool item_usage_from_word(const pooled_string& word, item_usage& out);

class item : public carried_item {
public:
  enum : int { PICKUP = 38, USE = 39, SCHWING = 40, DETONATE = 41, ARMED = 42, ITEM_SIGNAL_COUNT = 43 };
  // Reach of the touch pick-up, squared (1.75).
  static constexpr float pickup_reach_squared = 3.0625f;
  // A refusal line waits this long before it may be said again.
  static constexpr float refusal_wait = 15.0f;

  // Radius 0.25, active; kind ITEM unless given.
  item(const entity_id& identity, uint32_t construction_flags, entity_flavor kind = entity_flavor::ITEM);
  // Reads the rest of an entity chunk (the file stands after its "item" keyword), then moves under
  // physics.
  item(chunk_file& file, const entity_id& identity, uint32_t construction_flags,
       entity_flavor kind = entity_flavor::ITEM);
  ~item() override;

  void construct_signal_list() override { make_signal_list(ITEM_SIGNAL_COUNT); }
  pooled_string get_signal_name(int index) override;
  void frame_advance(float dt) override;
  void render(render_context* context, int pass_flags, float alpha) override;
  // "item:" and "linked_items:", else the entity's sections.
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  // The instance section "item" ("count"), else the entity's.
  bool parse_instance(const pooled_string& label, chunk_file& file) override;
  void post_load() override { run_callbacks(); }
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_picked_up() const override { return picked_up; }
  bool needs_frame_advance() const override { return !picked_up; }
  void set_ext_flag19() override;

  // carried_item's.
  bool can_stack_with(const carried_item& other) const override;
  void run_callbacks_script() override { run_callbacks(); }
  void set_count(int n) override;

  virtual void copy_from(item& prototype);
  void inc_count() { set_count(get_count() + 1); }
  void dec_count() { set_count(get_count() - 1); }
  bool is_available() const { return get_count() > 0; }
  int current_count() const { return get_count(); }
  // Uses the item on user (see the usages); true when the item was taken whole.
  virtual bool use(entity& user);
  // Raises USE; guns and thrown items fire and throw instead.
  virtual void activate(entity& user);
  bool is_ammo() const { return usage == item_usage::AMMO; }
  bool is_health() const { return usage == item_usage::HEALTH; }
  bool is_armor() const { return usage == item_usage::ARMOR; }
  virtual void show() {}

  // The touch pick-up test of a loose item (once per world frame); answers the last use's result.
  bool check_pickup();
  void run_callbacks();
  void run_preload();
  // 38 + i when text ends the i-th item signal name, else the entity's answer.
  static int get_signal_id(const char* text);
  static const char* signal_name(int index);  // "item::PICKUP" ... for 38..42, else null

  // The item section, the first token being the usage keyword; the name is set from the file.
  void read_item_section(chunk_file& file);
  void read_linked_items(chunk_file& file);
  // Old-style defaults (count 1, max 10, orientation in radians ...), set before the section.
  void set_old_style_defaults();

  bool preload_done = false;
  bool callbacks_done = false;
  item_usage usage = item_usage::NONE;
  int initial_count = 1;
  bool picked_up = false;
  float icon_scale = 1.0f;
  float interface_orientation = 225.0f;
  bool touching = false;
  float refusal_timer = 0.0f;
  int max = 10;
  bool last_use_result = false;

  // Tests restart the process-wide throttle of the pick-up sound.
  static void reset_pickup_throttle();
};

// One look of a morphable item: counts min..max (max -1: no upper bound) show the visual.
struct morph_range {
  int min_count = 0;
  int max_count = -1;
  pooled_string visual;
  bool holds(int n) const { return n >= min_count && (max_count == -1 || n <= max_count); }
};

class morphable_item : public item {
public:
  morphable_item(const entity_id& identity, uint32_t construction_flags);
  morphable_item(chunk_file& file, const entity_id& identity, uint32_t construction_flags);

  void frame_advance(float dt) override;
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  void copy_from(item& prototype) override;
  bool is_a_morphable_item() const override { return true; }
  // The look of the first range holding the count that the shown count is not already in.
  virtual void update_morph();

  void read_morph_ranges(chunk_file& file);
  // The sections of an old-style file after its item section, up to "chunkend".
  void read_old_style_sections(chunk_file& file);

  node_vector<std::unique_ptr<morph_range>> ranges;
  int shown_count = -1;
};

// The makers the world reads entity files through: "item" chunks and old-style item files.
entity* make_item(chunk_file& file, const entity_id& id, uint32_t creation_flags);
entity* make_old_item(const pooled_string& path, const entity_id& id, uint32_t option_bits);
entity* make_old_morphable_item(const pooled_string& path, const entity_id& id, uint32_t option_bits);

}  // namespace zv
