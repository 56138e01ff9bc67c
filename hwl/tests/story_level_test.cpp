// The story level "M1origin\origin_a" in the whole program: the program runs in a child (this test's
// binary started again in child mode, headless, in a copy of the sample game) on the real OpenGL
// renderer, its start level the story level with its package "levels\origin_a". The child counts
// the loading screen's frames, keeps the level's first shown frame and then plays the level the way
// a player's run goes, moving the hero itself: the entry's melee soldier punches him, the hall's
// rifleman and sentry fire at him, he walks onto the hall's health pack, presses the vault door's
// switch, crosses the checkpoint (which saves the game into "SavedGames0\"), walks into the arena
// (which wakes the boss) and the boss dies, which ends the level with a request for the menu level
// "M0menu\menu" (the run ends there). A second run goes straight to TRIGGER_EXIT, the other way
// out. Each child writes what it saw and, after the program's end, what is left of the AIs and the
// action pools; the test compares the frame with a golden picture and checks the rest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai/actions/pool_prefill.h"
#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "core/config/startup_options.h"
#include "core/files/file_manager.h"
#include "core/math/po.h"
#include "core/testing/temp_folder.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/switch_obj.h"
#include "frontend/frontend_services.h"
#include "frontend/hud/compass_widget.h"
#include "frontend/hud/hud_widget.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/widgets/text_widgets.h"
#include "frontend/widgets/widget.h"
#include "hwl/game_services.h"
#include "hwl/graphics/gl_backend.h"
#include "hwl/graphics/tests/golden_image.h"
#include "hwl/program_entry.h"
#include "hwl/tests/program_child.h"
#include "hwl/tests/story_level_child.h"
#include "hwl/tests/sample_level_hits.h"
#include "items/guns/gun.h"
#include "items/item/item.h"
#include "items/triggers/trigger.h"
#include "script/script_object.h"
#include "script/vm_thread.h"
#include "tools/anmx/hero.h"
#include "tools/entity/sample_items.h"
#include "world/collision/line_query.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/level_world.h"
#include "world/terrain/terrain.h"
#include "world/game/game.h"

namespace zv {
namespace {

using testing_support::halved;
using testing_support::hit_seen;
using testing_support::kept_frame;
using testing_support::named;

entity* hero() { return testing_support::story_hero(); }
void put_hero(const vector3d& p) { testing_support::put_story_hero(p); }
float script_word(int offset) { return testing_support::story_script_word(offset); }
using testing_support::read_frame;

constexpr const char* level_path = "M1origin\\origin_a";
constexpr const char* level_package = "levels\\origin_a";

// The level's named entities and triggers.
constexpr const char* level_entities[] = {"HERO_START", "SOLDIER_A", "SOLDIER_B", "ROBOT_A", "BOSS", "DOOR_SWITCH",
                                          "DOOR_VAULT", "PICKUP_HEALTH", "CRATE_VAULT"};
constexpr const char* level_triggers[] = {"TRIGGER_CHECKPOINT", "TRIGGER_ARENA", "TRIGGER_EXIT"};

// The level script's static words (origin_a.sc).
enum script_word : int {
  SET_UP = 0,
  SAVES = 4,
  SAVE_ANSWER = 8,
  DOOR_OPENED = 12,
  BOSS_WOKEN = 16,
  BOSS_DIED = 20,
  MENU_ASKED = 24,
  SENTRY_DEPLOYS = 28,
  HOP_PLAYING = 36,
  EXITS = 40,
};

// The rooms as the hero and his camera meet them: the terrain closes each room at its drawn walls
// and ceiling (three high, the arena five), beside each doorway (open from z -2 to 2) and above the
// arena's doorway (open up to 3).
struct room_point {
  const char* name;
  vector3d at;
  const char* region;  // "solid" for none
};
const room_point room_points[] = {
    {"the entry under its ceiling", {-8, 2.9f, 0}, "ENTRY"},
    {"above the entry's ceiling", {-8, 3.1f, 0}, "solid"},
    {"above the hall's ceiling", {0, 3.5f, 4}, "solid"},
    {"above the vault's ceiling", {8, 4, -3}, "solid"},
    {"the arena under its ceiling", {18, 4.9f, 0}, "ARENA"},
    {"above the arena's ceiling", {18, 5.1f, 0}, "solid"},
    {"in the entry's doorway", {-4.05f, 1, 0}, "ENTRY"},
    {"in the hall's side of that doorway", {-3.95f, 1, 1.9f}, "HALL"},
    {"in the wall beside the entry's doorway", {-4.05f, 1, 3}, "solid"},
    {"in the wall beside the hall's side of it", {-3.95f, 1, -2.1f}, "solid"},
    {"in the wall beside the vault's doorway", {4.05f, 1, 4}, "solid"},
    {"in the wall beside the arena's doorway, vault side", {11.95f, 1, -5}, "solid"},
    {"in the wall beside the arena's doorway, arena side", {12.05f, 2, 2.5f}, "solid"},
    {"in the arena's doorway", {12.05f, 2.9f, 0}, "ARENA"},
    {"in the arena's wall over its doorway", {12.05f, 3.5f, 0}, "solid"},
    {"inside the arena over its doorway", {12.2f, 3.5f, 0}, "ARENA"},
};
struct room_probe {
  const char* name;
  vector3d from, to;
  bool hit;
  vector3d point, normal;
};
const room_probe room_probes[] = {
    {"up from the hero in the entry", {-8.5f, 1, 0}, {-8.5f, 7.75f, 0}, true, {-8.5f, 3, 0}, {0, -1, 0}},
    {"the camera's way up over the hall", {0, 1.4f, 0}, {-2, 3.2f, 0}, true, {-1.7778f, 3, 0}, {0, -1, 0}},
    {"up in the arena", {18, 1, 0}, {18, 8, 0}, true, {18, 5, 0}, {0, -1, 0}},
    {"into the brick beside the entry's doorway", {-6, 1, 3}, {-2, 1, 3}, true, {-4.1f, 1, 3}, {-1, 0, 0}},
    {"into the brick beside the hall's side of it", {-2, 1, -4}, {-6, 1, -4}, true, {-3.9f, 1, -4}, {1, 0, 0}},
    {"into the vault's wall beside the arena's doorway", {8, 1, 5}, {14, 1, 5}, true, {11.9f, 1, 5}, {-1, 0, 0}},
    {"through the entry's doorway into the hall", {-6, 1, 0}, {-2, 1, 0}, false, {}, {}},
    {"through the arena's doorway under its top", {10, 2.5f, 1}, {14, 2.5f, 1}, false, {}, {}},
    {"into the arena's wall over its doorway", {18, 4, 0}, {10, 4, 0}, true, {12.1f, 4, 0}, {1, 0, 0}},
};
// Across the vault's doorway, hall to vault and back.
const vector3d vault_door_from(2, 1, 0.5f), vault_door_to(6, 1, 0.5f);

// The level frame kept as the first one shown: the frames just after a load are hidden.
constexpr int first_shown_frame = 12;

// --- The child: one run of the program ---------------------------------------------------------------

// The steps of the run, each given up after its time.
enum class step { fight, pick_up, door, checkpoint, pause, arena, boss_death, refused_checkpoint, exit, done };

struct child_run {
  std::string out;
  application_hooks app;
  gl_backend* device = nullptr;
  std::FILE* facts = nullptr;
  int level_frame = 0;
  int loading_frames = 0;
  step at = step::fight;
  int step_frame = 0;
  std::vector<hit_seen> hits;
  std::vector<std::string> messages;
  int health_before = 0;
  size_t hits_before = 0;
  float boss_goal_seen = 0.0f;
  std::map<const gun*, int> rounds_seen;
  std::map<std::string, long> shots;
  float boss_died_seen = 0.0f;
  float menu_asked_seen = 0.0f;
  float exits_seen = 0.0f;
  void (*render_begin)() = nullptr;
  void (*post_message)(const char*, float, uint32_t) = nullptr;
  std::string subtitle;  // the subtitle line's text while it is shown
};
child_run run;

void fact(const char* key, long value) { std::fprintf(run.facts, "%s %ld\n", key, value); }

// The level running now (a level asked for is not running until it has loaded).
bool in_level(const char* part) {
  const game* g = game::instance;
  return g != nullptr && g->level_running && !g->level_change_requested && g->level_path_copy.find(part) >= 0;
}

ai_component* ai_of(const char* name) {
  entity* e = named(name);
  return e != nullptr ? dynamic_cast<ai_component*>(e->ai.base()) : nullptr;
}

int hits_from(const char* source) {
  return static_cast<int>(std::count_if(run.hits.begin(), run.hits.end(),
                                        [&](const hit_seen& h) { return h.source == source && h.amount > 0; }));
}

// The rounds each gun carried by that entity fired so far: every drop of its rounds left is a shot
// (a reload fills the clip again).
void count_shots(const char* carrier) {
  entity* e = named(carrier);
  if (e == nullptr) return;
  for (int i = 0; i < e->get_item_count(); ++i) {
    auto* g = dynamic_cast<gun*>(e->get_item(static_cast<unsigned>(i)));
    if (g == nullptr) continue;
    auto [it, fresh] = run.rounds_seen.try_emplace(g, g->rounds_left);
    if (!fresh && g->rounds_left < it->second) run.shots[carrier] += it->second - g->rounds_left;
    it->second = g->rounds_left;
  }
}

// The loading screen's frames: each one it draws begins the interface's drawing with its meter up.
void count_loading_frame() {
  const game* g = game::instance;
  if (g != nullptr && !g->level_running && g->loading.progress != nullptr) ++run.loading_frames;
  if (run.render_begin != nullptr) run.render_begin();
}

void keep_message(const char* text, float seconds, uint32_t color) {
  run.messages.emplace_back(text != nullptr ? text : "");
  if (run.post_message != nullptr) run.post_message(text, seconds, color);
}

// Whether a widget the level's scripts made shows that text now.
bool shown_text(const widget* w, const char* text) {
  if (w == nullptr) return false;
  if (w->is_shown() && w->get_text() != nullptr && std::strcmp(w->get_text(), text) == 0) return true;
  for (const widget* child : w->children()) {
    if (shown_text(child, text)) return true;
  }
  return false;
}
bool shown_text(const char* text) {
  return game::instance != nullptr && shown_text(dynamic_cast<const widget*>(game::instance->script_widget_layer), text);
}

// The pause menu's title and entries, each shown (1) or not (0), as one number of four digits.
long pause_menu_shown() {
  long digits = 0;
  for (const char* text : {"PAUSED", "RESUME", "OPTIONS", "QUIT TO MENU"}) digits = 10 * digits + (shown_text(text) ? 1 : 0);
  return digits;
}

// Each text the subtitle line shows, as the level's messages.
void keep_subtitle() {
  const text_block_widget* line = subtitle_widget();
  const std::string now = line != nullptr && line->is_shown() && line->get_text() != nullptr ? line->get_text() : "";
  if (!now.empty() && now != run.subtitle) run.messages.push_back(now);
  run.subtitle = now;
}

// The HUD's compass shown and switched on, and its destination's x in tenths (-1 without one).
long compass_x10() {
  const hud_widget* hud = current_hud();
  if (hud == nullptr || hud->compass == nullptr || !hud->compass_enabled || !hud->compass->is_shown()) return -1;
  return std::lround(hud->compass->get_target().x * 10.0f);
}

// The hero's and the camera's probes: the terrain and the entities that collide, no capsules.
struct probe_result {
  bool hit = false;
  vector3d point, normal;
  entity* met = nullptr;
};
probe_result cast(const vector3d& from, const vector3d& to) {
  line_query q;
  q.start = from;
  q.end = to;
  probe_result r;
  r.hit = q.check(level_world::qf_terrain | level_world::qf_colliders | level_world::qf_no_capsules, false) && q.hit;
  r.point = q.hit_point;
  r.normal = q.hit_normal;
  r.met = q.hit_entity.get();
  return r;
}

bool near(const vector3d& a, const vector3d& b) { return (a - b).length2() < 2e-3f * 2e-3f * 3.0f; }

// Each room point and probe as its row says (1) or not (0); what differs goes to the log.
void check_rooms() {
  terrain* rooms = game::instance->world->level_terrain_data;
  for (size_t i = 0; i < std::size(room_points); ++i) {
    const room_point& r = room_points[i];
    level_region_entry* e = rooms->find_region_entry(r.at);
    const char* region = e != nullptr ? e->get_region()->get_name().c_str() : "solid";
    const bool ok = std::strcmp(region, r.region) == 0;
    if (!ok) std::fprintf(stderr, "room point %s: %s\n", r.name, region);
    fact(("room_point_" + std::to_string(i)).c_str(), ok);
  }
  for (size_t i = 0; i < std::size(room_probes); ++i) {
    const room_probe& r = room_probes[i];
    const probe_result p = cast(r.from, r.to);
    const bool ok = p.hit == r.hit && (!r.hit || (near(p.point, r.point) && near(p.normal, r.normal) && p.met == nullptr));
    if (!ok) {
      std::fprintf(stderr, "room probe %s: hit %d at %g %g %g normal %g %g %g %s\n", r.name, p.hit, p.point.x, p.point.y,
                   p.point.z, p.normal.x, p.normal.y, p.normal.z, p.met != nullptr ? p.met->id.get_name().c_str() : "");
    }
    fact(("room_probe_" + std::to_string(i)).c_str(), ok);
  }
}

// Whether the probes across the vault's doorway, both ways, meet its door, and whether the door
// collides at all.
void check_vault_door(const char* key) {
  entity* door = named("DOOR_VAULT");
  const probe_result in = cast(vault_door_from, vault_door_to), out = cast(vault_door_to, vault_door_from);
  fact((std::string(key) + "_blocks").c_str(), door != nullptr && in.hit && in.met == door && out.hit && out.met == door);
  fact((std::string(key) + "_collides").c_str(), door != nullptr && door->are_collisions_enabled());
  fact((std::string(key) + "_open").c_str(), !in.hit && !out.hit);
}

// What the level holds once it runs; the hero made hurtable, his hits recorded.
void first_level_frame() {
  fact("loading_frames", run.loading_frames);
  int present = 0;
  for (const char* name : level_entities) present += named(name) != nullptr ? 1 : 0;
  for (const char* name : level_triggers) {
    const trigger_manager* triggers = trigger_manager::instance;
    present += triggers != nullptr && triggers->find_trigger(pooled_string(name)) != nullptr;
  }
  fact("named_present", present);
  fact("hero", hero() != nullptr);
  fact("set_up", static_cast<long>(script_word(SET_UP)));
  const file_manager* files = file_manager::instance;
  fact("package", files != nullptr && lower_case(files->get_package_name()) == pooled_string(level_package));
  fact("level_name", files != nullptr && files->level_name() == packed_name("ORIGIN_A"));
  fact("navigation_mesh", game::instance->world->navigation_mesh != nullptr);
  entity* door = named("DOOR_VAULT");
  fact("door_closed_at_start", door != nullptr && (door->flag_word2 & F2_DOOR_CLOSED) != 0);
  check_rooms();
  check_vault_door("vault_door_at_start");
  fact("objective_line", shown_text("Objective: open the vault door"));
  fact("compass_x10", compass_x10());
  fact("style_label", shown_text("STYLE POINTS"));
  ai_component* boss = ai_of("BOSS");
  fact("boss_disabled_at_start", boss != nullptr && boss->disable_count > 0);
  entity* h = hero();
  if (h == nullptr) return;
  damage_interface_base* d = h->damage.base() != nullptr ? h->damage.base() : &create_damage_interface(*h);
  d->hit_points.set_max(100000);
  d->hit_points.set(100000);
  testing_support::record_hits(*h, run.hits);
}

long actions_out() {
  long out = 0;
  for (const pool_prefill_row& row : pool_prefill_table()) out += row.instances();
  return out;
}

// The level's end as the menu is asked for (or the run gives up waiting for it).
void end_of_story(bool menu_requested) {
  const game* g = game::instance;
  fact("boss_died", static_cast<long>(run.boss_died_seen));
  fact("menu_asked", static_cast<long>(run.menu_asked_seen));
  fact("exits", static_cast<long>(run.exits_seen));
  fact("menu_requested", menu_requested);
  fact("menu_package", g != nullptr && g->level_package == pooled_string("bonus\\menu"));
  fact("hits", static_cast<long>(run.hits.size()));
  run.at = step::done;
}

void next(step s) {
  run.at = s;
  run.step_frame = 0;
}

// One step of the run each frame; each writes what it saw as it ends.
void play_level() {
  entity* h = hero();
  if (h == nullptr) return next(step::done);
  ++run.step_frame;
  count_shots("SOLDIER_B");
  count_shots("ROBOT_A");
  count_shots("BOSS");
  switch (run.at) {
    case step::fight:
      // Beside the entry's melee soldier until he lands a punch (15 s at most).
      if (run.step_frame == 1) put_hero(vector3d(-7.5f, 0.0f, 2.5f));
      if (hits_from("SOLDIER_A") > 0 || run.step_frame > 60 * 15) {
        fact("soldier_a_hits", hits_from("SOLDIER_A"));
        next(step::pick_up);
      }
      break;
    case step::pick_up: {
      // Hurt, into the hall and north at a walking pace onto the pack (in sight of the rifleman
      // and the sentry, who get their turn). What the pack gave: the change of his hit points over
      // the frame it went, with the hits he took in that frame put back.
      damage_interface_base* d = h->damage.base();
      auto* pack = dynamic_cast<item*>(named("PICKUP_HEALTH"));
      const bool taken = pack != nullptr && pack->get_count() == 0;
      if (run.step_frame == 1) {
        d->hit_points.set(d->hit_points.max - 40);
      } else if (taken) {
        long healed = d->hit_points.value - run.health_before;
        for (size_t i = run.hits_before; i < run.hits.size(); ++i) healed += run.hits[i].amount;
        fact("healed_by", healed);
      }
      if (taken || run.step_frame > 60 * 8) {
        fact("pack_taken", taken);
        next(step::door);
        break;
      }
      run.health_before = d->hit_points.value;
      run.hits_before = run.hits.size();
      put_hero(vector3d(-2.0f, 0.0f, std::fmin(-1.0f + 1.5f * static_cast<float>(run.step_frame) / 60.0f, 3.0f)));
      break;
    }
    case step::door:
      // By the switch, which he presses.
      if (run.step_frame == 1) {
        put_hero(vector3d(3.0f, 0.0f, -4.0f));
        if (auto* s = dynamic_cast<switch_obj*>(named("DOOR_SWITCH"))) s->toggle(h);
      }
      if (run.step_frame == 30) {
        entity* door = named("DOOR_VAULT");
        fact("door_closed_after_switch", door == nullptr || (door->flag_word2 & F2_DOOR_CLOSED) != 0);
        fact("door_opened", static_cast<long>(script_word(DOOR_OPENED)));
        fact("hop_playing", static_cast<long>(script_word(HOP_PLAYING)));
        check_vault_door("vault_door_after_switch");
        fact("objective_line_after_switch", shown_text("Objective: go through the vault into the arena"));
        fact("compass_x10_after_switch", compass_x10());
        next(step::checkpoint);
      }
      break;
    case step::checkpoint:
      // Onto the checkpoint, off it and back: one save.
      if (run.step_frame == 1) put_hero(vector3d(0.0f, 0.0f, 0.0f));
      if (run.step_frame == 60) put_hero(vector3d(0.0f, 0.0f, -3.5f));
      if (run.step_frame == 90) put_hero(vector3d(0.0f, 0.0f, 0.0f));
      if (run.step_frame == 150) {
        fact("saves", static_cast<long>(script_word(SAVES)));
        // Headless, without a sound device, the track stays asked for; with one it plays.
        const game& g = *game::instance;
        fact("music_asked", g.is_music_playing() || (g.music_state == game::MUSIC_REQUESTED &&
                                                     g.next_track == packed_name("origin_theme")));
        fact("save_answer", static_cast<long>(script_word(SAVE_ANSWER)));
        fact("sentry_deploys", static_cast<long>(script_word(SENTRY_DEPLOYS)));
        fact("soldier_b_hits", hits_from("SOLDIER_B"));
        fact("robot_a_hits", hits_from("ROBOT_A"));
        fact("soldier_b_shots", run.shots["SOLDIER_B"]);
        fact("robot_a_shots", run.shots["ROBOT_A"]);
        fact("boss_shots_asleep", run.shots["BOSS"]);
        next(step::pause);
      }
      break;
    case step::pause: {
      // The pause control's pause, and the pause's end: the level's pause menu over the stopped
      // world, gone again afterwards.
      game& g = *game::instance;
      if (run.step_frame == 1) g.pause();
      if (run.step_frame == 6) {
        fact("paused", g.paused);
        fact("pause_menu_shown", pause_menu_shown());
        fact("objective_line_while_paused", shown_text("Objective: go through the vault into the arena"));
        g.unpause();
      }
      if (run.step_frame == 10) {
        fact("paused_after", g.paused);
        fact("pause_menu_after", pause_menu_shown());
        fact("objective_line_after_pause", shown_text("Objective: go through the vault into the arena"));
        next(step::arena);
      }
      break;
    }
    case step::arena: {
      // Through the vault into the arena's doorway; the boss wakes and takes him on (5 s).
      if (run.step_frame == 1) put_hero(vector3d(8.0f, 0.0f, 0.0f));
      if (run.step_frame == 30) put_hero(vector3d(13.5f, 0.0f, 0.0f));
      ai_component* boss = ai_of("BOSS");
      const ai_goal* goal = boss != nullptr ? boss->current_goal : nullptr;
      if (goal != nullptr && goal->type_name == packed_name("BOSSTHUG_COMBAT")) run.boss_goal_seen = 1.0f;
      if (run.step_frame == 60 * 5) {
        fact("boss_woken", static_cast<long>(script_word(BOSS_WOKEN)));
        fact("boss_disabled", boss == nullptr || boss->disable_count > 0);
        fact("boss_fought", static_cast<long>(run.boss_goal_seen));
        fact("boss_shots", run.shots["BOSS"]);
        fact("boss_hits", hits_from("BOSS"));
        next(step::boss_death);
      }
      break;
    }
    case step::boss_death: {
      // Killed: his death goal hands him to the level script, which ends the level.
      entity* boss = named("BOSS");
      if (run.step_frame == 1 && boss != nullptr && boss->damage.base() != nullptr) {
        boss->damage.base()->hit_points.set(0);
      }
      if (run.step_frame > 60 * 3) {
        end_of_story(false);
        game::instance->quit_requested = true;
      }
      break;
    }
    case step::refused_checkpoint:
      // Onto the checkpoint where the store cannot write (its folder is a file), then the way out.
      if (run.step_frame == 1) put_hero(vector3d(0.0f, 0.0f, 0.0f));
      if (run.step_frame == 90) {
        fact("saves", static_cast<long>(script_word(SAVES)));
        fact("save_answer", static_cast<long>(script_word(SAVE_ANSWER)));
        next(step::exit);
      }
      break;
    case step::exit:
      // The other way out: straight to the arena's far corner.
      if (run.step_frame == 1) put_hero(vector3d(23.0f, 0.0f, 4.5f));
      run.exits_seen = std::max(run.exits_seen, script_word(EXITS));
      run.menu_asked_seen = std::max(run.menu_asked_seen, script_word(MENU_ASKED));
      if (run.step_frame > 60 * 3) {
        end_of_story(false);
        game::instance->quit_requested = true;
      }
      break;
    case step::done:
      break;
  }
}

void frame() {
  game* g = game::instance;
  const bool story = in_level(level_path);
  if (story) ++run.level_frame;
  // The frame-rate and timing lines read the same in every run.
  if (g != nullptr) {
    g->frame_time = 1.0f / 60.0f;
    g->render_send_time = g->other_time = 0.0f;
  }
  if (story && run.level_frame == 1) first_level_frame();
  if (story && run.level_frame > first_shown_frame && run.at != step::done) play_level();
  run.app.frame();
  if (story) keep_subtitle();
  if ((run.at == step::boss_death || run.at == step::exit) && story) {
    run.boss_died_seen = std::max(run.boss_died_seen, script_word(BOSS_DIED));
    run.menu_asked_seen = std::max(run.menu_asked_seen, script_word(MENU_ASKED));
    run.exits_seen = std::max(run.exits_seen, script_word(EXITS));
    // The level's end asks for the menu level, which the next play step loads: the menu is
    // another part of the game, so the run ends at the request.
    if (g != nullptr && g->level_change_requested && g->level_path == pooled_string("M0menu\\menu")) {
      end_of_story(true);
      g->quit_requested = true;
    }
  }
  if (story && run.level_frame == first_shown_frame) {
    testing_support::write_frame(*run.device, run.out + "/first_frame.rgba");
  }
  if (run.level_frame > 60 * 60 && g != nullptr) g->quit_requested = true;  // never more than a minute
}

// first: where the run starts (the fight plays the level through; the exit goes straight to
// TRIGGER_EXIT; the refused checkpoint saves where the store cannot, then goes to the exit).
int child_main(const char* work, const char* out, step first) {
  if (chdir(work) != 0) return 2;
  run.at = first;
  run.out = out;
  run.facts = std::fopen((run.out + "/facts.txt").c_str(), "w");
  if (run.facts == nullptr) return 3;
  run.device = &testing_support::install_headless_layers();
  frontend_services fs = get_frontend_services();
  run.render_begin = fs.interface_render_begin;
  fs.interface_render_begin = count_loading_frame;
  run.post_message = fs.post_message;
  fs.post_message = keep_message;
  set_frontend_services(fs);

  entry_options options;
  run.app = game_application_hooks();
  options.application = run.app;
  options.application.create = [] {
    startup_options& o = *startup_options::instance;
    o.strings[startup_string::SCENE_NAME] = level_path;
    o.strings[startup_string::STASH_NAME] = level_package;
    o.ints[startup_int::FRAME_LOCK] = 60;
    // The level table's hero for the story level, or the sample hero where the game has none.
    if (!std::filesystem::exists("data/characters/zelvywrestle/zelvywrestle.ent")) {
      o.strings[startup_string::HERO_NAME] = "zelvan";
    }
    run.app.create();
  };
  options.application.frame = frame;
  options.movie_is_open = game_movie_is_open;
  options.movie_close = game_movie_close;
  options.load_key_bindings = testing_support::scripted_input_layer<testing_support::no_devices>::install;
  const int rc = program_entry("-w", options);
  // The unload left no AI, and every pooled action went back to its pool.
  fact("ai_left", ai_component::live_count());
  fact("actions_out", actions_out());
  collision_bank::shutdown();
  std::fclose(run.facts);
  std::ofstream lines(run.out + "/messages.txt");
  for (const std::string& m : run.messages) lines << m << "\n";
  return rc;
}

// --- The test ------------------------------------------------------------------------------------------

// One run of the child in a copy of the game folder of its own below dir: its exit code, log,
// facts and the messages the level posted.
struct run_result {
  int exit_code = -1;
  std::string dir, log;
  std::map<std::string, long> facts;
  std::vector<std::string> messages;

  long fact(const std::string& key) const {
    auto it = facts.find(key);
    return it != facts.end() ? it->second : -1;
  }
  bool said(const std::string& text) const {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }
};

// refused_save: "SavedGames0" is a file, so that the store cannot write a save; style_score: the
// start-up flag SHOW_STYLE_POINTS on.
run_result run_child(const std::string& dir, const char* mode, bool refused_save = false, bool style_score = false) {
  run_result r;
  r.dir = dir;
  std::filesystem::create_directories(dir);
  testing_support::copy_game_folder(dir + "/game");
  // Only the run's own save counts.
  std::filesystem::remove_all(dir + "/game/SavedGames0");
  if (refused_save) std::ofstream(dir + "/game/SavedGames0") << "not a folder";
  if (style_score) testing_support::set_game_flag(dir + "/game", "SHOW_STYLE_POINTS", true);
  r.exit_code = testing_support::run_self({mode, dir + "/game", dir}, dir + "/child.log");
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  r.log = read(dir + "/child.log");
  std::istringstream in(read(dir + "/facts.txt"));
  std::string key;
  long value = 0;
  while (in >> key >> value) r.facts[key] = value;
  std::istringstream lines(read(dir + "/messages.txt"));
  for (std::string line; std::getline(lines, line);) r.messages.push_back(line);
  return r;
}

class StoryLevel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new testing_support::temp_folder;
    play = run_child(folder->path() + "/play", "--story-child");
    by_exit = run_child(folder->path() + "/exit", "--story-exit-child");
    refused = run_child(folder->path() + "/refused", "--story-refused-child", true, true);
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  static inline testing_support::temp_folder* folder = nullptr;
  // The level played through; the run that goes straight to the exit; the run whose checkpoint
  // cannot save, with the style score shown.
  static inline run_result play, by_exit, refused;
};

TEST_F(StoryLevel, the_level_loads_with_its_package_behind_the_loading_screen_with_every_named_entity) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_GT(play.fact("loading_frames"), 3) << "the loading screen's frames";
  const long wanted = static_cast<long>(std::size(level_entities) + std::size(level_triggers));
  EXPECT_EQ(play.fact("named_present"), wanted) << play.log;
  EXPECT_EQ(play.fact("hero"), 1);
  EXPECT_EQ(play.fact("package"), 1) << "the level's package is the current one";
  EXPECT_EQ(play.fact("level_name"), 1);
  EXPECT_EQ(play.fact("navigation_mesh"), 1);
  EXPECT_EQ(play.fact("set_up"), 1) << "the level script ran its set-up";
  EXPECT_TRUE(play.said("Objective: open the vault door"));
  EXPECT_EQ(play.fact("music_asked"), 1) << "the level's music, origin_theme";
  EXPECT_NE(play.log.find("Level load time:"), std::string::npos) << play.log;
  EXPECT_EQ(play.log.find("Cannot load tga\\"), std::string::npos) << play.log;
}

TEST_F(StoryLevel, the_rooms_are_closed_at_their_drawn_walls_and_ceilings_and_beside_their_doorways) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  for (size_t i = 0; i < std::size(room_points); ++i) {
    EXPECT_EQ(play.fact("room_point_" + std::to_string(i)), 1) << room_points[i].name << "\n" << play.log;
  }
  for (size_t i = 0; i < std::size(room_probes); ++i) {
    EXPECT_EQ(play.fact("room_probe_" + std::to_string(i)), 1) << room_probes[i].name << "\n" << play.log;
  }
}

TEST_F(StoryLevel, the_vault_door_blocks_its_doorway_until_its_switch_opens_it) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_EQ(play.fact("vault_door_at_start_blocks"), 1) << "probes either way meet the shut door";
  EXPECT_EQ(play.fact("vault_door_at_start_collides"), 1);
  EXPECT_EQ(play.fact("vault_door_after_switch_collides"), 0);
  EXPECT_EQ(play.fact("vault_door_after_switch_open"), 1) << "the doorway is clear once the switch opened it";
}

// The level shows its text as a level does: on the subtitle line, on the objective line at the top,
// and the compass points at the objective's place.
TEST_F(StoryLevel, the_objectives_are_shown_on_the_subtitle_line_the_objective_line_and_by_the_compass) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_TRUE(play.said("Objective: open the vault door")) << "on the subtitle line";
  EXPECT_EQ(play.fact("objective_line"), 1);
  EXPECT_EQ(play.fact("compass_x10"), 33) << "the compass shown, pointing at the switch";
  EXPECT_TRUE(play.said("Objective: go through the vault into the arena"));
  EXPECT_EQ(play.fact("objective_line_after_switch"), 1);
  EXPECT_EQ(play.fact("compass_x10_after_switch"), 135) << "at the arena's doorway";
  EXPECT_TRUE(play.said("Objective: defeat the boss"));
  EXPECT_EQ(play.fact("style_label"), 0) << "no style score shown, no label";
  EXPECT_EQ(refused.fact("style_label"), 1) << "with SHOW_STYLE_POINTS the score has its label";
}

TEST_F(StoryLevel, the_pause_shows_the_level_s_pause_menu_over_the_stopped_world) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_EQ(play.fact("paused"), 1) << "the level has a pause menu, so it can be paused";
  EXPECT_EQ(play.fact("pause_menu_shown"), 1111) << "PAUSED, RESUME, OPTIONS, QUIT TO MENU";
  EXPECT_EQ(play.fact("objective_line_while_paused"), 0) << "the play's widgets hide while paused";
  EXPECT_EQ(play.fact("paused_after"), 0);
  EXPECT_EQ(play.fact("pause_menu_after"), 0) << "its end hides the menu";
  EXPECT_EQ(play.fact("objective_line_after_pause"), 1);
}

TEST_F(StoryLevel, a_checkpoint_the_store_refuses_says_the_game_could_not_be_saved) {
  ASSERT_EQ(refused.exit_code, 0) << refused.log;
  EXPECT_EQ(refused.fact("saves"), 1);
  EXPECT_NE(refused.fact("save_answer"), 1) << "the store did not write it";
  EXPECT_TRUE(refused.said("Checkpoint: the game could not be saved"));
  EXPECT_FALSE(refused.said("Checkpoint: game saved"));
}

TEST_F(StoryLevel, the_first_frame_shows_the_lit_entry) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  const kept_frame f = read_frame(play.dir + "/first_frame.rgba");
  ASSERT_FALSE(f.rgba.empty()) << play.log;
  long lit = 0;
  for (size_t i = 0; i < f.rgba.size(); i += 4) lit += f.rgba[i] + f.rgba[i + 1] + f.rgba[i + 2] > 60 ? 1 : 0;
  EXPECT_GT(lit, static_cast<long>(f.width) * f.height / 2) << "a lit room, not a black screen";
  const kept_frame small = halved(f);
  EXPECT_TRUE(testing_support::matches_golden("story_level_first_frame.png", small.rgba, small.width, small.height, 8));
}

TEST_F(StoryLevel, the_enemies_fight_the_hero) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_GT(play.fact("soldier_a_hits"), 0) << "the melee soldier's punches land";
  EXPECT_GT(play.fact("soldier_b_shots"), 0) << "the rifleman fires at him";
  EXPECT_GT(play.fact("sentry_deploys"), 0) << "the sentry squats down at him";
  EXPECT_GT(play.fact("robot_a_shots"), 0) << "and fires its cannons";
  EXPECT_GE(play.fact("hits"), play.fact("soldier_a_hits"));
}

TEST_F(StoryLevel, the_hero_picks_up_the_health_pack) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_EQ(play.fact("pack_taken"), 1);
  EXPECT_EQ(play.fact("healed_by"), tools::sample_items::health_count) << "the pack's hit points";
}

TEST_F(StoryLevel, the_door_switch_opens_the_vault_door_and_plays_the_hop) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_EQ(play.fact("door_closed_at_start"), 1);
  EXPECT_EQ(play.fact("door_closed_after_switch"), 0);
  EXPECT_EQ(play.fact("door_opened"), 1);
  EXPECT_EQ(play.fact("hop_playing"), 1) << "the scene animation runs";
  EXPECT_TRUE(play.said("Objective: go through the vault into the arena"));
}

TEST_F(StoryLevel, the_checkpoint_saves_the_game_once) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_EQ(play.fact("saves"), 1) << "on it twice, saved once";
  EXPECT_EQ(play.fact("save_answer"), 1) << "the store wrote it";
  EXPECT_TRUE(play.said("Checkpoint: game saved"));
  bool saved = false;
  const std::filesystem::path saves = play.dir + "/game/SavedGames0";
  if (std::filesystem::is_directory(saves)) {
    for (const auto& e : std::filesystem::directory_iterator(saves)) saved = saved || e.file_size() > 0;
  }
  EXPECT_TRUE(saved) << "a save in SavedGames0";
}

TEST_F(StoryLevel, the_arena_trigger_wakes_the_boss_and_his_death_asks_for_the_menu) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_EQ(play.fact("boss_disabled_at_start"), 1) << "asleep until the arena";
  EXPECT_EQ(play.fact("boss_woken"), 1);
  EXPECT_EQ(play.fact("boss_disabled"), 0);
  EXPECT_EQ(play.fact("boss_shots_asleep"), 0);
  EXPECT_EQ(play.fact("boss_fought"), 1) << "his combat goal runs";
  EXPECT_GT(play.fact("boss_shots"), 0) << "he fires his pistol at the hero";
  EXPECT_EQ(play.fact("boss_died"), 1);
  EXPECT_EQ(play.fact("menu_asked"), 1);
  EXPECT_EQ(play.fact("menu_requested"), 1);
  EXPECT_EQ(play.fact("menu_package"), 1);
  EXPECT_TRUE(play.said("Level complete"));
}

TEST_F(StoryLevel, the_exit_trigger_ends_the_level_back_at_the_menu) {
  ASSERT_EQ(by_exit.exit_code, 0) << by_exit.log;
  EXPECT_EQ(by_exit.fact("exits"), 1);
  EXPECT_EQ(by_exit.fact("menu_asked"), 1);
  EXPECT_EQ(by_exit.fact("menu_requested"), 1);
  EXPECT_EQ(by_exit.fact("menu_package"), 1);
  EXPECT_EQ(by_exit.fact("boss_died"), 0) << "the boss still stands";
  EXPECT_TRUE(by_exit.said("Level complete"));
  EXPECT_EQ(by_exit.fact("ai_left"), 0);
}

TEST_F(StoryLevel, after_the_unload_nothing_is_left_in_the_pools) {
  ASSERT_EQ(play.exit_code, 0) << play.log;
  EXPECT_EQ(play.fact("ai_left"), 0);
  EXPECT_EQ(play.fact("actions_out"), 0);
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--story-child") == 0) return zv::child_main(argv[2], argv[3], zv::step::fight);
  if (argc == 4 && std::strcmp(argv[1], "--story-exit-child") == 0) return zv::child_main(argv[2], argv[3], zv::step::exit);
  if (argc == 4 && std::strcmp(argv[1], "--story-refused-child") == 0) {
    return zv::child_main(argv[2], argv[3], zv::step::refused_checkpoint);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
