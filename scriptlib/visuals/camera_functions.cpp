// The global functions over the view: the thread's camera priority and its claim on the scripted
// camera, the zoom, the player shadows, the full-screen blur, the fog and its waits, the retired
// letterbox and fade functions, and the hero's view axes.
#include <array>

#include "core/base/error_report.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/kinds/conglomerate.h"
#include "script/script_library.h"
#include "script/vm_thread.h"
#include "scriptlib/conventions/interpolating_wait.h"
#include "scriptlib/conventions/retired_functions.h"
#include "scriptlib/visuals/visual_functions.h"
#include "visual/camera/cameras.h"
#include "visual/view/geometry_manager.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {

namespace {

// Null while no dynamics system exists, so callers have to test it. The waits below call it again
// in each lambda and keep no pointer from one step to the next.
world_dynamics_system* world() { return world_dynamics_system::instance; }

// Claims or releases the scripted camera at the calling thread's current priority; without a game
// it does nothing. Both directions read the priority at the moment of the call, so a script sets
// its priority before the claim and keeps it until the release.
void claim_scripted_camera(const script_call& call, bool on, bool sync) {
  if (game::instance != nullptr) game::instance->enable_quillo_camera(on, sync, call.thread().camera_priority, 0.0f);
}

// The geometry manager holds it within its safe range as it rebuilds.
void set_zoom(float z) {
  // zoom is a static member, so it is stored even when there is no manager; with one, the
  // projection is rebuilt at once.
  geometry_manager::zoom = z;
  if (geometry_manager::instance != nullptr) geometry_manager::instance->update_projection();
}

// The game's blur, or a scratch record without a game (nothing reads it then).
blur_settings& blur() {
  // Static, so the reference stays valid after the return and later reads see earlier writes.
  // Nothing copies the scratch values into a game that starts afterwards.
  static blur_settings scratch;
  return game::instance != nullptr ? game::instance->blur : scratch;
}

// The rows of the hero's absolute pose; the identity without a hero.
po hero_pose() {
  // Returns a copy of the pose of the hero in slot 0, so what a caller does with it cannot move
  // the hero.
  world_dynamics_system* w = world();
  entity* hero = w != nullptr ? w->heroes[0] : nullptr;
  return hero != nullptr ? *hero->get_abs_po() : po();
}

// Passes 0 as the near distance, which replaces one that wait_animate_fog_distances() had set.
void set_fog_far(float far_distance) {
  if (world_dynamics_system* w = world()) w->set_fog_distances(0.0f, far_distance);
}

}  // namespace

// Only binds: the game, the world and the geometry manager are looked up when a script calls, so
// they need not exist yet. The global script class must, because the two fade functions are bound
// to it directly.
void register_camera_functions() {
  bind_global("set_camera_priority(num)",
              [](script_call& call, float priority) { call.thread().set_camera_priority(priority); });
  bind_global("enable_quillo_cam(num)", [](script_call& call, bool sync) { claim_scripted_camera(call, true, sync); });
  // Only the holder's exact priority releases it.
  bind_global("disable_quillo_cam(num)", [](script_call& call, bool sync) { claim_scripted_camera(call, false, sync); });
  // Does nothing, but a script that names this signature still finds a function.
  bind_global("enable_quillo_cam_interp()", [] {});
  bind_global("disable_quillo_cam_interp(num)", [](float) {});
  // Kept for scripts that set it; the camera reads no stored look point.
  bind_global("set_quillo_cam_lookat(vector3d)", [](finite_vector3d point) {
    world_dynamics_system* w = world();
    // The kind is tested first because the static_cast checks nothing itself; with another kind of
    // camera, or none, the point is dropped.
    if (w != nullptr && w->quillo_cam != nullptr && w->quillo_cam->is_a_quillo_camera())
      static_cast<quillo_camera*>(w->quillo_cam)->script_look_point = point;
  });
  bind_global("set_zoom(num)", [](float z) { set_zoom(z); });
  bind_global("wait_set_zoom(num,num)", [](script_call& call, float target, float seconds) {
    // The first lambda reads the current zoom and the second writes a step. Writing through
    // set_zoom() means the projection follows at every step, not just at the end.
    interpolating_wait<1>(
        call, seconds, {target}, [] { return std::array<float, 1>{geometry_manager::zoom}; },
        [](const std::array<float, 1>& v) { set_zoom(v[0]); });
  });
  // One switch: the high-resolution shadows the characters draw.
  bind_global("disable_player_shadows()", [] { hires_shadows_enabled = 0; });
  bind_global("enable_player_shadows()", [] { hires_shadows_enabled = 1; });
  bind_global("set_dark_zelvy(num)", [](float) {});
  // Ignores its number; set_blur() is the function that changes the amount.
  bind_global("set_fullscreen_blur(num)", [](float) {});
  bind_global("set_blur(num)", [](float amount) { blur().amount = amount; });
  bind_global("set_blur_color(vector3d)", [](vector3d color) { blur().color = color; });
  bind_global("set_blur_scale(num,num)", [](float x, float y) {
    // Here blur() picks the game's record or the scratch one at each call, so these setters need
    // no test for a missing game.
    blur().scale[0] = x;
    blur().scale[1] = y;
  });
  bind_global("set_blur_offset(num,num)", [](float x, float y) {
    blur().offset[0] = x;
    blur().offset[1] = y;
  });
  bind_global("set_blur_rot(num)", [](float rotation) { blur().rotation = rotation; });
  bind_global("wait_change_blur(num,vector3d,num,num,num,num,num,num)",
              [](script_call& call, float amount, vector3d color, float scale_x, float scale_y, float offset_x,
                 float offset_y, float rotation, float seconds) {
                // The nine numbers are the amount, three for the colour, two for the scale, two
                // for the offset, and the rotation. The target list, the reading lambda and the
                // writing lambda have to keep this one order, or a setting would move towards
                // another one's target.
                interpolating_wait<9>(
                    call, seconds,
                    {amount, color.x, color.y, color.z, scale_x, scale_y, offset_x, offset_y, rotation},
                    [] {
                      const blur_settings& b = blur();
                      return std::array<float, 9>{b.amount,   b.color.x,  b.color.y,  b.color.z, b.scale[0],
                                                  b.scale[1], b.offset[0], b.offset[1], b.rotation};
                    },
                    [](const std::array<float, 9>& v) {
                      blur_settings& b = blur();
                      // Unpacks by position: the colour fills 1 to 3, so the scale starts at 4,
                      // the offset at 6, and the rotation is 8.
                      b.amount = v[0];
                      b.color = vector3d(v[1], v[2], v[3]);
                      b.scale[0] = v[4];
                      b.scale[1] = v[5];
                      b.offset[0] = v[6];
                      b.offset[1] = v[7];
                      b.rotation = v[8];
                    });
              });
  // Every step writes alpha 1.
  bind_global("wait_animate_fog_color(vector3d,num)", [](script_call& call, vector3d color, float seconds) {
    interpolating_wait<3>(
        call, seconds, {color.x, color.y, color.z},
        [] {
          // Without a world the colour reads as three zeros, and the writing lambda below drops
          // its steps.
          const world_dynamics_system* w = world();
          return w != nullptr ? std::array<float, 3>{w->fog_color[0], w->fog_color[1], w->fog_color[2]}
                              : std::array<float, 3>{};
        },
        [](const std::array<float, 3>& v) {
          if (world_dynamics_system* w = world()) w->set_fog_color(v[0], v[1], v[2], 1.0f);
        });
  });
  // Every step writes the near distance 0.
  bind_global("wait_animate_fog_distance(num,num)", [](script_call& call, float far_distance, float seconds) {
    // Only the far distance is interpolated, so one number is enough; it reads as 0 without a
    // world.
    interpolating_wait<1>(
        call, seconds, {far_distance},
        [] { return std::array<float, 1>{world() != nullptr ? world()->fog_far : 0.0f}; },
        [](const std::array<float, 1>& v) { set_fog_far(v[0]); });
  });
  bind_global("wait_animate_fog_distances(num,num,num)",
              [](script_call& call, float near_distance, float far_distance, float seconds) {
                // Carries the near distance along with the far one, in the order in which
                // set_fog_distances() takes them, so a script that wants a near distance other
                // than 0 uses this form.
                interpolating_wait<2>(
                    call, seconds, {near_distance, far_distance},
                    [] {
                      const world_dynamics_system* w = world();
                      return w != nullptr ? std::array<float, 2>{w->fog_near, w->fog_far} : std::array<float, 2>{};
                    },
                    [](const std::array<float, 2>& v) {
                      if (world_dynamics_system* w = world()) w->set_fog_distances(v[0], v[1]);
                    });
              });
  bind_global("get_fog_color()", [] {
    // Answers the three colour components without the alpha, and black when there is no world.
    const world_dynamics_system* w = world();
    return w != nullptr ? vector3d(w->fog_color[0], w->fog_color[1], w->fog_color[2]) : vector3d(0, 0, 0);
  });
  // Answers the far distance only; the near one is not reported.
  bind_global("get_fog_distance()", [] { return world() != nullptr ? world()->fog_far : 0.0f; });
  bind_global("letterbox_on()", [] {});
  bind_global("letterbox_off()", [] {});
  // letterbox_on() and letterbox_off() can still be called without effect, but this function
  // raises a fatal error, and the two fades below are bound as fatal too.
  bind_global("letterbox_cout(str)", [](const pooled_string&) { fatal_error_cstr("This function is dead meat"); });
  bind_fatal_retired(global_script_library_class(), "fade_out()", "This function is defunct");
  bind_fatal_retired(global_script_library_class(), "fade_in()", "This function has been axed");
  // The hero's pose, not the camera's.
  bind_global("get_current_view_cam_x_facing()", [] { return hero_pose().get_x_facing(); });
  // Each of these functions fetches the pose anew, so answers taken in different frames may belong
  // to different poses.
  bind_global("get_current_view_cam_y_facing()", [] { return hero_pose().get_y_facing(); });
  bind_global("get_current_view_cam_z_facing()", [] { return hero_pose().get_z_facing(); });
  bind_global("get_current_view_cam_pos()", [] { return hero_pose().get_position(); });
}

}  // namespace zv
