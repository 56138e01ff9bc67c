// The sample level's two guards steered by a level script, run at FRAME_LOCK 60 on the real
// renderer (which poses the hand the drawn rifle hangs from) with the item kinds installed: a
// second level script (M1sample\orders_scene.sx, assembled from
// data/M1sample/orders_scene.sc at build time) runs beside the level's own. The test places the
// guards (a civilian's and a WALKER's body with the walker's AI file) in the hall, a crate, and the searchlight in
// the east room; the script sends the first guard to the west door and the second along the
// level's patrol path, radios between them, gives the first a health pack and the second a rifle
// it fires at the crate, makes a trigger at the door and one around the post, colours the
// searchlight red, waits for the first guard's ENTER at the door and then hits him and has him use
// the pack. The test checks each.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/component/ai_reader.h"
#include "ai/radio/radio_receiver.h"
#include "core/signal/signaller.h"
#include "core/base/random.h"
#include "hwl/tests/gl_sample_level_fixture.h"
#include "hwl/tests/sample_level_items.h"
#include "items/guns/gun.h"
#include "items/items_services.h"
#include "items/level_objects/scanner.h"
#include "items/triggers/trigger.h"
#include "script/script_executable.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/entity/sample_items.h"

namespace zv {
namespace {

namespace sample = tools::sample_items;

class SampleLevelOrders : private testing_support::installed_items,
                          public testing_support::gl_sample_level_camera_test {
protected:
  SampleLevelOrders() : gl_sample_level_camera_test(false, "ORDERS_CAM") {
    zv_srand(1);
    // As the program registers them: the script's signals link against these names.
    for (const char* name : {"trigger", "item", "scanner"}) get_items_services().register_signal_names(name);
    hero = named("HERO");
    if (hero != nullptr) put(hero, vector3d(9.0f, hero->get_abs_position().y, 0.0f));  // out of the way
    level_terrain* rooms = world->get_terrain();
    crate = testing_support::place_from_file("crate", "CRATE_TARGET", vector3d(2.5f, 1.0f, -2.0f), rooms);
    // From the hall's south-east corner, seeing both guards, the door and the crate.
    look({3.5f, 2.5f, -5.0f}, {0.0f, 0.5f, 0.5f});
    for (int n = 0; n < 60; ++n) step();  // the level settles, the crate comes to rest
    // The first a civilian's body (it takes hits), the second a WALKER's (it has the rifle's hand).
    door_guard = guard("civilian", "GUARD_DOOR", vector3d(-1.0f, 0.0f, -2.0f));
    patrol_guard = guard("walker", "GUARD_PATROL", vector3d(2.5f, 0.0f, 1.8f));
    light = testing_support::place_searchlight("SEARCHLIGHT_EAST", vector3d(11.0f, 2.0f, 0.0f),
                                               "scanner lookat 4 2 0 sweep 90 speed 90 chunkend", rooms);
    if (door_guard == nullptr || patrol_guard == nullptr || crate == nullptr || light == nullptr) {
      missing = "a guard, the crate or the searchlight";
      return;
    }
    for (entity* e : {door_guard->owner, crate}) {
      if (e->damage.base() == nullptr) {
        missing = "hit points";
        return;
      }
      e->damage.base()->hit_points.set_max(500);
      e->damage.base()->hit_points.set(500);
    }
    scene.load("M1sample\\orders_scene.sx");
    scene.link_all();
    scene.frame_dt = dt;
    object = scene.find_script_object("_orders_scene");
    if (object == nullptr) {
      missing = "the script";
      return;
    }
    script_object_instance* instance = object->find_instance("__auto");
    instance->spawn_thread(object->functions[static_cast<size_t>(object->find_function(pooled_string("run()")))].get());
  }

  void put(entity* e, const vector3d& p) {
    e->set_rel_position(p);
    e->compute_sector(world->get_terrain(), false);
  }
  // The body of that file at p with the walker's AI file (it walks where it is sent), active.
  static ai_component* guard(const char* body, const char* id, const vector3d& p) {
    po at;
    at.set_position(p);
    entity* e = entity_maker::instance->create_from_file(pooled_string(body), entity_id(id), at, 0);
    if (e == nullptr) return nullptr;
    e->create_ai_interface();
    auto* ai = static_cast<ai_component*>(e->ai.base());
    ai->set_flags(ai_interface::ACTIVE, true);
    include_ai_file(*ai, pooled_string("M1sample\\ai\\walker"));
    return ai;
  }
  float word(int offset) const {
    float v;
    std::memcpy(&v, object->static_data.buffer.get() + offset, 4);
    return v;
  }
  signaller* held(int offset) const {
    uint32_t handle;
    std::memcpy(&handle, object->static_data.buffer.get() + offset, 4);
    return signaller::from_script_handle(handle);
  }
  static int hit_points(entity* e) { return e->damage.base()->hit_points.value; }

  entity* hero = nullptr;
  ai_component* door_guard = nullptr;
  ai_component* patrol_guard = nullptr;
  entity* crate = nullptr;
  scanner* light = nullptr;
  script_executable scene;
  script_object* object = nullptr;
  const char* missing = "";  // what the set-up could not make
};

TEST_F(SampleLevelOrders, the_script_sends_arms_and_radios_the_guards_and_its_triggers_count_them) {
  ASSERT_NE(object, nullptr) << missing;
  const int crate_hp = hit_points(crate), guard_hp = hit_points(door_guard->owner);

  // Frames of the world and of the script until it is done; the radio message as it arrives.
  bool radio_heard = false;
  int type_heard = 0;
  entity* heard_from = nullptr;
  int frames = 0;
  for (; frames < 60 * 20 && word(28) != 1.0f; ++frames) {
    step();
    scene.run(dt, false);
    if (!radio_heard && patrol_guard->has_radio_message()) {
      radio_heard = true;
      type_heard = patrol_guard->current_radio_message().type;
      heard_from = patrol_guard->current_radio_message().sender_entity();
    }
  }
  ASSERT_EQ(word(28), 1.0f) << "done after " << frames << " frames";
  for (int n = 0; n < 10; ++n) step();

  // The first guard walked to the door: arrived within the radius, the door trigger's ENTER once.
  EXPECT_LT((door_guard->owner->get_abs_position() - vector3d(-4.0f, 0.0f, 0.0f)).length(), 1.5f);
  EXPECT_EQ(word(16), 1.0f) << "the door trigger's ENTER, once";
  EXPECT_EQ(word(20), 1.0f) << "the post trigger's ENTER: the second guard stands by the post";
  auto* door = dynamic_cast<trigger*>(held(0));
  auto* post = dynamic_cast<trigger*>(held(4));
  ASSERT_NE(door, nullptr);
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(door->get_triggering_entity(), door_guard->owner);
  EXPECT_EQ(post->get_triggering_entity(), patrol_guard->owner);
  EXPECT_TRUE(door->is_inside(*door_guard->owner));
  EXPECT_FALSE(door->is_inside(*patrol_guard->owner));

  // The second guard's patrol path, and the radio message from the first.
  ASSERT_NE(patrol_guard->get_path(), nullptr);
  EXPECT_EQ(patrol_guard->get_path(), world->find_path_graph(pooled_string("HALL_WALK")));
  EXPECT_TRUE(radio_heard);
  EXPECT_EQ(type_heard, 12);
  EXPECT_EQ(heard_from, door_guard->owner);

  // The pack: carried by the first guard, used once after his hit, which it does not heal (a
  // carried pack's use only raises item::USE; packs heal when touched).
  entity* pack = static_cast<entity*>(held(8));
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(door_guard->owner->get_item_by_name(pooled_string("MEDKIT")), pack);
  EXPECT_EQ(word(24), 1.0f) << "item::USE once";
  EXPECT_EQ(hit_points(door_guard->owner), guard_hp - 20);

  // The rifle: carried and drawn by the second guard, one round fired into the crate.
  auto* rifle = dynamic_cast<gun*>(static_cast<entity*>(held(12)));
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(patrol_guard->owner->get_item_by_name(pooled_string("RIFLE")), rifle);
  EXPECT_EQ(rifle->rounds_left, sample::rifle_clip - 1);
  EXPECT_EQ(hit_points(crate), crate_hp - sample::rifle_damage);

  // The searchlight's colour: red, its alpha kept.
  EXPECT_EQ(light->colour.r(), 255);
  EXPECT_EQ(light->colour.g(), 0);
  EXPECT_EQ(light->colour.b(), 0);
  EXPECT_EQ(light->colour.a(), 255);
}

}  // namespace
}  // namespace zv
