// The scene and instance file readers, the way a level load reads them: the bundled sample level
// (its terrain, doors, entity files and hero; the level script assembled once at start) is copied
// into the scratch data folder, one of its two files is replaced by the input, and the whole level
// is loaded into a fresh world on the real entity maker, terrain, collision queries and script
// machine, with a recording renderer. Only intended fatal reports may end a run; everything made is
// freed with the world.
//
// The level script is the sample's, with the whole script library registered (the names of the
// entity signals and of the signal sources' signals and the damage readers as the program has
// them), and five objects of the harness's own, whose constructors take a vector3d and a number,
// an entity, a switch, a polytube, a scene animation and a beam, an item and a gun, and a scanner
// and a trigger, so that "script_instances:" entries read their values through the classes'
// readers, entity, switch, polytube, beam, item, gun, scanner and trigger names included.
//
// Input: the first byte chooses the file, bit 0 the instance file (else the scene file), bit 1 the
// binary form (the tag "NIBF" is put before the rest). The scene file goes through the level load
// itself; the level load reads an instance file as text only, so a binary one is read after a load
// of the sample level, as one more instance file through the same reader.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ai/cues/cue_functions.h"
#include "core/base/context_stack.h"
#include "core/config/startup_options.h"
#include "core/files/chunk_file.h"
#include "core/signal/signal_manager.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_names.h"
#include "entity/damage/damage_interface.h"
#include "entity/kinds/switch_obj.h"
#include "entity/maker/entity_maker.h"
#include "entity/sound/sound_ifc.h"
#include "fuzz/fuzz_files.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "items/items_services.h"
#include "items/level_objects/install_level_objects.h"
#include "script/script_library.h"
#include "scriptlib/install_script_library.h"
#include "scriptlib/scriptlib_services.h"
#include "tools/sxasm/sxasm.h"
#include "visual/testing/mesh_text_reader_double.h"
#include "world/collision/world_queries.h"
#include "world/dynamics/world_dynamics_system.h"

namespace {

using namespace zv;
using namespace zv::testing_support;

// The sample game's data folder in the source tree. A shared compiler cache makes the source's name
// relative to the build folder, where the harness itself is.
std::filesystem::path sample_data() {
  std::filesystem::path source(__FILE__);
  if (source.is_relative()) source = std::filesystem::read_symlink("/proc/self/exe").parent_path() / source;
  return source.lexically_normal().parent_path().parent_path() / "data";
}

std::string read_host(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) abort();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!fuzzing::write_scratch_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size())) abort();
}

// The sample level without its ledge, whose collision mesh is made at build time: the scene file,
// the instance file, and everything they name (the hero a capsule).
void write_level(const std::string& root) {
  const std::filesystem::path data = sample_data();
  for (const char* name : {"M1sample/sample.scn", "M1sample/rooms.terx", "M1sample/door_w.txtmesh",
                           "M1sample/door_e.txtmesh", "entities/marker.ent", "entities/crate.ent",
                           "entities/crate.enx", "entities/post.ent", "entities/post.enx", "fx/spraytesta.ent",
                           "fx/tool_marker_fx.ent", "fx/tool_marker.ent"}) {
    write_text(root + name, read_host(data / name));
  }
  // The game's hero is made at build time; a capsule stands in for him.
  write_text(root + "characters/zelvan/zelvan.ent", "NEWENT node zelvan entity collide capsule x chunkend\n");
  write_text(root + "characters/zelvan/zelvan.enx",
             "collision_data: CAPSULE: base 0 0.5 0 end 0 1.5 0 radius 0.5 chunkend chunkend\n"
             "physics: mass 1.0 chunkend\n");
  write_text(root + "M1sample/sample.sin",
             "entities:\n  entity HERO_START marker pos 0 0 0 chunkend\n"
             "  entity CRATE_WEST crate pos -8 2 1 chunkend\n  entity POST_HALL post pos 2 0 3 chunkend\n"
             "  entity DOOR_WEST marker pos -4 0 -2 status 10485760 chunkend\n"
             "chunkend\n"
             "paths:\n  HALL_WALK node -8 0 0 0 node 8 0 0 0 edge 0 1 1.0 256 chunkend\nchunkend\n");
  const sxasm::output script =
      sxasm::assemble(read_host(data / "M1sample/sample.sc") +
                      "object probe standard\ndata 16\nfunc probe(vector3d,num) member\n  RET\n"
                      "object holder standard\ndata 4\nfunc holder(entity) member\n  RET\n"
                      "object named standard\ndata 16\nfunc named(switch_obj,polytube,scene_anim,beam) member\n  RET\n"
                      "object armed standard\ndata 8\nfunc armed(item,gun) member\n  RET\n"
                      "object watched standard\ndata 8\nfunc watched(scanner,trigger) member\n  RET\n");
  if (!script.ok) abort();
  write_text(root + "M1sample/sample.sx", script.sx);
  write_text(root + "M1sample/sample.sxl", std::string(script.sxl.begin(), script.sxl.end()));
}

// What one level load stands on; made fresh for each input.
struct level_load {
  level_load() {
    set_script_registration_step(script_registration_step::ai_cue_functions, register_ai_cue_functions);
    install_script_library();
    get_scriptlib_services().register_script_library();
    classes->resolve_parents();
    gfx.install();
    install_world_collision();
    // The scene's "triggers:" entries go to a trigger manager, as the program's.
    install_level_objects();
    get_items_services().create_trigger_manager();
    maker = std::make_unique<entity_maker>();
    world = std::make_unique<world_dynamics_system>();
  }
  ~level_load() {
    get_items_services().delete_all_triggers();  // they hold the world's regions
    world.reset();
    maker.reset();
    collision_bank::clear();
  }

  scoped_instance<startup_options> options{startup_options::defaults_only{}};
  scoped_instance<context_stack> context;
  scoped_instance<script_class_table> classes;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  test::mesh_text_reader_double meshes;
  std::unique_ptr<entity_maker> maker;
  std::unique_ptr<world_dynamics_system> world;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& root = fuzzing::scratch_data_folder("scene_files");
  static file_manager* files = [] {
    write_level(root);
    new signal_manager();  // kept for the run, as the program keeps its own
    register_entity_signal_names();
    register_switch_signal_names();
    // The signals the level script hangs callbacks on, named as the application names them.
    install_script_library();
    for (const char* name : {"script_controller", "script_mouse", "script_keyboard", "script_mfg"}) {
      get_scriptlib_services().register_signal_names(name);
    }
    install_damage_hooks();
    install_sound_file_hooks();
    return fuzzing::make_scratch_file_manager(root, "[.ENT]\n\\ENTITIES\\\n");
  }();
  files->reset_level();
  if (size == 0) return 0;
  const bool instance_file = (data[0] & 1) != 0;
  const bool binary = (data[0] & 2) != 0;
  std::string bytes = binary ? "NIBF" : "";
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);

  // The input replaces its file; the other one is the sample's.
  static const std::string scene = read_host(sample_data() / "M1sample/sample.scn");
  static const std::string instances = read_host(root + "M1sample/sample.sin");
  const bool through_load = !(instance_file && binary);
  write_text(root + "M1sample/sample.scn", instance_file ? scene : bytes);
  write_text(root + "M1sample/sample.sin", instance_file && through_load ? bytes : instances);
  if (!through_load) write_text(root + "M1sample/extra.sin", bytes);

  level_load level;
  try {
    level.world->load_scene(pooled_string("M1sample\\sample"), pooled_string("zelvan"));
    if (!through_load) {
      chunk_file file;
      file.open(pooled_string("M1sample\\extra.sin"), chunk_file::open_read);
      level.world->read_scene(file, pooled_string("M1sample\\"), true);
    }
  } catch (const fatal_trap&) {
  }
  return 0;
}
