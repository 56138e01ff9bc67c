// The text, number, message and debugging functions through the call harness, and clear_string
// through a script.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/base/random.h"
#include "core/testing/call_log.h"
#include "frontend/frontend_services.h"
#include "frontend/testing/frontend_double.h"
#include "script/script_strings.h"
#include "scriptlib/testing/library_world.h"

namespace zv {
namespace {

using testing_support::library_world;

// One script world and one thread serve all calls of a test. Arguments go onto the thread's own
// stack, the bound function replaces them with its result, and the result is read back from the
// bottom of that stack.
class TextFunctions : public ::testing::Test {
protected:
  using value = std::variant<float, const char*>;

  // Pushes the values (texts as script strings of their own) and calls the function.
  void call(const char* signature, const std::vector<value>& args) {
    // Drops the result of the previous call; otherwise it would lie below the new arguments and be
    // read again as part of the next result.
    t->stack.top = 0;
    for (const value& v : args) {
      if (std::holds_alternative<float>(v)) {
        t->stack.push_num(std::get<float>(v));
      } else {
        // The stack carries just the handle, so the string object must outlive the call. Held by
        // pointer, each object also keeps its address while the vector grows.
        texts.push_back(std::make_unique<script_string>(pooled_string(std::get<const char*>(v))));
        t->stack.push_word(texts.back()->handle());
      }
    }
    EXPECT_TRUE(w.again(t, "_global_slc", signature, false)) << signature;
  }
  std::string text_result() const {
    // The top counts bytes: 4 is exactly one word, the handle of the resulting string.
    EXPECT_EQ(t->stack.top, 4);
    script_string* s = script_string::find(t->stack.word_at(0));
    return s != nullptr ? s->text.c_str() : "<not a string>";
  }
  // Reads one float for every 4 bytes on the stack, so a vector3d result gives three numbers and a
  // function without a result gives none.
  std::vector<float> num_results() const {
    std::vector<float> out;
    for (int at = 0; at < t->stack.top; at += 4) out.push_back(library_world::num(t->stack.word_at(at)));
    return out;
  }

  library_world w;
  vm_thread* t = w.thread();
  std::vector<std::unique_ptr<script_string>> texts;
};

// str_append takes its number as an int, so 2.9 gives two blanks, and a negative count gives none.
// str_unpend subtracts first and truncates after: 6 - 2.5 = 3.5 keeps 3 characters. The kept
// length is then held within the text, so 40 (6 - 40 = -34) keeps nothing and -3 (6 + 3 = 9) keeps
// all 6.
TEST_F(TextFunctions, texts_compare_join_cut_and_format_as_their_table_says) {
  struct text_case {
    const char* signature;
    std::vector<value> args;
    const char* out;
  } cases[] = {
      {"str_append(str,str,num)", {"a", "b", 3.0f}, "a   b"},
      {"str_append(str,str,num)", {"a", "b", -1.0f}, "ab"},
      {"str_append(str,str,num)", {"a", "b", 2.9f}, "a  b"},
      {"str_append(str,str,num)", {"", "", 0.0f}, ""},
      {"str_unpend(str,num)", {"abcdef", 2.0f}, "abcd"},
      {"str_unpend(str,num)", {"abcdef", 0.0f}, "abcdef"},
      {"str_unpend(str,num)", {"abcdef", 2.5f}, "abc"},
      {"str_unpend(str,num)", {"abcdef", 6.0f}, ""},
      {"str_unpend(str,num)", {"abcdef", 40.0f}, ""},
      {"str_unpend(str,num)", {"abcdef", -3.0f}, "abcdef"},
      {"to_str(num)", {1.5f}, "1.500"},
      {"to_str(num)", {-2.0f / 3.0f}, "-0.667"},
      {"to_int_str(num)", {-2.7f}, "-2"},
      {"to_int_str(num)", {2.9f}, "2"},
  };
  for (const text_case& c : cases) {
    call(c.signature, c.args);
    EXPECT_EQ(text_result(), c.out) << c.signature;
  }
  t->stack.top = 0;
  // A vector3d parameter is three numbers on the stack, x pushed first, and the three come back as
  // a single text.
  for (float f : {1.0f, 2.5f, -3.0f}) t->stack.push_num(f);
  ASSERT_TRUE(w.again(t, "_global_slc", "to_str(vector3d)", false));
  EXPECT_EQ(text_result(), "<1.000, 2.500, -3.000>");
}

TEST_F(TextFunctions, a_long_text_of_str_unpend_is_cut_and_a_long_join_is_refused) {
  const std::string long_text(1000, 'x');
  call("str_unpend(str,num)", {long_text.c_str(), 10.0f});
  EXPECT_EQ(text_result(), std::string(990, 'x')) << "no fixed work buffer";
  // The length is added up before anything is copied: 1 + 5000 + 1 = 5002 exceeds 1022, so the
  // call fails before the fixed array in str_append is written.
  EXPECT_EQ(library_world::fatal_text([&] { call("str_append(str,str,num)", {"a", "b", 5000.0f}); }),
            "__auto: _t::run():\nstr_append(str,str,num): a text of 5002 characters is longer than 1022\n");
}

// strcmp reduces its answer to -1, 0 or 1. The byte 0xE9 is 233 unsigned and sorts after 'a',
// which is 97; as a signed value it would be negative and sort before it. random(0.9) truncates to
// 0 and is answered without a division. The trigonometric rows use angles whose results are exact,
// so plain equality works.
TEST_F(TextFunctions, numbers_compare_convert_and_measure_as_their_table_says) {
  struct number_case {
    const char* signature;
    std::vector<value> args;
    std::vector<float> out;
  } cases[] = {
      {"strcmp(str,str)", {"abc", "abd"}, {-1}},
      {"strcmp(str,str)", {"b", "a"}, {1}},
      {"strcmp(str,str)", {"", ""}, {0}},
      {"strcmp(str,str)", {"\xe9", "a"}, {1}},  // bytes compare unsigned
      {"str_length(str)", {"hello"}, {5}},
      {"text_width(str)", {"hello"}, {0}},  // takes the text, answers 0
      {"get_int_num(num)", {-2.7f}, {-2}},
      {"get_int_num(num)", {2.9f}, {2}},
      {"random(num)", {0.0f}, {0}},
      {"random(num)", {0.9f}, {0}},
      {"random(num)", {1.0f}, {0}},
      {"sin(num)", {0.0f}, {0}},
      {"cos(num)", {0.0f}, {1}},
      {"acos(num)", {1.0f}, {0}},
      {"sin_cos(num)", {0.0f}, {0, 1, 0}},
  };
  for (const number_case& c : cases) {
    call(c.signature, c.args);
    EXPECT_EQ(num_results(), c.out) << c.signature;
  }
}

TEST_F(TextFunctions, random_answers_0_to_n_less_1_for_n_and_for_minus_n) {
  // A fixed seed makes the draws the same on each run. The draw is never negative and the
  // remainder takes its sign, so -10 gives 0 to 9 just as 10 does; 10.9 truncates to 10.
  zv_srand(7);
  for (float n : {10.0f, -10.0f, 10.9f}) {
    std::set<float> seen;
    for (int i = 0; i < 400; ++i) {
      call("random(num)", {n});
      const float r = num_results().at(0);
      EXPECT_TRUE(r >= 0 && r <= 9 && r == std::floor(r)) << n << ": " << r;
      seen.insert(r);
    }
    // Each value was checked to be a whole number from 0 to 9, so ten different ones mean that the
    // whole range was drawn.
    EXPECT_EQ(seen.size(), 10u) << n;
  }
}

TEST_F(TextFunctions, clear_string_empties_the_string_object_for_every_later_use) {
  // The script's constant "hello" is one string object: once cleared, every use of it is empty;
  // "hello!" is another object.
  w.load("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n"
         "  PSH STR \"hello\"\n  BSL LFR _global_slc str_length(str)\n  POP SDR _t 0\n"
         "  PSH STR \"hello\"\n  BSL LFR _global_slc clear_string(str)\n"
         "  PSH STR \"hello\"\n  BSL LFR _global_slc str_length(str)\n  POP SDR _t 4\n"
         "  PSH STR \"hello!\"\n  BSL LFR _global_slc str_length(str)\n  POP SDR _t 8\n  RET\n");
  vm_thread* th = w.thread();
  EXPECT_TRUE(w.instance()->run_thread(th, false));
  // Static 0 holds the length before the clearing, static 4 the length of the same constant after
  // it, and static 8 that of the other constant, 6 characters and untouched.
  EXPECT_EQ(w.static_num(0), 5.0f);
  EXPECT_EQ(w.static_num(4), 0.0f);
  EXPECT_EQ(w.static_num(8), 6.0f);
}

TEST_F(TextFunctions, messages_go_to_the_front_end_and_the_hud_layout_answers_its_values) {
  testing_support::scoped_call_log log;
  testing_support::frontend_double front_end;
  // The values stand in the order x, y, width, height, scale, layer, flags. They all differ, so a
  // function reading the wrong field would be noticed.
  front_end.hud_layouts["HEALTH_BAR"] = ui_layout_values{0.25f, 0.5f, 0.125f, 0.0625f, 2.0f, 3, 0x41};
  call("post_message(str,num)", {"hello", 2.0f});
  EXPECT_EQ(t->stack.top, 0);
  EXPECT_EQ(front_end.last_message_color, 0xFFFFFFFFu) << "opaque white";
  // The number form formats with six decimals, so 1.5 reaches the front end as the text 1.500000.
  call("post_message(num,num)", {1.5f, 3.0f});
  EXPECT_EQ(testing_support::call_log(), (std::vector<std::string>{"post_message(hello,2)", "post_message(1.500000,3)"}));

  struct layout_case {
    const char* signature;
    // A name without an entry gives 0, except for the scale, which gives 1.
    float found, missing;
  } cases[] = {
      {"get_widget_pos_x(str)", 0.25f, 0},    {"get_widget_pos_y(str)", 0.5f, 0},
      {"get_widget_width(str)", 0.125f, 0},   {"get_widget_height(str)", 0.0625f, 0},
      {"get_widget_scale(str)", 2.0f, 1},     {"get_widget_layer(str)", 3, 0},
      {"get_widget_flags(str)", 0x41, 0},
  };
  for (const layout_case& c : cases) {
    call(c.signature, {"HEALTH_BAR"});
    EXPECT_EQ(num_results(), std::vector<float>{c.found}) << c.signature;
    call(c.signature, {"NO_SUCH_WIDGET"});
    EXPECT_EQ(num_results(), std::vector<float>{c.missing}) << c.signature << " of a name the layout lacks";
  }
}

// No front-end double is built here, so there is no post_message to call and post() drops the
// text. The layout functions answer as for an unknown name.
TEST_F(TextFunctions, without_a_front_end_messages_go_nowhere_and_layouts_answer_their_defaults) {
  call("post_message(str,num)", {"nobody", 1.0f});
  call("get_widget_scale(str)", {"HEALTH_BAR"});
  EXPECT_EQ(num_results(), std::vector<float>{1});
  call("get_widget_pos_x(str)", {"HEALTH_BAR"});
  EXPECT_EQ(num_results(), std::vector<float>{0});
}

// Doing nothing still includes taking the parameters off: the first two rows push eight words, 32
// bytes, and the top must be back at 0. The text "quit" given to console_exec is not carried out.
TEST_F(TextFunctions, the_debugging_aids_take_their_arguments_and_do_nothing) {
  struct aid_case {
    const char* signature;
    std::vector<value> args;
  } cases[] = {
      {"add_3d_debug_str(vector3d,vector3d,num,str)", {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, "text"}},
      {"add_2d_debug_str(vector3d,vector3d,num,str)", {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, "text"}},
      {"add_debug_sphere(vector3d,num)", {1.0f, 2.0f, 3.0f, 4.0f}},
      {"clear_debug_spheres()", {}},
      {"add_to_console(str)", {"text"}},
      {"console_exec(str)", {"quit"}},
  };
  for (const aid_case& c : cases) {
    call(c.signature, c.args);
    EXPECT_EQ(t->stack.top, 0) << c.signature;
  }
}

}  // namespace
}  // namespace zv
