#include "ai/goals/goal_factory.h"

#include <cstring>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/goals/alert_goals.h"
#include "ai/goals/bystander_goals.h"
#include "ai/goals/disable_goal.h"
#include "ai/goals/idle_goal.h"
#include "ai/goals/link_goals.h"
#include "ai/goals/reaction_goals.h"
#include "ai/goals/retired_goals.h"
#include "ai/goals/retreat_goals.h"
#include "ai/goals/standing_goals.h"
#include "ai/goals/stand_in_goal.h"
#include "ai/goals/test_goals.h"
#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"

namespace zv {

namespace {

// Gives each goal class a plain function of the one signature the table can store, as a
// constructor has no address to point to.
template <class Goal>
ai_goal* make(ai_component* owner) {
  return new Goal(owner);
}

using goal_maker = ai_goal* (*)(ai_component* owner);

// The makers of the types no label names, by type.
node_map<node_string, goal_maker>& unlabelled_makers() {
  // Built on first use, so an installer can run before this file's own statics would be ready. The
  // keys are strings of the map's own, not the caller's pointers.
  static node_map<node_string, goal_maker> makers;
  return makers;
}

}  // namespace

// Rows written with two values leave the maker null until set_goal_maker fills it. The array lives
// for the whole run, so pointers to its rows stay valid. Types may repeat, as ZELVANX does, which
// is why lookups by type go through all rows.
std::span<goal_label_row> goal_label_table() {
  static goal_label_row rows[] = {
      {"idle:", "IDLE", make<idle_goal>},
      {"guard:", "GUARD", make<guard_goal>},
      {"patrol:", "PATROL", make<patrol_goal>},
      {"investigate:", "INVESTIGATE", make<investigate_goal>},
      {"alarm_pusher:", "ALARM_PUSHER", make<alarm_pusher_goal>},
      {"follow:", "FOLLOW", make<follow_goal>},
      {"death:", "DEATH", make<death_goal>},
      {"wounded:", "WOUNDED", make<wounded_goal>},
      {"exploded:", "EXPLODED", make<exploded_goal>},
      {"falling:", "FALLING", make<falling_goal>},
      {"knockdown:", "KNOCKDOWN", make<knockdown_goal>},
      {"prone:", "PRONE", make<prone_goal>},
      {"coward:", "COWARD", make<coward_goal>},
      {"threaten:", "THREATEN", make<threaten_goal>},
      {"hide:", "HIDE", make<hide_goal>},
      {"tether:", "TETHER", make<tether_goal>},
      {"grapple:", "GRAPPLE", make<grapple_goal>},
      {"vehicle:", "VEHICLE", make<vehicle_goal>},
      {"slugger:", "SLUGGER", make<slugger_goal>},
      {"slugger2:", "SLUGGER2"},
      {"moving_shooter:", "MOVING_SHOOTER", make<moving_shooter_goal>},
      {"moving_shooter2:", "MOVING_SHOOTER2", make<moving_shooter2_goal>},
      {"camper:", "CAMPER", make<camper_goal>},
      {"commando:", "COMMANDO"},
      {"ulmar_strafe:", "ULMAR_STRAFE"},
      {"ulmar_hover_fire:", "ULMAR_HOVER_FIRE"},
      {"ulmar_hunterkiller:", "ULMAR_HUNTERKILLER"},
      {"slayer_combat:", "SLAYER_COMBAT"},
      {"sentry_combat:", "SENTRY_COMBAT"},
      {"light_mech_combat:", "LIGHT_MECH_COMBAT"},
      {"supermech_idle:", "SUPERMECH_IDLE"},
      {"generic_turret:", "GENERIC_TURRET"},
      {"animal_sounds:", "ANIMAL_SOUNDS"},
      {"thrummer_rampage:", "THRUMMER_RAMPAGE"},
      {"thrummer_battle:", "THRUMMER_BATTLE"},
      {"thrummer_destroyer:", "THRUMMER_DESTROYER"},
      {"venkar_combat:", "VENKAR_COMBAT"},
      {"venkar_hide:", "VENKAR_HIDE"},
      {"venkar_test:", "VENKAR_TEST"},
      {"bossthug_combat:", "BOSSTHUG_COMBAT"},
      {"bossthug_test:", "BOSSTHUG_TEST"},
      {"skornel_defensive:", "SKORNEL_DEFENSIVE"},
      {"skornel_circle:", "SKORNEL_CIRCLE"},
      {"skornel_circle2x:", "SKORNEL_CIRCLE2X"},
      {"moltar_melee:", "MOLTAR_MELEE"},
      {"moltar_rifle:", "MOLTAR_RIFLE"},
      {"grelk_skirmish:", "GRELK_SKIRMISH"},
      {"grelk_miracle:", "GRELK_MIRACLE"},
      {"grelk_melee_test:", "GRELK_MELEE_TEST"},
      {"grelk_melee:", "GRELK_MELEE"},
      {"grelk_hide:", "GRELK_HIDE"},
      {"bladewing_combat:", "BLADEWING_COMBAT"},
      {"web_trap:", "WEB_TRAP"},
      {"web_yank:", "WEB_YANK"},
      {"zelvanx:", "ZELVANX"},
      {"player_grelk:", "ZELVANX"},
      {"player_thrummerthug:", "ZELVANX"},
      {"ulmar_rocket_test:", "ULMAR_ROCKET_TEST"},
      {"cover_test:", "COVER_TEST", make<cover_test_goal>},
      {"movement_test:", "MOVEMENT_TEST", make<movement_test_goal>},
      {"anim_test:", "ANIM_TEST", make<anim_test_goal>},
      {"path_test:", "PATH_TEST", make<path_test_goal>},
      {"gun_test:", "GUN_TEST", make<gun_test_goal>},
      {"zip_test:", "ZIP_TEST", make<zip_test_goal>},
      {"crawl_test:", "CRAWL_TEST", make<crawl_test_goal>},
      {"thrummer_test:", "THRUMMER_TEST"},
      {"skornel_test:", "SKORNEL_TEST"},
      {"moltar_test:", "MOLTAR_TEST"},
      {"user_commando:", "USER_COMMANDO"},
      {"drive_test:", "DRIVE_TEST", make<drive_test_goal>},
  };
  return rows;
}

// The comparison is exact and includes the colon: "idle:" is found, "idle" and "Idle:" are not.
// The caller lowers the case first, and the label must not be null.
const goal_label_row* find_goal_label(const char* label) {
  for (const goal_label_row& row : goal_label_table()) {
    if (std::strcmp(row.label, label) == 0) return &row;
  }
  return nullptr;
}

bool set_goal_maker(const char* type, ai_goal* (*make)(ai_component* owner)) {
  bool found = false;
  for (goal_label_row& row : goal_label_table()) {
    if (std::strcmp(row.type, type) != 0) continue;
    row.make = make;
    found = true;
  }
  return found;
}

bool set_unlabelled_goal_maker(const char* type, ai_goal* (*make)(ai_component* owner)) {
  if (type == nullptr || *type == '\0') return false;
  // Keeps a type in the table or in the map, never in both, so that a maker put here cannot be
  // hidden behind a label row.
  for (const goal_label_row& row : goal_label_table()) {
    if (std::strcmp(row.type, type) == 0) return false;
  }
  if (make == nullptr) {
    // Removing a type that was never installed changes nothing and still counts as success.
    unlabelled_makers().erase(node_string(type));
  } else {
    unlabelled_makers()[node_string(type)] = make;
  }
  return true;
}

ai_goal* make_goal_of_type(ai_component& ai, const char* type) {
  goal_maker make = nullptr;
  bool labelled = false;
  for (const goal_label_row& row : goal_label_table()) {
    if (std::strcmp(row.type, type) != 0) continue;
    labelled = true;
    // Rows of one type may differ in whether they have a maker, so an empty row does not wipe out
    // a maker found earlier; the last one found is used.
    if (row.make != nullptr) make = row.make;
  }
  if (!labelled) {
    const auto at = unlabelled_makers().find(node_string(type));
    if (at != unlabelled_makers().end()) make = at->second;
  }
  return make != nullptr ? make(&ai) : new stand_in_goal(&ai, type);
}

// A snapshot of the current state: labels drop out of later results as makers are installed, and a
// type with several empty rows appears once for each label.
node_vector<pooled_string> stand_in_goal_labels() {
  node_vector<pooled_string> out;
  for (const goal_label_row& row : goal_label_table()) {
    if (row.make == nullptr) out.emplace_back(row.label);
  }
  return out;
}

ai_goal* create_goal(ai_component& ai, chunk_file& file, const pooled_string& label) {
  // Works on a lowered copy, so the error below can quote the label as it was written.
  pooled_string lower = label;
  lower.to_lower();
  const goal_label_row* row = find_goal_label(lower.c_str());
  if (row == nullptr) {
    // Must not return, because the row is dereferenced right after this block.
    fatal_errorf("Unknown goal type '%s' for entity '%s' in file '%s'", label.c_str(),
                 ai.owner != nullptr ? ai.owner->id.get_name().c_str() : "", file.get_name().c_str());
  }
  // Each type's packed name is made once.
  static node_map<const char*, packed_name> types;
  // An entry is filled only when it is new. The key is the row's own type pointer, which stays
  // valid because the table is static.
  auto [at, made] = types.try_emplace(row->type);
  if (made) at->second = packed_name(row->type);
  const packed_name& type = at->second;
  // The match is by type and not by label, so "player_grelk:" after "zelvanx:" reads into the same
  // goal. It relies on each goal's constructor setting type_name to the type in its row; with a
  // different name, every further label would add another goal.
  for (ai_goal* g : ai.goals) {
    // The AI's own DISABLE goal is never a label's.
    if (g == ai.disable_goal_ref || g->type_name != type) continue;
    g->read_chunk(file);
    return g;
  }
  ai_goal* goal = row->make != nullptr ? row->make(&ai) : new stand_in_goal(&ai, row->type);
  // The goal joins the list before it reads its keys, so anything the reading sets off already
  // finds it there.
  ai.goals.push_back(goal);
  goal->read_chunk(file);
  return goal;
}

}  // namespace zv
