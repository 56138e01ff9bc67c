#include "world/terrain/region.h"

#include <algorithm>

#include "core/base/error_report.h"
#include "script/thread_localization.h"
#include "visual/light_queries.h"

namespace zv {

namespace {

// Adds p unless listed, reusing the first null entry; answers whether it was added.
template <class T>
bool add_unique(node_vector<T*>& list, T* p) {
  if (std::find(list.begin(), list.end(), p) != list.end()) return false;
  auto hole = std::find(list.begin(), list.end(), nullptr);
  if (hole != list.end()) {
    *hole = p;
  } else {
    list.push_back(p);
  }
  return true;
}

// Nulls p's entry; answers whether it was listed.
template <class T>
bool null_entry(node_vector<T*>& list, T* p) {
  auto found = std::find(list.begin(), list.end(), p);
  if (found == list.end()) return false;
  *found = nullptr;
  return true;
}

const thread_localization& threads() {
  const thread_localization& t = installed_thread_localization();
  if (!t.get_region || !t.set_region || !t.set_suspended) fatal_errorf("region: script threads are not linked in");
  return t;
}

bool counted(const light* l) {
  auto query = installed_light_queries().counted_by_regions;
  if (!query) fatal_errorf("region: lights are not linked in");
  return query(l);
}

}  // namespace

region::region(const pooled_string& region_name) : name(region_name) {
  clip_planes.planes.reserve(6);
  set_active(false);
}

region::~region() = default;

void region::set_active(bool active) {
  if (!(flags & HELD_INACTIVE)) {
    flags = static_cast<uint16_t>(active ? (flags | ACTIVE) : (flags & ~ACTIVE));
  }
  if (local_threads.empty()) return;
  const thread_localization& t = threads();
  for (vm_thread* thread : local_threads) t.set_suspended(thread, !active);
}

void region::set_active_by_script(bool active) {
  flags = static_cast<uint16_t>(flags & ~HELD_INACTIVE);
  set_active(active);
  if (!active) flags = static_cast<uint16_t>(flags | HELD_INACTIVE);
}

void region::add_local_thread(vm_thread* thread) {
  const thread_localization& t = threads();
  if (region* previous = t.get_region(thread)) previous->remove_local_thread(thread);
  local_threads.push_back(thread);
  t.set_region(thread, this);
  t.set_suspended(thread, !is_active());
}

void region::remove_local_thread(vm_thread* thread) {
  local_threads.erase(std::remove(local_threads.begin(), local_threads.end(), thread), local_threads.end());
  threads().set_suspended(thread, false);
}

void region::add_light(light* l) {
  if (l && add_unique(lights, l) && counted(l)) ++counted_lights;
}

void region::remove_light(light* l) {
  if (l && null_entry(lights, l) && counted(l)) --counted_lights;
}

void region::add_trigger(trigger* t) { add_unique(triggers, t); }

void region::remove_trigger(trigger* t) { null_entry(triggers, t); }

void region::add_crawl_box(crawl_box* box) { crawl_boxes.push_back(box); }

void region::add_nav_cell(polypath_cell* cell) { add_unique(nav_cells, cell); }

void region::set_ambient_sound(const pooled_string& sound_name) { ambient_sound = sound_name; }

}  // namespace zv
