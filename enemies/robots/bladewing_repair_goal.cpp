/*
 * Finds a webbed victim for a bat and feeds its web until it is full. compute_priority runs the
 * search through update_timers, so a victim is chosen before the goal takes over; activate then
 * sends the bat there, and think adds web or lets the victim go. Candidates sit in a list shared
 * by the goals of this class. Its trap pointers can outlast their traps, so an entry must pass
 * live_trap before its trap is used.
 */
#include "enemies/robots/bladewing_repair_goal.h"

#include <algorithm>
#include <memory>

#include "ai/component/ai_component.h"
#include "entity/base/entity.h"
#include "hero/goal/web_trap_goal.h"

namespace zv {

namespace {

// A null list means not yet gathered, while an empty one means gathered with nothing left, which
// starts no new gathering.
struct shared_state {
  std::unique_ptr<node_vector<bladewing_repair_goal::trap_entry>> list;
  int live = 0;
};
shared_state& shared() {
  static shared_state s;
  return s;
}

bool usable(const entity& e) { return e.is_visible() && e.is_targetable(); }
// A broken web counts as unfinished even when it is full.
bool finished(const web_trap_goal& trap) { return trap.full && !trap.broken; }

}  // namespace

bladewing_repair_goal::bladewing_repair_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("BLADEWING_REPAIR");
  ++shared().live;
}

bladewing_repair_goal::~bladewing_repair_goal() {
  // Dropping the list with the last goal makes the next goal's update_timers gather afresh.
  if (--shared().live == 0) shared().list.reset();
}

ai_goal* bladewing_repair_goal::clone(ai_component* new_owner) {
  auto* g = new bladewing_repair_goal(new_owner);
  g->copy_settings(*this);
  return g;
}

node_vector<bladewing_repair_goal::trap_entry>* bladewing_repair_goal::shared_list() { return shared().list.get(); }

// The AI must be found in the global list before its goals are read, and entry.trap is never
// dereferenced here.
web_trap_goal* bladewing_repair_goal::live_trap(const trap_entry& entry) {
  entity* e = entry.victim.get();
  ai_component* ai = e != nullptr ? ai_component::ai_of_entity(e) : nullptr;
  if (ai == nullptr || entry.trap == nullptr || ai_component::ai_list == nullptr) return nullptr;
  const node_vector<ai_component*>& all = *ai_component::ai_list;
  if (std::find(all.begin(), all.end(), ai) == all.end()) return nullptr;
  // Compared by address only: the trap is still one of the AI's goals.
  const bool held = std::find(ai->goals.begin(), ai->goals.end(), static_cast<ai_goal*>(entry.trap)) != ai->goals.end();
  return held ? entry.trap : nullptr;
}

void bladewing_repair_goal::update_timers(float) {
  shared_state& s = shared();
  if (s.list == nullptr) {
    s.list = std::make_unique<node_vector<trap_entry>>();
    if (ai_component::ai_list != nullptr) {
      static const packed_name web_trap("web_trap");
      for (ai_component* ai : *ai_component::ai_list) {
        // The cast also turns a goal of another type under this name into null.
        auto* trap = dynamic_cast<web_trap_goal*>(ai->find_goal(web_trap));
        if (trap != nullptr && ai->owner != nullptr) s.list->push_back({entity_handle(ai->owner), trap});
      }
    }
  }
  // A lost victim is dropped first so the search below can replace it in the same call; one that
  // still stands ends the call.
  if (victim.trap != nullptr && live_trap(victim) == nullptr) drop_victim();
  if (victim.trap != nullptr) return;
  entity* bat = get_entity();
  if (bat == nullptr) return;
  node_vector<trap_entry>& list = *s.list;
  // Pruning must come before the loop, which dereferences each entity and trap without a null
  // test.
  list.erase(std::remove_if(list.begin(), list.end(), [](const trap_entry& t) { return live_trap(t) == nullptr; }),
             list.end());
  for (const trap_entry& t : list) {
    entity* e = t.victim.get();
    if (!usable(*e) || finished(*t.trap)) continue;
    // Takes the first match in list order, not the nearest.
    if ((e->get_abs_position() - bat->get_abs_position()).length2() <= search_radius_sq) {
      victim = t;
      return;
    }
  }
}

float bladewing_repair_goal::compute_priority(float dt) {
  bladewing_repair_goal::update_timers(dt);
  priority = victim.trap != nullptr ? repair_priority : 0.0f;
  return priority;
}

void bladewing_repair_goal::go_to_victim() {
  if (entity* e = victim.victim.get()) owner->goto_point(e->get_abs_position(), 2.0f, true, true, false);
}

void bladewing_repair_goal::activate() {
  ai_goal::activate();
  go_to_victim();
}

float bladewing_repair_goal::think(float dt) {
  web_trap_goal* trap = live_trap(victim);
  entity* e = victim.victim.get();
  entity* bat = get_entity();
  if (trap == nullptr || e == nullptr || bat == nullptr) {
    if (trap == nullptr) drop_victim();
    return priority;
  }
  const float d2 = (e->get_abs_position() - bat->get_abs_position()).length2();
  // The bat is sent to within 2 units, so the victim must be 2.5 away before a new order goes out;
  // smaller shifts cause none.
  if ((owner->flags & REACHED) != 0 && d2 >= approach_again_sq) go_to_victim();
  if (d2 <= wrap_reach_sq) {
    // The order matters: add_web runs only for a usable victim with an unfinished web, and its
    // false answer also releases the victim.
    if (!usable(*e) || finished(*trap) || !trap->add_web(dt, nullptr)) drop_victim();
  }
  return priority;
}

}  // namespace zv
