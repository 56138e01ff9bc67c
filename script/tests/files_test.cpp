// The script machine with the real file layer: executables found through the file manager and
// instance arguments read from a chunk file.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/chunk_file.h"
#include "core/file_manager.h"
#include "script/chunk_value_source.h"
#include "script/tests/script_test_util.h"

namespace zv {
namespace {

class ScriptFiles : public testing::Test {
protected:
  ScriptFiles() {
    char pattern[] = "/tmp/zv_script_filesXXXXXX";
    folder_ = mkdtemp(pattern);
    files_ = std::make_unique<file_manager>(file_manager_modes{false, false});
    files_->set_root_name(pooled_string((folder_ + "\\").c_str()));
    set_script_file_reader(nullptr);  // the default: through the file manager
  }
  ~ScriptFiles() override {
    files_.reset();
    std::filesystem::remove_all(folder_);
  }
  void write(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(folder_ + "/" + relative).parent_path());
    std::ofstream(folder_ + "/" + relative, std::ios::binary) << bytes;
  }

  std::string folder_;
  std::unique_ptr<file_manager> files_;
};

TEST_F(ScriptFiles, LoadsThroughTheFileManagerAndReadsArgumentsFromAChunkFile) {
  test::script_world w;
  set_script_file_reader(nullptr);
  sxasm::output out = sxasm::assemble(
      "object _lvl global\nfunc _lvl()\n  RET\n"
      "object door standard\nfunc door(num,str) member\n  RET\n");
  ASSERT_TRUE(out.ok) << out.error;
  write("lvl/test.sx", out.sx);
  write("lvl/test.sxl", std::string(out.sxl.begin(), out.sxl.end()));
  write("lvl/test.sin", "  2.5 \"front door\"\n");
  w.exe = std::make_unique<script_executable>();
  w.exe->load("lvl\\test.sx");
  w.exe->link_all();
  ASSERT_NE(w.object("door"), nullptr);

  chunk_file sin;
  sin.open(pooled_string("lvl\\test.sin"), chunk_file::open_read | chunk_file::text_only);
  chunk_value_source source(sin);
  script_object_instance* inst = w.object("door")->create_instance(pooled_string("d1"), &source);
  vm_stack& s = inst->threads.front()->stack;
  EXPECT_EQ(vm_stack::to_float(s.word_at(4)), 2.5f);
  EXPECT_EQ(pooled_string::from_handle(s.word_at(8)), pooled_string("front door"));
  w.table.release_all_values();
}

TEST_F(ScriptFiles, MissingCodeFileIsNamed) {
  EXPECT_EXIT(
      {
        test::script_world w;
        set_script_file_reader(nullptr);
        write("lvl/alone.sx", "strngtbl 0 scrobjs chunkend");
        w.exe = std::make_unique<script_executable>();
        w.exe->load("lvl\\alone.sx");
      },
      testing::ExitedWithCode(255),
      testing::HasSubstr("lvl\\alone.sxl: executable code file is missing; this is now required with the sx file"));
}

}  // namespace
}  // namespace zv
