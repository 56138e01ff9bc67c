#pragma once
// lensflare: an entity of kind LENSFLARE that draws, while the camera faces it, a row of up to 16
// textured screen quads on the line from its projected screen position through the centre of the
// screen. The flares fade between the near and the far range and turn with the view direction.
//
// Rules of the room:
// - read_lensflare reads a "lensflare" section up to its "chunkend" and leaves the file open; the
//   lens flare made by file name opens "<name>.ent" itself and closes it.
// - Each flare owns its material, also while the section is read (a fatal report that returns, as
//   under a test's trap, leaves nothing behind); copies get materials of their own.
// - There is no occlusion test: a flare behind a wall still draws while it is in front of the
//   camera and within the far range.
// - Bad data is fatal and names the file: more than 16 flares, an unknown key in the section or in
//   a flare block.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/math/colorf.h"
#include "entity/base/entity.h"
#include "visual/material.h"

namespace zv {

class chunk_file;

class lensflare : public entity {
public:
  static constexpr int max_flares = 16;

  struct flare {
    float offset = 0.0f;    // 0 at the light's screen position, 1 at the screen centre
    float size = 0.0f;      // half-extent in units of 32 pixels
    float rotation = 0.0f;  // factor of the view spin
    std::unique_ptr<material> mat;
    colorf color{1.0f, 1.0f, 1.0f, 1.0f};
  };

  lensflare(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t creation_flags);
  lensflare(const pooled_string& name, const entity_id& identity, entity_flavor kind, uint32_t creation_flags);
  ~lensflare() override;

  void frame_advance(float dt) override { set_active(true); }
  void render(render_context* context, int pass_flags, float alpha) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  uint32_t get_render_passes() override { return 0x2; }
  bool needs_frame_advance() const override { return true; }

  // Ranges, count and flares (each with a copy of the other's material), then the instance data.
  void copy_from(lensflare& other);

  // The fade at a distance from the eye: 1 up to the near range, falling to 0 at the far range.
  float fade_at(float distance) const;

  float near_range = 0.0f;
  float far_range = 10000.0f;
  int flare_count = 0;
  flare flares[max_flares];

private:
  lensflare(const entity_id& identity, uint32_t creation_flags);
  void read_lensflare(chunk_file& file);
  void read_flare(chunk_file& file, flare& f);
};

}  // namespace zv
