// The hero's goal in the sample level's movement yard, played from a demo file in fresh programs
// (this test's binary started again in child mode, headless, in a copy of the sample game, at
// FRAME_LOCK 60 until the demo recorder locks its 20 a second), with the modern controls and the
// dome unlocked. Two stages, each begun by placing him (and turning the chase camera behind him):
// under the overhang he hangs from it, climbs onto its underside, drops, runs up to the yard's
// two guards and domes them; after the burst the guards strike him, once from ahead and once
// from behind (their own goals only stand and idle); then, running at the yard's wall, he zips
// to it. Each demo frame a run writes the hero's mode, place and web energy, the guards' hit points
// and the level script's hook counts (static words of its global object); the test reads the
// stages from it, checks that two playbacks agree, and holds the frames of the hang and the dome
// to golden pictures.
//
// The demo (tests/data/yard_dome.dem) was recorded by this test's scripted player through the
// input layer's demo recorder: ZV_RECORD_YARD_DOME=1 records it again into the test data folder.
#include <gtest/gtest.h>

#include <unistd.h>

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
#include "core/math/po.h"
#include "core/testing/temp_folder.h"
#include "entity/base/entity.h"
#include "hero/camera/chase_camera.h"
#include "frontend/settings_store.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "entity/damage/damage_interface.h"
#include "entity/maker/entity_maker.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/sample_level_demo_child.h"
#include "hwl/tests/yard_demo.h"
#include "visual/entity_anim.h"
#include "script/script_object.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"
#include "world/level_space.h"

namespace zv {
namespace {

using M = zelvan_mode;
using testing_support::ai_of;
using testing_support::hero_locomotion;
using testing_support::key_hold;
using testing_support::mode_name;
using testing_support::press_held_keys;
using testing_support::scripted_keyboard_layer;

// Demo frames of the run (a demo runs at 20 a second, whatever the frame lock before it).
constexpr int run_frames = 360;
// Keys of the default key table: W forward, space jump, keypad 6 kick, keypad 7 the web zip, left
// shift the web modifier.
constexpr int key_forward = 23, key_jump = 49, key_kick = 98, key_zip = 99, key_modifier = 37;

constexpr key_hold run_keys[] = {
    {10, 20, key_modifier},   // under the overhang: the hang
    {12, 14, key_zip},
    {24, 60, key_forward},    // climbing up the web and onto the underside
    {70, 73, key_jump},       // off the underside
    {96, 126, key_forward},   // up to the guards
    {140, 148, key_modifier}, // the dome
    {142, 144, key_kick},
    {284, 296, key_forward},  // running at the wall
    {290, 292, key_zip},      // the zip
};

// The stages' placings: the demo frame, where, facing along x or z.
struct placing {
  int frame;
  vector3d at;
  vector3d facing;
  float heading;  // the chase camera's, for the same facing
};
const placing placings[] = {
    {4, {-33.0f, 1.0f, -3.0f}, {0, 0, -1}, pi_f},          // under the overhang, facing the guards
    {280, {-25.0f, 1.0f, 3.5f}, {-1, 0, 0}, 1.5f * pi_f},  // facing the wall, 35 away
};
// The guards' blows, after the burst: from ahead, then from behind.
constexpr int blow_frames[2] = {250, 260};

// Static words of the level script's global object that count the hero's hooks.
struct hook_word {
  const char* name;
  int offset;
};
constexpr hook_word hook_words[] = {
    {"dome_init", 148}, {"dome_adv_init", 152}, {"dome_destroy", 156}, {"hit_front", 160},
    {"hit_back", 164},  {"hit_left", 168},      {"hit_right", 172},
};
constexpr int hook_count = 7;

// --- The child: one run of the program -----------------------------------------------------------------

struct child_run : testing_support::yard_child {
  int hang_frames = 0, dome_frames = 0;
};
child_run run;

void script_input(int frame) { press_held_keys(frame, {key_forward, key_jump, key_kick, key_zip, key_modifier}, run_keys); }

zelvan_ai_goal* hero_goal(entity* hero) {
  ai_component* ai = ai_of(hero);
  if (ai == nullptr) return nullptr;
  for (ai_goal* g : ai->goals) {
    if (auto* z = dynamic_cast<zelvan_ai_goal*>(g)) return z;
  }
  return nullptr;
}

// The hero placed and turned, standing, the chase camera snapped behind him.
void place_hero(world_dynamics_system& world, const placing& where) {
  testing_support::place_hero_in_yard(world, where.at, where.facing, where.heading);
}

// The yard's two guards, south of the tour's line (the level does not place them: each one more
// AI there would change the other scenarios' random draws).
struct guard_place {
  const char* name;
  vector3d at;
};
const guard_place guard_places[] = {{"YARD_GUARD_A", {-32.0f, 0.0f, -16.0f}}, {"YARD_GUARD_B", {-34.5f, 0.0f, -16.5f}}};

void spawn_guards() {
  entity_maker* maker = entity_maker::instance;
  if (maker == nullptr) return;
  for (const guard_place& g : guard_places) {
    po at;
    // Facing the hero's way in, toward +z.
    at.from_axes(vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1), g.at);
    maker->create_from_file(pooled_string("guard"), entity_id(g.name), at, 0, nullptr, pooled_string("entities\\"));
  }
}

// The sample hero has no hit points and a web that recharges only while nearly spent: for this run
// he is hurtable, and his web recharges to full, 25 in five seconds.
void prepare_hero(entity* hero) {
  if (hero == nullptr) return;
  damage_interface& d = create_damage_interface(*hero);
  d.set_ifc_num(packed_name("MAX_HIT_POINTS"), 100.0f);
  d.set_ifc_num(packed_name("HIT_POINTS"), 100.0f);
  if (zelvan_ai_goal* g = hero_goal(hero)) {
    g->web_charge_level = 100.0f;
    g->web_charge_rate = 5.0f;
  }
}

// A guard's blow: from a point a unit ahead of the hero (or behind him), toward him.
void strike_hero(entity& hero, entity& guard, bool from_ahead) {
  damage_interface* d = hero.damage.get();
  if (d == nullptr) return;
  const vector3d facing = hero.get_abs_po()->get_z_facing();
  const vector3d dir = from_ahead ? facing * -1.0f : facing;
  d->apply_damage(&guard, 5, DAMAGE_MELEE, hero.get_abs_position() - dir, dir, 0, packed_name(""),
                  vector3d(0.0f, 0.0f, 0.0f));
}

float static_word(const world_dynamics_system& world, int offset) {
  script_object* level = world.level_script_object;
  float v = -1.0f;
  if (level != nullptr && level->static_data.buffer) std::memcpy(&v, level->static_data.buffer.get() + offset, 4);
  return v;
}

void write_trace(world_dynamics_system& world) {
  entity* hero = world.heroes[0];
  if (hero == nullptr) return;
  const zelvan_locomotion* l = hero_locomotion(hero);
  const zelvan_ai_goal* g = hero_goal(hero);
  const vector3d p = hero->get_abs_position();
  const int mode = l != nullptr ? static_cast<int>(l->current_mode) : -9;
  entity* a = testing_support::named("YARD_GUARD_A");
  entity* b = testing_support::named("YARD_GUARD_B");
  const bool doming = g != nullptr && g->dome_action != nullptr && g->has_action(g->dome_action);
  std::fprintf(run.out, "%d %d %.4f %.4f %.4f %.3f %d %.1f %.1f", run.demo_frame, mode, static_cast<double>(p.x),
               static_cast<double>(p.y), static_cast<double>(p.z), g != nullptr ? static_cast<double>(g->webbing()) : -1.0,
               doming ? 1 : 0, a != nullptr ? static_cast<double>(a->get_hit_points()) : -1.0,
               b != nullptr ? static_cast<double>(b->get_hit_points()) : -1.0);
  // A word the script never set (or garbage) shows as -1.
  for (const hook_word& w : hook_words) {
    const float v = static_word(world, w.offset);
    std::fprintf(run.out, " %d", v >= 0.0f && v < 1000.0f ? static_cast<int>(v) : -1);
  }
  std::fprintf(run.out, "\n");
  // The checkpoints: a second into the hang, two seconds into the dome.
  if (mode == static_cast<int>(M::HANG) && ++run.hang_frames == 20) run.keep_frame("yard_hang");
  if (doming && ++run.dome_frames == 40) run.keep_frame("yard_dome");
}

void stage(world_dynamics_system& world) {
  // The player's options: the modern controls (the web modifier with the buttons), the dome
  // unlocked.
  if (run.demo_frame == 0) {
    if (settings_store* s = get_settings_store()) {
      s->set_num(packed_name("CLASSIC_CONTROLS"), 0.0f);
      s->set_num(packed_name("ENABLE_WEB_DOME"), 1.0f);
    }
  }
  if (run.demo_frame == 2) {
    spawn_guards();
    prepare_hero(world.heroes[0]);
  }
  for (const placing& p : placings) {
    if (run.demo_frame == p.frame) place_hero(world, p);
  }
  for (int i = 0; i < 2; ++i) {
    entity* hero = world.heroes[0];
    entity* guard = testing_support::named(i == 0 ? "YARD_GUARD_A" : "YARD_GUARD_B");
    if (run.demo_frame == blow_frames[i] && hero != nullptr && guard != nullptr) strike_hero(*hero, *guard, i == 0);
  }
}

void frame() { testing_support::yard_child_frame(run, run_frames, script_input, stage, write_trace); }

int child_main(const char* mode, const char* work, const char* folder) {
  return testing_support::yard_child_main(run, mode, work, folder, frame);
}

// --- The test ----------------------------------------------------------------------------------------

struct trace_line {
  int frame = 0, mode = 0;
  vector3d p{0, 0, 0};
  float webbing = 0.0f;
  int doming = 0;
  float guard_a = 0.0f, guard_b = 0.0f;
  int hooks[hook_count] = {};
};

std::vector<trace_line> read_trace(const std::string& path) {
  std::vector<trace_line> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream row(text);
    trace_line l;
    row >> l.frame >> l.mode >> l.p.x >> l.p.y >> l.p.z >> l.webbing >> l.doming >> l.guard_a >> l.guard_b;
    for (int& h : l.hooks) row >> h;
    if (!row) break;
    lines.push_back(l);
  }
  return lines;
}

// The modes in the order he went through them, each stay of a mode once, with its first frame.
std::vector<std::string> mode_sequence(const std::vector<trace_line>& trace) {
  std::vector<std::string> out;
  std::string last;
  for (const trace_line& l : trace) {
    if (last != mode_name(l.mode)) {
      last = mode_name(l.mode);
      out.push_back(last + "@" + std::to_string(l.frame));
    }
  }
  return out;
}

int hook(const trace_line& l, const char* name) {
  for (int i = 0; i < hook_count; ++i) {
    if (std::strcmp(hook_words[i].name, name) == 0) return l.hooks[i];
  }
  return -1;
}

const std::string checked_in_demo = std::string(ZV_TEST_DATA) + "/yard_dome.dem";

class SampleLevelYardDome : public testing_support::yard_demo_test<trace_line> {
protected:
  static void SetUpTestSuite() {
    runs.run("--dome-child", checked_in_demo, "ZV_RECORD_YARD_DOME", [](int i, const std::string& out) {
      traces[i] = read_trace(out + "/play.txt");
    });
    if (const char* keep = std::getenv("ZV_KEEP_YARD_DOME_TRACE"); keep != nullptr && runs.played) {
      std::filesystem::copy_file(runs.folder->path() + "/run0/play.txt", keep, std::filesystem::copy_options::overwrite_existing);
    }
  }
  static std::string modes() { return ::testing::PrintToString(mode_sequence(traces[0])); }
};

TEST_F(SampleLevelYardDome, two_playbacks_of_the_demo_give_identical_traces) {
  const auto agree = [](const trace_line& a, const trace_line& b) {
    bool same = a.mode == b.mode && a.p.x == b.p.x && a.p.y == b.p.y && a.p.z == b.p.z && a.webbing == b.webbing &&
                a.guard_a == b.guard_a && a.guard_b == b.guard_b;
    for (int h = 0; h < hook_count; ++h) same = same && a.hooks[h] == b.hooks[h];
    return same;
  };
  testing_support::expect_identical_playbacks(runs, checked_in_demo, traces, run_frames, agree);
}

TEST_F(SampleLevelYardDome, he_hangs_from_the_overhang_climbs_onto_it_drops_and_later_zips_to_the_wall) {
  const std::vector<trace_line>& t = traces[0];
  ASSERT_FALSE(t.empty());
  // Each stage: where he is seen in which mode, in the run's order.
  const testing_support::mode_stage<trace_line> stages[] = {
      {"hangs under the overhang", M::HANG,
       [](const trace_line& l) { return std::fabs(l.p.x + 33.0f) < 0.5f && std::fabs(l.p.z + 3.0f) < 0.5f; }},
      {"climbs the web to the overhang", M::HANG, [](const trace_line& l) { return l.p.y > 4.5f; }},
      {"crawls on the overhang's underside", M::CRAWL,
       [](const trace_line& l) { return l.p.y > 5.0f && std::fabs(l.p.x + 33.0f) < 2.0f; }},
      {"drops from it", M::JUMP, [](const trace_line& l) { return l.p.y < 5.0f; }},
      {"stands on the floor below it", M::RUN, [](const trace_line& l) { return l.p.y < 1.2f && l.p.z > -6.0f; }},
      {"zips toward the wall", M::ZIP, [](const trace_line& l) { return l.p.x < -30.0f && l.p.z > 2.0f; }},
      {"clings to the wall", M::CRAWL,
       [](const trace_line& l) { return l.p.x < -58.5f && l.p.x > -61.5f && l.p.z > 2.0f; }},
  };
  testing_support::expect_stages_in_order(t, stages, modes());
}

TEST_F(SampleLevelYardDome, the_dome_bursts_over_both_guards_and_his_energy_falls_and_recharges) {
  const std::vector<trace_line>& t = traces[0];
  ASSERT_FALSE(t.empty());
  size_t start = 0;
  while (start < t.size() && t[start].doming == 0) ++start;
  ASSERT_LT(start, t.size()) << "no dome; the modes: " << modes();
  // He stood within the burst of both guards (at -32, -16 and -34.5, -16.5).
  const vector3d at = t[start].p;
  for (const guard_place& g : guard_places) {
    const float dx = at.x - g.at.x, dz = at.z - g.at.z;
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 5.0f) << "the dome started away from a guard, at " << at.x << " " << at.z;
  }
  size_t end = start;
  while (end < t.size() && t[end].doming != 0) ++end;
  ASSERT_LT(end, t.size()) << "the dome never ended";
  // The energy: the dome's 25 spent as it begins, then recharging, full again a while after it.
  const trace_line& before = t[start - 1];
  EXPECT_NEAR(t[start].webbing, before.webbing - 25.0f, 0.5f);
  EXPECT_GT(t[start + 20].webbing, t[start].webbing);
  EXPECT_EQ(t[end + 20].webbing, 100.0f);
  // The burst, about four seconds (80 demo frames) in, hurt both guards once; nothing before it.
  EXPECT_EQ(before.guard_a, 200.0f);
  EXPECT_EQ(before.guard_b, 200.0f);
  EXPECT_EQ(t[start + 60].guard_a, before.guard_a);
  EXPECT_EQ(t[start + 60].guard_b, before.guard_b);
  EXPECT_LT(t[end].guard_a, before.guard_a);
  EXPECT_LT(t[end].guard_b, before.guard_b);
  // The nearer guard takes more.
  EXPECT_LT(t[end].guard_a, t[end].guard_b);
  EXPECT_GT(end - start, 70u);
  EXPECT_LT(end - start, 110u);
  EXPECT_EQ(t.back().guard_a, t[end].guard_a);
  EXPECT_EQ(t.back().guard_b, t[end].guard_b);
}

TEST_F(SampleLevelYardDome, the_level_scripts_dome_and_hit_hooks_count_their_calls) {
  const std::vector<trace_line>& t = traces[0];
  ASSERT_FALSE(t.empty());
  const trace_line& last = t.back();
  struct expected {
    const char* hook;
    int calls;
  } table[] = {
      {"dome_init", 1}, {"dome_adv_init", 0}, {"dome_destroy", 1}, {"hit_front", 1},
      {"hit_back", 1},  {"hit_left", 0},      {"hit_right", 0},
  };
  for (const expected& e : table) EXPECT_EQ(hook(last, e.hook), e.calls) << e.hook;
  // Each blow's hook runs in a script pass after it, not at once.
  for (int i = 0; i < 2; ++i) {
    const trace_line& at = t[static_cast<size_t>(blow_frames[i])];
    const trace_line& after = t[static_cast<size_t>(blow_frames[i] + 2)];
    const char* name = i == 0 ? "hit_front" : "hit_back";
    EXPECT_EQ(hook(at, name), 0) << name;
    EXPECT_EQ(hook(after, name), 1) << name;
  }
}

TEST_F(SampleLevelYardDome, the_hang_and_the_dome_draw_their_golden_frames) {
  testing_support::expect_golden_frames(runs, {"yard_hang", "yard_dome"});
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  return zv::testing_support::yard_demo_main(argc, argv, "--dome-child", zv::child_main);
}
