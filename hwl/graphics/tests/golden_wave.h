#pragma once
// Golden sounds: float samples (interleaved channels, -1 to 1) compared with a 16-bit PCM WAVE
// file kept in tests/data/golden, each sample within a tolerance of full scale. With
// ZV_UPDATE_GOLDEN set in the environment the file is written instead (and the test passes); a
// mismatch also leaves the sound heard as $TMPDIR/zv-golden/NAME for a listen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::testing_support {

::testing::AssertionResult matches_golden_wave(const std::string& name, const std::vector<float>& samples, int channels,
                                               int rate, float tolerance = 0.01f);

}  // namespace zv::testing_support
