// The entity's frame and its drawing: the per-frame order of work, the mesh with its render colour
// and scales, the visual rep from a draw record, texture-frame animation, motion blur and the
// motion trail strip, render passes, whether the entity needs a frame, and footstep sounds.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/ftol.h"
#include "core/math/matrix4x4.h"
#include "core/math/quaternion.h"
#include "entity/base/entity.h"
#include "entity/base/frame_services.h"
#include "entity/base/link_interface.h"
#include "entity/base/motion_effects.h"
#include "entity/entity_services.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/entity_anim.h"
#include "visual/visual_rep.h"
#include "world/level_space.h"
#include "world/world_hooks.h"

namespace zv {

namespace {

constexpr color32 opaque_white{255, 255, 255, 255};

// Compares the whole word, so alpha counts too: white at alpha 254 is not opaque white.
bool is_opaque_white(color32 c) { return c.word == opaque_white.word; }

// The region that lights and draws the entity: the first forced one, else the primary one.
level_region* drawing_region(const entity& e) {
  level_region_entry* entry = e.get_primary_region();
  return entry != nullptr ? entry->get_region() : nullptr;
}

// The absolute po with the depth scale applied to the z of its position row.
matrix4x4 depth_scaled(const po& p, const entity_extension* ext) {
  matrix4x4 m(p);
  if (ext != nullptr && ext->render && ext->render->depth_scale != 1.0f) m.m[14] *= ext->render->depth_scale;
  return m;
}

// The cast keeps only the low 8 bits, so alpha has to be within 0 to 255: 256 would become 0.
color32 with_alpha(color32 c, int alpha) {
  return color32(c.r(), c.g(), c.b(), static_cast<uint8_t>(alpha));
}

// Grows a ring's array to hold n samples; a smaller n keeps it as it is.
template <class Sample>
void reserve_samples(node_vector<Sample>& samples, int n) {
  if (static_cast<int>(samples.size()) < n) samples.resize(static_cast<size_t>(n));
}

// Moves to the next slot and wraps at the ring's length, while count stops at it. With a length of
// 4, slot 3 is followed by slot 0, and from the fourth sample on count stays 4 and the oldest
// sample is overwritten.
void advance_ring(int& write_position, int& count, int ring_length) {
  if (++write_position >= ring_length) write_position = 0;
  if (count < ring_length) ++count;
}

// Signal callback. For an up axis of unit length, 0.8 is a tilt of about 37 degrees: beyond that
// the wall sound is played. The sound interface is checked here again because it may have gone
// since the hook was set.
void footstep(signaller* owner, void*) {
  auto* e = static_cast<entity*>(owner);
  if (!e->sound) return;
  const float up_y = e->get_abs_po()->get_y_facing().y;
  e->sound.base()->play_3d_sound_grp(packed_name(up_y > 0.8f ? "FOOTSTEP" : "FOOTSTEP_WALL"), 1.0f, 1.0f);
}

}  // namespace

// ---- the frame ----

void entity::frame_advance(float dt) {
  // Remembered from before the components run, so that an effect switched on during this frame
  // does not record before its timer has been counted down.
  const bool blur = has_motion_blur();
  const bool trail = has_motion_trail();
  if (blur) ext->motion->blur->time_to_next -= dt;
  if (trail) ext->motion->trail->time_to_next -= dt;
  if (sound) sound.base()->frame_advance(dt);
  if (damage) damage.base()->frame_advance(dt);
  if (physical) {
    physical_interface_base* body = physical.base();
    // A body that is disabled or suspended is skipped, but the rest of the frame still runs.
    if ((body->flags & physical_interface_base::ENABLED) && !(body->flags & physical_interface_base::SUSPENDED))
      body->frame_advance(dt);
  }
  if (is_visible()) {
    light_manager* lights = is_a_conglomerate() ? get_light_set() : light_set;
    level_region* region = drawing_region(*this);
    if (lights != nullptr && region != nullptr) lights->frame_advance(region, dt, (flag_word1 & F1_DRAWN) != 0);
  }
  // The components' steps may have switched an effect off.
  if (blur && has_motion_blur() && ext->motion->blur->time_to_next <= 0.0f) record_motion_samples();
  // One recording serves both rings and restarts both timers, so if the blur has just recorded, a
  // trail with a positive interval is not due again here.
  if (trail && has_motion_trail() && ext->motion->trail->time_to_next <= 0.0f) record_motion_samples();
}

// Tells whether frame_advance has work for this entity. Lights and physics count only for an
// entity that is not a conglomerate member; movement, effects, AI and sound count for members as
// well.
bool entity::needs_frame_advance() const {
  if (move != nullptr || has_motion_trail() || has_motion_blur() || ai != nullptr || sound) return true;
  if (!(flag_word2 & F2_MEMBER) &&
      ((light_set != nullptr && (flag_word1 & F1_HAS_MESH) && is_visible()) || physical))
    return true;
  const anim_slot_record* record = ext != nullptr ? ext->anim_slots : nullptr;
  return record != nullptr && record->scene_anim != nullptr && (record->scene_anim->flags & anim_ctrl::ATTACHED);
}

// ---- drawing ----

void entity::render(render_context* context, int pass_flags, float alpha) {
  gfxMesh* m = get_mesh();
  if ((flag_word1 & F1_HAS_MESH) && is_visible() && m != nullptr) {
    gfxRenderParams params;
    // -1 means that no frame is locked, and the texture animation is left to run.
    if (locked_texture_frame != -1) {
      params.flags |= GFX_RP_TEXTURE_FRAME;
      params.texture_frame = static_cast<uint32_t>(locked_texture_frame);
    }
    const color32 c = ext != nullptr && ext->render ? ext->render->color : opaque_white;
    // The tint is passed only when it changes something: a colour other than opaque white, a
    // fading alpha, or the ambient flag, which asks for it even with plain white.
    if (!is_opaque_white(c) || alpha < 1.0f || (flag_word3 & F3_USE_AMBIENT)) {
      params.flags |= GFX_RP_TINT;
      params.tint[0] = c.r() / 255.0f;
      params.tint[1] = c.g() / 255.0f;
      params.tint[2] = c.b() / 255.0f;
      // The two alphas multiply: a color alpha of 128 drawn at alpha 0.5 gives about 0.25.
      params.tint[3] = alpha * c.a() / 255.0f;
    }
    params.flags |= GFX_RP_ENTITY;
    const vector3d s = ext != nullptr && ext->render ? ext->render->scale : vector3d(1.0f, 1.0f, 1.0f);
    if (s.x != 1.0f || s.y != 1.0f || s.z != 1.0f) params.flags |= GFX_RP_SCALE;
    params.scale[0] = s.x;
    params.scale[1] = s.y;
    params.scale[2] = s.z;

    matrix4x4 matrix = depth_scaled(*get_abs_po(), ext);
    // The length of the x axis stands for the scale of all three axes. Within one percent of 1 it
    // is taken as rounding and left in the matrix.
    const float length = get_abs_po()->get_x_facing().length();
    if (length < 0.99f || length > 1.01f) {
      // The renderer takes the scale apart from the rotation.
      params.flags |= GFX_RP_SCALE;
      // For a length of 2 a scale of (1, 1, 1) becomes (2, 2, 2), and the axes below are halved to
      // unit length, so the size on screen is unchanged.
      for (float& f : params.scale) f *= length;
      for (int i = 0; i < 12; ++i) {
        // Elements 0 to 11 are the three axis rows and every fourth is their w, which must not be
        // scaled. The position row, from 12 on, is outside the loop.
        if (i % 4 != 3) matrix.m[i] /= length;
      }
    }
    // Replaces the top byte of the mesh's flags and keeps the lower 24 bits.
    m->flags = (m->flags & 0x00ffffffu) | 0x02000000u;
    gfxListAddMesh(m, matrix, &params);
  } else if (vrep != nullptr) {
    // Without a renderer mesh the entity's look is its visual rep.
    render_visual_rep(0, pass_flags, get_light_set(), 0, alpha);
  }
  // render_motion_trail also counts down a fading trail, so it is called only for passes with this
  // bit; otherwise the other passes would shorten the fade.
  if (has_motion_trail() && (pass_flags & 0x2)) render_motion_trail(context, pass_flags, alpha);
}

// Fills a draw record from the entity and hands it to the visual rep. An entity without the mesh
// flag, a hidden one or one without a visual rep draws nothing.
void entity::render_visual_rep(int32_t value, int pass_flags, light_manager* light_set_arg, uint32_t base_flags,
                               float alpha) {
  if (!(flag_word1 & F1_HAS_MESH) || !is_visible() || vrep == nullptr) return;
  const world_hooks& world = get_world_hooks();
  auto set_fog = get_visual_hooks().set_fog_distance;
  // Decided once, so that the fog distance set here is put back at the end under the same
  // condition.
  const bool far_fog = (flag_word1 & F1_FAR_FOG) != 0 && set_fog != nullptr;
  if (far_fog) set_fog(10000.0f);

  const color32 base = ext != nullptr && ext->render ? ext->render->color : opaque_white;
  // Truncated, not rounded: a base alpha of 255 at 0.5 gives 127.
  const color32 c = with_alpha(base, ftol_truncate(base.a() * alpha) & 0xff);
  uint32_t draw_flags = base_flags;
  if (is_a_sky()) draw_flags |= DRAW_SKY;
  if (has_motion_blur()) draw_flags |= DRAW_MOTION_BLUR;
  if (c.a() < 255) draw_flags |= DRAW_TRANSLUCENT;
  if (!(pass_flags & 0x4)) draw_flags |= DRAW_NOT_SHADOW_PASS;

  // Without a record nothing is drawn, but the code goes on to the end instead of returning,
  // because the fog distance still has to be restored.
  draw_record* record = world.take_draw_record != nullptr ? world.take_draw_record() : nullptr;
  if (record != nullptr) {
    const matrix4x4 m = depth_scaled(*get_abs_po(), ext);
    record->caller_word = value;
    std::memcpy(record->world.m, m.m, sizeof m.m);
    record->flags = draw_flags;
    record->color = c;
    record->angle = 0.0f;
    record->animation = age;
    record->region = drawing_region(*this);
    record->scale = 1.0f;
    record->light_set = light_set_arg;
    record->render_scale = ext != nullptr && ext->render ? ext->render->scale : vector3d(1.0f, 1.0f, 1.0f);
    vrep->render(draw_flags, *record);
  }
  if (far_fog) set_fog(world.get_fog_distance != nullptr ? world.get_fog_distance() : 10000.0f);
}

// Collects the passes the entity has to be drawn in, starting from those of its visual rep.
uint32_t entity::get_render_passes() {
  uint32_t passes = vrep != nullptr ? vrep->get_render_passes() : 0;
  if (vrep != nullptr && vrep->get_kind() == visual_rep::MESH) {
    const color32 c = ext != nullptr && ext->render ? ext->render->color : opaque_white;
    if (c.a() < 255) {
      // A see-through mesh is drawn in the translucent pass alone, so this replaces the rep's own
      // passes, while blur and trail below add to them.
      passes = PASS_TRANSLUCENT;
    } else if (has_motion_blur()) {
      passes |= PASS_TRANSLUCENT;
    }
  }
  if (has_motion_trail()) passes |= PASS_TRANSLUCENT;
  return passes;
}

// ---- texture-frame animation ----

void entity::ifl_lock(int frame) {
  if (vrep != nullptr) {
    if (frame >= 0 && frame < vrep->get_frame_count()) age.set_wanted(frame);
  } else if (mesh != nullptr) {
    locked_texture_frame = frame;
  }
}

// Holds the animation at the frame it shows now. If a frame is already wanted, the animation is
// locked and nothing changes. A plain mesh has no age to read a frame from, so it is left alone.
void entity::ifl_pause() {
  if (vrep == nullptr || age.get_wanted() >= 0) return;
  const int n = vrep->get_frame_count();
  if (n < 0) {
    warning_cstr("The animation length of each material should be the same.");
    return;
  }
  ifl_lock(age.get_frame(n));
}

void entity::ifl_play() {
  if (vrep != nullptr) {
    const int n = vrep->get_frame_count();
    if (n < 0) {
      warning_cstr("The animation length of each material should be the same.");
      return;
    }
    // Runs while the wanted frame is still set; the next line clears it and lets the animation run
    // on.
    age.apply_wanted(n);
    age.set_wanted(-1);
  } else if (mesh != nullptr) {
    locked_texture_frame = -1;
  }
}

// ---- motion blur ----

motion_effects& entity::get_motion_effects() {
  entity_extension& x = get_extension();
  if (x.motion == nullptr) x.motion = new motion_effects;
  return *x.motion;
}

// True only when the flag is set and the ring exists, so after it callers may follow
// ext->motion->blur without further checks.
bool entity::has_motion_blur() const {
  return (flag_word1 & F1_MOTION_BLUR) && ext != nullptr && ext->motion != nullptr && ext->motion->blur != nullptr;
}

bool entity::has_motion_trail() const {
  return (flag_word1 & F1_MOTION_TRAIL) && ext != nullptr && ext->motion != nullptr && ext->motion->trail != nullptr;
}

// Starts the blur, or restarts a running one: the ring is reused, but its samples no longer count.
// A count of 0 or less is refused, since recording needs at least one slot to write to.
void entity::motion_blur_on(float strength, int n, float interval) {
  if (n <= 0) {
    warning(id.get_name() + ": motion_blur_on: the sample count " + pooled_string::from_int(n) +
            " must be above 0");
    return;
  }
  flag_word1 |= F1_MOTION_BLUR;
  motion_effects& fx = get_motion_effects();
  if (fx.blur == nullptr) fx.blur = new motion_blur_ring;
  motion_blur_ring& ring = *fx.blur;
  reserve_samples(ring.samples, n);
  flag_word1 |= F1_ACTIVE;
  update_region_frame_lists();
  ring.strength = strength;
  // The ring runs over this length, not over the size of the array, which may be larger from an
  // earlier start.
  ring.ring_length = n;
  ring.interval = interval;
  ring.time_to_next = interval;
  ring.write_position = 0;
  ring.count = 0;
}

// The flag is cleared before the regions are told and before the ring is deleted. frame_advance
// asks has_motion_blur again after the component steps, so switching off in the middle of a frame
// does not leave it with a deleted ring.
void entity::motion_blur_off() {
  flag_word1 &= ~F1_MOTION_BLUR;
  update_region_frame_lists();
  if (ext != nullptr && ext->motion != nullptr) {
    delete ext->motion->blur;
    ext->motion->blur = nullptr;
  }
}

// ---- motion trail ----

motion_trail_ring* entity::start_trail(entity* first, entity* second, color32 c1, color32 c2, int alpha,
                                       float interval, int n, bool additive, const char* what) {
  if (n <= 0 || first == nullptr) {
    warning(id.get_name() + ": " + what +
            (first == nullptr ? pooled_string(": no entity to follow")
                              : ": the sample count " + pooled_string::from_int(n) + " must be above 0"));
    return nullptr;
  }
  flag_word1 |= F1_MOTION_TRAIL;
  motion_effects& fx = get_motion_effects();
  if (fx.trail == nullptr) fx.trail = new motion_trail_ring;
  motion_trail_ring& ring = *fx.trail;
  reserve_samples(ring.samples, n);
  flag_word1 |= F1_ACTIVE;
  update_region_frame_lists();
  update_region_render_lists();
  ring.first_source = first;
  ring.second_source = second;
  ring.first_color = c1;
  ring.second_color = c2;
  ring.alpha = alpha;
  ring.additive = additive;
  ring.time_to_next = interval;
  ring.interval = interval;
  ring.ring_length = n;
  ring.mode = motion_trail_ring::TWO_ENTITIES;
  ring.write_position = 0;
  ring.count = 0;
  // A restart during a fade must cancel it, or render_motion_trail would go on shortening the new
  // trail and delete it.
  fx.fading = false;
  return &ring;
}

void entity::motion_trail_on(entity* first, entity* second, color32 color, int alpha, float interval, int n,
                             bool additive) {
  motion_trail_on_two_colors(first, second, color, color, alpha, interval, n, additive);
}

void entity::motion_trail_on_two_colors(entity* first, entity* second, color32 first_color, color32 second_color,
                                        int alpha, float interval, int n, bool additive) {
  motion_trail_ring* ring =
      start_trail(first, second, first_color, second_color, alpha, interval, n, additive, "motion_trail_on");
  if (ring == nullptr) return;
  // start_trail returns a ring only for a count of at least 1, so sample 0 exists.
  ring->samples[0].a = first->get_abs_position();
  ring->samples[0].b = second != nullptr ? second->get_abs_position() : ring->samples[0].a;
}

void entity::motion_trail_on_axis(entity* source, float length, int axis, color32 color, int alpha, float interval,
                                  int n, bool additive) {
  motion_trail_ring* ring =
      start_trail(source, nullptr, color, color, alpha, interval, n, additive, "motion_trail_on");
  if (ring == nullptr) return;
  // Set after start_trail, which has put the mode back to TWO_ENTITIES.
  ring->mode = motion_trail_ring::ONE_ENTITY_AXIS;
  ring->axis = axis;
  ring->offset_length = length;
  ring->samples[0].a = ring->samples[0].b = source->get_abs_position();
}

// Does not remove the trail at once: recording stops, and render_motion_trail shortens it draw by
// draw until it is deleted.
void entity::motion_trail_off() { get_motion_effects().fading = true; }

// Removes the trail at once, without a fade. References to the ring held by the caller are
// dangling afterwards.
void entity::delete_motion_trail() {
  flag_word1 &= ~F1_MOTION_TRAIL;
  update_region_frame_lists();
  if (ext != nullptr && ext->motion != nullptr) {
    delete ext->motion->trail;
    ext->motion->trail = nullptr;
  }
}

// Works out the two edge points of the strip at this moment. It returns false when a source is
// gone, and the callers then start the fade.
bool entity::trail_points(const motion_trail_ring& ring, vector3d& a, vector3d& b) {
  entity* first = ring.first_source.get();
  entity* second = ring.second_source.get();
  // A second source that was never given is fine, and both edges then start from the first. One
  // that was given but no longer resolves counts as gone, which is why is_set is asked.
  if (first == nullptr || (second == nullptr && ring.second_source.is_set())) return false;
  const vector3d p = first->get_abs_position();
  if (ring.mode == motion_trail_ring::ONE_ENTITY_AXIS) {
    const po& frame = *first->get_abs_po();
    // Axis 1 is y, 2 is z, and other values mean x. The offset goes both ways, so a length of 0.5
    // along a unit axis makes a strip 1 wide.
    const vector3d row = ring.axis == 1 ? frame.get_y_facing() : ring.axis == 2 ? frame.get_z_facing() : frame.get_x_facing();
    a = p + ring.offset_length * row;
    b = p - ring.offset_length * row;
    return true;
  }
  a = p;
  b = second != nullptr ? second->get_abs_position() : p;
  entity* parent = first->link != nullptr ? first->link->parent : nullptr;
  if (parent == nullptr || parent->bone_index < 0) return true;
  // A source bound to a skinned-mesh bone follows the mesh's render scale.
  entity* root = (parent->flag_word2 & F2_MEMBER) ? parent->get_conglomerate_root() : parent;
  if (root == nullptr || root->ext == nullptr || !root->ext->render) return true;
  const po& frame = *root->get_abs_po();
  const vector3d s = root->ext->render->scale;
  // The scale applies along the root's own axes, so the point goes into the root's frame, is
  // scaled there and comes back. With a scale of 2 on each axis, a point 1 unit from the root's
  // origin ends up 2 units away.
  auto scaled = [&](const vector3d& v) {
    const vector3d local = frame.inverse_xform_point(v);
    return frame.xform_point(vector3d(local.x * s.x, local.y * s.y, local.z * s.z));
  };
  a = scaled(a);
  b = scaled(b);
  return true;
}

// Writes one sample into each running ring. Blur samples are relative to the parent, taken from
// rel_po, while trail samples are absolute positions.
void entity::record_motion_samples() {
  if (has_motion_blur()) {
    motion_blur_ring& ring = *ext->motion->blur;
    motion_blur_sample& sample = ring.samples[static_cast<size_t>(ring.write_position)];
    sample.rotation.from_matrix(rel_po);
    sample.position = rel_po.get_position();
    advance_ring(ring.write_position, ring.count, ring.ring_length);
    // The timer restarts from the full interval and any overshoot is dropped, so a long frame
    // yields one sample, not several.
    ring.time_to_next = ring.interval;
  }
  if (has_motion_trail() && !ext->motion->fading) {
    motion_trail_ring& ring = *ext->motion->trail;
    motion_trail_sample& sample = ring.samples[static_cast<size_t>(ring.write_position)];
    if (!trail_points(ring, sample.a, sample.b)) {
      ext->motion->fading = true;  // a source is gone: what was recorded fades out
      return;
    }
    advance_ring(ring.write_position, ring.count, ring.ring_length);
    ring.time_to_next = ring.interval;
  }
}

// Builds a strip between two splines, one for each edge, from the sources' present positions back
// through the samples, and draws it as a scratch mesh.
void entity::render_motion_trail(render_context*, int pass_flags, float) {
  if (!has_motion_trail()) return;
  motion_effects& fx = *ext->motion;
  motion_trail_ring& ring = *fx.trail;
  // While fading, each call drops the oldest sample. From 5 samples the trail is drawn with 4, 3
  // and 2, not at all with 1, and at 0 it is deleted.
  if (fx.fading && --ring.count <= 0) {
    fx.fading = false;
    delete_motion_trail();
    // The ring has just been deleted, so nothing below may touch it.
    return;
  }
  if (!(pass_flags & 0x2) || ring.count <= 1) return;

  spline& first = *trail_splines[0];
  spline& second = *trail_splines[1];
  for (spline* s : {&first, &second}) {
    s->control_pts.clear();
    // One more than the samples, for the head point that is added first.
    s->control_pts.reserve(static_cast<size_t>(ring.count) + 1);
  }
  const color32 c1 = with_alpha(ring.first_color, ring.alpha);
  const color32 c2 = with_alpha(ring.second_color, ring.alpha);

  // The strip starts at the live positions, so it stays attached to its sources between two
  // recordings.
  vector3d a, b;
  if (!trail_points(ring, a, b)) {
    // A source is gone: the newest sample is the head, and the trail fades out from here.
    fx.fading = true;
    // The newest sample lies just behind the write position. Adding the length before the modulo
    // keeps the index from going negative: with length 8 and write position 0 it is 7.
    const motion_trail_sample& newest =
        ring.samples[static_cast<size_t>((ring.write_position + ring.ring_length - 1) % ring.ring_length)];
    a = newest.a;
    b = newest.b;
  }
  first.control_pts.push_back(a);
  second.control_pts.push_back(b);
  int at = ring.write_position;
  for (int i = 0; i < ring.count; ++i) {
    // Steps backwards from the write position, newest to oldest, and wraps from slot 0 to the last
    // one. Lowering count therefore cuts the trail at its far end.
    if (--at < 0) at = ring.ring_length - 1;
    first.control_pts.push_back(ring.samples[static_cast<size_t>(at)].a);
    second.control_pts.push_back(ring.samples[static_cast<size_t>(at)].b);
  }
  for (spline* s : {&first, &second}) {
    s->subdivisions = 8;
    s->num_segments = 1;
    s->type = 1;
    s->dirty = true;
    s->rebuild();
  }
  const int n = static_cast<int>(first.curve_pts.size());
  const int n2 = static_cast<int>(second.curve_pts.size());
  // A single curve point spans no segment, and the mesh size below would come out as 0.
  if (n < 2) return;

  const int scratch = gfxCreateMesh(12 * (n - 1));
  if (scratch < 0) return;  // no scratch mesh left this frame
  const world_hooks& world = get_world_hooks();
  const gfxMaterial* material = world.get_trail_material != nullptr ? world.get_trail_material() : nullptr;
  // Without a trail material from the world a default one is set.
  gfxMeshSetMaterial(material != nullptr ? *material : gfxMaterial());

  // The alpha falls from the head's to 0 about halfway along the strip.
  auto step_of = [](int alpha, int points) {
    // For alpha 200 and 42 points d is 20 and the step 10, so alpha reaches 0 after 20 of the 41
    // segments. With 2 points d is 0, and the whole alpha is dropped over the one segment.
    const float d = points * 0.5f - 1.0f;
    return d > 0.0f ? alpha / d : static_cast<float>(alpha);
  };
  const float s1 = step_of(c1.a(), n);
  const float s2 = step_of(c2.a(), n2);
  int alpha1 = c1.a();
  int alpha2 = c2.a();
  const node_vector<vector3d>& pa = first.curve_pts;
  const node_vector<vector3d>& pb = second.curve_pts;
  for (int i = 0; i + 1 < n; ++i) {
    // Held at 0, since a negative alpha would wrap to an almost opaque one in with_alpha.
    const int next1 = std::max(0, ftol_truncate(alpha1 - s1));
    const int next2 = std::max(0, ftol_truncate(alpha2 - s2));
    const color32 old1 = with_alpha(c1, alpha1), old2 = with_alpha(c2, alpha2);
    const color32 new1 = with_alpha(c1, next1), new2 = with_alpha(c2, next2);
    const size_t j = static_cast<size_t>(i);
    // The second curve may have fewer points than the first; its last point is then repeated.
    const vector3d& b_i = j < pb.size() ? pb[j] : pb.back();
    const vector3d& b_next = j + 1 < pb.size() ? pb[j + 1] : pb.back();
    // render_triangle colours its points p0, p2, p1 with its colours in order.
    render_triangle(pa[j], b_i, pa[j + 1], old1, new1, old2, ring.additive);
    render_triangle(b_next, pa[j + 1], b_i, new2, old2, new1, ring.additive);
    alpha1 = next1;
    alpha2 = next2;
  }
  gfxCloseMesh();
  gfxListAddScratchMesh(scratch, matrix4x4(), nullptr);
}

// Adds one triangle as its own section to the mesh that is being built, so it belongs between
// gfxCreateMesh and gfxCloseMesh.
void entity::render_triangle(const vector3d& p0, const vector3d& p1, const vector3d& p2, color32 ca, color32 cb,
                             color32 cc, bool) {
  gfxIndexPair* pairs = nullptr;
  gfxPositionRecord* positions = nullptr;
  gfxAttributeRecord* attributes = nullptr;
  gfxMeshAddSection(5, 3, 3, &pairs, &positions, &attributes);
  // If the section did not supply its arrays, this triangle is left out and the rest of the strip
  // goes on.
  if (pairs == nullptr || positions == nullptr || attributes == nullptr) return;
  const vector3d* points[3] = {&p0, &p1, &p2};
  // The last two colours change places here: p1 gets cc and p2 gets cb, which the calls in
  // render_motion_trail rely on.
  const color32 colors[3] = {ca, cc, cb};
  for (int i = 0; i < 3; ++i) {
    positions[i] = {points[i]->x, points[i]->y, points[i]->z, 0.0f, 0.0f, 0.0f};
    attributes[i] = gfxAttributeRecord{colors[i].word, {}};
  }
  // One strip per section: the repeated first and last vertices keep this triangle apart from the
  // sections before and after it.
  static constexpr uint16_t offsets[5] = {0, 0, 1, 2, 2};
  for (int i = 0; i < 5; ++i) {
    // The offsets are added to the values already in the pairs, not stored over them, so any
    // starting index found there is kept.
    pairs[i].position = static_cast<uint16_t>(pairs[i].position + offsets[i]);
    pairs[i].attribute = static_cast<uint16_t>(pairs[i].attribute + offsets[i]);
  }
  const vector3d centre = (p0 + p1) * 0.5f;
  gfxMeshSetSphere(gfxVec4{centre.x, centre.y, centre.z, 1.0f}, (p0 - p1).length());
}

// ---- footsteps ----

void entity::hook_footstep_sounds() {
  if (!sound) return;
  for (int index : {FOOTSTEP_L, FOOTSTEP_R}) get_signal(index)->add_callback(&footstep, nullptr, false);
}

// ---- the world's entry points ----

void install_entity_frame_services() {
  entity_services& s = entity_services_table();
  s.frame_advance = [](entity* e, float dt) { e->frame_advance(dt); };
  // The table's signature carries no render context, so null is passed; render only hands it on to
  // render_motion_trail, which does not use it.
  s.render = [](entity* e, int pass_flags, float alpha) { e->render(nullptr, pass_flags, alpha); };
  s.record_last_position = [](entity* e) { e->post_frame(); };
  s.has_motion_trail = [](entity* e) { return e->has_motion_trail(); };
  s.has_motion_blur = [](entity* e) { return e->has_motion_blur(); };
  s.release_anim = [](entity* e, entity_anim* anim) { e->release_anim(anim); };
}

}  // namespace zv
