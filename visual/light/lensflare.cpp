/*
 * Reads a row of flares from chunk data and draws them as screen quads strung between the entity's
 * projected position and the screen centre. The constructors that read data go through
 * read_lensflare, which passes each flare block to read_flare. The private constructor reads
 * nothing and serves make_instance, which then fills the new entity with copy_from. Drawing takes
 * the eye and view direction from the geometry manager, so the view has to be set before render
 * runs.
 */
#include "visual/light/lensflare.h"

#include <cmath>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/files/chunk_file.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/light/render_color.h"
#include "visual/view/geometry_manager.h"

namespace zv {

namespace {

[[noreturn]] void invalid_chunk() { fatal_error_cstr("invalid chunk in lens flare."); }

uint32_t channel(float v) { return static_cast<uint32_t>(ftol_truncate(v * 255.0f)) & 0xffu; }

}  // namespace

lensflare::lensflare(const entity_id& identity, uint32_t creation_flags)
    : entity(identity, entity_flavor::LENSFLARE, creation_flags) {
  flag_word1 |= F1_HAS_MESH;
}

lensflare::lensflare(chunk_file& file, const entity_id& identity, entity_flavor kind, uint32_t creation_flags)
    : entity(identity, kind, creation_flags) {
  flag_word1 |= F1_HAS_MESH;
  read_lensflare(file);
}

lensflare::lensflare(const pooled_string& name, const entity_id& identity, entity_flavor kind,
                     uint32_t creation_flags)
    : entity(identity, kind, creation_flags) {
  flag_word1 |= F1_HAS_MESH;
  chunk_file file;
  file.open(name + ".ent", chunk_file::open_read);
  read_lensflare(file);
  file.close();
}

lensflare::~lensflare() = default;

void lensflare::read_lensflare(chunk_file& file) {
  chunk_id key;
  for (file.read_id(key); key != chunk_end_id; file.read_id(key)) {
    // The value is read and dropped so that the next read_id lands on a key and not in the middle
    // of this one's data.
    if (key == "speed" || key == "losfreq") {
      float ignored = 0.0f;
      file.read_float(ignored);
    } else if (key == "nearrange") {
      file.read_float(near_range);
    } else if (key == "farrange") {
      file.read_float(far_range);
    } else if (key == "nflares") {
      int32_t n = 0;
      file.read_int(n);
      if (n > max_flares) fatal_error_cstr("maximum of 16 flares per lensflare.");
      // A count of zero or less leaves a row read earlier in the section as it was.
      if (n <= 0) continue;
      // A second count starts the row again.
      for (flare& f : flares) f = flare();
      flare_count = n;
      // The flare blocks have to follow the count directly, one for each flare, because they are
      // read here and not by the key loop.
      for (int i = 0; i < n; ++i) read_flare(file, flares[i]);
    } else if (key == "LENSFLARE" || key == "lensflare" || key == "NEWENT") {
      // These names carry no value, so nothing more is read before the next key.
      continue;
    } else if (key == "node") {
      pooled_string ignored;
      file.read_string(ignored);
    } else {
      invalid_chunk();
    }
  }
}

void lensflare::read_flare(chunk_file& file, flare& f) {
  chunk_id label;
  // The first id of a block is its label. It is consumed without being checked, and the keys start
  // after it.
  file.read_id(label);
  chunk_id key;
  for (file.read_id(key); key != chunk_end_id; file.read_id(key)) {
    if (key == "texture") {
      pooled_string name;
      file.read_string(name);
      // A repeated texture key replaces the flare's material and frees the earlier one.
      f.mat = std::make_unique<material>();
      f.mat->set_texture(pooled_string("items\\tga\\") + name);
      f.mat->set_blend_mode(3);
    } else if (key == "color") {
      // Only three components are in the data; alpha keeps its default of 1.
      file.read_float(f.color.r);
      file.read_float(f.color.g);
      file.read_float(f.color.b);
    } else if (key == "offset") {
      file.read_float(f.offset);
    } else if (key == "size") {
      file.read_float(f.size);
    } else if (key == "rotation") {
      file.read_float(f.rotation);
    } else {
      invalid_chunk();
    }
  }
}

// With a near range of 100 and a far range of 500, a distance of 200 gives 300 / 400 = 0.75. Past
// the far range the result is negative. render returns before that, which also keeps equal ranges
// from reaching the division.
float lensflare::fade_at(float distance) const {
  if (distance <= near_range) return 1.0f;
  return (far_range - distance) / (far_range - near_range);
}

void lensflare::render(render_context* context, int pass_flags, float alpha) {
  const geometry_manager* view = geometry_manager::instance;
  if (view == nullptr || flare_count <= 0) return;
  const vector3d eye = view->eye;
  const vector3d d = view->view_direction;
  const vector3d p = get_abs_position();
  // A negative dot product puts the light behind the eye, where a projected position would not be
  // a meaningful place on the screen.
  if (vector3d_dot(p - eye, d) < 0.0f) return;
  const float dist = (eye - p).length();
  if (dist > far_range) return;
  gfxVec4 world{p.x, p.y, p.z, 1.0f};
  gfxVec4 screen;
  gfxProjectPoint(&screen, &world);
  // The spin depends only on the sum of the direction's components: looking along (0, 0, 1) gives
  // a quarter turn, and turning the camera changes it smoothly.
  const float spin = (d.x + d.y + d.z) * 1.5707964f;
  const float fade = fade_at(dist);
  const colorf tint = render_color_of(*this);
  const float half_w = static_cast<float>(gfxGetScreenWidth() / 2);
  const float half_h = static_cast<float>(gfxGetScreenHeight() / 2);
  for (int i = 0; i < flare_count && i < max_flares; ++i) {
    const flare& f = flares[i];
    const float a = spin * f.rotation;
    const float s = 32.0f * f.size;
    // An exact zero angle, as with a rotation factor of 0, skips the trigonometry.
    const float ca = a == 0.0f ? 1.0f : std::cos(a), sa = a == 0.0f ? 0.0f : std::sin(a);
    const float ux = s * ca, uy = -s * sa;
    const float vx = -s * sa, vy = -s * ca;
    float c[4] = {tint.r * fade * f.color.r, tint.g * fade * f.color.g, tint.b * fade * f.color.b,
                  tint.a * fade * f.color.a};
    bool over = false;
    for (float& v : c) {
      // Written as a negated test so that a NaN also becomes 0.
      if (!(v > 0.0f)) v = 0.0f;
      over = over || v > 1.0f;
    }
    if (over) {
      // Dividing all four channels by their common length keeps their proportions and brings each
      // to 1 or below: (2, 0, 0, 1) has length 2.236 and becomes about (0.894, 0, 0, 0.447).
      const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
      for (float& v : c) v /= length;
    }
    // With the light at x = 100 and the centre at 400, an offset of 1.5 lands at 550, beyond the
    // centre on the far side.
    const float cx = screen.x + f.offset * (half_w - screen.x);
    const float cy = screen.y + f.offset * (half_h - screen.y);
    gfxQuad q;
    gfxInitQuad(&q);
    gfxSetQuadBlend(&q, 3, 0);
    gfxSetQuadTex(&q, f.mat != nullptr ? f.mat->get_layer0_texture() : nullptr);
    gfxSetQuadRect(&q, cx - (ux + vx), cy - (uy + vy), cx + (ux + vx), cy + (uy + vy));
    gfxSetQuadUV(&q, 0.0f, 0.0f, 1.0f, 1.0f);
    gfxSetQuadColor(&q, channel(c[3]) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]));
    gfxRotateQuad(&q, cx, cy, spin);
    gfxListAddQuad(q);
  }
}

entity* lensflare::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto* made = new lensflare(identity, construction_flags);
  made->copy_from(*this);
  return made;
}

void lensflare::copy_from(lensflare& other) {
  near_range = other.near_range;
  far_range = other.far_range;
  flare_count = other.flare_count;
  // Every slot is copied, not just the counted ones, so flares left from an earlier state of this
  // object do not survive.
  for (int i = 0; i < max_flares; ++i) {
    const flare& from = other.flares[i];
    flare& to = flares[i];
    to.offset = from.offset;
    to.size = from.size;
    to.rotation = from.rotation;
    to.color = from.color;
    // The clone gives each copy sole ownership of its material, so either lens flare can be
    // destroyed first. A source flare without a material clears this one's.
    to.mat.reset(from.mat != nullptr ? from.mat->clone() : nullptr);
  }
  entity::copy_instance_data(*this, other);
}

}  // namespace zv
