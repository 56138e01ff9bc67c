// State switches, generic signals and damage from scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ai/testing/recording_ai.h"
#include "core/testing/call_log.h"
#include "entity/base/entity_names.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "frontend/testing/frontend_double.h"
#include "scriptlib/entity/tests/entity_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::near_vector;

// Calls entity script functions by signature, passing the entity as the first argument word, and
// checks what they leave behind in the C++ objects. The first group covers generic signals, the
// bits of the two flag words, the AI, the physical body and the age; the second gives entities a
// damage interface and reads the hit it recorded. Tables of rows drive most of the checks, and
// each row that needs untouched state makes its own entity. The calls run on the fixture's current
// thread, so a test that lets a pass end that thread must fetch another before it calls again.
class EntityStates : public testing_support::entity_script_test {};

TEST_F(EntityStates, a_generic_signal_is_raised_by_its_number_and_its_callback_runs_in_the_next_pass) {
  register_entity_signal_names();
  // The constructor run(entity) zeroes static 0 and registers heard() as the callback of
  // GENERIC_SIGNAL_5 on the entity it finds at SPR -4. Each run of heard() adds 1 to static 0, so
  // the static counts the callbacks.
  w.load(
      "object _t global\nstatic 64\nfunc _t()\n  RET\n"
      "func run(entity)\n  PSH NUM 0\n  POP SDR _t 0\n  PSH SPR -4\n  PSH PSIG entity::GENERIC_SIGNAL_5\n  SCB SFR _t heard()\n  RET\n"
      "func heard()\n  PSH SDR _t 0\n  INC\n  POP SDR _t 0\n  RET\n");
  entity* post = make("POST");
  vm_thread* attach_thread = w.thread();
  // The handle is the one argument of run(entity), so it has to be on the stack before the thread
  // runs.
  attach_thread->stack.push_word(post->script_handle());
  ASSERT_TRUE(w.instance()->run_thread(attach_thread, false));
  thread = w.thread(0);  // a thread of the constructor, which only returns, makes the calls

  // The number is truncated, not rounded: 5.9 raises signal 5.
  ASSERT_TRUE(call("raise_generic_signal(num)", call_words() << post << 5.9f));
  EXPECT_TRUE(post->test_raised(entity::GENERIC_SIGNAL_5));
  EXPECT_EQ(w.static_num(0), 0.0f) << "not yet";
  w.pass(0.1f);
  EXPECT_EQ(w.static_num(0), 1.0f) << "the callback ran in the next pass";
  thread = w.thread(0);  // the pass ended the last one

  // The fractions check truncation again: 2.9 must raise signal 2, not 3.
  struct row {
    float number;
    int signal;
  } rows[] = {{1.0f, entity::GENERIC_SIGNAL_1}, {2.9f, entity::GENERIC_SIGNAL_2}, {4.0f, entity::GENERIC_SIGNAL_4}};
  for (const row& r : rows) {
    // A new entity for each row keeps a signal raised by an earlier row out of the check below.
    entity* e = make(nullptr);
    ASSERT_TRUE(call("raise_generic_signal(num)", call_words() << e << r.number));
    // Looks at all five signals, so a call that raised a neighbour as well as the right one would
    // fail.
    for (int s = entity::GENERIC_SIGNAL_1; s <= entity::GENERIC_SIGNAL_5; ++s) {
      EXPECT_EQ(e->test_raised(s), s == r.signal) << r.number << " raised " << s;
    }
  }
}

TEST_F(EntityStates, a_generic_signal_outside_1_to_5_is_a_script_error_that_names_1_to_4) {
  entity* e = make("POST");
  struct row {
    float number;
    const char* text;
  } rows[] = {{0.0f, "$POST.raise_generic_signal(): 0.000not supported.  Use 1 to 4."},
              {6.0f, "$POST.raise_generic_signal(): 6.000not supported.  Use 1 to 4."},
              {-1.5f, "$POST.raise_generic_signal(): -1.500not supported.  Use 1 to 4."},
              {0.99f, "$POST.raise_generic_signal(): 0.990not supported.  Use 1 to 4."}};
  // The range check works on the truncated number, while the report prints the number as it was
  // passed, with three decimals. So 0.99 becomes 0 and is refused, yet appears as 0.990.
  for (const row& r : rows) {
    const std::string report = fatal_of([&] { call("raise_generic_signal(num)", call_words() << e << r.number); });
    EXPECT_THAT(report, HasSubstr("__auto: "));
    EXPECT_THAT(report, HasSubstr(r.text));
  }
}

TEST_F(EntityStates, the_switches_set_and_clear_their_flags) {
  struct row {
    const char* signature;
    // A pointer to member picks which of the two flag words the row reads, so one loop serves
    // both.
    uint32_t entity::*word;
    uint32_t mask;
    bool set_is_on;  // the flag is on after (num) 1
  } rows[] = {
      {"set_visible(num)", &entity::flag_word1, F1_VISIBLE, true},
      {"set_active(num)", &entity::flag_word1, F1_ACTIVE, true},
      {"enable_collisions(num)", &entity::flag_word1, F1_COLLISIONS, true},
      {"set_invulnerable(num)", &entity::flag_word2, F2_INVULNERABLE, true},
      {"set_hires_shadow(num)", &entity::flag_word1, F1_HIRES_SHADOW, true},
      {"set_targetting(num)", &entity::flag_word2, F2_NOT_TARGETABLE, false},
      {"set_targetting(num)", &entity::flag_word2, F2_BEAMABLE, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    entity* e = make(nullptr, vector3d(-1, 1, 0));
    // Any number but 0 switches on, negative ones and fractions included; an argument truncated to
    // an integer first would fail at 0.5. Each 0 follows a number that switched on, so the
    // clearing is really seen.
    for (float flag : {-1.0f, 0.0f, 0.5f, 0.0f}) {
      ASSERT_TRUE(call(r.signature, call_words() << e << flag));
      // For a row with set_is_on false the expectation turns round: with flag 0 both sides of the
      // inner comparison are false, so the bit must be on, and with -1 it must be off.
      EXPECT_EQ(((*e).*r.word & r.mask) != 0, (flag != 0.0f) == r.set_is_on) << flag;
    }
  }
  // The script's own query must agree with the switch, answering exactly 1 or 0.
  entity* e = make(nullptr);
  ASSERT_TRUE(call("enable_collisions(num)", call_words() << e << 1.0f));
  ASSERT_TRUE(call("collisions_enabled()", call_words() << e));
  EXPECT_EQ(result_num(), 1.0f);
  ASSERT_TRUE(call("enable_collisions(num)", call_words() << e << 0.0f));
  ASSERT_TRUE(call("collisions_enabled()", call_words() << e));
  EXPECT_EQ(result_num(), 0.0f);
}

TEST_F(EntityStates, set_targetting_off_then_on_leaves_the_entity_targetable_and_targetting) {
  entity* e = make("TARGET");
  // Off sets F2_NOT_TARGETABLE and clears F2_BEAMABLE; the call with 1 has to undo both, not just
  // one of them.
  ASSERT_TRUE(call("set_targetting(num)", call_words() << e << 0.0f));
  ASSERT_TRUE(call("set_targetting(num)", call_words() << e << 1.0f));
  EXPECT_EQ(e->flag_word2 & F2_NOT_TARGETABLE, 0u);
  EXPECT_NE(e->flag_word2 & F2_BEAMABLE, 0u);
  EXPECT_TRUE(e->is_targetable());
}

TEST_F(EntityStates, suspending_twice_and_unsuspending_once_brings_the_ai_back) {
  entity* e = make("GUARD");
  auto* ai = new testing_support::recording_ai(e);
  e->ai = ai;
  ASSERT_TRUE(call("suspend()", call_words() << e));
  ASSERT_TRUE(call("suspend()", call_words() << e));
  EXPECT_NE(e->flag_word1 & F1_SUSPENDED, 0u);
  // The second suspend() finds the entity suspended already and must not disable the AI again.
  // With a count of 2, the single unsuspend() below would leave it disabled.
  EXPECT_EQ(ai->disable_count, 1);
  ASSERT_TRUE(call("unsuspend()", call_words() << e));
  EXPECT_EQ(e->flag_word1 & F1_SUSPENDED, 0u);
  EXPECT_EQ(ai->disable_count, 0);
}

TEST_F(EntityStates, set_physical_switches_a_body_and_does_nothing_without_one) {
  entity* e = make("BOX");
  ASSERT_TRUE(call("set_physical(num)", call_words() << e << 1.0f));
  // The call succeeds without a body and must not create one.
  EXPECT_FALSE(e->physical);
  e->physical.adopt(new physical_interface(e));
  ASSERT_TRUE(call("set_physical(num)", call_words() << e << 1.0f));
  EXPECT_NE(e->physical->flags & physical_interface::ENABLED, 0u);
  ASSERT_TRUE(call("set_physical(num)", call_words() << e << 0.0f));
  EXPECT_EQ(e->physical->flags & physical_interface::ENABLED, 0u);
}

TEST_F(EntityStates, reset_starts_the_age_again_and_the_no_ops_only_take_their_arguments) {
  entity* e = make("OLD", vector3d(-1, 1, 0));
  e->set_age(12.0f);
  ASSERT_TRUE(call("reset()", call_words() << e));
  EXPECT_EQ(e->get_age(), 0.0f);
  // Taken after reset(), so the comparisons at the end cover the no-ops alone.
  const uint32_t w1 = e->flag_word1, w2 = e->flag_word2;
  const po placed = e->rel_po;
  struct row {
    const char* signature;
    call_words args;
  } rows[] = {{"start()", call_words()},
              {"stop()", call_words()},
              {"set_control_active(num)", call_words() << 1.0f},
              {"apply_blast(vector3d,num,num)", call_words() << vector3d(-1, 1, 0) << 5.0f << 100.0f}};
  for (const row& r : rows) {
    // The entity's word goes in front of the row's own arguments, the order in which the function
    // expects them.
    call_words in = call_words() << e;
    in.words.insert(in.words.end(), r.args.words.begin(), r.args.words.end());
    ASSERT_TRUE(call(r.signature, in));
    // An empty stack shows that the function popped every argument word and left no result. A word
    // left over would also upset the next row, which uses the same thread.
    EXPECT_EQ(thread->stack.top, 0) << r.signature;
  }
  EXPECT_EQ(e->flag_word1, w1);
  EXPECT_EQ(e->flag_word2, w2);
  EXPECT_TRUE(e->rel_po == placed);
}

// --- Damage --------------------------------------------------------------------------------------

class EntityDamage : public testing_support::entity_script_test {
protected:
  // Hands a new damage interface over to the entity and returns a reference for reading the
  // outcome. The tests count on its starting with 1000 hit points.
  damage_interface& give_damage(entity* e) {
    auto* d = new damage_interface(e);
    e->damage.adopt(d);
    return *d;
  }
};

TEST_F(EntityDamage, each_function_hands_one_hit_to_the_damage_interface) {
  // Seen from centre, the entity at (-1, 1, -1) lies at (3, 0, -4), a distance of 5, which gives
  // the unit direction (0.6, 0, -0.8) in the explosive rows.
  const vector3d centre(-4, 1, 3), at(-1, 2, 0);
  struct row {
    const char* what;
    const char* signature;
    call_words args;
    int hit_points;  // after, of 1000
    int kind;        // 0: no hit recorded
    // What the hit must hold: a directed hit keeps its vector at full length, an explosive one
    // points from the centre to the entity, and the second point is zero unless the call passes
    // one. An entity exactly at the centre gets a zero direction.
    vector3d position, direction, second;
  } rows[] = {
      {"plain, truncated", "apply_damage(num)", call_words() << 10.9f, 990, 1, {0, 0, 0}, {0, 0, -1}, {0, 0, 0}},
      {"plain of 0", "apply_damage(num)", call_words() << 0.0f, 1000, 0, {}, {}, {}},
      {"directed, not normalised", "apply_directed_damage(num,vector3d)", call_words() << 7.0f << vector3d(0, 0, 7),
       993, 2, {0, 0, 0}, {0, 0, 7}, {0, 0, 0}},
      {"explosive of 0", "apply_explosive_damage(num,vector3d)", call_words() << 0.0f << centre, 1000, 7, centre,
       {0.6f, 0, -0.8f}, {0, 0, 0}},
      {"explosive at a point", "apply_explosive_damage(num,vector3d,vector3d)", call_words() << 20.0f << centre << at,
       980, 7, centre, {0.6f, 0, -0.8f}, at},
      {"explosive at the centre", "apply_explosive_damage(num,vector3d)", call_words() << 1.0f << vector3d(-1, 1, -1),
       999, 7, {-1, 1, -1}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    entity* e = make(nullptr, vector3d(-1, 1, -1));
    damage_interface& d = give_damage(e);
    call_words in = call_words() << e;
    in.words.insert(in.words.end(), r.args.words.begin(), r.args.words.end());
    ASSERT_TRUE(call(r.signature, in));
    EXPECT_EQ(d.hit_points.value, r.hit_points);
    if (r.kind == 0) {
      // A plain hit of 0 is dropped before it is recorded, so there are no other fields to
      // compare. An explosive hit of 0 is still recorded, with kind 7.
      EXPECT_EQ(d.last_hit.valid, 0);
      continue;
    }
    EXPECT_EQ(d.last_hit.kind, r.kind);
    EXPECT_EQ(d.last_hit.source.get(), nullptr);
    EXPECT_TRUE(near_vector(d.last_hit.hit_pos, r.position));
    EXPECT_TRUE(near_vector(d.last_hit.hit_dir, r.direction));
    EXPECT_TRUE(near_vector(d.last_hit.hit_aux, r.second));
  }
  entity* bare = make("BARE");
  ASSERT_TRUE(call("apply_damage(num)", call_words() << bare << 50.0f)) << "no damage interface: nothing";
}

TEST_F(EntityDamage, seriously_kill_kills_a_hero_under_the_invulnerable_bonus_and_puts_the_bonus_back) {
  testing_support::frontend_double front_end;
  // With this bonus on, the kill works only if the function lifts it first.
  front_end.bonus[15] = 1;
  entity* hero = make("HERO", vector3d(-1, 1, 0));
  world->heroes[0] = hero;
  world->hero_count = 1;
  damage_interface& d = give_damage(hero);
  testing_support::scoped_call_log log;
  ASSERT_TRUE(call("seriously_kill()", call_words() << hero));
  EXPECT_EQ(d.hit_points.value, 0);
  EXPECT_EQ(d.last_hit.kind, DAMAGE_PLAIN);
  // Both calls and their order matter: the bonus goes off before the hit and on again after it.
  // The final value alone could not tell this from a bonus that was never touched.
  EXPECT_EQ(testing_support::calls_with_prefix({"set_bonus"}),
            (std::vector<std::string>{"set_bonus(15,0)", "set_bonus(15,1)"}));
  EXPECT_EQ(front_end.bonus[15], 1);
  // Empties the hero slot, so the second half runs with an entity that is not the hero.
  world->heroes[0] = nullptr;

  entity* spared = make("SPARED");
  damage_interface& spared_damage = give_damage(spared);
  // This is the entity's own flag, not the bonus; seriously_kill() does not lift it, and the hit
  // points stay at 1000.
  spared->flag_word2 |= F2_INVULNERABLE;
  ASSERT_TRUE(call("seriously_kill()", call_words() << spared));
  EXPECT_EQ(spared_damage.hit_points.value, 1000) << "an invulnerable entity is spared";
  EXPECT_EQ(front_end.bonus[15], 1);
}

}  // namespace
}  // namespace zv
