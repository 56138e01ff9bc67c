// The class "entity": its record and registration, entity values from names in code and in scene
// data, the identity and retired functions, the scripted-camera guard and the follow-up after a
// script places an entity.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "core/testing/call_log.h"
#include "entity/physics/physical_interface.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/testing/aud_double.h"
#include "scriptlib/entity/entity_class.h"
#include "scriptlib/entity/tests/entity_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::call_words;
using testing_support::near_vector;

class EntityScriptClass : public testing_support::entity_script_test {};

TEST_F(EntityScriptClass, is_a_signaller_value_of_four_bytes_made_by_the_master_registration) {
  script_library_class* cls = w.table.find_class(pooled_string("entity"));
  ASSERT_NE(cls, nullptr);
  EXPECT_NE(dynamic_cast<entity_script_class*>(cls), nullptr);
  EXPECT_EQ(cls->value_size, 4);
  EXPECT_EQ(cls->parent_name, pooled_string("signaller"));
}

TEST(EntityScriptClassRegistration, a_class_of_that_name_made_first_takes_the_functions) {
  script_class_table table;
  register_builtin_script_classes();
  auto* first = new script_library_class("entity", 4);
  register_entity_script_class();
  EXPECT_EQ(table.find_class(pooled_string("entity")), first);
  EXPECT_NE(first->find_function(pooled_string("get_name()")), nullptr);
  EXPECT_NE(first->find_function(pooled_string("apply_damage(num)")), nullptr) << "the second half too";
  EXPECT_NE(global_script_library_class()->find_function(pooled_string("create_entity(str)")), nullptr);
}

TEST_F(EntityScriptClass, finds_entities_by_name_in_code_and_upper_cases_them_in_data) {
  entity* door = make("DOOR_01");
  script_library_class& cls = *w.table.find_class(pooled_string("entity"));
  struct row {
    const char* name;
    bool from_data;
    entity* found;
  } rows[] = {
      {"NULL", false, nullptr}, {"DOOR_01", false, door}, {"null", true, nullptr},
      {"NuLl", true, nullptr},  {"door_01", true, door},  {"DOOR_01", true, door},
  };
  for (const row& r : rows) {
    const uint32_t value =
        r.from_data ? testing_support::from_data(cls, r.name) : cls.find_instance(pooled_string(r.name));
    EXPECT_EQ(value, r.found != nullptr ? r.found->script_handle() : 0u) << r.name << (r.from_data ? " in data" : "");
  }
}

TEST_F(EntityScriptClass, a_name_no_entity_bears_ends_the_program_without_a_thread) {
  make("DOOR_01");
  script_library_class& cls = *w.table.find_class(pooled_string("entity"));
  struct row {
    const char* name;
    bool from_data;
    const char* report;
  } rows[] = {
      {"null", false, "entity null not found"},  // in code "null" is a name like any other
      {"door_01", false, "entity door_01 not found"},
      {"Missing", true, "entity MISSING not found"},
  };
  for (const row& r : rows) {
    const std::string report = fatal_of([&] {
      if (r.from_data) {
        testing_support::from_data(cls, r.name);
      } else {
        cls.find_instance(pooled_string(r.name));
      }
    });
    EXPECT_THAT(report, HasSubstr(r.report)) << r.name;
    EXPECT_THAT(report, Not(HasSubstr("__auto"))) << r.name;
  }
}

TEST_F(EntityScriptClass, a_null_or_gone_entity_is_the_bindings_fatal_report_with_the_threads_name) {
  entity* crate = make("CRATE");
  const uint32_t gone = crate->script_handle();
  world->remove_entity(crate);
  for (uint32_t value : {0u, gone}) {
    const std::string report = fatal_of([&] {
      call_words in;
      in.words.push_back(value);
      call("get_abs_position()", in);
    });
    EXPECT_THAT(report, HasSubstr("__auto: "));
    EXPECT_THAT(report, HasSubstr("reference to bad or uninitialized entity value")) << value;
  }
}

TEST_F(EntityScriptClass, compares_handles_null_included) {
  entity* a = make("A");
  entity* b = make("B");
  struct row {
    entity* left;
    entity* right;
    float equal;
  } rows[] = {{a, a, 1}, {a, b, 0}, {a, nullptr, 0}, {nullptr, a, 0}, {nullptr, nullptr, 1}};
  for (const row& r : rows) {
    ASSERT_TRUE(call("operator==(entity)", call_words() << r.left << r.right));
    EXPECT_EQ(result_num(), r.equal);
    ASSERT_TRUE(call("operator!=(entity)", call_words() << r.left << r.right));
    EXPECT_EQ(result_num(), 1.0f - r.equal);
  }
}

TEST_F(EntityScriptClass, get_name_answers_one_string_that_the_next_call_rewrites) {
  entity* a = make("ALPHA");
  entity* b = make("BETA");
  ASSERT_TRUE(call("get_name()", call_words() << a));
  script_string* first = script_string::find(result_word());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, pooled_string("ALPHA"));
  ASSERT_TRUE(call("get_name()", call_words() << b));
  EXPECT_EQ(script_string::find(result_word()), first);
  EXPECT_EQ(first->text, pooled_string("BETA")) << "the first result shows the second name";
}

TEST_F(EntityScriptClass, retired_functions_end_the_program_or_warn_and_go_on) {
  entity* e = make("OLD");
  struct row {
    const char* class_name;
    const char* signature;
    call_words in;
    const char* fatal;    // or
    const char* warning;  // with the result words it leaves
    int result_words;
  } rows[] = {
      {"entity", "is_character()", call_words() << e, "This script function is out of date", nullptr, 0},
      {"_global_slc", "entity_to_character(entity)", call_words() << e, "this script function is out of date",
       nullptr, 0},
      {"entity", "action_activated_by()", call_words() << e, "This script function is out of date", nullptr, 0},
      {"entity", "set_alternative_materials(str)", call_words() << e << text("x"),
       "This script function is out of date.  Get a clue man.", nullptr, 0},
      {"entity", "set_current_target(entity)", call_words() << e << e, nullptr,
       "Function 'entity::set_current_target( entity )' no longer valid", 0},
      {"entity", "set_current_target_pos(vector3d)", call_words() << e << vector3d(1, 2, 3), nullptr,
       "Function 'entity::set_current_target_pos( vector3d )' no longer valid", 0},
      {"entity", "set_current_target_norm(vector3d)", call_words() << e << vector3d(1, 2, 3), nullptr,
       "Function 'entity::set_current_target_norm( vector3d )' no longer valid", 0},
      {"entity", "get_current_target()", call_words() << e, nullptr,
       "Function 'entity::get_current_target()' no longer valid", 1},
      {"entity", "get_current_target_pos()", call_words() << e, nullptr,
       "Function 'entity::get_current_target_pos()' no longer valid", 3},
      {"entity", "get_current_target_norm()", call_words() << e, nullptr,
       "Function 'entity::get_current_target_norm()' no longer valid", 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    test_support::report_capture::debug_output.clear();
    const std::string report = fatal_of([&] { EXPECT_TRUE(call(r.class_name, r.signature, r.in)); });
    if (r.fatal != nullptr) {
      EXPECT_THAT(report, HasSubstr(r.fatal));
      if (std::string(r.fatal) == "This script function is out of date") {
        EXPECT_THAT(report, Not(HasSubstr("Get a clue")));
      }
      continue;
    }
    EXPECT_EQ(report, "");
    EXPECT_THAT(test_support::report_capture::debug_output, HasSubstr(r.warning));
    ASSERT_EQ(thread->stack.top, 4 * r.result_words) << "the arguments went, the result stays";
    for (int i = 0; i < r.result_words; ++i) EXPECT_EQ(thread->stack.word_at(4 * i), 0u) << "null, or (0, 0, 0)";
  }
}

// --- The scripted-camera guard ---------------------------------------------------------------------

TEST_F(EntityScriptClass, only_the_thread_that_claimed_the_scripted_camera_moves_it) {
  entity* cam = make("QUILLO_CAM");
  entity* crate = make("CRATE");
  world->quillo_cam = cam;
  struct row {
    const char* what;
    bool claimed;  // at priority 5
    float thread_priority;
    entity* moved;
    bool moves;
  } rows[] = {
      {"the claiming thread", true, 5, cam, true},
      {"a thread of priority 3", true, 3, cam, false},
      {"a free camera, priority 0", false, 0, cam, false},
      {"a free camera, priority -1000", false, -1000, cam, false},
      {"another entity, priority 3", true, 3, crate, true},
  };
  float x = 1.0f;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    world->set_quillo_camera(false, world->quillo_priority);
    if (r.claimed) world->set_quillo_camera(true, 5.0f);
    thread->set_camera_priority(r.thread_priority);
    const vector3d before = r.moved->get_abs_position();
    x += 1.0f;
    EXPECT_TRUE(call("set_rel_position(vector3d)", call_words() << r.moved << vector3d(x, 1, 1)));
    EXPECT_TRUE(near_vector(r.moved->get_abs_position(), r.moves ? vector3d(x, 1, 1) : before));
  }
}

TEST_F(EntityScriptClass, a_guarded_wait_moves_nothing_but_lasts_its_full_time) {
  entity* cam = make("QUILLO_CAM", vector3d(1, 1, 1));
  entity* crate = make("CRATE", vector3d(1, 1, 1));
  world->quillo_cam = cam;
  world->set_quillo_camera(true, 5.0f);
  thread->set_camera_priority(3.0f);
  const int crate_frames = frames_until_done("wait_translate(vector3d,num)", call_words() << crate << vector3d(0, 0, 4) << 1.0f, 0.1f);
  const int cam_frames = frames_until_done("wait_translate(vector3d,num)", call_words() << cam << vector3d(0, 0, 4) << 1.0f, 0.1f);
  EXPECT_GE(crate_frames, 10);
  EXPECT_EQ(cam_frames, crate_frames);
  EXPECT_TRUE(near_vector(crate->get_abs_position(), vector3d(1, 1, 5)));
  EXPECT_TRUE(near_vector(cam->get_abs_position(), vector3d(1, 1, 1)));
}

// --- The follow-up after a script places an entity ---------------------------------------------------

// Logs what the follow-up asks of it.
class logged_entity : public entity {
public:
  using entity::entity;
  void po_changed() override {
    const bool floor = physical && physical->floor_entity.get() != nullptr;
    testing_support::log_callf("po_changed(dirty %d, %s)", is_dirty() ? 1 : 0, floor ? "on its floor" : "off its floor");
  }
  void compute_sector(level_terrain* t, bool filter) override {
    testing_support::log_call("compute_sector");
    entity::compute_sector(t, filter);
  }
  void update_last_po() override {
    testing_support::log_call("update_last_po");
    entity::update_last_po();
  }
};

class logged_sound : public testing_support::aud_double {
public:
  void set_emitter_position(audEmitterId e, const vector3d& at) override {
    testing_support::log_callf("emitter(%g,%g,%g)", at.x, at.y, at.z);
    aud_double::set_emitter_position(e, at);
  }
};

TEST_F(EntityScriptClass, set_rel_position_runs_the_follow_up_in_its_order) {
  logged_sound sound;
  entity* floor = make("FLOOR", vector3d(-3, 0, 0));
  auto* e = adopt(new logged_entity(entity_id("WALKER"), entity_flavor::ENTITY, 0u), vector3d(-2, 1, 0));
  e->physical.adopt(new physical_interface(e));
  e->ai = new testing_support::recording_ai(e);
  e->sound.adopt(new sound_ifc(e));
  e->physical->floor_entity = floor;
  testing_support::scoped_call_log log;
  ASSERT_TRUE(call("set_rel_position(vector3d)", call_words() << e << vector3d(3, 1, 0)));
  EXPECT_EQ(testing_support::call_log(),
            (std::vector<std::string>{"po_changed(dirty 1, off its floor)", "compute_sector", "emitter(3,1,0)",
                                      "reset_nav_cell(WALKER)", "update_last_po"}));
  EXPECT_EQ(e->get_primary_region()->get_region()->get_name(), pooled_string("ROOF"));
  EXPECT_EQ(e->flag_word2 & F2_REFILE_PENDING, 0u) << "refiled at once";
}

TEST_F(EntityScriptClass, the_plain_translations_leave_the_region_stale_and_the_others_refile) {
  struct row {
    const char* signature;
    bool refiles;
  } rows[] = {
      {"wait_translate(vector3d,num)", false},
      {"wait_translate_cosmetic(vector3d,num)", false},
      {"wait_translate_WCS(vector3d,num)", false},
      {"wait_translate_WCS_cosmetic(vector3d,num)", false},
      {"wait_translate_with_compute_sector(vector3d,num)", true},
      {"wait_translate_WCS_with_compute_sector(vector3d,num)", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.signature);
    auto* e = adopt(new logged_entity(entity_id(), entity_flavor::ENTITY, 0u), vector3d(-1, 1, 0));
    testing_support::scoped_call_log log;
    ASSERT_EQ(frames_until_done(r.signature, call_words() << e << vector3d(2, 0, 0) << 0.2f, 0.1f), 2);
    const auto refilings = testing_support::calls_with_prefix({"compute_sector"});
    EXPECT_EQ(refilings.size(), r.refiles ? 2u : 0u);
    EXPECT_EQ((e->flag_word2 & F2_REFILE_PENDING) != 0, !r.refiles);
    const char* room = r.refiles ? "ROOF" : "LOBBY";  // where it was filed last
    EXPECT_EQ(e->get_primary_region()->get_region()->get_name(), pooled_string(room));
  }
}

}  // namespace
}  // namespace zv
