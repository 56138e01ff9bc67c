// Library functions written as typed bodies: values popped and checked from the signature, results
// pushed, waits, and the errors each of these can meet.
#include <memory>

#include "core/signal/signaller.h"
#include "script/script_binding.h"
#include "script/tests/script_test_util.h"

namespace zv {

// A test-only handle kind whose class is registered with a value size the body does not use.
struct gizmo {};
// Gives bind_global what it needs to accept a gizmo. It stands outside the unnamed namespace
// because a specialisation has to be declared in a namespace that encloses its template. The stub
// results are enough, since the one program that names a gizmo is refused before it runs.
template <>
struct script_handle_kind<gizmo> {
  static constexpr const char* class_name = "gizmo";
  static gizmo* find(uint32_t) { return nullptr; }
  static uint32_t handle_of(gizmo&) { return 0; }
};

namespace {

using test::script_world;
using testing::HasSubstr;

// Takes the num on top of the stack and appends it to the world's recorded list. Used several
// times in a row it records the values from the top down.
const std::string rec = "  BSL LFR _global_slc record(num)\n";

// The bodies every case below may call.
void bind_samples() {
  // The signature text decides what the script pushes, the lambda's parameter types what the body
  // receives, and the two must agree. The tests call this after making the script_world and before
  // load, because load is where the script's calls are matched to these functions.
  bind_global("half(num)", [](float v) { return v / 2; });
  // A num is a float on the stack; an int parameter drops the fraction towards zero, so 2.9 gives
  // 2 and -2.9 gives -2.
  bind_global("count(num)", [](int n) { return n; });
  // Compared with zero, not converted to int first: 0.5 counts as true. The result goes back as 1
  // or 0.
  bind_global("flag(num)", [](bool on) { return on; });
  bind_global("length(str)", [](const pooled_string& s) { return s.length(); });
  // The first text, n blanks, then the second: a computed text goes into the result ring.
  bind_global("append(str,str,num)", [](const pooled_string& a, const pooled_string& b, int n) {
    pooled_string out = a;
    for (int i = 0; i < n; ++i) out += " ";
    return out + b;
  });
  bind_global("greeting()", [] { return pooled_string("hello"); });
  bind_global("y_of(vector3d)", [](vector3d v) { return v.y; });
  // Same kind of parameter as y_of but taken by const reference; both forms have to bind.
  bind_global("z_of(vector3d)", [](const vector3d& v) { return v.z; });
  bind_global("up(num)", [](float h) { return vector3d(0, h, 0); });
  // A point that places something: only a finite one gets here.
  bind_global("place(vector3d)", [](finite_vector3d p) { return p.x + p.y + p.z; });
  // Receives the string object itself and not just its text, so the change is seen by whoever
  // holds the same object later.
  bind_global("clear(str)", [](script_string& s) { s.text = pooled_string(); });
  // Waits as many runs as its argument says, counting down in its own argument word.
  bind_global("count_down(num)", [](script_call& call, float n) {
    if (n > 0) {
      // The new count must be stored before the wait: the next run calls this body again and reads
      // its argument afresh. Starting from 3, the body waits with 2, 1 and 0 stored, and the
      // fourth run goes through.
      call.set_arg_num(0, n - 1);
      call.wait();
    }
  });
  // Waits while its vector's x is above 0, one lower each run, kept in its own argument words;
  // done, it answers y + z, which the rewriting left alone.
  bind_global("walk_down(vector3d)", [](script_call& call, vector3d v) {
    if (v.x > 0) {
      // All three words are rewritten, so y and z have to be passed back unchanged for the final
      // sum. From (3, 7, 9) the vector ends as (0, 7, 9) and the answer is 16.
      call.set_arg_vector3d(0, vector3d(v.x - 1, v.y, v.z));
      call.wait();
    }
    return v.y + v.z;
  });
  // Rewrites a parameter its signature does not have.
  bind_global("poke(num)", [](script_call& call, float) { call.set_arg_num(1, 0); });
  // Writes a vector into a num parameter.
  bind_global("poke_vector(num,num,num)", [](script_call& call, float, float, float) {
    // Parameter 0 exists but is a num. Three nums take as many words as one vector3d, so the check
    // has to go by the parameter's class and not by the room available.
    call.set_arg_vector3d(0, vector3d(0, 0, 0));
  });
}

// The body is wrapped by test::program into function run of object _t, which is function 1;
// function 0 is the constructor.
struct binding_case {
  const char* name;
  std::string body;
  std::vector<float> recorded;
};

class BoundFunction : public testing::TestWithParam<binding_case> {};

TEST_P(BoundFunction, takes_its_values_and_leaves_its_result) {
  const binding_case& c = GetParam();
  script_world w;
  bind_samples();
  w.load(test::program(c.body));
  script_object_instance* inst = w.auto_instance("_t");
  vm_thread* t = w.start("_t", 1);
  // Read while the thread certainly exists. After a run that may have ended it, the loop asks the
  // instance through has_thread and does not touch t.
  const uint32_t serial = t->serial;
  // The limit of 10 turns a body that keeps waiting into a failure of the next check instead of an
  // endless loop. The longest cases here need 4 runs.
  for (int run = 0; run < 10 && inst->has_thread(t, serial); ++run) inst->run_thread(t, false);
  EXPECT_FALSE(inst->has_thread(t, serial)) << "the thread ran to its end";
  EXPECT_EQ(w.recorded, c.recorded);
}

// Values are pushed in signature order, so the last parameter is on top. In finite_point the sum 1
// - 2 + 3.5e30 is 3.5e30 in a float, and the case shows that a huge but finite coordinate is let
// through. In string_object_changed_in_place both pushes of "x" give the same string object, so
// clearing it makes the second length 0. SEQ STR compares texts and leaves 1 when they match.
const binding_case binding_cases[] = {
    {"num", "  PSH NUM 3\n  BSL LFR _global_slc half(num)\n" + rec, {1.5f}},
    {"count_truncates_toward_zero",
     "  PSH NUM 2.9\n  BSL LFR _global_slc count(num)\n" + rec + "  PSH NUM -2.9\n  BSL LFR _global_slc count(num)\n" + rec,
     {2, -2}},
    {"flag_is_any_nonzero_and_gives_one_or_zero",
     "  PSH NUM -1\n  BSL LFR _global_slc flag(num)\n" + rec + "  PSH NUM 0.5\n  BSL LFR _global_slc flag(num)\n" + rec +
         "  PSH NUM 0\n  BSL LFR _global_slc flag(num)\n" + rec,
     {1, 1, 0}},
    {"str_text", "  PSH STR \"hello\"\n  BSL LFR _global_slc length(str)\n" + rec, {5}},
    {"text_result_in_the_ring",
     "  PSH STR \"a\"\n  PSH STR \"b\"\n  PSH NUM 3\n  BSL LFR _global_slc append(str,str,num)\n"
     "  SEQ STR \"a   b\"\n" + rec,
     {1}},
    {"vector_value", "  PSH NUM 1\n  PSH NUM 2\n  PSH NUM 3\n  BSL LFR _global_slc y_of(vector3d)\n" + rec, {2}},
    {"vector_taken_by_reference", "  PSH NUM 1\n  PSH NUM 2\n  PSH NUM 3\n  BSL LFR _global_slc z_of(vector3d)\n" + rec, {3}},
    {"vector_result", "  PSH NUM 7\n  BSL LFR _global_slc up(num)\n" + rec + rec + rec, {0, 7, 0}},
    {"finite_point", "  PSH NUM 1\n  PSH NUM -2\n  PSH NUM 3.5e30\n  BSL LFR _global_slc place(vector3d)\n" + rec,
     {3.5e30f}},
    {"string_object_changed_in_place",
     "  PSH STR \"x\"\n  BSL LFR _global_slc clear(str)\n  PSH STR \"x\"\n  BSL LFR _global_slc length(str)\n" + rec,
     {0}},
    {"wait_keeps_state_in_its_argument", "  PSH NUM 3\n  BSL LFR _global_slc count_down(num)\n  PSH NUM 1\n" + rec, {1}},
    {"wait_keeps_a_vector_in_its_argument",
     "  PSH NUM 3\n  PSH NUM 7\n  PSH NUM 9\n  BSL LFR _global_slc walk_down(vector3d)\n" + rec, {16}},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BoundFunction, testing::ValuesIn(binding_cases),
                         [](const testing::TestParamInfo<binding_case>& i) { return std::string(i.param.name); });

TEST(BoundFunction, a_wait_repeats_with_the_same_arguments_until_it_is_done) {
  script_world w;
  bind_samples();
  w.load(test::program("  PSH NUM 2\n  BSL LFR _global_slc count_down(num)\n  PSH NUM 1\n" + rec));
  script_object_instance* inst = w.auto_instance("_t");
  vm_thread* t = w.start("_t", 1);
  // run_thread answers false while the thread waits and true once it has ended. An argument of 2
  // gives two waits, then the run that finishes.
  EXPECT_FALSE(inst->run_thread(t, false));
  EXPECT_FALSE(inst->run_thread(t, false));
  // Nothing after the waiting call may run yet; the 1 is recorded only in the third run.
  EXPECT_TRUE(w.recorded.empty());
  EXPECT_TRUE(inst->run_thread(t, false));
  EXPECT_EQ(w.recorded, std::vector<float>{1});
}

// A signaller with a known number of signals, so that the count read through the script can be
// checked.
class four_signals : public signaller {
public:
  void construct_signal_list() override { make_signal_list(4); }
};

TEST(BoundFunction, member_functions_take_their_object_first) {
  script_world w;
  // Constructing the class registers it under its name. The 4 is the size in bytes of its value on
  // the stack, one handle word.
  auto* cls = new script_library_class("signaller", 4);
  // The object is the body's first parameter but is not written in the signature; the script
  // pushes it after any arguments, on top.
  bind_member(cls, "signals()", [](signaller& s) {
    s.get_signal(0);
    return s.signal_count();
  });
  // Pointer parameters accept a null handle, which a reference parameter reports as a fatal error.
  // The third call below relies on this: nobody() leaves a null, and comparing it with the door
  // gives 0.
  bind_global("same(signaller,signaller)", [](signaller* a, signaller* b) { return a == b; });
  bind_global("nobody()", []() -> signaller* { return nullptr; });
  // SPR offsets count from the top of the stack at that moment. The door's handle is the single
  // word at the start, so -4 reaches it; once another word is on top, the same handle is at -8.
  // Each record takes its result off again, which restores the offsets for the next group.
  w.load("object _t global\nfunc _t()\n  RET\nfunc run(signaller)\n"
         "  PSH SPR -4\n  BSL LFR signaller signals()\n" + rec +
         "  PSH SPR -4\n  PSH SPR -8\n  BSL LFR _global_slc same(signaller,signaller)\n" + rec +
         "  BSL LFR _global_slc nobody()\n  PSH SPR -8\n  BSL LFR _global_slc same(signaller,signaller)\n" + rec +
         "  RET\n");
  four_signals door;
  vm_thread* t = w.start("_t", 1);
  // The function run takes a signaller, and starting the thread here does not supply one, so the
  // handle has to be pushed before the first run.
  t->stack.push_word(door.script_handle());
  EXPECT_TRUE(t->run());
  EXPECT_EQ(w.recorded, (std::vector<float>{4, 1, 0}));
}

// The message need only be part of the output, so several cases give just the end of the report
// and others the thread prefix as well.
struct binding_error_case {
  const char* name;
  const char* body;
  const char* message;
};

class BoundFunctionErrors : public testing::TestWithParam<binding_error_case> {};

TEST_P(BoundFunctionErrors, are_fatal_with_their_report) {
  const binding_error_case& c = GetParam();
  // The statement runs in a child process that must exit with code 255. What it registers and
  // allocates stays in that process and does not reach the next case.
  EXPECT_EXIT(
      {
        script_world w;
        bind_samples();
        bind_global("peek(signaller)", [](signaller& s) { return s.signal_count(); });
        new script_library_class("signaller", 4);
        w.load(test::program(c.body));
        w.start("_t", 1)->run();
      },
      testing::ExitedWithCode(255), HasSubstr(c.message));
}

// The stack holds 384 bytes and the sizes are chosen to end just at its edge. In
// result_does_not_fit, 376 bytes and a num make 380; up takes 4 and needs 12 for its vector, which
// would end at 388. For greeting the stack is already full, so one word is too much. The
// non-finite points come from divisions: 0/0 gives nan, 1/0 inf and -1/0 -inf, each placed in a
// different coordinate.
const binding_error_case binding_errors[] = {
    {"uninitialised_str", "  SPA WORD 4\n  BSL LFR _global_slc length(str)\n",
     "__auto: _t::run():\nreference to bad or uninitialized string value"},
    {"number_for_a_str", "  PSH NUM 2\n  BSL LFR _global_slc length(str)\n", "reference to bad or uninitialized string value"},
    {"stale_signaller", "  PSH NUM 0x00100001\n  BSL LFR _global_slc peek(signaller)\n",
     "__auto: _t::run():\nreference to bad or uninitialized signaller value"},
    {"null_signaller", "  PSH NUM 0\n  BSL LFR _global_slc peek(signaller)\n",
     "reference to bad or uninitialized signaller value"},
    {"too_few_values", "  PSH NUM 1\n  BSL LFR _global_slc append(str,str,num)\n", "__auto: _t::run():\nstack underflow"},
    {"result_does_not_fit", "  SPA WORD 376\n  PSH NUM 1\n  BSL LFR _global_slc up(num)\n", "__auto: stack overflow in run"},
    {"text_result_does_not_fit", "  SPA WORD 384\n  BSL LFR _global_slc greeting()\n", "__auto: stack overflow in run"},
    {"state_word_past_the_end", "  SPA WORD 380\n  PSH NUM 1\n  BSL LFR _global_slc delay(num)\n",
     "__auto: stack overflow in run"},
    {"argument_the_signature_lacks", "  PSH NUM 1\n  BSL LFR _global_slc poke(num)\n",
     "__auto: _t::run():\nset_arg_num: no parameter 1 in the signature"},
    {"nan_point", "  PSH NUM 0\n  DIV NUM 0\n  PSH NUM 2\n  PSH NUM 3\n  BSL LFR _global_slc place(vector3d)\n",
     "__auto: _t::run():\nnon-finite vector3d (nan, 2, 3) passed to place(vector3d)"},
    {"infinite_point", "  PSH NUM 1\n  PSH NUM 1\n  DIV NUM 0\n  PSH NUM 3\n  BSL LFR _global_slc place(vector3d)\n",
     "__auto: _t::run():\nnon-finite vector3d (1, inf, 3) passed to place(vector3d)"},
    {"minus_infinite_point", "  PSH NUM 1\n  PSH NUM 2\n  PSH NUM -1\n  DIV NUM 0\n  BSL LFR _global_slc place(vector3d)\n",
     "__auto: _t::run():\nnon-finite vector3d (1, 2, -inf) passed to place(vector3d)"},
    {"vector_into_a_num_argument", "  PSH NUM 1\n  PSH NUM 2\n  PSH NUM 3\n  BSL LFR _global_slc poke_vector(num,num,num)\n",
     "__auto: _t::run():\nset_arg_vector3d: no vector3d parameter 0 in the signature"},
};

INSTANTIATE_TEST_SUITE_P(Table, BoundFunctionErrors, testing::ValuesIn(binding_errors),
                         [](const testing::TestParamInfo<binding_error_case>& i) { return std::string(i.param.name); });

TEST(BoundFunctionDeathTest, a_body_that_disagrees_with_its_signature_is_refused_at_registration) {
  // A plain function pointer is enough because the lambdas capture nothing.
  struct registration_case {
    void (*bind)();
    const char* message;
  };
  // No program is loaded in these cases: the bind call alone has to end the process. Parameters in
  // the message are numbered from 1, unlike the index given to set_arg_num.
  const registration_case cases[] = {
      {[] { bind_global("wrong(str)", [](float) {}); }, "library function wrong(str): parameter 1 is str, its body takes a num"},
      {[] { bind_global("short(num,num)", [](float) {}); }, "library function short(num,num): its body takes fewer values"},
      {[] { bind_global("long()", [](float) {}); }, "library function long(): its body takes more values"},
      {[] {
         auto* cls = new script_library_class("signaller", 4);
         bind_member(cls, "self()", [](float) {});
       },
       "library function self(): its body's first value must be a signaller"},
  };
  for (const registration_case& c : cases) {
    EXPECT_EXIT(
        {
          script_world w;
          c.bind();
        },
        testing::ExitedWithCode(255), HasSubstr(c.message));
  }
}

// The class name agrees here, so it is the byte count that differs: the body reads a 4-byte
// handle, while the signature's gizmo is registered with 8.
TEST(BoundFunctionDeathTest, a_class_size_the_body_does_not_read_is_a_link_error) {
  EXPECT_EXIT(
      {
        script_world w;
        new script_library_class("gizmo", 8);
        bind_global("poke(gizmo)", [](gizmo&) {});
        w.load(test::program("  BSL LFR _global_slc poke(gizmo)\n"));
      },
      testing::ExitedWithCode(255),
      HasSubstr("library function _global_slc::poke(gizmo) takes 4 bytes; its signature's classes make 8"));
}

#ifndef NDEBUG
// Built in debug builds alone, like the check it expects. The raw body touches nothing and reports
// that it is done, so the 4 argument bytes it declares are still on the stack when the sizes are
// compared.
TEST(BoundFunctionDeathTest, a_call_that_leaves_the_stack_off_its_stated_sizes_is_caught) {
  EXPECT_EXIT(
      {
        script_world w;
        auto* f = new test::raw_function(global_script_library_class(), "sloppy(num)", [](vm_stack&, bool) { return true; });
        f->argument_bytes = 4;
        f->result_bytes = 0;
        w.load(test::program("  PSH NUM 1\n  BSL LFR _global_slc sloppy(num)\n"));
        w.start("_t", 1)->run();
      },
      testing::ExitedWithCode(255),
      HasSubstr("__auto: _t::run():\nlibrary function sloppy(num) took 0 bytes off the stack; its signature takes 4 and leaves 0"));
}
#endif

}  // namespace
}  // namespace zv
