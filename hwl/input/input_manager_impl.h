#pragma once
// The input manager: devices by number, controls by id, reads summed over bindings.
//
// Devices are owned by the device system (di_system); the manager only refers to them and never
// destroys one. Devices found later are not seen until the next enumeration; a device that
// disappears stays in the tables and keeps its last values.

#include <cstdint>

#include "core/base/memory.h"
#include "hwl/input/input_api.h"
#include "hwl/input/vibration_effect_impl.h"

namespace zv {

// Where the manager's devices come from: hands every attached device to add_device.
class input_device_source {
public:
  virtual ~input_device_source() = default;
  virtual void enumerate(input_manager& manager) = 0;
};

class input_manager_impl final : public input_manager {
public:
  // Enumerates the devices through source (which must outlive the manager), creates the
  // vibration effect, current controller 1, no overrides.
  explicit input_manager_impl(input_device_source* source);
  ~input_manager_impl() override;
  input_manager_impl(const input_manager_impl&) = delete;
  input_manager_impl& operator=(const input_manager_impl&) = delete;

  void add_device(input_device* device) override;
  input_device* find_device(int32_t number) override;
  void enumerate_devices() override;
  void add_control(const game_control& control) override;
  void bind_control(int32_t control_id, int32_t device_number, int32_t input_code) override;
  void clear_bindings() override;
  void poll_devices() override;
  float get_control_state(int32_t control_id) override;
  float get_control_delta(int32_t control_id) override;
  float control_pressed(int32_t control_id) override;
  void set_state_override(control_override fn) override { state_override_ = fn; }
  void set_delta_override(control_override fn) override { delta_override_ = fn; }
  void frame_advance(float dt) override;
  void enable_vibration() override;
  void disable_vibration() override;

  // The registered control of an id, or null (for tests and tools).
  const game_control* find_control(int32_t id) const;

  // The automatic test mode's overrides: 1 for control 192, 0 for every other.
  static float monkey_override(int32_t control_id) { return control_id == 192 ? 1.0f : 0.0f; }

private:
  input_device* binding_device(const input_binding& b);
  template <class Read>
  float read_control(int32_t control_id, int32_t list, Read read);

  input_device_source* source_;
  node_map<int32_t, input_device*> devices_;
  node_map<int32_t, game_control> controls_;
  control_override state_override_ = nullptr;
  control_override delta_override_ = nullptr;
  vibration_effect_impl effect_;
};

}  // namespace zv
