#pragma once
// locomotion_command: one pooled step of a movement plan (go to a point, go along the planned
// route, face, zip), which the crawl kind queues. Commands keep per-class caches as actions do
// (actions/action_cache.h), registered with the command registry.
//
// Rules of the room:
// - A command is acquired from its class (bound to its locomotion), set up, started, updated until
//   done, stopped and released; releasing one that is not in use is fatal, and the caches are
//   released when the last AI goes.
// - start gets the command that ran before (or null), stop the one that runs next (or null): two
//   neighbours of the same name share one running gait or FACING animation.
// - GOTO and PATH_GOTO move nothing themselves: they turn the body toward their point (the gait or
//   the crawl kind's step carries it) and end on the locomotion's arrival test. FACE turns at an
//   absolute rate. ZIP runs a zip action and is never dropped when the body has stopped.
// - The turn limit (1 + 1 / (h2 - r2)) x turn_rate x dt keeps 1 as its factor when h2 - r2 <= 0
//   (the body stands within the radius of the final target while a leg still runs).
// - Main thread only.

#include "ai/actions/action_cache.h"
#include "core/base/pooled_string.h"
#include "core/math/vector3d.h"
#include "core/text/packed_name.h"
#include "world/collision/line_query.h"

namespace zv {

class entity;
class locomotion;
class material;
class zip_action;

class locomotion_command {
public:
  using owner_type = locomotion;

  explicit locomotion_command(locomotion* owning = nullptr, const char* type = "BASE") : loco(owning), name(type) {}
  locomotion_command(const locomotion_command&) = delete;
  locomotion_command& operator=(const locomotion_command&) = delete;

  virtual void release() = 0;
  virtual void set_locomotion(locomotion* owning) { loco = owning; }
  virtual ~locomotion_command() = default;
  virtual void start(locomotion_command* previous) { active = true; }
  virtual void stop(locomotion_command* next) { active = false; }
  // Whether the owner drops the command, instead of starting it, once the body has stopped.
  virtual bool ends_when_stopped() const { return true; }
  // One frame; true when done.
  virtual bool update(float dt) = 0;
  // Draws the command in the 3-D debug view from a point; answers where the next one starts.
  virtual vector3d describe(const vector3d& from) { return from; }

  // The cache's binding of a command taken for a locomotion.
  void set_owner(locomotion* owning) { set_locomotion(owning); }
  bool same_name(const locomotion_command* other) const { return other != nullptr && other->name == name; }

  locomotion* loco;
  bool active = false;
  packed_name name;
};

template <class C, class Base = locomotion_command>
using pooled_command = cached<C, Base, locomotion_command>;

// The limit of one frame's turn toward a leg's point: grows as the body nears the move target
// (h2 is the squared horizontal distance to it), three quarters of it when walking.
float command_turn_limit(float h2, float radius, float turn_rate, float dt, bool running);

class goto_command : public pooled_command<goto_command> {
public:
  explicit goto_command(locomotion* l = nullptr, const char* type = "GOTO") : cached(l, type) {}
  void set(const vector3d& point, bool running, float arrival_radius, bool flat_test, const char* run_name = "RUN",
           const char* walk_name = "WALK", const char* run_wall_name = "RUN_WALL",
           const char* walk_wall_name = "WALK_WALL");
  void start(locomotion_command* previous) override;
  void stop(locomotion_command* next) override;
  bool update(float dt) override;
  vector3d describe(const vector3d& from) override;

  bool flat = false;
  vector3d target{0.0f, 0.0f, 0.0f};
  bool test_arrival = true;
  float radius = 1.0f;
  bool run = false;
  bool upright = false;
  pooled_string run_anim{"RUN"}, walk_anim{"WALK"}, run_wall_anim{"RUN_WALL"}, walk_wall_anim{"WALK_WALL"};

protected:
  bool goto_update(float dt);
};

class path_goto_command : public pooled_command<path_goto_command, goto_command> {
public:
  explicit path_goto_command(locomotion* l = nullptr) : cached(l, "PATH_GOTO") {}
  bool update(float dt) override;
  vector3d describe(const vector3d& from) override;
};

class face_command : public pooled_command<face_command> {
public:
  explicit face_command(locomotion* l = nullptr) : cached(l, "FACE") {}
  void set_direction(const vector3d& direction, float turn_speed);
  void set_point(const vector3d& point, float turn_speed);
  void start(locomotion_command* previous) override;
  void stop(locomotion_command* next) override;
  bool update(float dt) override;
  vector3d describe(const vector3d& from) override;

  vector3d target{0.0f, 0.0f, 0.0f};
  float speed = -1.0f;
  bool is_point = false;
  bool anim_started = false;
};

class zip_command : public pooled_command<zip_command> {
public:
  explicit zip_command(locomotion* l = nullptr) : cached(l, "ZIP") {}
  // A probe's query with its results; or a point the line is aimed at when the command starts.
  void set_query(const line_query& q, const pooled_string& attach_node, material* line_mat, entity* hook,
                 float zip_spd, float line_spd, bool show);
  void set_point(const vector3d& point, const pooled_string& attach_node, material* line_mat, entity* hook,
                 float zip_spd, float line_spd, bool show);
  void start(locomotion_command* previous) override;
  void stop(locomotion_command* next) override;
  bool ends_when_stopped() const override { return false; }
  bool update(float dt) override;
  vector3d describe(const vector3d& from) override;

  zip_action* action = nullptr;
  line_query query;
  bool to_point = false;
  bool show_line = true;
  entity_handle attach_entity;
  material* line_material = nullptr;
  entity_handle hook_entity;
  float zip_speed = 25.0f;
  float line_speed = 15.0f;

private:
  void set_attach(const pooled_string& attach_node);
};

// Deletes every cached command and empties the caches; fatal while an AI is left.
void release_command_caches();

}  // namespace zv
