#pragma once
// What the regions ask of a light.
//
// Lights file themselves in the light list of every region they are in, and each region counts
// those whose property flags have bit 0 set. The regions sit below the visual layer, so they ask
// through this table, which the visual layer fills. Main thread only.

namespace zv {

class light;

struct light_queries {
  // Bit 0 of the light's property flags.
  bool (*counted_by_regions)(const light* l) = nullptr;
};

// The installed table; its entry is null until the visual layer installs it.
inline light_queries& installed_light_queries() {
  static light_queries table;
  return table;
}

}  // namespace zv
