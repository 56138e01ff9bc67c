#pragma once
// A stand-in for the world, the game and the application behind world/world_hooks.h: while a
// recording_world lives its table is installed (the previous one comes back after). It keeps the
// world's animation list, records spawned effects and cached-entity requests, answers the hero, fog
// distance and trail material it is given, and hands out draw records from a pool of its own.

#include <string>
#include <vector>

#include "entity/base/entity.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/entity_anim.h"
#include "visual/visual_rep.h"
#include "world/world_hooks.h"

namespace zv::testing_support {

class recording_world {
public:
  struct spawn {
    std::string name;
    po placement;
    float lifetime;
  };
  struct cached_request {
    std::string path;
    std::string second;
  };

  recording_world() : saved_(get_world_hooks()), saved_current_(current) {
    current = this;
    world_hooks h;
    h.remove_anim = [](entity_anim* a) { current->remove_anim(a); };
    h.spawn_effect = [](const char* name, const po& p, float lifetime) {
      current->spawns.push_back({name, p, lifetime});
      return current->effect;
    };
    h.get_cached_entity = [](const pooled_string& path, const pooled_string& second) {
      current->cached.push_back({path.c_str(), second.c_str()});
      return current->effect;
    };
    h.park_entity = [](entity* e) { current->parked.push_back(e); };
    h.get_hero = [](int index) { return index == 0 ? current->hero : nullptr; };
    h.get_fog_distance = [] { return current->fog_distance; };
    h.get_trail_material = []() -> const gfxMaterial* { return &current->trail_material; };
    h.take_draw_record = []() -> draw_record* {
      if (current->records_used >= static_cast<int>(current->records.size())) return nullptr;
      return &current->records[static_cast<size_t>(current->records_used++)];
    };
    set_world_hooks(h);
  }
  ~recording_world() {
    set_world_hooks(saved_);
    current = saved_current_;
  }
  recording_world(const recording_world&) = delete;
  recording_world& operator=(const recording_world&) = delete;

  // The world's list: adds reuse an empty slot; removing an instance that is in the list has its
  // entity release it, then empties the slot.
  void add_anim(entity_anim* a) {
    for (entity_anim*& slot : anims) {
      if (slot == nullptr) {
        slot = a;
        return;
      }
    }
    anims.push_back(a);
  }
  void remove_anim(entity_anim* a) {
    for (entity_anim*& slot : anims) {
      if (slot == a) {
        if (a->owner != nullptr) a->owner->release_anim(a);
        slot = nullptr;
        return;
      }
    }
  }
  bool holds(const entity_anim* a) const {
    for (const entity_anim* slot : anims)
      if (slot == a) return true;
    return false;
  }

  std::vector<entity_anim*> anims;
  std::vector<spawn> spawns;
  std::vector<cached_request> cached;
  std::vector<entity*> parked;
  entity* effect = nullptr;  // what spawns and cached requests answer
  entity* hero = nullptr;
  float fog_distance = 250.0f;
  gfxMaterial trail_material;
  std::vector<draw_record> records = std::vector<draw_record>(8);
  int records_used = 0;

  static inline recording_world* current = nullptr;

private:
  world_hooks saved_;
  recording_world* saved_current_;
};

}  // namespace zv::testing_support
