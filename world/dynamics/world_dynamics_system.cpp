/*
 * Builds an empty world for one level and tears a used one down, with the fog setters and a few
 * small queries beside them. The constructor publishes the object through three static pointers,
 * makes its helper objects and sends the fog to the renderer; the destructor undoes this in
 * numbered steps whose order matters, since many lists borrow pointers that another list's loop
 * deletes. Entities leave through take_out, which first offers them to return_to_maker and deletes
 * only what that declines. The fog setters store their values and pass the stored state on, so a
 * change to one pair resends the other unchanged.
 */
#include "world/dynamics/world_dynamics_system.h"

#include <algorithm>

#include "ai/ai_services.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/entity_services.h"
#include "hwl/graphics/gfx_api.h"
#include "hwl/input/input_api.h"
#include "items/items_services.h"
#include "script/script_calls.h"
#include "scriptlib/scriptlib_services.h"
#include "visual/visual_services.h"
#include "world/controllers/contact_constraint.h"
#include "world/controllers/entity_controller.h"
#include "world/collision/world_queries.h"
#include "world/hook_calls.h"
#include "world/paths/path_graph.h"
#include "world/terrain/terrain.h"

namespace zv {

world_dynamics_system::world_dynamics_system() {
  instance = this;
  level_world::instance = this;
  world_entity_lists::instance = this;
  install_contact_constraint();
  install_entity_kinds();
  const visual_services& vs = get_visual_services();
  lipsync_players = ask_hook<lipsync_player_list*>(vs.make_lipsync_players, nullptr);
  anims = ask_hook<anim_bank*>(vs.make_anim_bank, nullptr);
  collision_proxy = new entity(entity_id(), entity_flavor::ENTITY, 0u);
  options = new render_options;
  reference_entity = new entity(entity_id(), entity_flavor::ENTITY, 0u);
  path_graph::init_scratch();
  // These equal the members' defaults; the call is for its effect, handing the starting fog to the
  // renderer. set_fog_distances(10000, 10000) would not do, as it returns early when both
  // distances match the stored ones.
  set_fog_values(0.0f, 1.0f);
}

// The level goes in a fixed order: what plays on entities first, then the AIs, then the entities
// (conglomerates before the rest, so no member outlives its conglomerate's view of it), the items,
// and last the level's geometry, paths and scripts.
world_dynamics_system::~world_dynamics_system() {
  const visual_services& vs = get_visual_services();
  // 1.
  call_hook(vs.release_debug_font);
  delete lipsync_players;
  lipsync_players = nullptr;
  spawned_effects.clear();
  // 2.
  for (auto& [name, data] : scene_anims) delete data;
  scene_anims.clear();
  // 3.
  for (player_controller_base* c : player_controllers) delete c;
  player_controllers.clear();
  // These go after the player controllers because a camera rig's player controller feeds a turner
  // and a mover that are listed in controllers_c.
  for (auto* list : {&controllers_a, &controllers_b, &controllers_c}) {
    for (entity_controller* c : *list) delete c;
    list->clear();
  }
  // 4.
  surfaces.clear();
  // 5.
  active_this_frame.clear();
  // These lists hold borrowed pointers, so they are emptied before the loops below delete
  // entities.
  always_active.clear();
  attached_this_frame.clear();
  cached_entities.clear();
  prototypes.clear();
  collision_candidates.clear();
  removal_requests.clear();
  timed_entities.clear();
  sorted_draw_list.clear();
  playing_scene_anims.clear();
  // 6.
  call_hook(get_ai_services().destroy_all_ais);
  // 7, 8. Members of conglomerates are their conglomerate's to delete: they leave the list first.
  for (entity*& e : entities) {
    // This pass reads every entity's flags, so it has to finish before the first deletion. A
    // member left in the list would be reached again by the later loop after its conglomerate had
    // deleted it.
    if (e != nullptr && (e->flag_word2 & F2_MEMBER) != 0) e = nullptr;
  }
  for (entity*& e : entities) {
    if (e != nullptr && e->flavor == entity_flavor::CONGLOMERATE) {
      entity* doomed = e;
      // The slot is emptied before the entity goes, so code that walks the list during the
      // destruction meets null, which it must already allow for, and not a dying entity.
      e = nullptr;
      take_out(doomed);
    }
  }
  for (entity*& e : entities) {
    if (e == nullptr || e->flavor == entity_flavor::ITEM) continue;
    entity* doomed = e;
    e = nullptr;
    // A light source is listed twice, in entities and in lights; the second pointer is dropped
    // while the entity still exists.
    if (doomed->flavor == entity_flavor::LIGHT_SOURCE) lights.erase(std::remove(lights.begin(), lights.end(), doomed), lights.end());
    take_out(doomed);
  }
  entities.clear();
  entities.shrink_to_fit();
  // 9.
  for (entity*& item : items) {
    entity* doomed = item;
    item = nullptr;
    if (doomed != nullptr) take_out(doomed);
  }
  items.clear();
  items.shrink_to_fit();
  // 10.
  for (crawl_box* b : crawl_boxes) delete b;
  crawl_boxes.clear();
  for (camera_box* b : camera_boxes) delete b;
  camera_boxes.clear();
  delete level_terrain_data;
  level_terrain_data = nullptr;
  // Only nulled: it points at the same terrain that was just deleted through level_terrain_data.
  level_space = nullptr;
  delete reference_entity;
  reference_entity = nullptr;
  lights.clear();
  for (path_graph* g : path_graphs) delete g;
  path_graphs.clear();
  for (path_graph* g : camera_paths) delete g;
  camera_paths.clear();
  delete collision_proxy;
  collision_proxy = nullptr;
  delete cues;
  cues = nullptr;
  // 11.
  // The sets go; their materials are counted down in the renderer's registry.
  release_reading_material_set();
  for (material_set* s : material_sets) {
    // One release per set that lists the material: a material in two sets is released twice,
    // matching its count.
    for (material_file* m : s->materials) gfxReleaseSceneMaterial(m);
    delete s;
  }
  material_sets.clear();
  std::fill(std::begin(heroes), std::end(heroes), nullptr);
  std::fill(std::begin(hero_cameras), std::end(hero_cameras), nullptr);
  // Static members outlive this world, so they would otherwise keep pointing at entities deleted
  // above.
  global_chase_camera = nullptr;
  global_hero = nullptr;
  // 12.
  delete navigation_mesh;
  navigation_mesh = nullptr;
  aux_fly_path = nullptr;
  aux_crawl_path = nullptr;
  level_script_object = nullptr;
  auto_instance = nullptr;
  global_script_object = nullptr;
  global_script_instance = nullptr;
  call_hook(get_scriptlib_services().clear_entity_lists);
  call_hook(get_items_services().clear_thrown_items);
  path_graph::release_scratch();
  // 13.
  delete anims;
  anims = nullptr;
  hero_count = 0;
  delete options;
  options = nullptr;
  preload_queue.clear();
  pause_menu_instance = nullptr;
  pause_menu_object = nullptr;
  scripts.clear();

  // Each pointer is cleared only while it still names this world; if another world has been
  // constructed meanwhile, its registration stays.
  if (level_world::instance == this) level_world::instance = nullptr;
  if (world_entity_lists::instance == this) world_entity_lists::instance = nullptr;
  if (instance == this) instance = nullptr;
}

void world_dynamics_system::set_fog_color(float r, float g, float b, float a) {
  fog_color[0] = r, fog_color[1] = g, fog_color[2] = b, fog_color[3] = a;
  gfxSetFogColor(r, g, b);
}

void world_dynamics_system::set_fog_distances(float near_distance, float far_distance) {
  if (near_distance == fog_near && far_distance == fog_far) return;
  fog_near = near_distance;
  fog_far = far_distance;
  far_plane_distance = far_distance;
  gfxSetFog(fog_near, fog_far, fog_value3, fog_value4);
}

void world_dynamics_system::set_fog_values(float c, float d) {
  fog_value3 = c;
  fog_value4 = d;
  gfxSetFog(fog_near, fog_far, fog_value3, fog_value4);
}

surface_record::~surface_record() {
  if (sound_groups != nullptr) call_hook(get_entity_file_hooks().free_sound_groups, sound_groups);
}

bool world_dynamics_system::is_hero(const entity* e) const {
  // Unused hero slots are null, so without this test a null entity would match one and count as a
  // hero.
  if (e == nullptr) return false;
  return std::find(std::begin(heroes), std::end(heroes), e) != std::end(heroes);
}

bool world_dynamics_system::world_segment_query(const vector3d& start, const vector3d& end,
                                                level_region_entry* start_entry, uint32_t filter, vector3d& hit_point,
                                                vector3d& hit_normal, level_region_entry** hit_entry,
                                                entity** hit_entity) {
  // The zv:: qualifier selects the free function; the bare name would find this method and recurse
  // without end.
  return zv::world_segment_query(start, end, start_entry, filter, hit_point, hit_normal, hit_entry, hit_entity);
}

bool world_dynamics_system::return_to_maker(entity* e) {
  if (e->maker_record == nullptr) return false;
  // The answer is true for any entity with a maker record, even one already released. A second
  // call therefore neither releases it again nor lets take_out delete it.
  if ((e->flag_word2 & F2_RELEASED) == 0) call_hook(get_entity_services().release_entity, e);
  return true;
}

void world_dynamics_system::take_out(entity* e) {
  if (!return_to_maker(e)) delete e;
}

// --- Operations built in their own files ----------------------------------------------------------

bool world_dynamics_system::is_scene_anim_playing() const {
  return input_manager::instance != nullptr && input_manager::instance->scene_requests_enabled != 0;
}

}  // namespace zv
