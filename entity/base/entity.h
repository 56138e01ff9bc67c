#pragma once
// entity: the base class of every object of a level (scenery, characters, items, cameras, lights,
// markers, effects, the hero). signaller -> bone -> entity: every entity is a transform node with
// parent and child links and raises the 38 entity signals.
//
// Rules of the room:
// - An entity carries its kind (flavor), its identity (id), three flag words, a renderer mesh or a
//   visual rep, the regions of the level it is filed in, optional components and two optional
//   records: the extension record (rarer data, made on first need) and the move record (timed
//   moves, made by the first one).
// - The flag words: flag_word1 holds the state bits (F1_*), flag_word2 the kind, surface and game
//   bits (F2_*), flag_word3 bit 0 "use ambient". Code names a bit by its word every time.
// - Ownership: the entity owns its link, its components, its light set and both records with
//   everything in them. Its visual rep and mesh belong to their banks, its door portal to the level.
//   Entities are owned by the world or by the entity maker's cache.
// - Identity: an entity with an id other than -1 is in the entity registry exactly as long as it
//   lives; two live entities with one id are fatal.
// - The rest of the game talks to an entity through one table of virtual operations (below, in
//   their order); kinds replace some and append their own after them, never between.
// - Regions: an entity keeps itself filed in the regions of its position (compute_sector) unless
//   its regions are forced by hand; the world advances, draws and collides only entities filed in
//   the regions that matter this frame.
// - Main thread only.
//
// The operation table, in order (the first seven are the signaller's, the eighth the bone's):
//   1 ~entity  2 is_entity  3 is_trigger  4 signal_error (as signal_error_prefix)  5 raise_signal
//   6 construct_signal_list  7 get_signal_name  8 po_changed  9-14 get/set_ifc_num/vec/str
//   15 frame_advance  16 render  17 read_enx  18 handle_enx_chunk  19 parse_instance  20 post_load
//   21 make_instance  22 set_flags  23 set_ext_flags  24 set_default_active  25 free_vrep_build_data
//   26 set_radius  27 get_radius  28 get_ext_flag16  29 set_ext_flag16  30 is_active  31 set_active
//   32 zero_query_1  33 are_collisions_enabled  34 enable_collisions  35 collides_with_characters
//   36 collides_with_objects  37 collides_with_objects_alt  38 set_character_collision
//   39 set_object_collision  40 set_object_collision_alt  41 get_flag6  42 set_flag6  43 is_stationary
//   44 set_stationary  45 is_walkable  46 set_walkable  47 get_flag12  48 set_flag12  49 is_visible
//   50 set_visible  51 is_rendered  52 render_triangle  53 render_motion_trail  54 has_motion_blur
//   55 motion_blur_on  56 has_motion_trail  57 motion_trail_on_axis  58 motion_trail_on_two_colors
//   59 motion_trail_on  60 get_flag20  61 get_flag16  62 set_flag16  63 get_flag31  64 set_flag31
//   65 get_colgeom  66 set_colgeom_flags  67 update_colgeom_po  68 clear_colgeom_flag  69 prepare_colgeom
//   70 zero_query_2  71 zero_query_3  72 collision_weight  73 get_velocity  74 get_angular_velocity
//   75 far_query  76 zero_query_4  77 get_zero_vector  78 zero_query_5  79 copy_zero_vector
//   80 zero_query_6  81 colgeom_point_query  82 is_picked_up  83 spare_hook_1  84 vrep_distance_query
//   85 get_visual_center  86 get_visual_radius  87 get_visual_rep  88 get_mesh  89 spare_hook_2
//   90 unused_kind_test_1  91 get_visual_rep_name  92 get_anim_name_prefix  93 has_anim_name_prefix
//   94-126 the kind tests (is_a_beam ... is_a_sky, with skips_sector_update at 105)  127 advance_age
//   128 post_frame  129 false_query  130 get_abs_position  131 get_bounding_radius  132 get_abs_po
//   133 get_self  134 add_to_region  135 remove_from_region  136 compute_sector  137 get_region
//   138 force_region  139 force_current_region  140 unforce_regions  141 force_regions_like
//   142 record_motion_samples  143-148 the camera operations  149-158 the light operations
//   159 get_light_set  160 create_light_set  161 has_last_po  162 had_last_po  163 get_last_po
//   164 start_timed_transform  165 start_timed_translate  166 update_last_po  167 get_last_capsule
//   168 get_last_position  169 get_render_passes  170 set_age  171 set_scene_anim
//   172 clear_scene_anim  173 reset  174 remove_from_world  175 get_hit_points  176 get_max_hit_points
//   177 add_item  178 use_item  179 compute_collision_bbox  180 item_notify  181 copy_mesh_from
//   182 is_targetable  183 test_segment  184 get_detonate_position  185 hook_footstep_sounds
//   186 fades_with_distance  187 suspend  188 unsuspend  189 needs_frame_advance  190 has_animated_vrep
//   191 update_region_frame_lists  192 update_region_render_lists  193 update_region_collision_lists
//   194 is_alive  195 is_alive_alt  196 is_alive_any  197 set_ext_flag19  198 ifl_play  199 ifl_lock
//   200 ifl_pause  201 set_render_color  202 set_render_scale  203 set_render_depth_scale

#include <cstdint>
#include <optional>

#include "core/base/frame_counter.h"
#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/color32.h"
#include "core/math/colorf.h"
#include "core/math/po.h"
#include "core/math/spline.h"
#include "entity/base/anim_slots.h"
#include "entity/base/bone.h"
#include "entity/base/entity_components.h"
#include "entity/base/entity_handle.h"
#include "entity/base/entity_id.h"
#include "entity/base/entity_names.h"

namespace zv {

class ai_interface;
class animation;
class chunk_file;
class anim_ctrl;
class anim_interface;
class colgeom;
class convex_box_interface;
class damage_interface;
class entity_anim;
class entity_maker_record;
class entity_widget;
class level_portal;
class level_region;
class level_region_entry;
class level_terrain;
class light_manager;
class physical_interface;
class render_context;
class script_data_interface;
class sound_ifc;
class time_interface;
class visual_rep;
class vm_thread;
struct gfxMesh;
struct motion_effects;
struct motion_trail_ring;

// Flag word 1: state bits.
enum : uint32_t {
  F1_HAS_COLGEOM = 0x1,              // collision geometry present (set by reset)
  F1_COLLISIONS = 0x2,               // collisions enabled
  F1_MOVES = 0x4,                    // clear: stationary
  F1_WALKABLE = 0x8,
  F1_CHARACTER_COLLISION = 0x10,     // collides with characters
  F1_OBJECT_COLLISION = 0x20,        // collides with objects
  F1_FLAG6 = 0x40,
  F1_HAS_MESH = 0x100,               // has something to draw (mesh or visual rep)
  F1_VISIBLE = 0x200,
  F1_MOTION_BLUR = 0x400,
  F1_MOTION_TRAIL = 0x800,
  F1_FLAG12 = 0x1000,
  F1_DRAWN = 0x4000,                 // drawn this frame (the world's draw pass)
  F1_FLAG16 = 0x10000,
  F1_ACTIVE = 0x20000,               // advanced every frame
  F1_HIRES_SHADOW = 0x80000,
  F1_FLAG20 = 0x100000,              // a scene animation has the camera
  F1_OBJECT_COLLISION_ALT = 0x200000,
  F1_FLAG23 = 0x800000,
  F1_FAR_FOG = 0x4000000,
  F1_MOVABLE = 0x8000000,
  F1_REGIONS_FORCED = 0x10000000,
  F1_SHARED_COLGEOM = 0x20000000,    // collision geometry shared through the collision cache
  F1_SUSPENDED = 0x40000000,
  F1_HIDDEN_MEMBER = 0x80000000,
};

// Flag word 2: kind, surface and game-play bits.
enum : uint32_t {
  F2_ACTIONABLE = 0x4,
  F2_USE_FACING = 0x8,
  F2_SCANABLE = 0x10,
  F2_BEAMABLE = 0x20,
  F2_DOOR = 0x40,
  F2_DOOR_CLOSED = 0x80,             // mirrored into the door's portal
  F2_FROM_INSTANCE_FILE = 0x200,     // placed by the level's instance file
  F2_PROTOTYPE_MESH = 0x400,
  F2_MEMBER = 0x800,                 // conglomerate member
  F2_STATUS_APPLIED = 0x1000,
  F2_INVULNERABLE = 0x2000,
  F2_FLAG16 = 0x10000,
  F2_NOT_TARGETABLE = 0x20000,
  F2_FLAG18 = 0x40000,               // cleared when hidden
  F2_FLAG19 = 0x80000,
  F2_FILE_WALKABLE = 0x100000,       // walkable from the entity file
  F2_RELEASED = 0x400000,            // released to the entity maker's cache
  F2_NONCRAWL = 0x800000,
  F2_COVER = 0x1000000,
  F2_DONT_OPTIMISE = 0x2000000,
  F2_IN_SCENE_ANIM = 0x4000000,
  F2_SMALLCRAWL = 0x8000000,
  F2_AI_SEES_THROUGH = 0x10000000,
  F2_REFILE_PENDING = 0x20000000,    // moved: compute_sector due
  F2_MUSTCRAWL = 0x40000000,
  F2_SPECIAL_TARGET = 0x80000000,
};

// Flag word 3.
enum : uint32_t {
  F3_USE_AMBIENT = 0x1,  // the render colour is a tint even when opaque white
};

// What the entity keeps of a pending timed move and of its previous frame.
struct move_record {
  struct capsule_copy {
    vector3d base;
    vector3d end;
    float radius;
  };
  bool move_pending = false;
  bool was_pending = false;
  po pending;                  // identity when none
  float duration = 0.0f;       // seconds
  vector3d last_position{0.0f, 0.0f, 0.0f};
  std::optional<capsule_copy> last_capsule;  // made on first need; ends in world space
  vector3d frame_motion{0.0f, 0.0f, 0.0f};  // what the steps that moved the body this frame recorded
};

// How an entity's mesh is drawn: its colour and scales.
struct entity_render_record {
  color32 color{255, 255, 255, 255};
  vector3d scale{1.0f, 1.0f, 1.0f};
  float depth_scale = 1.0f;
};

struct entity_box {
  vector3d min;
  vector3d max;
};

// The entity's rarer data, made on first need.
struct entity_extension {
  using render_record = entity_render_record;
  using box = entity_box;
  node_vector<entity*> items;                 // carried item entities, in the order added
  entity* current_item = nullptr;             // the item used last; one of items, or null
  colgeom* geometry = nullptr;                // collision geometry
  node_vector<entity_handle> collision_exceptions;  // entities this one does not collide with
  std::optional<render_record> render;
  level_portal* door_portal = nullptr;        // the portal this door opens and closes; the level's
  std::optional<box> collision_box;
  motion_effects* motion = nullptr;           // blur and trail; owned, made by the first start
  anim_slot_record* anim_slots = nullptr;     // owned, made by the first play
};

class entity : public bone {
public:
  enum signal_id : int {
    ACTIVATED_BY_CHARACTER, DAMAGED, DESTROYED, RADIO_DETONATE, USE_ITEM, ANIM_ACTION, ATTACK_BEGIN,
    ATTACK_END, ATTACK, FOOTSTEP_L, FOOTSTEP_R, RUMBLE_LOW, RUMBLE_MEDIUM, RUMBLE_HIGH, RUMBLE_STOP,
    AI_STATE_IDLE, AI_STATE_ALERTED, AI_STATE_COMBAT, AI_STATE_INCREMENT, AI_STATE_DECREMENT,
    AI_BOSS_SIGNAL_1, AI_BOSS_SIGNAL_2, AI_BOSS_SIGNAL_3, AI_BOSS_SIGNAL_4, GENERIC_SIGNAL_1,
    GENERIC_SIGNAL_2, GENERIC_SIGNAL_3, GENERIC_SIGNAL_4, GENERIC_SIGNAL_5, FADED_OUT,
    SCENE_ANIM_FINISHED, SCENE_ANIM_ENDING, BOUNCED, AI_NEW_THREAT, AI_LOST_THREAT, PICKED_UP, PUT_DOWN,
    BEING_WEBBED,
    SIGNAL_COUNT  // 38; kinds number their own signals from here
  };

  // The constructors: ENTITY with the given flags; a flavor with the given flags; a flavor with a
  // body part id (flags 0); a flavor with a body part name (looked up, added when new; null: -1).
  entity(const entity_id& identity, uint32_t creation_flags);
  entity(const entity_id& identity, entity_flavor kind, uint32_t creation_flags);
  entity(const entity_id& identity, entity_flavor kind, int16_t body_part);
  entity(const entity_id& identity, entity_flavor kind, const char* body_part_name);

  // 1. Releases the records and components, leaves the regions and the registry (the name goes with
  // it), deletes the link (the children become roots), then the signals.
  ~entity() override;

  // 2-8: the signaller's and the bone's.
  bool is_entity() const override { return true; }
  // "Entity: <name>\nFlavor: <flavor name>\n", before every signal error's text.
  pooled_string signal_error_prefix() const override;
  void construct_signal_list() override { make_signal_list(SIGNAL_COUNT); }
  // The entity signal name of index 0..37; the empty text for any other index.
  pooled_string get_signal_name(int index) override { return pooled_string(entity_signal_name(index)); }

  // The id of the first of the 38 signal names (in id order) that ends with text, compared byte by
  // byte ("DAMAGED", "::DAMAGED" and "entity::DAMAGED" all give 1); 0xffff when none does. Kinds
  // with signals of their own ask this first, then their own names.
  static int get_signal_id(const char* text);

  // 9-14: keyed accessors, offered to the components in turn until one answers: damage, script
  // data, AI, physical, then (numbers only) time. False when none does.
  virtual bool get_ifc_num(const packed_name& key, float& out);
  virtual bool set_ifc_num(const packed_name& key, float value);
  virtual bool get_ifc_vec(const packed_name& key, vector3d& out);
  virtual bool set_ifc_vec(const packed_name& key, const vector3d& value);
  virtual bool get_ifc_str(const packed_name& key, pooled_string& out);
  virtual bool set_ifc_str(const packed_name& key, const pooled_string& value);

  // 15. The frame's work of dt seconds: the blur and trail timers, the sound, damage and physical
  // components' steps, a visible entity's lights, then the samples that are due.
  virtual void frame_advance(float dt);
  // 16. Queues the mesh (when there is something to draw, the entity is visible and has a mesh)
  // with its texture frame, render colour and scales; with pass bit 0x2 also the motion trail.
  // context is handed on, not read.
  virtual void render(render_context* context, int pass_flags, float alpha);

  // 17. Reads an extension file section by section up to its end; a section no handler takes is
  // fatal "<file base name>: unknown chunk '<label>' for entity <name>(<FLAVOR>)".
  virtual void read_enx(chunk_file& file);
  // 18. Reads the section of an extension file that label begins; true when it was one of this
  // kind's (its data is then consumed), false otherwise (nothing read).
  virtual bool handle_enx_chunk(chunk_file& file, const pooled_string& label);
  // 19. Reads the labelled section of a scene's instance of this entity; true when handled.
  virtual bool parse_instance(const pooled_string& label, chunk_file& file);
  // 20. Door set-up (the nearest fitting portal), then post_load of every carried item.
  virtual void post_load();
  // 21. A new entity of this kind copying this one (the prototype) under id with the construction
  // flags; the base kind makes a plain entity.
  virtual entity* make_instance(const entity_id& identity, uint32_t construction_flags);
  // 22, 23. Sets (on) or clears mask in flag word 1 / flag word 2.
  virtual void set_flags(uint32_t mask, bool on);
  virtual void set_ext_flags(uint32_t mask, bool on);
  // 24. Inactive for ENTITY, MARKER, MIC, LIGHT_SOURCE and CONGLOMERATE, active for the others.
  virtual void set_default_active();
  // 25. A mesh visual rep frees its build data.
  virtual void free_vrep_build_data();
  virtual void set_radius(float r) { radius = r; }
  virtual float get_radius() const { return radius; }
  virtual bool get_ext_flag16() const { return (flag_word2 & F2_FLAG16) != 0; }
  virtual void set_ext_flag16(bool on) { set_bits(flag_word2, F2_FLAG16, on); }
  virtual bool is_active() const { return (flag_word1 & F1_ACTIVE) != 0; }
  virtual void set_active(bool on) { set_bits(flag_word1, F1_ACTIVE, on); }
  virtual int zero_query_1() const { return 0; }
  virtual bool are_collisions_enabled() const { return (flag_word1 & F1_COLLISIONS) != 0; }
  // 34. When bit 1 changes: sets or clears it and, with refile, refiles the collision lists.
  virtual void enable_collisions(bool on, bool refile);
  // 35-37. The flag bit, a collision geometry, and the geometry's own test.
  virtual bool collides_with_characters() const;
  virtual bool collides_with_objects() const;
  virtual bool collides_with_objects_alt() const;
  virtual void set_character_collision(bool on) { set_bits(flag_word1, F1_CHARACTER_COLLISION, on); }
  virtual void set_object_collision(bool on) { set_bits(flag_word1, F1_OBJECT_COLLISION, on); }
  virtual void set_object_collision_alt(bool on) { set_bits(flag_word1, F1_OBJECT_COLLISION_ALT, on); }
  virtual bool get_flag6() const { return (flag_word1 & F1_FLAG6) != 0; }
  virtual void set_flag6(bool on) { set_bits(flag_word1, F1_FLAG6, on); }
  virtual bool is_stationary() const { return (flag_word1 & F1_MOVES) == 0; }
  virtual void set_stationary(bool on) { set_bits(flag_word1, F1_MOVES, !on); }
  virtual bool is_walkable() const { return (flag_word1 & F1_WALKABLE) != 0; }
  virtual void set_walkable(bool on) { set_bits(flag_word1, F1_WALKABLE, on); }
  virtual bool get_flag12() const { return (flag_word1 & F1_FLAG12) != 0; }
  virtual void set_flag12(bool on) { set_bits(flag_word1, F1_FLAG12, on); }
  virtual bool is_visible() const { return (flag_word1 & F1_VISIBLE) != 0; }
  // 50. Shows or hides: refiles the render lists, and a shown entity's light set takes its region's
  // ambient colour. Nothing when unchanged.
  virtual void set_visible(bool on);
  virtual bool is_rendered() const { return is_visible(); }
  // 52. One triangle of the current scratch mesh: p0 coloured ca, p1 cc, p2 cb.
  virtual void render_triangle(const vector3d& p0, const vector3d& p1, const vector3d& p2, color32 ca,
                               color32 cb, color32 cc, bool additive);
  // 53. Draws the trail strip between the two curves through its samples (pass bit 0x2, more than one
  // sample); a fading trail first loses a sample and is deleted when none is left.
  virtual void render_motion_trail(render_context* context, int pass_flags, float alpha);
  virtual bool has_motion_blur() const;
  // 55. Blur samples of the relative po every interval seconds, n of them kept; a count of 0 or
  // less is refused with a warning.
  virtual void motion_blur_on(float strength, int n, float interval);
  virtual bool has_motion_trail() const;
  // 57-59. A trail of n samples every interval seconds: between the positions of two entities, or
  // along an axis row of one entity's absolute po, length to each side. The head has the given
  // alpha (0-255). A count of 0 or less, or no (first) entity, is refused with a warning.
  virtual void motion_trail_on_axis(entity* source, float length, int axis, color32 color, int alpha,
                                    float interval, int n, bool additive);
  virtual void motion_trail_on_two_colors(entity* first, entity* second, color32 first_color, color32 second_color,
                                          int alpha, float interval, int n, bool additive);
  virtual void motion_trail_on(entity* first, entity* second, color32 color, int alpha, float interval, int n,
                               bool additive);
  virtual bool get_flag20() const { return (flag_word1 & F1_FLAG20) != 0; }
  virtual bool get_flag16() const { return (flag_word1 & F1_FLAG16) != 0; }
  virtual void set_flag16(bool on) { set_bits(flag_word1, F1_FLAG16, on); }
  virtual bool get_flag31() const { return (flag_word1 & F1_HIDDEN_MEMBER) != 0; }
  virtual void set_flag31(bool on) { set_bits(flag_word1, F1_HIDDEN_MEMBER, on); }

  // 65-69: collision geometry.
  virtual colgeom* get_colgeom() const { return ext != nullptr ? ext->geometry : nullptr; }
  // A mesh geometry sets or clears mask in its flag word; other kinds ignore it.
  virtual void set_colgeom_flags(uint32_t mask, bool on);
  // Hands the geometry p (null: the absolute po) for its world-space form.
  virtual void update_colgeom_po(const po* p);
  virtual void clear_colgeom_flag();
  // With a geometry that is not yet transformed and not shared: update_colgeom_po(p); then the
  // geometry takes the scale. Answers the geometry (null without one).
  virtual colgeom* prepare_colgeom(const po* p, float scale);

  virtual int zero_query_2() const { return 0; }
  virtual int zero_query_3() const { return 0; }
  virtual float collision_weight() const { return 1.0f; }
  // 73. The velocity of the entity's origin in the world: its own body's velocity, a pending timed
  // move's rate, and under a parent the root's velocity and spin at the entity's lever arm.
  virtual void get_velocity(vector3d& out);
  // 74. The physical component's angular velocity, else zero.
  virtual void get_angular_velocity(vector3d& out);
  virtual float far_query() const { return 1000.0f; }
  virtual float zero_query_4() const { return 0.0f; }
  virtual const vector3d& get_zero_vector() const;
  virtual float zero_query_5() const { return 0.0f; }
  virtual void copy_zero_vector(vector3d& out) const { out = vector3d(0.0f, 0.0f, 0.0f); }
  virtual float zero_query_6(float, float) const { return 0.0f; }
  // 81. The geometry's support point for direction.
  virtual void colgeom_point_query(vector3d& out, const vector3d& direction);
  virtual bool is_picked_up() const { return false; }
  virtual void spare_hook_1(int, int) {}
  // 84. The visual rep's distance test from point; 0 without a rep.
  virtual float vrep_distance_query(const vector3d& point) const;
  // 85, 86. The mesh's bounding sphere centre in world space and its radius; without a mesh the
  // absolute position and 0.
  virtual vector3d get_visual_center();
  virtual float get_visual_radius();
  virtual visual_rep* get_visual_rep() const { return vrep; }
  virtual gfxMesh* get_mesh() const { return mesh; }
  virtual void spare_hook_2(int) {}
  virtual bool unused_kind_test_1() const { return false; }
  virtual pooled_string get_visual_rep_name() const { return pooled_string("\n"); }
  virtual pooled_string get_anim_name_prefix() const { return pooled_string("\n"); }
  virtual bool has_anim_name_prefix() const { return false; }

  // 94-126: kind tests, false here; the kinds that are one answer true.
  virtual bool is_a_beam() const { return false; }
  virtual bool is_a_camera() const { return false; }
  virtual bool is_a_station_camera() const { return false; }
  virtual bool is_a_game_camera() const { return false; }
  virtual bool is_a_quillo_camera() const { return false; }
  virtual bool is_a_mouselook_camera() const { return false; }
  virtual bool is_a_sniper_camera() const { return false; }
  virtual bool is_a_conglomerate() const { return false; }
  virtual bool is_a_turret() const { return false; }
  virtual bool unused_kind_test_2() const { return false; }
  virtual bool is_a_light() const { return false; }
  // True: compute_sector leaves the regions alone.
  virtual bool skips_sector_update() const { return false; }
  virtual bool is_a_marker() const { return false; }
  virtual bool is_a_rectangle_marker() const { return false; }
  virtual bool is_a_cube_marker() const { return false; }
  virtual bool unused_kind_test_3() const { return false; }
  virtual bool is_a_particle_generator() const { return false; }
  virtual bool unused_kind_test_4() const { return false; }
  virtual bool unused_kind_test_5() const { return false; }
  virtual bool is_an_item() const { return false; }
  virtual bool is_a_switch() const { return false; }
  virtual bool is_an_item_child() const { return false; }
  virtual bool is_a_handheld_item() const { return false; }
  virtual bool is_a_gun() const { return false; }
  virtual bool is_a_thrown_item() const { return false; }
  virtual bool is_a_melee_item() const { return false; }
  virtual bool is_a_morphable_item() const { return false; }
  virtual bool unused_kind_test_6() const { return false; }
  virtual bool unused_kind_test_7() const { return false; }
  virtual bool is_a_grenade() const { return false; }
  virtual bool is_guided() const { return false; }
  virtual bool is_a_scanner() const { return false; }
  virtual bool is_a_sky() const { return false; }

  virtual void advance_age(float dt) { age.time += dt; }
  // 128. Run by the world for every active entity after collisions; nothing here.
  virtual void post_frame() {}
  virtual bool false_query(int) const { return false; }
  // 130, 132. The bone's, as operations that kinds may replace.
  virtual vector3d get_abs_position() { return bone::get_abs_position(); }
  virtual float get_bounding_radius() { return get_visual_radius(); }
  virtual const po* get_abs_po() { return bone::get_abs_po(); }
  virtual entity* get_self() { return this; }

  // 134-141: regions.
  virtual void add_to_region(level_region* r);
  virtual void remove_from_region(level_region* r);
  // Refiles the entity in the regions of its position: one region for a point-like entity, every
  // region its bounding sphere reaches through passable portals for one with a bounding radius.
  // Nothing when the regions are forced, the kind skips it, the position is unchanged since the last
  // refiling, or the position is in solid space. Clears flag word 2 bit 29 first.
  virtual void compute_sector(level_terrain* terrain, bool filter);
  virtual level_region_entry* get_region() const { return primary_region; }
  // Forces the regions: the set stays as set by hand. A first force empties the set; r (when not
  // null) joins it.
  virtual void force_region(level_region_entry* r);
  virtual void force_current_region();
  // Ends forcing: the set is emptied and the next compute_sector files the entity again.
  virtual void unforce_regions();
  virtual void force_regions_like(entity* other);
  // 142. Writes the samples that are on (the trail's unless it fades) and restarts their timers.
  virtual void record_motion_samples();

  // 143-148: camera operations; nothing on other kinds.
  virtual void camera_set_target(const vector3d&) {}
  virtual void camera_set_roll(float) {}
  virtual void camera_set_collide_with_world(bool) {}
  virtual bool camera_slide_to(const vector3d&, const vector3d&, float, float) { return false; }
  virtual bool camera_slide_to_orbit(const vector3d&, float, float, float, float) { return false; }
  virtual void camera_orbit(const vector3d&, float, float, float) {}

  // 149-158: light operations; on other kinds each is fatal "<name> is not a light source.".
  virtual colorf get_light_color();
  virtual void set_light_color(const colorf&);
  virtual colorf get_light_additive_color();
  virtual void set_light_additive_color(const colorf&);
  virtual float get_light_near_range();
  virtual void set_light_near_range(float);
  virtual float get_light_cutoff_range();
  virtual void set_light_cutoff_range(float);
  virtual void add_light_category(int);
  virtual void remove_light_category(int);
  // 159. The entity's light set, else its parent's, else null.
  virtual light_manager* get_light_set();
  // 160. Makes the light set when missing (when the visual subsystem can make one).
  virtual void create_light_set();

  // 161-168: timed moves and the previous frame.
  virtual bool has_last_po() const { return move != nullptr && move->move_pending; }
  virtual bool had_last_po() const { return move != nullptr && move->was_pending; }
  // The pending move's po, or the identity.
  virtual const po& get_last_po() const;
  // Queue a timed move for seconds (nothing for seconds <= 0): a delta po composed after a pending
  // one, or an offset added to it. Fatal "Tried to manipulate static walkable object, ID: <name>"
  // for walkable scenery that is not movable and has a collision box.
  virtual void start_timed_transform(const po& delta, float seconds);
  virtual void start_timed_translate(const vector3d& offset, float seconds);
  // Starts a frame of the move record: the pending move becomes last frame's, the current position
  // and capsule are kept.
  virtual void update_last_po();
  virtual const move_record::capsule_copy* get_last_capsule() const;
  virtual vector3d get_last_position();

  // 169. The passes the entity draws in (PASS_* bits of visual/visual_rep.h).
  virtual uint32_t get_render_passes();
  virtual void set_age(float t) { age.time = t; }
  // 171. A scene animation drives the entity; refused (false) when one of higher priority does.
  virtual bool set_scene_anim(anim_ctrl* controller);
  // 172. Forgets the scene animation (the controller is not touched).
  virtual void clear_scene_anim();
  // 173. Readies a pooled or cached entity for reuse with new flags (bits 8, 9, 19, 29 and 31 of
  // flag word 1 keep their old value).
  virtual void reset(uint32_t new_flags);
  // 174. Detaches the scene animation, takes the entity out of its regions and its playing
  // animations out of their players.
  virtual void remove_from_world();
  // 175, 176. The damage component's hit points and maximum, else 1.
  virtual float get_hit_points() const;
  virtual float get_max_hit_points() const;
  // 177. Gives the entity an item to carry: the item is marked carried and taken out of its
  // regions; merged into a carried stack (false: its count moves there and it joins no list) or
  // appended (true: out of the world's item list and out of another carrier's item list, hidden,
  // a hand-held item without owner owned by this entity, its callback script started). An entity
  // that is not an item is fatal "<carrier>: add_item: <entity> is not an item".
  virtual bool add_item(entity* item);
  // 178. Makes item (not null) the current item; it raises "item::USE", then this entity USE_ITEM.
  virtual void use_item(entity* item);
  // 179. Grows the collision box (made when missing) over the collision mesh's vertices in world
  // space; nothing unless the geometry is a mesh.
  virtual void compute_collision_bbox();
  // 180. Nothing: no kind answers it and nothing calls it.
  virtual void item_notify(entity* item, int what, int a, int b, float c, float d) {}
  // 181. The mesh becomes other's; flag word 1 bit 8 follows whether there is one.
  virtual void copy_mesh_from(entity* other);
  virtual bool is_targetable() const { return (flag_word2 & F2_NOT_TARGETABLE) == 0; }
  // 183. True when the segment p0-p1 hits the entity: the collision test, or an end of the segment
  // inside the capsule (the hit is then that end, the normal from the other end towards it).
  // hit and normal may be null; extra_radius and one_sided are passed to the collision test.
  virtual bool test_segment(const vector3d& p0, const vector3d& p1, vector3d* hit, vector3d* normal,
                            float extra_radius, bool one_sided);
  virtual void get_detonate_position(vector3d& out) { out = get_abs_position(); }
  // 185. With a sound component: FOOTSTEP_L and FOOTSTEP_R play the sound group "FOOTSTEP", or
  // "FOOTSTEP_WALL" when the entity's up axis is not within about 37 degrees of the world's.
  virtual void hook_footstep_sounds();
  // 186. Under the start-up flag DISTANCE_FADING, the visual rep's own answer.
  virtual bool fades_with_distance() const;
  // 187, 188. Sets / clears flag word 1 bit 30; an AI is disabled / enabled with it.
  virtual void suspend();
  virtual void unsuspend();
  // 189. Whether the regions file the entity in their per-frame lists.
  virtual bool needs_frame_advance() const;
  // 190. A visual rep with more than one texture frame, or one that animates.
  virtual bool has_animated_vrep() const;
  // 191-193. Each region of the set re-tests the entity against that list's rule.
  virtual void update_region_frame_lists();
  virtual void update_region_render_lists();
  virtual void update_region_collision_lists();
  // 194. False only with a damage component at 0 hit points or less.
  virtual bool is_alive() const;
  virtual bool is_alive_alt() const { return false; }
  virtual bool is_alive_any() const { return is_alive() || is_alive_alt(); }
  virtual void set_ext_flag19() { flag_word2 |= F2_FLAG19; }
  // 198-200. Texture-frame animation: play on from the frame shown, show one frame still (ignored
  // outside the rep's frames), hold the current frame.
  virtual void ifl_play();
  virtual void ifl_lock(int frame);
  virtual void ifl_pause();
  // 201-203. Store into the render record (made when missing).
  virtual void set_render_color(const color32& c);
  virtual void set_render_scale(const vector3d& s);
  virtual void set_render_depth_scale(float s);

  // ---- Components and records (not virtual) ----

  // Makes the component when missing (callers test for null first); delete destroys it.
  void create_ai_interface();  // through the AI core's maker; nothing before it starts
  void create_convex_box();
  void delete_ai_interface();
  void delete_anim_interface() { anim.destroy(); }
  void delete_damage_interface() { damage.destroy(); }
  void delete_physical_interface() { physical.destroy(); }
  void delete_script_data_interface() { script_data.destroy(); }
  void delete_sound_ifc() { sound.destroy(); }
  void delete_time_interface() { time.destroy(); }
  void delete_convex_box();

  // Every handle taken so far answers null from now on; later handles answer the entity again (the
  // maker's cache, when it takes an entity back).
  void renew_handle();

  entity_extension& get_extension();  // made zero-filled on first need
  move_record& get_move_record();     // nothing pending, identity, no capsule

  // Copies the flag words of other (a new conglomerate takes its prototype's): word 2 all but bits
  // 8-11, 18 and 19; word 3 bit 0; word 1 only bits 8, 9, 19, 29 and 31. Then the walkable rule.
  void copy_flags_from(const entity& other);
  // Word 1 takes bits 8, 9, 19, 29 and 31 from instance_flags; then the walkable rule.
  void take_instance_flags(uint32_t instance_flags);
  // The visual rep of that name from the bank (null when the bank has none).
  void set_visual_rep(const pooled_string& name);
  // Forgets the visual rep; answers whether there was one.
  bool clear_visual_rep();
  // The light count of get_light_set: 1 without one; set stores at most 3, nothing without one.
  unsigned get_max_lights();
  void set_max_lights(unsigned n);
  // The collision-geometry step of destruction: a shared geometry goes back to the collision
  // cache, an own one is deleted.
  void release_colgeom();
  // prepare_colgeom(null, 1), then the geometry's support point for direction.
  void get_colgeom_point(vector3d& out, const vector3d& direction);

  // Starts a thread of the level script function "<lower-cased name>(entity)" with this entity;
  // warns "<entity>: script function '<signature>' not found" when there is none. Null for an empty
  // name or a missing function.
  vm_thread* run_script_function(const pooled_string& name);
  // Runs the level script function "<lower-cased name>()" at once; nothing when it is missing.
  void run_global_script(const pooled_string& name);

  void get_position(vector3d& out) { out = get_abs_position(); }
  bool has_mesh() const { return get_mesh() != nullptr; }
  int get_mesh_bone_count() const;
  int get_item_count() const { return ext != nullptr ? static_cast<int>(ext->items.size()) : 0; }

  // ---- Inventory ----
  //
  // Without an item list every look-up answers null (or -1). Names and ids compare exactly,
  // case-sensitively; the first match in list order wins.

  entity* get_item(unsigned index) const;
  int get_item_index(const entity* item) const;
  entity* get_current_item() const { return ext != nullptr ? ext->current_item : nullptr; }
  // The first carried item that item (a newcomer) stacks onto.
  entity* find_stackable_item(entity* item) const;
  entity* get_item_by_name(const pooled_string& name) const;
  entity* find_handheld_by_id(const pooled_string& id) const;
  // The next (previous) carried item with a count other than 0 after item, wrapping; item itself
  // when no other has one; null when none has a count above 0.
  entity* next_available_item(entity* item) const;
  entity* prev_available_item(entity* item) const;
  // Gives every usable item to target (stacking there), or without one drops it scattered around
  // this entity, not to be picked up for half a second. Brain weapons and empty items (but a
  // thrown one that may be dropped empty) stay in the list.
  void disgorge_items(entity* target);
  // Takes every entry of item out of the item list, and item out of being the current item; the
  // item itself is left as it is. For an item leaving this carrier without being given away.
  void forget_item(const entity* item);
  // The displacement that pending timed moves will give a point at local_offset (zero with
  // skip_local), up the chain of parents that are not the body's floor.
  void pending_move_offset(vector3d& out, bool skip_local, const vector3d& local_offset);

  // ---- Entity files ----

  // A plain entity (body part -1, identity po) of kind made from the entity chunk of file, which
  // stands after its kind keyword; reads up to the chunk's "chunkend".
  static entity* entity_from_file(chunk_file& file, const entity_id& identity, entity_flavor kind,
                                  uint32_t construction_flags);
  // A plain entity (flags 0, body part -1) from the old-style file name + ".ent". The reader stays
  // open for the caller unless close is set.
  static entity* entity_from_old_file(const pooled_string& name, const entity_id& identity, entity_flavor kind,
                                      bool close);
  // The labels of an entity chunk up to its "chunkend": mesh, visual rep, bone, collision.
  void read_entity_chunk(chunk_file& file);
  // The prototype's file-given state into e: kind, flags, looks, collision, weapons, components.
  static void copy_instance_data(entity& e, entity& prototype);
  // Applies the flag change requests of a creation-flag or "status" word (bits 9 to 29).
  void apply_flag_requests(uint32_t requests);
  // Extension files being read through "enx_include" right now.
  static inline int enx_include_depth = 0;

  // ---- Frame advance and rendering ----

  float get_age() const { return age.time; }
  void reset_age() { age.time = 0.0f; }
  // The visual rep drawn from a draw record of the application's pool (beams): value and light_set
  // go into the record, base_flags are its draw flags before the entity's own; alpha scales the
  // render colour's.
  void render_visual_rep(int32_t value, int pass_flags, light_manager* light_set_arg, uint32_t base_flags,
                         float alpha);
  // Blur off: the ring is deleted.
  void motion_blur_off();
  // The trail fades out (a sample less per drawn frame) and is then deleted.
  void motion_trail_off();
  // Trail off at once: the ring is deleted.
  void delete_motion_trail();

  // ---- Animation slots (0 to 14) ----
  //
  // Slots of a script or a data file outside 0 to 14 are fatal ("<name>: animation slot <n> is
  // outside 0 to 14").

  enum : int { ANIM_SLOT_COUNT = anim_slot_count };
  // Loads the animation file (prefixed with the entity's animation name prefix when it has one)
  // into the world's animation bank; the bank's answer.
  bool load_anim(const pooled_string& name);
  // Plays a loaded animation in the slot ("<name>: play_anim('<anim>'): must load anim before
  // playing" when it is not loaded). The instance running that animation in the slot stays and
  // only takes the start time (and the loop and reverse flags); otherwise the slot's instance (or
  // a pooled one) is set up again. Answers the slot's instance.
  entity_anim* play_anim(int slot, const pooled_string& name, float start, uint32_t play_flags, int loops);
  entity_anim* play_anim_slot0(const pooled_string& name, float start, uint32_t play_flags, int loops) {
    return play_anim(ANIM_PRIMARY_A, name, start, play_flags, loops);
  }
  entity_anim* play_anim_slot0_quarter(const pooled_string& name, uint32_t play_flags, int loops) {
    return play_anim(ANIM_PRIMARY_A, name, -0.25f, play_flags, loops);
  }
  // Plays an image that is not in the bank (a scene's own) in the slot under name, as play_anim.
  entity_anim* play_anim_image(int slot, const pooled_string& name, animation* image, float start,
                               uint32_t play_flags, int loops);
  // A blend of a and b with their weights, named "(a+b)"; both must be loaded (a tested first).
  entity_anim* play_anim_blend(int slot, const pooled_string& a, const pooled_string& b, float wa, float wb,
                               float start, uint32_t play_flags, int loops);
  // The slot's instance while it is attached, else null. Without a slot record every slot is empty.
  entity_anim* get_anim(int slot) const;
  // Takes the slot's playing instance out of its player, which releases it into the pool.
  void kill_anim(int slot);
  // True for an empty slot, an instance that is not attached, or one that has played to its end
  // without loops left.
  bool anim_finished(int slot) const;
  // True while the slot's attached instance is within its end window of its end.
  bool anim_near_end(int slot) const;
  // The player lets the instance go: it is cleared into the pool and its slot emptied; the active
  // instances of lower slots are attached again to drive the bones it drove.
  void release_anim(entity_anim* instance);
  // entity_anim::clear of every attached instance of the slots.
  void clear_all_anims();
  // Every attached instance of the slots set up again on this entity (after the skeleton changed).
  void rebind_anims();

  // ---- Regions, visibility, doors and lookups ----

  // Adds a region to the set; true when it was not there.
  bool add_region(level_region_entry* r);
  // remove_from_region for every region of the set (when the world exists), then empties it.
  void remove_from_regions();
  // The primary region; with forced regions the first of the set (null when empty).
  level_region_entry* get_primary_region() const;
  bool in_active_region() const;
  // set_visible on the entity, then on every child, depth first.
  void set_visible_family(bool on);
  // On: door and closed (a door portal is closed); off: not a door.
  void set_is_door(bool on);
  // Flag word 2 bit 7 = closed for a door, cleared otherwise; the portal follows a change. Answers
  // the new bit.
  bool set_door_closed(bool closed);
  // Turns the entity so that its z axis points at target, without roll; the position stays.
  void look_at(const vector3d& target);
  void add_collision_exception(entity* e);
  void remove_collision_exception(entity* e);
  // Climbs the parents while flag word 2 bit 11 (conglomerate member) is set.
  entity* get_conglomerate_root();
  bool has_entity_collision() const;
  bool has_camera_collision() const;
  bool is_hero() const;

  // ---- Placement ----

  // Moves the entity back along v by up to d, with its pending timed move; nothing without one.
  void push_out_along(const vector3d& v, float d);
  // Adds a step's displacement to the frame's motion (which update_last_po starts afresh); dt is
  // the step's time, which the sum does not need.
  void record_frame_motion(const vector3d& displacement, float dt);
  // Refiles the entity when its parent's region differs from its own; answers the entity's region.
  level_region_entry* follow_parent_region(bool follow);
  int get_frame_offset() const { return offset_table[(3u * static_cast<uint32_t>(id.number)) & 0xffu]; }
  // Fills entries 0 to 63 of the offset table with zv_rand() & 0x3f, in order.
  static void fill_offset_table();

  // ---- Data ----

  uint32_t flag_word1;
  uint32_t flag_word2 = 0;
  uint32_t flag_word3 = 0;
  entity_flavor flavor;
  entity_id id;
  // This entity's value in the live handle table (entity_handle.h); retired by the destruction and
  // renewed by renew_handle.
  uint32_t handle_value = 0;
  int pass_stamp = 0;   // last world pass that handled this entity
  // The last pair stamp (entity::pair_counter) that handled it: the find_entities_in_radius query
  // that accepted it, or the collision pass's mover iteration that tested it.
  int query_stamp = 0;
  gfxMesh* mesh = nullptr;
  int locked_texture_frame = -1;
  visual_rep* vrep = nullptr;
  entity_widget* owner_widget = nullptr;  // plays this entity's animations; null: the world does
  // The conglomerate whose member list holds this entity (null: none); set and cleared by that
  // conglomerate, told of this entity's end through leave_conglomerate.
  entity* member_of = nullptr;
  entity_maker_record* maker_record = nullptr;
  move_record* move = nullptr;      // owned
  entity_extension* ext = nullptr;  // owned
  level_region_entry* primary_region = nullptr;
  node_set<level_region_entry*> regions;  // every region the entity is filed in, in address order
  float radius = 0.0f;
  int16_t bone_index = -1;  // skinned-mesh bone a conglomerate member follows
  component_slot<ai_interface, ai_interface> ai;
  component_slot<anim_interface> anim;
  component_slot<damage_interface, damage_interface_base> damage;
  component_slot<physical_interface, physical_interface_base> physical;
  component_slot<script_data_interface> script_data;
  component_slot<sound_ifc, sound_ifc_base> sound;
  component_slot<time_interface> time;
  convex_box_interface* convex_box = nullptr;
  frame_counter age;
  light_manager* light_set = nullptr;  // owned
  int16_t body_part_id;
  // The position at the last refiling; max-float on every axis after construction and reset, so
  // the first compute_sector always refiles.
  vector3d sector_position;
  pooled_string file_name;  // lower-cased entity file name

  // ---- Class-wide state ----

  static int offset_table[256];
  static int pass_counter;  // incremented by the world before each pass over the entities
  static int pair_counter;  // incremented per radius query and per collision-pass mover iteration
  static int live_count;
  // The motion-trail renderer's two curves: made with the first entity, deleted with the last.
  static spline* trail_splines[2];
  // Gives an item made by the entity maker back to it when its carrier is destroyed; installed by
  // the maker. Without it such an item is deleted.
  static inline void (*release_to_maker)(entity* item) = nullptr;
  // Takes an entity that is being destroyed out of the maker's instance list that holds it, so the
  // cache never hands it out or destroys it again; installed by the maker.
  static inline void (*leave_maker_cache)(entity* e) = nullptr;
  // Empties the slot of a member that is being destroyed in the conglomerate named by its
  // member_of; installed by the conglomerate kind.
  static inline void (*leave_conglomerate)(entity* member) = nullptr;

protected:
  static void set_bits(uint32_t& word, uint32_t mask, bool on) {
    if (on) {
      word |= mask;
    } else {
      word &= ~mask;
    }
  }

private:
  void init(const entity_id& identity, entity_flavor kind, int16_t body_part, uint32_t creation_flags);
  // The component sections extension files and instances share ("ai:", "physics:", "animation:",
  // "damage_interface:", whose reader gets damage_label); true when label was one.
  bool read_shared_section(chunk_file& file, const pooled_string& label, const pooled_string& damage_label);
  // Multi-region filing: the scratch list gathers every region reached from start.
  void gather_regions(level_region_entry* start, bool filter);
  bool portal_passable(const level_portal& p) const;
  // The motion records made when missing.
  motion_effects& get_motion_effects();
  anim_slot_record& get_anim_slots();
  // A trail start's common part: the ring made or grown, flags and lists, sources and colours.
  motion_trail_ring* start_trail(entity* first, entity* second, color32 c1, color32 c2, int alpha, float interval,
                                 int n, bool additive, const char* what);
  // The trail's two current points (a, b) from its sources; false (a and b untouched) once a
  // source it was given is gone.
  bool trail_points(const motion_trail_ring& ring, vector3d& a, vector3d& b);
  // Takes an attached instance out of its player (owner widget or world).
  void remove_from_player(entity_anim* instance);
  void check_anim_slot(int slot) const;
  // The slot play shared by play_anim and play_anim_blend.
  entity_anim* slot_play(int slot, const pooled_string& name, animation* a, animation* b, float wa, float wb,
                         float start, uint32_t play_flags, int loops);
  // The animation slot record's end: the scene animation detached, every instance deleted.
  void delete_anim_slots();
  bool mesh_crosses_portal(const level_portal& p);
  void walkable_rule();
  // A collision geometry read from a file: collisions on (the collision lists refiled when they
  // were off), with characters and objects, not the alternative object test; bits written in place.
  void collisions_on_as_read();
  // A geometry taken again (reset, a clone): flag word 1 bit 0, then the same through the setters.
  void collisions_on_again();
};

}  // namespace zv
