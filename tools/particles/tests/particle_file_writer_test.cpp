// The particle file writer: one description gives a text file and a binary file that the
// generator reads to the same record.
#include "tools/particles/particle_file_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/testing/scoped_install.h"
#include "entity/base/entity_id.h"
#include "visual/effects/particles.h"
#include "visual/reps/visual_reps.h"
#include "visual/visual_rep.h"
#include "visual/testing/visual_reader_test.h"

namespace zv {
namespace {

// Gives each test its own entity registry on top of the reader fixture, for the generators the
// tests construct.
class ParticleFileWriter : public testing_support::visual_reader_test {
protected:
  // The body runs before the registry member is destroyed, so the bank is cleared while the
  // registry still exists.
  ~ParticleFileWriter() override { clear_billboard_bank(); }
  testing_support::scoped_instance<entity_registry> registry;
};

TEST_F(ParticleFileWriter, text_and_binary_read_to_the_same_record) {
  // Fields not set here keep the description's defaults and are still written.
  particle_file_desc d;
  d.life = 2.0f;
  d.rate = 30;
  d.speed = 4.0f;
  d.jitter_xz = 0.25f;
  d.rotation = 0.5f;
  d.onfor = 3.0f;
  d.fadeout = 0.5f;
  d.flags = "BSP_COLLISION";
  d.start_color = std::vector<float>{255, 200, 80, 255};
  d.end_color = std::vector<float>{255, 40, 0, 0};
  // Two forces of different flavors show that a repeated keyword adds to the list and keeps its
  // order.
  d.forces = {{"constant", 0, -9.8f, 0, 0, 40}, {"resist", 0, 0, 0, 0.5f, 2}};
  const entity_file_writer w = write_particle_file(d);
  write("fx/text.ent", w.text());
  write("fx/nibf.ent", w.binary());
  ASSERT_EQ(w.binary().substr(0, 4), "NIBF");

  std::unique_ptr<particle_generator> made[2];
  // The generator is named without ".ent" and with a backslash, while the files were written with
  // a slash and the extension.
  const char* names[2] = {"fx\\text", "fx\\nibf"};
  for (int i = 0; i < 2; ++i) {
    made[i] = std::make_unique<particle_generator>(pooled_string(names[i]), entity_id(names[i]), entity_flavor::PARTICLE, 0u);
    const particle_params& p = *made[i]->params;
    SCOPED_TRACE(names[i]);
    EXPECT_FLOAT_EQ(p.life, 2.0f);
    EXPECT_EQ(p.rate, 30);
    EXPECT_EQ(p.max_particles, 62);
    EXPECT_FLOAT_EQ(p.speed, 4.0f);
    EXPECT_FLOAT_EQ(p.jitter_xz, 0.25f);
    // The reader does not store this key as written: rotation 0.5 comes back as a rate of 2.
    EXPECT_FLOAT_EQ(p.rotation_rate, 2.0f);
    EXPECT_FLOAT_EQ(p.on_time, 3.0f);
    EXPECT_FLOAT_EQ(p.fade_out, 0.5f);
    EXPECT_EQ(p.flags, particle_params::BSP_COLLISION);
    // Colours are written as 0 to 255 and read back as 0 to 1, so 80 becomes about 0.314.
    EXPECT_FLOAT_EQ(p.start_color[2], 80.0f / 255.0f);
    EXPECT_FLOAT_EQ(p.end_color[3], 0.0f);
    // Stops the test here on a wrong count, as the next line indexes the second force.
    ASSERT_EQ(made[i]->forces.size(), 2u);
    EXPECT_EQ(made[i]->forces[1].flavor, particle_force::RESIST);
    ASSERT_NE(made[i]->vrep, nullptr);
  }
  // Neither form may make the reader report a value out of range.
  EXPECT_EQ(reports().find("out of range"), std::string::npos);
}

TEST_F(ParticleFileWriter, a_visrep_names_the_billboard_file_beside_the_parameter_file) {
  // The first chunkend closes the material and the second the billboard, the same nesting the
  // writer gives an inline one.
  write("fx/glow.tbb", "material texture glow chunkend chunkend");
  particle_file_desc d;
  d.visrep = "glow.tbb";
  write("fx/glowing.ent", write_particle_file(d).text());
  particle_generator g(pooled_string("fx\\glowing"), entity_id("GLOWING"), entity_flavor::PARTICLE, 0u);
  ASSERT_NE(g.vrep, nullptr);
  EXPECT_EQ(g.vrep->get_kind(), visual_rep::BILLBOARD);
  // The description names just "glow.tbb", yet the generator holds the very object found under
  // "fx\glow.tbb", so the name was resolved in the parameter file's folder.
  EXPECT_EQ(g.vrep, find_visual_rep(pooled_string("fx\\glow.tbb")));
}

}  // namespace
}  // namespace zv
