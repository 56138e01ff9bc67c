#pragma once
// beam: an entity drawn as a flat textured strip from its position along its local +z axis (laser
// sights, gun beams, security beams). The strip stops at the level geometry, at BEAMABLE entities
// and at heroes, raises "beam::ENTER" and "beam::LEAVE" as a hero starts and stops passing
// through it, and runs timed effects on its width, length, start offset, colour and alpha.
//
// Rules of the room:
// - A static beam collides with the world and the entities only on the first frame after a move
//   (po_changed, set_point_to_point); a frame without a collision pass carries over the last
//   pass's end point, impact point, normal and hit-world flag. Dynamic beams (flag 0x200) collide
//   every frame; heroes are tested every frame.
// - The strip is four vertices in one scratch mesh of the frame, turned about its axis to face the
//   first hero; without a hero, or with a full scratch pool, nothing is drawn that frame.
// - The beam holds one reference to the shared "_beam" mesh rep of the mesh bank, its effect
//   lists and its material.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "core/math/color32.h"
#include "core/math/vector3d.h"
#include "entity/base/entity.h"
#include "visual/effects/beam_effects.h"
#include "visual/material.h"

namespace zv {

class level_terrain;

class beam : public entity {
public:
  enum : uint32_t {
    COLLISION_VALID = 0x1,
    HIT_WORLD = 0x2,
    HERO_INSIDE = 0x4,
    NO_HERO = 0x8,
    NO_BEAMABLE = 0x40,
    NO_WORLD = 0x80,
    DETECT_STEALTH = 0x100,
    DYNAMIC_COLLISION = 0x200,
  };
  enum : int { ENTER = SIGNAL_COUNT, LEAVE, BEAM_SIGNAL_COUNT };
  static constexpr color32 default_color{255, 0, 0, 128};

  beam(const entity_id& identity, uint32_t creation_flags);
  ~beam() override;

  void construct_signal_list() override { make_signal_list(BEAM_SIGNAL_COUNT); }
  pooled_string get_signal_name(int index) override;
  void po_changed() override { beam_flags &= ~COLLISION_VALID; }
  void frame_advance(float dt) override;
  void render(render_context* context, int pass_flags, float alpha) override;
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  bool parse_instance(const pooled_string& label, chunk_file& file) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  void set_visible(bool on) override;
  bool is_a_beam() const override { return true; }
  void compute_sector(level_terrain* terrain, bool filter) override;
  uint32_t get_render_passes() override;
  void reset(uint32_t new_flags) override;
  void remove_from_world() override;
  bool needs_frame_advance() const override { return is_visible(); }

  void set_thickness(float t) { thickness = t; }
  void set_max_length(float l) { max_length = l < 0.0f ? 0.0f : l; }
  void set_start(float s);
  void set_color(color32 c) { color = c; }
  // Aims the beam from a to b: its length becomes the distance, its start 0.
  void set_point_to_point(const vector3d& a, const vector3d& b);
  void set_texture(const pooled_string& name) { mat.set_texture(name); }
  void set_material(const material& m) { mat = m; }

  int add_color_effect(color32 from, color32 to, float duration, float delay, float loop_delay, bool invert);
  int add_width_effect(float from, float to, float duration, float delay, float loop_delay, bool invert);
  int add_length_effect(float from, float to, float duration, float delay, float loop_delay, bool invert,
                        bool start_max_length, bool end_max_length);
  int add_start_effect(float from, float to, float duration, float delay, float loop_delay, bool invert,
                       bool start_max_length, bool end_max_length);
  int add_alpha_effect(uint8_t from, uint8_t to, float duration, float delay, float loop_delay, bool invert);
  // Takes the list (null gives -1): the next id, appended; answers the id.
  int add_effect_list(beam_effect_list* list);
  // Killed lists are deleted by the next frame_advance.
  void kill_effect(int effect_id, bool apply_end);
  void kill_all_effects(bool apply_end);

  // 38 or 39 for a name that ends "beam::ENTER" or "beam::LEAVE" ("ENTER" gives 38), else the
  // entity's.
  static int find_signal(const char* name);

  float thickness = 0.05f;
  float max_length = 30.0f;
  float start = 0.0f;
  color32 color = default_color;
  node_vector<std::unique_ptr<beam_effect_list>> effects;
  uint32_t beam_flags = 0;  // the bits above
  vector3d end_point{0.0f, 0.0f, 0.0f};
  float length = 0.0f;
  vector3d impact_point{0.0f, 0.0f, 0.0f};
  vector3d impact_normal{0.0f, 0.0f, 0.0f};
  float u_speed = 0.0f, v_speed = 0.0f;
  float u_a = 0.0f, v_a = 0.0f, u_b = 1.0f, v_b = 1.0f;
  float tiles_per_meter = -1.0f;
  bool uv_anim = false;
  int16_t next_effect_id = 0;
  material mat;
  bool additive = false;

private:
  int append_effect(std::unique_ptr<beam_effect_list> list);
  void collide(const vector3d& p);
  // What the last collision pass ended with, carried over to frames without one.
  vector3d last_end_point_{0.0f, 0.0f, 0.0f};
  vector3d last_impact_point_{0.0f, 0.0f, 0.0f};
  vector3d last_impact_normal_{0.0f, 0.0f, 0.0f};
  bool last_hit_world_ = false;
};

// Registers "beam::ENTER" and "beam::LEAVE" with the signal manager.
void register_beam_signal_names();

}  // namespace zv
