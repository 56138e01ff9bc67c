// The scoped installers: each puts a process-wide instance or hook table in place for one scope and
// gives the previous one back, nested or not.

#include "core/testing/scoped_install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/signal/signal_manager.h"
#include "core/testing/script_hooks_double.h"

namespace zv::testing_support {
namespace {

TEST(ScopedInstance, installs_a_fresh_instance_and_restores_the_previous_one) {
  context_stack outer;
  outer.push(pooled_string("outer"));
  {
    scoped_instance<context_stack> inner;
    EXPECT_EQ(context_stack::instance, inner.get());
    EXPECT_TRUE(inner->names.empty());
    {
      scoped_no_instance<context_stack> none;
      EXPECT_EQ(context_stack::instance, nullptr);
    }
    EXPECT_EQ(context_stack::instance, inner.get());
  }
  EXPECT_EQ(context_stack::instance, &outer);
}

TEST(ScopedInstance, restores_none_when_there_was_none) {
  ASSERT_EQ(signal_manager::instance, nullptr);
  {
    scoped_instance<signal_manager> manager;
    manager->register_signal(pooled_string("trigger::ENTER"), 0);
    EXPECT_EQ(signal_manager::instance->find_signal(pooled_string("trigger::ENTER")), 0);
  }
  EXPECT_EQ(signal_manager::instance, nullptr);
}

TEST(ScopedHooks, a_table_holds_for_the_scope_and_the_previous_one_returns) {
  static std::string seen;
  seen.clear();
  const report_hooks before = get_report_hooks();
  {
    report_hooks mine;
    mine.debug_output = [](const char* text) { seen += text; };
    mine.set_clipboard_text = [](const char*) { return true; };
    scoped_report_hooks installed(mine);
    warning_cstr("inside");
    EXPECT_EQ(get_report_hooks().debug_output, mine.debug_output);
  }
  EXPECT_EQ(seen, "inside\n");
  EXPECT_EQ(get_report_hooks().debug_output, before.debug_output);
  EXPECT_EQ(get_report_hooks().set_clipboard_text, before.set_clipboard_text);
}

TEST(ScopedHooks, a_script_hooks_double_gives_back_the_table_it_replaced) {
  script_hooks outer;
  outer.world_exists = [] { return true; };
  scoped_script_hooks installed(outer);
  {
    script_hooks_double fake;
    fake.install();
    EXPECT_NE(get_script_hooks().world_exists, outer.world_exists);
  }
  EXPECT_EQ(get_script_hooks().world_exists, outer.world_exists);
}

TEST(ScopedInterning, the_table_starts_empty_for_the_scope_and_comes_back) {
  const pooled_string before("interning_probe_text");
  {
    scoped_interning fresh;
    const pooled_string inside("interning_probe_text");
    EXPECT_NE(&inside.buffer(), &before.buffer());  // the earlier string is not listed here
    EXPECT_EQ(inside, before);
    const pooled_string again("interning_probe_text");
    EXPECT_EQ(&again.buffer(), &inside.buffer());  // interning works as ever inside
  }
  const pooled_string after("interning_probe_text");
  EXPECT_EQ(&after.buffer(), &before.buffer());
}

// Test programs run in a scratch working folder, so a report file written by a test never lands in
// the build tree.
TEST(TestMain, tests_run_in_a_scratch_working_folder) {
  const std::filesystem::path here = std::filesystem::current_path();
  EXPECT_EQ(here.parent_path(), std::filesystem::temp_directory_path());
  EXPECT_EQ(here.filename().string().rfind("zv_tests_", 0), 0u) << here;
}

}  // namespace
}  // namespace zv::testing_support
