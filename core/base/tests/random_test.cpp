/*
 * Pins the first eight numbers zv_rand gives after zv_srand(1), and checks that reseeding with the
 * same value replays the same numbers, within 0 to ZV_RAND_MAX.
 */
#include "core/base/random.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Random, unseeded_sequence_matches_the_classic_run_time) {
  zv_srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int e : expected) EXPECT_EQ(zv_rand(), e);
}

TEST(Random, seed_restarts_the_sequence_and_stays_in_range) {
  zv_srand(12345);
  int first[16];
  for (int& v : first) {
    v = zv_rand();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, ZV_RAND_MAX);
  }
  zv_srand(12345);
  for (int v : first) EXPECT_EQ(zv_rand(), v);
}

}  // namespace
}  // namespace zv
