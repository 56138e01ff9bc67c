// The voice: requests and their refusals, the silence chance of a crowd, one speaker at a time,
// answers between AIs, the fallback chains, the request timeout, named lines, the "voice:" block,
// and an AI that goes while another answers it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/testing/ai_fixture.h"
#include "ai/testing/sound_lines.h"
#include "ai/voice/voice.h"
#include "entity/damage/damage_interface.h"

namespace zv {
namespace {

using testing_support::aud_double;
using testing_support::give_lines;
using testing_support::give_sight;
using testing_support::group_of_instance;

// speaker() makes an AI with its lines, frame() drives the voices and the sound layer together,
// and speaking() turns the playing instance back into a group name. Where a random roll would
// matter, the tests set its chance to 0 or 1 so that it has one outcome.
class Voice : public testing_support::ai_test {
protected:
  // An AI at x on the floor, of the team word, whose entity has those lines.
  ai_component& speaker(const char* name, float x, uint32_t team, std::initializer_list<const char*> lines,
                        int sounds = 1) {
    ai_component& ai = make_ai(name);
    ai.owner->set_abs_position(vector3d(x, 0.0f, 0.0f));
    ai.owner->set_visible(true);
    ai.team = team;
    give_lines(aud, *ai.owner, lines, sounds);
    ai.speech->cooldown = 0.0f;  // a voice starts in its cooldown
    return ai;
  }
  // One world frame of every voice, then the sound layer's frame.
  void frame(float dt = 0.1f) {
    // clear_started runs in a loop of its own, after the voices have updated and the sound layer
    // has moved on, so no voice is cleared while another has still to update in the same frame.
    for (ai_component* ai : listed()) ai->speech->update(dt);
    aud.frame_advance(dt);
    for (ai_component* ai : listed()) ai->speech->clear_started();
  }
  // Empty when the voice is idle. For GRUNT0 playing "GRUNT0_NEW_THREAT_MED_0" the entity prefix
  // and the last "_0" are cut off, which leaves "NEW_THREAT_MED".
  std::string speaking(ai_component& ai) {
    voice& v = *ai.speech;
    return v.is_busy() ? group_of_instance(aud, *ai.owner, v.instance) : "";
  }
  // Writes the hit points directly, so the AI counts as dead without a hit being dealt.
  static void kill(ai_component& ai) { create_damage_interface(*ai.owner).hit_points.value = 0; }

  aud_double aud;
};

// Each case makes a new GRUNT with the groups NEW_THREAT and TAUNT, may change one condition
// through set_up, and makes one request. pending is the event waiting afterwards: 0 for none,
// while a refused repeat leaves the earlier NEW_THREAT in place.
TEST_F(Voice, event_requests_are_taken_or_refused_by_their_rules) {
  const struct {
    const char* what;
    std::function<void(ai_component&)> set_up;
    int event;
    float priority;
    bool taken;
    int pending;
  } cases[] = {
      {"a threat call is queued", nullptr, voice::NEW_THREAT, 1.0f, true, voice::NEW_THREAT},
      {"a high threat call without its group speaks the plain one", nullptr, voice::NEW_THREAT_HIGH, 1.0f, true,
       voice::NEW_THREAT},
      {"an event without a group is refused", nullptr, voice::COWER, 1.0f, false, 0},
      {"an event outside the table is refused", nullptr, 29, 1.0f, false, 0},
      {"the same event as the pending one is refused",
       [](ai_component& ai) { ai.speech->say_event(voice::NEW_THREAT, 1.0f, 1.0f, 0.0f); }, voice::NEW_THREAT, 1.01f,
       false, voice::NEW_THREAT},
      {"an entity without a sound component says nothing", [](ai_component& ai) { ai.owner->delete_sound_ifc(); },
       voice::NEW_THREAT, 1.0f, false, 0},
      {"a disabled voice says nothing", [](ai_component& ai) { ai.speech->enabled = false; }, voice::NEW_THREAT, 5.0f,
       false, 0},
      {"during the cooldown an ordinary line is refused", [](ai_component& ai) { ai.speech->cooldown = 0.5f; },
       voice::NEW_THREAT, 1.0f, false, 0},
      {"during the cooldown a line above priority 1 is taken", [](ai_component& ai) { ai.speech->cooldown = 0.5f; },
       voice::NEW_THREAT, 1.01f, true, voice::NEW_THREAT},
      {"the dead do not speak an ordinary line", [](ai_component& ai) { kill(ai); }, voice::NEW_THREAT, 999.0f, false,
       0},
      {"the dead speak a line of priority 1000", [](ai_component& ai) { kill(ai); }, voice::NEW_THREAT, 1000.0f, true,
       voice::NEW_THREAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ai_component& ai = speaker("GRUNT", 0.0f, 0x100, {"NEW_THREAT", "TAUNT"});
    // Cleared before set_up runs, so that the cooldown cases can put their 0.5 over it.
    ai.speech->cooldown = 0.0f;
    if (c.set_up) c.set_up(ai);
    // The arguments after the event act as priority, volume and silence chance: the 0.8 comes back
    // as volume below, and a last argument below 0 leaves the voice to work out the chance itself.
    EXPECT_EQ(ai.speech->say_event(c.event, c.priority, 0.8f, 0.0f), c.taken);
    EXPECT_EQ(ai.speech->pending_event, c.pending);
    if (c.taken) {
      EXPECT_TRUE(ai.speech->requested);
      EXPECT_TRUE(ai.speech->is_speaking());
      EXPECT_EQ(ai.speech->volume, 0.8f);
      EXPECT_EQ(ai.speech->request_age, 0.0f);
      // A taken request starts the cooldown anew, even when it got through a running one: the case
      // with 0.5 left and priority 1.01 also ends at 0.75.
      EXPECT_EQ(ai.speech->cooldown, 0.75f);
    }
    // The next case reuses the name GRUNT, so this one has to be gone first.
    entities.clear();
  }
}

TEST_F(Voice, silence_with_enough_priority_stops_the_line_that_plays) {
  ai_component& ai = speaker("GRUNT", 0.0f, 0x100, {"YELL"});
  ASSERT_TRUE(ai.speech->say(pooled_string("YELL"), 1.0f, 1.0f));
  frame();
  const audInstanceId line = ai.speech->instance;
  ASSERT_TRUE(aud.is_sound_playing(line));
  // The playing line was asked for with 1.0: a SILENCE of 0.5 is refused and one of 2.0 cuts it
  // off. Equal priorities are not tried here.
  EXPECT_FALSE(ai.speech->say_event(voice::SILENCE, 0.5f, 1.0f, 0.0f));
  EXPECT_TRUE(aud.is_sound_playing(line)) << "a lower priority does not cut it off";
  EXPECT_TRUE(ai.speech->say_event(voice::SILENCE, 2.0f, 1.0f, 0.0f));
  // The cut happens inside say_event; no frame runs before these checks.
  EXPECT_FALSE(aud.is_sound_playing(line));
  EXPECT_TRUE(ai.speech->interrupted);
  EXPECT_EQ(ai.speech->instance, 0);
  EXPECT_TRUE(ai.speech->line_name.empty());
}

// silence is the chance set on the voice, before what the effective chance held until now. They
// differ (0.6 and 0.3) so that a chance left alone can be told from one reset to its base. With
// silence 0, 8 friends would give trunc(0.75 * 8) = 6 steps, or 0.3, yet 0 is expected.
TEST_F(Voice, the_silence_chance_rises_with_the_friends_in_view_within_10_units) {
  const struct {
    int friends_near;
    float silence;
    float before;
    float expected;
  } cases[] = {
      {0, 0.6f, 0.3f, 0.3f},   // nobody in view: it keeps what it was
      {3, 0.6f, 0.3f, 0.3f},   // n - 1 = 3 is not above 3
      {4, 0.6f, 0.3f, 0.75f},  // trunc(0.75 * 4) = 3 steps of 0.05
      {5, 0.6f, 0.3f, 0.75f},  // trunc(3.75) = 3
      {6, 0.6f, 0.3f, 0.8f},   // trunc(4.5) = 4
      {10, 0.6f, 0.3f, 0.9f},  // 0.95 held to 0.9
      {8, 0.0f, 0.3f, 0.0f},   // no silence at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.friends_near);
    // The talker has two team bits and the friends only 0x100, so one shared bit is enough to be
    // counted.
    ai_component& ai = speaker("TALKER", 0.0f, 0x100 | 0x1000000, {"NEW_THREAT"});
    give_sight(ai);
    ai.speech->silence_chance = c.silence;
    ai.speech->effective_silence_chance = c.before;
    for (int i = 0; i < c.friends_near; ++i) {
      ai_component& near = make_ai(("NEAR" + std::to_string(i)).c_str());
      near.team = 0x100;
      near.owner->set_visible(true);
    }
    // Not counted: out of range, of no shared team, inactive, invisible.
    ai_component& far = make_ai("FAR");
    far.team = 0x100;
    far.owner->set_abs_position(vector3d(10.5f, 0.0f, 0.0f));
    far.owner->set_visible(true);
    for (const char* name : {"STRANGER", "ASLEEP", "HIDDEN"}) {
      // The first letter picks the one rule each of them fails: S shares no team bit, A is not
      // ACTIVE, H is not visible. The eye senses everything, so sight alone would let them all in.
      ai_component& other = make_ai(name);
      other.team = name[0] == 'S' ? 0x10000 : 0x100;
      other.owner->set_visible(name[0] != 'H');
      other.set_flags(ai_interface::ACTIVE, name[0] != 'A');
    }
    // The chance is worked out during the request, so no frame is needed before the check.
    ai.speech->say_event(voice::NEW_THREAT, 1.0f, 1.0f, -1.0f);
    EXPECT_FLOAT_EQ(ai.speech->effective_silence_chance, c.expected);
    entities.clear();
  }
  ai_component& ai = speaker("TALKER", 0.0f, 0x100, {"NEW_THREAT"});
  ai.speech->say_event(voice::NEW_THREAT, 1.0f, 1.0f, 0.25f);
  EXPECT_FLOAT_EQ(ai.speech->effective_silence_chance, 0.25f) << "an override replaces it";
}

TEST_F(Voice, one_ai_speaks_at_a_time_and_the_others_wait_their_turn) {
  // Of three teams, so that nobody answers anybody.
  ai_component* crowd[] = {&speaker("A", 0.0f, 0x100, {"INVESTIGATE"}), &speaker("B", 2.0f, 0x10000, {"INVESTIGATE"}),
                           &speaker("C", 4.0f, 0x1000000, {"INVESTIGATE"})};
  for (ai_component* ai : crowd) {
    ai->speech->silence_chance = 0.0f;
    ASSERT_TRUE(ai->speech->say_event(voice::INVESTIGATE, 1.0f, 1.0f, -1.0f));
  }
  std::vector<std::string> order;
  // 40 frames of 0.1 s make 4 s, well under the 8 s after which a waiting request is dropped, so
  // the last in line still gets its turn.
  for (int f = 0; f < 40; ++f) {
    frame();
    int speakers = 0;
    for (ai_component* ai : crowd) {
      if (!aud.is_sound_playing(ai->speech->instance)) continue;
      ++speakers;
      // A name is added only when the speaker changes, so a line heard over several frames counts
      // once, while an AI that spoke again later would appear twice and fail the comparison.
      if (order.empty() || order.back() != ai->owner->id.get_name().c_str()) order.push_back(ai->owner->id.get_name().c_str());
      // Each line lasts three frames.
      if (f % 3 == 2) aud.finish(ai->speech->instance);
    }
    EXPECT_LE(speakers, 1) << "frame " << f;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
}

// Here the first group exists but cannot be heard, so the fallback happens when the line is
// played. A group that is missing altogether is already replaced at the request, as the rules test
// above shows.
TEST_F(Voice, the_threat_calls_and_the_special_taunt_fall_back_along_their_chains) {
  const struct {
    int event;
    std::initializer_list<const char*> silent_groups;  // there, but their sounds play nothing
    std::initializer_list<const char*> groups;
    const char* spoken;
  } cases[] = {
      {voice::NEW_THREAT, {"NEW_THREAT"}, {"NEW_THREAT_MED", "NEW_THREAT_HIGH"}, "NEW_THREAT_MED"},
      {voice::NEW_THREAT, {"NEW_THREAT", "NEW_THREAT_MED"}, {"NEW_THREAT_HIGH"}, "NEW_THREAT_HIGH"},
      {voice::NEW_THREAT_MED, {"NEW_THREAT_MED"}, {"NEW_THREAT", "NEW_THREAT_HIGH"}, "NEW_THREAT"},
      {voice::NEW_THREAT_MED, {"NEW_THREAT_MED", "NEW_THREAT"}, {"NEW_THREAT_HIGH"}, "NEW_THREAT_HIGH"},
      {voice::NEW_THREAT_HIGH, {"NEW_THREAT_HIGH"}, {"NEW_THREAT_MED", "NEW_THREAT"}, "NEW_THREAT_MED"},
      {voice::NEW_THREAT_HIGH, {"NEW_THREAT_HIGH", "NEW_THREAT_MED"}, {"NEW_THREAT"}, "NEW_THREAT"},
      {voice::TAUNT, {"SPECIAL_TAUNT"}, {"TAUNT"}, "TAUNT"},
      {voice::INVESTIGATE, {"INVESTIGATE"}, {"INVESTIGATE_RESP"}, ""},
      {voice::NEW_THREAT, {"NEW_THREAT", "NEW_THREAT_MED", "NEW_THREAT_HIGH"}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.event) + " " + *c.silent_groups.begin());
    // A name of its own, so that its sounds are not an earlier case's.
    ai_component& ai = make_ai(("GRUNT" + std::to_string(&c - cases)).c_str());
    // With loadable false the group is there, which is why the request below is accepted even in
    // the cases where nothing will be heard.
    give_lines(aud, *ai.owner, c.silent_groups, 1, false);
    give_lines(aud, *ai.owner, c.groups);
    ai.speech->silence_chance = 0.0f;
    // Makes the TAUNT case start out as SPECIAL_TAUNT, whose silent group then leads back to the
    // plain TAUNT.
    ai.speech->special_voice_chance = 1.0f;
    ai.speech->cooldown = 0.0f;
    ASSERT_TRUE(ai.speech->say_event(c.event, 1.0f, 1.0f, -1.0f));
    // One frame goes through the whole chain: with NEW_THREAT and NEW_THREAT_MED both silent,
    // NEW_THREAT_HIGH is already speaking after it.
    frame();
    EXPECT_EQ(speaking(ai), c.spoken);
    if (*c.spoken != '\0') {
      EXPECT_EQ(ai.speech->current_event, voice_event_index(c.spoken));
      EXPECT_EQ(ai.speech->pending_event, ai.speech->current_event) << "the pending event follows each try";
    } else {
      EXPECT_EQ(ai.speech->pending_event, 0);
    }
    entities.clear();
  }
}

TEST_F(Voice, a_request_that_never_gets_its_turn_is_dropped_after_8_seconds) {
  ai_component& talker = speaker("TALKER", 0.0f, 0x100, {"YELL"});
  ai_component& waiter = speaker("WAITER", 3.0f, 0x10000, {"INVESTIGATE"});
  waiter.speech->silence_chance = 0.0f;
  ASSERT_TRUE(talker.speech->say(pooled_string("YELL"), 1.0f, 1.0f));  // a sound that never ends
  ASSERT_TRUE(waiter.speech->say_event(voice::INVESTIGATE, 1.0f, 1.0f, -1.0f));
  // 31 steps of 0.25 s make 7.75 s and the next one reaches 8. A quarter is exact in binary, so
  // the sum has no rounding error that could move the limit by a frame.
  for (int f = 0; f < 31; ++f) frame(0.25f);
  EXPECT_TRUE(waiter.speech->requested) << "7.75 s: it still waits";
  EXPECT_EQ(waiter.speech->pending_event, voice::INVESTIGATE);
  frame(0.25f);
  EXPECT_FALSE(waiter.speech->requested);
  EXPECT_EQ(waiter.speech->pending_event, 0);
  EXPECT_EQ(waiter.speech->request_age, -1.0f);
  EXPECT_EQ(waiter.speech->instance, 0) << "it never spoke";
}

TEST_F(Voice, a_named_line_holds_the_event_lines_back_until_the_voice_is_reset) {
  ai_component& ai = speaker("GRUNT", 0.0f, 0x100, {"YELL", "INVESTIGATE"});
  ai.speech->silence_chance = 0.0f;
  ai.speech->cooldown = 0.0f;
  ASSERT_TRUE(ai.speech->say(pooled_string("YELL"), 1.0f, 1.0f));
  frame();
  EXPECT_FALSE(ai.speech->say(pooled_string("YELL"), 1.0f, 1.0f)) << "the same line while it plays";
  EXPECT_FALSE(ai.speech->say_event(voice::INVESTIGATE, 1.0f, 1.0f, -1.0f)) << "busy";
  aud.finish(ai.speech->instance);
  frame();
  // The cooldown would refuse a line of priority 1, and the point here is that the request is
  // accepted and then held back by line_name, which still says YELL after the sound has ended.
  ai.speech->cooldown = 0.0f;
  ASSERT_TRUE(ai.speech->say_event(voice::INVESTIGATE, 1.0f, 1.0f, -1.0f)) << "queued, not spoken";
  for (int f = 0; f < 31; ++f) frame(0.25f);
  EXPECT_EQ(speaking(ai), "");
  EXPECT_TRUE(ai.speech->requested);
  EXPECT_EQ(ai.speech->line_name, "YELL");
  frame(0.25f);
  EXPECT_TRUE(ai.speech->line_name.empty()) << "8 s after the request the voice is reset";
  EXPECT_FALSE(ai.speech->requested);
}

TEST_F(Voice, a_friend_answers_a_threat_call_after_it_has_been_said) {
  ai_component& first = speaker("FIRST", 0.0f, 0x100, {"NEW_THREAT"});
  // 0x100 and 0x200 are different bits of the same byte, and these two answer each other; the
  // three AIs of the turn-taking test have their bits in separate bytes and do not.
  ai_component& second = speaker("SECOND", 3.0f, 0x200, {"NEW_THREAT", "NEW_THREAT_RESP"});
  for (ai_component* ai : {&first, &second}) {
    ai->speech->silence_chance = 0.0f;
    ai->speech->response_chance = 1.0f;
  }
  ASSERT_TRUE(first.speech->say_event(voice::NEW_THREAT, 1.0f, 1.0f, -1.0f));
  frame();
  EXPECT_EQ(speaking(first), "NEW_THREAT");
  // SECOND asks for a threat call of its own while FIRST is speaking. The next frame turns that
  // request into the answer, ties it to FIRST through respond_to and marks FIRST as having its
  // answer arranged.
  ASSERT_TRUE(second.speech->say_event(voice::NEW_THREAT, 1.0f, 1.0f, -1.0f));
  frame();
  EXPECT_EQ(second.speech->pending_event, voice::NEW_THREAT_RESP);
  EXPECT_EQ(second.speech->respond_to, &first);
  EXPECT_TRUE(first.speech->answer_arranged);
  frame();
  EXPECT_EQ(speaking(second), "") << "it waits for the line it answers";
  aud.finish(first.speech->instance);
  // respond_to goes back to null once the answer has been given. The limit of 10 frames makes a
  // lost answer fail the checks below instead of looping for ever.
  for (int f = 0; f < 10 && second.speech->respond_to != nullptr; ++f) frame();
  EXPECT_EQ(second.speech->current_event, voice::NEW_THREAT_RESP);
  EXPECT_FALSE(first.speech->answer_arranged);
  EXPECT_EQ(second.speech->respond_to, nullptr);
  EXPECT_FALSE(second.speech->requested);
}

TEST_F(Voice, a_taunt_becomes_special_never_twice_running_and_the_target_answers_with_the_same_sound) {
  // Three sounds in each group, so that an answer with the matching index is not simply the only
  // one there is.
  ai_component& taunter = speaker("TAUNTER", 0.0f, 0x100, {"TAUNT", "SPECIAL_TAUNT"}, 3);
  ai_component& victim = speaker("VICTIM", 4.0f, 0x1000000, {"SPECIAL_TAUNT_RESP", "TAUNT_RESP", "TAUNT"}, 3);
  taunter.threat.target = victim.owner;
  taunter.speech->silence_chance = 0.0f;
  taunter.speech->special_voice_chance = 1.0f;
  taunter.speech->response_chance = 1.0f;
  ASSERT_TRUE(taunter.speech->say_event(voice::TAUNT, 1.0f, 1.0f, -1.0f));
  EXPECT_EQ(taunter.speech->pending_event, voice::SPECIAL_TAUNT);
  frame();
  ASSERT_EQ(speaking(taunter), "SPECIAL_TAUNT");
  // The last character of the source name is the index: "TAUNTER_SPECIAL_TAUNT_2" gives 2. This
  // works for one digit, so for up to ten sounds in a group.
  const int played = std::string(aud.get_source_name(aud_instance_source(taunter.speech->instance))).back() - '0';
  voice& answer = *victim.speech;
  EXPECT_EQ(answer.respond_to, &taunter);
  EXPECT_EQ(answer.answering_entity.get(), taunter.owner);
  EXPECT_EQ(answer.pending_event, voice::SPECIAL_TAUNT_RESP);
  EXPECT_TRUE(answer.special_response);
  EXPECT_EQ(answer.special_response_index, played);
  aud.finish(taunter.speech->instance);
  for (int f = 0; f < 10 && answer.respond_to != nullptr; ++f) frame();
  EXPECT_EQ(answer.respond_to, nullptr);
  EXPECT_EQ(speaking(victim), "") << "the answer's instance is not kept";
  // After a special answer current_event holds SPECIAL_TAUNT, not the SPECIAL_TAUNT_RESP that was
  // pending.
  EXPECT_EQ(answer.current_event, voice::SPECIAL_TAUNT);
  bool heard = false;
  // The voice has let go of the instance, so the test searches the sound layer's slots for the
  // source. If index 2 was played, it looks for "VICTIM_SPECIAL_TAUNT_RESP_2".
  for (int slot = 1; slot < aud_max_instances; ++slot) {
    if (aud.slots[slot].id == 0) continue;
    heard = heard || std::string(aud.get_source_name(aud_instance_source(aud.slots[slot].id))) ==
                         "VICTIM_SPECIAL_TAUNT_RESP_" + std::to_string(played);
  }
  EXPECT_TRUE(heard) << "the answer is the sound of the same index";

  // Right after a special taunt the next taunt stays plain.
  for (int f = 0; f < 10; ++f) frame();
  taunter.speech->cooldown = 0.0f;
  // special_voice_chance is still 1, so only the rule against two special taunts in a row can keep
  // this one plain.
  ASSERT_TRUE(taunter.speech->say_event(voice::TAUNT, 2.0f, 1.0f, -1.0f));
  EXPECT_EQ(taunter.speech->pending_event, voice::TAUNT);
}

TEST_F(Voice, a_request_other_than_a_threat_call_that_loses_the_silence_roll_is_dropped) {
  ai_component& ai = speaker("GRUNT", 0.0f, 0x100, {"INVESTIGATE"});
  ai.speech->silence_chance = 1.0f;
  // The last 1.0 makes the silence chance certain. The request is still taken, because the roll
  // comes in the frame, and that is where it is dropped.
  ASSERT_TRUE(ai.speech->say_event(voice::INVESTIGATE, 1.0f, 1.0f, 1.0f));
  frame();
  EXPECT_EQ(ai.speech->pending_event, 0);
  EXPECT_FALSE(ai.speech->requested);
  EXPECT_EQ(ai.speech->instance, 0);
}

TEST_F(Voice, the_voice_block_reads_its_four_keys_exactly_and_a_copy_takes_the_chances) {
  ai_component& ai = make_ai("GRUNT");
  // disable_voice stands outside the voice block as a key of its own. The values are exact binary
  // fractions, so they can be compared with EXPECT_EQ.
  read(ai,
       "voice: silence_chance 0.25 Volume 3 response_chance 0.5 special_voice_chance 0.125 volume 0.5 chunkend\n"
       "disable_voice chunkend");
  voice& v = *ai.speech;
  EXPECT_EQ(v.silence_chance, 0.25f);
  EXPECT_EQ(v.response_chance, 0.5f);
  EXPECT_EQ(v.special_voice_chance, 0.125f);
  EXPECT_EQ(v.volume, 0.5f) << "\"Volume\" is no key: it and its number are passed over";
  EXPECT_FALSE(v.enabled);
  // The copy also takes over the disabled state, but keeps its own volume of 1 although the source
  // has 0.5.
  ai_component& copy = make_ai("COPY");
  copy.speech->copy_settings(v);
  EXPECT_FALSE(copy.speech->enabled);
  EXPECT_EQ(copy.speech->silence_chance, 0.25f);
  EXPECT_EQ(copy.speech->response_chance, 0.5f);
  EXPECT_EQ(copy.speech->special_voice_chance, 0.125f);
  EXPECT_EQ(copy.speech->volume, 1.0f);
}

TEST_F(Voice, the_event_table_names_29_events_and_the_answers_map_onto_the_resp_events) {
  pooled_string text;
  for (int i = 0; i < voice::EVENT_COUNT; ++i) {
    pooled_string name;
    voice_event_name(i, name, false);
    EXPECT_EQ(voice_event_index(name.c_str()), i);
  }
  // Indexes on both sides of the range, 0 to 28, leave the text empty. The last argument adds the
  // line break seen in "TAUNT\n".
  voice_event_name(29, text, true);
  voice_event_name(-1, text, true);
  EXPECT_TRUE(text.empty());
  voice_event_name(voice::TAUNT, text, true);
  EXPECT_EQ(text, "TAUNT\n");
  EXPECT_EQ(voice_event_index("HERO"), -1);
  // Indexed by event, with 0 for no answer. Events 1 to 3 share answer 18, and 11 and 12 cross
  // over to 27 and 26. The answers themselves, 18 to 27, map to 0, so an answer is not answered in
  // turn.
  const int answers[voice::EVENT_COUNT] = {0, 18, 18, 18, 19, 20, 21, 22, 23, 24, 25, 27, 26, 0, 0,
                                           0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
  for (int i = 0; i < voice::EVENT_COUNT; ++i) EXPECT_EQ(voice_response_event(i), answers[i]) << i;
}

TEST_F(Voice, an_ai_that_goes_while_another_waits_to_answer_it_leaves_no_answer_behind) {
  ai_component& first = speaker("FIRST", 0.0f, 0x100, {"NEW_THREAT"});
  ai_component& second = speaker("SECOND", 3.0f, 0x200, {"NEW_THREAT", "NEW_THREAT_RESP"});
  for (ai_component* ai : {&first, &second}) {
    ai->speech->silence_chance = 0.0f;
    ai->speech->response_chance = 1.0f;
  }
  first.speech->say_event(voice::NEW_THREAT, 1.0f, 1.0f, -1.0f);
  frame();
  second.speech->say_event(voice::NEW_THREAT, 1.0f, 1.0f, -1.0f);
  frame();
  ASSERT_EQ(second.speech->respond_to, &first);
  // respond_to is a plain pointer to the component, so it has to be cleared during the removal and
  // not in a later frame. The reference first is dead from here on.
  remove(first.owner);
  EXPECT_EQ(second.speech->respond_to, nullptr);
  EXPECT_FALSE(second.speech->requested);
  for (int f = 0; f < 5; ++f) frame();
  EXPECT_EQ(speaking(second), "") << "no answer to nobody";

  // The other way round: the answerer goes, and the voice it was to answer is free again.
  ai_component& third = speaker("THIRD", 6.0f, 0x400, {"NEW_THREAT", "NEW_THREAT_RESP"});
  third.speech->silence_chance = 0.0f;
  third.speech->response_chance = 1.0f;
  second.speech->cooldown = 0.0f;
  // SECOND now makes the call and THIRD becomes the one waiting to answer.
  second.speech->say_event(voice::NEW_THREAT, 2.0f, 1.0f, -1.0f);
  frame();
  ASSERT_EQ(speaking(second), "NEW_THREAT");
  third.speech->say_event(voice::NEW_THREAT, 1.0f, 1.0f, -1.0f);
  frame();
  ASSERT_TRUE(second.speech->answer_arranged);
  // If answer_arranged stayed set, SECOND would go on counting on an answer from an AI that is
  // gone.
  remove(third.owner);
  EXPECT_FALSE(second.speech->answer_arranged);
}

}  // namespace
}  // namespace zv
