#pragma once
// Carrying: an AI (the carrier) holding another (the carried) in its hand. While held the carried
// body is invulnerable, untargetable, without physics and without collisions; a carried AI refuses
// orders to move. The hand and the animations come from the carrier's grapple_info under the
// carried AI's link name.
//
// Rules of the room:
// - An AI can be grappled when it has a grapple link that neither carries nor is carried and an
//   enabling GRAPPLE goal (its first goal of that type, with a priority_mod above 0).
// - A snapped attach (the AI file, scripts) also plays the carry animations on channel 11 and
//   hangs the body in the hand at once; the grapple actions attach without snap and hang the body
//   themselves when the pick-up ends.
// - A release puts back the invulnerable and targetable bits and the collision switch the carried
//   body had before, kills channel 11 of both (channel 12 too with stop_throw_anims).
// - An AI that goes while linked lets go of what it carries (it stays where it hangs), and a
//   carried AI that goes is let go by its carrier.
// - Main thread only.

#include "ai/links/link_records.h"

namespace zv {

class ai_component;
class entity;

bool can_be_grappled(const ai_component& ai);
// Makes carrier carry other; false (nothing changed) when other is null or cannot be grappled, the
// carrier already carries, or the carrier's body hangs from other's (it rides it, say).
bool grapple_attach(ai_component& carrier, ai_component* other, bool snap);
// Ends the carrier's carry (nothing when it carries none); with detach the body leaves the hand
// keeping its place in the world.
void grapple_release(ai_component& carrier, bool stop_throw_anims, bool detach);
// The carrier's grapple_info for the carried AI's link name (its grapple link made when missing).
grapple_info grapple_info_for(ai_component& carrier, const ai_component& carried);
// The carrier's hand: the conglomerate member named by info, else the carrier entity.
entity* grapple_hand(entity& carrier, const grapple_info& info);
// Hangs the carried body in the carrier's hand: off any floor, at the hand point (corrected for
// the conglomerate root's render scale) plus the info's offset along the carrier's axes, parented
// to the hand keeping its place.
void hang_in_hand(ai_component& carrier, ai_component& carried, const grapple_info& info);
// Called by a going AI: what it carries is let go in place, and its carrier lets it go.
void leave_grapple_links(ai_component& going);

}  // namespace zv
