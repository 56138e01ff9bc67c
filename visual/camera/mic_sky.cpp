/*
 * Keeps the two followers in place: a mic moves with its holder through the link set at
 * construction, and a sky moves itself when it is drawn. The sky takes its place inside render
 * before the base class draws, so a sky that isn't rendered stays where it was.
 */
#include "visual/camera/mic_sky.h"

#include "entity/base/link_interface.h"
#include "hwl/sound/aud_api.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

entity* first_hero() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? w->heroes[0] : nullptr;
}

mic::mic(entity* holder, const entity_id& identity, entity_flavor kind) : entity(identity, kind, 0u) {
  if (holder != nullptr) link->set_parent(holder);
}

void mic::frame_advance(float dt) {
  // Read before the base update, so it holds the position the mic had on entry to this advance.
  last_position = get_abs_position();
  entity::frame_advance(dt);
}

void mic::update_listener() {
  // The orientation hook does nothing on this platform: only the position takes effect.
  const po& at = *get_abs_po();
  audSetListenerPosition(at.get_position());
  audSetListenerOrientation(at.get_z_facing(), at.xform_vector(vector3d(0.0f, 1.0f, 0.0f)));
}

sky::sky(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t creation_flags) : entity(identity, kind, creation_flags) {
  read_entity_chunk(file);
}

entity* sky::make_instance(const entity_id& identity, uint32_t) {
  auto* made = new sky(identity);
  entity::copy_instance_data(*made, *this);
  return made;
}

void sky::place_over(entity* hero) {
  if (hero == nullptr) return;
  const vector3d over = hero->get_abs_position();
  const vector3d at(over.x, get_abs_position().y, over.z);
  entity* parent = link != nullptr ? link->parent : nullptr;
  // set_rel_position takes parent coordinates: under an unrotated parent at (10, 5, 0), the world
  // point (3, 50, 9) becomes (-7, 45, 9).
  set_rel_position(parent != nullptr ? parent->get_abs_po()->inverse_xform_point(at) : at);
}

void sky::render(render_context* context, int pass_flags, float alpha) {
  place_over(first_hero());
  entity::render(context, pass_flags, alpha);
}

}  // namespace zv
