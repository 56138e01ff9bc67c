// Scene animations: the level's cut-scenes, which drive their entities through the scene slot and
// hand them back to play when their part ends. While any entity is driven the world's time runs at
// the normal rate; the rate in force before comes back once the last one is handed back.
#include <cmath>

#include "ai/ai_services.h"
#include "core/base/error_report.h"
#include "entity/base/anim_slots.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/conglomerate_members.h"
#include "entity/physics/physical_interface.h"
#include "hero/hero_services.h"
#include "hwl/input/input_api.h"
#include "visual/entity_anim.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/dynamics/world_parts.h"
#include "world/game_modes.h"
#include "world/hook_calls.h"

namespace zv {

namespace {

constexpr int scene_slot = ANIM_SCENE;
// A character handed back turns by this about its up axis, and its first child back by as much.
constexpr float hand_back_turn = 2.3561945f;  // 3 pi / 4
constexpr float camera_off_priority = -1000.0f;
// Frames the application leaves undrawn after a hand-back, while the poses settle.
constexpr int frames_hidden_after_scene = 10;

void set_scene_byte(uint8_t on) {
  if (input_manager::instance != nullptr) input_manager::instance->scene_requests_enabled = on;
}

// e's placement with its up axis made world up: facing flattened to the ground, side = up x facing,
// facing again from side and up; the position kept.
void stand_upright(entity& e) {
  const po& abs = *e.get_abs_po();
  vector3d facing = abs.get_z_facing();
  facing.y = 0.0f;
  const float length = facing.length();
  if (length <= 0.0f) return;  // looking straight up or down: no ground direction to keep
  facing = facing * (1.0f / length);
  const vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d side = vector3d_cross(up, facing);
  po upright;
  upright.from_axes(side, up, vector3d_cross(side, up), abs.get_position());
  e.set_abs_po(upright);
}

// e turned by angle about its own up axis, its position kept.
void turn_about_up(entity& e, float angle) {
  po turn;
  turn.make_rotate_y(angle);
  const po abs = *e.get_abs_po();
  po turned;
  turn.multiply(abs, turned);
  turned.set_position(abs.get_position());
  e.set_abs_po(turned);
}

// A child turned back by angle about its parent's up axis, so it keeps its facing in the world while
// its parent turns; its place in the parent kept.
void turn_back_in_parent(entity& child, float angle) {
  po turn;
  turn.make_rotate_y(-angle);
  po turned;
  child.rel_po.multiply(turn, turned);
  turned.set_position(child.rel_po.get_position());
  child.set_rel_po(turned);
}

}  // namespace

void world_dynamics_system::load_scene_anim(const pooled_string& name) {
  scene_anim_data* data = ask_hook(get_visual_services().load_scene_anim, static_cast<scene_anim_data*>(nullptr), name.c_str());
  if (data == nullptr) return;
  scene_anim_data*& slot = scene_anims[name];
  delete slot;
  slot = data;
}

int world_dynamics_system::play_scene_anim(const pooled_string& name, scene_anim_mode mode) {
  auto found = scene_anims.find(name);
  if (found == scene_anims.end() || found->second == nullptr) {
    fatal_errorf("world_dynamics_system::play_scene_anim() : Invalid filename");
  }
  saved_time_dilation = time_dilation;
  time_dilation = 1.0f;
  const int id = ++scene_anim_ids;
  node_vector<entity*> driven;
  call_hook(get_visual_services().start_scene_anim, found->second, mode, driven);
  // A participant takes the first freed record, or a new one at the end.
  size_t free_record = 0;
  for (entity* e : driven) {
    while (free_record < playing_scene_anims.size() && playing_scene_anims[free_record].e != nullptr) ++free_record;
    if (free_record < playing_scene_anims.size()) {
      playing_scene_anims[free_record] = {e, id};
    } else {
      playing_scene_anims.push_back({e, id});
    }
  }
  call_hook(game_modes_table().scene_anim_started);
  return id;
}

void world_dynamics_system::set_scene_anim_timescale(int id, float scale) {
  for (const playing_scene_anim& p : playing_scene_anims) {
    if (p.id != id || p.e == nullptr) continue;
    if (entity_anim* a = p.e->get_anim(scene_slot)) a->set_timescale(scale);
  }
}

bool world_dynamics_system::kill_scene_anim(int id, bool reverse) {
  for (const playing_scene_anim& p : playing_scene_anims) {
    if (p.id != id || p.e == nullptr) continue;
    entity_anim* a = p.e->get_anim(scene_slot);
    if (a == nullptr) continue;
    a->flags &= ~entity_anim::LOOPING;
    a->set_time(reverse ? 0.001f : a->end_time - 0.001f);
    a->frame_advance(0.002f, false);
  }
  return update_scene_anims();
}

bool world_dynamics_system::update_scene_anims() {
  if (auto* stand_in = get_world_part_hooks().update_scene_anims) return stand_in(*this);
  bool any = false;
  // Records may be added while handing back (a script starting the next scene): walk by index.
  for (size_t i = 0; i < playing_scene_anims.size(); ++i) {
    entity* e = playing_scene_anims[i].e;
    if (e == nullptr) continue;
    any = true;
    e->update_last_po();
    if (e->anim_finished(scene_slot)) {
      hand_back(i);
    } else if (!e->test_raised(entity::SCENE_ANIM_ENDING) && e->anim_near_end(scene_slot)) {
      e->raise_signal(entity::SCENE_ANIM_ENDING);
    }
    if (level_space != nullptr) e->compute_sector(level_space, false);
  }
  if (!any) {
    playing_scene_anims.clear();
    playing_scene_anims.shrink_to_fit();
  }
  return any;
}

void world_dynamics_system::hand_back(size_t index) {
  entity* e = playing_scene_anims[index].e;
  // 1.
  e->kill_anim(scene_slot);
  call_hook(game_modes_table().skip_frames, frames_hidden_after_scene);
  e->flag_word2 &= ~F2_IN_SCENE_ANIM;
  set_scene_byte(0);
  e->clear_raised(entity::SCENE_ANIM_ENDING);
  e->raise_signal(entity::SCENE_ANIM_FINISHED);
  // 2. A body held still by the scene falls and moves again from rest.
  if (physical_interface* body = get_physical_interface(*e)) {
    body->flags &= ~physical_interface_base::SUSPENDED;
    body->velocity = body->angular_velocity = body->pending_change = body->pending_half = vector3d(0.0f, 0.0f, 0.0f);
  }
  // 3. A character stands up and turns back to play's facing; its first child turns the other way.
  if (e != quillo_cam && e->is_a_conglomerate() && conglomerate_is_character(e)) {
    stand_upright(*e);
    turn_about_up(*e, hand_back_turn);
    if (e->link != nullptr && e->link->first_child != nullptr) turn_back_in_parent(*e->link->first_child, hand_back_turn);
  }
  // 4, 5.
  call_hook(get_ai_services().remount_vehicle, e);
  playing_scene_anims[index].e = nullptr;
  // 6. The hero cameras take over where the scripted camera stopped.
  if (e == quillo_cam) {
    call_hook(game_modes_table().enable_quillo_camera, false, camera_off_priority);
    e->flag_word1 &= ~F1_FLAG20;
    const vector3d at = e->get_abs_position();
    for (entity* camera : hero_cameras) {
      if (camera == nullptr) continue;
      camera->set_rel_position(at);
      call_hook(get_hero_services().snap_chase_camera, camera);
    }
  }
  // 7.
  for (const playing_scene_anim& p : playing_scene_anims) {
    if (p.e != nullptr) return;
  }
  call_hook(get_ai_services().enable_all_ais, false);
  time_dilation = saved_time_dilation;
}

}  // namespace zv
