// Scene animations: started by name, their cast watched every frame and handed back to play when
// their part ends, with the world's time dilation held at 1 meanwhile.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/report_capture.h"
#include "entity/base/anim_slots.h"
#include "entity/base/link_interface.h"
#include "entity/conglomerate_members.h"
#include "entity/physics/physical_interface.h"
#include "hero/testing/hero_double.h"
#include "hwl/input/testing/scripted_input.h"
#include "world/dynamics/tests/world_fixture.h"
#include "world/game_modes.h"

namespace zv {
namespace {

using testing_support::call_log;
using testing_support::log_call;
using testing_support::log_callf;
using testing_support::test_entity;

// A scene slot animation, attached in its slot (the entity owns it); it plays out at its end, or at
// its start reversed.
class scene_slot_anim : public testing_support::logged_anim {
public:
  // Starts active and not looping at the scene slot; a test that wants a loop or a reversed run
  // adds those flags itself.
  explicit scene_slot_anim(float end) {
    end_time = end;
    flags = ACTIVE | ATTACHED;
    slot = ANIM_SCENE;
  }
  void frame_advance(float dt, bool) override { time += (flags & REVERSED) != 0 ? -dt : dt; }
  // Jumps to the end without advancing frames; the world's next update then finds the animation
  // played out.
  void finish() { time = end_time; }
};

// A character's body: a conglomerate whose members make a skeleton.
class character_body : public test_entity {
public:
  explicit character_body(const char* name) : test_entity(name, entity_flavor::CONGLOMERATE) {}
  bool is_a_conglomerate() const override { return true; }
};

// Runs the world's real scene animation update over a logged visual layer and logged game modes.
// The usual order in a test is to put actors in the cast, play a loaded animation by name, set the
// slot animations' times by hand and call update_scene_anims().
class SceneAnims : public testing_support::world_test {
protected:
  SceneAnims() {
    // Changes a copy of the installed hooks, so the other parts keep what the base fixture gave
    // them.
    world_part_hooks own = get_world_part_hooks();
    own.update_scene_anims = nullptr;  // the world's own update, not the frame tests' stand-in
    set_world_part_hooks(own);
    // The functions capture nothing and only write to the call log, where tests check them
    // together with their order.
    game_modes modes;
    modes.enable_quillo_camera = [](bool on, float priority) { log_callf("enable_quillo_camera(%d,%g)", on ? 1 : 0, priority); };
    modes.scene_anim_started = [] { log_call("scene_anim_started"); };
    modes.skip_frames = [](int count) { log_callf("skip_frames(%d)", count); };
    set_game_modes(modes);
    world->load_scene_anim(pooled_string("cut1"));
    world->load_scene_anim(pooled_string("cut2"));
  }
  // The game modes are global and go back to empty ones. Some tests end while actors still play,
  // so the list is emptied before the base fixture takes the world down.
  ~SceneAnims() override {
    set_game_modes(game_modes{});
    world->playing_scene_anims.clear();
  }

  // A member of the cast of every scene animation started from now on, playing its scene slot's
  // animation (of that length) in the scene slot.
  test_entity* actor(const char* name, float length) {
    auto* e = new test_entity(name, entity_flavor::ENTITY);
    world->add_entity_to_list(e);
    cast(e, length);
    return e;
  }
  // Makes an existing entity an actor: slot animation, flag and place in the cast. The slot is
  // overwritten without a look at what it held, so an entity is cast once.
  scene_slot_anim& cast(entity* e, float length) {
    auto* anim = new scene_slot_anim(length);
    anim->owner = e;
    entity_extension& ext = e->get_extension();
    if (ext.anim_slots == nullptr) ext.anim_slots = new anim_slot_record;
    ext.anim_slots->slots[ANIM_SCENE] = anim;
    e->flag_word2 |= F2_IN_SCENE_ANIM;
    // The cast stays until a test clears it. Without that, a second play would start the first
    // scene's actors again.
    visual.scene_cast.push_back(e);
    return *anim;
  }
  // Valid while the actor is playing: the cast relies on cast() having filled the slot, and the
  // slot is null once the actor has been handed back.
  static scene_slot_anim& scene_anim(entity* e) { return *static_cast<scene_slot_anim*>(e->ext->anim_slots->slots[ANIM_SCENE]); }
  std::vector<std::string> logged(const std::vector<std::string>& prefixes) const {
    return testing_support::calls_with_prefix(prefixes);
  }

  zv::testing::scripted_input_manager input;
  // Declared after input, so it is gone before the manager it points to.
  zv::testing::scoped_input_manager installed_input{&input};
  testing_support::hero_double hero_services;
};

TEST_F(SceneAnims, a_name_not_loaded_is_fatal_and_an_unreadable_file_files_nothing) {
  visual.unreadable_scene_anims.insert("broken");
  world->load_scene_anim(pooled_string("broken"));
  // Loading an unreadable file is no error in itself; it leaves no entry, and the later request to
  // play it is what ends fatally.
  EXPECT_EQ(world->scene_anims.count(pooled_string("broken")), 0u);
  test_support::report_capture capture;
  EXPECT_THROW(world->play_scene_anim(pooled_string("broken"), scene_anim_mode::forward), fatal_trap);
  EXPECT_NE(test_support::report_capture::debug_output.find("world_dynamics_system::play_scene_anim() : Invalid filename"),
            std::string::npos);
}

TEST_F(SceneAnims, loading_a_name_again_replaces_its_animation) {
  call_log().clear();
  world->load_scene_anim(pooled_string("cut1"));
  // The new animation is loaded before the old one is destroyed, as the order of the log shows.
  EXPECT_EQ(call_log(), std::vector<std::string>({"load_scene_anim(cut1)", "~scene_anim(cut1)"}));
}

TEST_F(SceneAnims, a_finished_actor_is_handed_back_and_the_dilation_restored_after_the_last) {
  test_entity* walker = actor("WALKER", 2.0f);
  test_entity* waver = actor("WAVER", 4.0f);
  // The body is suspended and given both velocities, so the later zeros show that handing back
  // wakes it at rest.
  physical_interface& body = create_physical_interface(*walker);
  body.flags |= physical_interface_base::SUSPENDED;
  body.velocity = vector3d(1, 2, 3);
  body.angular_velocity = vector3d(1, 0, 0);
  // The value to come back to: play_scene_anim() saves 0.5 and holds the world at 1 until the last
  // actor is done.
  world->set_time_dilation(0.5f);
  input.scene_requests_enabled = 1;
  // Drops the calls made by the set-up, so the comparison below can be exact.
  call_log().clear();
  const int id = world->play_scene_anim(pooled_string("cut1"), scene_anim_mode::loop);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(world->time_dilation, 1.0f);
  EXPECT_EQ(call_log(), std::vector<std::string>({"start_scene_anim(cut1,2)", "scene_anim_started"}));
  // One entry for each actor, not one for the scene, which is why the two can end at different
  // times.
  ASSERT_EQ(world->playing_scene_anims.size(), 2u);

  EXPECT_TRUE(world->update_scene_anims());  // both still playing
  scene_anim(walker).finish();
  call_log().clear();
  EXPECT_TRUE(world->update_scene_anims());
  // enable_all_ais is asked for but must be missing: it belongs to the end of the last actor, and
  // WAVER still plays.
  EXPECT_EQ(logged({"skip_frames", "remount", "enable_all_ais"}),
            std::vector<std::string>({"skip_frames(10)", "remount_vehicle(WALKER)"}));
  EXPECT_EQ(walker->get_anim(ANIM_SCENE), nullptr) << "the slot's animation is killed";
  EXPECT_TRUE(walker->test_raised(entity::SCENE_ANIM_FINISHED));
  EXPECT_EQ(walker->flag_word2 & F2_IN_SCENE_ANIM, 0u);
  EXPECT_NE(waver->flag_word2 & F2_IN_SCENE_ANIM, 0u);
  EXPECT_EQ(input.scene_requests_enabled, 0);
  EXPECT_EQ(body.flags & physical_interface_base::SUSPENDED, 0u);
  EXPECT_EQ(body.velocity.length(), 0.0f);
  EXPECT_EQ(body.angular_velocity.length(), 0.0f);
  EXPECT_EQ(world->time_dilation, 1.0f) << "held while WAVER plays";

  scene_anim(waver).finish();
  call_log().clear();
  // The update that hands back the last actor still answers true; the one after it finds nothing
  // playing and answers false.
  EXPECT_TRUE(world->update_scene_anims());
  EXPECT_EQ(logged({"enable_all_ais"}), std::vector<std::string>{"enable_all_ais(0)"});
  EXPECT_EQ(world->time_dilation, 0.5f);
  EXPECT_FALSE(world->update_scene_anims());
  EXPECT_TRUE(world->playing_scene_anims.empty());
  // The emptied list also gives its memory back; clearing it alone would leave the capacity.
  EXPECT_EQ(world->playing_scene_anims.capacity(), 0u);
}

// The first play saves 0.25 and sets 1, so the second one saves that 1. With both ending in the
// same update, the world is left at 1 and not at 0.25.
TEST_F(SceneAnims, a_second_scene_saves_the_held_dilation_so_both_end_at_normal_time) {
  test_entity* first_actor = actor("FIRST", 1.0f);
  world->set_time_dilation(0.25f);
  world->play_scene_anim(pooled_string("cut1"), scene_anim_mode::forward);
  // Takes FIRST out of the cast, so cut2 starts SECOND alone.
  visual.scene_cast.clear();
  test_entity* second_actor = actor("SECOND", 1.0f);
  EXPECT_EQ(world->play_scene_anim(pooled_string("cut2"), scene_anim_mode::forward), 2);
  scene_anim(first_actor).finish();
  scene_anim(second_actor).finish();
  world->update_scene_anims();
  EXPECT_EQ(world->time_dilation, 1.0f);
}

TEST_F(SceneAnims, an_actor_in_its_ending_window_raises_ending_once_then_finished) {
  test_entity* bowing = actor("BOWING", 3.0f);
  scene_slot_anim& bow = scene_anim(bowing);
  bow.end_window = 0.5f;
  world->play_scene_anim(pooled_string("cut1"), scene_anim_mode::forward);
  struct frame {
    float time;
    bool ending_raised;
  };
  // With an end at 3 and a window of 0.5 the ending starts at 2.5, that moment included: 2.4 is
  // too early, while 2.5 and 2.7 count.
  for (const frame& f : {frame{2.4f, false}, frame{2.5f, true}, frame{2.7f, true}}) {
    bow.time = f.time;
    world->update_scene_anims();
    EXPECT_EQ(bowing->test_raised(entity::SCENE_ANIM_ENDING), f.ending_raised) << f.time;
  }
  bow.finish();
  world->update_scene_anims();
  // The finish takes ENDING away as it raises FINISHED, so an actor does not show both at once.
  EXPECT_FALSE(bowing->test_raised(entity::SCENE_ANIM_ENDING));
  EXPECT_TRUE(bowing->test_raised(entity::SCENE_ANIM_FINISHED));
}

TEST_F(SceneAnims, killing_ends_a_looping_scene_at_its_end_or_its_start) {
  // Both directions run in one world, one after the other, with a new actor and an emptied cast
  // for the second.
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reverse" : "forward");
    visual.scene_cast.clear();
    test_entity* spinner = actor(reverse ? "BACKWARD" : "FORWARD", 5.0f);
    scene_slot_anim& spin = scene_anim(spinner);
    spin.flags |= entity_anim::LOOPING | (reverse ? entity_anim::REVERSED : 0u);
    // Left alone, this animation would never play out, so what ends it is the kill.
    spin.loop_count = entity_anim::endless_loops;
    spin.time = 2.0f;
    const int id = world->play_scene_anim(pooled_string("cut1"), scene_anim_mode::loop);
    EXPECT_TRUE(world->update_scene_anims()) << "a looping scene plays on";
    // Killing does not wait for a later frame: it runs an update itself, whose answer is returned
    // here.
    EXPECT_TRUE(world->kill_scene_anim(id, reverse)) << "the update that hands the actor back";
    EXPECT_EQ(spinner->get_anim(ANIM_SCENE), nullptr);
    EXPECT_EQ(spin.flags & entity_anim::LOOPING, 0u);
    // The time is put 0.001 beyond the end the animation runs toward, 5 + 0.001 forward or 0 -
    // 0.001 in reverse, so the update sees it as played out.
    EXPECT_NEAR(spin.time, reverse ? -0.001f : 5.001f, 1e-5f);
    EXPECT_TRUE(spinner->test_raised(entity::SCENE_ANIM_FINISHED));
    EXPECT_FALSE(world->update_scene_anims());
  }
}

TEST_F(SceneAnims, the_timescale_reaches_the_animations_of_one_play_id_only) {
  scene_slot_anim& one = scene_anim(actor("ONE", 1.0f));
  const int first_id = world->play_scene_anim(pooled_string("cut1"), scene_anim_mode::forward);
  // Without this, ONE would be played under the second id as well and the two scenes could not be
  // told apart.
  visual.scene_cast.clear();
  scene_slot_anim& two = scene_anim(actor("TWO", 1.0f));
  world->play_scene_anim(pooled_string("cut2"), scene_anim_mode::forward);
  // Goes by the id that play_scene_anim() returned, so TWO, started under another id, keeps its 1.
  world->set_scene_anim_timescale(first_id, 0.5f);
  EXPECT_EQ(one.timescale, 0.5f);
  EXPECT_EQ(two.timescale, 1.0f);
}

TEST_F(SceneAnims, the_scripted_camera_hands_its_view_to_the_hero_cameras) {
  auto* quillo = new test_entity("QUILLO_CAM", entity_flavor::CAMERA);
  world->add_entity_to_list(quillo);
  // The update recognises the scripted camera by this pointer, so it is set before the scene
  // starts.
  world->quillo_cam = quillo;
  // Raised by hand so that the check after the scene can show it being taken down.
  quillo->flag_word1 |= F1_FLAG20;
  quillo->set_rel_position({4, 5, 6});
  scene_slot_anim& track = cast(quillo, 1.0f);
  test_entity chase("CHASE_CAM", entity_flavor::CAMERA);
  world->hero_cameras[0] = &chase;
  world->play_scene_anim(pooled_string("cut1"), scene_anim_mode::forward);
  track.finish();
  call_log().clear();
  world->update_scene_anims();
  // The scripted camera is switched off before the chase camera snaps to its target.
  EXPECT_EQ(logged({"enable_quillo", "chase_camera"}),
            std::vector<std::string>({"enable_quillo_camera(0,-1000)", "chase_camera::snap_to_target(CHASE_CAM)"}));
  EXPECT_EQ(quillo->flag_word1 & F1_FLAG20, 0u);
  // The chase camera began elsewhere; z = 6 is where the scripted camera stood.
  EXPECT_EQ(chase.get_abs_position().z, 6.0f);
  // Chase is a local object, so the world must let go of it before the test returns.
  world->hero_cameras[0] = nullptr;
  world->quillo_cam = nullptr;
}

TEST_F(SceneAnims, a_character_stands_up_and_turns_while_its_first_child_keeps_its_facing) {
  // A full copy, because the next line changes the installed table in place; it is put back at the
  // end of the test.
  conglomerate_members saved = installed_conglomerate_members();
  installed_conglomerate_members().is_character = [](entity*) { return true; };
  auto* body = new character_body("BODY");
  world->add_entity_to_list(body);
  po leaning;
  // The lean gives the body a facing that is not level, so the upright result below cannot come
  // from leaving it as it was.
  leaning.make_rotate_x(0.4f);  // leaning forward
  leaning.set_position({1, 2, 3});
  body->set_rel_po(leaning);
  test_entity mesh("MESH", entity_flavor::ENTITY);
  // The mesh becomes the body's first child at no offset, so its facing in the world starts out as
  // the body's.
  mesh.link->set_parent(body);
  scene_slot_anim& sit = cast(body, 1.0f);
  world->play_scene_anim(pooled_string("cut1"), scene_anim_mode::forward);
  sit.finish();
  world->update_scene_anims();

  const po& placed = *body->get_abs_po();
  EXPECT_NEAR(placed.get_y_facing().y, 1.0f, 1e-5f);
  // Standing up changes the rotation and leaves the position where it was.
  EXPECT_NEAR(placed.get_position().z, 3.0f, 1e-5f);
  // The upright facing was +z; turned by 3 pi / 4 about up.
  const vector3d facing = placed.get_z_facing();
  EXPECT_NEAR(facing.y, 0.0f, 1e-5f);
  // The cosine of 135 degrees is -0.7071 and its sine 0.7071. The sign of x is left open, so the
  // test does not fix which way the body turns.
  EXPECT_NEAR(facing.z, -0.70710677f, 1e-5f);
  EXPECT_NEAR(std::abs(facing.x), 0.70710677f, 1e-5f);
  // The child turned back: it faces along the upright body's first facing.
  const vector3d child_facing = mesh.get_abs_po()->get_z_facing();
  // The body turned by 135 degrees and the child turned back by as much, so it still faces +z in
  // the world.
  EXPECT_NEAR(child_facing.z, 1.0f, 1e-5f);
  EXPECT_NEAR(child_facing.y, 0.0f, 1e-5f);
  // Mesh is a local object and goes before the body does, so the link is cut first.
  mesh.link->set_parent(nullptr);
  installed_conglomerate_members() = saved;
}

}  // namespace
}  // namespace zv
