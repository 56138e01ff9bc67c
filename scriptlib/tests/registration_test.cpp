// The master registration: its 23 steps in their order, the classes it makes, and every signature
// of the library as the checked-in list spells it, nothing more.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/testing/call_log.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_handle.h"
#include "script/script_library.h"
#include "script/script_strings.h"
#include "scriptlib/conventions/script_library_registration.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/testing/library_world.h"

namespace zv {
namespace {

using testing_support::library_world;
using testing_support::scoped_instance;

// The step whose entry is running, so that a recording entry knows its own name.
template <int Step>
void record_step() {
  // The name goes into the log before the class is looked for, so a missing _global_slc adds a
  // line after the first name, and the comparison with the 23 names fails.
  testing_support::log_call(script_registration_step_name(static_cast<script_registration_step>(Step)));
  // What the built-in classes made before any step is there when the first one runs.
  if (Step == 0 && global_script_library_class() == nullptr) testing_support::log_call("no _global_slc yet");
}

// The comma fold makes one call per index, starting at 0, so each slot gets its own instantiation
// of record_step. An entry takes no argument, so one function shared by all slots could not tell
// which step it runs for.
template <int... Steps>
void install_recording_steps(std::integer_sequence<int, Steps...>) {
  (set_script_registration_step(static_cast<script_registration_step>(Steps), record_step<Steps>), ...);
}

// Puts a recorder in every slot, runs the master registration on a fresh table and compares the
// log with the expected names. Since the recorders make no classes, whatever the table holds
// afterwards came from the registration itself.
TEST(ScriptLibraryRegistration, makes_the_built_in_classes_then_calls_the_23_steps_in_their_order) {
  // The services are shared by the whole process, so this copy is put back for the tests that run
  // later.
  const scriptlib_services saved = get_scriptlib_services();
  testing_support::scoped_call_log log;
  // The registration is not handed this table, yet the lookups below expect its classes here, so
  // the table has to be alive before register_script_library() runs.
  script_class_table table;
  install_script_library();
  // The recorders go in after the install, so they hold every slot whatever the install has put
  // there.
  install_recording_steps(std::make_integer_sequence<int, script_registration_step_count>{});
  get_scriptlib_services().register_script_library();
  // Restored before the checks: an ASSERT that fails leaves the function at once and would skip a
  // restore placed after it.
  set_scriptlib_services(saved);

  // Comparing whole vectors checks names, order and count together; a step that is skipped, moved
  // or run twice changes the log.
  EXPECT_EQ(testing_support::call_log(), (std::vector<std::string>{
                             "register_global_functions", "register_ai_cue_functions", "register_anim_class",
                             "register_beam_class", "register_entity_class", "register_entity_widget_class",
                             "register_gun_class", "register_item_class", "register_scanner_class",
                             "register_scene_anim_class", "register_signaller_class", "register_sound_instance_class",
                             "register_switch_obj_class", "register_trigger_class", "register_vector3d_class",
                             "register_widget_classes", "register_script_controller_class",
                             "register_script_mouse_class", "register_script_keyboard_class",
                             "register_script_mfg_class", "register_hero_functions", "register_list_classes",
                             "register_polytube_class"}));
  // _global_slc carries functions and no value, hence size 0; a num or a str takes one four-byte
  // word.
  struct built_in {
    const char* name;
    int value_size;
  } built_ins[] = {{"_global_slc", 0}, {"num", 4}, {"str", 4}};
  for (const built_in& b : built_ins) {
    script_library_class* cls = table.find_class(pooled_string(b.name));
    // This has to be an ASSERT, because the next lines dereference cls.
    ASSERT_NE(cls, nullptr) << b.name;
    EXPECT_EQ(cls->value_size, b.value_size) << b.name;
    EXPECT_TRUE(cls->parent_name.empty()) << b.name;
  }
  EXPECT_EQ(table.classes.size(), 3u) << "recording steps register nothing";
}

// An entry set before the install has to be there after it, while the slots the library fills
// itself are no longer null. The registration is then run for real to show that the early entry is
// called.
TEST(ScriptLibraryRegistration, the_steps_of_the_ai_core_and_the_hero_survive_the_librarys_install) {
  const scriptlib_services saved = get_scriptlib_services();
  // The lambda below can use a static without capturing it. The assignment on the next line resets
  // the count when the test runs again in one process, as with gtest_repeat.
  static int cue_calls = 0;
  cue_calls = 0;
  set_script_registration_step(script_registration_step::ai_cue_functions, [] { ++cue_calls; });
  install_script_library();
  const scriptlib_services& t = get_scriptlib_services();
  EXPECT_NE(t.registration_steps[static_cast<int>(script_registration_step::ai_cue_functions)], nullptr);
  // Nothing in this test sets the hero step, so the slot is expected to stay null; the run below
  // therefore also covers a registration with an empty slot.
  EXPECT_EQ(t.registration_steps[static_cast<int>(script_registration_step::hero_functions)], nullptr);
  EXPECT_NE(t.registration_steps[static_cast<int>(script_registration_step::entity_class)], nullptr);
  EXPECT_NE(t.registration_steps[static_cast<int>(script_registration_step::gun_class)], nullptr)
      << "the gun class is the library's own step";
  {
    // The block ends the table's life before the saved services are put back.
    script_class_table table;
    t.register_script_library();
  }
  EXPECT_EQ(cue_calls, 1);
  set_scriptlib_services(saved);
}

// No step is called here: the classes are already in the table that library_world brings.
TEST(ScriptLibraryRegistration, makes_its_classes_with_their_sizes_and_no_parents) {
  library_world w;
  // Three floats of four bytes give vector3d its 12; a list or an iterator is a single word on the
  // stack.
  struct made {
    const char* name;
    int value_size;
  } classes[] = {{"vector3d", 12},          {"vector3d_list", 4}, {"vector3d_list_iterator", 4},
                 {"num_list", 4},           {"num_list_iterator", 4}, {"entity_list", 4},
                 {"entity_list_iterator", 4}, {"str_list", 4},      {"str_list_iterator", 4},
                 {"widget_list", 4},        {"widget_list_iterator", 4}};
  for (const made& m : classes) {
    script_library_class* cls = w.table.find_class(pooled_string(m.name));
    ASSERT_NE(cls, nullptr) << m.name;
    EXPECT_EQ(cls->value_size, m.value_size) << m.name;
    EXPECT_EQ(cls->parent, nullptr) << m.name;
  }
}

// "<class> <signature>" of every line of the list that is not blank or a comment.
std::set<std::pair<std::string, std::string>> listed_signatures() {
  std::ifstream in(std::string(ZV_TEST_DATA) + "/signatures.txt");
  // ASSERT needs a function that returns void, so a list that cannot be opened is only reported
  // here. The loop then reads nothing and the caller gets an empty set.
  EXPECT_TRUE(in) << "the signature list";
  std::set<std::pair<std::string, std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first space splits a line: "vector3d operator+(vector3d)" gives the class
    // "vector3d" and the signature "operator+(vector3d)".
    const size_t space = line.find(' ');
    // A line without a space fails here and still goes on: npos + 1 wraps to 0, so both halves
    // become the whole line.
    EXPECT_NE(space, std::string::npos) << line;
    EXPECT_TRUE(out.emplace(line.substr(0, space), line.substr(space + 1)).second) << "listed twice: " << line;
  }
  return out;
}

// Checks both directions, list against table and then table against list, since either one alone
// would let extra or absent functions pass. EXPECT lets a single run name every difference.
TEST(ScriptLibraryRegistration, registers_exactly_the_listed_signatures) {
  library_world w;
  const auto listed = listed_signatures();
  for (const auto& [cls, signature] : listed) {
    EXPECT_NE(w.function(cls.c_str(), signature.c_str()), nullptr) << cls << " " << signature << " is not registered";
  }
  // The executable's own object class ("_t") holds no library functions.
  for (const auto& [class_name, cls] : w.table.classes) {
    for (const auto& [signature, fn] : cls->functions) {
      EXPECT_TRUE(listed.count({class_name.c_str(), signature.c_str()}))
          << class_name.c_str() << " " << signature.c_str() << " is registered but not listed";
    }
  }
}

// The script calls the function through laser_sight, which binds none of its own, so the call can
// succeed only by following the parent link to entity.
TEST(ScriptLibraryRegistration, a_member_of_entity_serves_a_script_that_names_a_class_built_on_it) {
  library_world w;
  // Declared before the entity below, so both registries exist when it is made and are destroyed
  // after it.
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  // The entity class the registration made, and a class built on it made after it.
  script_library_class* entities = w.table.find_class(pooled_string("entity"));
  ASSERT_NE(entities, nullptr);
  EXPECT_EQ(entities->value_size, 4);
  EXPECT_EQ(entities->parent_name, pooled_string("signaller"));
  auto* sight = new script_library_class("laser_sight", 4, "entity");
  bind_member(entities, "get_name_length()", [](entity& e) { return e.id.get_name().length(); });
  // The parent was given by name only; this call turns it into the sight->parent link, so it has
  // to come after the new class is made.
  w.table.resolve_parents();
  ASSERT_EQ(sight->parent, entities);
  w.load("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run(entity)\n"
         "  PSH SPR -4\n  BSL LFR laser_sight get_name_length()\n  POP SDR _t 0\n  RET\n");
  entity laser(entity_id("LASER_01"), entity_flavor::ENTITY, 0u);
  vm_thread* t = w.thread();
  // The handle is the argument of run(entity). The script pushes it again as the member's object
  // and pops the answer into static 0.
  t->stack.push_word(laser.script_handle());
  EXPECT_TRUE(w.instance()->run_thread(t, false));
  // "LASER_01" has eight characters, and the length reaches the script as a num.
  EXPECT_EQ(w.static_num(0), 8.0f);
}

// The test installs no reset of its own, so whatever empties the result string on
// release_all_values() came with library_world.
TEST(ScriptLibraryRegistration, the_library_makes_the_class_tables_static_reset) {
  library_world w;
  script_string& slot = next_result_string();
  slot.text = "kept";
  w.table.release_all_values();
  EXPECT_TRUE(slot.text.empty());
}

}  // namespace
}  // namespace zv
