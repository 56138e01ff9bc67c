// The readers of the entity components' data: an animation table file, a "sound_interface:"
// section (with its sound groups) and a "damage_interface:" section, in either chunk form; then
// the choices and plays that use what was read. The first byte chooses the reader (0, 1, 2 by its
// value modulo 3). Sounds come from the silent sound layer; only intended fatal reports may end a
// run.
#include <memory>

#include "core/base/random.h"
#include "entity/anim/anim_interface.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/damage/damage_interface.h"
#include "entity/sound/sound_ifc.h"
#include "fuzz/chunk_harness.h"

namespace {

using namespace zv;

void use_anims(anim_interface& a) {
  if (a.table == nullptr) return;
  for (auto& [set, alternatives] : a.table->sets) {
    int damage = 0;
    float time = 0, var = 0;
    unsigned flags = 0;
    a.choose_anim(set, &damage, &time, &var, &flags);
    a.choose_anim_by_value(set, 3, nullptr, nullptr, nullptr, nullptr);
    a.extract_given_anim_info_id_map_anim(set, static_cast<int>(alternatives.size()) - 1, &damage, nullptr,
                                          nullptr, &flags);
  }
}

void use_sounds(sound_ifc& s) {
  if (s.groups == nullptr) return;
  for (sound_group& g : s.groups->groups) {
    for (int i = 0; i < 4; ++i) s.play_3d_sound_grp(g.name, 1.0f, 1.0f);
    s.play_3d_sound_grp_index(g.name, 0, 1.0f, 1.0f);
  }
  s.frame_advance(0.1f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::scratch_files scratch("entity_components");
  static entity_registry* registry = [] {
    body_part_table::instance = new body_part_table;
    return entity_registry::instance = new entity_registry;
  }();
  (void)registry;
  if (size == 0) return 0;
  const int reader = data[0] % 3;
  const char* name = scratch.write(data + 1, size - 1);
  zv_srand(1);
  auto e = std::make_unique<entity>(entity_id(), uint32_t{0});
  try {
    if (reader == 0) {
      anim_interface& a = create_anim_interface(*e);
      a.load_file(pooled_string(name), false);
      use_anims(a);
    } else {
      chunk_file file;
      file.open(pooled_string(name), chunk_file::open_read);
      if (reader == 1) {
        sound_ifc& s = create_sound_ifc(*e);
        s.read(file);
        use_sounds(s);
      } else {
        damage_interface& d = create_damage_interface(*e);
        d.read(file);
        d.apply_damage(nullptr, 50, DAMAGE_EXPLOSIVE, {}, {}, 0, {}, {});
        damage_interface::area_damage(vector3d(), 10.0f, 3, true);
      }
    }
  } catch (const fatal_trap&) {
  }
  return 0;
}
