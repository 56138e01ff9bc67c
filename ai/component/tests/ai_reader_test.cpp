// The AI description: "ai:" sections with the component state they leave, included ".ai" files
// and ".gpk" packages, weapons, and every fatal report of bad data with its exact text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ai/aimers/aimer.h"
#include "ai/combos/combo_table.h"
#include "ai/goals/ai_goal.h"
#include "ai/goals/idle_goal.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/testing/ai_fixture.h"
#include "ai/voice/voice.h"
#include "items/testing/fake_item.h"
#include "world/entity_lists.h"

namespace zv {
namespace {

using testing_support::ai_test;
using testing_support::fatal_text;

// Reads pieces of AI description text into components and compares the state they leave, or the
// report they cause, with what is expected. The fixture's write supplies the files that a section
// can name, and read runs a section into an AI. One table reads several sections in turn into one
// component to show what a later section keeps or replaces; the other captures the fatal report of
// bad data as text. The weapon tests swap in fake item readers, so the weapon made from the text
// can tell which calls it received.
std::vector<std::string> goal_types(const ai_component& ai) {
  std::vector<std::string> out;
  for (const ai_goal* g : ai.goals) out.emplace_back(g->type_name.c_str());
  return out;
}

class AiDescription : public ai_test {
protected:
  // Made anew with the fixture for the tests that need one component; the table tests make their
  // own.
  ai_component& guard = make_ai("GUARD");
  // The report of reading the section into a fresh AI of the entity GRUNT.
  std::string report_of(const char* section) {
    // A new GRUNT for each report, removed afterwards, keeps a half-read component from reaching
    // the next row.
    entity* e = make_entity("GRUNT");
    const std::string report = fatal_text([&] { read(ai_of(e), section); });
    remove(e);
    return report;
  }
};

TEST_F(AiDescription, sections_leave_the_component_in_the_state_they_describe) {
  write("brawler.cmb", "anims\\ MOVES: MOVE JAB ANIM jab chunkend chunkend COMBOS: chunkend");
  struct row {
    const char* what;
    std::vector<const char*> sections;  // read in turn into one fresh component
    std::function<void(const ai_component&)> check;
  } rows[] = {
      {"CHUNKEND in capitals does not end a section",
       {"CHUNKEND cosmetic chunkend"},
       [](const ai_component& ai) { EXPECT_TRUE(ai.is_cosmetic()); }},
      {"a keyword is compared in any case, and an unknown one is passed over with its value read as a keyword",
       {"MELEE_DISTANCE 2 frobnicate 12 Detector chunkend"},
       [](const ai_component& ai) {
         EXPECT_EQ(ai.melee_distance, 2.0f);
         EXPECT_TRUE(ai.flags & ai_component::DETECTOR);
       }},
      {"the end of the file ends a section", {"threat_freq 0.25"},
       [](const ai_component& ai) {
         EXPECT_EQ(ai.threat_freq, 0.25f);
         // The first threat scan is due within one period of the new frequency.
         EXPECT_LE(ai.threat_timer, 0.25f);
       }},
      {"a team replaces the team bits and keeps the id, which ids OR into",
       {"teams: team HERO team_id 3 team EVIL_2 team_id 4 chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.team, 0x02000000u | 7u); }},
      {"aliases name their bits", {"teams: team SUB_BOSS chunkend", "teams: team HERO_ALLY chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.team, 0x4000u); }},
      {"enemy: replaces the enemies of earlier sections; a group and one of its teams give the group",
       {"teams: enemy: NEUT chunkend chunkend", "teams: enemy: GOOD GOOD_3 chunkend chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.enemy_teams, 0xff00u); }},
      {"force_goal names a goal made before it", {"goals: force_goal PATROL patrol: chunkend chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.forced_goal, nullptr); }},
      {"force_goal after the label forces it", {"goals: patrol: chunkend force_goal patrol chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.forced_goal, ai.goals[1]); }},
      {"force_goal NONE clears a forced goal of an earlier section",
       {"goals: patrol: chunkend force_goal PATROL chunkend", "goals: force_goal NONE chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.forced_goal, nullptr); }},
      {"one goal per type: a second section adds to it",
       {"goals: idle: fidget_time 2 chunkend chunkend", "goals: IDLE: fidget_vo_time 4 chunkend chunkend"},
       [](const ai_component& ai) {
         // DISABLE heads the list without being named in the text, so the named goals begin at
         // index 1, which the indexing here and in other tests relies on.
         EXPECT_EQ(goal_types(ai), (std::vector<std::string>{"DISABLE", "IDLE"}));
         const auto* idle = static_cast<const idle_goal*>(ai.goals[1]);
         // Set by the first section and still there after the second, so the goal was reused and
         // not reset.
         EXPECT_EQ(idle->fidget_time, 2.0f);
         EXPECT_EQ(idle->fidget_vo_time, 4.0f);
       }},
      {"a locomotion of the kind named again stays and takes the new keys",
       {"locomotion: type walk chunkend", "locomotion: TYPE Walk run_speed 8 chunkend", "locomotion: xz_movement chunkend"},
       [](const ai_component& ai) {
         ASSERT_NE(ai.loco, nullptr);
         // The third section names no type. That is fatal on a fresh component, but fine once a
         // locomotion exists.
         EXPECT_EQ(ai.loco->kind, locomotion::WALK);
       }},
      {"another kind replaces it", {"locomotion: type walk chunkend", "locomotion: type winged chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.get_locomotion_kind(), locomotion::WINGED); }},
      {"heli is the helicopter", {"locomotion: type heli chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.locomotion_kind(), ai_interface::HELICOPTER); }},
      {"patrol_id before the locomotion is lost",
       {"patrol_id 4 locomotion: type walk chunkend", "locomotion: chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.loco->patrol_id, 0); }},
      {"patrol_id after it is kept", {"locomotion: type direct chunkend patrol_id 4"},
       [](const ai_component& ai) { EXPECT_EQ(ai.loco->patrol_id, 4); }},
      {"a drop shadow of SELF on an entity that is no conglomerate adds nothing",
       {"dropshadow SELF 1.5 melee_distance 1 chunkend"},
       [](const ai_component& ai) {
         EXPECT_TRUE(ai.drop_shadows.empty());
         EXPECT_EQ(ai.melee_distance, 1.0f) << "both values read";
       }},
      {"switches",
       {"disable_voice disable_radio super_col_checks force_simple_shadow adv_dropshadow chunkend",
        "enable_radio normal_col_checks chunkend"},
       [](const ai_component& ai) {
         EXPECT_FALSE(ai.speech->enabled);
         EXPECT_TRUE(ai.receiver->enabled);
         // Compares the whole word, so nothing of super_col_checks may be left once the second
         // section has asked for normal_col_checks.
         EXPECT_EQ(ai.flags2, ai_component::FORCE_SIMPLE_SHADOW);
       }},
      {"an aimer named twice is read twice into one, made switched off",
       {"aimers: head HEAD max_h_rot_deg 80 chunkend look HEAD chunkend gun GUN chunkend chunkend"},
       [](const ai_component& ai) {
         // Three entries give two aimers: the word after the keyword is the identity, so head HEAD
         // and look HEAD meet in one.
         ASSERT_EQ(ai.aimers.size(), 2u);
         EXPECT_EQ(ai.aimers[0]->name, packed_name("HEAD"));
         EXPECT_FALSE(ai.aimers[0]->enabled);
       }},
      {"blocks read by their own parts are read over here, nested blocks too",
       {"voice: silence_chance 0.5 chunkend eyes: max_dist 25 chunkend ears: chunkend "
        "aimers: head HEAD nodes: node: name SELF chunkend chunkend chunkend chunkend melee_distance 6 chunkend"},
       [](const ai_component& ai) { EXPECT_EQ(ai.melee_distance, 6.0f); }},
      {"vehicle offsets: names upper-cased, a later record of a name replaces the earlier",
       {"vehicle: name glider offset: rider pos 0 1.2 0 node SEAT chunkend offset: RIDER pos 1 2 3 chunkend "
        "wobble chunkend"},
       [](const ai_component& ai) {
         ASSERT_NE(ai.vehicle_link, nullptr);
         EXPECT_STREQ(ai.vehicle_link->name.c_str(), "GLIDER");
         // rider and RIDER are the same key once upper-cased.
         ASSERT_EQ(ai.vehicle_link->offsets->offsets.size(), 1u);
         const vehicle_offset& seat = ai.vehicle_link->offsets->offsets.at(packed_name("RIDER"));
         EXPECT_TRUE(seat.valid);
         EXPECT_EQ(seat.position.z, 3.0f);
         // The second record names no node, so SEAT from the first has to be gone: a record
         // replaces the earlier one whole and is not merged into it.
         EXPECT_TRUE(seat.node.empty());
       }},
      {"grapple offsets keep their names",
       {"grapple: name arm offset: HOLD pos 0 2 0 parent_node R_HAND owner_carry_anim CARRY slave_throw_anim "
        "FLY chunkend hack_rotate_deg 90 0 0 chunkend"},
       [](const ai_component& ai) {
         ASSERT_NE(ai.grapple_link, nullptr);
         const grapple_info& hold = ai.grapple_link->offsets->offsets.at(packed_name("HOLD"));
         EXPECT_STREQ(hold.parent_node.c_str(), "R_HAND");
         EXPECT_STREQ(hold.owner_carry_anim.c_str(), "CARRY");
         EXPECT_STREQ(hold.slave_throw_anim.c_str(), "FLY");
         EXPECT_EQ(hold.position.y, 2.0f);
       }},
      {"combo_file makes the table", {"combo_file melee\\brawler.cmb"},
       [](const ai_component& ai) {
         ASSERT_NE(ai.combos, nullptr);
         EXPECT_EQ(ai.combos->moves.size(), 1u) << "the file was read";
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ai_component& ai = make_ai("SNIPPET");
    // Reading into the same component is what lets a row show a later section keeping, replacing
    // or clearing what an earlier one set.
    for (const char* s : r.sections) read(ai, s);
    r.check(ai);
    remove(ai.owner);
  }
  // This covers the rows with an unknown keyword, a lost patrol_id and a force_goal for a goal not
  // yet made: they are passed over in silence, unlike an unknown key inside a goal.
  EXPECT_EQ(reports.debug_output, "") << "nothing was reported";
}

TEST_F(AiDescription, an_included_file_and_a_goal_package_make_their_goals_in_reading_order) {
  // force_goal stands after patrol: because it can force a goal that already exists, not one still
  // to come.
  write("ai/grunt.ai",
        "// grunt.ai\n"
        "goals:\n  packages: ai\\grunt_common chunkend\n  idle: chunkend\n  patrol: chunkend\n  force_goal PATROL\n"
        "chunkend\n"
        "locomotion:\n  type walk\n  walk_speed 2.0\n  run_speed 6.0\nchunkend\n"
        "teams:\n  team EVIL_1\n  team_id 3\n  enemy: GOOD chunkend\nchunkend\n"
        "eyes: max_dist 25 xz_arc_deg 120 update_freq 0.25 chunkend\n"
        "ears: max_dist 15 chunkend\n"
        "voice: silence_chance 0.5 chunkend\n"
        "threat_freq 0.5\n"
        "chunkend\n");
  // A package holds bare goal blocks with no goals: around them, and the chunkend that belongs to
  // no goal ends it.
  write("ai/grunt_common.gpk", "guard: chunkend\ninvestigate: chunkend\nchunkend\nidle: chunkend\n");
  // The name is given without .ai, which the reader adds. patrol_id has to follow the include,
  // because the locomotion that stores it is made there.
  read(guard, "ai_file ai\\grunt\npatrol_id 2\nchunkend\n");
  EXPECT_EQ(goal_types(guard), (std::vector<std::string>{"DISABLE", "GUARD", "INVESTIGATE", "IDLE", "PATROL"}))
      << "the package's goals first; its end comes at its chunkend";
  EXPECT_EQ(guard.forced_goal, guard.goals[4]);
  ASSERT_NE(guard.loco, nullptr);
  EXPECT_EQ(guard.loco->kind, locomotion::WALK);
  EXPECT_EQ(guard.loco->patrol_id, 2);
  // EVIL_1 is 0x01000000, and the id 3 is ORed into the low byte.
  EXPECT_EQ(guard.team, 0x01000003u);
  EXPECT_EQ(guard.enemy_teams, 0xff00u);
}

TEST_F(AiDescription, zelvanx_and_a_playable_characters_label_share_one_goal_of_type_zelvanx) {
  read(guard, "goals: zelvanx: chunkend player_grelk: priority_mod 2 chunkend chunkend");
  ASSERT_EQ(goal_types(guard), (std::vector<std::string>{"DISABLE", "ZELVANX"}));
  // The key was given under player_grelk: and shows on the goal that zelvanx: made, so both labels
  // lead to one object.
  EXPECT_EQ(guard.goals[1]->priority_mod, 2.0f);
  ai_component& grelk = make_ai("GRELK");
  read(grelk, "goals: player_grelk: chunkend chunkend");
  EXPECT_EQ(goal_types(grelk), (std::vector<std::string>{"DISABLE", "ZELVANX"}));
}

TEST_F(AiDescription, bad_sections_end_the_program_with_their_exact_reports) {
  // self includes itself directly, while a and b do it in a ring. The report names the file about
  // to be entered a second time, which for the ring is a and not b.
  write("loop/self.ai", "ai_file loop\\self\n");
  write("loop/a.ai", "ai_file loop\\b\n");
  write("loop/b.ai", "cosmetic ai_file loop\\a\n");
  // An entity in the world without an AI, needed to tell the report of an entity not found from
  // that of one without AI. It is made by hand and deleted by hand at the end.
  entity* crate = world->entities.emplace_back(new entity(entity_id("CRATE"), entity_flavor::ENTITY, uint32_t{0}));
  // CART and SACK have an AI but no vehicle or grapple description, so they pass the first two
  // checks and meet the last refusal.
  make_ai("CART");
  make_ai("SACK");
  struct row {
    const char* section;
    // Part of the report; the two goal rows stop before the file name. The spelling matters: HOVER
    // is lower-cased, mount and carry names are upper-cased, and team names stay as written.
    const char* report;
  } rows[] = {
      {"locomotion: walk_speed 2 chunkend", "Need to specify a type of locomotion for entity 'GRUNT'"},
      {"locomotion: chunkend", "Need to specify a type of locomotion for entity 'GRUNT'"},
      {"locomotion: type HOVER chunkend", "Unknown locomotion type 'hover' for entity 'GRUNT'"},
      {"teams: team GOOD_9 chunkend", "Unknown team 'GOOD_9' for entity 'GRUNT'"},
      {"teams: team hero chunkend", "Unknown team 'hero' for entity 'GRUNT'"},
      {"teams: enemy: EVIL good chunkend chunkend", "Unknown team 'good' for entity 'GRUNT'"},
      {"ai_file nowhere\\missing", "File 'nowhere\\missing.ai' not found!"},
      {"goals: packages: nowhere\\pack chunkend chunkend", "File 'nowhere\\pack.gpk' not found!"},
      {"goals: WARRIOR: chunkend chunkend", "Unknown goal type 'WARRIOR:' for entity 'GRUNT' in file '"},
      {"goals: idle: fidget_time 2", "Goal 'IDLE' for entity 'GRUNT' in file '"},
      {"ai_file loop\\self", "AI file 'loop\\self.ai' includes itself"},
      {"ai_file loop\\a", "AI file 'loop\\a.ai' includes itself"},
      {"vehicle: mount nobody chunkend", "No vehicle found! 'NOBODY'"},
      {"vehicle: mount crate chunkend", "Vehicle 'CRATE' has no AI"},
      {"vehicle: mount cart chunkend", "Vehicle 'CART' can not be mounted"},
      {"grapple: carry nobody chunkend", "No Slave found! 'NOBODY'"},
      {"grapple: carry crate chunkend", "Slave 'CRATE' has no AI"},
      {"grapple: carry sack chunkend", "Slave 'SACK' can not be carried"},
  };
  for (const row& r : rows) {
    const std::string report = report_of(r.section);
    EXPECT_NE(report.find(r.report), std::string::npos) << r.section << "\n" << report;
  }
  // pop_back fits as long as the crate is the last entry. It leaves the list before the delete, so
  // the world keeps no pointer to a freed entity.
  world->entities.pop_back();
  delete crate;
}

TEST_F(AiDescription, an_unknown_key_of_a_goal_is_warned_about_and_reading_goes_on) {
  // CHUNKEND does not close the goal, so the first lower-case chunkend ends idle: and the second
  // ends goals:.
  read(guard, "goals: idle: wobble fidget_time 3 CHUNKEND chunkend chunkend");
  EXPECT_NE(reports.debug_output.find("Unknown chunk 'wobble' in goal 'IDLE' for entity GUARD"), std::string::npos);
  EXPECT_NE(reports.debug_output.find("Unknown chunk 'chunkend' in goal 'IDLE' for entity GUARD"), std::string::npos)
      << "CHUNKEND is lower-cased and warned about";
  EXPECT_EQ(static_cast<idle_goal*>(guard.goals[1])->fidget_time, 3.0f);
}

// Adds item files to the description fixture: a gun, a plain entity, and an item that is not
// hand-held. The entity kind readers are a shared table, so the fakes are put in for the test and
// the saved readers are put back after it.
class AiWeapons : public AiDescription {
protected:
  AiWeapons() {
    testing_support::fake_item_readers::install(get_entity_kind_readers());
    make_entity_maker();
    write("items/pistol.ent", "NEWENT node pistol gun chunkend");
    write("items/pistol.enx", "");
    write("items/rock.ent", "NEWENT node rock entity chunkend");
    write("items/key.ent", "NEWENT node key item chunkend");
    write("items/key.enx", "");
  }
  ~AiWeapons() override { get_entity_kind_readers() = saved_kinds_; }

  // Member initialisers run before the constructor body, so this copies the table before the fakes
  // go in. Copied after the install, it would make the destructor restore the fakes.
  entity_kind_readers saved_kinds_ = get_entity_kind_readers();
};

TEST_F(AiWeapons, a_weapon_is_made_carried_drawn_and_set_by_its_keys) {
  read(guard, "weapons: wobble weapon: items\\pistol disable_fire_sound ID sidearm COUNT 3 holstered "
              "orientation: pos 0 0 1 chunkend chunkend chunkend");
  ASSERT_EQ(guard.owner->get_item_count(), 1);
  // The fake keeps a record of the calls and blocks it is given, which the checks below read.
  auto* pistol = dynamic_cast<testing_support::fake_item*>(guard.owner->get_item(0));
  ASSERT_NE(pistol, nullptr);
  // Compared for equality, so a stray extra flag fails as well.
  EXPECT_EQ(pistol->item_flags, carried_item::BRAIN_WEAPON | carried_item::NON_AI_WEAPON | 0x10u);
  EXPECT_STREQ(pistol->item_id.c_str(), "sidearm");
  EXPECT_EQ(pistol->count, 1) << "a count only for a thrown item";
  // The order counts: the last call is holster, so the weapon is put away when reading is done.
  EXPECT_EQ(pistol->events, (std::vector<std::string>{"draw", "holster", "draw", "holster"}));
  EXPECT_EQ(pistol->sections, (std::vector<std::string>{"orientation:"})) << "the block goes to the item's own reader";
  // A weapon made from the text also has to be in the world's list of always active entities.
  EXPECT_NE(std::find(world->always_active.begin(), world->always_active.end(), pistol), world->always_active.end());
}

TEST_F(AiWeapons, a_weapon_that_is_no_hand_held_item_is_fatal) {
  // There are two separate checks: ROCK fails as no item at all, while KEY passes that one and
  // fails as not hand-held.
  EXPECT_NE(fatal_text([&] { read(guard, "weapons: weapon: items\\rock chunkend chunkend"); })
                .find("AI weapon: entity ROCK is not an item"),
            std::string::npos);
  EXPECT_NE(fatal_text([&] { read(guard, "weapons: weapon: items\\key chunkend chunkend"); })
                .find("AI weapon: entity KEY is not an handheld item"),
            std::string::npos);
}

}  // namespace
}  // namespace zv
