/*
 * Answers geometry questions for the hero and places entities, keeping no state of its own. Points
 * are scaled in the hero's frame, so the render scale follows his own axes and not the world's.
 * World and terrain lookups fetch the level world's instance on each call and answer "no hit" or
 * null without it. Positions and matrices go through the parent's inverse when the entity is
 * linked, so callers work in world space throughout.
 */
#include "hero/locomotion/crawl_support.h"

#include <cmath>

#include "entity/base/entity.h"
#include "entity/base/entity_handle.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/physics/physical_interface.h"
#include "visual/entity_anim.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv::crawl_support {

vector3d render_scale(const entity& e) {
  return e.ext != nullptr && e.ext->render ? e.ext->render->scale : vector3d(1.0f, 1.0f, 1.0f);
}

entity* member_of(entity& hero, const char* member) {
  auto* c = dynamic_cast<conglomerate*>(&hero);
  return c != nullptr ? c->get_member(pooled_string(member)) : nullptr;
}

vector3d scaled_member_point(entity& hero, const char* member, const vector3d& add) {
  entity* m = member_of(hero, member);
  const po& abs = *hero.get_abs_po();
  if (m == nullptr) return abs.get_position();
  // The offset is added in world space, before the change of frame. With scale (2, 1, 1), a local
  // point (0.5, 1, 0) becomes (1, 1, 0).
  const vector3d local = abs.inverse_xform_point(m->get_abs_position() + add);
  const vector3d s = render_scale(hero);
  return abs.xform_point(vector3d(local.x * s.x, local.y * s.y, local.z * s.z));
}

bool segment_hits(entity& from, const vector3d& start, const vector3d& end, uint32_t filter, vector3d* hit,
                  vector3d* normal) {
  level_world* w = level_world::instance;
  if (w == nullptr) return false;
  vector3d h, n;
  // A miss returns before either output is written, so the caller's hit and normal keep their old
  // values.
  if (!w->world_segment_query(start, end, from.get_primary_region(), filter, h, n, nullptr, nullptr)) return false;
  if (hit != nullptr) *hit = h;
  if (normal != nullptr) *normal = n;
  return true;
}

bool cast(line_query& q, const vector3d& from, const vector3d& to) {
  q.clear_result();
  q.start = from;
  q.end = to;
  return q.check(probe_flags, false);
}

level_region_entry* sector_of(const vector3d& p) {
  level_world* w = level_world::instance;
  level_terrain* t = w != nullptr ? w->get_terrain() : nullptr;
  return t != nullptr ? t->find_region_entry(p) : nullptr;
}

void pose_now(entity& e, int slot) {
  if (e.anim_finished(slot)) return;
  if (entity_anim* a = e.get_anim(slot)) a->frame_advance(0.0f, false);
}

vector3d facing_across(const vector3d& f, const vector3d& n, const vector3d& fallback, const vector3d& second) {
  // A squared length of 0.01 is a length of 0.1; shorter vectors give no usable direction.
  if (f.length2() >= 0.01f && std::fabs(vector3d_dot(f, n)) <= 0.99f) return f;
  return std::fabs(vector3d_dot(fallback, n)) > 0.99f ? second : fallback;
}

void move_to(entity& e, const vector3d& p) {
  entity* parent = e.link != nullptr ? e.link->parent : nullptr;
  e.set_rel_position(parent != nullptr ? parent->get_abs_po()->inverse_xform_point(p) : p);
}

void set_po(entity& e, const po& m) {
  entity* parent = e.link != nullptr ? e.link->parent : nullptr;
  if (parent == nullptr) {
    e.set_abs_po(m);
    return;
  }
  po rel;
  // The absolute matrix is rel * parent, so solving for rel puts the parent's inverse on the
  // right.
  rel = m * parent->get_abs_po()->inverse();
  e.set_rel_po(rel);
}

void hide(entity_handle& h) {
  if (entity* e = h.get()) e->set_visible(false);
}

void settle(physical_interface* p) {
  if (p == nullptr) return;
  p->set_flag(floor_tracking, true);
  p->update_floor(true);
}

}  // namespace zv::crawl_support
