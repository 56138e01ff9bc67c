#pragma once
// The sample game's placeholder character WALKER: a figure of 24 bones as a skinned mesh of boxes, a
// "char" conglomerate of one bone member per bone, its animation table and its clips (a looping
// walk and run that carry it forward, an idle, a shuffle for turning in place, a mouth clip for
// lip-sync) and a short VOQ line.
// The scenario test works its expected values out from the numbers here by hand.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/anmx/anmx_writer.h"
#include "tools/pcmesh/pcmesh_writer.h"

namespace zv::tools::walker {

struct bone {
  const char* member;  // node name in the char file (members are named WALKER_<upper case>)
  const char* part;    // body part name, shared by the member's animid and the clips' nodes
  int parent;          // -1: the conglomerate itself
  std::array<float, 3> head;        // rest position in the figure's space (y up, facing +z)
  std::array<float, 3> box_offset;  // the drawn box's centre from the head
  std::array<float, 3> half_size;
  uint32_t color;
};

// The 24 bones, parents before children.
const std::vector<bone>& skeleton();
// The index of a body part in the skeleton, -1 when none.
int bone_index(const char* part);

// Building blocks of the clips and files of every figure drawn on this skeleton (the hero's too).
anmx_rotation_key about_x(float time, float angle);
// A clip whose nodes mirror the skeleton (only the listed bones, when any) under a root that binds
// to the character itself; with every bone, node i + 1 is bone i.
anmx_description figure_clip(float length, const std::vector<int>& only = {});
// The clip's node of a body part; the root when it has none.
anmx_node& node_of(anmx_description& d, const char* part);
// Root motion: forward along z over the clip, relative.
void carry(anmx_description& d, float length, float forward);
// The part keyed with these rotations.
void key(anmx_description& d, const char* part, std::vector<anmx_rotation_key> rotations);
// The part swings from +amplitude at 0 through -amplitude halfway back to +amplitude at the end.
void swing(anmx_description& d, const char* part, float length, float amplitude);
// The node raises entity signal number `signal` at `time`.
void mark(anmx_node& n, float time, int signal);
// The figure's skinned mesh of boxes and its "char" conglomerate under `name`, `lowered` below the
// entity's origin, each bone in its colour and under its member name.
pcmesh_description figure_mesh(const char* name, float lowered, const std::function<uint32_t(const bone&)>& color);
std::string figure_char_file(const char* name, float lowered, const std::function<std::string(const bone&)>& member);
// An animation table's row: the set played from the clip file, `more` (" damage 3") after the file.
std::string anim_row(const std::string& set, const std::string& file, const std::string& more = "");
// A number as the figures' text files write it ("%g").
std::string number(float v);
// A sound group's row of an extension file: the group's one sound, "sounds\<file>".
std::string sound_group_row(const char* group, const char* file, bool voice);

// Clip lengths (seconds), strides (units of forward motion per cycle) and swings (radians about x).
inline constexpr float walk_length = 1.0f;
inline constexpr float walk_stride = 1.2f;
inline constexpr float walk_thigh_swing = 0.5f;  // R_THIGH +swing at 0 and at the end, -swing halfway
inline constexpr float walk_arm_swing = 0.4f;    // R_UPPERARM the other way round
inline constexpr float walk_right_step = 0.26f;  // FOOTSTEP_R on R_FOOT, FOOTSTEP_L on L_FOOT half a cycle on
inline constexpr float run_length = 0.6f;
inline constexpr float run_stride = 1.5f;
inline constexpr float run_thigh_swing = 0.7f;
inline constexpr float run_arm_swing = 0.6f;
inline constexpr float run_right_step = 0.16f;
inline constexpr float idle_length = 2.0f;
inline constexpr float idle_arm_swing = 0.1f;    // R_UPPERARM +swing at 0 and the end, -swing at 1.0; legs straight
inline constexpr float idle_right_step = 0.5f;
inline constexpr float fidget_length = 1.21f;
inline constexpr float fidget_head_turn = 0.6f;  // HEAD about y: 0, +turn at a third, -turn at two thirds, 0
inline constexpr float turn_length = 0.8f;      // the turn in place's shuffle: no forward motion
inline constexpr float turn_thigh_swing = 0.2f;  // R_THIGH and L_THIGH as in the walk, a small swing
inline constexpr float turn_right_step = 0.2f;
inline constexpr float mouth_length = 1.2f;
inline constexpr float mouth_open = 0.35f;       // JAW about x until 0.49, closed from 0.99 on
inline constexpr uint8_t voq_rate = 10;
// The weapon-handling clips (DRAW, RELOAD_GUN, HOLSTER, THROW, and the boss thug's): the arms lift
// and fall back, and the figure (the clip's root) raises entity::ANIM_ACTION once, at the action time.
struct handling_clip {
  const char* set;
  const char* file;
  float length;
  float action;
  float second_action = -1.0f;  // a second mark when not negative
};
inline constexpr handling_clip handling_clips[] = {
    {"DRAW", "draw", 0.4f, 0.2f},
    {"RELOAD_GUN", "reload_gun", 0.6f, 0.3f},
    {"HOLSTER", "holster", 0.4f, 0.25f},
    {"THROW", "throw", 0.5f, 0.3f},
    // The boss thug's: the flashbang's throw, his pistol shots and his dodge rolls.
    {"THROW_GRENADE", "throw_grenade", 0.5f, 0.3f},
    {"CAP_YO_ASS", "cap_yo_ass", 0.5f, 0.25f},
    {"BERSERK", "berserk", 0.6f, 0.3f},
    {"FALL_BACK_SHOOT", "fall_back_shoot", 0.6f, 0.3f},
    {"ROLL_R", "roll_r", 0.6f, 0.3f},
    {"ROLL_L", "roll_l", 0.6f, 0.3f},
};
// The grelk's close-combat sets (grabs, counters, ground zero), made like the handling clips: the
// arms lift and fall back and the figure raises entity::ANIM_ACTION at the action time (the ground
// zero's launch a second time as he has risen).
inline constexpr handling_clip grelk_clips[] = {
    {"GRAB_LEAP", "grab_leap", 0.4f, 0.2f},
    {"GRAB_SLAM", "grab_slam", 0.6f, 0.3f},
    {"GRAB_PUNCH", "grab_punch", 0.6f, 0.3f},
    {"GRAB_PICK_UP_THROW", "grab_pick_up_throw", 0.6f, 0.3f},
    {"GRAB_PICK_UP_GLIDER", "grab_pick_up_glider", 0.5f, 0.3f},
    {"GRAB_HOLD", "grab_hold", 1.0f, 0.5f},
    {"COUNTER_PUNCH", "counter_punch", 0.5f, 0.25f},
    {"COUNTER_KICK", "counter_kick", 0.5f, 0.25f},
    {"GROUND_ZERO_LAUNCH", "ground_zero_launch", 0.6f, 0.2f, 0.45f},
    {"GROUND_ZERO_LOOPING", "ground_zero_looping", 1.0f, 0.5f},
    {"GROUND_ZERO_BLAST", "ground_zero_blast", 0.5f, 0.25f},
};
// The riders' clips: the carrier's and the carried body's paired grapple sets (both bodies play the
// same set names, GRAPPLE_PICKUP, GRAPPLE_LOOP, GRAPPLE_PUTDOWN, GRAPPLE_THROW) and the thrown
// body's flight, landing, lying and getting up, and the helicopter pilot's seated idle (HELI_IDLE,
// under the helicopter's link name). Each moves both upper arms, both thighs and both calves
// linearly from one angle about x to another over its length (negative: forward and up). The
// clips of a body on the ground also pitch the whole figure about its pelvis (body_from to
// body_to: lie_on_front face down, lie_on_back face up, 0 upright), the pelvis lowered to
// lying_height as the figure comes down: a landing falls flat, the prone clips lie there and a
// get-up rises from it.
inline constexpr float lie_on_front = 1.5707964f;
inline constexpr float lie_on_back = -1.5707964f;
inline constexpr float lying_height = 0.12f;  // the pelvis above the floor with the body flat
struct rider_clip {
  const char* set;
  const char* file;
  float length;
  float arms_from, arms_to;
  float thighs_from, thighs_to;
  float calves_from = 0.0f, calves_to = 0.0f;
  float body_from = 0.0f, body_to = 0.0f;
};
// The pelvis's height over the floor with the figure pitched by that angle.
float pelvis_height(float pitch);
inline constexpr rider_clip rider_clips[] = {
    {"GRAPPLE_PICKUP", "grapple_pickup", 0.6f, 0.0f, -2.4f, 0.0f, -0.3f},
    {"GRAPPLE_LOOP", "grapple_loop", 1.0f, -2.4f, -2.4f, -0.3f, -0.3f},
    {"GRAPPLE_PUTDOWN", "grapple_putdown", 0.6f, -2.4f, 0.0f, -0.3f, 0.0f},
    {"GRAPPLE_THROW", "grapple_throw", 0.5f, -2.4f, -1.0f, -0.3f, 0.0f},
    {"EXPLODE_FLY_FRONT", "explode_fly_front", 0.8f, -1.0f, -2.8f, 0.0f, 0.6f},
    {"EXPLODE_FLY_BACK", "explode_fly_back", 0.8f, -1.0f, -2.8f, 0.0f, -0.6f},
    {"EXPLODE_LAND_FRONT", "explode_land_front", 0.4f, -2.8f, -3.0f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, lie_on_front},
    {"EXPLODE_LAND_BACK", "explode_land_back", 0.4f, -2.8f, -3.0f, -0.6f, 0.0f, 0.0f, 0.0f, 0.0f, lie_on_back},
    {"PRONE_FRONT", "prone_front", 1.0f, -3.0f, -3.0f, 0.0f, 0.0f, 0.0f, 0.0f, lie_on_front, lie_on_front},
    {"PRONE_BACK", "prone_back", 1.0f, -3.0f, -3.0f, 0.0f, 0.0f, 0.0f, 0.0f, lie_on_back, lie_on_back},
    {"GET_UP_FRONT", "get_up_front", 0.8f, -3.0f, 0.0f, -1.2f, 0.0f, 0.0f, 0.0f, lie_on_front, 0.0f},
    {"GET_UP_BACK", "get_up_back", 0.8f, -3.0f, 0.0f, -1.2f, 0.0f, 0.0f, 0.0f, lie_on_back, 0.0f},
    {"HELI_IDLE", "heli_idle", 2.0f, -0.8f, -0.8f, -1.5f, -1.5f, 1.5f, 1.5f},
};
// The crawler: the same figure drawn crawl_floor_offset below its origin, with a table of its own.
// Its clips hold the origin that far off the surface it crawls on (probes along the surface and
// zip lines from the body then run in open space, the figure's feet on the surface): copies of the walk,
// run, idle and turn, its inner and outer corner transitions, its gaits on walls and ceilings and
// its zip's launch (from a floor and from elsewhere), flight and landing (on a floor and
// elsewhere), these moving the same limbs the same way as the riders' clips.
inline constexpr float crawl_floor_offset = 0.3f;
// The corner transitions carry the body round the corner (relative root motion in its own frame,
// forward and up): from int_start_dist (1) off a face ahead to crawl_floor_offset off it, and from
// ext_start_dist (1) before an edge to crawl_floor_offset past the face below it and as far down.
// Their clips hold no offset of their own: the gait under them keeps it.
struct crawl_carry {
  const char* set;
  float up, forward;
};
inline constexpr crawl_carry crawl_corner_carry[] = {{"INT_TRANS", 0.0f, 0.7f}, {"EXT_TRANS", -0.6f, 1.3f}};
inline constexpr rider_clip crawl_clips[] = {
    {"INT_TRANS", "crawl_int_trans", 0.6f, 0.0f, -1.4f, 0.0f, -0.6f, 0.0f, 0.8f},
    {"EXT_TRANS", "crawl_ext_trans", 0.6f, 0.0f, 0.8f, 0.0f, 0.6f, 0.0f, -0.4f},
    {"ZIP_LAUNCH_GROUND", "crawl_zip_launch_ground", 0.3f, 0.0f, -2.6f, 0.0f, -0.8f, 0.0f, 1.2f},
    {"ZIP_LAUNCH", "crawl_zip_launch", 0.3f, -1.0f, -2.6f, -0.4f, -0.8f, 0.6f, 1.2f},
    {"ZIP_FLY", "crawl_zip_fly", 0.5f, -2.6f, -2.6f, -0.8f, -0.8f, 1.2f, 1.2f},
    {"ZIP_LAND_GROUND", "crawl_zip_land_ground", 0.4f, -2.6f, 0.0f, -0.8f, 0.0f, 1.2f, 0.0f},
    {"ZIP_LAND", "crawl_zip_land", 0.4f, -2.6f, -1.0f, -0.8f, -0.4f, 1.2f, 0.6f},
};
// The arena's thrummer: the same figure drawn thrummer_lift below its origin, with a table of its
// own ("thrummer.ent", "thrummer.enx", "thrummer.tbl"): copies of the walk, run, idle, turn and
// punch and the boss's clips, all holding the origin that far off the floor, so that the boss's
// probes for the ground below it start in open space. The boss's clips: both arms raised and
// lowered over the clip; the root raises entity::ANIM_ACTION at each mark (negative: none). The
// strong ring marks its first blast and its end; the weak ring, the volley's shot and the blast
// jump's take-off mark once; the others run to their end (the loops are played looping).
inline constexpr float thrummer_lift = 0.5f;
struct boss_clip {
  const char* set;
  const char* file;
  float length;
  float first_mark = -1.0f;
  float second_mark = -1.0f;
};
inline constexpr boss_clip thrummer_clips[] = {
    {"BLAST_RING", "blast_ring", 2.0f, 0.4f, 1.6f},
    {"WEAK_BLAST_RING", "weak_blast_ring", 1.0f, 0.4f},
    {"SPIN_BLAST_CHARGE", "spin_blast_charge", 0.5f},
    {"SPIN_BLAST", "spin_blast", 0.5f},
    {"SPIN_BLAST_LAND", "spin_blast_land", 0.4f},
    {"SPIN_BLAST_DIZZY", "spin_blast_dizzy", 1.0f},
    {"BLAST_JUMP_LAUNCH_F", "blast_jump_launch_f", 0.5f, 0.3f},
    {"BLAST_JUMP_LAUNCH_B", "blast_jump_launch_b", 0.5f, 0.3f},
    {"BLAST_JUMP_FLY_F", "blast_jump_fly_f", 0.5f},
    {"BLAST_JUMP_FLY_B", "blast_jump_fly_b", 0.5f},
    {"BLAST_JUMP_LAND_F", "blast_jump_land_f", 0.4f},
    {"BLAST_JUMP_LAND_B", "blast_jump_land_b", 0.4f},
    {"BLAST_CHARGE", "blast_charge", 0.4f},
    {"WEAK_BLAST_CHARGE", "weak_blast_charge", 0.4f},
    {"BLAST", "blast", 0.4f, 0.2f},
    {"WEAK_BLAST", "weak_blast", 0.4f, 0.2f},
    {"BLAST_RELEASE", "blast_release", 0.3f},
    {"WEAK_BLAST_RELEASE", "weak_blast_release", 0.3f},
    {"R_ARM_BLAST", "r_arm_blast", 0.5f},
    {"L_ARM_BLAST", "l_arm_blast", 0.5f},
};
// The lair's venkar: the crawler's figure, gaits, corner transitions and zips under a table of its
// own ("venkar.ent", "venkar.enx", "venkar.tbl"), and the boss's clips, all holding the origin
// crawl_floor_offset off the surface it crawls on. In each boss clip both arms rise and fall over
// its length; the root raises entity::ANIM_ACTION at action_mark (the ground punch's strike, the
// grab's contact) and entity::ATTACK at the attack marks (the strikes' blows, the sting's and the
// throw's); negative: none. A strike deals its table damage.
struct venkar_clip {
  const char* set;
  const char* file;
  float length;
  float action_mark = -1.0f;
  float attack_mark = -1.0f;
  float second_attack = -1.0f;
  int damage = 0;
};
inline constexpr venkar_clip venkar_clips[] = {
    {"TAIL_BLAST_LAUNCH", "venkar_tail_blast_launch", 0.4f},
    {"TAIL_BLAST_LOOP", "venkar_tail_blast_loop", 0.5f},
    {"TAIL_BLAST_LAND", "venkar_tail_blast_land", 0.4f},
    {"PUNCH_GROUND", "venkar_punch_ground", 0.6f, 0.3f},
    {"GRAB_LEAP_MISS", "venkar_grab_leap_miss", 0.6f, 0.3f},
    {"GRAB_STING", "venkar_grab_sting", 1.0f, -1.0f, 0.3f, 0.7f},
    {"GRAB_THROW", "venkar_grab_throw", 0.8f, -1.0f, 0.4f},
    {"ROLL_R", "venkar_roll_r", 0.6f},
    {"ROLL_L", "venkar_roll_l", 0.6f},
    {"TAIL_ATTACK", "venkar_tail_attack", 0.6f, -1.0f, 0.3f, -1.0f, 10},
    {"TAIL_SPIN", "venkar_tail_spin", 0.8f, -1.0f, 0.4f, -1.0f, 10},
    {"PUNCH", "venkar_punch", 0.6f, -1.0f, 0.3f, -1.0f, 5},
    {"PUNCH_WALL", "venkar_punch_wall", 0.6f, -1.0f, 0.3f, -1.0f, 5},
    {"SPECIAL_ATTACK_WALL", "venkar_special_attack_wall", 0.6f, -1.0f, 0.3f, -1.0f, 5},
};
inline constexpr float punch_length = 0.6f;
inline constexpr float punch_hit = 0.3f;         // the ATTACK signal, the arm out in front
inline constexpr float threaten_length = 1.0f;
inline constexpr float cower_length = 1.0f;
inline constexpr float cower_bend = 0.8f;         // both thighs forward, both calves back

anmx_description walk();
anmx_description run();
anmx_description idle();
// The idle's fidget: the head looks round, left and right, the legs straight.
anmx_description fidget();
// The shuffle the walk kind plays (as its FACING set) while it turns on the spot.
anmx_description turn();
anmx_description mouth();
anmx_description handling(const handling_clip& clip);
anmx_description rider(const rider_clip& clip);
anmx_description boss(const boss_clip& clip);
anmx_description venkar(const venkar_clip& clip);
// The thug's moves: a right-handed punch raising entity::ATTACK at punch_hit, and a threat of both
// fists shaken; the bystander's crouch with its arms over its head.
anmx_description punch();
anmx_description threaten();
anmx_description cower();
// 2.4 seconds at 10 samples a second: silent, rising, held at 200, falling, a second word.
std::vector<uint8_t> voq_samples();

// The figure's mesh and "walker.ent" (the char conglomerate) and "walker.enx" (capsule, mass,
// animation table, the voice lines' sound groups). Another name gives the same figure under that
// name (its mesh file too), `lowered` below the entity's origin.
pcmesh_description mesh(const char* name = "walker", float lowered = 0.0f);
std::string char_file(const char* name = "walker", float lowered = 0.0f);
std::string extension_file();
// The same with the animation table "entities\<table>.tbl" and more sound group rows after the
// voice lines'.
std::string extension_file(const std::string& table, const std::string& more_groups = "");
// The riders' civilian: the same character with a damage interface, so that the brute's throw
// hits him ("civilian.ent" and "civilian.enx").
std::string civilian_extension_file();
// The movement yard's guards: the same character, sturdier, so that a web dome's burst hurts them
// without destroying them, with the yard guard's AI file ("guard.ent" and "guard.enx"). The level
// does not place them: a scenario spawns them where it needs them.
std::string guard_extension_file();
// The story level's enemies: the same character with a damage interface of 150 hit points and no
// AI file of its own (each enemy's instance names his): "origin_soldier.ent" and ".enx".
std::string origin_soldier_extension_file();
bool write_origin_soldier(const std::string& data_folder);
// The animation table naming the clips in the level's animation folder.
std::string anim_table();
// The crawler's "crawler.enx" (as the walker's, with its own table) and "crawler.tbl".
std::string crawler_extension_file();
std::string crawler_anim_table();
std::string thrummer_extension_file();
std::string thrummer_anim_table();
std::string venkar_extension_file();
std::string venkar_anim_table();

// Where the files go below the data folder.
inline constexpr const char* entity_folder = "entities";
inline constexpr const char* anim_folder = "M1sample/anims";
inline constexpr const char* anim_root = "M1sample\\anims\\";

// Writes every file of the character below data_folder (which exists); false when one fails.
bool write_all(const std::string& data_folder);

}  // namespace zv::tools::walker
