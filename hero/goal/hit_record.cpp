/*
 * Turns the hero's last hit into a call of the level script that tells from which side it came. A
 * callback on the hero's DAMAGED signal reads the record from his damage component, compares the
 * reversed hit direction with his axes and queues the matching hook. The table of damage kinds is
 * a separate lookup by value.
 */
#include "hero/goal/hit_record.h"

#include <cmath>

#include "core/math/po.h"
#include "core/signal/signal.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "hero/goal/level_hook.h"

namespace zv {

namespace {

// find_damage_kind indexes by value, so a row's position must equal its enumerator.
constexpr damage_kind_row kind_rows[] = {
    {DAMAGE_NONE, "none", true},
    {DAMAGE_PLAIN, "plain", false},
    {DAMAGE_DIRECTIONAL, "directional", true},
    {DAMAGE_MELEE, "melee", true},
    {DAMAGE_MELEE_UNBLOCKABLE, "unblockable melee", true},
    {DAMAGE_GUN, "gun", true},
    {DAMAGE_HEAVY, "heavy", true},
    {DAMAGE_EXPLOSIVE, "explosive", true},
};

void on_hero_damaged(signaller*, void* user_data) { queue_hit_direction_hook(static_cast<entity*>(user_data)); }

}  // namespace

std::span<const damage_kind_row> damage_kind_table() { return kind_rows; }

const damage_kind_row* find_damage_kind(int32_t kind) {
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kind_rows))) return nullptr;
  return &kind_rows[kind];
}

const char* hit_direction_hook(const damage_info& hit, const po& hero_po) {
  if (hit.kind == DAMAGE_NONE || hit.kind == DAMAGE_PLAIN) return nullptr;
  const vector3d back = -hit.hit_dir;  // toward the attacker
  // With the hero facing +z, a hit_dir of (0, 0, -1) reverses to (0, 0, 1), so f is 1 and the
  // front hook is chosen.
  const float f = vector3d_dot(back, hero_po.get_z_facing());
  const float s = vector3d_dot(back, hero_po.get_x_facing());
  if (std::fabs(f) < std::fabs(s)) return s >= 0.0f ? hit_right_hook : hit_left_hook;
  return f >= 0.0f ? hit_front_hook : hit_back_hook;
}

bool queue_hit_direction_hook(entity* hero) {
  if (hero == nullptr || hero->damage.get() == nullptr) return false;
  const damage_info hit = hero->damage->last_hit;
  const char* hook = hit_direction_hook(hit, *hero->get_abs_po());
  // Without a level script there is nobody to tell.
  return hook != nullptr && call_level_hook(hook, {}) != nullptr;
}

int add_hit_direction_callback(entity* hero) {
  if (hero == nullptr) return 0;
  signal* s = hero->get_signal(entity::DAMAGED);
  return s != nullptr ? s->add_callback(on_hero_damaged, hero, false) : 0;
}

void remove_hit_direction_callback(entity* hero, int id) {
  if (hero == nullptr || id == 0) return;
  // find_signal and not get_signal, so removal does not create a signal just to search it.
  if (signal* s = hero->find_signal(entity::DAMAGED)) s->remove_callback(id);
}

}  // namespace zv
