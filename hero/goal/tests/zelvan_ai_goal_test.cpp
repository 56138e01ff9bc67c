// The hero goal's frame: it always wins the goal choice, needs the hero locomotion, reads no button
// while the controls are locked, reacts to pain by mode and keeps the zelvar sense.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "entity/base/tests/entity_support.h"
#include "ai/actions/melee_actions.h"
#include "ai/goals/goal_bits.h"
#include "ai/radio/radio_receiver.h"
#include "entity/base/link_interface.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/manip_obj.h"
#include "core/testing/call_log.h"
#include "frontend/testing/frontend_double.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/tests/goal_fixture.h"
#include "items/testing/fake_item.h"

namespace zv {
namespace {

using M = zelvan_mode;

// Runs the hero goal frame by frame through think(), update() or the AI's frame_advance(), after
// putting the mode, flags, camera or input straight into the state under test. What the goal makes
// for itself is made along with the hero, so entity files, item readers and the front end double
// have to be in place before make_goal_hero(). Tables of hero states use a new hero for each row,
// with a number in his name. write_preloads() changes the global entity kind readers, and the
// destructor puts back the copy taken when the fixture was constructed.
class ZelvanAiGoal : public testing_support::goal_test {
protected:
  // Every action button of the goal.
  static std::vector<axis_button*> all_buttons(zelvan_ai_goal& g) {
    hero_action_buttons& b = g.buttons;
    return {&b.web, &b.punch, &b.kick, &b.jump, &b.modifier, &b.lock, &b.target, &b.classic_alt};
  }
  // An entity maker and every file the goal makes for itself: the hidden entities, and the two
  // impact web items read by the test's item kind.
  void write_preloads() {
    // Has to run before make_goal_hero(), which makes its entities from these files. Each file
    // holds a single bare node, which is enough because the tests look at links, visibility and
    // item state and not at shapes.
    make_entity_maker();
    for (const char* name : {"zvshitassdome", "zvshitassdomeadv", "zvshitassglove_lu", "zvshitassglove_ll",
                             "zvshitassglove_ru", "zvshitassglove_rl", "zvshitassgloveadv_lu", "zvshitassgloveadv_ll",
                             "zvshitassgloveadv_ru", "zvshitassgloveadv_rl", "marker"}) {
      write(std::string("items/entities/") + name + ".ent", std::string("NEWENT node ") + name + " entity chunkend");
    }
    for (const char* name : {"impact_web", "adv_impact_web"}) {
      write(std::string("items/") + name + ".ent", std::string("NEWENT node ") + name + " thrown chunkend");
      write(std::string("items/") + name + ".enx", "");
    }
    testing_support::fake_item_readers::install(get_entity_kind_readers());
  }
  ~ZelvanAiGoal() override { get_entity_kind_readers() = saved_readers; }
  entity_kind_readers saved_readers = get_entity_kind_readers();
};

TEST_F(ZelvanAiGoal, it_scores_one_every_frame_and_no_other_goal_of_the_hero_wins) {
  zelvan_ai_goal& g = make_goal_hero("priority_mod 1");
  ai_component& ai = hero_ai();
  read(ai, "goals: idle: chunkend guard: chunkend chunkend chunkend");
  for (int frame = 0; frame < 5; ++frame) {
    // The choice of a goal happens in here, so the result is checked after each of the five
    // frames: a rival that took over later would show.
    ai.frame_advance(0.05f);
    EXPECT_EQ(g.priority, 1.0f) << frame;
    EXPECT_EQ(ai.current_goal, &g) << frame;
  }
  EXPECT_EQ(loco().goal(), &g) << "the locomotion found the real goal";
}

// The mode is still UNSET after the hero is made and becomes AUTO with the first frame, when the
// goal is activated. The check of the locomotion type belongs to that moment too: the hero with
// the walk locomotion can be made, and the fatal message comes only when his first frame runs.
TEST_F(ZelvanAiGoal, activation_restarts_the_mode_machine_and_needs_the_hero_locomotion) {
  make_goal_hero();
  EXPECT_EQ(loco().current_mode, M::UNSET);
  hero_ai().frame_advance(0.05f);
  EXPECT_EQ(loco().current_mode, M::AUTO);

  make_goal_hero("", "WALKER", "walk");
  const std::string text = testing_support::fatal_text([&] { hero_ai().frame_advance(0.05f); });
  EXPECT_NE(text.find("Bad locomotion type for Zelvan AI goal!"), std::string::npos) << text;
}

TEST_F(ZelvanAiGoal, with_the_controls_locked_no_button_ever_reads_pressed) {
  zelvan_ai_goal& g = make_goal_hero();
  hero_ai().frame_advance(0.05f);
  // The buttons go down before the controls are locked, so the first frame meets a fresh press and
  // the later ones, after hold(), buttons kept down. Both have to read as zero.
  for (axis_button* b : all_buttons(g)) press(b->control_id);
  loco().lock_controls = 1;
  for (int frame = 0; frame < 3; ++frame) {
    g.think(0.05f);
    for (axis_button* b : all_buttons(g)) {
      EXPECT_EQ(b->down, 0) << b->control_id;
      EXPECT_EQ(b->positive, 0) << b->control_id;
      EXPECT_EQ(b->value, 0.0f) << b->control_id;
    }
    for (axis_button* b : all_buttons(g)) hold(b->control_id);
  }
  loco().lock_controls = 0;
  for (axis_button* b : all_buttons(g)) press(b->control_id);
  g.think(0.05f);
  for (axis_button* b : all_buttons(g)) {
    EXPECT_EQ(b->down, 1) << b->control_id;
    EXPECT_EQ(b->positive, 1) << b->control_id;
    EXPECT_TRUE(g.goal_button_down(b->control_id)) << b->control_id;
  }
}

// A hit sets wounded in every mode listed except ZIP, but the animation depends on more: a
// crawling hero plays one only when he is still and not attached. Swinging uses slot 3 and the
// other reactions slot 7.
TEST_F(ZelvanAiGoal, a_hit_plays_the_pain_reaction_of_the_mode) {
  const struct {
    const char* name;
    M mode;
    bool attached;
    float stick;
    bool wounded;
    int slot;          // -1: no reaction animation
    const char* anim;
  } rows[] = {
      {"running", M::RUN, false, 0.0f, true, 7, "partial_wounded"},
      {"jumping", M::JUMP, false, 0.0f, true, 7, "partial_wounded"},
      {"hanging", M::HANG, false, 0.0f, true, 7, "hang_wounded"},
      {"swinging", M::SWING, false, 0.0f, true, 3, "swing_wounded_r"},
      {"zipping", M::ZIP, false, 0.0f, false, -1, ""},
      {"crawling still", M::CRAWL, false, 0.0f, true, 7, "crouch_wounded"},
      {"crawling on", M::CRAWL, false, 0.6f, true, -1, ""},
      {"crawling attached", M::CRAWL, true, 0.0f, true, -1, ""},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    zelvan_ai_goal& g = make_goal_hero("", ("HURT_" + std::to_string(n++)).c_str());
    for (const char* set : {"PARTIAL_WOUNDED", "HANG_WOUNDED", "SWING_WOUNDED_R", "CROUCH_WOUNDED"}) {
      std::string file = set;
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      clip(hero, set, file.c_str(), 1.0f);
    }
    // Activation restarts the mode machine, so this frame has to pass before a mode is forced. The
    // other way round, the forced mode would be lost.
    hero_ai().frame_advance(0.05f);
    zelvan_locomotion& l = loco();
    // Previous and current mode are set alike so that the frame sees no change of mode, only the
    // hit.
    l.previous_mode = l.current_mode = r.mode;
    l.in_special_move = r.attached ? 1 : 0;
    stick(l, 0.0f, -r.stick);
    damage_interface& d = create_damage_interface(*hero);
    d.apply_damage(nullptr, 5, DAMAGE_MELEE, vector3d(0, 1, 2), vector3d(0, 0, -1), 0, packed_name(""),
                   vector3d(0, 0, 0));
    g.think(0.05f);
    EXPECT_EQ(g.wounded, r.wounded);
    for (int slot : {3, 7}) EXPECT_EQ(on(slot), slot == r.slot ? r.anim : "") << slot;
  }
}

// The level climbs 10 * 0.02 = 0.2 per step until it meets the target of 0.5. Only then does the
// source fade, by 0.5 * 0.2 = 0.1 in the fourth step, and the level follows it down. The vibration
// is 0.75 of the level, as in 0.75 * 0.4 = 0.3, and is stopped once when the level reaches 0.
TEST_F(ZelvanAiGoal, the_zelvar_sense_rises_at_ten_per_second_then_fades_at_half_per_second) {
  zelvan_ai_goal& g = make_goal_hero();
  g.set_sense_script_level(0.5f);
  EXPECT_EQ(g.sense_target_level, 0.5f);
  const struct {
    float dt;
    float level;
    float vibration;  // the last constant level started; -1: stopped
  } steps[] = {
      {0.02f, 0.2f, 0.15f}, {0.02f, 0.4f, 0.3f}, {0.02f, 0.5f, 0.375f},  // rising, not past the target
      {0.2f, 0.4f, 0.3f},   {0.4f, 0.2f, 0.15f}, {0.5f, 0.0f, -1.0f},    // both sources fade
  };
  for (const auto& s : steps) {
    g.update_sense(s.dt);
    EXPECT_NEAR(g.sense_level, s.level, 1e-5f) << s.level;
    if (s.vibration < 0.0f) {
      EXPECT_EQ(input.effect.stops, 1);
      EXPECT_FALSE(g.vibrating);
    } else {
      ASSERT_FALSE(input.effect.starts.empty());
      EXPECT_NEAR(input.effect.starts.back().level, s.vibration, 1e-5f);
    }
  }

  // Two sources add up to at most 1; a lower target is met at 2 per second.
  g.set_sense_script_level(0.7f);
  g.set_sense_extra_level(0.6f);
  EXPECT_EQ(g.sense_target_level, 1.0f);
  // Ten steps of 0.01 s add 0.1 each, just enough for the full level of 1. Without the cap the
  // target would be 0.7 + 0.6 = 1.3.
  for (int i = 0; i < 10; ++i) g.update_sense(0.01f);
  EXPECT_NEAR(g.sense_level, 1.0f, 1e-5f);
  g.set_sense_script_level(0.2f);
  g.set_sense_extra_level(-3.0f);
  EXPECT_EQ(g.sense_extra_level, 0.0f);
  g.update_sense(0.1f);
  EXPECT_NEAR(g.sense_level, 0.8f, 1e-5f);
  g.update_sense(0.2f);
  EXPECT_NEAR(g.sense_level, 0.4f, 1e-5f);
  // At 2 per second this step could take 0.4 and reach 0, but it ends at the target. The source
  // has not faded meanwhile: half per second over these 0.5 s would have taken 0.25 and left
  // nothing of the 0.2.
  g.update_sense(0.2f);
  EXPECT_NEAR(g.sense_level, 0.2f, 1e-5f) << "not below the target";
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(ZelvanAiGoal, with_an_entity_maker_the_goal_makes_its_domes_gloves_and_markers_hidden_on_their_bones) {
  write_preloads();
  zelvan_ai_goal& g = make_goal_hero();
  auto* body = static_cast<conglomerate*>(hero);
  ASSERT_NE(g.dome_entity.get(), nullptr);
  ASSERT_NE(g.adv_dome_entity.get(), nullptr);
  EXPECT_NE(g.dome_entity.get(), g.adv_dome_entity.get());
  EXPECT_FALSE(g.dome_entity->is_visible());
  for (const entity_handle& glove : g.spike_gloves) {
    ASSERT_NE(glove.get(), nullptr);
    EXPECT_FALSE(glove->is_visible());
  }
  for (const entity_handle& m : g.trail_markers) ASSERT_NE(m.get(), nullptr);
  // The parent is the bone itself and not the hero's body, so the marker follows the limb. L_FOOT
  // hangs on the foot, but R_LEG on the calf.
  EXPECT_EQ(g.trail_markers[zelvan_ai_goal::L_FOOT]->link->parent, body->get_member(pooled_string("BIP01 L FOOT")));
  EXPECT_EQ(g.trail_markers[zelvan_ai_goal::R_LEG]->link->parent, body->get_member(pooled_string("BIP01 R CALF")));
  EXPECT_NE(g.trail_markers[0].get(), g.trail_markers[1].get()) << "one marker each";
  // Hidden gloves: the spikes' take-off hook has nothing to do.
  g.update(0.05f);
  EXPECT_EQ(g.spike_hits, 0);
}

// The items are in the hero's own item list with him as their carrier, not merely held by the
// goal, and they are made hidden. Each hero needs a pair of his own because an item has one
// carrier.
TEST_F(ZelvanAiGoal, the_impact_web_items_are_read_through_the_item_kinds_and_kept_by_the_hero_count_minus_one) {
  write_preloads();
  zelvan_ai_goal& g = make_goal_hero();
  entity* plain = g.impact_web_item.get();
  entity* charged = g.adv_impact_web_item.get();
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(charged, nullptr);
  EXPECT_NE(plain, charged);
  for (entity* e : {plain, charged}) {
    carried_item* item = as_carried_item(e);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->get_count(), -1) << "never used up";
    EXPECT_EQ(item->carrier.get(), hero);
    EXPECT_GE(hero->get_item_index(e), 0);
    EXPECT_FALSE(e->is_visible());
  }
  // A second hero reads items of his own.
  zelvan_ai_goal& other = make_goal_hero("", "HERO2");
  EXPECT_NE(other.impact_web_item.get(), plain);
  EXPECT_NE(other.impact_web_item.get(), nullptr);
}

TEST_F(ZelvanAiGoal, an_impact_web_file_that_holds_no_item_is_fatal_and_names_the_file) {
  write_preloads();
  // Written after write_preloads(), which would otherwise put the good file back. The kind entity
  // in place of thrown gives something that is no item. The message is expected to name the path
  // with a backslash, although the file is written with a slash.
  write("items/adv_impact_web.ent", "NEWENT node adv_impact_web entity chunkend");
  const std::string text = testing_support::fatal_text([&] { make_goal_hero(); });
  EXPECT_NE(text.find("items\\adv_impact_web"), std::string::npos) << text;
  // The goal never finished: what it made is the maker's, given back while the level stands.
  maker.reset();
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST_F(ZelvanAiGoal, the_hero_services_answer_from_the_goal_and_a_player_index_maps_its_buttons) {
  zelvan_ai_goal& g = make_goal_hero();
  const hero_services& h = get_hero_services();
  float v = 0.0f, lo = -1.0f, hi = -1.0f;
  g.set_webbing(42.0f);
  ASSERT_NE(h.goal_webbing, nullptr);
  EXPECT_TRUE(h.goal_webbing(hero, v));
  EXPECT_EQ(v, 42.0f);
  EXPECT_TRUE(h.goal_webbing_range(hero, lo, hi));
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 100.0f);
  EXPECT_FALSE(h.is_glider_rider(hero));
  EXPECT_FALSE(h.goal_swing_attack(hero));
  entity* plain = make_entity("PLAIN");
  EXPECT_FALSE(h.goal_webbing(plain, v)) << "no hero goal";

  const int32_t punch_0 = g.buttons.punch.control_id;
  // Another player index has to give the buttons other control ids, and going back to index 0 has
  // to bring the first ids back.
  h.set_player_index(hero, 2, nullptr);
  EXPECT_EQ(g.buttons.controller_index, 2);
  EXPECT_NE(g.buttons.punch.control_id, punch_0);
  install_zelvan_ai_goal();  // installed again: the locomotion's half is still run once
  h.set_player_index(hero, 0, nullptr);
  EXPECT_EQ(g.buttons.punch.control_id, punch_0);
}

// Keeping the object takes both running or falling and an object that is visible: a hidden one is
// let go even while running. Smashing hides the object as well, so the last check expects it to be
// invisible in every row that lets go.
TEST_F(ZelvanAiGoal, a_carried_object_is_kept_running_or_falling_and_else_smashed_where_it_is) {
  const struct {
    const char* name;
    M mode;
    bool visible;
    bool kept;
    bool smashed;
  } rows[] = {
      {"running", M::RUN, true, true, false},
      {"falling", M::FALL, true, true, false},
      {"crawling", M::CRAWL, true, false, true},
      {"swinging", M::SWING, true, false, true},
      {"hidden while running", M::RUN, false, false, false},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    zelvan_ai_goal& g = make_goal_hero("", ("CARRIER_" + std::to_string(n)).c_str());
    clip(hero, "MANIP_CARRY", "manip_carry", 1.0f);
    hero->play_anim(11, pooled_string("manip_carry"), 0.0f, 0x4, 0);
    auto* crate = new manip_obj(entity_id(("CRATE_" + std::to_string(n++)).c_str()), 0);
    entities.emplace_back(crate);
    crate->set_visible(r.visible);
    crate->set_abs_position(vector3d(0, 2, 1));
    crate->link->set_parent(hero);
    g.carried = entity_handle(crate);
    zelvan_locomotion& l = loco();
    l.previous_mode = l.current_mode = r.mode;
    g.think(0.05f);
    EXPECT_EQ(g.carried_object() != nullptr, r.kept);
    EXPECT_EQ(crate->link->parent != nullptr, r.kept) << "let go where it is";
    // The carry animation in slot 11 has to end with the carrying, or the hero would go on holding
    // nothing. An empty slot and a finished animation both count as ended.
    EXPECT_EQ(hero->get_anim(11) != nullptr && !hero->anim_finished(11), r.kept) << "the carry slot";
    if (!r.kept) {
      EXPECT_NEAR(crate->get_abs_position().z, 1.0f, 1e-4f);
      EXPECT_EQ(crate->is_visible(), false) << (r.smashed ? "smashed" : "it was hidden already");
    }
  }
}

// Only the cancel order, heard through an enabled receiver, sets the block. The end order leaves
// it at 0, and so does the cancel order with the radio off.
TEST_F(ZelvanAiGoal, a_radio_order_to_break_off_ends_the_combo_and_holds_combos_back_1_5_s) {
  const struct {
    int32_t kind;
    bool radio_on;
    float block;
  } rows[] = {{melee_attack_action::radio_attack_cancel, true, 1.5f},
              {melee_attack_action::radio_attack_end, true, 0.0f},
              {melee_attack_action::radio_attack_cancel, false, 0.0f}};
  int n = 0;
  for (const auto& r : rows) {
    zelvan_ai_goal& g = make_goal_hero("", ("FIGHTER_" + std::to_string(n++)).c_str());
    auto* combo = melee_attack_action::cache::acquire(&g);
    g.start_action(combo);
    // The action is both started on the goal and noted in melee_action, because breaking off has
    // to undo both.
    g.melee_action = combo;
    hero_ai().receiver->enabled = r.radio_on;
    hero_ai().current_radio_message() = radio_message(nullptr, r.kind, 0.0f);
    g.think(0.05f);
    EXPECT_FLOAT_EQ(g.combo_block_time, r.block) << r.kind << " " << r.radio_on;
    if (r.block > 0.0f) {
      EXPECT_FALSE(g.has_action(combo));
      EXPECT_EQ(g.melee_action, nullptr);
    }
  }
}

TEST_F(ZelvanAiGoal, the_free_look_ends_by_the_target_button_a_zip_a_crawl_or_the_camera_bounds) {
  using CM = chase_camera_mode;
  const struct {
    const char* name;
    M previous, mode;
    bool press_target;
    bool outside;
    bool still_free;
    bool latch;
  } rows[] = {
      {"running on", M::RUN, M::RUN, false, false, true, false},
      {"the target button again", M::RUN, M::RUN, true, false, false, true},
      {"zipping", M::ZIP, M::ZIP, false, false, false, false},
      {"crawling", M::CRAWL, M::CRAWL, false, false, false, false},
      {"into a crawl", M::RUN, M::CRAWL, false, false, false, false},
      {"outside the camera bounds", M::RUN, M::RUN, false, true, false, false},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    zelvan_ai_goal& g = make_goal_hero("", ("LOOKER_" + std::to_string(n++)).c_str());
    chase_camera cam(entity_id(("LOOK_CAM_" + std::to_string(n)).c_str()), hero);
    zelvan_locomotion& l = loco();
    l.set_camera(&cam);
    l.min_x = l.min_z = -25.0f;
    l.max_x = l.max_z = 25.0f;
    l.camera_bound_dist = 2.0f;
    // The bounds are at 25 with a margin of 2, so x 24 is past 25 - 2 = 23 and counts as outside.
    hero->set_abs_position(vector3d(r.outside ? 24.0f : 0.0f, 1, 0));
    // Free look lies over the camera's own mode, which stays LOCKON underneath. That is how the
    // last row can see the mode itself change to NORMAL and not merely the free look end.
    cam.mode = CM::LOCKON;
    cam.start_free_look(0.25f);
    hero_ai().flags |= ai_component::ENGAGED;
    l.previous_mode = r.previous;
    l.current_mode = r.mode;
    // Clears a press left over from an earlier row, since the input is shared by all of them;
    // otherwise the rows after the target button one would see that press too.
    input.set_state(g.buttons.target.control_id, 0.0f), input.set_delta(g.buttons.target.control_id, 0.0f);
    if (r.press_target) press(g.buttons.target.control_id);
    g.think(0.05f);
    EXPECT_EQ(cam.effective_mode() == CM::FREE_LOOK, r.still_free);
    EXPECT_EQ(g.look_exit_latch, r.latch);
    EXPECT_EQ((hero_ai().flags & ai_component::ENGAGED) == 0, r.outside) << "disengaged outside the bounds only";
    if (r.outside) {
      EXPECT_EQ(cam.mode, CM::NORMAL) << "the lock-on camera back to normal";
    }
    // The camera is a local of this row and is destroyed at its end, so the locomotion has to let
    // go of it first.
    l.set_camera(nullptr);
  }
}

TEST_F(ZelvanAiGoal, the_target_button_starts_no_free_look_on_a_camera_that_is_not_the_games) {
  zelvan_ai_goal& g = make_goal_hero();
  chase_camera cam(entity_id("LOOK_CAM"), hero);
  loco().set_camera(&cam);
  cam.mode = chase_camera_mode::NORMAL;
  loco().previous_mode = loco().current_mode = M::RUN;
  press(g.buttons.target.control_id);
  g.think(0.05f);
  EXPECT_NE(cam.effective_mode(), chase_camera_mode::FREE_LOOK);
  loco().set_camera(nullptr);
}

TEST_F(ZelvanAiGoal, the_goal_makes_its_zip_reticle_hidden_and_deletes_it_with_itself) {
  testing_support::frontend_double front;
  zelvan_ai_goal& g = make_goal_hero();
  auto* reticle = dynamic_cast<testing_support::fake_widget*>(g.zip_reticle.get());
  ASSERT_NE(reticle, nullptr);
  EXPECT_EQ(reticle->name, "zip_reticle");
  EXPECT_EQ(reticle->detail, "tga\\webtarget");
  EXPECT_FALSE(reticle->is_shown());
  // The log is emptied first so that the count covers the next step alone. Exactly 1 rules out
  // both a reticle left behind and one deleted twice. After entities.clear() neither g nor reticle
  // may be used.
  testing_support::call_log().clear();
  entities.clear();  // the hero, his AI and its goals
  const auto& log = testing_support::call_log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "~widget(zip_reticle)"), 1);
}

TEST_F(ZelvanAiGoal, the_markers_are_hidden_bar_entity_widgets_and_the_reticle_a_hidden_centred_bitmap) {
  testing_support::frontend_double front;
  zelvan_ai_goal& g = make_goal_hero();
  const struct {
    ui_widget* made;
    const char *name, *kind, *detail;
    int layer;
    float x, y, origin;
  } rows[] = {
      {g.marker_widgets[0].get(), "TEST_0", "entity", "items\\entities\\flyingenemybar", 6, 0.5f, 0.5f, 0.0f},
      {g.marker_widgets[1].get(), "TEST_1", "entity", "items\\entities\\flyingenemybar", 7, 0.5f, 0.5f, 0.0f},
      {g.marker_widgets[2].get(), "TEST_2", "entity", "items\\entities\\flyingenemybar", 8, 0.5f, 0.5f, 0.0f},
      {g.zip_reticle.get(), "zip_reticle", "bitmap", "tga\\webtarget", 11, 0.0f, 0.0f, 0.5f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto* w = dynamic_cast<testing_support::fake_widget*>(r.made);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->name, r.name);
    EXPECT_EQ(w->kind, r.kind);
    EXPECT_EQ(w->detail, r.detail);
    EXPECT_EQ(w->layer, r.layer);
    EXPECT_FLOAT_EQ(w->x, r.x);
    EXPECT_FLOAT_EQ(w->y, r.y);
    EXPECT_FLOAT_EQ(w->origin_x, r.origin);
    EXPECT_FLOAT_EQ(w->origin_y, r.origin);
    EXPECT_FALSE(w->is_shown());
  }
}

TEST_F(ZelvanAiGoal, a_front_end_without_entity_widgets_leaves_the_markers_unmade_and_still_makes_the_reticle) {
  testing_support::frontend_double front;
  // Copies the services in force with the double and takes out one maker. This has to come after
  // the double and before the goal, which makes its widgets while it is being made.
  frontend_services f = get_frontend_services();
  f.make_entity_widget = nullptr;
  set_frontend_services(f);
  zelvan_ai_goal& g = make_goal_hero();
  for (const auto& m : g.marker_widgets) EXPECT_EQ(m, nullptr);
  EXPECT_NE(g.zip_reticle, nullptr);
  g.update(0.05f);
  g.draw_aim_markers();  // nothing to place, and no fault
}

// The first update already counts off its own step, 1.75 - 0.05 = 1.7. Lying down counts only on
// the ground, and getting up starts the timer without setting the bit in that same update.
TEST_F(ZelvanAiGoal, lying_on_the_ground_or_getting_up_makes_him_shrug_off_explosions_for_1_75_s) {
  using goal_bits::F2_EXPLODE_CHECK;
  using goal_bits::F2_STAND_UP;
  const struct {
    const char* name;
    uint32_t flags, flags2;
    bool grounded;
    bool invulnerable_now;
    bool timed;
  } rows[] = {
      {"lying on his front", ai_component::LYING_FRONT, 0, true, true, true},
      {"lying on his back", ai_component::LYING_BACK, 0, true, true, true},
      {"knocked down in the air", ai_component::LYING_BACK, 0, false, false, false},
      {"getting up", 0, F2_STAND_UP, false, false, true},
      {"standing", 0, 0, true, false, false},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    zelvan_ai_goal& g = make_goal_hero("", ("PRONE_" + std::to_string(n++)).c_str());
    ai_component& ai = hero_ai();
    phys().on_floor = r.grounded;
    ai.flags |= r.flags;
    ai.flags2 |= r.flags2;
    g.update(0.05f);
    EXPECT_EQ((ai.flags2 & F2_EXPLODE_CHECK) != 0, r.invulnerable_now);
    EXPECT_NEAR(g.prone_invulnerable_timer, r.timed ? 1.7f : 0.0f, 1e-5f);
    // Up again: the bit comes back every update (the EXPLODED goal clears it) until the time is out.
    ai.flags &= ~r.flags;
    // Takes away the cause and the bit together, so a bit that shows up in the loop below was set
    // by the running timer.
    ai.flags2 &= ~(r.flags2 | F2_EXPLODE_CHECK);
    float protected_for = 0.0f;
    for (int i = 0; i < 60; ++i) {
      g.update(0.05f);
      if ((ai.flags2 & F2_EXPLODE_CHECK) == 0) break;
      ai.flags2 &= ~F2_EXPLODE_CHECK;
      protected_for += 0.05f;
    }
    // 33 further updates of 0.05 s make 1.65. The margin of 0.051 allows one update more or less,
    // since the repeated subtraction may round to either side of zero.
    EXPECT_NEAR(protected_for, r.timed ? 1.65f : 0.0f, 0.051f);
  }
}

TEST_F(ZelvanAiGoal, every_update_puts_the_hero_at_his_own_scale_and_the_gloves_back_on_their_bones) {
  zelvan_ai_goal& g = make_goal_hero();
  auto* body = static_cast<conglomerate*>(hero);
  entity* bone = body->get_member(pooled_string("BIP01 PELVIS"));
  entity* glove = make_entity("GLOVE");
  glove->delete_ai_interface();
  glove->link->set_parent(bone);
  glove->set_rel_position(vector3d(0.3f, 0.2f, 0.1f));
  g.spike_gloves[3] = entity_handle(glove);
  hero->set_render_scale(vector3d(2, 2, 2));
  g.update(0.05f);
  ASSERT_NE(hero->ext, nullptr);
  EXPECT_EQ(hero->ext->render->scale.x, 1.0f);
  EXPECT_EQ(hero->ext->render->scale.y, 1.0f);
  // The glove started 0.3, 0.2 and 0.1 off its parent bone, and one update has to bring that
  // offset to zero. The bone is whichever one the glove is linked to, here the pelvis.
  const vector3d on_bone = glove->get_abs_position() - bone->get_abs_position();
  EXPECT_NEAR(on_bone.length(), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace zv
