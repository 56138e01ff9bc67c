#pragma once
// world_cue_list: the level's list of world cues, which level scripts fill and every AI's eye and
// ear offer to their senses. The world owns it (world_dynamics_system::cues, made by the scene
// load through the AI services) and advances it once a frame after the AI pass.
//
// Rules of the room:
// - A growable array of cues by value, made with room for ten and without an upper bound.
// - A dead cue stays in the list and is the first candidate for reuse: add takes the first dead
//   slot before it appends, so the list only grows while all its cues are alive.
// - Making and destroying a list set the cue id counter back to 0, so every level's ids start at 1.
// - Main thread only.

#include <cstdint>

#include "ai/ai_services.h"
#include "ai/cues/cue.h"
#include "core/base/memory.h"

namespace zv {

class entity;

class world_cue_list : public cue_list {
public:
  world_cue_list();
  ~world_cue_list() override;

  // A live cue with these values and flags (the flags byte as a whole) in the first dead slot, or
  // appended; its id.
  int32_t add(const vector3d& position, entity* source, float strength, float reach, float decay, float lifetime,
              const pooled_string& name, uint8_t flags);
  // The first cue with that id gets strength 0 and the dead flag; nothing for an id no cue has.
  void kill(int32_t id);
  // advance on every cue that is not dead, in list order.
  void advance_all(float dt);
  void frame_advance(float dt) override { advance_all(dt); }

  node_vector<cue> cues;
};

// The world's cue list, or null when there is no world or it has none.
world_cue_list* level_cue_list();

}  // namespace zv
