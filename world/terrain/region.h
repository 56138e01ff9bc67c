#pragma once
// region: one cell of the level. The terrain makes one per region record of its file and the BSP
// tree's sectors name them.
//
// Rules of the room:
// - A region carries what is drawn for its cell (renderer meshes, ambient colour) and the
//   registers through which the game finds what is in it: lights, triggers, crawl boxes,
//   navigation cells, the clip planes of the visibility pass and the script threads localised to
//   it.
// - Registers hold plain pointers; the region owns none of what they name. A removal nulls the
//   entry, an insertion reuses the first null entry, and no register holds a thing twice (except
//   the crawl boxes, which are only appended).
// - Active or inactive (flags bit 0): the visibility pass switches regions every frame; a script
//   can hold one inactive (bit 1) until it releases it. Switching a region off suspends its local
//   threads and switching it on resumes them.
// - The region reaches its threads through script/thread_localization.h and its lights through
//   visual/light_queries.h, both filled by the layers above.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/colorf.h"
#include "core/math/convex_volume.h"

namespace zv {

class crawl_box;
class light;
class polypath_cell;
class trigger;
class vm_thread;
struct gfxMesh;

class region {
public:
  enum : uint16_t { ACTIVE = 0x1, HELD_INACTIVE = 0x2 };

  // Empty registers, ambient colour (0.25, 0.25, 0.25, 1), ambient volume 1, then inactive.
  explicit region(const pooled_string& region_name);
  ~region();
  region(const region&) = delete;
  region& operator=(const region&) = delete;

  const pooled_string& get_name() const { return name; }
  bool is_active() const { return (flags & ACTIVE) != 0; }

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

  // The per-region hook of the level set-up: nothing to do yet.
  void init() {}

  node_vector<vm_thread*> local_threads;
  node_vector<gfxMesh*> meshes;  // in meshfile order; the renderer's bank owns them
  pooled_string name;
  colorf ambient = colorf(0.25f, 0.25f, 0.25f, 1.0f);
  node_vector<light*> lights;
  uint16_t counted_lights = 0;
  node_vector<trigger*> triggers;
  node_vector<crawl_box*> crawl_boxes;
  node_vector<polypath_cell*> nav_cells;
  convex_volume clip_planes;  // filled by the visibility pass; normals point in
  uint16_t flags = 0;
  int visit_stamp = 0;  // written and compared only by the walks over regions
  pooled_string ambient_sound;
  float ambient_sound_volume = 1.0f;
};

}  // namespace zv
