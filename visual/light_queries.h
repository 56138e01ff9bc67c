#pragma once
// What the regions ask of a light.
//
// Lights file themselves in the light list of every region they are in, and each region counts
// those whose property flags have bit 0 set; the world render adds the lights of the regions it sees
// to the frame. The regions and the world sit below the visual layer, so they ask through this
// table, which the visual layer fills. Main thread only.

namespace zv {

class entity;
class light;
struct gfxLightDesc;

struct light_queries {
  // Bit 0 of the light's property flags.
  bool (*counted_by_regions)(const light* l) = nullptr;
  // The light source entity behind a light of a region's light list.
  entity* (*light_entity)(light* l) = nullptr;
  // The light's record for the frame's light list from its properties (kind: its type, 0 a point
  // light, any other directional; the lists it lights; its colour); false for a light without
  // properties.
  bool (*light_description)(light* l, gfxLightDesc& out) = nullptr;
};

// The installed table; its entry is null until the visual layer installs it.
inline light_queries& installed_light_queries() {
  static light_queries table;
  return table;
}

}  // namespace zv
