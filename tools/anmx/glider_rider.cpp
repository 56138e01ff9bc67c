/*
 * Produces the entity, extension and AI texts for a rider, his glider and his bladewing, and
 * writes them with their meshes below a data folder. The text functions touch no disk; write_all
 * calls them and picks the file names. The pieces find each other by name: an extension names its
 * AI file, an entity its mesh, and glider_link joins the rider's seat to the glider. The rider
 * borrows the hero's figure and animation table, so the hero's own files must be written too for
 * his clips to be found.
 */
#include "tools/anmx/glider_rider.h"

#include <filesystem>
#include <string>

#include "tools/anmx/hero.h"
#include "tools/anmx/walker.h"
#include "tools/entity/entity_file_writer.h"
#include "tools/pcmesh/pcmesh_writer.h"
#include "tools/write_file.h"

namespace zv::tools::glider_rider {

namespace {

using walker::number;

// A plain entity of one mesh of its own name.
std::string mesh_entity(const char* name) { return single_entity_text(name, "entity", name); }

}  // namespace

std::string rider_char_file() {
  // The hero's conglomerate under the rider's name: the same members, mesh and bones.
  std::string text = hero::char_file();
  const std::string from = "node zelvan", to = "node plrgrelk";
  // Replaces the first match alone, which renames the character node; mentions of the hero's mesh
  // keep their name. If the text has no such node, it is returned unchanged.
  if (const size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string rider_extension_file() {
  // The animation line points into the hero's folder, which is why write_all writes no table or
  // clips for the rider. The AI path has no extension; the file behind it is plrgrelk.ai.
  return "collision_data: CAPSULE: base 0 -0.5 0 end 0 0.5 0 radius 0.5 chunkend chunkend\n"
         "physics: mass 1.0 chunkend\n"
         "animation: ani_file characters\\zelvan\\zelvan.tbl chunkend\n"
         "ai: ai_file characters\\plrgrelk\\plrgrelk chunkend\n";
}

std::string rider_ai_file() {
  // The limits and seat height come from the header's constants, so tests that compute with those
  // stay in step with the file. Each block needs its own chunkend: of the last three, the first
  // closes player_grelk, the second goals and the third the whole file.
  return "locomotion:\n"
         "  type zelvan\n"
         "  jump_force 20\n"
         "  double_jump_force 15\n"
         "  jump_xz_move_speed 7.5\n"
         "  double_jump_xz_move_speed 12.5\n"
         "  min_x " + number(min_x) + " max_x " + number(max_x) + "\n"
         "  min_z " + number(min_z) + " max_z " + number(max_z) + "\n"
         "  min_height " + number(min_height) + " max_height " + number(max_height) + "\n"
         "  simple_glider_controls\n"
         "chunkend\n"
         "vehicle:\n"
         "  offset: " + glider_link + " pos 0 " + number(seat_height) + " 0 chunkend\n"
         "chunkend\n"
         "goals:\n"
         "  player_grelk:\n"
         "    bladewing_cost 5\n"
         "  chunkend\n"
         "chunkend\n"
         "chunkend\n";
}

// The one name serves as both node and mesh, so it must match the mesh built in write_all.
std::string glider_entity_file() { return mesh_entity("plrglider"); }

std::string glider_extension_file() { return "ai: ai_file items\\entities\\plrglider chunkend\n"; }

std::string glider_ai_file() {
  // The sample rifle stands in for both autocannons.
  return "locomotion:\n"
         "  type heli\n"
         "  run_speed " + number(glider_run_speed) + "\n"
         "  walk_speed " + number(glider_walk_speed) + "\n"
         "  accel 4\n"
         "  decel 6\n"
         "  avoidance_radius 1\n"
         "chunkend\n"
         "vehicle:\n"
         "  name " + glider_link + "\n"
         "chunkend\n"
         "weapons:\n"
         "  weapon: items\\entities\\rifle id l_ac chunkend\n"
         "  weapon: items\\entities\\rifle id r_ac chunkend\n"
         "chunkend\n"
         "goals:\n"
         "  vehicle: chunkend\n"
         "chunkend\n"
         "chunkend\n";
}

std::string bladewing_entity_file() { return mesh_entity("plrbladewing"); }

// The path is relative to the data folder and must agree with bladewing_folder and the
// plrbladewing.ai written there.
std::string bladewing_extension_file() { return "ai: ai_file characters\\plrbladewing\\plrbladewing chunkend\n"; }

std::string bladewing_ai_file() {
  // A flier that keeps near its leader; its combat goal joins it once there is one.
  return "locomotion:\n"
         "  type winged\n"
         "  forward_speed 6\n"
         "  up_speed 3\n"
         "  down_speed 4\n"
         "  accel 6\n"
         "  decel 8\n"
         "  avoidance_radius 0.5\n"
         "  turn_rate 15\n"
         "chunkend\n"
         "goals:\n"
         "  follow: chunkend\n"
         "chunkend\n"
         "chunkend\n";
}

bool write_all(const std::string& data_folder) {
  namespace fs = std::filesystem;
  // Passing ec makes create_directories report errors instead of throwing. The code is not
  // examined, so the return value rests on the file writes alone.
  std::error_code ec;
  const fs::path root(data_folder);
  for (const char* folder : {rider_folder, glider_folder, bladewing_folder}) fs::create_directories(root / folder, ec);
  const fs::path rider = root / rider_folder, glider = root / glider_folder, wing = root / bladewing_folder;
  // The glider a flat board, the bladewing a small block.
  const auto board = pcmesh_room("plrglider", -0.6f, 0.6f, -1.0f, 1.0f, 0.2f, false, false);
  // The mesh name repeats the one in bladewing_entity_file, as the board's does for the glider.
  const auto block = pcmesh_room("plrbladewing", -0.3f, 0.3f, -0.3f, 0.3f, 0.3f, false, false);
  // The chain stops at the first failed write; files written before it stay on disk. The rider's
  // mesh is saved as zelvan.pcmesh because his entity text still asks for the hero's mesh by that
  // name.
  return write_file(rider / "plrgrelk.ent", rider_char_file()) &&
         write_file(rider / "plrgrelk.enx", rider_extension_file()) &&
         write_file(rider / "plrgrelk.ai", rider_ai_file()) &&
         write_file(rider / "zelvan.pcmesh", pcmesh_bytes(hero::mesh())) &&
         write_file(glider / "plrglider.ent", glider_entity_file()) &&
         write_file(glider / "plrglider.enx", glider_extension_file()) &&
         write_file(glider / "plrglider.ai", glider_ai_file()) &&
         write_file(glider / "plrglider.pcmesh", pcmesh_bytes(board)) &&
         write_file(wing / "plrbladewing.ent", bladewing_entity_file()) &&
         write_file(wing / "plrbladewing.enx", bladewing_extension_file()) &&
         write_file(wing / "plrbladewing.ai", bladewing_ai_file()) &&
         write_file(wing / "plrbladewing.pcmesh", pcmesh_bytes(block));
}

}  // namespace zv::tools::glider_rider
