#pragma once
// scanner: a searchlight of the level, a flat fan of light that sweeps back and forth (or spins)
// from a point, stops at the level's surfaces and raises ENTER when a character walks into it and
// LEAVE when it loses it. While locked it turns to follow its target.
//
// Rules of the room:
// - Entity kind SCANNER. Alone it looks for the heroes; carried by an AI as its eye it looks for
//   the AI's enemies, moves with the AI's eye and answers the AI's question of what it sees
//   (items services scanner_detected).
// - Every frame the footprint is rebuilt from the scan surfaces only: each marked triangle cut by
//   the fan's plane gives a segment, clipped to the fan and merged into the segment list so that
//   for every direction of the fan the nearest surface is kept. The world geometry is never queried
//   per frame.
// - Scan surfaces are gathered by the scanner itself: the triangles of the level meshes of every
//   region within max_len of it, all of them marked, each with its own normal turned toward the
//   scanner (vertex normals are the lighting's), with the position they were gathered at.
//   They are emptied after loading, when the carrier asks, and after a move of 1 unit or more,
//   and gathered again on the next frame. Tests and tools may put in a gatherer of their own.
// - Angles in radians; the section gives degrees (exactly 360 is exactly 2 pi). The section's key
//   for the beam's line width is "thicknes".
// - Drawn in one scratch mesh of the frame in the scanner's frame; with the scratch pool full
//   nothing is drawn that frame.
// - A global counter holds the number of scanners locked on a target.
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/math/color32.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "entity/base/entity.h"
#include "entity/base/entity_handle.h"

namespace zv {

class ai_interface;

struct scan_triangle {
  vector3d v[3];  // in the frame of the entry's mesh entity, or the world's
  vector3d normal;
  uint8_t mark = 0;
};

struct scan_surface {
  entity_handle mesh;  // unset: world geometry
  node_vector<scan_triangle> triangles;
};

// A piece of the footprint in the beam's plane: (y, z) ends ordered by angle.
struct beam_segment {
  float y0 = 0, z0 = 0, y1 = 0, z1 = 0;
  vector3d normal{0.0f, 0.0f, 0.0f};  // in the beam's frame
  float a0 = 0, a1 = 0;               // the ends' angles atan(y / z)
  float d0 = 0, d1 = 0;               // the ends' squared distances from the origin
  int entry = -1, triangle = -1;
};

class scanner : public entity {
public:
  enum : int { ENTER = SIGNAL_COUNT, LEAVE = SIGNAL_COUNT + 1, SCANNER_SIGNAL_COUNT = SIGNAL_COUNT + 2 };
  enum : uint32_t { SPIN = 0x1, SURFACES = 0x2, NEGATIVE_START = 0x4 };
  static constexpr float pi = 3.14159265358979f;
  static constexpr float full_circle = 2.0f * pi;

  scanner(const entity_id& identity, entity_flavor kind, uint32_t construction_flags);
  // The rest of the entity chunk, as the world reads a scanner of an entity file.
  scanner(chunk_file& file, const entity_id& identity, uint32_t construction_flags);
  // A locked scanner lowers the global counter.
  ~scanner() override;

  void construct_signal_list() override { make_signal_list(SCANNER_SIGNAL_COUNT); }
  pooled_string get_signal_name(int index) override;
  void frame_advance(float dt) override;
  // "scan_offset" three floats.
  bool handle_enx_chunk(chunk_file& file, const pooled_string& label) override;
  // "scanner" ... "chunkend"; unknown tokens are skipped.
  bool parse_instance(const pooled_string& label, chunk_file& file) override;
  void post_load() override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  // Switching off a locked scanner raises LEAVE at once.
  void set_active(bool on) override;
  void set_visible(bool on) override;
  // The entity's reset, the has-mesh bit kept: the fan is always something to draw.
  void reset(uint32_t new_flags) override;
  // The translucent pass while active: the fan, one triangle from the beam origin to each
  // segment (a quarter of the pass alpha, wound to face the camera), then each segment as a line
  // of the beam's thickness raised off its surface; locked, the colour pulses red. Its own visual,
  // when it has one, draws as an entity's.
  void render(render_context* context, int pass_flags, float alpha) override;
  uint32_t get_render_passes() override;
  float get_visual_radius() override { return max_len; }
  bool is_a_scanner() const override { return true; }
  bool needs_frame_advance() const override { return is_visible(); }

  bool find_target(const po& beam, float half_aperture, float edge_y, float edge_z);
  bool in_beam(entity* e, const po& beam, float half_aperture, float edge_y, float edge_z);
  void set_carrier(ai_interface* carrying_ai) { carrier = carrying_ai; }
  void set_color(const color32& c) { colour = c; }
  void reset_sweep();
  // Empties the scan surfaces and sets the surfaces flag (after loading, or when the carrier asks).
  void request_surfaces();
  entity* get_target() const { return target.get(); }

  // The footprint's segments of this frame, after the joins.
  const node_vector<beam_segment>& get_segments() const { return segments; }
  // The beam's frame of this frame: its axes, and the beam origin as position.
  const po& get_beam_frame() const { return beam_frame; }

  vector3d lookat{0.0f, 0.0f, 0.0f};
  float aperture = pi / 2;
  float sweep = pi / 2;
  float max_len = 25.0f;
  uint32_t scan_flags = 0;
  float current_aperture = pi / 2;
  float current_sweep = pi / 2;
  float speed = pi / 2;
  float sweep_angle = 0.0f;
  float thickness = 0.1f;
  color32 colour{0, 255, 0, 160};
  vector3d scan_offset{0.0f, 0.0f, 0.0f};
  bool locked = false;
  float pulse_phase = 0.0f;
  bool mark_all_surfaces = false;
  node_vector<scan_surface> surfaces;
  bool surfaces_gathered = false;
  vector3d surfaces_position{0.0f, 0.0f, 0.0f};
  ai_interface* carrier = nullptr;

  // Fills surfaces for the scanner where it stands; null gathers nothing.
  using surface_gatherer = void (*)(scanner& s);
  static surface_gatherer gatherer;
  // The level meshes of the regions within max_len of the scanner (the default gatherer).
  static void gather_region_surfaces(scanner& s);

  static int locked_count;

private:
  void copy_settings(const scanner& from);
  void set_locked(bool on);
  void build_footprint(float half_aperture, float edge_y, float edge_z);

  entity_handle target;
  po beam_frame;
  node_vector<beam_segment> segments;
};

entity* make_scanner_entity(chunk_file& file, const entity_id& id, uint32_t creation_flags);

// The footprint's geometry in the beam's plane (exposed for the scanner's tests and benchmark).
namespace beam_geometry {
// Clips the segment (ends in any order) to the fan of half-angle a and edge (ey, ez); false when
// nothing of it is left. The ends come back ordered by angle with their distances.
bool clip_to_fan(beam_segment& s, float a, float ey, float ez, bool last_test);
// Merges n into the list (see the rules above).
void merge(node_vector<beam_segment>& list, const beam_segment& n, float max_len);
// Whether some part of n is nearer than every stored segment in its directions.
bool survives(const node_vector<beam_segment>& list, const beam_segment& n, float max_len);
}  // namespace beam_geometry

}  // namespace zv
