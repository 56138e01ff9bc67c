/*
 * Translates between the numbers of flavors, animation slots and signals and their texts, all
 * through one flat table. A forward look-up checks the range of its own group and adds the group's
 * first index, while the flavor look-up by text scans the flavor entries from the start.
 * Registration feeds the signal names, in id order, to the signal manager. The table order must
 * therefore match the enum and the id numbering exactly.
 */
#include "entity/base/entity_names.h"

#include <cstring>

#include "core/base/error_report.h"
#include "core/signal/signal_manager.h"

namespace zv {

namespace {

// The 31 flavor entries fill 0 to 30 and the 15 slots fill 31 to 45, so signals begin at 46. Both
// constants must move with the table.
constexpr int first_slot_name = 31;
constexpr int first_signal_name = 46;

// The fixed size rejects a text too many at compile time, but a text too few only leaves a null
// pointer at the end.
const char* const names_table[entity_names_count] = {
    // Flavors 0-28.
    "CAMERA", "ENTITY", "MARKER", "MIC", "LIGHT_SOURCE", "PARTICLE", "PHYSICAL", "ITEM", "LIGHT", "MOBILE",
    "CONGLOMERATE", "TURRET", "BEAM", "SCANNER", "MORPHABLE_ITEM", "SKY", "MANIP", "SWITCH", "BOX_TRIGGER",
    "POLYTUBE", "LENSFLARE", "NEOLIGHT", "GAME_CAMERA", "INTERP_CAMERA", "ZELVAN_CAMERA", "QUILLO_CAMERA",
    "MOUSELOOK_CAMERA", "SNIPER_CAMERA", "AI_CAMERA",
    // 29, 30.
    "null", "IGNORE_FLAVOR",
    // Animation slots 0-14.
    "ANIM_PRIMARY_A", "ANIM_PRIMARY_B", "ANIM_PRIMARY_C", "ANIM_PRIMARY_D", "ANIM_SECONDARY_A", "ANIM_SECONDARY_B",
    "ANIM_SECONDARY_C", "ANIM_SECONDARY_D", "ANIM_SECONDARY_E", "ANIM_TERTIARY_A", "ANIM_TERTIARY_B",
    "ANIM_TERTIARY_C", "ANIM_TERTIARY_D", "ANIM_SCENE", "ANIM_LIPSYNC_A",
    // Signals 0-37.
    "entity::ACTIVATED_BY_CHARACTER", "entity::DAMAGED", "entity::DESTROYED", "entity::RADIO_DETONATE",
    "entity::USE_ITEM", "entity::ANIM_ACTION", "entity::ATTACK_BEGIN", "entity::ATTACK_END", "entity::ATTACK",
    "entity::FOOTSTEP_L", "entity::FOOTSTEP_R", "entity::RUMBLE_LOW", "entity::RUMBLE_MEDIUM",
    "entity::RUMBLE_HIGH", "entity::RUMBLE_STOP", "entity::AI_STATE_IDLE", "entity::AI_STATE_ALERTED",
    "entity::AI_STATE_COMBAT", "entity::AI_STATE_INCREMENT", "entity::AI_STATE_DECREMENT",
    "entity::AI_BOSS_SIGNAL_1", "entity::AI_BOSS_SIGNAL_2", "entity::AI_BOSS_SIGNAL_3", "entity::AI_BOSS_SIGNAL_4",
    "entity::GENERIC_SIGNAL_1", "entity::GENERIC_SIGNAL_2", "entity::GENERIC_SIGNAL_3", "entity::GENERIC_SIGNAL_4",
    "entity::GENERIC_SIGNAL_5", "entity::FADED_OUT", "entity::SCENE_ANIM_FINISHED", "entity::SCENE_ANIM_ENDING",
    "entity::BOUNCED", "entity::AI_NEW_THREAT", "entity::AI_LOST_THREAT", "entity::PICKED_UP", "entity::PUT_DOWN",
    "entity::BEING_WEBBED",
};

}  // namespace

const char* entity_names_entry(int i) { return i >= 0 && i < entity_names_count ? names_table[i] : nullptr; }

const char* entity_flavor_name(entity_flavor flavor) {
  const int i = static_cast<int>(flavor);
  return i >= 0 && i <= static_cast<int>(entity_flavor::IGNORE_FLAVOR) ? names_table[i] : "";
}

// Slot 14 reads entry 45, "ANIM_LIPSYNC_A".
const char* entity_anim_slot_name(int slot) {
  return slot >= 0 && slot < entity_anim_slot_count ? names_table[first_slot_name + slot] : "";
}

// Id 4 reads entry 50, "entity::USE_ITEM".
const char* entity_signal_name(int id) {
  return id >= 0 && id < entity_signal_count ? names_table[first_signal_name + id] : "";
}

entity_flavor entity_flavor_from_name(const pooled_string& text) {
  // The scan stops before entries 29 and 30, so the text "IGNORE_FLAVOR" gives NULL_FLAVOR and
  // never the wildcard.
  for (int i = 0; i < entity_flavor_count; ++i) {
    if (text.buffer().compare_cstr(names_table[i]) == 0) return static_cast<entity_flavor>(i);
  }
  return entity_flavor::NULL_FLAVOR;
}

void register_entity_signal_names() {
  if (signal_manager::instance == nullptr) fatal_error_cstr("register_entity_signal_names: no signal manager");
  for (int id = 0; id < entity_signal_count; ++id) {
    signal_manager::instance->register_signal(pooled_string(entity_signal_name(id)), static_cast<uint16_t>(id));
  }
}

}  // namespace zv
