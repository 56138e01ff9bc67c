// Melee combos: a combo file read into a table, the chain lookup, and a strike's hit test.
//
// - combo_file_load/N: a combo file of N moves (each with an animation, damage, flags and an arc)
//   and N links read into a combo_table through the file manager (the animation bank not
//   installed, so no list is loaded). Beside it plain_combo_load/N: the same text read as its
//   users would write a small reader: the whole file into a std::string, std::istringstream tokens,
//   moves in a std::map<std::string, move> and links in a std::map<std::string,
//   std::vector<link>>. load_over_plain is the figure; N = 10, 40, 160 shows the growth.
// - find_combo_40: find_combo on a table of 40 moves, each with three links (punch, kick and a
//   locked one), every (move, button, time) of a fixed list of 1024 queries, timed and untimed.
//   Beside it plain_find_combo_40: the same lookups over a std::unordered_map<std::string,
//   std::vector<link>> with the same window rules and no lock test.
// - melee_hit_test_50: melee_strike_action's hit test (attack signal, range and facing) against
//   50 candidates in turn, at distances and bearings spread round the attacker (no damage
//   component, so a hit costs only the test). Beside it plain_hit_test_50: the same range and
//   facing test over an array of positions.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "ai/actions/anim_actions.h"
#include "ai/combos/combo_table.h"
#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "visual/anim_player.h"

namespace {

using namespace zv;

std::string combo_text(int moves) {
  std::string s = "anims\\brawler\\\nMOVES:\n";
  for (int i = 0; i < moves; ++i) {
    s += "MOVE M" + std::to_string(i) + "\n  ANIM clip" + std::to_string(i) + "\n  DAMAGE " + std::to_string(i % 9) +
         "\n  R_HAND BIG_HIT\n  TARGET_ARC_DEG 90\n  TAUNT_CHANCE 0.2\nchunkend\n";
  }
  s += "chunkend\nCOMBOS:\n";
  for (int i = 0; i < moves; ++i) {
    s += "COMBO M" + std::to_string(i) + " TO M" + std::to_string((i + 1) % moves) +
         "\n  BUTTON PUNCH\n  BUTTON_BEGIN_TIME 0.2\n  BUTTON_END_TIME 0.6\nchunkend\n";
  }
  return s + "chunkend\n";
}

// The benchmark's own files, gone at exit.
struct scratch {
  scratch() : root(std::filesystem::temp_directory_path() / ("zv_bench_combos_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(root);
  }
  ~scratch() { std::filesystem::remove_all(root); }
  void write(const std::string& name, const std::string& bytes) const { std::ofstream(root / name, std::ios::binary) << bytes; }
  std::string read(const std::string& name) const {
    std::ifstream in(root / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string engine() const { return root.string() + "\\"; }
  std::filesystem::path root;
};

// The folder, file manager and quiet reports every case shares.
struct combo_host {
  combo_host() {
    files = std::make_unique<file_manager>(file_manager_modes{false, false});
    files->set_root_name(pooled_string(folder.engine().c_str()));
    for (int n : {10, 40, 160}) folder.write("combo" + std::to_string(n) + ".cmb", combo_text(n));
    report_hooks quiet;
    quiet.debug_output = [](const char*) {};
    quiet.set_clipboard_text = [](const char*) { return true; };
    set_report_hooks(quiet);
    set_anim_player_hooks(anim_player_hooks{});
  }
  scratch folder;
  std::unique_ptr<file_manager> files;
};

combo_host& host() {
  static combo_host h;
  return h;
}

void combo_file_load(benchmark::State& state) {
  host();
  const pooled_string name(("combo" + std::to_string(state.range(0)) + ".cmb").c_str());
  for (auto _ : state) {
    combo_table table;
    table.read(name, false);
    benchmark::DoNotOptimize(table.moves.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(combo_file_load)->Arg(10)->Arg(40)->Arg(160);

struct plain_move {
  std::string anim;
  int damage = 0;
  unsigned flags = 0;
  float arc = 1.5707964f, taunt = 0.1f;
};
struct plain_link {
  float begin = 0.0f, end = 0.0f, anim_time = -1.0f;
  int button = 0;
  std::string to;
};

void plain_combo_load(benchmark::State& state) {
  host();
  const std::string name = "combo" + std::to_string(state.range(0)) + ".cmb";
  for (auto _ : state) {
    std::string text = host().folder.read(name);
    std::istringstream in(text);
    std::map<std::string, plain_move> moves;
    std::map<std::string, std::vector<plain_link>> links;
    std::string tok, base;
    in >> base >> tok;
    while (in >> tok && tok != "chunkend") {
      std::string move_name;
      in >> move_name;
      plain_move m;
      while (in >> tok && tok != "chunkend") {
        if (tok == "ANIM") {
          in >> m.anim;
          m.anim += ".anml";
        } else if (tok == "DAMAGE") {
          in >> m.damage;
        } else if (tok == "TARGET_ARC_DEG") {
          in >> m.arc;
          m.arc = std::fabs(m.arc * 0.5f * 0.017453292f);
        } else if (tok == "TAUNT_CHANCE") {
          in >> m.taunt;
        } else if (tok == "R_HAND") {
          m.flags |= 0x20;
        } else if (tok == "BIG_HIT") {
          m.flags |= 0x2000;
        }
      }
      moves[move_name] = m;
    }
    in >> tok;
    while (in >> tok && tok != "chunkend") {
      std::string from, to;
      in >> from >> tok >> to;
      plain_link l;
      l.to = to;
      while (in >> tok && tok != "chunkend") {
        if (tok == "BUTTON") {
          in >> tok;
          l.button = tok == "KICK" ? 1 : 0;
        } else if (tok == "BUTTON_BEGIN_TIME") {
          in >> l.begin;
        } else if (tok == "BUTTON_END_TIME") {
          in >> l.end;
        }
      }
      links[from].push_back(l);
    }
    benchmark::DoNotOptimize(moves.size() + links.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(plain_combo_load)->Arg(10)->Arg(40)->Arg(160);

struct query {
  int move, button;
  float time;
  bool timed;
};

std::vector<query> queries() {
  std::vector<query> q;
  for (int i = 0; i < 1024; ++i) q.push_back({(i * 7) % 40, i % 3 == 0 ? 1 : 0, 0.05f * (i % 16), (i & 1) != 0});
  return q;
}

std::string forty_moves() {
  std::string s = "b\\ MOVES:\n";
  for (int i = 0; i < 40; ++i) s += "MOVE M" + std::to_string(i) + " ANIM c chunkend\n";
  s += "MOVE LOCKED ANIM l LOCK_NAME SECRET_MOVE chunkend\nchunkend\nCOMBOS:\n";
  for (int i = 0; i < 40; ++i) {
    const std::string from = "M" + std::to_string(i);
    s += "COMBO " + from + " TO LOCKED BUTTON PUNCH BUTTON_END_TIME 1 ANIMATION_TIME 1 chunkend\n";
    s += "COMBO " + from + " TO M" + std::to_string((i + 1) % 40) +
         " BUTTON PUNCH BUTTON_BEGIN_TIME 0.2 BUTTON_END_TIME 0.6 ANIMATION_TIME 0.5 chunkend\n";
    s += "COMBO " + from + " TO M" + std::to_string((i + 7) % 40) +
         " BUTTON KICK BUTTON_BEGIN_TIME 0.1 BUTTON_END_TIME 0.4 chunkend\n";
  }
  return s + "chunkend\n";
}

void find_combo_40(benchmark::State& state) {
  host().folder.write("forty.cmb", forty_moves());
  combo_table table;
  table.read(pooled_string("forty.cmb"), false);
  std::vector<packed_name> names;
  for (int i = 0; i < 40; ++i) names.emplace_back(("M" + std::to_string(i)).c_str());
  const std::vector<query> q = queries();
  for (auto _ : state) {
    int found = 0;
    for (const query& x : q) found += table.find_combo(names[x.move], x.button, x.time, true, x.timed) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}
BENCHMARK(find_combo_40);

void plain_find_combo_40(benchmark::State& state) {
  std::unordered_map<std::string, std::vector<plain_link>> links;
  for (int i = 0; i < 40; ++i) {
    auto& l = links["M" + std::to_string(i)];
    l.push_back({0.0f, 1.0f, 1.0f, 0, "LOCKED"});
    l.push_back({0.2f, 0.6f, 0.5f, 0, "M" + std::to_string((i + 1) % 40)});
    l.push_back({0.1f, 0.4f, -1.0f, 1, "M" + std::to_string((i + 7) % 40)});
  }
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("M" + std::to_string(i));
  const std::vector<query> q = queries();
  for (auto _ : state) {
    int found = 0;
    for (const query& x : q) {
      const auto it = links.find(names[x.move]);
      if (it == links.end()) continue;
      for (const plain_link& l : it->second) {
        if (l.button != x.button) continue;
        const bool ok = x.timed ? x.time >= 0.0f && l.begin <= x.time && x.time <= l.end
                                : l.anim_time < 0.0f || (x.time >= 0.0f && x.time <= l.anim_time);
        if (ok) {
          ++found;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}
BENCHMARK(plain_find_combo_40);

// 50 candidates round the attacker at 0.5 to 3 units, every bearing.
vector3d candidate_at(int i) {
  const float bearing = 0.4f * static_cast<float>(i);
  const float distance = 0.5f + 0.05f * static_cast<float>(i);
  return {std::sin(bearing) * distance, 0.0f, std::cos(bearing) * distance};
}

void melee_hit_test_50(benchmark::State& state) {
  host();
  testing_support::scoped_instance<context_stack> context;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  install_ai_core();
  auto attacker = std::make_unique<entity>(entity_id("ATTACKER"), entity_flavor::ENTITY, 0u);
  attacker->create_ai_interface();
  attacker->set_radius(0.5f);
  auto* ai = static_cast<ai_component*>(attacker->ai.base());
  std::vector<std::unique_ptr<entity>> candidates;
  for (int i = 0; i < 50; ++i) {
    candidates.push_back(std::make_unique<entity>(entity_id(("C" + std::to_string(i)).c_str()), entity_flavor::ENTITY, 0u));
    candidates.back()->set_radius(0.5f);
    candidates.back()->set_rel_position(candidate_at(i));
  }
  melee_strike_action* strike = melee_strike_action::cache::acquire(ai->goals[0]);
  strike->init(pooled_string("PUNCH"), pooled_string(), 7, 3, 1.0f, 1.0f);
  for (auto _ : state) {
    for (auto& c : candidates) {
      ai->melee_partner = c.get();
      attacker->raise_signal(entity::ATTACK);
      strike->strike();
    }
  }
  strike->release();
  ai->melee_partner = nullptr;
  candidates.clear();
  attacker.reset();
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(melee_hit_test_50);

void plain_hit_test_50(benchmark::State& state) {
  std::vector<vector3d> at;
  for (int i = 0; i < 50; ++i) at.push_back(candidate_at(i));
  const vector3d origin{0.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f};
  for (auto _ : state) {
    int hits = 0;
    for (const vector3d& p : at) {
      const vector3d d = p - origin;
      const float l = d.length();
      if (!(0.5f + 0.5f + 1.0f > l)) continue;
      const vector3d dir = l < 0.000001f ? forward : d * (1.0f / l);
      if (std::acos(std::fmax(-1.0f, std::fmin(1.0f, vector3d_dot(dir, forward)))) > 1.570795f) continue;
      ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(plain_hit_test_50);

}  // namespace
