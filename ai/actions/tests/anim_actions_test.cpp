// The animation, melee strike and script call actions: the play flags, the end with the animation,
// the chosen results and time scale, hold without a free spot; the strike's range, facing, damage,
// sounds, goal notice and radio; the script call's twelve layouts arriving in the next script pass
// with entities as checked handles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/actions/anim_actions.h"
#include "ai/actions/pool_prefill.h"
#include "ai/goals/ai_goal.h"
#include "ai/radio/radio_receiver.h"
#include "ai/testing/ai_fixture.h"
#include "ai/testing/recording_sound.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/testing/library_world.h"
#include "visual/entity_anim.h"

namespace zv {
namespace {

using testing_support::ai_test;

// One entity with an AI, whose first goal owns the actions under test. Tests that call start and
// stop by hand must also release the action, while one handed to the goal is ended by the goal.
class AnimAction : public ai_test {
protected:
  AnimAction() : body(make_entity("ACTOR")), ai(ai_of(body)) {}
  anim_action* action() { return anim_action::cache::acquire(ai.goals[0]); }
  // An empty slot reads as "", so a cleared slot can be compared like a named one.
  std::string slot(int n) const {
    entity_anim* a = body->get_anim(n);
    return a != nullptr ? a->name.c_str() : "";
  }

  entity* body;
  ai_component& ai;
};

// Each switch adds one bit to the base 0x4001: reverse 0x2, option_20 0x20, option_200 0x200,
// tween 0x800. Looping picks between two bits, 0x4 when on and 0x8 when off. The last row has
// everything on: 0x4001 + 0x4 + 0x2 + 0x20 + 0x200 + 0x800 = 0x4a27, without 0x8.
TEST_F(AnimAction, the_play_flags_word_follows_the_switches_and_a_loop_never_carries_0x8) {
  struct row {
    bool loop, reverse, option_200, tween, option_20;
    uint32_t word;
  } rows[] = {
      {false, false, false, false, false, 0x4009},  {true, false, false, false, false, 0x4005},
      {false, true, false, false, false, 0x400b},   {false, false, true, false, false, 0x4209},
      {false, false, false, true, false, 0x4809},   {false, false, false, false, true, 0x4029},
      {true, true, true, true, true, 0x4a27},
  };
  clip(body, "SWING", "swing", 0.5f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.word);
    anim_action* a = action();
    a->init(pooled_string("SWING"), 9, pooled_string(), r.loop, r.reverse, r.option_200, r.tween, r.option_20, 1.0f);
    EXPECT_EQ(a->play_flags(), r.word);
    a->start();
    ASSERT_NE(body->get_anim(9), nullptr);
    EXPECT_EQ(body->get_anim(9)->flags & 0x4u, r.loop ? 0x4u : 0u) << "the slot loops only when asked";
    a->stop();
    a->release();
  }
}

// At time scale 2 the 0.5 s clip lasts 0.25 s, which is over within three frames of 0.1 s; the
// limit of four leaves one frame for the goal to notice. The cap of 20 frames turns an action that
// does not end into a failure instead of a hang.
TEST_F(AnimAction, it_is_done_when_its_animation_ends_and_its_stop_kills_the_slot_and_the_time_scale) {
  clip(body, "SWING", "swing", 0.5f);
  anim_action* a = action();
  a->init(pooled_string("SWING"), 9, pooled_string(), false, false, true, true, false, 2.0f);
  ai.goals[0]->start_action(a);
  EXPECT_TRUE(a->is_running());
  EXPECT_EQ(slot(9), "swing.anml");
  EXPECT_EQ(body->get_anim(9)->timescale, 2.0f);
  int frames = 0;
  while (!ai.goals[0]->actions.empty() && frames < 20) {
    world->frame_advance(0.1f);
    ai.goals[0]->think(0.1f);
    ++frames;
  }
  EXPECT_TRUE(ai.goals[0]->actions.empty());
  EXPECT_LE(frames, 4) << "0.5 s at twice the speed";
  EXPECT_EQ(slot(9), "") << "stopped";
  // The action is still readable after the goal has dropped it, because a pooled instance goes
  // back to its cache and is not deleted.
  EXPECT_EQ(a->time_scale, 1.0f);
  EXPECT_FALSE(a->is_running());
}

TEST_F(AnimAction, a_request_the_table_cannot_satisfy_clears_the_slot_and_ends_at_the_first_update) {
  clip(body, "SWING", "swing", 0.5f);
  // A looping clip is put in the slot first. Without it the slot would be empty anyway, and the
  // check after start could not tell clearing from doing nothing.
  body->play_anim(9, pooled_string("swing.anml"), 0.0f, 0x4005, -1);
  anim_action* a = action();
  a->init(pooled_string("MISSING"), 9, pooled_string("WHOOSH"), false, false, false, false, false, 1.0f);
  testing_support::recording_sound& sound = testing_support::record_sounds(*body);
  a->start();
  EXPECT_EQ(slot(9), "");
  EXPECT_TRUE(a->update(0.1f));
  EXPECT_EQ(sound.groups, std::vector<std::string>{"WHOOSH"}) << "the sound group plays once at the start";
  a->stop();
  a->release();
}

// Either word can ask for a switch: reverse comes from 0x2 in the play flags or 0x4000000 in the
// entry flags, tween from 0x800 or 0x8000000. The last row shows the order of precedence, as entry
// flag 0x10000000 turns off a tween the play flags asked for.
TEST_F(AnimAction, a_chosen_animation_plays_by_name_and_takes_the_entry_flags_for_reverse_and_tween) {
  struct row {
    uint32_t play_flags, entry_flags;
    bool reverse, tween;
  } rows[] = {
      {0x0, 0x0, false, false},
      {0x2, 0x0, true, false},
      {0x0, 0x4000000, true, false},
      {0x800, 0x0, false, true},
      {0x0, 0x8000000, false, true},
      {0x800, 0x10000000, false, false},
  };
  clip(body, "SWING", "swing", 0.5f);
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.play_flags << " " << r.entry_flags);
    anim_action* a = action();
    a->init_chosen(pooled_string("swing.anml"), 7, pooled_string(), r.play_flags, 12, 0.5f, 0.25f, r.entry_flags, 1.0f);
    EXPECT_TRUE(a->direct);
    EXPECT_EQ(a->reverse, r.reverse);
    EXPECT_EQ(a->tween, r.tween);
    EXPECT_EQ(a->chosen_damage, 12);
    EXPECT_EQ(a->chosen_flags, r.entry_flags);
    a->start();
    EXPECT_EQ(slot(7), "swing.anml");
    a->stop();
    a->release();
  }
}

TEST_F(AnimAction, the_table_choice_fills_the_chosen_results_and_hold_without_a_region_is_dropped) {
  create_anim_interface(*body);
  clip(body, "SWING", "swing", 0.5f);
  // Emptying the sets leaves the entry added next as the sole candidate, so the choice is certain.
  // Its numbers all differ, which would expose a result copied into the wrong field.
  body->anim->table->sets.clear();
  body->anim->add_anim(packed_name("SWING"), 1.0f, "swing", 7, 0.75f, 0.5f, 0x40000000);
  anim_action* a = action();
  a->init(pooled_string("SWING"), 9, pooled_string(), false, false, true, true, false, 1.0f);
  // Set by hand because init has no parameter for it.
  a->hold = true;
  a->start();
  EXPECT_EQ(a->chosen_damage, 7);
  EXPECT_EQ(a->chosen_recover_time, 0.75f);
  EXPECT_EQ(a->chosen_recover_var, 0.5f);
  EXPECT_EQ(a->chosen_flags, 0x40000000u);
  EXPECT_FALSE(a->hold) << "no region to keep a free spot in";
  a->stop();
  a->release();
}

// --- the strike -----------------------------------------------------------------------------------

// A goal that wants to hear of the blows its strikes land.
class noticing_goal : public ai_goal {
public:
  using ai_goal::ai_goal;
  ai_goal* clone(ai_component* o) override { return new noticing_goal(o); }
  float compute_priority(float) override { return priority = 0.0f; }
  // Opts in to being told of hits; on_hit_delivered then records them for the tests to compare.
  bool wants_hit_notice() const override { return true; }
  void on_hit_delivered(entity* victim, int32_t amount, int32_t kind, uint32_t hit_flags) override {
    notices.push_back({victim, amount, kind, hit_flags});
  }
  struct notice {
    entity* victim;
    int32_t amount, kind;
    uint32_t flags;
  };
  std::vector<notice> notices;
};

// A receiver that records what its AI sends.
class sending_receiver : public radio_receiver {
public:
  using radio_receiver::radio_receiver;
  // Records the message and reports success without passing it on, so the victim's AI does not
  // react to it and disturb the test.
  bool send(ai_component* target, const radio_message& m) override {
    sent.push_back({target, m.type, m.value});
    return true;
  }
  struct record {
    ai_component* target;
    int32_t type;
    float value;
  };
  std::vector<record> sent;
};

// An attacker and a victim, each of radius 0.5, with the attacker's goal and radio receiver
// replaced by recording ones. With the default reach of 1 the strike's limit is 0.5 + 0.5 + 1 = 2
// units between centres. The single PUNCH entry carries damage 10 and flags 0x10, the figures the
// tests expect.
class MeleeStrikeAction : public ai_test {
protected:
  MeleeStrikeAction() : attacker(make_entity("BRAWLER")), victim(make_entity("VICTIM")), ai(ai_of(attacker)) {
    attacker->set_radius(0.5f);
    victim->set_radius(0.5f);
    create_anim_interface(*attacker);
    clip(attacker, "PUNCH", "punch", 1.0f);
    attacker->anim->table->sets.clear();
    attacker->anim->add_anim(packed_name("PUNCH"), 1.0f, "punch", 10, 0.0f, 0.0f, 0x10);
    create_damage_interface(*victim);
    sound = &testing_support::record_sounds(*victim);
    // The AI's existing receiver is deleted before its pointer is overwritten, as nothing else
    // would free it. The typed copy in the fixture gives access to the record.
    delete ai.receiver;
    ai.receiver = receiver = new sending_receiver(&ai);
    goal = new noticing_goal(&ai);
    ai.add_goal(goal);
  }
  melee_strike_action* strike(float reach = 1.0f) {
    melee_strike_action* s = melee_strike_action::cache::acquire(goal);
    s->init(pooled_string("PUNCH"), pooled_string(), 7, DAMAGE_MELEE, reach, 1.0f);
    // The partner has to be in place before start_action, because the start already sends it a
    // radio message.
    ai.melee_partner = victim;
    goal->start_action(s);
    return s;
  }
  void place_victim(const vector3d& at) {
    po p;
    p.set_position(at);
    victim->set_rel_po(p);
  }
  int hit_points() const { return victim->damage.base()->hit_points.value; }

  entity* attacker;
  entity* victim;
  ai_component& ai;
  testing_support::recording_sound* sound = nullptr;
  sending_receiver* receiver = nullptr;
  noticing_goal* goal = nullptr;
};

// Facing is decided first and range second: a victim behind or exactly square to the side gives no
// sound at all, while one ahead but too far gives the miss sound. The range limit itself is
// outside, so 1.9 hits and 2.0 misses. A victim on the same spot offers no direction, and the
// forward axis stands in for it. A blow the victim reduces to zero counts as a miss and is not
// reported to the goal.
TEST_F(MeleeStrikeAction, range_and_facing_decide_between_a_hit_a_miss_and_nothing) {
  struct row {
    const char* what;
    vector3d at;
    float damage_mod;
    const char* sound;
    int damage;
  } rows[] = {
      {"in reach ahead", {0.0f, 0.0f, 1.9f}, 1.0f, "IMPACT", 10},
      {"exactly at r + r + reach", {0.0f, 0.0f, 2.0f}, 1.0f, "MELEE_MISS", 0},
      {"beyond reach", {0.0f, 0.0f, 3.0f}, 1.0f, "MELEE_MISS", 0},
      {"behind", {0.0f, 0.0f, -1.0f}, 1.0f, "", 0},
      {"square to the side", {1.0f, 0.0f, 0.0f}, 1.0f, "", 0},
      {"on the attacker's spot: the forward axis", {0.0f, 0.0f, 0.0f}, 1.0f, "IMPACT", 10},
      {"reduced to nothing by the victim", {0.0f, 0.0f, 1.0f}, 0.0f, "MELEE_MISS", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    sound->groups.clear();
    goal->notices.clear();
    // Rows share one victim, so hit points, sounds and notices are reset for each and the loss can
    // be read as 1000 minus what is left.
    victim->damage.base()->hit_points.set(1000);
    static_cast<damage_interface*>(victim->damage.base())->damage_mod = r.damage_mod;
    place_victim(r.at);
    melee_strike_action* s = strike();
    // Raised after strike() because starting the action discards a raise that came earlier.
    attacker->raise_signal(entity::ATTACK);
    s->update(0.01f);
    EXPECT_EQ(sound->groups, r.sound[0] != '\0' ? std::vector<std::string>{r.sound} : std::vector<std::string>{});
    EXPECT_EQ(1000 - hit_points(), r.damage);
    // An assertion rather than an expectation, since notices[0] is read just below.
    ASSERT_EQ(goal->notices.size(), r.damage > 0 ? 1u : 0u) << "only blows that land are told";
    if (r.damage > 0) {
      EXPECT_EQ(goal->notices[0].victim, victim);
      EXPECT_EQ(goal->notices[0].amount, 10);
      EXPECT_EQ(goal->notices[0].kind, DAMAGE_MELEE);
      EXPECT_EQ(goal->notices[0].flags, 0x10u) << "the chosen entry's flags";
    }
    goal->release_all_actions();
  }
}

// This scale belongs to the strike and is separate from the victim's own damage_mod. It multiplies
// the entry's 10 and drops the fraction: 10 * 1.5 = 15, 10 * 0.35 = 3.5 which lands as 3, and 10 *
// 0 = 0.
TEST_F(MeleeStrikeAction, the_strike_scales_its_entry_damage_and_init_resets_the_scale) {
  struct row {
    float mod;
    int damage;
  };
  for (const row r : {row{1.5f, 15}, row{0.35f, 3}, row{0.0f, 0}}) {
    victim->damage.base()->hit_points.set(1000);
    place_victim({0.0f, 0.0f, 1.0f});
    melee_strike_action* s = strike();
    // Has to follow strike(), whose init would put the scale back to 1.
    s->damage_mod = r.mod;
    attacker->raise_signal(entity::ATTACK);
    s->update(0.01f);
    EXPECT_EQ(1000 - hit_points(), r.damage) << r.mod;
    goal->release_all_actions();
  }
  // The cache hands back the instance released last, which still held the scale 0 of the final
  // row, so a 1 here must come from init.
  EXPECT_FLOAT_EQ(strike()->damage_mod, 1.0f);
  goal->release_all_actions();
}

// Three cases in a row on one strike: the raise from before the start costs nothing, one raise
// followed by two updates costs 10 once, and a fresh raise costs another 10. Hit points go 1000,
// 990, 980.
TEST_F(MeleeStrikeAction, it_strikes_once_per_raise_of_the_attack_signal_and_an_old_raise_does_not_count) {
  place_victim({0.0f, 0.0f, 1.5f});
  attacker->raise_signal(entity::ATTACK);  // before the strike starts: consumed by the start
  melee_strike_action* s = strike();
  s->update(0.01f);
  EXPECT_EQ(hit_points(), 1000);
  attacker->raise_signal(entity::ATTACK);
  s->update(0.01f);
  s->update(0.01f);
  EXPECT_EQ(hit_points(), 990);
  attacker->raise_signal(entity::ATTACK);
  s->update(0.01f);
  EXPECT_EQ(hit_points(), 980);
}

// Start and stop must mirror each other: HEAD_OFF set then cleared, message 8 then message 9 to
// the partner's AI, ATTACK_BEGIN then ATTACK_END. release_all_actions brings on the stop, which
// also forgets the partner.
TEST_F(MeleeStrikeAction, the_partner_hears_of_the_start_and_the_end_and_the_head_aimer_is_off_meanwhile) {
  place_victim({0.0f, 0.0f, 1.5f});
  strike();
  EXPECT_NE(ai.flags & ai_component::HEAD_OFF, 0u);
  ASSERT_EQ(receiver->sent.size(), 1u);
  EXPECT_EQ(receiver->sent[0].target, &ai_of(victim));
  EXPECT_EQ(receiver->sent[0].type, 8);
  EXPECT_EQ(receiver->sent[0].value, 256.0f);
  EXPECT_TRUE(attacker->test_raised(entity::ATTACK_BEGIN));
  goal->release_all_actions();
  EXPECT_EQ(ai.flags & ai_component::HEAD_OFF, 0u);
  ASSERT_EQ(receiver->sent.size(), 2u);
  EXPECT_EQ(receiver->sent[1].type, 9);
  EXPECT_TRUE(attacker->test_raised(entity::ATTACK_END));
  EXPECT_EQ(ai.melee_partner.get(), nullptr);
}

// Removing the victim empties melee_partner by itself, so the pending signal finds nobody and the
// strike carries on unfinished. The one message on record is the begin sent while the victim still
// existed.
TEST_F(MeleeStrikeAction, without_a_partner_nothing_happens_and_a_partner_removed_mid_strike_is_not_struck) {
  place_victim({0.0f, 0.0f, 1.5f});
  melee_strike_action* s = strike();
  remove(victim);
  attacker->raise_signal(entity::ATTACK);
  EXPECT_FALSE(s->update(0.01f));
  EXPECT_EQ(ai.melee_partner.get(), nullptr);
  goal->release_all_actions();
  EXPECT_EQ(receiver->sent.size(), 1u) << "nobody left to tell of the end";
}

TEST_F(MeleeStrikeAction, an_attacker_removed_mid_strike_gives_its_strike_back_and_tells_nobody) {
  place_victim({0.0f, 0.0f, 1.5f});
  strike();
  // Taken while the strike is held, so the drop by one shows that removing the attacker released
  // it. After the removal only the class's counter and the victim are read, not the goal or the
  // receiver, which belonged to the attacker.
  const int used = melee_strike_action::cache::used_count();
  remove(attacker);
  EXPECT_EQ(melee_strike_action::cache::used_count(), used - 1);
  EXPECT_EQ(hit_points(), 1000);
}

// --- the script call ------------------------------------------------------------------------------

class ScriptCallAction : public ::testing::Test {
protected:
  // Builds a script with one function per layout, each passing its arguments to a native recorder
  // that appends text to log. A missing entity is logged as "0", the number 2.5 as "2.50" after
  // cutting "2.500000" to four characters, and the vector (1, 2, 3) as "123".
  ScriptCallAction() {
    bind_global("rec_ent(entity)", [this](entity* e) { log.push_back(e != nullptr ? e->id.get_name().c_str() : "0"); });
    bind_global("rec_num(num)", [this](float n) { log.push_back(std::to_string(n).substr(0, 4)); });
    bind_global("rec_vec(vector3d)", [this](vector3d v) {
      log.push_back(std::to_string(static_cast<int>(v.x)) + std::to_string(static_cast<int>(v.y)) +
                    std::to_string(static_cast<int>(v.z)));
    });
    table.resolve_parents();
    // Each function records its arguments from the top of the stack down: the last pushed first.
    std::string source = "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n";
    for (const layout& l : layouts) {
      source += std::string("func ") + l.signature + "\n";
      // Walked backwards because the argument pushed last lies on top of the stack. For "evn" the
      // calls are rec_num, rec_vec, rec_ent, so the log shows the arguments in reverse.
      for (auto it = l.args.rbegin(); it != l.args.rend(); ++it) {
        source += std::string("  BSL LFR _global_slc ") + (*it == 'e' ? "rec_ent(entity)" : *it == 'n' ? "rec_num(num)" : "rec_vec(vector3d)") + "\n";
      }
      source += "  RET\n";
    }
    w.load(source);
    global_script_object = w.object();
    global_script_instance = w.instance();
  }
  // The body runs before the members are destroyed, so the globals are cleared while the script
  // world they point into still exists. No AI is alive in this fixture, which is what lets
  // release_action_caches pass its check.
  ~ScriptCallAction() override {
    global_script_object = nullptr;
    global_script_instance = nullptr;
    release_action_caches();  // no AI here gives them back
  }
  struct layout {
    const char* signature;
    std::string args;  // e entity, n number, v vector, in push order
  };
  static constexpr int count = 12;
  // The position in this array is also the layout number the action must report, the case in the
  // test's switch and the index into its expected logs. The three have to be reordered together.
  const layout layouts[count] = {
      {"l0()", ""},
      {"l1(entity)", "e"},
      {"l2(num)", "n"},
      {"l3(vector3d)", "v"},
      {"l4(entity,entity)", "ee"},
      {"l5(entity,entity,entity)", "eee"},
      {"l6(entity,num)", "en"},
      {"l7(entity,entity,num)", "een"},
      {"l8(entity,vector3d)", "ev"},
      {"l9(entity,vector3d,vector3d)", "evv"},
      {"l10(entity,entity,vector3d,vector3d)", "eevv"},
      {"l11(entity,vector3d,num)", "evn"},
  };

  testing_support::library_world w;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  // A reference into w, so w must stay declared above it.
  script_class_table& table = w.table;
  std::vector<std::string> log;
};

TEST_F(ScriptCallAction, each_of_the_twelve_layouts_arrives_in_the_next_script_pass_with_its_arguments_in_order) {
  entity a(entity_id("ANNA"), entity_flavor::ENTITY, 0u), b(entity_id("BORIS"), entity_flavor::ENTITY, 0u),
      c(entity_id("CARL"), entity_flavor::ENTITY, 0u);
  const vector3d v(1, 2, 3), u(4, 5, 6);
  const float n = 2.5f;
  // What each layout records, from the last argument back to the first.
  const std::vector<std::string> expected[count] = {
      {},
      {"ANNA"},
      {"2.50"},
      {"123"},
      {"BORIS", "ANNA"},
      {"CARL", "BORIS", "ANNA"},
      {"2.50", "ANNA"},
      {"2.50", "BORIS", "ANNA"},
      {"123", "ANNA"},
      {"456", "123", "ANNA"},
      {"456", "123", "BORIS", "ANNA"},
      {"2.50", "123", "ANNA"},
  };
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(layouts[i].signature);
    log.clear();
    // Each round releases the instance it used and the next takes it back, so one object passes
    // through all twelve layouts and every init has to replace what the former one left.
    script_call_action* s = script_call_action::cache::acquire(nullptr);
    const pooled_string sig(layouts[i].signature);
    switch (i) {
      case 0: s->init_none(sig); break;
      case 1: s->init(sig, &a); break;
      case 2: s->init_num(sig, n); break;
      case 3: s->init_vec(sig, v); break;
      case 4: s->init(sig, &a, &b); break;
      case 5: s->init(sig, &a, &b, &c); break;
      case 6: s->init(sig, &a, n); break;
      case 7: s->init(sig, &a, &b, n); break;
      case 8: s->init(sig, &a, v); break;
      case 9: s->init(sig, &a, v, u); break;
      case 10: s->init(sig, &a, &b, v, u); break;
      case 11: s->init(sig, &a, v, n); break;
    }
    EXPECT_EQ(s->layout, i);
    s->start();
    EXPECT_TRUE(s->is_running());
    ASSERT_NE(s->thread, nullptr);
    EXPECT_TRUE(log.empty()) << "not run at once";
    // The call is only queued by start. update stays false until a script pass has run the thread
    // to its end, and then returns true.
    EXPECT_FALSE(s->update(0.1f)) << "the thread waits for its pass";
    w.pass(0.1f);
    EXPECT_EQ(log, expected[i]);
    EXPECT_TRUE(s->update(0.1f)) << "done once the thread has finished";
    s->stop();
    s->release();
  }
}

TEST_F(ScriptCallAction, a_gone_entity_is_pushed_as_no_entity_and_a_missing_or_blocked_call_ends_at_once) {
  auto doomed = std::make_unique<entity>(entity_id("DOOMED"), entity_flavor::ENTITY, 0u);
  script_call_action* s = script_call_action::cache::acquire(nullptr);
  s->init(pooled_string("l1(entity)"), doomed.get());
  // The entity dies between init and start, so a raw pointer kept by the action would dangle; the
  // kept handle resolves to no entity instead.
  doomed.reset();
  s->start();
  w.pass(0.1f);
  EXPECT_EQ(log, std::vector<std::string>{"0"}) << "the handle of a gone entity finds nothing";
  s->stop();

  s->init_none(pooled_string("nothing_here()"));
  s->start();
  EXPECT_EQ(s->thread, nullptr);
  // An action that got no thread still counts as running after start; its first update reports it
  // finished, so the owner needs no special case for a failed call.
  EXPECT_TRUE(s->is_running());
  EXPECT_TRUE(s->update(0.1f));
  s->stop();

  // A call begun and not yet ended blocks other calls. The action's begin is refused, and the
  // pending call is closed by hand further down to leave the script system as it was.
  ASSERT_NE(begin_global_script_call(find_global_script_function("l0()")), nullptr);
  s->init_none(pooled_string("l0()"));
  s->start();
  EXPECT_EQ(s->thread, nullptr) << "another call is pending";
  EXPECT_TRUE(s->update(0.1f));
  end_global_script_call(false);
  s->stop();
  s->release();
}

// The thread has its argument from start on and does not need the action any more, so the number
// is still logged although the action went back to its cache before the pass.
TEST_F(ScriptCallAction, stopping_early_leaves_the_script_thread_running) {
  script_call_action* s = script_call_action::cache::acquire(nullptr);
  s->init_num(pooled_string("l2(num)"), 7.0f);
  s->start();
  s->stop();
  s->release();
  w.pass(0.1f);
  EXPECT_EQ(log, std::vector<std::string>{"7.00"});
}

}  // namespace
}  // namespace zv
