// Entities as cameras: the scripted camera placed, rolled, slid and orbited by the thread that
// holds it. The operations do nothing on other entities (the slides answer false there).
#include "entity/base/entity.h"
#include "scriptlib/conventions/interpolating_wait.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "scriptlib/visuals/visual_functions.h"
#include "visual/camera/cameras.h"

namespace zv::visual_script {

namespace {

using entity_script::camera_guarded;

// A camera without a roll of its own starts from 0.
float roll_of(entity& e) { return e.is_a_quillo_camera() ? static_cast<quillo_camera&>(e).roll : 0.0f; }

}  // namespace

void register_camera_family(script_library_class& cls) {
  bind_member(&cls, "camera_set_target(vector3d)", [](script_call& call, entity& e, finite_vector3d point) {
    if (!camera_guarded(call, e)) e.camera_set_target(point);
  });
  bind_member(&cls, "camera_set_roll(num)", [](script_call& call, entity& e, float roll) {
    if (!camera_guarded(call, e)) e.camera_set_roll(roll);
  });
  // Not guarded: any thread may roll the scripted camera with it.
  bind_member(&cls, "wait_camera_set_roll(num,num)", [](script_call& call, entity& e, float roll, float seconds) {
    interpolating_wait<1>(
        call, seconds, {roll}, [&e] { return std::array<float, 1>{roll_of(e)}; },
        [&e](const std::array<float, 1>& v) { e.camera_set_roll(v[0]); }, entity_script::entity_step(call, e));
  });
  bind_member(&cls, "camera_set_collide_with_world(num)", [](script_call& call, entity& e, bool on) {
    if (!camera_guarded(call, e)) e.camera_set_collide_with_world(on);
  });
  // One step a call; a guarded call stays where it is and answers 0.0.
  bind_member(&cls, "camera_slide_to(vector3d,vector3d,num,num)",
              [](script_call& call, entity& e, finite_vector3d position, finite_vector3d target, float roll, float speed) {
                return !camera_guarded(call, e) && e.camera_slide_to(position, target, roll, speed);
              });
  bind_member(&cls, "camera_slide_to_orbit(vector3d,num,num,num,num)",
              [](script_call& call, entity& e, finite_vector3d centre, float radius, float azimuth, float elevation,
                 float speed) {
                return !camera_guarded(call, e) && e.camera_slide_to_orbit(centre, radius, azimuth, elevation, speed);
              });
  bind_member(&cls, "camera_orbit(vector3d,num,num,num)",
              [](script_call& call, entity& e, finite_vector3d centre, float radius, float azimuth, float elevation) {
                if (!camera_guarded(call, e)) e.camera_orbit(centre, radius, azimuth, elevation);
              });
}

}  // namespace zv::visual_script
