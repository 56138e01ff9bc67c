// The AI's named values: the numbers with their setters, the team strings and their warnings, the
// target priority shared with the damage component, and the friend test.
#include <gtest/gtest.h>

#include <string>

#include "ai/component/ai_teams.h"
#include "ai/senses/ai_scanner.h"
#include "ai/testing/ai_fixture.h"
#include "core/testing/report_capture.h"
#include "entity/damage/damage_interface.h"

namespace zv {
namespace {

using test_support::report_capture;

// Reads and writes an AI's state by string key, numbers through get_ifc_num and set_ifc_num and
// team strings through get_ifc_str and set_ifc_str. Tables drive most tests, and where a row
// writes named values it gets a fresh GRUNT, so nothing carries over to the next row. Several
// tests lean on the layout of the team word: the low byte is the team id, and the three bytes
// above it hold the GOOD, NEUT and EVIL bits. The last two follow the target priority between the
// AI and its damage component and try the friend rule on bare team words.
class AiNamedValues : public testing_support::ai_test {
protected:
  // The odd starting value exposes a getter that answers true without writing. A failed read is
  // reported with its key, and the caller's comparison still runs.
  float num(ai_component& ai, const char* key) {
    float v = -123.0f;
    EXPECT_TRUE(ai.get_ifc_num(packed_name(key), v)) << key;
    return v;
  }
  // The text left in v gives the row without teams its meaning: the getter has to overwrite it
  // with an empty string.
  std::string str(ai_component& ai, const char* key) {
    pooled_string v("left over");
    EXPECT_TRUE(ai.get_ifc_str(packed_name(key), v)) << key;
    return v.c_str();
  }
};

TEST_F(AiNamedValues, every_number_reads_and_the_settable_ones_store_by_their_rules) {
  const struct {
    const char* key;
    float set;       // the value set
    bool settable;
    // Differs from set where the setter normalises: AI_COSMETIC given 2 reads 1, and
    // AI_VISIBILITY_FACTOR given -1 is raised to 0.
    float read_back;
  } cases[] = {
      {"AI_ACTIVE", 0.0f, true, 0.0f},
      {"AI_COSMETIC", 2.0f, true, 1.0f},
      {"AI_EYE_ARC", 1.25f, true, 1.25f},
      {"AI_EYE_ARC_Y", 0.5f, true, 0.5f},
      {"AI_EYE_MIN", 3.0f, true, 3.0f},
      {"AI_EYE_MAX", 40.0f, true, 40.0f},
      {"AI_EAR_ARC", 1.0f, true, 1.0f},
      {"AI_EAR_MIN", 0.5f, true, 0.5f},
      {"AI_EAR_MAX", 12.0f, true, 12.0f},
      {"AI_REACHED_DEST", 1.0f, false, 0.0f},
      {"AI_HAS_DRIVER", 1.0f, false, 0.0f},
      {"AI_HAS_VEHICLE", 1.0f, false, 0.0f},
      {"AI_VISIBILITY_FACTOR", -1.0f, true, 0.0f},
      {"AI_VISIBILITY_FACTOR", 0.5f, true, 0.5f},
      {"TARGET_PRIORITY", 4.0f, true, 4.0f},
      {"AI_CROUCHED", 1.0f, false, 0.0f},
      {"AI_TEAM_ID", 4.0f, true, 7.0f},   // ORed into 3
      {"AI_TEAM_ID", 2.9f, true, 3.0f},   // 2 ORed in
      {"AI_TEAM_ID", 3e10f, true, 3.0f},  // past the integers: the float-to-int rule, no trap
      {"AI_TEAM_ID", -1.0f, true, 255.0f},
      {"MELEE_DISTANCE", 2.5f, true, 2.5f},
      {"AI_MISSION_CRITICAL", 1.0f, true, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.set));
    ai_component& ai = make_ai("GRUNT");
    // GOOD_1 with id 3, the start for the AI_TEAM_ID rows: 4 ORed into 3 gives 7, 2.9 is cut to 2
    // and adds no new bit, and -1 fills the low byte to 255. The reading is the id alone, as the
    // 0x100 of GOOD_1 does not show in it.
    ai.team = 0x100 | 3;
    EXPECT_EQ(ai.set_ifc_num(packed_name(c.key), c.set), c.settable);
    EXPECT_FLOAT_EQ(num(ai, c.key), c.read_back);
    entities.clear();
  }
  ai_component& ai = make_ai("GRUNT");
  float v = 5.0f;
  EXPECT_FALSE(ai.get_ifc_num(packed_name("AI_NOTHING"), v));
  EXPECT_EQ(v, 5.0f) << "an unknown name leaves the number";
  EXPECT_FALSE(ai.set_ifc_num(packed_name("AI_TEAM"), 1.0f));
  // The defaults.
  const struct {
    const char* key;
    float value;
  } defaults[] = {{"AI_ACTIVE", 1.0f},     {"AI_EYE_ARC", 2.0943952f}, {"AI_EYE_ARC_Y", 0.78539816f},
                  {"AI_EYE_MIN", 1.5f},    {"AI_EYE_MAX", 20.0f},      {"AI_EAR_ARC", 6.2831855f},
                  {"AI_EAR_MIN", 0.0f},    {"AI_VISIBILITY_FACTOR", 1.0f}, {"TARGET_PRIORITY", 1.0f},
                  {"AI_TEAM_ID", 0.0f}};
  for (const auto& d : defaults) EXPECT_FLOAT_EQ(num(ai, d.key), d.value) << d.key;
}

TEST_F(AiNamedValues, the_flag_numbers_follow_their_flags_and_the_links) {
  ai_component& ai = make_ai("GRUNT");
  ai_component& car = make_ai("CAR");
  ai.set_flags(ai_interface::DESTINATION_REACHED | ai_component::CROUCHED, true);
  EXPECT_EQ(num(ai, "AI_REACHED_DEST"), 1.0f);
  EXPECT_EQ(num(ai, "AI_CROUCHED"), 1.0f);
  // Both sides are set by hand, the vehicle on the rider and the driver on the car, because an AI
  // answers from its own link.
  ai.ensure_vehicle_link().vehicle = &car;
  car.ensure_vehicle_link().driver = &ai;
  EXPECT_EQ(num(ai, "AI_HAS_VEHICLE"), 1.0f);
  // Having a link is not enough: this AI's link exists, but no driver was set in it.
  EXPECT_EQ(num(ai, "AI_HAS_DRIVER"), 0.0f);
  EXPECT_EQ(num(car, "AI_HAS_DRIVER"), 1.0f);
  ai_component orphan(nullptr);
  orphan.set_flags(ai_interface::ACTIVE, true);
  EXPECT_EQ(num(orphan, "AI_ACTIVE"), 0.0f) << "no owner entity: not active, whatever the flag";
}

TEST_F(AiNamedValues, the_team_strings_name_single_teams_and_whole_enemy_groups) {
  const struct {
    // One bit per team, eight to a byte: GOOD_1 is 0x100, NEUT_1 is 0x10000 and EVIL_1 is
    // 0x1000000. The id in the low byte, 5 in the second row, leaves no trace in the text.
    uint32_t team, enemies;
    const char* team_text;
    // A full byte shrinks to its group name here, so 0x80ff0000 reads NEUT+EVIL_8, whereas
    // team_text spells out all eight names for 0xff00.
    const char* enemy_text;
  } cases[] = {
      {0x8000, 0xffffff00u, "GOOD_8", "GOOD+NEUT+EVIL"},
      {0x0100 | 0x20000 | 0x80000000u | 0x05, 0x00018100u, "GOOD_1+NEUT_2+EVIL_8", "GOOD_1+GOOD_8+NEUT_1"},
      {0, 0, "", ""},
      {0xff00, 0xff000000u | 0x4000, "GOOD_1+GOOD_2+GOOD_3+GOOD_4+GOOD_5+GOOD_6+GOOD_7+GOOD_8", "GOOD_7+EVIL"},
      {0x1000000, 0x80ff0000u, "EVIL_1", "NEUT+EVIL_8"},
  };
  for (const auto& c : cases) {
    ai_component& ai = make_ai("GRUNT");
    ai.team = c.team;
    ai.enemy_teams = c.enemies;
    EXPECT_EQ(str(ai, "AI_TEAM"), c.team_text) << std::hex << c.team;
    EXPECT_EQ(str(ai, "AI_ENEMY_TEAM"), c.enemy_text) << std::hex << c.enemies;
    pooled_string untouched("x");
    EXPECT_FALSE(ai.get_ifc_str(packed_name("AI_ADD_ENEMY_TEAM"), untouched));
    EXPECT_EQ(untouched, "x");
    entities.clear();
  }
}

// An AI that counts its threat scans.
class threat_counting_ai : public ai_component {
public:
  using ai_component::ai_component;
  // Takes the place of the real scan and records the step, so a test can tell that a scan was
  // asked for and with what time.
  void scan_threats(float step) override { steps.push_back(step); }
  std::vector<float> steps;
};

TEST_F(AiNamedValues, setting_teams_replaces_or_changes_bits_and_a_bad_name_warns_but_answers_true) {
  const struct {
    const char* key;
    const char* value;
    uint32_t team, enemies;  // after, from team 0x0203 | EVIL_1 and enemies GOOD_1
    const char* warning;     // empty: none
  } cases[] = {
      {"AI_TEAM", "HERO", 0x8003, 0x100, ""},
      {"AI_TEAM", "GOOD_8", 0x8003, 0x100, ""},
      {"AI_TEAM", "SUB_BOSS", 0x40000003, 0x100, ""},
      {"AI_TEAM", "GOOD", 0x1000203, 0x100, "Bad team type 'GOOD' passed into AI_TEAM for entity 'GRUNT'"},
      {"AI_TEAM", "good_1", 0x1000203, 0x100, "Bad team type 'good_1' passed into AI_TEAM for entity 'GRUNT'"},
      {"AI_ADD_ENEMY_TEAM", "GOOD", 0x1000203, 0xff00, ""},
      {"AI_ADD_ENEMY_TEAM", "BOSS", 0x1000203, 0x80000100u, ""},
      {"AI_ADD_ENEMY_TEAM", "EVIL_9", 0x1000203, 0x100,
       "Bad team type 'EVIL_9' passed into AI_ADD_ENEMY_TEAM for entity 'GRUNT'"},
      {"AI_REMOVE_ENEMY_TEAM", "GOOD", 0x1000203, 0, ""},
      {"AI_REMOVE_ENEMY_TEAM", "NEUT_1", 0x1000203, 0x100, ""},
      {"AI_REMOVE_ENEMY_TEAM", " GOOD_1", 0x1000203, 0x100,
       "Bad team type ' GOOD_1' passed into AI_REMOVE_ENEMY_TEAM for entity 'GRUNT'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    entities.push_back(std::make_unique<entity>(entity_id("GRUNT"), entity_flavor::ENTITY, uint32_t{0}));
    entity* e = entities.back().get();
    auto* ai = new threat_counting_ai(e);
    e->ai = ai;
    ai->team = 0x1000203;
    ai->enemy_teams = 0x100;
    // A recognisable value: a scan started by the setter has to receive the timer as its step.
    ai->threat_timer = 0.375f;
    report_capture::debug_output.clear();
    EXPECT_TRUE(ai->set_ifc_str(packed_name(c.key), pooled_string(c.value)));
    // AI_TEAM clears the group bytes and keeps the id, so 0x1000203 set to HERO becomes 0x8003.
    // Names must match exactly: lower case or a leading blank fails. A whole group such as GOOD is
    // accepted for enemies but not for the AI's own team.
    EXPECT_EQ(ai->team, c.team);
    EXPECT_EQ(ai->enemy_teams, c.enemies);
    if (*c.warning != '\0') {
      EXPECT_NE(report_capture::debug_output.find(c.warning), std::string::npos) << report_capture::debug_output;
    } else {
      EXPECT_EQ(report_capture::debug_output, "");
    }
    // Changing the AI's own team starts no scan; the enemy names do.
    if (std::string(c.key) == "AI_TEAM") {
      EXPECT_TRUE(ai->steps.empty());
    } else {
      EXPECT_EQ(ai->steps, std::vector<float>{0.375f}) << "the threats are weighed again at once, bad name or not";
    }
    entities.clear();
  }
  ai_component& ai = make_ai("GRUNT");
  EXPECT_FALSE(ai.set_ifc_str(packed_name("AI_ENEMY_TEAM"), pooled_string("GOOD")));
  EXPECT_FALSE(ai.set_ifc_str(packed_name("AI_SQUAD"), pooled_string("GOOD")));
}

TEST_F(AiNamedValues, the_target_priority_reaches_the_damage_component_and_never_loops) {
  entity* e = make_entity("GRUNT");
  damage_interface& d = create_damage_interface(*e);
  ASSERT_TRUE(ai_of(e).set_ifc_num(packed_name("TARGET_PRIORITY"), 6.0f));
  EXPECT_EQ(ai_of(e).get_target_priority(), 6.0f);
  EXPECT_EQ(d.target_priority, 6.0f);
  // The opposite direction. Both sides pass the value on, so it also matters that this call
  // returns and does not echo between them.
  d.set_target_priority(2.0f, true);
  EXPECT_EQ(ai_of(e).get_target_priority(), 2.0f);
  float through_entity = 0.0f;
  ASSERT_TRUE(e->get_ifc_num(packed_name("AI_TEAM_ID"), through_entity));
  EXPECT_EQ(through_entity, 0.0f);
}

TEST_F(AiNamedValues, friends_share_a_team_id_or_a_team_group) {
  const struct {
    // Friends need the same non-zero low byte or a bit each in the same group byte; 0x40000000 and
    // 0x80000000 are different teams but both EVIL.
    uint32_t a, b;
    bool friends;
  } cases[] = {
      {0x0100, 0x8000, true},        // both GOOD
      {0x0100 | 5, 0x10000 | 5, true},  // the same id
      {0x0100 | 5, 0x10000 | 6, false},
      {0x10000, 0x1000000, false},
      {0, 0, false},                 // id 0 is none
      {0x40000000, 0x80000000u, true},
  };
  ai_component& a = make_ai("A");
  ai_component& b = make_ai("B");
  for (const auto& c : cases) {
    a.team = c.a;
    b.team = c.b;
    EXPECT_EQ(ai_are_friends(a, b), c.friends) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(ai_are_friends(b, a), c.friends);
  }
}

}  // namespace
}  // namespace zv
