// The class "switch_obj": its members, the conversion, and its instances named in code and data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "entity/base/entity_names.h"
#include "entity/kinds/switch_obj.h"
#include "scriptlib/entity/tests/entity_script_world.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::call_words;

// Builds switches directly and reaches the class both ways: by name as code does, and by a token
// as data does.
class SwitchObjClass : public testing_support::entity_script_test {
protected:
  switch_obj* make_switch(const char* name) { return adopt(new switch_obj(entity_id(name), 0u)); }
  // The lookup is not checked, so the class must be registered in the world's table before a test
  // calls this.
  script_library_class& cls() { return *w.table.find_class(pooled_string("switch_obj")); }
  uint32_t from_data(const char* token) { return testing_support::from_data(cls(), token); }
};

TEST_F(SwitchObjClass, members_read_and_set_the_state_and_the_flags) {
  switch_obj* s = make_switch("LEVER");
  EXPECT_EQ(cls().parent_name, pooled_string("signaller"));
  // A value of the class is one 4-byte handle.
  EXPECT_EQ(cls().value_size, 4);
  // The rows run in order on one switch, so a 0 after a nonzero value proves that the flag can be
  // turned off again. The values 0.5 and 0.1 would be lost if the number were truncated first, and
  // -2 shows that the sign does not matter. The checks are plain function pointers, so their
  // lambdas cannot capture anything.
  struct row {
    const char* signature;
    float given;
    bool (*holds)(const switch_obj&);
  } rows[] = {
      {"set_state(num)", 0.5f, [](const switch_obj& x) { return x.state == 1; }},
      {"set_state(num)", 0.0f, [](const switch_obj& x) { return x.state == 0; }},
      {"set_state(num)", -2.0f, [](const switch_obj& x) { return x.state == 1; }},
      {"set_web_targetable(num)", 0.0f, [](const switch_obj& x) { return x.no_web_target; }},
      {"set_web_targetable(num)", 1.0f, [](const switch_obj& x) { return !x.no_web_target; }},
      {"set_alarm(num)", 3.0f, [](const switch_obj& x) { return x.alarm; }},
      {"set_alarm(num)", 0.0f, [](const switch_obj& x) { return !x.alarm; }},
      {"set_single_use(num)", 0.1f, [](const switch_obj& x) { return x.single_use; }},
      {"set_single_use(num)", 0.0f, [](const switch_obj& x) { return !x.single_use; }},
  };
  for (const row& r : rows) {
    ASSERT_TRUE(call("switch_obj", r.signature, call_words() << s << r.given));
    EXPECT_TRUE(r.holds(*s)) << r.signature << " " << r.given;
  }
  // Set directly on the object, so get_state() is tested without relying on set_state().
  s->state = 1;
  ASSERT_TRUE(call("switch_obj", "get_state()", call_words() << s));
  EXPECT_EQ(result_num(), 1.0f);
}

TEST_F(SwitchObjClass, who_pressed_me_and_to_switch_answer_switches_and_report_other_kinds) {
  switch_obj* s = make_switch("LEVER");
  entity* hero = make("HERO");
  ASSERT_TRUE(call("switch_obj", "who_pressed_me()", call_words() << s));
  EXPECT_EQ(result_word(), 0u) << "nobody yet";
  // Toggling with an entity is what records it as the one who pressed; before that the answer is
  // the null handle 0.
  s->toggle(hero);
  ASSERT_TRUE(call("switch_obj", "who_pressed_me()", call_words() << s));
  EXPECT_EQ(result_entity(), hero);
  ASSERT_TRUE(call("_global_slc", "to_switch(entity)", call_words() << s));
  EXPECT_EQ(result_word(), s->script_handle());

  entity* crate = make("CRATE");
  // Taken from the same function that the report uses, so the expected text does not depend on the
  // flavor of a plain entity.
  const std::string flavor = entity_flavor_name(crate->flavor);
  struct row {
    const char* class_name;
    const char* signature;
    // The conversion accepts any entity and writes its own report, so the whole text is compared.
    // The member call is stopped by the binding, where only the class name is looked for.
    std::string report;
  } rows[] = {{"_global_slc", "to_switch(entity)", "to_switch(): CRATE is not a switch (it is a " + flavor + ")"},
              {"switch_obj", "who_pressed_me()", "switch_obj"}};
  for (const row& r : rows) {
    const std::string report = fatal_of([&] { call(r.class_name, r.signature, call_words() << crate); });
    EXPECT_THAT(report, HasSubstr(r.report));
  }
}

TEST_F(SwitchObjClass, instances_are_switches_found_by_name_with_null_in_any_case_in_data) {
  switch_obj* s = make_switch("LEVER_2");
  // A direct lookup gets the name in upper case already; only the path through data converts it,
  // as the mixed-case tokens below show.
  EXPECT_EQ(cls().find_instance(pooled_string("NULL")), 0u);
  EXPECT_EQ(cls().find_instance(pooled_string("LEVER_2")), s->script_handle());
  for (const char* token : {"null", "NuLl", "NULL"}) EXPECT_EQ(from_data(token), 0u) << token;
  EXPECT_EQ(from_data("lever_2"), s->script_handle());

  // Exists under its name but is no switch, which separates the wrong-kind report from the
  // not-found one.
  make("CRATE");
  struct row {
    const char* name;
    // Chooses between reading a token as data and looking the name up directly. Both ways must
    // report the name in upper case, so "missing" is expected as MISSING.
    bool in_data;
    const char* report;
  } rows[] = {{"MISSING", false, "switch_obj MISSING not found"},
              {"missing", true, "switch_obj MISSING not found"},
              {"CRATE", false, "entity CRATE is not a switch_obj\n"},
              {"crate", true, "entity CRATE is not a switch_obj\n"}};
  for (const row& r : rows) {
    const std::string report = fatal_of([&] {
      if (r.in_data) {
        from_data(r.name);
      } else {
        cls().find_instance(pooled_string(r.name));
      }
    });
    EXPECT_THAT(report, HasSubstr(r.report)) << r.name;
    EXPECT_THAT(report, Not(HasSubstr("__auto"))) << r.name;
  }
}

}  // namespace
}  // namespace zv
