#pragma once
// The sample game's hero "zelvan": the walking character's figure of 24 bones in a suit of his own,
// a conglomerate whose members carry the names the hero's movement and camera look up
// ("BIP01 R HAND", "BIP01 PELVIS", ...: "BIP01 " and the body part with spaces), drawn floor_offset
// below his origin (his origin stands at the pelvis); his animation table and clips (every clip
// holds that floor offset, the crawls a lower one); and his AI file: the hero locomotion with its
// play area and the hero goal.
// The scenario tests work their expected values out from the numbers here by hand.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/anmx/anmx_writer.h"
#include "tools/pcmesh/pcmesh_writer.h"

namespace zv::tools::hero {

// The origin's height over the surface he stands on, and while crawling.
inline constexpr float floor_offset = 1.0f;
inline constexpr float crawl_floor_offset = 0.45f;

// A looping gait: root motion of `stride` forward per cycle, thighs and arms swinging.
struct gait_clip {
  const char* set;
  const char* file;
  float length;
  float stride;
  float thigh_swing, arm_swing;
  bool crawl = false;
};
// The running gaits: RUN covers 6 units a second, WALK 2.
inline constexpr gait_clip gait_clips[] = {
    {"RUN", "run", 0.8f, 4.8f, 0.8f, 0.7f},
    {"WALK", "walk", 1.0f, 2.0f, 0.5f, 0.4f},
    {"JOCKEY_F", "jockey_f", 1.0f, 1.5f, 0.4f, 0.2f},
    {"CRAWL_R", "crawl_r", 0.8f, 1.6f, 0.5f, 0.5f, true},
    {"CRAWL_L", "crawl_l", 0.8f, 1.6f, 0.5f, 0.5f, true},
    {"CRAWL_TIGHT", "crawl_tight", 1.0f, 1.0f, 0.3f, 0.3f, true},
};

// A move from one pose to another (angles about x of both upper arms, thighs and calves; negative:
// forward and up), carrying the body `forward` units, raising entity::ANIM_ACTION at `action`
// (none when negative). A vault's body goes up by `apex` over its first half while it moves a
// `apex_forward` part of the way ahead, and ends `rise` above where it started. An outer corner's
// body (its pelvis, which the move's end takes for the hero's place) goes `over_forward` on along
// his facing past the edge and then `over_up` along his up axis, back onto the new surface.
struct pose_clip {
  const char* set;
  const char* file;
  float length;
  float arms_from, arms_to;
  float thighs_from, thighs_to;
  float calves_from, calves_to;
  float forward = 0.0f;
  float action = -1.0f;
  bool crawl = false;
  float apex = 0.0f, apex_forward = 0.0f, rise = 0.0f;
  float over_forward = 0.0f, over_up = 0.0f;
};
// The outer corners' reaches (the slide leaves the hero that far short of the edge).
inline constexpr float outer_reach = 0.93f;
inline constexpr float outer_reach_tight = 0.84f;
inline constexpr float crouch_thighs = -1.3f;
inline constexpr float crouch_calves = 1.8f;
inline constexpr float arms_up = -2.8f;
// The damage of a flying punch or kick, carried by its animation table entry.
inline constexpr int flying_attack_damage = 25;
inline constexpr pose_clip pose_clips[] = {
    // Standing, starting and stopping.
    {"IDLE", "idle", 2.0f, 0.1f, -0.1f, 0.0f, 0.0f, 0.0f, 0.0f},
    {"IDLE_TO_RUN", "idle_to_run", 0.3f, 0.0f, -0.6f, 0.0f, 0.7f, 0.0f, 0.4f, 0.9f},
    {"JUMP_TO_RUN", "jump_to_run", 0.3f, -0.6f, -0.6f, 0.5f, 0.7f, 0.4f, 0.4f, 1.5f},
    {"RUN_TO_IDLE_LEFT", "run_to_idle_left", 0.3f, -0.6f, 0.0f, -0.7f, 0.0f, 0.4f, 0.0f, 0.6f},
    {"RUN_TO_IDLE_MID", "run_to_idle_mid", 0.3f, -0.3f, 0.0f, 0.0f, 0.0f, 0.6f, 0.0f, 0.6f},
    {"RUN_TO_IDLE_RIGHT", "run_to_idle_right", 0.3f, 0.6f, 0.0f, 0.7f, 0.0f, 0.4f, 0.0f, 0.6f},
    {"RUN_180_TURN_TO_IDLE", "run_180_turn_to_idle", 0.4f, -0.6f, 0.0f, -0.5f, 0.0f, 0.6f, 0.0f},
    {"IDLE_180_TURN", "idle_180_turn", 0.5f, 0.0f, 0.0f, -0.4f, 0.0f, 0.5f, 0.0f},
    {"TURNAROUND", "turnaround", 0.5f, 0.0f, 0.0f, -0.4f, 0.0f, 0.5f, 0.0f},
    // Jumps, falls and landings.
    {"JUMP_TAKEOFF", "jump_takeoff", 0.3f, 0.0f, arms_up, crouch_thighs, 0.0f, crouch_calves, 0.0f, 0.0f, 0.15f},
    {"RUN_JUMP_TAKEOFF", "run_jump_takeoff", 0.2f, -0.6f, arms_up, -0.7f, 0.0f, 0.4f, 0.0f, 0.0f, 0.1f},
    {"CROUCH_JUMP_TAKEOFF", "crouch_jump_takeoff", 0.3f, 0.0f, arms_up, crouch_thighs, 0.0f, crouch_calves, 0.0f, 0.0f, 0.15f},
    {"JUMP_FLY", "jump_fly", 0.5f, arms_up, arms_up, -0.6f, -0.6f, 1.0f, 1.0f},
    {"JUMP_FLIP", "jump_flip", 0.5f, arms_up, arms_up, crouch_thighs, -0.6f, crouch_calves, 1.0f},
    {"JUMP_180_TURN", "jump_180_turn", 0.5f, arms_up, arms_up, -0.6f, -0.6f, 1.0f, 1.0f},
    {"FALLING", "falling", 1.0f, arms_up, -2.4f, -0.4f, -0.2f, 0.8f, 0.6f},
    {"LAND", "land", 0.4f, -1.0f, 0.0f, crouch_thighs, 0.0f, crouch_calves, 0.0f},
    {"JUMP_LAND", "jump_land", 0.4f, -1.0f, 0.0f, crouch_thighs, 0.0f, crouch_calves, 0.0f},
    {"FALL_TO_CROUCH", "fall_to_crouch", 0.3f, arms_up, 0.0f, -0.4f, crouch_thighs, 0.8f, crouch_calves},
    // The flying attacks (their blows deal flying_attack_damage): a punch with the arms swung down
    // ahead, a kick with a leg stretched.
    {"JUMP_PUNCH", "jump_punch", 0.4f, arms_up, 0.0f, -0.6f, -0.6f, 1.0f, 1.0f},
    {"JUMP_KICK", "jump_kick", 0.4f, arms_up, arms_up, -0.6f, -1.2f, 1.0f, 0.2f},
    // Vaults.
    // Up onto a ledge 0.8 high (clearing its edge first) and over a hurdle of that height.
    {"RUN_1M_LEDGE", "run_1m_ledge", 0.6f, -0.6f, -0.6f, crouch_thighs, 0.0f, crouch_calves, 0.0f, 1.5f, -1.0f, false,
     0.9f, 0.2f, 0.8f},
    {"RUN_1M_HURDLE", "run_1m_hurdle", 0.6f, -0.6f, -0.6f, -1.2f, 0.6f, 0.4f, 0.4f, 2.0f, -1.0f, false, 1.0f, 0.5f,
     0.0f},
    // Crouching and crawling.
    {"CROUCH_IDLE", "crouch_idle", 1.0f, -0.3f, -0.3f, crouch_thighs, crouch_thighs, crouch_calves, crouch_calves, 0.0f,
     -1.0f, true},
    {"IDLE_TO_CROUCH", "idle_to_crouch", 0.3f, 0.0f, -0.3f, 0.0f, crouch_thighs, 0.0f, crouch_calves},
    {"CROUCH_TO_IDLE", "crouch_to_idle", 0.3f, -0.3f, 0.0f, crouch_thighs, 0.0f, crouch_calves, 0.0f},
    {"RUN_TO_CRAWL", "run_to_crawl", 0.3f, -0.6f, -0.3f, 0.0f, crouch_thighs, 0.4f, crouch_calves, 0.0f, -1.0f, true},
    {"CROUCH_TO_CRAWL", "crouch_to_crawl", 0.3f, -0.3f, -1.0f, crouch_thighs, crouch_thighs, crouch_calves, crouch_calves,
     0.0f, -1.0f, true},
    {"CROUCH_TO_CRAWL_TIGHT", "crouch_to_crawl_tight", 0.3f, -0.3f, -1.4f, crouch_thighs, -1.5f, crouch_calves, 2.0f,
     0.0f, -1.0f, true},
    {"CRAWL_R_TO_CROUCH", "crawl_r_to_crouch", 0.3f, -1.0f, -0.3f, crouch_thighs, crouch_thighs, crouch_calves,
     crouch_calves, 0.0f, -1.0f, true},
    {"CRAWL_L_TO_CROUCH", "crawl_l_to_crouch", 0.3f, -1.0f, -0.3f, crouch_thighs, crouch_thighs, crouch_calves,
     crouch_calves, 0.0f, -1.0f, true},
    {"CRAWL_TIGHT_TO_CROUCH", "crawl_tight_to_crouch", 0.3f, -1.4f, -0.3f, -1.5f, crouch_thighs, 2.0f, crouch_calves,
     0.0f, -1.0f, true},
    {"CRAWL_180_TURN", "crawl_180_turn", 0.5f, -1.0f, -1.0f, crouch_thighs, crouch_thighs, crouch_calves, crouch_calves,
     0.0f, -1.0f, true},
    {"CRAWL_180_TURN_TIGHT", "crawl_180_turn_tight", 0.5f, -1.4f, -1.4f, -1.5f, -1.5f, 2.0f, 2.0f, 0.0f, -1.0f, true},
    {"CRAWL_INT_TRANS", "crawl_int_trans", 0.6f, -1.0f, -1.4f, crouch_thighs, -0.6f, crouch_calves, 0.8f, 0.0f, -1.0f, true},
    {"CRAWL_INT_TRANS_TIGHT", "crawl_int_trans_tight", 0.6f, -1.4f, -1.4f, -1.5f, -0.6f, 2.0f, 0.8f, 0.0f, -1.0f, true},
    {"CRAWL_INT_TRANS_TO_IDLE", "crawl_int_trans_to_idle", 0.6f, -1.0f, -0.3f, crouch_thighs, crouch_thighs, crouch_calves,
     crouch_calves, 0.0f, -1.0f, true},
    {"CRAWL_INT_TRANS_TO_IDLE_TIGHT", "crawl_int_trans_to_idle_tight", 0.6f, -1.4f, -0.3f, -1.5f, crouch_thighs, 2.0f,
     crouch_calves, 0.0f, -1.0f, true},
    // Over a convex edge down onto the face beyond, and up over a wall's top to stand on it.
    {"CRAWL_EXT_TRANS", "crawl_ext_trans", 0.6f, -1.0f, 0.8f, crouch_thighs, 0.6f, crouch_calves, -0.4f, 0.0f, -1.0f, true,
     0.0f, 0.0f, 0.0f, outer_reach - 0.05f, -(crawl_floor_offset + 0.55f)},
    {"CRAWL_EXT_TRANS_TIGHT", "crawl_ext_trans_tight", 0.6f, -1.4f, 0.8f, -1.5f, 0.6f, 2.0f, -0.4f, 0.0f, -1.0f, true,
     0.0f, 0.0f, 0.0f, outer_reach_tight - 0.05f, -(crawl_floor_offset + 0.55f)},
    {"CRAWL_EXT_TRANS_TO_IDLE", "crawl_ext_trans_to_idle", 0.6f, -1.0f, -0.3f, crouch_thighs, crouch_thighs, crouch_calves,
     crouch_calves, 0.0f, -1.0f, true, 0.0f, 0.0f, 0.0f, outer_reach + floor_offset, -(crawl_floor_offset + 0.5f)},
    {"CRAWL_EXT_TRANS_TO_IDLE_TIGHT", "crawl_ext_trans_to_idle_tight", 0.6f, -1.4f, -0.3f, -1.5f, crouch_thighs, 2.0f,
     crouch_calves, 0.0f, -1.0f, true, 0.0f, 0.0f, 0.0f, outer_reach_tight + floor_offset,
     -(crawl_floor_offset + 0.5f)},
    {"CRAWL_EXT_TRANS_HOP_FENCE_TO_IDLE", "crawl_ext_hop_fence_to_idle", 0.6f, -1.0f, -0.3f, -0.6f, crouch_thighs,
     0.8f, crouch_calves, 0.0f, -1.0f, true},
    // Swings.
    {"RUN_TO_SWING", "run_to_swing", 0.5f, -0.6f, arms_up, 0.7f, -0.4f, 0.4f, 0.6f},
    {"IDLE_TO_SWING", "idle_to_swing", 0.5f, 0.0f, arms_up, 0.0f, -0.4f, 0.0f, 0.6f},
    {"CROUCH_TO_SWING", "crouch_to_swing", 0.5f, -0.3f, arms_up, crouch_thighs, -0.4f, crouch_calves, 0.6f},
    {"JUMP_TO_SWING", "jump_to_swing", 0.5f, arms_up, arms_up, -0.6f, -0.4f, 1.0f, 0.6f},
    {"FALL_TO_SWING", "fall_to_swing", 0.5f, arms_up, arms_up, -0.4f, -0.4f, 0.8f, 0.6f},
    {"R_SWING", "r_swing", 1.0f, arms_up, arms_up, -0.6f, 0.3f, 0.6f, 0.3f},
    {"L_SWING", "l_swing", 1.0f, arms_up, arms_up, -0.6f, 0.3f, 0.6f, 0.3f},
    {"R_SWING_LAND", "r_swing_land", 0.4f, arms_up, 0.0f, crouch_thighs, 0.0f, crouch_calves, 0.0f},
    {"L_SWING_LAND", "l_swing_land", 0.4f, arms_up, 0.0f, crouch_thighs, 0.0f, crouch_calves, 0.0f},
    {"SWING_BOUNCE", "swing_bounce", 0.4f, arms_up, arms_up, crouch_thighs, -0.4f, crouch_calves, 0.6f},
    {"R_SWING_BOUNCE", "r_swing_bounce", 0.4f, arms_up, arms_up, crouch_thighs, -0.4f, crouch_calves, 0.6f},
    {"L_SWING_BOUNCE", "l_swing_bounce", 0.4f, arms_up, arms_up, crouch_thighs, -0.4f, crouch_calves, 0.6f},
    {"R_SWING_TO_CROUCH", "r_swing_to_crouch", 0.4f, arms_up, -0.3f, -0.4f, crouch_thighs, 0.6f, crouch_calves, 0.0f,
     -1.0f, true},
    {"L_SWING_TO_CROUCH", "l_swing_to_crouch", 0.4f, arms_up, -0.3f, -0.4f, crouch_thighs, 0.6f, crouch_calves, 0.0f,
     -1.0f, true},
    {"SWING_BREAK_FLY", "swing_break_fly", 0.5f, arms_up, -2.0f, -0.6f, -0.6f, 1.0f, 1.0f},
    {"SWING_BREAK_FLIP", "swing_break_flip", 0.5f, arms_up, arms_up, crouch_thighs, -0.6f, crouch_calves, 1.0f},
    {"SWING_BREAK_180_TURN", "swing_break_180_turn", 0.5f, arms_up, arms_up, -0.6f, -0.6f, 1.0f, 1.0f},
    {"SWING_BREAK_L", "swing_break_l", 0.4f, arms_up, -2.0f, -0.6f, -0.6f, 1.0f, 1.0f},
    {"SWING_BREAK_R", "swing_break_r", 0.4f, arms_up, -2.0f, -0.6f, -0.6f, 1.0f, 1.0f},
    {"SWING_BREAK_LAND", "swing_break_land", 0.4f, -1.0f, 0.0f, crouch_thighs, 0.0f, crouch_calves, 0.0f},
    // Hanging.
    {"IDLE_TO_HANG", "idle_to_hang", 0.4f, 0.0f, arms_up, 0.0f, -0.3f, 0.0f, 0.4f},
    {"HANG_IDLE", "hang_idle", 1.0f, arms_up, arms_up, -0.3f, -0.3f, 0.4f, 0.4f},
    {"HANG_WEB_LOOP", "hang_web_loop", 1.0f, arms_up, -2.4f, -0.3f, -0.1f, 0.4f, 0.2f},
    {"HANG_TO_IDLE", "hang_to_idle", 0.4f, arms_up, 0.0f, -0.3f, 0.0f, 0.4f, 0.0f},
    {"HANG_TO_CRAWL_CEILING", "hang_to_crawl_ceiling", 0.5f, arms_up, -0.3f, -0.3f, crouch_thighs, 0.4f, crouch_calves,
     0.0f, -1.0f, true},
    {"CRAWL_TO_HANG", "crawl_to_hang", 0.4f, -0.3f, arms_up, crouch_thighs, -0.3f, crouch_calves, 0.4f},
    {"JUMP_TO_CROUCH_CEILING", "jump_to_crouch_ceiling", 0.4f, arms_up, -0.3f, -0.6f, crouch_thighs, 1.0f, crouch_calves,
     0.0f, -1.0f, true},
    // The web shot.
    {"WEB_SHOT", "web_shot", 0.4f, 0.0f, -1.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f},
};

// The turns about: the clip turns the body half round about its up axis (to its left) while the
// movement code leaves his heading alone.
inline constexpr const char* turn_about_clips[] = {"IDLE_180_TURN",        "RUN_180_TURN_TO_IDLE", "JUMP_180_TURN",
                                                   "SWING_BREAK_180_TURN", "CRAWL_180_TURN",       "CRAWL_180_TURN_TIGHT",
                                                   "TURNAROUND"};

// The zip kinds' launch, flight and landing: "<KIND>_ZIP_LAUNCH" (its ANIM_ACTION halfway),
// "<KIND>_ZIP_FLY", "<KIND>_ZIP_LAND".
inline constexpr const char* zip_kinds[] = {"FRONT", "BACK", "LEFT", "RIGHT", "VERT", "CROUCH_VERT", "GRAPPLE_UP",
                                            "GRAPPLE_DOWN", "GRAPPLE_SIDE", "GRAPPLE_QUICK_L", "GRAPPLE_QUICK_R"};
inline constexpr float zip_launch_length = 0.3f;
inline constexpr float zip_fly_length = 0.5f;
inline constexpr float zip_land_length = 0.4f;

// Every clip the table names, one file each (".anml" in anim_folder; the file is the row's name
// after clip_prefix, as the animation bank knows clips by file name alone and the walking
// character's "run" is another clip; 31 characters at most): the gaits, the poses, the zips.
inline constexpr const char* clip_prefix = "z_";
struct named_clip {
  std::string set;
  std::string file;
  anmx_description clip;
};
std::vector<named_clip> clips();

// The conglomerate's member name of a body part: "R_HAND" is "BIP01 R HAND".
std::string member_name(const char* part);

// A suit of the hero's: his figure, clips, AI file and aiming aids under a name of its own (the
// entity, its mesh and its folder "characters\<name>\", with the clips in its "anims\"), its
// colours ARGB, the hit points of a damage section (none when 0) and whether his AI file names a
// portrait of his own for the HUD's status panel ("interface\tga\<name>_head", written beside).
struct costume {
  const char* name;
  uint32_t suit;   // head to hands: chest, arms, feet
  uint32_t legs;   // thighs, calves, pelvis and belly
  uint32_t mask;
  uint32_t eyes;
  int hit_points;
  bool portrait;
};
// The sample game's hero: a red and blue suit, no damage section, no portrait.
inline constexpr costume zelvan_costume{"zelvan", 0xFFC02020u, 0xFF2040B0u, 0xFFB01818u, 0xFFF0F0F0u, 0, false};
// The wrestling costume ("zelvywrestle", the level table's hero of the origin levels): a black
// shirt over grey tights under a white mask, hurt like the soldiers he fights.
inline constexpr costume wrestler_costume{"zelvywrestle", 0xFF202020u, 0xFF8C8C96u, 0xFFE8E8E8u, 0xFFC02020u, 500, true};

pcmesh_description mesh(const costume& c = zelvan_costume);
// "zelvan.ent" (the conglomerate), "zelvan.enx" (capsule, mass, animation table, AI file),
// "zelvan.tbl" and "zelvan.ai"; a costume's under its own name.
std::string char_file(const costume& c = zelvan_costume);
std::string extension_file(const costume& c = zelvan_costume);
std::string anim_table(const costume& c = zelvan_costume);
std::string ai_file(const costume& c = zelvan_costume);
// A costume's portrait: his mask with its eyes, 32 pixels square on clear.
std::string portrait_image(const costume& c);

// Where the files go below the data folder.
inline constexpr const char* hero_folder = "characters/zelvan";
inline constexpr const char* anim_folder = "characters/zelvan/anims";
inline constexpr const char* anim_root = "characters\\zelvan\\anims\\";
// A costume's folder below the data folder ("characters/<name>").
std::string costume_folder(const costume& c);

// What his goal makes for itself at its start (its domes, spike gloves and trail markers): plain
// hidden entities in preload_folder, one ".ent" each.
inline constexpr const char* preload_folder = "items/entities";
const std::vector<std::string>& preloaded_entities();

// The impact web balls his goal gives him (plain and charged): thrown items in "items\", each an
// entity file, its extension (the ball bursts on contact) and a small box of a mesh.
inline constexpr const char* impact_web_folder = "items";
struct impact_web_ball {
  const char* name;
  int damage;
};
inline constexpr impact_web_ball impact_webs[] = {{"impact_web", 60}, {"adv_impact_web", 95}};
inline constexpr float impact_web_radius = 1.0f;

// The texture of his web lines and strands (the data folder's "tga\zelvywebstring").
inline constexpr const char* web_texture = "tga/zelvywebstring.tga";
std::string web_texture_image();

// The pictures of his aiming aids: the free-look zip reticle ("tga\webtarget", a ring) and the
// lock-on markers ("items\entities\flyingenemybar", a square frame).
inline constexpr const char* reticle_texture = "tga/webtarget.tga";
// Where the entity's mesh finds it: the "tga" folder beside the entity file.
inline constexpr const char* marker_texture = "items/entities/tga/flyingenemybar.tga";
// The entity the markers show, in preload_folder: a square of that texture, marker_size pixels of
// a 640 by 480 screen across at scale 1.
inline constexpr const char* marker_entity = "flyingenemybar";
inline constexpr float marker_size = 96.0f;
std::string reticle_image();
std::string marker_image();

// Writes every file of the hero below data_folder; false when one fails.
bool write_all(const std::string& data_folder);
// Writes a costume's character files and clips below data_folder (its aiming aids and preloads
// are the hero's, which write_all writes); false when one fails.
bool write_costume(const std::string& data_folder, const costume& c);

}  // namespace zv::tools::hero
