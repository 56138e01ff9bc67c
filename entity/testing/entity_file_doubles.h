#pragma once
// The doubles the entity files are read against, installed for one scope: visual reps, the AI
// component, item readers and the component readers (collision meshes load for real, through the
// collision library's loader); their records start empty and
// every hook table comes back as it was. The renderer, the world and the maker are the caller's.

#include "ai/testing/recording_ai.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/testing/recording_components.h"
#include "items/testing/fake_item.h"
#include "visual/testing/fake_visual.h"
#include "world/entity_lists.h"
#include "world/game_modes.h"
#include "world/collision/mesh_colgeom.h"

namespace zv::testing_support {

class entity_file_doubles {
public:
  entity_file_doubles() {
    set_visual_hooks(fake_visual_bank::hooks());
    install_collision_mesh_loader();
    set_ai_hooks(ai_hooks{&recording_ai::make});
    fake_item_readers::install(get_entity_kind_readers());
    set_entity_file_hooks(recording_components::hooks());
    clear();
  }
  ~entity_file_doubles() {
    set_entity_file_hooks(file_hooks_);
    get_entity_kind_readers() = kinds_;
    set_ai_hooks(ai_);
    set_visual_hooks(visual_);
    set_game_modes(game_modes{});
    clear();
  }
  entity_file_doubles(const entity_file_doubles&) = delete;
  entity_file_doubles& operator=(const entity_file_doubles&) = delete;

  static void clear() {
    fake_visual_bank::clear();
    recording_components::log.clear();
  }

private:
  visual_hooks visual_ = get_visual_hooks();
  ai_hooks ai_ = get_ai_hooks();
  entity_kind_readers kinds_ = get_entity_kind_readers();
  entity_file_hooks file_hooks_ = get_entity_file_hooks();
};

}  // namespace zv::testing_support
