#pragma once
// neolight: an entity of kind NEOLIGHT that adds a dynamic light to the frame each time it is
// drawn. It fades in over one second while the hero stands in its region and out over one second
// while he is elsewhere, so neolights shine only around the hero. Point neolights light objects,
// the level geometry or both; directional ones light along their y axis.
//
// Rules of the room:
// - The reader of a "neolight" node reads up to the node's "chunkend" and leaves the file open: it
//   is the caller's entity file.
// - Unknown types, blend modes and keys are warnings; the node is still read to its end.
// - Cylinder, projector and point-projector neolights add no light; their settings, the shadow
//   scale, the blend mode and the texture are kept and copied with the instance only.
// - Without a hero the fade stands still.
// - The neolight holds one reference to its texture.
// - Main thread only.

#include <cstdint>

#include "core/math/colorf.h"
#include "core/math/vector3d.h"
#include "entity/base/entity.h"

namespace zv {

class chunk_file;
struct gfxTexture;

class neolight : public entity {
public:
  enum : int32_t { POINT = 0, CYLINDER = 1, DIRECTIONAL = 2, PROJECTOR = 3, POINT_PROJECTOR = 4 };
  enum : uint32_t { AFFECT_TERRAIN = 1, TERRAIN_ONLY = 2, NO_SHADOW = 4, SHADOW_ONLY = 8 };
  enum : int32_t { BLEND = 2, ADDITIVE = 3, SUBTRACTIVE = 4 };

  neolight(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t creation_flags);
  neolight(const entity_id& identity, uint32_t creation_flags);

  void frame_advance(float dt) override;
  void render(render_context* context, int pass_flags, float alpha) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  float get_visual_radius() override { return radius; }
  uint32_t get_render_passes() override { return 0x2; }
  bool needs_frame_advance() const override { return true; }

  // Every field below (the texture with a reference of its own) and the entity's instance data.
  void copy_from(neolight& other);
  // The fade step against the primary region of hero (null: no step).
  void fade_toward(entity* hero, float dt);

  int32_t light_type = POINT;
  uint32_t light_flags = 0;
  colorf color{1.0f, 1.0f, 1.0f, 1.0f};
  float near_range = 0.0f;
  float far_range = 10.0f;
  float shadow_scale = 1.0f;
  float fade = 0.0f;
  float cylinder_length = 0.0f;
  vector3d projector_scale{1.0f, 1.0f, 10.0f};
  int32_t blend_mode = ADDITIVE;
  gfxTexture* texture = nullptr;  // one reference held
  float radius = 10.0f;

private:
  // Lets go of the texture with the neolight, also when its reading ends in a fatal report that
  // returns (as under a test's trap).
  struct texture_release {
    gfxTexture*& held;
    ~texture_release();
  } release_{texture};

  void read_node(chunk_file& file);
  void set_texture(gfxTexture* t);
};

// The neolight type of e, or -1 when e is not a neolight.
int neolight_type_of(entity* e);

}  // namespace zv
