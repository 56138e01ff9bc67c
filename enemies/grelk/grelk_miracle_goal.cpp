/*
 * Takes over from other goals when a living entity that rides nothing drops below the save height,
 * and does the whole rescue in a single activate() call. The two halves share rescue_failed:
 * activate() sets it when no glider can be mounted, and compute_priority() then scores 0 until the
 * fall is over.
 */
#include "enemies/grelk/grelk_miracle_goal.h"

#include "ai/component/ai_component.h"
#include "ai/links/vehicle_link.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "core/math/po.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "frontend/frontend_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"

namespace zv {

namespace {

constexpr float notice_seconds = 5.0f;
constexpr uint32_t notice_colour = 0xFFFFFFFFu;

}  // namespace

grelk_miracle_goal::grelk_miracle_goal(ai_component* owning_ai) : ai_goal(owning_ai) {
  type_name = packed_name("GRELK_MIRACLE");
}

ai_goal* grelk_miracle_goal::clone(ai_component* new_owner) { return new grelk_miracle_goal(new_owner); }

void grelk_miracle_goal::handle_chunk(chunk_file& file, const pooled_string& key) {
  if (key == "glider_name") {
    file.read_string(glider_name);
  } else if (key == "miracle_save_height") {
    file.read_float(miracle_save_height);
  } else {
    ai_goal::handle_chunk(file, key);
  }
}

void grelk_miracle_goal::block_read(chunk_file& file) {
  // Only an empty name is caught here; whether an entity of that name exists is found out in
  // activate().
  if (!glider_name.empty()) return;
  entity* e = get_entity();
  fatal_errorf("Goal 'grelk_miracle' of entity '%s' has no glider_name (AI file '%s')",
               e != nullptr ? e->id.get_name().c_str() : "", file.get_name().c_str());
}

float grelk_miracle_goal::compute_priority(float) {
  entity* e = get_entity();
  const bool rides = owner->vehicle_link != nullptr && owner->vehicle_link->vehicle != nullptr;
  const bool falling = e != nullptr && e->get_abs_position().y < miracle_save_height;
  // With a height of 10, y = 9.9 is a fall and y = 10 ends it. Without this reset one failed
  // rescue would block all later falls.
  if (!falling) rescue_failed = false;
  // A true falling implies that the entity exists, so it must be tested before is_alive().
  priority = falling && !rides && !rescue_failed && e->is_alive() ? rescue_priority : 0.0f;
  return priority;
}

void grelk_miracle_goal::activate() {
  ai_goal::activate();
  entity* e = get_entity();
  if (e == nullptr) return;
  entity* glider = world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->find_entity(glider_name)
                                                              : nullptr;
  ai_component* glider_ai = ai_component::ai_of_entity(glider);
  if (glider_ai == nullptr) {
    warningf("No glider '%s' for the miracle of %s", glider_name.c_str(), e->id.get_name().c_str());
    rescue_failed = true;
    return;
  }
  // Right under him, in the frame of whatever the glider hangs from.
  const vector3d under = e->get_abs_position() - vector3d(0.0f, 1.0f, 0.0f);
  entity* parent = glider->link != nullptr ? glider->link->parent : nullptr;
  // A relative position is measured from the parent. With an unrotated parent at (10, 0, 0), the
  // world point (12, 5, 0) becomes (2, 5, 0).
  glider->set_rel_position(parent != nullptr ? parent->get_abs_po()->inverse_xform_point(under) : under);
  // The glider has already been moved by now; a refused mount does not put it back.
  if (!mount_vehicle(*owner, glider_ai)) {
    rescue_failed = true;
    return;
  }
  if (path_graph* path = owner->get_path(); path != nullptr && !path->nodes.empty()) {
    const int count = static_cast<int>(path->nodes.size());
    int i = zv_rand() % count;
    // With 5 nodes, draws 0 to 3 stand and 4 becomes 0, so node 0 comes up about twice as often. A
    // single node gives 0.
    if (i >= count - 1) i = 0;
    owner->goto_point(path->nodes[static_cast<size_t>(i)]->position, arrival_radius, true, true, false);
  }
  if (auto post = get_frontend_services().post_message) post("It's a MIRACLE!", notice_seconds, notice_colour);
}

}  // namespace zv
