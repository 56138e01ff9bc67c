// The interpreter's fast cases against its general path: every fast-cased instruction, and every
// pair that runs as one, leaves the same stack (the bytes above the top included), the same
// results and the same errors as the general decode.
#include <cstring>

#include "script/tests/script_test_util.h"

namespace zv {
namespace {

using test::script_world;

const std::string rec = "  BSL LFR _global_slc record(num)\n";

// Both fields own their text, because most cases are put together in loops from temporary strings.
struct path_case {
  std::string name;
  std::string body;
};

// The state a run leaves: the recorded values, the stack, where the thread waits and how many
// instructions its profiled run counted.
struct run_state {
  std::vector<float> recorded;
  // The whole buffer, not just the part in use. A comparison followed by a branch pushes its
  // result and takes it off again, which leaves that word above the top; a pair run as one has to
  // leave the same word there.
  std::vector<uint8_t> stack;
  int top;
  // Counted from the start of the function's code, since the two runs load separate executables
  // whose code need not lie at the same position.
  uint32_t pc_offset;
  int ops;
  // Tells whether loading marked any word of the function for a fast case.
  bool any_fast_mark;
};

run_state run_with(bool fast, const std::string& body) {
  // The switch has to be set before load, where the marks are made. It is set back before the
  // thread runs, so the run follows the marks and not the switch.
  script_executable::fast_paths = fast;
  script_world w;
  // The closing wait_frame keeps the thread alive after run returns, so its stack and position can
  // still be read. The second argument adds a function for the call case.
  w.load(test::program(body + "\n  BSL LFR _global_slc wait_frame()\n",
                       "func twice(num)\n  PSH SPR -4\n  MUL NUM 2\n  POP SPR -12\n  RET\n"));
  script_executable::fast_paths = true;
  script_object_function* f = w.object("_t")->functions[1].get();
  vm_thread* t = w.start("_t", 1);
  // Instructions are counted only while profiling is on. The flag is shared by all threads, so it
  // is cleared again after this run.
  vm_thread::profiling = true;
  EXPECT_FALSE(t->run()) << "the body ends waiting";
  vm_thread::profiling = false;
  run_state s{w.recorded, std::vector<uint8_t>(t->stack.buffer, t->stack.buffer + vm_stack::capacity), t->stack.top,
              t->pc - f->code, t->ops_executed, false};
  // The marks are indexed by code word over the whole executable, hence the function's start is
  // added.
  for (int i = 0; i < f->code_words; ++i) s.any_fast_mark = s.any_fast_mark || w.exe->fast_marks[f->code + i] != 0;
  return s;
}

class FastPaths : public testing::TestWithParam<path_case> {};

TEST_P(FastPaths, leave_what_the_general_path_leaves) {
  const run_state fast = run_with(true, GetParam().body);
  const run_state general = run_with(false, GetParam().body);
  // Without this and the next check, a case whose instructions get no fast mark would compare the
  // general path with itself and pass.
  EXPECT_TRUE(fast.any_fast_mark);
  EXPECT_FALSE(general.any_fast_mark);
  EXPECT_EQ(fast.recorded, general.recorded);
  EXPECT_EQ(fast.top, general.top);
  EXPECT_EQ(fast.pc_offset, general.pc_offset);
  EXPECT_EQ(fast.ops, general.ops) << "a pair counts as two instructions";
  EXPECT_EQ(fast.stack, general.stack) << "the words above the top too";
}

std::vector<path_case> path_cases() {
  std::vector<path_case> cases;
  // Every case ends by recording the top value, so a wrong result shows in the recorded list as
  // well as in the stack bytes.
  auto add = [&](const std::string& name, const std::string& body) { cases.push_back({name, body + "\n" + rec}); };
  // These take both operands from the stack; the NUM forms in the next list carry the right
  // operand in the instruction.
  const char* binary_null[] = {"ADD", "SUB", "MUL", "LT", "GT", "GE", "LE"};
  const char* binary_num[] = {"ADD", "SUB", "MUL", "DIV", "LT", "GT", "GE", "LE", "EQ", "NE"};
  const char* compare_num[] = {"LT", "GT", "GE", "LE", "EQ", "NE"};
  for (const char* op : binary_null) {
    add(std::string(op) + "_null", std::string("  PSH NUM 2\n  PSH NUM 3\n  ") + op);
    // With 5 and 2 on the stack, PSH SPR -8 copies the 5, so the operation works on 2 and 5 with
    // the original 5 left beneath.
    add(std::string("psh_spr_") + op + "_null", std::string("  PSH NUM 5\n  PSH NUM 2\n  PSH SPR -8\n  ") + op);
  }
  for (const char* op : binary_num) {
    add(std::string(op) + "_num", std::string("  PSH NUM 2\n  ") + op + " NUM 3");
    // The copied value equals the immediate, which puts each comparison on its boundary.
    add(std::string("psh_spr_") + op + "_num", std::string("  PSH NUM 5\n  PSH SPR -4\n  ") + op + " NUM 5");
  }
  for (const char* op : compare_num) {
    // One value equal to the 3 it is compared with and one above it. BF jumps when the comparison
    // gave 0, and the 9 beneath is what the final record finds. For GT, 3 jumps and records 9,
    // while 5 falls through and records 1 and then 9.
    for (const char* value : {"3", "5"}) {
      add(std::string(op) + "_num_bf_" + value,
          std::string("  PSH NUM 9\n  PSH NUM ") + value + "\n  " + op + " NUM 3\n  BF WORD skip\n  PSH NUM 1\n" + rec +
              "skip:\n");
    }
  }
  for (const char* op : {"LT", "GT", "GE", "LE"}) {
    for (const char* value : {"3", "5"}) {
      add(std::string(op) + "_null_bf_" + value, std::string("  PSH NUM 9\n  PSH NUM ") + value + "\n  PSH NUM 3\n  " +
                                                     op + "\n  BF WORD skip\n  PSH NUM 1\n" + rec + "skip:\n");
    }
  }
  for (const char* op : {"ADD", "SUB", "MUL"}) {
    // From 1, 2, 3 the operation leaves 1 and a result, and POP SPR -8 stores that result over the
    // 1. The offset counts from the top before the value is taken off.
    add(std::string(op) + "_null_pop_spr", std::string("  PSH NUM 1\n  PSH NUM 2\n  PSH NUM 3\n  ") + op + "\n  POP SPR -8");
  }
  for (const char* op : {"ADD", "SUB", "MUL"}) {
    add(std::string("psh_spr_") + op + "_null_pop_spr",
        std::string("  PSH NUM 1\n  PSH NUM 2\n  PSH NUM 3\n  PSH SPR -8\n  ") + op + "\n  POP SPR -12");
  }
  for (const char* op : compare_num) {
    // The counter is raised before it is compared, so 2 meets the limit as 3 and 3 passes it as 4.
    // DUP keeps the counter for the record after skip: with EQ, a start of 2 records 1 and 3, and
    // a start of 3 records 4 alone.
    for (const char* value : {"2", "3"}) {
      add(std::string("inc_dup_") + op + "_num_bf_" + value,
          std::string("  PSH NUM 9\n  PSH NUM ") + value + "\n  INC\n  DUP\n  " + op +
              " NUM 3\n  BF WORD skip\n  PSH NUM 1\n" + rec + "skip:\n");
    }
  }
  add("inc_dup", "  PSH NUM 2\n  INC\n  DUP");
  add("dec_dup", "  PSH NUM 2\n  DEC\n  DUP");
  add("sub_numr", "  PSH NUM 2\n  SUB NUMR 3");
  add("inc", "  PSH NUM 2\n  INC");
  add("dec", "  PSH NUM 2\n  DEC");
  add("psh_spr_inc", "  PSH NUM 2\n  PSH SPR -4\n  INC");
  add("psh_spr_dec", "  PSH NUM 2\n  PSH SPR -4\n  DEC");
  add("psh_num", "  PSH NUM 1.5");
  add("psh_clv", "  PSH CLV num X");
  add("psh_spr", "  PSH NUM 1\n  PSH NUM 2\n  PSH SPR -8");
  add("pop_null", "  PSH NUM 1\n  PSH NUM 2\n  POP");
  add("pop_spr", "  PSH NUM 1\n  PSH NUM 2\n  POP SPR -8");
  add("dup_null", "  PSH NUM 1\n  DUP");
  add("dup_spr", "  PSH NUM 1\n  PSH NUM 2\n  DUP SPR -8");
  add("bf_taken", "  PSH NUM 7\n  PSH NUM 0\n  BF WORD skip\n  INC\nskip:");
  add("bf_not_taken", "  PSH NUM 7\n  PSH NUM 1\n  BF WORD skip\n  INC\nskip:");
  // Goes round until the counter is 4: LT then gives 0, BF leaves the loop and 4 is recorded. The
  // branches use PCR where the cases above use WORD.
  add("bra_loop", "  PSH NUM 0\nloop:\n  INC\n  DUP\n  LT NUM 4\n  BF PCR out\n  BRA PCR loop\nout:");
  // SPA reserves a word for the result. The function twice copies its argument from -4, doubles
  // it, and stores it at -12, which is the reserved word now that the copy lies on top. POP drops
  // the argument, and 6 is recorded.
  add("bsr_and_ret", "  SPA WORD 4\n  PSH NUM 3\n  BSR SFR _t twice(num)\n  POP");
  // Moves the top by a size that is not a multiple of 4 and back again, so the 2 is on top once
  // more.
  add("spa_odd", "  PSH NUM 2\n  SPA WORD 6\n  SPA WORD -6");
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, FastPaths, testing::ValuesIn(path_cases()),
                         [](const testing::TestParamInfo<path_case>& i) { return i.param.name; });

struct path_error_case {
  const char* name;
  const char* body;
  const char* message;
};

class FastPathsDeathTest : public testing::TestWithParam<path_error_case> {};

// A fast case meets each error where the general path would, with the same report.
TEST_P(FastPathsDeathTest, fail_as_the_general_path_fails) {
  const path_error_case& c = GetParam();
  for (bool fast : {true, false}) {
    // Each run has a process of its own. This matters because run_with ends in the middle and does
    // not get to put its shared flags back.
    EXPECT_EXIT(run_with(fast, c.body), testing::ExitedWithCode(255), testing::HasSubstr(c.message)) << fast;
  }
}

// Errors inside a pair have to come from the instruction that meets them. PSH SPR 0 copies the
// word just above the top, which is within the buffer and allowed, so the report comes from the
// ADD that finds one word. The out-of-code branches need a false comparison to be taken, hence 5
// LT 1. On a full stack INC succeeds, as it changes a word in place, and DUP is the step that
// overflows.
const path_error_case path_errors[] = {
    {"psh_spr_below_the_bottom", "  PSH NUM 1\n  PSH SPR -8\n  ADD", "__auto: _t::run():\nstack access out of range"},
    {"psh_spr_then_an_operation_with_one_word", "  PSH SPR 0\n  ADD", "_t::run():\nstack underflow"},
    {"psh_spr_onto_a_full_stack", "  SPA WORD 384\n  PSH SPR -4\n  MUL NUM 2", "_t::run():\nstack overflow"},
    {"comparison_of_an_empty_stack", "  LT NUM 1\n  BF WORD 0", "_t::run():\nstack underflow"},
    {"pop_spr_past_the_end", "  PSH NUM 1\n  PSH NUM 2\n  ADD\n  POP SPR 400", "_t::run():\nstack access out of range"},
    {"branch_out_of_the_code", "  PSH NUM 5\n  LT NUM 1\n  BF WORD -30000", "_t::run():\ncode address out of range"},
    {"psh_spr_add_pop_spr_past_the_end", "  PSH NUM 1\n  PSH SPR -4\n  ADD\n  POP SPR 400",
     "_t::run():\nstack access out of range"},
    {"psh_spr_add_pop_spr_of_one_word", "  PSH SPR 0\n  ADD\n  POP SPR -4", "_t::run():\nstack underflow"},
    {"inc_dup_onto_a_full_stack", "  SPA WORD 384\n  INC\n  DUP", "_t::run():\nstack overflow"},
    {"inc_dup_of_an_empty_stack", "  INC\n  DUP", "_t::run():\nstack underflow"},
    {"counted_step_onto_a_full_stack", "  SPA WORD 384\n  INC\n  DUP\n  LT NUM 5\n  BF WORD 0",
     "_t::run():\nstack overflow"},
    {"counted_step_out_of_the_code", "  PSH NUM 5\n  INC\n  DUP\n  LT NUM 1\n  BF WORD -30000",
     "_t::run():\ncode address out of range"},
};

INSTANTIATE_TEST_SUITE_P(Table, FastPathsDeathTest, testing::ValuesIn(path_errors),
                         [](const testing::TestParamInfo<path_error_case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zv
