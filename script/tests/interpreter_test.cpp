/*
 * Runs short assembled script programs on VM threads and checks the numbers they record, the state
 * of stacks and thread lists, and the text with which faulty code ends the process. A script_world
 * loads and links the source, start() hands out a thread for one function of an object, and run()
 * executes it until it ends or a library call waits. Results come back through the library
 * function record(num), which adds to w.recorded. Since a script error exits with code 255, faulty
 * programs run inside EXPECT_EXIT, in a process of their own.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "script/script_calls.h"
#include "script/tests/script_test_util.h"

namespace zv {
namespace {

using test::run_body;
using test::script_world;
using testing::HasSubstr;

// Appended to a program to report the word on top of the stack. Words left beneath it go
// unnoticed, so a case about stack layout has to bring the word of interest to the top itself.
const std::string rec = "  BSL LFR _global_slc record(num)\n";

struct op_case {
  const char* name;
  const char* body;
  float expected;
};

// Runs one row of op_cases per test. SPR offsets in the rows count from the top as it was before
// the instruction popped anything. In pop_spr_sized four words put the top at 16, so POP.8 SPR -16
// writes 3 and 4 over bytes 0 to 7 and leaves the top at 8; the plain POP then uncovers the 3.
class OpcodeByMode : public testing::TestWithParam<op_case> {};

TEST_P(OpcodeByMode, computes_on_a_thread) {
  const op_case& c = GetParam();
  // The newline lets a body end in a label such as "skip:" and have the record call as its branch
  // target.
  std::vector<float> got = run_body(std::string(c.body) + "\n" + rec);
  ASSERT_EQ(got.size(), 1u);
  // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
  if (std::isnan(c.expected)) {
    EXPECT_TRUE(std::isnan(got[0]));
  } else {
    EXPECT_EQ(got[0], c.expected);
    // 0 and -0 compare equal, so only the sign bit tells them apart.
    EXPECT_EQ(std::signbit(got[0]), std::signbit(c.expected));
  }
}

constexpr float inf = std::numeric_limits<float>::infinity();
// Inside this namespace the name hides a global nan() that <cmath> may declare.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// With no operand the lower stack word is the left side: 2 and 3 with SUB give -1. NUM puts the
// constant on the right and NUMR on the left, so 5 with SUB NUMR 3 gives 3 - 5 = -2, and 2 with
// SHL NUMR 1 gives 1 << 2 = 4. Bitwise operations, shifts and MOD cut off fractions first: 7.9 MOD
// 2.9 is 7 % 2 = 1. A shift count keeps its low five bits, so 33 acts as 1, and 3e9 wraps to
// 3000000000 - 4294967296 = -1294967296.
const op_case op_cases[] = {
    {"add_null", "PSH NUM 2\nPSH NUM 3\nADD", 5},
    {"add_num", "PSH NUM 2\nADD NUM 0.5", 2.5f},
    {"add_numr_does_nothing", "PSH NUM 2\nADD NUMR 0.5", 2},
    {"sub_null", "PSH NUM 2\nPSH NUM 3\nSUB", -1},
    {"sub_num", "PSH NUM 5\nSUB NUM 3", 2},
    {"sub_numr", "PSH NUM 5\nSUB NUMR 3", -2},
    {"mul_num", "PSH NUM 4\nMUL NUM 2.5", 10},
    {"div_null", "PSH NUM 1\nPSH NUM 4\nDIV", 0.25f},
    {"div_numr", "PSH NUM 4\nDIV NUMR 1", 0.25f},
    {"div_by_zero_is_inf", "PSH NUM 1\nDIV NUM 0", inf},
    {"div_zero_by_zero_is_nan", "PSH NUM 0\nDIV NUM 0", nan},
    {"lt_numr", "PSH NUM 5\nLT NUMR 3", 1},
    {"lt_num", "PSH NUM 5\nLT NUM 3", 0},
    {"gt_null", "PSH NUM 5\nPSH NUM 3\nGT", 1},
    {"ge_equal", "PSH NUM 3\nGE NUM 3", 1},
    {"le_numr", "PSH NUM 3\nLE NUMR 4", 0},
    {"eq_num", "PSH NUM 3\nEQ NUM 3", 1},
    {"eq_numr_does_nothing", "PSH NUM 3\nEQ NUMR 3", 3},
    {"ne_null", "PSH NUM 3\nPSH NUM 3\nNE", 0},
    {"nan_lt_false", "PSH NUM nan\nLT NUM 1", 0},
    {"nan_ge_false", "PSH NUM nan\nGE NUM 1", 0},
    {"nan_eq_false", "PSH NUM nan\nEQ NUM nan", 0},
    {"nan_ne_true", "PSH NUM nan\nNE NUM nan", 1},
    {"and_truncates", "PSH NUM 2.9\nAND NUM 3", 2},
    {"and_truncates_negative", "PSH NUM -2.9\nAND NUM -1", -2},
    {"or_null", "PSH NUM 4\nPSH NUM 1.5\nOR", 5},
    {"xor_num", "PSH NUM 6\nXOR NUM 3", 5},
    {"mod_truncates", "PSH NUM 7.9\nMOD NUM 2.9", 1},
    {"mod_sign_of_dividend", "PSH NUM -7\nMOD NUM 2", -1},
    {"mod_numr", "PSH NUM 3\nMOD NUMR 7", 1},
    {"mod_min_by_minus_one", "PSH NUM -2147483648\nMOD NUM -1", 0},
    {"shl_truncates", "PSH NUM 2.9\nSHL NUM 1", 4},
    {"shl_count_low_five_bits", "PSH NUM 1\nSHL NUM 33", 2},
    {"shl_numr", "PSH NUM 2\nSHL NUMR 1", 4},
    {"shr_sign_propagates", "PSH NUM -8\nSHR NUM 1", -4},
    {"not_inverts", "PSH NUM 0\nNOT", -1},
    {"not_truncates", "PSH NUM -2.9\nNOT", 1},
    {"not_of_nan_is_not_of_zero", "PSH NUM nan\nNOT", -1},
    {"and_past_the_int_range_wraps", "PSH NUM 3e9\nAND NUM -1", -1294967296.0f},
    {"and_past_the_int64_range_is_zero", "PSH NUM -1e20\nAND NUM -1", 0},
    {"inc_any_mode", "PSH NUM 1\nINC WORD 7", 2},
    {"dec", "PSH NUM 1\nDEC", 0},
    {"neg", "PSH NUM 1\nNEG", -1},
    {"lnt_zero", "PSH NUM 0\nLNT", 1},
    {"lnt_nonzero", "PSH NUM 0.5\nLNT", 0},
    {"lnd", "PSH NUM 1\nLND NUM 0", 0},
    {"lor", "PSH NUM 0\nLOR NUM 2", 1},
    {"bf_taken_on_minus_zero", "PSH NUM 5\nPSH NUM -0.0\nBF WORD skip\nINC\nskip:", 5},
    {"bf_not_taken", "PSH NUM 5\nPSH NUM 1\nBF WORD skip\nINC\nskip:", 6},
    {"bra_backward_loop", "PSH NUM 0\nloop:\nINC\nDUP\nLT NUM 4\nBF WORD out\nBRA WORD loop\nout:", 4},
    {"psh_word_does_nothing", "PSH NUM 9\nPSH WORD 3\nPSH SFR _t 0", 9},
    {"opcode_above_46_consumes_words", "PSH NUM 9\nOP47 NUM 5\nOP255 WORD 1", 9},
    {"dup_spr_stores_without_pop", "PSH NUM 1\nPSH NUM 2\nDUP SPR -8\nPOP", 2},
    {"pop_spr_sized", "PSH NUM 1\nPSH NUM 2\nPSH NUM 3\nPSH NUM 4\nPOP.8 SPR -16\nPOP", 3},
    {"psh_spr_copies_below", "PSH NUM 7\nPSH NUM 8\nPSH SPR -4\nPOP SPR -12\nPOP", 8},
    {"spa_reserve_and_release", "PSH NUM 3\nSPA WORD 8\nSPA WORD -8", 3},
    {"string_eq_constant", "PSH STR \"abc\"\nSEQ STR \"abc\"", 1},
    {"string_ne_null", "PSH STR \"abc\"\nPSH STR \"abd\"\nSNE", 1},
    {"nop_and_symbols", "PSH NUM 4\nNOP\nPCR_SYM\nSPR_SYM\nNOP M12", 4},
};

// The row name becomes part of the gtest name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, OpcodeByMode, testing::ValuesIn(op_cases),
                         [](const testing::TestParamInfo<op_case>& i) { return std::string(i.param.name); });

TEST(Interpreter, script_calls_return_through_the_stack) {
  // fib(n) leaves its result in the slot the caller reserved below the argument.
  const std::string src = test::program(
      "  SPA WORD 4\n  PSH NUM 10\n  BSR SFR _t fib(num)\n  POP\n" + rec,
      "func fib(num)\n"
      "  PSH SPR -4\n  LT NUM 2\n  BF WORD recurse\n  PSH SPR -4\n  POP SPR -12\n  RET\n"
      "recurse:\n"
      "  SPA WORD 4\n  PSH SPR -8\n  DEC\n  BSR SFR _t fib(num)\n  POP\n"
      "  SPA WORD 4\n  PSH SPR -12\n  SUB NUM 2\n  BSR SFR _t fib(num)\n  POP\n"
      "  ADD\n  POP SPR -12\n  RET\n");
  // On entry to fib the argument lies at top - 4 and the result slot at top - 8, and each word
  // pushed afterwards moves both 4 bytes further away. So the result is stored with POP SPR -12,
  // while one extra word is on the stack, and the second recursive call reads n with PSH SPR -12,
  // past the first result and the newly reserved slot.
  script_world w;
  w.load(src);
  // The second argument is the function's index in the object: 0 is the constructor _t(), 1 is
  // run().
  vm_thread* t = w.start("_t", 1);
  EXPECT_TRUE(t->run());
  EXPECT_EQ(w.recorded, std::vector<float>{55});
}

TEST(Interpreter, library_wait_repeats_the_call_with_the_same_arguments) {
  std::vector<bool> resumed_seen;
  std::vector<float> args_seen;
  std::vector<int> top_seen;
  script_world w;
  int calls = 0;
  // Returning false means "not done yet": run() stops, and the next run() makes the same call
  // again with resumed set. The stack has to look the same at each attempt, which is why top and
  // argument are noted before anything is pushed.
  new test::raw_function(global_script_library_class(), "slow(num)", [&](vm_stack& s, bool resumed) {
    resumed_seen.push_back(resumed);
    top_seen.push_back(s.top);
    args_seen.push_back(vm_stack::to_float(s.word_at(s.top - 4)));
    s.push_num(99.0f);  // thrown away when the call waits
    if (++calls < 3) return false;
    // Once the call succeeds the function clears up after itself: 4 bytes for the 99 just pushed
    // and 4 for the argument 42.
    s.drop(8);
    return true;
  });
  w.load(test::program("  PSH NUM 42\n  BSL LFR _global_slc slow(num)\n  PSH NUM 1\n" + rec));
  vm_thread* t = w.start("_t", 1);
  EXPECT_FALSE(t->run());
  EXPECT_TRUE(t->resumed);
  EXPECT_FALSE(t->run());
  EXPECT_TRUE(t->run());
  EXPECT_EQ(resumed_seen, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(args_seen, (std::vector<float>{42, 42, 42}));
  EXPECT_EQ(top_seen, (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(w.recorded, std::vector<float>{1});
}

TEST(Interpreter, fresh_stack_holds_the_marker_and_spa_writes_whole_words) {
  script_world w;
  w.load(test::program("  PSH NUM 1\n  SPA WORD 6\n  BSL LFR _global_slc wait_frame()\n"));
  vm_thread* t = w.start("_t", 1);
  EXPECT_EQ(t->stack.word_at(0), VM_MARKER);
  // 380 is the last whole word of the 384-byte stack, so the marker fill is checked at both ends.
  EXPECT_EQ(t->stack.word_at(380), VM_MARKER);
  EXPECT_EQ(t->flags, vm_thread::SUSPENDABLE);
  t->stack.set_word_at(4, 0);  // SPA must write the marker over it again
  EXPECT_FALSE(t->run());
  // PSH NUM brings the top to 4 and SPA WORD 6 adds exactly 6, giving 10. The marker is still
  // written as a full word at 4, and the waiting wait_frame() keeps the frame in place for
  // inspection.
  EXPECT_EQ(t->stack.top, 10);
  EXPECT_EQ(t->stack.word_at(4), VM_MARKER);
}

TEST(Interpreter, stack_limit_is_exactly384_bytes) {
  script_world w;
  w.load(test::program(""));
  vm_thread* t = w.start("_t", 1);
  std::vector<uint8_t> block(384, 1);
  // The block has only 384 bytes, so the push has to be refused before it reads the 385th. A
  // refused push leaves the top where it was.
  EXPECT_FALSE(t->stack.push(block.data(), 385));
  EXPECT_EQ(t->stack.top, 0);
  EXPECT_TRUE(t->stack.push(block.data(), 380));
  EXPECT_TRUE(t->stack.push(block.data(), 4));
  EXPECT_EQ(t->stack.top, 384);
  EXPECT_FALSE(t->stack.push(block.data(), 1));
}

TEST(Interpreter, filling_the_stack_by_script_succeeds_and_one_word_more_fails) {
  std::string fill;  // 96 words: the whole stack
  for (int i = 0; i < 96; ++i) fill += "  PSH NUM 1\n";
  // POP.380 drops 95 of the 96 words. This makes room for the record call and leaves one word for
  // it to report.
  EXPECT_EQ(run_body(fill + "  POP.380\n" + rec), std::vector<float>{1});
  EXPECT_EXIT(run_body(fill + "  PSH NUM 1\n"), testing::ExitedWithCode(255),
              HasSubstr("__auto: _t::run():\nstack overflow"));
}

TEST(Interpreter, serials_count_up_and_ret_ends_the_thread) {
  script_world w;
  w.load(test::program(""));
  vm_thread* a = w.start("_t", 1);
  vm_thread* b = w.start("_t", 1);
  EXPECT_EQ(b->serial, a->serial + 1);
  EXPECT_TRUE(a->run());
  // An ended thread is recognised by no_pc, which is also why a further run() has nothing to
  // execute and reports true at once.
  EXPECT_EQ(a->pc, vm_thread::no_pc);
  EXPECT_TRUE(a->run());  // an ended thread stays ended
}

TEST(Interpreter, kil_on_own_function_kills_the_others_and_ends_itself) {
  script_world w;
  w.load(test::program("  KIL SFR _t run()\n  PSH NUM 1\n" + rec));
  script_object_instance* inst = w.auto_instance("_t");
  // Loading has already queued a thread for the constructor; it is removed so that the count below
  // covers only the run() threads.
  inst->threads.clear();
  vm_thread* a = w.start("_t", 1);
  w.start("_t", 1);
  w.start("_t", 1);
  EXPECT_TRUE(a->run());
  // KIL takes the two other threads out of the list at once. The running one only ends: it was
  // started through run() directly, so its entry is still there afterwards.
  EXPECT_EQ(inst->threads.size(), 1u);
  EXPECT_TRUE(w.recorded.empty());
}

TEST(Interpreter, kl2_on_its_own_instance_and_function_ends_the_thread_too) {
  script_world w;
  w.load("object _t global\nfunc _t()\n  RET\nfunc run(num)\n  PSH SPR -4\n  KL2 SFR _t run(num)\n  PSH NUM 1\n" + rec +
         "  RET\n");
  script_object_instance* inst = w.auto_instance("_t");
  inst->threads.clear();
  vm_thread* a = w.start("_t", 1);
  // Stands in for the argument of run(num), since start() pushes none. PSH SPR -4 copies this
  // handle for KL2, which takes the instance from the stack.
  a->stack.push_word(inst->handle);
  w.start("_t", 1);
  EXPECT_TRUE(a->run());
  EXPECT_EQ(inst->threads.size(), 1u) << "the other thread is gone, the running one ends after its run";
  EXPECT_TRUE(w.recorded.empty());
}

TEST(Interpreter, killing_the_running_thread_from_a_library_call_ends_it_after_the_call) {
  script_world w;
  bind_global("kill_me()", [](script_call& call) {
    // With no exception given, the thread making the call is among those killed. It has to stay
    // usable until the library call has returned, and only then may it be removed.
    call.thread().instance->kill_threads(call.thread().function, nullptr);
  });
  w.load(test::program("  BSL LFR _global_slc kill_me()\n  PSH NUM 1\n" + rec));
  script_object_instance* inst = w.auto_instance("_t");
  vm_thread* t = w.start("_t", 1);
  // Read beforehand because t may no longer exist after run_thread(). Pointer and serial together
  // identify the thread, so a later thread at the same address would not pass for it.
  const uint32_t serial = t->serial;
  EXPECT_TRUE(inst->run_thread(t, false));
  EXPECT_TRUE(w.recorded.empty());
  EXPECT_FALSE(inst->has_thread(t, serial));
}

TEST(Interpreter, bst_and_bth_copy_suspendable_and_camera_priority) {
  script_world w;
  w.load(test::program(
      "  PSH NUM 0\n  BSL LFR _global_slc allow_suspend_thread(num)\n"
      "  PSH NUM 3\n  BSL LFR _global_slc set_camera_priority(num)\n"
      "  PSH NUM 5\n  BST SFR _t child(num)\n"
      "  PSH NUM 6\n  PSH SPR -8\n  BTH SFR _t child(num)\n  POP\n",
      "func child(num)\n  BSL LFR _global_slc record(num)\n  BSL LFR _global_slc camera_priority()\n" + rec + "  RET\n"));
  script_object_instance* inst = w.auto_instance("_t");
  inst->threads.clear();
  vm_thread* t = w.start("_t", 1);
  t->stack.push_word(inst->handle);  // the instance reference BTH takes (via PSH SPR)
  // One run_all() is enough for the parent and both children. Each child records its argument and
  // then the camera priority it was given, hence 5, 3 from BST and 6, 3 from BTH.
  inst->run_all(false);
  EXPECT_EQ(w.recorded, (std::vector<float>{5, 3, 6, 3}));
}

TEST(Interpreter, spawning_with_arguments_that_do_not_fit_is_fatal) {
  // parmsize declares 388 argument bytes, 4 more than a stack holds. Function 2 is big(num), after
  // _t() and run(). No script code is running here, so the message names the instance but no
  // calling function.
  EXPECT_EXIT(
      {
        script_world w;
        w.load(test::program("", "func big(num) parmsize 388\n  RET\n"));
        std::vector<uint8_t> block(388, 0);
        w.auto_instance("_t")->spawn_thread_args(w.object("_t")->functions[2].get(), block.data());
      },
      testing::ExitedWithCode(255), HasSubstr("__auto: stack overflow spawning big(num)"));
}

// The message is matched as a substring. Rows that begin it with "__auto: _t::run():" also check
// the prefix of instance, object and function.
struct error_case {
  const char* name;
  const char* body;
  const char* message;
  // Left unlinked and run as if linked, its operands are raw words, as code reached by a branch into
  // the middle of an instruction sees them.
  bool link = true;
};

// Marks every function linked without rewriting anything.
void pretend_linked(script_world& w) {
  for (script_object* o : w.exe->objects) {
    // The flag is what lets a thread run the code at all (see unlinked_code_is_refused), so
    // setting it sends the raw operands straight to the instructions.
    for (auto& f : o->functions) f->linked = true;
  }
}

class InterpreterErrors : public testing::TestWithParam<error_case> {};

TEST_P(InterpreterErrors, are_fatal_with_the_thread_prefix_naming_the_code_file) {
  const error_case& c = GetParam();
  EXPECT_EXIT(
      {
        script_world w;
        w.load(test::program(c.body, "func two(num,num) member\n  RET\nfunc child(num)\n  RET\n"), c.link);
        if (!c.link) pretend_linked(w);
        vm_thread* t = w.start("_t", 1);
        t->run();
      },
      testing::ExitedWithCode(255), testing::AllOf(HasSubstr("[test.sxl]->\n"), HasSubstr(c.message)));
}

// SPA fills the space it reserves with the marker, so "SPA WORD 4" is the short way to an
// uninitialised reference, while "PSH NUM 0" gives a null one. After SPA WORD 380 only 4 bytes are
// free, too few for the 8 of PSH.8 or DUP.8. MOD NUM 0.5 counts as division by zero because the
// divisor is truncated to 0 first. In spr_below_bottom the top is 4, so SPR -8 points to byte -4.
const error_case error_cases[] = {
    {"bth_null", "PSH NUM 0\nBTH SFR _t child(num)",
     "__auto: _t::run():\n(local) spawn child(num): invalid local script object instance pointer"},
    {"bth_marker", "SPA WORD 4\nBTH SFR _t child(num)",
     "__auto: _t::run():\n(local) spawn child(num): invalid local script object instance pointer"},
    {"ecb_null", "PSH NUM 0\nECB SFR _t child(num)",
     "__auto: _t::run():\n(local) event callback child(num): invalid local script object instance pointer"},
    {"eco_marker", "SPA WORD 4\nECO SFR _t child(num)",
     "(local) event callback child(num): invalid local script object instance pointer"},
    {"kl2_null", "PSH NUM 0\nKL2 SFR _t child(num)",
     "__auto: _t::run():\nUse of OP_KL2 by child(num): invalid local script object instance pointer"},
    {"kl2_unreadable", "PSH NUM 0x00770001\nKL2 SFR _t child(num)",
     "__auto: _t::run():\nreference to bad or uninitialized script object instance value"},
    {"psig_null", "PSH NUM 0\nPSH PSIG #1", "__auto: _t::run():\ninvalid signaller pointer in local signal expression", false},
    {"psig_marker", "SPA WORD 4\nPSH PSIG #1", "invalid signaller pointer in local signal expression", false},
    {"psh_spr_overflow", "SPA WORD 380\nPSH.8 SPR -8", "__auto: _t::run():\nstack overflow"},
    {"dup_overflow", "SPA WORD 380\nDUP.8", "__auto: _t::run():\nstack overflow"},
    {"mod_by_zero", "PSH NUM 5\nMOD NUM 0.5", "__auto: _t::run():\nMOD by zero"},
    {"pop_underflow", "POP", "__auto: _t::run():\nstack underflow"},
    {"add_underflow", "PSH NUM 1\nADD", "stack underflow"},
    {"spr_below_bottom", "PSH NUM 1\nPSH SPR -8", "stack access out of range"},
    {"spr_above_end", "PSH NUM 1\nPOP SPR 400", "stack access out of range"},
    {"popo_bad_reference", "PSH NUM 1\nPSH NUM 0\nPOP POPO 0", "reference to bad or uninitialized script object instance value"},
    {"sdr_bad_reference", "PSH SDR #0x00001000", "invalid static data reference", false},
    {"lfr_bad_reference", "BSL LFR #0x00FFFFFF", "invalid library function reference", false},
    {"sfr_bad_reference", "BSR SFR #0xFFFEFFFE", "invalid script function reference", false},
    {"branch_out_of_code", "BRA WORD -1000", "code address out of range"},
    {"spa_release_below_bottom", "SPA WORD -4", "stack underflow"},
    {"seq_uninitialised_string", "SPA WORD 4\nSEQ STR \"a\"", "__auto: _t::run():\nreference to bad or uninitialized string value"},
    {"sne_not_a_string", "PSH STR \"a\"\nPSH NUM 3\nSNE", "__auto: _t::run():\nreference to bad or uninitialized string value"},
};

INSTANTIATE_TEST_SUITE_P(Table, InterpreterErrors, testing::ValuesIn(error_cases),
                         [](const testing::TestParamInfo<error_case>& i) { return std::string(i.param.name); });

// Code can be entered through a thread or through begin_global_script_call(), and both have to
// refuse it with the same message.
TEST(Interpreter, unlinked_code_is_refused) {
  EXPECT_EXIT(
      {
        script_world w;
        w.load(test::program(""), false);
        w.start("_t", 1)->run();
      },
      testing::ExitedWithCode(255), HasSubstr("__auto: _t::run():\ncode is not linked"));
  EXPECT_EXIT(
      {
        script_world w;
        w.load(test::program(""), false);
        global_script_object = w.object("_t");
        global_script_instance = w.auto_instance("_t");
        begin_global_script_call(1);
      },
      testing::ExitedWithCode(255), HasSubstr("__auto: _t::run():\ncode is not linked"));
}

class BadFunctionReferences : public testing::TestWithParam<const char*> {};

// A linked function operand is an index into the running executable's own functions; every
// instruction that takes one refuses an index outside them, as a call does.
TEST_P(BadFunctionReferences, are_refused_by_every_instruction_that_takes_a_function) {
  EXPECT_EXIT(
      {
        script_world w;
        std::string body = GetParam();
        body.replace(body.find('@'), 1, "#0x00010000");
        w.load(test::program(body), false);
        pretend_linked(w);
        w.start("_t", 1)->run();
      },
      testing::ExitedWithCode(255), HasSubstr("__auto: _t::run():\ninvalid script function reference"));
}

// Rows with "PSH NUM 0" also supply a null instance, yet the function message is expected, so the
// function index has to be checked before the instance is looked at.
INSTANTIATE_TEST_SUITE_P(Table, BadFunctionReferences,
                         testing::Values("BSR SFR @", "BST SFR @", "PSH NUM 0\nBTH SFR @", "KIL SFR @",
                                         "PSH NUM 0\nKL2 SFR @", "PSH NUM 0\nECB SFR @", "PSH NUM 0\nSCB SFR @",
                                         "PSH NUM 0\nSCO SFR @", "PSH NUM 0\nECO SFR @"));

TEST(Interpreter, unknown_function_prefix_after_the_thread_ended) {
  EXPECT_EXIT(
      {
        script_world w;
        w.load(test::program(""));
        vm_thread* t = w.start("_t", 1);
        t->run();
        t->fatal_error("late");
      },
      testing::ExitedWithCode(255), HasSubstr("__auto: (UNKNOWN FUNCTION!):\nlate"));
}

TEST(Interpreter, data_blocks_through_popo_and_sdr) {
  script_world w;
  // The handle of the instance is the bottom word. POP POPO takes the reference from the top and
  // then the value below it, while PSH POPO replaces the reference with the value it finds. DUP
  // SDR stores without popping, so the 7 is still there for the first record call; the second
  // reports the copy read back from static data.
  w.load(
      "object _t global\nstatic 8\ndata 8\nfunc _t()\n  RET\nfunc run(num)\n"
      "  PSH NUM 7\n  PSH SPR -8\n  POP POPO 4\n"         // instance word 1 = 7
      "  PSH SPR -4\n  PSH POPO 4\n"                      // read it back
      "  DUP SDR _t 4\n" + rec +                          // static word 1 = 7 too
      "  PSH SDR _t 4\n" + rec + "  PSH SDR _t 0\n  BSL LFR _global_slc record_word(num)\n  RET\n");
  script_object_instance* inst = w.auto_instance("_t");
  vm_thread* t = w.start("_t", 1);
  t->stack.push_word(inst->handle);
  EXPECT_TRUE(t->run());
  EXPECT_EQ(w.recorded, (std::vector<float>{7, 7}));
  EXPECT_EQ(w.words, std::vector<uint32_t>{VM_MARKER});
  // The first word was not written by the script, so it still has the marker with which instance
  // data starts out.
  uint32_t word;
  std::memcpy(&word, inst->data.buffer.get(), 4);
  EXPECT_EQ(word, VM_MARKER);
}

TEST(Interpreter, data_block_accesses_stay_inside_the_block) {
  // Both blocks are 8 bytes long. Offset 8 is the first byte past the end, -4 lies before the
  // start, and POP.8 at offset 4 begins inside but would end at 12, so the size of the access has
  // to be checked along with its offset.
  const char* cases[] = {"PSH SPR -4\nPSH POPO 8", "PSH NUM 1\nPSH SPR -8\nPOP POPO -4", "PSH SDR _t 8",
                         "PSH NUM 1\nPOP.8 SDR _t 4"};
  for (const char* body : cases) {
    EXPECT_EXIT(
        {
          script_world w;
          w.load(std::string("object _t global\nstatic 8\ndata 8\nfunc _t()\n  RET\nfunc run(num)\n") + body + "\n  RET\n");
          vm_thread* t = w.start("_t", 1);
          t->stack.push_word(w.auto_instance("_t")->handle);
          t->run();
        },
        testing::ExitedWithCode(255), testing::ContainsRegex("out of range"))
        << body;
  }
}

}  // namespace
}  // namespace zv
