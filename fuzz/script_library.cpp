// Calls every function the script library registers (every class's, the globals and the hero's,
// through the binding layer as linked code calls them) with hostile arguments. Each input is a run
// of calls: two bytes choose the function, then for each value of its signature (a member's object
// first) a byte chooses the kind of value and, for some kinds, more bytes follow:
// - a num: 0, 1, -1, halves, counts (255 up to 1e9), +-1e30, NaN, +-infinity, -0 or any 32 bits;
// - a vector3d: three of those;
// - a str: the empty text, names of the level's entities, files, signals and classes, unknown names,
//   1000 characters, printf formats, a path out of the data folder, or a null, stale or garbage word;
// - any other class: null, the never-written marker, the value of a name through the class's own
//   look-up (CLV), a handle of a live entity, widget or list of any class (the right one or not),
//   a word an earlier call answered, a handle gone stale, or any 32 bits.
// The level: a box world run by the real world, an entity maker and the game object on the
// recording renderer and the sound layer's double; a hero (a conglomerate with members, the real
// hero locomotion and goal) with his chase camera in the world's slots, a walker with an AI, a crate,
// a conglomerate door with its hinge, the front end's widget makers under the game's widget holder
// and HUD container with a text widget, an entity widget and lists of each kind. A level lasts
// across inputs (a hero is slow to make) until an input asks for an unload (its first byte) or its
// hero is gone: the level's unload then runs as the game's does, the input's calls run against no
// level with everything of the last one stale, and a fresh level is made. After each input the
// world runs one frame. An intended fatal error (the script machine's report naming the thread, or
// a function's own report) ends the input; a crash, a sanitizer report or a hang is a finding.
// Seeds: none needed (any bytes are an input).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ai/component/ai_component.h"
#include "ai/component/install_ai_core.h"
#include "core/base/context_stack.h"
#include "core/base/error_report.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_handle.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "entity/kinds/conglomerate.h"
#include "entity/kinds/entity_kinds.h"
#include "entity/maker/entity_maker.h"
#include "frontend/kinds/entity_view_widget.h"
#include "frontend/settings/game_settings.h"
#include "frontend/testing/frontend_double.h"
#include "frontend/widgets/timer_widget.h"
#include "frontend/widgets/widget.h"
#include "fuzz/sx_harness.h"
#include "hero/camera/chase_camera.h"
#include "hero/goal/zelvan_ai_goal.h"
#include "hero/locomotion/install_hero_locomotion.h"
#include "hero/locomotion/zelvan_locomotion.h"
#include "hero/script/hero_script_functions.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/input/key_binding_tables.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/saved_game_store.h"
#include "hwl/platform/settings_file.h"
#include "hwl/sound/testing/aud_double.h"
#include "script/script_executable.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/script_strings.h"
#include "script/vm_thread.h"
#include "scriptlib/classes/script_lists.h"
#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"
#include "tools/sxasm/sxasm.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/bonus_table.h"
#include "world/game/game.h"
#include "world/game/save_device_table.h"
#include "world/testing/box_world.h"

namespace {

using zv::entity;
using zv::pooled_string;

// The texts a str value may be.
std::vector<std::string> text_pool() {
  std::vector<std::string> t = {"", "hello", "HERO", "hero", "CHASE_CAM", "QUILLO_CAM", "MOUSE_CAM", "CRATE",
                                "WALKER", "DOOR", "HINGE", "DOOR_HINGE", "BIP01 HEAD", "box", "entities\\box",
                                "NO_SUCH_NAME", "entity::DAMAGED", "trigger::ENTER", "%s%s%s%n%x%d%p%f",
                                "%999999999d", "..\\..\\..\\..\\etc\\passwd", "C:\\windows", "M1sample\\sample",
                                "run()", "entity", "widget", "num_list", "1024x768", "KEYBOARD_1",
                                "CONTROLLER_1", "MFG", "-1", "1e30", "nan"};
  t.push_back(std::string(1000, 'a'));
  t.push_back(std::string(300, '%') + "s");
  return t;
}

// The numbers a num value may be (besides any 32 bits).
const float num_pool[] = {0.0f,
                          1.0f,
                          -1.0f,
                          0.5f,
                          2.0f,
                          3.7f,
                          15.0f,
                          255.0f,
                          4096.0f,
                          65535.0f,
                          1e6f,
                          1e9f,
                          1e30f,
                          -1e30f,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          -0.0f,
                          1e-30f,
                          -2.5f};

// Reads the input front to back; past its end every value is 0.
struct reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint16_t half() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(byte()) << (8 * i);
    return w;
  }
};

uint32_t bits_of(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// One callable function: its class (for a member's object) and the value types after it.
struct callable {
  zv::script_library_class* cls = nullptr;  // null: a global
  zv::script_library_function* fn = nullptr;
  std::vector<std::string> types;
};

std::vector<std::string> signature_types(const std::string& sig) {
  std::vector<std::string> out;
  const size_t open = sig.find('('), close = sig.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open + 1) return out;
  const std::string list = sig.substr(open + 1, close - open - 1);
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    out.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

struct environment;
environment*& environment_holder();

// A level: the world and everything the harness put into it. Everything is the world's (or the
// game's) to delete; the level keeps handles, and the words scripts see.
struct level {
  zv::entity_handle hero, camera, walker, crate, door, hinge, member;
  std::vector<uint32_t> words;  // handles of the level's entities, widgets and lists
};

struct environment : zv::fuzzing::script_environment {
  environment() : script_environment("script_library") {
    zv::fuzzing::write_scratch_files(folder, {{"entities/box.ent", "NEWENT node box entity chunkend\n"},
                                              {"items/entities/dropshadow.ent", "NEWENT node dropshadow entity chunkend\n"},
                                              {"items/entities/marker.ent", "NEWENT node marker entity chunkend\n"}});
    zv::vm_thread::instruction_budget = 4096;
    gfx.install();
    zv::install_ai_core();
    zv::install_hero_locomotion();
    zv::install_zelvan_ai_goal();
    zv::install_entity_kinds();
    zv::install_script_library();
    zv::install_hero_script_functions();
    zv::get_scriptlib_services().register_script_library();
    table.resolve_parents();
    for (const char* name : {"script_controller", "script_mouse", "script_keyboard", "script_mfg"}) {
      zv::get_scriptlib_services().register_signal_names(name);
    }
    for (auto& [class_name, cls] : table.classes) {
      zv::script_library_class* c = &*cls;
      const bool global = std::string(class_name.c_str()) == "_global_slc";
      for (auto& [signature, fn] : c->functions) {
        callables.push_back({global ? nullptr : c, fn, signature_types(signature.c_str())});
      }
      class_names.emplace_back(class_name.c_str());
    }
    for (const std::string& t : text_pool()) texts.push_back(std::make_unique<zv::script_string>(pooled_string(t.c_str())));
    {
      zv::script_string gone(pooled_string("gone"));
      stale.push_back(gone.handle());
    }
    make_game();

    const zv::sxasm::output out = zv::sxasm::assemble("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n  RET\n");
    if (!out.ok) abort();
    write_executable(reinterpret_cast<const uint8_t*>(out.sx.data()), out.sx.size(), out.sxl.data(), out.sxl.size());
    exe.load("run.sx");
    exe.link_all();
    exe.frame_dt = 1.0f / 60.0f;
    object = exe.find_script_object("_t");
    instance = object->find_instance("__auto");
  }

  // The game, its input, settings and saves over the scratch folder (no file outside it is
  // written), as the fuzz_sx_run harness makes them.
  void make_game() {
    aud.define_sound("HELLO");
    for (zv::testing::scripted_input_device* d : {&pad, &keyboard, &mouse}) input.add_device(d);
    zv::input_manager::instance = &input;
    zv::settings_file_set_path((folder.substr(0, folder.size() - 1) + "\\Game.ini").c_str());
    zv::key_bindings::instance = &bindings;
    the_game = new zv::game();  // lives as long as the harness
    delete the_game->world;     // the harness makes its own levels
    the_game->world = nullptr;
    zv::set_root_folder(pooled_string(folder.c_str()));
    zv::forget_host_folders();
    zv::platform_services ps = zv::get_platform_services();
    zv::add_saved_game_services(ps);
    zv::set_platform_services(ps);
    save_devices.refresh(0);
    zv::fill_bonus_table();
    settings = new zv::game_settings();  // lives as long as the harness
    zv::install_script_widget_makers();
  }

  // A fresh level: the world, its hero with members and camera, a walker, a crate, a door with its
  // hinge, the widget holder and HUD with a text widget and an entity widget, lists of each kind.
  void make_level() {
    level_space = std::make_unique<zv::testing_support::box_world>();
    level_space->add_box(zv::vector3d(-100, -10, -100), zv::vector3d(100, 0, 100));
    world = new zv::world_dynamics_system();
    world->level_space = level_space.get();
    the_game->world = world;
    lv = level{};
    zv::world_dynamics_system& w = *world;

    auto* hero = new zv::conglomerate(zv::entity_id("HERO"), zv::entity_flavor::CONGLOMERATE, 0u);
    w.add_entity_to_list(hero);
    hero->set_abs_position(zv::vector3d(0.0f, 1.0f, 0.0f));
    hero->create_ai_interface();
    hero->ai->set_flags(zv::ai_interface::ACTIVE, true);
    for (const char* part : {"BIP01 HEAD", "BIP01 SPINE2", "BIP01 R HAND"}) {
      auto* m = new entity(zv::entity_id((std::string("HERO_") + part).c_str()), zv::entity_flavor::ENTITY, 0u);
      m->link->set_parent(hero);
      hero->add_member(m, pooled_string(part));
      w.add_entity_to_list(m);
      lv.member = m;
    }
    zv::ai_component& ai = *zv::ai_component::ai_of_entity(hero);
    ai.loco = new zv::zelvan_locomotion(&ai);
    ai.add_goal(new zv::zelvan_ai_goal(&ai, false, false, false));  // its trail markers on the bones
    w.add_always_active_entity(hero);
    auto* cam = new zv::chase_camera(zv::entity_id("CHASE_CAM"), hero);
    w.add_entity_to_list(cam);
    w.heroes[0] = hero;
    w.hero_cameras[0] = cam;
    w.hero_count = 1;
    zv::world_dynamics_system::global_hero = hero;
    zv::world_dynamics_system::global_chase_camera = cam;
    zv::zelvan_locomotion::of(hero)->set_camera(cam);
    the_game->current_camera = the_game->previous_camera = cam;
    lv.hero = hero;
    lv.camera = cam;

    auto* walker = new entity(zv::entity_id("WALKER"), zv::entity_flavor::ENTITY, 0u);
    w.add_entity_to_list(walker);
    walker->create_ai_interface();
    lv.walker = walker;
    auto* crate = new entity(zv::entity_id("CRATE"), zv::entity_flavor::ENTITY, 0u);
    w.add_entity_to_list(crate);
    lv.crate = crate;
    auto* door = new zv::conglomerate(zv::entity_id("DOOR"), zv::entity_flavor::CONGLOMERATE, 0u);
    w.add_entity_to_list(door);
    auto* hinge = new entity(zv::entity_id("DOOR_HINGE"), zv::entity_flavor::ENTITY, 0u);
    hinge->link->set_parent(door);
    door->add_member(hinge, pooled_string("HINGE"));
    w.add_entity_to_list(hinge);
    lv.door = door;
    lv.hinge = hinge;

    delete the_game->script_widget_layer;
    delete the_game->interface_layer;
    auto* holder = new zv::game_timer_widget("script widg holder", nullptr, 0, 0);
    the_game->script_widget_layer = holder;
    the_game->interface_layer = new zv::widget("interface", nullptr, 0.0f, 0.0f);
    auto* plain = new zv::widget("plain", holder, 10.0f, 10.0f);
    auto* shown = zv::create_script_entity_widget(holder, "entities\\box");
    for (const zv::ui_widget* u : {static_cast<zv::ui_widget*>(holder), static_cast<zv::ui_widget*>(plain),
                                   static_cast<zv::ui_widget*>(shown), the_game->interface_layer}) {
      lv.words.push_back(u->script_handle());
    }
    if (entity* e = shown->get_entity()) lv.words.push_back(e->script_handle());
    for (zv::entity_handle* h : {&lv.hero, &lv.camera, &lv.walker, &lv.crate, &lv.door, &lv.hinge, &lv.member}) {
      if (entity* e = h->get()) lv.words.push_back(e->script_handle());
    }
    // One list of each kind, made as a script makes them.
    zv::vm_thread* t = instance->spawn_thread(object->functions[1].get());
    for (const char* create : {"create_vector3d_list()", "create_num_list()", "create_entity_list()", "create_str_list()",
                               "create_widget_list()"}) {
      zv::script_library_function* f = table.find_class(pooled_string("_global_slc"))->find_function(pooled_string(create));
      t->stack.top = 0;
      if (f != nullptr && f->execute(t->stack, false) && t->stack.top >= 4) lv.words.push_back(t->stack.word_at(0));
    }
    instance->kill_threads(object->functions[1].get(), nullptr);
    // The last level goes before the process (and before the statics its making set up): the last
    // AI gives back the shared action pools.
    static const bool unloaded_at_exit = [] {
      std::atexit([] {
        if (environment_holder()->world != nullptr) environment_holder()->unload_level();
      });
      return true;
    }();
    (void)unloaded_at_exit;
  }

  // The level's unload, in the game's order: the world, the widget containers, the maker's cache,
  // every class's values; whatever scripts held of it goes stale.
  void unload_level() {
    for (uint32_t w : lv.words) remember_stale(w);
    for (uint32_t w : answered) remember_stale(w);
    answered.clear();
    the_game->world = nullptr;
    delete world;
    world = nullptr;
    delete the_game->interface_layer;
    the_game->interface_layer = nullptr;
    delete the_game->script_widget_layer;
    the_game->script_widget_layer = nullptr;
    maker.clear_cache();
    zv::script_lists::destroy_all();
    table.release_all_values();
    zv::slf_clear_static_strings();
    the_game->current_camera = the_game->previous_camera = the_game->current_microphone = zv::entity_handle();
    level_space.reset();
    lv = level{};
  }
  void remember_stale(uint32_t w) {
    if (w == 0) return;
    if (stale.size() >= 64) stale.erase(stale.begin());
    stale.push_back(w);
  }

  // The words of one value of that type, read from the input.
  void push_value(const std::string& type, reader& in, zv::vm_stack& s) {
    if (type == "num") {
      s.push_word(number(in));
    } else if (type == "vector3d") {
      for (int i = 0; i < 3; ++i) s.push_word(number(in));
    } else if (type == "str") {
      const uint8_t pick = in.byte();
      if (pick < 200) {
        s.push_word(texts[pick % texts.size()]->handle());
      } else {
        s.push_word(hostile_word(pick, in));
      }
    } else {
      s.push_word(object_word(type, in));
    }
  }
  uint32_t number(reader& in) {
    const uint8_t pick = in.byte();
    if (pick < 200) return bits_of(num_pool[pick % std::size(num_pool)]);
    return in.word();
  }
  uint32_t hostile_word(uint8_t pick, reader& in) {
    switch (pick % 4) {
      case 0: return 0;
      case 1: return zv::handle_table_base::marker;
      case 2: return stale.empty() ? 0 : stale[in.byte() % stale.size()];
      default: return in.word();
    }
  }
  uint32_t object_word(const std::string& type, reader& in) {
    const uint8_t pick = in.byte();
    if (pick < 64) {
      // The value of a name, through the class's own look-up (as a CLV operand).
      zv::script_library_class* cls = table.find_class(pooled_string(type.c_str()));
      if (cls != nullptr) return cls->find_instance(texts[pick % texts.size()]->text);
    }
    if (pick < 160 && !lv.words.empty()) return lv.words[pick % lv.words.size()];
    if (pick < 200 && !answered.empty()) return answered[pick % answered.size()];
    return hostile_word(pick, in);
  }

  // One call of c with arguments from the input on a fresh thread; false when it ended the input
  // with a fatal report.
  bool call(const callable& c, reader& in) {
    zv::vm_thread* t = instance->spawn_thread(object->functions[1].get());
    zv::vm_stack& s = t->stack;
    s.top = 0;
    if (c.cls != nullptr) s.push_word(object_word(c.cls->name.c_str(), in));
    for (const std::string& type : c.types) push_value(type, in, s);
    const int argument_top = s.top;
    bool done = c.fn->execute(s, false);
    // A call that waits is called again on its next runs, its arguments in place, a few times.
    for (int again = 0; !done && again < 3 && instance->has_thread(t, t->serial); ++again) {
      s.top = std::max(s.top, argument_top);
      done = c.fn->execute(s, true);
    }
    if (done && instance->has_thread(t, t->serial)) {
      for (int at = 0; at + 4 <= s.top && at < 16; at += 4) {
        const uint32_t w = s.word_at(at);
        if (w == 0) continue;
        if (answered.size() >= 64) answered.erase(answered.begin());
        answered.push_back(w);
      }
    }
    instance->kill_threads(object->functions[1].get(), nullptr);
    return true;
  }

  zv::gfx_recorder gfx;
  zv::context_stack context;
  zv::testing_support::aud_double aud;
  zv::testing::scripted_input_manager input;
  zv::testing::scripted_input_device pad{1, 32};
  zv::testing::scripted_input_device keyboard{9, 128};
  zv::testing::scripted_input_device mouse{10, 11};
  zv::key_binding_tables bindings;
  zv::save_device_table save_devices;
  zv::testing_support::scoped_instance<zv::entity_registry> registry;
  zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  zv::testing_support::frontend_double front_end;
  zv::entity_maker maker;
  zv::game* the_game = nullptr;
  zv::game_settings* settings = nullptr;
  std::unique_ptr<zv::testing_support::box_world> level_space;
  zv::world_dynamics_system* world = nullptr;
  level lv;
  std::vector<callable> callables;
  std::vector<std::string> class_names;
  std::vector<std::unique_ptr<zv::script_string>> texts;
  std::vector<uint32_t> stale;     // handles of what went: strings, entities, widgets, lists
  std::vector<uint32_t> answered;  // words earlier calls answered
  zv::script_executable exe;
  zv::script_object* object = nullptr;
  zv::script_object_instance* instance = nullptr;
};

environment*& environment_holder() {
  static environment* env = nullptr;
  return env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static environment* env = environment_holder() = new environment();  // lives as long as the harness
  if (size > 2048) return 0;
  reader in{data, size};
  const uint8_t mode = in.byte();
  const bool unloaded = (mode & 0x0F) == 0;
  if (env->world != nullptr && (unloaded || env->lv.hero.get() == nullptr)) env->unload_level();
  if (!unloaded && env->world == nullptr) env->make_level();
  try {
    for (int calls = 0; calls < 32 && !in.done(); ++calls) {
      const callable& c = env->callables[in.half() % env->callables.size()];
      env->call(c, in);
    }
    if (env->world != nullptr) env->world->frame_advance(1.0f / 60.0f);
  } catch (const zv::fatal_trap&) {
    env->instance->kill_threads(env->object->functions[1].get(), nullptr);
  }
  if (unloaded && env->world == nullptr) env->make_level();
  return 0;
}
