#pragma once
// voice: the lines an AI says through its entity's sound component, by event or by name.
//
// Rules of the room:
// - An AI component makes its voice with itself as owner; the entity system reaches it as its
//   ai_voice. "disable_voice" and "enable_voice" switch it.
// - A line is a sound group of the owner entity's sound component: the group of an event's name
//   (NEW_THREAT, TAUNT ...) or a group named by the caller. The name "SILENCE" counts as present
//   without a group.
// - Event lines are only requested by say_event; the voice's own update starts them later, under
//   the crowd rules: a silence chance that rises with friends in view, one speaking AI at a time in
//   the whole ai_list, damping of repeated threat calls among friends, and answers from one AI to
//   another. Named lines (say, say_looped) start at once and hold the event lines back until the
//   voice is reset.
// - Priorities: 1.0 is an ordinary line; above 1.0 passes the cooldown; 1000 or more is said also
//   by a dead entity. A higher priority cuts off the line that plays.
// - The answer to another AI's line is held as that AI (scrubbed by forget when it goes) and its
//   entity by handle. The answer line's sound instance is not kept (so the one-speaker rule does
//   not see it once its frame has passed).
// - Chances are drawn from the program-wide generator. Main thread only.

#include <cstdint>

#include "ai/ai_interface.h"
#include "core/base/pooled_string.h"
#include "entity/base/entity_handle.h"
#include "hwl/sound/aud_api.h"

namespace zv {

class ai_component;
class chunk_file;
class sound_ifc;
struct sound_entry;

class voice : public ai_voice {
public:
  // The voice events; an event's line is the sound group of its name.
  enum : int32_t {
    SILENCE = 0,
    NEW_THREAT = 1,
    NEW_THREAT_MED = 2,
    NEW_THREAT_HIGH = 3,
    LOST_THREAT = 4,
    NEW_CUE_VIS = 5,
    NEW_CUE_AUD = 6,
    INVESTIGATE = 7,
    THREATEN = 8,
    COWER = 9,
    RUN = 10,
    SPECIAL_TAUNT = 12,
    PAIN = 13,
    ATTACK = 14,
    ON_HEAD = 15,
    DEATH = 16,
    IDLE = 17,
    NEW_THREAT_RESP = 18,
    LOST_THREAT_RESP = 19,
    NEW_CUE_VIS_RESP = 20,
    NEW_CUE_AUD_RESP = 21,
    INVESTIGATE_RESP = 22,
    THREATEN_RESP = 23,
    COWER_RESP = 24,
    RUN_RESP = 25,
    SPECIAL_TAUNT_RESP = 26,
    TAUNT_RESP = 27,
    ON_HEAD_RESP = 28,
    EVENT_COUNT = 29,
  };
  static constexpr float request_cooldown = 0.75f;

  explicit voice(ai_component* owning_ai) : owner(owning_ai) {}

  // A request is pending or a named line runs, or the voice's sound plays.
  bool is_speaking() const override;
  // Requests the event's line (spoken by a later update); false when it is refused. A silence
  // override of 0 or more replaces the crowd's silence chance.
  bool say_event(int event, float priority, float volume, float silence_override) override;
  // A line of the named group now; once, or looping.
  virtual bool say(const pooled_string& line, float priority, float volume);
  virtual bool say_looped(const pooled_string& line, float priority, float volume);
  // Stops the line; with interrupt the voice is reset (keeping its pending event) and marked cut off.
  virtual void stop(bool interrupt);
  // A line started this frame or the voice's sound plays.
  bool is_busy() const;
  virtual void update(float dt);
  // The end of the world frame: the lines started this frame are no longer new.
  virtual void clear_started() { started_this_frame = false; }
  // The "voice:" block up to its "chunkend".
  virtual void read_block(chunk_file& file);
  virtual void copy_settings(const voice& from);
  // The AI is going: an answer to it is dropped.
  virtual void forget(const ai_component* ai);
  // Everything of the current request and line cleared.
  void reset();

  int32_t pending_event = 0;
  int32_t current_event = 0;
  ai_component* respond_to = nullptr;
  audInstanceId instance = 0;
  float priority = -1.0f;
  bool requested = false;
  bool interrupted = false;
  bool answer_arranged = false;
  bool started_this_frame = false;
  float request_age = -1.0f;
  float response_chance = 0.7f;
  float effective_silence_chance = 0.6f;
  float silence_chance = 0.6f;
  float special_voice_chance = 0.4f;
  float request_timeout = 8.0f;
  float volume = 1.0f;
  bool special_response = false;
  int32_t special_response_index = -1;
  ai_component* owner;
  entity_handle answering_entity;
  pooled_string line_name;
  float cooldown = request_cooldown;
  bool enabled = true;

private:
  sound_ifc* sound() const;
  bool has_group(const pooled_string& name) const;
  bool has_event_group(int event) const;
  bool owner_alive() const;
  void queue_event(int event, float line_priority);
  // say and say_looped: a looping line leaves the request's age as it was.
  bool start_line(const pooled_string& line, float line_priority, float line_volume, bool looped);
  // Clears the request as a silence or damping does.
  void drop_request();
  bool may_speak_now();
  // A random sound of the event's group from the entity; null when none started.
  sound_entry* play_event(int event);
  void stop_sound_if_busy();
  void arrange_taunt_answer(const sound_entry& played);
};

// The index of the event of that name, -1 when there is none.
int voice_event_index(const char* name);
// Appends the name of event 0..28 to text (then a line break when asked); nothing for another index.
void voice_event_name(int index, pooled_string& text, bool line_break);
// The event that answers event; 0 (none) for an event without an answer.
int voice_response_event(int event);

}  // namespace zv
