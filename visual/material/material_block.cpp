// The material block of data files: texture layers in the order they are named, their blend modes
// and alphas, the detail, texture-alpha and diffuse values.
#include <algorithm>

#include "core/base/debug_print.h"
#include "core/base/ftol.h"
#include "core/files/chunk_file.h"
#include "visual/material.h"

namespace zv {

class material_block_reader {
public:
  static void read(chunk_file& file, material& m, const pooled_string& texture_folder) {
    int textures = 0;      // texture keys read so far
    bool blend_3 = false;  // "flags" with bit 0: layer 0 becomes additive when the block ends
    chunk_id id;
    for (file.read_id(id); id != chunk_end_id; file.read_id(id)) {
      if (id == "name") {
        pooled_string name;
        file.read_string(name);
        debug_print("loading material %s", name.c_str());
      } else if (id == "texture") {
        pooled_string name;
        file.read_string(name);
        const int layer = textures++;
        if (layer >= material::layer_count) continue;
        gfxTexture* t = nullptr;
        if (!name.empty()) {
          gfxSetTexturePath(texture_folder.c_str());
          t = gfxLoadTextureStr(name.c_str());
        }
        m.set_layer_texture(layer, t);
      } else if (id == "enviro") {
        pooled_string ignored;
        file.read_string(ignored);
      } else if (id == "texflags") {
        int32_t ignored = 0;
        file.read_int(ignored);
      } else if (id == "texinfo") {
        int32_t blend = 0;
        float alpha = 0.0f;
        file.read_int(blend);
        file.read_float(alpha);
        const int layer = textures - 1;
        if (layer >= 0 && layer < material::layer_count) {
          m.set_layer_blend(layer, blend);
          m.alpha_[layer] = ftol_truncate(alpha * 255.0f);
        }
        if (blend != 0 && blend != 1) m.record_.flags |= material::TRANSLUCENT;
      } else if (id == "detinfo") {
        for (float& f : m.detail_info) file.read_float(f);
      } else if (id == "texalpha") {
        for (float& f : m.texture_alpha) file.read_float(f);
      } else if (id == "diffuse") {
        uint8_t c[4];
        for (uint8_t& byte : c) {
          float v = 0.0f;
          file.read_float(v);
          // Halved, so 2.0 is full; out-of-range values are held at the ends rather than wrapped.
          byte = static_cast<uint8_t>(std::clamp(ftol_truncate(v * 0.5f * 255.0f), 0, 255));
        }
        m.diffuse = color32(c[0], c[1], c[2], c[3]);
      } else if (id == "uvanim") {
        int32_t ignored[2];
        file.read_int(ignored[0]);
        file.read_int(ignored[1]);
      } else if (id == "flags") {
        uint32_t flags = 0;
        file.read_uint(flags);
        if (flags & 1u) blend_3 = true;
      } else {
        file.unknown_chunk(id);
      }
    }
    if (blend_3) m.set_blend_mode(3);
  }
};

void material::read(chunk_file& file, material& m, const pooled_string& texture_folder, int) {
  material_block_reader::read(file, m, texture_folder);
}

}  // namespace zv
