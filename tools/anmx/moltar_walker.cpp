/*
 * Builds the moltar's character files, item files and clips by taking the walker's output and
 * adding to it. The extension and animation table texts come from the walker's functions, with the
 * rows of the header's tables joined on. write_all makes the folders, writes each text, then turns
 * each clip row into a file through clip_of. Nothing is kept between calls.
 */
#include "tools/anmx/moltar_walker.h"

#include <cstring>
#include <filesystem>

#include "tools/anmx/anmx_writer.h"
#include "tools/anmx/walker.h"
#include "tools/entity/entity_file_writer.h"

namespace zv::tools::moltar_walker {

namespace {

constexpr int attack_signal = 8;  // entity::ATTACK

anmx_description clip_of(const clip& c) {
  const float marks[] = {c.first_mark, c.second_mark, c.third_mark};
  // The walker's handling clip gives the arms' lift; its own mark is replaced by the clip's.
  anmx_description d = walker::handling({c.set, c.file, c.length, c.length});
  // Cleared on the first node even for the combo, whose signals go on another node, so that no
  // walker mark is left there.
  d.nodes[0].signals.clear();
  d.nodes[0].has_signals = false;
  const bool blows = std::strcmp(c.set, combo_set) == 0;
  // Points into d.nodes, so no node may be added or removed while it is in use. It stays on the
  // first node if no R_HAND is found.
  anmx_node* marked = &d.nodes[0];
  if (blows) {
    for (anmx_node& n : d.nodes) {
      if (n.name == "R_HAND") marked = &n;
    }
  }
  for (const float mark : marks) {
    // A mark of 0 counts; only negative ones mean none.
    if (mark < 0.0f) continue;
    marked->has_signals = true;
    // The signal is a bit mask: ATTACK_COMBO gets 1 << 8 = 256 at 0.3, 0.6 and 0.9, while
    // LONG_JUMP_LAUNCH gets 1 << 5 = 32 at 0.2.
    marked->signals.push_back({mark, 1u << (blows ? attack_signal : 5)});
  }
  if (!marked->signals.empty()) marked->signal_end_time = c.length;
  return d;
}

}  // namespace

std::string extension_file() {
  // The moltar's own groups join the walker's at the end of its sound groups.
  std::string groups;
  for (const sound_group& g : sound_groups) groups += walker::sound_group_row(g.group, g.file, g.voice);
  return walker::extension_file(entity_name, groups) + "damage_interface: hit_points " + std::to_string(hit_points) + " " + std::to_string(hit_points) +
         " chunkend\n";
}

std::string anim_table() {
  std::string text = walker::anim_table();
  std::string rows;
  for (const clip& c : clips) rows += walker::anim_row(c.set, c.file);
  // The rows go in before the last chunkend, so they stay inside the table's closing line. Without
  // a chunkend in the walker's text, insert would throw.
  text.insert(text.rfind("chunkend\n"), rows);
  return text;
}

std::string machete_entity_file() { return single_entity_text("moltar_machete", "melee", "rifle"); }

std::string machete_extension_file() { return "item: MELEE chunkend\n"; }

std::string knife_entity_file() { return single_entity_text("moltar_knife", "thrown", "grenade"); }

// A knife goes off as it touches something: a blow of a unit's reach.
std::string knife_extension_file() {
  // The first chunkend after the radius closes the damage section, the last one
  // thrown_item_effects.
  return "item: THROWN count " + std::to_string(knife_count) + " chunkend\nthrown_item_effects:\n  damage: damage " +
         std::to_string(knife_damage) + " radius 1 chunkend\nchunkend\n";
}

bool write_all(const std::string& data_folder) {
  namespace fs = std::filesystem;
  // Keeps create_directories from throwing; the result rests on the writes alone.
  std::error_code ec;
  const fs::path root(data_folder);
  fs::create_directories(root / walker::entity_folder, ec);
  fs::create_directories(root / walker::anim_folder, ec);
  fs::create_directories(root / "items" / "entities", ec);
  const fs::path entities = root / walker::entity_folder;
  const std::string name = entity_name;
  bool written = write_file((entities / (name + ".ent")).string(), walker::char_file()) &&
                 write_file((entities / (name + ".enx")).string(), extension_file()) &&
                 write_file((entities / (name + ".tbl")).string(), anim_table()) &&
                 write_file((root / "items" / "entities" / "moltar_machete.ent").string(), machete_entity_file()) &&
                 write_file((root / "items" / "entities" / "moltar_machete.enx").string(), machete_extension_file()) &&
                 write_file((root / "items" / "entities" / "moltar_knife.ent").string(), knife_entity_file()) &&
                 write_file((root / "items" / "entities" / "moltar_knife.enx").string(), knife_extension_file());
  for (const clip& c : clips) {
    // After the first failure no further clip is built or written, but files already written stay.
    written = written && write_file((root / walker::anim_folder / (std::string(c.file) + ".anml")).string(),
                                    anmx_bytes(clip_of(c)));
  }
  return written;
}

}  // namespace zv::tools::moltar_walker
