#pragma once
// material: how a surface is textured and blended: up to four texture layers, each with a blend mode
// and an alpha, a diffuse colour, detail-texture values and texture alphas, around the renderer's
// material record (which scratch meshes take with gfxMeshSetMaterial).
//
// Rules of the room:
// - A material owns one reference to each texture it holds and gives it up when it is destroyed (in
//   the layer order 0, 2, 3, 1) or when set_texture replaces it. A copy takes one reference per held
//   layer, so a copy and its destruction leave every count as it was.
// - A layer's flag (0x10, 0x20, 0x40, 0x80) says that the layer holds a texture: a texture the
//   renderer cannot load leaves the layer without one and its flag clear (the renderer reports it).
// - Blend modes are the renderer's numbers: 0 and 1 opaque, every other mode translucent. Layer 0's
//   mode is the record's blend mode.
// - Made by whoever draws with one: the visual layer installs its maker with set_material_hooks
//   (fonts and polytubes ask it for one), tests may install the double of
//   visual/testing/material_double.h. Without a maker there is no material, and its user goes without
//   a texture. Material blocks of data files are read by material::read (visual/material/).
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "core/math/color32.h"
#include "core/text/split_path.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

class chunk_file;

class material {
public:
  enum : uint32_t {
    TRANSLUCENT = 0x1,
    LAYER0_TEXTURED = 0x10,  // layer i: 0x10 << i
    INITIAL_FLAGS = 0x9001,
  };
  static constexpr int layer_count = 4;

  // No textures; flags 0x9001, every layer's blend mode 2 and alpha 0.
  material() {
    record_.flags = INITIAL_FLAGS;
    for (int32_t& b : blend_) b = 2;
    record_.blend_mode = 2;
  }
  material(const material& other) { copy_from(other); }
  material& operator=(const material& other) {
    if (this != &other) {
      release_all();
      copy_from(other);
    }
    return *this;
  }
  virtual ~material() { release_all(); }

  // Makes the material one textured layer: the layer textures held before are released, layer 0
  // becomes the texture of the name's base name loaded at full size from its folder ("tga\" for a
  // name without one), with blend mode 1 and alpha 255.
  virtual void set_texture(const pooled_string& file_name) {
    path_parts parts;
    split_path(parts, file_name);
    release_all();
    gfxSetTexturePath(parts.directory.empty() ? "tga\\" : parts.directory.c_str());
    const bool limits_were_off = gfxSetIgnoreTextureLimits(1);
    set_layer_texture(0, gfxLoadTextureStr(parts.name.c_str()));
    gfxSetIgnoreTextureLimits(limits_were_off ? 1 : 0);
    set_layer_blend(0, 1);
    alpha_[0] = 255;
  }
  // Layer 0's blend mode; the translucent flag follows it.
  void set_blend_mode(int mode) {
    set_layer_blend(0, mode);
    if (mode != 0 && mode != 1) record_.flags |= TRANSLUCENT;
    else record_.flags &= ~TRANSLUCENT;
  }
  int get_blend_mode() const { return static_cast<int>(record_.blend_mode); }
  // Layer 0's blend mode (the record's) is neither 0 nor 1.
  bool is_translucent() { return gfx_record().blend_mode > 1; }
  bool is_translucent() const { return record_.blend_mode > 1; }
  virtual bool has_texture() const { return record_.texture[0] != nullptr; }
  // The layer-0 texture's size in pixels, 0 without a texture.
  virtual uint32_t get_texture_width() const { return record_.texture[0] != nullptr ? record_.texture[0]->width : 0; }
  virtual uint32_t get_texture_height() const { return record_.texture[0] != nullptr ? record_.texture[0]->height : 0; }
  // The frames of layer 0's texture when it is a frame list (".ifl"); otherwise 1.
  int get_frame_count() const {
    const gfxTexture* t = record_.texture[0];
    return t != nullptr && t->kind == GFX_TEXTURE_LIST ? static_cast<int>(t->frame_count) : 1;
  }
  // The layer-0 texture that quads drawn with the material take (null without one).
  virtual gfxTexture* get_layer0_texture() const { return record_.texture[0]; }
  gfxTexture* get_layer_texture(int layer) const { return record_.texture[layer & 3]; }
  int get_layer_blend(int layer) const { return (layer & 3) == 0 ? get_blend_mode() : blend_[layer & 3]; }
  int get_layer_alpha(int layer) const { return alpha_[layer & 3]; }
  // A new material like this one (one more reference to each texture it holds).
  virtual material* clone() const { return new material(*this); }
  // The renderer's record, as scratch meshes take it.
  virtual gfxMaterial& gfx_record() { return record_; }
  const gfxMaterial& record() const { return record_; }
  uint32_t get_flags() const { return record_.flags; }

  // Reads one material block (keys up to its "chunkend") into m; texture names are loaded from the
  // texture folder. An unknown key is fatal: "Unknown chunk type '%s' in %s".
  static void read(chunk_file& file, material& m, const pooled_string& texture_folder, int ignored);

  float detail_info[4] = {};
  color32 diffuse{0, 0, 0, 0};
  float texture_alpha[2] = {};

private:
  friend class material_block_reader;

  // Holds texture in the layer (the reference is the caller's), releasing what the layer held.
  void set_layer_texture(int layer, gfxTexture* texture) {
    gfxTexture*& held = record_.texture[layer];
    if (held != nullptr && held != texture) gfxReleaseTexture(held);
    held = texture;
    const uint32_t bit = LAYER0_TEXTURED << layer;
    if (texture != nullptr) record_.flags |= bit;
    else record_.flags &= ~bit;
  }
  void set_layer_blend(int layer, int mode) {
    blend_[layer] = mode;
    if (layer == 0) record_.blend_mode = static_cast<uint32_t>(mode);
  }
  void copy_from(const material& other) {
    record_ = other.record_;
    for (int i = 0; i < layer_count; ++i) {
      blend_[i] = other.blend_[i];
      alpha_[i] = other.alpha_[i];
      if (record_.texture[i] != nullptr) gfxAddRefTexture(record_.texture[i]);
    }
    for (int i = 0; i < 4; ++i) detail_info[i] = other.detail_info[i];
    diffuse = other.diffuse;
    texture_alpha[0] = other.texture_alpha[0];
    texture_alpha[1] = other.texture_alpha[1];
  }
  void release_all() {
    static constexpr int order[layer_count] = {0, 2, 3, 1};
    for (int layer : order) set_layer_texture(layer, nullptr);
  }

  gfxMaterial record_;
  int32_t blend_[layer_count] = {};
  int32_t alpha_[layer_count] = {};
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
