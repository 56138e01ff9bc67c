#pragma once
// ai_scanner: an AI's eye or ear, the sense that offers the living cues and enemies around the AI
// to it and holds the strongest it took. The AI component makes one of each for itself.
//
// Rules of the room:
// - The scan runs on its own timer: every update_freq seconds (0: every frame, negative: never).
//   The AI frame keeps the timers of a sleeping AI running, and the level's timer spread sets
//   their phases. A held cue ages every frame, scan or not.
// - A scan offers cues (the ear the audible world cues, the eye the visible ones and then one
//   shared sighting cue per enemy AI in view) in list order; the scanner keeps the strongest it
//   senses, the nearer of two equally strong, and the newer of two equally near.
// - Sensing: within min_dist + reach any direction will do (the eye still needs line of sight);
//   beyond it the far range (scaled by the target's visibility) and the arcs decide; the eye
//   also asks the world for line of sight through the terrain, then through the sight blockers.
//   An eye marked radar needs no line of sight and ignores visibility.
// - The owner's current target is always sensed at full visibility.
// - The eye may work through a scanner entity (kind SCANNER); what that entity detects is asked
//   through the items services, which answer "nothing" until scanners exist.
// - The "eyes:" and "ears:" blocks: keys lower-cased, unknown ones skipped silently; "chunkend"
//   as written ends the block.
// - Nodes and scanner entities are held by handle: a member removed under the AI reads null and
//   the owner's entity takes its place.
// - Main thread only.

#include <cstdint>

#include "ai/cues/cue.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class ai_component;
class chunk_file;
class entity;

class ai_scanner {
public:
  ai_scanner(ai_component* owning_ai, float period, float near_range, float arc);
  ai_scanner(const ai_scanner&) = delete;
  ai_scanner& operator=(const ai_scanner&) = delete;
  virtual ~ai_scanner() = default;

  // The "eyes:" or "ears:" block up to its "chunkend".
  void read_block(chunk_file& file);
  // One key of the block with its values; false for a key the sense does not know.
  virtual bool handle_key(chunk_file& file, const pooled_string& key);
  // One frame of the sense; true when it took a cue into held_cue this frame.
  virtual bool update(float dt);
  // Offers one cue; true when it was taken.
  virtual bool consider_cue(const cue& offered);
  virtual bool is_eye() const { return false; }
  virtual bool is_radar() const { return false; }
  virtual bool is_ear() const { return false; }
  // Whether the sense reaches the point (widened by reach); e is the entity there (may be null),
  // whose visibility scales the test.
  virtual bool can_sense_point(const vector3d& point, float reach, entity* e);
  virtual bool can_sense_entity(entity* e, float reach);
  // Takes the settings of a prototype's sense (its node by member name).
  virtual void copy_settings(const ai_scanner& from);

  // The visibility factor of e against this sense (see the rules).
  float visibility_of(entity* e) const;
  // The node the latest scan sensed from (the owner's entity when it has none).
  entity* sensing_node() const;
  entity* owner_entity() const;

  ai_component* owner;
  float min_dist;
  float max_dist = 20.0f;
  float xz_arc;
  float update_freq;
  float update_timer = 0.0f;
  float min_strength = 0.0f;  // no key sets it
  cue held_cue;
  bool new_cue = false;
  entity_handle node;
  entity_handle current_node;
  bool inverse_facing = false;

protected:
  // The base range and arc test.
  bool in_range_and_arc(const vector3d& point, float reach, entity* e) const;

private:
  void set_node(const pooled_string& name);
  bool facing_given_ = false;
};

class eye_scanner : public ai_scanner {
public:
  explicit eye_scanner(ai_component* owning_ai);
  // Gives back a scanner entity it made.
  ~eye_scanner() override;

  bool handle_key(chunk_file& file, const pooled_string& key) override;
  bool update(float dt) override;
  bool is_eye() const override { return true; }
  bool is_radar() const override { return radar; }
  bool can_sense_point(const vector3d& point, float reach, entity* e) override;
  bool can_sense_entity(entity* e, float reach) override;
  void copy_settings(const ai_scanner& from) override;

  // The shared cue offered for each enemy in view.
  static cue& sighting_cue();

  entity_handle scanner;
  bool scanner_only = false;
  vector3d scanner_lookat{0.0f, -0.19611613f, 0.98058068f};
  vector3d scanner_offset{0.0f, 1.0f, 0.0f};
  bool created_scanner = false;
  float y_arc = 0.78539816f;
  bool radar = false;

  // World segment queries run by this eye's sight tests, for the benchmarks and tests.
  static inline int64_t sight_queries = 0;

private:
  bool works_through_scanner() const { return scanner_only && scanner.get() != nullptr; }
  // The vertical arc and line of sight from the current node to point; looking_for: the entity a
  // hit of the blockers' query may be (null: only an entity standing exactly at the point).
  bool vertical_and_sight(const vector3d& point, float reach, entity* e, entity* looking_for);
  void create_scanner();
};

class ear_scanner : public ai_scanner {
public:
  explicit ear_scanner(ai_component* owning_ai);
  bool update(float dt) override;
  bool is_ear() const override { return true; }
};

}  // namespace zv
