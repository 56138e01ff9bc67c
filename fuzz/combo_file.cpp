// The melee combo file reader: the input read as a combo file into a table (the animation lists it
// names go to the test bank of visual/testing/fake_anim.h, which knows "jab.anml"), read again
// appending, then every move's lookups. Only intended fatal reports may end a run.
#include <string>

#include "ai/combos/combo_table.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "fuzz/fuzz_files.h"
#include "visual/testing/fake_anim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zv;
  static const std::string& root = fuzzing::scratch_data_folder("combo_file");
  static file_manager* files = fuzzing::make_scratch_file_manager(root, "");
  static testing_support::fake_anim_player anims;
  anims.files["anims\\brawler\\jab.anml"] = 0.5f;
  files->reset_level();
  if (!fuzzing::write_scratch_file(root + "combo.cmb", data, size)) return 0;

  combo_table table;
  try {
    table.read(pooled_string("melee\\combo.cmb"), false);
    table.read(pooled_string("combo.cmb"), true);
    node_vector<packed_name> names;
    for (const auto& [name, move] : table.moves) names.push_back(name);
    for (const packed_name& name : names) {
      for (int button = 0; button < 4; ++button) {
        table.find_combo(name, button, 0.3f, true, true);
        table.find_combo(name, button, -1.0f, true, false);
        table.find_combo(name, button, 0.3f, false, false);
      }
      table.count_combos(name, 0.3f, true);
      table.count_combos(name, 0.3f, false);
      const packed_name lock = table.find_move(name).lock_name;
      if (lock != packed_name()) table.find_move_by_lock(lock);
    }
  } catch (const fatal_trap&) {
  }
  anims.loaded.clear();
  return 0;
}
