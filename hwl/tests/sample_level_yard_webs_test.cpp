// The hero's web weapons in the sample level's movement yard, played from a demo file in fresh
// programs (this test's binary started again in child mode, headless, in a copy of the sample game,
// at FRAME_LOCK 60 until the demo recorder locks its 20 a second), with the modern controls and the
// yank unlocked. The run spawns three web foes (WALKER characters whose AI file carries "web_trap:"
// and "web_yank:") and the web crate in the yard's north part, where no other scenario looks, and
// places the hero at the start of each stage (the chase camera snapped behind him): he locks on to
// the first foe and ties him up until his trap is full; keeping the lock he picks the crate up and
// throws it at the trapped foe; then he lets the lock go and yanks the second foe off his feet; and
// from a flipped jump his flying punch homes in on the third; last, facing the north wall, he looks
// about in the free look with its zip reticle.
// Each demo frame a run writes the hero's mode, place, energy and lock, each foe's hit points,
// goal, place and web, and the crate's place; every hit a foe takes and every style bonus go to
// files of their own. The test reads the stages from them, checks that two playbacks agree, and
// holds the frames of the lock-on markers, the yank and the free look to golden pictures; the
// markers and the reticle are also found in their frames where they were placed.
//
// The demo (tests/data/yard_webs.dem) was recorded by this test's scripted player through the
// input layer's demo recorder: ZV_RECORD_YARD_WEBS=1 records it again into the test data folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/senses/ai_scanner.h"
#include "core/math/po.h"
#include "core/signal/signal.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "frontend/entity_widget.h"
#include "frontend/frontend_services.h"
#include "frontend/settings_store.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/web_trap_goal.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/sample_level_demo_child.h"
#include "hwl/tests/yard_demo.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {
namespace {

using M = zelvan_mode;
using testing_support::ai_of;
using testing_support::hero_locomotion;
using testing_support::key_hold;
using testing_support::press_held_keys;
using testing_support::scripted_keyboard_layer;

// Demo frames of the run (a demo runs at 20 a second, whatever the frame lock before it).
constexpr int run_frames = 240;
// Keys of the default key table: W forward, space jump, keypad 4 punch, keypad 8 web, left shift
// the web modifier, keypad 2 the lock-on, keypad 9 the target camera (the free look).
constexpr int key_forward = 23, key_jump = 49, key_punch = 96, key_web = 100, key_modifier = 37, key_lock = 94,
              key_target = 101;

constexpr key_hold run_keys[] = {
    {8, 10, key_lock},        // lock on to the first foe
    {14, 70, key_web},        // tie him up, the web held
    {76, 78, key_punch},      // the crate picked up, the lock kept (a trapped foe is no throw target
                              // of his own: only the lock aims the throw at him)
    {100, 102, key_punch},    // and thrown at the trapped foe
    {116, 118, key_lock},     // let the lock go
    {126, 136, key_modifier}, // the yank at the second foe
    {128, 130, key_jump},
    {164, 166, key_jump},     // a jump, the flip of a second press, and the flying punch that homes
    {168, 170, key_jump},     // in on the third foe below (a homing one comes only after a flip)
    {174, 176, key_punch},
    {210, 212, key_target},   // the free look, with its zip reticle
};

// The stages' placings: the demo frame, where, facing along z.
struct placing {
  int frame;
  vector3d at;
  vector3d facing;
  float heading;  // the chase camera's, for the same facing
};
const placing placings[] = {
    {4, {-40.0f, 1.0f, 22.0f}, {0, 0, -1}, pi_f},    // facing the first foe, 6 away
    {72, {-37.0f, 1.0f, 20.3f}, {0, 0, -1}, pi_f},   // the crate 1.3 ahead, the first foe beyond it
    {120, {-28.0f, 1.0f, 25.0f}, {0, 0, -1}, pi_f},  // the north wall 5 behind, the second 6 ahead
    {160, {-18.0f, 1.0f, 21.0f}, {0, 0, -1}, pi_f},  // the third 6 ahead
    {204, {-28.0f, 1.0f, 22.0f}, {0, 0, 1}, 0.0f},   // the north wall some 8 ahead, for the free look
};

// The web foes and the crate, where and when the run spawns them (facing the hero's way in, +z).
// Each foe comes with his stage: an idle foe walks over to a webbed one a second or so after the
// web reaches him.
struct spawn_place {
  const char* name;
  const char* file;
  vector3d at;
  int frame;
};
const spawn_place foes[] = {{"WEB_FOE_A", "web_foe", {-40.0f, 0.0f, 16.0f}, 2},
                            {"WEB_FOE_B", "web_foe", {-28.0f, 0.0f, 19.0f}, 118},
                            {"WEB_FOE_C", "web_foe", {-18.0f, 0.0f, 15.0f}, 158}};
constexpr int foe_count = 3;
const spawn_place crate_place = {"WEB_CRATE", "web_crate", {-37.0f, 0.0f, 19.0f}, 2};

// --- The child: one run of the program -----------------------------------------------------------------

struct child_run : testing_support::yard_child {
  std::FILE* hits = nullptr;
  std::FILE* bonuses = nullptr;
  int lock_frames = 0, yank_frames = 0, look_frames = 0;
  void (*award)(int, int) = nullptr;
};
child_run run;

void script_input(int frame) {
  press_held_keys(frame, {key_forward, key_jump, key_punch, key_web, key_modifier, key_lock, key_target}, run_keys);
}

zelvan_ai_goal* hero_goal(entity* hero) { return zelvan_ai_goal::of(hero); }

// The hero placed and turned, standing, the chase camera snapped behind him.
void place_hero(world_dynamics_system& world, const placing& where) {
  testing_support::place_hero_in_yard(world, where.at, where.facing, where.heading);
}

// Every hit a foe takes: the frame, which foe, the amount and the kind.
void on_foe_damaged(signaller*, void* user_data) {
  const auto index = reinterpret_cast<intptr_t>(user_data);
  entity* foe = testing_support::named(foes[index].name);
  if (foe == nullptr || foe->damage.get() == nullptr || run.hits == nullptr) return;
  const damage_info& hit = foe->damage->last_hit;
  std::fprintf(run.hits, "%d %d %d %d\n", run.demo_frame, static_cast<int>(index), hit.damage, hit.kind);
}

void record_bonus(int bonus, int value) {
  if (run.bonuses != nullptr) std::fprintf(run.bonuses, "%d %d %d\n", run.demo_frame, bonus, value);
  if (run.award != nullptr) run.award(bonus, value);
}

// The foes and the crate in their frames (the level does not place them: each one more AI in the
// yard would change the other scenarios' random draws), each foe's hits heard, the style bonuses
// written down.
void spawn_cast(int frame) {
  entity_maker* maker = entity_maker::instance;
  if (maker == nullptr) return;
  po at;
  for (int i = 0; i < foe_count; ++i) {
    if (foes[i].frame != frame) continue;
    at.from_axes(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1), foes[i].at);
    entity* e = maker->create_from_file(pooled_string(foes[i].file), entity_id(foes[i].name), at, 0, nullptr,
                                        pooled_string("entities\\"));
    if (signal* s = e != nullptr ? e->get_signal(entity::DAMAGED) : nullptr) {
      s->add_callback(on_foe_damaged, reinterpret_cast<void*>(static_cast<intptr_t>(i)), false);
    }
  }
  if (frame != crate_place.frame) return;
  at.from_axes(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1), crate_place.at);
  maker->create_from_file(pooled_string(crate_place.file), entity_id(crate_place.name), at, 0, nullptr,
                          pooled_string("entities\\"));
  frontend_services f = get_frontend_services();
  run.award = f.award_style_bonus;
  f.award_style_bonus = &record_bonus;
  set_frontend_services(f);
}

// For this run the sample hero's web recharges to full, he sees all round to 50 (the lock-on picks
// what he sees), and his AI's own threat scan is off: it would make the first enemy he sees his
// current target, and the lock button locks on only while he has none.
void prepare_hero(entity* hero) {
  if (ai_component* ai = ai_of(hero)) {
    ai->threat_freq = -1.0f;
    ai->threat.target = entity_handle();
  }
  if (ai_component* ai = ai_of(hero); ai != nullptr && ai->eye != nullptr) {
    auto& eye = *static_cast<eye_scanner*>(ai->eye);
    eye.xz_arc = 7.0f;
    eye.y_arc = 7.0f;
    eye.max_dist = 50.0f;
  }
  if (zelvan_ai_goal* g = hero_goal(hero)) {
    g->web_charge_level = 100.0f;
    g->web_charge_rate = 5.0f;
  }
}

std::string goal_name(entity* e) {
  ai_component* ai = ai_of(e);
  if (ai == nullptr || ai->current_goal == nullptr) return "NONE";
  std::string name = ai->current_goal->type_name.c_str();
  return name.empty() ? "NONE" : name;
}

void write_trace(world_dynamics_system& world) {
  entity* hero = world.heroes[0];
  if (hero == nullptr) return;
  const zelvan_locomotion* l = hero_locomotion(hero);
  zelvan_ai_goal* g = hero_goal(hero);
  const vector3d p = hero->get_abs_position();
  const int mode = l != nullptr ? static_cast<int>(l->current_mode) : -9;
  entity* lock = g != nullptr && g->locked_on ? g->lock_on_target() : nullptr;
  int lock_index = 0;
  for (int i = 0; i < foe_count; ++i) {
    if (lock != nullptr && lock == testing_support::named(foes[i].name)) lock_index = i + 1;
  }
  // A marker counts when it is placed and its widget is shown with the bar entity.
  int markers = 0;
  if (g != nullptr) {
    for (int i = 0; i < 3; ++i) {
      const auto* w = dynamic_cast<const entity_widget*>(g->marker_widgets[i].get());
      const bool bar = w != nullptr && w->get_entity() != nullptr && g->marker_widgets[i]->is_shown();
      markers += g->aim_markers[i].shown && bar ? 1 : 0;
    }
  }
  std::fprintf(run.out, "%d %d %.4f %.4f %.4f %.3f %d %d", run.demo_frame, mode, static_cast<double>(p.x),
               static_cast<double>(p.y), static_cast<double>(p.z), g != nullptr ? static_cast<double>(g->webbing()) : -1.0,
               lock_index, markers);
  for (const spawn_place& f : foes) {
    entity* e = testing_support::named(f.name);
    const vector3d q = e != nullptr ? e->get_abs_position() : vector3d(0, 0, 0);
    const web_trap_goal* trap = e != nullptr ? web_trap_goal::of(e) : nullptr;
    std::fprintf(run.out, " %.1f %s %.4f %.4f %.4f %.3f %d", e != nullptr ? static_cast<double>(e->get_hit_points()) : -1.0,
                 goal_name(e).c_str(), static_cast<double>(q.x), static_cast<double>(q.y), static_cast<double>(q.z),
                 trap != nullptr ? static_cast<double>(trap->web_amount) : -1.0, trap != nullptr && trap->full ? 1 : 0);
  }
  entity* crate = testing_support::named(crate_place.name);
  const vector3d c = crate != nullptr ? crate->get_abs_position() : vector3d(0, 0, 0);
  const bool carried = g != nullptr && crate != nullptr && g->carried_object() == crate;
  std::fprintf(run.out, " %.4f %.4f %.4f %d %d\n", static_cast<double>(c.x), static_cast<double>(c.y),
               static_cast<double>(c.z), crate != nullptr && crate->is_visible() ? 1 : 0, carried ? 1 : 0);
  // The checkpoints: a second into the lock, the yanked foe a fifth of a second into his flight.
  if (lock_index != 0 && ++run.lock_frames == 20) {
    run.keep_frame("yard_lock_on");
    // Where the markers were drawn on that frame: x, y (of 640 by 480), scale, colour and alpha of
    // each.
    if (std::FILE* m = !run.record && g != nullptr ? std::fopen((run.folder + "/yard_lock_on.markers").c_str(), "w") : nullptr) {
      for (const zelvan_ai_goal::aim_marker& a : g->aim_markers) {
        std::fprintf(m, "%d %d %.4f %.3f %.3f %.3f %.3f\n", a.x, a.y, static_cast<double>(a.scale), static_cast<double>(a.rgba[0]),
                     static_cast<double>(a.rgba[1]), static_cast<double>(a.rgba[2]), static_cast<double>(a.alpha));
      }
      std::fclose(m);
    }
  }
  // Half a second into the free look: the zip reticle where it was drawn, x, y (of 640 by 480)
  // and scale.
  if (g != nullptr && g->zip_reticle != nullptr && g->zip_reticle->is_shown() && ++run.look_frames == 10) {
    run.keep_frame("yard_free_look");
    if (std::FILE* r = !run.record ? std::fopen((run.folder + "/yard_free_look.reticle").c_str(), "w") : nullptr) {
      std::fprintf(r, "%d %d %.4f\n", g->reticle.x, g->reticle.y, static_cast<double>(g->reticle.scale));
      std::fclose(r);
    }
  }
  if (goal_name(testing_support::named(foes[1].name)) == "WEB_YANK" && ++run.yank_frames == 5) {
    run.keep_frame("yard_yank");
  }
}

void stage(world_dynamics_system& world) {
  // The player's options: the modern controls (the web modifier with the buttons), the yank
  // unlocked.
  if (run.demo_frame == 0) {
    if (settings_store* s = get_settings_store()) {
      s->set_num(packed_name("CLASSIC_CONTROLS"), 0.0f);
      s->set_num(packed_name("ENABLE_WEB_YANK"), 1.0f);
    }
  }
  spawn_cast(run.demo_frame);
  if (run.demo_frame == 2) prepare_hero(world.heroes[0]);
  for (const placing& p : placings) {
    if (run.demo_frame == p.frame) place_hero(world, p);
  }
}

void frame() { testing_support::yard_child_frame(run, run_frames, script_input, stage, write_trace); }

int child_main(const char* mode, const char* work, const char* folder) {
  return testing_support::yard_child_main(run, mode, work, folder, frame,
                                          {{&run.hits, ".hits"}, {&run.bonuses, ".bonuses"}});
}

// --- The test ----------------------------------------------------------------------------------------

struct foe_line {
  float hp = 0.0f;
  std::string goal;
  vector3d p{0, 0, 0};
  float web = 0.0f;  // the web on him (his trap's amount)
  int full = 0;      // his trap is full
};
struct trace_line {
  int frame = 0, mode = 0;
  vector3d p{0, 0, 0};
  float webbing = 0.0f;
  int lock = 0;
  int markers = 0;  // lock-on markers drawn over the lock target
  foe_line foe[foe_count];
  vector3d crate{0, 0, 0};
  int crate_visible = 0, crate_carried = 0;
};

std::vector<trace_line> read_trace(const std::string& path) {
  std::vector<trace_line> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream row(text);
    trace_line l;
    row >> l.frame >> l.mode >> l.p.x >> l.p.y >> l.p.z >> l.webbing >> l.lock >> l.markers;
    for (foe_line& f : l.foe) row >> f.hp >> f.goal >> f.p.x >> f.p.y >> f.p.z >> f.web >> f.full;
    row >> l.crate.x >> l.crate.y >> l.crate.z >> l.crate_visible >> l.crate_carried;
    if (!row) break;
    lines.push_back(l);
  }
  return lines;
}

// Rows of three numbers after the frame: hits (foe, amount, kind) or bonuses (bonus, value, 0).
struct event {
  int frame = 0, a = 0, b = 0, c = 0;
  bool operator==(const event& o) const { return frame == o.frame && a == o.a && b == o.b && c == o.c; }
};
std::vector<event> read_events(const std::string& path, int columns) {
  std::vector<event> out;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream row(text);
    event e;
    row >> e.frame >> e.a >> e.b;
    if (columns == 4) row >> e.c;
    if (!row) break;
    out.push_back(e);
  }
  return out;
}

// A foe's goals in the order he went through them, each stay once.
std::vector<std::string> goal_sequence(const std::vector<trace_line>& trace, int foe) {
  std::vector<std::string> out;
  for (const trace_line& l : trace) {
    if (out.empty() || out.back() != l.foe[foe].goal) out.push_back(l.foe[foe].goal);
  }
  return out;
}

const std::string checked_in_demo = std::string(ZV_TEST_DATA) + "/yard_webs.dem";

class SampleLevelYardWebs : public testing_support::yard_demo_test<trace_line> {
protected:
  static void SetUpTestSuite() {
    runs.run("--webs-child", checked_in_demo, "ZV_RECORD_YARD_WEBS", [](int i, const std::string& out) {
      traces[i] = read_trace(out + "/play.txt");
      hits[i] = read_events(out + "/play.hits", 4);
      bonuses[i] = read_events(out + "/play.bonuses", 3);
    });
    if (const char* keep = std::getenv("ZV_KEEP_YARD_WEBS_TRACE"); keep != nullptr && runs.played) {
      std::filesystem::copy_file(runs.folder->path() + "/run0/play.txt", keep, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(runs.folder->path() + "/run0/play.hits", std::string(keep) + ".hits",
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(runs.folder->path() + "/run0/play.bonuses", std::string(keep) + ".bonuses",
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(runs.folder->path() + "/run0/play.log", std::string(keep) + ".log",
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  static std::string goals(int foe) { return ::testing::PrintToString(goal_sequence(traces[0], foe)); }
  // The hits foe took, in order.
  static std::vector<event> hits_of(int foe) {
    std::vector<event> out;
    for (const event& e : hits[0]) {
      if (e.a == foe) out.push_back(e);
    }
    return out;
  }
  // The first frame from `from` on at which the foe's goal is `goal`; the trace's size when never.
  static size_t first_goal(int foe, const char* goal, size_t from = 0) {
    const std::vector<trace_line>& t = traces[0];
    size_t i = from;
    while (i < t.size() && t[i].foe[foe].goal != goal) ++i;
    return i;
  }

  static std::vector<event> hits[2];
  static std::vector<event> bonuses[2];
};

std::vector<event> SampleLevelYardWebs::hits[2];
std::vector<event> SampleLevelYardWebs::bonuses[2];

TEST_F(SampleLevelYardWebs, two_playbacks_of_the_demo_give_identical_traces_hits_and_bonuses) {
  const auto agree = [](const trace_line& a, const trace_line& b) {
    bool same = a.mode == b.mode && a.p.x == b.p.x && a.p.y == b.p.y && a.p.z == b.p.z && a.webbing == b.webbing &&
                a.lock == b.lock && a.markers == b.markers && a.crate.x == b.crate.x && a.crate.y == b.crate.y && a.crate.z == b.crate.z;
    for (int f = 0; f < foe_count; ++f) {
      same = same && a.foe[f].hp == b.foe[f].hp && a.foe[f].goal == b.foe[f].goal && a.foe[f].p.x == b.foe[f].p.x &&
             a.foe[f].p.y == b.foe[f].p.y && a.foe[f].p.z == b.foe[f].p.z && a.foe[f].web == b.foe[f].web;
    }
    return same;
  };
  ASSERT_NO_FATAL_FAILURE(testing_support::expect_identical_playbacks(runs, checked_in_demo, traces, run_frames, agree));
  EXPECT_EQ(hits[0], hits[1]);
  EXPECT_EQ(bonuses[0], bonuses[1]);
}


TEST_F(SampleLevelYardWebs, he_locks_on_to_the_first_foe_under_three_markers_until_he_lets_the_lock_go) {
  const std::vector<trace_line>& t = traces[0];
  ASSERT_EQ(t.size(), static_cast<size_t>(run_frames));
  // The press at frame 8 locks on within two frames; the press at 116 lets go.
  for (int f : {4, 7}) EXPECT_EQ(t[static_cast<size_t>(f)].lock, 0) << f;
  for (int f : {10, 40, 80, 100, 115}) EXPECT_EQ(t[static_cast<size_t>(f)].lock, 1) << f;
  for (int f : {120, 130, 199}) EXPECT_EQ(t[static_cast<size_t>(f)].lock, 0) << f;
  // The three markers are drawn over him while the lock holds him, and none after.
  for (int f : {20, 60, 100}) EXPECT_EQ(t[static_cast<size_t>(f)].markers, 3) << f;
  for (int f : {4, 130, 199}) EXPECT_EQ(t[static_cast<size_t>(f)].markers, 0) << f;
}

TEST_F(SampleLevelYardWebs, the_tie_fills_the_first_foes_trap_and_the_crate_hit_tears_web_off_until_it_breaks) {
  const std::vector<trace_line>& t = traces[0];
  ASSERT_EQ(t.size(), static_cast<size_t>(run_frames));
  const std::vector<std::string> expected = {"NONE", "IDLE", "WEB_TRAP", "IDLE"};
  EXPECT_EQ(goal_sequence(t, 0), expected) << goals(0);
  // The held tie fills the trap in two seconds and more (full at 0.95 of its 2.0); the tie's cost is
  // spent as it starts.
  size_t full = 0;
  while (full < t.size() && t[full].foe[0].full == 0) ++full;
  ASSERT_LT(full, t.size()) << "the trap never filled";
  EXPECT_GE(t[full].foe[0].web, 1.9f);
  const size_t trapped = first_goal(0, "WEB_TRAP");
  const float filling = static_cast<float>(full - trapped) / 20.0f;
  EXPECT_GT(filling, 2.0f) << "web from " << trapped << " to " << full;
  EXPECT_LT(filling, 3.0f) << "web from " << trapped << " to " << full;
  EXPECT_LT(t[trapped].webbing, t[trapped - 1].webbing);
  // The crate: carried, thrown, smashed on him. Its 30 (kind 3, melee) tear 30 x 0.01 x 2.0 of web off.
  const std::vector<event> a = hits_of(0);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].b, 30);
  EXPECT_EQ(a[0].c, DAMAGE_MELEE);
  const size_t hit = static_cast<size_t>(a[0].frame);
  ASSERT_LT(hit + 1, t.size());
  EXPECT_EQ(t[hit].foe[0].hp, 170.0f);
  EXPECT_NEAR(t[hit - 1].foe[0].web - t[hit + 1].foe[0].web, 0.6f + 2.0f * 0.0125f, 0.02f);
  EXPECT_EQ(t[hit + 1].foe[0].goal, "WEB_TRAP") << "still trapped after the crate";
  EXPECT_EQ(t[hit + 1].crate_visible, 0) << "the crate smashed";
  bool carried = false;
  for (size_t i = 70; i < hit; ++i) carried = carried || t[i].crate_carried != 0;
  EXPECT_TRUE(carried);
  // Left alone the web decays at 0.25 a second until the trap breaks.
  const size_t free = first_goal(0, "IDLE", trapped);
  ASSERT_LT(free, t.size());
  EXPECT_NEAR(static_cast<float>(free - hit) / 20.0f, (t[hit + 1].foe[0].web) / 0.25f, 0.3f);
}

TEST_F(SampleLevelYardWebs, the_yank_flies_the_second_foe_to_the_hero_and_hurts_him_50_at_the_impact) {
  const std::vector<trace_line>& t = traces[0];
  ASSERT_EQ(t.size(), static_cast<size_t>(run_frames));
  const std::vector<std::string> expected = {"NONE", "IDLE", "WEB_YANK", "IDLE"};
  EXPECT_EQ(goal_sequence(t, 1), expected) << goals(1);
  const size_t start = first_goal(1, "WEB_YANK");
  ASSERT_LT(start, t.size());
  // He stays on the ground: the jump pressed with the web modifier held is the yank's.
  for (size_t i = start - 4; i < start + 20; ++i) EXPECT_EQ(t[i].mode, static_cast<int>(M::RUN)) << t[i].frame;
  EXPECT_NEAR(t[start].webbing, t[start - 1].webbing - 5.0f, 0.6f) << "the yank's 5";
  // The pause, then the flight along the pull toward the hero.
  float top = 0.0f;
  size_t end = start;
  for (; end < t.size() && t[end].foe[1].goal == "WEB_YANK"; ++end) top = std::max(top, t[end].foe[1].p.y);
  EXPECT_GT(top, 1.0f);
  EXPECT_EQ(t[start + 2].foe[1].p.z, t[start].foe[1].p.z) << "0.15 s of pause";
  EXPECT_GT(t[end - 1].foe[1].p.z, 24.0f) << "at the hero's feet";
  const std::vector<event> b = hits_of(1);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].b, 50);
  EXPECT_EQ(b[0].c, DAMAGE_MELEE);
  EXPECT_GT(static_cast<size_t>(b[0].frame), start + 3) << "at the impact, not at the launch";
}

TEST_F(SampleLevelYardWebs, from_a_flipped_jump_the_flying_punch_homes_in_on_the_third_foe_and_bounces_off) {
  const std::vector<trace_line>& t = traces[0];
  ASSERT_EQ(t.size(), static_cast<size_t>(run_frames));
  const std::vector<std::string> expected = {"NONE", "IDLE"};
  EXPECT_EQ(goal_sequence(t, 2), expected) << goals(2);
  const std::vector<event> c = hits_of(2);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].b, 25) << "the punch's table entry";
  EXPECT_EQ(c[0].c, DAMAGE_MELEE);
  const size_t hit = static_cast<size_t>(c[0].frame);
  ASSERT_LT(hit + 6, t.size());
  // The flip took him above either jump alone; the homing flight closed the 6 units to the foe.
  float top = 0.0f;
  for (size_t i = 160; i < hit; ++i) top = std::max(top, t[i].p.y);
  EXPECT_GT(top, 7.0f);
  EXPECT_GT(t[hit - 6].p.z, 19.0f);
  EXPECT_LT(std::fabs(t[hit].p.z - t[hit].foe[2].p.z), 1.5f);
  EXPECT_EQ(t[hit].foe[2].hp, t[hit - 1].foe[2].hp - 25.0f);
  // The bounce off him.
  EXPECT_GT(t[hit + 6].p.y, t[hit].p.y + 1.0f);
  EXPECT_EQ(t[hit + 6].mode, static_cast<int>(M::JUMP));
}

TEST_F(SampleLevelYardWebs, the_style_bonuses_are_the_crates_direct_hit_the_web_yank_and_the_flying_punch) {
  ASSERT_FALSE(traces[0].empty());
  const std::vector<event> a = hits_of(0), b = hits_of(1);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  const size_t yank = first_goal(1, "WEB_YANK");
  // (frame, bonus, value): the direct hit's bonus as the crate smashes; the yank's at the launch;
  // the flying punch's as it lands.
  const std::vector<event> c = hits_of(2);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(bonuses[0].size(), 3u);
  EXPECT_EQ(bonuses[0][2], (event{c[0].frame, 47, 25, 0}));
  EXPECT_EQ(bonuses[0][0], (event{a[0].frame, 51, 30, 0}));
  EXPECT_EQ(bonuses[0][1].a, 43);
  EXPECT_EQ(bonuses[0][1].b, 50);
  EXPECT_GE(static_cast<size_t>(bonuses[0][1].frame), yank);
  EXPECT_LT(bonuses[0][1].frame, b[0].frame);
}

// The markers a player sees: frames of their colour centred where they were placed, the most
// opaque one scale x 96 pixels across (of 640 by 480).
TEST_F(SampleLevelYardWebs, the_lock_on_markers_are_drawn_as_frames_round_the_locked_foe) {
  const testing_support::kept_frame f = testing_support::read_frame(runs.folder->path() + "/run0/yard_lock_on.rgba");
  ASSERT_EQ(f.width, 640) << "the lock-on frame was not kept";
  std::ifstream in(runs.folder->path() + "/run0/yard_lock_on.markers");
  int x = 0, y = 0, read = 0;
  float rgb[3] = {0, 0, 0}, size = 0.0f, best_alpha = -1.0f;
  for (float scale = 0, alpha = 0; in >> x >> y >> scale >> rgb[0] >> rgb[1] >> rgb[2] >> alpha; ++read) {
    if (alpha > best_alpha) best_alpha = alpha, size = scale * 96.0f;
  }
  ASSERT_EQ(read, 3) << "the markers' places were not written";
  ASSERT_GT(best_alpha, 0.5f);
  ASSERT_GT(size, 8.0f);
  // Their ink: the marker colour's channel well above the other two.
  const int strong = rgb[1] > rgb[0] ? 1 : 0;
  int left = f.width, right = -1, top = f.height, bottom = -1;
  const int reach = static_cast<int>(size * 2.0f);
  for (int py = std::max(0, y - reach); py < std::min(f.height, y + reach); ++py) {
    for (int px = std::max(0, x - reach); px < std::min(f.width, x + reach); ++px) {
      const uint8_t* c = &f.rgba[static_cast<size_t>((py * f.width + px) * 4)];
      if (c[strong] - std::max(c[1 - strong], c[2]) >= 50) {
        left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
      }
    }
  }
  ASSERT_GE(right, 0) << "no marker ink near " << x << ", " << y;
  EXPECT_GE(right - left + 1, static_cast<int>(size * 0.8f)) << "ink from x " << left << " to " << right;
  EXPECT_GE(bottom - top + 1, static_cast<int>(size * 0.8f)) << "ink from y " << top << " to " << bottom;
  EXPECT_NEAR((left + right) / 2.0, x, 3.0);
  EXPECT_NEAR((top + bottom) / 2.0, y, 3.0);
}

// The free look's zip reticle a player sees, on the wall 8 ahead: a dark ring centred where it was
// placed. Beyond a metre its scale is the least, 0.05, so the ring is its picture's 128 pixels
// times that: some 6 across (of 640 by 480), where a 16-pixel picture left under one.
TEST_F(SampleLevelYardWebs, the_free_looks_zip_reticle_is_drawn_as_a_ring_where_it_is_placed) {
  const testing_support::kept_frame f = testing_support::read_frame(runs.folder->path() + "/run0/yard_free_look.rgba");
  ASSERT_EQ(f.width, 640) << "the free look's frame was not kept";
  std::ifstream in(runs.folder->path() + "/run0/yard_free_look.reticle");
  int x = 0, y = 0;
  float scale = 0.0f;
  ASSERT_TRUE(in >> x >> y >> scale) << "the reticle's place was not written";
  // The reticle is black; the wall and the hero behind it are not.
  int left = f.width, right = -1, top = f.height, bottom = -1;
  for (int py = std::max(0, y - 40); py < std::min(f.height, y + 40); ++py) {
    for (int px = std::max(0, x - 40); px < std::min(f.width, x + 40); ++px) {
      const uint8_t* c = &f.rgba[static_cast<size_t>((py * f.width + px) * 4)];
      if (std::max({c[0], c[1], c[2]}) < 25) {
        left = std::min(left, px), right = std::max(right, px), top = std::min(top, py), bottom = std::max(bottom, py);
      }
    }
  }
  ASSERT_GE(right, 0) << "no reticle near " << x << ", " << y << " (scale " << scale << ")";
  EXPECT_GE(right - left + 1, 5) << "ink from x " << left << " to " << right << " (scale " << scale << ")";
  EXPECT_GE(bottom - top + 1, 5) << "ink from y " << top << " to " << bottom;
  EXPECT_NEAR((left + right) / 2.0, x, 2.0);
  EXPECT_NEAR((top + bottom) / 2.0, y, 2.0);
}

TEST_F(SampleLevelYardWebs, the_lock_on_markers_and_the_yank_draw_their_golden_frames) {
  testing_support::expect_golden_frames(runs, {"yard_lock_on", "yard_yank", "yard_free_look"});
}
}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  return zv::testing_support::yard_demo_main(argc, argv, "--webs-child", zv::child_main);
}
