#pragma once
// widget_event: one timed change of a widget's colour (kind 1), position (2), rotation (3) or
// scale (4). It waits for its start, then steps the property toward its target over its duration.
//
// Rules of the room:
// - Owned by the widget's queue from add_event on; the queue destroys it on the frame its end is
//   reached (after that frame's apply), when the widget finishes (clear_events, hide) or drops
//   (remove_wevents) its events, or when the widget goes.
// - The step value of a frame, with elapsed already advanced by dt: 0 before the start, 1 for no
//   duration or at the end, otherwise dt / (end - elapsed) held to 0..1. Move, rotation and scale
//   step from the current value by that share of what is left (an even pace that arrives one frame
//   early); colour starts each frame from the colours stored when the event was made.
// - apply goes through the widget's own virtual setters, so a kind's override takes part.
// - Two events of one kind never run at once on a widget: queuing cuts the overlapping ones so one
//   ends where the next begins.
// - A start or duration that is NaN or infinite counts as 0: such an event would never reach its
//   end, so it would stay pending for good and step by NaN. The change is made on the next frame.

#include <cmath>
#include <cstdint>

namespace zv {

class widget;

class widget_event {
public:
  enum kind_code : int32_t { COLOR = 1, MOVE = 2, ROTATION = 3, SCALE = 4 };

  widget_event(int32_t what, widget* changed, float start_at, float lasting)
      : kind(what), target(changed), start(at_once_unless_finite(start_at)), duration(at_once_unless_finite(lasting)) {}
  virtual ~widget_event() = default;
  widget_event(const widget_event&) = delete;
  widget_event& operator=(const widget_event&) = delete;

  virtual void apply(float p) = 0;

  float end() const { return start + duration; }
  float wait() const { return elapsed < start ? start - elapsed : 0.0f; }
  float remaining() const { return end() > elapsed ? end() - elapsed : 0.0f; }
  bool started() const { return elapsed >= start; }
  bool ended() const { return end() <= elapsed; }
  // The step value for this frame (elapsed already advanced by dt).
  float progress(float dt) const;

  int32_t kind;
  widget* target;
  float start;
  float duration;
  float elapsed = 0.0f;

private:
  static float at_once_unless_finite(float seconds) { return std::isfinite(seconds) ? seconds : 0.0f; }
};

class color_event final : public widget_event {
public:
  // The start colours are the widget's relative corner colours now.
  color_event(widget* changed, float start_at, float lasting, float r, float g, float b, float a);
  void apply(float p) override;

  float start_color[4][4];
  float to[4];
};

class move_event final : public widget_event {
public:
  move_event(widget* changed, float start_at, float lasting, float x, float y)
      : widget_event(MOVE, changed, start_at, lasting), to_x(x), to_y(y) {}
  void apply(float p) override;
  float to_x, to_y;
};

class rotation_event final : public widget_event {
public:
  rotation_event(widget* changed, float start_at, float lasting, float angle)
      : widget_event(ROTATION, changed, start_at, lasting), to(angle) {}
  void apply(float p) override;
  float to;
};

class scale_event final : public widget_event {
public:
  scale_event(widget* changed, float start_at, float lasting, float sx, float sy)
      : widget_event(SCALE, changed, start_at, lasting), to_x(sx), to_y(sy) {}
  void apply(float p) override;
  float to_x, to_y;
};

}  // namespace zv
