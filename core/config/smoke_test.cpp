/*
 * Turns a null-ended table of level paths into owned texts and walks them by play time. The
 * constructor fills the first count entries, start() makes entry 0 current, and step() adds frame
 * time until the current entry's seconds are spent, then answers the next one. The walk's place is
 * held in current, elapsed and finished, so start() has to come before step().
 */
#include "core/config/smoke_test.h"

#include "core/config/startup_options.h"

namespace zv {

smoke_test* smoke_test::instance = nullptr;

#define ZV_ARENA {"M0_Arena\\M0_Arena", "bonus\\M0_Arena"}
// Each row is level path first, package path second. The last row's null level path is what stops
// the constructor's loop.
const smoke_level smoke_test_levels[] = {
    {"M1origin\\origin_a", "levels\\origin_a"},
    {"M1origin\\origin_b", "levels\\origin_b"},
    {"M1origin\\origin_c", "levels\\origin_c"},
    {"M1origin\\origin_z", "levels\\origin_z"},
    {"M9cityscapes\\cityscapes_a", "levels\\cityscapes_a"},
    {"M2subway\\subway_a", "levels\\subway_a"},
    {"M2subway\\subway_ax", "levels\\subway_ax"},
    {"M2subway\\subway_d", "levels\\subway_d"},
    {"M3cathedral\\cathedral_a", "levels\\cathedral_a"},
    {"M3cathedral\\cathedral_ax", "levels\\cathedral_ax"},
    {"M3cathedral\\cathedral_b", "levels\\cathedral_b"},
    {"M3cathedral\\cathedral_c", "levels\\cathedral_c"},
    {"M4venkar\\venkar_a", "levels\\venkar_a"},
    {"M4venkar\\venkar_b", "levels\\venkar_b"},
    {"M4venkar\\venkar_c", "levels\\venkar_c"},
    {"M5quest\\acme_a", "levels\\acme_a"},
    {"M5quest\\acme_c", "levels\\acme_c"},
    {"M5quest\\acme_e", "levels\\acme_e"},
    {"M9cityscapes\\cityscapes_B", "levels\\cityscapes_B"},
    {"M9cityscapes\\cityscapes_BX", "levels\\cityscapes_BX"},
    {"M9cityscapes\\cityscapes_D", "levels\\cityscapes_D"},
    {"M9cityscapes\\cityscapes_E", "levels\\cityscapes_E"},
    {"M9cityscapes\\cityscapes_Q", "levels\\cityscapes_Q"},
    {"M9cityscapes\\cityscapes_R", "levels\\cityscapes_R"},
    {"M7bronxzoo\\bronxzoo_b", "levels\\bronxzoo_b"},
    {"M7bronxzoo\\bronxzoo_c", "levels\\bronxzoo_c"},
    {"M9cityscapes\\cityscapes_G", "levels\\cityscapes_G"},
    {"M9cityscapes\\cityscapes_H", "levels\\cityscapes_H"},
    {"M6vextra\\vextra_b", "levels\\vextra_b"},
    {"M6vextra\\vextra_bx", "levels\\vextra_bx"},
    {"M6vextra\\vextra_e", "levels\\vextra_e"},
    {"M8bridge\\bridge_a", "levels\\bridge_a"},
    {"M8bridge\\bridge_c", "levels\\bridge_c"},
    {"M8bridge\\bridge_z", "levels\\bridge_z"},
    {"M9cityscapes\\cityscapes_t", "levels\\cityscapes_t"},
    {"M9cityscapes\\cityscapes_u", "levels\\cityscapes_u"},
    {"MXtraining\\targetting", "levels\\targetting"},
    {"MXtraining\\basic_swing", "levels\\basic_swing"},
    {"MXtraining\\intermediate_swing", "levels\\intermediate_swing"},
    {"MXtraining\\advanced_swing", "levels\\advanced_swing"},
    {"MXtraining\\basic_zip", "levels\\basic_zip"},
    {"MXtraining\\intermediate_zip", "levels\\intermediate_zip"},
    {"MXtraining\\advanced_zip", "levels\\advanced_zip"},
    {"MXtraining\\mxserious_a", "levels\\mxserious_a"},
    {"MXtraining\\bowling", "levels\\bowling"},
    ZV_ARENA, ZV_ARENA, ZV_ARENA, ZV_ARENA, ZV_ARENA,
    ZV_ARENA, ZV_ARENA, ZV_ARENA, ZV_ARENA, ZV_ARENA,
    ZV_ARENA, ZV_ARENA, ZV_ARENA, ZV_ARENA, ZV_ARENA,
    {nullptr, nullptr},
};
#undef ZV_ARENA

// The row is read before count is compared with max_entries, so even a table of exactly 96 pairs
// needs its null pair. A null table gives an empty walk. The constructor leaves instance alone;
// setting it is up to the maker.
smoke_test::smoke_test(const smoke_level* table, float seconds) {
  for (; table != nullptr && table[count].level_path != nullptr && count < max_entries; ++count) {
    entries[count].level_path = new pooled_string(table[count].level_path);
    entries[count].package_path = new pooled_string(table[count].package_path);
    entries[count].seconds = seconds;
  }
  finished = count == 0;
}

// Entries from count on hold null texts, so the loop stops at count. A walk that is not the
// instance leaves the pointer as it is.
smoke_test::~smoke_test() {
  for (int i = 0; i < count; ++i) {
    delete entries[i].level_path;
    delete entries[i].package_path;
  }
  if (instance == this) instance = nullptr;
}

// Calling it again restarts the walk from the first entry, even after it has finished.
const smoke_test::entry* smoke_test::start() {
  if (count == 0) return nullptr;
  current = 0;
  elapsed = 0.0f;
  finished = false;
  return &entries[0];
}

const smoke_test::entry* smoke_test::step(float dt) {
  // Before start() current is -1, and after the last entry it equals count. Neither is a valid
  // index, so both cases leave here.
  if (finished || current < 0) return nullptr;
  elapsed += dt;
  if (elapsed < entries[current].seconds) return nullptr;
  // Time over the limit is dropped, not carried on. With 2 seconds a level and frames of 1.5, the
  // second frame reaches 3.0 and the next level starts at 0, not at 1.0. One call therefore moves
  // on by one level at most.
  elapsed = 0.0f;
  if (++current >= count) {
    finished = true;
    return nullptr;
  }
  return &entries[current];
}

float smoke_test_seconds(const startup_options& options) {
  const int32_t seconds = options.ints[startup_int::SOAK_SMOKE];
  // Taken literally, 0 would end a level on its first frame of play, since any elapsed time
  // reaches it.
  return seconds == 0 ? 2.0f : static_cast<float>(seconds);
}

}  // namespace zv
