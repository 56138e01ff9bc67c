// The script machine with the real file layer: executables found through the file manager of the
// world's data folder, and instance arguments read from a chunk file there.
#include "core/files/chunk_file.h"
#include "script/chunk_value_source.h"
#include "script/script_strings.h"
#include "script/tests/script_test_util.h"
#include "tools/pkg/pkg_writer.h"

namespace zv {
namespace {

using test::bytes_of;

// Covers the way from a file's text to a constructor's stack: the num and the str are read from
// the chunk file in signature order when the instance is created, before its thread has run.
TEST(ScriptFiles, loads_through_the_file_manager_and_reads_arguments_from_a_chunk_file) {
  test::script_world w;
  w.load("object _lvl global\nfunc _lvl()\n  RET\n"
         "object door standard\nfunc door(num,str) member\n  RET\n",
         true, "lvl\\test.sx");
  ASSERT_NE(w.object("door"), nullptr);
  w.put("lvl\\test.sin", bytes_of("  2.5 \"front door\"\n"));

  chunk_file sin;
  sin.open(pooled_string("lvl\\test.sin"), chunk_file::open_read | chunk_file::text_only);
  chunk_value_source source(sin);
  script_object_instance* inst = w.object("door")->create_instance(pooled_string("d1"), &source);
  vm_stack& s = inst->threads.front()->stack;
  // The arguments of this member function start at byte 4: the num there, the str handle at 8.
  EXPECT_EQ(vm_stack::to_float(s.word_at(4)), 2.5f);
  EXPECT_EQ(s.str_of(s.word_at(8)).text, pooled_string("front door"));
  // Comes after the checks, because a str read from the file stops resolving once the table
  // releases its values.
  w.table.release_all_values();
}

// In the first case the description is present and has no strings or objects, so what is missing
// is the code file, and the report must name the .sxl and not the .sx. In the second the
// description itself cannot be opened.
TEST(ScriptFiles, missing_files_are_named) {
  EXPECT_EXIT(
      {
        test::script_world w;
        w.put("lvl\\alone.sx", bytes_of("strngtbl 0 scrobjs chunkend"));
        w.exe = std::make_unique<script_executable>();
        w.exe->load("lvl\\alone.sx");
      },
      testing::ExitedWithCode(255),
      testing::HasSubstr("lvl\\alone.sxl: executable code file is missing; this is now required with the sx file"));
  EXPECT_EXIT(
      {
        test::script_world w;
        w.exe = std::make_unique<script_executable>();
        w.exe->load("lvl\\nothing.sx");
      },
      testing::ExitedWithCode(255), testing::HasSubstr("Couldn't open 'lvl\\nothing.sx'."));
}

TEST(ScriptFiles, the_code_file_is_found_beside_its_description_in_a_package) {
  test::script_world w;
  sxasm::output out = sxasm::assemble("object _lvl global\nfunc _lvl()\n  RET\n");
  ASSERT_TRUE(out.ok) << out.error;
  const std::string sxl(out.sxl.begin(), out.sxl.end());
  // The entries are stored in capitals while the load below asks in small letters, so the package
  // lookup must not depend on case.
  w.put("m1.pkg", bytes_of(tools::pkg_bytes({{"LEVELS\\M1\\", "M1.SX", out.sx}, {"LEVELS\\M1\\", "M1.SXL", sxl}}).value()));
  file_manager packaged(file_manager_modes{true, false});  // the instance while it lives
  packaged.set_root_name(pooled_string((w.folder + "\\").c_str()));
  // The data folder is a global setting; it is emptied again at the end so that later tests do not
  // look in this world's folder.
  set_data_folder(packaged.get_root_name());
  packaged.select_package(pooled_string("m1"));
  w.exe = std::make_unique<script_executable>();
  w.exe->load("levels\\m1\\m1.sx");
  EXPECT_NE(w.object("_lvl"), nullptr);
  EXPECT_EQ(w.exe->code_size, static_cast<int>(sxl.size()));
  // Released by hand because packaged was declared after the world and would be destroyed first,
  // leaving the executable to outlive the file manager it was loaded through.
  w.exe.reset();
  set_data_folder(pooled_string());
}

}  // namespace
}  // namespace zv
