// Keyed values over an entity's components, the interfaces made on request, the push and the
// entity's own time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "entity/components/script_data_interface.h"
#include "entity/components/time_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/physics/physical_interface.h"
#include "scriptlib/entity/tests/entity_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::near_vector;

// A body that keeps what it was pushed with.
struct pushed_body : physical_interface {
  using physical_interface::physical_interface;
  // A null point is recorded as the origin, so a push that passes no pointer reads differently
  // from one that passes a real point. The push test relies on that difference.
  void apply_force(const vector3d& force, bool impulse, const vector3d* point, int code) override {
    pushes.push_back({force, impulse, point != nullptr ? *point : vector3d(0, 0, 0), code});
  }
  struct push {
    vector3d force;
    bool impulse;
    vector3d point;
    int code;
  };
  // Pushes are kept in call order, so back() is the latest one and the size counts every call
  // received.
  std::vector<push> pushes;
};

// Adds shortcuts for a damage interface, the warning text and string results to the shared script
// fixture.
class EntityInterfaces : public testing_support::entity_script_test {
protected:
  // The entity adopts the new interface and the caller gets a reference to the same object. A test
  // can therefore set fields directly and see them through the script calls.
  damage_interface& give_damage(entity* e) {
    auto* d = new damage_interface(e);
    e->damage.adopt(d);
    return *d;
  }
  // This is one shared buffer, returned by reference so that a test can clear it before the call
  // it wants to judge.
  static std::string& warnings() { return test_support::report_capture::debug_output; }
  // The result word refers to a string on the thread's stack. Its text is copied out, so the
  // comparison does not depend on what a later call does to that string.
  std::string text_result() const { return thread->stack.str_of(result_word()).text.c_str(); }
};

// TARGET_PRIORITY is given to both components with different values, 3 in the damage interface and
// 7 in the AI. Reading 3 shows which one answers first, while AI_EYE_ARC, which is set up only in
// the AI, shows that the search goes on to it.
TEST_F(EntityInterfaces, keys_ignore_case_and_the_damage_interface_answers_before_the_ai) {
  entity* e = make("GUARD");
  damage_interface& d = give_damage(e);
  auto* ai = new testing_support::recording_ai(e);
  e->ai = ai;
  ai->numbers.emplace_back(packed_name::from_string(pooled_string("TARGET_PRIORITY")), 7.0f);
  ai->numbers.emplace_back(packed_name::from_string(pooled_string("AI_EYE_ARC")), 2.5f);
  d.target_priority = 3.0f;

  // Written in upper case and read back below in two other spellings, so both the write and the
  // read have to ignore case.
  ASSERT_TRUE(call("set_ifc_num(str,num)", call_words() << e << text("HIT_POINTS") << 50.0f));
  struct row {
    const char* key;
    float value;
  } rows[] = {{"hit_points", 50.0f}, {"Hit_Points", 50.0f}, {"TARGET_PRIORITY", 3.0f}, {"ai_eye_arc", 2.5f}};
  for (const row& r : rows) {
    // Cleared for each row, so an empty buffer afterwards shows that this very read found its key.
    warnings().clear();
    ASSERT_TRUE(call("get_ifc_num(str)", call_words() << e << text(r.key)));
    EXPECT_EQ(result_num(), r.value) << r.key;
    EXPECT_EQ(warnings(), "") << r.key;
  }
}

// The first half shows that script data slots can be written in one case and read in the other.
// The second half uses keys that nothing answers, where each call still completes but leaves a
// warning naming the key and the function.
TEST_F(EntityInterfaces, a_key_no_component_answers_warns_and_reads_the_start_value) {
  entity* e = make("CRATE");
  ASSERT_TRUE(call("create_script_data_interface()", call_words() << e));
  ASSERT_TRUE(e->script_data);
  ASSERT_TRUE(call("set_ifc_str(str,str)", call_words() << e << text("sd_str_2") << text("kept")));
  ASSERT_TRUE(call("get_ifc_str(str)", call_words() << e << text("SD_STR_2")));
  EXPECT_EQ(text_result(), "kept");
  ASSERT_TRUE(call("set_ifc_vec(str,vector3d)", call_words() << e << text("SD_VEC_1") << vector3d(1, 2, 3)));
  ASSERT_TRUE(call("get_ifc_vec(str)", call_words() << e << text("sd_vec_1")));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(1, 2, 3), 0.0f));

  struct row {
    const char* signature;
    call_words words;
    // The warning repeats the key in the caller's own spelling, as the row with 'no_key' shows.
    // get_ifc_str words its warning differently from the other five calls, so the full text is
    // kept per row.
    const char* warning;
  } rows[] = {
      {"get_ifc_num(str)", call_words() << e << text("NO_KEY"), "No such value 'NO_KEY' for entity::get_ifc_num()"},
      {"set_ifc_num(str,num)", call_words() << e << text("NO_KEY") << 1.0f,
       "No such value 'NO_KEY' for entity::set_ifc_num()"},
      {"get_ifc_vec(str)", call_words() << e << text("TIME_DILATION"),
       "No such value 'TIME_DILATION' for entity::get_ifc_vec()"},
      {"set_ifc_vec(str,vector3d)", call_words() << e << text("no_key") << vector3d(1, 1, 1),
       "No such value 'no_key' for entity::set_ifc_vec()"},
      {"get_ifc_str(str)", call_words() << e << text("NO_KEY"),
       "No such script_return_stringue 'NO_KEY' for entity::get_ifc_str()"},
      {"set_ifc_str(str,str)", call_words() << e << text("NO_KEY") << text("x"),
       "No such value 'NO_KEY' for entity::set_ifc_str()"},
  };
  // It has to come before the loop. Without a time interface on the entity, the vector read of
  // TIME_DILATION would warn merely because nothing holds that key.
  ASSERT_TRUE(call("set_time_dilation(num)", call_words() << e << 0.5f));  // a time interface, never asked for vectors
  for (const row& r : rows) {
    warnings().clear();
    // An unknown key does not stop the script: the call must still report that it is done, for
    // setters as well as getters.
    ASSERT_TRUE(call(r.signature, r.words));
    EXPECT_THAT(warnings(), HasSubstr(r.warning));
  }
  ASSERT_TRUE(call("get_ifc_num(str)", call_words() << e << text("NO_KEY")));
  EXPECT_EQ(result_num(), 0.0f);
  ASSERT_TRUE(call("get_ifc_vec(str)", call_words() << e << text("NO_KEY")));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(0, 0, 0), 0.0f));
  // A failed string read leaves the result string alone. The text is still the one from the
  // successful read of SD_STR_2, although a failed get_ifc_str has already run in the loop.
  ASSERT_TRUE(call("get_ifc_str(str)", call_words() << e << text("NO_KEY")));
  EXPECT_EQ(text_result(), "kept") << "the result string keeps its last text";
}

TEST_F(EntityInterfaces, the_entity_time_is_its_own_once_set_and_the_world_s_before) {
  entity* e = make(nullptr);
  // A value other than 1 makes a read that falls back to the world distinguishable from a default.
  world->time_dilation = 0.25f;
  ASSERT_TRUE(call("get_time_dilation()", call_words() << e));
  EXPECT_EQ(result_num(), 0.25f);
  ASSERT_TRUE(call("get_time_mode()", call_words() << e));
  EXPECT_EQ(result_num(), 0.0f);
  EXPECT_FALSE(e->time) << "reads make nothing";

  // The rows run in order on one entity, so each starts from the state the last one left. A
  // dilation of -2 is raised to 0, and setting a dilation also selects mode 2. Modes are
  // truncated, 1.9 to 1 and -0.5 to 0, and leave the dilation at 1.5.
  struct row {
    const char* signature;
    float given;
    float dilation;
    int mode;
  } rows[] = {{"set_time_dilation(num)", -2.0f, 0.0f, 2},
              {"set_time_dilation(num)", 1.5f, 1.5f, 2},
              {"set_time_mode(num)", 1.9f, 1.5f, 1},
              {"set_time_mode(num)", -0.5f, 1.5f, 0}};
  for (const row& r : rows) {
    ASSERT_TRUE(call(r.signature, call_words() << e << r.given));
    ASSERT_TRUE(e->time);
    ASSERT_TRUE(call("get_time_dilation()", call_words() << e));
    EXPECT_EQ(result_num(), r.dilation) << r.signature << " " << r.given;
    ASSERT_TRUE(call("get_time_mode()", call_words() << e));
    // The script returns its mode as a float, so the expected integer is converted before the
    // exact comparison.
    EXPECT_EQ(result_num(), static_cast<float>(r.mode)) << r.signature << " " << r.given;
  }
  ASSERT_TRUE(call("get_ifc_num(str)", call_words() << e << text("TIME_DILATION")));
  EXPECT_EQ(result_num(), 1.5f) << "numbers reach the time interface";

  // The world still runs at 0.25 here. Reading 1 therefore shows that setting only the mode is
  // enough to detach the entity's dilation from the world's.
  entity* fresh = make(nullptr);
  ASSERT_TRUE(call("set_time_mode(num)", call_words() << fresh << 1.0f));
  ASSERT_TRUE(call("get_time_dilation()", call_words() << fresh));
  EXPECT_EQ(result_num(), 1.0f) << "a made time interface starts at 1";
}

TEST_F(EntityInterfaces, a_physical_interface_is_made_once_and_pushes_go_to_it_with_no_point) {
  entity* e = make(nullptr);
  ASSERT_TRUE(e->is_stationary());
  // A push on an entity with no physical interface completes and makes none, because the entity is
  // still without one when the next call creates it.
  ASSERT_TRUE(call("physical_ifc_apply_force(vector3d,num)", call_words() << e << vector3d(1, 0, 0) << 5.0f));
  ASSERT_TRUE(call("create_physical_interface()", call_words() << e));
  ASSERT_TRUE(e->physical);
  EXPECT_FALSE(e->is_stationary());
  physical_interface* made = e->physical.get();
  ASSERT_TRUE(call("create_physical_interface()", call_words() << e));
  EXPECT_EQ(e->physical.get(), made) << "kept";

  entity* body = make(nullptr);
  // The raw pointer is kept so that the recorded pushes can be read after the entity has adopted
  // the body.
  auto* pushed = new pushed_body(body);
  body->physical.adopt(pushed);
  // The direction is normalised before it is scaled by the force: (0, 0, 3) with 10 gives (0, 0,
  // 10), and (1, 1, 0) with 2 gives 2 / sqrt(2) = 1.414 on two axes. A zero direction has to give
  // a zero force and not a division by zero.
  struct row {
    vector3d direction;
    float f;
    vector3d force;
  } rows[] = {{{0, 0, 3}, 10.0f, {0, 0, 10}}, {{0, 0, 0}, 10.0f, {0, 0, 0}}, {{1, 1, 0}, 2.0f, {1.4142135f, 1.4142135f, 0}}};
  for (const row& r : rows) {
    ASSERT_TRUE(call("physical_ifc_apply_force(vector3d,num)", call_words() << body << r.direction << r.f));
    ASSERT_FALSE(pushed->pushes.empty());
    EXPECT_TRUE(near_vector(pushed->pushes.back().force, r.force));
    EXPECT_TRUE(pushed->pushes.back().impulse);
    // The body receives a real pointer to a point with 1e11 on each axis. A null pointer would
    // have been recorded as the origin and would fail here.
    EXPECT_TRUE(near_vector(pushed->pushes.back().point, vector3d(1e11f, 1e11f, 1e11f), 0.0f));
    EXPECT_EQ(pushed->pushes.back().code, 0);
  }
  // One push per row, so the zero direction is passed on as a zero force and not dropped.
  EXPECT_EQ(pushed->pushes.size(), 3u);
}

}  // namespace
}  // namespace zv
