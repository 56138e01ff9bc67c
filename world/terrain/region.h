#pragma once
// region: one cell of the level. The terrain makes one per region record of its file and the BSP
// tree's sectors name them.
//
// Rules of the room:
// - A region carries what is drawn for its cell (renderer meshes, ambient colour) and the
//   registers through which the game finds what is in it: entities by category, lights, triggers,
//   crawl boxes, navigation cells, the clip planes of the visibility pass, its static entities
//   sorted along x for the floor searches, and the script threads localised to it.
// - Registers hold plain pointers; the region owns none of what they name. A removal nulls the
//   entry, an insertion reuses the first null entry, and no register holds a thing twice (except
//   the crawl boxes, which are only appended). Filing and removal cost the same however many
//   entities the region holds (slot_list.h), so a level loads in time linear in its entities.
// - Entity lists, each kept by its rule:
//     entities     every entity filed here
//     flagged      scanable or beamable (flag word 2 0x10, 0x20), or a mesh geometry with its own
//                  camera bit 0x8
//     per_frame    an animated visual rep (needs_frame_advance joins this rule when entities get it)
//     render       rendered with the has-mesh bit (flag word 1 0x100), or with motion blur or a
//                  motion trail (flag word 1 0x400, 0x800)
//     collision    collision geometry with collisions enabled
//     walkable     collision entities that are walkable and have no bounding box
//   and the static table: the entities with a bounding box in their extension record, at most 255,
//   sorted by the box's minimum x, with one byte per unit of x telling the floor search which of
//   them can contain an x (255: none).
// - Active or inactive (flags bit 0): the visibility pass switches regions every frame; a script
//   can hold one inactive (bit 1) until it releases it. Switching a region off suspends its local
//   threads and switching it on resumes them.
// - Bad data is fatal and names the region: more than 255 static entities, a static entity whose
//   box is not finite or is inside out, static boxes spanning more x than the index may hold.
// - The region reaches its threads through script/thread_localization.h and its lights through
//   visual/light_queries.h, both filled by the layers above.
// - Main thread only.

#include <cstdint>
#include <span>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/colorf.h"
#include "core/math/convex_volume.h"
#include "world/level_space.h"
#include "world/terrain/slot_list.h"

namespace zv {

struct crawl_box;
class entity;
class light;
class polypath_cell;
class trigger;
class vm_thread;
struct gfxMesh;

class region : public level_region {
public:
  enum : uint16_t { HELD_INACTIVE = 0x2 };  // bit 0 is level_region::ACTIVE
  static constexpr int max_static_entities = 255;
  // The most units of x the static index covers (one byte per unit).
  static constexpr float max_static_span = 65536.0f;

  // Empty registers, ambient colour (0.25, 0.25, 0.25, 1), ambient volume 1, then inactive.
  explicit region(const pooled_string& region_name);
  // Threads still localised here forget the region (they outlive the terrain at a level's end).
  ~region() override;

  const pooled_string& get_name() const override { return name; }

  // Entities (level_region). A null entity is ignored by all of them.
  void add_entity(entity* e) override;
  // Nulls e's entry in every list, the static table included.
  void remove_entity(entity* e) override;
  void update_frame_list(entity* e) override;
  void update_render_list(entity* e) override;
  void update_collision_list(entity* e) override;
  std::span<entity* const> get_entities() const override { return entities; }
  std::span<entity* const> get_collision_entities() const override { return collision; }
  std::span<entity* const> get_flagged_entities() const override { return flagged; }
  std::span<crawl_box* const> get_crawl_boxes() const override { return crawl_boxes; }
  std::span<entity* const> get_frame_entities() const override { return per_frame; }

  // Rebuilds the static table and its index from the entity list (the scene load runs it once the
  // entities are placed).
  void build_static_index();
  // The range of static entities that may contain x: scan from first to last inclusive when first
  // is not -1 and last is not below it, and still test each box (and skip the null places of
  // entities removed since). -1 without static entities.
  int first_static_index(float x) const override;
  int last_static_index(float x) const override;
  std::span<entity* const> get_static_entities() const override { return statics; }

  // Bit 0 becomes active unless the region is held inactive; then every local thread is suspended
  // (active false) or resumed (true), held or not.
  void set_active(bool active);
  // The script's switch: releases the hold, sets the state, and holds the region inactive when
  // switched off.
  void set_active_by_script(bool active);

  // Localises the thread here: taken out of (and resumed in) the region it was localised to, then
  // appended here and suspended when this region is inactive, else resumed.
  void add_local_thread(vm_thread* thread);
  // Drops every entry of the thread and resumes it.
  void remove_local_thread(vm_thread* thread);

  // Lights count among the counted lights when bit 0 of their property flags is set; a light is
  // counted once however often it is added, and uncounted only when it was listed.
  void add_light(light* l);
  void remove_light(light* l);
  void add_trigger(trigger* t);
  void remove_trigger(trigger* t);
  void add_crawl_box(crawl_box* box);
  void add_nav_cell(polypath_cell* cell);
  void set_ambient_sound(const pooled_string& sound_name);

  // The per-region hook of the level set-up, which has nothing to do.
  void init() {}

  node_vector<vm_thread*> local_threads;
  node_vector<gfxMesh*> meshes;  // in meshfile order; the renderer's bank owns them
  pooled_string name;
  colorf ambient = colorf(0.25f, 0.25f, 0.25f, 1.0f);
  slot_list<entity> entities;
  slot_list<entity> flagged;
  slot_list<entity> per_frame;
  slot_list<entity> render;
  slot_list<entity> collision;
  slot_list<entity> walkable;
  slot_list<light> lights;
  uint16_t counted_lights = 0;
  slot_list<trigger> triggers;
  node_vector<crawl_box*> crawl_boxes;
  slot_list<polypath_cell> nav_cells;
  convex_volume clip_planes;  // filled by the visibility pass; normals point in
  node_vector<entity*> statics;
  float static_min_x = 0.0f;
  float static_max_x = 0.0f;
  node_vector<uint8_t> first_index;
  node_vector<uint8_t> last_index;
  pooled_string ambient_sound;
  float ambient_sound_volume = 1.0f;
};

}  // namespace zv
