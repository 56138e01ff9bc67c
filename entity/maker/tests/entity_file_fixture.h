#pragma once
// What the entity file tests stand on: a scratch data folder under the file manager, the entity
// registry and body part table, a recording renderer, a bank of visual reps, collision doubles,
// a level with one region, the world's lists, item readers, recording component readers and the
// entity maker; every hook table comes back as it was.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "ai/testing/recording_ai.h"
#include "core/files/chunk_file.h"
#include "core/testing/reader_fixture.h"
#include "core/testing/report_capture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/collision_bank.h"
#include "entity/base/entity.h"
#include "entity/base/entity_file_hooks.h"
#include "entity/base/tests/entity_support.h"
#include "entity/maker/entity_maker.h"
#include "entity/testing/entity_file_doubles.h"
#include "hwl/graphics/testing/gfx_recorder.h"
#include "tools/coll/coll_writer.h"
#include "items/testing/fake_item.h"
#include "visual/testing/fake_visual.h"
#include "world/game_modes.h"
#include "world/testing/fake_level.h"
#include "world/testing/recording_entity_lists.h"

namespace zv::testing_support {

class entity_file_test : public reader_test {
protected:
  entity_file_test() {
    gfx.install();
    // Entity files named without a folder are found in these (as the sample path file lists them).
    const char paths[] = "[.ENT]\n\\ITEMS\\\n\\ENTITIES\\\n";
    files->parse_path_text(paths, static_cast<int32_t>(sizeof paths - 1), pooled_string("zv_paths.txt"));
    maker = std::make_unique<entity_maker>();
    room = level.add_region("ROOM", vector3d(-100, -100, -100), vector3d(100, 100, 100));
  }
  ~entity_file_test() override { maker.reset(); }

  // Copies a fixture of the test data folder to the same path below the data root.
  void place(const std::string& fixture_path) { write(fixture_path, fixture(fixture_path)); }
  // Writes a collision mesh file: a box from min to max.
  void write_coll(const std::string& path, const tools::coll_point& min = {-1, 0, -1},
                  const tools::coll_point& max = {1, 2, 1}) {
    tools::coll_description d;
    d.add_box(min, max);
    write(path, tools::coll_bytes(d));
  }
  // The entity registered under name.
  entity* named(const char* name) const {
    return registry->find_entity(entity_id(name), entity_flavor::IGNORE_FLAVOR, true);
  }
  // create_from_file with the identity placement.
  entity* make(const char* file, const char* id, uint32_t flags = 0) {
    return maker->create_from_file(pooled_string(file), entity_id(id), po(), flags);
  }

  entity_file_doubles doubles;
  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  gfx_recorder gfx;
  fake_level level;
  fake_level::installed installed{level};
  recording_entity_lists lists;
  fake_region_entry* room = nullptr;
  std::unique_ptr<entity_maker> maker;

};

// Paths come back from the file manager with upper-cased folders: compare lower-cased.
inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The warnings fn gives (fn must not end with a fatal report).
template <class Fn>
std::string warnings_of(Fn&& fn) {
  test_support::report_capture capture;
  fn();
  return capture.debug_output;
}

}  // namespace zv::testing_support
