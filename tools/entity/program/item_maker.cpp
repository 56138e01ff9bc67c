// item_maker: writes the sample game's items (tools/entity/sample_items.h) into a data folder:
// under "items\entities\", the health pack's, the rifle's, the grenade's and the barrel's entity
// and extension files (their sound groups, tools/wave/sample_item_sounds.h), the rifle's effects'
// and the blast's entity files and one level mesh for each, and the searchlight's entity file.
//   item_maker DATA_FOLDER
#include <cstdio>
#include <string>

#include "tools/entity/entity_file_writer.h"
#include "tools/entity/sample_items.h"
#include "tools/pcmesh/pcmesh_writer.h"
#include "tools/wave/sample_item_sounds.h"
#include "tools/write_file.h"

namespace {

namespace items = zv::tools::sample_items;

using zv::tools::write_file;

// The searchlight: a scanner draws its own beam and has no mesh.
std::string scanner_file() { return zv::single_entity_text("searchlight", "scanner"); }

std::string entity_file(const char* name, const char* kind) { return zv::single_entity_text(name, kind, name); }

// The "sound_interface:" section of the named groups.
std::string sound_groups(std::initializer_list<const char*> groups) {
  std::string text = "sound_interface:\n  sound_groups:\n";
  for (const char* group : groups) {
    for (const zv::tools::item_sound& s : zv::tools::sample_item_sounds) {
      if (std::string(s.group) != group) continue;
      text += std::string("    soundgrp: name ") + s.group + " sound: file sounds\\" + s.file + " chunkend chunkend\n";
    }
  }
  return text + "  chunkend\nchunkend\n";
}

std::string health_pack_extension() {
  return "item: HEALTH count " + std::to_string(items::health_count) + " chunkend\n" + sound_groups({"PICK_UP"});
}

std::string rifle_extension() {
  const auto number = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return std::string(text);
  };
  const auto effect = [&](const char* file, float lifetime) {
    return std::string(" effect ") + file + " lifetime " + number(lifetime) + " cache " +
           std::to_string(items::effect_cache);
  };
  std::string text = "item: GUN chunkend\ngun_effects:\n";
  text += "  ammo: ammo_per_clip " + std::to_string(items::rifle_clip) + " reload_time " + number(items::rifle_refire) +
          " chunkend\n";
  text += "  damage: damage " + std::to_string(items::rifle_damage) + " chunkend\n";
  text += "  targeting: max_range " + number(items::rifle_range) + " chunkend\n";
  text += std::string("  orientation: drawn_limb ") + items::rifle_limb + " chunkend\n";
  text += "  muzzle_flash: offset " + number(items::muzzle_offset[0]) + " " + number(items::muzzle_offset[1]) + " " +
          number(items::muzzle_offset[2]) + effect(items::muzzle_flash, items::flash_lifetime) + " chunkend\n";
  text += "  ricochet:" + effect(items::ricochet, items::ricochet_lifetime) + " chunkend\n";
  text += "  bodyhit:" + effect(items::bodyhit, items::bodyhit_lifetime) + " chunkend\n";
  text += "chunkend\n";
  return text + sound_groups({"FIRE", "EMPTY", "RELOAD", "COCK"});
}

std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// The fuse's grenade and the barrel: bouncy without contact detonation, so that they bounce and lie
// until the fuse or a blast sets them off.
std::string thrown_extension(float timer) {
  return "item: THROWN chunkend\nthrown_item_effects:\n  timer " + number(timer) + "\n  damage: damage " +
         std::to_string(items::blast_damage) + " radius " + number(items::blast_radius) +
         " no_contact_detonate affect_switches chunkend\n  bounce: bouncy chunkend\n  explode: effect " +
         items::explosion + " lifetime " + number(items::explosion_lifetime) + " cache " +
         std::to_string(items::explosion_cache) + " chunkend\nchunkend\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: item_maker DATA_FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/items/entities/";
  bool saved =
      write_file(dir + "medkit.ent", entity_file("medkit", "item")) &&
      write_file(dir + "medkit.enx", health_pack_extension()) &&
      write_file(dir + "rifle.ent", entity_file("rifle", "gun")) && write_file(dir + "rifle.enx", rifle_extension()) &&
      write_file(dir + "grenade.ent", entity_file("grenade", "thrown")) &&
      write_file(dir + "grenade.enx", thrown_extension(items::grenade_timer)) &&
      write_file(dir + "barrel.ent", entity_file("barrel", "thrown")) &&
      write_file(dir + "barrel.enx", thrown_extension(1000.0f)) && write_file(dir + "searchlight.ent", scanner_file());
  // The thrummer's gauntlets and the venkar's laser and charged blaster: rifles under the names their
  // actions and shots fire by, drawn with the rifle's mesh. No clip: the bosses never reload, so
  // their guns never run dry.
  for (const char* gun : {"thrummer_gauntletl", "thrummer_gauntletr", "venkar_laser", "venkar_energy_blaster"}) {
    std::string extension = rifle_extension();
    const std::string clip = "ammo_per_clip " + std::to_string(items::rifle_clip);
    extension.replace(extension.find(clip), clip.size(), "ammo_per_clip 0");
    saved = saved && write_file(dir + gun + ".ent", zv::single_entity_text(gun, "gun", "rifle")) &&
            write_file(dir + gun + ".enx", extension);
  }
  for (const char* effect : {"muzzle_flash", "ricochet", "bodyhit", "explosion"}) {
    saved = saved && write_file(dir + effect + ".ent", entity_file(effect, "entity"));
  }
  for (const items::box& b : items::boxes) {
    auto mesh = zv::tools::pcmesh_room(b.name, -b.half, b.half, -b.half, b.half, b.height, false, false);
    for (auto& m : mesh.materials) m = zv::tools::pcmesh_texture_material(b.texture != nullptr ? b.texture : "");
    if (b.texture == nullptr) {
      for (auto& m : mesh.meshes) {
        for (auto& a : m.attributes) a.color = b.color;
      }
    }
    saved = saved && write_file(dir + b.name + ".pcmesh", zv::tools::pcmesh_bytes(mesh));
  }
  if (!saved) {
    std::fprintf(stderr, "item_maker: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
