/*
 * Builds the texts of the web crate's two files, the entity through entity_file_writer and the
 * extension as a plain string.
 */
#include "tools/entity/sample_props.h"

#include "tools/entity/entity_file_writer.h"

namespace zv::tools::sample_props {

std::string web_crate_entity() {
  entity_file_writer w;
  w.new_format("web_crate");
  w.kind("manip");
  w.meshfile("crate");
  w.collide("capsule");
  w.chunk_end();
  return w.text();
}

std::string web_crate_extension() {
  // The first chunkend closes "CAPSULE:", the second "collision_data:".
  return "collision_data: CAPSULE: base 0 0.4 0 end 0 0.6 0 radius 0.4 chunkend chunkend\n"
         "physics: mass 1.0 chunkend\n"
         "manip_obj: light_obj damage " +
         std::to_string(web_crate_damage) + " smash_effect fx\\zvhitreacta chunkend\n";
}

}  // namespace zv::tools::sample_props
