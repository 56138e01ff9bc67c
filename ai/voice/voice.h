#pragma once
// voice: the lines an AI says, by event or by name, through the sound layer.
//
// Rules of the room:
// - An AI component makes its voice with itself as owner; the entity system reaches it as its
//   ai_voice. "disable_voice" and "enable_voice" switch it.
// - The voice rules (events, answers, one speaker at a time, silences) belong to a later item;
//   until then nothing is said and the "voice:" block is read over.
// - Main thread only.

#include <cstdint>

#include "ai/ai_interface.h"
#include "core/base/pooled_string.h"

namespace zv {

class ai_component;
class chunk_file;

class voice : public ai_voice {
public:
  // The events the AI frame and the goals name.
  enum : int32_t {
    NEW_THREAT = 1, NEW_THREAT_MED = 2, NEW_THREAT_HIGH = 3, LOST_THREAT = 4, INVESTIGATE = 7, IDLE = 17
  };

  explicit voice(ai_component* owning_ai) : owner(owning_ai) {}

  bool is_speaking() const override { return false; }
  void say_event(int event, float volume, float pitch, float delay) override {}
  // A line by its name, once or looping.
  virtual void say(const pooled_string& line, float volume, float pitch) {}
  virtual void say_looped(const pooled_string& line, float volume, float pitch) {}
  virtual void update(float dt) {}
  // The end of the frame: the lines started this frame are no longer new.
  virtual void clear_started() {}
  virtual void read_block(chunk_file& file);
  virtual void copy_settings(const voice& from) { enabled = from.enabled; }
  // The AI is going: nothing of the voice names it any more.
  virtual void forget(const ai_component* ai) {}

  ai_component* owner;
  bool enabled = true;
};

}  // namespace zv
