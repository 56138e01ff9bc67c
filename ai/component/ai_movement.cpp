// The AI component's movement services beyond the move orders: sidesteps, cruise, facing, yaw,
// path lengths and the patrol radius, each passed to the locomotion of the driven target.
#include <cmath>

#include "ai/component/ai_component.h"
#include "ai/links/link_records.h"
#include "ai/locomotion/locomotion.h"
#include "entity/base/entity.h"

namespace zv {

namespace {

// The driven target, or null when an AI of the chain is held.
ai_component* unheld_target(ai_component* ai) {
  // Each AI on the way is tested, the last one included, so a held driver blocks the order just as
  // a held vehicle does. An AI that drives nothing is its own target and only has to be free
  // itself.
  for (int hops = 0;; ++hops) {
    if (ai->is_held()) return nullptr;
    // The limit of 16 hops ends the walk even when vehicles name each other in a ring. When nobody
    // is held the result is the same AI that driven_target() gives, as that follows at most 16
    // links too.
    if (hops >= 16 || ai->vehicle_link == nullptr || ai->vehicle_link->vehicle == nullptr) return ai;
    ai = ai->vehicle_link->vehicle;
  }
}

// The turn's target under the rotation rules: held anywhere, or slot 12 busy on an unforced AI,
// stops it; force reaches only the first AI of the chain.
ai_component* turn_target(ai_component* ai, bool force) {
  for (int hops = 0;; ++hops) {
    if (ai->is_held()) return nullptr;
    // Each AI is asked about its own entity here, and an AI with no owner passes the test.
    if (!force && ai->owner != nullptr && !ai->owner->anim_finished(12)) return nullptr;
    if (hops >= 16 || ai->vehicle_link == nullptr || ai->vehicle_link->vehicle == nullptr) return ai;
    ai = ai->vehicle_link->vehicle;
    // Force is spent after the first AI: a forced driver gets past its own busy slot 12, but a
    // vehicle whose slot 12 is still playing stops the turn all the same.
    force = false;
  }
}

}  // namespace

void ai_component::jockey_to_point(const vector3d& point) {
  if (ai_component* ai = unheld_target(this); ai != nullptr && ai->loco != nullptr) ai->loco->jockey_to_point(point);
}

void ai_component::jockey(const vector3d& direction, float time) {
  if (ai_component* ai = unheld_target(this); ai != nullptr && ai->loco != nullptr) ai->loco->start_jockey(direction, time);
}

// The stop goes through driven_target(), which pays no heed to holds, so a sidestep begun before
// the AI was held can still be ended. Starting one goes through unheld_target() and is dropped
// while held.
void ai_component::stop_jockey() {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->stop_jockey();
}

bool ai_component::anim_owns_motion() {
  ai_component* ai = driven_target();
  return ai->loco != nullptr && ai->loco->anim_owns_motion();
}

void ai_component::start_cruise(bool run) {
  if (ai_component* ai = unheld_target(this); ai != nullptr && ai->loco != nullptr) ai->loco->start_cruise(run);
}

// As with the sidestep, the stop gets through while held although start_cruise() does not.
void ai_component::stop_cruise() {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->stop_cruise();
}

bool ai_component::is_cruising() {
  ai_component* ai = driven_target();
  return ai->loco != nullptr && ai->loco->is_cruising();
}

void ai_component::set_facing_target(const vector3d& target) {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->set_facing_target(target);
}

// With no locomotion the result is the zero vector, which a caller cannot tell from a real target
// at the origin.
vector3d ai_component::get_facing_target() {
  vector3d out(0.0f, 0.0f, 0.0f);
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->get_facing_target(out);
  return out;
}

// A refused turn is dropped without a word to the caller. The locomotion does the turning when
// there is one; otherwise the entity is turned directly.
void ai_component::rotate_yaw(float angle, bool force) {
  ai_component* ai = turn_target(this, force);
  if (ai == nullptr) return;
  if (ai->loco != nullptr) {
    ai->loco->rotate_yaw(angle);
  } else if (ai->owner != nullptr) {
    // The pivot is the entity's own position, so a body without a locomotion turns on the spot.
    turn_body_yaw(ai->owner, angle, vector3d(0.0f, 1.0f, 0.0f), ai->owner->get_abs_position());
  }
}

void ai_component::rotate_yaw_about(float angle, const vector3d& pivot, bool force) {
  ai_component* ai = turn_target(this, force);
  if (ai == nullptr) return;
  if (ai->loco != nullptr) {
    ai->loco->rotate_yaw_about(angle, pivot);
  } else if (ai->owner != nullptr) {
    // Here the caller's pivot is used, so a body standing away from it is turned about that point,
    // not about itself.
    turn_body_yaw(ai->owner, angle, vector3d(0.0f, 1.0f, 0.0f), pivot);
  }
}

float ai_component::yaw_to_point(const vector3d& point) {
  ai_component* ai = driven_target();
  if (ai->loco != nullptr) return ai->loco->yaw_to_point(point);
  if (ai->owner == nullptr) return 0.0f;
  // The result is the bearing of the point less the bearing the body faces, brought back to the
  // short way round. With a point at 3.0 and a facing of -3.0 the difference is 6.0, and taking
  // off a full turn leaves about -0.283. One correction is enough as long as both yaws lie within
  // half a turn of zero.
  float yaw = locomotion::yaw_of(point - ai->owner->get_abs_position()) -
              locomotion::yaw_of(ai->owner->get_abs_po()->get_z_facing());
  if (yaw > 3.1415927f) yaw -= 6.2831855f;
  if (yaw < -3.1415927f) yaw += 6.2831855f;
  return yaw;
}

bool ai_component::within_yaw_of_point(const vector3d& point, float arc) {
  ai_component* ai = driven_target();
  if (ai->loco != nullptr) return ai->loco->within_yaw_of_point(point, arc);
  // The arc is the full width, centred on the facing: an arc of 1.0 accepts up to 0.5 radians to
  // either side. The call walks the chain again and reaches the same target, which has no
  // locomotion, so the plain yaw is used.
  return std::fabs(yaw_to_point(point)) <= arc * 0.5f;
}

namespace {

float straight_distance_sq(ai_component* ai, const vector3d& point) {
  // With no owner there is no position to measure from, and the distance counts as 0, as if the
  // point were already reached.
  return ai->owner != nullptr ? (point - ai->owner->get_abs_position()).length2() : 0.0f;
}

}  // namespace

float ai_component::path_length(const vector3d& point) {
  ai_component* ai = driven_target();
  // The square root is needed because the helper returns a squared distance; path_length_squared()
  // passes that on as it is. The fallback is the straight line and takes no account of obstacles.
  return ai->loco != nullptr ? ai->loco->path_length(point) : std::sqrt(straight_distance_sq(ai, point));
}

float ai_component::path_length_squared(const vector3d& point) {
  ai_component* ai = driven_target();
  return ai->loco != nullptr ? ai->loco->path_length_squared(point) : straight_distance_sq(ai, point);
}

float ai_component::raw_path_length(const vector3d& point) {
  ai_component* ai = driven_target();
  // Without a locomotion the raw and the ordinary length are the same straight line.
  return ai->loco != nullptr ? ai->loco->raw_path_length(point) : std::sqrt(straight_distance_sq(ai, point));
}

float ai_component::raw_path_length_squared(const vector3d& point) {
  ai_component* ai = driven_target();
  return ai->loco != nullptr ? ai->loco->raw_path_length_squared(point) : straight_distance_sq(ai, point);
}

float ai_component::get_patrol_radius() {
  ai_component* ai = driven_target();
  return ai->loco != nullptr ? ai->loco->patrol_radius : 0.0f;
}

void ai_component::set_patrol_radius(float radius) {
  if (loco != nullptr) loco->patrol_radius = radius;
}

void ai_component::set_physics_mode(bool on) {
  // Switching it off is the locomotion's own business (the end of a cruise).
  if (!on) return;
  if (ai_component* ai = unheld_target(this); ai != nullptr && ai->loco != nullptr) ai->loco->set_physics_mode(true);
}

bool ai_component::is_physics_mode() {
  ai_component* ai = driven_target();
  return ai->loco != nullptr && ai->loco->is_physics_mode();
}

void ai_component::set_max_speed(float speed) {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->set_max_speed(speed);
}

float ai_component::get_max_speed() {
  ai_component* ai = driven_target();
  return ai->loco != nullptr ? ai->loco->get_max_speed() : 0.0f;
}

float ai_component::get_speed() {
  ai_component* ai = driven_target();
  return ai->loco != nullptr ? ai->loco->get_speed() : 0.0f;
}

// ---- Flying physics, passed to the driven target ----

uint32_t ai_component::add_force(const vector3d& direction, float acceleration, float duration) {
  ai_component* ai = driven_target();
  // An id of 0 comes back when there is no locomotion to take the force.
  return ai->loco != nullptr ? ai->loco->add_force(direction, acceleration, duration) : 0;
}

uint32_t ai_component::add_force_at(uint32_t id, const vector3d& direction, float acceleration, float duration) {
  ai_component* ai = driven_target();
  return ai->loco != nullptr ? ai->loco->add_force_at(id, direction, acceleration, duration) : 0;
}

bool ai_component::has_force(uint32_t id) {
  ai_component* ai = driven_target();
  // The id is looked up in the locomotion that is the target now. After the AI enters or leaves a
  // vehicle, an id kept from before is put to a different locomotion.
  return ai->loco != nullptr && ai->loco->has_force(id);
}

void ai_component::add_impulse(const vector3d& v, float amount) {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->add_impulse(v, amount);
}

void ai_component::clear_forces() {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->clear_forces();
}

void ai_component::remove_force(uint32_t id) {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->remove_force(id);
}

void ai_component::brake_over(float time) {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->brake_over(time);
}

void ai_component::cancel_brake() {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->cancel_brake();
}

bool ai_component::is_braking() {
  ai_component* ai = driven_target();
  return ai->loco != nullptr && ai->loco->is_braking();
}

void ai_component::reset_physics() {
  if (ai_component* ai = driven_target(); ai->loco != nullptr) ai->loco->reset_physics();
}

vector3d ai_component::velocity() {
  ai_component* ai = driven_target();
  return ai->loco != nullptr ? ai->loco->physics_velocity() : vector3d(0.0f, 0.0f, 0.0f);
}

path_graph* ai_component::get_path() const { return loco != nullptr ? loco->path : nullptr; }

void ai_component::set_path(path_graph* graph) {
  if (loco == nullptr) return;
  // The route is cleared before the graph is swapped, so clear_route() still runs with the old
  // graph in place and no route made on it is kept for the new one. Both steps act on this AI's
  // own locomotion, not on that of a vehicle.
  loco->clear_route();
  loco->path = graph;
}

bool ai_component::next_patrol_point(const vector3d& previous, const vector3d& current, vector3d& out) {
  // With no locomotion the answer is false and out keeps what the caller had in it.
  return loco != nullptr && loco->next_patrol_point(previous, current, out);
}

bool ai_component::nearest_patrol_point(const vector3d& point, vector3d& out) {
  return loco != nullptr && loco->nearest_patrol_point(point, out);
}

}  // namespace zv
