/*
 * Steps assembled script programs through passes and checks which threads run, in what order, and
 * how they end. A test loads source into a script_world, calls exe->run(step, forced) or runs one
 * thread directly, and compares w.recorded, which the script's own library calls fill, with the
 * expected numbers. The Callbacks fixture starts threads by raising signals, and the Calls tests
 * start them from engine code. Budget, profiling flag, application signaller and global script
 * object outlive a world, so a test that sets one in its own process puts it back.
 */
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "core/signal/signal.h"
#include "core/signal/signaller.h"
#include "script/script_calls.h"
#include "script/level_script_hooks.h"
#include "script/script_binding.h"
#include "script/script_handles.h"
#include "script/script_strings.h"
#include "script/tests/script_test_util.h"
#include "world/terrain/region.h"

namespace zv {
namespace {

using test::script_world;
using testing::HasSubstr;

// Records the number already on top of the stack, whereas say() pushes its own number first.
// Scripts use this one to record an argument or a computed value.
const std::string rec = "  BSL LFR _global_slc record(num)\n";

std::string say(float v) { return "  PSH NUM " + std::to_string(v) + "\n" + rec; }

TEST(Scheduling, pass_runs_objects_then_instances_then_threads) {
  script_world w;
  // Constructors record 1 (g2, read last, runs first), 2 (g1), then the ordinary object's
  // instances in creation order, each instance's threads in creation order.
  w.load("object g1 global\nfunc g1()\n" + say(2) + "  RET\n"
         "object o standard\nfunc o() member\n  POP\n" + say(3) + "  RET\nfunc extra() member\n  POP\n" + say(4) + "  RET\n"
         "object g2 global\nfunc g2()\n" + say(1) + "  RET\n");
  // Instance a gets a constructor thread from create_auto_instance() and then an extra() thread,
  // giving 3 and 4. Instance b comes from create_instance() and has only extra(), giving the last
  // 4. The POP in each member function drops the instance handle it was started with.
  script_object* o = w.object("o");
  script_object_instance* a = o->create_auto_instance();
  o->spawn_member_thread(a, 1);
  script_object_instance* b = o->create_instance(pooled_string("b"), nullptr);
  o->spawn_member_thread(b, 1);
  w.exe->run(0.1f, false);
  EXPECT_EQ(w.recorded, (std::vector<float>{1, 2, 3, 4, 4}));
  EXPECT_FLOAT_EQ(w.exe->frame_dt, 0.1f);
  for (script_object* obj : w.exe->objects) {
    for (auto& inst : obj->instances) EXPECT_TRUE(inst->threads.empty()) << "ended threads are destroyed";
  }
}

TEST(Scheduling, bst_from_the_last_thread_runs_in_the_same_pass_on_an_earlier_instance_next_pass) {
  script_world w;
  w.load("object o standard\nfunc o() member\n  RET\n"
         "func spawn_here() member\n  POP\n  BST SFR o child()\n  RET\n"
         "func spawn_on(num) member\n  BTH SFR o child()\n  POP\n  RET\n"
         "func child()\n" + say(7) + "  RET\n");
  script_object* o = w.object("o");
  script_object_instance* first = o->create_instance(pooled_string("first"), nullptr);
  script_object_instance* second = o->create_instance(pooled_string("second"), nullptr);
  // The order on second is spawn_here, spawn_on, then the child that BST appends to the same
  // instance, so the pass still reaches that child. BTH puts its child on first, which the pass
  // has already left.
  o->spawn_member_thread(second, 1);
  // The thread starts with second's handle on its stack. The handle pushed next lies above it, so
  // BTH takes first and the POP after it removes second.
  vm_thread* t = o->spawn_member_thread(second, 2);
  t->stack.push_word(first->handle);  // the instance BTH pops
  o->run_instances(false);
  EXPECT_EQ(w.recorded, std::vector<float>{7}) << "the child on second ran, the one on first waits";
  EXPECT_EQ(first->threads.size(), 1u);
  o->run_instances(false);
  EXPECT_EQ(w.recorded, (std::vector<float>{7, 7}));
}

TEST(Scheduling, delay_waits_across_passes_and_suspended_threads_wait_unless_forced) {
  script_world w;
  w.load("object _t global\nfunc _t()\n  PSH NUM 0.25\n  BSL LFR _global_slc delay(num)\n" + say(1) + "  RET\n");
  script_object_instance* inst = w.auto_instance("_t");
  // Loading a global object already started its constructor, so the front thread is the one
  // running _t().
  vm_thread* t = inst->threads.front().get();
  w.exe->run(0.1f, false);  // first call: sum set to 0
  w.exe->run(0.1f, false);  // 0.1
  w.exe->run(0.1f, false);  // 0.2
  EXPECT_TRUE(w.recorded.empty());
  t->set_suspended(true);
  w.exe->run(0.1f, false);  // suspended: no time counted
  EXPECT_TRUE(w.recorded.empty());
  // The argument 0.25 is the word at byte 0 of the stack, and delay() keeps its sum in the next
  // word, at byte 4. Had the suspended pass counted, the sum would be 0.3 and the delay over.
  EXPECT_FLOAT_EQ(vm_stack::to_float(t->stack.word_at(4)), 0.2f);
  w.exe->run(0.1f, true);   // a forced pass ignores suspension: 0.3 >= 0.25
  EXPECT_EQ(w.recorded, std::vector<float>{1});
  EXPECT_TRUE(inst->threads.empty());
}

TEST(Scheduling, suspension_rules) {
  script_world w;
  w.load(test::program("  BSL LFR _global_slc wait_frame()\n"));
  script_object_instance* inst = w.auto_instance("_t");
  vm_thread* t = w.start("_t", 1);
  // run_thread() answers true only when the thread has ended, so both a wait and a skipped run
  // give false.
  EXPECT_FALSE(inst->run_thread(t, false));  // waits once
  t->set_suspended(true);
  EXPECT_FALSE(inst->run_thread(t, false));  // skipped, untouched
  // The flag set by the wait is still there, so the next real run enters wait_frame() as a resumed
  // call and goes past it.
  EXPECT_TRUE(t->resumed);
  t->set_suspendable(false);                 // clears suspension too
  EXPECT_FALSE(t->is_suspended());
  t->set_suspended(true);                    // not suspendable: stays running
  EXPECT_FALSE(t->is_suspended());
  // Suspending the instance also holds for threads started on it afterwards, as later shows. The
  // thread t is exempt because its suspendable bit is off.
  inst->suspend_all();
  vm_thread* later = w.start("_t", 1);
  EXPECT_TRUE(later->is_suspended());
  EXPECT_FALSE(t->is_suspended());
  EXPECT_TRUE(inst->run_thread(t, false));
}

TEST(Scheduling, objects_without_instances_still_update_the_loading_screen) {
  static int updates = 0;
  updates = 0;
  script_world w;
  w.load("object a standard\nobject b standard\nobject _g global\nfunc _g()\n  RET\n");
  // The hook runs once for each of the three objects, though a and b are standard objects with no
  // instance. It is a static member and would outlast the world, so it is cleared after the pass.
  script_executable::loading_screen_update = [] { ++updates; };
  w.exe->run(0, true);
  script_executable::loading_screen_update = nullptr;
  EXPECT_EQ(updates, 3);
}

TEST(Scheduling, profile_dump_lists_running_threads) {
  char dir[] = "/tmp/zv_script_dumpXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The dump goes to scriptdump.txt in the current folder, so the test moves to a scratch folder.
  // The file is opened by its relative name before the old folder is restored, and only then is
  // the scratch folder removed.
  ASSERT_EQ(chdir(dir), 0);
  {
    script_world w;
    w.load(test::program("  BSL LFR _global_slc wait_frame()\n"));
    // Drops the constructor's thread, which would otherwise be on the instance beside the two
    // threads under test.
    w.auto_instance("_t")->threads.clear();
    vm_thread* t = w.start("_t", 1);
    // A suspended thread that has not run gets no row; the expected text has one row, for t, with
    // a count of 1 for its single library call.
    w.start("_t", 1)->set_suspended(true);
    w.auto_instance("_t")->run_thread(t, false);  // not profiled: the count is there all the same
    w.exe->dump_profile();
  }
  std::ifstream in("scriptdump.txt");
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_EQ(chdir(old), 0);
  std::remove((std::string(dir) + "/scriptdump.txt").c_str());
  rmdir(dir);
  EXPECT_THAT(text.str(), testing::MatchesRegex("instance thread time ops\n__auto run [0-9.]+ 1\n"));
}

// The count is the thread's own, whether the run is profiled or not: the dump of a game that turns
// profiling on late still lists what each thread did.
TEST(Scheduling, every_run_counts_its_instructions_profiled_or_not) {
  struct row {
    const char* body;
    int ops;  // the instructions run up to and including the call that waits
  };
  // In the last row INC yields 1 to 10. Nine rounds take all 5 instructions, and the tenth leaves
  // at BF without its BRA, so the loop runs 10 * 5 - 1 = 49. With the first PSH, the POP and the
  // waiting call that makes 52.
  const row rows[] = {
      {"", 1},
      {"  PSH NUM 1\n  POP\n", 3},
      {"  PSH NUM 0\nloop:\n  INC\n  DUP\n  LT NUM 10\n  BF WORD done\n  BRA WORD loop\ndone:\n  POP\n", 1 + 10 * 5 - 1 + 1 + 1},
  };
  for (const row& r : rows) {
    for (bool profiled : {false, true}) {
      script_world w;
      w.load(test::program(r.body + std::string("  BSL LFR _global_slc wait_frame()\n")));
      vm_thread* t = w.start("_t", 1);
      vm_thread::profiling = profiled;
      EXPECT_FALSE(t->run());
      vm_thread::profiling = false;
      EXPECT_EQ(t->ops_executed, r.ops) << r.body << (profiled ? " (profiled)" : "");
    }
  }
}

TEST(Scheduling, a_library_call_may_kill_the_next_thread_of_the_pass) {
  script_world w;
  // Bound before load(), because loading links the program and its call has to find this
  // signature.
  bind_global("kill_victims()", [](script_call& call) {
    script_object_instance* inst = call.thread().instance;
    // The victim is the next entry in the list the pass is walking, so the walk has to survive a
    // removal just ahead of it and still reach the bystander.
    inst->kill_threads(inst->object->functions[static_cast<size_t>(inst->object->find_function("victim()"))].get(), nullptr);
  });
  w.load(test::program("  BSL LFR _global_slc kill_victims()\n" + say(1),
                       "func victim()\n" + say(2) + "  RET\nfunc bystander()\n" + say(3) + "  RET\n"));
  script_object_instance* inst = w.auto_instance("_t");
  inst->threads.clear();
  w.start("_t", 1);
  // Function 0 is the constructor, 1 is run(), 2 is victim() and 3 is bystander(), in source
  // order.
  w.start("_t", 2);
  w.start("_t", 3);
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, (std::vector<float>{1, 3})) << "the victim never ran, the thread after it did";
  EXPECT_TRUE(inst->threads.empty());
}

// One way for a thread to end: the script body that sets it up and the action that finishes it.
// The action may destroy the thread, so the test does not touch its pointer afterwards.
struct destroy_path {
  const char* name;
  const char* body;                        // of run(); its thread is the one localised
  void (*destroy)(script_world&, vm_thread*);
};

class ThreadDestruction : public testing::TestWithParam<destroy_path> {};

// However a thread goes, its region forgets it first.
TEST_P(ThreadDestruction, unlocalizes_the_thread) {
  region room(pooled_string("room"));  // outlives the world and its threads
  // An inactive region would suspend the thread on being given it, and the ordinary passes in the
  // table would then skip it.
  room.set_active(true);
  script_world w;
  w.load(test::program(GetParam().body, "func other()\n  BSL LFR _global_slc wait_frame()\n  RET\n"));
  w.auto_instance("_t")->threads.clear();
  vm_thread* t = w.start("_t", 1);
  // The kl2 row copies this word with PSH SPR -4 to name the instance it kills on. The other
  // bodies leave it alone.
  t->stack.push_word(w.auto_instance("_t")->handle);
  room.add_local_thread(t);
  ASSERT_EQ(room.local_threads, node_vector<vm_thread*>{t});
  GetParam().destroy(w, t);
  EXPECT_TRUE(room.local_threads.empty());
}

// The rows cover a normal end in a pass and in a direct run, a kill from engine code, a kill by
// the thread's own KIL or KL2, and the loss of the whole instance.
const destroy_path destroy_paths[] = {
    {"ended_in_a_pass", "", [](script_world& w, vm_thread*) { w.exe->run(0, false); }},
    {"ended_in_a_single_run", "", [](script_world& w, vm_thread* t) { w.auto_instance("_t")->run_thread(t, false); }},
    {"killed_while_waiting", "  BSL LFR _global_slc wait_frame()\n",
     [](script_world& w, vm_thread* t) {
       // This pass brings the thread to its wait, so the kill meets a thread that has started and
       // not finished. The last row does the same before clearing the executable.
       w.exe->run(0, false);
       w.auto_instance("_t")->kill_threads(t->function, nullptr);
     }},
    {"killed_while_it_runs", "  KIL SFR _t run()\n", [](script_world& w, vm_thread*) { w.exe->run(0, false); }},
    {"its_own_kl2", "  PSH SPR -4\n  KL2 SFR _t run()\n", [](script_world& w, vm_thread*) { w.exe->run(0, false); }},
    {"with_its_instance", "  BSL LFR _global_slc wait_frame()\n",
     [](script_world& w, vm_thread*) {
       w.exe->run(0, false);
       w.exe->clear();
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, ThreadDestruction, testing::ValuesIn(destroy_paths),
                         [](const testing::TestParamInfo<destroy_path>& i) { return std::string(i.param.name); });

TEST(Scheduling, a_thread_in_an_inactive_region_stops_counting_its_delay) {
  region room(pooled_string("room"));
  script_world w;
  w.load("object _t global\nfunc _t()\n  PSH NUM 0.25\n  BSL LFR _global_slc delay(num)\n" + say(1) + "  RET\n");
  vm_thread* t = w.auto_instance("_t")->threads.front().get();
  room.set_active(true);
  room.add_local_thread(t);
  EXPECT_EQ(t->local_region, &room);
  w.exe->run(0.1f, false);  // first call
  w.exe->run(0.1f, false);  // 0.1
  room.set_active(false);
  EXPECT_TRUE(t->is_suspended());
  // Five counted passes of 0.1 would bring the sum from 0.1 to 0.6, well past 0.25. The sum has to
  // stay at 0.1, and the thread goes on from there when the room is active again.
  for (int i = 0; i < 5; ++i) w.exe->run(0.1f, false);
  EXPECT_FLOAT_EQ(vm_stack::to_float(t->stack.word_at(4)), 0.1f);
  room.set_active(true);
  w.exe->run(0.1f, false);  // 0.2
  EXPECT_TRUE(w.recorded.empty());
  w.exe->run(0.1f, false);  // 0.3: done, and gone from the region
  EXPECT_EQ(w.recorded, std::vector<float>{1});
  EXPECT_TRUE(room.local_threads.empty());
}

TEST(Scheduling, an_inactive_region_leaves_a_thread_that_may_not_be_suspended_running) {
  region room(pooled_string("room"));
  script_world w;
  w.load(test::program("  PSH NUM 0\n  BSL LFR _global_slc allow_suspend_thread(num)\n"
                       "  BSL LFR _global_slc wait_frame()\n" + say(1)));
  vm_thread* t = w.start("_t", 1);
  room.add_local_thread(t);  // an inactive region suspends it
  EXPECT_TRUE(t->is_suspended());
  // An ordinary pass would skip the suspended thread, and it could never reach the call that turns
  // its suspendable bit off. Turning it off also lifts the suspension the room had set.
  w.exe->run(0, true);       // a forced run: it clears its suspendable bit and waits
  EXPECT_FALSE(t->is_suspended());
  room.set_active(false);
  EXPECT_FALSE(t->is_suspended());
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, std::vector<float>{1});
}

TEST(Scheduling, the_instruction_budget_stops_a_run_that_never_waits) {
  script_world w;
  w.load(test::program("  PSH NUM 0\nloop:\n  INC\n  BRA WORD loop\n"));
  // The loop never waits or returns, so only the budget can end this run. It ends the process,
  // which is why the run takes place in a death test.
  vm_thread::instruction_budget = 1000;
  EXPECT_EXIT(w.start("_t", 1)->run(), testing::ExitedWithCode(255),
              HasSubstr("__auto: _t::run():\ninstruction budget exhausted"));
  // Runs inside the budget are not touched, and the count starts again with each run: two loops
  // of about 600 instructions each, with a wait between them.
  const std::string count_to_120 = "  PSH NUM 0\n@:\n  INC\n  DUP\n  LT NUM 120\n  BF WORD @_out\n  BRA WORD @\n@_out:\n";
  // Puts a distinct label in place of each @, since both loops sit in one function. The search
  // restarts from the front each time and ends because the labels themselves contain no @.
  auto loop = [&](const char* label) {
    std::string text = count_to_120;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) text.replace(at, 1, label);
    return text;
  };
  // Each loop takes 1 + 120 * 5 - 1 = 600 instructions and leaves 120 on the stack for rec. The
  // two runs together pass 1000, so the second succeeds only if its count starts from zero.
  w.load(test::program(loop("a") + rec + "  BSL LFR _global_slc wait_frame()\n" + loop("b") + rec));
  vm_thread* t = w.start("_t", 1);
  EXPECT_FALSE(t->run());
  EXPECT_TRUE(t->run());
  // The budget is static and would otherwise hold for later tests too.
  vm_thread::instruction_budget = 0;
  EXPECT_EQ(w.recorded, (std::vector<float>{120, 120}));
}

// A signaller with four signals, as entities and triggers are.
class test_signaller : public signaller {
public:
  // Four signals have the indices 0 to 3, so S3 is the last. The names from get_signal_name()
  // match those the fixture registers under indices 1 and 3.
  void construct_signal_list() override { make_signal_list(4); }
  pooled_string get_signal_name(int index) override { return pooled_string::format("test::S%d", index); }
};

// The application's signaller and a door, both reachable from scripts, with signals S1 and S3.
class Callbacks : public testing::Test {
protected:
  Callbacks() {
    // PSH SIG in a script means a signal of this signaller, whereas PSH PSIG takes the signaller
    // from the stack. The pointer is static and refers to a fixture member, so the destructor
    // clears it.
    script_executable::application_signaller = &app;
    door_ref = door.script_handle();
    w.signals.register_signal(pooled_string("test::S1"), 1);
    w.signals.register_signal(pooled_string("test::S3"), 3);
  }
  ~Callbacks() override { script_executable::application_signaller = nullptr; }
  // Starts the function of "_t" with that signature on its "__auto" instance, the door as argument.
  void start_with_door(const char* signature) {
    int f = w.object("_t")->find_function(signature);
    vm_thread* t = w.auto_instance("_t")->spawn_thread(w.object("_t")->functions[static_cast<size_t>(f)].get());
    // The argument is pushed after the spawn and before the first run, so the door's handle is the
    // bottom word of the new thread's stack.
    t->stack.push_word(door_ref);
  }

  // Members are destroyed in reverse order, so door and app go while the world and its signal
  // manager still exist.
  script_world w;
  test_signaller app, door;
  uint32_t door_ref = 0;
};

// A persistent callback on the application's S1 that records 5 and waits one frame.
const std::string persistent_s1 =
    "object _t global\nfunc _t()\n  PSH SIG test::S1\n  PSH NUM 5\n  SCB SFR _t on(num)\n  RET\n"
    "func on(num)\n  BSL LFR _global_slc record(num)\n  BSL LFR _global_slc wait_frame()\n  RET\n";

TEST_F(Callbacks, script_callbacks_start_threads_when_the_signal_is_raised) {
  w.load(persistent_s1);
  w.exe->run(0, false);  // constructor attaches the callback
  signal* s1 = app.find_signal(1);
  ASSERT_NE(s1, nullptr);
  ASSERT_EQ(s1->callbacks().size(), 1u);
  // Raising the signal creates the thread at once, but its body runs in the next pass. The
  // callback is therefore busy before anything has been recorded.
  s1->raise();
  s1->raise();  // busy while its thread lives: no second thread
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, std::vector<float>{5});
  w.exe->run(0, false);  // the thread ends: the callback may fire again
  s1->raise();
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, (std::vector<float>{5, 5}));
}

TEST_F(Callbacks, a_callback_destroyed_before_its_thread_is_forgotten_by_the_thread) {
  w.load(persistent_s1);
  w.exe->run(0, false);
  signal* s1 = app.find_signal(1);
  ASSERT_NE(s1, nullptr);
  const signal_callback* cb = s1->callbacks().at(0);
  s1->raise();
  w.exe->run(0, false);  // the callback's thread records and waits
  ASSERT_TRUE(vm_thread::callback_busy(cb));
  // From here cb points to a destroyed object. It serves only as an address to look up among the
  // threads.
  app.clear_script_callbacks();  // destroys the callback: the instance clears it from its threads
  EXPECT_FALSE(vm_thread::callback_busy(cb));
  w.exe->run(0, false);  // the thread ends without touching the callback
  EXPECT_TRUE(w.auto_instance("_t")->threads.empty());
  EXPECT_EQ(w.recorded, std::vector<float>{5});
}

TEST_F(Callbacks, engine_disabling_a_callback_outlasts_its_thread) {
  w.load(persistent_s1);
  w.exe->run(0, false);
  signal* s1 = app.find_signal(1);
  ASSERT_NE(s1, nullptr);
  signal_callback* cb = s1->callbacks().at(0);
  s1->raise();
  EXPECT_FALSE(cb->disabled()) << "busy is the machine's own record, not the engine's flag";
  cb->set_disabled(true);  // engine code turns the callback off while its thread runs
  w.exe->run(0, false);
  w.exe->run(0, false);    // the thread ends
  EXPECT_TRUE(cb->disabled());
  // The thread has ended, so the callback is no longer busy; only the engine's flag can keep this
  // raise from starting another.
  s1->raise();
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, std::vector<float>{5});
  cb->set_disabled(false);
  s1->raise();
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, (std::vector<float>{5, 5}));
}

TEST_F(Callbacks, one_shot_on_a_popped_signaller_and_signal_expressions) {
  // The stack offsets depend on what lies above the door's handle. With nothing above it, SPR -4
  // reaches it; once PSH SIG has pushed a signal word, the same handle is 8 bytes down. SLOR
  // replaces the two signals with one compound.
  w.load(
      "object _t global\nfunc _t()\n  RET\n"
      "func arm(num)\n"
      "  PSH SPR -4\n  PSH PSIG test::S3\n  PSH NUM 8\n  SCO SFR _t on(num)\n"  // one-shot on door's S3
      "  PSH SIG test::S1\n  PSH SPR -8\n  PSH PSIG test::S3\n  SLOR\n  PSH NUM 9\n  SCB SFR _t on(num)\n"
      "  RET\n"
      "func on(num)\n" + rec + "  RET\n");
  start_with_door("arm(num)");
  w.exe->run(0, false);
  door.find_signal(3)->raise();  // fires the one-shot and the OR compound
  w.exe->run(0, false);
  // The one-shot and the compound both hang on the door's S3, and the test leaves open which of
  // them fires first.
  EXPECT_THAT(w.recorded, testing::UnorderedElementsAre(8, 9));
  w.recorded.clear();
  door.find_signal(3)->raise();
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, std::vector<float>{9}) << "the one-shot callback is gone";
}

TEST_F(Callbacks, a_compound_held_across_the_managers_clean_up_is_made_again) {
  w.load(
      "object _t global\nfunc _t()\n  RET\n"
      "func arm(num)\n"
      "  PSH SIG test::S1\n  PSH SPR -8\n  PSH PSIG test::S3\n  SLOR\n"
      "  BSL LFR _global_slc wait_frame()\n"  // the compound's handle waits on the stack
      "  PSH NUM 9\n  SCB SFR _t on(num)\n  RET\n"
      "func on(num)\n" + rec + "  RET\n");
  start_with_door("arm(num)");
  w.exe->run(0, false);
  ASSERT_EQ(w.signals.compound_count(), 1);
  // No callback is attached yet, so the waiting thread's stack holds the only reference to the
  // compound. SCB must cope with a handle whose compound has gone.
  w.signals.destroy_compound_signals();
  w.exe->run(0, false);  // the callback goes on a live compound of the same operands
  EXPECT_EQ(w.signals.compound_count(), 1);
  door.find_signal(3)->raise();
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, std::vector<float>{9});
}

TEST_F(Callbacks, signal_expressions_nest_at_most64_deep) {
  // Each SLOR takes two signals and leaves one, so depth 0 is a plain signal, depth 1 is S1 or S1,
  // and a single POP empties the stack at any depth.
  auto nested = [](int depth) {
    std::string body = "  PSH SIG test::S1\n";
    for (int i = 0; i < depth; ++i) body += "  PSH SIG test::S1\n  SLOR\n";
    return "object _t global\nfunc _t()\n" + body + "  POP\n  RET\n";
  };
  w.load(nested(64));
  w.exe->run(0, false);
  EXPECT_TRUE(w.auto_instance("_t")->threads.empty());
  // The program of depth 65 is loaded and run inside the death test, because the error ends the
  // process.
  EXPECT_EXIT(
      {
        w.load(nested(65));
        w.exe->run(0, false);
      },
      testing::ExitedWithCode(255), HasSubstr("__auto: _t::_t():\nsignal expression nested too deeply"));
}

TEST(Calls, engine_calls_a_function_by_full_signature) {
  script_world w;
  w.load("object _lvl global\nfunc _lvl()\n  RET\n"
         "func numbers_init()\n" + say(1) + "  RET\n"
         "func hook(num,str)\n  POP\n" + rec + "  RET\n"
         "func waits(num)\n  BSL LFR _global_slc wait_frame()\n" + rec + "  RET\n");
  global_script_object = w.object("_lvl");
  global_script_instance = w.auto_instance("_lvl");
  // The order of the parameter types is part of the signature, so swapping them finds nothing. The
  // constructor is function 0, which makes numbers_init() number 1.
  EXPECT_EQ(find_global_script_function("hook(str,num)"), -1);
  int f = find_global_script_function("numbers_init()");
  ASSERT_EQ(f, 1);
  vm_thread* t = begin_global_script_call(f);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(begin_global_script_call(f), nullptr) << "one call at a time";
  // Kept before the run, because the thread is gone once end_global_script_call(true) has run it.
  // Pointer and serial together identify a thread, so t is only compared from here on.
  uint32_t serial = t->serial;
  EXPECT_TRUE(end_global_script_call(true));
  EXPECT_EQ(w.recorded, std::vector<float>{1});
  EXPECT_FALSE(global_script_instance->has_thread(t, serial));
  EXPECT_FALSE(stop_global_script_call(t, serial));
  // With no call open, ending one or pushing an argument reports false.
  EXPECT_FALSE(end_global_script_call(true));
  EXPECT_FALSE(push_script_arg_num(1));

  ASSERT_NE(begin_global_script_call(find_global_script_function("hook(num,str)")), nullptr);
  // Only the handle goes on the stack, so the string has to live until the call has run. Arguments
  // are pushed in signature order, which puts the string on top; hook() pops it and records the 2.
  script_string text(pooled_string("x"));
  EXPECT_TRUE(push_script_arg_num(2));
  EXPECT_TRUE(push_script_arg_ptr(text.handle()));
  EXPECT_TRUE(end_global_script_call(true));
  EXPECT_EQ(w.recorded, (std::vector<float>{1, 2}));

  vm_thread* waiting = begin_global_script_call(find_global_script_function("waits(num)"));
  push_script_arg_num(3);
  end_global_script_call(false);  // first runs in the next pass
  EXPECT_TRUE(global_script_instance->has_thread(waiting, waiting->serial));
  w.exe->run(0, false);
  // The pass took the thread as far as wait_frame(), and stopping it there means its argument 3 is
  // never recorded. The same pass finished the constructor's thread, so the instance ends up
  // empty.
  EXPECT_TRUE(stop_global_script_call(waiting, waiting->serial));
  EXPECT_TRUE(global_script_instance->threads.empty());
  EXPECT_EQ(w.recorded, (std::vector<float>{1, 2}));
  // Both globals point into the executable owned by w, so they are cleared before it is destroyed.
  global_script_object = nullptr;
  global_script_instance = nullptr;
}

TEST(Calls, a_call_run_now_from_inside_a_pass_gets_no_second_run_in_that_pass) {
  // A library call inside the pass makes an engine call of a hook that waits one frame: the hook
  // runs up to its wait during the call, and its next run is in the next pass, not when the pass
  // reaches it on the global instance.
  script_world w;
  bind_global("engine_hook()", [] {
    ASSERT_TRUE(begin_global_script_call(find_global_script_function("hook()")));
    end_global_script_call(true);
  });
  // The hook's thread joins the instance behind the constructor's, which is still running, so the
  // pass meets it again straight after the engine call.
  w.load("object _lvl global\nfunc _lvl()\n  BSL LFR _global_slc engine_hook()\n  RET\n"
         "func hook()\n" + say(1) + "  BSL LFR _global_slc wait_frame()\n" + say(2) + "  RET\n");
  global_script_object = w.object("_lvl");
  global_script_instance = w.auto_instance("_lvl");
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, std::vector<float>{1});
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, (std::vector<float>{1, 2}));
  EXPECT_TRUE(global_script_instance->threads.empty());
  global_script_object = nullptr;
  global_script_instance = nullptr;
}

TEST(Calls, code_below_the_machine_calls_level_functions_through_its_table) {
  script_world w;
  new script_library_class("signaller", 4);
  signaller door;
  // The answer reaches record() as 1 for true, so a recorded 1 shows that the pointer passed
  // through the hooks came back from the script as the same door.
  bind_global("is_door(signaller)", [&door](signaller* s) { return s == &door; });
  w.load("object _lvl global\nfunc _lvl()\n  RET\n"
         "func opened(signaller)\n  PSH SPR -4\n  BSL LFR _global_slc is_door(signaller)\n" + rec + "  RET\n"
         "func started()\n" + say(5) + "  RET\n");
  const level_script_hooks& hooks = get_level_script_hooks();
  // This lookup answers -1 when no level script is set up, unlike find_global_script_function(),
  // which ends the process.
  EXPECT_EQ(hooks.find_function("opened(signaller)"), -1) << "no level script set up yet";
  global_script_object = w.object("_lvl");
  global_script_instance = w.auto_instance("_lvl");
  const int opened = hooks.find_function("opened(signaller)");
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(hooks.find_function("opened(entity)"), -1);
  vm_thread* t = hooks.spawn_with_argument(opened, &door);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(w.recorded.empty()) << "it runs in the next pass";
  w.exe->run(0, false);
  EXPECT_EQ(w.recorded, std::vector<float>{1});
  // Nothing calls exe->run() after this, so the recorded 5 shows that run_now() has executed the
  // function before returning.
  hooks.run_now(hooks.find_function("started()"));
  EXPECT_EQ(w.recorded, (std::vector<float>{1, 5}));
  global_script_object = nullptr;
  global_script_instance = nullptr;
}

TEST(Calls, before_the_scripts_are_set_up_is_fatal) {
  // No world is built here: both entry points must notice by themselves that the global script
  // object is not set.
  EXPECT_EXIT(find_global_script_function("numbers_init()"), testing::ExitedWithCode(255),
              HasSubstr("Script has not been initted yet!"));
  EXPECT_EXIT(begin_global_script_call(0), testing::ExitedWithCode(255), HasSubstr("Script has not been initted yet!"));
}

TEST(Calls, arguments_that_overflow_the_stack_are_fatal) {
  // The 32 vectors of three 4-byte numbers come to 32 * 12 = 384 bytes, and the last number asks
  // for 4 more. f() takes no parameters, so it is the stack's limit that ends the process and not
  // a check against the signature.
  EXPECT_EXIT(
      {
        script_world w;
        w.load("object _lvl global\nfunc _lvl()\n  RET\nfunc f()\n  RET\n");
        global_script_object = w.object("_lvl");
        global_script_instance = w.auto_instance("_lvl");
        begin_global_script_call(1);
        for (int i = 0; i < 32; ++i) push_script_arg_vector3d(1, 2, 3);
        push_script_arg_num(4);
      },
      testing::ExitedWithCode(255), HasSubstr("__auto: _lvl::f():\nstack overflow"));
}

}  // namespace
}  // namespace zv
