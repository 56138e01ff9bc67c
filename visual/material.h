#pragma once
// material: what the platform layer's bitmap fonts ask of a material (the visual subsystem's texture
// holder of up to four layers) before that subsystem is built: one textured layer 0 named by a file.
//
// Rules of the room:
// - A material owns one reference to each texture it holds and gives it up when it is destroyed or
//   when set_texture replaces it.
// - The visual subsystem installs its maker with set_material_hooks when it starts; tests install
//   the double of visual/testing/material_double.h. Without a maker there is no material, and its
//   user goes without a texture.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

class material {
public:
  material() = default;
  material(const material&) = delete;
  material& operator=(const material&) = delete;
  virtual ~material() = default;

  // Layer 0 becomes the texture of that file name, loaded at full size from the name's folder
  // ("tga\" for a name without one); the textures held before are released. A texture that cannot be
  // loaded leaves the layer without one (the renderer reports it).
  virtual void set_texture(const pooled_string& file_name) = 0;
  virtual bool has_texture() const = 0;
  // The layer-0 texture's size in pixels, 0 without a texture.
  virtual uint32_t get_texture_width() const = 0;
  virtual uint32_t get_texture_height() const = 0;
  // The layer-0 texture that quads drawn with the material take (null without one).
  virtual gfxTexture* get_layer0_texture() const = 0;
  // A new material like this one: the same layers (one more reference to each texture), blend
  // modes and flags.
  virtual material* clone() const = 0;
  // The renderer's record of the material (flags, blend mode, textures), as scratch meshes take it.
  virtual gfxMaterial& gfx_record() = 0;
  // Translucent: the record's flag 0x1, or a blend mode other than 0 and 1.
  bool is_translucent() { return (gfx_record().flags & 0x1) != 0 || gfx_record().blend_mode > 1; }
};

struct material_hooks {
  // A new material: no textures, every layer's blend mode 2.
  material* (*new_material)() = nullptr;
};

namespace material_detail {
inline material_hooks installed_hooks;
}
inline void set_material_hooks(const material_hooks& hooks) { material_detail::installed_hooks = hooks; }
inline const material_hooks& get_material_hooks() { return material_detail::installed_hooks; }

}  // namespace zv
