// Threats and fear: the candidates and their weights, the order of the list, the hold of a new
// target, the desired threat, the signals, a hit turning an AI without target, fear, and an AI
// removed in the middle of a fight.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "ai/testing/recording_parts.h"
#include "ai/testing/sensing_fixture.h"
#include "entity/damage/damage_interface.h"

namespace zv {
namespace {

// A score reads a byte of the team mask as a number: 0x8000 is 0x80 in the second byte and so
// counts 128, while 0x0100 counts 1. The hunter's enemy mask 0x0000ff00 covers just that byte, so
// an EVIL bit in the top byte adds nothing.
constexpr uint32_t good_1 = 0x0100u, good_2 = 0x0200u, good_8 = 0x8000u;
constexpr uint32_t evil_1 = 0x01000000u;

// Scenes are built with at() and the hunter's timers are set by hand, so that a scan falls due in
// exactly the step under test. The removal test at the end runs whole frames instead.
class AiThreats : public testing_support::sensing_test {
protected:
  // The hunter at the origin (EVIL_1, attacking GOOD), facing +z.
  ai_component& hunter() { return at("HUNTER", vector3d(0, 0, 0), evil_1, 0x0000ff00u); }
  // Searches the list of the last build by address and gives null when the AI was not taken as a
  // candidate.
  static const threat_record* entry(const ai_component& ai, const ai_component& of) {
    for (const threat_record& r : ai.threat_list) {
      if (r.ai == &of) return &r;
    }
    return nullptr;
  }
  // The hit lands where its source stands, or at the origin without a source. The direction stays
  // at its default, so tests of the facing fill in their own damage_info.
  static damage_info hit_from(entity* source, int kind, entity* weapon = nullptr) {
    damage_info d;
    d.damage = 5;
    d.kind = kind;
    d.source = source;
    d.carrier = weapon;
    d.hit_pos = source != nullptr ? source->get_abs_position() : vector3d(0, 0, 0);
    d.reacts = 1;
    d.valid = 1;
    return d;
  }
  // Kills e through a damage interface at 0 hit points.
  void kill(entity* e) {
    // An interface that already exists is kept, so a test can restore the hit points and kill the
    // same entity again in its next row.
    if (e->damage == nullptr) create_damage_interface(*e);
    e->damage.base()->hit_points.value = 0;
  }
};

// The weight starts from the score, the enemy bits of the target's team. It is halved for one
// attacker, doubled for the current target and multiplied by 3 or 6 for a fresh hit. The score
// itself stays free of these factors, which is why both are checked.
TEST_F(AiThreats, weights_follow_rank_attackers_the_current_target_and_a_fresh_hit) {
  ai_component& a = hunter();
  ai_component& e = at("E", vector3d(0, 0, 6), good_8);
  ai_component& other = at("OTHER", vector3d(30, 0, 30), evil_1);
  struct row {
    const char* name;
    uint32_t team;
    int attackers;  // others attacking E
    bool current, a_attacks, hit;
    bool weapon;
    float weight;
    int score;
  };
  // The current target row multiplies 128 by 2 and halves it again because the hunter itself is
  // listed as an attacker, which ends at 128. A hit through the gun gives 128 * 6 = 768.
  const row rows[] = {
      {"GOOD_8 alone scores 128", good_8, 0, false, false, false, false, 128, 128},
      {"GOOD_1 scores 1", good_1, 0, false, false, false, false, 1, 1},
      {"both bits add", good_1 | good_8, 0, false, false, false, false, 129, 129},
      {"bits the hunter does not attack do not count", good_8 | 0x00800000u, 0, false, false, false, false, 128, 128},
      {"one attacker halves", good_8, 1, false, false, false, false, 64, 128},
      {"the current target counts double, and the hunter is its attacker", good_8, 0, true, true, false, false, 128,
       128},
      {"a fresh hit without weapon triples", good_8, 0, false, false, true, false, 384, 128},
      {"a fresh hit through a weapon six times", good_8, 0, false, false, true, true, 768, 128},
  };
  entities.push_back(std::make_unique<entity>(entity_id("GUN"), uint32_t{0}));
  entity* gun = entities.back().get();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    e.team = r.team;
    // The rows share one enemy and one hunter, so attackers and the hit flag are reset first; a
    // flag left set would multiply the weight of a later row.
    e.attackers.clear();
    if (r.attackers > 0) e.add_attacker(&other);
    if (r.a_attacks) e.add_attacker(&a);
    a.flags &= ~ai_interface::HIT_RECEIVED;
    if (r.hit) a.receive_hit(hit_from(e.owner, DAMAGE_GUN, r.weapon ? gun : nullptr));
    // The record passes in weight 0 and score 0, so the expected 128 can only come from the build
    // working them out afresh.
    threat_record current{&e, e.owner, 36, 0, 0};
    ASSERT_EQ(a.build_threat_list(0.0f, r.current ? &current : nullptr, true, true), 1);
    EXPECT_FLOAT_EQ(a.threat_list[0].weight, r.weight);
    EXPECT_EQ(a.threat_list[0].team_score, r.score);
    EXPECT_FLOAT_EQ(a.threat_list[0].distance_sq, 36.0f);
  }
  // Unweighted (the hero's own choice): 1 each, and the eye is replaced by the far range.
  e.owner->set_rel_position(vector3d(0, 0, -19));
  // The enemy is now behind the hunter and is still taken at 19 units but not at 21, so the facing
  // no longer matters and the limit lies between the two. Its GOOD_8 bit and the hit of the last
  // row leave the weight at 1.
  ASSERT_EQ(a.build_threat_list(0.0f, nullptr, false, false), 1);
  EXPECT_EQ(a.threat_list[0].weight, 1.0f);
  e.owner->set_rel_position(vector3d(0, 0, -21));
  EXPECT_EQ(a.build_threat_list(0.0f, nullptr, false, false), 0);
}

TEST_F(AiThreats, the_list_is_ordered_by_weight_and_within_a_thousandth_by_distance) {
  struct row {
    float weight_a, dist_a, weight_b, dist_b;
    int result;
  };
  // A result of -1 puts the first record ahead. Weights 1.0005 and 1 differ by 0.0005, less than a
  // thousandth, so the distances 9 and 4 decide and the second record comes first, although it is
  // the lighter one.
  const row rows[] = {
      {2, 50, 1, 1, -1}, {1, 1, 2, 50, 1}, {1.0005f, 9, 1, 4, 1}, {1, 4, 1.0005f, 9, -1}, {1, 4, 1, 4, 0},
  };
  for (const row& r : rows) {
    EXPECT_EQ(ai_component::compare_threats({nullptr, {}, r.dist_a, r.weight_a, 0}, {nullptr, {}, r.dist_b, r.weight_b, 0}),
              r.result)
        << r.weight_a << " " << r.dist_a;
  }
  ai_component& a = hunter();
  at("FAR_HIGH", vector3d(0, 0, 12), good_8);
  at("NEAR_LOW", vector3d(0, 0, 3), good_1);
  at("MID_HIGH", vector3d(1, 0, 7), good_8);
  // Squared distances are 144, 9 and 50 with weights 128, 1 and 128. The two heavy ones tie and
  // are sorted by distance, and the nearest enemy still comes last because its weight is 1.
  ASSERT_EQ(a.build_threat_list(0.0f, nullptr, true, true), 3);
  std::vector<std::string> order;
  for (const threat_record& r : a.threat_list) order.push_back(r.target.get()->id.get_name().c_str());
  EXPECT_EQ(order, (std::vector<std::string>{"MID_HIGH", "FAR_HIGH", "NEAR_LOW"}));
}

TEST_F(AiThreats, the_list_keeps_room_for_the_threats_it_found_not_for_the_whole_crowd) {
  ai_component& a = hunter();
  for (int i = 0; i < 200; ++i) at(("FRIEND_" + std::to_string(i)).c_str(), vector3d(20.0f + i, 0, 0), evil_1);
  at("ENEMY", vector3d(0, 0, 5), good_1);
  ASSERT_EQ(a.build_threat_list(0.0f, nullptr, true, true), 1);
  // Room for every AI of the level in every AI's list would grow with the square of the crowd.
  EXPECT_LT(a.threat_list.capacity(), 16u);
}

TEST_F(AiThreats, candidates_are_live_visible_active_enemies_and_never_of_the_same_team_id) {
  ai_component& a = hunter();
  // The low byte of the mask holds the team id. SAME_ID carries GOOD_8, a bit the hunter attacks,
  // so the shared 0x05 is the one thing that keeps it out of the list.
  a.team = evil_1 | 0x05u;
  ai_component& same_id = at("SAME_ID", vector3d(0, 0, 4), good_8 | 0x05u);
  ai_component& friend_ai = at("FRIEND", vector3d(0, 0, 5), 0x02000000u);
  ai_component& asleep = at("ASLEEP", vector3d(0, 0, 6), good_8);
  asleep.set_flags(ai_interface::ACTIVE, false);
  ai_component& hidden = at("HIDDEN", vector3d(0, 0, 7), good_8);
  hidden.owner->flag_word1 &= ~F1_VISIBLE;
  ai_component& dead = at("DEAD", vector3d(0, 0, 8), good_8);
  kill(dead.owner);
  // BEHIND is live, visible and an enemy; it drops out because the hunter faces +z and this build
  // goes by what the eye sees.
  ai_component& behind = at("BEHIND", vector3d(0, 0, -8), good_8);
  ai_component& ok = at("OK", vector3d(0, 0, 9), good_8);
  EXPECT_EQ(a.build_threat_list(0.0f, nullptr, true, true), 1);
  EXPECT_NE(entry(a, ok), nullptr);
  // A desired threat is taken whatever its teams, with 255 for weight and score.
  a.threat_timer = 0.0f;
  // The desired threat is the very AI that the list refused for its team id. Taking it as the
  // target also enters the hunter in its attackers and starts a hold of 3 to 5 seconds.
  a.desired_threat = same_id.owner;
  a.update_threats(0.1f);
  EXPECT_EQ(a.threat.ai, &same_id);
  EXPECT_EQ(a.threat.weight, 255.0f);
  EXPECT_EQ(a.threat.team_score, 255);
  EXPECT_FLOAT_EQ(a.threat.distance_sq, 16.0f);
  EXPECT_EQ(same_id.attackers, (node_vector<ai_component*>{&a}));
  EXPECT_GE(a.threat_hold_time, 3.0f);
  EXPECT_LE(a.threat_hold_time, 5.0f);
  (void)friend_ai;
  (void)behind;
}

TEST_F(AiThreats, with_scanning_off_only_the_desired_threat_becomes_the_target) {
  ai_component& a = hunter();
  ai_component& e = at("E", vector3d(0, 0, 5), good_8);
  ai_component& wanted = at("WANTED", vector3d(0, 0, 8), good_1);
  // A negative period switches the periodic scan off. The timer is at 0 as well, so the three
  // steps show that the period is what stops the scan, not a timer still running.
  a.threat_freq = -1.0f;
  a.threat_timer = 0.0f;
  for (int i = 0; i < 3; ++i) a.update_threats(0.3f);
  EXPECT_EQ(a.get_target(), nullptr) << "no scan runs";
  a.desired_threat = wanted.owner;
  a.update_threats(0.1f);
  EXPECT_EQ(a.get_target(), nullptr) << "the frame's step does not scan";
  a.scan_threats(a.threat_timer);  // as a change of the enemy teams asks for
  EXPECT_EQ(a.threat.ai, &wanted);
  EXPECT_EQ(a.threat.weight, 255.0f);
  EXPECT_EQ(wanted.attackers.size(), 1u);
  a.desired_threat.reset();
  // With the wish gone, a scan drops the target and takes the hunter out of its attackers, even
  // though E stands in plain view with weight 128.
  a.scan_threats(a.threat_timer);
  EXPECT_EQ(a.get_target(), nullptr);
  EXPECT_TRUE(wanted.attackers.empty());
  // threat_freq 0 scans every frame.
  a.threat_freq = 0.0f;
  a.update_threats(0.1f);
  EXPECT_EQ(a.threat.ai, &e);
  // The hold that began with E is still running, yet it does not keep a target that is no
  // candidate any more; the scan of the next frame moves on to WANTED.
  e.owner->flag_word1 &= ~F1_VISIBLE;
  a.update_threats(0.1f);
  EXPECT_EQ(a.threat.ai, &wanted) << "the next best, a frame later";
  // A period too small to add up rearms within one period.
  a.threat_freq = 1e-30f;
  // The scan is 0.1 s overdue. In float, -0.1 + 1e-30 rounds back to -0.1, so adding periods one
  // by one would never bring the timer above 0; it must still end within one period.
  a.scan_threats(a.threat_timer + 0.1f);
  EXPECT_GT(a.threat_timer, 0.0f);
  EXPECT_LE(a.threat_timer, 1e-30f);
}

TEST_F(AiThreats, a_new_target_raises_ai_new_threat_holds_for_3_to_5_seconds_and_its_loss_raises_ai_lost_threat) {
  ai_component& a = hunter();
  ai_component& e = at("E", vector3d(0, 0, 8), good_8);
  ai_component& sneak = at("SNEAK", vector3d(0, 0, -2), good_8);  // behind, unseen
  // The timer runs out halfway through the step of 0.1, so this first update scans.
  a.threat_timer = 0.05f;
  a.update_threats(0.1f);
  ASSERT_EQ(a.threat.ai, &e);
  EXPECT_TRUE(a.flags & ai_component::THREAT_ACQUIRED);
  EXPECT_TRUE(a.owner->test_raised(entity::AI_NEW_THREAT));
  EXPECT_TRUE(a.flags & ai_component::SEES_TARGET);
  EXPECT_EQ(a.last_target_pos.z, 8.0f);
  const float hold = a.threat_hold_time;
  EXPECT_GE(hold, 3.0f);
  EXPECT_LE(hold, 5.0f);
  a.update_threats(0.1f);
  EXPECT_FALSE(a.flags & ai_component::THREAT_ACQUIRED) << "one frame only";
  // The length of the hold is not fixed, so the test keeps the value it got and checks that each
  // step takes its dt off it.
  EXPECT_NEAR(a.threat_hold_time, hold - 0.1f, 1e-5f);
  // While the hold lasts a melee hit from behind forces no rescan: the target stays.
  a.receive_hit(hit_from(sneak.owner, DAMAGE_MELEE));
  a.update_threats(0.1f);
  EXPECT_EQ(a.threat.ai, &e);
  a.flags &= ~ai_interface::HIT_RECEIVED;
  // Once it is over the same hit rescans at once and the unseen attacker wins, tripled.
  a.threat_hold_time = 0.0f;
  // With 0.4 s left on the timer, a step of 0.01 brings no periodic scan, so a change of target
  // here can only come from the hit. SNEAK then weighs 128 * 3 = 384 against 128 * 2 / 2 = 128 for
  // E.
  a.threat_timer = 0.4f;
  a.receive_hit(hit_from(sneak.owner, DAMAGE_MELEE));
  a.update_threats(0.01f);
  EXPECT_EQ(a.threat.ai, &sneak);
  EXPECT_TRUE(a.flags & ai_component::THREAT_CHANGED);
  EXPECT_TRUE(a.flags & ai_component::SEES_TARGET) << "the sight of a target reaches 10 further, without an arc here";
  EXPECT_TRUE(e.attackers.empty());
  EXPECT_EQ(sneak.attackers.size(), 1u);
  EXPECT_TRUE(a.flags2 & ai_component::ALERT_DAMAGE);
  EXPECT_EQ(a.kept_damage.source.get(), sneak.owner);
  a.flags &= ~ai_interface::HIT_RECEIVED;
  // Out of sight and unhit, the next scan finds nobody.
  sneak.owner->flag_word1 &= ~F1_VISIBLE;
  e.owner->flag_word1 &= ~F1_VISIBLE;
  // The signal stays raised from the earlier targets until it is cleared; without this the check
  // below could not tell whether the loss raised it again.
  a.owner->clear_raised(entity::AI_NEW_THREAT);
  a.threat_timer = 0.0f;
  a.update_threats(0.1f);
  EXPECT_EQ(a.get_target(), nullptr);
  EXPECT_TRUE(a.flags & ai_component::THREAT_LOST);
  EXPECT_TRUE(a.owner->test_raised(entity::AI_LOST_THREAT));
  EXPECT_FALSE(a.owner->test_raised(entity::AI_NEW_THREAT));
  EXPECT_TRUE(sneak.attackers.empty());
}

TEST_F(AiThreats, an_unseen_melee_attacker_close_by_is_a_candidate) {
  ai_component& a = hunter();
  ai_component& sneak = at("SNEAK", vector3d(0, 0, -2.9f), good_8);
  // The wall between the two cuts the line of sight, so SNEAK can enter the list through the hit
  // alone.
  level.add_box(vector3d(-20, -5, -1.0f), vector3d(20, 5, -0.8f));  // the hunter cannot see behind itself
  entities.push_back(std::make_unique<entity>(entity_id("PISTOL"), uint32_t{0}));
  entity* pistol = entities.back().get();
  struct row {
    const char* name;
    int kind;
    float z;
    bool weapon;
    float hold;
    bool candidate;
  };
  // Kinds 1, 2, 3, 4 and 8 count as melee here, and 5 does not. The hit must also come without a
  // weapon that is no melee item, from within 3 units, and with no hold running.
  const row rows[] = {
      {"melee kind 3 within 3", 3, -2.9f, false, 0, true},
      {"kind 1", 1, -2.9f, false, 0, true},
      {"kind 2", 2, -2.9f, false, 0, true},
      {"kind 4", 4, -2.9f, false, 0, true},
      {"kind 8", 8, -2.9f, false, 0, true},
      {"a gun hit is no melee", 5, -2.9f, false, 0, false},
      {"beyond 3 units", 3, -3.1f, false, 0, false},
      {"through a weapon that is no melee item", 3, -2.9f, true, 0, false},
      {"during the hold", 3, -2.9f, false, 1.0f, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sneak.owner->set_rel_position(vector3d(0, 0, r.z));
    a.threat_hold_time = r.hold;
    a.receive_hit(hit_from(sneak.owner, r.kind, r.weapon ? pistol : nullptr));
    EXPECT_EQ(a.build_threat_list(0.0f, nullptr, true, true), r.candidate ? 1 : 0);
  }
  // Twice the eye's near range, clamped to 3..6, sets the distance.
  a.eye->min_dist = 2.5f;
  a.threat_hold_time = 0.0f;
  sneak.owner->set_rel_position(vector3d(0, 0, -4.9f));
  a.receive_hit(hit_from(sneak.owner, 3));
  EXPECT_EQ(a.build_threat_list(0.0f, nullptr, true, true), 1);
  a.eye->min_dist = 10.0f;
  sneak.owner->set_rel_position(vector3d(0, 0, -12.0f));
  EXPECT_EQ(a.build_threat_list(0.0f, nullptr, true, true), 0) << "at most 6";
}

TEST_F(AiThreats, a_target_that_dies_is_dropped_and_lowers_damage_fear_by_20_over_the_fear_scale) {
  ai_component& a = hunter();
  ai_component& e = at("E", vector3d(0, 0, 6), good_8);
  struct row {
    float scale, fear_before, fear_after;
  };
  // The fear falls by 20 / scale: 30 - 20 / 1 = 10 and 30 - 20 / 2 = 20. It stops at 0, as 5 - 20
  // shows, and a scale of 0 leaves it alone instead of dividing by it.
  const row rows[] = {{1.0f, 30.0f, 10.0f}, {2.0f, 30.0f, 20.0f}, {1.0f, 5.0f, 0.0f}, {0.0f, 30.0f, 30.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.scale);
    // The previous row left the enemy dead; it has to live again before it is made the target, so
    // that its death falls inside this row.
    if (e.owner->damage != nullptr) e.owner->damage.base()->hit_points.value = 10;
    a.set_threat({&e, e.owner, 36, 128, 128});
    a.desired_threat = e.owner;
    a.flags |= ai_component::ENGAGED;
    a.fear_scale = r.scale;
    a.damage_fear = r.fear_before;
    kill(e.owner);
    a.update_threats(0.01f);
    EXPECT_EQ(a.get_target(), nullptr);
    EXPECT_EQ(a.desired_threat.get(), nullptr);
    EXPECT_TRUE(e.attackers.empty());
    EXPECT_FALSE(a.flags & ai_component::ENGAGED);
    EXPECT_FALSE(a.flags & ai_component::THREAT_LOST) << "a dead target is not lost";
    EXPECT_FLOAT_EQ(a.damage_fear, r.fear_after);
  }
}

TEST_F(AiThreats, a_hit_of_kinds_2_to_5_without_a_target_stops_the_ai_and_turns_it_to_the_hit) {
  ai_component& a = hunter();
  // The recording part takes the place of the hunter's own, which is deleted here, and is left to
  // the component. The local pointer serves to read back the orders and the points faced.
  auto* loco = new testing_support::recording_locomotion(&a);
  delete a.loco;
  a.loco = loco;
  struct row {
    int kind;
    bool turns;
  };
  const row rows[] = {{1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {6, false}, {7, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    loco->orders.clear();
    loco->faced.clear();
    // Without a source the hit position is all the hunter has to turn to. The move order that
    // comes with it aims at the hunter's own place without a path, which is what stops it.
    damage_info d = hit_from(nullptr, r.kind);
    d.hit_pos = vector3d(-4, 0, -3);
    a.receive_hit(d);
    a.update_threats(0.01f);
    a.flags &= ~ai_interface::HIT_RECEIVED;
    ASSERT_EQ(loco->faced.size(), r.turns ? 1u : 0u);
    if (!r.turns) continue;
    EXPECT_EQ(loco->faced[0].x, -4.0f);
    ASSERT_EQ(loco->orders.size(), 1u);
    EXPECT_EQ(loco->orders[0].radius, 100.0f);
    EXPECT_FALSE(loco->orders[0].use_path);
    EXPECT_EQ(loco->orders[0].point.x, 0.0f) << "where it stands";
  }
  // With a target it goes on fighting.
  ai_component& e = at("E", vector3d(0, 0, 6), good_8);
  a.set_threat({&e, e.owner, 36, 128, 128});
  // The running hold keeps the kind 3 hit from forcing a rescan, so the target stays and no turn
  // is expected.
  a.threat_hold_time = 2.0f;
  loco->faced.clear();
  a.receive_hit(hit_from(nullptr, 3));
  a.update_threats(0.01f);
  EXPECT_TRUE(loco->faced.empty());
}

TEST_F(AiThreats, group_fear_is_worked_out_every_quarter_second_from_attackers_and_rank) {
  ai_component& a = hunter();
  ai_component& t = at("T", vector3d(0, 0, 6), good_8);
  ai_component& b = at("B", vector3d(5, 0, 0), good_1);
  ai_component& c = at("C", vector3d(-5, 0, 0), good_1);
  a.attackers = {&b, &c};
  // Making T the target enters the hunter among its attackers. B and C are added by hand
  // afterwards and are the two helpers that lower the fear.
  a.set_threat({&t, t.owner, 36, 128, 128});
  t.add_attacker(&b);
  t.add_attacker(&c);  // t has 3 attackers: a, b and c
  struct row {
    float scale;
    uint32_t target_team;
    float group;
  };
  // v = (T's bytes) - (a's bytes): 128 - 1 = 127, or 1 - 1 = 0, or 0 - 1 = -1.
  const row rows[] = {
      {1.0f, good_8, 2 * 10.0f - 2 * 5.0f + 127.0f / 765.0f * 10.0f},
      {2.0f, good_8, 2 * 2 * 10.0f - 2 * 5.0f / 2 + 127.0f / 765.0f * 2 * 10.0f},
      {2.0f, 0u, 2 * 2 * 10.0f - 2 * 5.0f / 2 - 1.0f / 765.0f * 10.0f / 2},
      {0.0f, good_8, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.scale);
    t.team = r.target_team;
    a.fear_scale = r.scale;
    a.damage_fear = 0.0f;
    a.fear_timer = 0.0f;
    a.update_fear(0.0f);
    EXPECT_NEAR(a.group_fear, r.group, 1e-4f);
    EXPECT_EQ(a.fear_timer, 0.25f);
  }
  // Between evaluations both decay at fear_decay per second.
  a.fear_scale = 1.0f;
  t.team = good_8;
  a.fear_timer = 0.0f;
  a.update_fear(0.0f);
  const float group = a.group_fear;
  a.damage_fear = 3.0f;
  // The values imply a decay of 5 per second: 0.2 s takes 1.0 off both fears. After 0.04 more,
  // 0.24 s have passed and the group fear is still fading; the next 0.02 crosses 0.25 and restores
  // it in full.
  a.update_fear(0.2f);
  EXPECT_NEAR(a.group_fear, group - 1.0f, 1e-5f);
  EXPECT_NEAR(a.damage_fear, 2.0f, 1e-5f);
  a.update_fear(0.04f);
  EXPECT_NEAR(a.group_fear, group - 1.2f, 1e-5f);
  a.update_fear(0.02f);
  EXPECT_NEAR(a.group_fear, group, 1e-4f) << "0.25 s on: worked out again";
  // Never below the negative of damage fear.
  a.attackers.clear();
  t.team = 0;
  // With no attackers and no helpers only the rank part is left: v is 0 - 1, about -0.013. Damage
  // fear is 0, so the floor is 0 and the result is raised to it.
  t.attackers = {&a};
  a.fear_timer = 0.0f;
  a.damage_fear = 0.0f;
  a.update_fear(0.0f);
  EXPECT_EQ(a.group_fear, 0.0f);
}

TEST_F(AiThreats, a_hit_adds_damage_fear_by_its_kind_and_its_direction_against_the_facing) {
  ai_component& a = hunter();
  struct row {
    int kind;
    vector3d dir;
    float fear;
  };
  // The fear is 5 * k times 1, 1.5 or 3 for c of 0, -1 or -2, where c is the cosine between hit
  // and facing, less 1. Kind 6 against the facing gives 5 * 2 * 3 = 30.
  const row rows[] = {
      {2, vector3d(0, 0, 1), 5.0f},        // along the facing: c = 0
      {2, vector3d(0, 0, -3), 15.0f},      // against it, normalised: c = -2, three times as much
      {2, vector3d(1, 0, 0), 7.5f},        // from the side: c = -1
      {3, vector3d(0, 0, 1), 3.75f},       // k 0.75
      {5, vector3d(0, 0, 1), 7.5f},        // k 1.5
      {6, vector3d(0, 0, -1), 30.0f},      // k 2
      {7, vector3d(0, 0, 1), 5.0f},        // any other kind 1
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    damage_info d;
    d.kind = r.kind;
    d.hit_dir = r.dir;
    a.receive_hit(d);
    a.damage_fear = 0.0f;
    a.group_fear = 0.0f;
    // A timer of 1 keeps the group fear from being worked out, and a dt of 0 means no decay, so
    // the damage fear holds nothing but the share of this hit.
    a.fear_timer = 1.0f;
    a.update_fear(0.0f);
    EXPECT_NEAR(a.damage_fear, r.fear, 1e-5f);
    EXPECT_NEAR(a.last_damage.hit_dir.length(), 1.0f, 1e-6f) << "normalised in place";
  }
}

TEST_F(AiThreats, an_ai_removed_in_the_middle_of_a_fight_leaves_nothing_that_names_it) {
  ai_component& a = hunter();
  ai_component& b = at("B", vector3d(2, 0, 0), evil_1, 0x0000ff00u);
  entity* doomed_entity = make_entity("DOOMED");
  place(doomed_entity, vector3d(0, 0, 6));
  ai_component& doomed = ai_of(doomed_entity);
  doomed.team = good_8;
  doomed.enemy_teams = 0xff000000u;
  // The wish makes DOOMED choose the hunter rather than B, which carries the same team bit; the
  // check that it is the hunter's one attacker relies on this.
  doomed.desired_threat = a.owner;
  for (int i = 0; i < 4; ++i) advance_all_ais(0.3f);
  ASSERT_EQ(a.threat.ai, &doomed);
  ASSERT_EQ(b.threat.ai, &doomed);
  ASSERT_EQ(doomed.attackers.size(), 2u);
  ASSERT_EQ(a.attackers, (node_vector<ai_component*>{&doomed}));
  a.desired_threat = doomed_entity;
  radio_message m(&doomed, 4, 1.0f);
  m.subject = doomed_entity;
  doomed.receiver->send(&b, m);
  ASSERT_EQ(b.receiver->held.sender, &doomed);
  // Threat records, attacker lists and the message's sender hold plain pointers to the AI. These
  // cannot notice its end, so the removal has to clear them in every AI that stays behind.
  remove(doomed_entity);
  EXPECT_EQ(a.threat.ai, nullptr);
  EXPECT_EQ(b.threat.ai, nullptr);
  EXPECT_EQ(a.get_target(), nullptr);
  EXPECT_TRUE(a.attackers.empty() && b.attackers.empty());
  EXPECT_EQ(a.desired_threat.get(), nullptr);
  EXPECT_EQ(b.receiver->held.sender, nullptr);
  EXPECT_EQ(b.receiver->held.subject.get(), nullptr);
  for (const threat_record& r : a.threat_list) EXPECT_NE(r.ai, &doomed);
  EXPECT_EQ(a.eye->held_cue.source.get(), nullptr);
  for (int i = 0; i < 4; ++i) advance_all_ais(0.3f);  // ASan: nothing reads the freed AI
  EXPECT_EQ(a.get_target(), nullptr);
}

}  // namespace
}  // namespace zv
