// The class "scene_anim": a value is the play id the world hands out when a scene animation starts,
// a plain 32-bit integer on the stack (not a float), -1 for none. Ids count from 1 after every
// level load; an id no playing scene animation has is left alone by every member.
#include <cstdint>
#include <cstring>

#include "script/script_binding.h"
#include "scriptlib/level_objects/level_object_classes.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {

namespace {

struct scene_play {
  int32_t id = -1;
};

}  // namespace

namespace binding {

template <>
struct arg<scene_play> {
  static constexpr int size = 4;
  static constexpr const char* type_name = "scene_anim";
  static scene_play read(const vm_stack& s, int at) {
    const uint32_t w = word_at(s, at);
    scene_play p;
    std::memcpy(&p.id, &w, 4);
    return p;
  }
};
template <>
struct result<scene_play> {
  static constexpr int size = 4;
  static void push(vm_stack& s, scene_play v) { push_bytes(s, &v.id, 4); }
};

}  // namespace binding

namespace {

world_dynamics_system* world() { return world_dynamics_system::instance; }

scene_play play(const pooled_string& name, scene_anim_mode mode) {
  world_dynamics_system* w = world();
  return w != nullptr ? scene_play{w->play_scene_anim(name, mode)} : scene_play{};
}

void kill(scene_play p, bool at_start) {
  if (world_dynamics_system* w = world()) w->kill_scene_anim(p.id, at_start);
}

}  // namespace

void register_scene_anim_class() {
  auto* made = new script_library_class("scene_anim", 4);
  script_library_class* cls = made;
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("scene_anim"));
  }
  bind_member(cls, "kill_anim()", [](scene_play p) { kill(p, false); });
  bind_member(cls, "set_timescale_factor(num)", [](scene_play p, float scale) {
    if (world_dynamics_system* w = world()) w->set_scene_anim_timescale(p.id, scale);
  });
  bind_global("load_scene_anim(str)", [](const pooled_string& name) {
    if (world_dynamics_system* w = world()) w->load_scene_anim(name);
  });
  bind_global("play_scene_anim(str)", [](const pooled_string& name) { return play(name, scene_anim_mode::forward); });
  bind_global("play_scene_anim_reverse(str)", [](const pooled_string& name) { return play(name, scene_anim_mode::reverse); });
  bind_global("loop_scene_anim(str)", [](const pooled_string& name) { return play(name, scene_anim_mode::loop); });
  bind_member(cls, "kill_scene_anim_reverse()", [](scene_play p) { kill(p, true); });
  bind_global("get_null_scene_anim()", [] { return scene_play{}; });
  bind_global("is_scene_anim_playing()", [] {
    const world_dynamics_system* w = world();
    return w != nullptr && w->is_scene_anim_playing();
  });
  bind_global("started_intro_animation_playing()", [] {
    if (game::instance != nullptr) game::instance->intro_animation = false;
  });
}

}  // namespace zv
