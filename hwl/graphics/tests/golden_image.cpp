/*
 * Compares a drawn RGBA picture with a stored PNG channel by channel, or rewrites the PNG when the
 * update variable is set. The comparison goes from a missing picture to a differing size to
 * differing channels, and the first of these that applies sets the result. All comparison outcomes
 * then meet at one exit, which frees the decoded PNG and saves the drawn picture if the result is
 * a failure.
 */
#include "hwl/graphics/tests/golden_image.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstdio>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
// Private copies: the renderer's own image reader is built for TGA files only.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zv::testing_support {
namespace {

// Rows must be tightly packed, w * 4 bytes each, with no padding between them.
bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

}  // namespace

::testing::AssertionResult matches_golden(const std::string& name, const std::vector<uint8_t>& rgba, int w, int h,
                                          int tolerance) {
  const std::string golden = std::string(ZV_TEST_DATA) + "/golden/" + name;
  // Only the variable's presence counts, so even a value of 0 turns updating on.
  if (std::getenv("ZV_UPDATE_GOLDEN") != nullptr) {
    if (!write_png(golden, rgba, w, h)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  int gw = 0, gh = 0, channels = 0;
  // The last argument makes stb expand the PNG to four channels, so g has the layout of rgba
  // whatever the file holds; channels is not used. A file that cannot be decoded also gives null.
  stbi_uc* g = stbi_load(golden.c_str(), &gw, &gh, &channels, 4);
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  if (g == nullptr) {
    result = ::testing::AssertionFailure() << "no golden picture " << golden;
  } else if (gw != w || gh != h) {
    result = ::testing::AssertionFailure() << name << ": " << w << "x" << h << " drawn, " << gw << "x" << gh
                                           << " kept";
  } else {
    long bad = 0;
    int first = -1;
    // Equal sizes were established above, which keeps the index inside g; the caller must supply w
    // * h * 4 bytes in rgba.
    for (int i = 0; i < w * h * 4; ++i) {
      if (std::abs(static_cast<int>(g[i]) - static_cast<int>(rgba[static_cast<size_t>(i)])) > tolerance) {
        if (first < 0) first = i;
        ++bad;
      }
    }
    if (bad != 0) {
      // Turns the byte index back into a position: at width 640, index 2570 is pixel number 642,
      // which is (2, 1), channel 2.
      const int p = first / 4;
      result = ::testing::AssertionFailure()
               << name << ": " << bad << " channels differ by more than " << tolerance << "; first at pixel ("
               << p % w << ", " << p / w << ") channel " << first % 4 << ": drawn "
               << static_cast<int>(rgba[static_cast<size_t>(first)]) << ", kept " << static_cast<int>(g[first]);
    }
  }
  // Freed only now because the failure message reads g[first].
  if (g != nullptr) stbi_image_free(g);
  if (!result) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/zv-golden";
    ::mkdir(folder.c_str(), 0755);
    // The outcome of this write is ignored, so a copy that cannot be saved leaves the test result
    // as it was.
    write_png(folder + "/" + name, rgba, w, h);
  }
  return result;
}

}  // namespace zv::testing_support
