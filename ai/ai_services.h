#pragma once
// ai_services: what the world asks of the AI core and of AI locomotion, which sit above it: the
// once-a-frame AI passes, the level's cue list and navigation mesh, and the end of every AI.
//
// Rules of the room:
// - The AI core keeps every AI of the level in its own list; the world only starts its passes and
//   ends them all when the level goes (before it deletes their entities).
// - The cue list and the navigation mesh belong to the world, which deletes them with itself.
// - The AI core installs its entries with set_ai_services; tests install the double of
//   ai/testing/ai_services_double.h. A null entry does nothing (make_cue_list: no cue list).
// - Main thread only.

#include "core/math/vector3d.h"

namespace zv {

class chunk_file;
class entity;
class path_graph;

// The level's cue list: world cues that AIs perceive.
class cue_list {
public:
  virtual ~cue_list() = default;
  virtual void frame_advance(float dt) = 0;
};

// The level's triangle navigation mesh.
class polypath {
public:
  virtual ~polypath() = default;
  // The polygons within radius of centre become usable (on) or unusable for routes. Nothing here.
  virtual void set_active_within_radius(const vector3d& centre, float radius, bool on) {}
};

struct ai_services {
  // Every AI's step: its entity's scaled step, locomotion, aimers, senses, threats, radio, voice,
  // then the goal choice and the running goal.
  void (*advance_all_ais)(float dt) = nullptr;
  // Every AI's step after the world's collision pass and triggers.
  void (*post_frame_all_ais)(float dt) = nullptr;
  // Destroys every AI of the level.
  void (*destroy_all_ais)() = nullptr;
  // Switches every AI off (true) or on again (false).
  void (*enable_all_ais)(bool disabled) = nullptr;
  // An entity whose AI drives a vehicle dismounts and mounts the same vehicle again; others are
  // left alone.
  void (*remount_vehicle)(entity* e) = nullptr;
  // The point AIs aim at on an entity (the smoothing camera looks at it); without the entry the
  // entity's position.
  vector3d (*entity_aim_point)(entity* e) = nullptr;
  // The node entity of e's eye scanner (the AI camera's eye modes look from it); null when e has
  // no AI, no eye or an eye without a node.
  entity* (*eye_node)(entity* e) = nullptr;
  // The level's cue list, made by the first scene file read.
  cue_list* (*make_cue_list)() = nullptr;
  // The level's navigation mesh from its open ".path" file, read and finished. Null entry: the
  // scene reader cannot read a "polypath" entry (fatal).
  polypath* (*read_polypath)(chunk_file& file) = nullptr;
  // The AI of e (e has one) follows the path graph.
  void (*assign_path)(entity* e, path_graph* path) = nullptr;
  // Spreads the AIs' periodic work over the coming frames (at the end of a scene load).
  void (*spread_periodic_work)() = nullptr;
};

inline ai_services& ai_services_table() {
  static ai_services table;
  return table;
}
inline const ai_services& get_ai_services() { return ai_services_table(); }
inline void set_ai_services(const ai_services& table) { ai_services_table() = table; }

}  // namespace zv
