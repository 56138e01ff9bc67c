#pragma once
// beam_effect_list and beam_effect: one timed change of one property of a beam (its colour, width,
// length, start offset or alpha) from a start value to an end value over a duration, after a
// delay, once or looping, optionally swapping start and end at every loop.
//
// Rules of the room:
// - A list owns its effect. A list without owner never advances (the templates read from files
//   into a prototype beam); a beam instance clones the templates with itself as owner.
// - Every effect writes its property absolutely: of two lists driving one property, the later in
//   the beam's array decides the frame's value. Colour effects never touch alpha and alpha effects
//   never touch red, green or blue.
// - A timer that falls to -0.5 or below restarts the next phase from 0 (the overshoot is lost).
// - Section keys are compared exactly; an unknown key or effect type is fatal and names the file.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/math/color32.h"

namespace zv {

class beam;
class beam_effect_list;
class chunk_file;
class pooled_string;

class beam_effect {
public:
  beam_effect() = default;
  beam_effect(const beam_effect&) = default;
  beam_effect& operator=(const beam_effect&) = default;
  virtual ~beam_effect() = default;
  virtual void begin(beam_effect_list& list, beam& owner) {}
  virtual void end(beam_effect_list& list, beam& owner) {}
  virtual void step(beam_effect_list& list, beam& owner, float dt) {}
  virtual void invert() {}
  virtual beam_effect* clone() const { return nullptr; }
};

// Red, green and blue of the beam's colour.
class beam_color_effect : public beam_effect {
public:
  beam_color_effect(color32 from, color32 to, float duration);
  void begin(beam_effect_list& list, beam& owner) override;
  void end(beam_effect_list& list, beam& owner) override;
  void step(beam_effect_list& list, beam& owner, float dt) override;
  void invert() override;
  beam_effect* clone() const override { return new beam_color_effect(*this); }

  uint8_t start[3], finish[3];
  float rate[3] = {};
  float current[3] = {};

private:
  void write(beam& owner) const;
};

class beam_width_effect : public beam_effect {
public:
  beam_width_effect(float from, float to, float duration);
  void begin(beam_effect_list& list, beam& owner) override;
  void end(beam_effect_list& list, beam& owner) override;
  void step(beam_effect_list& list, beam& owner, float dt) override;
  void invert() override;
  beam_effect* clone() const override { return new beam_width_effect(*this); }

  float start, finish, rate = 0.0f;
};

// The length and start kinds may take the beam's full length as their start or end value, captured
// when the ramp begins.
class beam_span_effect : public beam_effect {
public:
  beam_span_effect(float from, float to, float duration, bool start_max_length, bool end_max_length);
  void begin(beam_effect_list& list, beam& owner) override;
  void end(beam_effect_list& list, beam& owner) override;
  void step(beam_effect_list& list, beam& owner, float dt) override;
  void invert() override;

  float start, finish, rate = 0.0f;
  bool start_max_length, end_max_length;

protected:
  virtual float get(const beam& owner) const = 0;
  virtual void set(beam& owner, float value) const = 0;
};

class beam_length_effect : public beam_span_effect {
public:
  using beam_span_effect::beam_span_effect;
  beam_effect* clone() const override { return new beam_length_effect(*this); }

protected:
  float get(const beam& owner) const override;
  void set(beam& owner, float value) const override;
};

class beam_start_effect : public beam_span_effect {
public:
  using beam_span_effect::beam_span_effect;
  beam_effect* clone() const override { return new beam_start_effect(*this); }

protected:
  float get(const beam& owner) const override;
  void set(beam& owner, float value) const override;
};

class beam_alpha_effect : public beam_effect {
public:
  beam_alpha_effect(uint8_t from, uint8_t to, float duration);
  void begin(beam_effect_list& list, beam& owner) override;
  void end(beam_effect_list& list, beam& owner) override;
  void step(beam_effect_list& list, beam& owner, float dt) override;
  void invert() override;
  beam_effect* clone() const override { return new beam_alpha_effect(*this); }

  uint8_t start, finish;
  float rate = 0.0f;
  float current = 0.0f;

private:
  void write(beam& owner) const;
};

class beam_effect_list {
public:
  enum : uint8_t { FINISHED = 0, WAITING = 1, RAMPING = 2, WAITING_INVERTING = 255, RAMPING_INVERTING = 254 };

  explicit beam_effect_list(beam* owner_beam) : owner(owner_beam) {}
  beam_effect_list(const beam_effect_list&) = delete;
  beam_effect_list& operator=(const beam_effect_list&) = delete;
  virtual ~beam_effect_list() = default;

  virtual void clear_effect() { effect.reset(); }
  virtual void begin_ramp();
  virtual void end_ramp();

  void set_color_effect(color32 from, color32 to, float duration, float delay, float loop_delay, bool invert);
  void set_width_effect(float from, float to, float duration, float delay, float loop_delay, bool invert);
  void set_length_effect(float from, float to, float duration, float delay, float loop_delay, bool invert,
                         bool start_max_length, bool end_max_length);
  void set_start_effect(float from, float to, float duration, float delay, float loop_delay, bool invert,
                        bool start_max_length, bool end_max_length);
  void set_alpha_effect(uint8_t from, uint8_t to, float duration, float delay, float loop_delay, bool invert);

  void frame_advance(float dt);
  // Ends the effect at once; with apply_end (and an owner and an effect) its end value is written.
  void kill(bool apply_end);

  bool is_finished() const { return state == FINISHED; }
  bool is_running() const { return state != FINISHED; }
  bool is_waiting() const { return state == WAITING || state == WAITING_INVERTING; }
  bool is_ramping() const { return state == RAMPING || state == RAMPING_INVERTING; }
  bool loops() const { return loop_delay >= 0.0f; }
  bool inverts() const { return state == WAITING_INVERTING || state == RAMPING_INVERTING; }
  int16_t get_id() const { return id; }
  void set_id(int16_t new_id) { id = new_id; }

  // A copy driving owner_beam: the effect, id and timing state.
  beam_effect_list* clone(beam* owner_beam) const;

  // One section of an open file, up to its "chunkend", made into this list's effect.
  void read_width(chunk_file& file);
  void read_length(chunk_file& file);
  void read_start(chunk_file& file);
  void read_alpha(chunk_file& file);
  void read_color(chunk_file& file);
  // "alpha:", "width:", "length:", "start:" or "color:" followed by its section.
  void read_effect(chunk_file& file, const char* type);

  beam* owner;
  std::unique_ptr<beam_effect> effect;
  int16_t id = -1;
  uint8_t state = FINISHED;
  float timer = 0.0f;
  float loop_delay = -1.0f;
  float duration = 0.0f;

private:
  void start_timing(float ramp, float delay, float loop, bool invert);
};

}  // namespace zv
