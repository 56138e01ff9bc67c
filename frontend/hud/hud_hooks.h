#pragma once
// hud_hooks: what the HUD asks of the game, the world and the hero while it draws: the hero's hit
// points, web energy, placement, region and height range, the regions round a destination, a
// critter's hit points by handle, the demo flag and the score option, and the compass's shell.
// The front end's layer installs the game's; tests install their own.
//
// Rules of the room:
// - A null entry answers "nothing there": no hero, no goal, no regions, no locomotion, no demo,
//   the score option off, a critter gone, no shell.
// - Regions are opaque: the HUD only compares them.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/matrix4x4.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"

namespace zv {

class entity;
class widget;

// The compass's 3-D dial: the entity "interface\entities\compass_shell" drawn by a widget, with
// the four members the compass moves by name.
class compass_shell {
public:
  enum member : int { outer_ring, arrow, arrow_blue, red_bubble, member_count };
  virtual ~compass_shell() = default;
  // The widget that draws the entity; a child of the compass, so the compass deletes it.
  virtual widget* shell_widget() = 0;
  // False when the entity has no such member.
  virtual bool get_member_rel_po(int m, po& out) = 0;
  // The member's relative po; its absolute po is marked dirty (not its children's) and its entity
  // told that the po changed.
  virtual void set_member_rel_po(int m, const po& p) = 0;
  virtual void set_member_sort_value(int m, float v) = 0;
  virtual void set_member_visible(int m, bool on) = 0;
  virtual void set_base_orientation(const matrix4x4& m) = 0;
};

struct hud_hooks {
  // Hero 0's hit points and their maximum; false without a hero or its damage.
  bool (*hero_hit_points)(float& hit_points, float& max) = nullptr;
  // The WEBBING value of the hero's goal (type ZELVANX) with its minimum and maximum.
  bool (*hero_webbing)(float& value, float& min, float& max) = nullptr;
  // Hero 0's absolute po.
  bool (*hero_po)(po& out) = nullptr;
  // Hero 0's primary region.
  const void* (*hero_region)() = nullptr;
  // The regions a sphere round centre reaches from the region of the terrain sector holding
  // centre; nothing when no sector holds it or the sector names no region.
  void (*regions_near)(const vector3d& centre, float radius, node_vector<const void*>& out) = nullptr;
  // The MIN_HEIGHT and MAX_HEIGHT of the hero's locomotion; false when its AI has none.
  bool (*height_range)(float& lo, float& hi) = nullptr;
  bool (*demo_playing)() = nullptr;
  // The SHOW_STYLE_SCORE game info variable.
  bool (*show_style_score)() = nullptr;
  // A critter's hit points and their maximum; false when it has no damage.
  bool (*critter_hit_points)(entity* critter, float& hit_points, float& max) = nullptr;
  // A new shell: its widget named name, a child of parent, showing that entity.
  compass_shell* (*make_compass_shell)(const char* name, widget* parent, const char* entity) = nullptr;
};

void set_hud_hooks(const hud_hooks& hooks);
const hud_hooks& get_hud_hooks();

}  // namespace zv
