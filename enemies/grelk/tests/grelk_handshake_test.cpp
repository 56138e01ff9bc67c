/*
 * Runs the radio handshake between two skirmish goals, one on the grelk and one on a riderless
 * glider, up to the mount or to one side breaking off, and also the dismount. The first test runs
 * whole frames with both AIs; the others drive the goals by hand and deliver messages themselves,
 * so each step can be checked alone. Sent messages land as text in radio_log, and the goals'
 * notices are looked up in the call log. A hailing goal needs two ticks, one to enter and one to
 * send its first request, before an acknowledgement is delivered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/links/vehicle_link.h"
#include "ai/radio/radio_receiver.h"
#include "core/base/random.h"
#include "core/testing/call_log.h"
#include "enemies/grelk/grelk_melee_actions.h"
#include "enemies/grelk/grelk_skirmish_goal.h"
#include "enemies/grelk/tests/grelk_fixture.h"

namespace zv {
namespace {

using s = grelk_skirmish_goal;

// Shared by the receivers of all the AIs in a test, so its order is the order of sending across
// both sides. The fixture clears it for each test.
std::vector<std::string> radio_log;

std::string name_of(const ai_component* ai) {
  // A missing AI or owner gives a question mark, so a log line can be built for a null target too.
  return ai != nullptr && ai->owner != nullptr ? ai->owner->id.get_name().c_str() : "?";
}

// A real receiver that also writes down what its owner sends.
class logging_receiver : public radio_receiver {
public:
  using radio_receiver::radio_receiver;
  // Writes the line before passing the message on. The value is cut to an integer, which gives
  // exact lines such as "GRELK broadcast 19 mode 2 value 1000" that count() can compare whole.
  int broadcast(int32_t mode, const radio_message& m) override {
    radio_log.push_back(name_of(owner) + " broadcast " + std::to_string(m.type) + " mode " + std::to_string(mode) +
                        " value " + std::to_string(static_cast<int>(m.value)));
    return radio_receiver::broadcast(mode, m);
  }
  // Logs the attempt whatever the base class answers, so a line proves that a message was sent and
  // not that it was taken.
  bool send(ai_component* target, const radio_message& m) override {
    radio_log.push_back(name_of(owner) + " send " + std::to_string(m.type) + " to " + name_of(target) + " value " +
                        std::to_string(static_cast<int>(m.value)));
    return radio_receiver::send(target, m);
  }
};

class GrelkSkirmishHandshake : public testing_support::grelk_test {
protected:
  GrelkSkirmishHandshake() {
    radio_log.clear();
    zv_srand(3);
    // The fixture's body is replaced by one named GRELK because the log lines carry the owner's
    // name. The relation must then point at the new body, and the logging receiver goes on the new
    // body's AI.
    remove(body);
    make_body("GRELK");
    relation.self = body;
    install_grelk_goals();
    speak_by_radio(ai());
    clips({"GROUND_ZERO_LAUNCH", "GROUND_ZERO_LOOPING", "GROUND_ZERO_BLAST", "GLIDER_FLIP_MOUNT"});
  }
  void speak_by_radio(ai_component& a) {
    // The AI has a single receiver, so the old one is deleted before the logging one takes its
    // place.
    delete a.receiver;
    a.receiver = new logging_receiver(&a);
    a.team = 0x01000003u;  // one team, evil side
  }
  // A riderless glider AI (its link named GRELK_GLIDER) with its skirmish goal, at that point.
  ai_component& glider_ai(const char* name, const vector3d& at) {
    entity* g = make_entity(name);
    ai_component& a = ai_of(g);
    testing_support::install_recording_parts(a);
    speak_by_radio(a);
    create_anim_interface(*g);
    clip(g, "GRELK_FLIP_MOUNT", "grelk_flip_mount", 1.0f);
    read(a, "goals: vehicle: chunkend grelk_skirmish: chunkend chunkend");
    a.ensure_vehicle_link().name = pooled_string("GRELK_GLIDER");
    po p;
    p.set_position(at);
    g->set_rel_po(p);
    return a;
  }
  static grelk_skirmish_goal& skirmish_of(ai_component& a) {
    // The cast is unchecked: the AI must already have been given a GRELK_SKIRMISH goal by read().
    return *static_cast<grelk_skirmish_goal*>(a.find_goal(packed_name("GRELK_SKIRMISH")));
  }
  // The goal thinks one frame; the held message then stops being new, as at the end of a frame.
  static void tick(grelk_skirmish_goal& g, float dt = 0.1f) {
    g.think(dt);
    g.owner->receiver->update(dt);
  }
  // Sends through the sender's own receiver, so a message delivered by hand is logged like one the
  // goal sent itself. Tests that count such lines must allow for that.
  static void deliver(ai_component& from, ai_component& to, int32_t type, const vector3d& at = {}) {
    radio_message m(&from, type, s::handshake_value);
    m.position_a = at;
    from.receiver->send(&to, m);
  }
  // Compares only the beginning of the message, so the start of a notice is enough to find it.
  bool posted(const std::string& text) const {
    return !testing_support::calls_with_prefix({"post_message(" + text}).empty();
  }
  static int count(const std::string& line) {
    return static_cast<int>(std::count(radio_log.begin(), radio_log.end(), line));
  }
  // Only asks for the hail: the goal enters HAILING on the next tick and broadcasts on the one
  // after.
  grelk_skirmish_goal& hailing_grelk() {
    grelk_skirmish_goal& g = goal<grelk_skirmish_goal>("grelk_skirmish:");
    ai().threat.target = entity_handle(target);
    put_target(30.0f);
    g.activate();
    g.set_num(packed_name("HAIL_GLIDER"), 1.0f);
    return g;
  }
};

TEST_F(GrelkSkirmishHandshake, a_hail_meets_the_riderless_glider_by_radio_and_mounts_it) {
  ai_component& glider = glider_ai("GLIDER", {10.0f, 5.0f, 0.0f});
  read(ai(), "goals: grelk_skirmish: chunkend chunkend");
  put_target(30.0f);
  ai().desired_threat = entity_handle(target);
  // The request comes in by goal name and key, and from there on the frames must carry both goals
  // through the handshake unaided.
  ASSERT_TRUE(ai().set_goal_num(packed_name("GRELK_SKIRMISH"), packed_name("HAIL_GLIDER"), 1.0f));
  grelk_skirmish_goal& grelk = skirmish_of(ai());
  grelk_skirmish_goal& own = skirmish_of(glider);
  bool hovered_frozen = false;
  uint32_t glider_modes = 0;
  int n = 0;
  // Stops at the mount, or after 100 frames of 0.1, which is 10 seconds.
  for (; n < 100 && !(ai().vehicle_link != nullptr && ai().vehicle_link->vehicle == &glider); ++n) {
    body->raise_signal(entity::ANIM_ACTION);  // each animation's mark comes at once
    frames(1, 0.1f);
    // The glider's modes are gathered over the run, because its pickup may be over by the time the
    // loop ends. The frozen hover is noted in the loop for the same reason: hail_action is null
    // after the mount.
    glider_modes |= own.mode_bit();
    if (grelk.hail_action != nullptr && grelk.hail_action->hovering && grelk.hail_action->timer_frozen) {
      hovered_frozen = true;
    }
  }
  ASSERT_LT(n, 100) << "mounted; the grelk's hail step " << grelk.hail_step << ", the glider's pickup step "
                    << own.pickup_step;
  // The request may be repeated while he waits, so one or more will do, but the glider must
  // acknowledge exactly once.
  EXPECT_GE(count("GRELK broadcast 19 mode 2 value 1000"), 1) << "the request to his side";
  EXPECT_EQ(count("GLIDER send 6 to GRELK value 1000"), 1) << "one acknowledgement";
  EXPECT_GE(count("GLIDER send 19 to GRELK value 1000"), 1) << "in position";
  EXPECT_EQ(count("GRELK broadcast 19 mode 2 value 1000") > 0 && radio_log.front().rfind("GRELK broadcast", 0) == 0,
            true);
  EXPECT_NE(glider_modes & s::PICKUP_BIT, 0u);
  EXPECT_TRUE(hovered_frozen) << "he hovered over his wave until the glider came";
  for (const char* text : {"Awaiting stand state", "Awaiting standing state", "Broadcast pickup request",
                           "Received pickup message (We get signal...)", "Pickup acknowledged, enroute",
                           "Acknowledge recieved, enroute to rendevous", "In position, awaiting glider",
                           "Glider pickup finish", "Mounting glider"}) {
    EXPECT_TRUE(posted(text)) << text;
  }
  // Both flip-mount animations show on slot 12; the rider goes on in HOVER.
  EXPECT_EQ(slot(12), "glider_flip_mount.anml");
  entity_anim* on_glider = glider.owner->get_anim(12);
  ASSERT_NE(on_glider, nullptr);
  EXPECT_STREQ(on_glider->name.c_str(), "grelk_flip_mount.anml");
  EXPECT_EQ(grelk.mode_bit(), s::HOVER_BIT);
  EXPECT_FALSE(grelk.hail_requested);
  EXPECT_EQ(grelk.hail_action, nullptr);
  EXPECT_EQ(grelk.actions.size(), 0u) << "the hover ended with its blast before the mount";
}

TEST_F(GrelkSkirmishHandshake, a_hail_ends_by_timeout_by_cancel_or_by_the_gliders_refusal) {
  // Each row breaks the hail off in another way and gives the longest time it may take, the notice
  // posted, and whether the grelk owes the glider a refusal.
  struct row {
    const char* what;
    int cancel;  // 0 no answer, 1 HAIL_GLIDER cleared once acknowledged, 2 the glider refuses
    float seconds_max;
    bool refusal_sent;
    const char* notice;
    bool still_requested;  // a refusal leaves the script's request: he hails anew
  };
  const row rows[] = {
      {"no answer within 3 s of standing", 0, 3.4f, false, "Cancel hail, due to timeout", false},
      {"the script takes the hail back", 1, 0.6f, true, "Cancel hail, due to cancel", false},
      {"the glider says no", 2, 0.6f, false, "Got NAK'ed by glider", true},
  };
  ai_component& glider = glider_ai("GLIDER", {10.0f, 5.0f, 0.0f});
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Both logs are cleared for each row, or a notice such as "Hail aborted" from the row before
    // would satisfy this one.
    radio_log.clear();
    testing_support::call_log().clear();
    grelk_skirmish_goal& g = hailing_grelk();
    tick(g);  // enters, and stands
    tick(g);  // the first request
    ASSERT_EQ(g.hail_step, 1);
    if (r.cancel > 0) {
      deliver(glider, ai(), s::pickup_ack_type, {0, 1, 0});
      tick(g);
      ASSERT_EQ(g.partner.get(), glider.owner);
      if (r.cancel == 1) g.set_num(packed_name("HAIL_GLIDER"), 0.0f);
      if (r.cancel == 2) deliver(glider, ai(), s::pickup_refusal_type);
    }
    float t = 0.0f;
    // The 5 seconds only bound the loop; each row's own limit is checked after it.
    while (g.mode_bit() == s::HAILING_BIT && t < 5.0f) {
      body->raise_signal(entity::ANIM_ACTION);
      tick(g);
      t += 0.1f;
    }
    EXPECT_LE(t, r.seconds_max);
    // The time out is 3 seconds of standing. At 0.1 a frame that is about 30 requests, so 25
    // leaves room for the frames before he stands.
    if (r.cancel == 0) {
      EXPECT_GE(t, 2.8f);
      EXPECT_GE(count("GRELK broadcast 19 mode 2 value 1000"), 25) << "every frame until then";
    }
    EXPECT_TRUE(posted(r.notice));
    EXPECT_TRUE(posted("Hail aborted"));
    // Only the withdrawn hail sends a 7. In a time out there is no partner to tell, and a glider
    // that refused already knows.
    EXPECT_EQ(count("GRELK send 7 to GLIDER value 1000"), r.refusal_sent ? 1 : 0);
    EXPECT_EQ(g.mode_bit(), s::HOVER_BIT);
    EXPECT_EQ(g.hail_requested, r.still_requested);
    EXPECT_EQ(g.partner.get(), nullptr);
    if (r.still_requested) {
      tick(g);
      EXPECT_EQ(g.mode_bit(), s::HAILING_BIT) << "the hail starts over";
      g.set_num(packed_name("HAIL_GLIDER"), 0.0f);
    }
    g.deactivate();
  }
}

TEST_F(GrelkSkirmishHandshake, a_second_glider_is_refused_and_aborts_its_pickup) {
  ai_component& first = glider_ai("GLIDER_A", {10.0f, 5.0f, 0.0f});
  ai_component& second = glider_ai("GLIDER_B", {-10.0f, 5.0f, 0.0f});
  grelk_skirmish_goal& g = hailing_grelk();
  tick(g);
  tick(g);
  // Both heard the request and acknowledge it; the first one's answer is taken.
  grelk_skirmish_goal& b = skirmish_of(second);
  b.activate();
  deliver(ai(), second, s::pickup_request_type, body->get_abs_position());
  b.think(0.1f);
  ASSERT_EQ(b.mode_bit(), s::PICKUP_BIT);
  EXPECT_EQ(count("GLIDER_B send 6 to GRELK value 1000"), 1);
  // The second glider's acknowledgement is now held by the grelk's receiver. Dropping it lets the
  // first glider's answer be the first he sees.
  ai().receiver->held.pending = false;
  // Only think() was called on this goal, so its receiver is updated by hand to make the request
  // stop being new.
  second.receiver->update(0.1f);
  deliver(first, ai(), s::pickup_ack_type, {0, 1, 0});
  tick(g);
  ASSERT_EQ(g.partner.get(), first.owner);
  // The same answer, sent again once he has a partner, must be refused without touching that
  // partner.
  deliver(second, ai(), s::pickup_ack_type, {0, 1, 0});
  tick(g);
  EXPECT_EQ(count("GRELK send 7 to GLIDER_B value 1000"), 1);
  EXPECT_TRUE(posted("NAK'ing extra glider ack (This shouldn't happen...)"));
  EXPECT_EQ(g.partner.get(), first.owner) << "the first glider stays his partner";
  // The refusal waits in the second glider's receiver until its goal thinks again.
  b.think(0.1f);
  EXPECT_TRUE(posted("Got NAK'ed by grelk"));
  EXPECT_TRUE(posted("Pickup aborted"));
  EXPECT_EQ(b.mode_bit(), s::HOVER_BIT);
  EXPECT_EQ(b.partner.get(), nullptr);
}

TEST_F(GrelkSkirmishHandshake, the_gliders_pickup_waits_five_seconds_and_is_only_for_a_riderless_glider) {
  ai_component& glider = glider_ai("GLIDER", {1.0f, 1.0f, 0.0f});
  grelk_skirmish_goal& own = skirmish_of(glider);
  own.activate();
  // With a driver it does not listen.
  glider.vehicle_link->driver = &ai();
  deliver(ai(), glider, s::pickup_request_type, body->get_abs_position());
  // Only the score is asked for and the receiver isn't updated, so the request is still new when
  // the driver is taken away.
  EXPECT_EQ(own.mode_score(0.1f, s::PICKUP, false), 0);
  glider.vehicle_link->driver = nullptr;
  EXPECT_FLOAT_EQ(own.compute_priority(0.1f), 1.1f) << "a riderless glider that hears a request";
  tick(own);
  ASSERT_EQ(own.mode_bit(), s::PICKUP_BIT);
  EXPECT_EQ(own.partner.get(), body);
  EXPECT_EQ(own.rendezvous.y, 1.0f) << "one above the grelk";
  tick(own);
  EXPECT_EQ(own.pickup_step, 3) << "the grelk within 3: it waits at once";
  float t = 0.0f;
  while (own.mode_bit() == s::PICKUP_BIT && t < 10.0f) {
    tick(own);
    t += 0.1f;
  }
  // The wait is 5 seconds at 0.1 a frame, with one more frame for the abort; the bounds leave room
  // for rounding in the sum.
  EXPECT_GE(t, 4.95f);
  EXPECT_LE(t, 5.25f) << "the wait, and the frame of its abort step";
  // 5 seconds make about 50 waiting frames, and 49 allows for one lost at the edge. The request
  // delivered above is logged as the grelk's, so it doesn't add to this count.
  EXPECT_GE(count("GLIDER send 19 to GRELK value 1000"), 49) << "in position, every waiting frame";
  EXPECT_EQ(own.mode_bit(), s::HOVER_BIT);
  EXPECT_EQ(own.partner.get(), nullptr);
  EXPECT_TRUE(posted("Pickup aborted"));
}

TEST_F(GrelkSkirmishHandshake, leaving_in_the_middle_tells_the_partner_and_a_partner_gone_aborts) {
  ai_component& glider = glider_ai("GLIDER", {10.0f, 5.0f, 0.0f});
  grelk_skirmish_goal& own = skirmish_of(glider);
  // The glider, out of service in its pickup.
  own.activate();
  deliver(ai(), glider, s::pickup_request_type, body->get_abs_position());
  tick(own);
  ASSERT_EQ(own.mode_bit(), s::PICKUP_BIT);
  // Deactivating in the middle of a pickup must send the refusal itself, since the goal gets no
  // further think() to do it in.
  own.deactivate();
  EXPECT_EQ(count("GLIDER send 7 to GRELK value 1000"), 1);
  EXPECT_TRUE(posted("NAK'ing grelk, out of service"));
  EXPECT_EQ(own.mode_bit(), 0u);
  EXPECT_EQ(own.partner.get(), nullptr);
  // The grelk, out of service in his hail once acknowledged.
  grelk_skirmish_goal& g = hailing_grelk();
  tick(g);
  tick(g);
  deliver(glider, ai(), s::pickup_ack_type, {0, 1, 0});
  tick(g);
  ASSERT_EQ(g.partner.get(), glider.owner);
  g.deactivate();
  EXPECT_EQ(count("GRELK send 7 to GLIDER value 1000"), 1);
  EXPECT_TRUE(posted("NAK'ing glider, out of service"));
  EXPECT_EQ(g.mode_bit(), 0u);
  EXPECT_EQ(g.hail_action, nullptr);
  // A glider gone while he walks to the meeting point ends the hail.
  {
    ai_component& doomed = glider_ai("DOOMED", {5.0f, 5.0f, 0.0f});
    grelk_skirmish_goal& again = hailing_grelk();
    tick(again);
    tick(again);
    deliver(doomed, ai(), s::pickup_ack_type, {0, 1, 0});
    tick(again);
    ASSERT_EQ(again.partner.get(), doomed.owner);
    // Removing the entity sends no refusal, so the hail must notice by itself that its partner is
    // gone.
    remove(doomed.owner);
    tick(again);
    EXPECT_EQ(again.mode_bit(), s::HOVER_BIT);
    EXPECT_TRUE(posted("Hail aborted"));
    again.deactivate();
  }
  // A grelk who goes away mid-pickup ends it through its abort step.
  own.activate();
  deliver(ai(), glider, s::pickup_request_type, body->get_abs_position());
  tick(own);
  ASSERT_EQ(own.partner.get(), body);
  // The goal under test belongs to the glider, so it can still tick once the grelk is gone.
  remove(body);
  tick(own);
  EXPECT_EQ(own.mode_bit(), s::HOVER_BIT);
  EXPECT_EQ(own.partner.get(), nullptr);
}

TEST_F(GrelkSkirmishHandshake, a_dismount_takes_one_frame_and_then_leaves_through_its_abort) {
  ai_component& glider = glider_ai("GLIDER", {0.0f, 0.0f, 0.0f});
  grelk_skirmish_goal& g = goal<grelk_skirmish_goal>("grelk_skirmish:");
  ASSERT_TRUE(mount_vehicle(ai(), &glider));
  g.activate();
  // A hail while riding is dropped without a word.
  g.set_num(packed_name("HAIL_GLIDER"), 1.0f);
  // Scoring alone clears the request while he rides, before any think().
  g.compute_priority(0.1f);
  EXPECT_FALSE(g.hail_requested);
  g.set_num(packed_name("DISMOUNT_GLIDER"), 1.0f);
  EXPECT_FLOAT_EQ(g.compute_priority(0.1f), 1.1f);
  // Three ticks make up the dismount: the first enters the mode and posts its notice, the second
  // leaves the vehicle, and the third passes through the abort step into HOVER.
  tick(g);
  ASSERT_EQ(g.mode_bit(), s::DISMOUNTING_BIT);
  EXPECT_TRUE(posted("Dismounting glider"));
  EXPECT_EQ(ai().vehicle_link->vehicle, &glider) << "one frame's delay";
  tick(g);
  EXPECT_EQ(ai().vehicle_link->vehicle, nullptr);
  EXPECT_TRUE(posted("Dismount finished"));
  EXPECT_FALSE(g.dismount_requested);
  tick(g);
  EXPECT_TRUE(posted("Dismount aborted"));
  EXPECT_EQ(g.mode_bit(), s::HOVER_BIT);
  EXPECT_TRUE(radio_log.empty()) << "no radio in a dismount";
}

}  // namespace
}  // namespace zv
