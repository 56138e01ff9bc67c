#pragma once
// Shared set-up of the stash harnesses: the renderer's print hook (where the stash library's
// messages go) recorded once for the process and emptied for each input.
#include "hwl/graphics/testing/gfx_recorder.h"

namespace zv::fuzzing {

inline void quiet_renderer() {
  static gfx_recorder* gfx = [] {
    auto* r = new gfx_recorder;
    r->install();
    return r;
  }();
  gfx->printed.clear();
  gfx->calls.clear();
}

}  // namespace zv::fuzzing
