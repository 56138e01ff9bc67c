/*
 * Traces a beam entity through the level, draws it as a strip and reads its settings from chunk
 * files. frame_advance starts from the full reach, lets collide cut it at the world and at
 * entities or takes over the saved result, then tests the heroes, raises the signals, sets length
 * and runs the effects and the texture scroll. render draws from start to the length found there,
 * so a beam shows nothing before its first advance. compute_sector files the beam in the regions
 * its full reach passes through, and collide looks for entities in those regions alone.
 */
#include "visual/effects/beam.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/base/error_report.h"
#include "core/files/chunk_file.h"
#include "core/math/matrix4x4.h"
#include "core/signal/signal_manager.h"
#include "entity/base/entity_handle.h"
#include "entity/base/section_tokens.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/mesh/pmesh.h"
#include "visual/reps/visual_reps.h"
#include "world/collision/segment_entity_test.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

constexpr const char* beam_signal_names[] = {"beam::ENTER", "beam::LEAVE"};
constexpr const char* beam_rep_name = "_beam";

// The shared quad rep of every beam, made on first need.
visual_rep* take_beam_rep() {
  // The entry's count is the number of beams sharing the rep; the take in the constructor is paid
  // back by release_beam_rep in the destructor.
  if (auto* e = mesh_bank().find(pooled_string(beam_rep_name))) {
    ++e->count;
    return e->instance;
  }
  auto* quad = new pmesh(0u);
  quad->make_quad();
  mesh_bank().insert(pooled_string(beam_rep_name), quad);
  return quad;
}
// A scroll pair (a, b) brought back by whole steps of 1 until a lies within (-1, 1), keeping b - a:
// step by step near the range, through fmod further out, where the same steps give the same
// result (a loop of steps never ended at 2^24, where taking 1 away changes nothing, nor at
// infinity). A pair that is no longer a number starts again from (0, 1).
void wrap_scroll(float& a, float& b) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    a = 0.0f;
    b = 1.0f;
    return;
  }
  if (std::fabs(a) > 64.0f) {
    const float rest = std::fmod(a, 1.0f);  // exact, with the sign of a, as the steps leave it
    // Must come before a is overwritten, as it needs the old value: (100.25, 101.25) has rest
    // 0.25, so b loses 100 and the pair becomes (0.25, 1.25).
    b -= a - rest;
    a = rest + 0.0f;  // the steps end on +0, not -0
    return;
  }
  while (a >= 1.0f) a -= 1.0f, b -= 1.0f;
  while (a <= -1.0f) a += 1.0f, b += 1.0f;
}

// Gives the reference back only while the bank still holds this very rep (a level unload may have
// emptied the bank first).
void release_beam_rep(visual_rep* rep) {
  auto* e = mesh_bank().find(pooled_string(beam_rep_name));
  if (rep == nullptr || e == nullptr || e->instance != rep) return;
  if (--e->count > 0) return;
  // The rep is deleted first because its pointer is read from the entry, which erase takes away.
  delete e->instance;
  mesh_bank().erase(e);
}

level_terrain* world_terrain() { return level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr; }

// With no query function installed the answer is false, so beams then pass through entities and
// heroes alike.
bool segment_hits(const vector3d& a, const vector3d& b, entity* e, vector3d& hit, vector3d& normal) {
  auto test = installed_entity_segment_queries().segment_entity_test;
  return test != nullptr && test(a, b, e, hit, normal, 1.0f, true);
}

// One crossed triangle is enough; the point of crossing is thrown away.
bool portal_segment_test(const level_portal& p, const vector3d& a, const vector3d& b) {
  vector3d hit;
  for (int t = 0; t < p.get_triangle_count(); ++t)
    if (p.segment_face_test(t, a, b, hit)) return true;
  return false;
}

}  // namespace

beam::beam(const entity_id& identity, uint32_t creation_flags) : entity(identity, entity_flavor::BEAM, creation_flags) {
  vrep = take_beam_rep();
  flag_word1 |= F1_HAS_MESH | F1_VISIBLE;
}

beam::~beam() {
  effects.clear();
  release_beam_rep(vrep);
  // The entity destructor runs after this one and must not find a pointer to a rep that may be
  // gone.
  vrep = nullptr;
}

pooled_string beam::get_signal_name(int index) {
  // The name table has to keep the order of the enum: ENTER picks entry 0, LEAVE entry 1.
  if (index == ENTER || index == LEAVE) return pooled_string(beam_signal_names[index - ENTER]);
  return entity::get_signal_name(index);
}

int beam::find_signal(const char* name) {
  const size_t n = std::strlen(name);
  for (int i = 0; i < 2; ++i) {
    const size_t full = std::strlen(beam_signal_names[i]);
    // Compares the tail of the full name: "::LEAVE" has 7 characters of 11, so the comparison
    // starts at offset 4. A name longer than the full one is ruled out first, which keeps the
    // offset from wrapping below zero.
    if (n <= full && std::strcmp(beam_signal_names[i] + (full - n), name) == 0) return ENTER + i;
  }
  return entity::get_signal_id(name);
}

void register_beam_signal_names() {
  if (signal_manager::instance == nullptr) fatal_error_cstr("register_beam_signal_names: no signal manager");
  for (int i = 0; i < 2; ++i)
    signal_manager::instance->register_signal(pooled_string(beam_signal_names[i]), static_cast<uint16_t>(beam::ENTER + i));
}

// Clamps to 0..max_length, so max_length has to be set first: with a reach of 30, 45 becomes 30. A
// reach shortened later does not pull start back, which is why render checks start against length.
void beam::set_start(float s) { start = s < 0.0f ? 0.0f : (s > max_length ? max_length : s); }

void beam::set_point_to_point(const vector3d& a, const vector3d& b) {
  const vector3d d = b - a;
  const float dist = d.length();
  max_length = dist;
  start = 0.0f;
  // When a and b coincide there is no direction to take, so the beam keeps its place and facing
  // and just gets a reach of 0.
  if (dist != 0.0f) {
    po rotation;
    // Along the z axis the cross product below is zero and gives no axis to turn about. +z keeps
    // the default rotation, -z takes half a turn about y.
    if (d.x == 0.0f && d.y == 0.0f) {
      if (d.z < 0.0f) rotation.make_rotate_y(3.14159265f);
    } else {
      const vector3d u = d * (1.0f / dist);
      const vector3d axis = vector3d_cross(u, vector3d(0.0f, 0.0f, 1.0f));
      float dot = u.z;
      // Rounding can push u.z just past 1 in size, and acos of such a value is not a number.
      if (dot < -1.0f || dot > 1.0f) {
        gfxPrintf("Woah, bad dot product, man.  dot %g, vec (%g %g %g), %g\n", static_cast<double>(dot),
                  static_cast<double>(u.x), static_cast<double>(u.y), static_cast<double>(u.z),
                  static_cast<double>(1.0f / dist));
        dot = dot < -1.0f ? -1.0f : 1.0f;
      }
      rotation.make_rotate_axis(axis, std::acos(dot));
    }
    rotation.set_position(a);
    set_rel_po(rotation);
    dirty_family(false);
    po_changed();
  }
  // Needed here as well as in po_changed, which is not called when the distance is 0.
  beam_flags &= ~COLLISION_VALID;
}

// Cuts end_point back from the full reach, world first, then entities. Each test runs on the
// segment left by the one before, so the nearest hit wins: world at 20 and an entity at 12 leave
// 12, and a second entity at 15 is then out of reach.
void beam::collide(const vector3d& p) {
  if ((beam_flags & NO_WORLD) == 0) {
    if (level_terrain* t = world_terrain(); t != nullptr && t->intersect_segment(p, end_point, impact_point, impact_normal)) {
      end_point = impact_point;
      beam_flags |= HIT_WORLD;
    }
  }
  if ((beam_flags & NO_BEAMABLE) == 0) {
    // An entity can be listed in several of the beam's regions; the fresh stamp lets the pass test
    // it once.
    const int stamp = ++entity::pair_counter;
    for (level_region_entry* entry : regions) {
      for (entity* e : entry->get_region()->get_flagged_entities()) {
        if (e == nullptr || e == this || !e->are_collisions_enabled() || e->query_stamp == stamp) continue;
        e->query_stamp = stamp;
        if ((e->flag_word2 & F2_BEAMABLE) == 0) continue;
        if (segment_hits(p, end_point, e, impact_point, impact_normal)) end_point = impact_point;
      }
    }
  }
  beam_flags |= COLLISION_VALID;
  // Saved before frame_advance tests the heroes, so a hero's cut is not carried over to later
  // frames.
  last_end_point_ = end_point;
  last_impact_point_ = impact_point;
  last_impact_normal_ = impact_normal;
  last_hit_world_ = (beam_flags & HIT_WORLD) != 0;
}

void beam::frame_advance(float dt) {
  const po& abs = *get_abs_po();
  const vector3d p = abs.get_position();
  const vector3d z = abs.get_z_facing();
  // The full reach is the answer if nothing is hit, and the segment that collide shortens.
  end_point = impact_point = p + z * max_length;
  beam_flags &= ~HIT_WORLD;
  const bool hero_stops = (beam_flags & HERO_INSIDE) != 0 && (beam_flags & NO_HERO) == 0;
  if ((beam_flags & COLLISION_VALID) == 0 || (beam_flags & DYNAMIC_COLLISION) != 0 || hero_stops) {
    collide(p);
  } else {
    // Nothing moved since the last pass: its answer still stands.
    end_point = last_end_point_;
    impact_point = last_impact_point_;
    impact_normal = last_impact_normal_;
    if (last_hit_world_) beam_flags |= HIT_WORLD;
  }

  // A signal handler may delete this beam. The handle then compares equal to null, and the
  // function has to return without touching a member.
  const entity_handle self(this);
  // length is still the previous frame's here, as it is updated further down; a new or reset beam
  // therefore skips the heroes on its first advance.
  if (length > 0.01f && world_dynamics_system::instance != nullptr) {
    bool hit_any = false;
    for (entity* hero : world_dynamics_system::instance->heroes) {
      if (hero == nullptr) continue;
      vector3d hit, normal;
      // Unless NO_HERO is set, a hit shortens end_point, so the next hero is tested against the
      // shorter beam and one standing behind the first is not hit.
      if (!segment_hits(p, end_point, hero, hit, normal)) continue;
      hit_any = true;
      if ((beam_flags & NO_HERO) == 0) {
        end_point = hit;
        impact_point = p + z * length;
        impact_normal = z * -1.0f;
      } else {
        // With NO_HERO the beam runs on through the hero; the hit is still recorded and the
        // signals are still raised.
        impact_point = hit;
        impact_normal = normal;
      }
      // The flag makes ENTER a single event: it is raised on the first frame with a hero in the
      // beam, not again while one stays or a second steps in.
      if ((beam_flags & HERO_INSIDE) == 0) {
        beam_flags |= HERO_INSIDE;
        raise_signal(ENTER);
        if (self == nullptr) return;
      }
    }
    // LEAVE waits until no hero at all is hit.
    if (!hit_any && (beam_flags & HERO_INSIDE) != 0) {
      beam_flags &= ~HERO_INSIDE;
      raise_signal(LEAVE);
      if (self == nullptr) return;
    }
  }
  // Measured along the facing, so a beam from p stopped 12 units ahead gets length 12.
  length = vector3d_dot(end_point - p, z);

  for (size_t i = 0; i < effects.size();) {
    effects[i]->frame_advance(dt);
    if (effects[i]->is_finished()) {
      // The next list slides into slot i, so i must not move on.
      effects.erase(effects.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }

  if (uv_anim) {
    u_a += dt * u_speed;
    u_b += dt * u_speed;
    v_a += dt * v_speed;
    v_b += dt * v_speed;
    // Both ends of a pair moved by the same amount and are wrapped together, so the scroll stays
    // small while the number of tiles shown is unchanged.
    wrap_scroll(u_a, u_b);
    wrap_scroll(v_a, v_b);
  }
}

void beam::render(render_context* context, int pass_flags, float alpha) {
  (void)context;
  // Covers an empty beam and one whose start offset lies at or beyond the point where it was
  // stopped.
  if (length <= 0.0f || start >= length) return;
  entity* eye_entity = world_dynamics_system::instance != nullptr ? world_dynamics_system::instance->heroes[0] : nullptr;
  // No hero (a level being set up, a test of the render alone): nothing to face.
  if (eye_entity == nullptr) return;
  const po& abs = *get_abs_po();
  const vector3d d = eye_entity->get_abs_position() - abs.get_position();
  // The hero's offset in the beam's own x and y. The part along z is left out because the strip
  // can turn about its axis but not tilt.
  const float ex = vector3d_dot(d, abs.get_x_facing()), ey = vector3d_dot(d, abs.get_y_facing());
  const float l2 = ex * ex + ey * ey;
  // A hero within about 0.03 of the axis gives no usable direction to face, and dividing by the
  // distance would blow up.
  if (l2 <= 0.001f) return;
  const float inv = 1.0f / std::sqrt(l2);
  const float w = thickness * 0.5f;
  // The side vector is the hero's direction turned by 90 degrees and scaled to half the thickness.
  // For a hero at local (2, 0) and thickness 0.05 it is (0, 0.025), so the strip spans y -0.025 to
  // 0.025 and faces +x.
  const float sx = -ey * inv * w, sy = ex * inv * w;
  const vector3d corners[4] = {vector3d(-sx, -sy, start), vector3d(sx, sy, start), vector3d(sx, sy, length),
                               vector3d(-sx, -sy, length)};
  // Added to v_b, which starts at 1: 2 tiles per meter over length 5 gives e = 9, so v runs from 0
  // to 10. With the default of -1 the extra is 0 and the texture is stretched once over the beam.
  const float e = tiles_per_meter > 0.0f ? tiles_per_meter * length - 1.0f : 0.0f;
  const float uv[4][2] = {{u_a, v_a}, {u_b, v_a}, {u_b, v_b + e}, {u_a, v_b + e}};

  const int strip_mesh = gfxCreateMesh(4);
  if (strip_mesh == -1) return;
  mat.set_blend_mode(additive ? 3 : 2);
  // The calls from here to gfxCloseMesh do not name the mesh, so they belong to the one just
  // created and must stay between create and close.
  gfxMeshSetMaterial(mat.record());
  gfxIndexPair* pairs = nullptr;
  gfxPositionRecord* positions = nullptr;
  gfxAttributeRecord* attributes = nullptr;
  gfxMeshAddSection(4, 4, 4, &pairs, &positions, &attributes);
  if (pairs != nullptr && positions != nullptr && attributes != nullptr) {
    for (int i = 0; i < 4; ++i) {
      positions[i] = {corners[i].x, corners[i].y, corners[i].z, 0.0f, 0.0f, 0.0f};
      attributes[i] = gfxAttributeRecord{color.word, {{uv[i][0], uv[i][1]}, {0.0f, 0.0f}, {0.0f, 0.0f}}};
    }
    // The quad's corners go round; the strip takes them as 0, 1, 3, 2.
    static constexpr uint16_t strip[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
      // The corner number is added to the value gfxMeshAddSection left in the pair, not written
      // over it.
      pairs[i].position = static_cast<uint16_t>(pairs[i].position + strip[i]);
      pairs[i].attribute = static_cast<uint16_t>(pairs[i].attribute + strip[i]);
    }
  }
  // In the beam's own space: a beam of length 10 gets its centre at z 5 and radius 5.
  gfxMeshSetSphere(gfxVec4{0.0f, 0.0f, length * 0.5f, 1.0f}, length * 0.5f);
  gfxCloseMesh();
  gfxListAddScratchMesh(strip_mesh, matrix4x4(abs), nullptr);
  render_visual_rep(0, pass_flags | 0x20, get_light_set(), additive ? 0x200u : 0u, alpha);
}

// Keys act as they are read, so their order can matter. One that is not the beam's goes to the
// entity, whose answer tells the caller whether it was known.
bool beam::handle_enx_chunk(chunk_file& file, const pooled_string& label) {
  if (label == "length") {
    file.read_float(max_length);
  } else if (label == "dynamic_collision") {
    beam_flags |= DYNAMIC_COLLISION;
  } else if (label == "static_collision") {
    beam_flags &= ~DYNAMIC_COLLISION;
  } else if (label == "width" || label == "thickness") {
    file.read_float(thickness);
  } else if (label == "additive") {
    additive = true;
  } else if (label == "tiles_per_meter") {
    file.read_float(tiles_per_meter);
  } else if (label == "dir") {
    vector3d dir;
    file.read_float(dir.x);
    file.read_float(dir.y);
    file.read_float(dir.z);
    if (dir.length2() > 1e-10f) dir = dir * (1.0f / dir.length());
    const vector3d at = get_abs_position();
    // Uses the reach read so far, so "length" belongs before "dir": after length 10, dir (0, 3, 4)
    // becomes (0, 0.6, 0.8) and the beam aims at a point 10 away. It also sets start back to 0.
    set_point_to_point(at, at + dir * max_length);
  } else if (label == "color") {
    float c[4];
    file.read_vector4(c);
    color = color32(unit_to_byte(c[0]), unit_to_byte(c[1]), unit_to_byte(c[2]), unit_to_byte(c[3]));
  } else if (label == "texture") {
    pooled_string name;
    file.read_string(name);
    mat.set_texture(name);
  } else if (label == "effects:") {
    pooled_string type;
    while (section_tokens::next_in_section(file, type)) {
      // Built without an owner, and a list without one does not advance. make_instance clones it
      // with the new beam as owner, and there it runs.
      auto list = std::make_unique<beam_effect_list>(nullptr);
      list->read_effect(file, type.c_str());
      append_effect(std::move(list));
    }
  } else if (label == "collision:") {
    pooled_string word;
    while (section_tokens::next_in_section(file, word)) {
      // Makes the words case-insensitive. They apply in turn, so "NONE" followed by "HERO" leaves
      // a beam that heroes alone stop; a word not in the list is skipped.
      word.to_upper();
      if (word == "HERO") beam_flags &= ~NO_HERO;
      else if (word == "NO_HERO") beam_flags |= NO_HERO;
      else if (word == "BEAMABLE") beam_flags &= ~NO_BEAMABLE;
      else if (word == "NO_BEAMABLE") beam_flags |= NO_BEAMABLE;
      else if (word == "WORLD") beam_flags &= ~NO_WORLD;
      else if (word == "NO_WORLD") beam_flags |= NO_WORLD;
      else if (word == "ALL") beam_flags &= ~(NO_HERO | NO_BEAMABLE | NO_WORLD);
      else if (word == "NONE") beam_flags |= NO_HERO | NO_BEAMABLE | NO_WORLD;
    }
  } else {
    return entity::handle_enx_chunk(file, label);
  }
  return true;
}

bool beam::parse_instance(const pooled_string& label, chunk_file& file) {
  if (label != "beam:") return entity::parse_instance(label, file);
  pooled_string key;
  while (section_tokens::next_in_section(file, key)) {
    if (!handle_enx_chunk(file, key)) {
      fatal_errorf("%s: unknown keyword '%s' in beam section", file.get_filename().c_str(), key.c_str());
    }
  }
  // Comes after all keys, since the reach and direction they set decide which regions the beam is
  // filed in.
  compute_sector(world_terrain(), false);
  return true;
}

entity* beam::make_instance(const entity_id& identity, uint32_t construction_flags) {
  auto* b = new beam(identity, construction_flags);
  entity::copy_instance_data(*b, *this);
  b->additive = additive;
  b->thickness = thickness;
  // Has to precede set_start, which would otherwise clamp against the new beam's default reach of
  // 30.
  b->set_max_length(max_length);
  b->color = color;
  b->set_start(start);
  b->mat = mat;
  for (const auto& list : effects) b->effects.emplace_back(list->clone(b));
  b->next_effect_id = 0;
  return b;
}

void beam::set_visible(bool on) {
  // Read before the base call changes the answer.
  const bool changed = is_visible() != on;
  entity::set_visible(on);
  // needs_frame_advance follows visibility, so the regions' frame lists are out of date after a
  // change.
  if (changed) update_region_frame_lists();
}

// Files the beam in the region of its origin and in those its segment reaches through open
// portals. The untrimmed reach is used, so the filing does not depend on what currently stops the
// beam.
void beam::compute_sector(level_terrain* terrain, bool) {
  flag_word2 &= ~F2_REFILE_PENDING;
  if ((flag_word1 & F1_REGIONS_FORCED) != 0 || (flag_word1 & 0x1u) != 0) return;
  const vector3d p = get_abs_position();
  level_region_entry* entry = terrain != nullptr ? terrain->find_region_entry(p) : nullptr;
  // An origin outside the regions clears primary_region but leaves the regions list as it was.
  if (entry == nullptr) {
    primary_region = nullptr;
    return;
  }
  const vector3d end = p + get_abs_po()->get_z_facing() * max_length;
  const int stamp = ++region_visit_stamp;
  primary_region = entry;
  node_vector<level_region_entry*> reached{entry};
  entry->get_region()->visit_stamp = stamp;
  // Walks by index because reached grows inside the loop, which could invalidate iterators.
  for (size_t i = 0; i < reached.size(); ++i) {
    for (const level_portal_link& through : reached[i]->get_links()) {
      level_region* far = through.far_entry->get_region();
      // The stamp keeps a region from being entered twice, so rings of portals end. A region is
      // stamped once a portal lets the beam in, so one missed through a first portal can still be
      // reached through another.
      if (far->visit_stamp == stamp || through.portal->is_closed() || !portal_segment_test(*through.portal, p, end)) continue;
      far->visit_stamp = stamp;
      reached.push_back(through.far_entry);
    }
  }
  // Regions without this pass's stamp are no longer touched; the beam leaves them before the new
  // ones are added.
  for (auto it = regions.begin(); it != regions.end();) {
    if ((*it)->get_region()->visit_stamp != stamp) {
      remove_from_region((*it)->get_region());
      it = regions.erase(it);
    } else {
      ++it;
    }
  }
  for (level_region_entry* r : reached) {
    // add_region's answer keeps the beam from being entered again in a region it already held.
    if (add_region(r)) add_to_region(r->get_region());
  }
}

uint32_t beam::get_render_passes() {
  uint32_t passes = entity::get_render_passes();
  // The default colour has alpha 128, so a beam is translucent unless it is made opaque and not
  // additive.
  if (color.a() < 255 || additive) passes |= PASS_TRANSLUCENT;
  return passes;
}

void beam::reset(uint32_t new_flags) {
  entity::reset(new_flags);
  thickness = 0.05f;
  max_length = 30.0f;
  start = 0.0f;
  color = default_color;
  // Clearing COLLISION_VALID with the rest forces a fresh collision pass on the next advance.
  beam_flags = 0;
  length = 0.0f;
  additive = false;
  next_effect_id = 0;
  // Set again after entity::reset, as in the constructor, so a reset beam is drawn whatever the
  // base did to the flags.
  flag_word1 |= F1_HAS_MESH | F1_VISIBLE;
}

void beam::remove_from_world() {
  entity::remove_from_world();
  effects.clear();
  mat = material();
}

// An id is not an index: finished lists are erased and the others move up, so kill_effect searches
// by id.
int beam::append_effect(std::unique_ptr<beam_effect_list> list) {
  const int16_t given = next_effect_id;
  next_effect_id = static_cast<int16_t>(next_effect_id + 1);
  list->set_id(given);
  effects.push_back(std::move(list));
  return given;
}

// The beam deletes the list from here on, so the caller must not. Just its id is set; a list built
// without an owner stays idle.
int beam::add_effect_list(beam_effect_list* list) {
  if (list == nullptr) return -1;
  return append_effect(std::unique_ptr<beam_effect_list>(list));
}

// The add functions differ only in the effect they set. Nothing is written to the beam yet: the
// from value arrives in the frame_advance that ends the delay. A negative loop_delay plays the
// effect once.
int beam::add_color_effect(color32 from, color32 to, float duration, float delay, float loop_delay, bool invert) {
  auto list = std::make_unique<beam_effect_list>(this);
  list->set_color_effect(from, to, duration, delay, loop_delay, invert);
  return append_effect(std::move(list));
}
int beam::add_width_effect(float from, float to, float duration, float delay, float loop_delay, bool invert) {
  auto list = std::make_unique<beam_effect_list>(this);
  list->set_width_effect(from, to, duration, delay, loop_delay, invert);
  return append_effect(std::move(list));
}
// The two flags replace from or to by the beam's max_length, read when the ramp begins and not at
// this call.
int beam::add_length_effect(float from, float to, float duration, float delay, float loop_delay, bool invert,
                            bool start_max_length, bool end_max_length) {
  auto list = std::make_unique<beam_effect_list>(this);
  list->set_length_effect(from, to, duration, delay, loop_delay, invert, start_max_length, end_max_length);
  return append_effect(std::move(list));
}
int beam::add_start_effect(float from, float to, float duration, float delay, float loop_delay, bool invert,
                           bool start_max_length, bool end_max_length) {
  auto list = std::make_unique<beam_effect_list>(this);
  list->set_start_effect(from, to, duration, delay, loop_delay, invert, start_max_length, end_max_length);
  return append_effect(std::move(list));
}
int beam::add_alpha_effect(uint8_t from, uint8_t to, float duration, float delay, float loop_delay, bool invert) {
  auto list = std::make_unique<beam_effect_list>(this);
  list->set_alpha_effect(from, to, duration, delay, loop_delay, invert);
  return append_effect(std::move(list));
}

// Marks the first list with this id as finished and does not erase it; an unknown id changes
// nothing. With apply_end the effect's end value is written to the beam at once.
void beam::kill_effect(int effect_id, bool apply_end) {
  for (auto& list : effects) {
    if (list->get_id() == effect_id) {
      list->kill(apply_end);
      return;
    }
  }
}
void beam::kill_all_effects(bool apply_end) {
  for (auto& list : effects) list->kill(apply_end);
}

}  // namespace zv
