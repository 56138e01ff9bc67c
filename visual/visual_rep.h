#pragma once
// visual_rep and light_manager: the looks of an entity that are not a renderer mesh (a mesh of a
// mesh text file, visual/mesh/pmesh.h, or a camera-facing billboard, visual/reps/billboard.h) and
// the set of lights that lights it.
//
// Rules of the room:
// - A visual rep is shared through its bank (meshes and billboards, counted by the bank); an entity
//   only points at one and never deletes it.
// - An entity owns its light set (the lights and ambient blending that light it) and deletes it with
//   itself.
// - A rep draws itself from draw records: one record per instance (its transform, colour,
//   animation clock and region), filled by the caller from the application's pool of records, so
//   drawing allocates nothing.
// - The visual subsystem installs its makers with set_visual_hooks when it starts
//   (install_visual_layer, visual/layer/visual_layer.h); a null entry means "not available": the
//   entity then has no rep of that name, makes no light set and sets no fog. The light sets are
//   visual/light/light_set.h.
// - Main thread only.

#include <cstdint>

#include "core/base/frame_counter.h"
#include "core/base/pooled_string.h"
#include "core/math/color32.h"
#include "core/math/colorf.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"

namespace zv {

class level_region;
class light_manager;

// One instance for a rep to draw.
struct draw_record {
  int32_t caller_word = 0;       // the caller's; not read by reps
  po world;                      // local to world; its position row is the instance's position
  uint32_t flags = 0;            // the draw flags (below)
  color32 color{255, 255, 255, 255};
  float angle = 0.0f;            // roll in radians (billboards)
  frame_counter animation;       // the instance's clock, frame offset and wanted frame
  level_region* region = nullptr;
  float scale = 1.0f;            // uniform size factor
  light_manager* light_set = nullptr;
  int32_t spare = 0;
  int32_t frame = 0;             // work field of billboard batches
  vector3d render_scale{1.0f, 1.0f, 1.0f};
};

// Draw flags of draw records.
enum : uint32_t {
  DRAW_SKY = 0x2,
  DRAW_TRANSLUCENT = 0x100,    // the instance's alpha is below 255
  DRAW_MOTION_BLUR = 0x400,    // draw the entity's motion blur samples too
  DRAW_NOT_SHADOW_PASS = 0x1000,
};

// Render pass bits (get_render_passes).
enum : uint32_t {
  PASS_OPAQUE = 0x1,
  PASS_TRANSLUCENT = 0x2,
};

class visual_rep {
public:
  enum : int { MESH = 0, BILLBOARD = 1 };

  visual_rep() = default;
  visual_rep(const visual_rep&) = delete;
  visual_rep& operator=(const visual_rep&) = delete;
  virtual ~visual_rep() = default;

  // 0 mesh, 1 billboard.
  virtual int get_kind() const = 0;
  // Not zero for a rep its bank shares between entities (a clone shares it rather than copies it).
  virtual uint32_t get_flags() const = 0;
  // The rep's bounding radius at time t (the entity system asks for 0).
  virtual float get_radius(float t) const = 0;
  // True for a mesh whose material scrolls or animates its texture.
  virtual bool has_animated_texture() const = 0;
  // True for a rep whose drawing changes over time by itself (an animated mesh).
  virtual bool animates() const = 0;
  // Texture frames of its materials; negative when the materials disagree.
  virtual int get_frame_count() const = 0;
  // The rep's answer to a distance test from point.
  virtual float distance_query(const vector3d& point) const = 0;
  // Whether the rep fades out with distance (read under the start-up flag DISTANCE_FADING).
  virtual bool fades_with_distance() const = 0;
  // Meshes only: frees the arrays kept while the mesh was loaded or built; nothing for others.
  virtual void free_build_data() = 0;
  // Meshes only: the faces, in face order, and the first vertex of a face in the mesh's own space.
  virtual int get_face_count() const = 0;
  virtual vector3d get_face_first_vertex(int face) const = 0;
  // Meshes only: the word stored after the face list; a portal crossing is tested against the faces
  // only when it is 0.
  virtual uint32_t get_face_list_word() const = 0;
  // The passes the rep draws in (PASS_* bits).
  virtual uint32_t get_render_passes() const = 0;
  // Draws one instance (record.flags holds its draw flags; pass_flags the same bits). The rep may
  // write the record's work fields.
  virtual void render(uint32_t pass_flags, draw_record& record) = 0;

  // The operations of the reps themselves, with the defaults of a rep that does not override them.
  // A batch of count consecutive records; frame_table (may be null) replaces texture frames by index.
  virtual void render_batch(uint32_t pass_flags, draw_record* first, int count, const int16_t* frame_table) {
    (void)frame_table;
    for (int i = 0; i < count; ++i) render(pass_flags, first[i]);
  }
  // Faces present at the lowest detail level.
  virtual int get_base_face_count() const { return 1; }
  // Seconds the rep takes to play once (never ends by default), and a time as a frame at 30 a second.
  virtual float get_anim_length() const { return 1e25f; }
  virtual float time_to_frame(float seconds) const { return seconds * 30.0f; }
  // The radius in the horizontal plane of the rep turned by orientation's rotation.
  virtual float get_xz_radius(const po& orientation) const {
    (void)orientation;
    return 0.0f;
  }
  virtual vector3d get_center(float t) const {
    (void)t;
    return vector3d(0.0f, 0.0f, 0.0f);
  }
  virtual void set_lit(bool lit) { (void)lit; }
};

class light_manager {
public:
  light_manager() = default;
  light_manager(const light_manager&) = delete;
  light_manager& operator=(const light_manager&) = delete;
  virtual ~light_manager() = default;

  // Lights that light the entity: 1 when made, at most 3 as the entity stores it.
  virtual unsigned get_light_count() const = 0;
  virtual void set_light_count(unsigned n) = 0;
  // The second and first colours become the third colour times the region's ambient colour, each
  // kept within 0 to 1; without a region the ambient colour is (0.125, 0.125, 0.125, 1).
  virtual void take_region_ambient(level_region* region) = 0;
  // The per-frame update of a visible entity's lights from its region (null: none) after dt
  // seconds; drawn tells whether the entity was drawn in the last frame.
  virtual void frame_advance(level_region* region, float dt, bool drawn) = 0;
  // Colour 0, 1 or 2 (first, second, third); the first tints a lit character.
  virtual colorf get_color(int which) const = 0;
};

struct visual_hooks {
  // The rep of that name from the visual rep bank (mesh or billboard by the extension), loaded on
  // first use and counted; null when it cannot be had.
  visual_rep* (*find_visual_rep)(const pooled_string& name) = nullptr;
  // A new light set: colours zero except the third (1, 1, 1, 1), light count 1.
  light_manager* (*new_light_set)() = nullptr;
  // The rep of that file from the bank, loaded on first use (mesh or billboard by the extension)
  // and counted; the entity system passes flags 2. A file that cannot be loaded is the loader's
  // report; null when the visual subsystem cannot load reps.
  visual_rep* (*load_new_visual_rep)(const pooled_string& file, uint32_t flags) = nullptr;
  // One more reference to a shared rep, answering the same rep (null for a kind it cannot share).
  visual_rep* (*share_visual_rep)(visual_rep* rep) = nullptr;
  // A billboard's own copy (same kind, flags, material and settings); null for other kinds.
  visual_rep* (*copy_visual_rep)(visual_rep* rep) = nullptr;
  // The fog distance of the drawing (the geometry manager's; it recomputes what depends on it).
  void (*set_fog_distance)(float distance) = nullptr;
};

namespace visual_detail {
inline visual_hooks installed_hooks;
}
// Replaces the whole table.
inline void set_visual_hooks(const visual_hooks& hooks) { visual_detail::installed_hooks = hooks; }
inline const visual_hooks& get_visual_hooks() { return visual_detail::installed_hooks; }

}  // namespace zv
