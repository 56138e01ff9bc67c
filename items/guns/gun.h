#pragma once
// gun: a hand-held item that shoots (rifles, pistols, shotguns, launchers, turret cannons, blasters
// whose shots are flying bolts, and beam weapons that fire a continuous stream). It keeps a clip and
// reloads, aims with a random spread from its muzzle by the world's segment query, hits directly or
// by blast, gathers shotgun pellets per victim, shows ricochet, body-hit, bullet-hole and muzzle
// effects from caches shared by every gun of its type, and shows its shots and its aiming beam as
// beams.
//
// Rules of the room:
// - The gun, its target, its bolts' beams and its kept beams know one another by handles: an entity
//   destroyed elsewhere is null to the gun, never a stale pointer.
// - Copies of one gun type (make_instance) share the four effect caches and the beam pool; the last
//   user of a pool gives its beams back to the world.
// - Damage goes through the victim's damage component with the gun as its source: kind 5 for a
//   shot, 6 for a blast or a victim hit by pellets_for_explosive pellets of one pull. The gun's
//   owner never takes its own gun's damage.
// - A trigger pull on an empty clip (ammo_per_clip above 0) plays "EMPTY" and fires nothing; an
//   ammo_per_clip of 0 or less never runs empty.
// - The flag bits 0x100 to 0x8000 of the hand-held flags word are the gun's (below).
// - Bad gun data is fatal and names the file; a pull fires at most 1024 pellets whatever the file
//   asks. Missing sound groups are silently skipped.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/color32.h"
#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"
#include "items/effect_info.h"
#include "items/item/handheld_item.h"

namespace zv {

class beam;
class beam_effect_list;
class material;

// What one victim took from the pellets of one trigger pull.
struct pellet_hit {
  entity_handle victim;
  int damage = 0;  // the sum of the pellets' damage
  vector3d point{0.0f, 0.0f, 0.0f};      // the last pellet's hit point
  vector3d direction{0.0f, 0.0f, 0.0f};  // unit vector from the shooter to the victim
  int count = 0;  // pellets that hit it
};

struct blaster_bolt {
  entity_handle shot;  // its beam
  float speed = 2.0f;
  vector3d direction{0.0f, 0.0f, 1.0f};
  float distance_left = 0.0f;
  int wait_frames = 0;
};

// The beams and bolts of a gun type and its copies, aged like an effect cache: each user ages it
// once per frame, the user of the tick really does.
struct beam_pool {
  struct timed_beam {
    entity_handle shot;
    float time_left = 0.0f;
  };
  int users = 0;
  int tick = 0;
  node_vector<entity_handle> free_beams;
  node_vector<timed_beam> timed_beams;
  node_vector<blaster_bolt> free_bolts;
};

// The settings of a beam the gun shows: its shots ("beam:") or its aiming beam ("targeting:").
struct gun_beam {
  gun_beam() = default;
  gun_beam(const gun_beam&) = delete;
  gun_beam& operator=(const gun_beam&) = delete;
  ~gun_beam();
  // The settings of other (own copies of its material and effect lists); the pool is not touched.
  void copy_settings(const gun_beam& other);

  entity_handle live_beam;  // the beam the gun keeps alive
  vector3d offset{0.0f, 0.0f, 0.0f};
  bool additive = false;
  color32 color{255, 0, 0, 255};
  float width = 0.05f;
  node_vector<std::unique_ptr<beam_effect_list>> effects;
  std::unique_ptr<material> look;
  float lifetime = 0.5f;
  float velocity = 10.0f;
  float length = 0.5f;
  float tiles_per_meter = -1.0f;
  beam_pool* pool = nullptr;  // shared; the gun's shot beam holds the reference
};

class gun : public handheld_item {
public:
  enum : uint32_t {
    TARGET_BEAM = 0x100,
    SHOWS_BEAMS = 0x200,
    TARGET_BEAM_ON = 0x400,
    BLASTER = 0x800,
    CONTINUOUS_FIRE = 0x1000,
    FIRING = 0x2000,
    SELF_TARGETING = 0x4000,
    HIT_ENEMY_ONLY = 0x8000,
  };
  enum : int { SHOT_DAMAGE = 5, BLAST_DAMAGE = 6 };
  static constexpr uint32_t query_flags = 0x8045;
  static constexpr int blaster_pool_bolts = 10;
  static constexpr const char* script_arguments = "(item,entity,vector3d,vector3d)";

  gun(const entity_id& identity, uint32_t construction_flags);
  gun(chunk_file& file, const entity_id& identity, uint32_t construction_flags);
  ~gun() override;

  void frame_advance(float dt) override;
  // "gun_effects:", else the hand-held item's sections.
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  bool is_a_gun() const override { return true; }
  // The trigger pull.
  void activate(entity& user) override;
  void holster(bool show) override;
  void draw(bool show) override;
  void hide() override;
  void show() override;
  void set_defaults() override;
  void copy_from(item& prototype) override;
  void show_hand_entity(bool on) override;

  // One shot's hit on victim (may be null) at point with the surface normal.
  void hit(entity* shooter, entity* victim, const vector3d& point, const vector3d& normal);
  void update_continuous_beam();
  void stop_firing();
  void reload();
  void cock();
  vector3d get_muzzle_pos();
  vector3d get_target_beam_origin();
  void enable_target_beam();
  void disable_target_beam();
  void update_target_beam();
  // The beam of the most recently fired bolt still flying; null for another gun or none.
  beam* get_blaster_bolt() const;
  // Sets target_entity, target_point, target_normal and last_aim_hit; direction with a squared
  // length of 0.01 or less means the hand's (or the owner's) forward axis.
  void aim(float spread_angle, bool from_muzzle, const vector3d& direction);
  // The target a script or an AI hands the gun (set_target_info): the next surface hit shows
  // ricochet and bullet hole.
  void set_target_info(entity* target, const vector3d& point, const vector3d& normal);

  bool is_blaster() const { return (flags & BLASTER) != 0; }
  bool is_continuous() const { return (flags & CONTINUOUS_FIRE) != 0; }
  bool is_firing() const { return (flags & FIRING) != 0; }
  bool is_self_targeting() const { return (flags & SELF_TARGETING) != 0; }
  bool shows_beams() const { return (flags & SHOWS_BEAMS) != 0; }
  bool has_target_beam() const { return (flags & TARGET_BEAM) != 0; }
  // The reach of a shot: shot_range, or 1000 when that is 0 or less.
  float reach() const { return shot_range > 0.0f ? shot_range : 1000.0f; }
  // Plays a sound of the gun's named group at its position (see the rules above).
  void play_sound(const char* group);

  void read_gun_effects(chunk_file& file);

  node_vector<pellet_hit> pellet_hits;
  int shot_damage = 10;     // damage of one hit
  int ammo_per_clip = -1;   // 0 or less: unlimited
  int rounds_left = -1;
  int shots_fired = 0;
  float reload_time = 0.0f;  // the refire delay
  float refire_timer = 0.0f;
  bool needs_cock = true;
  bool clicked_empty = false;
  float shot_range = -1.0f;  // 0 or less: 1000
  float spread = 0.0f;       // radians
  int pellets = 1;
  int pellets_for_explosive = -1;
  entity_handle target_entity;
  vector3d target_point{0.0f, 0.0f, 0.0f};
  vector3d target_normal{0.0f, 0.0f, 0.0f};
  vector3d muzzle_offset{0.0f, 0.0f, 0.0f};
  // The muzzle node its owner names for the next shots (the helicopter's two barrels in turn); the
  // shots themselves leave from muzzle_offset in the hand entity's frame.
  pooled_string barrel_name;
  pooled_string fire_script;
  effect_info muzzle_flash;
  effect_info ricochet;
  effect_info bullet_hole;
  effect_info bodyhit;
  float damage_radius = -1.0f;  // above 0: hits are blasts
  float direct_hit_modifier = 1.0f;
  gun_beam shot_beam;    // "beam:"
  gun_beam target_beam;  // "targeting:"
  node_vector<blaster_bolt> bolts;
  bool last_aim_hit = false;

private:
  // Takes a beam for a shot from start to end: a bolt's for a blaster, else a timed pool beam, or
  // a fresh one kept as the live beam when held.
  beam* start_beam(const vector3d& start, const vector3d& end, bool held);
  void move_bolts(float dt);
  void age_pool(float dt);
  void release_pool();
  void give_back_target_beam();
  void start_target_beam();
  // The fire script's thread with the gun's current target; started, run by the next script pass.
  void start_fire_script();
  // True when hit_enemy_only spares e (a team-mate of the owner).
  bool spares(entity* e) const;
  void blast(entity* victim, const vector3d& point);
};

// The maker of "gun" entity chunks.
entity* make_gun(chunk_file& file, const entity_id& id, uint32_t creation_flags);

}  // namespace zv
