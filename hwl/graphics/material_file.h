#pragma once
// material_file: a material as a material chunk of the game's data files writes it: up to four
// texture layers (layer 3 is the environment layer) with their texture names, blend values, flags
// and colour, texture-animation speeds and detail values.
//
// Rules of the room:
// - The renderer does not draw these materials (it draws the mesh files' own, mesh_file.h); the
//   world keeps them in a registry by name with reference counts, and the mesh representations ask
//   them about translucency, animation frames and flags. Nothing fills a layer's texture frames, so
//   every frame count is 0; the frame lists still hold one texture reference per entry.
// - A material is complete when its constructor returns; afterwards only its flags change.
// - The name is built from the texture names and a code of the flags, the layer-0 blend value and
//   the animation speeds, so materials that would draw alike share one registry entry.
// - An unknown key in a material chunk is fatal: "Unknown chunk type '%s' in %s".
// - Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "hwl/graphics/gfx_api.h"

namespace zv {

class chunk_file;

class material_file {
public:
  // One texture layer.
  struct frame_settings {
    int32_t blend_value = 0;
    uint32_t flags = 0;
  };
  struct layer {
    pooled_string layer_name;             // what its frames were loaded under; empty: no frames
    node_vector<gfxTexture*> frames;      // one texture reference per entry
    node_vector<frame_settings> settings; // one per frame
    uint32_t flags = 0;
    int32_t blend_value = 0;
    float blend_factor = 0.0f;
    uint8_t color[4] = {255, 255, 255, 255};  // red, green, blue, alpha
  };

  // Reads one material chunk up to its "chunkend"; the folder prefix goes in front of every texture
  // name read. The base flags and layer flags take part only when the chunk has a "flags" key.
  material_file(chunk_file& file, const pooled_string& folder_prefix, uint32_t base_flags, uint32_t layer_flags);
  // A copy with its own texture references; the frame settings are rebuilt.
  material_file(const material_file& other);
  material_file& operator=(const material_file&) = delete;
  // Drops every frame's texture reference.
  virtual ~material_file();

  const pooled_string& get_name() const { return name_; }
  const pooled_string& get_texture_name(int index) const { return texture_names_[index & 3]; }
  const layer& get_layer(int index) const { return layers_[index & 3]; }
  const float* get_anim_speed() const { return anim_speed_; }
  const float* get_detail_values() const { return detail_; }

  // A layer is translucent when its flags lack 0x10, its blend value is neither 0 nor 1, and its
  // first frame's texture has format 0, 2 or 8, or its flags have 0x1, or its blend value is 3 (a
  // layer without frames skips the format test). The material is when layer 0 is, or any other
  // layer that names a texture.
  bool is_translucent() const;
  // Frames of layer 0 to 3 (0 for another index).
  int get_frame_count(int index) const;
  uint32_t get_flags() const { return flags_; }
  void set_flags(uint32_t flags) { flags_ = flags; }
  // Rebuilds the frame settings of layer 0 and of every other layer that names a texture.
  void apply_flags();
  // The debug drawing's call; draws nothing on this platform.
  void debug_render(float x, float y, float size, int index, uint32_t color) const;

private:
  void rebuild_settings(layer& l) const;
  bool layer_translucent(const layer& l) const;
  void build_name();

  pooled_string name_;
  pooled_string texture_names_[4];
  layer layers_[4];
  float anim_speed_[2] = {};
  float detail_[4] = {};
  uint32_t flags_ = 0;
};

// The world's registry of materials read from scene files: made before the program runs and
// emptied when it exits (each entry still there is reported and its record freed, not its
// material). The world adds and removes the entries.
struct material_registry_record {
  pooled_string name;
  material_file* material = nullptr;
  int32_t count = 0;
};
node_map<pooled_string, material_registry_record*>& material_names();
node_map<material_file*, pooled_string>& material_pointers();
// What program exit does to the registry (also for tests).
void material_registry_exit();
// The world's entries (gfxAcquireSceneMaterial, gfxReleaseSceneMaterial): one material chunk read,
// then the registry's material of its name counted once more, or a copy entered with count 1 (the
// material read is destroyed either way); and the count taken down again, the material destroyed
// and both entries erased at 0. A material the registry does not hold is left alone.
material_file* acquire_scene_material(chunk_file& file, const char* texture_folder, uint32_t flags);
void release_scene_material(material_file* material);

}  // namespace zv
