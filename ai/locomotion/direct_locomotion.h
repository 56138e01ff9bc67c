#pragma once
// direct_locomotion: the simplest kind (1, type "direct"): the body slides in a straight line toward
// its steer point (the next node of its path-graph route, or the move target) at walk or run speed,
// turning toward it as it goes, and stops on the point rather than passing it.
//
// Rules of the room:
// - No keys of its own; no mesh confinement and no sidesteps of its own.
// - The turn limit (1 + 1 / (h2 - r2)) x turn_rate x dt keeps 1 as its factor when h2 - r2 <= 0.
// - Cruising slides along the body's forward axis with no arrival test.
// - Main thread only.

#include "ai/locomotion/locomotion.h"

namespace zv {

class direct_locomotion : public locomotion {
public:
  explicit direct_locomotion(ai_component* owning_ai) : locomotion(owning_ai) { kind = DIRECT; }

  static locomotion* make(ai_component* owner) { return new direct_locomotion(owner); }

  locomotion* clone(ai_component* new_owner) const override;
  void begin_move() override;
  void end_move() override;
  bool kind_step(float dt) override;
  bool goto_point(const vector3d& point, float radius, bool run_to, bool use_path, bool force) override;
};

}  // namespace zv
