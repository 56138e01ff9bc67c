// The class "trigger": triggers named in code and data, the four script-made kinds and their
// shapes, the occupants' list against the shape, who set one off, and switching off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "items/triggers/trigger.h"
#include "scriptlib/items/tests/item_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::from_data;
using testing_support::near_vector;

// Drives the script class trigger mostly through script calls, with a live manager whose list the
// made triggers join. A test makes a trigger by signature, moves entities about, and asks the
// trigger questions through on and num_of. Two kinds of answer are kept apart: the shape, which
// follows an entity's position at once, and the occupants' list, which changes only after
// manager.test_triggers() has run. Tests of occupants or of LEAVE therefore need a hero in place
// and a pass before they look.
class TriggerClass : public testing_support::item_script_test {
protected:
  // Clears the triggers while the base fixture is still whole, since a derived destructor's body
  // runs before the base is torn down.
  ~TriggerClass() override { manager.clear(); }

  script_library_class& cls() { return *w.table.find_class(pooled_string("trigger")); }
  // Also puts the entity in the world's first hero slot; the tests that expect a trigger pass to
  // notice somebody use this in place of make.
  entity* hero(const char* name, const vector3d& p) {
    entity* e = make(name, p);
    world->heroes[0] = e;
    return e;
  }
  // A member of the trigger t.
  bool on(trigger* t, const char* signature, const call_words& args = call_words()) {
    // The trigger's handle goes in first, as the object the member is called on, and the
    // signature's own arguments follow it.
    call_words in;
    in.words.push_back(t->script_handle());
    in.words.insert(in.words.end(), args.words.begin(), args.words.end());
    return call("trigger", signature, in);
  }
  float num_of(trigger* t, const char* signature, entity* e) {
    EXPECT_TRUE(on(t, signature, call_words() << e));
    return result_num();
  }
  trigger* made(const char* signature, const call_words& args) {
    EXPECT_TRUE(call("_global_slc", signature, args));
    // The result word is resolved as a signaller and asked for its kind before the downcast, which
    // is valid only for a real trigger. A null handle or another kind gives null, so callers can
    // assert on it.
    auto* s = signaller::from_script_handle(result_word());
    return s != nullptr && s->is_trigger() ? static_cast<trigger*>(s) : nullptr;
  }
  // The LEAVE signals t raises from now on.
  void count_leaves(trigger* t) {
    // The plus turns the captureless lambda into a plain function pointer, so the counter has to
    // travel as the void pointer.
    t->get_signal(trigger::LEAVE)->add_callback(+[](signaller*, void* n) { ++*static_cast<int*>(n); }, &leaves, false);
  }

  // create_trigger fails the call while trigger_manager::instance is null, so even tests that
  // never mention this member depend on it.
  trigger_manager manager;
  int leaves = 0;
};

TEST_F(TriggerClass, names_find_the_newest_trigger_of_that_exact_name_and_an_unknown_one_is_null) {
  trigger* door = manager.create_point_trigger(vector3d(0, 0, 0), 2);
  door->name = pooled_string("WEST_DOOR");
  // Two triggers share one name so that the lookup has a choice to make, and the later one must
  // win.
  trigger* newer = manager.create_point_trigger(vector3d(5, 0, 0), 2);
  newer->name = pooled_string("WEST_DOOR");
  EXPECT_EQ(cls().find_instance(pooled_string("WEST_DOOR")), newer->script_handle());
  // Unlike a scanner's name, an unknown trigger name does not end the program: it gives handle 0,
  // which a script can test.
  for (const char* name : {"west_door", "NOBODY", "NULL"}) {
    EXPECT_EQ(cls().find_instance(pooled_string(name)), 0u) << name;
  }
  EXPECT_EQ(from_data(cls(), "WEST_DOOR"), newer->script_handle());
  EXPECT_EQ(from_data(cls(), "west_door"), 0u) << "case is kept";
  EXPECT_EQ(cls().parent_name, pooled_string("signaller"));
  EXPECT_EQ(cls().value_size, 4);
}

TEST_F(TriggerClass, each_creator_makes_an_anonymous_trigger_at_the_head_of_the_list_with_its_shape) {
  entity* post = make("POST", vector3d(10, 0, 0));
  entity* walker = make("WALKER");
  // The spots sit on and just within each boundary, and the boundary itself is outside. For the
  // sphere about (1, 0, 0) with radius 5, x = 6 is exactly 5 away and fails, while 5.99 is 4.99
  // away and passes. For the plane through y = 10 facing up, 10 fails and 10.01 passes.
  struct row {
    const char* signature;
    call_words args;
    vector3d position;
    // where the walker stands, and whether that is inside
    std::vector<std::pair<vector3d, bool>> spots;
  } rows[] = {
      {"create_trigger(vector3d,num)", call_words() << vector3d(1, 0, 0) << 5.0f, vector3d(1, 0, 0),
       {{vector3d(6, 0, 0), false}, {vector3d(5.99f, 0, 0), true}, {vector3d(1, 0, -5), false}}},
      {"create_trigger(vector3d,vector3d)", call_words() << vector3d(0, 10, 0) << vector3d(0, 1, 0), vector3d(0, 10, 0),
       {{vector3d(3, 10, 0), false}, {vector3d(3, 10.01f, 0), true}, {vector3d(0, 9, 0), false}}},
      {"create_trigger(entity,num)", call_words() << post << 3.0f, vector3d(10, 0, 0),
       {{vector3d(13, 0, 0), false}, {vector3d(12, 0, 0), true}, {vector3d(0, 0, 0), false}}},
  };
  for (const row& r : rows) {
    trigger* t = made(r.signature, r.args);
    ASSERT_NE(t, nullptr) << r.signature;
    // Each new trigger must displace the previous one as head, which holds only if creators insert
    // at the front.
    EXPECT_EQ(manager.head, t) << r.signature;
    EXPECT_EQ(t->name, pooled_string("ANONYMOUS")) << r.signature;
    ASSERT_TRUE(on(t, "get_abs_position()"));
    EXPECT_TRUE(near_vector(result_vector(), r.position)) << r.signature;
    for (const auto& [spot, inside] : r.spots) {
      // Moving the walker is enough, with no trigger pass, because within tests the shape against
      // the present position.
      walker->set_rel_position(spot);
      EXPECT_EQ(num_of(t, "within(entity)", walker), inside ? 1.0f : 0.0f)
          << r.signature << " at " << spot.x << " " << spot.y << " " << spot.z;
    }
  }
  // Kept out of the table because POST was given no convex box, so there is no spot that could be
  // inside.
  trigger* box = made("create_trigger(entity)", call_words() << post);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(manager.head, box);
  EXPECT_NE(dynamic_cast<box_trigger*>(box), nullptr);
  ASSERT_TRUE(on(box, "get_abs_position()"));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(10, 0, 0)));
  EXPECT_EQ(num_of(box, "within(entity)", walker), 0.0f) << "an entity without a box holds nothing";
  // The binding answers false for null before it asks the shape, which takes its entity by
  // reference.
  EXPECT_EQ(num_of(box, "within(entity)", nullptr), 0.0f) << "nor is null in any shape";
}

TEST_F(TriggerClass, a_box_trigger_holds_what_is_inside_its_entitys_box) {
  entity* crate = make("CRATE", vector3d(10, 0, 0), entity_flavor::BOX_TRIGGER);
  crate->create_convex_box();
  // One outward normal for each face; with every distance 1 the box reaches one unit from the
  // crate along each axis.
  const vector3d normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i) {
    crate->convex_box->planes[i].normal = normals[i];
    crate->convex_box->planes[i].d = 1;  // a 2 x 2 x 2 box about the crate
  }
  entity* walker = make("WALKER");
  trigger* t = made("create_trigger(entity)", call_words() << crate);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(dynamic_cast<box_trigger*>(t), nullptr);
  struct row {
    vector3d at;
    // Here the face counts as inside, unlike the sphere's surface: the crate is at x = 10, so (11,
    // 0.5, -0.5) is offset by exactly 1 and passes, while 11.1 is offset by 1.1 and fails.
    bool inside;
  } rows[] = {{vector3d(10, 0, 0), true}, {vector3d(11, 0.5f, -0.5f), true}, {vector3d(11.1f, 0, 0), false},
              {vector3d(0, 0, 0), false}};
  for (const row& r : rows) {
    walker->set_rel_position(r.at);
    EXPECT_EQ(num_of(t, "within(entity)", walker), r.inside ? 1.0f : 0.0f) << r.at.x << " " << r.at.y << " " << r.at.z;
  }
}

TEST_F(TriggerClass, an_entity_triggers_position_follows_its_entity) {
  entity* post = make("POST", vector3d(10, 0, 0));
  trigger* t = made("create_trigger(entity,num)", call_words() << post << 3.0f);
  // The move comes after creation, so a trigger that had copied its entity's position would still
  // answer (10, 0, 0).
  post->set_rel_position(vector3d(-4, 2, 1));
  ASSERT_TRUE(on(t, "get_abs_position()"));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(-4, 2, 1)));
}

TEST_F(TriggerClass, contains_reads_the_occupants_after_a_trigger_pass_and_within_the_shape_at_once) {
  entity* runner = hero("RUNNER", vector3d(1, 0, 0));
  trigger* t = made("create_trigger(vector3d,num)", call_words() << vector3d(0, 0, 0) << 5.0f);
  ASSERT_TRUE(on(t, "set_multiple_entrance(num)", call_words() << 1.0f));
  EXPECT_EQ(num_of(t, "within(entity)", runner), 1.0f);
  // The runner is 1 from the centre of a radius of 5, yet the list is still empty because no pass
  // has run.
  EXPECT_EQ(num_of(t, "contains(entity)", runner), 0.0f) << "right after create_trigger";
  manager.test_triggers();
  EXPECT_EQ(num_of(t, "contains(entity)", runner), 1.0f);
  ASSERT_TRUE(on(t, "get_triggered_ent()"));
  EXPECT_EQ(result_entity(), runner);
  // Gone from the shape but not yet from the list.
  runner->set_rel_position(vector3d(9, 0, 0));
  EXPECT_EQ(num_of(t, "within(entity)", runner), 0.0f);
  EXPECT_EQ(num_of(t, "contains(entity)", runner), 1.0f);
  EXPECT_EQ(num_of(t, "contains(entity)", nullptr), 0.0f);
}

TEST_F(TriggerClass, the_triggering_entity_deleted_since_reads_null) {
  entity* runner = hero("RUNNER", vector3d(1, 0, 0));
  trigger* t = made("create_trigger(vector3d,num)", call_words() << vector3d(0, 0, 0) << 5.0f);
  manager.test_triggers();
  // The hero slot and the entity lists must let go of the runner before the delete, or the world
  // would keep dangling pointers. The trigger is told nothing and has to find out through its
  // handle.
  world->heroes[0] = nullptr;
  world->remove_from_entity_lists(runner);
  delete runner;
  ASSERT_TRUE(on(t, "get_triggered_ent()"));
  EXPECT_EQ(result_word(), 0u);
}

TEST_F(TriggerClass, switching_an_occupied_trigger_off_raises_leave_once) {
  hero("RUNNER", vector3d(1, 0, 0));
  trigger* t = made("create_trigger(vector3d,num)", call_words() << vector3d(0, 0, 0) << 5.0f);
  count_leaves(t);
  manager.test_triggers();
  // LEAVE is expected only from an occupied trigger, so this must hold before the switch-off means
  // anything.
  ASSERT_TRUE(t->inside);
  ASSERT_TRUE(on(t, "set_active(num)", call_words() << 0.0f));
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(t->active);
  ASSERT_TRUE(on(t, "set_active(num)", call_words() << 0.0f));
  EXPECT_EQ(leaves, 1) << "nothing the second time";
  // The runner still stands in the shape, so only the inactive state keeps this pass from having
  // an effect.
  manager.test_triggers();
  EXPECT_EQ(leaves, 1) << "an inactive trigger tests nothing";
  // A fraction switches it on: the number is compared with zero, not truncated, which would have
  // turned 0.5 into off.
  ASSERT_TRUE(on(t, "set_active(num)", call_words() << 0.5f));
  EXPECT_TRUE(t->active);
}

TEST_F(TriggerClass, the_flags_follow_their_numbers) {
  trigger* t = made("create_trigger(vector3d,num)", call_words() << vector3d(0, 0, 0) << 5.0f);
  // The zero after each nonzero value resets both flags, so each row is a visible change. -0.25
  // must count as on although it would truncate to 0.
  struct row {
    float value;
    bool on;
  } rows[] = {{1, true}, {0, false}, {-0.25f, true}, {0, false}};
  for (const row& r : rows) {
    ASSERT_TRUE(on(t, "set_use_any_char(num)", call_words() << r.value));
    ASSERT_TRUE(on(t, "set_multiple_entrance(num)", call_words() << r.value));
    EXPECT_EQ(t->use_any_character, r.on) << r.value;
    EXPECT_EQ(t->multiple_entrance, r.on) << r.value;
  }
}

TEST_F(TriggerClass, a_stale_trigger_value_is_the_bindings_fatal_report) {
  trigger* t = manager.create_point_trigger(vector3d(0, 0, 0), 2);
  // Read while the trigger is still there, since the pointer must not be used after
  // remove_trigger.
  const uint32_t handle = t->script_handle();
  manager.remove_trigger(t);
  // Built by hand because on() would ask the removed trigger for its handle.
  call_words in;
  in.words.push_back(handle);
  EXPECT_THAT(fatal_of([&] { call("trigger", "get_abs_position()", in); }),
              HasSubstr("reference to bad or uninitialized trigger value"));
}

TEST_F(TriggerClass, a_script_makes_a_trigger_and_asks_about_an_entity) {
  // The new trigger's handle goes to static 0, the answer of within to 4 and that of contains to
  // 8. The guard is read at SPR -8, not -4, because the trigger's word has already been pushed
  // above it.
  w.load("object _t global\nstatic 16\nfunc _t()\n  RET\nfunc run(entity)\n"
         "  PSH NUM 0\n  PSH NUM 0\n  PSH NUM 0\n  PSH NUM 5\n  BSL LFR _global_slc create_trigger(vector3d,num)\n"
         "  POP SDR _t 0\n"
         "  PSH SDR _t 0\n  PSH SPR -8\n  BSL LFR trigger within(entity)\n  POP SDR _t 4\n"
         "  PSH SDR _t 0\n  PSH SPR -8\n  BSL LFR trigger contains(entity)\n  POP SDR _t 8\n  RET\n");
  // At 4.5 from the origin the guard is inside the script's radius of 5.
  entity* guard = make("GUARD", vector3d(0, 0, 4.5f));
  vm_thread* th = w.thread();
  th->stack.push_word(guard->script_handle());
  ASSERT_TRUE(w.instance()->run_thread(th, false));
  ASSERT_NE(manager.head, nullptr);
  EXPECT_EQ(w.static_word(0), manager.head->script_handle());
  EXPECT_EQ(w.static_num(4), 1.0f);
  // No trigger pass runs during the script, so the list is still empty although the shape already
  // holds the guard.
  EXPECT_EQ(w.static_num(8), 0.0f);
}

}  // namespace
}  // namespace zv
