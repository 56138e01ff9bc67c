// Demo recordings: the file read whole, byte order detected, then played frame by frame.
#include "core/config/startup_options.h"
#include "fuzz/fuzz_files.h"
#include "hwl/input/demo_recorder_impl.h"
#include "hwl/input/input_manager_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once, before the first write, because the recording goes into the DEMO folder. The host
  // always reports a loaded level.
  static const std::string& folder = [] () -> const std::string& {
    const std::string& f = zv::fuzzing::scratch_data_folder("demo_file");
    std::filesystem::create_directories(f + "DEMO");
    zv::input_host host;
    host.level_loaded = [] { return true; };
    zv::set_input_host(host);
    return f;
  }();
  if (!zv::fuzzing::write_scratch_file(folder + "DEMO/level1.dem", data, size)) return 0;
  try {
    zv::startup_options options(zv::startup_options::defaults_only{});
    options.ints[zv::startup_int::PLAYBACK_DEMO] = 1;
    zv::input_manager_impl manager(nullptr);
    // The instance points at a local object, so both ways out set it back to null before the next
    // input.
    zv::input_manager::instance = &manager;
    zv::demo_recorder_impl recorder;
    recorder.start_for_level(zv::pooled_string("fuzz\\level"));
    // Ends when the recorder switches itself off, or after 1000 frames for long recordings.
    for (int frame = 0; frame < 1000 && recorder.get_mode() != zv::demo_recorder::mode_off; ++frame) {
      recorder.frame_advance();
      for (int32_t id : {2, 10, 215}) {
        // Reset for each id but not between the two calls, so the second filter starts from
        // whatever the first left.
        float v = 0.0f;
        recorder.filter_value(id, v, 0);
        recorder.filter_value(id, v, 1);
      }
    }
    zv::input_manager::instance = nullptr;
  } catch (const zv::fatal_trap&) {
    zv::input_manager::instance = nullptr;
  }
  return 0;
}
