// The class "anim": a script's hold on an animation playing on an entity, to pause, rescale, jump,
// wait for and stop it, and the global load_anim(str) into the world's animation bank.
#include "core/base/pooled_string.h"
#include "entity/base/entity.h"
#include "script/script_library.h"
#include "scriptlib/visuals/visual_functions.h"
#include "visual/anim_player.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace visual_script {

void remove_from_world(entity_anim& a) {
  if (world_dynamics_system* w = world_dynamics_system::instance) {
    w->remove_anim(&a);
  } else if (a.owner != nullptr) {
    a.owner->release_anim(&a);
  }
}

}  // namespace visual_script

namespace {

float at_least_zero(float v) { return v < 0.0f ? 0.0f : v; }

}  // namespace

void register_anim_script_class() {
  auto* made = new script_library_class("anim", 4);
  script_library_class* cls = made;
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("anim"));
  }
  // The time stops; the nodes stay posed where they are.
  bind_member(cls, "pause()", [](entity_anim& a) { a.flags |= anim_ctrl::PAUSED; });
  bind_member(cls, "set_timescale(num)", [](entity_anim& a, float scale) { a.set_timescale(at_least_zero(scale)); });
  bind_member(cls, "set_fade_time(num)", [](entity_anim& a, float seconds) { a.set_fade_time(at_least_zero(seconds)); });
  // A negative time is the end; the keys the jump passes fire as in any frame.
  bind_member(cls, "set_time(num)", [](entity_anim& a, float t) {
    if (t < 0.0f || t >= a.end_time) t = a.end_time;
    a.set_time(t);
    a.frame_advance(0.0f, false);
  });
  // Attaching again takes back the nodes another animation took meanwhile, by priority.
  bind_member(cls, "play()", [](entity_anim& a) {
    a.flags &= ~anim_ctrl::PAUSED;
    a.attach();
  });
  // A looping animation plays its current cycle to its end.
  bind_member(cls, "wait_finished()", [](script_call& call, entity_anim& a) {
    if (!call.resumed() && (a.flags & anim_ctrl::LOOPING)) {
      a.flags &= ~anim_ctrl::LOOPING;
      call.wait();
      return;
    }
    if (!a.played_out()) call.wait();
  });
  bind_member(cls, "kill_anim()", [](entity_anim& a) { visual_script::remove_from_world(a); });
  // A name already in the bank reads nothing.
  bind_global("load_anim(str)", [](script_call& call, const pooled_string& name) {
    auto load = get_anim_player_hooks().load;
    if (load == nullptr || !load(name)) call.fail(pooled_string("load_anim(): couldn't find ") + name);
  });
}

}  // namespace zv
