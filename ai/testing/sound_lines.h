#pragma once
// Voice lines for the AI tests: an entity gets a sound component whose groups are named lines,
// each of a few sounds defined in the recording sound layer (a group can be made of sounds that
// fail to load: it is there and plays nothing). And an eye that senses every entity, for the rules
// that count what an AI sees.

#include <initializer_list>
#include <string>

#include "ai/component/ai_component.h"
#include "ai/senses/ai_scanner.h"
#include "entity/base/entity.h"
#include "entity/sound/sound_group.h"
#include "entity/sound/sound_ifc.h"
#include "hwl/sound/testing/aud_double.h"

namespace zv::testing_support {

// Adds groups of those names to the entity's sound component (made when it has none), each of
// `sounds` sounds "<GROUP>_<i>"; with loadable false their sources fail to load.
inline void give_lines(aud_double& aud, entity& e, std::initializer_list<const char*> groups, int sounds = 1,
                       bool loadable = true) {
  sound_ifc& s = create_sound_ifc(e);
  if (s.groups == nullptr) s.groups = sound_group_table::create();
  node_vector<sound_group> more;
  for (const char* name : groups) {
    sound_group g;
    g.name = packed_name(name);
    for (int i = 0; i < sounds; ++i) {
      const std::string source = std::string(e.id.get_name().c_str()) + "_" + name + "_" + std::to_string(i);
      aud.define_sound(source.c_str(), loadable);
      sound_entry entry;
      entry.name = packed_name(source.c_str());
      entry.source = audLoadSound(source.c_str());
      entry.index = i;
      g.sounds.push_back(entry);
    }
    more.push_back(std::move(g));
  }
  s.groups->add_groups(more);
  for (sound_group& g : s.groups->groups) g.refill_pick_list();
}

// The group name of the sound an instance plays ("NEW_THREAT" of "A_NEW_THREAT_0"); empty for none.
inline std::string group_of_instance(aud_double& aud, const entity& e, audInstanceId id) {
  if (id == 0) return "";
  std::string source = aud.get_source_name(aud_instance_source(id));
  const std::string prefix = std::string(e.id.get_name().c_str()) + "_";
  if (source.rfind(prefix, 0) != 0) return source;
  source = source.substr(prefix.size());
  return source.substr(0, source.rfind('_'));
}

class seeing_eye : public eye_scanner {
public:
  using eye_scanner::eye_scanner;
  bool can_sense_entity(entity*, float) override { return true; }
};

// Replaces the AI's eye by one that senses everything.
inline void give_sight(ai_component& ai) {
  delete ai.eye;
  ai.eye = new seeing_eye(&ai);
}

}  // namespace zv::testing_support
