// The script machine with the real file layer: executables found through the file manager of the
// world's data folder, and instance arguments read from a chunk file there.
#include "core/files/chunk_file.h"
#include "script/chunk_value_source.h"
#include "script/tests/script_test_util.h"

namespace zv {
namespace {

using test::bytes_of;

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
  EXPECT_EQ(vm_stack::to_float(s.word_at(4)), 2.5f);
  EXPECT_EQ(pooled_string::from_handle(s.word_at(8)), pooled_string("front door"));
  w.table.release_all_values();
}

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

}  // namespace
}  // namespace zv
