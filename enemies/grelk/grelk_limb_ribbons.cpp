/*
 * Draws and removes motion trails between paired markers, picking the limbs from the flags of the
 * combo's current move. make_markers has to run first, because a pair without a live first marker
 * is skipped. A trail belongs to the first marker of its pair, and its presence there is the only
 * record that the limb's ribbon is running.
 */
#include "enemies/grelk/grelk_limb_ribbons.h"

#include "ai/actions/melee_actions.h"
#include "core/base/ftol.h"
#include "entity/base/entity.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/maker/entity_maker.h"
#include "world/level_world.h"

namespace zv {

const char* const grelk_limb_ribbons::bones[8] = {"BIP01 R HAND", "BIP01 R FOREARM", "BIP01 L HAND", "BIP01 L FOREARM",
                                                  "BIP01 R FOOT", "BIP01 R CALF",    "BIP01 L FOOT", "BIP01 L CALF"};
// Entry n goes with bones, markers and colours 2n and 2n + 1: 0x80 is entry 2, so it drives
// markers 4 and 5, the right foot and calf.
const uint32_t grelk_limb_ribbons::strike_flags[4] = {0x20, 0x40, 0x80, 0x100};

grelk_limb_ribbons::grelk_limb_ribbons() {
  // alpha is baked into the colours here; changing it later alters only the value that update
  // passes for new trails.
  const auto a = static_cast<uint8_t>(ftol_truncate(alpha));
  for (int pair = 0; pair < 4; ++pair) {
    colours[pair * 2] = color32(70, 135, 89, a);
    colours[pair * 2 + 1] = color32(255, 237, 70, a);
  }
}

void grelk_limb_ribbons::make_markers(entity* grelk) {
  entity_maker* maker = entity_maker::instance;
  if (grelk == nullptr || maker == nullptr || !grelk->is_a_conglomerate()) return;
  auto* body = static_cast<conglomerate*>(grelk);
  for (int i = 0; i < 8; ++i) {
    entity* marker = maker->create_from_file(pooled_string("items\\entities\\marker"), entity_id::make_unique(), po(), 0);
    entity* bone = body->get_member(pooled_string(bones[i]));
    if (bone != nullptr && marker != nullptr && marker->link != nullptr) marker->link->set_parent(bone);
    markers[i] = entity_handle(marker);
  }
}

void grelk_limb_ribbons::off() {
  for (int pair = 0; pair < 4; ++pair) {
    entity* first = markers[pair * 2].get();
    if (first != nullptr && first->has_motion_trail()) first->delete_motion_trail();
  }
}

void grelk_limb_ribbons::update(const melee_attack_action* running_combo) {
  if (running_combo == nullptr) {
    off();
    return;
  }
  const uint32_t strike = running_combo->move.flags;
  level_world* world = level_world::instance;
  for (int pair = 0; pair < 4; ++pair) {
    entity* first = markers[pair * 2].get();
    entity* second = markers[pair * 2 + 1].get();
    if (first == nullptr) continue;
    if ((strike & strike_flags[pair]) == 0) {
      if (first->has_motion_trail()) first->delete_motion_trail();
      continue;
    }
    // A running trail is left alone, so a strike lasting several updates keeps one ribbon instead
    // of restarting it.
    if (first->has_motion_trail() || second == nullptr) continue;
    if (world != nullptr && world->get_terrain() != nullptr) first->compute_sector(world->get_terrain(), false);
    first->motion_trail_on_two_colors(first, second, colours[pair * 2], colours[pair * 2 + 1], ftol_truncate(alpha),
                                      0.05f, 6, trail_flag != 0);
  }
}

}  // namespace zv
