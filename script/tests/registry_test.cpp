/*
 * Tests how library classes and functions register themselves, find each other by name and give up
 * the values they read. Each test builds a script_world first, because its table has to exist
 * before a plain new of a class or function can register in it. Parent names become pointers in
 * resolve_parents(), so tests that look at parents call it after creating the classes.
 */
#include "script/script_strings.h"
#include "script/tests/script_test_util.h"

namespace zv {
namespace {

using test::script_world;

TEST(Registry, built_in_classes_and_first_registration_wins) {
  script_world w;
  EXPECT_EQ(w.table.find_class("_global_slc")->value_size, 0);
  EXPECT_EQ(w.table.find_class("num")->value_size, 4);
  EXPECT_EQ(w.table.find_class("str")->value_size, 4);

  auto* first = new script_library_class("vector3d", 12);
  auto* second = new script_library_class("vector3d", 4);
  EXPECT_TRUE(first->registered);
  // A duplicate name leaves the first entry in place. The tests delete only the objects that lost,
  // here second and later f2; first and f1 stay registered.
  EXPECT_FALSE(second->registered);
  EXPECT_EQ(w.table.find_class("vector3d"), first);
  delete second;

  auto* f1 = new script_library_function(first, "length(vector3d)");
  auto* f2 = new script_library_function(first, "length(vector3d)");
  EXPECT_EQ(first->find_function("length(vector3d)"), f1);
  delete f2;
}

TEST(Registry, parents_resolve_by_name_and_functions_are_not_inherited) {
  script_world w;
  auto* base = new script_library_class("entity", 4);
  auto* derived = new script_library_class("camera", 4, "entity");
  auto* orphan = new script_library_class("ghost", 4, "nothing");
  new script_library_function(base, "get_name(entity)");
  w.table.resolve_parents();
  EXPECT_EQ(derived->parent, base);
  EXPECT_EQ(orphan->parent, nullptr);
  EXPECT_EQ(derived->find_function("get_name(entity)"), nullptr);
  EXPECT_EQ(base->find_instance(pooled_string("ANY")), 0u);
  // Unregistering a name the table does not hold has to be harmless, so this call comes before the
  // real removal of "ghost".
  w.table.unregister("not_there");
  w.table.unregister("ghost");
  EXPECT_EQ(w.table.find_class("ghost"), nullptr);
}

TEST(Registry, a_member_call_links_through_the_parents_nearest_first) {
  script_world w;
  // The parent "signaller" is named before that class exists. This works because resolve_parents()
  // runs after all three are created.
  auto* base = new script_library_class("entity", 4, "signaller");
  auto* signallers = new script_library_class("signaller", 4);
  auto* derived = new script_library_class("beam", 4, "entity");
  // Each pops its object and records which class's body ran.
  auto body = [&w](float mark) {
    return [&w, mark](vm_stack& stack, bool) {
      stack.pop_word();
      w.recorded.push_back(mark);
      return true;
    };
  };
  new test::raw_function(signallers, "disable()", body(1));
  new test::raw_function(base, "disable()", body(2));
  new test::raw_function(signallers, "enable()", body(3));
  w.table.resolve_parents();
  EXPECT_EQ(derived->find_inherited_function(pooled_string("disable()")), base->find_function(pooled_string("disable()")));
  EXPECT_EQ(derived->find_inherited_function(pooled_string("nothing()")), nullptr);

  // PSH SPR -4 copies the word just below the stack top. Each call pops its own copy, so the 7
  // pushed below is still there for the second call.
  w.load(test::program("  PSH SPR -4\n  BSL LFR beam disable()\n  PSH SPR -4\n  BSL LFR beam enable()\n"));
  vm_thread* t = w.start("_t", 1);
  t->stack.push_word(7);  // the object both calls take
  w.auto_instance("_t")->run_thread(t, false);
  EXPECT_EQ(w.recorded, (std::vector<float>{2, 3})) << "entity's own disable(), then signaller's enable()";

  // A line of parents that comes back to itself ends the walk without finding anything.
  auto* loop_a = new script_library_class("loop_a", 4, "loop_b");
  // Here loop_a leads to loop_b and back to loop_a, so a walk that only stopped at a null parent
  // would never end.
  new script_library_class("loop_b", 4, "loop_a");
  w.table.resolve_parents();
  EXPECT_EQ(loop_a->find_inherited_function(pooled_string("disable()")), nullptr);
}

TEST(Registry, read_values_and_release_them) {
  static int resets = 0;
  resets = 0;
  script_world w;
  set_static_string_reset([] { ++resets; });
  test::fixed_values src(1.5f, "read", "here");
  uint32_t word = 0;
  // A num is read into the word as float bits, a str as the handle of a script_string.
  w.table.find_class("num")->read_value(src, &word);
  EXPECT_EQ(vm_stack::to_float(word), 1.5f);
  w.table.find_class("str")->read_value(src, &word);
  ASSERT_NE(script_string::find(word), nullptr);
  EXPECT_EQ(script_string::find(word)->text, pooled_string("read"));
  w.table.release_all_values();
  EXPECT_EQ(resets, 1);
  set_static_string_reset(nullptr);
  // The string read for the value is gone with the release: its handle no longer designates it.
  EXPECT_EQ(script_string::find(word), nullptr);
}

TEST(Registry, library_function_numbers_find_the_live_function) {
  script_world w;
  auto* f = new script_library_function(global_script_library_class(), "noop()");
  // The number is copied while f is alive; after its class is unregistered, f must not be read.
  uint32_t n = f->number;
  EXPECT_EQ(find_library_function(n), f);
  w.table.unregister("_global_slc");
  EXPECT_EQ(find_library_function(n), nullptr);
}

}  // namespace
}  // namespace zv
