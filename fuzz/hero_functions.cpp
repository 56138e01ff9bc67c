// Calls the hero's script functions with random argument values through the binding layer: each
// input is a run of calls, one byte choosing the function, then per parameter of its signature the
// bytes of a num (any 32 bits), of a vector3d (three of them), a byte choosing an entity (none, the
// two heroes, an entity without AI, a walker, a stale value or raw bits) or a byte choosing a text.
// The level: a box world, two heroes with the real hero locomotion and goal, their chase cameras in
// the world's slots, a HUD and one camera path "TRACK_A"; made once (a hero is slow to make), so
// each input starts from what the earlier ones left. The only fatal reports allowed are the
// functions' own texts and the binding's reports of a bad value (a bad handle, a number or point
// that is not finite).
// Seeds: none needed (any bytes are an input).
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/base/random.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/kinds/conglomerate.h"
#include "frontend/hud/hud_widget.h"
#include "fuzz/sx_harness.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hero/script/hero_script_functions.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "script/script_executable.h"
#include "script/script_object.h"
#include "script/script_strings.h"
#include "script/vm_thread.h"
#include "tools/sxasm/sxasm.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/paths/path_graph.h"
#include "world/testing/box_world.h"

namespace {

std::string& reports() {
  static std::string text;
  return text;
}

// The fatal texts a call may end with.
bool allowed_fatal(const std::string& text) {
  for (const char* allowed : {"Target must have an AI interface", "Target is not a 'zelvan'",
                              "I need a path_graph upon which to be forced.", ": stack overflow in ",
                              "reference to bad or uninitialized", "non-finite vector3d (", "non-finite num "}) {
    if (text.find(allowed) != std::string::npos) return true;
  }
  return false;
}

struct hero_level {
  hero_level() {
    hero1 = make_hero("HERO");
    hero2 = make_hero("HERO2");
    crate = std::make_unique<zv::entity>(zv::entity_id("CRATE"), zv::entity_flavor::ENTITY, 0u);
    walker = std::make_unique<zv::entity>(zv::entity_id("WALKER"), zv::entity_flavor::ENTITY, 0u);
    walker->create_ai_interface();
    auto gone = std::make_unique<zv::entity>(zv::entity_id("GONE"), zv::entity_flavor::ENTITY, 0u);
    stale = gone->script_handle();
    gone.reset();
    cam1 = std::make_unique<zv::chase_camera>(zv::entity_id("CHASE_CAM"), hero1.get());
    cam2 = std::make_unique<zv::chase_camera>(zv::entity_id("CHASE_CAM2"), hero2.get());
    zv::world_dynamics_system& w = *zv::world_dynamics_system::instance;
    w.heroes[0] = hero1.get();
    w.heroes[1] = hero2.get();
    w.hero_cameras[0] = cam1.get();
    w.hero_cameras[1] = cam2.get();
    w.hero_count = 2;
    zv::zelvan_locomotion::of(hero1.get())->set_camera(cam1.get());
    zv::zelvan_locomotion::of(hero2.get())->set_camera(cam2.get());
    auto* track = new zv::path_graph;
    track->name = zv::pooled_string("TRACK_A");
    track->track = new zv::camera_track;
    w.add_camera_path(track);
    hud = std::make_unique<zv::hud_widget>("interface", nullptr, 0, 0);
  }
  ~hero_level() {
    zv::world_dynamics_system& w = *zv::world_dynamics_system::instance;
    for (int i = 0; i < zv::world_dynamics_system::hero_slots; ++i) w.heroes[i] = w.hero_cameras[i] = nullptr;
    w.hero_count = 0;
    for (zv::path_graph* g : std::vector<zv::path_graph*>(w.camera_paths.begin(), w.camera_paths.end())) {
      w.remove_camera_path(g);
    }
  }

  static std::unique_ptr<zv::entity> make_hero(const char* name) {
    auto* c = new zv::conglomerate(zv::entity_id(name), zv::entity_flavor::CONGLOMERATE, 0u);
    c->set_abs_position(zv::vector3d(0.0f, 1.0f, 0.0f));
    c->create_ai_interface();
    c->ai->set_flags(zv::ai_interface::ACTIVE, true);
    zv::ai_component& ai = *zv::ai_component::ai_of_entity(c);
    ai.loco = new zv::zelvan_locomotion(&ai);
    ai.add_goal(new zv::zelvan_ai_goal(&ai, false, false, false));
    return std::unique_ptr<zv::entity>(c);
  }

  std::unique_ptr<zv::entity> hero1, hero2, crate, walker;
  uint32_t stale = 0;
  std::unique_ptr<zv::chase_camera> cam1, cam2;
  std::unique_ptr<zv::hud_widget> hud;
};

hero_level*& level_holder() {
  static hero_level* level = nullptr;
  return level;
}

struct environment : zv::fuzzing::script_environment {
  environment() : script_environment("hero_functions") {
    zv::report_hooks hooks = zv::get_report_hooks();
    hooks.debug_output = [](const char* text) { reports() += text; };
    zv::set_report_hooks(hooks);
    gfx.install();
    zv::install_ai_core();
    zv::install_hero_locomotion();
    zv::install_zelvan_ai_goal();
    world = std::make_unique<zv::world_dynamics_system>();
    level.add_box(zv::vector3d(-100, -10, -100), zv::vector3d(100, 0, 100));
    zv::register_hero_functions();
    zv::script_library_class* g = table.find_class(zv::pooled_string("_global_slc"));
    for (auto& [signature, fn] : g->functions) functions.push_back(fn);
    for (const char* t : {"TRACK_A", "track_a", "NOPE", ""}) texts.push_back(std::make_unique<zv::script_string>(zv::pooled_string(t)));

    const zv::sxasm::output out = zv::sxasm::assemble("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n");
    if (!out.ok) abort();
    write_executable(reinterpret_cast<const uint8_t*>(out.sx.data()), out.sx.size(), out.sxl.data(), out.sxl.size());
    exe.load("run.sx");
    exe.link_all();
    zv::script_object* o = exe.find_script_object("_t");
    runner = o->find_instance("__auto")->spawn_thread(o->functions[1].get());
  }

  zv::gfx_recorder gfx;
  zv::context_stack context;
  zv::testing_support::scoped_instance<zv::entity_registry> registry;
  zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  zv::testing_support::box_world level;
  zv::testing_support::box_level::installed running_level{level};
  std::unique_ptr<zv::world_dynamics_system> world;
  std::vector<zv::script_library_function*> functions;
  std::vector<std::unique_ptr<zv::script_string>> texts;
  zv::script_executable exe;
  zv::vm_thread* runner = nullptr;  // the executable's: every call runs on its stack
};

// Reads the input front to back; past its end every value is 0.
struct reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(byte()) << (8 * i);
    return w;
  }
};

// The argument words of one call of fn, read from the input by its signature's types.
std::vector<uint32_t> arguments(const zv::script_library_function& fn, reader& in, const hero_level& lv, environment& env) {
  std::vector<uint32_t> words;
  const std::string sig = fn.signature.c_str();
  const size_t open = sig.find('('), close = sig.rfind(')');
  std::string types = open != std::string::npos && close > open ? sig.substr(open + 1, close - open - 1) : "";
  size_t start = 0;
  while (start < types.size()) {
    size_t comma = types.find(',', start);
    if (comma == std::string::npos) comma = types.size();
    const std::string type = types.substr(start, comma - start);
    start = comma + 1;
    if (type == "vector3d") {
      for (int i = 0; i < 3; ++i) words.push_back(in.word());
    } else if (type == "entity") {
      const uint32_t choices[] = {0u,
                                  lv.hero1->script_handle(),
                                  lv.hero2->script_handle(),
                                  lv.crate->script_handle(),
                                  lv.walker->script_handle(),
                                  lv.stale};
      const uint8_t pick = in.byte();
      words.push_back(pick < 6 ? choices[pick] : pick < 8 ? in.word() : lv.hero1->script_handle());
    } else if (type == "str") {
      words.push_back(env.texts[in.byte() % env.texts.size()]->handle());
    } else {
      words.push_back(in.word());
    }
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static environment* env = new environment();  // lives as long as the harness
  static hero_level* level = [] {
    // The heroes go before the process (and before the statics their making set up): the last AI
    // gives back the shared action pools.
    level_holder() = new hero_level();
    std::atexit([] { delete level_holder(); });
    return level_holder();
  }();
  reader in{data, size};
  for (int calls = 0; calls < 64 && !in.done(); ++calls) {
    zv::script_library_function* fn = env->functions[in.byte() % env->functions.size()];
    const std::vector<uint32_t> words = arguments(*fn, in, *level, *env);
    zv::vm_thread* t = env->runner;
    t->stack.top = 0;
    for (uint32_t w : words) t->stack.push_word(w);
    reports().clear();
    try {
      if (!fn->execute(t->stack, false)) abort();  // none of them waits
    } catch (const zv::fatal_trap&) {
      if (!allowed_fatal(reports())) {
        std::fprintf(stderr, "a fatal report no call may end in:\n%s\n", reports().c_str());
        abort();
      }
      break;
    }
  }
  return 0;
}
