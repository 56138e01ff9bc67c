// The entity class's AI family: go-to orders, goal and locomotion parameters by key, threats and
// investigations, radio messages, voices, and every call on an entity without an AI.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/goals/idle_goal.h"
#include "ai/goals/link_goals.h"
#include "ai/goals/standing_goals.h"
#include "ai/radio/radio_receiver.h"
#include "ai/voice/voice.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "scriptlib/items/tests/item_script_world.h"

namespace zv {
namespace {

using testing_support::call_words;
using testing_support::near_vector;

// Runs the AI orders as a script would: a test puts the arguments into call_words, member() runs
// one signature on an entity, and the effect is read from that entity's ai_component, goals, voice
// or raised signals. guard() gives an entity with an AI and make() one without, which decides what
// an order can do. A true from member() means that the call finished without waiting. Answers are
// read back through result_num(), result_word() or text_result() before a later call replaces
// them.
class AiOrders : public testing_support::item_script_test {};

// The guard stands at (1, 0, 0), so (1, 0, 4) is 4 away: radius 3 falls short and radius 4
// arrives, the limit itself counting as inside. (-5, 0, 0) is 6 away, just beyond 5.9.
TEST_F(AiOrders, ai_goto_marks_arrival_within_the_radius_and_does_not_wait) {
  entity* g = guard("GUARD", vector3d(1, 0, 0));
  struct row {
    const char* signature;
    vector3d point;
    float radius;
    bool reached;
  } rows[] = {{"ai_goto(vector3d,num,num)", vector3d(1, 0, 4), 3.0f, false},
              {"ai_goto(vector3d,num,num)", vector3d(1, 0, 4), 4.0f, true},
              {"force_ai_goto(vector3d,num,num)", vector3d(-5, 0, 0), 5.9f, false},
              {"force_ai_goto(vector3d,num,num)", vector3d(1, 0, 0), 0.0f, true}};
  // The rows share one guard and their order matters: the third expects no arrival right after a
  // row that had one, so a new order must also clear DESTINATION_REACHED and not just set it.
  for (const row& r : rows) {
    EXPECT_TRUE(member("entity", g, r.signature, call_words() << r.point << r.radius << 1.0f)) << "finished at once";
    EXPECT_EQ((ai_of(g).get_flags() & ai_interface::DESTINATION_REACHED) != 0, r.reached) << r.signature << " " << r.radius;
  }
}

TEST_F(AiOrders, goal_parameters_are_found_by_goal_type_and_key_in_any_case) {
  entity* g = guard("GUARD");
  ai_component& ai = ai_of(g);
  // The goal is handed over with add_goal() and not deleted here; the pointer is kept to read
  // priority_mod directly, beside what the script call answers.
  auto* idle = new idle_goal(&ai);
  ai.add_goal(idle);
  auto* follow = new follow_goal(&ai);
  ai.add_goal(follow);

  // Written with lower-case goal and key, then read back below in other spellings, so both the
  // write and the read must ignore case. 2.5 is exact as a float, which allows plain equality.
  ASSERT_TRUE(member("entity", g, "set_ai_goal_num(str,str,num)", call_words() << text("idle") << text("priority_mod") << 2.5f));
  EXPECT_EQ(idle->priority_mod, 2.5f);
  // An unknown key and a goal the AI lacks both answer 0, so a script cannot tell them from a
  // parameter whose value is 0.
  struct row {
    const char* goal;
    const char* key;
    float want;
  } rows[] = {{"IDLE", "PRIORITY_MOD", 2.5f}, {"Idle", "priority_mod", 2.5f}, {"IDLE", "NO_SUCH_KEY", 0.0f},
              {"COMMANDO", "PRIORITY_MOD", 0.0f}};
  for (const row& r : rows) {
    ASSERT_TRUE(member("entity", g, "get_ai_goal_num(str,str)", call_words() << text(r.goal) << text(r.key)));
    EXPECT_EQ(result_num(), r.want) << r.goal << " " << r.key;
  }
  ASSERT_TRUE(member("entity", g, "set_ai_goal_num(str,str,num)", call_words() << text("COMMANDO") << text("PRIORITY_MOD") << 9.0f));
  EXPECT_EQ(idle->priority_mod, 2.5f) << "a goal the AI does not have changes nothing";

  // The value is folded as well as the names: "boss" goes in and "BOSS" comes out.
  ASSERT_TRUE(member("entity", g, "set_ai_goal_str(str,str,str)", call_words() << text("follow") << text("leader") << text("boss")));
  ASSERT_TRUE(member("entity", g, "get_ai_goal_str(str,str)", call_words() << text("FOLLOW") << text("LEADER")));
  // The word is a reference to a string object on the thread's stack, not the text itself. Keeping
  // it lets the test see below that get_name() reuses the object, so a text answer holds only
  // until the next call that writes there.
  const uint32_t shared = result_word();
  EXPECT_EQ(text_result(), "BOSS");
  // get_name() writes the same string object.
  ASSERT_TRUE(member("entity", g, "get_name()"));
  EXPECT_EQ(result_word(), shared);
  EXPECT_EQ(thread->stack.str_of(shared).text, pooled_string("GUARD"));
  // The shared string still holds "GUARD" from get_name() at this point, so the empty answer shows
  // that a failed look-up clears it and does not leave the old text.
  ASSERT_TRUE(member("entity", g, "get_ai_goal_str(str,str)", call_words() << text("IDLE") << text("LEADER")));
  EXPECT_EQ(text_result(), "") << "emptied when no goal answers";
}

// The type is truncated before its range is tested: 19.9 becomes 19 and is sent, while 11 and 20
// lie just outside and are dropped without an error.
TEST_F(AiOrders, radio_messages_need_two_ais_and_a_type_from_12_to_19) {
  entity* a = guard("ALPHA");
  entity* b = guard("BRAVO");
  entity* subject = make("CRATE");
  struct row {
    float type;
    bool received;
  } rows[] = {{11.0f, false}, {12.0f, true}, {19.9f, true}, {20.0f, false}};
  for (const row& r : rows) {
    // Cleared for each row, or the message of the 19.9 row would still be pending and make the
    // refused 20 look received.
    ai_of(b).current_radio_message().pending = false;
    ASSERT_TRUE(member("entity", a, "ai_send_radio_message(entity,num,entity,vector3d,vector3d)",
                       call_words() << b << r.type << subject << vector3d(1, 2, 3) << vector3d(4, 5, 6)));
    ASSERT_EQ(ai_of(b).has_radio_message(), r.received) << r.type;
    if (!r.received) continue;
    const radio_message& m = ai_of(b).current_radio_message();
    EXPECT_EQ(m.type, static_cast<int>(r.type));
    EXPECT_EQ(m.sender, &ai_of(a));
    // The script passes no such number; the order itself fills in 1.
    EXPECT_EQ(m.value, 1.0f);
    EXPECT_EQ(m.subject.get(), subject);
    EXPECT_TRUE(near_vector(m.position_a, vector3d(1, 2, 3)));
    EXPECT_TRUE(near_vector(m.position_b, vector3d(4, 5, 6)));
  }
  // A receiver without an AI, or none, hears nothing, and nothing breaks.
  for (entity* receiver : {subject, static_cast<entity*>(nullptr)}) {
    // The sender has an AI and 15 is a valid type, so the receiver alone is what stops the message
    // here.
    ASSERT_TRUE(member("entity", a, "ai_send_radio_message(entity,num,entity,vector3d,vector3d)",
                       call_words() << receiver << 15.0f << subject << vector3d() << vector3d()));
  }
}

// 1023 is the smallest mask tried that reaches both teams, and 5000 acts the same. With mask 1
// NEAR hears and FAR does not. The row with mask 3 reaches no one because its type, 20, is out of
// range.
TEST_F(AiOrders, a_broadcast_mask_of_1023_or_more_reaches_every_team) {
  entity* sender = guard("SENDER");
  entity* far_team = guard("FAR");
  entity* near_team = guard("NEAR");
  ai_of(sender).set_team(0x0101);
  ai_of(far_team).set_team(0x0407);
  ai_of(near_team).set_team(0x0201);
  struct row {
    float mask, type;
    bool far_hears, near_hears;
  } rows[] = {{5000.0f, 15.0f, true, true}, {1023.0f, 12.0f, true, true}, {3.0f, 20.0f, false, false},
              {1.0f, 15.0f, false, true}};
  for (const row& r : rows) {
    ai_of(far_team).current_radio_message().pending = false;
    ai_of(near_team).current_radio_message().pending = false;
    ASSERT_TRUE(member("entity", sender, "ai_broadcast_radio_message(num,num,entity,vector3d,vector3d)",
                       call_words() << r.mask << r.type << static_cast<entity*>(nullptr) << vector3d() << vector3d()));
    EXPECT_EQ(ai_of(far_team).has_radio_message(), r.far_hears) << r.mask << " " << r.type;
    EXPECT_EQ(ai_of(near_team).has_radio_message(), r.near_hears) << r.mask << " " << r.type;
  }
  // Nothing in the loop clears the sender's message, so this one check covers all four broadcasts.
  EXPECT_FALSE(ai_of(sender).has_radio_message()) << "never the sender";
}

TEST_F(AiOrders, threats_and_investigations_go_to_the_ai) {
  entity* g = guard("GUARD");
  entity* hero = make("HERO");
  ASSERT_TRUE(member("entity", g, "ai_set_desired_threat(entity)", call_words() << hero));
  EXPECT_EQ(ai_of(g).desired_threat.get(), hero);
  ASSERT_TRUE(member("entity", g, "ai_investigate_pos(vector3d)", call_words() << vector3d(3, 0, -2)));
  // The order leaves two things on the AI, the flag and the position, and both are needed for it
  // to count as given.
  EXPECT_TRUE(ai_of(g).flags2 & ai_component::ALERT_INVESTIGATE);
  EXPECT_TRUE(near_vector(ai_of(g).investigate_pos, vector3d(3, 0, -2)));
  ASSERT_TRUE(member("entity", g, "get_ai_loco_num(str)", call_words() << text("NO_SUCH_KEY")));
  EXPECT_EQ(result_num(), 0.0f) << "no locomotion answers";
}

TEST_F(AiOrders, a_voice_command_that_is_no_event_says_nothing_but_makes_the_sound_component) {
  entity* g = guard("GUARD");
  ASSERT_EQ(g->sound.base(), nullptr);
  // "whistle" matches no voice event, yet the sound component, absent a line earlier, exists
  // afterwards: it is made whether or not the name is found.
  ASSERT_TRUE(member("entity", g, "ai_say_command(str,num)", call_words() << text("whistle") << 1.0f));
  EXPECT_NE(g->sound.base(), nullptr);
  EXPECT_FALSE(ai_of(g).speech->requested);
  ASSERT_TRUE(member("entity", g, "ai_is_speaking()"));
  EXPECT_EQ(result_num(), 0.0f);
}

// PICKED_UP reports the attempt and not its success, so code that reacts to it must ask is_held()
// to learn whether the grab took.
TEST_F(AiOrders, a_grapple_pick_up_tells_the_victim_whether_or_not_it_took_and_a_put_down_lets_go) {
  entity* brute = guard("BRUTE");
  entity* victim = guard("VICTIM", vector3d(0, 0, 1));
  // No GRAPPLE goal: the grab fails, the victim hears PICKED_UP all the same.
  ASSERT_TRUE(member("entity", brute, "ai_grapple_pickup(entity)", call_words() << victim));
  EXPECT_TRUE(victim->test_raised(entity::PICKED_UP));
  EXPECT_FALSE(ai_of(victim).is_held());

  entity* other = guard("OTHER", vector3d(0, 0, 2));
  ai_component& held = ai_of(other);
  // What VICTIM lacked is set up here: the grapple link, then a grapple goal with priority_mod 1,
  // so that the same order now ends with the victim held.
  held.ensure_grapple_link();
  auto* grapple = new grapple_goal(&held);
  grapple->priority_mod = 1.0f;
  held.add_goal(grapple);
  ASSERT_TRUE(member("entity", brute, "ai_grapple_pickup(entity)", call_words() << other));
  EXPECT_TRUE(other->test_raised(entity::PICKED_UP));
  ASSERT_TRUE(held.is_held());
  ASSERT_TRUE(member("entity", brute, "ai_grapple_putdown()"));
  EXPECT_TRUE(other->test_raised(entity::PUT_DOWN));
  EXPECT_FALSE(held.is_held());
  // VICTIM was told of a pick-up but never held, so the put-down reaches OTHER alone.
  EXPECT_FALSE(victim->test_raised(entity::PUT_DOWN));
  EXPECT_TRUE(member("entity", brute, "ai_grapple_pickup(entity)", call_words() << static_cast<entity*>(nullptr)))
      << "no victim: nothing";
}

TEST_F(AiOrders, a_voice_command_by_event_name_asks_the_voice_for_that_line) {
  entity* g = guard("GUARD");
  sound_ifc& s = create_sound_ifc(*g);
  // The voice needs a line to choose from: a group named after the event, with one sound in it.
  // The pick list is refilled after the sound is added and before the group goes into the table.
  s.groups = sound_group_table::create();
  node_vector<sound_group> groups(1);
  groups[0].name = packed_name("PAIN");
  sound_entry entry;
  entry.name = packed_name("PAIN1");
  groups[0].sounds.push_back(entry);
  groups[0].refill_pick_list();
  s.groups->add_groups(groups);
  ASSERT_TRUE(member("entity", g, "ai_say_command(str,num)", call_words() << text("pain") << 0.8f));
  const voice& v = *ai_of(g).speech;
  EXPECT_TRUE(v.requested) << "asked at once, though the voice was just made";
  EXPECT_EQ(v.pending_event, voice::PAIN);
  EXPECT_EQ(v.volume, 0.8f);
  // Speaking includes a line that is requested but not yet started, so a script that polls this
  // right after the command does not see a false silence.
  ASSERT_TRUE(member("entity", g, "ai_is_speaking()"));
  EXPECT_EQ(result_num(), 1.0f) << "a line pending";
}

TEST_F(AiOrders, without_an_ai_every_order_does_nothing_and_the_reads_answer_0) {
  entity* crate = make("CRATE");
  // This one has an AI, so where it is the target, receiver or victim, nothing but the caller's
  // missing AI can stop the order.
  entity* other = guard("GUARD");
  const struct {
    const char* signature;
    call_words args;
  } rows[] = {
      {"ai_goto(vector3d,num,num)", call_words() << vector3d(1, 0, 0) << 1.0f << 0.0f},
      {"force_ai_goto(vector3d,num,num)", call_words() << vector3d(1, 0, 0) << 1.0f << 0.0f},
      {"set_path_graph(str)", call_words() << text("PATROL")},
      {"set_ai_goal_num(str,str,num)", call_words() << text("IDLE") << text("PRIORITY_MOD") << 1.0f},
      {"set_ai_goal_str(str,str,str)", call_words() << text("FOLLOW") << text("LEADER") << text("X")},
      {"set_ai_loco_num(str,num)", call_words() << text("SPEED") << 1.0f},
      {"ai_set_desired_threat(entity)", call_words() << other},
      {"ai_investigate_pos(vector3d)", call_words() << vector3d(1, 1, 1)},
      {"ai_send_radio_message(entity,num,entity,vector3d,vector3d)",
       call_words() << other << 15.0f << other << vector3d() << vector3d()},
      {"ai_broadcast_radio_message(num,num,entity,vector3d,vector3d)",
       call_words() << 5000.0f << 15.0f << other << vector3d() << vector3d()},
      {"ai_say_file(str,num)", call_words() << text("sounds\\hey") << 1.0f},
      {"ai_say_group(str,num)", call_words() << text("HEY") << 1.0f},
      {"ai_say_command(str,num)", call_words() << text("PAIN") << 1.0f},
      {"ai_shut_up()", call_words()},
      {"ai_grapple_pickup(entity)", call_words() << other},
      {"ai_grapple_putdown()", call_words()},
      {"append_combo_file(str)", call_words() << text("combos\\none")},
  };
  for (const auto& r : rows) {
    EXPECT_TRUE(member("entity", crate, r.signature, r.args)) << r.signature;
  }
  // On a guard the voice command makes this component even for an unknown name; here the test for
  // an AI has to come before that step.
  EXPECT_EQ(crate->sound.base(), nullptr) << "not even a sound component";
  EXPECT_FALSE(ai_of(other).has_radio_message());
  for (const char* read : {"ai_is_speaking()"}) {
    ASSERT_TRUE(member("entity", crate, read));
    EXPECT_EQ(result_num(), 0.0f) << read;
  }
  ASSERT_TRUE(member("entity", crate, "get_ai_goal_num(str,str)", call_words() << text("IDLE") << text("PRIORITY_MOD")));
  EXPECT_EQ(result_num(), 0.0f);
  ASSERT_TRUE(member("entity", crate, "get_ai_loco_num(str)", call_words() << text("SPEED")));
  EXPECT_EQ(result_num(), 0.0f);
  // An AI that carries no one puts no one down.
  EXPECT_TRUE(member("entity", other, "ai_grapple_putdown()"));
}

}  // namespace
}  // namespace zv
