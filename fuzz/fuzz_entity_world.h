#pragma once
// The small fake world the entity file harnesses read into: a recording renderer, the entity file
// doubles (visual reps, items, AI and component readers; collision meshes load for real), the
// entity registry and body part table, a level of one large region, recording world lists and the
// entity maker. Everything made is freed with it, and every hook table comes back as it was.
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/maker/entity_maker.h"
#include "entity/testing/entity_file_doubles.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "world/testing/fake_level.h"
#include "world/testing/recording_entity_lists.h"

namespace zv::fuzzing {

struct renderer_installed {
  renderer_installed() { gfx.install(); }
  gfx_recorder gfx;
};

struct fuzz_entity_world {
  fuzz_entity_world() { level.add_region("ROOM", vector3d(-1000, -1000, -1000), vector3d(1000, 1000, 1000)); }

  renderer_installed renderer;
  testing_support::entity_file_doubles doubles;
  testing_support::scoped_instance<entity_registry> registry;
  testing_support::scoped_instance<body_part_table> body_parts;
  testing_support::fake_level level;
  testing_support::fake_level::installed installed{level};
  testing_support::recording_entity_lists lists;
  entity_maker maker;
};

}  // namespace zv::fuzzing
