/*
 * Derives the web foe's two entity files from the walker's text, adding only a damage interface
 * and an AI file.
 */
#include "tools/anmx/web_foes.h"

#include <filesystem>

#include "tools/anmx/anmx_writer.h"
#include "tools/anmx/walker.h"

namespace zv::tools::walker {

std::string web_foe_extension_file() {
  // Appended with no separator, so the walker's text must end where a new row can start.
  return extension_file() + "damage_interface: hit_points " + std::to_string(web_foe_hit_points) + " " +
         std::to_string(web_foe_hit_points) + " chunkend\nai: ai_file M1sample\\ai\\web_foe chunkend\n";
}

bool write_web_foes(const std::string& data_folder) {
  const std::filesystem::path entities = std::filesystem::path(data_folder) / entity_folder;
  // A failed first write skips the second; a failed second leaves the .ent behind.
  return write_file((entities / "web_foe.ent").string(), char_file()) &&
         write_file((entities / "web_foe.enx").string(), web_foe_extension_file());
}

}  // namespace zv::tools::walker
