/*
 * Each double derives from the real part it replaces, so the component calls it through the usual
 * virtual methods, and log_ai turns such a call into one line of the shared log. Most overrides
 * answer from a field the test sets and do no real work; goto_point, release_move_anims and the
 * goal's activate, deactivate and think go on to the base method. Install the parts first, then
 * set their fields through the pointers returned.
 */
#pragma once
// Recording doubles for the parts of an AI component (senses, radio, voice, aimers, locomotion)
// and a goal with a settable score, for tests of the AI frame's order. Each logs its calls in the shared
// call log with the entity's name ("A1 eye.update"), so a test reads the order of an AI's frame
// steps; the senses answer what the test sets. install_recording_parts swaps them into a component.

#include <string>
#include <vector>

#include "ai/aimers/aimer.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/locomotion/locomotion.h"
#include "ai/radio/radio_receiver.h"
#include "ai/senses/ai_scanner.h"
#include "ai/voice/voice.h"
#include "core/testing/call_log.h"
#include "entity/base/entity.h"

namespace zv::testing_support {

// Answers "?" for a null component or one without an owner. The name is copied into the returned
// string before the expression ends, so it outlives whatever get_name() answers.
inline std::string ai_name(const ai_component* ai) {
  return ai != nullptr && ai->owner != nullptr ? ai->owner->id.get_name().c_str() : "?";
}
inline void log_ai(const ai_component* ai, const char* what) { log_call(ai_name(ai) + " " + what); }

template <class Sense>
class recording_sense : public Sense {
public:
  using Sense::Sense;
  // Logs and answers takes without running the real sense. The this-> is needed because the base
  // depends on the template parameter, where a bare owner would not be looked up.
  bool update(float) override {
    log_ai(this->owner, name);
    return takes;
  }
  const char* name = "sense.update";
  bool takes = false;
};

class recording_receiver : public radio_receiver {
public:
  using radio_receiver::radio_receiver;
  void update(float) override { log_ai(owner, "radio.update"); }
  // Keeps the message, drops the mode and answers 0; the base broadcast does not run.
  int broadcast(int32_t mode, const radio_message& m) override {
    sent.push_back(m);
    log_ai(owner, "radio.broadcast");
    return 0;
  }
  std::vector<radio_message> sent;
};

class recording_speech : public voice {
public:
  using voice::voice;
  struct line {
    int event;
    float volume, pitch, delay;
  };
  // Answers the field alone: say_event, say and say_looped leave it as it is, so a test that wants
  // a busy voice sets it.
  bool is_speaking() const override { return speaking; }
  bool say_event(int event, float v, float p, float delay) override {
    said.push_back({event, v, p, delay});
    log_ai(owner, "voice.say_event");
    return true;
  }
  // Named lines go into lines with the prefix "say " or "loop " and not into the call log, so a
  // frame's logged order does not show them.
  bool say(const pooled_string& l, float, float) override {
    lines.push_back("say " + std::string(l.c_str()));
    return true;
  }
  bool say_looped(const pooled_string& l, float, float) override {
    lines.push_back("loop " + std::string(l.c_str()));
    return true;
  }
  void update(float) override { log_ai(owner, "voice.update"); }
  void clear_started() override { log_ai(owner, "voice.clear_started"); }
  bool speaking = false;
  std::vector<line> said;
  std::vector<std::string> lines;
};

class recording_aimer : public aimer {
public:
  using aimer::aimer;
  void update(float) override { log_ai(owner, (std::string("aimer.update ") + name.c_str()).c_str()); }
};

class recording_locomotion : public locomotion {
public:
  using locomotion::locomotion;
  bool frame_advance(float) override {
    log_ai(owner, "locomotion.frame_advance");
    return arrived;
  }
  void release_move_anims(bool force) override {
    log_ai(owner, "locomotion.release_move_anims");
    locomotion::release_move_anims(force);
  }
  void first_frame_hook() override { log_ai(owner, "locomotion.first_frame_hook"); }
  void adjust_bones(float) override { log_ai(owner, "locomotion.adjust_bones"); }
  // Keeps the order, then lets the real locomotion carry it out and gives its answer; face_point
  // below only records and answers true.
  bool goto_point(const vector3d& p, float radius, bool run_to, bool use_path, bool force) override {
    orders.push_back({p, radius, run_to, use_path, force});
    return locomotion::goto_point(p, radius, run_to, use_path, force);
  }
  bool face_point(const vector3d& p, float speed) override {
    faced.push_back(p);
    return true;
  }
  struct order {
    vector3d point;
    float radius;
    bool run, use_path, force;
  };
  bool arrived = true;
  std::vector<order> orders;
  std::vector<vector3d> faced;
};

// A goal whose score the test sets; it logs its choice calls.
class scored_goal : public ai_goal {
public:
  scored_goal(ai_component* owning, const char* type, float score_to_give) : ai_goal(owning), give(score_to_give) {
    type_name = packed_name(type);
  }
  // The copy takes the type name and score as they are now, but belongs to o.
  ai_goal* clone(ai_component* o) override { return new scored_goal(o, type_name.c_str(), give); }
  float compute_priority(float) override {
    log_line("compute_priority");
    return priority = give;
  }
  void activate() override {
    log_line("activate");
    ai_goal::activate();
  }
  void deactivate() override {
    log_line("deactivate");
    ai_goal::deactivate();
  }
  float think(float dt) override {
    log_line("think");
    return ai_goal::think(dt);
  }
  void log_line(const char* what) { log_call(ai_name(owner) + " " + type_name.c_str() + "." + what); }
  float give;
};

struct recording_parts {
  recording_sense<eye_scanner>* eye;
  recording_sense<ear_scanner>* ear;
  recording_receiver* receiver;
  recording_speech* speech;
  recording_locomotion* loco;
};

// Replaces the senses, receiver, voice and locomotion of ai with recording ones.
inline recording_parts install_recording_parts(ai_component& ai) {
  // The old parts are deleted here because their pointers are overwritten below. Pointers to them
  // taken earlier are dead after this.
  recording_parts p;
  delete ai.eye;
  delete ai.ear;
  delete ai.receiver;
  delete ai.speech;
  delete ai.loco;
  ai.eye = p.eye = new recording_sense<eye_scanner>(&ai);
  p.eye->name = "eye.update";
  ai.ear = p.ear = new recording_sense<ear_scanner>(&ai);
  p.ear->name = "ear.update";
  ai.receiver = p.receiver = new recording_receiver(&ai);
  ai.speech = p.speech = new recording_speech(&ai);
  ai.loco = p.loco = new recording_locomotion(&ai);
  p.loco->kind = locomotion::WALK;
  return p;
}

}  // namespace zv::testing_support
