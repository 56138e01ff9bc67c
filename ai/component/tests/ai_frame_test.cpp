// The AI pass: six AIs run frame by frame (the token, the buckets, the order of an AI's steps),
// the goal choice, the sleep path and its timers, the damage record, the alert cue, call-outs,
// the radio step, drop shadows, the time scale and the spread of the periodic timers. The items
// that fill the senses, threats, radio and voice extend this test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/goals/disable_goal.h"
#include "ai/testing/ai_fixture.h"
#include "ai/testing/recording_parts.h"
#include "core/config/startup_options.h"
#include "core/testing/call_log.h"
#include "entity/components/time_interface.h"
#include "entity/physics/physical_interface.h"
#include "world/collision/capsule_colgeom.h"

namespace zv {
namespace {

using testing_support::ai_test;
using testing_support::calls_with_prefix;
using testing_support::install_recording_parts;
using testing_support::recording_parts;
using testing_support::scored_goal;

// Steps AIs with advance_all_ais, or calls a single step such as choose_goal, and then checks the
// AI's fields, the shared call log and what the recording parts were told. Time moves by dt, 0.1 a
// frame, and many expected values are worked out from that step. An AI's state carries over from
// frame to frame, so the order of the advances within a test matters: timers, the token and the
// one-frame flags depend on how many frames came before. Tests that name a hero or change the
// world's time factor undo it at their end.
constexpr float dt = 0.1f;

// The AI at index i of a crowd has its recording parts at parts[i], because both lists are filled
// in the same loop. That holds for one crowd per test: a second call would append its parts behind
// the first.
class AiFrame : public ai_test {
protected:
  // n awake, visible AIs A1..An with recording parts.
  std::vector<ai_component*> crowd(int n) {
    std::vector<ai_component*> out;
    for (int i = 1; i <= n; ++i) {
      entity* e = make_entity(("A" + std::to_string(i)).c_str());
      // An active AI that is not visible is shown again with a warning during the pass, so the
      // crowd starts out visible.
      e->flag_word1 |= F1_VISIBLE;
      out.push_back(&ai_of(e));
      parts.push_back(install_recording_parts(*out.back()));
    }
    return out;
  }
  // Returns the holder's number counted from 1, to match the names A1, A2 and so on, and 0 if no
  // AI has the token. It looks at the whole list even after finding a holder, so that a second one
  // is reported as a failure.
  static int token_holder(const std::vector<ai_component*>& ais) {
    int holder = 0;
    for (size_t i = 0; i < ais.size(); ++i) {
      if (ais[i]->frame_token) {
        EXPECT_EQ(holder, 0) << "one holder";
        holder = static_cast<int>(i) + 1;
      }
    }
    return holder;
  }
  // The pointer is returned so that a test can change the goal's give and priority_mod later and
  // so move its score between choices.
  scored_goal* goal(ai_component& ai, const char* type, float score) {
    auto* g = new scored_goal(&ai, type, score);
    ai.add_goal(g);
    return g;
  }
  testing_support::scoped_call_log log;
  std::vector<recording_parts> parts;
};

TEST_F(AiFrame, the_token_visits_each_awake_ai_in_turn_and_one_added_behind_the_holder_gets_it_next) {
  auto ais = crowd(6);
  std::vector<int> holders;
  // Seven frames for six AIs, so that the last one shows the token going back from A6 to A1.
  for (int frame = 0; frame < 7; ++frame) {
    advance_all_ais(dt);
    holders.push_back(token_holder(ais));
  }
  EXPECT_EQ(holders, (std::vector<int>{1, 2, 3, 4, 5, 6, 1}));
  for (int frame = 0; frame < 5; ++frame) advance_all_ais(dt);
  ASSERT_EQ(token_holder(ais), 6);
  // A6 holds the token and was the last in the list. With A7 now behind it the token moves on to
  // A7 instead of wrapping to A1.
  ais.push_back(&make_ai("A7"));
  advance_all_ais(dt);
  EXPECT_EQ(token_holder(ais), 7);
  ais[2]->set_flags(ai_component::AWAKE, false);
  ais[2]->set_flags(ai_interface::ACTIVE, false);  // asleep and not advanced: passed over
  // The token is a flag on the AI itself, so moving it by hand means clearing the old holder, A7,
  // as well as setting A2. From A2 the next in turn is A3, which is asleep, so A4 gets it.
  ais[0]->frame_token = false;
  ais[6]->frame_token = false;
  ais[1]->frame_token = true;
  advance_all_ais(dt);
  EXPECT_EQ(token_holder(ais), 4);
}

TEST_F(AiFrame, bucket_time_returns_to_0_on_the_frame_whose_counter_is_the_bucket_and_a_heros_always) {
  auto ais = crowd(6);
  // A6 is made the hero before the first frame, so its bucket time is 0 from the first row on.
  world->heroes[0] = ais[5]->owner;
  world->hero_count = 1;
  // After frame f (counters 0, 1, 2 ...), an AI of bucket b has run f + 1 - (the last frame with
  // counter b) steps since its reset; A6 is the hero.
  const float expected[5][6] = {
      {0, dt, dt, dt, dt, 0},
      {dt, 0, 2 * dt, 2 * dt, 2 * dt, 0},
      {2 * dt, dt, 0, 3 * dt, 3 * dt, 0},
      {3 * dt, 2 * dt, dt, 0, 4 * dt, 0},
      {4 * dt, 3 * dt, 2 * dt, dt, 0, 0},
  };
  // Read a column downwards to follow one AI. A2 has bucket 1: it gains dt in the first frame,
  // returns to 0 in the second and then grows to 3 * dt by the fifth.
  for (const auto& row : expected) {
    advance_all_ais(dt);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(ais[static_cast<size_t>(i)]->bucket_time, row[i], 1e-5f) << "A" << i + 1;
  }
  // The counter starts at 0, so a bucket of -1 matches no frame; the hero's 0 does not come from
  // its turn in the cycle.
  EXPECT_EQ(ais[5]->frame_bucket, -1);
  // This is the sixth frame. A1 stood at 4 * dt and would reach 5 * dt if the counter went on to
  // 5; instead the counter is 0 again, which gives a cycle of five frames.
  advance_all_ais(dt);
  EXPECT_NEAR(ais[0]->bucket_time, 0.0f, 1e-6f) << "the counter wrapped to 0";
  world->heroes[0] = nullptr;
  world->hero_count = 0;
}

TEST_F(AiFrame, an_ai_runs_its_steps_in_order) {
  auto ais = crowd(1);
  ai_component& a = *ais[0];
  a.aimers.push_back(new testing_support::recording_aimer(&a, packed_name("GUN")));
  a.aimers.back()->set_enabled(true);
  goal(a, "STAND", 0.5f);
  advance_all_ais(dt);
  // The whole log is compared, so a step that is added, dropped or moved fails the test. The order
  // matters: the eye and ear run before the goals are scored, so a choice can rest on what was
  // sensed in the same frame, and a goal that has just been chosen is activated and thinks without
  // waiting a frame.
  EXPECT_EQ(testing_support::call_log(),
            (std::vector<std::string>{
                "A1 locomotion.first_frame_hook", "A1 locomotion.release_move_anims",
                "A1 locomotion.frame_advance", "A1 aimer.update GUN", "A1 eye.update", "A1 ear.update",
                "A1 STAND.compute_priority", "A1 STAND.activate", "A1 STAND.think", "A1 radio.update",
                "A1 voice.update"}));
  testing_support::call_log().clear();
  a.set_flags(ai_interface::ACTIVE, false);
  advance_all_ais(dt);
  EXPECT_TRUE(testing_support::call_log().empty()) << "an inactive AI is not advanced";
}

TEST_F(AiFrame, the_strictly_greater_score_wins_the_first_of_equals_and_an_equal_never_replaces_the_current) {
  ai_component& a = make_ai("A1");
  scored_goal* low = goal(a, "LOW", 0.5f);
  scored_goal* tie1 = goal(a, "TIE1", 1.0f);
  scored_goal* tie2 = goal(a, "TIE2", 1.0f);
  // Calling choose_goal directly scores and switches goals without the rest of a frame. TIE1 and
  // TIE2 both score 1.0, and TIE1 was added first.
  a.choose_goal(dt);
  EXPECT_EQ(a.current_goal, tie1);
  tie1->give = 0.9f;
  // A score is give times priority_mod, so TIE2 reaches 1.0 * 0.9 = 0.9 by the other factor while
  // TIE1 has 0.9 * 1.0.
  tie2->priority_mod = 0.9f;  // 0.9 as well: equal, so tie1 stays
  a.choose_goal(dt);
  EXPECT_EQ(a.current_goal, tie1);
  low->give = 2.0f;
  // 2.0 * 0.5 = 1.0 beats the 0.9 of the two ties, though neither factor alone says so.
  low->priority_mod = 0.5f;  // 1.0
  a.choose_goal(dt);
  EXPECT_EQ(a.current_goal, low);
  EXPECT_FALSE(tie1->active);
  // A goal forced replaces the current one whatever the scores; clearing it returns to them.
  a.forced_goal = tie2;
  // TIE2 now scores -50 * 0.9 = -45, far below the rest, so it can be chosen through forced_goal
  // alone.
  tie2->give = -50.0f;
  a.choose_goal(dt);
  EXPECT_EQ(a.current_goal, tie2);
  a.forced_goal = nullptr;
  // LOW still has 1.0 and TIE1 0.9, so the ordinary choice lands on LOW again.
  a.choose_goal(dt);
  EXPECT_EQ(a.current_goal, low);
  // The DISABLE goal's smallest positive score wins over scores of 0 and less.
  for (scored_goal* g : {low, tie1, tie2}) g->give = -3.0f;
  // The three goals now score -1.5, -3 and -2.7, so even a tiny positive score is the highest.
  a.choose_goal(dt);
  EXPECT_EQ(a.current_goal, a.disable_goal_ref);
  // Without it nothing scores above -1, and the current goal stays rather than leaving the AI
  // without one.
  a.current_goal->deactivate();
  // The switch is made by hand, with one goal deactivated and the other activated, so that the
  // active flags agree with current_goal before the next choice.
  a.current_goal = low;
  low->activate();
  // The DISABLE goal is the first in the list, so erasing the first entry takes out exactly that
  // one. The pointer in disable_goal_ref stays valid, and the goal goes back to the same place
  // after the choice so that the AI has its full list again.
  a.goals.erase(a.goals.begin());
  a.choose_goal(dt);
  a.goals.insert(a.goals.begin(), a.disable_goal_ref);
  EXPECT_EQ(a.current_goal, low);
  EXPECT_TRUE(low->active);
}

TEST_F(AiFrame, the_disable_goal_runs_only_while_the_ai_is_disabled_invisible_and_alive) {
  entity* e = make_entity("A1");
  ai_component& a = ai_of(e);
  // 1500 lies above the 999 that DISABLE scores while the AI is disabled, so a choice by score
  // alone would keep STAND.
  scored_goal* stand = goal(a, "STAND", 1500.0f);
  e->flag_word1 |= F1_VISIBLE;
  a.push_disable();
  a.choose_goal(dt);
  EXPECT_EQ(a.current_goal, stand) << "a visible disabled AI keeps choosing by priority (DISABLE scores 999)";
  // Nothing but visibility changes here. STAND still has 1500 against 999, so the DISABLE goal now
  // wins by a rule of its own and not by score.
  e->flag_word1 &= ~F1_VISIBLE;
  a.choose_goal(dt);
  EXPECT_EQ(a.current_goal, a.disable_goal_ref);
  EXPECT_EQ(a.disable_goal_ref->compute_priority(dt), 999.0f);
  a.pop_disable();
  // The AI is enabled again but still invisible. STAND drops to 0.5, and DISABLE now scores below
  // 1e-30, so it yields to this small score too.
  stand->give = 0.5f;
  a.choose_goal(dt);
  EXPECT_EQ(a.current_goal, stand);
  EXPECT_GT(a.disable_goal_ref->score(), 0.0f) << "above 0, below any other positive score";
  EXPECT_LT(a.disable_goal_ref->score(), 1e-30f);
}

TEST_F(AiFrame, a_sleeping_ai_drops_its_senses_once_and_keeps_the_phase_of_its_timers) {
  auto ais = crowd(2);
  ai_component& a = *ais[0];
  ai_component& hunter = *ais[1];
  // The link has two ends: the AI's threat names the hunter, and the hunter lists the AI as an
  // attacker. Falling asleep has to undo both, or the hunter would still count an attacker that is
  // no longer after it.
  a.threat.ai = &hunter;
  a.threat.target = hunter.owner;
  hunter.add_attacker(&a);
  a.flags |= ai_component::THREAT_ACQUIRED | ai_component::HOLDS_CUE;
  // The cue starts with strength left, so that the later is_dead check shows that sleep ended it.
  a.own_cue.flags = 0;
  a.own_cue.strength = 5;
  // Both timers are set to run out within the next step of 0.1. The two periods differ, 0.5 for
  // the threat and 0.25 for the eye, so each timer can be seen to add its own.
  a.threat_timer = 0.05f;
  a.eye->update_timer = 0.05f;
  a.eye->update_freq = 0.25f;
  a.push_disable();
  advance_all_ais(dt);
  EXPECT_FALSE(a.flags & ai_component::AWAKE);
  EXPECT_EQ(a.get_target(), nullptr);
  EXPECT_TRUE(hunter.attackers.empty());
  EXPECT_EQ(a.flags & (ai_component::THREAT_ACQUIRED | ai_component::HOLDS_CUE), 0u);
  EXPECT_TRUE(a.own_cue.is_dead());
  EXPECT_EQ(calls_with_prefix({"A1 eye"}).size(), 0u) << "no senses asleep";
  // The timers run on in sleep, and the period is added to what is left over, not set afresh. A
  // full reset would give 0.5 here, and AIs whose timers had been spread apart would bunch up when
  // they slept.
  EXPECT_NEAR(a.threat_timer, 0.45f, 1e-5f) << "0.05 - 0.1 + 0.5";
  EXPECT_NEAR(a.eye->update_timer, 0.2f, 1e-5f) << "0.05 - 0.1 + 0.25";
  a.pop_disable();
  advance_all_ais(dt);
  EXPECT_TRUE(a.flags & ai_component::AWAKE);
}

TEST_F(AiFrame, the_hit_record_is_cleared_after_the_frame_unless_it_is_kept) {
  ai_component& a = make_ai("A1");
  damage_info hit;
  hit.damage = 12;
  hit.kind = DAMAGE_GUN;
  a.receive_hit(hit);
  // The flag holds back one clearing and is used up by it, so the hit lasts through the first
  // frame and is gone after the second.
  a.flags2 |= ai_component::KEEP_DAMAGE;
  advance_all_ais(dt);
  EXPECT_EQ(a.last_damage.damage, 12);
  EXPECT_TRUE(a.flags & ai_interface::HIT_RECEIVED);
  EXPECT_FALSE(a.flags2 & ai_component::KEEP_DAMAGE) << "kept for one frame";
  advance_all_ais(dt);
  EXPECT_EQ(a.last_damage.damage, 0);
  EXPECT_EQ(a.last_damage.kind, DAMAGE_NONE);
  // A cleared record has a direction of z = 1, not a zero vector.
  EXPECT_EQ(a.last_damage.hit_dir.z, 1.0f);
  EXPECT_FALSE(a.flags & ai_interface::HIT_RECEIVED);
}

TEST_F(AiFrame, an_investigate_order_waits_for_a_stronger_living_cue_and_then_holds_the_alert_cue) {
  ai_component& a = make_ai("A1");
  a.investigate_pos = vector3d(4, 0, 2);
  a.flags2 |= ai_component::ALERT_INVESTIGATE;
  // The AI already holds another cue. Strength 300 and decay 1000 keep that cue alive through the
  // first frame and let it die by the third, so the order is first seen waiting and then carried
  // out.
  a.own_cue.flags = cue::VISIBLE;
  a.own_cue.strength = 300.0f;
  a.own_cue.decay = 1000.0f;
  a.flags |= ai_component::HOLDS_CUE;
  advance_all_ais(dt);
  EXPECT_TRUE(a.flags2 & ai_component::ALERT_INVESTIGATE) << "held back while the other cue lives";
  advance_all_ais(dt);
  advance_all_ais(dt);  // the other cue has died
  EXPECT_FALSE(a.flags2 & ai_component::ALERT_INVESTIGATE);
  EXPECT_TRUE(a.flags & ai_component::HOLDS_CUE);
  EXPECT_EQ(a.own_cue.position.x, 4.0f);
  EXPECT_EQ(a.own_cue.reach, 1000.0f);
  EXPECT_EQ(a.own_cue.lifetime, 10.0f);
  EXPECT_EQ(a.own_cue.flags, 6);
  // The id is kept to show that the second order moves the cue the AI already has. Unlike the
  // other cue above, its own living alert cue does not hold a new order back: one frame is enough.
  const int32_t alert_id = a.own_cue.id;
  a.flags2 |= ai_component::ALERT_INVESTIGATE;
  a.investigate_pos = vector3d(9, 0, 9);
  advance_all_ais(dt);
  EXPECT_EQ(a.own_cue.position.x, 9.0f) << "a new order takes the alert cue again";
  EXPECT_EQ(a.own_cue.id, alert_id);
}

TEST_F(AiFrame, call_outs_name_the_rank_of_a_new_threat_and_the_loss_of_one) {
  auto ais = crowd(2);
  ai_component& a = *ais[0];
  ai_component& enemy = *ais[1];
  a.add_goal(new scored_goal(&a, "STAND", 1.0f));
  a.threat.target = enemy.owner;
  advance_all_ais(dt);  // a current goal first
  // The enemy's team bits choose the rank. 0x0100 alone is a plain new threat; adding 0x80000000
  // to it raises the call to the high rank, while adding 0x020000 changes nothing. The last two
  // rows lose the threat, and lying back silences that call.
  struct row {
    uint32_t enemy_team;
    uint32_t flags;
    int event;  // 0: none
  } rows[] = {
      {0x8000u, ai_component::THREAT_ACQUIRED, voice::NEW_THREAT_HIGH},
      {0x4000u | 0x10000000u, ai_component::THREAT_ACQUIRED, voice::NEW_THREAT_HIGH},
      {0x1000u, ai_component::THREAT_ACQUIRED, voice::NEW_THREAT_MED},
      {0x0100u, ai_component::THREAT_ACQUIRED, voice::NEW_THREAT},
      {0x80000000u | 0x0100u, ai_component::THREAT_ACQUIRED, voice::NEW_THREAT_HIGH},
      {0x0100u | 0x020000u, ai_component::THREAT_ACQUIRED, voice::NEW_THREAT},
      {0, ai_component::THREAT_LOST, voice::LOST_THREAT},
      {0, ai_component::THREAT_LOST | ai_component::LYING_BACK, 0},
  };
  for (const row& r : rows) {
    parts[0].speech->said.clear();
    enemy.team = r.enemy_team;
    // The three flags under test are replaced as a set and the others are kept, so that nothing
    // from the previous row can cause a call-out.
    a.flags = (a.flags & ~(ai_component::THREAT_ACQUIRED | ai_component::THREAT_LOST | ai_component::LYING_BACK)) |
              r.flags;
    // The previous row's call-out rearmed this timer. Without setting it to 0 the next row would
    // stay silent.
    a.callout_timer = 0.0f;
    advance_all_ais(dt);
    if (r.event == 0) {
      EXPECT_TRUE(parts[0].speech->said.empty()) << std::hex << r.enemy_team;
      continue;
    }
    ASSERT_EQ(parts[0].speech->said.size(), 1u) << std::hex << r.enemy_team;
    EXPECT_EQ(parts[0].speech->said[0].event, r.event) << std::hex << r.enemy_team;
    // The new wait is at least 3.0; the check allows for one step of 0.1 having been taken off
    // already.
    EXPECT_GE(a.callout_timer, 3.0f - dt) << "rearmed";
  }
  a.flags &= ~ai_component::THREAT_LOST;
  a.flags |= ai_component::THREAT_ACQUIRED;
  // After one step of 0.1 the timer still stands well above 0, so the new threat is not called
  // out.
  a.callout_timer = 2.0f;
  parts[0].speech->said.clear();
  advance_all_ais(dt);
  EXPECT_TRUE(parts[0].speech->said.empty()) << "not before the call-out timer runs out";
}

TEST_F(AiFrame, the_radio_step_reports_threats_asks_for_help_and_acts_on_the_held_message) {
  auto ais = crowd(2);
  ai_component& a = *ais[0];
  ai_component& friend_ai = *ais[1];
  // This is the same receiver as parts[0].receiver: messages are put into its held slot, and what
  // the AI sends is read from its sent list.
  radio_receiver& radio = *parts[0].receiver;
  a.flags2 |= ai_component::CALL_FOR_HELP;
  advance_all_ais(dt);
  ASSERT_EQ(parts[0].receiver->sent.size(), 1u);
  EXPECT_EQ(parts[0].receiver->sent[0].type, 1);
  EXPECT_EQ(parts[0].receiver->sent[0].value, 128.0f);
  EXPECT_EQ(parts[0].receiver->sent[0].subject.get(), a.owner);
  // The request is used up by sending it, so one set flag gives one message.
  EXPECT_FALSE(a.flags2 & ai_component::CALL_FOR_HELP);
  EXPECT_NEAR(a.radio_cooldown, 0.5f, 1e-6f);
  a.threat.target = friend_ai.owner;
  // The report carries this score as its value. It goes out in the very next frame, when just 0.1
  // of the 0.5 cooldown set by the call for help has passed, so that wait does not hold it back.
  a.threat.team_score = 7;
  a.flags |= ai_component::THREAT_CHANGED;
  advance_all_ais(dt);
  ASSERT_EQ(parts[0].receiver->sent.size(), 2u);
  EXPECT_EQ(parts[0].receiver->sent[1].type, 4);
  EXPECT_EQ(parts[0].receiver->sent[1].value, 7.0f);
  a.flags &= ~ai_component::THREAT_CHANGED;
  a.threat.target = nullptr;

  // Type 14 gives a forced order with radius 2 although both teams are 0. Type 1 between AIs with
  // common team bits gives an unforced order with radius 3. Type 4 gives no order, even with a
  // team bit in common.
  struct row {
    int type;
    uint32_t my_team, their_team;
    float radius;  // of the go-to order, 0 for none
    bool force;
  } rows[] = {{14, 0, 0, 2.0f, true}, {1, 0x01000003u, 0x03u, 3.0f, false}, {4, 0x01000003u, 0x02u, 0.0f, false}};
  for (const row& r : rows) {
    parts[0].loco->orders.clear();
    a.team = r.my_team;
    friend_ai.team = r.their_team;
    // A fresh message is built for each row, so that no field from the row before is carried over.
    radio.held = radio_message{};
    radio.held.pending = true;
    radio.held.type = r.type;
    radio.held.sender = &friend_ai;
    radio.held.position_a = vector3d(3, 0, 3);
    advance_all_ais(dt);
    if (r.radius == 0.0f) {
      EXPECT_TRUE(parts[0].loco->orders.empty()) << r.type;
      continue;
    }
    ASSERT_EQ(parts[0].loco->orders.size(), 1u) << r.type;
    EXPECT_EQ(parts[0].loco->orders[0].radius, r.radius);
    EXPECT_EQ(parts[0].loco->orders[0].force, r.force);
    EXPECT_TRUE(parts[0].loco->orders[0].use_path);
  }
  // Just the type is changed; the sender and the positions stay as the last row left them.
  radio.held.type = 5;
  // The fear is read right before the frame and compared exactly, so the 5.0 is the whole change
  // of that frame.
  const float fear = a.damage_fear;
  advance_all_ais(dt);
  EXPECT_EQ(a.damage_fear, fear + 5.0f);
  // Type 15 works through the message's subject, which becomes the desired threat; the sender is
  // not enough.
  radio.held.type = 15;
  radio.held.subject = friend_ai.owner;
  advance_all_ais(dt);
  EXPECT_EQ(a.desired_threat.get(), friend_ai.owner);
}

TEST_F(AiFrame, each_ai_steps_at_its_entitys_time_scale) {
  entity* e = make_entity("A1");
  ai_component& a = ai_of(e);
  scored_goal* stand = goal(a, "STAND", 1.0f);
  float seen = 0;
  // A goal's think receives the step after scaling, so a goal that stores it shows the AI's own
  // time. The call is still passed on to the base class so that the goal behaves as usual.
  struct timed : scored_goal {
    using scored_goal::scored_goal;
    float think(float step) override {
      *seen = step;
      return scored_goal::think(step);
    }
    float* seen = nullptr;
  };
  // A score of 2.0 beats STAND's 1.0, so this goal is current and its think is called. Its seen
  // pointer has to be set before the first frame, as think writes through it unchecked.
  auto* watch = new timed(&a, "WATCH", 2.0f);
  watch->seen = &seen;
  a.add_goal(watch);
  (void)stand;
  time_interface& t = create_time_interface(*e);
  // Mode 0 takes the world's factor alone, mode 1 the entity's own, and mode 2 their product, 0.5
  // * 0.25 = 0.125. Mode 7 applies neither, so the step stays 0.1.
  const struct {
    int mode;
    float own, world_factor, step;
  } rows[] = {{0, 0.5f, 0.25f, 0.25f * dt}, {1, 0.5f, 0.25f, 0.5f * dt}, {2, 0.5f, 0.25f, 0.125f * dt},
              {7, 0.5f, 0.25f, dt}};
  for (const auto& r : rows) {
    t.time_mode = r.mode;
    t.time_dilation = r.own;
    world->time_dilation = r.world_factor;
    advance_all_ais(dt);
    EXPECT_FLOAT_EQ(seen, r.step) << "mode " << r.mode;
  }
  world->time_dilation = 1.0f;
}

TEST_F(AiFrame, drop_shadows_lie_on_the_floor_and_show_only_where_shadows_are_on) {
  make_entity_maker();
  testing_support::scoped_instance<startup_options> options{startup_options::defaults_only{}};
  conglomerate* body = make_conglomerate("SHADOWED", {});
  body->flag_word1 |= F1_VISIBLE;
  // The body is at a height of 1.5 and the physics floor at 0.5. The two differ so that a shadow
  // at 0.51 can have come from the floor and not from the body's own height.
  body->set_rel_position(vector3d(2, 1.5f, 3));
  physical_interface& p = create_physical_interface(*body);
  p.flags = physical_interface::ENABLED | physical_interface::GRAVITY;
  p.floor_height = 0.5f;
  p.floor_normal = vector3d(0, 1, 0);
  ai_component& a = ai_of(body);
  read(a, "dropshadow SELF 2 chunkend");
  ASSERT_EQ(a.drop_shadows.size(), 1u);
  entity* shadow = a.drop_shadows[0].shadow.get();
  ASSERT_NE(shadow, nullptr);
  advance_all_ais(dt);
  EXPECT_TRUE(shadow->is_visible());
  const vector3d at = shadow->get_abs_position();
  EXPECT_NEAR(at.x, 2.0f, 1e-5f);
  EXPECT_NEAR(at.y, 0.51f, 1e-5f) << "the physics floor, 0.01 above it";
  EXPECT_NEAR(at.z, 3.0f, 1e-5f);
  // Scale: the node's radius at least 0.5 over the shadow's at least 0.45, times the size.
  EXPECT_NEAR(shadow->get_abs_po()->get_y_facing().length(), 0.5f / 0.45f * 2.0f, 1e-4f);

  // The option is changed after the shadow was made, and the next pass already obeys it, so it is
  // not fixed when the AI is read in.
  options->flags[startup_flag::DISABLE_SHADOWS] = true;
  advance_all_ais(dt);
  EXPECT_FALSE(shadow->is_visible()) << "shadows off";
  a.set_flags2(ai_component::FORCE_SIMPLE_SHADOW, true);
  advance_all_ais(dt);
  EXPECT_TRUE(shadow->is_visible()) << "a forced simple shadow still shows";
  // The forced flag is still set at this point, so this shows that being a hero outweighs it.
  world->heroes[0] = body;
  world->hero_count = 1;
  advance_all_ais(dt);
  EXPECT_FALSE(shadow->is_visible()) << "never under a hero";
  world->heroes[0] = nullptr;
  world->hero_count = 0;
}

TEST_F(AiFrame, the_timer_spread_gives_the_ith_ai_that_is_not_cosmetic_i_steps_of_the_mean_period_over_n) {
  auto ais = crowd(5);
  ais[2]->set_flags(ai_interface::COSMETIC, true);
  // The 9.0 belongs to the cosmetic AI and must not count. The other four add up to 4.0; their
  // mean of 1.0 spread over 4 AIs gives steps of 0.25.
  const float threat_freqs[] = {0.5f, 1.0f, 9.0f, 0.5f, 2.0f};
  for (size_t i = 0; i < 5; ++i) {
    ais[i]->threat_freq = threat_freqs[i];
    ais[i]->eye->update_freq = 0.25f;
    ais[i]->ear->update_freq = 0.5f;
  }
  ais[2]->threat_timer = 0.33f;
  stagger_ai_timers();
  // n = 4: threat step (0.5 + 1 + 0.5 + 2) / 16, fear 1 / 16, eye 1 / 16, ear 2 / 16.
  const size_t order[] = {0, 1, 3, 4};
  // k counts the AIs without the cosmetic one, so A4 takes place 2 and not 3: its threat timer is
  // 2 * 0.25 = 0.5, and the timers close up without a gap.
  for (size_t k = 0; k < 4; ++k) {
    const ai_component& ai = *ais[order[k]];
    const float i = static_cast<float>(k);
    EXPECT_FLOAT_EQ(ai.threat_timer, i * 4.0f / 16.0f);
    EXPECT_FLOAT_EQ(ai.fear_timer, i / 16.0f);
    EXPECT_FLOAT_EQ(ai.eye->update_timer, i / 16.0f);
    EXPECT_FLOAT_EQ(ai.ear->update_timer, i * 2.0f / 16.0f);
  }
  EXPECT_EQ(ais[2]->threat_timer, 0.33f) << "a cosmetic AI keeps its own";
}

TEST_F(AiFrame, an_active_ai_made_invisible_without_being_suspended_is_shown_again_with_a_warning) {
  // Unlike the AIs of a crowd, this one is not given the visible flag, which is the state under
  // test.
  entity* e = make_entity("GHOST");
  ai_component& a = ai_of(e);
  a.add_goal(new scored_goal(&a, "STAND", 1.0f));
  e->get_extension().geometry = new capsule_colgeom(e);
  // The list begins with the DISABLE goal, so index 1 is STAND. It is made current by hand so that
  // the AI enters its first frame with an ordinary goal.
  a.current_goal = a.goals[1];
  advance_all_ais(dt);
  EXPECT_TRUE(e->is_visible());
  EXPECT_NE(reports.debug_output.find("Entity 'GHOST' is active but invisible."), std::string::npos);
  // The first warning is removed so that the second search sees just the text of the next frame.
  reports.debug_output.clear();
  // Only the alpha is put right: the pass raises it from 0 to 255 and leaves the green at 20.
  e->set_render_color(color32(10, 20, 30, 0));
  advance_all_ais(dt);
  EXPECT_EQ(e->ext->render->color.a(), 255);
  EXPECT_EQ(e->ext->render->color.g(), 20);
  EXPECT_NE(reports.debug_output.find("Entity 'GHOST' is active but has a '0' alpha render color."), std::string::npos);
}

}  // namespace
}  // namespace zv
