// An effect section as the weapons read it (ricochet:, bodyhit:, muzzle_flash:): the keys are read,
// the effect warmed up and its cache filled, then spawned from, kept, aged, shared and released.
#include "core/base/random.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "fuzz/chunk_harness.h"
#include "fuzz/item_harness.h"
#include "items/effects/effect_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fuzzing::scratch_files scratch("effect_section");
  static const bool installed = [] {
    zv::fuzzing::use_plain_effect_entities();
    return true;
  }();
  (void)installed;
  const char* name = scratch.write(data, size);
  zv::zv_srand(1);
  try {
    zv::chunk_file file;
    file.open(zv::pooled_string(name), zv::chunk_file::open_read);
    zv::effect_info info;
    zv::read_effect_section(file, info, "ricochet", "(item,entity,vector3d,vector3d)");
    info.scale_variance = 0.5f;
    info.fade_fraction = 0.5f;
    zv::effect_info copy;
    zv::share_effect(copy, info);
    for (int i = 0; i < 12; ++i) {
      zv::effect_spawn how;
      how.position = zv::vector3d(static_cast<float>(i), 0.0f, 0.0f);
      how.keep = i % 5 == 4;
      zv::spawn_effect(i % 2 == 0 ? info : copy, how);
      zv::update_effect_cache(info, 0.2f);
      zv::update_effect_cache(copy, 0.2f);
    }
    zv::stop_kept_effect(info);
    zv::stop_kept_effect(copy);
    zv::release_effect(info);
    zv::release_effect(copy);
  } catch (const zv::fatal_trap&) {
  }
  return 0;
}
