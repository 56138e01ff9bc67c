#pragma once
// particle_file_writer: writes particle generator parameter files (the generator's name followed
// by ".ent") for the tests, fuzz seeds and the sample game, as text or as the binary ("NIBF") twin
// that reads the same, from one description.
//
// The layout the reader takes: one string (ignored), then "visrep" and a visual rep file name, or a
// label followed by an inline billboard (a material block with its texture, the size and flags,
// "chunkend"); the fourteen positional entries (a label and a value each, in their fixed order);
// the keyword entries; "chunkend".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/entity/entity_file_writer.h"

namespace zv {

struct particle_file_desc {
  struct force {
    std::string flavor;  // "constant", "resist" or "topoint"
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float strength = 0.0f;
    float max_speed = 0.0f;
  };

  std::string title = "particles";
  // An inline billboard unless visrep is given.
  std::string visrep;
  std::string texture = "spark";
  float width = 1.0f;
  float height = 1.0f;
  std::string billboard_flags;

  float life = 1.0f;
  float life_variance = 0.5f;
  int32_t rate = 10;
  float rate_variance = 0.8f;
  float speed = 1.0f;
  float speed_variance = 0.8f;
  float spread_angle = 1.5707964f;
  float tilt_angle = 0.39269909f;
  float size_variance = 0.5f;
  float grow_time = 0.0f;
  float shrink_time = 2.0f;
  float inherit_velocity = 1.0f;
  float jitter_xz = 2.0f;
  float jitter_y = 2.0f;

  std::optional<float> rotation, rotspdv, rotstrtv, fdscale, onfor, offfor, fadein, fadeout;
  std::string flags;  // written when not empty
  std::optional<std::vector<float>> start_color, end_color;  // four values 0..255
  std::vector<force> forces;
};

// The description as a typed stream: text() and binary() give the two forms.
entity_file_writer write_particle_file(const particle_file_desc& d);

}  // namespace zv
