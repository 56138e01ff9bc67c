#pragma once
// A material for tests: layer 0 is loaded through the installed renderer (the real one or the
// recording double) as the visual subsystem's material does it, and every name it was given is kept.
// Install with scoped_material_double for one scope.

#include <string>
#include <vector>

#include "visual/material.h"

namespace zv {

class material_double : public material {
public:
  ~material_double() override {
    if (texture_ != nullptr) gfxReleaseTexture(texture_);
    --live();
  }
  material_double() { ++live(); }

  void set_texture(const pooled_string& file_name) override {
    names().push_back(file_name.c_str());
    if (texture_ != nullptr) gfxReleaseTexture(texture_);
    const std::string name = file_name.c_str();
    const size_t slash = name.find_last_of('\\');
    const std::string folder = slash == std::string::npos ? "tga\\" : name.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos) base.resize(dot);
    gfxSetTexturePath(folder.c_str());
    const bool was = gfxSetIgnoreTextureLimits(1);
    texture_ = gfxLoadTextureStr(base.c_str());
    gfxSetIgnoreTextureLimits(was);
  }
  bool has_texture() const override { return texture_ != nullptr; }
  uint32_t get_texture_width() const override { return texture_ != nullptr ? texture_->width : 0; }
  uint32_t get_texture_height() const override { return texture_ != nullptr ? texture_->height : 0; }
  gfxTexture* get_layer0_texture() const override { return texture_; }
  material* clone() const override {
    auto* m = new material_double;
    m->record_ = record_;
    m->texture_ = texture_;
    if (texture_ != nullptr) gfxAddRefTexture(texture_);
    return m;
  }
  gfxMaterial& gfx_record() override { return record_; }

  // Every name given to set_texture, in order; materials alive now.
  static std::vector<std::string>& names() {
    static std::vector<std::string> n;
    return n;
  }
  static int& live() {
    static int n = 0;
    return n;
  }

private:
  gfxTexture* texture_ = nullptr;
  gfxMaterial record_ = [] {
    gfxMaterial r;
    r.blend_mode = 2;
    return r;
  }();
};

class scoped_material_double {
public:
  scoped_material_double() : saved_(get_material_hooks()) {
    material_hooks h;
    h.new_material = []() -> material* { return new material_double; };
    set_material_hooks(h);
    material_double::names().clear();
  }
  ~scoped_material_double() { set_material_hooks(saved_); }
  scoped_material_double(const scoped_material_double&) = delete;
  scoped_material_double& operator=(const scoped_material_double&) = delete;

private:
  material_hooks saved_;
};

}  // namespace zv
