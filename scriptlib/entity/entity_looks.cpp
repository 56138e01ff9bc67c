// How an entity is drawn, without moving it: its render colour and alpha (tints and fades), its
// render scale, motion blur and trails, the entity-blur flag and the frame-list textures.
//
// Scripts see colour bytes as floats from 0 to 1: a byte b reads as b x (1/255 as a float), a float
// f is written as the byte trunc(f x 255) of f clamped into 0..1. The fades clamp too, so a target
// past 1 (or below 0) saturates instead of wrapping round to another colour. The two waits keep
// their start values and their elapsed time in state words and step by the entity frame step; a
// duration of 0 sets the target on the first repetition, one frame after the call.
#include <algorithm>
#include <array>
#include <cstdint>

#include "core/base/ftol.h"
#include "core/math/color32.h"
#include "entity/base/entity.h"
#include "scriptlib/entity/entity_script_rules.h"

namespace zv::entity_script {

namespace {

constexpr float byte_to_unit = 0.003921569f;
// Flag word 2's bit 1: the entity is drawn into the screen's blur pass.
constexpr uint32_t entity_blur_bit = 0x2;
constexpr color32 opaque_white{255, 255, 255, 255};

float unit_clamped(float f) { return std::clamp(f, 0.0f, 1.0f); }  // NaN stays NaN, truncated to 0
uint8_t unit_byte(float f) { return static_cast<uint8_t>(ftol_truncate(unit_clamped(f) * 255.0f)); }
uint8_t rounded_byte(float f) { return static_cast<uint8_t>(ftol_truncate(unit_clamped(f) * 255.0f + 0.5f)); }

color32 render_color(const entity& e) {
  return e.ext != nullptr && e.ext->render ? e.ext->render->color : opaque_white;
}
vector3d render_scale(const entity& e) {
  return e.ext != nullptr && e.ext->render ? e.ext->render->scale : vector3d(1.0f, 1.0f, 1.0f);
}

void write_color(entity& e, const std::array<float, 4>& rgba) {
  e.set_render_color(color32(unit_byte(rgba[0]), unit_byte(rgba[1]), unit_byte(rgba[2]), unit_byte(rgba[3])));
}

// The trail colour: rounded bytes with an alpha byte of 0 (the alpha goes separately).
color32 trail_color(const vector3d& c) { return color32(rounded_byte(c.x), rounded_byte(c.y), rounded_byte(c.z), 0); }

// One fade or rescale of N values towards target: the first call keeps the starts (state words
// 1..N, elapsed in word 0) and waits; each repetition steps elapsed by the entity frame step, at
// most to the duration, and applies the values there; the one that reaches the duration finishes.
template <size_t N, class ReadStart, class Apply>
void timed_look(script_call& call, entity& e, float duration, const std::array<float, N>& target, ReadStart read_start,
                Apply apply) {
  if (!call.resumed()) {
    const std::array<float, N> start = read_start();
    call.set_state_num(0, 0.0f);
    for (size_t i = 0; i < N; ++i) call.set_state_num(static_cast<int>(i) + 1, start[i]);
    return call.wait();
  }
  const float elapsed = std::min(call.state_num(0) + entity_step(call, e), duration);
  call.set_state_num(0, elapsed);
  if (!(duration > 0.0f)) {
    apply(target);
    return;
  }
  std::array<float, N> now;
  for (size_t i = 0; i < N; ++i) {
    const float start = call.state_num(static_cast<int>(i) + 1);
    now[i] = start + (target[i] - start) * elapsed / duration;
  }
  apply(now);
  if (!(elapsed >= duration)) call.wait();
}

}  // namespace

void register_look_functions(script_library_class& cls) {
  bind_member(&cls, "set_render_color(vector3d)", [](entity& e, vector3d c) {
    const color32 now = render_color(e);
    e.set_render_color(color32(unit_byte(c.x), unit_byte(c.y), unit_byte(c.z), now.a()));
  });
  bind_member(&cls, "set_render_alpha(num)", [](entity& e, float a) {
    const color32 now = render_color(e);
    e.set_render_color(color32(now.r(), now.g(), now.b(), unit_byte(a)));
  });
  bind_member(&cls, "get_render_color()", [](entity& e) {
    const color32 c = render_color(e);
    return vector3d(c.r() * byte_to_unit, c.g() * byte_to_unit, c.b() * byte_to_unit);
  });
  bind_member(&cls, "get_render_alpha()", [](entity& e) { return render_color(e).a() * byte_to_unit; });
  bind_member(&cls, "wait_change_render_color(vector3d,num,num)",
              [](script_call& call, entity& e, vector3d c, float alpha, float duration) {
                timed_look<4>(
                    call, e, duration, {c.x, c.y, c.z, alpha},
                    [&e] {
                      const color32 now = render_color(e);
                      return std::array<float, 4>{now.r() * byte_to_unit, now.g() * byte_to_unit,
                                                  now.b() * byte_to_unit, now.a() * byte_to_unit};
                    },
                    [&e](const std::array<float, 4>& v) { write_color(e, v); });
              });
  bind_member(&cls, "set_render_scale(vector3d)", [](entity& e, vector3d s) { e.set_render_scale(s); });
  bind_member(&cls, "wait_change_render_scale(vector3d,num)",
              [](script_call& call, entity& e, vector3d s, float duration) {
                timed_look<3>(
                    call, e, duration, {s.x, s.y, s.z},
                    [&e] {
                      const vector3d now = render_scale(e);
                      return std::array<float, 3>{now.x, now.y, now.z};
                    },
                    [&e](const std::array<float, 3>& v) { e.set_render_scale(vector3d(v[0], v[1], v[2])); });
              });
  // The alpha is not clamped here: the byte is what the blur record keeps.
  bind_member(&cls, "motion_blur_on(num,num,num)", [](entity& e, float a, float n, float interval) {
    e.motion_blur_on(static_cast<float>(ftol_truncate(a * 255.0f + 0.5f)), ftol_truncate(n), interval);
  });
  bind_member(&cls, "motion_blur_off()", [](entity& e) { e.motion_blur_off(); });
  bind_member(&cls, "motion_trail_on(entity,entity,vector3d,num,num,num,num)",
              [](entity& e, entity& first, entity& second, vector3d c, float alpha, float interval, float n,
                 bool additive) {
                e.motion_trail_on(&first, &second, trail_color(c), rounded_byte(alpha), interval,
                                      ftol_truncate(n), additive);
              });
  bind_member(&cls, "motion_trail_on(entity,num,num,vector3d,num,num,num,num)",
              [](entity& e, entity& source, float length, float mode, vector3d c, float alpha, float interval,
                 float n, bool additive) {
                const int axis = ftol_truncate(mode);
                e.motion_trail_on_axis(&source, length, axis == 0 || axis == 1 ? axis : 2, trail_color(c),
                                            rounded_byte(alpha), interval, ftol_truncate(n), additive);
              });
  bind_member(&cls, "motion_trail_off()", [](entity& e) { e.motion_trail_off(); });
  bind_member(&cls, "set_entity_blur(num)", [](entity& e, float on) {
    if (ftol_truncate(on) != 0) {
      e.flag_word2 |= entity_blur_bit;
    } else {
      e.flag_word2 &= ~entity_blur_bit;
    }
  });
  bind_member(&cls, "ifl_lock(num)", [](entity& e, float frame) { e.ifl_lock(ftol_truncate(frame)); });
  bind_member(&cls, "ifl_pause()", [](entity& e) { e.ifl_pause(); });
  bind_member(&cls, "ifl_play()", [](entity& e) { e.ifl_play(); });
}

}  // namespace zv::entity_script
