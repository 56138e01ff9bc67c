/*
 * Binds the script functions that steer the hero, his chase camera and parts of the HUD. Each one
 * is a small lambda that bind_hero registers under its signature; if the body returns something,
 * bind_result wraps it so that push_value and push_bytes put the answer on the calling thread's
 * stack. The bodies look up the world, hero, camera or HUD again at each call through the helpers
 * in the first half, and these report a missing object as null or skip it. State kept here between
 * calls is the lock-on hooks, the view camera query and the flags of the retired functions.
 * install_hero_script_functions must run before the library's registration, which then calls
 * register_hero_functions.
 */
#include "hero/script/hero_script_functions.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ai/component/ai_component.h"
#include "core/base/error_report.h"
#include "frontend/hud/hud_widget.h"
#include "hero/camera/chase_camera.h"
#include "hero/camera/hero_points.h"
#include "hero/controls/control_processing.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "script/script_binding.h"
#include "script/script_object.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/scriptlib_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {
// The raw 4-byte value of an entity argument: the two functions that check their target
// themselves take it, so that no entity and a stale one end with their own fatal text.
struct entity_word {
  uint32_t handle = 0;
};
}  // namespace

namespace binding {
// Lets a lambda parameter of type entity_word stand for "entity" in a signature. It has to be
// declared before the first binding that uses it, because the templates pick the specialization
// when they are instantiated.
template <>
struct arg<entity_word> {
  static constexpr int size = 4;
  static constexpr const char* type_name = "entity";
  // Only the word is read, with no lookup, so a handle that names nothing still reaches the body.
  // hero_target does the lookup later.
  static entity_word read(const vm_stack& s, int at) { return {word_at(s, at)}; }
};
}  // namespace binding

void default_enable_lock_on(zelvan_ai_goal& goal, bool allowed) { goal.enable_lock_on(allowed); }

void default_set_lock_on(zelvan_ai_goal& goal, bool on, entity* target) { goal.set_lock_on(on, target); }

// Returned by reference so that a caller can replace single entries or assign a fresh struct to
// get the defaults back. The functions read the hooks when they are called, so a change takes
// effect without a new registration.
hero_lock_on_hooks& lock_on_hooks() {
  static hero_lock_on_hooks hooks;
  return hooks;
}

// Hands out the query itself, not the camera. Callers write view_camera()() to run it, and another
// function may be assigned through the reference.
view_camera_query& view_camera() {
  static view_camera_query query = [] { return game::instance != nullptr ? game::instance->current_camera.get() : nullptr; };
  return query;
}

namespace {

// --- Results ---------------------------------------------------------------------------------------

// Pushes a result; a full stack ends the program naming this function and the running script.
void push_bytes(script_call& call, const char* signature, const void* bytes, int n) {
  // push answers false when the bytes do not fit, and only then is the message built. The name is
  // added only if the thread has a current function, so the text can end after "in ".
  vm_thread& t = call.thread();
  if (t.stack.push(bytes, n)) return;
  pooled_string text = pooled_string(signature) + ": stack overflow in ";
  if (t.function != nullptr) text = text + t.function->name;
  fatal_error(text);
}
// The overload is chosen by the body's result type, and a body has to return exactly float, bool,
// vector3d or a widget pointer. An int would convert equally well to float and bool and fail to
// compile, which is why the bodies write 0.0f and not 0.
void push_value(script_call& call, const char* signature, float v) { push_bytes(call, signature, &v, 4); }
void push_value(script_call& call, const char* signature, bool v) { push_value(call, signature, v ? 1.0f : 0.0f); }
void push_value(script_call& call, const char* signature, const vector3d& v) {
  // The components are copied into a plain array so that exactly 12 bytes go out, x deepest,
  // whatever the layout of vector3d is.
  const float xyz[3] = {v.x, v.y, v.z};
  push_bytes(call, signature, xyz, 12);
}
void push_value(script_call& call, const char* signature, ui_widget* w) {
  // Scripts hold widgets by handle, and a null widget becomes handle 0.
  const uint32_t h = w != nullptr ? w->script_handle() : 0u;
  push_bytes(call, signature, &h, 4);
}

// Has to agree with what push_value pushes for the same type: three words for a vector, one word
// for the rest. A new result type of another size needs a case here as well as its own overload.
template <class R>
constexpr int result_size() {
  return std::is_same_v<std::decay_t<R>, vector3d> ? 12 : 4;
}

// The tuple pointer is there only so that the compiler can deduce the argument types A; it is null
// and is not read. TakesCall says whether the body wants the script_call in front of its script
// arguments. The wrapper given to bind_global returns void, so the result size is filled in
// afterwards, and only where it is still 0.
template <class R, bool TakesCall, class F, class... A>
void bind_result(const char* signature, F body, std::tuple<A...>*) {
  // The wrapper keeps the signature as a bare pointer for later overflow reports, so the text must
  // live as long as the binding. The string literals used below do.
  script_library_function* fn = bind_global(signature, [signature, body](script_call& call, A... a) {
    if constexpr (TakesCall) {
      push_value(call, signature, body(call, a...));
    } else {
      push_value(call, signature, body(a...));
    }
  });
  // The body pushes the result itself: the binding is told its size for the link and stack checks.
  if (fn != nullptr && fn->result_bytes == 0) fn->result_bytes = result_size<R>();
}

// Registers body under signature; a result is pushed with this library's overflow report.
template <class F>
void bind_hero(const char* signature, F body) {
  using traits = binding::body_traits<F>;
  using R = typename traits::result_type;
  // A void body has nothing to push and goes straight to bind_global. Other bodies take the way
  // through bind_result, with the script_call split off from the parameters that come from the
  // stack.
  if constexpr (std::is_void_v<R>) {
    bind_global(signature, std::move(body));
  } else {
    using split = binding::split_call<typename traits::params>;
    bind_result<R, split::takes_call>(signature, std::move(body), static_cast<typename split::values*>(nullptr));
  }
}

// --- Who the functions act on -------------------------------------------------------------------------

world_dynamics_system* world() { return world_dynamics_system::instance; }

// Reads slot 0 without looking at hero_count, unlike each_player. With a count of 0 and a hero
// still in the slot, this finds him while the loops visit nobody.
entity* first_hero() {
  world_dynamics_system* w = world();
  return w != nullptr ? w->heroes[0] : nullptr;
}

// Calls f with the slot index and the hero. The index matters to each_camera, which uses it to
// find the camera of the same slot.
template <class F>
void each_player(F f) {
  world_dynamics_system* w = world();
  if (w == nullptr) return;
  // The clamp keeps the loop inside the heroes array whatever the count says. A count of 2 with
  // slot 0 empty gives one call, with index 1.
  const int count = std::clamp(w->hero_count, 0, world_dynamics_system::hero_slots);
  for (int i = 0; i < count; ++i) {
    if (w->heroes[i] != nullptr) f(i, w->heroes[i]);
  }
}

zelvan_locomotion* hero_loco() { return zelvan_locomotion::of(first_hero()); }

template <class F>
void each_locomotion(F f) {
  // A hero whose locomotion is not a zelvan_locomotion is passed over without a report, so one
  // script call can serve a mixed set of players.
  each_player([&](int, entity* hero) {
    if (zelvan_locomotion* l = zelvan_locomotion::of(hero)) f(*l);
  });
}

template <class F>
void each_camera(F f) {
  // world() needs no null check here, since each_player has already returned when there is no
  // world. Slots whose camera is not a chase camera are skipped.
  each_player([&](int i, entity*) {
    if (chase_camera* c = as_chase_camera(world()->hero_cameras[i])) f(*c);
  });
}

template <class F>
void each_goal(F f) {
  each_player([&](int, entity* hero) {
    if (zelvan_ai_goal* g = zelvan_ai_goal::of(hero)) f(*g);
  });
}

// Every AI of the world that moves by the hero's locomotion, with its hero goal.
template <class F>
void each_hero_ai_goal(F f) {
  // This walk goes over the AI list and not the player slots, so it also reaches AIs that are no
  // player's hero.
  if (ai_component::ai_list == nullptr) return;
  // A copy: a lock-on change may add or remove AIs.
  const node_vector<ai_component*> ais(*ai_component::ai_list);
  for (ai_component* ai : ais) {
    if (ai == nullptr || dynamic_cast<zelvan_locomotion*>(ai->loco) == nullptr) continue;
    // The goal is found by its name and then checked by type; no goal, or one of another class
    // under that name, is left out.
    if (auto* g = dynamic_cast<zelvan_ai_goal*>(ai->find_goal(packed_name("zelvanX")))) f(*g);
  }
}

chase_camera* the_camera() { return world_chase_camera(); }

// Reaches the one camera that world_chase_camera answers, whereas each_camera goes through the
// slots of the players. Without that camera the call is dropped silently.
template <class F>
void with_camera(F f) {
  if (chase_camera* c = the_camera()) f(*c);
}

ai_component* hero_ai() {
  entity* hero = first_hero();
  return hero != nullptr ? ai_component::ai_of_entity(hero) : nullptr;
}

// The hero locomotion of a checked target.
zelvan_locomotion& hero_target(script_call& call, entity_word value) {
  // The order of the checks decides the message: a handle that finds nothing and an entity without
  // an AI share the first text, and only an entity with an AI can get the second. fail has to end
  // the call, because the lines after it use the pointers unchecked.
  entity* e = script_handle_kind<entity>::find(value.handle);
  if (e == nullptr || e->ai == nullptr) call.fail("Target must have an AI interface");
  zelvan_locomotion* l = zelvan_locomotion::of(e);
  if (l == nullptr) call.fail("Target is not a 'zelvan'");
  return *l;
}

// --- The HUD -------------------------------------------------------------------------------------------

compass_widget* compass() {
  hud_widget* hud = current_hud();
  return hud != nullptr ? hud->compass : nullptr;
}
altimeter_widget* altimeter() {
  hud_widget* hud = current_hud();
  return hud != nullptr ? hud->altimeter : nullptr;
}
hero_status_widget* status_panel() {
  hud_widget* hud = current_hud();
  return hud != nullptr ? hud->hero_status : nullptr;
}

// --- Retired functions -------------------------------------------------------------------------------

struct retired_warnings {
  bool resurrect = false, lock_out = false, falling_camera_xz = false;
};
retired_warnings& warned() {
  static retired_warnings w;
  return w;
}
// The flag is passed by reference and belongs to one retired function, so a warning from one does
// not silence the others.
void warn_once(bool& done, const char* text) {
  if (done) return;
  done = true;
  warning_cstr(text);
}

// A locomotion setting read from the hero (0 without one).
template <class F>
float hero_setting(F read) {
  // Settings are written to every player's locomotion but read back from the first hero alone. If
  // the players' values differ, a script sees only his.
  zelvan_locomotion* l = hero_loco();
  return l != nullptr ? read(*l) : 0.0f;
}

// The question is asked only when there is a locomotion, so a 0 in the script can mean either "no"
// or "no hero".
template <class F>
bool hero_state(F ask) {
  zelvan_locomotion* l = hero_loco();
  return l != nullptr && ask(*l);
}

void register_camera_functions() {
  bind_hero("zelvan_resurrect()", [] {
    warn_once(warned().resurrect, "Resurrect no longer used. Please give the hero more HP to resurrect him");
  });
  // Writes into the record of the NORMAL mode, whichever mode the camera is in at the time.
  bind_hero("zelvan_camera_set_focus_offset(vector3d)", [](finite_vector3d offset) {
    with_camera([&](chase_camera& c) { c.record(chase_camera_mode::NORMAL).focus_offset = offset; });
  });
  // Answers the value it replaces, so a script can put it back later: with 2 stored, a call with 5
  // leaves 5 and answers 2. Without a camera it answers 0 and stores nothing, and a script cannot
  // tell that from a previous value of 0.
  bind_hero("zelvan_camera_set_target_interpolation_y(num)", [](float y) {
    chase_camera* c = the_camera();
    if (c == nullptr) return 0.0f;
    const float previous = c->target_interpolation.y;
    c->target_interpolation.y = y;
    return previous;
  });
  bind_hero("shake_cam(vector3d,num,num,num)", [](finite_vector3d point, float radius, float amplitude, float duration) {
    shake_cam(point, radius, amplitude, duration);
  });
  bind_hero("jolt_cam(num,num,num)", [](float strength, int count, float decay) { jolt_cam(strength, count, decay); });
  bind_hero("zelvan_camera_track_mode_normal()", [] { each_locomotion(set_camera_track_normal); });
  bind_hero("zelvan_camera_track_mode_off()", [] { each_locomotion(set_camera_track_off); });
  // Acts on the first hero only, while the normal and off variants above reach each player. The
  // path is looked up before the hero, so an unknown name is fatal even when there is no hero to
  // move.
  bind_hero("zelvan_camera_track_mode_forced(str)", [](script_call& call, const pooled_string& name) {
    pooled_string key = name;
    key.to_upper();  // path names are kept upper-cased
    world_dynamics_system* w = world();
    path_graph* path = w != nullptr ? w->find_camera_path(key) : nullptr;
    if (path == nullptr) call.fail("I need a path_graph upon which to be forced.");
    // Passes on the name kept in the path, not the text the script wrote, so the case the script
    // used does not matter from here on.
    if (zelvan_locomotion* l = hero_loco()) set_camera_track_forced(*l, path->name.c_str());
  });
  bind_hero("zelvan_camera_autocorrect(num)", [](float seconds) {
    each_locomotion([&](zelvan_locomotion& l) { autocorrect_camera(l, seconds, true); });
  });
  // Shares its name with the function above; the argument list in the signature tells the two
  // apart, so both texts must stay distinct.
  bind_hero("zelvan_camera_autocorrect(vector3d,num)", [](finite_vector3d point, float seconds) {
    each_locomotion([&](zelvan_locomotion& l) { autocorrect_camera_to(l, point, seconds, true); });
  });
  bind_hero("zelvan_camera_enable_ventcam(num)", [](bool on) {
    each_locomotion([&](zelvan_locomotion& l) { enable_vent_camera(l, on); });
  });
  // The switch takes no locomotion. The loop only makes it depend on a player being there: with
  // two heroes it is set twice to the same value, with none it is left alone.
  bind_hero("grelk_camera_boxes_enable(num)", [](bool on) {
    each_locomotion([&](zelvan_locomotion&) { enable_grelk_camera_boxes(on); });
  });
  // Outside the player slots, or for a slot without a hero, the origin.
  bind_hero("zelvan_camera_hero_focus_pos(num)", [](int player) {
    // hero_focus_point fills in a direction too, which is not part of the answer.
    vector3d point(0.0f, 0.0f, 0.0f), direction(0.0f, 1.0f, 0.0f);
    world_dynamics_system* w = world();
    // The smaller of the two limits counts. With a hero count of 2, players 0 and 1 are looked up,
    // while -1 and 2 answer the origin.
    if (w == nullptr || player < 0 || player >= std::min(w->hero_count, world_dynamics_system::hero_slots)) return point;
    if (entity* hero = w->heroes[player]) hero_focus_point(hero, point, direction);
    return point;
  });
  bind_hero("zelvan_camera_enable_auto_correction(num)", [](bool on) {
    each_locomotion([&](zelvan_locomotion& l) { l.auto_camera_enabled = on ? 1 : 0; });
  });
  bind_hero("zelvan_camera_enable_hero_alpha(num)", [](bool on) {
    with_camera([&](chase_camera& c) { c.hero_alpha = on; });
  });
  // The cosine of the angle between the view and the point; a point at the camera counts as seen
  // straight ahead.
  bind_hero("zelvy_can_see(vector3d)", [](finite_vector3d point) {
    // Measures direction only; nothing between the camera and the point is tested. Without a view
    // camera the answer is 0, the same as for a point at a right angle to the view.
    entity* camera = view_camera()();
    if (camera == nullptr) return 0.0f;
    const po& p = *camera->get_abs_po();
    const vector3d d = point - p.get_position();
    const vector3d f = p.get_z_facing();
    const float lengths = f.length() * d.length();
    // Guards the division below. Written as a negated comparison so that a length that is not a
    // number also takes this way out.
    if (!(lengths > 1e-6f)) return 1.0f;
    // Dividing by both lengths makes the distance drop out. A camera at the origin facing (0,0,1)
    // and a point at (3,0,4) give 4 / (1 * 5) = 0.8; a point behind the camera gives a negative
    // value.
    return vector3d_dot(d, f) / lengths;
  });
  bind_hero("zelvan_camera_mode_axis(num,vector3d,vector3d,num,num,num)",
            [](float blend, finite_vector3d direction, finite_vector3d point, float focus_shift, float shift, float distance) {
              with_camera([&](chase_camera& c) { c.set_mode_axis(blend, direction, point, focus_shift, shift, distance); });
            });
  bind_hero("zelvan_camera_mode_axis_update(num,num,num,num)", [](float seconds, float focus_shift, float shift, float distance) {
    with_camera([&](chase_camera& c) { c.update_axis_mode(seconds, focus_shift, shift, distance); });
  });
  bind_hero("zelvan_camera_mode_normal(num)", [](float blend) {
    with_camera([&](chase_camera& c) { c.set_mode_normal(blend, false); });
  });
  bind_hero("zelvan_camera_mode_fixed_pos(vector3d,num)", [](finite_vector3d position, float seconds) {
    with_camera([&](chase_camera& c) { c.set_mode_fixed_pos(position, seconds); });
  });
  bind_hero("zelvan_camera_mode_fixed_focus(vector3d,num,num)", [](finite_vector3d point, float distance, float seconds) {
    with_camera([&](chase_camera& c) { c.set_mode_fixed_focus(point, distance, seconds); });
  });
  bind_hero("zelvan_camera_mode_fixed_dir(vector3d,vector3d,num)", [](finite_vector3d position, finite_vector3d direction, float seconds) {
    with_camera([&](chase_camera& c) { c.set_mode_fixed_dir(position, direction, seconds); });
  });
  bind_hero("zelvan_camera_mode_be_seen(entity,num,num,num)", [](entity* e, float distance, float max_angle, float blend) {
    with_camera([&](chase_camera& c) { c.set_mode_be_seen(e, distance, max_angle, blend, false); });
  });
  // Differs from the function above only in the last flag handed to set_mode_be_seen.
  bind_hero("zelvan_camera_mode_be_seen_rel_targ(entity,num,num,num)",
            [](entity* e, float distance, float max_angle, float blend) {
              with_camera([&](chase_camera& c) { c.set_mode_be_seen(e, distance, max_angle, blend, true); });
            });
  // The last num is part of the signature and is taken from the stack, but it has no effect.
  bind_hero("zelvan_camera_mode_see_me(entity,num,num)", [](entity* e, float distance, float) {
    with_camera([&](chase_camera& c) { c.set_mode_see_me(e, distance); });
  });
}

void register_hud_functions() {
  bind_hero("zelvan_set_compass_dest(vector3d)", [](finite_vector3d point) {
    if (compass_widget* c = compass()) c->set_dest(point);
  });
  // Setting one bound past the other swaps them.
  bind_hero("zelvan_set_compass_min_dist(num)", [](float v) {
    compass_widget* c = compass();
    // The negated comparison turns away zero, negative values and anything that is not a number,
    // and the old bounds stay.
    if (c == nullptr || !(v > 0.0f)) return;
    // Keeps min_dist from rising above max_dist. With bounds 10 and 50, a new minimum of 80 gives
    // 50 and 80, and the 10 is lost. The old maximum must be moved down before it is overwritten.
    if (v > c->max_dist) {
      c->min_dist = c->max_dist;
      c->max_dist = v;
    } else {
      c->min_dist = v;
    }
  });
  bind_hero("zelvan_set_compass_max_dist(num)", [](float v) {
    compass_widget* c = compass();
    if (c == nullptr || !(v > 0.0f)) return;
    // The mirror case: with bounds 10 and 50, a new maximum of 5 gives 5 and 10, and the 50 is
    // lost.
    if (v < c->min_dist) {
      c->max_dist = c->min_dist;
      c->min_dist = v;
    } else {
      c->max_dist = v;
    }
  });
  // The widget and the HUD's compass_enabled flag are changed together, and neither is touched
  // when the compass is missing. Code that shows or hides the compass should keep the two in step.
  bind_hero("zelvan_show_compass()", [] {
    hud_widget* hud = current_hud();
    if (hud == nullptr || hud->compass == nullptr) return;
    hud->compass->show();
    hud->compass_enabled = true;
  });
  bind_hero("zelvan_hide_compass()", [] {
    hud_widget* hud = current_hud();
    if (hud == nullptr || hud->compass == nullptr) return;
    hud->compass->hide();
    hud->compass_enabled = false;
  });
  bind_hero("zelvan_show_status()", [] {
    if (hero_status_widget* s = status_panel()) s->show();
  });
  bind_hero("zelvan_hide_status()", [] {
    if (hero_status_widget* s = status_panel()) s->hide();
  });
  bind_hero("zelvan_get_compass()", []() -> ui_widget* { return compass(); });
  bind_hero("zelvan_set_altimeter_dest(vector3d)", [](finite_vector3d point) {
    if (altimeter_widget* a = altimeter()) a->set_dest(point);
  });
  bind_hero("zelvan_show_altimeter()", [] {
    hud_widget* hud = current_hud();
    if (hud == nullptr || hud->altimeter == nullptr) return;
    // The altimeter is given its own current destination again before it appears, a step the
    // compass does not have.
    const vector3d destination = hud->altimeter->destination();
    hud->altimeter->set_dest(destination);
    hud->altimeter->show();
    hud->altimeter_enabled = true;
  });
  bind_hero("zelvan_hide_altimeter()", [] {
    hud_widget* hud = current_hud();
    if (hud == nullptr || hud->altimeter == nullptr) return;
    hud->altimeter->hide();
    hud->altimeter_enabled = false;
  });
  bind_hero("zelvan_get_altimeter()", []() -> ui_widget* { return altimeter(); });
}

void register_state_functions() {
  bind_hero("zelvan_is_crawling()", [] { return hero_state([](zelvan_locomotion& l) { return l.is_crawling(); }); });
  bind_hero("zelvan_is_on_wall()", [] { return hero_state([](zelvan_locomotion& l) { return l.is_on_surface_wall(); }); });
  bind_hero("zelvan_is_on_ceiling()", [] { return hero_state([](zelvan_locomotion& l) { return l.is_on_ceiling(); }); });
  bind_hero("zelvan_is_on_ground()", [] { return hero_state([](zelvan_locomotion& l) { return l.is_on_ground(); }); });
  // With a target the function is strict: a bad one ends in a fatal error. The version without
  // arguments asks the first hero and answers 0 if there is none.
  bind_hero("zelvan_is_swinging(entity)",
            [](script_call& call, entity_word target) { return hero_target(call, target).is_swinging(); });
  bind_hero("zelvan_is_swinging()", [] { return hero_state([](zelvan_locomotion& l) { return l.is_swinging(); }); });
  bind_hero("zelvan_is_running()", [] { return hero_state([](zelvan_locomotion& l) { return l.is_running(); }); });
  bind_hero("zelvan_is_falling()", [] { return hero_state([](zelvan_locomotion& l) { return l.is_falling(); }); });
  bind_hero("zelvan_is_jumping()", [] { return hero_state([](zelvan_locomotion& l) { return l.is_jumping(); }); });
  bind_hero("zelvan_is_hanging()", [] { return hero_state([](zelvan_locomotion& l) { return l.is_hanging(); }); });
}

// A per-player setter of one locomotion field from the first num; the second is not used.
#define ZV_CAMERA_SETTER(signature, field)                                              \
  bind_hero(signature, [](float value, float) {                                        \
    each_locomotion([&](zelvan_locomotion& l) { l.field = value; });                   \
  })
// The field is pasted in after "l.", so it may be a path such as camera_xz.value, which a pointer
// to member could not express.
#define ZV_CAMERA_GETTER(signature, field) \
  bind_hero(signature, [] { return hero_setting([](zelvan_locomotion& l) { return l.field; }); })

void register_camera_settings() {
  bind_hero("zelvan_restore_camera_defaults()", [] {});
  ZV_CAMERA_SETTER("zelvan_set_floor_camera_XZ(num,num)", floor_camera_xz);
  // Goes through set_floor_camera_y instead of a plain store because this setter does use its
  // second num, the seconds.
  bind_hero("zelvan_set_floor_camera_Y(num,num)", [](float height, float seconds) {
    each_locomotion([&](zelvan_locomotion& l) { set_floor_camera_y(l, height, seconds); });
  });
  ZV_CAMERA_SETTER("zelvan_set_wall_camera_XZ(num,num)", wall_camera_xz);
  ZV_CAMERA_SETTER("zelvan_set_wall_camera_Y(num,num)", wall_camera_y);
  ZV_CAMERA_SETTER("zelvan_set_ceiling_camera_XZ(num,num)", ceiling_camera_xz);
  ZV_CAMERA_SETTER("zelvan_set_ceiling_camera_Y(num,num)", ceiling_camera_y);
  ZV_CAMERA_SETTER("zelvan_set_swing_camera_XZ(num,num)", swing_camera_xz);
  ZV_CAMERA_SETTER("zelvan_set_swing_camera_Y(num,num)", swing_camera_y);
  // Retired: the falling camera uses the floor distance. A warning, not the end of the game.
  bind_hero("zelvan_set_falling_camera_XZ(num,num)", [](float, float) {
    warn_once(warned().falling_camera_xz,
              "This script function is no longer supported.  The falling camera now uses the floor offset XZ values");
  });
  ZV_CAMERA_SETTER("zelvan_set_falling_camera_Y(num,num)", falling_camera_y);
  ZV_CAMERA_GETTER("zelvan_get_floor_camera_XZ()", floor_camera_xz);
  ZV_CAMERA_GETTER("zelvan_get_floor_camera_Y()", floor_camera_y);
  ZV_CAMERA_GETTER("zelvan_get_wall_camera_XZ()", wall_camera_xz);
  ZV_CAMERA_GETTER("zelvan_get_wall_camera_Y()", wall_camera_y);
  ZV_CAMERA_GETTER("zelvan_get_ceiling_camera_XZ()", ceiling_camera_xz);
  ZV_CAMERA_GETTER("zelvan_get_ceiling_camera_Y()", ceiling_camera_y);
  ZV_CAMERA_GETTER("zelvan_get_swing_camera_XZ()", swing_camera_xz);
  ZV_CAMERA_GETTER("zelvan_get_swing_camera_Y()", swing_camera_y);
  ZV_CAMERA_GETTER("zelvan_get_falling_camera_Y()", falling_camera_y);
  // The distance in use now: the falling camera keeps the floor's.
  ZV_CAMERA_GETTER("zelvan_get_falling_camera_XZ()", camera_xz.value);
}

// Stores the number unchanged in the named field of each player's locomotion; max_zip_length uses
// it as well as the bounds.
#define ZV_BOUND_SETTER(signature, field) \
  bind_hero(signature, [](float value) { each_locomotion([&](zelvan_locomotion& l) { l.field = value; }); })

void register_goal_and_bounds_functions() {
  bind_hero("zelvan_set_zelvy_sense_level(num)", [](float level) {
    each_goal([&](zelvan_ai_goal& g) { g.set_sense_script_level(level); });
  });
  // Reads sense_level from the first hero's goal, while the setter hands its number to
  // set_sense_script_level on each player's goal.
  bind_hero("zelvan_get_zelvy_sense_level()", [] {
    zelvan_ai_goal* g = zelvan_ai_goal::of(first_hero());
    return g != nullptr ? g->sense_level : 0.0f;
  });
  bind_hero("zelvan_enable_lockon(num)", [](bool on) {
    // The hook is fetched once before the walk, so one call uses the same operation for all the
    // goals it reaches.
    auto* enable = lock_on_hooks().enable_lock_on;
    if (enable != nullptr) each_hero_ai_goal([&](zelvan_ai_goal& g) { enable(g, on); });
  });
  // Without a target this reaches the hero goals of the whole AI list; the version with an entity
  // goes through the player slots only.
  bind_hero("zelvan_engage_lockon(num)", [](bool on) {
    auto* engage = lock_on_hooks().set_lock_on;
    if (engage != nullptr) each_hero_ai_goal([&](zelvan_ai_goal& g) { engage(g, on, nullptr); });
  });
  bind_hero("zelvan_engage_lockon(num,entity)", [](bool on, entity* target) {
    auto* engage = lock_on_hooks().set_lock_on;
    if (engage != nullptr) each_goal([&](zelvan_ai_goal& g) { engage(g, on, target); });
  });
  ZV_BOUND_SETTER("zelvan_set_min_height(num)", min_height);
  ZV_BOUND_SETTER("zelvan_set_max_height(num)", max_height);
  ZV_BOUND_SETTER("zelvan_set_min_x(num)", min_x);
  ZV_BOUND_SETTER("zelvan_set_max_x(num)", max_x);
  ZV_BOUND_SETTER("zelvan_set_min_z(num)", min_z);
  ZV_BOUND_SETTER("zelvan_set_max_z(num)", max_z);
  bind_hero("zelvan_lock_out(num)", [](float) {
    warn_once(warned().lock_out, "Lockout no longer used. Please use freeze/ unfreeze hero instead.\n");
  });
  bind_hero("zelvan_enable_vertigo(num)", [](bool on) { each_camera([&](chase_camera& c) { c.set_vertigo(on); }); });
  bind_hero("zelvan_suspend_vertigo(num)", [](bool on) { each_camera([&](chase_camera& c) { c.suspend_vertigo(on); }); });
  ZV_BOUND_SETTER("zelvan_set_max_zip_length(num)", zip_length);
  bind_hero("zelvan_get_max_zip_length()", [] { return hero_setting([](zelvan_locomotion& l) { return l.zip_length; }); });
  bind_hero("zelvan_break_web()", [] { each_locomotion([](zelvan_locomotion& l) { l.break_web(false); }); });
  bind_hero("zelvan_set_desired_mode(num,vector3d,vector3d)", [](int m, finite_vector3d facing, finite_vector3d up) {
    zelvan_locomotion* l = hero_loco();
    if (l == nullptr) return;
    // Compares the modes by number, so the check depends on the order of the zelvan_mode
    // enumerators: AUTO and those before it allow the change, later ones refuse it. It comes
    // before the range check, so a bad number in a running mode gets only this warning.
    if (static_cast<int32_t>(l->current_mode) > static_cast<int32_t>(zelvan_mode::AUTO)) {
      warning_cstr("You can only set Zelvan's desired mode if he is disabled, or before the first frame");
      return;
    }
    // Checked before the cast to zelvan_mode below: 1 and 8 pass, 0 and 9 are refused with a
    // warning.
    if (m < 1 || m > 8) {
      warningf("Zelvan Desired mode '%d' out of range", m);
      return;
    }
    l->set_desired_mode_oriented(static_cast<zelvan_mode>(m), facing, up, false);
  });
  bind_hero("zelvan_lockon_mode_engaged()", [] {
    ai_component* ai = hero_ai();
    return ai != nullptr && ai->get_target() != nullptr;
  });
  // Bit 22 of the first flag word: the lock-on camera the hero goal switched on.
  bind_hero("zelvan_lockon_camera_engaged()", [] {
    ai_component* ai = hero_ai();
    return ai != nullptr && (ai->get_flags() & 0x400000u) != 0;
  });
  bind_hero("zelvan_add_stealth_head()", []() -> ui_widget* {
    hero_status_widget* s = status_panel();
    return s != nullptr ? s->get_stealth_icon() : nullptr;
  });
  // The target is checked before the camera is looked up, so a bad one is fatal even without a
  // camera. Only the camera from with_camera is turned to it; other players' cameras keep their
  // targets.
  bind_hero("zelvan_set_camera_target(entity)", [](script_call& call, entity_word target) {
    zelvan_locomotion& l = hero_target(call, target);
    with_camera([&](chase_camera& c) { c.target = l.get_entity(); });
  });
}

#undef ZV_CAMERA_SETTER
#undef ZV_CAMERA_GETTER
#undef ZV_BOUND_SETTER

}  // namespace

void register_hero_functions() {
  // Clears the flags so that each retired function can warn once more after a new registration.
  warned() = retired_warnings{};
  register_camera_functions();
  register_hud_functions();
  register_state_functions();
  register_camera_settings();
  register_goal_and_bounds_functions();
}

// Only stores the function for its step; nothing is bound until the master registration runs.
void install_hero_script_functions() {
  set_script_registration_step(script_registration_step::hero_functions, register_hero_functions);
}

}  // namespace zv
