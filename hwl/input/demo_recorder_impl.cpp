/*
 * Records the non-zero control values of each frame to a demo file and feeds them back in
 * playback. filter_value collects or replaces values while the frame polls its controls, and
 * frame_advance then moves one frame of both lists to or from stream_. start_for_level picks
 * recording or playback from the startup options, and finish_recording or end_playback leaves the
 * mode and gives the frame lock back. mode_ steers nearly every step, so code that needs the old
 * mode or file name must run before reset clears them.
 */
#include "hwl/input/demo_recorder_impl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/base/memory.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "hwl/platform/sys_timer.h"

namespace zv {
namespace {

// Answers a reference, so callers write options through it as well as read them. With no options
// object they share one static int that starts at 0.
int32_t& option_int(int which) {
  static int32_t none = 0;
  return startup_options::instance ? startup_options::instance->ints[which] : none;
}

bool level_loaded() {
  const input_host& host = input_host_hooks();
  return host.level_loaded && host.level_loaded();
}

uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float bits_float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Reverses the four bytes, so 0x11223344 becomes 0x44332211. read_recording uses it for files
// written in the other byte order.
uint32_t swap_word(uint32_t w) {
  return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

// The engine path of a file under the data folder, for the rename at the host boundary.
std::string host_name(const pooled_string& name) {
  pooled_string full = is_absolute_path(name.c_str()) ? name : pooled_string(get_data_folder()) + name;
  return std::string(host_path(full.c_str()).c_str());
}

}  // namespace

const demo_recorder_impl::demo_entry demo_recorder_impl::demo_table[4] = {
    {"M0menu\\menu", "bonus\\menu"},
    {"M1origin\\oricdemo", "levels\\oricdemo"},
    {"M2subway\\suaxdemo", "levels\\suaxdemo"},
    {"m4venkar\\venbdemo", "levels\\venbdemo"},
};

demo_recorder_impl::demo_recorder_impl(uint32_t (*clock)()) : clock_(clock ? clock : ms_clock_now) {
  timer_start_ = clock_();
}

// The recording must be finished before stream_ is deleted, because write_recording takes its
// bytes from there.
demo_recorder_impl::~demo_recorder_impl() {
  // The program ends: a recording in progress is written whole.
  if (mode_ == mode_recording) finish_recording();
  pop_ended_context();
  delete stream_;
  if (instance == this) instance = nullptr;
}

// Popping first keeps at most one entry of this recorder on the context stack.
void demo_recorder_impl::push_ended_context(const pooled_string& file) {
  pop_ended_context();
  if (context_stack::instance == nullptr) return;
  ended_context_ = pooled_string::format("demo %s ended", file.c_str());
  context_stack::instance->push(ended_context_);
  ended_ = ended_state::level_running;
}

void demo_recorder_impl::pop_ended_context() {
  if (ended_ == ended_state::none) return;
  ended_ = ended_state::none;
  if (context_stack::instance == nullptr) return;
  node_vector<pooled_string>& names = context_stack::instance->names;
  // Searches by text from the newest entry down, since other contexts may have been pushed on top
  // in the meantime. Only one match is erased.
  for (size_t i = names.size(); i-- > 0;) {
    if (names[i] == ended_context_) {
      names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
}

// The entry outlives two changes: level_running becomes unloaded when the demo's level goes, and
// the next loaded level pops it. Without the middle state the entry would be popped while the
// demo's own level is still loaded.
void demo_recorder_impl::follow_ended_context() {
  if (ended_ == ended_state::none) return;
  if (!level_loaded()) {
    ended_ = ended_state::unloaded;
  } else if (ended_ == ended_state::unloaded) {
    pop_ended_context();  // the level that followed the demo has loaded
  }
}

// Keeps at most the last seven characters of the scene's name: "M1origin\oricdemo" with digit 1
// gives "DEMO\ricdemo1.dem". Scenes that share those seven characters share a file.
pooled_string demo_recorder_impl::demo_file_name(const pooled_string& scene_path, int32_t digit) {
  const int slash = scene_path.rfind_char('\\');
  pooled_string last = slash >= 0 ? scene_path.substr(slash + 1) : scene_path;
  if (last.length() > 7) last = last.substr(last.length() - 7);
  return pooled_string::format("%s%s%1i.dem", "DEMO\\", last.c_str(), digit);
}

void demo_recorder_impl::new_stream(int32_t capacity) {
  delete stream_;
  stream_ = new demo_stream;
  stream_->init(capacity);
}

void demo_recorder_impl::reset() {
  mode_ = mode_off;
  file_name_ = pooled_string();
  delete stream_;
  stream_ = nullptr;
  state_count_ = delta_count_ = 0;
  frames_played_ = 0;
  // Recording and playback both start through reset, so both begin with the same random sequence.
  zv_srand(1);
}

void demo_recorder_impl::lock_frame_rate() {
  // -1 means that nothing is saved. The test keeps the user's own setting when the lock is taken
  // twice, where a second save would store 20.
  if (saved_frame_lock_ == -1) saved_frame_lock_ = option_int(startup_int::FRAME_LOCK);
  option_int(startup_int::FRAME_LOCK) = 20;
}

void demo_recorder_impl::restore_frame_lock() {
  option_int(startup_int::FRAME_LOCK) = saved_frame_lock_;
  saved_frame_lock_ = -1;
}

const demo_recorder_impl::entry* demo_recorder_impl::list(int32_t which, int32_t& count) const {
  count = which == 0 ? state_count_ : delta_count_;
  return which == 0 ? states_ : deltas_;
}

// Recording leaves the value unchanged and notes it; playback overwrites it with the first entry
// of the same control, or with 0 when the frame has none.
void demo_recorder_impl::filter_value(int32_t control_id, float& value, int32_t which) {
  if (mode_ == mode_off || !level_loaded()) return;
  entry* l = which == 0 ? states_ : deltas_;
  int32_t& count = which == 0 ? state_count_ : delta_count_;
  if (mode_ == mode_playback) {
    for (int32_t i = 0; i < count; ++i) {
      if (l[i].control_id == control_id) {
        value = l[i].value;
        return;
      }
    }
    value = 0.0f;
  } else if (mode_ == mode_recording) {
    // Zeros are left out because a zero value ends a list in the file, and playback gives 0 for a
    // missing control anyway. Entries past list_size are dropped, which leaves room for the
    // terminator frame_advance appends.
    if (value != 0.0f && count < list_size) l[count++] = entry{value, control_id};
  }
}

float demo_recorder_impl::raw_state(int32_t control_id) {
  input_manager* m = input_manager::instance;
  if (!m) return 0.0f;
  const int32_t mode = mode_;
  // With the mode off filter_value returns at once, so a poll that passes through it keeps the
  // live value: playback can notice the player, and recording gains no extra entry.
  mode_ = mode_off;
  const float v = m->get_control_state(control_id);
  mode_ = mode;
  return v;
}

// Reads value and id pairs up to and including the pair whose value is 0. Running out of data is a
// normal end only before the first pair of a frame's first list; anywhere else the frame is
// incomplete.
demo_recorder_impl::read_result demo_recorder_impl::read_list(entry* l, int32_t& count, bool first) {
  count = 0;
  for (;;) {
    uint32_t value = 0;
    uint32_t id = 0;
    if (!stream_->get(value)) return first && count == 0 ? read_result::ended : read_result::damaged;
    if (!stream_->get(id)) return read_result::damaged;
    // A full list is list_size entries plus the terminator, so the check must come before the
    // store to keep the write inside the array.
    if (count == list_size + 1) return read_result::damaged;  // no terminator where one must be
    const float v = bits_float(value);
    if (!std::isfinite(v)) return read_result::damaged;
    l[count++] = entry{v, static_cast<int32_t>(id)};
    if (v == 0.0f) return read_result::read;
  }
}

void demo_recorder_impl::frame_advance() {
  // Runs before the early returns because the ended context has to be followed after playback too,
  // when the mode is off.
  follow_ended_context();
  // The level went away under a recording: it is written whole, as at its end.
  if (mode_ == mode_recording && !level_loaded()) finish_recording();
  if (!level_loaded() || mode_ == mode_off) {
    soak_ = 0;
    return;
  }
  if (mode_ == mode_recording && skip_ > 0) {
    --skip_;
    soak_ = 0;
    return;
  }
  if (mode_ == mode_playback) {
    state_count_ = delta_count_ = 0;
    read_result got = stream_ != nullptr ? read_list(states_, state_count_, true) : read_result::ended;
    if (got == read_result::read) got = read_list(deltas_, delta_count_, false);
    if (got != read_result::read) {
      // A recording ends after a whole frame; one that breaks off inside a frame, or holds what no
      // recording can, is damaged: it is played no further, and that is told.
      if (got == read_result::damaged) {
        warningf("%s: the demo recording is damaged in frame %d; its playback ends there", file_name_.c_str(),
                 frames_played_ + 1);
      }
      end_playback();
      return;
    }
    ++frames_played_;
    // Any abort control pushed beyond 0.2 either way stops playback, while a recording stops only
    // when one of the first two reads exactly 1.
    for (int32_t id : abort_controls) {
      if (std::fabs(raw_state(id)) > 0.2f) {
        end_playback();
        break;
      }
    }
    if (startup_options::instance && startup_options::instance->flags[startup_flag::DEMO_SOAK_TEST]) {
      if (++soak_ >= 1) end_playback();
    }
    return;
  }
  if (mode_ == mode_recording) {
    // Each list is closed by a zero pair. A frame with control 7 at 0.5 and no deltas is written
    // as six words: 0x3F000000, 7, 0, 0, 0, 0.
    states_[state_count_++] = entry{0.0f, 0};
    deltas_[delta_count_++] = entry{0.0f, 0};
    bool ok = stream_ != nullptr;
    for (int32_t i = 0; ok && i < state_count_; ++i) {
      ok = stream_->put(float_bits(states_[i].value)) && stream_->put(static_cast<uint32_t>(states_[i].control_id));
    }
    for (int32_t i = 0; ok && i < delta_count_; ++i) {
      ok = stream_->put(float_bits(deltas_[i].value)) && stream_->put(static_cast<uint32_t>(deltas_[i].control_id));
    }
    // A stream that takes no more words ends the recording, and what it holds is written out.
    if (!ok) {
      finish_recording();
      return;
    }
    state_count_ = delta_count_ = 0;
    const float a = raw_state(abort_controls[0]);
    const float b = raw_state(abort_controls[1]);
    if (a == 1.0f || b == 1.0f) finish_recording();
  }
}

void demo_recorder_impl::end_playback() {
  // Until the front end's level has loaded, every report says that a demo ended.
  push_ended_context(file_name_);
  // The order matters here: the frame lock is restored while mode_ still tells that it was taken,
  // and the playback option is cleared before the menu is requested, so that loading the menu does
  // not start another demo.
  state_count_ = delta_count_ = 0;
  if (input_manager::instance) input_manager::instance->enable_vibration();
  if (mode_ != mode_off) restore_frame_lock();
  mode_ = mode_off;
  option_int(startup_int::PLAYBACK_DEMO) = -1;
  const input_host& host = input_host_hooks();
  if (host.set_demo_playing) host.set_demo_playing(false);
  reset();
  load_table_level(0);
}

void demo_recorder_impl::finish_recording() {
  write_recording();
  if (mode_ != mode_off) {
    restore_frame_lock();
    mode_ = mode_off;
  }
}

void demo_recorder_impl::load_table_level(int32_t index) {
  const input_host& host = input_host_hooks();
  if (host.request_level_load && index >= 0 && index < 4) {
    host.request_level_load(demo_table[index].scene, demo_table[index].package, -1);
  }
}

// An option above 0 asks for the mode and is also the digit in the file name. If both are set,
// playback replaces the recording just set up. The answer is true only for playback.
bool demo_recorder_impl::start_for_level(const pooled_string& scene_path) {
  const int32_t record = option_int(startup_int::RECORD_DEMO);
  const int32_t playback = option_int(startup_int::PLAYBACK_DEMO);
  // A recording still running when the next level loads is written before it is replaced.
  if (mode_ == mode_recording) finish_recording();
  if (record > 0) {
    const pooled_string name = demo_file_name(scene_path, record);
    reset();
    set_file_name(name);
    new_stream(stream_capacity);
    if (mode_ != mode_recording) {
      lock_frame_rate();
      mode_ = mode_recording;
    }
  }
  if (playback > 0) {
    const pooled_string name = demo_file_name(scene_path, playback);
    reset();
    set_file_name(name);
    // If the file cannot be used, stream_ stays null after reset, and the next frame_advance in a
    // loaded level ends playback as if the recording were over.
    read_recording();
    if (mode_ != mode_playback) {
      lock_frame_rate();
      mode_ = mode_playback;
    }
    return true;
  }
  return false;
}

void demo_recorder_impl::play_next_demo() {
  // Entry 0 is the menu, so the rotation runs 1, 2, 3 and back to 1.
  if (next_demo_ < 0 || next_demo_ >= 4) next_demo_ = 1;
  const demo_entry& e = demo_table[next_demo_];
  os_file probe(demo_file_name(pooled_string(e.scene), 1), os_open_read);
  if (!probe.is_open()) return;
  probe.close();
  if (input_manager::instance) input_manager::instance->disable_vibration();
  option_int(startup_int::PLAYBACK_DEMO) = 1;
  const input_host& host = input_host_hooks();
  if (host.request_level_load) host.request_level_load(e.scene, e.package, -1);
  ++next_demo_;
}

void demo_recorder_impl::pace_frame() {
  if (mode_ == mode_off) return;
  // Waits out the rest of frame_ms since the last mark. The new mark is read after the wait, so a
  // slow frame is not made up by shorter ones.
  wait_for_ms(clock_, timer_start_, frame_ms);
  timer_start_ = clock_();
}

bool demo_recorder_impl::read_recording() {
  os_file file(file_name_, os_open_read);
  if (!file.is_open()) return false;
  const int32_t size = file.get_size();
  // A file cut short has lost its end word: nothing of it is trusted.
  auto refuse = [&] {
    warningf("%s: not a whole demo recording (no end word); it is not played", file_name_.c_str());
    return false;
  };
  if (size < 4) return refuse();
  auto* buffer = static_cast<uint8_t*>(mem_alloc(size));
  if (file.read(buffer, size) < size) {
    mem_free(buffer);
    return false;
  }
  uint32_t last;
  std::memcpy(&last, buffer + size - 4, 4);
  // The end word also tells the byte order: found reversed, it means that every word of the file
  // must be swapped.
  if (last != end_word && last != swap_word(end_word)) {
    mem_free(buffer);
    return refuse();
  }
  if (last == swap_word(end_word)) {
    for (int32_t at = 0; at + 4 <= size; at += 4) {
      uint32_t w;
      std::memcpy(&w, buffer + at, 4);
      w = swap_word(w);
      std::memcpy(buffer + at, &w, 4);
    }
  }
  if (!stream_) stream_ = new demo_stream;
  // The end word is left out of the stream's size, or it would be read as frame data. The buffer
  // is handed over and not freed here.
  stream_->adopt(buffer, size - 4);
  return true;
}

bool demo_recorder_impl::write_recording() {
  if (!stream_ || !stream_->data()) return false;
  // The old file stays whole until the new one is complete.
  const pooled_string temp = file_name_ + ".tmp";
  bool ok;
  {
    os_file file(temp, os_open_create);
    if (!file.is_open()) return false;
    const int32_t n = stream_->byte_count();
    // The bytes are laid out lowest first whatever the machine's own order.
    uint8_t end[4] = {static_cast<uint8_t>(end_word), static_cast<uint8_t>(end_word >> 8),
                      static_cast<uint8_t>(end_word >> 16), static_cast<uint8_t>(end_word >> 24)};
    ok = file.write(stream_->data(), n) == n && file.write(end, 4) == 4;
  }
  // The standard rename and remove calls need host paths, while os_file is given the engine's
  // name.
  const std::string from = host_name(temp);
  const std::string to = host_name(file_name_);
  if (!ok || std::rename(from.c_str(), to.c_str()) != 0) {
    std::remove(from.c_str());
    forget_host_folder_of(from.c_str());
    return false;
  }
  forget_host_folder_of(to.c_str());
  return true;
}

}  // namespace zv
