/*
 * Turns raw device inputs into named control values and camera signals into vibration. Devices are
 * kept by number and controls by id; a control's bindings link the two, and a read sums them and
 * passes the sum to the demo recorder when there is one. Devices and controls must be registered
 * before bind_control, which silently drops a binding it cannot resolve. poll_devices and
 * frame_advance are separate steps, and neither calls the other.
 */
#include "hwl/input/input_manager_impl.h"

namespace zv {
namespace {

// Both limits are exclusive: 0.75 gives 0, 0.8 gives 1 and -0.8 gives -1.
float round_digital(float v) {
  if (v < -0.75f) return -1.0f;
  if (v > 0.75f) return 1.0f;
  return 0.0f;
}

void filter(int32_t id, float& value, int32_t list) {
  if (demo_recorder::instance) demo_recorder::instance->filter_value(id, value, list);
}

}  // namespace

input_manager_impl::input_manager_impl(input_device_source* source) : source_(source), effect_(*this) {
  enumerate_devices();
  vibration = &effect_;
  current_controller = 1;
}

input_manager_impl::~input_manager_impl() {
  // The global pointer is cleared just when it still names this manager, so deleting an old one
  // does not unhook its successor.
  if (instance == this) instance = nullptr;
}

void input_manager_impl::add_device(input_device* device) {
  const int32_t n = device->get_device_number();
  devices_[n] = device;
  // slots covers numbers 1 to 10; a device with another number is reachable through devices_
  // alone.
  if (n >= 1 && n <= 10) slots[n] = device;
}

input_device* input_manager_impl::find_device(int32_t number) {
  auto it = devices_.find(number);
  return it == devices_.end() ? nullptr : it->second;
}

void input_manager_impl::enumerate_devices() {
  if (source_) source_->enumerate(*this);
}

// Adding an id again replaces the whole control, including the bindings it had collected.
void input_manager_impl::add_control(const game_control& control) { controls_[control.id] = control; }

// The input index is looked up once, on the device named here, and stored with the code.
// Duplicates are not filtered: binding the same input twice makes it count twice in the sum.
void input_manager_impl::bind_control(int32_t control_id, int32_t device_number, int32_t input_code) {
  input_device* d = find_device(device_number);
  if (!d) return;
  auto it = controls_.find(control_id);
  if (it == controls_.end()) return;
  const int32_t index = d->find_input(input_code);
  if (index == -1) return;
  it->second.bindings.push_back(input_binding{device_number, index, input_code});
}

void input_manager_impl::clear_bindings() {
  for (auto& [id, control] : controls_) control.bindings.clear();
}

void input_manager_impl::poll_devices() {
  for (auto& [n, d] : devices_) d->poll();
}

const game_control* input_manager_impl::find_control(int32_t id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

input_device* input_manager_impl::binding_device(const input_binding& b) {
  // Numbers below 9 all mean the current controller, so a binding made on device 1 follows a
  // change of current_controller; 9 and above stay fixed.
  const int32_t n = b.device_number < 9 ? current_controller : b.device_number;
  return device(n);
}

// The bindings' sum of one read; reads that find no bindings pass no recorder.
template <class Read>
float input_manager_impl::read_control(int32_t control_id, int32_t list, Read read) {
  auto it = controls_.find(control_id);
  if (it == controls_.end() || it->second.bindings.empty()) return 0.0f;
  const game_control& c = it->second;
  float sum = 0.0f;
  for (const input_binding& b : c.bindings) {
    if (input_device* d = binding_device(b)) sum += read(*d, b, c.analog != 0);
  }
  // The sum is not clamped: two held digital bindings give 2.0.
  filter(control_id, sum, list);
  return sum;
}

float input_manager_impl::get_control_state(int32_t control_id) {
  // An override answers alone, without bindings or recorder.
  if (state_override_) return state_override_(control_id);
  return read_control(control_id, 0, [](input_device& d, const input_binding& b, bool analog) {
    const float v = d.get_value(b.input_index, b.input_code);
    return analog ? v : round_digital(v);
  });
}

float input_manager_impl::get_control_delta(int32_t control_id) {
  if (delta_override_) return delta_override_(control_id);
  return read_control(control_id, 1, [](input_device& d, const input_binding& b, bool analog) {
    if (analog) return d.get_delta(b.input_index, b.input_code);
    // Both samples are rounded before subtracting, so movement inside the dead range is no change.
    // From 0.5 to 0.8 gives 1 - 0 = 1; from -1 to 1 gives 2, which is cut to 1.
    const float p = round_digital(d.get_previous_value(b.input_index, b.input_code));
    const float v = round_digital(d.get_value(b.input_index, b.input_code)) - p;
    return v < 0.0f ? -1.0f : (v > 0.0f ? 1.0f : 0.0f);
  });
}

float input_manager_impl::control_pressed(int32_t control_id) {
  const float d = get_control_delta(control_id);
  const float s = get_control_state(control_id);
  // For one digital binding, a fresh press has delta 1 and state 1 and returns 1; holding has 0
  // and 1, release -1 and 0, and both return 0.
  return s == d ? d : 0.0f;
}

void input_manager_impl::frame_advance(float dt) {
  const input_host& host = input_host_hooks();
  signaller* camera = host.scene_camera ? host.scene_camera() : nullptr;
  if (camera) {
    if (scene_requests_enabled) {
      scene_requests_were_enabled = 1;
      // One request per frame, the stop first.
      static constexpr int order[4] = {rumble_signal_stop, rumble_signal_low, rumble_signal_medium,
                                       rumble_signal_high};
      // The index in order is also the effect level: stop is 0, high is 3. Signals after the first
      // hit stay raised for a later frame.
      for (int level = 0; level < 4; ++level) {
        if (camera->test_raised(order[level])) {
          camera->clear_raised(order[level]);
          effect_.set_level(level);
          break;
        }
      }
    } else if (scene_requests_were_enabled) {
      camera->clear_raised(rumble_signal_low);
      camera->clear_raised(rumble_signal_medium);
      camera->clear_raised(rumble_signal_high);
      effect_.set_level(0);
      scene_requests_were_enabled = 0;
    }
  }
  if (!effect_.is_idle()) effect_.frame_advance(dt);
}

void input_manager_impl::enable_vibration() {
  const input_host& host = input_host_hooks();
  // Without the option hook, or when it answers false, the disabled flag stays as it is.
  if (host.vibration_option && host.vibration_option()) flags &= ~flag_vibration_disabled;
}

void input_manager_impl::disable_vibration() {
  effect_.stop();
  flags |= flag_vibration_disabled;
}

}  // namespace zv
