/*
 * Plays timed changes of a beam's colour, width, length, start offset or alpha. A beam_effect_list
 * owns one effect and its clock: it waits out a delay, calls begin, then step on later frames,
 * then end, and either finishes or waits for the next loop. The effect objects hold the values and
 * write them straight into the owning beam. An effect is set up by the set functions directly or
 * by read_effect, which parses a section and calls the same functions.
 */
#include "visual/effects/beam_effects.h"

#include <cstring>
#include <utility>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "visual/effects/beam.h"

namespace zv {

namespace {

// Change per second: 0 to 30 in 2 seconds gives 15. A duration of 0 gives rate 0 instead of a
// division by zero, and end then supplies the final value.
float rate_of(float from, float to, float duration) { return duration > 0.0f ? (to - from) / duration : 0.0f; }
// Adding 0.5 before the cut rounds to nearest, so 127.6 becomes 128. The value must lie in 0..255.
uint8_t rounded_byte(float v) { return static_cast<uint8_t>(static_cast<int>(v + 0.5f)); }
uint8_t low_byte(int32_t v) { return static_cast<uint8_t>(v & 0xff); }

// The timing keys every section shares, and the kind's own values.
struct section_values {
  float duration = 1.0f;
  float delay = 0.0f;
  // Negative plays the effect once, 0 starts it over without a pause.
  float loop_delay = -1.0f;
  bool invert = false;
  bool start_max_length = false;
  bool end_max_length = false;
};

// Reads keys up to "chunkend": the shared ones here, the rest through own (false: unknown, fatal).
template <class Own>
void read_section(chunk_file& file, const char* section, section_values& v, Own own) {
  // The shared keys are tested first, so own never sees them and a kind cannot give them another
  // meaning.
  for (;;) {
    chunk_id key;
    file.read_id(key);
    if (key == chunk_end_id) return;
    if (key == "duration") {
      file.read_float(v.duration);
    } else if (key == "delay") {
      file.read_float(v.delay);
    } else if (key == "loop_delay") {
      file.read_float(v.loop_delay);
    } else if (key == "invert_loop") {
      v.invert = true;
    } else if (key == "looping") {
      v.loop_delay = v.loop_delay < 0.0f ? 0.0f : -1.0f;
    } else if (!own(key)) {
      fatal_errorf("%s: unknown keyword '%s' in %s section of beam_effect", file.get_filename().c_str(), key.c_str(),
                   section);
    }
  }
}

// spans admits the two max_length keys. Width passes false, which makes them unknown and therefore
// fatal there.
void read_floats(chunk_file& file, const char* section, float& from, float& to, section_values& v, bool spans) {
  read_section(file, section, v, [&](const chunk_id& key) {
    if (key == "start") {
      file.read_float(from);
    } else if (key == "end") {
      file.read_float(to);
    } else if (spans && key == "start_max_length") {
      v.start_max_length = true;
    } else if (spans && key == "end_max_length") {
      v.end_max_length = true;
    } else {
      return false;
    }
    return true;
  });
}

}  // namespace

// ---- The kinds ----

beam_color_effect::beam_color_effect(color32 from, color32 to, float duration)
    : start{from.r(), from.g(), from.b()}, finish{to.r(), to.g(), to.b()} {
  for (int i = 0; i < 3; ++i) rate[i] = rate_of(start[i], finish[i], duration);
}
void beam_color_effect::write(beam& owner) const {
  // Keeps the beam's own alpha, so a colour effect and an alpha effect can run side by side.
  owner.color = color32(rounded_byte(current[0]), rounded_byte(current[1]), rounded_byte(current[2]), owner.color.a());
}
void beam_color_effect::begin(beam_effect_list&, beam& owner) {
  for (int i = 0; i < 3; ++i) current[i] = start[i];
  write(owner);
}
void beam_color_effect::end(beam_effect_list&, beam& owner) {
  for (int i = 0; i < 3; ++i) current[i] = finish[i];
  write(owner);
}
void beam_color_effect::step(beam_effect_list&, beam& owner, float dt) {
  // The running value is kept as floats: at 10 per second and 60 frames a second a step is about
  // 0.17, which would be lost if it were added to the rounded byte.
  for (int i = 0; i < 3; ++i) current[i] += dt * rate[i];
  write(owner);
}
void beam_color_effect::invert() {
  for (int i = 0; i < 3; ++i) {
    std::swap(start[i], finish[i]);
    rate[i] = -rate[i];
  }
}

beam_width_effect::beam_width_effect(float from, float to, float duration)
    : start(from), finish(to), rate(rate_of(from, to, duration)) {}
void beam_width_effect::begin(beam_effect_list&, beam& owner) { owner.thickness = start; }
void beam_width_effect::end(beam_effect_list&, beam& owner) { owner.thickness = finish; }
// Works on the beam's thickness itself, so a set_thickness during the ramp shifts the rest of it
// until end writes the exact finish.
void beam_width_effect::step(beam_effect_list&, beam& owner, float dt) { owner.thickness += dt * rate; }
void beam_width_effect::invert() {
  std::swap(start, finish);
  rate = -rate;
}

beam_span_effect::beam_span_effect(float from, float to, float duration, bool start_max, bool end_max)
    : start(from), finish(to), rate(rate_of(from, to, duration)), start_max_length(start_max),
      end_max_length(end_max) {}
// Looks up max_length when the ramp begins, and again on each loop. If both flags are set, the
// start one wins.
void beam_span_effect::begin(beam_effect_list& list, beam& owner) {
  if (start_max_length) {
    start = owner.max_length;
  } else if (end_max_length) {
    finish = owner.max_length;
  }
  // The ends may just have changed, so the rate is worked out again: 0 to a max_length of 10 over
  // 2 seconds gives 5. For a zero duration it stays 0.
  if (list.duration > 0.0f) rate = (finish - start) / list.duration;
  set(owner, start);
}
void beam_span_effect::end(beam_effect_list&, beam& owner) { set(owner, finish); }
// Goes through the beam's setters, so a value they clamp is the one the next step starts from.
void beam_span_effect::step(beam_effect_list&, beam& owner, float dt) { set(owner, get(owner) + dt * rate); }
void beam_span_effect::invert() {
  std::swap(start, finish);
  rate = -rate;
  // The flags travel with their ends: a ramp from 0 to max_length comes back as one from
  // max_length to 0 and looks the maximum up at its start.
  std::swap(start_max_length, end_max_length);
}

float beam_length_effect::get(const beam& owner) const { return owner.max_length; }
void beam_length_effect::set(beam& owner, float value) const { owner.set_max_length(value); }
float beam_start_effect::get(const beam& owner) const { return owner.start; }
void beam_start_effect::set(beam& owner, float value) const { owner.set_start(value); }

beam_alpha_effect::beam_alpha_effect(uint8_t from, uint8_t to, float duration)
    : start(from), finish(to), rate(rate_of(from, to, duration)) {}
void beam_alpha_effect::write(beam& owner) const {
  owner.color = color32(owner.color.r(), owner.color.g(), owner.color.b(), rounded_byte(current));
}
void beam_alpha_effect::begin(beam_effect_list&, beam& owner) {
  current = start;
  write(owner);
}
void beam_alpha_effect::end(beam_effect_list&, beam& owner) {
  current = finish;
  write(owner);
}
void beam_alpha_effect::step(beam_effect_list&, beam& owner, float dt) {
  current += dt * rate;
  write(owner);
}
void beam_alpha_effect::invert() {
  std::swap(start, finish);
  rate = -rate;
}

// ---- The list ----

void beam_effect_list::begin_ramp() {
  // Inverting lists have their own pair of states, so the choice made in start_timing survives the
  // change between waiting and ramping.
  if (state == WAITING) state = RAMPING;
  else if (state == WAITING_INVERTING) state = RAMPING_INVERTING;
}
void beam_effect_list::end_ramp() {
  if (state == RAMPING) state = WAITING;
  else if (state == RAMPING_INVERTING) state = WAITING_INVERTING;
}

// The timer counts the delay first; frame_advance adds the duration when the ramp begins. Setting
// the state here lets a finished list be given a new effect and run again.
void beam_effect_list::start_timing(float ramp, float delay, float loop, bool invert) {
  duration = ramp;
  timer = delay;
  loop_delay = loop;
  state = invert ? WAITING_INVERTING : WAITING;
}

void beam_effect_list::set_color_effect(color32 from, color32 to, float ramp, float delay, float loop, bool invert) {
  clear_effect();
  effect = std::make_unique<beam_color_effect>(from, to, ramp);
  start_timing(ramp, delay, loop, invert);
}
void beam_effect_list::set_width_effect(float from, float to, float ramp, float delay, float loop, bool invert) {
  clear_effect();
  effect = std::make_unique<beam_width_effect>(from, to, ramp);
  start_timing(ramp, delay, loop, invert);
}
void beam_effect_list::set_length_effect(float from, float to, float ramp, float delay, float loop, bool invert,
                                         bool start_max, bool end_max) {
  clear_effect();
  effect = std::make_unique<beam_length_effect>(from, to, ramp, start_max, end_max);
  start_timing(ramp, delay, loop, invert);
}
void beam_effect_list::set_start_effect(float from, float to, float ramp, float delay, float loop, bool invert,
                                        bool start_max, bool end_max) {
  clear_effect();
  effect = std::make_unique<beam_start_effect>(from, to, ramp, start_max, end_max);
  start_timing(ramp, delay, loop, invert);
}
void beam_effect_list::set_alpha_effect(uint8_t from, uint8_t to, float ramp, float delay, float loop, bool invert) {
  clear_effect();
  effect = std::make_unique<beam_alpha_effect>(from, to, ramp);
  start_timing(ramp, delay, loop, invert);
}

void beam_effect_list::frame_advance(float dt) {
  if (owner == nullptr || effect == nullptr || state == FINISHED) return;
  timer -= dt;
  // A small overshoot is carried into the next phase to keep time: delay 0.1 and a frame of 0.25
  // leave -0.15, so a ramp of 1 starts with 0.85 to go. An overshoot of 0.5 or more, from a long
  // frame, is dropped.
  if (timer <= -0.5f) timer = 0.0f;
  if (is_waiting()) {
    if (timer > 0.0f) return;
    begin_ramp();
    effect->begin(*this, *owner);
    timer += duration;
    // This frame writes the start value and no more; stepping begins with the next one.
    return;
  }
  if (timer > 0.0f) {
    effect->step(*this, *owner, dt);
    return;
  }
  // Writes the exact finish, so rounding built up by the steps does not remain.
  effect->end(*this, *owner);
  if (loop_delay < 0.0f) {
    state = FINISHED;
    return;
  }
  end_ramp();
  // Must follow end_ramp, which brings back the waiting state tested here. The first ramp runs as
  // given and the next one reversed: width 0.02 to 0.075, then 0.075 to 0.02.
  if (state == WAITING_INVERTING) effect->invert();
  timer += loop_delay;
}

// The list stays in the beam until its frame_advance sees it finished. Without apply_end the beam
// keeps the value it has reached.
void beam_effect_list::kill(bool apply_end) {
  if (apply_end && owner != nullptr && effect != nullptr) effect->end(*this, *owner);
  state = FINISHED;
}

// State and timer are copied too, so the copy goes on from the same point of the ramp, but it
// writes to owner_beam and not to the original's owner. The caller owns the result.
beam_effect_list* beam_effect_list::clone(beam* owner_beam) const {
  auto* copy = new beam_effect_list(owner_beam);
  if (effect != nullptr) copy->effect.reset(effect->clone());
  copy->id = id;
  copy->state = state;
  copy->timer = timer;
  copy->loop_delay = loop_delay;
  copy->duration = duration;
  return copy;
}

void beam_effect_list::read_width(chunk_file& file) {
  section_values v;
  float from = 0.02f, to = 0.075f;
  read_floats(file, "width", from, to, v, false);
  set_width_effect(from, to, v.duration, v.delay, v.loop_delay, v.invert);
}
void beam_effect_list::read_length(chunk_file& file) {
  section_values v;
  float from = 0.0f, to = 30.0f;
  read_floats(file, "length", from, to, v, true);
  set_length_effect(from, to, v.duration, v.delay, v.loop_delay, v.invert, v.start_max_length, v.end_max_length);
}
void beam_effect_list::read_start(chunk_file& file) {
  section_values v;
  float from = 0.0f, to = 30.0f;
  read_floats(file, "start", from, to, v, true);
  set_start_effect(from, to, v.duration, v.delay, v.loop_delay, v.invert, v.start_max_length, v.end_max_length);
}
// Start and end are read as full integers and cut to their low byte, not clamped: 300 becomes 44.
void beam_effect_list::read_alpha(chunk_file& file) {
  section_values v;
  int32_t from = 255, to = 0;
  read_section(file, "alpha", v, [&](const chunk_id& key) {
    if (key == "start") {
      file.read_int(from);
    } else if (key == "end") {
      file.read_int(to);
    } else {
      return false;
    }
    return true;
  });
  set_alpha_effect(low_byte(from), low_byte(to), v.duration, v.delay, v.loop_delay, v.invert);
}
void beam_effect_list::read_color(chunk_file& file) {
  section_values v;
  int32_t from[3] = {255, 0, 0}, to[3] = {0, 255, 0};
  read_section(file, "color", v, [&](const chunk_id& key) {
    // The key picks which triple to fill, and three integers must follow it. A null target hands
    // the key back as unknown.
    int32_t* target = key == "start" ? from : key == "end" ? to : nullptr;
    if (target == nullptr) return false;
    for (int i = 0; i < 3; ++i) file.read_int(target[i]);
    return true;
  });
  // The alpha of 255 has no effect, since beam_color_effect keeps red, green and blue alone.
  set_color_effect(color32(low_byte(from[0]), low_byte(from[1]), low_byte(from[2]), 255),
                   color32(low_byte(to[0]), low_byte(to[1]), low_byte(to[2]), 255), v.duration, v.delay, v.loop_delay,
                   v.invert);
}

// The type includes its colon. The reader chosen consumes the section up to its "chunkend", so the
// caller's loop goes on at the next type.
void beam_effect_list::read_effect(chunk_file& file, const char* type) {
  if (std::strcmp(type, "alpha:") == 0) {
    read_alpha(file);
  } else if (std::strcmp(type, "width:") == 0) {
    read_width(file);
  } else if (std::strcmp(type, "length:") == 0) {
    read_length(file);
  } else if (std::strcmp(type, "start:") == 0) {
    read_start(file);
  } else if (std::strcmp(type, "color:") == 0) {
    read_color(file);
  } else {
    fatal_errorf("%s: unknown beam_effect type '%s'", file.get_filename().c_str(), type);
  }
}

}  // namespace zv
