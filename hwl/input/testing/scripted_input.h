#pragma once
// Doubles of the input layer for tests: a device whose inputs the test sets, an input manager that
// answers scripted control values and records what the code under test asked of it, and a
// vibration effect that records its calls. Header-only; install them through the instances of
// hwl/input/input_api.h (scoped_input_manager does it for the length of a test).

#include <cstdint>

#include "core/base/memory.h"
#include "hwl/input/input_api.h"

namespace zv::testing {

// A device with `count` inputs. Input code c names input c unless map_code says otherwise; the test
// sets values with set() (the previous value becomes the old current one) or set_value().
class scripted_input_device : public input_device {
public:
  scripted_input_device(int32_t number, int32_t count) : number_(number), values_(count), previous_(count) {}

  void map_code(int32_t code, int32_t index) { code_map_[code] = index; }
  // Next frame's value of one input: the current value moves to previous.
  void set(int32_t index, float v) {
    previous_[index] = values_[index];
    values_[index] = v;
  }
  void set_value(int32_t index, float v) { values_[index] = v; }
  void set_previous(int32_t index, float v) { previous_[index] = v; }
  void set_connected(bool c) { connected_ = c; }
  void set_vibration_support(bool s) { vibrates_ = s; }

  const char* get_input_name(int32_t) override { return "INPUT"; }
  const char* get_name() override { return "scripted device"; }
  int32_t get_device_number() override { return number_; }
  int32_t get_input_count() override { return static_cast<int32_t>(values_.size()); }
  int32_t find_input(int32_t code) override {
    auto it = code_map_.find(code);
    if (it != code_map_.end()) return it->second;
    return code >= 0 && code < get_input_count() ? code : -1;
  }
  float get_value(int32_t index, int32_t) override { return in_range(index) ? values_[index] : 0.0f; }
  float get_previous_value(int32_t index, int32_t) override { return in_range(index) ? previous_[index] : 0.0f; }
  float get_delta(int32_t index, int32_t) override {
    return in_range(index) ? values_[index] - previous_[index] : 0.0f;
  }
  void poll() override { ++polls; }
  bool is_connected() override { return connected_; }
  void play_effect_hook(int32_t, int32_t, int32_t, int32_t) override {}
  void set_vibration(float level) override { levels.push_back(level); }
  void stop_vibration() override { levels.push_back(-1.0f); }  // -1 marks a stop
  bool supports_vibration() override { return vibrates_; }

  int polls = 0;
  node_vector<float> levels;  // every level sent, -1 for each stop

private:
  bool in_range(int32_t i) const { return i >= 0 && i < static_cast<int32_t>(values_.size()); }
  int32_t number_;
  node_vector<float> values_;
  node_vector<float> previous_;
  node_map<int32_t, int32_t> code_map_;
  bool connected_ = true;
  bool vibrates_ = true;
};

// Records what is asked of it; starts are kept as their parameter sets.
class recording_vibration_effect : public vibration_effect {
public:
  void start(float intensity, float duration, float fade_in, float fade_out, int32_t repeats, float pause) override {
    vibration_params p{intensity, duration, fade_in, fade_out, repeats, pause};
    starts.push_back(p);
    running_ = true;
    level_ = fade_in > 0.0f ? 0.0f : intensity;
  }
  void start_constant(float intensity, bool resumable) override {
    vibration_params p{intensity, -1.0f, 0.0f, 0.0f, -1, -1.0f, intensity, true, resumable};
    starts.push_back(p);
    running_ = true;
    level_ = intensity;
  }
  void start_params(const vibration_params& params) override {
    starts.push_back(params);
    running_ = true;
    level_ = params.level;
  }
  vibration_params get_params() override { return starts.empty() ? vibration_params{} : starts.back(); }
  void stop() override {
    ++stops;
    running_ = false;
    level_ = 0.0f;
  }
  void set_level(int32_t level) override { scene_levels.push_back(level); }
  void frame_advance(float dt) override { steps.push_back(dt); }
  bool is_running() const override { return running_; }
  float get_level() const override { return level_; }
  bool is_idle() const override { return !running_; }

  node_vector<vibration_params> starts;
  node_vector<int32_t> scene_levels;
  node_vector<float> steps;
  int stops = 0;

private:
  bool running_ = false;
  float level_ = 0.0f;
};

// Answers state and delta reads from tables the test fills; records registrations and bindings.
class scripted_input_manager : public input_manager {
public:
  scripted_input_manager() { vibration = &effect; }

  void set_state(int32_t id, float v) { states[id] = v; }
  void set_delta(int32_t id, float v) { deltas[id] = v; }

  void add_device(input_device* d) override {
    const int32_t n = d->get_device_number();
    devices[n] = d;
    if (n >= 1 && n <= 10) slots[n] = d;
  }
  input_device* find_device(int32_t number) override {
    auto it = devices.find(number);
    return it == devices.end() ? nullptr : it->second;
  }
  void enumerate_devices() override { ++enumerations; }
  void add_control(const game_control& c) override { controls[c.id] = c; }
  void bind_control(int32_t id, int32_t device_number, int32_t code) override {
    bindings.push_back(input_binding{device_number, id, code});  // input_index holds the control id
  }
  void clear_bindings() override {
    ++clears;
    bindings.clear();
  }
  void poll_devices() override { ++polls; }
  float get_control_state(int32_t id) override {
    if (state_override_) return state_override_(id);
    auto it = states.find(id);
    return it == states.end() ? 0.0f : it->second;
  }
  float get_control_delta(int32_t id) override {
    if (delta_override_) return delta_override_(id);
    auto it = deltas.find(id);
    return it == deltas.end() ? 0.0f : it->second;
  }
  float control_pressed(int32_t id) override {
    const float d = get_control_delta(id);
    return get_control_state(id) == d ? d : 0.0f;
  }
  void set_state_override(control_override fn) override { state_override_ = fn; }
  void set_delta_override(control_override fn) override { delta_override_ = fn; }
  void frame_advance(float dt) override { steps.push_back(dt); }
  void enable_vibration() override { flags &= ~flag_vibration_disabled; }
  void disable_vibration() override {
    effect.stop();
    flags |= flag_vibration_disabled;
  }

  recording_vibration_effect effect;
  node_map<int32_t, float> states;
  node_map<int32_t, float> deltas;
  node_map<int32_t, game_control> controls;
  node_map<int32_t, input_device*> devices;
  node_vector<input_binding> bindings;  // {device number, control id, input code} in call order
  node_vector<float> steps;
  int polls = 0;
  int clears = 0;
  int enumerations = 0;

private:
  control_override state_override_ = nullptr;
  control_override delta_override_ = nullptr;
};

// Makes a manager the instance for its lifetime and puts the previous one back afterwards.
class scoped_input_manager {
public:
  explicit scoped_input_manager(input_manager* m) : previous_(input_manager::instance) {
    input_manager::instance = m;
  }
  ~scoped_input_manager() { input_manager::instance = previous_; }
  scoped_input_manager(const scoped_input_manager&) = delete;
  scoped_input_manager& operator=(const scoped_input_manager&) = delete;

private:
  input_manager* previous_;
};

}  // namespace zv::testing
