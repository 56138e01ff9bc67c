// Runs random linked code against the whole script library: the input is the code of "run(num)"
// in an executable whose link list names the object, a few texts, a signal and every class and
// signature the master registration made. Before the load, each operand that names a link entry is
// turned into one that links (a library call into one of the registered functions, chosen by its
// immediate), so random code calls every function with random words. The level the functions
// reach is a world without terrain and without an entity maker, one entity (CRATE, which class
// values may name), one beam (LASER, whose effects go after each input) and one widget; a game made on the recording renderer, the sound layer's double
// (two sounds loaded), a scripted input manager with a pad, a keyboard and a mouse, the real
// key-binding tables and a Game.ini in the scratch folder; the real settings over the saved-game
// folders there, the filled bonus table, and the front end's widget makers under the level's
// script widget holder and HUD container, which go with every script widget after each input.
// Every run is bounded by an instruction budget; an intended fatal error is not a crash. The
// lists made, the signals hung on the game's signallers, the sounds, the queued movies and what
// the doubles recorded go after each input.
// Seeds: corpus/sx_run/, written by the harness itself (LLVMFuzzerInitialize below).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/signal/signal.h"
#include "core/signal/signaller.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "frontend/widgets/timer_widget.h"
#include "frontend/widgets/widget.h"
#include "core/testing/call_log.h"
#include "core/files/host_path.h"
#include "core/files/os_file.h"
#include "frontend/kinds/entity_view_widget.h"
#include "frontend/settings/game_settings.h"
#include "frontend/testing/frontend_double.h"
#include "fuzz/sx_harness.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "hwl/input/key_binding_tables.h"
#include "hwl/input/testing/scripted_input.h"
#include "hwl/platform/platform_api.h"
#include "hwl/platform/saved_game_store.h"
#include "hwl/platform/settings_file.h"
#include "hwl/sound/testing/aud_double.h"
#include "script/script_executable.h"
#include "script/script_handles.h"
#include "script/script_library.h"
#include "script/script_object.h"
#include "script/vm_opcodes.h"
#include "script/vm_thread.h"
#include "scriptlib/classes/script_lists.h"
#include "scriptlib/conventions/static_strings.h"
#include "scriptlib/install_script_library.h"
#include "visual/effects/beam.h"
#include "scriptlib/scriptlib_services.h"
#include "tools/sxasm/sxasm.h"
#include "world/game/bonus_table.h"
#include "world/game/game.h"
#include "world/game/save_device_table.h"
#include "world/level_world.h"

namespace {

class fuzz_signaller : public zv::signaller {
public:
  void construct_signal_list() override { make_signal_list(4); }
};

// A running level without terrain: its dilation and frame step are what the functions change.
class bare_level : public zv::level_world {
public:
  zv::level_terrain* get_terrain() override { return nullptr; }
  std::span<zv::entity* const> get_entities() const override { return {}; }
  bool is_hero(const zv::entity*) const override { return false; }
  bool world_segment_query(const zv::vector3d&, const zv::vector3d&, zv::level_region_entry*, uint32_t, zv::vector3d&,
                           zv::vector3d&, zv::level_region_entry**, zv::entity**) override {
    return false;
  }
  float get_time_dilation() const override { return dilation; }
  void set_time_dilation(float d) override { dilation = d; }
  float get_frame_step() const override { return 1.0f / 60.0f; }
  float dilation = 1.0f;
};

// Link entries of run(): the object, the texts, the signal, then the classes and the signatures.
constexpr int object_link = 0;
const char* const texts[] = {"num",  "hello",        "EAST",       "5.000", "NULL",
                             "CRATE", "CONTROLLER_1", "KEYBOARD_1", "MFG",   "1024x768", "LASER"};
constexpr int first_text = 3;
constexpr int text_count = 11;
constexpr int signal_link = first_text + text_count;

struct library_call {
  uint16_t class_link;
  uint16_t signature_link;
};

struct environment : zv::fuzzing::script_environment {
  environment() : script_environment("sx_run") {
    zv::install_script_library();
    zv::get_scriptlib_services().register_script_library();
    table.resolve_parents();
    signals.register_signal(zv::pooled_string("test::S1"), 1);
    zv::script_executable::application_signaller = &app;
    zv::vm_thread::instruction_budget = 4096;
    zv::level_world::instance = &level;
    crate = new zv::entity(zv::entity_id("CRATE"), zv::entity_flavor::ENTITY, 0u);
    widget = new zv::testing_support::fake_widget("HUD", "");
    make_game();
    laser = new zv::beam(zv::entity_id("LASER"), 0u);

    std::vector<std::string> strings = {"_f", "run", "helper"};
    for (const char* t : texts) strings.emplace_back(t);
    strings.emplace_back("test::S1");
    // Every class can name an instance (CLV); those with functions are called too.
    for (auto& [class_name, cls] : table.classes) {
      const int class_link = static_cast<int>(strings.size());
      classes.push_back(static_cast<uint16_t>(class_link));
      class_names.emplace_back(class_name.c_str());
      strings.emplace_back(class_name.c_str());
      for (auto& [signature, fn] : cls->functions) {
        calls.push_back({static_cast<uint16_t>(class_link), static_cast<uint16_t>(strings.size())});
        call_names.push_back(std::string(class_name.c_str()) + " " + signature.c_str());
        strings.emplace_back(signature.c_str());
      }
    }
    links = static_cast<int>(strings.size());
    std::string table_text = "strngtbl " + std::to_string(strings.size());
    for (const std::string& s : strings) table_text += " \"" + s + "\"";
    std::string link_list = "links " + std::to_string(strings.size());
    for (size_t i = 0; i < strings.size(); ++i) link_list += " " + std::to_string(i);
    sx_head = table_text + "\nscrobjs\nscrobj 0 global statsize 16 datasize 16 Nfuncs 3\n"
              "  func 0 parmsize 0 links 0 codesiz 2 code 0\n"
              "  func 1 Nparms 1 " + std::to_string(first_text) + " parmsize 8 " + link_list + " codesiz ";
    sx_tail = " code 4\n  func 2 Nparms 1 " + std::to_string(first_text) + " parmsize 4 " + link_list +
              " codesiz 2 code 2\nchunkend\n";
  }

  // Every operand that names a link entry names one that links, by the same framing the linker
  // walks the code with.
  void make_operands_link(std::vector<uint8_t>& code, size_t first_word) const {
    const size_t words = code.size() / 2;
    auto word = [&](size_t i) { return static_cast<uint16_t>(code[2 * i] | (code[2 * i + 1] << 8)); };
    auto set = [&](size_t i, uint16_t v) {
      code[2 * i] = static_cast<uint8_t>(v & 0xFF);
      code[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    };
    for (size_t at = first_word; at < words;) {
      const uint16_t w = word(at);
      const int mode = w & 0x7F;
      const size_t imm = at + 1 + ((w & zv::VM_SIZE_FLAG) ? 1 : 0);
      const size_t count = static_cast<size_t>(zv::vm_immediate_words(mode));
      if (imm + count > words) break;
      const uint16_t hi = count > 0 ? word(imm) : 0;
      const uint16_t lo = count > 1 ? word(imm + 1) : 0;
      switch (mode) {
        case zv::MODE_LFR: {
          const library_call& c = calls[lo % calls.size()];
          set(imm, c.class_link);
          set(imm + 1, c.signature_link);
          break;
        }
        case zv::MODE_CLV:
          set(imm, classes[hi % classes.size()]);
          set(imm + 1, static_cast<uint16_t>(first_text + lo % text_count));
          break;
        case zv::MODE_STR:
          if (hi < first_text || hi >= first_text + text_count) set(imm, static_cast<uint16_t>(first_text + hi % text_count));
          break;
        case zv::MODE_SDR: set(imm, object_link); set(imm + 1, static_cast<uint16_t>(lo % 16)); break;
        case zv::MODE_SFR: set(imm, object_link); set(imm + 1, static_cast<uint16_t>(lo % 3)); break;
        case zv::MODE_SIG:
        case zv::MODE_PSIG: set(imm, signal_link); break;
        default: break;
      }
      at = imm + count;
    }
  }

  void make_game() {
    gfx.install();
    aud.define_sound("HELLO");
    aud.define_sound("NUM");
    zv::sound_load("hello");
    zv::sound_load("num");
    for (zv::testing::scripted_input_device* d : {&pad, &keyboard, &mouse}) input.add_device(d);
    zv::input_manager::instance = &input;
    zv::settings_file_set_path((folder.substr(0, folder.size() - 1) + "\\Game.ini").c_str());
    zv::key_bindings::instance = &bindings;
    for (const char* name : {"script_controller", "script_mouse", "script_keyboard", "script_mfg"}) {
      zv::get_scriptlib_services().register_signal_names(name);
    }
    the_game = new zv::game();  // lives as long as the harness
    zv::level_world::instance = &level;
    // The menus' functions reach the real settings, saves and entity widgets.
    zv::set_root_folder(zv::pooled_string(folder.c_str()));
    zv::forget_host_folders();
    zv::platform_services ps = zv::get_platform_services();
    zv::add_saved_game_services(ps);
    zv::set_platform_services(ps);
    save_devices.refresh(0);
    zv::fill_bonus_table();
    settings = new zv::game_settings();  // lives as long as the harness
    zv::install_script_widget_makers();
    make_widget_holder();
  }
  // The level's two containers, made again as a level load makes them.
  void make_widget_holder() {
    delete the_game->script_widget_layer;
    delete the_game->interface_layer;
    the_game->script_widget_layer = new zv::game_timer_widget("script widg holder", nullptr, 0, 0);
    the_game->interface_layer = new zv::widget("interface", nullptr, 0.0f, 0.0f);
  }
  // What one input leaves in the game and the doubles.
  void reset_game() {
    zv::game& g = *the_game;
    for (zv::signaller* s : {static_cast<zv::signaller*>(g.controller_signallers[0]),
                             static_cast<zv::signaller*>(g.controller_signallers[1]),
                             static_cast<zv::signaller*>(g.keyboard_signaller), static_cast<zv::signaller*>(g.mouse_signaller),
                             static_cast<zv::signaller*>(&g.mfg)}) {
      s->clear_all_callbacks();
      s->destroy_signals();
      s->enable_signals();
    }
    // The focus managers scripts made go as at a level unload (the widgets below).
    if (zv::script_library_class* fm = table.find_class(zv::pooled_string("focus_manager"))) fm->release_values();
    if (!g.get_movie_queue().empty()) g.step_play_movies();
    g.reset_to_main();
    g.stop_music();
    for (const auto& in : aud.slots) {
      if (in.id != 0) aud.stop_sound(in.id);
    }
    aud.free_all_emitters();
    aud.calls.clear();
    input.effect.starts.clear();
    input.effect.steps.clear();
    input.effect.starts_allowed = true;
    input.bindings.clear();
    input.flags = 0;
    input.current_controller = 1;
    make_widget_holder();
    gfx.calls.clear();
    gfx.printed.clear();
    zv::testing_support::call_log().clear();
    // The beam's effects go (nothing advances them here, so they would pile up).
    laser->effects.clear();
  }

  fuzz_signaller app;
  bare_level level;
  zv::gfx_recorder gfx;
  zv::testing_support::aud_double aud;
  zv::testing::scripted_input_manager input;
  zv::testing::scripted_input_device pad{1, 32};
  zv::testing::scripted_input_device keyboard{9, 128};
  zv::testing::scripted_input_device mouse{10, 11};
  zv::key_binding_tables bindings;
  zv::game* the_game = nullptr;
  zv::save_device_table save_devices;
  zv::game_settings* settings = nullptr;
  zv::testing_support::scoped_instance<zv::entity_registry> registry;
  zv::testing_support::scoped_instance<zv::body_part_table> body_parts;
  zv::testing_support::frontend_double front_end;
  zv::entity* crate = nullptr;
  zv::beam* laser = nullptr;
  zv::ui_widget* widget = nullptr;
  std::vector<uint16_t> classes;
  std::vector<std::string> class_names;  // of classes, in its order
  std::vector<library_call> calls;
  std::vector<std::string> call_names;
  int links = 0;
  std::string sx_head, sx_tail;
};

// The seeds: the library's test scripts as run() bodies. A library call is written by its class and
// signature, a class value by its class and text ("CLV entity CRATE"), a text by its place in the
// texts above or by its name ("STR @hello"); all become the raw operands the harness turns into
// those calls and values.
const char* const seed_bodies[][48] = {
    {"PSH NUM 0.5", "BSL LFR _global_slc delay(num)", "BSL LFR _global_slc wait_frame()", "PSH NUM 0.25",
     "BSL LFR _global_slc dilated_delay(num)", "PSH NUM 0.5", "PSH NUM 1",
     "BSL LFR _global_slc wait_set_global_time_dilation(num,num)", "PSH NUM 1", "BSL LFR _global_slc abs_delay(num)",
     "PSH NUM 0.5", "PSH NUM 9", "PSH NUM 9", "PSH NUM 9", "BSL LFR _global_slc vo_delay(num,num,num,num)", "RET"},
    {"PSH NUM 3", "PSH NUM 0", "PSH NUM 4", "BSL LFR vector3d vector3d(num,num,num)", "PSH.12 SPR -12",
     "BSL LFR vector3d length()", "POP SDR #0", "PSH.12 SPR -12", "BSL LFR _global_slc normal(vector3d)",
     "PSH NUM 0", "BSL LFR vector3d operator/(num)", "PSH.12 SPR -12",
     "BSL LFR _global_slc angle_between(vector3d,vector3d)", "POP", "BSL LFR _global_slc to_str(vector3d)",
     "BSL LFR _global_slc str_length(str)", "RET"},
    {"PSH STR #0x00040000", "PSH STR #0x00050000", "PSH NUM 2.9", "BSL LFR _global_slc str_append(str,str,num)",
     "PSH NUM 2.5", "BSL LFR _global_slc str_unpend(str,num)", "PSH STR #0x00060000",
     "BSL LFR _global_slc strcmp(str,str)", "BSL LFR _global_slc to_str(num)", "DUP",
     "BSL LFR _global_slc clear_string(str)", "PSH NUM -10", "BSL LFR _global_slc random(num)",
     "BSL LFR _global_slc to_int_str(num)", "BSL LFR _global_slc lock_string_pool()", "RET"},
    {"BSL LFR _global_slc create_num_list()", "PSH SPR -4", "PSH NUM 1", "BSL LFR num_list add(num)", "PSH SPR -4",
     "PSH NUM 2", "BSL LFR num_list add(num)", "PSH SPR -4", "BSL LFR num_list begin()",
     "BSL LFR num_list_iterator operator++()", "DUP", "BSL LFR num_list_iterator get_num()", "POP", "PSH SPR -8",
     "PSH SPR -8", "BSL LFR num_list remove(num_list_iterator)", "BSL LFR num_list_iterator operator--()",
     "BSL LFR num_list_iterator get_num()", "POP", "POP", "BSL LFR _global_slc create_str_list()", "PSH SPR -4",
     "PSH STR #0x00040000", "BSL LFR str_list add(str)", "PSH SPR -4", "PSH NUM 0",
     "BSL LFR str_list get_index(num)", "PSH SPR -8", "PSH SPR -4", "BSL LFR str_list remove(str)",
     "BSL LFR _global_slc str_length(str)", "POP", "BSL LFR _global_slc destroy_str_list(str_list)", "RET"},
    {"PSH NUM 0", "BSL LFR _global_slc allow_suspend_thread(num)", "PSH STR #0x00050000",
     "BSL LFR _global_slc localize_thread_region(str)", "PSH NUM -5", "PSH NUM 0", "PSH NUM 0",
     "BSL LFR _global_slc localize_thread(vector3d)", "BSL LFR _global_slc globalize_thread()",
     "BSL LFR _global_slc get_global_time_dilation()", "BSL LFR _global_slc set_global_time_dilation(num)",
     "BSL LFR _global_slc systime_second()", "BSL LFR _global_slc time_inc()", "RET"},
    {"PSH CLV script_mfg MFG", "PSH NUM 31.9", "BSL LFR script_mfg raise_signal(num)", "PSH CLV script_mfg MFG",
     "PSH NUM 32", "BSL LFR script_mfg raise_signal(num)", "PSH CLV script_keyboard KEYBOARD_1",
     "BSL LFR signaller disable_signals()", "PSH CLV script_keyboard KEYBOARD_1", "PSH STR @hello",
     "BSL LFR signaller clear_callback(str)", "PSH CLV script_controller CONTROLLER_1", "PSH NUM 10",
     "BSL LFR script_controller is_button_pressed(num)", "POP", "PSH CLV script_controller CONTROLLER_1",
     "BSL LFR script_controller is_up_pressed()", "POP", "PSH CLV script_mfg MFG",
     "BSL LFR signaller clear_callbacks()", "RET"},
    {"PSH STR @hello", "BSL LFR _global_slc create_sound(str)", "DUP", "PSH NUM 1.5",
     "BSL LFR sound_instance set_volume(num)", "DUP", "BSL LFR sound_instance play()", "DUP",
     "BSL LFR sound_instance wait_for_play()", "BSL LFR sound_instance stop()", "PSH STR @hello", "PSH NUM 2.9",
     "PSH NUM 30.5", "BSL LFR _global_slc load_sound_ranges(str,num,num)", "POP", "PSH STR @num", "PSH NUM 1",
     "PSH NUM 2", "PSH NUM 3", "PSH NUM 0.5", "PSH NUM 1", "PSH NUM -1", "PSH NUM 8",
     "BSL LFR _global_slc play_3d_sound(str,vector3d,num,num,num,num)", "PSH STR @num",
     "BSL LFR _global_slc get_volume_by_type(str)", "POP", "PSH NUM 1", "BSL LFR _global_slc set_speaker_mode(num)",
     "PSH STR @hello", "BSL LFR _global_slc play_music(str)", "BSL LFR _global_slc stop_all_sounds()", "RET"},
    {"PSH STR @EAST", "PSH STR @NULL", "PSH NUM 2.9", "BSL LFR _global_slc load_level(str,str,num)", "PSH NUM 0.999",
     "BSL LFR _global_slc ingame_menu(num)", "PSH NUM 1", "BSL LFR _global_slc pause_game(num)", "PSH STR @hello",
     "BSL LFR _global_slc enqueue_movie(str)", "PSH NUM 3", "PSH NUM 99", "BSL LFR _global_slc set_keyboard_button(num,num)",
     "PSH NUM 3", "BSL LFR _global_slc set_controller_type(num)", "PSH NUM 0.5", "PSH NUM 1",
     "BSL LFR _global_slc vibrate_controller(num,num)", "BSL LFR _global_slc swap_button_function()", "POP",
     "PSH NUM 1", "BSL LFR _global_slc keyboard_key_name(num)", "POP", "PSH STR @hello",
     "BSL LFR _global_slc wait_keypress(str)", "RET"},
    {"PSH STR @1024x768", "PSH NUM 32", "BSL LFR _global_slc gfx_set_display_mode(str,num)", "PSH NUM 1",
     "BSL LFR _global_slc gfx_zbuffer_shown(num)", "POP", "PSH STR @5.000", "BSL LFR _global_slc preload_texture(str)",
     "BSL LFR _global_slc clear_screen()", "PSH NUM 0", "BSL LFR _global_slc gfx_get_display_mode(num)", "POP",
     "PSH NUM 30", "PSH NUM 0.1", "PSH NUM 0", "PSH NUM 1", "PSH NUM 0", "PSH NUM 0", "PSH NUM 0", "PSH NUM 1",
     "BSL LFR _global_slc wait_fps_test(num,num,vector3d,vector3d)", "POP", "RET"},
    {"PSH CLV entity CRATE", "PSH NUM 1", "PSH NUM 2", "PSH NUM 3", "BSL LFR entity set_rel_position(vector3d)",
     "PSH CLV entity CRATE", "PSH NUM 0", "PSH NUM 1", "PSH NUM 0", "PSH NUM 1.5", "PSH NUM 0.05",
     "BSL LFR entity wait_rotate(vector3d,num,num)", "PSH CLV entity CRATE", "PSH NUM 0", "PSH NUM 0", "PSH NUM 1",
     "PSH NUM 0.05", "BSL LFR entity wait_translate_WCS(vector3d,num)", "PSH CLV entity CRATE",
     "BSL LFR entity get_abs_position()", "POP.12", "PSH CLV entity CRATE", "PSH NUM 2",
     "BSL LFR entity raise_generic_signal(num)", "PSH CLV entity CRATE", "PSH NUM 1", "PSH NUM 2", "PSH NUM 3",
     "PSH NUM 5", "BSL LFR entity wait_prox(vector3d,num)", "PSH STR #0x00040000",
     "BSL LFR _global_slc create_entity(str)", "BSL LFR _global_slc destroy_entity(entity)", "PSH CLV entity CRATE",
     "BSL LFR entity get_name()", "BSL LFR _global_slc str_length(str)", "POP", "RET"},
    {"PSH CLV entity CRATE", "PSH NUM 2", "BSL LFR entity set_scale(num)", "PSH CLV entity CRATE", "PSH NUM 0",
     "PSH NUM 0", "PSH NUM 5", "PSH NUM 0.05", "BSL LFR entity wait_lookat(vector3d,num)", "PSH CLV entity CRATE",
     "PSH CLV entity NULL", "BSL LFR entity set_parent(entity)", "PSH CLV entity CRATE", "PSH CLV entity CRATE",
     "BSL LFR entity operator==(entity)", "POP", "PSH CLV entity CRATE", "BSL LFR entity suspend()",
     "PSH CLV entity CRATE", "PSH NUM 10.9", "BSL LFR entity apply_damage(num)", "PSH CLV entity CRATE",
     "BSL LFR entity get_sector_name()", "POP", "PSH CLV entity CRATE", "PSH NUM 0",
     "BSL LFR entity get_member(num)", "RET"},
    {"PSH STR @hello", "PSH STR @hello", "BSL LFR _global_slc create_text_block_widget(str,str)", "DUP",
     "BSL LFR widget show()", "DUP", "PSH NUM 320", "PSH NUM 240", "BSL LFR widget move_to(num,num)", "DUP",
     "PSH NUM 1", "PSH NUM 2", "PSH NUM 0", "PSH NUM 0", "BSL LFR widget move_to(num,num,num,num)", "DUP",
     "PSH NUM 40", "BSL LFR widget set_layer(num)", "DUP", "PSH NUM 4", "BSL LFR widget get_color(num)", "POP.12",
     "DUP", "BSL LFR widget get_text()", "POP", "BSL LFR _global_slc delete_widget(widget)",
     "PSH NUM 2.7", "BSL LFR _global_slc create_fluid_bar_widget(num)", "BSL LFR _global_slc to_text_block_widget(widget)",
     "BSL LFR widget is_faded()", "POP", "BSL LFR _global_slc create_timer_widget()", "BSL LFR widget hide()",
     "BSL LFR _global_slc create_focus_manager()", "POP", "BSL LFR _global_slc hide_all_widgets()",
     "PSH CLV entity CRATE", "BSL LFR _global_slc create_enemy_status_widget(entity)", "POP",
     "BSL LFR _global_slc get_widget_holder()", "BSL LFR _global_slc delete_widget(widget)", "RET"},
    {"PSH NUM 0", "PSH NUM 2", "BSL LFR _global_slc save_game(num,num)", "POP",
     "BSL LFR _global_slc invalidate_save_record()", "BSL LFR _global_slc save_game_to_last()", "POP", "PSH NUM 0",
     "PSH NUM 2", "BSL LFR _global_slc check_to_save(num,num)", "POP", "PSH NUM 9",
     "BSL LFR _global_slc get_game_level(num)", "POP", "PSH NUM 3", "PSH NUM 0", "PSH NUM 0", "PSH NUM 0",
     "BSL LFR _global_slc generic_func1(num,num,num,num)", "POP", "PSH NUM 7", "PSH NUM -1", "PSH NUM 0", "PSH NUM 0",
     "BSL LFR _global_slc generic_funca(num,num,num,num)", "POP", "PSH NUM 2", "PSH STR @hello", "PSH NUM 0",
     "PSH NUM 0", "BSL LFR _global_slc generic_funcb(num,str,num,num)", "POP", "PSH STR @hello",
     "BSL LFR _global_slc create_entity_widget(str)", "DUP", "PSH NUM 2", "PSH NUM 2",
     "BSL LFR entity_widget scale_to(num,num)", "DUP", "BSL LFR entity_widget stop_animation()",
     "BSL LFR entity_widget get_entity()", "POP", "RET"},
    {"PSH CLV beam LASER", "PSH NUM 255", "PSH NUM 0", "PSH NUM 0", "PSH NUM 127.9",
     "BSL LFR beam set_color(num,num,num,num)", "PSH CLV beam LASER", "PSH NUM 0", "PSH NUM 0", "PSH NUM 0",
     "PSH NUM 0", "PSH NUM 0", "PSH NUM 4", "BSL LFR beam set_point_to_point(vector3d,vector3d)",
     "PSH CLV beam LASER", "PSH NUM 0.05", "PSH NUM 0.3", "PSH NUM 0", "PSH NUM 0.5", "PSH NUM -1", "PSH NUM 0",
     "BSL LFR beam add_width_effect(num,num,num,num,num,num)", "PSH CLV beam LASER", "PSH SPR -8", "PSH NUM 1",
     "BSL LFR beam kill_effect(num,num)", "POP", "PSH CLV beam LASER", "PSH NUM 0",
     "BSL LFR beam set_collide_world(num)", "PSH CLV beam LASER", "BSL LFR beam hit_world()", "POP",
     "PSH CLV entity CRATE", "BSL LFR _global_slc to_beam(entity)", "POP", "BSL LFR _global_slc create_beam()",
     "POP", "RET"},
};

}  // namespace

// With ZV_SX_RUN_SEEDS=FOLDER the harness writes its seeds into FOLDER and ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = std::getenv("ZV_SX_RUN_SEEDS");
  if (folder == nullptr) return 0;
  environment env;
  int n = 0;
  for (const auto& body : seed_bodies) {
    std::vector<uint16_t> words;
    for (const char* line : body) {
      if (line == nullptr) break;
      std::string text = line;
      // A text by its name among the texts: "STR @hello".
      const size_t at = text.find("STR @");
      if (at != std::string::npos) {
        const std::string name = text.substr(at + 5);
        int k = 0;
        while (k < text_count && name != texts[k]) ++k;
        if (k == text_count) std::abort();
        text = text.substr(0, at) + "STR #" + std::to_string((first_text + k) << 16);
      }
      const size_t lfr = text.find("LFR ");
      // A named instance by its class and its text: "CLV script_mfg MFG".
      const size_t clv = text.find("CLV ");
      if (clv != std::string::npos) {
        const size_t space = text.find(' ', clv + 4);
        const std::string cls = text.substr(clv + 4, space - clv - 4);
        const std::string value = text.substr(space + 1);
        size_t c = 0, v = 0;
        while (c < env.class_names.size() && env.class_names[c] != cls) ++c;
        while (v < static_cast<size_t>(text_count) && value != texts[v]) ++v;
        if (c == env.class_names.size() || v == static_cast<size_t>(text_count)) std::abort();
        text = text.substr(0, clv) + "CLV #" + std::to_string((c << 16) | v);
      }
      if (lfr != std::string::npos) {
        const size_t space = text.find(' ', lfr + 4);
        const std::string cls = text.substr(lfr + 4, space - lfr - 4);
        const std::string signature = text.substr(space + 1);
        size_t k = 0;
        for (; k < env.calls.size(); ++k) {
          if (env.call_names[k] == cls + " " + signature) break;
        }
        if (k == env.calls.size()) std::abort();
        text = text.substr(0, lfr) + "LFR #" + std::to_string(k);
      }
      if (!zv::sxasm::encode_instruction(text, words)) std::abort();
    }
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
      bytes.push_back(static_cast<uint8_t>(w & 0xFF));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    const std::string path = std::string(folder) + "/seed_script_" + std::to_string(n++);
    if (!zv::fuzzing::write_scratch_file(path, bytes.data(), bytes.size())) std::abort();
  }
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static environment env;
  if (size > 4096) return 0;
  size &= ~static_cast<size_t>(1);
  std::vector<uint8_t> code = {0x00, 0x1E, 0x00, 0x1E};  // the constructor and the helper: RET
  code.insert(code.end(), data, data + size);
  env.make_operands_link(code, 2);
  const std::string text = env.sx_head + std::to_string(size / 2) + env.sx_tail;
  try {
    zv::script_executable exe;
    exe.load(env.write_executable(reinterpret_cast<const uint8_t*>(text.data()), text.size(), code.data(), code.size()));
    exe.link_all();
    exe.frame_dt = 1.0f / 60.0f;
    zv::script_object* obj = exe.find_script_object("_f");
    zv::script_object_instance* inst = obj->find_instance("__auto");
    zv::vm_thread* t = inst->spawn_thread(obj->functions[1].get());
    t->stack.push_word(inst->handle);
    t->stack.push_num(1.0f);
    // Passes of a bounded number of thread runs: threads started during a pass, and signal
    // callbacks, could otherwise multiply without end.
    for (int pass = 0; pass < 3; ++pass) {
      std::vector<std::pair<zv::vm_thread*, uint32_t>> runnable;
      for (auto& th : inst->threads) {
        if (runnable.size() == 32) break;
        runnable.emplace_back(th.get(), th->serial);
      }
      for (auto& [th, serial] : runnable) {
        if (inst->threads.size() > 256) break;
        if (inst->has_thread(th, serial)) inst->run_thread(th, pass == 2);
      }
      zv::signal* s = env.app.find_signal(1);
      if (s && s->callbacks().size() < 32 && inst->threads.size() < 256) s->raise();
    }
  } catch (const zv::fatal_trap&) {
  }
  zv::script_lists::destroy_all();
  env.reset_game();
  zv::slf_clear_static_strings();
  env.level.dilation = 1.0f;
  env.signals.clear_raised_signals();
  env.signals.destroy_compound_signals();
  env.app.destroy_signals();
  return 0;
}
