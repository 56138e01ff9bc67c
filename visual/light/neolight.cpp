/*
 * Reads a light's settings from a text node, keeps a fade from 0 to 1, and hands point and
 * directional lights to the renderer with their colour scaled by that fade. The file constructor
 * runs read_node, which stores the settings and then derives the radius; make_instance uses the
 * other constructor and fills the new light through copy_from. frame_advance moves the fade and
 * render multiplies it in, so a light read from a file is submitted black until a frame has passed
 * with the hero in its region. The texture pointer changes hands through set_texture, which
 * expects a reference already taken for it.
 */
#include "visual/light/neolight.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/light/render_color.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

constexpr float byte_scale = 0.003921569f;  // 1 / 255
constexpr uint32_t object_lights = 0x1000000;   // light list 0
constexpr uint32_t terrain_lights = 0x2000000;  // light list 1, the level geometry

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 may have.
std::string lower(const pooled_string& s) {
  std::string out = s.c_str();
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

entity* world_hero() {
  world_dynamics_system* w = world_dynamics_system::instance;
  return w != nullptr ? w->heroes[0] : nullptr;
}

}  // namespace

neolight::neolight(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t creation_flags)
    : entity(identity, kind, creation_flags) {
  flag_word1 |= F1_HAS_MESH;
  read_node(file);
}

neolight::neolight(const entity_id& identity, uint32_t creation_flags)
    : entity(identity, entity_flavor::NEOLIGHT, creation_flags) {
  flag_word1 |= F1_HAS_MESH;
}

// held refers to the neolight's own texture member, which is declared before release_ and
// therefore still exists when this destructor runs.
neolight::texture_release::~texture_release() {
  if (held != nullptr) gfxReleaseTexture(held);
  held = nullptr;
}

// Takes over the caller's reference and adds none. The early return keeps an unchanged texture
// from being released while it is still in use.
void neolight::set_texture(gfxTexture* t) {
  if (t == texture) return;
  if (texture != nullptr) gfxReleaseTexture(texture);
  texture = t;
}

void neolight::read_node(chunk_file& file) {
  chunk_id key;
  // Keys may come in any order because values that depend on several keys are derived only after
  // the loop.
  for (file.read_id(key); key != chunk_end_id; file.read_id(key)) {
    if (key == "type") {
      pooled_string value;
      file.read_string(value);
      const std::string v = lower(value);
      // The order must match the type enum, since the index found becomes light_type:
      // "directional" is at index 2, which is DIRECTIONAL. An unknown name leaves the type as it
      // was.
      static const char* const names[] = {"point", "cylinder", "directional", "projector", "point_projector"};
      const auto* found = std::find(std::begin(names), std::end(names), v);
      if (found != std::end(names)) {
        light_type = static_cast<int32_t>(found - std::begin(names));
      } else {
        warning(pooled_string("unknown neolight type: ") + value);
      }
    } else if (key == "flags") {
      pooled_string value;
      file.read_string(value);
      const std::string v = lower(value);
      // Names are found as substrings, so any separator works: "affect_terrain|no_shadow" gives 1
      // | 4 = 5.
      light_flags = 0;
      if (v.find("affect_terrain") != std::string::npos) light_flags |= AFFECT_TERRAIN;
      if (v.find("terrain_only") != std::string::npos) light_flags |= TERRAIN_ONLY;
      if (v.find("no_shadow") != std::string::npos) light_flags |= NO_SHADOW;
      if (v.find("shadow_only") != std::string::npos) light_flags |= SHADOW_ONLY;
    } else if (key == "color") {
      for (float* c : {&color.r, &color.g, &color.b, &color.a}) {
        // The file gives channels as 0 to 255, so 128 is stored as about 0.502.
        file.read_float(*c);
        *c *= byte_scale;
      }
    } else if (key == "near_range") {
      file.read_float(near_range);
    } else if (key == "far_range") {
      file.read_float(far_range);
    } else if (key == "shadow_scale") {
      file.read_float(shadow_scale);
    } else if (key == "cylinder_length") {
      file.read_float(cylinder_length);
    } else if (key == "projector_scale") {
      file.read_float(projector_scale.x);
      file.read_float(projector_scale.y);
      file.read_float(projector_scale.z);
    } else if (key == "blendmode") {
      pooled_string value;
      file.read_string(value);
      const std::string v = lower(value);
      if (v == "blend") {
        blend_mode = BLEND;
      } else if (v == "additive") {
        blend_mode = ADDITIVE;
      } else if (v == "subtractive") {
        blend_mode = SUBTRACTIVE;
      } else {
        warning(pooled_string("unknown blendmode in neolight: ") + value);
      }
    } else if (key == "texture") {
      pooled_string name;
      file.read_string(name);
      const pooled_string folder = file.get_dir() + "tga\\";
      gfxSetTexturePath(folder.c_str());
      set_texture(gfxLoadTextureStr(name.c_str()));
    } else {
      warning(pooled_string("invalid chunk in neolight: ") + key.c_str());
    }
  }
  switch (light_type) {
    case POINT:
    case POINT_PROJECTOR:
      // Ranges given the wrong way round are put in order first, so near 20 and far 5 become 5 and
      // 20 with a radius of 20.
      if (near_range > far_range) std::swap(near_range, far_range);
      radius = far_range;
      break;
    case CYLINDER:
      radius = cylinder_length + get_radius();
      break;
    default:
      radius = 0.0f;
      break;
  }
}

// dt is in seconds: a step of 0.25 takes a fade of 0.5 to 0.75 or 0.25, and the clamps hold it
// within 0 to 1.
void neolight::fade_toward(entity* hero, float dt) {
  if (hero == nullptr) return;
  if (get_primary_region() == hero->get_primary_region()) {
    fade = std::min(fade + dt, 1.0f);
  } else {
    fade = std::max(fade - dt, 0.0f);
  }
}

void neolight::frame_advance(float dt) { fade_toward(world_hero(), dt); }

void neolight::render(render_context* context, int pass_flags, float alpha) {
  if (light_flags & SHADOW_ONLY) return;
  const bool on_objects = (light_flags & TERRAIN_ONLY) == 0;
  // TERRAIN_ONLY implies the terrain even without AFFECT_TERRAIN, and wins over it for objects;
  // with neither flag only objects are lit.
  const bool on_terrain = (light_flags & (AFFECT_TERRAIN | TERRAIN_ONLY)) != 0;
  const colorf tint = render_color_of(*this);
  const float c[4] = {tint.r * color.r * fade, tint.g * color.g * fade, tint.b * color.b * fade,
                      tint.a * color.a * fade};
  const po& at = *get_abs_po();
  if (light_type == POINT) {
    const vector3d p = at.get_position();
    const gfxVec4 position{p.x, p.y, p.z, 1.0f};
    if (on_terrain) gfxListAddPointLightType1(terrain_lights, position, near_range, far_range, c);
    if (on_objects) gfxListAddPointLight(object_lights, position, near_range, far_range, c);
  } else if (light_type == DIRECTIONAL) {
    // A directional light reaches both lists through one call with a combined mask, up to
    // 0x3000000, where a point light needs a separate call for the terrain.
    const uint32_t mask = (on_objects ? object_lights : 0u) | (on_terrain ? terrain_lights : 0u);
    const vector3d y = at.get_y_facing();
    gfxListAddDirLight(mask, gfxVec4{y.x, y.y, y.z, 0.0f}, c);
  }
}

entity* neolight::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto* made = new neolight(identity, construction_flags);
  made->copy_from(*this);
  return made;
}

void neolight::copy_from(neolight& other) {
  light_type = other.light_type;
  light_flags = other.light_flags;
  color = other.color;
  near_range = other.near_range;
  far_range = other.far_range;
  shadow_scale = other.shadow_scale;
  fade = other.fade;
  cylinder_length = other.cylinder_length;
  projector_scale = other.projector_scale;
  blend_mode = other.blend_mode;
  // The extra reference is taken before set_texture stores the pointer, and only when set_texture
  // will really store it; otherwise the count would rise with no release to match.
  if (other.texture != nullptr && other.texture != texture) gfxAddRefTexture(other.texture);
  set_texture(other.texture);
  radius = other.radius;
  entity::copy_instance_data(*this, other);
}

// A null e also gives -1, since dynamic_cast of a null pointer yields null.
int neolight_type_of(entity* e) {
  auto* n = dynamic_cast<neolight*>(e);
  return n != nullptr ? n->light_type : -1;
}

}  // namespace zv
