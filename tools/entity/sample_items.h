#pragma once
// The sample game's items, under "items\entities\": the health pack the hero picks up by touch,
// the rifle the gunner fires, the timed grenade an AI throws, the volatile barrel it sets off, the
// three effects the rifle's shots show (its muzzle flash, the ricochet off a wall and the hit on a
// body) and the blast the grenade and the barrel show, each a closed box of its own level mesh; and
// the searchlight (a scanner, whose beam is its own drawing).
// item_maker writes the files; the scenario tests read the numbers from here. The sound groups are those of
// tools/wave/sample_item_sounds.h.

#include <cstdint>

namespace zv::tools::sample_items {

// Entity file names, as the engine asks for them (from the data folder, without extension).
inline constexpr const char* health_pack = "items\\entities\\medkit";
inline constexpr const char* rifle = "items\\entities\\rifle";
inline constexpr const char* muzzle_flash = "items\\entities\\muzzle_flash";
inline constexpr const char* ricochet = "items\\entities\\ricochet";
inline constexpr const char* bodyhit = "items\\entities\\bodyhit";
inline constexpr const char* grenade = "items\\entities\\grenade";
inline constexpr const char* barrel = "items\\entities\\barrel";
inline constexpr const char* explosion = "items\\entities\\explosion";
inline constexpr const char* searchlight = "items\\entities\\searchlight";
// The thrummer's gauntlets: rifle copies without a clip (they never run dry) whose item names are
// those its actions fire.
inline constexpr const char* left_gauntlet = "items\\entities\\thrummer_gauntletl";
inline constexpr const char* right_gauntlet = "items\\entities\\thrummer_gauntletr";

// The hit points a pack gives.
inline constexpr int health_count = 25;

// The rifle: rounds in a clip, the damage of a shot, the time between two shots and the reach of
// its aim; how long each effect shows and how many of each its cache keeps.
inline constexpr int rifle_clip = 3;
inline constexpr int rifle_damage = 30;
inline constexpr float rifle_refire = 0.4f;
inline constexpr float rifle_range = 40.0f;
inline constexpr float muzzle_offset[3] = {0.0f, 0.0f, 0.6f};
inline constexpr float flash_lifetime = 0.25f;
inline constexpr float ricochet_lifetime = 1.5f;
inline constexpr float bodyhit_lifetime = 1.0f;
inline constexpr int effect_cache = 3;

// The timed grenade: its fuse, and the damage and reach of its blast (the barrel's too), which
// also toggles switches. The barrel is a volatile charge that goes off only when set off.
inline constexpr float grenade_timer = 3.0f;
inline constexpr int blast_damage = 50;
inline constexpr float blast_radius = 5.0f;
// The blast's effect (the grenade's and the barrel's): how long it shows and how many its cache keeps.
inline constexpr float explosion_lifetime = 1.0f;
inline constexpr int explosion_cache = 2;

// The WALKER's right hand, the member the rifle hangs from when drawn.
inline constexpr const char* rifle_limb = "R_HAND";

// One mesh: its file's base name (the entity file's too) and its box, x and z -half..half, y
// 0..height of its own frame; its faces either textured (from "items\tga\") or, for the effects,
// of one flat colour (ARGB) and no texture.
struct box {
  const char* name;
  float half;
  float height;
  const char* texture;  // null: flat colour
  uint32_t color;
};

inline constexpr box boxes[] = {
    {"medkit", 0.25f, 0.2f, "doorframe", 0},
    {"rifle", 0.04f, 0.08f, "wall", 0},
    {"muzzle_flash", 0.12f, 0.24f, nullptr, 0xFFFFC040u},
    {"ricochet", 0.15f, 0.3f, nullptr, 0xFFFFF0A0u},
    {"bodyhit", 0.1f, 0.2f, nullptr, 0xFFD02020u},
    {"grenade", 0.08f, 0.16f, nullptr, 0xFF306030u},
    {"barrel", 0.3f, 0.9f, nullptr, 0xFFC03010u},
    {"explosion", 0.6f, 1.2f, nullptr, 0xFFFF9020u},
};

}  // namespace zv::tools::sample_items
