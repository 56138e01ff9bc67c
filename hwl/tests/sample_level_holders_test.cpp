// Every kind of holder of an entity, on the sample level loaded the way the program loads it: the
// held entity is destroyed by a level script's destroy_entity (the holders scene's kill(entity)),
// then the world runs on for a second with the cameras and the widget the level has, and what held
// the entity reads it as gone. Under the test build's sanitizers nothing may read what went.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ai/actions/grapple_actions.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/links/vehicle_link.h"
#include "ai/senses/ai_scanner.h"
#include "entity/base/entity.h"
#include "entity/base/entity_handle.h"
#include "entity/base/link_interface.h"
#include "entity/conglomerate_members.h"
#include "entity/maker/entity_maker.h"
#include "frontend/kinds/entity_view_widget.h"
#include "hero/goal/web_trap_goal.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hwl/platform/testing/platform_double.h"
#include "hwl/tests/sample_level_cast.h"
#include "hwl/tests/sample_level_fixture.h"
#include "hwl/tests/side_script.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/entity/sample_helicopter.h"
#include "tools/entity/sample_items.h"
#include "visual/camera/cameras.h"
#include "visual/camera/mic_sky.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {
namespace {

// Runs one parameterized test over a table of holders. Each row's hold sets up a holder and
// returns the entity it holds; the test lets the world run briefly, destroys that entity through
// kill(), runs on, and lets the row's check inspect the holder. The rows are free lambdas that
// reach the level only through the fixture passed to them, so whatever must last from hold to
// check lives in the fixture (widget, items_carried) or is found again by name. The constructor
// has to install the holders scene before kill() can work.
class SampleLevelHolders;

// One kind of holder: hold makes it (the level has some already) and answers the entity to
// destroy; check looks at what held it once the world ran on.
struct holder_case {
  // Becomes part of the gtest test name, so it has to be unique in the table and made of letters,
  // digits and underscores only.
  const char* name;
  // A null answer means the holder could not be set up; the test stops there with a failure
  // instead of destroying nothing.
  std::function<entity*(SampleLevelHolders&)> hold;
  // May be null: such a row has no state to compare and passes if the frames after the destruction
  // run through.
  std::function<void(SampleLevelHolders&)> check;
};
// gtest finds this by argument-dependent lookup; without it a failing case would print the struct
// as raw bytes.
void PrintTo(const holder_case& c, std::ostream* os) { *os << c.name; }

// Near the hall's middle, where the posted characters stand.
const vector3d hero_spot(-2.0f, 0.0f, 3.0f);
// 3 units from hero_spot, for characters that have to be within the hero's reach.
const vector3d near_hero(-2.0f, 0.0f, 0.0f);
// 5 units from hero_spot (4 in x, 3 in z) and 4 from near_hero, so a second character can be
// posted without standing in the first.
const vector3d farther(2.0f, 0.0f, 0.0f);

// Names rather than pointers, because several rows destroy one of these cameras and frame() must
// then pass over it.
const char* const hero_cameras[] = {"CHASE_CAM", "MOUSE_CAM", "AI_CAM", "SNIPER_CAM", "QUILLO_CAM",
                                    "USER_CAM",  "STATION_CAM", "SCENE_ANALYZER_CAM"};

// The using declarations make the base's members public here, since the lambdas of the table are
// not members of the fixture.
class SampleLevelHolders : public testing_support::sample_level_test, public ::testing::WithParamInterface<holder_case> {
public:
  using sample_level_test::frame_step;
  using sample_level_test::named;
  using sample_level_test::world;

  // A constructor cannot use ASSERT, so a missing hero or a scene that did not install is left for
  // the test body to report from hero and scene.object.
  SampleLevelHolders() {
    hero = named("HERO");
    if (hero != nullptr) testing_support::ready_hero(hero, hero_spot, world->get_terrain(), nullptr);
    scene.install("M1sample\\holders_scene.sx", "_holders_scene", frame_step(), 4);
  }
  // This body runs before the members and the base fixture are destroyed, so the scene is released
  // and the widget deleted while the level they belong to still stands.
  ~SampleLevelHolders() override {
    scene.release();
    widget.reset();
  }

  // A frame of the world, the game clock, every camera the level made and the widget.
  void frame() {
    world->frame_advance(frame_step());
    platform_advance_game_clock(frame_step());
    for (const char* name : hero_cameras) {
      // Looked up anew each frame: a camera that was destroyed is no longer found and is skipped,
      // where a kept pointer would dangle.
      if (entity* c = named(name)) c->frame_advance(frame_step());
    }
    if (widget != nullptr) {
      // Advanced and rendered both, so that each path of the widget meets the entity it has lost.
      widget->frame_advance(frame_step());
      widget->render();
    }
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The level script's destroy_entity of e, in a thread of the holders scene as the level's threads
  // run.
  void kill(entity* e) {
    script_object* o = scene.object;
    const int f = o->find_function(pooled_string("kill(entity)"));
    // ASSERT leaves only kill(), not the test; the test's own look at the handle afterwards fails
    // as well if nothing was destroyed.
    ASSERT_GE(f, 0);
    script_object_instance* instance = o->find_instance("__auto");
    vm_thread* t = instance->spawn_thread(o->functions[static_cast<size_t>(f)].get());
    // The script function's one argument: it has to be on the thread's stack before run_thread
    // starts the function.
    t->stack.push_word(e->script_handle());
    instance->run_thread(t, false);
    // The script reports back through its static word at offset 0; a thread that stopped early
    // would otherwise go unnoticed.
    EXPECT_EQ(scene.word(0), 1.0f) << "kill ran to its end";
  }
  // Passes null through, so a failed post or name lookup can be handed straight in and tested
  // once, on the result.
  static ai_component* ai_of(entity* e) { return e != nullptr ? ai_component::ai_of_entity(e) : nullptr; }
  // A walking character of that AI file near the hero, active.
  entity* post(const char* id, const vector3d& at, const char* ai_file = "M1sample\\ai\\gunner") {
    // The id matters beyond the posting: a row's check finds the character again by it.
    ai_component* ai = testing_support::post_character("walker", id, at, ai_file, world->get_terrain());
    return ai != nullptr ? ai->owner : nullptr;
  }
  // An item made from its file, carried by carrier.
  entity* carried_by(entity* carrier, const char* file, const char* id) {
    entity* item = testing_support::make_entity(file, id, carrier->get_abs_position());
    if (item != nullptr) carrier->add_item(item);
    // Counted after the item is added, and with whatever the carrier had before: a carrier of 2
    // goes to 3, and the check then expects 2.
    items_carried = carrier->get_item_count();
    return item;
  }

  testing_support::platform_double platform;
  testing_support::side_script scene;
  std::unique_ptr<entity_view_widget> widget;
  // A plain pointer that the_hero's row leaves dangling, which is why that row's check looks at
  // the world's slots and not at this.
  entity* hero = nullptr;
  int items_carried = 0;  // by the carrier, the held item with them
};

entity* level_entity(SampleLevelHolders& t, const char* name) { return t.named(name); }

// The lambdas capture nothing, so a check looks its holder up again by name. Those that can return
// either nullptr or an entity spell out the return type, as the two would not deduce to one.
const holder_case holder_cases[] = {
    // The world's slots.
    {"the_hero", [](SampleLevelHolders& t) { return t.hero; },
     [](SampleLevelHolders& t) {
       EXPECT_EQ(t.world->heroes[0], nullptr);
       EXPECT_EQ(world_dynamics_system::global_hero, nullptr);
     }},
    {"the_heros_chase_camera", [](SampleLevelHolders& t) { return level_entity(t, "CHASE_CAM"); },
     [](SampleLevelHolders& t) {
       EXPECT_EQ(t.world->hero_cameras[0], nullptr);
       EXPECT_EQ(world_dynamics_system::global_chase_camera, nullptr);
     }},
    {"the_scripted_camera", [](SampleLevelHolders& t) { return level_entity(t, "QUILLO_CAM"); },
     [](SampleLevelHolders& t) {
       EXPECT_EQ(t.world->quillo_cam, nullptr);
       // Switched on and off with the slot empty, so the switch itself has to cope with a camera
       // that is gone.
       t.world->set_quillo_camera(true, 0.0f);
       t.world->set_quillo_camera(false, 0.0f);
     }},
    {"the_mouselook_camera", [](SampleLevelHolders& t) { return level_entity(t, "MOUSE_CAM"); },
     [](SampleLevelHolders& t) { EXPECT_EQ(t.world->mouse_cam, nullptr); }},
    {"the_ai_camera", [](SampleLevelHolders& t) { return level_entity(t, "AI_CAM"); },
     [](SampleLevelHolders& t) { EXPECT_EQ(t.world->ai_cam, nullptr); }},
    {"the_sniper_camera", [](SampleLevelHolders& t) { return level_entity(t, "SNIPER_CAM"); },
     [](SampleLevelHolders& t) { EXPECT_EQ(t.world->sniper_cam, nullptr); }},
    {"the_free_camera", [](SampleLevelHolders& t) { return level_entity(t, "USER_CAM"); },
     [](SampleLevelHolders& t) {
       EXPECT_EQ(t.world->user_cam.camera, nullptr);
       // Called directly, so the rig's update is sure to run once with no camera in it.
       t.world->update_user_camera_rig(t.frame_step());
     }},
    {"the_scene_analyzers_camera", [](SampleLevelHolders& t) { return level_entity(t, "SCENE_ANALYZER_CAM"); },
     [](SampleLevelHolders& t) { EXPECT_EQ(t.world->scene_analyzer_cam.camera, nullptr); }},
    {"the_collision_proxy", [](SampleLevelHolders& t) { return t.world->collision_proxy; }, nullptr},
    {"the_reference_entity", [](SampleLevelHolders& t) { return t.world->reference_entity; },
     [](SampleLevelHolders& t) { EXPECT_EQ(t.world->reference_entity, nullptr); }},
    {"the_boom_microphone", [](SampleLevelHolders& t) { return level_entity(t, "BOOM_MIC"); }, nullptr},
    {"a_cameras_own_microphone",
     [](SampleLevelHolders& t) -> entity* {
       auto* c = dynamic_cast<camera*>(level_entity(t, "CHASE_CAM"));
       return c != nullptr ? static_cast<entity*>(c->microphone.get()) : nullptr;
     },
     [](SampleLevelHolders& t) {
       // Only the microphone was destroyed; the camera that owned it must still be there and hold
       // nothing.
       auto* c = dynamic_cast<camera*>(level_entity(t, "CHASE_CAM"));
       ASSERT_NE(c, nullptr);
       EXPECT_EQ(c->microphone.get(), nullptr);
     }},
    // A conglomerate's members.
    {"a_bone_member_of_the_hero",
     [](SampleLevelHolders& t) { return conglomerate_member(t.hero, pooled_string("BIP01 SPINE2")); },
     [](SampleLevelHolders& t) { EXPECT_EQ(conglomerate_member(t.hero, pooled_string("BIP01 SPINE2")), nullptr); }},
    {"the_helicopters_seat_with_its_pilot_on_it",
     [](SampleLevelHolders& t) {
       return conglomerate_member(level_entity(t, "HELI"), pooled_string(tools::sample_helicopter::seat_member));
     },
     [](SampleLevelHolders& t) {
       entity* pilot = level_entity(t, "PILOT");
       ASSERT_NE(pilot, nullptr);
       // The pilot outlives his seat. His parent may be none or the helicopter itself; any other
       // value would be a link to the member that went.
       EXPECT_TRUE(pilot->link->parent == nullptr || pilot->link->parent == level_entity(t, "HELI"))
           << "off the seat that went";
     }},
    // A widget's entity.
    {"the_entity_a_widget_shows",
     [](SampleLevelHolders& t) {
       t.widget = std::make_unique<entity_view_widget>("holder", nullptr, 320, 240, "interface\\entities\\compass_shell");
       t.widget->show();
       return t.widget->get_entity();
     },
     [](SampleLevelHolders& t) { EXPECT_EQ(t.widget->get_entity(), nullptr); }},
    {"a_member_of_the_conglomerate_a_widget_shows",
     [](SampleLevelHolders& t) {
       t.widget = std::make_unique<entity_view_widget>("holder", nullptr, 320, 240, "interface\\entities\\compass_shell");
       t.widget->show();
       return conglomerate_member(t.widget->get_entity(), pooled_string("COMPASS_OUTER_RING"));
     },
     [](SampleLevelHolders& t) {
       // The member alone was destroyed, so the widget must still show the conglomerate, now
       // without that ring.
       ASSERT_NE(t.widget->get_entity(), nullptr);
       EXPECT_EQ(conglomerate_member(t.widget->get_entity(), pooled_string("COMPASS_OUTER_RING")), nullptr);
     }},
    // Carried items.
    {"an_item_the_hero_carries",
     [](SampleLevelHolders& t) { return t.carried_by(t.hero, tools::sample_items::health_pack, "PACK"); },
     [](SampleLevelHolders& t) { EXPECT_EQ(t.hero->get_item_count(), t.items_carried - 1); }},
    {"a_rifle_a_character_carries",
     [](SampleLevelHolders& t) -> entity* {
       entity* gunner = t.post("GUNNER", near_hero);
       return gunner != nullptr ? t.carried_by(gunner, tools::sample_items::rifle, "GUNNER_RIFLE") : nullptr;
     },
     [](SampleLevelHolders& t) { EXPECT_EQ(level_entity(t, "GUNNER")->get_item_count(), t.items_carried - 1); }},
    // Links between characters.
    {"a_ridden_vehicle", [](SampleLevelHolders& t) { return level_entity(t, "HELI"); },
     [](SampleLevelHolders& t) {
       ai_component* pilot = SampleLevelHolders::ai_of(level_entity(t, "PILOT"));
       ASSERT_NE(pilot, nullptr);
       // Either outcome will do: the link dropped altogether, or kept with its vehicle cleared.
       EXPECT_TRUE(pilot->vehicle_link == nullptr || pilot->vehicle_link->vehicle == nullptr);
     }},
    {"a_grappled_body",
     [](SampleLevelHolders& t) -> entity* {
       ai_component* brute = SampleLevelHolders::ai_of(level_entity(t, "BRUTE"));
       ai_component* civilian = SampleLevelHolders::ai_of(level_entity(t, "CIVILIAN"));
       if (brute == nullptr || civilian == nullptr || brute->current_goal == nullptr) return nullptr;
       auto* lift = grapple_pickup_action::cache::acquire(brute->current_goal);
       // The partner is set before the action starts, as the pickup needs to know whom to lift.
       lift->set_partner(civilian);
       brute->current_goal->start_action(lift);
       // Waits for the lift to take hold, 120 frames (2 s) at most, so that the civilian is
       // destroyed while in the brute's hands.
       for (int i = 0; i < 120 && !lift->attached; ++i) t.frame();
       // EXPECT, because ASSERT cannot be used in a lambda that returns a value.
       EXPECT_TRUE(civilian->is_held());
       return civilian->owner;
     },
     [](SampleLevelHolders& t) {
       ai_component* brute = SampleLevelHolders::ai_of(level_entity(t, "BRUTE"));
       ASSERT_NE(brute, nullptr);
       EXPECT_TRUE(brute->grapple_link == nullptr || brute->grapple_link->carrying == nullptr);
     }},
    // What the hero's goal holds.
    {"the_heros_locked_on_target",
     [](SampleLevelHolders& t) -> entity* {
       entity* foe = t.post("LOCKED", near_hero);
       zelvan_ai_goal* g = zelvan_ai_goal::of(t.hero);
       if (foe == nullptr || g == nullptr) return nullptr;
       g->set_lock_on(true, foe);
       // Some frames with the lock on, so that the hero's goal has worked with the target before
       // it is destroyed.
       t.frames(5);
       return foe;
     },
     [](SampleLevelHolders& t) { EXPECT_EQ(SampleLevelHolders::ai_of(t.hero)->get_target(), nullptr); }},
    {"a_victim_trapped_in_the_heros_web",
     [](SampleLevelHolders& t) -> entity* {
       entity* foe = t.post("TRAPPED", near_hero, "M1sample\\ai\\web_foe");
       web_trap_goal* trap = foe != nullptr ? web_trap_goal::of(foe) : nullptr;
       if (trap == nullptr) return nullptr;
       // Adds 0.1 a frame until the trap is full, giving up after 60 frames, or about 6 in all.
       for (int i = 0; i < 60 && !trap->full; ++i) {
         trap->add_web(0.1f, t.hero);
         t.frame();
       }
       EXPECT_TRUE(trap->full);
       return foe;
     },
     nullptr},
    // What an AI holds.
    {"an_ais_target",
     [](SampleLevelHolders& t) -> entity* {
       entity* hunter = t.post("HUNTER", near_hero);
       entity* prey = t.post("PREY", farther);
       ai_component* h = SampleLevelHolders::ai_of(hunter);
       ai_component* p = SampleLevelHolders::ai_of(prey);
       if (h == nullptr || p == nullptr) return nullptr;
       // The hunter's fields are filled by hand, so that all of them hold the prey at once without
       // waiting for his senses to pick it.
       h->threat.ai = p;
       h->threat.target = prey;
       h->desired_threat = prey;
       h->melee_partner = prey;
       // The link the other way: the prey goes while it has an attacker registered.
       p->add_attacker(h);
       return prey;
     },
     [](SampleLevelHolders& t) {
       ai_component* h = SampleLevelHolders::ai_of(level_entity(t, "HUNTER"));
       ASSERT_NE(h, nullptr);
       // The prey went: the hunter has no threat, or the one it has chosen since (the hero).
       EXPECT_TRUE(h->get_target() == nullptr || h->get_target() == t.hero);
       // Compared with the hero's component, to match the target allowed above: the hunter may
       // have turned on him during the 60 frames.
       EXPECT_TRUE(h->threat.ai == nullptr || h->threat.ai == SampleLevelHolders::ai_of(t.hero));
     }},
    {"the_source_of_an_ais_held_cue",
     [](SampleLevelHolders& t) -> entity* {
       entity* watcher = t.post("WATCHER", near_hero, "M1sample\\ai\\friend");
       entity* noisy = t.post("NOISY", farther);
       ai_component* w = SampleLevelHolders::ai_of(watcher);
       // A watcher that failed to post shows up here as a null w; the noisy one has to be tested
       // by itself.
       if (w == nullptr || w->eye == nullptr || noisy == nullptr) return nullptr;
       w->eye->held_cue.source = noisy;
       w->eye->held_cue.position = noisy->get_abs_position();
       w->eye->held_cue.strength = 1.0f;
       return noisy;
     },
     [](SampleLevelHolders& t) {
       ai_component* w = SampleLevelHolders::ai_of(level_entity(t, "WATCHER"));
       ASSERT_NE(w, nullptr);
       // Only the source must be gone; the cue's position and strength are plain values that refer
       // to no entity.
       EXPECT_EQ(w->eye->held_cue.source.get(), nullptr);
     }},
    // A camera's target.
    {"a_cameras_target",
     [](SampleLevelHolders& t) -> entity* {
       entity* followed = t.post("FOLLOWED", near_hero);
       auto* c = dynamic_cast<game_camera*>(level_entity(t, "MOUSE_CAM"));
       if (followed == nullptr || c == nullptr) return nullptr;
       // Set directly on a camera that frame() advances, so it runs with the target both before
       // and after the destruction.
       c->target = followed;
       return followed;
     },
     [](SampleLevelHolders& t) {
       auto* c = dynamic_cast<game_camera*>(level_entity(t, "MOUSE_CAM"));
       ASSERT_NE(c, nullptr);
       EXPECT_EQ(c->target.get(), nullptr);
     }},
};

TEST_P(SampleLevelHolders, the_held_entity_destroyed_by_a_level_script_leaves_every_holder_whole) {
  const holder_case& c = GetParam();
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(scene.object, nullptr);
  // Lets the level run a little before a holder is set up in it.
  frames(10);
  entity* held = c.hold(*this);
  ASSERT_NE(held, nullptr) << "the level gave no such holder";
  // Taken while the entity is alive: after kill() the plain pointer held may not be read, and only
  // the handle can tell that it went.
  const entity_handle gone(held);
  // The holder runs with the entity still there, so the destruction meets a holder in use and not
  // one just made.
  frames(2);
  kill(held);
  EXPECT_EQ(gone.get(), nullptr);
  frames(60);
  // An empty function when the row gave nullptr, and calling that would throw.
  if (c.check) c.check(*this);
  // Some checks act on the world, such as switching the scripted camera, so it runs on once more
  // to meet what they left.
  frames(2);
}

// Names each test after its row; by default gtest would only number them.
INSTANTIATE_TEST_SUITE_P(EveryHolder, SampleLevelHolders, ::testing::ValuesIn(holder_cases),
                         [](const ::testing::TestParamInfo<holder_case>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace zv
