#pragma once
// world_dynamics_system: the world of one level. It owns every list of the level's entities, the
// terrain, the level's script executable, the path graphs, the level's cameras and the scratch
// state of the world frame, and it runs that frame.
//
// Rules of the room:
// - One world exists from the game's construction on (world_dynamics_system::instance, also
//   level_world::instance); a level unload destroys it and makes a fresh one, so destruction is the
//   release of everything a level brought in.
// - The entity lists never own their entities: the world alone deletes them, or returns entities of
//   the entity maker's cache to it. In the lists that allow nulls (entities, items, always_active,
//   animations, attached_this_frame) a removal nulls the slot and never shifts the list, so a pass
//   walking a list sees it neither shrink nor move; an addition takes the first null slot before it
//   grows the list. Items are in `items`, never in `entities`; a light source is in both `entities`
//   and `lights`.
// - No list ever holds a deleted entity: the removal operations scrub every list of the world
//   that can hold the entity (the frame lists, the timed entities, the render's sorted draw list,
//   the collision candidates, the spawned effects, the scene-animation records and the preload
//   queue), and every slot that names one entity (the heroes and their cameras, the other cameras
//   and the free camera rigs', the scratch entities of the collision pass and the render's camera)
//   forgets it: every destruction through the world or the entity maker passes there. A slot so
//   emptied stays empty (a hero that went leaves no hero in its slot); the collision proxy is
//   made again at its next use.
// - The frame (frame_advance) visits every entity at most once, from always_active or from the
//   per-frame list of the region it is filed in, and a table by kind decides whether it takes the
//   full update or only ages. Removals asked for during the frame (request_removal) happen at its
//   step 11; pass_dt holds the frame's step while the entity and collision passes run, -1000
//   otherwise.
// - The larger operations live in files of their own (see the headings below); tests of the game
//   stand in for them through world_parts.h, where the program installs nothing.
// - Main thread only.

#include <cstdint>
#include <memory>
#include <span>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "script/script_executable.h"
#include "world/dynamics/render_options.h"
#include "world/level_world.h"
#include "world/entity_lists.h"
#include "world/terrain/convex_box.h"
#include "world/terrain/crawl_box.h"

namespace zv {

class anim_bank;
class cue_list;
class entity;
class entity_anim;
class entity_controller;
class level_region;
class lipsync_player_list;
class material;
class material_file;
class path_graph;
class player_controller_base;
class polypath;
class scene_anim_data;
enum class scene_anim_mode;
class script_object;
class script_object_instance;
class terrain;
class sound_group_table;
class user_camera_mover;
class user_camera_turner;
class chunk_file;
struct light_parameters;

// One surface type of the scene (index 0 to 7).
struct surface_record {
  surface_record() = default;
  surface_record(const surface_record&) = delete;
  surface_record& operator=(const surface_record&) = delete;
  ~surface_record();  // frees the sound groups
  pooled_string name;
  pooled_string effect_name;
  float value = 0.0f;
  sound_group_table* sound_groups = nullptr;  // the sound code's
};

struct camera_box {
  vector3d position{0.0f, 0.0f, 0.0f};
  convex_box box;
  node_vector<level_region*> forced_regions;
  uint8_t enabled = 1;
};

struct timed_entity {
  entity* e;
  float seconds;
};

struct visible_region {
  level_region* region;
  float rect[4];  // screen rectangle: min x, min y, max x, max y (device coordinates, y up)
};

struct sorted_draw_entry {
  entity* e;
  float fade;
};

struct playing_scene_anim {
  entity* e;
  int32_t id = 0;
};

struct material_set {
  pooled_string name;
  node_vector<material_file*> materials;  // the renderer registry's, counted once per set
};

struct preload_record {
  entity* e;
  pooled_string file_name;
};

class world_dynamics_system : public level_world, public world_entity_lists {
public:
  static constexpr int hero_slots = 4;
  static constexpr float no_pass_dt = -1000.0f;

  // An empty world: the lip-sync list, the animation bank, the render options and the two scratch
  // entities made; fog 1, 1, 1, 1 at 10000 (handed to the renderer); time dilation 1.
  world_dynamics_system();
  // Releases the level in its fixed order (see world_dynamics_system.cpp).
  ~world_dynamics_system() override;

  // --- level_world ------------------------------------------------------------------------------
  level_terrain* get_terrain() override { return level_space; }
  std::span<entity* const> get_entities() const override { return {entities.data(), entities.size()}; }
  bool is_hero(const entity* e) const override;
  bool world_segment_query(const vector3d& start, const vector3d& end, level_region_entry* start_entry,
                           uint32_t filter, vector3d& hit_point, vector3d& hit_normal, level_region_entry** hit_entry,
                           entity** hit_entity) override;

  // --- The frame --------------------------------------------------------------------------------
  // One world step of dt seconds, in its 29 steps.
  void frame_advance(float dt);
  // dt times the entity's time scale: the world's dilation (no time component, or mode 0), its own
  // factor (mode 1), both (mode 2), or 1 (any other mode).
  float scaled_step(entity* e, float dt) const;
  // Whether an animation instance is applied to its owner this frame.
  bool should_animate(const entity_anim* anim) const;
  float get_world_time() const { return world_time; }
  float get_time_dilation() const override { return time_dilation; }
  // The step of the running (or the last) world frame.
  float get_frame_step() const override { return last_dt; }
  // Fatal "Cannot set time dilation during a scene anim." while a scene animation drives an entity.
  void set_time_dilation(float dilation) override;

  // --- Fog ----------------------------------------------------------------------------------------
  // Stores the colour and hands red, green and blue to the renderer.
  void set_fog_color(float r, float g, float b, float a);
  // Stores the distances (nothing when both are as stored), makes far the projection's far plane
  // and hands them with the fog values to the renderer.
  void set_fog_distances(float near_distance, float far_distance);
  // Stores fog values 3 and 4 and hands them with the distances to the renderer.
  void set_fog_values(float c, float d);

  // --- Lists (world_lists.cpp) -------------------------------------------------------------------
  // Into `entities` (the first null slot, else appended).
  void add_entity_to_list(entity* e) override;
  // add_entity_to_list, the scale check, filing in its regions (the scene-loading byte as the
  // filter); ENTITY, MARKER, MIC, LIGHT_SOURCE and CONGLOMERATE entities without an animated
  // visual rep start inactive; then its position is recorded.
  void add_entity(entity* e);
  // The world's scale check: warns "<name>: non-uniform scaling is not supported" when the axes of
  // e's placement differ in length, else "<name>: scaling is not supported on entities with
  // collision geometry" for a scaled entity with geometry (lengths 0.99 to 1.01 pass).
  static void validate_entity_scale(entity& e);
  bool has_entity(const entity* e) const;
  // The entity of that name, any kind, or null.
  entity* find_entity(const pooled_string& name) const;
  // Into `always_active` once (the first null slot, else appended).
  void add_always_active_entity(entity* e) override;
  // Appends {e, seconds} and sets the entity's timed bit (flag word 2 bit 16).
  void add_time_limited_entity(entity* e, float seconds);
  // The effect "fx" + name at placement under a fresh id, removed after seconds.
  entity* spawn_timed_effect(const pooled_string& name, const po& placement, float seconds);
  // Appended to `items` (a hand-held item also to `always_active`, once); then its position is
  // recorded.
  void add_item(entity* item) override;
  // Filed by the entity maker (into `entities`) and appended to `lights`.
  void add_light_source(entity* light);
  void add_to_light_list(entity* light) override { lights.push_back(light); }
  void add_anim(entity_anim* anim);
  // When the instance is listed: its owner releases it and the slot is nulled.
  void remove_anim(entity_anim* anim);
  // Asks for e to be taken out of the world at step 11 of the running frame.
  void request_removal(entity* e) { removal_requests.push_back(e); }
  // Takes e out by its kind and deletes it when the world held it: a light source leaves `lights`
  // first; an item leaves `items` and the frame lists; anything else every list. An entity in no
  // list is left alone. Answers whether it was deleted.
  bool remove_entity(entity* e) override;
  // Nulls e's slots in `entities`, `active_this_frame`, `always_active` and `attached_this_frame`,
  // erases it from the cached entities and the prototypes and scrubs the other lists; true when it
  // was in `entities`.
  bool remove_from_entity_lists(entity* e);
  // Nulls e's slots in the frame lists only; e stays in the world.
  void remove_from_frame_lists(entity* e);
  void forget_entity(entity* e) override { remove_from_frame_lists(e); }
  // The same for an item, with `items` in place of `entities`; true when it was in `items`. Does
  // not delete.
  bool remove_item(entity* item) override;
  // Erases a light source from `lights`, then remove_from_entity_lists, and deletes it when that
  // found it in `entities`.
  void remove_light_source(entity* light);
  void remove_entity_at(size_t index);
  void remove_item_at(size_t index);
  // The parked entity of the file (keyed by its upper-cased base name), made and parked on the
  // first request.
  entity* get_cached_entity(const pooled_string& file_name, const pooled_string& folder);
  bool has_cached_entity(const pooled_string& file_name) const;
  // Appends a crawl box and files it in the region at its position; one outside every region is
  // warned about and stays listed.
  crawl_box* add_crawl_box(int32_t type, bool forced, const vector3d& position, const convex_box& box);
  camera_box* add_camera_box(const vector3d& position, const convex_box& box,
                             const node_vector<level_region*>& forced_regions);
  path_graph* find_path_graph(const pooled_string& name) const;
  path_graph* find_camera_path(const pooled_string& name) const;
  // Appended unless a graph of that name is listed (the earlier one stays; false: not taken).
  bool add_path_graph(path_graph* g);
  bool add_camera_path(path_graph* g);
  // Erased (the list closes up) and deleted.
  void remove_path_graph(path_graph* g);
  void remove_camera_path(path_graph* g);
  // Appends to one of controllers_a/b/c; answers its new length.
  int add_controller(entity_controller* c, node_vector<entity_controller*>& list);
  int add_player_controller(player_controller_base* c);
  // The terrain's region of that name gets the ambient sound and volume; an unknown name does
  // nothing.
  void set_region_ambient_sound(const pooled_string& region_name, const pooled_string& sound, float volume);
  // The surface record of index 0..7, made empty on first need.
  surface_record& surface(int index);
  float get_surface_value(int index) { return surface(index).value; }
  const pooled_string& get_surface_name(int index) { return surface(index).name; }
  const pooled_string& get_surface_effect_name(int index) { return surface(index).effect_name; }
  // Every particle generator re-reads its particle file.
  void reload_particle_generators();
  // Hits the entities within radius of point (heroes only, or every living, visible entity with a
  // damage component in the regions the sphere reaches, each once) with damage of kind 6, directed
  // away from the point and with no velocity.
  void apply_radius_damage(const vector3d& point, float radius, float damage, bool heroes_only);
  // True when the segment, tested from the hero's region, hits nothing or exactly expected.
  bool segment_is_clear(const vector3d& start, const vector3d& end, const entity* expected);

  // --- What the entity maker asks (world_entity_lists) -------------------------------------------
  void note_entity_file(entity* e, const pooled_string& base_name) override { queue_preload(e, base_name); }
  entity* find_prototype(const pooled_string& key) const override;
  void insert_prototype(const pooled_string& key, entity* prototype) override;
  bool sector_filter() const override { return scene_loading; }

  // --- The scene (scene_reader.cpp) -------------------------------------------------------------
  // Builds the level from its scene file (level_path + ".scn": the terrain, the script executable,
  // the sections) and its instance file (".sin", which must exist), then sets the level up for the
  // hero of that entity name.
  void load_scene(const pooled_string& level_path, const pooled_string& hero_name);

  // --- The render (world_render.cpp) ---------------------------------------------------------------
  // Draws the level seen from camera into the frame's 3-D list: the regions reached from the
  // camera's region (or the hero's, when the camera stands outside its own) through open portals,
  // narrowing the screen rectangle at each, become exactly the active ones; their meshes, their
  // entities that pass the culls (with a fade for distance) and their lights are added. Nothing
  // without a camera, a terrain, a view or a start region. A world_parts render entry stands in for
  // all of it when installed.
  void render(entity* camera, int hero_index);
  // The view position, then every visible region's entities collected into the sorted draw list.
  void collect_visible_entities(entity* camera, int hero_index);
  // One visible region's render list: each entity not yet drawn that passes the culls gets the
  // drawn bit and its fade.
  void collect_region_entities(const visible_region& record, entity* camera, int hero_index);

  // --- The scene, further (scene_reader.cpp) ---------------------------------------------------
  // The sections of one open scene or instance file, in their fixed order; folder is the level's.
  void read_scene(chunk_file& file, const pooled_string& folder, bool instance_file);
  // Opens path + extension with the open flags when the file system has it; fatal "Couldn't open
  // "<path><extension>"" otherwise. Answers the full name.
  pooled_string open_scene_file(chunk_file& file, const pooled_string& path, const char* extension,
                                int32_t open_flags);

  // --- Material sets (material_sets.cpp) ---------------------------------------------------------
  // Reads path + ".mts" unless a set of the name it gives is loaded; a file that does not start
  // with "mat_set" is left alone. Answers the set, or null.
  material_set* load_material_set(const pooled_string& path);
  void add_material_set(material_set* set);
  // Out of the list (the later ones move up), not deleted.
  void remove_material_set(material_set* set);
  void remove_material_set_by_name(const pooled_string& name);
  material_set* find_material_set(const pooled_string& name) const;
  // The set being read goes with its materials (a load that ended half-way; the world's end).
  void release_reading_material_set();

  // --- Creation by kind (entity_creation.cpp) ----------------------------------------------------
  // Puts the world's readers of the kinds whose makers are installed (world/entity_kinds.h) into
  // the entity maker's table, and the marker maker in any case.
  static void install_entity_kinds();
  // A light source of the scene: world-made unless the status's low byte is negative, filed by the
  // entity maker and in `lights`, placed, and filed in the forced regions or by its position.
  entity* create_scene_light(const pooled_string& name, const po& placement, const light_parameters* light,
                             const node_vector<level_region_entry*>& forced_regions, int32_t status);
  // A box trigger entity of the scene with a copy of the box, registered and placed the same way.
  entity* create_box_trigger(const pooled_string& name, const po& placement, const convex_box& box,
                             const node_vector<level_region_entry*>& forced_regions, int32_t status);
  // The registration of the kinds that take only the entity maker's (markers, beams, particle
  // generators, lens flares, neolights, turrets, skies, conglomerate members).
  void register_entity(entity* e);

  // --- Level set-up (level_setup.cpp) ------------------------------------------------------------
  // The hero at HERO_START, the level's cameras and utility entities, the level script object and
  // "numbers_init()", the pause menu's instance, every entity's and item's finishing step.
  void setup_level(const pooled_string& hero_name);
  void create_cameras();
  // The free camera rigs' steps while the world is frozen.
  void update_user_camera_rig(float dt);
  void update_scene_analyzer_rig(float dt);
  // Switching on needs the current priority at most priority, off exactly priority.
  void set_quillo_camera(bool on, float priority);
  // Queues e's "<base name>_auto_preload(entity)" (not for cameras, markers, microphones, lights,
  // particle generators and box triggers).
  void queue_preload(entity* e, const pooled_string& file_path);
  // Runs the queued preload scripts, and those of the entities they make, front first.
  void run_preload_scripts();
  // The hero's preload script, taken out of the queue.
  void run_hero_preload();
  // Every entity of `entities` refiled in its regions.
  void recompute_all_sectors();
  bool is_loading_scene() const { return scene_loading; }
  // Another hero from the entity file (at most 4), placed beside the first; answers the count.
  int add_hero(const pooled_string& file_path);
  // The smallest squared distance from point to a hero; 1e8 without one.
  float nearest_hero_distance_sq(const vector3d& point);
  // Moves hero i to the next or previous warp marker ("MALOR..."), wrapping around.
  void warp_hero_to_next_marker(int hero_index);
  void warp_hero_to_previous_marker(int hero_index);
  bool warp_hero_to_marker(const pooled_string& name, int hero_index);

  // --- The collision pass (collision_pass.cpp) ---------------------------------------------------
  // Capsules out of one another and of other entities' geometry, swept against the level, then
  // the frame's horizontal velocity stops.
  void resolve_collisions(float dt);
  void resolve_entity_contacts(float dt);
  bool test_static_contacts(float dt);
  bool test_region_contacts(float dt);
  bool respond_to_contact(entity* mover, entity* other, float dt);
  bool test_contact_pair(entity* a, entity* b, float dt);
  void sweep_against_world();


  // --- Scene animations (scene_anims.cpp) ----------------------------------------------------------
  // The scene animation of the file at name, filed under name (a name already there gets the new
  // one). A file that cannot be read files nothing.
  void load_scene_anim(const pooled_string& name);
  // Starts the scene animation filed under name; its play id. The world's time dilation is kept
  // and held at 1 until every driven entity is handed back. Fatal
  // "world_dynamics_system::play_scene_anim() : Invalid filename" for a name not loaded.
  int play_scene_anim(const pooled_string& name, scene_anim_mode mode);
  // The timescale of the scene slot's animation of every entity the play id drives.
  void set_scene_anim_timescale(int id, float scale);
  // Puts the play id's animations at their start (reverse) or end, no longer looping, so that the
  // update that follows (run here, its answer returned) hands their entities back.
  bool kill_scene_anim(int id, bool reverse);
  // The frame's step: entities whose scene animation finished are handed back to play (upright,
  // remounted, the scripted camera's view given to the hero cameras); the others raise
  // SCENE_ANIM_ENDING once in their ending window. False once nothing is driven (the list is then
  // released). A world_parts update_scene_anims entry stands in for it when installed.
  bool update_scene_anims();
  // The input manager's scene byte: a scene animation plays.
  bool is_scene_anim_playing() const;

  // The game's loading meter, which the scene load advances between its steps (installed by the
  // game; null: nothing).
  static inline void (*advance_load_meter)() = nullptr;

  // --- Data -------------------------------------------------------------------------------------
  node_vector<entity*> attached_this_frame;
  lipsync_player_list* lipsync_players = nullptr;
  entity* collision_entity = nullptr;
  entity* collision_other = nullptr;
  level_region* collision_region = nullptr;
  float sweep_radius = 0.0f;
  bool fixed_body_contact = false;  // the pair under test has a fixed body
  vector3d contact_centre{0.0f, 0.0f, 0.0f};  // the world base of the pair's capsule
  node_vector<entity_controller*> controllers_a, controllers_b, controllers_c;
  node_vector<player_controller_base*> player_controllers;
  node_vector<entity_anim*> animations;
  node_vector<entity*> entities;
  // No slot of `entities` before this one is null (the removals below bring it down), so an
  // addition finds the first null slot without reading the slots before it. Slots of `entities`
  // are nulled only through the removals (and by the world's destruction, which empties the list).
  size_t entities_filled = 0;
  anim_bank* anims = nullptr;
  node_vector<path_graph*> path_graphs;
  node_vector<path_graph*> camera_paths;
  cue_list* cues = nullptr;
  node_vector<crawl_box*> crawl_boxes;
  node_vector<camera_box*> camera_boxes;
  node_vector<entity*> items;
  node_vector<entity*> lights;
  node_vector<entity*> always_active;
  entity* collision_proxy = nullptr;
  node_vector<visible_region> visible_regions;
  node_vector<sorted_draw_entry> sorted_draw_list;
  vector3d view_position{0.0f, 0.0f, 0.0f};
  render_options* options = nullptr;
  node_vector<timed_entity> timed_entities;
  node_map<int, surface_record> surfaces;
  terrain* level_terrain_data = nullptr;  // the level's terrain, made by the scene load
  level_terrain* level_space = nullptr;   // the same terrain as the entities see it
  node_list<entity*> spawned_effects;
  entity* heroes[hero_slots] = {};
  entity* hero_cameras[hero_slots] = {};
  int hero_count = 0;
  // A free-flying camera rig: its camera, the two controllers that move and turn it (in
  // controllers_c) and the player controller that feeds them (in player_controllers).
  struct camera_rig {
    entity* camera = nullptr;
    user_camera_turner* turner = nullptr;
    user_camera_mover* mover = nullptr;
    player_controller_base* controller = nullptr;
  };
  camera_rig user_cam;
  camera_rig scene_analyzer_cam;
  entity* mouse_cam = nullptr;
  entity* ai_cam = nullptr;
  entity* sniper_cam = nullptr;
  node_map<pooled_string, entity*> cached_entities;
  node_map<pooled_string, entity*> prototypes;  // upper-cased base name -> the first entity made
  script_executable scripts;
  script_object* level_script_object = nullptr;
  script_object* pause_menu_object = nullptr;
  script_object_instance* pause_menu_instance = nullptr;
  script_object_instance* auto_instance = nullptr;
  bool scene_loading = false;
  pooled_string script_file_name{"no script file"};
  pooled_string level_path;  // the scene load's, for reports
  pooled_string scene_file_name;  // the scene file's full name, for reports about what it names
  float pass_dt = no_pass_dt;
  entity* quillo_cam = nullptr;
  // The scripted camera's priority while it has no camera class: that of the thread that holds it,
  // free_camera_priority while nobody does (below every priority a script can give a thread but
  // -1001 itself, so that a priority of -1000 cannot move a free camera).
  static constexpr float free_camera_priority = -1001.0f;
  float quillo_priority = free_camera_priority;
  bool scripted_camera = false;
  entity* reference_entity = nullptr;
  node_vector<entity*> active_this_frame;
  node_vector<entity*> collision_candidates;
  float last_dt = no_pass_dt;
  node_vector<entity*> removal_requests;
  int startup_countdown = 4;
  int last_warp_marker = -1;  // index in `entities` of the last warp marker used
  int scene_anim_ids = 0;
  node_map<pooled_string, scene_anim_data*> scene_anims;
  node_vector<playing_scene_anim> playing_scene_anims;
  node_vector<material_set*> material_sets;
  material_set* reading_material_set = nullptr;  // the set load_material_set reads, until it is listed
  node_vector<preload_record> preload_queue;
  polypath* navigation_mesh = nullptr;
  path_graph* aux_fly_path = nullptr;
  path_graph* aux_crawl_path = nullptr;
  float fog_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float fog_near = 10000.0f;
  float fog_far = 10000.0f;
  float fog_value3 = 0.0f;
  float fog_value4 = 1.0f;
  float time_dilation = 1.0f;

  // The render's: its stamp (never 0), the camera it draws for, its three pass switches (from the
  // start-up flags DISABLE_ENV_PASS, DISABLE_DECAL_PASS, DISABLE_DETAIL_PASS) and whether a small
  // sphere at the camera touched nothing (read by the debug text).
  static inline int render_stamp = 0;
  static inline entity* render_camera = nullptr;
  static inline bool environment_pass = true;
  static inline bool decal_pass = true;
  static inline bool detail_pass = true;
  static inline bool camera_clear = true;
  // The projection's far-plane distance: the fog's far distance once a world has set it; the
  // geometry manager builds its projection with it.
  static inline float far_plane_distance = 300.0f;
  // Kept beside the world: the world clock, its frame count and the level loads of the run.
  static inline float world_time = 0.0f;
  // The time dilation in force when the last scene animation started.
  static inline float saved_time_dilation = 1.0f;
  static inline int world_frame_count = 0;
  static inline int load_count = 0;
  // The level set-up's chase camera and its target.
  static inline entity* global_chase_camera = nullptr;
  static inline entity* global_hero = nullptr;
  // The hero entity's name is "ZELVY" (the body part lookups read it).
  static inline bool main_hero_flag = false;
  // The USER_CAM rig's turner and player controller (the game's controls read them).
  static inline user_camera_turner* global_user_turner = nullptr;
  static inline player_controller_base* global_user_controller = nullptr;

  static inline world_dynamics_system* instance = nullptr;

private:
  void add_region_lights(entity* camera);
  // Gives the entity of playing_scene_anims[index] back to play.
  void hand_back(size_t index);
  void collect_region_entity(entity* e, float dt);
  bool kind_collects(entity* e);
  // An entity of the entity maker's cache goes back to it (unless it is back already, flag word 2
  // bit 22): true. Any other entity is left alone: false.
  bool return_to_maker(entity* e);
  // return_to_maker, else delete.
  void take_out(entity* e);
  void scrub(entity* e);
  // Every single-entity slot that names e is emptied (see the rules above).
  void forget_slots(entity* e);
  void advance_animations(float dt);
  void expire_timed_entities(float dt);
  void remove_requested();
  void put_back(entity* mover);
  // The next warp marker in that direction (1 or -1), and hero hero_index moved to it.
  void warp_hero_along_markers(int hero_index, int direction);
};

// Readies a spare entity for later: out of all its regions (and kept out), inactive, at
// (-9000, -9000, -9000).
void park_entity(entity& e);

}  // namespace zv
