// The web yank and the web tie on placed enemies: the plain yank by stick direction, a blocked
// line, the cowboy swing with its pull, bowling and fling; the tie wrapping a trap victim, a
// switch toggled, the stick flick that cancels into another ability.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entity/kinds/switch_obj.h"
#include "hero/abilities/tests/web_fixture.h"
#include "hero/abilities/web_yank_action.h"
#include "items/weapon_queries.h"

namespace zv {
namespace {

// Places a hero with all the yank and tie clips, then steps hero and victims together. The
// animation signals are raised by hand, so a test chooses the frame in which the strand fires.
class WebYankAction : public testing_support::web_test {
protected:
  // Sets up what the tests need from the hero: an enemy team, a sector, the locomotion link, run
  // mode and the clips.
  zelvan_ai_goal& yank_hero() {
    zelvan_ai_goal& g = make_goal_hero("", "HERO");
    read(hero_ai(), "teams: team HERO enemy: EVIL chunkend chunkend chunkend");
    hero->compute_sector(&level, false);
    g.locomotion = g.hero_locomotion();
    loco().current_mode = zelvan_mode::RUN;
    for (const char* set : {"WEB_YANK_FIRE", "WEB_YANK_LEFT", "WEB_YANK_RIGHT", "WEB_YANK_UP", "WEB_YANK_BACK",
                            "WEB_YANK_COWBOY", "WEB_TIE_FIRE", "WEB_TIE_LOOP", "WEB_TIE_RETURN"}) {
      std::string file(set);
      // The cast matters because tolower is undefined for negative char values.
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The swing test runs for over 3 s, so the cowboy clip gets 4 s. The others end after about
      // 6 frames of 0.05 s.
      clip(hero, set, file.c_str(), std::string(set) == "WEB_YANK_COWBOY" ? 4.0f : 0.3f);
    }
    return g;
  }
  void move_stick(float x, float y) {
    loco().move_stick_x.value = x;
    loco().move_stick_y.value = y;
    // The magnitude is a separate field and has to be kept in step with the two axes.
    loco().stick_magnitude = std::sqrt(x * x + y * y);
  }
  // Builds the button states the action is started with. They carry the real control ids, so a
  // later release() of the same id reaches the running action.
  web_yank_action* yank(zelvan_ai_goal& g, entity* at, bool both_held) {
    axis_button held;
    held.down = both_held ? 1 : 0;
    held.value = both_held ? 1.0f : 0.0f;
    held.control_id = g.buttons.jump.control_id;
    axis_button pull = held;
    pull.control_id = g.buttons.modifier.control_id;
    // The copies describe the buttons at the start, while hold() keeps the controls down for the
    // frames that follow.
    if (both_held) {
      hold(held.control_id);
      hold(pull.control_id);
    }
    web_yank_action* a = web_yank_action::cache::acquire(&g);
    // The target and buttons are set before the action starts, since starting it already plays the
    // fire clip.
    a->init(at, g.web_yank_damage, held, pull);
    g.start_action(a);
    return a;
  }
  // A frame of the hero and of each victim's brain.
  void frame(zelvan_ai_goal& g, std::initializer_list<entity*> victims, float dt = 0.05f) {
    // The hero thinks first, so a yank or web he sends is seen by the victims' brains in the same
    // frame.
    g.think(dt);
    advance_anims(dt);
    for (entity* v : victims) brain_frame(v, dt);
  }
  // The vector must not be zero, as its length is divided by.
  static vector3d unit(const vector3d& v) { return v * (1.0f / v.length()); }
};

TEST_F(WebYankAction, a_plain_yank_fires_at_the_action_signal_and_pulls_by_the_stick) {
  // The victim stands at +z, so h points from him to the hero and s to the hero's right.
  const vector3d h(0, 0, -1), s(1, 0, 0), up(0, 1, 0);
  // A sideways pull weighs the side twice: for left, h - 2s is (-2, 0, -1), about (-0.894, 0,
  // -0.447) at unit length, then 0.15 up. Stick forward mixes h and up equally, a pull of 45
  // degrees. Centre and back give the same pull.
  const struct {
    float x, y;
    const char* plays;
    vector3d along;
  } cases[] = {{0, 0, "web_yank_back", h + up * 0.15f},
               {-1, 0, "web_yank_left", unit(h - s * 2.0f) + up * 0.15f},
               {1, 0, "web_yank_right", unit(h + s * 2.0f) + up * 0.15f},
               {0, -1, "web_yank_up", h * 0.5f + up * 0.5f},
               {0, 1, "web_yank_back", h + up * 0.15f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plays);
    zelvan_ai_goal& g = yank_hero();
    entity* v = victim("GRUNT", {0, 0, 8}, "web_yank: chunkend");
    move_stick(c.x, c.y);
    yank(g, v, false);
    EXPECT_EQ(on(7), "web_yank_fire");
    frame(g, {v});
    EXPECT_EQ(g.webbing(), 100.0f) << "the strand is still in the hand";
    // The strand fires on this signal, not on the button, so the cost, the pull clip and the
    // victim's request all appear in the next frame.
    hero->raise_signal(entity::ANIM_ACTION);
    frame(g, {v});
    EXPECT_EQ(g.webbing(), 95.0f);
    EXPECT_EQ(on(7), c.plays);
    web_yank_goal* yg = web_yank_goal::of(v);
    EXPECT_EQ(running(v), yg) << "taken over by the request";
    // The goal stores a unit direction, so the expected sum is normalised too.
    const vector3d d = unit(c.along);
    EXPECT_NEAR(yg->direction.x, d.x, 1e-5f);
    EXPECT_NEAR(yg->direction.y, d.y, 1e-5f);
    EXPECT_NEAR(yg->direction.z, d.z, 1e-5f);
    EXPECT_FLOAT_EQ(yg->launch_speed, 7.0f);
    EXPECT_FALSE(yg->hold);
    EXPECT_EQ(yg->pending_damage, 50);
    // The actions are let go while their victim still exists.
    g.release_all_actions();
    remove(v);
    remove(hero);
  }
}

TEST_F(WebYankAction, a_wall_in_between_takes_the_shot_and_pulls_nobody) {
  zelvan_ai_goal& g = yank_hero();
  entity* v = victim("GRUNT", {0, 0, 8}, "web_yank: chunkend");
  // The wall spans z 3.5 to 4.5, across the line from the hero to the victim at 8. The flag is set
  // so that the strand can hit it.
  solid_entity("WALL", vector3d(0, 0, 4), {-3, 0, -0.5f}, {3, 4, 0.5f})->flag_word2 |= F2_BEAMABLE;
  yank(g, v, false);
  hero->raise_signal(entity::ANIM_ACTION);
  frame(g, {v});
  EXPECT_EQ(g.webbing(), 95.0f) << "the shot is paid";
  EXPECT_NE(running(v), web_yank_goal::of(v));
  EXPECT_FALSE(web_yank_goal::of(v)->yank_pending);
}

TEST_F(WebYankAction, the_cowboy_swing_pulls_to_radius_4_at_height_1_bowls_once_and_flings_when_the_stick_stops) {
  zelvan_ai_goal& g = yank_hero();
  entity* v = victim("GRUNT", {0, 0, 10}, "web_yank: chunkend");
  // Starts the victim off the floor, so that standing there is not taken for a landing.
  v->physical.get()->on_floor = false;
  // Right of the hero, where the victim swings through a quarter turn later.
  entity* pin = victim("PIN", {4, 0, 0}, "");
  // Moving from right to back in the round below matches the clockwise turn checked after the
  // strand fires.
  move_stick(1, 0);
  web_yank_action* a = yank(g, v, true);
  hero->raise_signal(entity::ANIM_ACTION);
  frame(g, {v, pin});
  web_yank_goal* yg = web_yank_goal::of(v);
  ASSERT_NE(a->held_strand, nullptr) << "the cowboy yank holds its strand";
  EXPECT_EQ(on(7), "web_yank_cowboy");
  EXPECT_TRUE(a->clockwise);
  EXPECT_TRUE(yg->hold);
  // Past the victim's pause; the stick goes round right, back, left, forward.
  const struct {
    float x, y;
  } round[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  float webbing = 0.0f;
  int frames = 0;
  float last_reach = 10.0f;
  float pulled = 0.0f;  // the pull of the first frame that moved the victim in
  for (const auto& r : round) {
    move_stick(r.x, r.y);
    for (int i = 0; i < 6; ++i, ++frames) {
      // By frame 10 the strand and the pull are running, so the drain is measured over 26 steady
      // frames: 26 * 0.05 * 2.5 = 3.25.
      if (frames == 10) webbing = g.webbing();
      frame(g, {v, pin});
      const vector3d at = v->get_abs_position() - hero->get_abs_position();
      const float reach = std::sqrt(at.x * at.x + at.z * at.z);
      // Records the first inward step alone, since later ones shorten as the victim nears the
      // radius. At 10 units a second a frame of 0.05 s covers 0.5.
      if (pulled == 0.0f && reach < last_reach - 1e-4f) pulled = last_reach - reach;
      last_reach = reach;
    }
  }
  EXPECT_NEAR(pulled, 10.0f * 0.05f, 1e-3f) << "10 units a second";
  ASSERT_TRUE(yg->active);
  const vector3d rel = v->get_abs_position() - hero->get_abs_position();
  // The way from 10 in to 4 takes about 12 frames at 0.5 each, so the 36 frames leave the victim
  // circling at the full radius.
  EXPECT_NEAR(std::sqrt(rel.x * rel.x + rel.z * rel.z), 4.0f, 1e-3f);
  EXPECT_NEAR(rel.y, 1.0f, 1e-4f);
  EXPECT_NEAR(webbing - g.webbing(), 2.5f * 0.05f * (frames - 10), 1e-3f) << "2.5 a second while swinging";
  // The victim may touch the pin for several frames in one pass, but that counts as a single hit
  // of 50.
  EXPECT_EQ(hit_points(pin), 950) << "bowled over once";
  EXPECT_EQ(pin->damage->last_hit.kind, DAMAGE_HEAVY);
  // One more turn (a second): gone 2.25 from the victim between the passes, the pin is hit again.
  const struct {
    float x, y;
  } again[] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  for (const auto& r : again) {
    move_stick(r.x, r.y);
    for (int i = 0; i < 5; ++i) frame(g, {v, pin});
  }
  EXPECT_EQ(hit_points(pin), 900);
  // The stick held still for 0.4 s ends the circling: the victim is flung along his last step.
  const vector3d last = a->swing_step;
  // Ten frames are 0.5 s, enough for the 0.4 s limit. The loop stops in the frame of the fling.
  for (int i = 0; i < 10 && a->held_strand != nullptr; ++i) frame(g, {v, pin});
  EXPECT_EQ(a->held_strand, nullptr);
  EXPECT_FLOAT_EQ(yg->launch_speed, 9.0f);
  EXPECT_FALSE(yg->hold);
  const vector3d flung = unit(last + vector3d(0, 0.15f, 0));
  // Only the upward share is compared, and loosely, because frames pass between reading the step
  // and the fling.
  EXPECT_NEAR(yg->direction.y, flung.y, 0.05f);
}

TEST_F(WebYankAction, releasing_a_button_before_the_strand_fires_makes_a_plain_yank) {
  zelvan_ai_goal& g = yank_hero();
  entity* v = victim("GRUNT", {0, 0, 8}, "web_yank: chunkend");
  move_stick(1, 0);
  web_yank_action* a = yank(g, v, true);
  // Both buttons are needed for the cowboy swing. Letting go of one before the signal is enough to
  // fall back to the plain yank, here to the right.
  release(g.buttons.modifier.control_id);
  frame(g, {v});
  hero->raise_signal(entity::ANIM_ACTION);
  frame(g, {v});
  EXPECT_EQ(a->held_strand, nullptr);
  EXPECT_EQ(on(7), "web_yank_right");
}

TEST_F(WebYankAction, a_victim_gone_mid_swing_ends_the_yank_and_a_stop_flings_a_held_one) {
  const struct {
    bool remove_victim;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remove_victim ? "victim removed" : "stopped while holding");
    zelvan_ai_goal& g = yank_hero();
    entity* v = victim("GRUNT", {0, 0, 6}, "web_yank: chunkend");
    v->physical.get()->on_floor = false;
    move_stick(1, 0);
    web_yank_action* a = yank(g, v, true);
    hero->raise_signal(entity::ANIM_ACTION);
    for (int i = 0; i < 6; ++i) frame(g, {v});
    ASSERT_NE(a->held_strand, nullptr);
    if (c.remove_victim) {
      remove(v);
      // The victim is left out of the frame, as his brain no longer exists. The hero's action has
      // to notice the loss by itself.
      frame(g, {});
      EXPECT_TRUE(g.actions.empty()) << "the yank ends with its victim";
    } else {
      web_yank_goal* yg = web_yank_goal::of(v);
      // Worked out before the release, while the action still holds its last step. A stop lifts by
      // 0.25 and throws at 7, whereas the fling after a still stick lifts by 0.15 and throws at 9.
      const vector3d flung = unit(a->swing_step + vector3d(0, 0.25f, 0));
      g.release_all_actions();
      EXPECT_FLOAT_EQ(yg->launch_speed, 7.0f);
      EXPECT_FALSE(yg->hold);
      EXPECT_NEAR(yg->direction.x, flung.x, 1e-5f);
      EXPECT_NEAR(yg->direction.y, flung.y, 1e-5f);
      EXPECT_NEAR(yg->direction.z, flung.z, 1e-5f);
      remove(v);
    }
    remove(hero);
  }
}

// Reuses the yank hero and frame stepping; a tie differs in its action and in needing the web
// button held.
class WebTieAction : public WebYankAction {
protected:
  // As with the yank, the target is set before the action starts.
  web_tie_action* tie(zelvan_ai_goal& g, entity* at) {
    web_tie_action* a = web_tie_action::cache::acquire(&g);
    a->init(at);
    g.start_action(a);
    return a;
  }
};

TEST_F(WebTieAction, a_held_web_button_wraps_the_victim_until_the_trap_is_full) {
  zelvan_ai_goal& g = yank_hero();
  entity* v = victim("GRUNT", {0, 0, 6}, "web_trap: chunkend");
  // Leftover spiked hits, so that the tie has something to end.
  g.spike_hits = 3;
  hold(g.buttons.web.control_id);
  web_tie_action* a = tie(g, v);
  EXPECT_EQ(on(7), "web_tie_fire");
  // Seven frames are 0.35 s, just past the 0.3 s throw clip, so the strand has arrived.
  for (int i = 0; i < 7; ++i) frame(g, {v});
  EXPECT_EQ(a->state, web_tie_action::TIED);
  EXPECT_EQ(on(7), "web_tie_loop");
  EXPECT_EQ(g.spike_hits, 0) << "the tie ends running spikes";
  const float after_shot = g.webbing();
  // The shot costs about 2. The tolerance leaves room for one frame of tying, 10 * 0.05 = 0.5.
  EXPECT_NEAR(after_shot, 100.0f - 2.0f - 0.0f, 0.6f);
  web_trap_goal* trap = web_trap_goal::of(v);
  frame(g, {v});
  EXPECT_EQ(running(v), trap) << "fed from the frame after the shot";
  // The 50 frames, 2.5 s, are an upper limit. The loop normally stops when the trap fills after
  // about 2 s.
  for (int i = 0; i < 50 && a->state == web_tie_action::TIED; ++i) frame(g, {v});
  EXPECT_EQ(a->state, web_tie_action::RETURN);
  EXPECT_TRUE(trap->full);
  // The tolerance of 1 covers two frames of tying at 0.5 each.
  EXPECT_NEAR(after_shot - g.webbing(), 10.0f * 2.0f, 1.0f) << "10 a second for the 2 s the trap takes";
}

TEST_F(WebTieAction, letting_go_of_the_web_button_returns_the_strand) {
  zelvan_ai_goal& g = yank_hero();
  entity* v = victim("GRUNT", {0, 0, 6}, "web_trap: chunkend");
  hold(g.buttons.web.control_id);
  web_tie_action* a = tie(g, v);
  // One frame more than the throw needs, so the victim is already being wrapped when the button is
  // let go.
  for (int i = 0; i < 8; ++i) frame(g, {v});
  ASSERT_EQ(a->state, web_tie_action::TIED);
  release(g.buttons.web.control_id);
  frame(g, {v});
  EXPECT_EQ(a->state, web_tie_action::RETURN);
  EXPECT_EQ(on(7), "web_tie_return");
  EXPECT_FALSE(web_trap_goal::of(v)->full);
}

TEST_F(WebTieAction, a_switch_is_toggled_and_nothing_is_tied) {
  zelvan_ai_goal& g = yank_hero();
  auto* sw = new switch_obj(entity_id("LEVER"), 0u);
  // The fixture's list takes over the switch, so the test does not delete it.
  entities.emplace_back(sw);
  sw->set_abs_position(hero->get_abs_position() + vector3d(0, 0, 3));
  // The web button is not held here: the switch reacts to the strand's arrival.
  web_tie_action* a = tie(g, sw);
  for (int i = 0; i < 7; ++i) frame(g, {});
  EXPECT_EQ(sw->state, 1);
  EXPECT_EQ(sw->pressed_by.get(), hero);
  EXPECT_EQ(a->state, web_tie_action::RETURN);
  EXPECT_EQ(on(7), "web_tie_return");
}

TEST_F(WebTieAction, a_grenade_is_defused_and_a_victim_gone_while_tied_returns_the_strand) {
  // The queries are shared beyond this test, so the previous ones are kept and put back at the
  // end.
  weapon_queries saved = get_weapon_queries();
  // Static, so that the lambda below can reach it without a capture; therefore it is emptied
  // before use.
  static std::vector<std::string> calls;
  calls.clear();
  weapon_queries q;
  // The cast holds because the grenade asked about here is the fixture's own type.
  q.grenade_armed = [](const entity& g) { return static_cast<const testing_support::grenade&>(g).armed; };
  q.grenade_webbed = [](entity& g) { calls.push_back(g.id.get_name().c_str()); };
  set_weapon_queries(q);
  zelvan_ai_goal& g = yank_hero();
  auto* nade = new testing_support::grenade(entity_id("NADE"), 0u, false);
  entities.emplace_back(nade);
  nade->set_abs_position(hero->get_abs_position() + vector3d(0, 0, 3));
  web_tie_action* a = tie(g, nade);
  for (int i = 0; i < 7; ++i) frame(g, {});
  EXPECT_EQ(calls, std::vector<std::string>{"NADE"});
  EXPECT_EQ(a->state, web_tie_action::RETURN);
  // Ends the first tie, so the second starts with no action running.
  g.release_all_actions();

  entity* v = victim("GRUNT", {0, 0, 6}, "web_trap: chunkend");
  hold(g.buttons.web.control_id);
  a = tie(g, v);
  for (int i = 0; i < 8; ++i) frame(g, {v});
  ASSERT_EQ(a->state, web_tie_action::TIED);
  // The button stays held and the trap is not full, so the missing victim is what sends the strand
  // back.
  remove(v);
  frame(g, {});
  EXPECT_EQ(a->state, web_tie_action::RETURN);
  set_weapon_queries(saved);
}

TEST_F(WebTieAction, a_camera_stick_flick_while_throwing_requests_another_ability) {
  // a goes to the camera stick's vertical axis and b to the horizontal: {0, -0.5} is a flick to
  // the left and asks for the web spikes.
  const struct {
    float a, b;
    // A pointer to member lets each row name the flag it expects on whichever goal that round
    // creates.
    bool zelvan_ai_goal::*request;
  } cases[] = {{0, -0.5f, &zelvan_ai_goal::request_web_spikes_flag},
               {0, 0.5f, &zelvan_ai_goal::request_web_dome_flag},
               {-0.5f, 0, &zelvan_ai_goal::request_impact_web_flag},
               {0.5f, 0, &zelvan_ai_goal::request_web_yank_flag}};
  for (const auto& c : cases) {
    zelvan_ai_goal& g = yank_hero();
    // A tie without a target still throws, which is all the flick needs.
    web_tie_action* a = tie(g, nullptr);
    loco().cam_stick_y.value = c.a;
    loco().cam_stick_x.value = c.b;
    // Called directly instead of through frame(), so that the result can be checked in the same
    // frame.
    EXPECT_TRUE(a->update(0.05f)) << "done in this frame";
    EXPECT_EQ(a->state, web_tie_action::RETURN);
    // Member access binds tighter than the pointer-to-member operator, so this reads the flag
    // named by c.request on g.
    EXPECT_TRUE(g.*c.request);
    EXPECT_EQ(on(7), "") << "the tie ends this frame";
    g.release_all_actions();
    remove(hero);
  }
}

}  // namespace
}  // namespace zv
