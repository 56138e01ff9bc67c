/*
 * Turns calls for speech into sounds on the owner's sound component by two paths. say_event()
 * filters an event and leaves it in pending_event with requested set; a later update() passes it
 * through may_speak_now() and starts it. say() and say_looped() go through start_line(), which
 * plays at once. Voices also write into one another's fields through ai_list and respond_to: one
 * marks another as answered or plants an answer in it, and the answering voice's update() carries
 * it out. clear_started() has to follow the updates of a frame, since is_busy() counts a line
 * started in that frame.
 */
#include "ai/voice/voice.h"

#include <cstring>

#include "ai/component/ai_blocks.h"
#include "ai/component/ai_component.h"
#include "ai/component/ai_team_relations.h"
#include "ai/component/ai_teams.h"
#include "ai/senses/ai_scanner.h"
#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/sound/sound_ifc.h"

namespace zv {

namespace {

// The position in this table is the event's enum value, so the order must follow the enum:
// SPECIAL_TAUNT is 12 and stands after twelve names. A name out of place would make its event play
// another event's sound group.
const char* const event_names[voice::EVENT_COUNT] = {
    "SILENCE",         "NEW_THREAT",       "NEW_THREAT_MED",    "NEW_THREAT_HIGH", "LOST_THREAT",
    "NEW_CUE_VIS",     "NEW_CUE_AUD",      "INVESTIGATE",       "THREATEN",        "COWER",
    "RUN",             "TAUNT",            "SPECIAL_TAUNT",     "PAIN",            "ATTACK",
    "ON_HEAD",         "DEATH",            "IDLE",              "NEW_THREAT_RESP", "LOST_THREAT_RESP",
    "NEW_CUE_VIS_RESP", "NEW_CUE_AUD_RESP", "INVESTIGATE_RESP", "THREATEN_RESP",   "COWER_RESP",
    "RUN_RESP",        "SPECIAL_TAUNT_RESP", "TAUNT_RESP",      "ON_HEAD_RESP"};

// The event names as packed names, made once.
const packed_name& event_group(int event) {
  // Built on the first call and not changed afterwards, so the returned references stay valid. The
  // index is not checked here; callers pass a constant or an event they have tested.
  static const auto names = [] {
    node_vector<packed_name> made;
    for (const char* n : event_names) made.emplace_back(n);
    return made;
  }();
  return names[event];
}

bool chance(float p) { return zv_rand_unit() < p; }

bool is_threat_call(int event) {
  return event == voice::NEW_THREAT || event == voice::NEW_THREAT_MED || event == voice::NEW_THREAT_HIGH;
}

bool valid_event(int event) { return event >= 0 && event < voice::EVENT_COUNT; }

bool playing(audInstanceId id) { return id != 0 && audIsSoundPlaying(id); }

// Asks whether the instance is free rather than whether it is playing, so one that is set up but
// not yet heard is stopped too.
void stop_instance(audInstanceId id) {
  if (id != 0 && audGetSoundStatus(id) != AUD_STATUS_FREE) audStopSound(id);
}

bool has_sound(const ai_component& ai) { return ai.owner != nullptr && ai.owner->sound != nullptr; }

bool alive(const ai_component& ai) { return ai.owner != nullptr && ai.owner->is_alive(); }

}  // namespace

int voice_event_index(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < voice::EVENT_COUNT; ++i) {
    if (std::strcmp(name, event_names[i]) == 0) return i;
  }
  return -1;
}

void voice_event_name(int index, pooled_string& text, bool line_break) {
  if (!valid_event(index)) return;
  text += event_names[index];
  if (line_break) text += "\n";
}

// The three threat calls share one answer. The 0 for an event without an answer is also the value
// of SILENCE, so a caller has to test for it before looking up a group.
int voice_response_event(int event) {
  switch (event) {
    case voice::NEW_THREAT:
    case voice::NEW_THREAT_MED:
    case voice::NEW_THREAT_HIGH: return voice::NEW_THREAT_RESP;
    case voice::LOST_THREAT: return voice::LOST_THREAT_RESP;
    case voice::NEW_CUE_VIS: return voice::NEW_CUE_VIS_RESP;
    case voice::NEW_CUE_AUD: return voice::NEW_CUE_AUD_RESP;
    case voice::INVESTIGATE: return voice::INVESTIGATE_RESP;
    case voice::THREATEN: return voice::THREATEN_RESP;
    case voice::COWER: return voice::COWER_RESP;
    case voice::RUN: return voice::RUN_RESP;
    case voice::TAUNT: return voice::TAUNT_RESP;
    case voice::SPECIAL_TAUNT: return voice::SPECIAL_TAUNT_RESP;
    default: return 0;
  }
}

// --- State -----------------------------------------------------------------------------------------

sound_ifc* voice::sound() const { return owner != nullptr && owner->owner != nullptr ? owner->owner->sound.get() : nullptr; }

bool voice::has_group(const pooled_string& name) const {
  if (name == "SILENCE") return true;
  sound_ifc* s = sound();
  return s != nullptr && s->find_group(packed_name::from_string(name)) != nullptr;
}

bool voice::has_event_group(int event) const {
  if (event == SILENCE) return true;
  sound_ifc* s = sound();
  return s != nullptr && s->find_group(event_group(event)) != nullptr;
}

bool voice::owner_alive() const { return owner != nullptr && alive(*owner); }

// The flag covers the time before the sound layer reports a new instance as playing, and it is the
// sole busy sign of an answer line, whose instance is not stored.
bool voice::is_busy() const { return started_this_frame || playing(instance); }

bool voice::is_speaking() const { return requested || (sound() != nullptr && is_busy()); }

// The instance number is forgotten, not stopped, so stop() ends the sound before it calls this. A
// priority of -1 lets a following line of priority 0 or more pass the priority test. The cooldown
// is left running, so a reset does not shorten the wait for the next ordinary event.
void voice::reset() {
  line_name = pooled_string();
  pending_event = current_event = 0;
  respond_to = nullptr;
  instance = 0;
  priority = -1.0f;
  requested = interrupted = answer_arranged = started_this_frame = false;
  request_age = -1.0f;
  answering_entity.reset();
}

void voice::stop(bool interrupt) {
  if (instance == 0 || !is_busy()) return;
  stop_instance(instance);
  if (interrupt) {
    // reset() clears both the pending event and the interrupted mark, so the event is saved before
    // it and the mark set after it. A voice waiting to answer this line reads the mark and then
    // gives up its answer.
    const int32_t keep = pending_event;
    reset();
    pending_event = keep;
    interrupted = true;
  } else {
    instance = 0;
  }
}

void voice::stop_sound_if_busy() {
  if (!is_busy()) return;
  stop_instance(instance);
  instance = 0;
}

void voice::forget(const ai_component* ai) {
  // An answer it arranged to this voice's line will not come.
  if (ai->speech != nullptr && ai->speech->respond_to == owner) answer_arranged = false;
  // update() follows this bare pointer, so it must be cleared before the component is gone. While
  // a named line is held, requested belongs to that line and stays set.
  if (respond_to == ai) {
    respond_to = nullptr;
    special_response = false;
    // The answer has nobody to answer: the request goes with it.
    if (line_name.empty()) {
      requested = false;
      pending_event = 0;
    }
  }
}

// --- Requests --------------------------------------------------------------------------------------

bool voice::say_event(int event, float line_priority, float line_volume, float silence_override) {
  // 1. The higher threat calls fall back to the plain one.
  if (!valid_event(event)) return false;
  if ((event == NEW_THREAT_MED || event == NEW_THREAT_HIGH) && !has_event_group(event)) event = NEW_THREAT;
  // 2.
  if (sound() == nullptr || !has_event_group(event)) return false;
  // 3. The silence chance grows with the friends in view.
  if (silence_override >= 0.0f) {
    effective_silence_chance = silence_override;
  } else if (silence_chance == 0.0f) {
    effective_silence_chance = 0.0f;
  } else {
    const int n = owner->count_seen_ais(owner->team & 0xffffff00u, 10.0f);
    // With silence_chance 0.6 and n = 6, 0.75 * 5 = 3.75 is cut to 3, which adds 0.15 and gives
    // 0.75. With n = 13 the sum would be 1.05 and is held at 0.9, so some lines still get through.
    if (n - 1 > 3) {
      const float raised = silence_chance + 0.05f * static_cast<float>(ftol_truncate(0.75f * static_cast<float>(n - 1)));
      effective_silence_chance = raised < 0.9f ? raised : 0.9f;
    }
  }
  // 4.
  const bool gate = enabled && (cooldown <= 0.0f || line_priority > 1.0f) && (owner_alive() || line_priority >= 1000.0f);
  // SILENCE passes even when the voice is disabled, cooling down or its owner dead, because it
  // ends a line instead of starting one. It still needs a higher priority than a line that is
  // playing.
  if (!gate && event != SILENCE) return false;
  // 5.
  if (line_priority > priority) {
    stop(true);
  } else if (is_busy()) {
    return false;
  }
  // 6, 7.
  if (event == SILENCE) {
    stop(true);
    volume = line_volume;
    return true;
  }
  // pending_event stays set after its line has started, so the same event is refused again until
  // another event replaces it or the request is dropped or reset.
  if (event == pending_event) return false;
  queue_event(event, line_priority);
  volume = line_volume;
  return true;
}

void voice::queue_event(int event, float line_priority) {
  // A special taunt is not picked straight after another one. The choice is made here, after the
  // repeat test in say_event(), which therefore compares the plain TAUNT.
  if (event == TAUNT) {
    sound_ifc* s = sound();
    if (s != nullptr && s->find_group(event_group(SPECIAL_TAUNT)) != nullptr && current_event != SPECIAL_TAUNT &&
        chance(special_voice_chance)) {
      event = SPECIAL_TAUNT;
    }
  }
  pending_event = event;
  requested = true;
  priority = line_priority;
  request_age = 0.0f;
  // This holds back further ordinary requests, not the one just queued: update() looks at the
  // cooldown only for answers to another voice.
  cooldown = request_cooldown;
}

bool voice::say(const pooled_string& line, float line_priority, float line_volume) {
  return start_line(line, line_priority, line_volume, false);
}

bool voice::say_looped(const pooled_string& line, float line_priority, float line_volume) {
  return start_line(line, line_priority, line_volume, true);
}

bool voice::start_line(const pooled_string& line, float line_priority, float line_volume, bool looped) {
  // 1. A looping line does not look its group up first.
  if (!enabled || sound() == nullptr || (!looped && !has_group(line)) || (!owner_alive() && line_priority < 1000.0f)) {
    return false;
  }
  // 2.
  if (line_priority > priority) {
    stop(true);
  } else if (is_busy()) {
    return false;
  }
  // 3-5.
  const bool busy = requested || (sound() != nullptr && is_busy());
  if (instance != 0 && is_busy()) stop(true);
  // busy was taken before any stop, and it includes requested, so repeating the held name is
  // refused even after its sound has ended, until the voice is reset.
  if (line == line_name && busy) return false;
  // 6, 7.
  const packed_name group = packed_name::from_string(line);
  sound_entry* played = looped ? sound()->play_3d_sound_grp_looped(group, line_volume, 1.0f)
                               : sound()->play_3d_sound_grp(group, line_volume, 1.0f);
  if (played == nullptr || played->instance == 0) return false;
  volume = line_volume;
  line_name = line;
  instance = played->instance;
  priority = line_priority;
  // requested together with a non-empty line_name marks a named line; update() returns early on
  // that pair and starts no event.
  requested = true;
  started_this_frame = true;
  if (!looped) request_age = 0.0f;
  return true;
}

// --- The frame -------------------------------------------------------------------------------------

sound_entry* voice::play_event(int event) {
  sound_ifc* s = sound();
  if (s == nullptr || !valid_event(event)) return nullptr;
  sound_entry* played = s->play_3d_sound_grp(event_group(event), volume, 1.0f);
  return played != nullptr && played->instance != 0 ? played : nullptr;
}

// With pending_event cleared, the same event may be asked for again once the cooldown allows it,
// unlike after a line that was really started.
void voice::drop_request() {
  pending_event = 0;
  current_event = 0;
  requested = false;
}

void voice::update(float dt) {
  // 1-3.
  cooldown -= dt;
  if (cooldown < 0.0f) cooldown = 0.0f;
  if (!owner_alive()) reset();
  if (request_age >= 0.0f) {
    request_age += dt;
    // The age restarts at 0 when an event line starts. With the timeout at 8 seconds, a sound
    // lasting 10 is not cut short: the reset comes at the first update that finds the voice no
    // longer busy.
    if (request_age >= request_timeout && !is_busy()) reset();
  }
  // 4, 5.
  if (!requested || !line_name.empty()) return;
  if (pending_event == 0) {
    stop_sound_if_busy();
    requested = false;
    return;
  }
  // 6. The answer to another AI's line waits until that line is over.
  if (respond_to != nullptr) {
    voice* answered = respond_to->speech;
    // An answer waits for its own cooldown as well as for the other line's end. It does not pass
    // through may_speak_now(), so neither the silence chance nor the one-speaker rule applies to
    // it.
    if (is_busy() || cooldown > 0.0f || answered == nullptr || answered->is_busy()) return;
    if (answered->interrupted) {
      special_response = false;
      current_event = 0;
    } else if (special_response) {
      sound_ifc* s = sound();
      sound_entry* played = s != nullptr ? s->play_3d_sound_grp_index(event_group(SPECIAL_TAUNT_RESP),
                                                                     special_response_index, volume, 1.0f)
                                         : nullptr;
      special_response = false;
      if (played != nullptr && played->instance != 0) {
        // Recorded as SPECIAL_TAUNT and not as the response, which keeps queue_event() from
        // turning this voice's next TAUNT into a special one while the value stands.
        current_event = SPECIAL_TAUNT;
        started_this_frame = true;
      }
    } else if (play_event(pending_event) != nullptr) {
      current_event = pending_event;
      started_this_frame = true;
    }
    // Cleared whether or not an answer was heard; left set, it would make friends drop matching
    // events as already answered.
    answered->answer_arranged = false;
    respond_to = nullptr;
    interrupted = false;
    requested = false;
    return;
  }
  // 7-9.
  if (!may_speak_now()) return;
  stop_sound_if_busy();
  sound_entry* played = play_event(pending_event);
  interrupted = false;
  // 10. The threat calls stand in for one another; a special taunt falls back to a plain one.
  if (played == nullptr) {
    int chain[2] = {0, 0};
    switch (pending_event) {
      case NEW_THREAT: chain[0] = NEW_THREAT_MED, chain[1] = NEW_THREAT_HIGH; break;
      case NEW_THREAT_MED: chain[0] = NEW_THREAT, chain[1] = NEW_THREAT_HIGH; break;
      case NEW_THREAT_HIGH: chain[0] = NEW_THREAT_MED, chain[1] = NEW_THREAT; break;
      case SPECIAL_TAUNT: chain[0] = TAUNT; break;
      default: break;
    }
    for (int next : chain) {
      if (next == 0 || played != nullptr) break;
      stop_sound_if_busy();
      // pending_event follows the substitute, so current_event records what was really played. A
      // failed NEW_THREAT_MED tries NEW_THREAT, then NEW_THREAT_HIGH.
      pending_event = next;
      played = play_event(next);
    }
    if (played == nullptr) {
      // requested stays set here; the next update finds no pending event and clears it.
      pending_event = 0;
      return;
    }
  }
  // 11.
  started_this_frame = true;
  current_event = pending_event;
  instance = played->instance;
  request_age = 0.0f;
  cooldown = request_cooldown;
  requested = false;
  // 12.
  if (current_event == TAUNT || current_event == SPECIAL_TAUNT) arrange_taunt_answer(*played);
}

// True means start now. False has two meanings: with requested cleared the event is given up, with
// requested still set it is tried again at the next update. It may also turn the event into an
// answer by setting respond_to, which sends later updates down the answer branch.
bool voice::may_speak_now() {
  // 1, 2.
  if (is_busy()) return false;
  bool silent = false;
  // Drawn anew at each update in which the event waits: at 0.6, an event other than a threat call
  // outlasts three draws with a chance of 0.4 * 0.4 * 0.4 = 0.064. A threat call is not dropped
  // here but becomes subject to damping by other voices' pending threat calls.
  if (chance(effective_silence_chance)) {
    if (!is_threat_call(pending_event)) {
      drop_request();
      return false;
    }
    silent = true;
  }
  // 3.
  if (ai_component::ai_list == nullptr || ai_component::ai_list->empty()) {
    cooldown = request_cooldown;
    return true;
  }
  // 4.
  bool damping = false;
  const int answer = voice_response_event(pending_event);
  for (ai_component* other : *ai_component::ai_list) {
    voice* v = other->speech;
    if (v == nullptr) continue;
    const bool self = other == owner;
    if (!self) {
      if (silent ? is_threat_call(v->pending_event)
                 : pending_event == LOST_THREAT && is_threat_call(v->current_event)) {
        damping = true;
      }
    }
    // Once damping is on, the draw is repeated for each further voice in the list, the dead and
    // this one included, and once more after the loop. Found at the second of four voices, it
    // leaves 0.4 to the fourth power, about 0.026, if nothing else ends the loop.
    if (damping && chance(0.6f)) {
      drop_request();
      return false;
    }
    if (!alive(*other)) continue;
    if ((v->pending_event == pending_event || v->pending_event == answer) && !self && ai_are_friends(*owner, *other)) {
      if (v->answer_arranged) {
        requested = false;
        return false;
      }
      // The upper bounds keep responses from being answered in turn, and taunts are left to
      // arrange_taunt_answer(). Without a usable sound for the answer, the voice keeps its own
      // event and says that as the reply.
      if (chance(response_chance) && pending_event < NEW_THREAT_RESP && pending_event != TAUNT &&
          pending_event != SPECIAL_TAUNT && v->current_event >= 1 && v->current_event <= 17) {
        sound_ifc* s = sound();
        sound_group* g = s != nullptr && answer != 0 ? s->find_group(event_group(answer)) : nullptr;
        if (g != nullptr && g->pick_sound() != nullptr) pending_event = answer;
        v->answer_arranged = true;
        respond_to = other;
        return false;
      }
      if (has_sound(*other) && v->is_busy() && v->priority >= priority && v->pending_event == pending_event) {
        requested = false;
        return false;
      }
    }
    // A line started this frame counts: the sound layer starts it only at its next frame.
    if (has_sound(*other) && v->is_busy()) return false;
  }
  // 5.
  if (damping && chance(0.6f)) {
    drop_request();
    return false;
  }
  cooldown = request_cooldown;
  return true;
}

void voice::arrange_taunt_answer(const sound_entry& played) {
  entity* me = owner->owner;
  ai_component* answerer = nullptr;
  // A hero's taunt goes to the enemy in eye range with the highest team byte sum; on a tie the
  // first found is kept, and a sum of 0 is not chosen. Another speaker's taunt goes to its current
  // target.
  if (me != nullptr && me->is_hero()) {
    node_vector<ai_component*> near;
    owner->find_ais_in_radius(near, owner->enemy_teams, 0x8, owner->eye != nullptr ? owner->eye->max_dist : 0.0f);
    int32_t best = 0;
    for (ai_component* ai : near) {
      entity* e = ai->owner;
      if (e == nullptr || !e->is_alive() || !e->is_targetable() || !e->is_visible() || e->sound == nullptr) continue;
      if (ai->speech == nullptr || !ai->speech->enabled) continue;
      const int32_t sum = ai_team_byte_sum(ai->team & owner->enemy_teams);
      if (sum > best) {
        best = sum;
        answerer = ai;
      }
    }
  } else if (entity* target = owner->get_target(); target != nullptr) {
    answerer = dynamic_cast<ai_component*>(target->ai.base());
  }
  if (answerer == nullptr || answerer->owner == nullptr || answerer->owner->sound == nullptr) return;
  voice* v = answerer->speech;
  if (v == nullptr || !answerer->owner->is_alive() || v->answer_arranged || !chance(response_chance)) return;
  // The request is written straight into the other voice, past say_event() and its gates. The
  // cooldown makes the answer wait at least 0.75 seconds, and the taunt must have ended as well.
  v->answering_entity = me;
  v->respond_to = owner;
  v->requested = true;
  v->cooldown = request_cooldown;
  v->request_age = 0.0f;
  if (current_event == SPECIAL_TAUNT) {
    v->pending_event = SPECIAL_TAUNT_RESP;
    v->special_response = true;
    // Special taunts and their responses are paired by position: sound 2 of the one group is
    // answered by sound 2 of the other.
    v->special_response_index = played.index;
  } else {
    // With response_chance 0.7, an enemy replies with TAUNT_RESP at 0.7 and a friend at 0.35;
    // otherwise the reply is a TAUNT of its own. The chance is the taunting voice's, not the
    // answerer's.
    const float c = ai_are_friends(*owner, *answerer) ? response_chance * 0.5f : response_chance;
    v->pending_event = zv_rand_unit() <= c ? int32_t{TAUNT_RESP} : int32_t{TAUNT};
  }
}

// --- Settings --------------------------------------------------------------------------------------

void voice::read_block(chunk_file& file) {
  struct key {
    const char* name;
    float voice::*field;
  };
  static const key keys[] = {{"silence_chance", &voice::silence_chance},
                             {"response_chance", &voice::response_chance},
                             {"special_voice_chance", &voice::special_voice_chance},
                             {"volume", &voice::volume}};
  // An unknown key is skipped, and its value is then read as a token and skipped likewise. An
  // empty token ends the loop too, so a block without its end mark does not run on forever.
  for (pooled_string t = next_ai_token(file); !t.empty() && t != "chunkend"; t = next_ai_token(file)) {
    for (const key& k : keys) {
      if (t == k.name) {
        file.read_float(this->*k.field);
        break;
      }
    }
  }
}

// Requests, the running line and the volume are not taken over, so copying does not disturb what
// this voice is saying.
void voice::copy_settings(const voice& from) {
  enabled = from.enabled;
  silence_chance = from.silence_chance;
  response_chance = from.response_chance;
  special_voice_chance = from.special_voice_chance;
}

}  // namespace zv
