/*
 * Turns one particle description into a stream of labels, strings and numbers that the caller can
 * take as text or binary. The look comes first, then the fixed entries, the optional keywords, the
 * colours and the forces. The order of the calls is the file's layout, so moving one changes what
 * a reader meets.
 */
#include "tools/particles/particle_file_writer.h"

namespace zv {

entity_file_writer write_particle_file(const particle_file_desc& d) {
  entity_file_writer w;
  w.string(d.title);
  w.newline();
  if (!d.visrep.empty()) {
    w.label("visrep");
    w.string(d.visrep);
  } else {
    w.label("billboard");
    w.label("material");
    w.label("texture");
    w.string(d.texture);
    // Closes the material only; the billboard stays open for its size and flags until the second
    // chunk_end.
    w.chunk_end();
    w.label("width");
    w.number(d.width);
    w.label("height");
    w.number(d.height);
    if (!d.billboard_flags.empty()) {
      w.label("flags");
      w.string(d.billboard_flags);
    }
    w.chunk_end();
  }
  w.newline();
  auto entry = [&](const char* label, float value) {
    w.label(label);
    w.number(value);
    w.newline();
  };
  // These fourteen entries are positional, so all are written, even at their defaults. The rate is
  // the only integer and so bypasses entry.
  entry("life", d.life);
  entry("lifevar", d.life_variance);
  w.label("rate");
  w.integer(d.rate);
  w.newline();
  entry("ratevar", d.rate_variance);
  entry("speed", d.speed);
  entry("speedvar", d.speed_variance);
  entry("spread", d.spread_angle);
  entry("tilt", d.tilt_angle);
  entry("sizevar", d.size_variance);
  entry("grow", d.grow_time);
  entry("shrink", d.shrink_time);
  entry("inherit", d.inherit_velocity);
  entry("jitterxz", d.jitter_xz);
  entry("jittery", d.jitter_y);
  const std::pair<const char*, const std::optional<float>*> optional_keys[] = {
      {"rotation", &d.rotation}, {"rotspdv", &d.rotspdv}, {"rotstrtv", &d.rotstrtv}, {"fdscale", &d.fdscale},
      {"onfor", &d.onfor},       {"offfor", &d.offfor},   {"fadein", &d.fadein},     {"fadeout", &d.fadeout},
  };
  // An unset key is left out altogether, which keeps it distinct from one set to 0.
  for (const auto& [key, value] : optional_keys)
    if (value->has_value()) entry(key, **value);
  if (!d.flags.empty()) {
    w.label("flags");
    w.string(d.flags);
    w.newline();
  }
  for (const auto& [key, colour] : {std::pair{"startcolor", &d.start_color}, std::pair{"endcolor", &d.end_color}}) {
    if (!colour->has_value()) continue;
    w.label(key);
    // Exactly four numbers are written: {255, 90, 20} becomes 255 90 20 255, and values past the
    // fourth are dropped.
    for (size_t i = 0; i < 4; ++i) w.number(i < (*colour)->size() ? (**colour)[i] : 255.0f);
    w.newline();
  }
  for (const particle_file_desc::force& f : d.forces) {
    w.label("force");
    w.string(f.flavor);
    for (float v : {f.x, f.y, f.z, f.strength, f.max_speed}) w.number(v);
    w.newline();
  }
  // Ends the whole file, so it must follow the last force.
  w.chunk_end();
  return w;
}

}  // namespace zv
