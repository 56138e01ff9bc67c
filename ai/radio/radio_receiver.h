#pragma once
// The AI radio: messages one AI sends to another or broadcasts to the AIs a mode mask chooses,
// and the receiver each AI keeps with the message it holds.
//
// Rules of the room:
// - Messages are values: a sender fills one on the stack; send and broadcast stamp the sending
//   receiver's owner as sender. A negative value forces delivery; the receiver keeps its
//   absolute value.
// - A receiver holds one message. While it is pending (from receive to the owner's next end of
//   frame) a new one replaces it only when it is forced, of greater value, or a script type (12
//   and up) over a held type of 10 or less or of equal value. A disabled receiver neither sends
//   nor takes anything.
// - Broadcast modes (any set bit chooses): 1 the same non-zero team id, 2 friends (the same
//   non-zero team id or a shared GOOD, NEUT or EVIL group), 4 enemies, 8 / 16 / 32 any GOOD /
//   NEUT / EVIL bit, 64 nobody, -1 everyone; never the sender itself.
// - Messages name AIs and entities that may go: a held message's sender is scrubbed when that AI
//   is destroyed (forget); its subject is held by handle.
// - Main thread only.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/base/entity_handle.h"

namespace zv {

class ai_component;
class chunk_file;
class entity;

class radio_message {
public:
  radio_message() = default;
  radio_message(ai_component* from, int32_t message_type, float message_value)
      : type(message_type), sender(from), value(message_value) {}
  radio_message(const radio_message&) = default;
  radio_message& operator=(const radio_message&) = default;
  virtual ~radio_message() = default;

  // Every field but pending.
  void copy(const radio_message& from);
  // The sender's entity; null without sender.
  entity* sender_entity() const;

  bool pending = false;
  int32_t type = 0;
  ai_component* sender = nullptr;
  float value = 0.0f;
  entity_handle subject;
  int32_t extra = 0;
  vector3d position_a{0.0f, 0.0f, 0.0f};
  vector3d position_b{0.0f, 0.0f, 0.0f};
};

// Whether a broadcast of that mode from sender reaches ai (never the sender itself).
bool radio_mode_chooses(int32_t mode, const ai_component& sender, const ai_component& ai);

class radio_receiver {
public:
  // Broadcast mode bits.
  enum : int32_t {
    SAME_TEAM_ID = 1,
    FRIENDS = 2,
    ENEMIES = 4,
    ANY_GOOD = 8,
    ANY_NEUT = 16,
    ANY_EVIL = 32,
    NOBODY = 64,
    EVERYONE = -1,
  };

  explicit radio_receiver(ai_component* owning_ai) : owner(owning_ai) {}
  radio_receiver(const radio_receiver&) = delete;
  radio_receiver& operator=(const radio_receiver&) = delete;
  virtual ~radio_receiver() = default;

  // The receiver has no keys of its own.
  virtual void handle_key(chunk_file& file, const char* key) {}
  // The end of the owner's frame: the held message is no longer pending.
  virtual void update(float dt) { held.pending = false; }
  // Takes the message by the replace rule (forced: whatever is held); true when it did.
  bool receive(const radio_message& message, bool force);
  // Offers the message to the AIs the mode chooses, in list order; the number offered.
  virtual int broadcast(int32_t mode, const radio_message& message);
  // Offers the message to one AI; true when it took it.
  virtual bool send(ai_component* target, const radio_message& message);
  virtual void copy_settings(const radio_receiver& from) { enabled = from.enabled; }
  // The AI is going: a held message it sent loses its sender.
  void forget(const ai_component* ai) {
    if (held.sender == ai) held.sender = nullptr;
  }

  ai_component* owner;
  radio_message held;
  bool enabled = true;
};

}  // namespace zv
