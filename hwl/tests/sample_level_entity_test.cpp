// The sample level's entity scene, run headless at FRAME_LOCK 60 with the real script library: after
// thirteen seconds the level script spawns crates from the crate file, destroys, caches and spawns
// again; swings the west door open about its hinge, slides a crate through it into the hall while
// another thread waits for the crate near the door and then in the hall, swings the door shut and
// closes its portal; raises the post's generic signal for a callback that counts; hits a crate
// until it is destroyed. The level-state thread probes through the open and the shut door and,
// after the entity scene, fades a crate, plays and adds sounds, counts in the hero's script data,
// switches the east room off and on, builds and animates a polytube, counts a switch's presses
// and plays a scene animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "core/testing/math_expect.h"
#include "entity/components/script_data_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/polytube.h"
#include "entity/kinds/switch_obj.h"
#include "entity/maker/entity_maker.h"
#include "hwl/input/input_manager_impl.h"
#include "hwl/sound/testing/aud_double.h"
#include "world/terrain/region.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_fixture.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_space.h"
#include "world/terrain/terrain.h"

namespace zv {
namespace {

class SampleLevelEntities : public testing_support::sample_level_test {
protected:
  ~SampleLevelEntities() override {
    testing_support::delete_level_triggers();
    delete world;
    world = nullptr;
    classes->release_all_values();
  }
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
    ++frames;
  }
  float static_num(int offset) const {
    float f;
    std::memcpy(&f, world->level_script_object->static_data.buffer.get() + offset, 4);
    return f;
  }
  entity* static_entity(int offset) const {
    uint32_t w;
    std::memcpy(&w, world->level_script_object->static_data.buffer.get() + offset, 4);
    signaller* s = signaller::from_script_handle(w);
    return s != nullptr && s->is_entity() ? static_cast<entity*>(s) : nullptr;
  }
  static const char* region_of(entity* e) {
    level_region_entry* r = e->get_primary_region();
    return r != nullptr ? r->get_region()->get_name().c_str() : "(none)";
  }
  level_portal* west_door_portal() const {
    return world->level_terrain_data->find_region(pooled_string("WEST"))->get_links()[0].portal;
  }

  testing_support::platform_double platform;
  int frames = 0;
};

TEST_F(SampleLevelEntities, the_level_script_drives_its_crates_door_and_post) {
  entity* door = named("DOOR_WEST");
  ASSERT_NE(door, nullptr);
  ASSERT_NE(door->flag_word2 & F2_DOOR, 0u);
  ASSERT_NE(door->ext, nullptr);
  ASSERT_EQ(door->ext->door_portal, west_door_portal()) << "the door found the west portal";
  EXPECT_FALSE(west_door_portal()->is_closed()) << "it starts open";
  const int opened_files = files->handle_count();

  // Nothing happens in the opening frames.
  int stage_frame[6] = {0, -1, -1, -1, -1, -1};
  while (frames < 1500 && static_num(64) < 5.0f) {
    frame();
    const int stage = static_cast<int>(static_num(64));
    for (int s = 1; s <= stage && s <= 5; ++s) {
      if (stage_frame[s] < 0) stage_frame[s] = frames;
    }
  }
  ASSERT_EQ(static_num(64), 5.0f) << "the scene ran to its end in " << frames << " frames";
  EXPECT_NEAR(stage_frame[1], 781, 1) << "thirteen seconds in";
  EXPECT_NEAR(stage_frame[2] - stage_frame[1], 61, 1) << "the door's one-second swing";
  EXPECT_NEAR(stage_frame[3] - stage_frame[2], 181, 1) << "the three-second slide";
  EXPECT_NEAR(stage_frame[4] - stage_frame[3], 61, 1);

  // The crates: three made, one destroyed back into the cache, two cached (the one given back and
  // a fourth), one taken from the cache again; the crate file was not read again.
  entity* destroyed = static_entity(68);
  entity* slid = static_entity(72);
  entity* hit = static_entity(76);
  entity* respawned = static_entity(80);
  ASSERT_NE(slid, nullptr);
  ASSERT_NE(hit, nullptr);
  ASSERT_NE(respawned, nullptr);
  ASSERT_NE(destroyed, nullptr) << "a released entity keeps its script handle";
  EXPECT_EQ(entity_maker::instance->cached_count(pooled_string("CRATE")), 4);
  ASSERT_NE(slid->maker_record, nullptr);
  EXPECT_EQ(slid->maker_record->released, 1);
  std::set<entity*> out_of_cache;
  for (entity* e : slid->maker_record->entities) {
    if ((e->flag_word2 & F2_RELEASED) == 0) out_of_cache.insert(e);
  }
  EXPECT_EQ(out_of_cache, (std::set<entity*>{slid, hit, respawned}));
  EXPECT_EQ(respawned, destroyed) << "the first given back is the first handed out again";
  EXPECT_EQ(files->handle_count(), opened_files);

  // The slide: across the west room, through the door, into the hall, seen near the door first.
  // A crate is a body: its physics takes the slide's steps through its solver, and the last step's
  // speed carries it a little further before the collision pass stops it.
  EXPECT_LT((slid->get_abs_position() - vector3d(-2, 0, -1.5f)).length(), 0.05f);
  EXPECT_STREQ(region_of(slid), "HALL");
  EXPECT_EQ(static_num(84), 1.0f) << "near the door";
  EXPECT_EQ(static_num(88), 1.0f) << "in the hall";
  EXPECT_LT((respawned->get_abs_position() - vector3d(10.5f, 0, -4.5f)).length(), 1e-4f);
  EXPECT_STREQ(region_of(respawned), "EAST");

  // The door: swung open and shut again about its hinge, its portal closed.
  EXPECT_LT((door->get_abs_position() - vector3d(-4, 0, -2)).length(), 1e-4f);
  EXPECT_LT((door->get_abs_po()->get_z_facing() - vector3d(0, 0, 1)).length(), 1e-4f);
  EXPECT_NE(door->flag_word2 & F2_DOOR_CLOSED, 0u);
  EXPECT_TRUE(west_door_portal()->is_closed());

  // The post's callback counted both signals; the crate was hit until it was destroyed.
  EXPECT_EQ(static_num(92), 2.0f);
  EXPECT_EQ(static_num(100), 1.0f);
  EXPECT_GE(static_num(96), 3.0f);
  EXPECT_LE(static_num(96), 4.0f);
  ASSERT_TRUE(hit->damage);
  EXPECT_EQ(hit->damage->hit_points.value, 0);
  EXPECT_FALSE(hit->is_visible());
  EXPECT_STREQ(region_of(hit), "EAST");

  // The crates placed by the level stayed where they came to rest.
  EXPECT_LT(std::fabs(named("CRATE_WEST")->get_abs_position().x + 8.0f), 0.05f);
  EXPECT_LT(std::fabs(named("CRATE_EAST")->get_abs_position().x - 8.0f), 0.05f);
}

// The level-state thread of the level script (the object _level_state), with a recording sound
// layer that knows the knock, an input manager for the scene animation's playing flag, and every
// room switched on as a drawn frame would.
using test::vec_near;

class SampleLevelState : public SampleLevelEntities {
protected:
  SampleLevelState() {
    sound.define_sound("crate_knock");
    sound.load_sound("crate_knock");
    input_manager::instance = &input;
    for (level_region* r : world->level_terrain_data->get_regions()) static_cast<region*>(r)->set_active(true);
  }
  float state_num(int offset) const {
    float f = 0.0f;
    std::memcpy(&f, state_word(offset), 4);
    return f;
  }
  uint32_t state_handle(int offset) const {
    uint32_t w = 0;
    std::memcpy(&w, state_word(offset), 4);
    return w;
  }
  const uint8_t* state_word(int offset) const {
    script_object* o = world->scripts.find_script_object(pooled_string("_level_state"));
    return o->static_data.buffer.get() + offset;
  }
  float room_count() const { return static_num(48); }
  region& east() const { return *static_cast<region*>(world->level_terrain_data->find_region(pooled_string("EAST"))->reg); }
  // The thread starts with the first frame.
  void run_until_stage(float stage, int limit = 3000) {
    do {
      frame();
    } while (frames < limit && state_num(0) < stage);
    ASSERT_GE(state_num(0), stage) << "in " << frames << " frames";
  }

  struct no_devices : input_device_source {
    void enumerate(input_manager&) override {}
  };
  testing_support::aud_double sound;
  no_devices devices;
  input_manager_impl input{&devices};
};

TEST_F(SampleLevelState, the_level_state_thread_probes_fades_counts_switches_and_plays) {
  entity* crate = named("CRATE_WEST");
  entity* post = named("POST_HALL");
  auto* lever = dynamic_cast<switch_obj*>(named("SWITCH_HALL"));
  entity* hero = named("HERO");
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(lever, nullptr);
  ASSERT_NE(hero, nullptr);
  EXPECT_STREQ(region_of(lever), "HALL");

  // The door probes, from the west room to the switch in the hall: through the open door the
  // switch blocks the sight line and col_check meets it; once the door has shut its portal the
  // hall lies beyond the search, and nothing is met.
  run_until_stage(2);
  struct probe {
    const char* door;
    int at;
    float clear, hit;
    uint32_t entity;
  } probes[] = {{"open", 20, 0, 1, lever->script_handle()}, {"shut", 32, 1, 0, 0}};
  for (const probe& p : probes) {
    SCOPED_TRACE(p.door);
    EXPECT_EQ(state_num(p.at), p.clear) << "los_check";
    EXPECT_EQ(state_num(p.at + 4), p.hit) << "col_check";
    EXPECT_EQ(state_handle(p.at + 8), p.entity) << "get_col_hit_ent()";
  }

  // The fade: alpha 0 at its bottom, 1 after the way back, a second each.
  run_until_stage(3);
  EXPECT_EQ(static_num(64), 5.0f) << "the entity scene is over before the rest";
  EXPECT_EQ(state_num(4), 0.0f);
  const int fade_from = frames;
  run_until_stage(4);
  EXPECT_NEAR(frames - fade_from, 61, 1) << "the way back";
  EXPECT_EQ(state_num(8), 1.0f);
  run_until_stage(5);
  ASSERT_NE(crate->ext, nullptr);
  ASSERT_TRUE(crate->ext->render);
  EXPECT_EQ(crate->ext->render->color.a(), 255);

  // The knock at the post's emitter, the crate's new group beside the one its file declares, the
  // hero's counter.
  EXPECT_NE(state_num(12), 0.0f) << "a sound instance";
  ASSERT_TRUE(post->sound);
  EXPECT_NE(post->sound->get_emitter(), 0);
  ASSERT_TRUE(crate->sound);
  EXPECT_NE(crate->sound->find_group("KNOCK"), nullptr);
  ASSERT_NE(crate->sound->find_group("SCRAPE"), nullptr);
  EXPECT_EQ(crate->sound->find_group("SCRAPE")->num_sounds(), 1);
  EXPECT_EQ(state_num(16), 3.0f);
  float counted = 0.0f;
  ASSERT_TRUE(hero->script_data);
  EXPECT_TRUE(hero->script_data->get_ifc_num(packed_name("SD_NUM_1"), counted));
  EXPECT_EQ(counted, 3.0f);

  // The east room switched off by the script: held inactive, its thread stopped for the half
  // second; on again, it counts once more.
  run_until_stage(6);
  EXPECT_FALSE(east().is_active());
  EXPECT_NE(east().flags & region::HELD_INACTIVE, 0);
  run_until_stage(7);
  EXPECT_EQ(state_num(48), state_num(44)) << "no frame counted while off";
  EXPECT_TRUE(east().is_active());
  EXPECT_EQ(east().flags & region::HELD_INACTIVE, 0);
  const float before = room_count();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_GE(room_count(), before + 9);

  // The polytube: four points rebuilt as type 2 with 5 subdivisions, its texture scrolling, its
  // second point's one-second animation run a second later: the point 1 higher (filed in the
  // regions of its points, the tube is advanced every frame).
  run_until_stage(8);
  signaller* made = signaller::from_script_handle(state_handle(52));
  auto* tube = made != nullptr && made->is_entity() ? dynamic_cast<polytube*>(static_cast<entity*>(made)) : nullptr;
  ASSERT_NE(tube, nullptr);
  EXPECT_EQ(state_num(56), 15.0f);
  EXPECT_EQ(tube->curve.control_pts.size(), 4u);
  EXPECT_EQ(tube->v_speed, -0.5f);
  ASSERT_EQ(tube->point_anims.size(), 4u);
  EXPECT_TRUE(vec_near(tube->point_anims[1].direction, vector3d(0, 1, 0)));
  EXPECT_NEAR(state_num(60), 2.5f, 0.1f) << "read by the script after its second's delay";
  EXPECT_EQ(tube->point_anims[1].flags & point_anim::RUNNING, 0);
  EXPECT_FLOAT_EQ(tube->curve.control_pts[1].y, 2.5f);

  // The switch: a press counts through SWITCH_ON; set_state(0) raises nothing; the next press
  // turns it on again and counts again.
  run_until_stage(9);
  EXPECT_EQ(state_handle(64), lever->script_handle());
  EXPECT_EQ(state_num(68), 0.0f);
  lever->toggle(hero);
  run_until_stage(10);
  EXPECT_EQ(state_num(68), 1.0f);
  EXPECT_EQ(state_num(72), 0.0f);
  EXPECT_EQ(lever->state, 0);
  lever->toggle(hero);
  EXPECT_EQ(lever->state, 1);
  frame();
  EXPECT_EQ(state_num(68), 2.0f);
  EXPECT_EQ(lever->pressed_by.get(), hero);

  // The scene animation on the crate: id 1 (an integer), playing right after the play, over
  // after its second.
  run_until_stage(11);
  EXPECT_EQ(state_handle(76), 1u);
  EXPECT_EQ(state_num(80), 1.0f);
  EXPECT_NEAR(state_num(84), 61, 1);
  EXPECT_FALSE(world->is_scene_anim_playing());
  EXPECT_EQ(crate->flag_word2 & F2_IN_SCENE_ANIM, 0u);
}

}  // namespace
}  // namespace zv
