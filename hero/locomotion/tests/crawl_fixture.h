#pragma once
// The crawl tests' fixture: the hero fixture with the crawl and corner clips, a crawler placed on a
// surface at his floor offset, and frames whose root motion is given as the animation pass leaves
// it (the hero moved and the move recorded as this frame's timed move).

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "hero/locomotion/tests/hero_fixture.h"
#include "hero/locomotion/zelvan_locomotion.h"

namespace zv::testing_support {

class crawl_test : public hero_test {
protected:
  static constexpr float dt = 1.0f / 60;
  static constexpr float floor_offset = 0.5f;

  // The crawl clips with their lengths, beside the movement clips.
  void crawl_clips() {
    movement_clips();
    const struct {
      const char* set;
      float length;
    } clips[] = {{"IDLE_TO_CROUCH", 0.3f},
                 {"RUN_TO_CRAWL", 0.4f},
                 {"FALL_TO_CROUCH", 0.3f},
                 {"JUMP_TO_CROUCH_CEILING", 0.3f},
                 {"CROUCH_TO_CRAWL", 0.2f},
                 {"CROUCH_TO_CRAWL_TIGHT", 0.2f},
                 {"CRAWL_R", 0.4f},
                 {"CRAWL_L", 0.4f},
                 {"CRAWL_TIGHT", 0.4f},
                 {"CRAWL_R_TO_CROUCH", 0.2f},
                 {"CRAWL_L_TO_CROUCH", 0.2f},
                 {"CRAWL_TIGHT_TO_CROUCH", 0.2f},
                 {"CROUCH_TO_IDLE", 0.3f},
                 {"CROUCH_TO_SWING", 0.3f},
                 {"FALL_TO_SWING", 0.3f},
                 {"CRAWL_180_TURN", 0.5f},
                 {"CRAWL_INT_TRANS", 0.8f},
                 {"CRAWL_INT_TRANS_135", 0.8f},
                 {"CRAWL_INT_TRANS_L", 0.8f},
                 {"CRAWL_INT_TRANS_R", 0.8f},
                 {"CRAWL_INT_TRANS_TIGHT", 0.8f},
                 {"CRAWL_INT_TRANS_TO_IDLE", 0.8f},
                 {"CRAWL_EXT_TRANS", 0.8f},
                 {"CRAWL_EXT_TRANS_L", 0.8f},
                 {"CRAWL_EXT_TRANS_R", 0.8f},
                 {"CRAWL_EXT_TRANS_TIGHT", 0.8f},
                 {"CRAWL_EXT_TRANS_TO_IDLE", 0.8f},
                 {"CRAWL_EXT_TRANS_TO_IDLE_TIGHT", 0.8f},
                 {"CRAWL_EXT_TRANS_HOP_FENCE_TO_IDLE", 1.0f}};
    for (const auto& c : clips) {
      std::string file = c.set;
      for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Clip file names keep at most 31 characters: the fence hop goes by the tail of its name.
      if (file.size() > 31) file = file.substr(file.size() - 31);
      clip(hero, c.set, file.c_str(), c.length);
    }
  }
  // The hero crawling (CRAWL since last frame) at p with his up axis and facing, his floor offset
  // above the surface under him.
  zelvan_locomotion& crawler(const vector3d& p, const vector3d& up, const vector3d& facing, const char* name = "HERO") {
    zelvan_locomotion& l = make_hero("", name);
    crawl_clips();
    hero->set_abs_po(build_po(facing, up, p));
    physical_interface& ph = phys();
    ph.floor_offset = floor_offset;
    ph.on_floor = true;
    ph.flags |= physical_interface::SURFACE_FLOOR;
    ph.flags &= ~physical_interface::GRAVITY;
    l.current_mode = l.previous_mode = zelvan_mode::CRAWL;
    hero->update_last_po();
    return l;
  }
  // This frame's root motion: the hero moved by d from where the frame began.
  void root_motion(const vector3d& d) {
    hero->update_last_po();
    hero->set_abs_position(hero->get_abs_position() + d);
    hero->start_timed_translate(d, dt);
  }
  // One frame of the machine after a root motion of d, then the animations.
  void crawl_frame(zelvan_locomotion& l, const vector3d& d = vector3d(0.0f, 0.0f, 0.0f)) {
    root_motion(d);
    l.update_modes(dt);
    advance_anims(dt);
  }
  vector3d position() const { return hero->get_abs_position(); }
};

}  // namespace zv::testing_support
