/*
 * Reads particle parameter files, moves the particles of each generator and turns them into draw
 * records. The particles live in a ring: emit writes at head, update ages and moves the span from
 * tail to head and then advances tail, and render walks the same span. frame_advance makes the
 * rings on a visible frame that finds none, which also enters the generator in the global list;
 * free_rings undoes both. A prototype and its instances share one parameter block, while rings,
 * forces and timers belong to each generator.
 */
#include "visual/effects/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/config/startup_options.h"
#include "core/files/chunk_file.h"
#include "core/text/split_path.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/reps/billboard.h"
#include "visual/reps/visual_reps.h"
#include "visual/view/geometry_manager.h"
#include "visual/visual_rep.h"
#include "world/game/application.h"
#include "world/level_space.h"
#include "world/level_world.h"

namespace zv {

namespace {

// The largest finite float. update starts its bounds from it, and finding it unchanged afterwards
// means that no particle was alive.
constexpr float far_away = 3.4028235e38f;
constexpr float full_turn = 6.2831855f;
// Beyond the level tree's on-plane band (0.01), within which a step does not count as crossing.
constexpr float surface_gap = 0.02f;

float unit() { return zv_rand_unit(); }
// Keeps the inverse finite for a time of 0. render does not multiply by that huge result, because
// neither the time lived nor the time remaining is ever below 0.
float inverse_or_far(float t) { return t != 0.0f ? 1.0f / t : 1e25f; }

struct flag_name {
  const char* name;
  int bit;
};
constexpr flag_name flag_names[] = {
    {"GENERATOR_ORIENTED", particle_params::GENERATOR_ORIENTED},
    {"DIRECTION_ORIENTED", particle_params::DIRECTION_ORIENTED},
    {"ASYNC_ANIMS", particle_params::ASYNC_ANIMS},
    {"SYNC_ANIMS", particle_params::SYNC_ANIMS},
    {"LOCAL_SPACE", particle_params::LOCAL_SPACE},
    {"BSP_COLLISION", particle_params::BSP_COLLISION},
    {"NO_BACKFACE_CULL", particle_params::NO_BACKFACE_CULL},
};

// Turns 0..255 file values into 0..1. One value out of range gives a single warning for the whole
// colour, and then each component is clamped.
void read_color(chunk_file& file, float (&out)[4], const char* which, const pooled_string& file_name) {
  float c[4];
  file.read_vector4(c);
  bool outside = false;
  for (int i = 0; i < 4; ++i) {
    out[i] = c[i] / 255.0f;
    // A value that is not a number is out of range too.
    if (!(out[i] >= 0.0f && out[i] <= 1.0f)) outside = true;
  }
  if (!outside) return;
  warningf("Particle %s out of range: %s", which, file_name.c_str());
  // The comparison is false for a value that is not a number, so it ends as 0 like a negative one.
  // A 510 in the file is 2.0 here and ends as 1.0.
  for (float& v : out) v = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// The frame table of an animated frame list: for frame i the first frame with its texture name.
void build_frame_table(particle_params& p, const billboard& b) {
  const gfxTexture* t = b.mat.get_layer0_texture();
  p.frame_table.clear();
  if (t == nullptr || t->kind != GFX_TEXTURE_LIST || t->frame_count < 2 || t->frames == nullptr) {
    // With the flag cleared, render passes no table to the batch.
    p.flags &= ~particle_params::FRAME_TABLE;
    return;
  }
  p.flags |= particle_params::FRAME_TABLE;
  // The entries are int16_t, so a frame index may not exceed 0x7fff.
  const auto n = static_cast<int>(std::min<uint32_t>(t->frame_count, 0x7fff));
  p.frame_table.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Frames named a, b, a give the table 0, 1, 0. A missing frame matches nothing and keeps its
    // own index.
    int first = i;
    for (int j = 0; j < i; ++j) {
      const gfxTexture* a = t->frames[j];
      const gfxTexture* c = t->frames[i];
      if (a != nullptr && c != nullptr && std::memcmp(a->name.bytes, c->name.bytes, sizeof a->name.bytes) == 0) {
        first = j;
        break;
      }
    }
    p.frame_table[static_cast<size_t>(i)] = static_cast<int16_t>(first);
  }
}

draw_record* application_records() {
  return application::instance != nullptr ? application::instance->get_draw_record_pool() : nullptr;
}

// Draw records when no application exists (a generator drawn by a test).
draw_record* own_records() {
  static draw_record records[particle_params::max_ring];
  return records;
}

}  // namespace

// Takes the scale out of a matrix, judging it by the x axis alone, so the scale is taken to be the
// same on all axes. A length of 2 gives a factor of 0.5; a length of 0 clears the axes instead of
// dividing by zero.
void normalize_scratch_po(po& p) {
  const float l = p.get_x_facing().length();
  if (l >= 0.999f && l <= 1.001f) return;
  const float k = l != 0.0f ? 1.0f / l : 0.0f;
  for (int i = 0; i < 12; ++i) {
    // Elements 3, 7 and 11 are not part of the scaling and keep their values.
    if ((i & 3) != 3) p.m[i] *= k;
  }
}

// ---- The list ----

particle_generator_list& particle_generators() {
  static particle_generator_list list;
  return list;
}

// A generator that is not in the list is left alone.
void particle_generator_list::remove(particle_generator* g) {
  auto it = std::find(list_.begin(), list_.end(), g);
  if (it != list_.end()) list_.erase(it);
}

bool particle_generator_list::contains(const particle_generator* g) const {
  return std::find(list_.begin(), list_.end(), g) != list_.end();
}

void particle_generator_list::prune() {
  // The index moves on only when a generator stays: free_rings erases the entry and the next one
  // slides into slot i. This relies on each listed generator having its particle ring, since
  // free_rings leaves the list untouched without one and the loop would not end.
  for (size_t i = 0; i < list_.size();) {
    particle_generator* g = list_[i];
    if (!g->is_active() && !g->is_rendered()) {
      g->free_rings();  // takes it out of the list
    } else {
      ++i;
    }
  }
}

// ---- The generator ----

particle_generator::particle_generator(const pooled_string& name, const entity_id& identity, entity_flavor kind,
                                       uint32_t creation_flags)
    : entity(identity, kind, creation_flags), params(std::make_shared<particle_params>()) {
  world_center = get_abs_position();
  // read_params opens the file named in the parameters, so the name has to be set before the call.
  params->file_name = name + ".ent";
  read_params();
  radius = params->initial_radius();
}

// The parameters are shared with the prototype and no file is read. The forces are copied instead,
// because update writes world positions into the topoint ones, and these differ for each
// generator.
particle_generator::particle_generator(const particle_generator& prototype, const entity_id& identity, uint32_t creation)
    : entity(identity, entity_flavor::PARTICLE, creation | 0x8000200u), params(prototype.params),
      forces(prototype.forces) {
  entity::copy_instance_data(*this, const_cast<particle_generator&>(prototype));
  // Instances are made shown, whatever the prototype's state.
  flag_word1 |= creation | 0x8000200u | F1_HAS_MESH;
  world_center = get_abs_position();
  radius = params->initial_radius();
}

// free_rings also takes the generator out of the global list; a pointer left there would be
// followed by the next prune.
particle_generator::~particle_generator() { free_rings(); }

entity* particle_generator::make_instance(const entity_id& identity, uint32_t construction_flags) {
  return new particle_generator(*this, identity, construction_flags);
}

void particle_generator::reset(uint32_t new_flags) {
  entity::reset(new_flags | 0x8000200u);
  flag_word1 |= F1_HAS_MESH;
  emission_timer = 0.0f;
  free_rings();
  head = tail = 0;
  has_last_position = false;
}

void particle_generator::set_visible(bool on) {
  // Taken before entity::set_visible changes the answer, so the region lists are updated only on a
  // real change.
  const bool changed = is_visible() != on;
  // Makes a particle due at once, since the next step takes the timer below 0. This happens on
  // each call that shows the generator, even if it was visible already.
  if (on) emission_timer = 0.0f;
  entity::set_visible(on);
  if (changed) update_region_frame_lists();
}

// A visual rep wins over a mesh. The value 3 means a bare mesh and -1 means nothing to draw; emit
// and render choose their branches by it.
int particle_generator::kind() const {
  if (vrep != nullptr) return vrep->get_kind();
  return mesh != nullptr ? 3 : -1;
}

// Can be called again when there are no rings: deleting a null pointer does nothing, and the list
// is touched only if the particles exist.
void particle_generator::free_rings() {
  if (particles != nullptr) particle_generators().remove(this);
  ::operator delete(particles, std::nothrow);
  ::operator delete(spins, std::nothrow);
  particles = nullptr;
  spins = nullptr;
  head = tail = 0;
}

// Makes both rings or neither, so a failure leaves the generator as it was before the call. The
// size comes from read_params and must not change while the rings exist, because every walk wraps
// at it.
bool particle_generator::allocate_rings() {
  const auto n = static_cast<size_t>(params->max_particles);
  particles = static_cast<particle*>(::operator new(n * sizeof(particle), std::nothrow));
  if (particles == nullptr) return false;
  // Zeroed particles have no time remaining and so count as dead.
  std::memset(particles, 0, n * sizeof(particle));
  // Without a rotation period there is no spin ring, and emit and render take a null spins as
  // "does not rotate".
  if (params->rotation_period != 0.0f) {
    spins = static_cast<particle_spin*>(::operator new(n * sizeof(particle_spin), std::nothrow));
    if (spins == nullptr) {
      ::operator delete(particles, std::nothrow);
      particles = nullptr;
      return false;
    }
    std::memset(spins, 0, n * sizeof(particle_spin));
  }
  head = tail = 0;
  particle_generators().add(this);
  return true;
}

void particle_generator::read_params() {
  particle_params& p = *params;
  chunk_file file;
  file.open(p.file_name, chunk_file::open_read);
  p.flags = 0;
  // Without an "onfor" key the cycle is 1e25 long, so the generator's age does not reach a silent
  // phase.
  p.on_time = 1e25f;
  p.off_time = 0.0f;
  p.fade_in = p.fade_out = 0.0f;
  for (int i = 0; i < 4; ++i) p.start_color[i] = p.end_color[i] = 1.0f;

  // This string is read only to move past it.
  pooled_string ignored;
  file.read_string(ignored);
  chunk_id look;
  file.read_id(look);
  pooled_string visrep;
  // A named look is only remembered here and loaded after the keyed section; an inline billboard
  // has to be read on the spot, because its data comes next in the file.
  if (look == "visrep") {
    file.read_string(visrep);
  } else {
    // The label is followed by an inline billboard, banked under the parameter file's base name.
    visual_rep* rep = load_visual_rep_from_chunk(file, file.get_filename(), visual_rep::BILLBOARD, 1);
    if (vrep != nullptr && vrep != rep) Unload_visual_rep(vrep);
    vrep = rep;
    build_frame_table(p, *static_cast<billboard*>(rep));
  }

  // The labels in the file are read but not compared, so the order of this table is the file
  // format. The null entry marks the place of the rate, which is read as an integer.
  float* const positional[] = {&p.life,       &p.life_variance, nullptr,         &p.rate_variance, &p.speed,
                               &p.speed_variance, &p.spread_angle, &p.tilt_angle,  &p.size_variance, &p.grow_time,
                               &p.shrink_time, &p.inherit_velocity, &p.jitter_xz, &p.jitter_y};
  for (float* value : positional) {
    chunk_id label;
    file.read_id(label);
    if (value != nullptr) {
      file.read_float(*value);
    } else {
      file.read_int(p.rate);
    }
  }

  // A reload starts with no forces, so they are not added a second time.
  forces.clear();
  for (;;) {
    chunk_id key;
    file.read_id(key);
    if (key == chunk_end_id) break;
    if (key == "rotation") {
      file.read_float(p.rotation_period);
      p.rotation_rate = p.rotation_period != 0.0f ? 1.0f / p.rotation_period : 0.0f;
    } else if (key == "fdscale") {
      file.read_float(p.fd_scale);
    } else if (key == "rotspdv") {
      file.read_float(p.spin_speed_variance);
    } else if (key == "rotstrtv") {
      file.read_float(p.spin_start_variance);
    } else if (key == "flags") {
      pooled_string text;
      file.read_string(text);
      // Text that begins with a digit is taken as a decimal bit mask.
      if (!text.empty() && text.c_str()[0] >= '0' && text.c_str()[0] <= '9') {
        p.flags = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
      } else {
        for (const flag_name& f : flag_names)
          if (std::strstr(text.c_str(), f.name) != nullptr) p.flags |= f.bit;
      }
    } else if (key == "startcolor") {
      read_color(file, p.start_color, "startcolor", p.file_name);
    } else if (key == "endcolor") {
      read_color(file, p.end_color, "endcolor", p.file_name);
    } else if (key == "onfor") {
      file.read_float(p.on_time);
    } else if (key == "offfor") {
      file.read_float(p.off_time);
    } else if (key == "fadeout") {
      file.read_float(p.fade_out);
    } else if (key == "fadein") {
      file.read_float(p.fade_in);
    } else if (key == "force") {
      pooled_string kind_name;
      file.read_string(kind_name);
      particle_force f{};
      file.read_float(f.vector.x);
      file.read_float(f.vector.y);
      file.read_float(f.vector.z);
      file.read_float(f.strength);
      file.read_float(f.max_speed);
      // For "topoint" the three numbers are a place in the generator's space. With LOCAL_SPACE the
      // point stays as set here; otherwise update transforms it to the world on each step, so that
      // it follows the generator.
      f.point = f.vector;
      f.inv_max_speed = 1.0f / f.max_speed;
      if (kind_name == "constant") f.flavor = particle_force::CONSTANT;
      else if (kind_name == "resist") f.flavor = particle_force::RESIST;
      else if (kind_name == "topoint") f.flavor = particle_force::TOPOINT;
      else fatal_error(pooled_string("Invalid force flavor in file ") + p.file_name);
      forces.push_back(f);
    } else {
      fatal_error(pooled_string("Unknown chunk type in ") + p.file_name);
    }
  }
  // Worked out after the loop because the fade times come from optional keys. A grow time of 0.5
  // gives an inverse of 2.
  p.inv_grow_time = inverse_or_far(p.grow_time);
  p.inv_shrink_time = inverse_or_far(p.shrink_time);
  p.inv_fade_in = inverse_or_far(p.fade_in);
  p.inv_fade_out = inverse_or_far(p.fade_out);

  // The named look had to wait for the keyed section, because NO_BACKFACE_CULL from the "flags"
  // key changes its materials.
  if (!visrep.empty()) {
    const pooled_string folder = file.get_dir();
    const pooled_string full = folder + visrep;
    if (visual_rep_kind_of_file(visrep) == visual_rep::BILLBOARD) {
      visual_rep* rep = load_new_visual_rep(full, 2);
      if (vrep != nullptr && vrep != rep) Unload_visual_rep(vrep);
      vrep = rep;
      if (rep != nullptr && rep->get_kind() == visual_rep::BILLBOARD && (p.flags & particle_params::NO_BACKFACE_CULL))
        static_cast<billboard*>(rep)->mat.gfx_record().flags &= ~0x800u;
    } else {
      gfxSetMeshPath(folder.c_str());
      pooled_string textures = folder;
      textures.to_lower();
      if (textures.find("entities") >= 0) {
        // The parent folder: cut the trailing separator, then back to the one before.
        const char* s = textures.c_str();
        // For "data\entities\" the cut starts at 13, on the last separator, and walks back to 5,
        // leaving "data\"; the textures are then looked for in "data\tga\".
        int cut = static_cast<int>(std::strlen(s)) - 1;
        while (cut > 0 && s[cut - 1] != '\\') --cut;
        textures = pooled_string(s, std::max(cut, 0));
      }
      textures = textures + "tga\\";
      gfxSetTexturePath(textures.c_str());
      path_parts parts;
      split_path(parts, visrep);
      if (startup_options::instance != nullptr && startup_options::instance->flags[startup_flag::CHATTY_LOAD])
        gfxPrintf("Loading %s mesh.\n", parts.name.c_str());
      mesh = gfxLoadMesh(parts.name.c_str());
      if (mesh != nullptr && (p.flags & particle_params::NO_BACKFACE_CULL)) {
        for (uint32_t i = 0; i < mesh->section_count; ++i)
          if (mesh->sections[i].material != nullptr) mesh->sections[i].material->flags &= ~0x800u;
      }
    }
  }

  flag_word1 |= F1_HAS_MESH;
  emission_timer = 0.0f;
  // In floats first: a huge or not-a-number product must not reach the integer conversion.
  const float wanted = static_cast<float>(p.rate) * p.life + 2.0f;
  // Rate times life is the number alive at a steady rate: 20 a second for 2.5 seconds gives 50,
  // and 2 more make 52. A result that is not a number fails the comparison and gives 2. The ring
  // needs at least 2 slots, because head equal to tail means empty and one slot therefore stays
  // unused.
  p.max_particles = wanted >= 2.0f ? static_cast<int>(std::min(wanted, 512.0f)) : 2;
  head = tail = 0;
}

void particle_generator::frame_advance(float dt) {
  if (vrep == nullptr && mesh == nullptr) return;
  entity::frame_advance(dt);
  po scratch = *get_abs_po();
  normalize_scratch_po(scratch);

  // A hidden generator emits nothing, but update still runs until its last particles have died.
  if (is_visible()) {
    if (particles == nullptr && !allocate_rings()) {
      debug_print("particle_generator::frame_advance: couldn't allocate particles.\n");
      // The next visible frame tries the allocation again.
      return;
    }
    emission_timer -= dt;
    // A step of 0 or less (a frozen entity) emits nothing: the generator's velocity is undefined.
    if (emission_timer <= 0.0f && dt > 0.0f) emit(dt, scratch);
  }
  if (particles != nullptr) {
    update(dt, scratch);
  } else {
    local_center = vector3d(0.0f, 0.0f, 0.0f);
    world_center = get_abs_position();
  }
  // Stored after emit, which spreads the new particles along the path from the previous position
  // to the present one.
  last_position = get_abs_position();
  has_last_position = true;
  if (!is_rendered()) {
    update_region_frame_lists();
    update_region_render_lists();
  }
}

// Emits every particle that has come due. A timer of 0 or less tells how long ago the current one
// was due, and each turn adds one interval until the timer is above 0. Needs the rings and a dt
// above 0, by which it divides.
void particle_generator::emit(float dt, const po& scratch) {
  const particle_params& p = *params;
  const bool local = (p.flags & particle_params::LOCAL_SPACE) != 0;
  const int k = kind();
  const vector3d from = get_last_position();
  const vector3d displacement = get_abs_position() - from;
  const vector3d gen_velocity = displacement * (1.0f / dt);
  const bool inherit_part = p.inherit_velocity < 1.0f;
  // Only local particles that take over less than the full generator velocity need it in the
  // generator's own space.
  const vector3d local_gen_velocity =
      local && inherit_part ? scratch.inverse_xform_vector(gen_velocity) : vector3d(0.0f, 0.0f, 0.0f);
  const float cycle = p.on_time + p.off_time;
  // More turns than the ring holds in one frame would only overwrite the particles just written (or
  // write nothing in the silent phase), and a timer too far below 0 for the interval to move it
  // would never end the loop: after max_particles turns the rest of the due time is let go.
  for (int turns = 0; emission_timer <= 0.0f; ++turns) {
    // With 2 seconds on and 3 off, an age of 6 falls at 1 in the cycle and emits, while an age of
    // 8 falls at 3 and is silent. The timer runs on through the silent phase, so no backlog bursts
    // out at its end.
    if (std::fmod(get_age(), cycle) < p.on_time) {
      particle& q = particles[head];
      // Places the particle where the generator was when it came due: with dt 0.1 and the timer at
      // -0.025, three quarters of the way along this frame's path. Without this a fast generator
      // would leave clumps.
      q.position = local ? vector3d(0.0f, 0.0f, 0.0f) : from + displacement * ((dt + emission_timer) / dt);
      vector3d jitter;
      jitter.x = -p.jitter_xz + 2.0f * p.jitter_xz * unit();
      jitter.y = -p.jitter_y + 2.0f * p.jitter_y * unit();
      jitter.z = -p.jitter_xz + 2.0f * p.jitter_xz * unit();
      q.position = q.position + (local ? jitter : scratch.xform_vector(jitter));
      const float s_speed = p.speed - unit() * p.speed * p.speed_variance;
      // The angle is in radians and measured from the y axis, so a spread of 0 sends the particles
      // straight along y.
      const float theta = -p.spread_angle + 2.0f * p.spread_angle * unit();
      vector3d dir(std::sin(theta) * s_speed, std::cos(theta) * s_speed, 0.0f);
      if (p.tilt_angle != 0.0f) {
        const float phi = -p.tilt_angle + 2.0f * p.tilt_angle * unit();
        // The tilt turns part of the y component into z and leaves the speed unchanged.
        dir = vector3d(dir.x, dir.y * std::cos(phi), -dir.y * std::sin(phi));
      }
      // Local particles are carried along by the generator, so the share they should not inherit
      // is taken away: 0.25 inherited subtracts 0.75 of the velocity. World particles start
      // without that motion and get the share added.
      if (local) {
        q.velocity = inherit_part ? dir - local_gen_velocity * (1.0f - p.inherit_velocity) : dir;
      } else {
        q.velocity = scratch.xform_vector(dir) + gen_velocity * p.inherit_velocity;
      }
      q.life = p.life - unit() * p.life * p.life_variance;
      // The timer is 0 or below here, so a late particle has already used part of its life: a life
      // of 2 with the timer at -0.025 leaves 1.975.
      q.remaining = q.life + emission_timer;
      q.size = 1.0f - unit() * p.size_variance;
      if (spins != nullptr) {
        particle_spin& s = spins[head];
        s.start_angle = unit() * p.spin_start_variance;
        s.speed_factor = 1.0f - unit() * p.spin_speed_variance;
        // render reads the axis only for kinds other than the billboard, so a fixed one will do.
        if (k == visual_rep::BILLBOARD) {
          s.axis = vector3d(0.0f, 1.0f, 0.0f);
        } else {
          s.axis.z = 2.0f * unit() - 1.0f;
          s.axis.y = 2.0f * unit() - 1.0f;
          s.axis.x = 2.0f * unit() - 1.0f;
          const float l2 = s.axis.length2();
          // A vector close to zero has no usable direction and is left unscaled rather than
          // divided by almost nothing.
          if (l2 > 1e-10f) s.axis = s.axis * (1.0f / std::sqrt(l2));
        }
      }
      if (++head == p.max_particles) head = 0;
      // A full ring gives up its oldest particle: when head runs into tail, tail moves on. A ring
      // of 4 thus holds at most 3.
      if (head == tail && ++tail == p.max_particles) tail = 0;
    }
    // The variance only lowers the rate, which lengthens the interval: rate 10 with variance 0.5
    // gives between 0.1 and 0.2 seconds. Rate 0 gives an infinite interval, so no further particle
    // comes due.
    const float interval = 1.0f / (static_cast<float>(p.rate) - unit() * static_cast<float>(p.rate) * p.rate_variance);
    // A negative or undefined interval (a negative rate, a variance above 1) would never end the
    // loop: emission stops as it does for rate 0.
    if (!(interval > 0.0f)) {
      emission_timer = 1e25f;
      break;
    }
    emission_timer += interval;
    if (turns + 1 >= p.max_particles && emission_timer <= 0.0f) {
      emission_timer = interval;
      break;
    }
  }
}

void particle_generator::update(float dt, const po& scratch) {
  const particle_params& p = *params;
  const int n = p.max_particles;
  const bool local = (p.flags & particle_params::LOCAL_SPACE) != 0;
  if (!local) {
    for (particle_force& f : forces)
      if (f.flavor == particle_force::TOPOINT) f.point = scratch.xform_point(f.vector);
  }
  level_terrain* terrain = nullptr;
  if ((p.flags & particle_params::BSP_COLLISION) && level_world::instance != nullptr)
    terrain = level_world::instance->get_terrain();

  vector3d lo(far_away, far_away, far_away), hi(-far_away, -far_away, -far_away);
  // The walk wraps at the ring's end: with 4 slots, tail 3 and head 1 it visits 3 and then 0.
  for (int i = tail; i != head; i = i + 1 == n ? 0 : i + 1) {
    particle& q = particles[i];
    if (q.remaining <= 0.0f) continue;  // died earlier, waiting for the tail to pass
    q.remaining -= dt;
    if (q.remaining <= 0.0f) continue;
    for (const particle_force& f : forces) {
      vector3d& v = q.velocity;
      if (f.flavor == particle_force::RESIST) {
        const float s2 = v.length2();
        // Resist acts only above max_speed and takes off dt times strength times the excess. Speed
        // 10 with limit 6, strength 2 and dt 0.1 loses 0.8 and becomes 9.2.
        if (s2 > f.max_speed * f.max_speed) {
          const float s = std::sqrt(s2);
          v = v * (1.0f + dt * f.strength * (s - f.max_speed) * (-1.0f / s));
        }
        continue;
      }
      if (f.flavor == particle_force::CONSTANT) {
        v = v + f.vector * dt;
      } else {
        vector3d e = f.point - q.position;
        float k = 1.0f / e.length();
        // Closer than 0.01 to the point, or exactly on it, the direction is unreliable or
        // undefined, so the pull goes along x instead.
        if (k > 100.0f) {
          e = vector3d(1.0f, 0.0f, 0.0f);
          k = 1.0f;
        }
        // The factor k makes e a unit vector, so the pull is equally strong at every distance.
        v = v + e * (dt * f.strength * k);
      }
      const float s = v.length();
      // Caps the speed after each constant or topoint force. Comparing reciprocals keeps a
      // particle at rest out of the division: its left side is infinite and the test fails.
      if (1.0f / s < f.inv_max_speed) v = v * (f.max_speed / s);
    }
    // The floor test takes the step the particle makes, after the forces (a test of the step
    // before them lets a particle that the forces turn into the floor pass through it), from a
    // point the surface gap behind the particle: a step that begins within the level tree's
    // on-plane band is not seen crossing the plane.
    bool bounced = false;
    const vector3d step = q.velocity * dt;
    const float step2 = step.length2();
    // A step of length 0 cannot cross anything and would divide by zero below.
    if (terrain != nullptr && step2 > 0.0f) {
      vector3d hit, normal(0.0f, 1.0f, 0.0f);
      const vector3d back = step * (surface_gap / std::sqrt(step2));
      if (terrain->intersect_segment(q.position - back, q.position + step, hit, normal)) {
        // Left just off the surface on its open side; where the reported point lies past the
        // surface (the tree answers within its band), the particle stays where it was.
        const vector3d off = hit + normal * surface_gap;
        if (terrain->find_region_entry(off) != nullptr) q.position = off;
        const float speed2 = q.velocity.length2();
        const vector3d u = q.velocity * (1.0f / std::sqrt(speed2));
        // d is negative for a particle moving into the surface. Taking away 1.1 times it reverses
        // the part along the normal: a head-on hit with d = -1 leaves 0.1 pointing outward before
        // the last factor, while the part along the surface is kept.
        const float d = vector3d_dot(normal, u);
        q.velocity = (u - normal * (1.1f * d)) * (1.0f + 0.5f * d / speed2);
        bounced = true;
      }
    }
    if (!bounced) q.position = q.position + q.velocity * dt;
    lo = vector3d(std::min(lo.x, q.position.x), std::min(lo.y, q.position.y), std::min(lo.z, q.position.z));
    hi = vector3d(std::max(hi.x, q.position.x), std::max(hi.y, q.position.y), std::max(hi.z, q.position.z));
  }
  // The count gives up only the dead particles at its old end.
  while (tail != head && particles[tail].remaining <= 0.0f) tail = tail + 1 == n ? 0 : tail + 1;

  const vector3d centre = (lo + hi) * 0.5f;
  // The bounds were gathered in the space the particles live in, so the other centre is found by a
  // transform.
  if (local) {
    local_center = centre;
    world_center = scratch.xform_point(centre);
  } else {
    world_center = centre;
    local_center = scratch.inverse_xform_point(centre);
  }
  // With nothing alive the bounds still hold their start values, whose difference would overflow.
  // The extent becomes 0 and the centre falls back to the generator.
  const bool none = lo.x == far_away || hi.x == -far_away;
  const vector3d extent = none ? vector3d(0.0f, 0.0f, 0.0f) : hi - lo;
  if (none) {
    world_center = get_abs_position();
    local_center = vector3d(0.0f, 0.0f, 0.0f);
  }
  // Half the diagonal of the bounds, a margin of 1 and the radius of the look itself: an extent of
  // (6, 8, 0) gives 5 + 1 plus that radius.
  radius = extent.length() * 0.5f + 1.0f + (vrep != nullptr ? vrep->get_radius(0.0f) : (mesh != nullptr ? mesh->radius : 0.0f));
  // A hidden generator gives its memory back once its ring is empty. frame_advance must not touch
  // the rings after this call.
  if (tail == head && !is_visible()) free_rings();
}

// Turns the live particles into draw records without changing them, then submits the records as
// one batch for a billboard or one by one for other looks.
void particle_generator::render(render_context*, int pass_flags, float) {
  if ((vrep == nullptr && mesh == nullptr) || particles == nullptr) return;
  const particle_params& p = *params;
  const int n = p.max_particles;
  const int k = kind();
  const bool local = (p.flags & particle_params::LOCAL_SPACE) != 0;
  po scratch = *get_abs_po();
  normalize_scratch_po(scratch);
  const geometry_manager* gm = geometry_manager::instance;
  const vector3d eye = gm != nullptr ? gm->eye : vector3d(0.0f, 0.0f, 0.0f);
  const vector3d view = gm != nullptr ? gm->view_direction : vector3d(0.0f, 0.0f, 1.0f);
  draw_record* records = application_records();
  if (records == nullptr) records = own_records();

  const color32 tint = ext != nullptr && ext->render ? ext->render->color : color32(255, 255, 255, 255);
  const float entity_color[4] = {tint.r() / 255.0f, tint.g() / 255.0f, tint.b() / 255.0f, tint.a() / 255.0f};
  const bool unlocked = k == visual_rep::BILLBOARD && (static_cast<const billboard*>(vrep)->bb_flags & billboard::AXIS_LOCK) == 0;
  // Radians per second: a period of 4 seconds gives 0.25 turns, about 1.57.
  const float spin_rate = p.rotation_rate * full_turn;
  const float anim_length = vrep != nullptr ? vrep->get_anim_length() : 1e25f;
  level_region* region = get_region() != nullptr ? get_region()->get_region() : nullptr;

  int count = 0;
  for (int i = tail; i != head; i = i + 1 == n ? 0 : i + 1) {
    const particle& q = particles[i];
    // Tests written as !(x > 0) also drop a value that is not a number. Skipped particles take no
    // record, so count can fall behind the ring position.
    if (!(q.remaining > 0.0f)) continue;
    const float lived = std::max(q.life - q.remaining, 0.0f);
    const float rem = std::max(q.remaining, 0.0f);
    // With a grow time of 0.5 a particle that has lived 0.2 is drawn at 0.4 of its size. Growing
    // takes precedence where the two times overlap in a short life.
    float size = lived < p.grow_time ? lived * p.inv_grow_time : (rem < p.shrink_time ? rem * p.inv_shrink_time : 1.0f);
    size *= q.size;
    if (!(size > 0.0f)) continue;
    const float fade = lived < p.fade_in ? lived * p.inv_fade_in : (rem < p.fade_out ? rem * p.inv_fade_out : 1.0f);
    if (!(fade > 0.0f)) continue;
    // life is above 0 here: remaining starts no higher than life and has just been found positive.
    const float t = lived / q.life;
    float c[4];
    for (int j = 0; j < 4; ++j) c[j] = (p.start_color[j] + (p.end_color[j] - p.start_color[j]) * t) * entity_color[j];
    // Fading acts on alpha alone; the colour blend above has already included the entity's own
    // tint.
    c[3] *= fade;
    if (!(c[3] > 0.0f)) continue;
    const particle_spin* s = spins != nullptr ? &spins[i] : nullptr;
    const float angle = s != nullptr ? (lived * spin_rate + s->start_angle) * s->speed_factor : 0.0f;
    const vector3d at = local ? scratch.xform_point(q.position) : q.position;
    // Drops particles behind the eye or less than about 0.02 in front of it along the view
    // direction.
    if (!(vector3d_dot(at - eye, view) > 0.02f)) continue;

    po m;
    // A billboard without axis lock gets only a position; an orientation matters for the other
    // looks.
    if (!unlocked) {
      if (p.flags & particle_params::GENERATOR_ORIENTED) {
        m = scratch;
      } else if (p.flags & particle_params::DIRECTION_ORIENTED) {
        const vector3d& v = q.velocity;
        // This axis is at right angles to both y and the velocity. It vanishes when the particle
        // moves straight along y or rests, and z is then used.
        vector3d axis(v.z, 0.0f, -v.x);
        if (axis.length2() == 0.0f) axis = vector3d(0.0f, 0.0f, 1.0f);
        float speed = v.length();
        if (speed == 0.0f) speed = 0.001f;
        // Rounding can push the quotient just past 1, where acos is not defined.
        m.make_rotate_axis(axis, -std::acos(std::clamp(v.y / speed, -1.0f, 1.0f)));
      }
      // A billboard gets its spin only through the record's angle, while other looks have it built
      // into the matrix.
      if (k != visual_rep::BILLBOARD && s != nullptr) {
        po spin, turned;
        spin.make_rotate_axis(s->axis, angle);
        spin.multiply(m, turned);
        m = turned;
      }
    }
    // Set last, because a generator-oriented matrix is a copy that still holds the generator's
    // position.
    m.set_position(at);

    draw_record& r = records[count++];
    r.caller_word = 0;
    r.world = m;
    r.flags = 0x102;
    r.color = color32(unit_to_byte(c[0]), unit_to_byte(c[1]), unit_to_byte(c[2]), unit_to_byte(c[3]));
    r.angle = angle;
    // With SYNC_ANIMS the animation follows the seconds lived. Otherwise it is stretched over the
    // whole life: a length of 3 at half the life shows time 1.5.
    r.animation.time = (p.flags & particle_params::SYNC_ANIMS) ? lived : anim_length * t;
    r.animation.offset = 0;
    r.region = region;
    r.scale = size;
    r.light_set = nullptr;
    r.spare = 0;
  }
  if (count == 0) return;
  if (k == visual_rep::BILLBOARD) {
    vrep->render_batch(static_cast<uint32_t>(pass_flags), records, count,
                       (p.flags & particle_params::FRAME_TABLE) ? p.frame_table.data() : nullptr);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const draw_record& r = records[i];
    if (k != 3) {
      vrep->render(static_cast<uint32_t>(pass_flags), records[i]);
      continue;
    }
    gfxRenderParams params_out;
    // Tint and scale are passed only when they change something; plain white and a scale of 1
    // leave their flags unset.
    if (r.color.word != 0xFFFFFFFFu) {
      params_out.flags |= GFX_RP_TINT;
      params_out.tint[0] = r.color.r() / 255.0f;
      params_out.tint[1] = r.color.g() / 255.0f;
      params_out.tint[2] = r.color.b() / 255.0f;
      params_out.tint[3] = r.color.a() / 255.0f;
    }
    if (r.scale != 1.0f) {
      params_out.flags |= GFX_RP_SCALE;
      params_out.scale[0] = params_out.scale[1] = params_out.scale[2] = r.scale;
    }
    gfxListAddMesh(mesh, matrix4x4(r.world), &params_out);
  }
}

// Counts by remaining time and not by the distance from tail to head, because lives vary and dead
// particles can lie between living ones.
int particle_generator::live_count() const {
  if (particles == nullptr) return 0;
  int live = 0;
  for (int i = tail; i != head; i = i + 1 == params->max_particles ? 0 : i + 1)
    if (particles[i].remaining > 0.0f) ++live;
  return live;
}

}  // namespace zv
