#pragma once
// What the gun's two sources share of the world: the running terrain, the beams the gun takes from
// and gives back to the world's lists, the owner's collisions held off for a query.
//
// Rules of the room: inside items/guns only; main thread only.

#include "core/math/vector3d.h"
#include "entity/base/entity.h"
#include "entity/base/entity_handle.h"

namespace zv {

class beam;
class level_region_entry;
class level_terrain;
struct gun_beam;

namespace gun_world {

// The running level's terrain, or null.
level_terrain* world_terrain();
// The terrain's region entry holding p, or null.
level_region_entry* region_at(const vector3d& p);
// v made unit length when its squared length exceeds min_length2, else v as it is.
vector3d unit_or_raw(const vector3d& v, float min_length2);
// A beam entity of the world (or of nobody while there is no world).
beam* new_beam_entity();
// A beam the gun no longer wants goes back to its owner: the world, or nobody.
void give_back_beam(entity* e);
// A beam handed to the world to go in its next frame.
void expire_beam(entity* e);
// A gun beam's settings on a beam entity, shown and filed.
void apply_settings(beam& b, const gun_beam& settings);
bool has_live_damage(entity* e);

// The owner's collisions, and its conglomerate root's, off for a query and back after it.
class collisions_off {
public:
  explicit collisions_off(entity* owner) {
    if (owner == nullptr) return;
    hold(owner, 0);
    if ((owner->flag_word2 & F2_MEMBER) != 0) {
      entity* root = owner->get_conglomerate_root();
      if (root != owner) hold(root, 1);
    }
  }
  ~collisions_off() {
    for (int i = 1; i >= 0; --i) {
      if (entity* e = held_[i].get()) e->enable_collisions(was_on_[i], false);
    }
  }
  collisions_off(const collisions_off&) = delete;
  collisions_off& operator=(const collisions_off&) = delete;

private:
  void hold(entity* e, int i) {
    if (e == nullptr) return;
    held_[i] = e;
    was_on_[i] = e->are_collisions_enabled();
    e->enable_collisions(false, false);
  }
  entity_handle held_[2];
  bool was_on_[2] = {false, false};
};

}  // namespace gun_world
}  // namespace zv
