#pragma once
// particle_generator: an entity of kind PARTICLE that emits, moves and draws a cloud of short-lived
// particles (sparks, smoke, spray, drips), each drawn as one instance of its billboard or renderer
// mesh. Everything that describes the cloud is read from the generator's parameter file (its name
// followed by ".ent") into a particle_params record shared by every instance of that file.
//
// Rules of the room:
// - Particles live in a fixed ring of 2..512 records, allocated on the first visible frame and
//   freed once the generator is hidden with no particle left (by its own frame or by the list's
//   prune); while it holds the ring the generator is in the particle_generator_list.
// - Emission runs only while the generator is visible, and only for a frame step above 0.
// - The counted particles run from tail up to head. A particle that dies inside the count leaves
//   the count only once tail reaches it: the tail moves past dead particles alone, and drawing
//   skips the dead ones between (the oldest living particle is never dropped for a younger one).
// - A cloud draws through the application's pool of 512 draw records in one batch call; a steady
//   frame allocates nothing.
// - Random draws come from the program-wide generator in a fixed order, so a seeded run repeats.
// - Bad parameter files are fatal and name the file; colours out of range warn and are clamped.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "core/math/po.h"
#include "core/math/vector3d.h"
#include "entity/base/entity.h"

namespace zv {

class chunk_file;
struct draw_record;

struct particle_params {
  enum : int {
    GENERATOR_ORIENTED = 0x1,
    DIRECTION_ORIENTED = 0x2,
    ASYNC_ANIMS = 0x4,
    SYNC_ANIMS = 0x8,
    LOCAL_SPACE = 0x10,
    BSP_COLLISION = 0x20,
    FRAME_TABLE = 0x40,
    NO_BACKFACE_CULL = 0x80,
  };
  static constexpr int max_ring = 512;

  float start_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float end_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  pooled_string file_name;
  int max_particles = 0;
  float life = 0.0f;
  float life_variance = 0.5f;
  int rate = 0;
  float rate_variance = 0.8f;
  float speed = 1.0f;
  float speed_variance = 0.8f;
  float spread_angle = 1.5707964f;
  float tilt_angle = 0.39269909f;
  float size_variance = 0.5f;
  float grow_time = 0.0f;
  float shrink_time = 2.0f;
  float fade_in = 0.0f;
  float fade_out = 0.0f;
  float inherit_velocity = 1.0f;
  float jitter_xz = 2.0f;
  float jitter_y = 2.0f;
  float rotation_period = 0.0f;
  float rotation_rate = 0.0f;
  float spin_speed_variance = 0.0f;
  float spin_start_variance = 0.0f;
  float on_time = 1e25f;
  float off_time = 0.0f;
  int flags = 0;
  float inv_grow_time = 0.0f, inv_shrink_time = 0.0f, inv_fade_in = 0.0f, inv_fade_out = 0.0f;
  float fd_scale = 1.0f;
  node_vector<int16_t> frame_table;  // empty unless FRAME_TABLE

  float initial_radius() const { return ((speed_variance + 1.0f) * speed * life + jitter_y + jitter_xz) * 1.5f + 1.0f; }
};

struct particle {
  vector3d position;
  vector3d velocity;
  float size;
  float remaining;
  float life;
};
static_assert(sizeof(particle) == 36);

struct particle_spin {
  vector3d axis;
  float start_angle;
  float speed_factor;
};
static_assert(sizeof(particle_spin) == 20);

struct particle_force {
  enum : int { CONSTANT = 0, RESIST = 1, TOPOINT = 2 };
  vector3d vector;
  vector3d point;
  int flavor;
  float strength;
  float max_speed;
  float inv_max_speed;
};
static_assert(sizeof(particle_force) == 40);

class particle_generator : public entity {
public:
  // name: the parameter file without ".ent".
  particle_generator(const pooled_string& name, const entity_id& identity, entity_flavor kind, uint32_t creation_flags);
  ~particle_generator() override;

  void frame_advance(float dt) override;
  void render(render_context* context, int pass_flags, float alpha) override;
  entity* make_instance(const entity_id& identity, uint32_t construction_flags) override;
  void set_default_active() override { set_active(false); }
  bool is_active() const override { return is_visible(); }
  void set_visible(bool on) override;
  bool is_rendered() const override { return is_visible() || tail != head; }
  float get_visual_radius() override { return radius * 2.0f; }
  pooled_string get_visual_rep_name() const override { return params->file_name; }
  bool is_a_particle_generator() const override { return true; }
  vector3d get_last_position() override { return has_last_position ? last_position : get_abs_position(); }
  uint32_t get_render_passes() override { return 2u; }
  void reset(uint32_t new_flags) override;
  bool needs_frame_advance() const override { return is_rendered(); }
  bool has_animated_vrep() const override { return is_rendered(); }

  // Reads the parameter file into the shared record (again, for a reload).
  void read_params();
  // Frees both rings and leaves the generator list.
  void free_rings();

  int live_count() const;  // counted particles, dead ones inside the count included
  int counted() const { return head >= tail ? head - tail : head + params->max_particles - tail; }

  std::shared_ptr<particle_params> params;
  particle* particles = nullptr;
  particle_spin* spins = nullptr;
  int tail = 0;
  int head = 0;
  float emission_timer = 0.0f;
  node_vector<particle_force> forces;
  vector3d world_center{0.0f, 0.0f, 0.0f};
  vector3d local_center{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
  vector3d last_position{0.0f, 0.0f, 0.0f};
  bool has_last_position = false;

private:
  particle_generator(const particle_generator& prototype, const entity_id& identity, uint32_t flags);
  bool allocate_rings();
  void emit(float dt, const po& scratch);
  void update(float dt, const po& scratch);
  int kind() const;
};

// The generators that hold particle memory.
class particle_generator_list {
public:
  void add(particle_generator* g) { list_.push_back(g); }
  void remove(particle_generator* g);
  // Frees the rings of every generator that is neither active nor drawn and drops it.
  void prune();
  bool contains(const particle_generator* g) const;
  size_t size() const { return list_.size(); }

private:
  node_vector<particle_generator*> list_;
};
particle_generator_list& particle_generators();

// The scratch po of the update and the drawing: the absolute po with its axis rows brought back to
// unit length when the x axis is outside 0.999..1.001.
void normalize_scratch_po(po& p);

}  // namespace zv
