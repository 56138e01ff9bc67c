#pragma once
// The AI radio: messages one AI sends to another or broadcasts to the AIs of its teams, and the
// receiver each AI keeps with the message it holds.
//
// Rules of the room:
// - An AI component makes its receiver with itself as owner; the receiver holds at most one
//   pending message, which the AI frame and the goals read.
// - Messages name AIs and entities that may go: a message's sender is scrubbed when that AI is
//   destroyed (forget), its subject is held by handle.
// - Sending and broadcasting belong to a later item; until then nothing is delivered.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class ai_component;
class chunk_file;

struct radio_message {
  int32_t type = 0;
  float value = 0.0f;
  ai_component* sender = nullptr;
  entity_handle subject;
  vector3d position_a{0.0f, 0.0f, 0.0f};
  vector3d position_b{0.0f, 0.0f, 0.0f};
  bool pending = false;
};

class radio_receiver {
public:
  explicit radio_receiver(ai_component* owning_ai) : owner(owning_ai) {}
  radio_receiver(const radio_receiver&) = delete;
  radio_receiver& operator=(const radio_receiver&) = delete;
  virtual ~radio_receiver() = default;

  // One frame of the receiver.
  virtual void update(float dt) {}
  // Offers the message to the AIs the mode mask chooses; the number of AIs offered.
  virtual int broadcast(uint32_t mode_mask, const radio_message& message) { return 0; }
  // Offers the message to one AI; true when it took it.
  virtual bool send(ai_component* target, const radio_message& message) { return false; }
  virtual void copy_settings(const radio_receiver& from) { enabled = from.enabled; }
  // The AI is going: a held message it sent loses its sender.
  void forget(const ai_component* ai) {
    if (held.sender == ai) held.sender = nullptr;
  }

  ai_component* owner;
  bool enabled = true;
  radio_message held;
};

}  // namespace zv
