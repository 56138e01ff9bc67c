// Entities as lights: lights made from files and removed, their colours and ranges faded over
// entity time, light categories, and the ambient factor of an entity's light set.
#include "core/math/colorf.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/maker/entity_maker.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/entity/entity_script_rules.h"
#include "scriptlib/visuals/visual_functions.h"
#include "visual/light/light_set.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/entity_lists.h"

namespace zv::visual_script {

namespace {

// The elapsed time after this repetition's entity step, kept within the duration.
float step_elapsed(script_call& call, entity& e, int word, float seconds) {
  // Locals are lost between repetitions, so the running time sits in the call's state word.
  // Holding it at seconds keeps t from passing 1: with 0.9 stored, a step of 0.25 and a duration
  // of 1, the result is 1.0 and not 1.15.
  float elapsed = call.state_num(word) + entity_script::entity_step(call, e);
  if (elapsed > seconds) elapsed = seconds;
  call.set_state_num(word, elapsed);
  return elapsed;
}

float toward(float start, float target, float t) { return start + (target - start) * t; }

// The timed colour change writes its fourth value 0.
colorf colour_at(const script_call& call, int first_word, const vector3d& target, float t) {
  // Three consecutive state words hold the start red, green and blue, matched with the target's x,
  // y and z.
  return colorf(toward(call.state_num(first_word), target.x, t), toward(call.state_num(first_word + 1), target.y, t),
                toward(call.state_num(first_word + 2), target.z, t), 0.0f);
}

}  // namespace

void register_light_family(script_library_class& cls) {
  // Visible, made by the world, under an identity of its own.
  bind_global("create_light(str,vector3d)", [](const pooled_string& file, finite_vector3d p) -> entity* {
    world_dynamics_system* w = world_dynamics_system::instance;
    auto create = get_entity_kind_readers().create_light;
    if (w == nullptr || create == nullptr) return nullptr;
    // A new light is recognised by the list growing and is then taken from its end. An unchanged
    // count means nothing was made, and the script gets null.
    const size_t before = w->lights.size();
    create(file, entity_maker::MOVABLE, entity_id::make_unique());
    if (w->lights.size() == before) return nullptr;
    entity* light = w->lights.back();
    entity_script::place_rel_position(*light, p);
    entity_script::refile_now(*light);
    return light;
  });
  bind_global("kill_light(entity)", [](script_call& call, entity& e) {
    if (e.flavor != entity_flavor::LIGHT_SOURCE)
      call.fail(pooled_string("kill_light(): $") + e.id.get_name() + " is not a light source");
    if (world_dynamics_system* w = world_dynamics_system::instance) w->remove_light_source(&e);
  });
  bind_member(&cls, "add_light_category(num)", [](entity& e, int category) { e.add_light_category(category); });
  bind_member(&cls, "remove_light_category(num)", [](entity& e, int category) { e.remove_light_category(category); });
  // State: the start colour (words 0 to 2), the start additive colour (3 to 5), the elapsed time (6).
  bind_member(&cls, "wait_change_color(vector3d,vector3d,num)",
              [](script_call& call, entity& e, vector3d colour, vector3d additive, float seconds) {
                // Written as a negated comparison so that 0, negative and NaN durations all come
                // here: the target is set at once, without a wait, and the division by seconds
                // below is not reached with 0.
                if (!(seconds > 0.0f)) {
                  e.set_light_color(colorf(colour.x, colour.y, colour.z, 0.0f));
                  e.set_light_additive_color(colorf(additive.x, additive.y, additive.z, 0.0f));
                  return;
                }
                // The first run just records where the fade starts; the light itself first changes
                // on the next repetition. Reading the start again later would fade from an already
                // changed colour.
                if (!call.resumed()) {
                  const colorf c = e.get_light_color();
                  const colorf a = e.get_light_additive_color();
                  const float starts[6] = {c.r, c.g, c.b, a.r, a.g, a.b};
                  for (int i = 0; i < 6; ++i) call.set_state_num(i, starts[i]);
                  call.set_state_num(6, 0.0f);
                  call.wait();
                  return;
                }
                const float elapsed = step_elapsed(call, e, 6, seconds);
                // With seconds 2 and 0.5 stored, a step of 0.5 gives t 0.5, so a red going from
                // 0.2 to 1.0 stands at 0.6.
                const float t = elapsed / seconds;
                e.set_light_color(colour_at(call, 0, colour, t));
                e.set_light_additive_color(colour_at(call, 3, additive, t));
                // The repetition that reaches seconds has already written the colours with t 1, so
                // it returns without another wait and the script goes on.
                if (elapsed < seconds) call.wait();
              });
  // State: the start near range (word 0), the start cutoff range (1), the elapsed time (2).
  bind_member(&cls, "wait_change_range(num,num,num)",
              [](script_call& call, entity& e, float near_range, float cutoff_range, float seconds) {
                if (!(seconds > 0.0f)) {
                  e.set_light_near_range(near_range);
                  e.set_light_cutoff_range(cutoff_range);
                  return;
                }
                if (!call.resumed()) {
                  call.set_state_num(0, e.get_light_near_range());
                  call.set_state_num(1, e.get_light_cutoff_range());
                  call.set_state_num(2, 0.0f);
                  call.wait();
                  return;
                }
                // Blending from the stored start ranges keeps the fade linear: a near range going
                // from 2 to 6 over 4 seconds in steps of 1 passes 3, 4, 5 and 6.
                const float elapsed = step_elapsed(call, e, 2, seconds);
                const float t = elapsed / seconds;
                e.set_light_near_range(toward(call.state_num(0), near_range, t));
                e.set_light_cutoff_range(toward(call.state_num(1), cutoff_range, t));
                if (elapsed < seconds) call.wait();
              });
  // Components below 0.5 are raised to 0.5.
  bind_member(&cls, "set_ambient_factor(vector3d)", [](entity& e, vector3d factor) {
    // An entity with no light set, or one of another type, yields null from the cast and the call
    // does nothing.
    auto* set = dynamic_cast<light_set*>(e.get_light_set());
    if (set == nullptr) return;
    // There is no upper limit: (0.2, 0.5, 3) is stored as 0.5, 0.5 and 3.
    set->ambient_factor.r = factor.x < 0.5f ? 0.5f : factor.x;
    set->ambient_factor.g = factor.y < 0.5f ? 0.5f : factor.y;
    set->ambient_factor.b = factor.z < 0.5f ? 0.5f : factor.z;
  });
}


}  // namespace zv::visual_script
