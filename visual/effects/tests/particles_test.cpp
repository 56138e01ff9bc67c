// Particle generators: the parameter file, the ring's life (made on the first visible frame, freed
// once hidden and empty), emission, the update under forces and floor bounces, and the drawing of a
// cloud in one batch.
#include "visual/effects/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/base/random.h"
#include "core/testing/math_expect.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "visual/effects/effect_kinds.h"
#include "visual/reps/billboard.h"
#include "visual/visual_services.h"
#include "world/entity_kinds.h"
#include "visual/reps/visual_reps.h"
#include "visual/testing/visual_reader_test.h"
#include "world/testing/box_world.h"

namespace zv {
namespace {

// The fourteen positional entries with the values given, after an inline billboard.
std::string particle_file(float life, int rate, const std::string& keys = "", float speed = 1.0f, float jitter = 0.0f) {
  // The variances are 0, so life, rate and speed come out as given and particle counts can be
  // predicted. Extra keys go after the positional entries and before the closing chunkend, where
  // the reader expects the named ones.
  return "spark\nbillboard material texture spark chunkend chunkend\n"
         "life " + std::to_string(life) + " lifev 0 rate " + std::to_string(rate) + " ratev 0 speed " +
         std::to_string(speed) + " speedv 0 spread 0 tilt 0 sizev 0 grow 0 shrink 0 inherit 1 jitterxz " +
         std::to_string(jitter) + " jittery " + std::to_string(jitter) + "\n" + keys + " chunkend\n";
}

// Owns the generators a test makes. The destructor drops them before it empties the billboard
// bank, so no generator is left when the bank goes.
class ParticleGenerator : public testing_support::visual_reader_test {
protected:
  // The fixed seed gives a test the same random draws on each run. installed_ is built from level,
  // which must therefore stay declared before it.
  ParticleGenerator() : installed_(level) { zv_srand(7); }
  ~ParticleGenerator() override {
    made_.clear();
    clear_billboard_bank();
  }
  // A generator of the file text written as fx\<name>.ent, at position at.
  particle_generator& make(const std::string& text, const vector3d& at = vector3d(0, 0, 10), const char* name = "spark") {
    // Written with a slash, but asked for below with a backslash and no extension. Making the same
    // name again overwrites the file, so loops that change the text clear made_ first.
    write(std::string("fx/") + name + ".ent", text);
    // The id takes the size before the insertion: GEN0, then GEN1, and GEN0 again after a clear.
    made_.push_back(std::make_unique<particle_generator>(pooled_string((std::string("fx\\") + name).c_str()),
                                                         entity_id(("GEN" + std::to_string(made_.size())).c_str()),
                                                         entity_flavor::PARTICLE, 0u));
    // The vector holds pointers, so this reference survives later calls of make; it ends with
    // made_.clear().
    particle_generator& g = *made_.back();
    g.set_rel_position(at);
    return g;
  }
  // A generator holding the particles given (remaining life each), none due to be emitted.
  particle_generator& holding(std::initializer_list<float> remaining, const std::string& keys = "") {
    particle_generator& g = make(particle_file(10.0f, 10, keys));
    // One short visible step is what allocates the ring, here of 10 * 10 + 2 = 102 slots. Hiding
    // the generator again stops emission, so later steps add nothing to the particles placed by
    // hand.
    g.set_visible(true);
    g.frame_advance(0.001f);
    g.set_visible(false);
    // Equal indices mean an empty ring: this discards the particle emitted by the step above.
    g.tail = 0;
    g.head = 0;
    for (float r : remaining) {
      // The first value given becomes the oldest particle, in slot 0. head is not wrapped here, so
      // the list must stay shorter than the ring.
      g.particles[g.head] = particle{vector3d(0, 0, 10), vector3d(0, 0, 0), 1.0f, r, 10.0f};
      ++g.head;
    }
    return g;
  }

  testing_support::scoped_instance<entity_registry> registry;
  testing_support::box_world level;
  testing_support::box_level::installed installed_;
  std::vector<std::unique_ptr<particle_generator>> made_;
};

// The positional entries are labelled a to n here instead of by name: the reader goes by their
// order, not by the words in front of the numbers.
TEST_F(ParticleGenerator, reads_its_file_over_the_record_defaults) {
  particle_generator& g = make("spark\nbillboard material texture spark chunkend chunkend\n"
                               "a 1 b 0.5 c 10 d 0.8 e 1 f 0.8 g 1.5707964 h 0.39269909 i 0.5 j 0 k 2 l 1 m 2 n 2\n"
                               "rotation 0.5 flags \"LOCAL_SPACE BSP_COLLISION\" onfor 2 offfor 1 fadein 0.25 "
                               "force constant 0 -9.8 0 0 50 chunkend");
  const particle_params& p = *g.params;
  EXPECT_EQ(p.max_particles, 12) << "rate 10, life 1";
  // Times and limits are kept as reciprocals: rotation 0.5 becomes 2, fadein 0.25 becomes 4, the
  // shrink entry 2 becomes 0.5 and the force's limit 50 becomes 0.02. With no fade-out key the
  // reciprocal is the huge 1e25.
  EXPECT_FLOAT_EQ(p.rotation_rate, 2.0f);
  EXPECT_EQ(p.flags, particle_params::LOCAL_SPACE | particle_params::BSP_COLLISION);
  EXPECT_FLOAT_EQ(p.on_time, 2.0f);
  EXPECT_FLOAT_EQ(p.inv_fade_in, 4.0f);
  EXPECT_FLOAT_EQ(p.inv_fade_out, 1e25f);
  EXPECT_FLOAT_EQ(p.inv_shrink_time, 0.5f);
  ASSERT_EQ(g.forces.size(), 1u);
  EXPECT_EQ(g.forces[0].flavor, particle_force::CONSTANT);
  EXPECT_FLOAT_EQ(g.forces[0].inv_max_speed, 0.02f);
  // Speed 1 with variance 0.8 over a life of 1 gives 1.8; the two jitters of 2 make it 5.8; times
  // 1.5 plus 1 is 9.7.
  EXPECT_FLOAT_EQ(g.radius, ((0.8f + 1.0f) * 1.0f * 1.0f + 2.0f + 2.0f) * 1.5f + 1.0f);
  EXPECT_FALSE(g.is_active()) << "a generator starts hidden and inactive";
  EXPECT_EQ(std::string(g.get_visual_rep_name().c_str()), "fx\\spark.ent");
  ASSERT_NE(g.vrep, nullptr);
  EXPECT_EQ(g.vrep->get_kind(), visual_rep::BILLBOARD);
}

TEST_F(ParticleGenerator, the_ring_holds_rate_times_life_plus_two_within_2_to_512) {
  struct row {
    int rate;
    float life;
    int ring;
  };
  // 1000 x 10 + 2 = 10002 is cut to 512, and -5 + 2 = -3 is raised to 2. A fraction is dropped: 3
  // x 0.5 + 2 = 3.5 gives 3.
  for (const row& r : {row{10, 1.0f, 12}, row{0, 1.0f, 2}, row{1000, 10.0f, 512}, row{-5, 1.0f, 2}, row{3, 0.5f, 3}}) {
    SCOPED_TRACE(std::to_string(r.rate) + " x " + std::to_string(r.life));
    made_.clear();
    EXPECT_EQ(make(particle_file(r.life, r.rate)).params->max_particles, r.ring);
  }
}

TEST_F(ParticleGenerator, flag_strings) {
  struct row {
    const char* text;
    int flags;
  };
  // Names are searched for inside the string, so a comma separates them as well as a space does. A
  // number is taken as the bits themselves, and a string with no known name gives 0.
  const row rows[] = {
      {"ASYNC_ANIMS", particle_params::ASYNC_ANIMS | particle_params::SYNC_ANIMS},  // found as a substring
      {"17", 17},
      {"NO_BACKFACE_CULL,GENERATOR_ORIENTED", particle_params::NO_BACKFACE_CULL | particle_params::GENERATOR_ORIENTED},
      {"nothing", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    made_.clear();
    EXPECT_EQ(make(particle_file(1, 1, std::string("flags \"") + r.text + "\"")).params->flags, r.flags);
  }
}

TEST_F(ParticleGenerator, bad_files_are_fatal_and_colours_out_of_range_warn_and_clamp) {
  struct row {
    const char* keys;
    const char* message;
  };
  // The second row differs from a valid force just by its capital C: flavor names are case
  // sensitive.
  const row rows[] = {
      {"glow 1", "Unknown chunk type in fx\\spark.ent"},
      {"force Constant 0 1 0 1 1", "Invalid force flavor in file fx\\spark.ent"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    made_.clear();
    EXPECT_NE(fatal_of([&] { make(particle_file(1, 1, r.keys)); }).find(r.message), std::string::npos);
  }
  // The generator of the last row must be gone before the same file name gets new text.
  made_.clear();
  particle_generator& g = make(particle_file(1, 1, "startcolor 300 128 -5 255 endcolor 0 0 0 0"));
  EXPECT_NE(reports().find("Particle startcolor out of range: fx\\spark.ent"), std::string::npos);
  // endcolor 0 0 0 0 lies within the range, so the warning has to name startcolor alone.
  EXPECT_EQ(reports().find("endcolor out of range"), std::string::npos);
  // Components are clamped to 0..255 and then divided by 255: 300 gives 1, 128 about 0.502 and -5
  // gives 0.
  EXPECT_FLOAT_EQ(g.params->start_color[0], 1.0f);
  EXPECT_FLOAT_EQ(g.params->start_color[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(g.params->start_color[2], 0.0f);
}

TEST_F(ParticleGenerator, emits_only_while_visible_and_frees_its_ring_once_hidden_and_empty) {
  particle_generator& g = make(particle_file(1.0f, 10));
  g.frame_advance(0.1f);
  EXPECT_EQ(g.particles, nullptr) << "hidden: no ring";
  g.set_visible(true);
  g.frame_advance(0.1f);
  ASSERT_NE(g.particles, nullptr);
  EXPECT_TRUE(particle_generators().contains(&g));
  EXPECT_GE(g.counted(), 1) << "a particle is due at once";
  // With the step above this makes ten steps of 0.1 s, one whole life at ten particles a second.
  // The bounds of 9 and 11 leave room for rounding in the due times.
  for (int i = 0; i < 9; ++i) g.frame_advance(0.1f);
  EXPECT_GE(g.counted(), 9);
  EXPECT_LE(g.counted(), 11);
  g.set_visible(false);
  int last = g.counted();
  g.frame_advance(0.1f);
  EXPECT_NE(g.particles, nullptr) << "the particles live out their time";
  EXPECT_TRUE(g.is_rendered());
  // Twelve more steps cover 1.2 s, longer than the life of 1 s, so the last particle dies within
  // the loop. The loop stops as soon as the ring is freed.
  for (int i = 0; i < 12 && g.particles != nullptr; ++i) {
    EXPECT_LE(g.counted(), last) << "nothing new while hidden";
    last = g.counted();
    g.frame_advance(0.1f);
  }
  EXPECT_EQ(g.particles, nullptr);
  EXPECT_FALSE(particle_generators().contains(&g));
  EXPECT_FALSE(g.is_rendered());
  // Shown again, it makes a ring again and emits at once.
  g.set_visible(true);
  g.frame_advance(0.1f);
  EXPECT_GE(g.counted(), 1);
}

TEST_F(ParticleGenerator, the_list_prune_frees_a_hidden_generator_that_is_not_advanced) {
  // No frame follows the hiding inside holding, so this generator still has its ring although it
  // is hidden and empty.
  particle_generator& g = holding({});
  ASSERT_NE(g.particles, nullptr);
  // Also hidden, but with a live particle: the prune must leave its ring alone.
  particle_generator& live = holding({5.0f});
  particle_generators().prune();
  EXPECT_EQ(g.particles, nullptr);
  EXPECT_FALSE(particle_generators().contains(&g));
  EXPECT_TRUE(particle_generators().contains(&live));
}

TEST_F(ParticleGenerator, rate_zero_emits_one_particle_ever) {
  particle_generator& g = make(particle_file(100.0f, 0));
  g.set_visible(true);
  // Two seconds pass against a life of 100, so a second emission would show in the count, and the
  // single particle cannot have died.
  for (int i = 0; i < 20; ++i) g.frame_advance(0.1f);
  EXPECT_EQ(g.counted(), 1);
}

TEST_F(ParticleGenerator, a_step_of_zero_or_less_emits_nothing) {
  for (float dt : {0.0f, -0.1f}) {
    SCOPED_TRACE(dt);
    made_.clear();
    // Jitter 1 gives emission a random offset, so a bad step would show up as a position or radius
    // that is not finite.
    particle_generator& g = make(particle_file(1.0f, 10, "", 1.0f, 1.0f));
    g.set_visible(true);
    g.frame_advance(dt);
    EXPECT_EQ(g.counted(), 0);
    EXPECT_TRUE(std::isfinite(g.radius));
    // A normal step afterwards must emit as usual: the zero or negative step may not spoil the
    // timer.
    g.frame_advance(0.1f);
    EXPECT_GE(g.counted(), 1);
    EXPECT_TRUE(std::isfinite(g.radius));
    EXPECT_TRUE(vector3d_finite(g.particles[0].position));
  }
}

TEST_F(ParticleGenerator, a_negative_interval_stops_emission_instead_of_looping) {
  // ratev 2 makes the interval 1 / (rate - 2 U rate), negative for U above 0.5.
  particle_generator& g = make("spark\nbillboard material texture spark chunkend chunkend\n"
                               "a 10 b 0 c 100 d 2 e 1 f 0 g 0 h 0 i 0 j 0 k 0 l 1 m 0 n 0 chunkend");
  g.set_visible(true);
  // With U = 0.75 the rate is 100 - 150 = -50 and the interval -0.02 s, which would move the due
  // time backwards. Getting through these steps is already half of the test.
  for (int i = 0; i < 50; ++i) g.frame_advance(0.1f);
  EXPECT_LE(g.counted(), g.params->max_particles);
}

TEST_F(ParticleGenerator, a_frame_ends_when_the_due_time_is_beyond_what_the_interval_can_count) {
  // An interval of 5e-10 s cannot move a timer of -1000: the frame emits at most a ring's worth.
  particle_generator& g = make(particle_file(1.0f, 2000000000, "onfor 0.5 offfor 0.5"));
  g.set_visible(true);
  // Near 1000 neighbouring floats lie about 6e-5 apart, so adding 5e-10 changes nothing and the
  // due time would never catch up.
  g.frame_advance(1000.25f);
  EXPECT_LE(g.counted(), g.params->max_particles - 1);
  // The timer ends ahead of the frame, so the backlog is dropped and not carried into the next
  // one.
  EXPECT_GT(g.emission_timer, 0.0f);
}

TEST_F(ParticleGenerator, a_full_ring_drops_its_oldest_particle) {
  particle_generator& g = make(particle_file(1000.0f, 10));  // 512
  g.set_visible(true);
  g.frame_advance(60.0f);  // 600 due in one step, none old enough to die
  // 512 slots hold 511 particles: one stays free, because equal head and tail already mean empty.
  // The 89 oldest of the 600 are lost.
  EXPECT_EQ(g.counted(), 511);
  EXPECT_EQ(g.live_count(), 511);
}

TEST_F(ParticleGenerator, a_particle_dying_inside_the_count_leaves_the_older_ones_alone) {
  particle_generator& g = holding({5.0f, 0.05f, 5.0f});
  g.frame_advance(0.1f);
  EXPECT_EQ(g.tail, 0) << "the oldest particle is alive: it stays counted";
  // Slot 1 is dead but lies between live ones, so it stays inside the counted range and is left
  // out of the live count.
  EXPECT_EQ(g.live_count(), 2);
  EXPECT_FLOAT_EQ(g.particles[0].remaining, 4.9f);
  // With the oldest about to die as well, slots 0 and 1 are both dead and the tail can move to
  // slot 2.
  g.particles[0].remaining = 0.05f;
  g.frame_advance(0.1f);
  EXPECT_EQ(g.tail, 2) << "the tail passes the two dead particles at its end";
  EXPECT_EQ(g.live_count(), 1);
}

TEST_F(ParticleGenerator, forces_change_velocities) {
  struct row {
    const char* name;
    const char* force;
    vector3d velocity, expected;
  };
  // The step is 0.1 s. A constant -10 adds -1; a velocity above the limit is scaled down to it,
  // keeping its direction. Resist acts on speeds above its limit: 2 * (1 - 5 * 0.1) = 1. The point
  // of topoint is relative to the generator, so 0 4 0 lies straight above the particle and 20 *
  // 0.1 = 2 goes along y. When the point and the particle coincide there is no direction, and the
  // push goes along +x.
  const row rows[] = {
      {"CONSTANT", "force constant 0 -10 0 0 100", vector3d(1, 0, 0), vector3d(1, -1, 0)},
      {"CONSTANT_CAPPED", "force constant 0 -10 0 0 0.5", vector3d(1, 0, 0), vector3d(0.5f / std::sqrt(2.0f), -0.5f / std::sqrt(2.0f), 0)},
      {"CONSTANT_MAX_0_STOPS", "force constant 0 -10 0 0 0", vector3d(1, 0, 0), vector3d(0, 0, 0)},
      {"RESIST_MAX_0", "force resist 0 0 0 5 0", vector3d(2, 0, 0), vector3d(1, 0, 0)},
      {"RESIST_BELOW_MAX", "force resist 0 0 0 5 10", vector3d(2, 0, 0), vector3d(2, 0, 0)},
      {"TOPOINT", "force topoint 0 4 0 20 100", vector3d(0, 0, 0), vector3d(0, 2, 0)},
      {"TOPOINT_CLOSE", "force topoint 0 0 0 20 100", vector3d(0, 0, 0), vector3d(2, 0, 0)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    made_.clear();
    particle_generator& g = holding({5.0f}, r.force);
    g.particles[0].velocity = r.velocity;
    g.frame_advance(0.1f);
    EXPECT_TRUE(test::vec_near(g.particles[0].velocity, r.expected, 1e-4f));
  }
}

TEST_F(ParticleGenerator, bounces_off_the_floor_with_bsp_collision) {
  level.add_box(vector3d(-10, -10, -10), vector3d(10, -0.5f, 20));  // floor top at y -0.5
  particle_generator& g = holding({5.0f}, "flags BSP_COLLISION");
  // Unhindered, the particle would go from y 0 to -1 in this step, through the floor's top at
  // -0.5.
  g.particles[0].velocity = vector3d(0, -10, 0);
  g.frame_advance(0.1f);
  // u (0, -1, 0), n (0, 1, 0), d -1, q 100: (u + 1.1 n) * (1 - 0.005).
  EXPECT_TRUE(test::vec_near(g.particles[0].velocity, vector3d(0, 0.1f * 0.995f, 0), 1e-5f));
  // The gap of 0.02 lets the next step start on the open side of the plane.
  EXPECT_NEAR(g.particles[0].position.y, -0.5f + 0.02f, 1e-5f) << "left just above the floor";
  // Later frames keep it on the open side of the floor as gravity brings it back.
  g.forces.push_back(particle_force{vector3d(0, -9.8f, 0), vector3d(0, -9.8f, 0), particle_force::CONSTANT, 0, 100, 0.01f});
  // One second in total, well within the 4.9 s left to the particle, so slot 0 stays valid
  // throughout.
  for (int i = 0; i < 60; ++i) {
    g.frame_advance(1.0f / 60.0f);
    ASSERT_GT(g.particles[0].position.y, -0.5f) << "frame " << i;
  }
}

TEST_F(ParticleGenerator, draws_up_to_512_records_in_one_batch) {
  particle_generator& g = make(particle_file(1000.0f, 10, "", 1.0f, 0.5f));
  g.set_visible(true);
  g.frame_advance(60.0f);
  ASSERT_EQ(g.counted(), 511);
  reset_billboard_batches();
  g.render(nullptr, 2, 1.0f);
  EXPECT_EQ(billboard_batches_drawn(), 1);
  size_t quads = 0;
  // Four vertices make a quad. The sum runs over the scratch meshes, so it does not depend on how
  // the batch is divided among them.
  for (const auto& m : gfx.scratch_meshes) quads += m.positions.size() / 4;
  EXPECT_EQ(quads, 511u);

  // Behind the eye (the geometry manager's default looks along +z from the origin): nothing.
  made_.clear();
  particle_generator& behind = make(particle_file(100.0f, 10), vector3d(0, 0, -10), "behind");
  behind.set_visible(true);
  // One particle is emitted first, so that an empty ring cannot be the reason for drawing nothing.
  behind.frame_advance(0.1f);
  reset_billboard_batches();
  behind.render(nullptr, 2, 1.0f);
  EXPECT_EQ(billboard_batches_drawn(), 0);
}

TEST_F(ParticleGenerator, lives_made_negative_by_their_variance_draw_held_colours) {
  // lifev 3 takes up to three lives off: negative lives put the colour ramp far outside 0..1.
  particle_generator& g = make("spark\nbillboard material texture spark chunkend chunkend\n"
                               "a 1 b 3 c 50 d 0 e 1 f 0 g 0 h 0 i 0 j 0 k 0 l 1 m 0 n 0 "
                               "startcolor 0 0 0 255 endcolor 255 255 255 255 chunkend");
  g.set_visible(true);
  for (int i = 0; i < 5; ++i) g.frame_advance(0.05f);
  reset_billboard_batches();
  g.render(nullptr, 2, 1.0f);  // the sanitizers see any conversion out of range
  // Start and end alpha are both 255, so the top byte must be 255 wherever the ramp is held.
  for (const auto& m : gfx.scratch_meshes)
    for (const auto& a : m.attributes) EXPECT_EQ(a.color >> 24, 255u);
}

TEST_F(ParticleGenerator, the_installed_makers_read_new_and_old_style_files_and_the_reload_reads_again) {
  // The makers and services are global: both are saved here and put back at the end for the tests
  // that follow.
  const entity_kind_makers saved_makers = get_entity_kind_makers();
  const visual_services saved_services = get_visual_services();
  install_effect_kinds();
  // An old-style file is the parameter file itself: its kind word is the string the reader skips.
  write("fx/old.ent", "PARTICLE\nbillboard material texture spark chunkend chunkend\n"
                      "a 2 b 0 c 5 d 0 e 1 f 0 g 0 h 0 i 0 j 0 k 0 l 1 m 0 n 0 chunkend");
  std::unique_ptr<entity> old(get_entity_kind_makers().old_particle_generator(pooled_string("fx\\old"), entity_id("OLD"), 0u));
  // static_cast checks nothing at run time, so the kind is asserted before the cast.
  ASSERT_TRUE(old->is_a_particle_generator());
  auto& g = static_cast<particle_generator&>(*old);
  EXPECT_EQ(g.params->max_particles, 12);
  EXPECT_EQ(old->flavor, entity_flavor::PARTICLE);
  g.set_visible(true);
  g.frame_advance(0.1f);
  ASSERT_NE(g.particles, nullptr);
  // Read again with a new rate: the ring goes, to be made again at its new size.
  write("fx/old.ent", "PARTICLE\nbillboard material texture spark chunkend chunkend\n"
                      "a 2 b 0 c 50 d 0 e 1 f 0 g 0 h 0 i 0 j 0 k 0 l 1 m 0 n 0 chunkend");
  get_visual_services().reload_particle_file(old.get());
  EXPECT_EQ(g.particles, nullptr);
  // 50 * 2 + 2 = 102, against 5 * 2 + 2 = 12 before. The generator is still visible, so the next
  // step allocates the larger ring.
  EXPECT_EQ(g.params->max_particles, 102);
  g.frame_advance(0.1f);
  EXPECT_NE(g.particles, nullptr);
  std::unique_ptr<entity> beam_made(get_entity_kind_makers().beam(entity_id("MADE_BEAM"), 0u));
  EXPECT_TRUE(beam_made->is_a_beam());
  // The beam is destroyed before the mesh bank is emptied and the saved makers return.
  beam_made.reset();
  clear_mesh_bank();
  set_visual_services(saved_services);
  get_entity_kind_makers() = saved_makers;
}

TEST_F(ParticleGenerator, instances_share_the_record_and_copy_the_forces) {
  particle_generator& g = make(particle_file(1.0f, 10, "force constant 0 -1 0 0 10"));
  std::unique_ptr<entity> copy(g.make_instance(entity_id("COPY"), 0u));
  auto& c = static_cast<particle_generator&>(*copy);
  // The record is the same object for both, while the forces are a separate list in each
  // generator.
  EXPECT_EQ(c.params, g.params);
  EXPECT_EQ(c.forces.size(), 1u);
  // The instance is visible although its prototype is hidden. The ring is not copied: the instance
  // makes its own on its first frame.
  EXPECT_TRUE(c.is_visible());
  EXPECT_EQ(c.particles, nullptr);
}

}  // namespace
}  // namespace zv
