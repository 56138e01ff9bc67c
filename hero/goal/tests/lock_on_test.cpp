// The lock-on and aiming aids: the lock button with its LOCKON camera, the right-stick flick by
// c / distance, the lock kept beyond the eye range, the web laser lock cone, the marker phases and
// the reticle and marker scale laws.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/senses/ai_scanner.h"
#include "core/config/startup_options.h"
#include "entity/damage/damage_interface.h"
#include "frontend/testing/frontend_double.h"
#include "hero/abilities/web_shot_action.h"
#include "hero/abilities/web_yank_action.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/tests/goal_fixture.h"
#include "items/testing/fake_item.h"
#include "visual/view/geometry_manager.h"

namespace zv {
namespace {

using CM = chase_camera_mode;

// Drives the hero's goal through its aiming aids. A test calls hero_goal() for a hero with
// all-round sight and a camera, places foes with enemy(), sets the lock button or a stick value,
// and steps update; the result is read from the AI's target, the ENGAGED flag, the camera mode and
// the widgets. Drawing and laser lock tests call those methods directly, so that values set by
// hand are not recomputed first. Tests with rows clear the entities and call hero_goal() again for
// each row, which makes pointers from the previous row stale.
class ZelvanAiGoalLockOn : public testing_support::goal_test {
protected:
  // Some tests point the instance at a geometry_manager local to their body, which is gone by now;
  // without this the pointer would dangle.
  ~ZelvanAiGoalLockOn() override { geometry_manager::instance = saved_view_; }
  // The hero at the origin facing +z, seeing all round to 50, with a chase camera behind him
  // looking the same way as the first player's camera.
  zelvan_ai_goal& hero_goal() {
    // The caller must not hold an earlier hero's entities across a rebuild: this method sets cam
    // and the world's first camera anew.
    zelvan_ai_goal& g = make_goal_hero();
    read(hero_ai(), "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    eye_scanner& eye = *static_cast<eye_scanner*>(hero_ai().eye);
    // In radians and more than a full turn of about 6.28, so no angle falls outside the eye's view
    // and max_dist is the limit that counts.
    eye.xz_arc = 7.0f;
    eye.y_arc = 7.0f;
    eye.max_dist = 50.0f;
    hero->flag_word1 |= F1_VISIBLE;
    hero->compute_sector(&level, false);
    cam = new chase_camera(entity_id("CAM"), hero);
    // The entities list takes ownership; cam and hero_cameras[0] are plain pointers to the same
    // object.
    entities.emplace_back(cam);
    world->hero_cameras[0] = cam;
    // Line of sight plays no part in the lock here, so a test needs no clear view to its enemies.
    g.lock_use_los = 0;
    // Runs the goal's first-update work, such as spreading the marker phases, without letting time
    // pass.
    g.update(0.0f);
    return g;
  }
  // The position is an offset from the hero in world axes; it does not turn with his facing.
  entity* enemy(const char* name, const vector3d& p) {
    entity* e = make_entity(name);
    read(ai_of(e), "teams: team EVIL_1 chunkend chunkend");
    e->set_abs_position(hero->get_abs_position() + p);
    e->flag_word1 |= F1_VISIBLE;
    e->set_radius(0.5f);
    // Comes after the position is set, because the sector depends on where the entity stands.
    e->compute_sector(&level, false);
    create_damage_interface(*e);
    return e;
  }
  entity* target() { return hero_ai().get_target(); }
  bool engaged() { return (hero_ai().flags & ai_component::ENGAGED) != 0; }
  static std::string name_of(entity* e) { return e != nullptr ? e->id.get_name().c_str() : "none"; }
  // Sets only the held state. The goal notices a press during update, so a second press needs an
  // update with the button up in between.
  void lock_button(zelvan_ai_goal& g, bool down) { g.buttons.lock.down = down ? 1 : 0; }

  chase_camera* cam = nullptr;
  geometry_manager* saved_view_ = geometry_manager::instance;
};

TEST_F(ZelvanAiGoalLockOn, one_press_locks_the_enemy_ahead_into_the_lockon_camera_and_the_next_press_lets_go) {
  zelvan_ai_goal& g = hero_goal();
  entity* ahead = enemy("AHEAD", {0, 0, 8});
  // About as far away as AHEAD, 8.06 against 8, but almost at a right angle to the facing, so
  // direction has to matter in the choice.
  enemy("SIDE", {8, 0, 1});
  lock_button(g, true);
  g.update(0.05f);
  EXPECT_TRUE(g.locked_on);
  EXPECT_EQ(name_of(target()), "AHEAD");
  EXPECT_TRUE(engaged());
  EXPECT_EQ(cam->mode, CM::LOCKON);
  EXPECT_EQ(cam->mode_entity.get(), ahead);
  EXPECT_EQ(g.lock_switch_delay, 0.0f) << "the stick at rest: the next flick acts at once";
  EXPECT_EQ(g.lock_on_target(), ahead);
  // Five more frames with the button down: a toggle that looked at the held state would flip the
  // lock on each of them.
  for (int i = 0; i < 5; ++i) g.update(0.05f);
  EXPECT_TRUE(g.locked_on) << "held down: one toggle";
  lock_button(g, false);
  g.update(0.05f);
  lock_button(g, true);
  g.update(0.05f);
  EXPECT_FALSE(g.locked_on);
  EXPECT_FALSE(engaged());
  EXPECT_EQ(target(), nullptr);
  EXPECT_EQ(cam->mode, CM::NORMAL);
  EXPECT_EQ(g.lock_on_target(), nullptr);
}

TEST_F(ZelvanAiGoalLockOn, a_forbidden_lock_does_not_engage_and_forbidding_drops_an_engaged_one) {
  zelvan_ai_goal& g = hero_goal();
  enemy("AHEAD", {0, 0, 8});
  g.enable_lock_on(false);
  lock_button(g, true);
  g.update(0.05f);
  EXPECT_FALSE(g.locked_on);
  // Let go and updated before the lock is allowed again, so that the next press is a new one and
  // not the refused one still held.
  lock_button(g, false);
  g.update(0.05f);
  g.enable_lock_on(true);
  lock_button(g, true);
  g.update(0.05f);
  ASSERT_TRUE(g.locked_on);
  // No update follows: forbidding must itself drop the target, the ENGAGED flag and the lock
  // camera.
  g.enable_lock_on(false);
  EXPECT_FALSE(g.locked_on);
  EXPECT_FALSE(engaged());
  EXPECT_EQ(target(), nullptr);
  EXPECT_EQ(cam->mode, CM::NORMAL);
}

// A candidate scores c, the cosine between the stick's direction and the way to it, divided by its
// distance from the current target, so a close enemy straight along the flick wins.
TEST_F(ZelvanAiGoalLockOn, the_right_stick_flicks_the_lock_to_the_best_c_over_distance_at_most_every_0_75_s) {
  zelvan_ai_goal& g = hero_goal();
  entity* a = enemy("A", {0, 0, 10});
  enemy("NEAR_RIGHT", {4, 0, 10});
  enemy("FAR_RIGHT", {8, 0, 10});
  enemy("LEFT", {-3, 0, 10});
  enemy("RIGHT_BACK", {5, 0, 6});
  input.set_state(197, 1.0f);  // the camera stick right, already as the lock is taken
  lock_button(g, true);
  // Steps of 0.25 add up to 0.75 without rounding. The update that takes the lock counts as the
  // first of the three, so the switch comes on the third.
  g.update(0.25f);
  ASSERT_EQ(target(), a);
  g.update(0.25f);
  EXPECT_EQ(name_of(target()), "A") << "not before 0.75 s after the lock";
  g.update(0.25f);
  // From A: NEAR_RIGHT c 1 / 4, FAR_RIGHT 1 / 8, RIGHT_BACK 0.78 / 6.4.
  EXPECT_EQ(name_of(target()), "NEAR_RIGHT");
  EXPECT_EQ(cam->mode_entity.get(), target()) << "the camera follows the new lock";
  EXPECT_NE(hero_ai().flags & ai_component::THREAT_CHANGED, 0u);
  // After a switch three further updates are needed: the two here are too early and the next one
  // moves the lock.
  g.update(0.25f);
  g.update(0.25f);
  EXPECT_EQ(name_of(target()), "NEAR_RIGHT") << "held out: not before 0.75 s";
  g.update(0.25f);
  // Measured from NEAR_RIGHT now: FAR_RIGHT scores 1 / 4, while RIGHT_BACK has c 0.24 at distance
  // 4.1, about 0.06.
  EXPECT_EQ(name_of(target()), "FAR_RIGHT");
  // One update with the stick at rest ends the wait, which is why the flick after it acts within
  // 0.05 s.
  input.set_state(197, 0.0f);
  g.update(0.05f);
  input.set_state(197, -1.0f);
  g.update(0.05f);
  // From FAR_RIGHT to the left: NEAR_RIGHT 1 / 4, A 1 / 8, RIGHT_BACK 0.6 / 5, LEFT 1 / 11.
  EXPECT_EQ(name_of(target()), "NEAR_RIGHT") << "released and flicked left: at once";
  input.set_state(197, 0.0f);
  g.update(0.05f);
  // The stick was at rest the frame before, so no wait is running and only the dead zone can hold
  // the lock in place.
  input.set_state(197, 0.3f);
  g.update(0.05f);
  EXPECT_EQ(name_of(target()), "NEAR_RIGHT") << "inside the dead zone";
}

TEST_F(ZelvanAiGoalLockOn, a_target_beyond_the_eye_range_drops_the_lock_camera_but_keeps_the_lock) {
  zelvan_ai_goal& g = hero_goal();
  entity* a = enemy("A", {0, 0, 10});
  lock_button(g, true);
  g.update(0.05f);
  ASSERT_TRUE(engaged());
  // 60 is past the eye's max_dist of 50. The lock and its target stay, while ENGAGED and the
  // camera mode follow the range.
  a->set_abs_position(vector3d(0, 1, 60));
  g.update(0.05f);
  EXPECT_TRUE(g.locked_on);
  EXPECT_FALSE(engaged());
  EXPECT_EQ(cam->mode, CM::NORMAL);
  EXPECT_EQ(target(), a);
  // Back in range the lock engages again by itself; the button has been held all along, so no new
  // press was involved.
  a->set_abs_position(vector3d(0, 1, 20));
  g.update(0.05f);
  EXPECT_TRUE(engaged());
  EXPECT_EQ(cam->mode, CM::LOCKON);
}

// Losing the target starts a search among the enemies that remain. B takes over after A is
// removed, and with B gone too nothing is found, so the lock and its camera end.
TEST_F(ZelvanAiGoalLockOn, a_dead_lock_target_is_replaced_or_the_lock_ends) {
  zelvan_ai_goal& g = hero_goal();
  entity* a = enemy("A", {0, 0, 10});
  entity* b = enemy("B", {3, 0, 12});
  lock_button(g, true);
  g.update(0.05f);
  ASSERT_EQ(target(), a);
  remove(a);
  g.update(0.05f);
  EXPECT_EQ(target(), b);
  EXPECT_TRUE(g.locked_on);
  remove(b);
  g.update(0.05f);
  EXPECT_FALSE(g.locked_on);
  EXPECT_EQ(cam->mode, CM::NORMAL);
}

TEST_F(ZelvanAiGoalLockOn, the_laser_lock_needs_30_units_45_degrees_from_the_hero_and_75_from_the_camera) {
  // The angled rows are 20 times the sine and cosine of 40 and 50 degrees, so the distance stays
  // 20 and only the angle decides. The last camera direction is the sine and cosine of 80 degrees,
  // past the limit of 75 while the target is straight ahead of the hero.
  const struct {
    const char* name;
    vector3d at;
    vector3d camera_look;
    bool locked;
  } rows[] = {
      {"ahead at 20", {0, 0, 20}, {0, 0, 1}, true},
      {"ahead at 31", {0, 0, 31}, {0, 0, 1}, false},
      {"40 degrees off the hero's facing", {20 * 0.6427876f, 0, 20 * 0.7660444f}, {0, 0, 1}, true},
      {"50 degrees off the hero's facing", {20 * 0.7660444f, 0, 20 * 0.6427876f}, {0, 0, 1}, false},
      {"ahead, the camera looking 80 degrees away", {0, 0, 20}, {0.9848078f, 0, 0.1736482f}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = hero_goal();
    entity* t = enemy("T", r.at);
    // Set straight on the AI: the laser lock works from the current target and needs no lock-on.
    hero_ai().threat.target = entity_handle(t);
    po look;
    look.look_at(r.camera_look);
    look.set_position(vector3d(0, 1, 0));
    // The pose is set after hero_goal() has run its update, and update_laser_lock is then called
    // alone, so no other step of the goal comes between the two.
    cam->set_abs_po(look);
    g.update_laser_lock();
    EXPECT_EQ(g.laser_locked, r.locked);
    EXPECT_EQ(g.laser_lock_shown, r.locked);
  }
}

TEST_F(ZelvanAiGoalLockOn, the_markers_cycle_from_1_25_to_0_35_at_0_65_a_second_on_layers_6_7_8) {
  zelvan_ai_goal& g = hero_goal();
  // The goal's first update spread the phases.
  EXPECT_FLOAT_EQ(g.aim_markers[0].phase, 1.25f);
  // The phases lie 0.3 apart, a third of the range from 1.25 to 0.35, so the three markers are
  // spread evenly over the cycle.
  EXPECT_FLOAT_EQ(g.aim_markers[1].phase, 0.95f);
  EXPECT_FLOAT_EQ(g.aim_markers[2].phase, 0.65f);
  EXPECT_EQ(g.aim_markers[0].layer, 6);
  EXPECT_EQ(g.aim_markers[1].layer, 7);
  EXPECT_EQ(g.aim_markers[2].layer, 8);
  g.update_marker_phase(0.5f);  // 0.325 down: the smallest wraps past 0.35
  EXPECT_NEAR(g.aim_markers[0].phase, 0.925f, 1e-5f);
  // 0.65 - 0.325 = 0.325 is 0.025 short of 0.35; the shortfall is carried over to the top, giving
  // 1.225 and not a plain 1.25, which keeps the spacing even.
  EXPECT_NEAR(g.aim_markers[2].phase, 1.25f - (0.35f - 0.325f), 1e-5f);
  // Layers go by phase, not by index: the largest phase gets 6 and the smallest 8. After the wrap
  // the order is marker 2 at 1.225, marker 0 at 0.925, marker 1 at 0.625.
  EXPECT_EQ(g.aim_markers[2].layer, 6);
  EXPECT_EQ(g.aim_markers[1].layer, 8);
  EXPECT_EQ(g.aim_markers[0].layer, 7);
}

TEST_F(ZelvanAiGoalLockOn, markers_over_a_target_in_view_follow_the_scale_and_alpha_laws_and_turn_green_when_laser_locked) {
  testing_support::frontend_double front;
  geometry_manager view;
  geometry_manager::instance = &view;  // the eye at the origin looking down +z
  zelvan_ai_goal& g = hero_goal();
  // The test renderer projects a point onto itself: its z is the depth.
  entity* t = enemy("T", {100, -1.0f + 0.996f, 0});
  t->set_abs_position(vector3d(320, 240, 0.996f));
  hero_ai().threat.target = entity_handle(t);
  // Alpha falls linearly to 0 at phase 1.25 from full at 0.665: at 1.0 it is (1.25 - 1.0) / 0.585,
  // about 0.43. Near the small end it drops again, and 0.4 at 0.37 fits a ramp of 0.05 starting at
  // 0.35.
  const struct {
    float phase, alpha;
  } rows[] = {{0.37f, 0.4f}, {0.5f, 1.0f}, {0.665f, 1.0f}, {1.0f, 0.25f / 0.585f}, {1.25f, 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.phase);
    // Written by hand and followed by a draw without an update, so the phase does not move on
    // before it is checked.
    g.aim_markers[0].phase = r.phase;
    g.laser_lock_shown = false;
    g.draw_aim_markers();
    const zelvan_ai_goal::aim_marker& m = g.aim_markers[0];
    EXPECT_TRUE(m.shown);
    EXPECT_EQ(m.x, 320);
    EXPECT_EQ(m.y, 240);
    // (1 - 0.996) x 150 + 0.25 = 0.85, times the phase.
    EXPECT_NEAR(m.scale, 0.85f * r.phase, 1e-3f);
    EXPECT_NEAR(m.alpha, r.alpha, 1e-3f);
    EXPECT_FLOAT_EQ(m.rgba[0], 0.6f);
  }
  // The colour follows this flag at draw time: red goes from 0.6 to 0 while green is 0.6.
  g.laser_lock_shown = true;
  g.draw_aim_markers();
  EXPECT_FLOAT_EQ(g.aim_markers[1].rgba[1], 0.6f);
  EXPECT_FLOAT_EQ(g.aim_markers[1].rgba[0], 0.0f);
  // The widget of marker 1, so the comparisons below are with aim_markers[1].
  auto* w = testing_support::fake_widget::find("TEST_1");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->shown);
  // The marker holds pixels and the widget a fraction of the screen: 320 becomes 0.5, as on a
  // width of 640.
  EXPECT_NEAR(w->x, 0.5f, 1e-6f);
  // The widget takes the marker's look.
  EXPECT_FLOAT_EQ(w->scale, g.aim_markers[1].scale);
  EXPECT_FLOAT_EQ(w->rgba[1], 0.6f);
  EXPECT_FLOAT_EQ(w->rgba[3], g.aim_markers[1].alpha);
  EXPECT_EQ(w->layer, g.aim_markers[1].layer);
  // At depth 0.5 the law gives 0.5 x 150 + 0.25 = 75.25, far past the upper limit.
  t->set_abs_position(vector3d(0, 0, 0.5f));
  g.draw_aim_markers();
  EXPECT_NEAR(g.aim_markers[2].scale, 1.25f * g.aim_markers[2].phase, 1e-4f) << "clamped at 1.25";
  // A negative depth must hide the marker and its widget too, and not leave the last drawn one
  // standing.
  t->set_abs_position(vector3d(0, 0, -5));
  g.draw_aim_markers();
  EXPECT_FALSE(g.aim_markers[0].shown) << "behind the camera";
  EXPECT_FALSE(w->shown);
}

TEST_F(ZelvanAiGoalLockOn, the_reticle_shows_only_in_free_look_with_free_controls_and_scales_by_depth) {
  testing_support::frontend_double front;
  startup_options options{startup_options::defaults_only{}};
  geometry_manager view;
  geometry_manager::instance = &view;
  zelvan_ai_goal& g = hero_goal();
  g.update(0.05f);
  auto* w = testing_support::fake_widget::find("zip_reticle");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->shown) << "not in NORMAL";
  // The override puts the camera in free look without a change of its own mode; the goal has to go
  // by the override.
  cam->override_active = true;
  cam->override_mode = CM::FREE_LOOK;
  cam->look_direction = vector3d(0, 0, 1);
  g.update(0.05f);
  EXPECT_TRUE(w->shown);
  EXPECT_EQ(loco().zip_query_override, &g.zip_probe) << "the probe is the zip target";
  EXPECT_FALSE(g.zip_probe.hit) << "open sky";
  // With nothing hit, the end point is still filled in, a full zip length along the look
  // direction, so the reticle has a place to be drawn.
  EXPECT_NEAR(g.zip_probe.hit_point.z, g.zip_probe.start.z + loco().zip_length, 1e-3f);
  g.draw_aim_markers();
  EXPECT_NEAR(g.reticle.scale, 0.05f, 1e-6f) << "far: the smallest";
  // Set after the update and followed only by draws, since another update would cast the probe
  // again and overwrite the point.
  g.zip_probe.hit_point = vector3d(0, 0, 0.997f);
  g.draw_aim_markers();
  EXPECT_NEAR(g.reticle.scale, 0.5f, 1e-3f) << "(1 - 0.997) x 150 + 0.05";
  EXPECT_NEAR(w->scale, 0.5f, 1e-3f);
  EXPECT_EQ(w->layer, 11);
  EXPECT_FLOAT_EQ(w->rgba[0] + w->rgba[1] + w->rgba[2], 0.0f) << "black";
  // 0.5 x 150 + 0.05 = 75.05 is cut to the reticle's upper limit of 0.85, lower than the markers'
  // 1.25.
  g.zip_probe.hit_point = vector3d(0, 0, 0.5f);
  g.draw_aim_markers();
  EXPECT_NEAR(g.reticle.scale, 0.85f, 1e-6f);
  loco().lock_controls = 1;
  g.update(0.05f);
  EXPECT_FALSE(w->shown) << "locked controls";
  // The locomotion's pointer into the goal is taken back when the reticle goes, so zips stop using
  // the probe.
  EXPECT_EQ(loco().zip_query_override, nullptr);
  // Controls are free again, which leaves the start-up flag as the sole reason for the hidden
  // reticle.
  loco().lock_controls = 0;
  options.flags[startup_flag::LOOKAROUND_RETICLE] = false;
  g.update(0.05f);
  EXPECT_FALSE(w->shown) << "switched off at start-up";
}

TEST_F(ZelvanAiGoalLockOn, the_markers_and_the_reticle_go_to_the_hud_to_be_drawn_once_there_is_one) {
  testing_support::frontend_double front;
  // The widgets are made with no HUD present, so the goal must keep them and hand them over on a
  // later update.
  front.has_hud = false;
  zelvan_ai_goal& g = hero_goal();
  g.update(0.05f);
  ASSERT_NE(g.zip_reticle, nullptr);
  EXPECT_TRUE(front.hud_drawn.empty()) << "no HUD: nothing draws them yet";
  front.has_hud = true;
  g.update(0.05f);
  // Three markers and the reticle, handed over in that order.
  ASSERT_EQ(front.hud_drawn.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(front.hud_drawn[i], g.marker_widgets[i].get()) << i;
  EXPECT_EQ(front.hud_drawn[3], g.zip_reticle.get());
  g.update(0.05f);
  EXPECT_EQ(front.hud_drawn.size(), 4u) << "handed over once; the goal keeps them";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(ZelvanAiGoalLockOn, the_zip_probe_keeps_a_hit_more_than_2_away_that_fits_as_an_anchor_and_is_affordable) {
  const struct {
    const char* name;
    float wall_z;
    float energy;
    bool hit;
  } rows[] = {
      {"a wall 20 ahead", 20.0f, 100.0f, true},
      {"a wall 1.5 ahead: too near", 1.5f, 100.0f, false},
      {"a wall 20 ahead, too little web", 20.0f, 3.0f, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = hero_goal();
    level.add_box(vector3d(-50, 0, r.wall_z), vector3d(50, 30, r.wall_z + 1));
    // A fixed cost of 5 makes 100 enough and 3 too little, whatever cost the goal started with.
    g.web_zip_cost_value = 5.0f;
    g.set_webbing(r.energy);
    // The view is set before the update because that update casts the probe along the look
    // direction.
    cam->override_active = true;
    cam->override_mode = CM::FREE_LOOK;
    cam->look_direction = vector3d(0, 0, 1);
    g.update(0.05f);
    EXPECT_EQ(g.zip_probe.hit, r.hit);
    // The probe is handed to the locomotion on a miss as well; its hit field tells whether there
    // is an anchor.
    EXPECT_EQ(loco().zip_query_override, &g.zip_probe);
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The limit lies between 0.7 and 0.8 of the stick's travel, and a held lock wins even over a full
// pull.
TEST_F(ZelvanAiGoalLockOn, a_pull_of_the_camera_stick_turns_the_camera_behind_the_hero_unless_a_target_is_held) {
  const struct {
    const char* name;
    float pull;
    bool locked;
    bool turned;
  } rows[] = {
      {"pulled to 0.8", 0.8f, false, true},
      {"pulled to 0.7", 0.7f, false, false},
      {"pulled while locked on", 1.0f, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    zelvan_ai_goal& g = hero_goal();
    loco().camera = entity_handle(cam);
    loco().previous_mode = loco().current_mode = zelvan_mode::RUN;
    cam->set_mode_normal(0.0f, false);
    po facing;
    facing.look_at(vector3d(1, 0, 0));  // the hero faces +x, the camera looks +z
    facing.set_position(hero->get_abs_position());
    // Hero and camera must disagree at the start, or a camera that turned behind him would look
    // the same as one that stayed.
    hero->set_abs_po(facing);
    if (r.locked) {
      // On +x, which is straight ahead of the hero now that he has been turned.
      enemy("A", {10, 0, 0});
      g.set_lock_on(true, nullptr);
      ASSERT_TRUE(g.locked_on);
    }
    // Puts the heading at 0 with no motion pending, so a different target below can only come from
    // the update.
    cam->record(CM::NORMAL).heading.set_at_rest(0.0f);
    input.set_state(196, r.pull);
    g.update(0.05f);
    // The target of the heading is checked, not the heading itself, since one frame need not
    // complete the turn. 1.5707964 is a quarter turn, the angle from +z to the hero's +x.
    EXPECT_NEAR(cam->record(CM::NORMAL).heading.target, r.turned ? 1.5707964f : 0.0f, 1e-4f);
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The free look decides over the enemy: the impact web takes the probe's point even with a foe
// straight ahead. In the normal view it takes the foe, and a tie with nobody to aim at leaves the
// hero's facing alone.
TEST_F(ZelvanAiGoalLockOn, looking_freely_the_impact_web_and_an_untargeted_tie_aim_at_the_zip_probes_point) {
  enum class shot { impact_web, tie };
  const struct {
    const char* name;
    shot what;
    bool free_look;
    bool enemy_ahead;
    const char* expect;  // "probe": at the probe's point; "enemy": at the enemy; "ahead": no turn
  } rows[] = {
      {"impact web looking freely, an enemy ahead", shot::impact_web, true, true, "probe"},
      {"impact web in the normal view, an enemy ahead", shot::impact_web, false, true, "enemy"},
      {"tie looking freely at nobody", shot::tie, true, false, "probe"},
      {"tie in the normal view at nobody: no turn", shot::tie, false, false, "ahead"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    entities.clear();
    startup_options options{startup_options::defaults_only{}};
    options.flags[startup_flag::COMBOS_ENABLED] = true;
    zelvan_ai_goal& g = hero_goal();
    loco().previous_mode = loco().current_mode = zelvan_mode::RUN;
    auto* ball = new testing_support::fake_item(entity_id("BALL"), 0u, true);
    entities.emplace_back(ball);
    g.impact_web_item = entity_handle(ball);
    entity* foe = r.enemy_ahead ? enemy("FOE", {0, 0, 8}) : nullptr;
    if (foe != nullptr) read(ai_of(foe), "goals: web_trap: chunkend chunkend chunkend");
    if (r.free_look) {
      cam->override_active = true;
      cam->override_mode = CM::FREE_LOOK;
    }
    // The view's probe ends off to the right of the hero.
    g.zip_probe.hit_point = hero->get_abs_position() + vector3d(10, 2, 3);
    // The two moves share the web button: its negative side with the modifier held gives the
    // impact web, its positive side without the modifier the tie.
    if (r.what == shot::impact_web) {
      g.buttons.modifier.down = 1;
      g.buttons.web.negative = 1;
    } else {
      g.buttons.web.down = 1;
      g.buttons.web.positive = 1;
    }
    // Called directly and not through update, which would cast the probe again and replace the
    // point placed above.
    g.choose_action(0.05f);
    ASSERT_EQ(g.actions.size(), 1u);
    // Read after the action was chosen, because choosing it is what turns the hero.
    const vector3d facing = hero_ai().loco->face_dir;
    // The offset (10, 2, 3) rises by 2, and the facing must rise with it: a flattened direction
    // would give a dot product of about 0.98, outside the tolerance.
    vector3d probe_dir = g.zip_probe.hit_point - hero->get_abs_position();
    probe_dir.normalize();
    if (r.what == shot::impact_web) {
      auto* a = dynamic_cast<impact_web_action*>(g.actions.front());
      ASSERT_NE(a, nullptr);
      if (std::string(r.expect) == "probe") {
        // No entity is taken although the foe stands ahead, so the web goes to the point and does
        // not follow the enemy.
        EXPECT_EQ(a->target_entity.get(), nullptr);
        EXPECT_NEAR((a->target_point - g.zip_probe.hit_point).length(), 0.0f, 1e-5f);
        EXPECT_NEAR(vector3d_dot(facing, probe_dir), 1.0f, 1e-4f) << "grounded: faces the point";
      } else {
        EXPECT_EQ(a->target_entity.get(), foe);
      }
    } else {
      auto* a = dynamic_cast<web_tie_action*>(g.actions.front());
      ASSERT_NE(a, nullptr);
      const vector3d aim = std::string(r.expect) == "probe" ? probe_dir : vector3d(0, 0, 1);
      EXPECT_NEAR(vector3d_dot(facing, aim), 1.0f, 1e-4f);
    }
    // Ends the action while the hero, the item and the foe still exist; the next row starts by
    // destroying them.
    g.release_all_actions();
  }
}

}  // namespace
}  // namespace zv
