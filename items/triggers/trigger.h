#pragma once
// trigger: an invisible named volume of the level that raises ENTER when a character comes into it
// and LEAVE when it goes out again; and trigger_manager, the level's list of them.
//
// Rules of the room:
// - A trigger is a signaller, not an entity: never drawn, never moved by itself, outside the
//   world's entity lists. Five kinds: a sphere about a point, a half-space, a set of regions, a
//   sphere following an entity, and the box of a BOX_TRIGGER entity.
// - Once per world frame the manager tests every trigger, newest first. A test looks at the heroes
//   (the world's hero slots, up to 8) and, with use_any_char, at the AI characters of the AI list,
//   never at every entity; the characters and their positions are taken once per frame for all
//   triggers (a character destroyed by an earlier trigger's callback is passed over). Shape tests
//   are strict: on a sphere or a plane is outside; on a box face is inside.
// - Single mode reports the change between empty and occupied; multiple-entrance mode tracks each
//   character and reports at most one arrival or departure per frame, the first met in scan order.
// - Entities are held by handle (followed, triggering and occupying ones). A destroyed occupant is
//   dropped from the trigger as a departure: LEAVE is raised for it, and the triggering entity,
//   being gone, reads null. An entity trigger whose entity is gone contains nothing.
// - Regions know the triggers registered with them; a deleted trigger leaves every region it is in.
// - Bad data is fatal: an unknown type keyword, an unknown region name, an unknown entity name.
// - Main thread only.

#include <cstdint>
#include <limits>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/signal/signaller.h"
#include "entity/base/entity_handle.h"

namespace zv {

class chunk_file;
class entity;
class level_region;
class level_region_entry;
class level_terrain;

// A character the frame test looks at, taken once per frame for every trigger: the heroes in slot
// order (alive ones only), then the AI characters in AI-list order (heroes left out). eligible is
// false for a character that cannot count as inside (ignoring triggers, an inactive AI), which
// may still leave.
struct trigger_candidate {
  entity* e;  // valid until a signal of the frame has run its callbacks; then who tells
  entity_handle who;
  vector3d position;
  bool eligible;
  bool is_ai;
};

// The characters of one frame's test, in test order, and their positions again by axis for the
// sphere tests: a candidate that cannot count as inside stands nowhere there (NaN), and the axes
// run on with NaN to a multiple of block.
struct trigger_candidates {
  static constexpr size_t block = 8;

  void clear();
  void add(const trigger_candidate& c);
  // Pads the axes; after the last add.
  void finish();

  node_vector<trigger_candidate> list;
  node_vector<float> x, y, z;
  size_t heroes = 0;  // the heroes come first
};

class trigger : public signaller {
public:
  enum : int { ENTER = 0, LEAVE = 1, TRIGGER_SIGNAL_COUNT = 2 };
  static const char* signal_name(int index);  // "trigger::ENTER", "trigger::LEAVE"

  explicit trigger(const pooled_string& trigger_name = pooled_string("ANONYMOUS"));
  // Leaves every region of its set.
  ~trigger() override;

  bool is_trigger() const override { return true; }
  void construct_signal_list() override { make_signal_list(TRIGGER_SIGNAL_COUNT); }

  // The kind's parameters from a scene file.
  virtual void read(chunk_file& file) {}
  // The kind's strict inside test for one entity (at its absolute position p).
  bool is_inside(entity& e);
  virtual bool is_inside_at(entity& e, const vector3d& p) { return false; }
  // A kind whose inside test is a sphere about a point gives its centre and squared radius (a
  // radius of 0 or less holds nothing): the frame's test then runs over the candidates' positions
  // without a call per character.
  virtual bool inside_sphere(vector3d& centre, float& radius2) { return false; }
  // Recomputes the region set from the kind's geometry (nothing once regions are fixed).
  virtual void update_regions() {}
  virtual vector3d get_abs_position() { return vector3d(0.0f, 0.0f, 0.0f); }

  // The per-frame test over the characters of this frame (see collect_candidates); with checked,
  // each character is looked up by its handle first (callbacks have run since they were taken).
  // True when it raised a signal.
  bool test(const trigger_candidates& candidates, bool checked);
  void test();
  // The frame's characters: the heroes, and the AI characters when with_ais.
  static void collect_candidates(trigger_candidates& out, bool with_ais);
  // Switching off an occupied trigger raises LEAVE at once; the occupants stay.
  void set_active(bool on);
  void set_use_any_char(bool on) { use_any_character = on; }
  void set_multiple_entrance(bool on) { multiple_entrance = on; }
  // Whether e is an occupant; without any_mode only in multiple-entrance mode.
  bool contains(const entity* e, bool any_mode) const;
  entity* get_triggering_entity() const { return triggering.get(); }

  // Fatal "<r>: unknown region "<r>" in trigger parameters" for a name the terrain lacks. Fixes
  // the set.
  void add_region_by_name(const pooled_string& region_name);
  // Null does nothing; the set stays unfixed.
  void add_region(level_region* r);
  const node_set<level_region*>& get_regions() const { return regions; }

  pooled_string name;
  trigger* next = nullptr;
  bool regions_fixed = false;
  bool active = true;
  bool inside = false;
  bool use_any_character = false;
  bool multiple_entrance = false;
  node_vector<entity_handle> occupants;

protected:
  // Flood from the entry with the sphere, then synchronise the set with what it reached.
  void flood_regions(level_region_entry* start, const vector3d& centre, float radius);
  // The set becomes the visited list.
  void synchronise();

  entity_handle triggering;
  node_set<level_region*> regions;

private:
  // Counts e as inside or not, by the flags of the test (found-new, found-left).
  void consider(entity* e, bool counts, bool& found_new, bool& found_left);
  // The first candidate inside the sphere that counts, as the found-new of a test that has no
  // occupant to lose; null when none.
  entity* first_inside(const trigger_candidates& candidates, bool checked, const vector3d& centre, float radius2) const;
};

class point_trigger : public trigger {
public:
  using trigger::trigger;
  point_trigger(const pooled_string& n, const vector3d& c, float r) : trigger(n), centre(c), radius(r) {}
  void read(chunk_file& file) override;
  bool is_inside_at(entity& e, const vector3d& p) override;
  bool inside_sphere(vector3d& c, float& radius2) override;
  void update_regions() override;
  vector3d get_abs_position() override { return centre; }

  vector3d centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};

class plane_trigger : public trigger {
public:
  using trigger::trigger;
  plane_trigger(const pooled_string& n, const vector3d& p, const vector3d& nrm) : trigger(n), point(p), normal(nrm) {}
  void read(chunk_file& file) override;
  bool is_inside_at(entity& e, const vector3d& p) override;
  void update_regions() override;
  vector3d get_abs_position() override { return point; }

  vector3d point{0.0f, 0.0f, 0.0f};
  vector3d normal{0.0f, 0.0f, 0.0f};  // any length
};

class region_trigger : public trigger {
public:
  using trigger::trigger;
  // Region names up to "chunkend".
  void read(chunk_file& file) override;
  bool is_inside_at(entity& e, const vector3d& p) override;
};

class entity_trigger : public trigger {
public:
  static constexpr float no_key = std::numeric_limits<float>::max();

  using trigger::trigger;
  entity_trigger(const pooled_string& n, entity* e, float r) : trigger(n), followed(e), radius(r) {}
  // The entity's name (any flavor; missing is the registry's fatal report), then the radius.
  void read(chunk_file& file) override;
  bool is_inside_at(entity& e, const vector3d& p) override;
  bool inside_sphere(vector3d& centre, float& radius2) override;
  // Skipped while the followed entity's position key x + 2.7 y + 5.92 z is unchanged.
  void update_regions() override;
  vector3d get_abs_position() override;

  entity_handle followed;
  float radius = 0.0f;
  float last_key = no_key;
};

class box_trigger : public trigger {
public:
  using trigger::trigger;
  box_trigger(const pooled_string& n, entity* box) : trigger(n), box_entity(box) {}
  void read(chunk_file& file) override;
  // The box's six planes turned by the box entity's orientation; offsets stay relative to its
  // position. Inside unless normal . p - d > 0 for some plane.
  bool is_inside_at(entity& e, const vector3d& p) override;
  void update_regions() override;
  vector3d get_abs_position() override;

  entity_handle box_entity;
};

class trigger_manager {
public:
  trigger_manager();
  virtual ~trigger_manager();
  trigger_manager(const trigger_manager&) = delete;
  trigger_manager& operator=(const trigger_manager&) = delete;

  // type "point", "plane", "region" or "entity" (exact); any other is fatal "Unknown trigger type
  // "<type>" on trigger "<name>"". Reads the parameters and leaves the file just after them.
  trigger* create_trigger(const pooled_string& trigger_name, const pooled_string& type, chunk_file& file);
  trigger* create_point_trigger(const vector3d& centre, float radius);
  trigger* create_plane_trigger(const vector3d& point, const vector3d& normal);
  trigger* create_entity_trigger(entity* e, float radius);
  trigger* create_box_trigger(entity* box);
  // First in list order (newest first), or null.
  trigger* find_trigger(const pooled_string& trigger_name) const;
  void test_triggers();
  void update_all_regions();
  // Unlinks and deletes; nothing when t is not listed.
  void remove_trigger(trigger* t);
  void begin_level();
  // Deletes every trigger, then drops the visited list.
  void clear();

  trigger* head = nullptr;
  node_vector<level_region*> visited;
  trigger_candidates candidates;  // the frame's, kept to reuse its storage

  // The terrain the triggers flood and look names up in: terrain_override when set (tests), else
  // the world's.
  level_terrain* terrain() const;
  level_terrain* terrain_override = nullptr;

  static trigger_manager* instance;

private:
  trigger* push(trigger* t);
};

// The hero of a slot (0..7) as the triggers and scanners see it: the world's hero slots, else the
// world hooks' hero; null for an empty slot.
entity* level_hero(int slot);
constexpr int max_hero_slots = 8;

// Enters "trigger::ENTER" 0 and "trigger::LEAVE" 1.
void register_trigger_signals();

}  // namespace zv
