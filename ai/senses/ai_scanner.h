#pragma once
// ai_scanner: an AI's eye or ear, the sense that offers the living cues and enemies around the AI
// to it and holds the strongest it took. The AI component makes one of each for itself.
//
// Rules of the room:
// - The scan runs on its own timer: every update_freq seconds (negative: never). The AI frame
//   keeps the timers of a sleeping AI running, and the level's timer spread sets their phases.
// - The senses belong to a later item; until then update takes nothing, nothing is sensed and the
//   "eyes:" and "ears:" blocks are read over. The fields the AI frame reads are here already.
// - Main thread only.

#include "ai/cues/cue.h"
#include "entity/base/entity_handle.h"

namespace zv {

class ai_component;
class chunk_file;
class entity;

class ai_scanner {
public:
  ai_scanner(ai_component* owning_ai, float period);
  ai_scanner(const ai_scanner&) = delete;
  ai_scanner& operator=(const ai_scanner&) = delete;
  virtual ~ai_scanner() = default;

  // The "eyes:" or "ears:" block up to its "chunkend".
  virtual void read_block(chunk_file& file);
  // One frame of the sense; true when it took a cue into held_cue this frame.
  virtual bool update(float dt) { return false; }
  // Whether the sense reaches the point (widened by reach), or the entity.
  virtual bool can_sense_point(const vector3d& point, float reach, entity* e) { return false; }
  virtual bool can_sense_entity(entity* e, float reach) { return false; }
  // Takes the settings of a prototype's sense.
  virtual void copy_settings(const ai_scanner& from);

  ai_component* owner;
  float update_freq;
  float update_timer = 0.0f;
  float min_dist = 0.0f;
  float max_dist = 20.0f;
  float xz_arc = 6.2831855f;
  cue held_cue;
  entity_handle node;  // the node it senses from; null: the owner's entity
  bool inverse_facing = false;
};

class eye_scanner : public ai_scanner {
public:
  explicit eye_scanner(ai_component* owning_ai) : ai_scanner(owning_ai, 0.25f) {
    min_dist = 1.5f;
    xz_arc = 2.0943952f;
  }

  float y_arc = 0.78539816f;
};

class ear_scanner : public ai_scanner {
public:
  explicit ear_scanner(ai_component* owning_ai) : ai_scanner(owning_ai, 0.2f) {}
};

}  // namespace zv
