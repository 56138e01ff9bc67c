// The level set-up's tests run again, unchanged, with the camera classes, the microphone and the
// sky behind the world's entity-kind makers.
#include "visual/camera/camera_kinds.h"

namespace {

const bool installed = [] {
  zv::install_camera_kinds();
  return true;
}();

}  // namespace
