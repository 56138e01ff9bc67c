/*
 * Builds a boss from the walker's mesh, bones and clip builders under a name, table and clips of
 * its own, and writes it with its feather missile and its sounds. The header's clips and sounds
 * arrays drive both the text that names each file and the loops in write_all that make the files,
 * so one new row there reaches both. write_all joins the outcomes in one flag and needs the game's
 * global sound definitions to be in place already.
 */
#include "tools/anmx/skornel_figure.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/anmx/walker.h"
#include "tools/entity/entity_file_writer.h"
#include "tools/pcmesh/pcmesh_writer.h"
#include "tools/wave/wave_writer.h"

namespace zv::tools::skornel_figure {

namespace {

using walker::number;

// The walker's own clips the skornel shares.
struct shared_clip {
  const char* set;
  const char* file;
};
// write_all does not write these files; the table only names them, so their clips must already be
// in the animation folder.
constexpr shared_clip shared_clips[] = {
    {"WALK", "walk"}, {"RUN", "run"}, {"IDLE", "idle"}, {"FACING", "turn"}, {"THROW", "throw"}};

anmx_description make_clip(const clip& c) {
  anmx_description d = walker::boss({c.set, c.file, c.length, c.mark});
  // boss lifts its clips by thrummer_lift, which is cleared here because this figure stands at the
  // walker's own height.
  d.floor_offset = 0.0f;
  return d;
}

}  // namespace

std::string extension_file() {
  std::string groups;
  for (const sound& s : sounds) groups += walker::sound_group_row(s.group, s.file, s.voice);
  return walker::extension_file("skornel", groups);
}

std::string anim_table() {
  std::string text = std::string("animation_root ") + walker::anim_root + "\nanimations:\n";
  for (const shared_clip& c : shared_clips) text += walker::anim_row(c.set, c.file);
  for (const clip& c : clips) text += walker::anim_row(c.set, c.file);
  return text + "chunkend\n";
}

std::string feather_entity_file() { return single_entity_text("skornel_feather", "thrown", "skornel_feather"); }

std::string feather_extension_file() {
  // Off the skornel itself, so that a volley never blows up in its hands.
  return "item: THROWN chunkend\nthrown_item_effects:\n  timer 3\n  damage: damage " + std::to_string(feather_damage) +
         " radius " + number(feather_radius) + " dont_hit_owner chunkend\n  throw: launch_force " +
         number(feather_speed) + " chunkend\nchunkend\n";
}

bool write_all(const std::string& data_folder) {
  namespace fs = std::filesystem;
  // Folder errors land in ec instead of being thrown, so only the writes below decide the result.
  std::error_code ec;
  const fs::path root(data_folder);
  const fs::path entities = root / walker::entity_folder, anims = root / walker::anim_folder,
                 items = root / "items" / "entities";
  for (const fs::path& p : {entities, anims, items}) fs::create_directories(p, ec);
  bool saved = write_file((entities / "skornel.ent").string(), walker::char_file("skornel")) &&
               write_file((entities / "skornel.pcmesh").string(), pcmesh_bytes(walker::mesh("skornel"))) &&
               write_file((entities / "skornel.enx").string(), extension_file()) &&
               write_file((entities / "skornel.tbl").string(), anim_table());
  for (const clip& c : clips) {
    saved = saved && write_file((anims / (std::string(c.file) + ".anml")).string(), anmx_bytes(make_clip(c)));
  }
  auto feather = pcmesh_room("skornel_feather", -0.05f, 0.05f, -0.05f, 0.05f, 0.1f, false, false);
  for (auto& m : feather.materials) m = pcmesh_texture_material("");
  for (auto& m : feather.meshes) {
    for (auto& a : m.attributes) a.color = 0xFF8040C0u;
  }
  // The sound definitions: the game's, then the skornel's sounds.
  std::ifstream global(root / "sounds" / "global.snd", std::ios::binary);
  std::ostringstream definitions;
  definitions << global.rdbuf();
  std::string snd = definitions.str();
  // A failed open or an empty file stops here, after the entity files and clips above have been
  // written.
  if (!global || snd.empty()) return false;
  // Without a final newline the first added line would run on from the last line of the global
  // definitions.
  if (snd.back() != '\n') snd += '\n';
  snd += "; The skornel's sounds (its sound groups name them).\n";
  constexpr uint32_t rate = 22050;
  // Over one frame of 1/60 s, 720 Hz makes 12 whole cycles and 1500 Hz makes 25.
  for (const sound& s : sounds) {
    saved = saved && write_file((root / "sounds" / (std::string(s.file) + ".wav")).string(),
                                sine_wave_bytes(s.hz, 0.5, s.seconds, rate));
    snd += std::string("sounds\\") + s.file + (s.voice ? " voice\n" : "\n");
  }
  saved = saved && write_file((root / "sounds" / "skornel_hangar.snd").string(), snd);
  return saved && write_file((items / "skornel_feather.ent").string(), feather_entity_file()) &&
         write_file((items / "skornel_feather.enx").string(), feather_extension_file()) &&
         write_file((items / "skornel_feather.pcmesh").string(), pcmesh_bytes(feather));
}

}  // namespace zv::tools::skornel_figure
