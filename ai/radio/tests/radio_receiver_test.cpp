// The radio: the replace rule of a held message, sends and broadcasts by mode mask, and disabled
// senders and receivers.
#include "ai/radio/radio_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/testing/ai_fixture.h"

namespace zv {
namespace {

// The message helper leaves the sender null and pending false, so a sender found later in a held
// message was stamped on the way.
class RadioReceiver : public testing_support::ai_test {
protected:
  radio_message message(int type, float value) { return radio_message(nullptr, type, value); }
  ai_component& ai(const char* name, uint32_t team, uint32_t enemies = 0) {
    ai_component& a = make_ai(name);
    a.team = team;
    a.enemy_teams = enemies;
    return a;
  }
};

// Each row reloads the held message, so no row leans on the one before; the last row, which is
// taken, leaves its type 2 for the checks after the loop.
TEST_F(RadioReceiver, a_pending_message_gives_way_only_by_the_replace_rule) {
  ai_component& a = make_ai("A");
  radio_receiver& r = *a.receiver;
  struct row {
    const char* name;
    int held_type;
    float held_value;
    bool pending;
    int type;
    float value;
    bool force, taken;
  };
  const row rows[] = {
      {"nothing pending", 7, 1000, false, 8, 1, false, true},
      {"lower value", 7, 1000, true, 8, 1, false, false},
      {"equal value, not a script type", 7, 1000, true, 8, 1000, false, false},
      {"greater value", 7, 10, true, 8, 11, false, true},
      {"script type over a type of 10 or less", 7, 1000, true, 12, 1, false, true},
      {"script type over type 10", 10, 1000, true, 19, 1, false, true},
      {"script type over type 11 of greater value", 11, 5, true, 12, 1, false, false},
      {"script type over a script type of greater value", 13, 5, true, 12, 1, false, false},
      {"script type over a script type of equal value", 13, 5, true, 12, 5, false, true},
      {"negative value forces", 13, 1000, true, 2, -3, false, true},
      {"forced", 7, 1000, true, 2, 1, true, true},
  };
  for (const row& x : rows) {
    SCOPED_TRACE(x.name);
    // Writing held directly skips receive, so any type and value can be set up; the assignment
    // also clears pending, which must therefore be set after it.
    r.held = message(x.held_type, x.held_value);
    r.held.pending = x.pending;
    radio_message m = message(x.type, x.value);
    // A reloaded held message has extra 0 and position_b at the origin, so finding 9 and z 3
    // afterwards shows that fields beyond type and value came across.
    m.extra = 9;
    m.position_b = vector3d(1, 2, 3);
    EXPECT_EQ(r.receive(m, x.force), x.taken);
    EXPECT_EQ(r.held.type, x.taken ? x.type : x.held_type);
    if (!x.taken) continue;
    EXPECT_TRUE(r.held.pending);
    EXPECT_EQ(r.held.value, std::fabs(x.value)) << "kept as its absolute value";
    EXPECT_EQ(r.held.extra, 9);
    EXPECT_EQ(r.held.position_b.z, 3.0f);
  }
  r.update(0.1f);
  EXPECT_FALSE(r.held.pending);
  EXPECT_EQ(r.held.type, 2) << "the fields stay readable after the frame";
}

// Expected names stand in crowd order, because the result is gathered by walking others in that
// order. For mode 8, 0x00000103 & 0xff00 gives 0x100, so GOOD_ID3 is chosen although mode 4 spares
// it for sharing id 3.
TEST_F(RadioReceiver, broadcast_modes_choose_the_other_ais_by_team) {
  ai_component& sender = ai("S", 0x01000003u, 0x0000ff00u);  // EVIL_1, id 3, attacks GOOD
  struct who {
    const char* name;
    uint32_t team;
  };
  const who crowd[] = {
      {"SAME_ID", 0x00000003u},       // same id, no group
      {"EVIL_2", 0x02000000u},        // shares the EVIL group
      {"GOOD_1", 0x00000100u},        // an enemy
      {"GOOD_ID3", 0x00000103u},      // GOOD bits but the same id: not an enemy
      {"NEUT_1", 0x00010000u},
      {"NONE", 0x00000000u},
  };
  std::vector<ai_component*> others;
  for (const who& w : crowd) others.push_back(&ai(w.name, w.team));
  struct row {
    int32_t mode;
    std::string chosen;
  };
  const row rows[] = {
      {1, "SAME_ID GOOD_ID3"},
      {2, "SAME_ID EVIL_2 GOOD_ID3"},
      {4, "GOOD_1"},
      {8, "GOOD_1 GOOD_ID3"},
      {16, "NEUT_1"},
      {32, "EVIL_2"},
      {64, ""},
      {4 | 16, "GOOD_1 NEUT_1"},
      {-1, "SAME_ID EVIL_2 GOOD_1 GOOD_ID3 NEUT_1 NONE"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    // A message of value 1 still pending from the previous mode would make the receiver refuse
    // this one of type 4 and equal value, so each row starts with empty receivers.
    for (ai_component* o : others) o->receiver->held = radio_message{};
    const int offered = sender.receiver->broadcast(r.mode, message(4, 1.0f));
    std::string got;
    for (ai_component* o : others) {
      if (!o->receiver->held.pending) continue;
      if (!got.empty()) got += " ";
      got += o->owner->id.get_name().c_str();
      EXPECT_EQ(o->receiver->held.sender, &sender) << "stamped with the sender";
    }
    EXPECT_EQ(got, r.chosen);
    // No name contains a space, so there is one more name than there are spaces: "GOOD_1 NEUT_1"
    // has one space and gives 2. The empty string needs its own case, or it would count as 1.
    EXPECT_EQ(offered, r.chosen.empty() ? 0 : static_cast<int>(std::count(r.chosen.begin(), r.chosen.end(), ' ')) + 1);
    EXPECT_FALSE(sender.receiver->held.pending) << "never the sender";
  }
}

// BUSY holds a pending 1000 and refuses the value 1, yet it was offered the message, so the count
// is 2 and not 1.
TEST_F(RadioReceiver, the_count_of_a_broadcast_includes_those_that_refused) {
  ai_component& sender = ai("S", 0x01000000u);
  ai_component& busy = ai("BUSY", 0x01000000u);
  ai_component& free_ai = ai("FREE", 0x02000000u);
  busy.receiver->held = message(7, 1000);
  busy.receiver->held.pending = true;
  EXPECT_EQ(sender.receiver->broadcast(2, message(1, 1.0f)), 2);
  EXPECT_EQ(busy.receiver->held.type, 7);
  EXPECT_EQ(free_ai.receiver->held.type, 1);
}

TEST_F(RadioReceiver, a_disabled_sender_sends_nothing_and_a_disabled_receiver_takes_nothing) {
  ai_component& a = ai("A", 0x01000000u);
  ai_component& b = ai("B", 0x01000000u);
  a.receiver->enabled = false;
  EXPECT_FALSE(a.receiver->send(&b, message(1, 1)));
  EXPECT_EQ(a.receiver->broadcast(-1, message(1, 1)), 0);
  EXPECT_FALSE(b.receiver->held.pending);
  a.receiver->enabled = true;
  b.receiver->enabled = false;
  b.receiver->held = message(3, 2);
  // The -50 asks for force, but receive checks enabled first, so even a forced message is turned
  // away.
  EXPECT_FALSE(a.receiver->send(&b, message(1, -50)));
  EXPECT_EQ(b.receiver->held.type, 3) << "unchanged";
  b.receiver->enabled = true;
  radio_message m = message(5, -2);
  m.subject = b.owner;
  m.pending = true;
  // The message b holds is not pending, so this one would be taken even without force; its -2 is
  // stored as 2.
  ASSERT_TRUE(a.receiver->send(&b, m));
  EXPECT_EQ(b.receiver->held.sender, &a);
  EXPECT_EQ(b.receiver->held.sender_entity(), a.owner);
  EXPECT_EQ(b.receiver->held.subject.get(), b.owner);
  EXPECT_EQ(b.receiver->held.value, 2.0f);
  EXPECT_EQ(radio_message().sender_entity(), nullptr);
}

// The flag in b is false, so a plain assignment would have cleared the one in a.
TEST_F(RadioReceiver, a_copy_keeps_its_own_pending_flag) {
  radio_message a = message(4, 3), b = message(9, 7);
  a.pending = true;
  b.extra = 5;
  a.copy(b);
  EXPECT_TRUE(a.pending);
  EXPECT_EQ(a.type, 9);
  EXPECT_EQ(a.extra, 5);
}

}  // namespace
}  // namespace zv
