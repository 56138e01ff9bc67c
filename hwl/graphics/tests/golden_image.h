#pragma once
// Golden pictures: an RGBA image (top row first) compared with a PNG kept in tests/data/golden, each
// channel of each pixel within a tolerance. With ZV_UPDATE_GOLDEN set in the environment the PNG is
// written instead (and the test passes); a mismatch also leaves the picture drawn as
// $TMPDIR/zv-golden/NAME for a look.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zv::testing_support {

::testing::AssertionResult matches_golden(const std::string& name, const std::vector<uint8_t>& rgba, int width,
                                          int height, int tolerance = 3);

}  // namespace zv::testing_support
