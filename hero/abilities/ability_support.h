#pragma once
// What the close-combat and object abilities share: the hero's goal and locomotion seen from an
// action, the enemy rule, the line of sight and hit radius of the melee hits, the hit itself, and
// the small physics chores (a body held still, an object unlinked where it is).
//
// Rules of the room:
// - An ability started by another goal than ZELVANX (or on a body without the hero locomotion)
//   gets null here and does the generic part of its work only.
// - The melee hit comes from the hero, at his position, along the unit vector to the victim (his
//   facing when they are closer than sqrt(0.001)); it answers the damage dealt.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"

namespace zv {

class ai_action;
class ai_component;
class entity;
class physical_interface;
class zelvan_ai_goal;
class zelvan_locomotion;

namespace abilities {

// The owner goal when it is the hero goal, else null.
zelvan_ai_goal* hero_goal_of(const ai_action& a);
// The action's AI's hero locomotion now (null once the AI let it go, or for any other kind).
zelvan_locomotion* hero_locomotion_of(const ai_action& a);

// other is hero_ai's enemy: their team ids differ (or either is 0) and other's team word shares a
// bit above the low byte with hero_ai's enemy mask.
bool is_enemy(const ai_component& hero_ai, const ai_component& other);
// Knocked down or prone (AI flag bits 0x4000 and 0x8000).
bool is_down(const ai_component& ai);
// The world's segment query (filter 0x2007, from the hero's region) from the hero to the
// candidate hits nothing or the candidate.
bool in_line_of_sight(entity& hero, entity& candidate);
// The candidate's radius, at least 2.0.
float hit_radius(const entity& candidate);
// The unit vector from the hero to the victim, his facing when they nearly coincide.
vector3d hit_direction(entity& hero, entity& victim);
// One melee hit (see the rules above); after a hit that did damage "IMPACT" plays on the victim.
int melee_hit(entity& hero, entity& victim, int amount, int kind, uint32_t hit_flags);

void play_sound_group(entity& e, const char* group);
void award_style(int bonus, int value);
// A draw u in [0, 1] below chance starts the slow-motion pulse.
void maybe_slow_motion(float chance, float duration, float dilation);
// Velocity and the three pending motion vectors zeroed.
void hold_still(physical_interface& body);
// Unlinked from its parent, keeping its world placement.
void unlink_in_place(entity& e);

}  // namespace abilities
}  // namespace zv
