#pragma once
// mic and sky: two entity kinds that follow something else. A mic is where the player hears from:
// it hangs under its holder, and the game hands the current mic's position to the sound layer once
// a frame. A sky moves over the player's hero each time it is drawn, keeping its own height.
//
// Rules of the room:
// - Only the listener position reaches the sound layer; the orientation goes to the layer's hook,
//   which does nothing on this platform.
// - A sky under a parent is placed in its parent's frame: the hero's x and z, brought into the
//   parent, with the sky's own absolute height.
// - Without a hero the sky keeps its last placement.
// - Main thread only.

#include "core/math/vector3d.h"
#include "entity/base/entity.h"

namespace zv {

class chunk_file;

class mic : public entity {
public:
  // The mic becomes holder's first child (when there is a holder).
  mic(entity* holder, const entity_id& identity, entity_flavor kind);

  void frame_advance(float dt) override;
  // The sound layer's listener goes to the mic's absolute position.
  void update_listener();

  vector3d last_position;
};

class sky : public entity {
public:
  // The entity chunk of file (mesh, visual rep, collision).
  sky(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t creation_flags);
  explicit sky(const entity_id& identity) : entity(identity, entity_flavor::SKY, 0u) {}

  void render(render_context* context, int pass_flags, float alpha) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_a_sky() const override { return true; }

  // Over the hero: the hero's x and z, the sky's own absolute y; nothing without a hero.
  void place_over(entity* hero);
};

// game::get_hero(0): the world's first hero slot, null without a game, world or hero.
entity* first_hero();

}  // namespace zv
