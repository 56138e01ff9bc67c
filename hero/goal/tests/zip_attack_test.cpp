// The zip attack: the web button held in flight pays its cost and strikes each enemy the hero
// passes within 2.0 once, with the style bonus; the level's begin, land and cancel hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/senses/ai_scanner.h"
#include "core/signal/signal_manager.h"
#include "core/testing/call_log.h"
#include "entity/damage/damage_interface.h"
#include "frontend/testing/frontend_double.h"
#include "hero/goal/damage_info.h"
#include "hero/goal/tests/goal_fixture.h"
#include "hero/locomotion/crawl_support.h"
#include "script/script_binding.h"
#include "script/script_calls.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/testing/assembled_scripts.h"
#include "scriptlib/entity/entity_handle.h"
#include "scriptlib/install_script_library.h"

namespace zv {
namespace {

using M = zelvan_mode;
// At this step the 600-frame limit in the flight loops is ten simulated seconds, enough to end a
// zip that never lands.
constexpr float dt = 1.0f / 60;

// Shared by the script natives, which capture no fixture. The constructor empties it, so no entry
// carries over from one test to the next.
std::vector<std::string> hooks;

class ZelvanZipAttack : public testing_support::goal_test {
protected:
  // The rec_ natives are bound before the assembled script that calls them is loaded.
  ZelvanZipAttack() {
    hooks.clear();
    install_script_library();
    get_scriptlib_services().register_script_library();
    auto name = [](entity* e) { return std::string(e != nullptr ? e->id.get_name().c_str() : "0"); };
    bind_global("rec_begin(entity)", [name](entity* e) { hooks.push_back("begin " + name(e)); });
    bind_global("rec_land(entity)", [name](entity* e) { hooks.push_back("land " + name(e)); });
    bind_global("rec_cancel(entity)", [name](entity* e) { hooks.push_back("cancel " + name(e)); });
    // Two decimals turn a vector into text that can be compared exactly despite small float
    // errors: a height of 5.0096 is recorded as 5.01.
    bind_global("rec_vec(vector3d)", [](vector3d v) {
      char text[64];
      std::snprintf(text, sizeof text, "%.2f %.2f %.2f", v.x, v.y, v.z);
      hooks.push_back(text);
    });
    table.resolve_parents();
    exe = std::make_unique<script_executable>();
    // The land function pushes nothing before its calls, so each takes its argument from the top
    // of the stack, last parameter first. That is why hooks receives both vectors before the hero,
    // though the entity is the first parameter.
    testing_support::load_assembled(*exe, folder,
                                    "object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n"
                                    "func zelvan_begin_zip_attack(entity)\n  BSL LFR _global_slc rec_begin(entity)\n  RET\n"
                                    "func zelvan_cancel_zip_attack(entity)\n  BSL LFR _global_slc rec_cancel(entity)\n  RET\n"
                                    "func zelvan_land_zip_attack(entity,vector3d,vector3d)\n"
                                    "  BSL LFR _global_slc rec_vec(vector3d)\n  BSL LFR _global_slc rec_vec(vector3d)\n"
                                    "  BSL LFR _global_slc rec_land(entity)\n  RET\n");
    global_script_object = exe->find_script_object("_t");
    global_script_instance = global_script_object->find_instance("__auto");
    // The table is copied and put back with one callback changed, so the other services stay as
    // they were.
    frontend_services t = get_frontend_services();
    t.award_style_bonus = [](int bonus, int points) { testing_support::log_callf("award_style_bonus(%d,%d)", bonus, points); };
    set_frontend_services(t);
    // Cleared last, so calls logged during setup can't reach the counts in the tests.
    testing_support::call_log().clear();
  }
  ~ZelvanZipAttack() override {
    // Entities go while the script executable still exists, and the two global pointers are nulled
    // before reset frees the object they refer to.
    entities.clear();
    global_script_object = nullptr;
    global_script_instance = nullptr;
    exe.reset();
  }

  // The hero with the real goal, his zip clips, seeing all round; enemies of team EVIL.
  zelvan_ai_goal& zip_hero() {
    zelvan_ai_goal& g = make_goal_hero();
    read(hero_ai(), "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    loco().hero_goal = &g;
    eye_scanner& eye = *static_cast<eye_scanner*>(hero_ai().eye);
    // 7 is more than a full turn of about 6.28 radians, so facing hides nobody, and a distance of
    // 50 covers the whole flight to z = 35.
    eye.xz_arc = 7.0f;
    eye.y_arc = 7.0f;
    eye.max_dist = 50.0f;
    hero->flag_word1 |= F1_VISIBLE;
    movement_clips();
    for (const char* set : {"VERT_ZIP_LAUNCH", "VERT_ZIP_FLY", "VERT_ZIP_LAND", "CROUCH_TO_IDLE"}) {
      // Gives each set its own lower-case file name, such as vert_zip_fly_za. The cast matters
      // because tolower is undefined for a negative char.
      std::string file = std::string(set) + "_za";
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, set, file.c_str(), 0.3f);
    }
    physical_interface& p = phys();
    p.mass = 1.0f;
    p.flags |= physical_interface::ENABLED;
    hero->set_stationary(false);
    return g;
  }
  // The position is set before compute_sector, which depends on it. The damage interface must
  // exist before hit_points is called, since that reads through e->damage without a check.
  entity* someone(const char* name, const vector3d& at, const char* team) {
    entity* e = make_entity(name);
    read(ai_of(e), std::string("teams: team ") + team + " chunkend chunkend");
    e->set_abs_position(at);
    e->flag_word1 |= F1_VISIBLE;
    e->set_radius(0.5f);
    e->compute_sector(&level, false);
    create_damage_interface(*e);
    return e;
  }
  static int hit_points(entity* e) {
    float v = 0.0f;
    e->damage->get_ifc_num(packed_name("HIT_POINTS"), v);
    return static_cast<int>(v);
  }
  // Into a VERT zip from the air at the origin toward the platform's top at (0, 5, 35).
  void start() {
    // Puts the locomotion straight into stage 0 of a zip, as if entered from a fall. The probe is
    // cast from half a unit above the platform down through its top at y = 5. On a miss the ASSERT
    // leaves only start(), before the mode is set.
    zelvan_locomotion& l = loco();
    phys().on_floor = false;
    hero->set_abs_po(build_po(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 1, 0)));
    hero->update_last_po();
    ASSERT_TRUE(crawl_support::cast(l.surface_probe, vector3d(0, 5.5f, 35), vector3d(0, 4, 35)));
    l.zip_kind = 1;
    l.zip_stage = 0;
    l.previous_mode = M::FALL;
    l.current_mode = M::ZIP;
  }
  // Keeps one fixed order: the old position is saved before anything moves, locomotion acts before
  // animation and physics advance, and bones are adjusted to the result. The script runs last,
  // after locomotion has had its chance to call a hook.
  void frame() {
    zelvan_locomotion& l = loco();
    hero->update_last_po();
    hero->compute_sector(&level, false);
    l.frame_advance(dt);
    advance_anims(dt);
    phys().integrate(dt);
    l.adjust_bones(dt);
    exe->run(dt, false);
  }
  // Matches the whole logged text, so a bonus with another kind or other points isn't counted.
  int bonuses() const {
    const auto& log = testing_support::call_log();
    return static_cast<int>(std::count(log.begin(), log.end(), "award_style_bonus(52,20)"));
  }

  script_class_table table;
  signal_manager signals;
  std::unique_ptr<script_executable> exe;
  testing_support::frontend_double front;
};

TEST_F(ZelvanZipAttack, the_web_button_in_flight_strikes_each_enemy_within_2_once_and_lands_with_the_hook) {
  // The top face lies at y = 5 and spans z 30 to 40, so the target at (0, 5, 35) is its centre.
  level.add_box(vector3d(-5, -10, 30), vector3d(5, 5, 40));
  zelvan_ai_goal& g = zip_hero();
  // The flight runs from (0, 1, 0) to (0, 6, 35): y = 1 + z / 7.
  entity* on_path = someone("ON_PATH", {1, 1 + 10 / 7.0f, 10}, "EVIL_1");
  // Sideways offsets of 1 and 1.8 fall inside the 2.0 reach and 3 falls outside. MATE, only 0.5
  // off the path, would be struck if teams were ignored.
  entity* beside = someone("BESIDE", {-1.8f, 1 + 20 / 7.0f, 20}, "EVIL_2");
  entity* far = someone("FAR", {3, 1 + 15 / 7.0f, 15}, "EVIL_1");
  entity* mate = someone("MATE", {0.5f, 2, 7}, "HERO");
  start();
  g.buttons.web.down = 1;
  // Stops on landing, on leaving the zip or at the frame limit; the ASSERT after it accepts only
  // the landing.
  for (int i = 0; i < 600 && loco().current_mode == M::ZIP && loco().zip_stage != 3; ++i) frame();
  ASSERT_EQ(loco().zip_stage, 3);
  frame();
  EXPECT_EQ(g.webbing(), 90.0f) << "the attack's cost, once";
  EXPECT_EQ(hit_points(on_path), 1000 - 20);
  EXPECT_EQ(on_path->damage->last_hit.kind, DAMAGE_HEAVY);
  const vector3d dir = on_path->damage->last_hit.hit_dir;
  EXPECT_NEAR(dir.length(), 1.0f, 1e-4f);
  // The enemy stands 1 to the side, so at the edge of the 2.0 reach the unit direction has x = 1 /
  // 2 = 0.5, and more when nearer. 0.4 leaves a margin.
  EXPECT_GT(dir.x, 0.4f) << "struck away from the hero";
  EXPECT_EQ(hit_points(beside), 1000 - 20) << "struck once though near for many frames";
  EXPECT_EQ(hit_points(far), 1000);
  EXPECT_EQ(hit_points(mate), 1000);
  EXPECT_EQ(bonuses(), 2);
  EXPECT_EQ(loco().zip_attack_active, 0);
  EXPECT_EQ(hooks, (std::vector<std::string>{"begin HERO", "0.00 1.00 0.00", "0.00 5.01 35.00", "land HERO"}))
      << "the normal, then the ground point, then the hero";
}

TEST_F(ZelvanZipAttack, the_attack_needs_the_button_and_the_energy_and_ends_with_the_cancel_hook_off_the_web) {
  // All rows run on the same hero and level, so each brings its own button, energy, damage and
  // cost. With 9.5 against a cost of 10 the attack is refused and nothing is taken; with 100
  // against 25, 75 remains.
  const struct {
    const char* name;
    bool web;
    float energy;
    int32_t damage;
    float cost;
    bool jump_off;
    int expect_hit_points;
    float expect_energy;
    std::vector<std::string> expect_hooks;
  } rows[] = {
      {"no web button", false, 100, 20, 10, false, 1000, 100, {}},
      {"too little energy", true, 9.5f, 20, 10, false, 1000, 9.5f, {}},
      {"no damage still pays and calls", true, 100, 0, 10, false, 1000, 90, {"begin HERO", "land HERO"}},
      {"a dearer attack", true, 100, 20, 25, false, 980, 75, {"begin HERO", "land HERO"}},
      {"jumping off cancels", true, 100, 20, 10, true, 980, 90, {"begin HERO", "cancel HERO"}},
  };
  level.add_box(vector3d(-5, -10, 30), vector3d(5, 5, 40));
  zelvan_ai_goal& g = zip_hero();
  g.web_charge_level = 0.0f;
  int row = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    hooks.clear();
    loco().zip_line_damage = r.damage;
    loco().zip_line_attack_cost = r.cost;
    // A new enemy with full hit points for each row. Those of earlier rows are left standing, so
    // only this row's is checked.
    entity* on_path = someone(("ON_PATH_" + std::to_string(row++)).c_str(), {1, 1 + 7 / 7.0f, 7}, "EVIL_1");
    g.set_webbing(r.energy);
    start();
    g.buttons.web.down = r.web ? 1 : 0;
    for (int i = 0; i < 600 && loco().current_mode == M::ZIP && loco().zip_stage != 3; ++i) {
      frame();
      // At z = 12 the hero is 5 past the enemy at z = 7, beyond the 2.0 reach, so the strike comes
      // before the cancel. The mode test stops further presses once he has left the zip.
      if (r.jump_off && hero->get_abs_position().z > 12.0f && loco().current_mode == M::ZIP) press(loco().jump_button);
    }
    frame();
    frame();
    EXPECT_EQ(hit_points(on_path), r.expect_hit_points);
    EXPECT_FLOAT_EQ(g.webbing(), r.expect_energy);
    // The land hook's vectors are checked above; here only who was told what.
    std::vector<std::string> told;
    // Vector entries start with a digit or a minus sign and hook entries with a letter, so "0.00
    // 1.00 0.00" is dropped and "land HERO" stays.
    for (const std::string& h : hooks) {
      if (!h.empty() && !std::isdigit(static_cast<unsigned char>(h[0])) && h[0] != '-') told.push_back(h);
    }
    EXPECT_EQ(told, r.expect_hooks);
  }
}

}  // namespace
}  // namespace zv
