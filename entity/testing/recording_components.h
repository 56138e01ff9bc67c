#pragma once
// Test double of the component readers behind the entity files (entity/base/entity_file_hooks.h):
// the animation table, damage and sound components are plain owned components; each reader notes
// what it was asked in `log` and takes a section's tokens to its "chunkend".

#include <string>
#include <vector>

#include "core/files/chunk_file.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/base/section_tokens.h"

namespace zv::testing_support {

// Component readers that note what they are asked and take a section's tokens to its "chunkend".
struct recording_components {
  static inline std::vector<std::string> log;

  static void skip_section(chunk_file& file) {
    pooled_string token;
    while (section_tokens::next_in_section(file, token)) {
    }
  }
  static entity_file_hooks hooks() {
    entity_file_hooks h;
    h.make_anim = [](entity& e) {
      if (!e.anim) e.anim.adopt(new owned_interface(&e));
      log.push_back("anim made");
    };
    h.anim_load_file = [](entity&, const pooled_string& name, bool append) {
      log.push_back(std::string(append ? "anim append " : "anim load ") + name.c_str());
    };
    h.anim_share_table = [](entity& e, const entity&) {
      if (!e.anim) e.anim.adopt(new owned_interface(&e));
      log.push_back("anim shared");
    };
    h.damage_read = [](entity& e, chunk_file& file, const pooled_string& label) {
      if (!e.damage) e.damage.adopt(new damage_interface_base(&e));
      log.push_back(std::string("damage read '") + label.c_str() + "'");
      skip_section(file);
    };
    h.damage_copy_from = [](entity& e, const entity&) {
      if (!e.damage) e.damage.adopt(new damage_interface_base(&e));
      log.push_back("damage copied");
    };
    h.sound_read = [](entity& e, chunk_file& file, const pooled_string& label) {
      if (!e.sound) e.sound.adopt(new sound_ifc_base(&e));
      log.push_back(std::string("sound read '") + label.c_str() + "'");
      skip_section(file);
    };
    h.sound_share_groups = [](entity& e, const entity&) {
      if (!e.sound) e.sound.adopt(new sound_ifc_base(&e));
      log.push_back("sound shared");
    };
    return h;
  }
};

}  // namespace zv::testing_support
