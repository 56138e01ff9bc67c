/*
 * Two goals that steer an AI with goto_point orders and judge arrival by the owner's REACHED flag.
 * HIDE picks a danger, asks the owner for a cover point from it and goes there, choosing again on
 * arrival while still threatened. TETHER finds its anchor while it is being scored:
 * compute_priority runs the timer down, out_of_range looks for the node, and activate walks to it.
 * Scoring therefore has to come before activation, or there is no anchor to walk to.
 */
#include "ai/goals/retreat_goals.h"

#include <algorithm>

#include "ai/component/ai_component.h"
#include "ai/goals/goal_bits.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "world/paths/path_graph.h"

namespace zv {

using namespace goal_bits;

// --- HIDE -------------------------------------------------------------------------------------------

hide_goal::hide_goal(ai_component* owning_ai) : idle_goal(owning_ai) { type_name = packed_name("HIDE"); }

ai_goal* hide_goal::clone(ai_component* new_owner) {
  auto* copy = new hide_goal(new_owner);
  copy->copy_settings(*this);
  copy->priority_mod = priority_mod;
  return copy;
}

entity* hide_goal::danger() const {
  if (entity* target = owner->get_target(); target != nullptr) return target;
  const node_vector<threat_record>& threats = owner->threat_list;
  if (threats.empty()) return get_entity();
  const int count = static_cast<int>(threats.size());
  // The clamp keeps the index inside the list even if the remainder is negative.
  const int index = std::clamp(zv_rand() % count, 0, count - 1);
  return threats[static_cast<size_t>(index)].target.get();
}

void hide_goal::choose_spot() {
  entity* from = danger();
  vector3d spot;
  // With no danger entity or no cover point found, no order is given and any earlier movement
  // order stands.
  if (from != nullptr && owner->find_cover_point(from->get_abs_position(), spot)) {
    owner->goto_point(spot, goto_radius, true, true, false);
  }
}

float hide_goal::compute_priority(float) {
  const bool threatened = !owner->threat_list.empty() || owner->get_target() != nullptr;
  // A run under way keeps its score even if the threats vanish meanwhile; after arrival, or while
  // dormant, only a present threat or target scores.
  if (!active || (owner->flags & REACHED) != 0) {
    priority = threatened ? score_while_hiding : 0.0f;
  } else {
    priority = score_while_hiding;
  }
  return priority;
}

void hide_goal::activate() {
  choose_spot();
  idle_goal::activate();
}

float hide_goal::think(float dt) {
  const bool threatened = !owner->threat_list.empty() || owner->get_target() != nullptr;
  // The danger is picked afresh here, so a new target or another random threat can send the AI
  // elsewhere.
  if ((owner->flags & REACHED) != 0 && threatened) choose_spot();
  return idle_goal::think(dt);
}

// --- TETHER -----------------------------------------------------------------------------------------

namespace {

// The same row serves handle_chunk, set_num and get_num; a name it does not match goes on to
// ai_goal.
const float_setting<tether_goal> tether_settings[] = {
    {"tether_distance", "TETHER_DISTANCE", &tether_goal::tether_distance},
};

}  // namespace

tether_goal::tether_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("TETHER");
  redraw_recheck_timer();
}

ai_goal* tether_goal::clone(ai_component* new_owner) {
  auto* copy = new tether_goal(new_owner);
  // The anchor is not copied: the new owner must find a node near itself.
  copy->tether_distance = tether_distance;
  copy->priority_mod = priority_mod;
  return copy;
}

void tether_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (!read_setting(*this, tether_settings, file, key)) ai_goal::handle_chunk(file, key);
}

bool tether_goal::set_num(const packed_name& name, float value) {
  return set_setting(*this, tether_settings, name, value) || ai_goal::set_num(name, value);
}

bool tether_goal::get_num(const packed_name& name, float& out) {
  return get_setting(*this, tether_settings, name, out) || ai_goal::get_num(name, out);
}

void tether_goal::redraw_recheck_timer() { recheck_timer = recheck_base + recheck_var * zv_rand_signed(); }

float tether_goal::distance_to_anchor() const {
  entity* e = get_entity();
  if (anchor == nullptr || e == nullptr) return 0.0f;
  return (anchor->position - e->get_abs_position()).length();
}

bool tether_goal::out_of_range() {
  path_graph* graph = owner->get_path();
  // Drops the old graph's node before it can be measured against.
  if (graph != anchor_graph) {
    anchor = nullptr;
    anchor_graph = graph;
  }
  if (!active) {
    // Between looks a dormant goal reports in range without searching the graph.
    if (recheck_timer > 0.0f) return false;
    entity* e = get_entity();
    if (graph != nullptr && e != nullptr) anchor = graph->find_nearest_node(e->get_abs_position(), false, false);
  }
  const bool far = anchor != nullptr && distance_to_anchor() >= tether_distance;
  if (recheck_timer <= 0.0f) redraw_recheck_timer();
  return far;
}

float tether_goal::compute_priority(float dt) {
  recheck_timer = std::max(0.0f, recheck_timer - dt);
  priority = 0.0f;
  if (owner->get_path() == nullptr || priority_mod <= 0.0f) return priority;
  // Starting and easing off use different distances, so the goal does not flicker at the limit.
  // With 15 m it starts at 15 m, scores 1.4 on the way and 0.9 from 7.5 m inward, then 0 once
  // REACHED is set.
  if (active) {
    if ((owner->flags & REACHED) != 0) return priority;
    if (anchor != nullptr && distance_to_anchor() <= tether_distance / 2.0f) return priority = near_score;
  }
  if (active || out_of_range()) priority = returning_score;
  return priority;
}

void tether_goal::activate() {
  active = true;
  redraw_recheck_timer();
  // The arrival radius is a tenth of the tether but at least 1 m: 15 m gives 1.5 m, 5 m gives 1 m.
  if (anchor != nullptr) owner->goto_point(anchor->position, std::max(1.0f, tether_distance * 0.1f), true, true, false);
}

void tether_goal::deactivate() {
  active = false;
  release_all_actions();
}

}  // namespace zv
