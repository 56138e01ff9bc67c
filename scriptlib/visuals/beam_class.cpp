// The class "beam": level scripts make beams, point, colour and size them, switch their
// collisions, start and stop their effects and ask where they hit, over the entity class (every
// entity function takes a beam).
#include "core/base/ftol.h"
#include "core/math/color32.h"
#include "entity/maker/entity_maker.h"
#include "script/script_binding.h"
#include "scriptlib/entity/entity_classes.h"
#include "scriptlib/visuals/visual_functions.h"
#include "visual/effects/beam.h"

namespace zv {

template <>
struct script_handle_kind<beam> {
  static constexpr const char* class_name = "beam";
  static beam* find(uint32_t handle) {
    entity* e = script_handle_kind<entity>::find(handle);
    return e != nullptr && e->is_a_beam() ? static_cast<beam*>(e) : nullptr;
  }
  static uint32_t handle_of(beam& b) { return b.script_handle(); }
};

namespace {

bool is_beam(const entity& e) { return e.is_a_beam(); }

// A script's colour or alpha value of 0..255 as a byte, truncated; held to 0..255 first (NaN as 0),
// so a value past either end gives that end, not a wrapped byte.
uint8_t byte_of(float v) {
  if (!(v > 0.0f)) return 0;
  return v < 255.0f ? static_cast<uint8_t>(ftol_truncate(v)) : 255;
}

// An effect's colours leave the beam's alpha alone; 255 as the beam section's reader writes them.
color32 color_of(float r, float g, float b, float a = 255.0f) {
  return color32(byte_of(r), byte_of(g), byte_of(b), byte_of(a));
}

// The flag set when the script's switch is 0 (that collision off), cleared otherwise.
void collide_unless(beam& b, uint32_t no_flag, float on) {
  if (on == 0.0f) {
    b.beam_flags |= no_flag;
  } else {
    b.beam_flags &= ~no_flag;
  }
}

float truth(bool v) { return v ? 1.0f : 0.0f; }

beam* create_beam() {
  entity_maker* maker = entity_maker::instance;
  entity* e = maker != nullptr ? maker->create_beam(F1_MOVABLE | F1_ACTIVE) : nullptr;
  if (e == nullptr || !is_beam(*e)) return nullptr;
  e->set_default_active();
  return static_cast<beam*>(e);
}

}  // namespace

void register_beam_script_class() {
  auto* made = new named_entity_class("beam", "entity", "beam ", " is not a beam", is_beam);
  script_library_class* cls = made;
  if (!made->registered) {
    delete made;
    cls = script_class_table::instance->find_class(pooled_string("beam"));
  }
  bind_member(cls, "hit_world()", [](beam& b) { return truth((b.beam_flags & beam::HIT_WORLD) != 0); });
  bind_member(cls, "hit_hero()", [](beam& b) { return truth((b.beam_flags & beam::HERO_INSIDE) != 0); });
  bind_member(cls, "get_impact_point()", [](beam& b) { return b.impact_point; });
  bind_member(cls, "get_impact_normal()", [](beam& b) { return b.impact_normal; });
  bind_member(cls, "set_thickness(num)", [](beam& b, float t) { b.set_thickness(t); });
  bind_member(cls, "set_max_length(num)", [](beam& b, float l) { b.set_max_length(l); });
  bind_member(cls, "set_color(num,num,num,num)",
              [](beam& b, float r, float g, float bl, float a) { b.set_color(color_of(r, g, bl, a)); });
  bind_member(cls, "set_detect_stealth(num)", [](beam& b, float on) {
    if (on != 0.0f) {
      b.beam_flags |= beam::DETECT_STEALTH;
    } else {
      b.beam_flags &= ~beam::DETECT_STEALTH;
    }
  });
  bind_member(cls, "set_collide_hero(num)", [](beam& b, float on) { collide_unless(b, beam::NO_HERO, on); });
  bind_member(cls, "set_collide_world(num)", [](beam& b, float on) { collide_unless(b, beam::NO_WORLD, on); });
  bind_member(cls, "set_collide_beamable(num)", [](beam& b, float on) { collide_unless(b, beam::NO_BEAMABLE, on); });
  bind_member(cls, "set_no_collision()",
              [](beam& b) { b.beam_flags |= beam::NO_HERO | beam::NO_BEAMABLE | beam::NO_WORLD; });
  bind_member(cls, "set_additive(num)", [](beam& b, float on) { b.additive = on != 0.0f; });
  bind_member(cls, "set_point_to_point(vector3d,vector3d)",
              [](beam& b, finite_vector3d from, finite_vector3d to) { b.set_point_to_point(from, to); });
  bind_member(cls, "set_uv_anim(num,num)", [](beam& b, float u, float v) {
    b.u_speed = u;
    b.v_speed = v;
    b.uv_anim = u * u + v * v > 0.001f;
  });
  bind_member(cls, "set_tiles_per_meter(num)", [](beam& b, float tiles) { b.tiles_per_meter = tiles; });
  bind_member(cls, "set_material(str)", [](beam& b, const pooled_string& texture) { b.set_texture(texture); });
  bind_member(cls, "add_color_effect(num,num,num,num,num,num,num,num,num,num)",
              [](beam& b, float r0, float g0, float b0, float r1, float g1, float b1, float duration, float delay,
                 float loop_delay, float invert) {
                return static_cast<float>(b.add_color_effect(color_of(r0, g0, b0), color_of(r1, g1, b1), duration,
                                                             delay, loop_delay, invert != 0.0f));
              });
  bind_member(cls, "add_width_effect(num,num,num,num,num,num)",
              [](beam& b, float from, float to, float duration, float delay, float loop_delay, float invert) {
                return static_cast<float>(b.add_width_effect(from, to, duration, delay, loop_delay, invert != 0.0f));
              });
  bind_member(cls, "add_alpha_effect(num,num,num,num,num,num)",
              [](beam& b, float from, float to, float duration, float delay, float loop_delay, float invert) {
                return static_cast<float>(
                    b.add_alpha_effect(byte_of(from), byte_of(to), duration, delay, loop_delay, invert != 0.0f));
              });
  bind_member(cls, "kill_effect(num,num)",
              [](beam& b, float id, float apply_end) { b.kill_effect(ftol_truncate(id), apply_end != 0.0f); });
  bind_member(cls, "kill_all_effects(num)", [](beam& b, float apply_end) { b.kill_all_effects(apply_end != 0.0f); });
  bind_global("create_beam()", [] { return create_beam(); });
  // Not a beam: a warning, and null for the script to test.
  bind_global("to_beam(entity)", [](script_call& call, entity& e) -> beam* {
    return static_cast<beam*>(entity_or_warning(call, e, is_beam(e), "to_beam(): ", " is not a beam"));
  });
}

}  // namespace zv
