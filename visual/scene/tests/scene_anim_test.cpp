// Scene animations: SNMX files written by tools/anmx read, checked and played on their participants
// and the scene camera through the real animation player and the world's participant list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "core/testing/scoped_install.h"
#include "entity/base/entity.h"
#include "entity/base/frame_services.h"
#include "entity/entity_services.h"
#include "entity/physics/physical_interface.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/input/testing/scripted_input.h"
#include "tools/anmx/snmx_writer.h"
#include "visual/anim/anim_services.h"
#include "visual/anim/tests/anim_support.h"
#include "visual/camera/cameras.h"
#include "visual/scene/scene_anim.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/world_hooks.h"

namespace zv {
namespace {

using testing_support::walk_cycle;
using tools::snmx_bytes;
using tools::snmx_description;

std::string image(float stride = 2.0f) { return tools::anmx_bytes(walk_cycle(1.0f, stride)); }

// Kept outside the fixture so that the AI hooks, lambdas without captures, can reach it. It lives
// on between tests, so the fixture's constructor empties it.
std::vector<std::string>& ai_calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Plays scenes in a real world on two plain entities and a camera, with AI hooks that only write
// down their calls. The constructor replaces process-wide services, so all five tables are saved
// in the initialiser list, before its body changes anything, and the destructor puts them back.
class SceneAnim : public testing_support::reader_test {
protected:
  SceneAnim()
      : saved_services_(get_visual_services()), saved_entity_(get_entity_services()), saved_world_(get_world_hooks()),
        saved_player_(get_anim_player_hooks()), saved_ai_(get_ai_services()) {
    gfx.install();
    install_anim_services();
    install_entity_frame_services();
    install_scene_anims();
    world_hooks w = get_world_hooks();
    w.remove_anim = [](entity_anim* a) { world_dynamics_system::instance->remove_anim(a); };
    set_world_hooks(w);
    ai_services a;
    a.enable_all_ais = [](bool off) { ai_calls().push_back(off ? "disable_all_ais" : "enable_all_ais"); };
    a.remount_vehicle = [](entity* e) { ai_calls().push_back("remount(" + std::string(e->id.get_name().c_str()) + ")"); };
    set_ai_services(a);
    ai_calls().clear();
    input_manager::instance = &input;
    world = std::make_unique<world_dynamics_system>();
    quillo = new quillo_camera(entity_id("QUILLO_CAM"), entity_flavor::QUILLO_CAMERA);
    world->quillo_cam = quillo;
  }
  ~SceneAnim() override {
    // The entities leave while the world and its hooks are still there, since the remove_anim hook
    // goes through the world's instance. Only after that are the camera and the world deleted and
    // the services restored.
    for (entity* e : {static_cast<entity*>(quillo), &dummy, &thug}) e->remove_from_world();
    delete quillo;
    world.reset();
    // input is a member of this fixture and about to be destroyed, so the instance must not go on
    // pointing to it.
    input_manager::instance = nullptr;
    set_ai_services(saved_ai_);
    set_anim_player_hooks(saved_player_);
    set_world_hooks(saved_world_);
    set_entity_services(saved_entity_);
    set_visual_services(saved_services_);
  }
  std::unique_ptr<scene_anim> parse(const std::string& bytes, const char* name = "scenes\\cut1") {
    auto scene = std::make_unique<scene_anim>();
    scene->parse(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), pooled_string(name));
    return scene;
  }
  std::string fatal(const std::string& bytes) {
    return testing_support::fatal_text([&] { parse(bytes); });
  }

  // Declared before dummy and thug, so it is built before them and destroyed after them; play
  // finds both entities through the registry.
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  zv::testing::scripted_input_manager input;
  visual_services saved_services_;
  entity_services saved_entity_;
  world_hooks saved_world_;
  anim_player_hooks saved_player_;
  ai_services saved_ai_;
  std::unique_ptr<world_dynamics_system> world;
  quillo_camera* quillo = nullptr;
  entity dummy{entity_id("HERO_DUMMY"), entity_flavor::ENTITY, 0u};
  entity thug{entity_id("THUG"), entity_flavor::ENTITY, 0u};
};

// Four entries leave three names. CAMERA comes first by byte order, though it was written second,
// and THUG holds the image of the last entry.
TEST_F(SceneAnim, entries_are_kept_by_name_in_byte_order_and_a_later_one_wins) {
  snmx_description d;
  // Packed names hold upper case only: "thug" and "THUG" are one name.
  d.entries = {{"thug", image(1.0f), {}}, {"CAMERA", image(3.0f), {}}, {"HERO_DUMMY", image(2.0f), {}},
               {"THUG", image(5.0f), {}}};
  auto scene = parse(snmx_bytes(d));
  std::vector<std::string> names;
  for (const auto& [name, e] : scene->entries) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"CAMERA", "HERO_DUMMY", "THUG"}));
  EXPECT_EQ(scene->entries.at("THUG").size, image(5.0f).size());
  EXPECT_NE(scene->entries.at("THUG").tree, nullptr);
  EXPECT_TRUE(parse(snmx_bytes(snmx_description{}))->entries.empty()) << "a scene of no entries";
}

TEST_F(SceneAnim, bad_files_are_fatal_naming_the_scene) {
  const std::string good = image();
  // Starts from a good file of two entries and applies one change, so that a row fails for its own
  // reason alone.
  auto with = [&](auto change) {
    snmx_description d;
    d.entries = {{"HERO_DUMMY", good, {}}, {"THUG", good, {}}};
    change(d);
    return snmx_bytes(d);
  };
  // The version is printed in decimal, 0x10000 as 65536. A count of 3 fails at entry 2, since the
  // file ends after two. For the huge size, 56 + 0xfffffff0 would wrap to 40 in 32 bits and look
  // small; the comparison with the remaining bytes still catches it. The bad image has only its
  // first byte changed, which leaves the SNMX headers whole, so the report comes from the image's
  // own checks.
  struct row {
    const char* what;
    std::string bytes;
    const char* message;
  } rows[] = {
      {"magic", with([](snmx_description& d) { d.magic = 0x584D4E54; }), "supposed SNMX file scenes\\cut1 has invalid header tag"},
      {"short header", "SNMX", "supposed SNMX file scenes\\cut1 has invalid header tag"},
      {"version", with([](snmx_description& d) { d.version = 0x10000; }), "unsupported SNMX version in scenes\\cut1 (65536)"},
      {"count past the end", with([](snmx_description& d) { d.count = 3; }), "SNMX file scenes\\cut1: entry 2 runs past the end"},
      {"size past the end", with([](snmx_description& d) { d.entries[1].size = 100000; }),
       "SNMX file scenes\\cut1: the image of entry 1 runs past the end"},
      {"huge size", with([](snmx_description& d) { d.entries[0].size = 0xfffffff0u; }),
       "SNMX file scenes\\cut1: the image of entry 0 runs past the end"},
      {"bad image", with([](snmx_description& d) { d.entries[1].image[0] = 'X'; }), "scenes\\cut1"},
  };
  for (const row& r : rows) {
    const std::string text = fatal(r.bytes);
    EXPECT_NE(text.find(r.message), std::string::npos) << r.what << ": " << text;
  }
}

TEST_F(SceneAnim, a_name_ending_snm_loads_nothing_and_other_names_load_the_snml_file) {
  snmx_description d;
  d.entries = {{"HERO_DUMMY", image(), {}}};
  write("scenes/cut1.snml", snmx_bytes(d));
  // scenes/cut1.snml exists, yet the two .snm spellings give 0 entries because load returns before
  // it opens a file. The other names have their extension replaced or added, so all three reach
  // the same file.
  struct row {
    const char* name;
    size_t entries;
  } rows[] = {{"scenes\\cut1.snm", 0}, {"scenes\\cut1.SNM", 0}, {"scenes\\cut1.snml", 1}, {"scenes\\cut1", 1},
              {"scenes\\cut1.anything", 1}};
  for (const row& r : rows) {
    std::unique_ptr<scene_anim> scene(scene_anim::load(pooled_string(r.name)));
    ASSERT_NE(scene, nullptr) << r.name;
    EXPECT_EQ(scene->entries.size(), r.entries) << r.name;
  }
  // The report names the file that was looked for, with .snml added, and not the name passed in.
  // The delete frees the scene should load return after all.
  EXPECT_NE(testing_support::fatal_text([] { delete scene_anim::load(pooled_string("scenes\\missing")); })
                .find("couldn't get memory image for scenes\\missing.snml"),
            std::string::npos);
}

TEST_F(SceneAnim, playing_takes_the_participants_and_the_camera_and_records_them) {
  snmx_description d;
  d.entries = {{"HERO_DUMMY", image(), {}}, {"CAMERA", image(), {}}, {"thug", image(), {}}};
  write("scenes/cut1.snml", snmx_bytes(d));
  world->load_scene_anim(pooled_string("scenes\\cut1"));
  entity floor{entity_id("FLOOR"), entity_flavor::ENTITY, 0u};
  // Gives thug a body, so that play has a floor to clear and a SUSPENDED flag to set; both are
  // checked below.
  thug.physical = new physical_interface(&thug);
  get_physical_interface(thug)->set_floor_entity(&floor);
  const int id = world->play_scene_anim(pooled_string("scenes\\cut1"), scene_anim_mode::forward);
  // The AIs are switched off once, before any participant is touched. The rest follows the map's
  // byte order, not the file's, and the camera entry shows as QUILLO_CAM, the id of the entity
  // that stands for it.
  EXPECT_EQ(ai_calls(), (std::vector<std::string>{"disable_all_ais", "remount(QUILLO_CAM)", "remount(HERO_DUMMY)",
                                                  "remount(THUG)"}));
  for (entity* e : {static_cast<entity*>(quillo), &dummy, &thug}) {
    const std::string what = e->id.get_name().c_str();
    ASSERT_NE(e->get_anim(ANIM_SCENE), nullptr) << what;
    EXPECT_NE(e->flag_word2 & F2_IN_SCENE_ANIM, 0u) << what;
  }
  EXPECT_STREQ(thug.get_anim(ANIM_SCENE)->name.c_str(), "THUG") << "matched and named upper-cased";
  EXPECT_NE(quillo->flag_word1 & F1_FLAG20, 0u) << "the scene has the camera";
  EXPECT_EQ(get_physical_interface(thug)->floor_entity.get(), nullptr) << "off its floor";
  EXPECT_NE(get_physical_interface(thug)->flags & physical_interface_base::SUSPENDED, 0u);
  EXPECT_EQ(input.scene_requests_enabled, 1);
  ASSERT_EQ(world->playing_scene_anims.size(), 3u);
  for (const playing_scene_anim& p : world->playing_scene_anims) EXPECT_EQ(p.id, id);
  // A second scene's participant takes the first freed record.
  snmx_description second;
  second.entries = {{"HERO_DUMMY", image(), {}}};
  write("scenes/cut2.snml", snmx_bytes(second));
  world->load_scene_anim(pooled_string("scenes\\cut2"));
  // Frees the middle one of three records. The next participant must land there, which keeps the
  // size at 3 where appending would give 4.
  world->playing_scene_anims[1].e = nullptr;
  const int id2 = world->play_scene_anim(pooled_string("scenes\\cut2"), scene_anim_mode::loop);
  ASSERT_EQ(world->playing_scene_anims.size(), 3u);
  EXPECT_EQ(world->playing_scene_anims[1].e, &dummy);
  EXPECT_EQ(world->playing_scene_anims[1].id, id2);
  // The loop mode of the second scene shows up as the LOOPING bit of the animation now in dummy's
  // scene slot.
  EXPECT_NE(dummy.get_anim(ANIM_SCENE)->flags & anim_ctrl::LOOPING, 0u);
  thug.physical = nullptr;
}

TEST_F(SceneAnim, an_entry_without_its_entity_is_fatal) {
  snmx_description d;
  d.entries = {{"NOBODY", image(), {}}};
  auto scene = parse(snmx_bytes(d));
  node_vector<entity*> driven;
  EXPECT_NE(testing_support::fatal_text([&] { scene->play(driven, 0); }).find("Unable to find entity NOBODY"),
            std::string::npos);
  // play appends an entity only after it has been found and started, so the failed lookup leaves
  // the list empty.
  EXPECT_TRUE(driven.empty());
}

}  // namespace
}  // namespace zv
