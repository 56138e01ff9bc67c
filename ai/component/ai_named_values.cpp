// The AI's named values (switches, sense ranges, visibility, target priority, teams) and the team
// tests.
#include <cstdio>
#include <cstring>

#include "ai/component/ai_component.h"
#include "ai/component/ai_team_relations.h"
#include "ai/component/ai_teams.h"
#include "ai/senses/ai_scanner.h"
#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "entity/base/entity.h"

namespace zv {

bool ai_are_friends(const ai_component& a, const ai_component& b) {
  // Either test is enough: the same team id, or a shared group even when the ids differ.
  return ai_same_team_id(a.team, b.team) || ai_teams_share_group(a.team, b.team);
}

namespace {

// The named numbers, in the order they are tried.
enum num_key : int {
  // The order must match num_key_names entry for entry, because find_key() returns an index into
  // that table and the switches read it as one of these values. A new key goes into both at the
  // same place.
  AI_ACTIVE, AI_COSMETIC, AI_EYE_ARC, AI_EYE_ARC_Y, AI_EYE_MIN, AI_EYE_MAX, AI_EAR_ARC, AI_EAR_MIN, AI_EAR_MAX,
  AI_REACHED_DEST, AI_HAS_DRIVER, AI_HAS_VEHICLE, AI_VISIBILITY_FACTOR, TARGET_PRIORITY, AI_CROUCHED, AI_TEAM_ID,
  MELEE_DISTANCE, AI_MISSION_CRITICAL, NUM_KEY_COUNT
};
const char* const num_key_names[NUM_KEY_COUNT] = {
    "AI_ACTIVE",       "AI_COSMETIC",   "AI_EYE_ARC",     "AI_EYE_ARC_Y",         "AI_EYE_MIN",      "AI_EYE_MAX",
    "AI_EAR_ARC",      "AI_EAR_MIN",    "AI_EAR_MAX",     "AI_REACHED_DEST",      "AI_HAS_DRIVER",   "AI_HAS_VEHICLE",
    "AI_VISIBILITY_FACTOR", "TARGET_PRIORITY", "AI_CROUCHED", "AI_TEAM_ID", "MELEE_DISTANCE", "AI_MISSION_CRITICAL"};

// These follow the same rule as the numbers. The first two can be read through get_ifc_str();
// set_ifc_str() takes all but AI_ENEMY_TEAM, as the enemy set changes only by adding or removing.
enum str_key : int { AI_TEAM, AI_ENEMY_TEAM, AI_ADD_ENEMY_TEAM, AI_REMOVE_ENEMY_TEAM, STR_KEY_COUNT };
const char* const str_key_names[STR_KEY_COUNT] = {"AI_TEAM", "AI_ENEMY_TEAM", "AI_ADD_ENEMY_TEAM", "AI_REMOVE_ENEMY_TEAM"};

// The index of the key in a table of names packed once, or -1.
template <int N>
int find_key(const packed_name& key, const char* const (&names)[N]) {
  // The packed names are built on the first call and kept for each length N, not for each table.
  // Every table passed in must therefore have a length of its own, as 18 and 4 are now; a second
  // table of 18 names would be searched with the first one's keys.
  static const auto packed = [&] {
    node_vector<packed_name> made;
    for (const char* n : names) made.emplace_back(n);
    return made;
  }();
  for (int i = 0; i < N; ++i) {
    if (packed[i] == key) return i;
  }
  return -1;
}

float bit_value(bool on) { return on ? 1.0f : 0.0f; }

const char* const group_names[3] = {"GOOD", "NEUT", "EVIL"};

// The name of team bit b (8..31): GOOD_1 .. EVIL_8.
void append_team_name(pooled_string& text, int b) {
  char name[8];
  // Bits 8 to 15 are GOOD, 16 to 23 NEUT and 24 to 31 EVIL. Bit 18 gives 18 / 8 - 1 = 1 and 18 % 8
  // + 1 = 3, so NEUT_3. A bit below 8 would index before the start of group_names. The longest
  // name takes six characters and the terminator, which fits in the buffer.
  std::snprintf(name, sizeof name, "%s_%d", group_names[b / 8 - 1], b % 8 + 1);
  if (!text.empty()) text += "+";
  text += name;
}

// The bits a name stands for as an enemy team: a team, an alias or a whole group; 0 for none.
uint32_t enemy_team_bits(const char* name) {
  // A group name stands for all eight of its team bits at once.
  if (std::strcmp(name, "GOOD") == 0) return 0xff00u;
  if (std::strcmp(name, "NEUT") == 0) return 0xff0000u;
  if (std::strcmp(name, "EVIL") == 0) return 0xff000000u;
  return team_bit(name);
}

}  // namespace

bool ai_component::get_ifc_num(const packed_name& key, float& out) {
  switch (find_key(key, num_key_names)) {
    // The flag alone is not enough: an AI with no owner reads as inactive, even just after
    // set_ifc_num() has switched it on.
    case AI_ACTIVE: out = bit_value((flags & ACTIVE) != 0 && owner != nullptr); return true;
    case AI_COSMETIC: out = bit_value((flags & COSMETIC) != 0); return true;
    case AI_EYE_ARC: out = eye->xz_arc; return true;
    case AI_EYE_ARC_Y: out = eye->y_arc; return true;
    case AI_EYE_MIN: out = eye->min_dist; return true;
    case AI_EYE_MAX: out = eye->max_dist; return true;
    case AI_EAR_ARC: out = ear->xz_arc; return true;
    case AI_EAR_MIN: out = ear->min_dist; return true;
    case AI_EAR_MAX: out = ear->max_dist; return true;
    case AI_REACHED_DEST: out = bit_value((flags & DESTINATION_REACHED) != 0); return true;
    case AI_HAS_DRIVER: out = bit_value(vehicle_link != nullptr && vehicle_link->driver != nullptr); return true;
    case AI_HAS_VEHICLE: out = bit_value(vehicle_link != nullptr && vehicle_link->vehicle != nullptr); return true;
    case AI_VISIBILITY_FACTOR: out = visibility_factor; return true;
    case TARGET_PRIORITY: out = target_priority; return true;
    case AI_CROUCHED: out = bit_value((flags & CROUCHED) != 0); return true;
    // The low byte of team is a plain number and the bits above it are the named teams, so 0x0205
    // reads as id 5.
    case AI_TEAM_ID: out = static_cast<float>(team & 0xffu); return true;
    case MELEE_DISTANCE: out = melee_distance; return true;
    case AI_MISSION_CRITICAL: out = bit_value((flags2 & MISSION_CRITICAL) != 0); return true;
    default: return false;
  }
}

bool ai_component::set_ifc_num(const packed_name& key, float value) {
  switch (find_key(key, num_key_names)) {
    case AI_ACTIVE: set_flags(ACTIVE, value != 0.0f); return true;
    case AI_COSMETIC: set_flags(COSMETIC, value != 0.0f); return true;
    case AI_EYE_ARC: eye->xz_arc = value; return true;
    case AI_EYE_ARC_Y: eye->y_arc = value; return true;
    case AI_EYE_MIN: eye->min_dist = value; return true;
    case AI_EYE_MAX: eye->max_dist = value; return true;
    case AI_EAR_ARC: ear->xz_arc = value; return true;
    case AI_EAR_MIN: ear->min_dist = value; return true;
    case AI_EAR_MAX: ear->max_dist = value; return true;
    // A negative factor is stored as 0, so the value read back can differ from the one set.
    case AI_VISIBILITY_FACTOR: visibility_factor = value < 0.0f ? 0.0f : value; return true;
    case TARGET_PRIORITY: set_target_priority(value, true); return true;
    case AI_TEAM_ID: team |= static_cast<uint32_t>(ftol_truncate(value)) & 0xffu; return true;
    case MELEE_DISTANCE: melee_distance = value; return true;
    case AI_MISSION_CRITICAL: set_flags2(MISSION_CRITICAL, value != 0.0f); return true;
    default: return false;  // unknown, or not settable
  }
}

bool ai_component::get_ifc_str(const packed_name& key, pooled_string& out) {
  const int k = find_key(key, str_key_names);
  if (k != AI_TEAM && k != AI_ENEMY_TEAM) return false;
  out = pooled_string();
  if (k == AI_TEAM) {
    // Each team bit that is set is listed, joined by plus signs. An AI with no team gives an empty
    // string, and the call still returns true.
    for (int b = 8; b < 32; ++b) {
      if ((team >> b) & 1u) append_team_name(out, b);
    }
    return true;
  }
  for (int g = 0; g < 3; ++g) {
    const uint32_t byte = (enemy_teams >> (8 * (g + 1))) & 0xffu;
    // A full byte is written as the group name alone, in place of its eight teams. Enemy bits
    // 0xff0300 therefore read as GOOD_1+GOOD_2+NEUT.
    if (byte == 0xffu) {
      if (!out.empty()) out += "+";
      out += group_names[g];
      continue;
    }
    for (int n = 0; n < 8; ++n) {
      if ((byte >> n) & 1u) append_team_name(out, 8 * (g + 1) + n);
    }
  }
  return true;
}

bool ai_component::set_ifc_str(const packed_name& key, const pooled_string& value) {
  const int k = find_key(key, str_key_names);
  const pooled_string who = owner != nullptr ? owner->id.get_name() : pooled_string();
  switch (k) {
    case AI_TEAM: {
      // A single team only: the group names are no team of their own.
      const uint32_t bit = team_bit(value.c_str());
      if (bit != 0) {
        // The id in the low byte is kept and all the earlier team bits are dropped. From 0x0305,
        // setting bit 0x10000 gives 0x10005. A bad name leaves the team as it was, and the call
        // still returns true because the key itself was known.
        team = (team & 0xffu) + bit;
      } else {
        warningf("Bad team type '%s' passed into AI_TEAM for entity '%s'", value.c_str(), who.c_str());
      }
      return true;
    }
    case AI_ADD_ENEMY_TEAM:
    case AI_REMOVE_ENEMY_TEAM: {
      // A bad name only brings a warning: the enemy bits stay as they are, but the threats are
      // still scanned and the call returns true. Removing a group clears all its teams, including
      // those that were added one by one.
      const uint32_t bits = enemy_team_bits(value.c_str());
      if (bits == 0) {
        warningf("Bad team type '%s' passed into %s for entity '%s'", value.c_str(), str_key_names[k], who.c_str());
      } else if (k == AI_ADD_ENEMY_TEAM) {
        enemy_teams |= bits;
      } else {
        enemy_teams &= ~bits;
      }
      // The threats are weighed again now: the timer runs out in this step.
      scan_threats(threat_timer);
      return true;
    }
    default: return false;
  }
}

}  // namespace zv
