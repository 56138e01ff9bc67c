/*
 * Parses a material's chunks into four texture layers and shares equal materials through a
 * reference-counted registry. The constructor reads up to the end chunk, then derives per-frame
 * settings and a name built from the contents. That name is the registry's key, so acquiring
 * parses the whole material before it can look for an existing one. One map leads from name to
 * record and a second from material back to name; acquire and release change both together.
 */
#include "hwl/graphics/material_file.h"

#include <cstdlib>
#include <cstring>

#include "core/base/debug_print.h"
#include "core/base/ftol.h"
#include "core/files/chunk_file.h"
#include "core/text/split_path.h"
#include "hwl/graphics/device_objects.h"

namespace zv {

material_file::material_file(chunk_file& file, const pooled_string& folder_prefix, uint32_t base_flags,
                             uint32_t layer_flags) {
  int current = -1;     // the layer "texflags" and "texinfo" change; none before the first "texture"
  int opened = 0;       // layers opened by "texture"
  uint8_t color[4] = {255, 255, 255, 255};
  uint32_t flags_acc = base_flags;
  uint32_t layer_acc = layer_flags;
  bool flags_reach_layers = true;
  chunk_id id;
  for (;;) {
    file.read_id(id);
    if (id == "name") {
      // Read to move past the chunk; build_name replaces the value at the end.
      file.read_string(name_);
    } else if (id == "id") {
      int32_t unused;
      file.read_int(unused);
    } else if (id == "texture") {
      pooled_string value;
      file.read_string(value);
      // An empty texture name still takes a layer. A fifth "texture" gives -1, so the "texflags"
      // and "texinfo" after it are read but dropped.
      current = opened < 4 ? opened++ : -1;
      if (current >= 0 && value.length() != 0) texture_names_[current] = folder_prefix + value;
    } else if (id == "enviro") {
      pooled_string value;
      file.read_string(value);
      // This is the slot a fourth "texture" also uses, so the later of the two wins. The current
      // layer does not change.
      if (value.length() != 0) texture_names_[3] = folder_prefix + value;
    } else if (id == "texflags") {
      int32_t value;
      file.read_int(value);
      // Replaces what the layer had, and adds 0x100 when 0x80 is clear: 0x01 becomes 0x101, 0x81
      // stays 0x81.
      if (current >= 0) layers_[current].flags = static_cast<uint32_t>(value) | ((value & 0x80) ? 0u : 0x100u);
      // From here on "flags" chunks no longer reach any layer directly, even if this one had no
      // current layer, so chunk order matters.
      flags_reach_layers = false;
    } else if (id == "texinfo") {
      int32_t blend;
      float factor;
      file.read_int(blend);
      file.read_float(factor);
      if (current >= 0) layers_[current].blend_value = blend, layers_[current].blend_factor = factor;
    } else if (id == "detinfo") {
      for (float& d : detail_) file.read_float(d);
    } else if (id == "texalpha") {
      float unused[2];
      for (float& v : unused) file.read_float(v);
    } else if (id == "diffuse") {
      for (uint8_t& c : color) {
        float v;
        file.read_float(v);
        // Truncates, so 1.0 gives 255 and 0.5 gives 127.
        c = static_cast<uint8_t>(ftol_truncate(v * 255.0f));
      }
    } else if (id == "specular") {
      float unused[6];
      for (float& v : unused) file.read_float(v);
    } else if (id == "uvanim") {
      file.read_float(anim_speed_[0]);
      file.read_float(anim_speed_[1]);
    } else if (id == "flags") {
      uint32_t value;
      file.read_uint(value);
      // Repeated chunks accumulate. The constructor's base_flags and layer_flags take effect only
      // through this branch.
      flags_acc |= value;
      flags_ = flags_acc;
      layer_acc |= value;
      if (flags_reach_layers)
        for (layer& l : layers_) l.flags |= layer_acc;
    } else if (id == chunk_end_id) {
      break;
    } else {
      file.unknown_chunk(id);
    }
  }
  std::memcpy(layers_[0].color, color, 4);
  apply_flags();
  build_name();
}

// Frames are shared, not duplicated: each copied pointer takes a reference that the destructor
// gives back. The name is copied as it is, so a copy keeps the same registry key.
material_file::material_file(const material_file& other)
    : name_(other.name_), anim_speed_{other.anim_speed_[0], other.anim_speed_[1]},
      detail_{other.detail_[0], other.detail_[1], other.detail_[2], other.detail_[3]}, flags_(other.flags_) {
  for (int i = 0; i < 4; ++i) {
    texture_names_[i] = other.texture_names_[i];
    layers_[i] = other.layers_[i];
    for (gfxTexture* t : layers_[i].frames) gfxAddRefTexture(t);
  }
  for (int i = 0; i < 4; ++i)
    if (texture_names_[i].length() != 0) rebuild_settings(layers_[i]);
}

material_file::~material_file() {
  for (layer& l : layers_)
    for (gfxTexture* t : l.frames) gfxReleaseTexture(t);
}

// Keeps one settings entry per frame, combining the layer's flags with the material's. It must run
// again after frames, blend value or flags change.
void material_file::rebuild_settings(layer& l) const {
  l.settings.resize(l.frames.size());
  for (frame_settings& s : l.settings) s = {l.blend_value, l.flags | flags_};
}

void material_file::apply_flags() {
  rebuild_settings(layers_[0]);
  for (int i = 1; i < 4; ++i)
    if (texture_names_[i].length() != 0) rebuild_settings(layers_[i]);
}

// Flag 0x10 and blend values 0 and 1 rule translucency out before anything else is asked. Blend 3
// with flags 0x11 is therefore opaque, while blend 2 with 0x01 is translucent.
bool material_file::layer_translucent(const layer& l) const {
  if ((l.flags & 0x10) || l.blend_value == 0 || l.blend_value == 1) return false;
  if (!l.frames.empty() && l.frames[0] != nullptr && l.frames[0]->texture != nullptr) {
    // Nothing fills the frame lists, so this test never runs; it reads the device texture's format.
    const uint32_t format = l.frames[0]->texture->format;
    if (format == 0 || format == 2 || format == 8) return true;
  }
  return (l.flags & 0x01) || l.blend_value == 3;
}

// Layer 0 counts even without a texture; the others need a texture name.
bool material_file::is_translucent() const {
  if (layer_translucent(layers_[0])) return true;
  for (int i = 1; i < 4; ++i)
    if (texture_names_[i].length() != 0 && layer_translucent(layers_[i])) return true;
  return false;
}

int material_file::get_frame_count(int index) const {
  if (index < 0 || index > 3) return 0;
  return static_cast<int>(layers_[index].frames.size());
}

void material_file::debug_render(float, float, float, int, uint32_t) const {}

void material_file::build_name() {
  auto base = [](const pooled_string& path) {
    if (path.length() == 0) return pooled_string();
    path_parts parts;
    split_path(parts, path);
    return parts.name;
  };
  char text[256];
  int n = std::snprintf(text, sizeof text, "%s", base(texture_names_[0]).c_str());
  for (int i = 1; i < 4; ++i)
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%s", base(layers_[i].layer_name).c_str());
  // Flags, blend value and animation speeds are folded into one float whose bits become eight
  // letters, A to P, lowest four bits first. Flags 1 with the rest zero gives 2.0, bits
  // 0x40000000, and so "AAAAAAAE".
  const float code = static_cast<float>(flags_) * 2.0f + static_cast<float>(layers_[0].blend_value) * 7.0f +
                     anim_speed_[1] * 5.0f + anim_speed_[0] * 3.0f;
  uint32_t bits;
  std::memcpy(&bits, &code, 4);
  char letters[9];
  for (int i = 0; i < 8; ++i) letters[i] = static_cast<char>('A' + ((bits >> (4 * i)) & 0xF));
  letters[8] = '\0';
  std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%s", letters);
  name_ = pooled_string(text);
}

namespace {

struct material_registry {
  node_map<pooled_string, material_registry_record*> names;
  node_map<material_file*, pooled_string> pointers;
};

// The exit that clears the registry is registered only once both maps exist, so it runs before
// either is destroyed (a handler registered before what it clears would run after it is gone).
material_registry& registry() {
  static material_registry* maps = [] {
    static material_registry made;
    std::atexit(material_registry_exit);
    return &made;
  }();
  return *maps;
}

}  // namespace

node_map<pooled_string, material_registry_record*>& material_names() { return registry().names; }

node_map<material_file*, pooled_string>& material_pointers() { return registry().pointers; }

material_file* acquire_scene_material(chunk_file& file, const char* texture_folder, uint32_t flags) {
  // A temporary: when the name is already known, it is dropped and the caller gets the material
  // held by the record.
  const material_file read(file, pooled_string(texture_folder), 0, flags);
  auto it = material_names().find(read.get_name());
  if (it != material_names().end()) {
    ++it->second->count;
    return it->second->material;
  }
  auto* kept = new material_file(read);
  material_names()[kept->get_name()] = new material_registry_record{kept->get_name(), kept, 1};
  material_pointers()[kept] = kept->get_name();
  return kept;
}

// Pointers the registry does not hold are ignored. The material is destroyed when its last
// reference goes.
void release_scene_material(material_file* material) {
  auto at = material_pointers().find(material);
  if (at == material_pointers().end()) return;
  auto named = material_names().find(at->second);
  // A count of 2 drops to 1 and returns here; 1 drops to 0 and goes on to the removal.
  if (named != material_names().end() && --named->second->count > 0) return;
  if (named != material_names().end()) {
    delete named->second;
    material_names().erase(named);
  }
  material_pointers().erase(at);
  delete material;
}

// Deletes the records still present but not their materials. The maps are cleared after the loop,
// which is still walking one of them.
void material_registry_exit() {
  for (auto& [name, record] : material_names()) {
    debug_print("WARNING: Unreleased instance.");
    delete record;
  }
  material_names().clear();
  material_pointers().clear();
}

}  // namespace zv
