#pragma once
// zip_action: carries an AI body along a web line to a point on a surface: it turns toward the
// target, launches, shoots the drawn line (or none), flies to half a unit off the surface while
// blending its orientation onto it, and lands.
//
// Rules of the room:
// - Phases: 0 done, 1 facing (at pi rad/s, only with a drawn line more than 5 degrees off and not
//   straight above or below), 2 launching, 3 flying, 4 landing. update is true in phase 0, or in
//   phase 4 once the channel-9 clip has finished.
// - The target query's hit point is the target and its normal the surface's; the ZIP command fills
//   a query that hit nothing with the requested point and the reversed aim as its normal.
// - The line is a polytube the instance makes on first use and keeps; it is taken out of the world
//   before it is destroyed with the instance. The hook entity belongs to the locomotion.
// - A zip speed of 0 or less keeps 25 (the flight could never arrive).
// - Without a drawn line the body follows an arc (a uniform cubic B-spline with its ends reflected,
//   so that it runs from the body to the target).
// - The body is the owner goal's AI's; without a goal the AI given by set_ai.
// - Main thread only.

#include "ai/actions/action_cache.h"
#include "ai/actions/ai_action.h"
#include "core/math/quaternion.h"
#include "core/math/spline.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "world/collision/line_query.h"

namespace zv {

class material;
class polytube;

class zip_action : public cached<zip_action, ai_action, ai_action> {
public:
  enum : int32_t { DONE = 0, FACING = 1, LAUNCHING = 2, FLYING = 3, LANDING = 4 };
  explicit zip_action(ai_goal* owning_goal = nullptr);
  ~zip_action() override;

  void configure(const line_query& query, entity* attach, material* line_mat, entity* hook, float speed_top,
                 float line_acceleration, bool show);
  // The AI whose body zips when the action has no goal.
  void set_ai(ai_component* ai) { fallback_ai = ai; }
  void start() override;
  bool update(float dt) override;
  void stop() override;

  float progress = 0.0f;
  float extension = 0.0f;
  quaternion start_orientation, mid_orientation, landing_orientation;
  float blend1_time = 0.0f, blend1_duration = 0.0f, blend2_time = 0.0f, blend2_duration = 0.0f;
  float zip_speed = 25.0f;
  float speed = 0.0f;
  float line_accel = 15.0f;
  float line_speed = 20.0f;
  typed_entity_handle<polytube> line;  // owned (a script may destroy it first)
  entity_handle hook_entity;
  material* line_material = nullptr;
  line_query target;
  int32_t phase = DONE;
  bool fired = false;
  bool show_line = true;
  int32_t line_points = 10;
  vector3d fly_position{0.0f, 0.0f, 0.0f};
  vector3d fly_start{0.0f, 0.0f, 0.0f};
  spline arc;
  entity_handle attach_entity;

private:
  ai_component* body_ai() const;
  entity* body() const;
  void launch_anim();
  void begin_flight();
  bool fly(float dt);
  void land();
  void draw_shot(float dt);
  void draw_flight();
  void build_arc(const vector3d& from, const vector3d& to, float bulge);
  void hide_line_and_hook();

  ai_component* fallback_ai = nullptr;
};

}  // namespace zv
