#pragma once
// What the visual families' tests stand on: the entity class's test world (entity_script_world.h)
// made again with the real animation bank and player, the real light kinds and cameras, and a game
// on that world for the scripted camera's claims and the blur. Animations are ANMX files written
// into the scratch folder; a world frame plays them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/sound/testing/aud_double.h"
#include "scriptlib/entity/tests/entity_script_world.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/anim/anim_services.h"
#include "visual/anim_player.h"
#include "visual/camera/camera_kinds.h"
#include "visual/light/light_kinds.h"
#include "visual/light_queries.h"
#include "visual/visual_rep.h"
#include "visual/visual_services.h"
#include "world/entity_kinds.h"
#include "world/entity_lists.h"
#include "world/game/game.h"
#include "world/world_hooks.h"

namespace zv::testing_support {

// One root that moves along x by a metre a second, with signal keys (bit i: entity signal i).
inline std::string moving_anim(float length, std::initializer_list<tools::anmx_signal_key> keys = {}) {
  tools::anmx_description d;
  d.length = length;
  const int r = d.add_root("");
  d.node(r).has_prs = true;
  d.node(r).positions = {{0.0f, 0, 0, 0}, {length, length, 0, 0}};
  if (keys.size() > 0) {
    d.node(r).has_signals = true;
    d.node(r).signals = keys;
    d.node(r).signal_end_time = length;
  }
  return tools::anmx_bytes(d);
}

class visual_script_test : public entity_script_test {
protected:
  // with_game: a game made on the test's world (for the scripted camera's claims and the blur).
  explicit visual_script_test(bool with_game = false)
      : saved_visual_(get_visual_services()), saved_entity_(get_entity_services()), saved_world_(get_world_hooks()),
        saved_player_(get_anim_player_hooks()), saved_makers_(get_entity_kind_makers()),
        saved_readers_(get_entity_kind_readers()), saved_hooks_(get_visual_hooks()),
        saved_queries_(installed_light_queries()) {
    install_anim_services();
    install_entity_frame_services();
    install_lights();
    install_camera_kinds();
    world_hooks hooks = get_world_hooks();
    hooks.remove_anim = [](entity_anim* a) { world_dynamics_system::instance->remove_anim(a); };
    set_world_hooks(hooks);
    if (with_game) {
      for (testing::scripted_input_device* d : {&pad1, &pad2}) input.add_device(d);
      the_game = std::make_unique<game>();
    }
    // Made again, so that it has the animation bank and takes the light makers (and is the world
    // of the game, in place of the one the game made).
    world.reset();
    world = std::make_unique<world_dynamics_system>();
    world->level_terrain_data = new terrain(pooled_string("rooms\\rooms.terx"));
    world->level_space = world->level_terrain_data;
    world->install_entity_kinds();
    if (the_game) {
      delete the_game->world;
      the_game->world = world.get();
    }
  }
  ~visual_script_test() override {
    if (the_game) the_game->world = nullptr;
    the_game.reset();
    world.reset();
    set_entity_kind_readers_back();
    set_entity_kind_makers_back();
    set_anim_player_hooks(saved_player_);
    set_world_hooks(saved_world_);
    set_entity_services(saved_entity_);
    set_visual_services(saved_visual_);
    set_visual_hooks(saved_hooks_);
    installed_light_queries() = saved_queries_;
  }

  // An animation file of the scratch folder, loaded into the world's bank as anims\<name>.
  void add_anim(const char* name, const std::string& bytes) {
    w.folder.write(std::string("anims/") + name + ".anml", bytes);
    ASSERT_TRUE(get_anim_player_hooks().load(pooled_string((std::string("anims\\") + name).c_str())));
  }
  // A text argument.
  script_string& str(const char* t) { return text(t); }

  aud_double aud;
  testing::scripted_input_manager input;
  testing::scoped_input_manager installed{&input};
  testing::scripted_input_device pad1{1, 32};
  testing::scripted_input_device pad2{2, 32};
  std::unique_ptr<game> the_game;

private:
  void set_entity_kind_readers_back() { get_entity_kind_readers() = saved_readers_; }
  void set_entity_kind_makers_back() { get_entity_kind_makers() = saved_makers_; }
  visual_services saved_visual_;
  entity_services saved_entity_;
  world_hooks saved_world_;
  anim_player_hooks saved_player_;
  entity_kind_makers saved_makers_;
  entity_kind_readers saved_readers_;
  visual_hooks saved_hooks_;
  light_queries saved_queries_;
};

}  // namespace zv::testing_support
