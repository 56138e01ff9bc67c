// The list classes through the call harness (exact words) and through scripts that walk them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "frontend/testing/frontend_double.h"
#include "script/script_binding.h"
#include "script/script_strings.h"
#include "scriptlib/classes/script_lists.h"
#include "scriptlib/testing/library_world.h"

namespace zv {
namespace {

using testing_support::library_world;
using testing_support::scoped_instance;

// Calls the bound functions directly on one thread's stack: push the words, invoke by class and
// signature, read back whatever words are left. The tests thus see the packed handles exactly as a
// script would.
class ScriptLists : public ::testing::Test {
protected:
  // The table and registries outlive a test, so lists are freed here, before the next test counts
  // them. This body runs before the members go, while the world and its thread still exist.
  ~ScriptLists() override { script_lists::destroy_all(); }

  // The words the call leaves on an emptied stack.
  std::vector<uint32_t> call(const char* class_name, const char* signature, std::vector<uint32_t> words) {
    // Drops whatever the last call left, so the words read below are this call's results alone.
    t->stack.top = 0;
    // The list or iterator goes first, then the arguments from left to right; a vector takes three
    // words.
    for (uint32_t v : words) t->stack.push_word(v);
    EXPECT_TRUE(w.again(t, class_name, signature, false)) << class_name << "::" << signature;
    std::vector<uint32_t> out;
    // Offsets run in bytes from the bottom, four to a word, so a returned vector comes out as x,
    // y, z.
    for (int at = 0; at < t->stack.top; at += 4) out.push_back(t->stack.word_at(at));
    return out;
  }
  uint32_t one(const char* class_name, const char* signature, std::vector<uint32_t> words) {
    const std::vector<uint32_t> out = call(class_name, signature, std::move(words));
    EXPECT_EQ(out.size(), 1u) << signature;
    // EXPECT does not stop the test, so an empty answer must not be indexed; 0 is never a valid
    // list or iterator word.
    return out.empty() ? 0 : out[0];
  }
  // For num this spells create_num_list(). The temporary string lives until the whole call
  // expression ends, so its c_str() stays valid.
  uint32_t create(const char* kind) { return one("_global_slc", ("create_" + std::string(kind) + "_list()").c_str(), {}); }
  static uint32_t num(float f) { return library_world::word(f); }
  std::vector<float> numbers(uint32_t list) {
    std::vector<float> out;
    const int n = static_cast<int>(library_world::num(one("num_list", "size()", {list})));
    for (int i = 0; i < n; ++i) out.push_back(library_world::num(one("num_list", "get_index(num)", {list, num(static_cast<float>(i))})));
    return out;
  }
  uint32_t str(const char* text) {
    // Keeps the string alive for the rest of the test, so its handle stays good; unique_ptr leaves
    // the object in place when texts grows.
    texts.push_back(std::make_unique<script_string>(pooled_string(text)));
    return texts.back()->handle();
  }
  std::string fatal_of(const char* class_name, const char* signature, std::vector<uint32_t> words) {
    return library_world::fatal_text([&] { call(class_name, signature, std::move(words)); });
  }

  library_world w;
  // Initialised from w, so w must be declared above it.
  vm_thread* t = w.thread();
  std::vector<std::unique_ptr<script_string>> texts;
};

// With no elements, begin and end both have index 0, while rbegin (size - 1) and rend both have
// index -1, so each pair is the same word.
TEST_F(ScriptLists, a_new_list_is_empty_with_begin_at_end_and_rbegin_at_rend) {
  for (const char* kind : {"vector3d", "num", "entity", "str", "widget"}) {
    const uint32_t l = create(kind);
    const std::string cls = std::string(kind) + "_list";
    EXPECT_EQ(library_world::num(one(cls.c_str(), "size()", {l})), 0.0f) << kind;
    EXPECT_EQ(one(cls.c_str(), "begin()", {l}), one(cls.c_str(), "end()", {l})) << kind;
    EXPECT_EQ(one(cls.c_str(), "rbegin()", {l}), one(cls.c_str(), "rend()", {l})) << kind;
  }
  EXPECT_EQ(script_lists::live_lists(), 5);
}

// An add to a full array reserves twice the count: the first goes from 0 to 1, the second to 2,
// the third to 4, the fourth fits and the fifth goes to 8.
TEST_F(ScriptLists, adding_five_vectors_grows_the_storage_through_1_2_4_and_8) {
  const uint32_t l = create("vector3d");
  std::vector<int> capacities;
  for (int i = 0; i < 5; ++i) {
    call("vector3d_list", "add(vector3d)", {l, num(static_cast<float>(i)), num(0), num(0)});
    capacities.push_back(script_lists::capacity_of(l));
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
  EXPECT_EQ(library_world::num(one("vector3d_list", "size()", {l})), 5.0f);
  EXPECT_EQ(call("vector3d_list", "get_index(num)", {l, num(3.9f)}), (std::vector<uint32_t>{num(3), num(0), num(0)}))
      << "the index is truncated";
}

TEST_F(ScriptLists, remove_by_value_takes_every_equal_element_and_keeps_the_order) {
  const uint32_t n = create("num");
  for (float v : {1.0f, 2.0f, 1.0f, 3.0f}) call("num_list", "add(num)", {n, num(v)});
  call("num_list", "remove(num)", {n, num(1)});
  EXPECT_EQ(numbers(n), (std::vector<float>{2, 3}));
  // After the removal 3 sits at index 1, so that is the element overwritten by 7.
  call("num_list", "set_index(num,num)", {n, num(1), num(7)});
  EXPECT_EQ(numbers(n), (std::vector<float>{2, 7}));

  const uint32_t v = create("vector3d");
  // 3.0000002f is the next float above 3, the smallest difference an exact comparison can see.
  for (float z : {3.0f, 3.0000002f, 3.0f}) call("vector3d_list", "add(vector3d)", {v, num(1), num(2), num(z)});
  call("vector3d_list", "remove(vector3d)", {v, num(1), num(2), num(3)});
  EXPECT_EQ(call("vector3d_list", "get_index(num)", {v, num(0)}), (std::vector<uint32_t>{num(1), num(2), num(3.0000002f)}))
      << "compared exactly";
  EXPECT_EQ(library_world::num(one("vector3d_list", "size()", {v})), 1.0f);

  const uint32_t s = create("str");
  // Every str() call makes a separate script string, so a match here can come only from the text.
  for (const char* text : {"a", "b", "a"}) call("str_list", "add(str)", {s, str(text)});
  call("str_list", "remove(str)", {s, str("a")});
  EXPECT_EQ(library_world::num(one("str_list", "size()", {s})), 1.0f);
  EXPECT_EQ(script_string::find(one("str_list", "get_index(num)", {s, num(0)}))->text, pooled_string("b"));
}

TEST_F(ScriptLists, remove_given_one_of_the_str_lists_own_elements_takes_every_element_of_its_text) {
  const uint32_t s = create("str");
  for (const char* text : {"a", "b", "a", "c", "a"}) call("str_list", "add(str)", {s, str(text)});
  // The first element's own string: it goes with the first match, before the rest are compared.
  call("str_list", "remove(str)", {s, one("str_list", "get_index(num)", {s, num(0)})});
  // ASSERT stops here on a wrong size, since reading a missing element below would be a fatal
  // script error.
  ASSERT_EQ(library_world::num(one("str_list", "size()", {s})), 2.0f);
  EXPECT_EQ(script_string::find(one("str_list", "get_index(num)", {s, num(0)}))->text, pooled_string("b"));
  EXPECT_EQ(script_string::find(one("str_list", "get_index(num)", {s, num(1)}))->text, pooled_string("c"));
}

TEST_F(ScriptLists, remove_by_iterator_takes_only_an_element_of_its_own_list) {
  const uint32_t a = create("num");
  const uint32_t b = create("num");
  for (float v : {10.0f, 20.0f, 30.0f}) {
    call("num_list", "add(num)", {a, num(v)});
    call("num_list", "add(num)", {b, num(v)});
  }
  const uint32_t b_second = one("num_list_iterator", "operator++()", {one("num_list", "begin()", {b})});
  EXPECT_EQ(one("num_list", "remove(num_list_iterator)", {a, b_second}), one("num_list", "end()", {a}))
      << "another list's iterator: end, nothing removed";
  EXPECT_EQ(numbers(a), (std::vector<float>{10, 20, 30}));
  // 20 goes and 30 moves down to index 1, so the returned word equals the one passed in.
  const uint32_t next = one("num_list", "remove(num_list_iterator)", {b, b_second});
  EXPECT_EQ(next, b_second) << "the same place, which now holds the next element";
  EXPECT_EQ(library_world::num(one("num_list_iterator", "get_num()", {next})), 30.0f);
  EXPECT_EQ(numbers(b), (std::vector<float>{10, 30}));
  // Here end (index 2) and rend (index -1) name no element; both calls answer end and leave b as
  // it is.
  EXPECT_EQ(one("num_list", "remove(num_list_iterator)", {b, one("num_list", "end()", {b})}), one("num_list", "end()", {b}));
  EXPECT_EQ(one("num_list", "remove(num_list_iterator)", {b, one("num_list", "rend()", {b})}), one("num_list", "end()", {b}));
}

// The forward loop branches on operator== and the backward loop on operator!=, so both comparisons
// are exercised. In the loop tests the list is at -12 once the iterator has been pushed again, and
// POP SPR -8 writes the moved iterator over the old one.
TEST_F(ScriptLists, a_script_walks_a_list_forward_to_end_and_back_to_rend) {
  std::vector<float> visited;
  // Lets the script report each number to the test; it writes to visited by reference, so visited
  // must outlive the run.
  bind_global("record(num)", [&visited](float v) { visited.push_back(v); });
  // The list stays at the bottom of the stack, the iterator above it.
  w.load("object _t global\nfunc _t()\n  RET\nfunc run()\n"
         "  BSL LFR _global_slc create_num_list()\n"
         "  PSH SPR -4\n  PSH NUM 1\n  BSL LFR num_list add(num)\n"
         "  PSH SPR -4\n  PSH NUM 2\n  BSL LFR num_list add(num)\n"
         "  PSH SPR -4\n  PSH NUM 3\n  BSL LFR num_list add(num)\n"
         "  PSH SPR -4\n  BSL LFR num_list begin()\n"
         "forward:\n"
         "  PSH SPR -4\n  PSH SPR -12\n  BSL LFR num_list end()\n"
         "  BSL LFR num_list_iterator operator==(num_list_iterator)\n  BF WORD forward_body\n  BRA WORD backward\n"
         "forward_body:\n"
         "  PSH SPR -4\n  BSL LFR num_list_iterator get_num()\n  BSL LFR _global_slc record(num)\n"
         "  PSH SPR -4\n  BSL LFR num_list_iterator operator++()\n  POP SPR -8\n  BRA WORD forward\n"
         "backward:\n"
         "  POP\n  PSH SPR -4\n  BSL LFR num_list rbegin()\n"
         "back_test:\n"
         "  PSH SPR -4\n  PSH SPR -12\n  BSL LFR num_list rend()\n"
         "  BSL LFR num_list_iterator operator!=(num_list_iterator)\n  BF WORD done\n"
         "  PSH SPR -4\n  BSL LFR num_list_iterator get_num()\n  BSL LFR _global_slc record(num)\n"
         "  PSH SPR -4\n  BSL LFR num_list_iterator operator--()\n  POP SPR -8\n  BRA WORD back_test\n"
         "done:\n  RET\n");
  // True means the thread ended on RET instead of waiting; the list the script made is left for
  // the fixture to destroy.
  EXPECT_TRUE(w.instance()->run_thread(w.thread(), false));
  EXPECT_EQ(visited, (std::vector<float>{1, 2, 3, 3, 2, 1}));
}

TEST_F(ScriptLists, str_elements_are_strings_of_their_own_until_they_are_removed) {
  const uint32_t s = create("str");
  const uint32_t given = str("first");
  call("str_list", "add(str)", {s, given});
  const uint32_t element = one("str_list", "get_index(num)", {s, num(0)});
  EXPECT_NE(element, given) << "a string of the list's own";
  // Five elements take the capacity from 1 through 2 and 4 to 8; only the pointers move, so the
  // first element's string keeps its handle.
  for (const char* text : {"b", "c", "d", "e"}) call("str_list", "add(str)", {s, str(text)});
  EXPECT_EQ(one("str_list_iterator", "get_str()", {one("str_list", "begin()", {s})}), element)
      << "the same element handle after the storage grew";
  ASSERT_NE(script_string::find(element), nullptr);
  EXPECT_EQ(script_string::find(element)->text, pooled_string("first"));
  // The argument is a third string with the same text; the element goes, while given stays.
  call("str_list", "remove(str)", {s, str("first")});
  EXPECT_EQ(script_string::find(element), nullptr) << "stale once removed";
  EXPECT_EQ(script_string::find(given)->text, pooled_string("first")) << "the script's own string is untouched";
  // After the removal the list is b, c, d, e, so index 3 is e.
  const uint32_t last = one("str_list", "get_index(num)", {s, num(3)});
  call("_global_slc", "destroy_str_list(str_list)", {s});
  EXPECT_EQ(script_string::find(last), nullptr) << "stale once its list is gone";
}

TEST_F(ScriptLists, entity_and_widget_lists_hold_handles_and_own_nothing) {
  // These two are declared before the entities, so they are destroyed after them.
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  entity crate(entity_id("CRATE"), entity_flavor::ENTITY, 0u);
  entity post(entity_id("POST"), entity_flavor::ENTITY, 0u);
  const uint32_t e = create("entity");
  // The crate is stored twice, as the same handle both times, so one removal leaves only the post.
  for (entity* x : {&crate, &post, &crate}) call("entity_list", "add(entity)", {e, x->script_handle()});
  call("entity_list", "remove(entity)", {e, crate.script_handle()});
  EXPECT_EQ(library_world::num(one("entity_list", "size()", {e})), 1.0f) << "every occurrence";
  EXPECT_EQ(one("entity_list_iterator", "get_entity()", {one("entity_list", "begin()", {e})}), post.script_handle());
  call("_global_slc", "destroy_entity_list(entity_list)", {e});
  EXPECT_EQ(signaller::from_script_handle(post.script_handle()), &post) << "the entity is left alone";

  testing_support::frontend_double front_end;
  testing_support::fake_widget hud("HUD", ""), bar("BAR", "");
  const uint32_t l = create("widget");
  for (ui_widget* x : {static_cast<ui_widget*>(&hud), static_cast<ui_widget*>(&bar)}) {
    call("widget_list", "add(widget)", {l, x->script_handle()});
  }
  EXPECT_EQ(one("widget_list", "get_index(num)", {l, num(1)}), bar.script_handle());
  call("widget_list", "clear()", {l});
  EXPECT_EQ(library_world::num(one("widget_list", "size()", {l})), 0.0f);
  EXPECT_EQ(script_lists::capacity_of(l), 0) << "the storage goes too";
  EXPECT_EQ(ui_widget::from_script_handle(hud.script_handle()), &hud) << "the widgets stay";
}

TEST_F(ScriptLists, reading_or_writing_outside_the_elements_is_a_fatal_script_error) {
  const uint32_t n = create("num");
  for (float v : {1.0f, 2.0f, 3.0f}) call("num_list", "add(num)", {n, num(v)});
  // Index 3 and index -1 are valid positions to hold, but there is no element at either to read.
  const uint32_t end = one("num_list", "end()", {n});
  const uint32_t rend = one("num_list", "rend()", {n});
  const uint32_t gone = create("num");
  call("num_list", "add(num)", {gone, num(1)});
  // Taken while the list is alive and kept after its destruction, to get a well-formed iterator
  // whose list is gone.
  const uint32_t gone_begin = one("num_list", "begin()", {gone});
  call("_global_slc", "destroy_num_list(num_list)", {gone});
  struct outside_case {
    const char* class_name;
    const char* signature;
    std::vector<uint32_t> words;
    const char* message;
  } cases[] = {
      {"num_list", "get_index(num)", {n, num(3)}, "get_index(num): index 3 is outside the list's 3 elements"},
      {"num_list", "get_index(num)", {n, num(-1)}, "get_index(num): index -1 is outside the list's 3 elements"},
      {"num_list", "set_index(num,num)", {n, num(7), num(0)}, "set_index(num,num): index 7 is outside the list's 3 elements"},
      {"num_list_iterator", "get_num()", {end}, "get_num(): index 3 is outside the list's 3 elements"},
      {"num_list_iterator", "get_num()", {rend}, "get_num(): index -1 is outside the list's 3 elements"},
      {"num_list_iterator", "get_num()", {gone_begin}, "get_num(): the iterator at 0 is of a list that is gone"},
      {"num_list_iterator", "operator--()", {rend}, "operator--(): an iterator at -1 cannot move further (its list has 3 elements)"},
  };
  for (const outside_case& c : cases) {
    // The prefix names instance, object and function, as a thread's fatal reports do; the message
    // follows on its own line.
    EXPECT_EQ(fatal_of(c.class_name, c.signature, c.words), std::string("__auto: _t::run():\n") + c.message + "\n")
        << c.signature;
  }
  // Moving and comparing an iterator of a list that is gone is fine; reading through it is not.
  const uint32_t moved = one("num_list_iterator", "operator++()", {gone_begin});
  // The words now differ in their index field (2 against 1), and true comes back as the number 1.
  EXPECT_EQ(library_world::num(one("num_list_iterator", "operator!=(num_list_iterator)", {moved, gone_begin})), 1.0f);
}

TEST_F(ScriptLists, after_the_world_goes_no_list_is_alive_and_old_handles_do_nothing) {
  const uint32_t s = create("str");
  call("str_list", "add(str)", {s, str("kept")});
  const uint32_t element = one("str_list", "get_index(num)", {s, num(0)});
  const uint32_t v = create("vector3d");
  create("widget");
  script_lists::destroy_all();
  EXPECT_EQ(script_lists::live_lists(), 0);
  EXPECT_EQ(script_string::find(element), nullptr) << "the str element was released";
  EXPECT_TRUE(call("_global_slc", "destroy_vector3d_list(vector3d_list)", {v}).empty()) << "does nothing";
  EXPECT_TRUE(call("_global_slc", "destroy_str_list(str_list)", {s}).empty()) << "twice neither";
  // Destroy ignores a stale handle, but a function that needs the list reports it.
  EXPECT_EQ(fatal_of("vector3d_list", "size()", {v}),
            "__auto: _t::run():\nreference to bad or uninitialized vector3d_list value\n");
  // The slot of v had its generation raised on removal, so even a list placed there again would
  // get a different word.
  const uint32_t fresh = create("vector3d");
  EXPECT_NE(fresh, v) << "a new list never takes an old handle";
}

TEST_F(ScriptLists, the_packing_limits_are_fatal_script_errors) {
  // Needs no list alive at the start, or the limit would be reached inside the loop.
  for (int i = 0; i < script_lists::max_live_lists; ++i) create("num");
  // The limit is checked before a list is made, so the refused call leaves the count at 1023.
  EXPECT_EQ(fatal_of("_global_slc", "create_num_list()", {}),
            "__auto: _t::run():\ncreate_num_list(): 1023 lists are alive, the most there can be\n");
  script_lists::destroy_all();
  const uint32_t n = create("num");
  // The last add makes the size 65534, whose end iterator stores 65535, the largest value of its
  // 16 bits.
  for (int i = 0; i < script_lists::max_elements; ++i) call("num_list", "add(num)", {n, num(1)});
  EXPECT_EQ(fatal_of("num_list", "add(num)", {n, num(1)}),
            "__auto: _t::run():\nadd(num): the list holds 65534 elements, the most it can\n");
  const uint32_t end = one("num_list", "end()", {n});
  // One more step would need index 65535, stored as 65536, which no longer fits.
  EXPECT_EQ(fatal_of("num_list_iterator", "operator++()", {end}),
            "__auto: _t::run():\noperator++(): an iterator at 65534 cannot move further (its list has 65534 elements)\n");
}

}  // namespace
}  // namespace zv
