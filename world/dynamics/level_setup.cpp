// Level set-up: after the scene files are read, the hero stands at HERO_START, the level's fixed
// cameras and utility entities are made, the level's script object is bound and started, the pause
// menu's instance made; the preload scripts of the entities, the free camera rigs, the scripted
// camera switch and the hero queries.
#include <algorithm>

#include "ai/ai_interface.h"
#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/text/split_path.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/entity_services.h"
#include "entity/maker/entity_maker.h"
#include "entity/physics/physical_interface.h"
#include "hero/hero_services.h"
#include "hwl/platform/platform_api.h"
#include "script/script_calls.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "visual/visual_services.h"
#include "world/controllers/camera_rig_hooks.h"
#include "world/controllers/user_camera.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/dynamics/world_parts.h"
#include "world/entity_kinds.h"
#include "world/hook_calls.h"
#include "world/terrain/terrain.h"

namespace zv {

namespace {

// Shared by upright, which tests a placement against it and builds the new axes from it.
const vector3d world_up(0.0f, 1.0f, 0.0f);
constexpr float max_float = 3.4028235e38f;

// The meter function is optional: with none set, the calls spread through the set-up do nothing.
void meter() {
  if (world_dynamics_system::advance_load_meter != nullptr) world_dynamics_system::advance_load_meter();
}
void pump() { call_hook(get_platform_services().process_window_messages); }

// Ends in a fatal report when no maker exists, so callers use the reference without a test.
entity_maker& maker() {
  if (entity_maker::instance == nullptr) fatal_error_cstr("world: there is no entity maker");
  return *entity_maker::instance;
}

// The placement stood upright: facing flattened onto the ground (straight up or down gives +z), up
// the world's up, the position kept.
po upright(const po& p) {
  const vector3d y = p.get_y_facing();
  // The comparison is exact on purpose: a placement already upright comes back bit for bit, and
  // even a slight tilt goes through the rebuild below.
  if (y.x == 0.0f && y.y == 1.0f && y.z == 0.0f) return p;
  vector3d f = p.get_z_facing();
  if (f.y > 0.99f) {
    f = vector3d(0.0f, 0.0f, 1.0f);
  } else {
    // Dropping y leaves the heading alone. A facing of (0.6, 0.8, 0) becomes (0.6, 0, 0), then (1,
    // 0, 0) once normalized, and the x axis made from it is (0, 0, -1).
    f.y = 0.0f;
  }
  f.normalize();
  // Straight down leaves no facing on the ground: it faces +z as straight up does.
  if (!(f.length2() > 0.5f)) f = vector3d(0.0f, 0.0f, 1.0f);
  po out;
  out.from_axes(vector3d_cross(world_up, f), world_up, f, p.get_position());
  out.orthonormalize();
  return out;
}

// The relative placement is edited in place, so the family has to be marked dirty and the change
// announced afterwards, in that order, as warp_to does too.
void raise(entity& e, float by) {
  e.rel_po.set_position(e.rel_po.get_position() + vector3d(0.0f, by, 0.0f));
  e.dirty_family(false);
  e.po_changed();
}

// The hero's AI joins the heroes' team, attacks every team of the high byte and runs.
void make_player_ai(entity& hero) {
  if (hero.ai == nullptr) return;
  hero.ai->set_team(hero.ai->get_team() | 0x8000u);
  // The low byte of the enemy mask is kept, the two middle bytes are cleared and the top byte is
  // filled: 0x00001203 becomes 0xff000003.
  hero.ai->set_enemy_teams((hero.ai->get_enemy_teams() & 0xffu) | 0xff000000u);
  hero.ai->set_flags(ai_interface::ACTIVE, true);
}

// The kinds whose entities run no preload script.
bool never_preloaded(entity_flavor f) {
  return f == entity_flavor::CAMERA || f == entity_flavor::MARKER || f == entity_flavor::MIC ||
         f == entity_flavor::LIGHT_SOURCE || f == entity_flavor::PARTICLE || f == entity_flavor::LIGHT ||
         f == entity_flavor::BOX_TRIGGER;
}

// The maker hook is read at each call, so it must be installed before the level is set up. Without
// it a plain entity of the same flavor and name stands in and the target is not used. The result
// is already in the world and is used without a null test, so an installed hook has to return an
// entity.
entity* make_camera(camera_class c, entity_flavor kind, const char* name, entity* target) {
  const entity_id id(name);
  auto make = get_entity_kind_makers().camera;
  entity* e = make != nullptr ? make(c, kind, id, target) : new entity(id, kind, 0u);
  e->flag_word1 |= F1_MOVABLE;
  maker().add_to_world(e);
  return e;
}

// The entity is made from its file and then switched off and hidden at once, so it exists in the
// level without acting or showing until something turns it on.
entity* make_utility(const char* file, const char* name, uint32_t flags, const po& placement) {
  entity* e = maker().create_from_file(pooled_string(file), entity_id(name), placement, flags, nullptr,
                                       pooled_string("fx\\"));
  e->set_active(false);
  e->set_visible(false);
  return e;
}

}  // namespace

// The order matters. The hero comes before the cameras, which take it as their target; the scripts
// are linked before their objects are looked up; the hero's preload script runs once the level's
// script instance is known; and the entities finish loading only after all of that. A missing
// start marker, level script object or pause menu constructor ends in a fatal report.
void world_dynamics_system::setup_level(const pooled_string& hero_name) {
  // 1: the start placement.
  entity* start = entity_registry::instance != nullptr
                      ? entity_registry::instance->find_entity(entity_id("HERO_START"), entity_flavor::MARKER, true)
                      : nullptr;
  // The marker belongs in the level's instance file.
  if (start == nullptr) fatal_errorf("HERO_START marker not found in %s.sin", level_path.c_str());
  const po start_placement = upright(*start->get_abs_po());
  // 2, 3.
  main_hero_flag = upper_case(hero_name) == "ZELVY";
  meter();
  path_parts level_parts;
  split_path(level_parts, level_path);
  // Only the name part of the level path counts, in either case, so "Menu" is the front end as
  // well. There the file package is left as it was, both here and after the hero's preload.
  const bool front_end = lower_case(level_parts.name) == "menu";
  file_manager* files = file_manager::instance;
  const pooled_string saved_package = files != nullptr ? files->get_package_name() : pooled_string();
  // The hero's own package stays selected from here until the hero's preload script has run, so
  // the hero's file and that script are both handled under it. The name saved above is then
  // selected again.
  if (!front_end && files != nullptr) files->select_package(pooled_string("heroes\\") + hero_name);
  // 4: the hero.
  entity* hero = maker().create_from_file(hero_name, entity_id("HERO"), start_placement, entity_maker::SCRIPT_FLAGS,
                                          nullptr, pooled_string("characters\\"));
  // This has to be set before create_cameras, which finds its target in slot 0 and not through an
  // argument.
  heroes[0] = hero;
  raise(*hero, 1.0f);
  hero->set_max_lights(3);
  meter();
  global_hero = hero;
  add_always_active_entity(hero);
  make_player_ai(*hero);
  meter();
  pump();
  // 5.
  create_cameras();
  // Slot 0 is now taken: the next add_hero fills slot 1, and the distance query begins to see this
  // hero.
  hero_count = 1;
  meter();
  // 6-10: the level's scripts, which the scene file names: reports about them name it.
  context_guard scene_context(scene_file_name);
  scripts.link_all();
  path_parts script_parts;
  split_path(script_parts, script_file_name);
  // The object's name is an underscore and the script file's bare name in lower case: a file named
  // Town.sc gives "_town".
  level_script_object = scripts.find_script_object(lower_case(pooled_string("_") + script_parts.name));
  if (level_script_object == nullptr) fatal_error(script_file_name + ": global script object not found");
  auto_instance = level_script_object->find_instance("__auto");
  global_script_object = level_script_object;
  global_script_instance = auto_instance;
  const int numbers_init = find_global_script_function("numbers_init()");
  // A level without numbers_init() is allowed: the negative index skips the call. The call is
  // ended only if it was really begun.
  if (numbers_init >= 0 && begin_global_script_call(numbers_init) != nullptr) end_global_script_call(true);
  // The hero's entry is taken out of the queue and run ahead of the others, while its package is
  // still selected; the rest wait for run_preload_scripts.
  run_hero_preload();
  // 9, 10.
  if (!front_end && files != nullptr) files->select_package(saved_package);
  // The pause menu is optional, but a script object of that name must have its constructor as
  // function 0, since that index is what gets spawned below.
  pause_menu_object = scripts.find_script_object(pooled_string("pause_menu"));
  if (pause_menu_object != nullptr) {
    pause_menu_instance = pause_menu_object->create_instance(pooled_string("pause_menu"), nullptr);
    if (pause_menu_object->functions.empty() || pause_menu_object->functions[0]->name != "pause_menu") {
      fatal_error_cstr("pause_menu has no constructor; add one (in common.sc)");
    }
    pause_menu_object->spawn_member_thread(pause_menu_instance, 0);
    // The constructor's thread gets its run here, and only then is the instance suspended.
    // Suspending first would leave the constructor waiting.
    pause_menu_object->run_instances(false);
    pause_menu_instance->suspend_all();
  }
  // From here on reports no longer name the scene file, because the work that follows is not the
  // scripts'.
  scene_context.pop_all();
  meter();
  pump();
  // 11-14: every entity finishes; the AIs are advanced every frame.
  for (size_t i = 0; i < entities.size(); ++i) {
    // The list's size is read again on each pass, so an entity appended during a post_load gets
    // its own turn too.
    if (entities[i] != nullptr) entities[i]->post_load();
  }
  meter();
  pump();
  // A separate pass, so the build data of every entity is still there while any post_load runs.
  for (size_t i = 0; i < entities.size(); ++i) {
    entity* e = entities[i];
    if (e == nullptr) continue;
    e->free_vrep_build_data();
    // Entities with a cosmetic AI are left out, except for a hero, which is added whatever its
    // AI's flags say.
    if (e->ai != nullptr && ((e->ai->get_flags() & ai_interface::COSMETIC) == 0 || is_hero(e))) add_always_active_entity(e);
  }
  if (level_terrain_data != nullptr) level_terrain_data->init_regions();
  meter();
  pump();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] != nullptr) items[i]->post_load();
  }
  meter();
  pump();
}

// Needs heroes[0] to be filled. A null hero is tolerated: the cameras then have no target and the
// two rigs start at the default placement.
void world_dynamics_system::create_cameras() {
  entity* hero = heroes[0];
  po at_hero;
  if (hero != nullptr) at_hero.set_position(hero->get_abs_position());
  // Builds one free camera rig around a camera already in the world. The turner and the mover are
  // registered with the world's controllers, while the rig keeps plain pointers to them for
  // step_rig. The player's controller needs both, so it is made last, and stays null when no hook
  // makes one.
  auto make_rig = [this](camera_rig& rig, entity* camera) {
    rig.camera = camera;
    rig.turner = new user_camera_turner(camera, 0.0f, 0.0f);
    rig.mover = new user_camera_mover(camera);
    add_controller(rig.turner, controllers_c);
    add_controller(rig.mover, controllers_c);
    auto make = camera_rig_hooks_table().make_user_camera_controller;
    rig.controller = make != nullptr ? make(rig.mover, rig.turner) : nullptr;
    if (rig.controller != nullptr) add_player_controller(rig.controller);
  };

  entity* user = make_camera(camera_class::camera, entity_flavor::CAMERA, "USER_CAM", hero);
  user->set_rel_po(at_hero);
  make_rig(user_cam, user);
  // Only the user camera's rig is published through the globals; the scene analyzer's rig, made by
  // the same lambda, is reached through its member.
  global_user_turner = user_cam.turner;
  global_user_controller = user_cam.controller;

  make_utility("spraytesta", "SPACE_FILLER", 0x81, po());
  po hidden;
  hidden.set_position(vector3d(-9999.0f, -9999.0f, -9999.0f));
  make_utility("tool_marker_fx", "TOOL_MARKER_FX", 0x1, hidden);
  make_utility("tool_marker", "TOOL_MARKER", 0x1, hidden);
  meter();
  pump();

  auto make_mic = get_entity_kind_makers().microphone;
  // A hook that returns null is treated like a missing hook: a plain entity takes its place and is
  // made a child of the hero, so that it goes where the hero goes.
  entity* mic = make_mic != nullptr ? make_mic(entity_id("BOOM_MIC"), hero) : nullptr;
  if (mic == nullptr) {
    mic = new entity(entity_id("BOOM_MIC"), entity_flavor::MIC, 0u);
    if (hero != nullptr) mic->link->set_parent(hero);
  }
  maker().add_to_world(mic);

  // Hero and chase camera share a slot number; warp_to relies on this to move the pair together.
  hero_cameras[0] = make_camera(camera_class::chase, entity_flavor::ZELVAN_CAMERA, "CHASE_CAM", hero);
  global_chase_camera = hero_cameras[0];
  // Until the chase camera places itself behind its target, the plain entity that stands in for it
  // starts where a warp puts a hero camera: facing as the hero does, one up and two behind.
  if (get_entity_kind_makers().camera == nullptr && hero != nullptr) {
    po behind = *hero->get_abs_po();
    // The offset is in the hero's own axes: for a hero at (10, 0, 5) facing +z with no tilt the
    // camera starts at (10, 1, 3).
    behind.set_position(hero->get_abs_po()->xform_point(vector3d(0.0f, 1.0f, -2.0f)));
    hero_cameras[0]->set_rel_po(behind);
  }
  mouse_cam = make_camera(camera_class::mouselook, entity_flavor::MOUSELOOK_CAMERA, "MOUSE_CAM", hero);
  ai_cam = make_camera(camera_class::ai, entity_flavor::AI_CAMERA, "AI_CAM", hero);
  sniper_cam = make_camera(camera_class::sniper, entity_flavor::SNIPER_CAMERA, "SNIPER_CAM", hero);
  // This camera and the next one have no target. No member keeps this one, so it has to be found
  // by its name.
  make_camera(camera_class::station, entity_flavor::CAMERA, "STATION_CAM", nullptr);
  quillo_cam = make_camera(camera_class::quillo, entity_flavor::QUILLO_CAMERA, "QUILLO_CAM", nullptr);
  meter();

  entity* analyzer = make_camera(camera_class::camera, entity_flavor::CAMERA, "SCENE_ANALYZER_CAM", hero);
  analyzer->set_rel_po(at_hero);
  make_rig(scene_analyzer_cam, analyzer);
}

namespace {

// Advances controller, camera, turner and mover in that order. Each part may be absent, as the
// controller is when no hook made it.
void step_rig(world_dynamics_system::camera_rig& rig, float dt) {
  if (rig.controller != nullptr) rig.controller->frame_advance(dt);
  if (rig.camera != nullptr) call_hook(get_entity_services().frame_advance, rig.camera, dt);
  if (rig.turner != nullptr) rig.turner->frame_advance(dt);
  if (rig.mover != nullptr) rig.mover->frame_advance(dt);
}

}  // namespace

void world_dynamics_system::update_user_camera_rig(float dt) {
  if (auto stand_in = get_world_part_hooks().update_user_camera_rig) return stand_in(*this, dt);
  step_rig(user_cam, dt);
}

void world_dynamics_system::update_scene_analyzer_rig(float dt) {
  if (auto stand_in = get_world_part_hooks().update_scene_analyzer_rig) return stand_in(*this, dt);
  // With no hook to ask, the answer is false and the analyzer's rig stands still.
  if (ask_hook(get_visual_services().scene_analyzer_on, false)) step_rig(scene_analyzer_cam, dt);
}

void world_dynamics_system::set_quillo_camera(bool on, float priority) {
  if (auto stand_in = get_world_part_hooks().set_quillo_camera) return stand_in(*this, on, priority);
  // Switching on needs a priority at least as high as the current one; switching off needs exactly
  // the current one, so only a request of the holder's priority can release the camera. With 5 in
  // force, on at 3 and off at 3 are ignored, on at 5 is accepted, and off at 5 puts the free
  // priority back.
  if (on ? !(quillo_priority <= priority) : quillo_priority != priority) return;
  scripted_camera = on;
  if (quillo_cam != nullptr) quillo_cam->camera_set_roll(0.0f);
  quillo_priority = on ? priority : free_camera_priority;
}

// --- Preload scripts -------------------------------------------------------------------------------

void world_dynamics_system::queue_preload(entity* e, const pooled_string& file_path) {
  if (e == nullptr || never_preloaded(e->flavor)) return;
  path_parts parts;
  // The name is lowered before it is stored because run_preload builds a script function name from
  // it. Folder and extension are dropped.
  split_path(parts, lower_case(file_path));
  preload_queue.push_back({e, parts.name});
}

namespace {

void run_preload(world_dynamics_system& w, const preload_record& r) {
  if (w.level_script_object == nullptr || w.auto_instance == nullptr || r.e == nullptr) return;
  // A file named crate.ent looks for "crate_auto_preload(entity)". Having no such function is
  // normal, and the entity is then passed over.
  const int f = w.level_script_object->find_function(r.file_name + "_auto_preload(entity)");
  if (f < 0) return;
  vm_thread* t = w.auto_instance->spawn_thread(w.level_script_object->functions[static_cast<size_t>(f)].get());
  // The entity's handle is the function's argument, so it must be on the stack before the thread
  // runs.
  t->stack.push_word(r.e->script_handle());
  w.auto_instance->run_thread(t, false);
}

}  // namespace

void world_dynamics_system::run_preload_scripts() {
  if (auto stand_in = get_world_part_hooks().run_preload_scripts) return stand_in(*this);
  while (!preload_queue.empty()) {
    // The record is copied and removed before its script runs: a script that queues more entities
    // may move the queue's storage, and those new entries are still handled by this loop.
    const preload_record r = preload_queue.front();
    preload_queue.erase(preload_queue.begin());
    run_preload(*this, r);
  }
  // Swapping with an empty temporary gives the queue's memory back, which clearing it would not
  // promise.
  node_vector<preload_record>().swap(preload_queue);
}

void world_dynamics_system::run_hero_preload() {
  auto it = std::find_if(preload_queue.begin(), preload_queue.end(),
                         [this](const preload_record& r) { return r.e != nullptr && is_hero(r.e); });
  if (it == preload_queue.end()) return;
  // Copied because the erase below ends the life of the element the iterator points to.
  const preload_record r = *it;
  preload_queue.erase(it);
  run_preload(*this, r);
}

void world_dynamics_system::recompute_all_sectors() {
  if (auto stand_in = get_world_part_hooks().recompute_all_sectors) return stand_in(*this);
  for (size_t i = 0; i < entities.size(); ++i) {
    entity* e = entities[i];
    if (e == nullptr) continue;
    // A position key no position can equal, so the entity counts as moved.
    e->sector_position = vector3d(max_float, max_float, max_float);
    e->compute_sector(level_space, true);
  }
}

// --- Heroes ----------------------------------------------------------------------------------------

int world_dynamics_system::add_hero(const pooled_string& file_path) {
  // A refusal returns the count unchanged and a success returns it one higher, so a caller can
  // tell them apart only by comparing with the count before.
  if (hero_count >= hero_slots) return hero_count;
  const po reference = heroes[0] != nullptr ? *heroes[0]->get_abs_po() : [] {
    entity* start = entity_registry::instance != nullptr
                        ? entity_registry::instance->find_entity(entity_id("HERO_START"), entity_flavor::MARKER, true)
                        : nullptr;
    return start != nullptr ? *start->get_abs_po() : po();
  }();
  vector3d offset(0.0f, 0.0f, 0.0f);
  // The newcomers stand around the first hero: the second 1.5 along its x axis, the third 1.5 the
  // other way and the fourth 1.5 behind.
  if (hero_count == 1) offset = reference.get_x_facing() * 1.5f;
  if (hero_count == 2) offset = reference.get_x_facing() * -1.5f;
  if (hero_count == 3) offset = reference.get_z_facing() * -1.5f;
  po placement = reference;
  placement.set_position(reference.get_position() + offset);
  placement = upright(placement);

  path_parts parts;
  split_path(parts, file_path);
  // Missing parts of the path are filled in: "zed" becomes "characters\zed\zed.ent", while a
  // directory or extension that was given is kept.
  if (parts.extension.empty()) parts.extension = pooled_string(".ent");
  if (parts.directory.empty()) parts.directory = pooled_string("characters\\") + parts.name + "\\";
  const pooled_string path = parts.directory + parts.name + parts.extension;
  // Refuses an entity that has a cached copy but no file to be found under that path.
  if (has_cached_entity(path) && (file_manager::instance == nullptr || !file_manager::instance->exists(path.c_str()))) {
    return hero_count;
  }
  char name[16];
  // Names count from one and slots from zero: with one hero present the newcomer is "HERO2" in
  // slot 1, and its camera is "CHASE_CAM2".
  std::snprintf(name, sizeof name, "HERO%d", hero_count + 1);
  entity* hero = maker().create_from_file(path, entity_id(name), placement, 0x1);
  raise(*hero, 1.0f);
  hero->set_max_lights(3);
  add_always_active_entity(hero);
  make_player_ai(*hero);
  char camera_name[32];
  std::snprintf(camera_name, sizeof camera_name, "CHASE_CAM%d", hero_count + 1);
  hero_cameras[hero_count] = make_camera(camera_class::chase, entity_flavor::ZELVAN_CAMERA, camera_name, hero);
  heroes[hero_count] = hero;
  call_hook(get_hero_services().set_player_index, hero, hero_count, hero_cameras[hero_count]);
  return ++hero_count;
}

float world_dynamics_system::nearest_hero_distance_sq(const vector3d& point) {
  // Distances are squared, so this start value is also a ceiling of 10000 units, and it is the
  // answer when there are no heroes.
  float best = 1e8f;
  for (int i = 0; i < hero_count && i < hero_slots; ++i) {
    if (heroes[i] != nullptr) best = std::min(best, vector3d_distance2(point, heroes[i]->get_abs_position()));
  }
  return best;
}

namespace {

bool is_warp_marker(const entity* e) {
  // Only the first five characters are compared, and case counts: "MALOR2" and "MALOR_gate" are
  // both warp markers.
  return e != nullptr && std::strncmp(e->id.get_name().c_str(), "MALOR", 5) == 0;
}

void warp_to(world_dynamics_system& w, entity& marker, int hero_index) {
  if (hero_index < 0 || hero_index >= world_dynamics_system::hero_slots || w.heroes[hero_index] == nullptr) return;
  entity& hero = *w.heroes[hero_index];
  vector3d target = marker.get_abs_position();
  entity* parent = hero.link != nullptr ? hero.link->parent : nullptr;
  // The hero's stored position is relative to its parent, so the marker's world position is
  // converted first. With an unturned parent at (100, 0, 0), a marker at (110, 0, 5) gives (10, 0,
  // 5). The hero's orientation is not changed.
  if (parent != nullptr) target = parent->get_abs_po()->inverse_xform_point(target);
  hero.rel_po.set_position(target);
  if (hero.physical) call_hook(get_entity_services().update_motion_velocity, &hero, 0.0f);
  hero.dirty_family(false);
  hero.po_changed();
  hero.update_last_po();
  if (entity* camera = w.hero_cameras[hero_index]) {
    // This comes after the hero's placement has been refreshed, so the camera is set from the new
    // position and not from the old one.
    camera->set_rel_position(hero.get_abs_po()->xform_point(vector3d(0.0f, 1.0f, -2.0f)));
    call_hook(get_hero_services().clear_camera_hold, camera);
  }
}

}  // namespace

namespace {

// From the slot after (direction 1) or before (-1) from, at most one pass over the list, wrapping
// around: the index of the next warp marker, or -1.
int find_warp_marker(const node_vector<entity*>& entities, int from, int direction) {
  const int n = static_cast<int>(entities.size());
  for (int step = 1; step <= n; ++step) {
    // The remainder of a negative number is negative in C++, hence the added n: from slot 0 of 5
    // going back, -1 becomes 4. The last step returns to the starting slot, so a lone marker is
    // found again.
    const int i = ((from + direction * step) % n + n) % n;
    if (is_warp_marker(entities[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

}  // namespace

void world_dynamics_system::warp_hero_to_next_marker(int hero_index) {
  warp_hero_along_markers(hero_index, 1);
}

void world_dynamics_system::warp_hero_to_previous_marker(int hero_index) {
  warp_hero_along_markers(hero_index, -1);
}

void world_dynamics_system::warp_hero_along_markers(int hero_index, int direction) {
  // Before any marker was used the forward walk starts at the first slot, the backward one at the last.
  const int from = last_warp_marker >= 0 ? last_warp_marker : (direction > 0 ? -1 : 0);
  const int found = find_warp_marker(entities, from, direction);
  // When no marker is found the last one stays remembered, and the hero is sent there again if its
  // slot still holds an entity. The remembered slot is shared by all heroes.
  if (found >= 0) last_warp_marker = found;
  const int n = static_cast<int>(entities.size());
  if (last_warp_marker >= 0 && last_warp_marker < n && entities[static_cast<size_t>(last_warp_marker)] != nullptr) {
    warp_to(*this, *entities[static_cast<size_t>(last_warp_marker)], hero_index);
  }
}

bool world_dynamics_system::warp_hero_to_marker(const pooled_string& name, int hero_index) {
  const int saved = last_warp_marker;
  for (size_t i = 0; i < entities.size(); ++i) {
    entity* e = entities[i];
    if (!is_warp_marker(e)) continue;
    const pooled_string n = e->id.get_name();
    // The name may be given in full or without its prefix: "gate" finds "MALOR_gate" or
    // "MALORgate". The first match in list order wins.
    if (n == name || n == pooled_string("MALOR_") + name || n == pooled_string("MALOR") + name) {
      // The next and previous walks go on from the marker chosen here.
      last_warp_marker = static_cast<int>(i);
      warp_to(*this, *e, hero_index);
      return true;
    }
  }
  last_warp_marker = saved;
  return false;
}

}  // namespace zv
