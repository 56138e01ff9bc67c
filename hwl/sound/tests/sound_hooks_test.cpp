// The program's hook table: sound files through the file manager, memory from the engine.
#include "hwl/sound/sound_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/files/file_manager.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "hwl/sound/tests/aud_fixture.h"

namespace zv {
namespace {

using testing_support::temp_folder;

// Builds a small game data folder on disk for each test, installs a file manager over it as the
// global instance, and then calls the sound hooks both directly and through a real sound layer on
// the loopback device. The hooks take no manager argument, so what they read depends on that
// shared instance, which must be set before a read and cleared before its owner goes.
class SoundHooks : public ::testing::Test {
protected:
  void SetUp() override {
    data = folder.engine() + "data\\";
    folder.write("data/zv_paths.txt", "[.SND]\n\\SOUNDS\\\n");
    folder.write("data/sounds/global.snd", "sfx\\punch volume 50\n");
    tools::wave_layout w;
    w.data = tools::sine_samples(1000, 0.5, 22050, 100);
    folder.write("data/sfx/ENGLISH/punch.wav", tools::wave_bytes(w));
    forget_host_folders();
    set_data_folder(pooled_string(data.c_str()));
    fm = std::make_unique<file_manager>(file_manager_modes{false, false});
    fm->set_root_name(pooled_string(data.c_str()));
    fm->load_path_file(pooled_string("zv_paths.txt"));
    file_manager::instance = fm.get();
  }
  void TearDown() override {
    // Cleared before the reset, so the global pointer never refers to a destroyed manager.
    file_manager::instance = nullptr;
    fm.reset();
    set_data_folder(pooled_string());
  }

  temp_folder folder;
  std::string data;
  std::unique_ptr<file_manager> fm;
};

TEST_F(SoundHooks, a_read_hands_over_the_file_managers_bytes_which_stay_after_release) {
  const audFileHooks hooks = aud_program_file_hooks();
  EXPECT_EQ(hooks.print, nullptr);
  EXPECT_EQ(hooks.platform_print, nullptr);
  audFileData first;
  ASSERT_TRUE(hooks.read_file("sounds\\global.snd", &first, 0));
  // Nine characters of path, a space, "volume", a space, "50" and the newline make 20; no
  // terminating zero is counted.
  ASSERT_EQ(first.size, 20u);
  EXPECT_EQ(std::memcmp(first.data, "sfx\\punch volume 50\n", 20), 0);
  hooks.release_file(&first);
  audFileData second;
  ASSERT_TRUE(hooks.read_file("sounds\\global.snd", &second, 0));
  // The same address after a release shows that releasing leaves the manager's bytes in place and
  // that a second read makes no new copy.
  EXPECT_EQ(second.data, first.data);
  EXPECT_EQ(std::memcmp(second.data, "sfx\\punch volume 50\n", 20), 0);
}

TEST_F(SoundHooks, a_missing_file_answers_false_with_no_data) {
  audFileData record;
  // Starts non-null, so the null check below can pass only if the failed read cleared it.
  record.data = &record;
  EXPECT_FALSE(hook_aud_read_file("sounds\\absent.snd", &record, 0));
  EXPECT_EQ(record.data, nullptr);
  // With no manager installed the read must fail too, even for a file that exists; fm still owns
  // the object.
  file_manager::instance = nullptr;
  EXPECT_FALSE(hook_aud_read_file("sounds\\global.snd", &record, 0));
}

TEST_F(SoundHooks, memory_comes_aligned_from_the_engine) {
  const audFileHooks hooks = aud_program_file_hooks();
  void* block = hooks.alloc(100, 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
  hooks.free(block);
}

TEST_F(SoundHooks, the_layer_reads_definitions_and_sounds_through_the_hooks) {
  aud_pc layer(aud_output_options{aud_output_options::device_kind::loopback});
  layer.set_file_hooks(aud_program_file_hooks());
  layer.init();
  layer.set_sound_root((folder.engine() + "data\\").c_str());
  layer.load_sound_file("sounds\\global.snd", AUD_LANGUAGE_ENGLISH);
  const audSourceId punch = layer.load_sound("punch");
  // Asserted because the checks below use this id.
  ASSERT_EQ(punch, 1);
  // The fixture's 100 samples take two bytes each, giving 200.
  EXPECT_EQ(layer.source_data_size(punch), 200u);
  // The definition's "volume 50" is a percentage, read back as 0.5.
  EXPECT_FLOAT_EQ(layer.source_param(punch, AUD_PARAM_VOLUME), 0.5f);
}

}  // namespace
}  // namespace zv
