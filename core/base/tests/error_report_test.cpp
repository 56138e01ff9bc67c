/*
 * Checks how warnings and fatal errors are reported and how a fatal error ends the program. A
 * message goes to the debugger output, with the names of a live context stack on a line before it,
 * and to the clipboard under a heading and a label; a fatal one goes on to the shutdown, which
 * runs the registered destroyers and terminates. Many tests install hooks that record the texts
 * and throw fatal_trap, so that they can go on after a fatal error. The death tests let the
 * process really end and check its exit code and stderr.
 */
#include "core/base/error_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/context_stack.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "core/testing/temp_folder.h"

namespace zv {
namespace {

using test_support::report_capture;

TEST(ErrorReport, warning_without_context) {
  report_capture capture;
  warning(pooled_string("Texture 'sky' missing"));
  EXPECT_EQ(capture.debug_output, "Texture 'sky' missing\n");
  EXPECT_EQ(capture.clipboard,
            "Bootable Application: zelvan.exe\r\n\r\nWarning: \r\nTexture 'sky' missing\n\r\n");
}

TEST(ErrorReport, every_warning_form_reports_the_same_way) {
  report_capture capture;
  warningf("File '%s' not found!", "a.ent");
  EXPECT_EQ(capture.clipboard, "Bootable Application: zelvan.exe\r\n\r\nWarning: \r\nFile 'a.ent' not found!\n\r\n");
  // Each report replaces the clipboard text, while the debugger output collects both messages.
  warning_cstr("second");
  EXPECT_EQ(capture.clipboard, "Bootable Application: zelvan.exe\r\n\r\nWarning: \r\nsecond\n\r\n");
  EXPECT_EQ(capture.clipboard_writes, 2);
  EXPECT_EQ(capture.debug_output, "File 'a.ent' not found!\nsecond\n");
}

TEST(ErrorReport, context_names_come_first_on_a_line_of_their_own) {
  context_stack stack;
  stack.push(pooled_string("A"));
  stack.push(pooled_string("B"));
  report_capture capture;
  warning(pooled_string("msg"));
  EXPECT_EQ(capture.debug_output, "[A]->[B]->\nmsg\n");
  EXPECT_EQ(capture.clipboard, "Bootable Application: zelvan.exe\r\n\r\nWarning: \r\n[A]->[B]->\nmsg\n\r\n");
  EXPECT_THROW(fatal_errorf("Unknown chunk type '%s' in %s", "zz", "b.ent"), fatal_trap);
  EXPECT_EQ(capture.clipboard,
            "Bootable Application: zelvan.exe\r\n\r\nError: \r\n[A]->[B]->\nUnknown chunk type 'zz' in b.ent\n\r\n");
}

TEST(ErrorReport, fatal_forms_report_and_trap) {
  report_capture capture;
  EXPECT_THROW(fatal_error(pooled_string("one")), fatal_trap);
  EXPECT_THROW(fatal_error_cstr("two"), fatal_trap);
  try {
    fatal_errorf("%s", "three");
  } catch (const fatal_trap& trap) {
    EXPECT_EQ(trap.code, -1);
  }
  EXPECT_EQ(capture.debug_output, "one\ntwo\nthree\n");
  EXPECT_EQ(capture.clipboard, "Bootable Application: zelvan.exe\r\n\r\nError: \r\nthree\n\r\n");
}

TEST(ErrorReport, long_messages_are_cut_to_the_work_area) {
  report_capture capture;
  const std::string text(3000, 'm');
  EXPECT_THROW(fatal_errorf("%s", text.c_str()), fatal_trap);
  // The cut counts the line end too: 3000 characters and a newline are reduced to 2047 characters,
  // and the newline is lost.
  EXPECT_EQ(capture.debug_output, text.substr(0, 2047));
  warningf("%s", text.c_str());
  // In the clipboard the 11 characters of the label, "Warning: " and its line end, count towards
  // the 2047, which leaves 2036 for the message. The heading and the closing line end are added
  // outside the limit.
  EXPECT_EQ(capture.clipboard.size(), std::string("Bootable Application: zelvan.exe\r\n\r\n").size() + 2047 + 2);
}

TEST(ErrorReport, clipboard_heading_takes_the_file_name_of_the_program) {
  // The name is what follows the last separator, backslash or slash, so a path that ends in one
  // gives an empty name and a bare name is taken whole.
  struct row {
    const char* path;
    const char* name;
  } rows[] = {
      {"C:\\games\\zelvan\\zelvan.exe", "zelvan.exe"},
      {"/opt/zelvan/bin/zelvan", "zelvan"},
      {"zelvan", "zelvan"},
      {"dir\\", ""},
  };
  for (const row& r : rows) {
    report_capture capture(r.path);
    copy_report_to_clipboard("body");
    EXPECT_EQ(capture.clipboard, std::string("Bootable Application: ") + r.name + "\r\n\r\nbody\r\n") << r.path;
  }
}

TEST(ErrorReport, recursive_error_text) {
  report_capture capture;
  report_recursive_error("inner");
  EXPECT_EQ(capture.debug_output, "Recursive error. Message follows.\ninner");
}

// The defaults: stderr, the report file in the working folder and the real program name.
TEST(ErrorReport, default_sinks_write_stderr_and_the_report_file) {
  // The default sink writes into the working folder, so the test works in a fresh one and has to
  // return before deleting it.
  const std::filesystem::path old = std::filesystem::current_path();
  char tmpl[] = "/tmp/zv_report_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::filesystem::current_path(tmpl);
  ::testing::internal::CaptureStderr();
  warning(pooled_string("first"));
  warning(pooled_string("second"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "first\nsecond\n");
  std::ifstream in("zelvan_report.txt", std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  // The file is dated, so a report left from an earlier run can be told from the last one.
  const std::string report = contents.str();
  EXPECT_THAT(report, ::testing::MatchesRegex("Reported 2[0-9]{3}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
                                             "[-+][0-9]{4}\r\n.*"));
  // The date line changes from run to run, so the comparison starts behind its line end. That the
  // rest holds just the second warning shows that the file is rewritten for each report.
  const size_t line_end = report.find("\r\n") + 2;
  EXPECT_EQ(report.substr(line_end), "Bootable Application: core_base_tests\r\n\r\nWarning: \r\nsecond\n\r\n");
  std::filesystem::current_path(old);
  std::filesystem::remove_all(tmpl);
}

// A clipboard that cannot be had loses only the copy: the debugger output and the shutdown happen.
TEST(ErrorReport, a_failing_clipboard_loses_only_the_copy) {
  // The hooks are lambdas without captures, so what they record has to be static, and it is reset
  // here in case the test runs more than once in a process.
  static std::string output;
  static int attempts;
  output.clear();
  attempts = 0;
  report_hooks failing;
  failing.debug_output = [](const char* text) { output += text; };
  failing.set_clipboard_text = [](const char*) {
    ++attempts;
    return false;
  };
  failing.terminate = throw_fatal_trap;
  testing_support::scoped_report_hooks installed(failing);
  warning_cstr("kept on the debugger output");
  EXPECT_THROW(fatal_error_cstr("and this one too"), fatal_trap);
  EXPECT_EQ(output, "kept on the debugger output\nand this one too\n");
  EXPECT_EQ(attempts, 2);
}

// The default sink in a working folder that is gone: no file, no crash, the report still out.
TEST(ErrorReport, an_unwritable_report_file_loses_only_the_copy) {
  testing_support::temp_folder gone_folder;
  const std::string gone = gone_folder.path() + "/gone";
  std::filesystem::create_directory(gone);
  testing_support::working_folder inside(gone);
  // Linux lets a process remove the folder it stands in; after that no file can be created there
  // by a relative path.
  std::filesystem::remove(gone);
  report_hooks defaults;
  defaults.terminate = throw_fatal_trap;
  testing_support::scoped_report_hooks installed(defaults);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(fatal_error_cstr("nowhere to write"), fatal_trap);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "nowhere to write\n");
}

int g_order_serial = 0;
int g_destroyed_at[3];

TEST(ErrorReport, shutdown_destroys_application_window_holder_and_options_in_order) {
  g_order_serial = 0;
  // The destroyers are registered in another order than they must run in, so the serial numbers
  // come out as 1, 2, 3 only if the slots decide the order.
  set_shutdown_destroyer(shutdown_slot::startup_options, [] { g_destroyed_at[2] = ++g_order_serial; });
  set_shutdown_destroyer(shutdown_slot::application, [] { g_destroyed_at[0] = ++g_order_serial; });
  set_shutdown_destroyer(shutdown_slot::window_holder, [] { g_destroyed_at[1] = ++g_order_serial; });
  {
    report_capture capture;
    EXPECT_THROW(fatal_error_cstr("stop"), fatal_trap);
  }
  // The slots outlive the test, so they are cleared; otherwise a later fatal error in this process
  // would run these destroyers again.
  set_shutdown_destroyer(shutdown_slot::application, nullptr);
  set_shutdown_destroyer(shutdown_slot::window_holder, nullptr);
  set_shutdown_destroyer(shutdown_slot::startup_options, nullptr);
  EXPECT_EQ(g_destroyed_at[0], 1);
  EXPECT_EQ(g_destroyed_at[1], 2);
  EXPECT_EQ(g_destroyed_at[2], 3);
}

// In a death test the real process end is observed: -1 is 255 on Linux.
void quiet_clipboard() {
  // The hooks left alone keep their defaults, so the message still goes to stderr and the process
  // still ends, but no report file is written. Nothing restores them, because the death tests call
  // this in the child process.
  report_hooks hooks;
  hooks.set_clipboard_text = [](const char*) { return true; };
  set_report_hooks(hooks);
}

TEST(ErrorReportDeathTest, fatal_error_exits_with255) {
  EXPECT_EXIT(
      {
        quiet_clipboard();
        fatal_errorf("Bad data in %s", "x.ent");
      },
      ::testing::ExitedWithCode(255), "^Bad data in x.ent\n$");
}

TEST(ErrorReportDeathTest, shutdown_runs_the_destroyers_in_order_before_exiting) {
  EXPECT_EXIT(
      {
        quiet_clipboard();
        set_shutdown_destroyer(shutdown_slot::window_holder, [] { std::fputs("window holder\n", stderr); });
        set_shutdown_destroyer(shutdown_slot::startup_options, [] { std::fputs("options\n", stderr); });
        set_shutdown_destroyer(shutdown_slot::application, [] { std::fputs("application\n", stderr); });
        fatal_error_cstr("down");
      },
      ::testing::ExitedWithCode(255), "^down\napplication\nwindow holder\noptions\n$");
}

TEST(ErrorReportDeathTest, fatal_error_during_shutdown_ends_at_once) {
  // The application destroyer fails while the shutdown from the first error is still running. The
  // second error must not start another shutdown, so the window holder's destroyer is not reached
  // and its text is missing from stderr.
  EXPECT_EXIT(
      {
        quiet_clipboard();
        set_shutdown_destroyer(shutdown_slot::application, [] { fatal_error_cstr("in destructor"); });
        set_shutdown_destroyer(shutdown_slot::window_holder, [] { std::fputs("not reached\n", stderr); });
        fatal_error_cstr("first");
      },
      ::testing::ExitedWithCode(255), "^first\nRecursive error. Message follows.\nin destructor$");
}

TEST(ErrorReportDeathTest, direct_shutdown_exits_with255) {
  EXPECT_EXIT(fatal_shutdown(), ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace zv
