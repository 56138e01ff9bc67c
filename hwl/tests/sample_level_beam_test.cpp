// The sample level's east room with a scripted beam, run headless at FRAME_LOCK 60 the way the
// program runs the level: a second level script (M1sample\beam_scene.sx, assembled from
// data/M1sample/beam_scene.sc at build time) runs beside the level's own. It makes a beam across
// the room toward the north wall, reads where it hit, slides a crate (made a target beams stop at)
// into it, aims it again and reads where it hit then; its static words record both.
#include <gtest/gtest.h>

#include <cstring>

#include "core/math/vector3d.h"
#include "core/signal/signaller.h"
#include "hwl/tests/sample_level_fixture.h"
#include "script/script_executable.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "visual/effects/beam.h"

namespace zv {
namespace {

class SampleLevelBeam : public testing_support::sample_level_test {
protected:
  SampleLevelBeam() {
    run_frames(30);  // the level settles
    scene.load("M1sample\\beam_scene.sx");
    scene.link_all();
    scene.frame_dt = frame_step();
    object = scene.find_script_object("_beam_scene");
    if (object == nullptr) return;
    script_object_instance* instance = object->find_instance("__auto");
    instance->spawn_thread(object->functions[static_cast<size_t>(object->find_function(pooled_string("run()")))].get());
  }
  float word(int offset) const {
    float v;
    std::memcpy(&v, object->static_data.buffer.get() + offset, 4);
    return v;
  }
  vector3d point(int offset) const { return vector3d(word(offset), word(offset + 4), word(offset + 8)); }
  // The entity whose handle the static word at offset holds.
  entity* held(int offset) const {
    uint32_t handle;
    std::memcpy(&handle, object->static_data.buffer.get() + offset, 4);
    signaller* s = signaller::from_script_handle(handle);
    return s != nullptr && s->is_entity() ? static_cast<entity*>(s) : nullptr;
  }
  beam* made() const {
    entity* e = held(0);
    return e != nullptr && e->is_a_beam() ? static_cast<beam*>(e) : nullptr;
  }
  // Frames of the world and of the beam scene's script until it is done (at most limit).
  int run_scene(int limit) {
    int n = 0;
    for (; n < limit && word(36) != 1.0f; ++n) {
      world->frame_advance(frame_step());
      scene.run(frame_step(), false);
    }
    return n;
  }

  script_executable scene;
  script_object* object = nullptr;
};

TEST_F(SampleLevelBeam, the_scripted_beam_stops_at_the_wall_then_at_the_crate_slid_into_it) {
  ASSERT_NE(object, nullptr);
  const int frames = run_scene(600);
  ASSERT_EQ(word(36), 1.0f) << "done after " << frames << " frames";
  beam* b = made();
  ASSERT_NE(b, nullptr) << "the beam lives on";
  EXPECT_EQ(b->color.word, color32(255, 40, 20, 200).word);

  // Across the room, stopped by the north wall.
  EXPECT_EQ(word(4), 1.0f) << "hit_world() before the crate";
  EXPECT_NEAR(point(8).x, 6.0f, 1e-3f);
  EXPECT_NEAR(point(8).z, 6.0f, 0.05f);

  // The crate slid two units west from (8, 0, -2), into the beam's way.
  entity* crate = held(40);
  ASSERT_NE(crate, nullptr);
  EXPECT_NEAR(crate->get_abs_position().x, 6.0f, 0.05f);
  const vector3d crate_from(8.0f, 0.0f, -2.0f);
  // The wall is still in the beam's full length (the world is tried before the targets), so
  // hit_world() stays 1 while the crate shortens the beam to its near side.
  EXPECT_EQ(word(20), 1.0f) << "hit_world() with the crate in the way";
  EXPECT_NEAR(point(24).x, 6.0f, 1e-3f);
  EXPECT_LT(point(24).z, crate_from.z) << "short of the crate's centre";
  EXPECT_GT(point(24).z, crate_from.z - 0.5f) << "at its near side";
  EXPECT_NEAR((b->end_point - point(24)).length(), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace zv
