#pragma once
// What the crawl mode, its corner moves and the late bone pass share: the hero's render scale,
// his scaled bone points, the world's segment query and the terrain's sector test. The hang, swing
// and zip modes share the placing of an entity through its parent's space with them.
//
// Rules of the room:
// - Every helper answers something safe without a world or a terrain (no hit, no sector).
// - Main thread only.

#include <cstdint>

#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "world/collision/line_query.h"

namespace zv {

class entity;
class entity_handle;
class level_region_entry;
class physical_interface;

namespace crawl_support {

inline constexpr uint32_t probe_flags = 0x2603;    // surface_probe and the corner probes
inline constexpr uint32_t segment_flags = 0x2003;  // the world segment queries of the crawl
inline constexpr uint32_t floor_tracking = 0x1000;  // the body's flag: it keeps to the floor it finds
inline const vector3d world_up{0.0f, 1.0f, 0.0f};

// The render scale, (1, 1, 1) when the entity has none.
vector3d render_scale(const entity& e);
// The member's world position taken into the hero's frame, scaled there per axis by his render
// scale and taken back out; the hero's position when he has no such member.
vector3d scaled_member_point(entity& hero, const char* member, const vector3d& add = vector3d(0.0f, 0.0f, 0.0f));
// The hero's member of that name, or null when he has none (or is no conglomerate).
entity* member_of(entity& hero, const char* member);
// The world's segment query from the entity's region; the hit point and normal when it hits.
bool segment_hits(entity& from, const vector3d& start, const vector3d& end, uint32_t filter, vector3d* hit = nullptr,
                  vector3d* normal = nullptr);
// The sector that holds the point, or null (in solid space, or with no terrain).
level_region_entry* sector_of(const vector3d& p);
// The probe from one point to the other (its result cleared first, the ends never swapped); hit.
bool cast(line_query& q, const vector3d& from, const vector3d& to);
inline bool noncrawl(const line_query& q) { return (q.surface_flags & line_query::surface_no_crawl) != 0; }
inline bool smallcrawl(const line_query& q) { return (q.surface_flags & line_query::surface_tight_crawl) != 0; }
// The slot's animation posed where it stands (advanced by 0), when one is playing there.
void pose_now(entity& e, int slot);
// f fixed for a po with up n: the fallback when f is short or lies along n, then the second one.
vector3d facing_across(const vector3d& f, const vector3d& n, const vector3d& fallback, const vector3d& second);
// The entity moved to the world point (its world matrix set to m), through its parent's space when
// it has one.
void move_to(entity& e, const vector3d& p);
void set_po(entity& e, const po& m);
// The handle's entity hidden, when there is one.
void hide(entity_handle& h);
// The body tracks the floor again and finds it now; nothing without a body.
void settle(physical_interface* p);

}  // namespace crawl_support
}  // namespace zv
