// The vector3d class through the call harness (exact stack layouts) and through a script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "script/script_library.h"
#include "scriptlib/testing/library_world.h"

namespace zv {
namespace {

using testing_support::library_world;

constexpr float inf = std::numeric_limits<float>::infinity();

// Runs registered functions on a stack filled by hand, with a new world and thread for each test.
// Within a test the thread is reused from call to call.
class Vector3dClass : public ::testing::Test {
protected:
  // Calls the function with the words of its arguments and answers the words it leaves.
  std::vector<float> call(const char* class_name, const char* signature, std::vector<float> args) {
    // Drops what an earlier call left, so the words read back below belong to this call alone.
    t->stack.top = 0;
    // The first argument ends up deepest: for a member that is the x of its own vector, with the
    // other operands above it.
    for (float f : args) t->stack.push_num(f);
    EXPECT_TRUE(w.again(t, class_name, signature, false)) << signature;
    std::vector<float> out;
    // top counts bytes and a word has four, so a vector result (top 12) gives three floats and a
    // num gives one. Arguments the function failed to take would show up as extra words.
    for (int at = 0; at < t->stack.top; at += 4) out.push_back(library_world::num(t->stack.word_at(at)));
    return out;
  }

  library_world w;
  // Members are initialized in the order of declaration, so w has to stand before t, whose
  // initializer uses it.
  vm_thread* t = w.thread();
};

// NaN compares unequal even to itself, so two NaNs are matched here whatever their bits; any other
// pair must agree in all four bytes, which also tells 0 from -0.
bool same_bits(float a, float b) {
  return std::memcmp(&a, &b, 4) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST_F(Vector3dClass, computes_what_each_function_says_and_takes_its_bytes) {
  // Some inputs sit on an edge. 3.0000002f rounds to the float just above 3, which shows that
  // equality has no tolerance. Dividing (1, -1, 0) by 0 gives both infinities and a NaN. The last
  // two normal() inputs have a length of 0.00001 and of about 0.0000099, both too short to be
  // scaled.
  struct vector_case {
    const char* class_name;
    const char* signature;
    std::vector<float> args;  // this (for a member) and the arguments, as pushed
    std::vector<float> out;   // what is left
  } cases[] = {
      {"vector3d", "operator+(vector3d)", {1, 2, 3, 10, 20, 30}, {11, 22, 33}},
      {"vector3d", "operator-(vector3d)", {1, 1, 1, 0, 1, 2}, {1, 0, -1}},
      {"vector3d", "operator*(num)", {1, -2, 3, 2}, {2, -4, 6}},
      {"vector3d", "operator/(num)", {2, -4, 6, 2}, {1, -2, 3}},
      {"vector3d", "operator/(num)", {1, -1, 0, 0}, {inf, -inf, std::nanf("")}},
      {"vector3d", "operator==(vector3d)", {1, 2, 3, 1, 2, 3}, {1}},
      {"vector3d", "operator==(vector3d)", {1, 2, 3, 1, 2, 3.0000002f}, {0}},
      {"vector3d", "operator!=(vector3d)", {1, 2, 3, 1, 2, 3.0000002f}, {1}},
      {"vector3d", "operator!=(vector3d)", {1, 2, 3, 1, 2, 3}, {0}},
      {"vector3d", "length()", {2, 3, 6}, {7}},
      {"vector3d", "length2()", {2, 3, 6}, {49}},
      {"vector3d", "xy_norm()", {3, 4, 100}, {5}},
      {"vector3d", "xz_norm()", {3, 100, 4}, {5}},
      {"vector3d", "x()", {7, 8, 9}, {7}},
      {"vector3d", "y()", {7, 8, 9}, {8}},
      {"vector3d", "z()", {7, 8, 9}, {9}},
      {"_global_slc", "dot(vector3d,vector3d)", {1, 2, 3, 4, -5, 6}, {12}},
      {"_global_slc", "cross(vector3d,vector3d)", {1, 0, 0, 0, 1, 0}, {0, 0, 1}},
      {"_global_slc", "cross(vector3d,vector3d)", {0, 1, 0, 1, 0, 0}, {0, 0, -1}},
      {"_global_slc", "normal(vector3d)", {3, 0, 4}, {0.6f, 0, 0.8f}},
      {"_global_slc", "normal(vector3d)", {0, 0, 0}, {0, 0, 0}},
      {"_global_slc", "normal(vector3d)", {0.00001f, 0, 0}, {0.00001f, 0, 0}},
      {"_global_slc", "normal(vector3d)", {0, -0.000007f, 0.000007f}, {0, -0.000007f, 0.000007f}},
      {"_global_slc", "distance3d(vector3d,vector3d)", {1, 2, 3, 3, 5, 9}, {7}},
      {"_global_slc", "angle_between(vector3d,vector3d)", {0, 0, 0, 1, 0, 0}, {0}},
      {"_global_slc", "angle_between(vector3d,vector3d)", {1, 0, 0, 0, 0, 0}, {0}},
      {"_global_slc", "angle_between(vector3d,vector3d)", {1, 0, 0, 0, 2, 0}, {1.5707964f}},
      {"_global_slc", "angle_between(vector3d,vector3d)", {1, 0, 0, -3, 0, 0}, {3.1415927f}},
  };
  for (const vector_case& c : cases) {
    const std::vector<float> out = call(c.class_name, c.signature, c.args);
    // The loop indexes c.out by the length of out, so the sizes have to agree before it starts.
    ASSERT_EQ(out.size(), c.out.size()) << c.signature;
    for (size_t k = 0; k < out.size(); ++k) {
      // EXPECT_FLOAT_EQ allows a few units of rounding, which 3 * (1 / 5) against 0.6f may need,
      // but it can never accept a NaN.
      if (std::isinf(c.out[k]) || std::isnan(c.out[k])) {
        EXPECT_TRUE(same_bits(out[k], c.out[k])) << c.signature << " component " << k << ": " << out[k];
      } else {
        EXPECT_FLOAT_EQ(out[k], c.out[k]) << c.signature << " component " << k;
      }
    }
  }
}

TEST_F(Vector3dClass, the_angle_between_parallel_vectors_is_0_where_rounding_passes_1) {
  const float a[3] = {0.1f, 1.48f, 0.3f};
  const float b[3] = {a[0] * 3, a[1] * 3, a[2] * 3};
  // The terms and the order of the two lengths are those of angle_between, so the rounding that
  // takes the quotient past 1 is the same here as there.
  const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const float p = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]) * std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  ASSERT_GT(d / p, 1.0f) << "the case this is about: the arc cosine of the quotient would be NaN";
  // The clamp makes the quotient exactly 1, whose arc cosine is exactly 0, so no tolerance is
  // needed.
  EXPECT_EQ(call("_global_slc", "angle_between(vector3d,vector3d)", {a[0], a[1], a[2], b[0], b[1], b[2]}),
            std::vector<float>{0.0f});
}

// length() takes its vector off the stack, so PSH.12 SPR -12 first copies the top twelve bytes and
// the original stays there for operator+.
TEST_F(Vector3dClass, a_script_makes_a_vector_from_three_numbers_and_computes_with_it) {
  // (2, 3, 6) made by the constructor, its length into static 0; (2, 3, 6) + (1, 1, 1) then y()
  // into static 4.
  w.load("object _t global\nstatic 64\nfunc _t()\n  RET\nfunc run()\n"
         "  PSH NUM 2\n  PSH NUM 3\n  PSH NUM 6\n  BSL LFR vector3d vector3d(num,num,num)\n"
         "  PSH.12 SPR -12\n  BSL LFR vector3d length()\n  POP SDR _t 0\n"
         "  PSH NUM 1\n  PSH NUM 1\n  PSH NUM 1\n  BSL LFR vector3d vector3d(num,num,num)\n"
         "  BSL LFR vector3d operator+(vector3d)\n  BSL LFR vector3d y()\n  POP SDR _t 4\n  RET\n");
  vm_thread* th = w.thread();
  EXPECT_TRUE(w.instance()->run_thread(th, false));
  // The square root of 4 + 9 + 36 = 49.
  EXPECT_EQ(w.static_num(0), 7.0f);
  // The y of (2, 3, 6) + (1, 1, 1) = (3, 4, 7).
  EXPECT_EQ(w.static_num(4), 4.0f);
}

// Answers 1.5, 3.0 and 4.5 in turn, as next_ grows before it is returned; distinct values reveal
// the order and the number of reads.
class three_numbers : public script_value_source {
public:
  float read_float() override { return next_ += 1.5f; }
  pooled_string read_string() override { return pooled_string("not read"); }
  pooled_string position_text() const override { return pooled_string("here"); }

private:
  float next_ = 0.0f;
};

TEST_F(Vector3dClass, reads_its_value_as_three_numbers) {
  three_numbers source;
  // read_value gets a bare pointer without a size, so the fourth float stands guard: a write past
  // twelve bytes would change the -1.
  float xyz[4] = {0, 0, 0, -1};
  w.table.find_class(pooled_string("vector3d"))->read_value(source, xyz);
  EXPECT_EQ(xyz[0], 1.5f);
  EXPECT_EQ(xyz[1], 3.0f);
  EXPECT_EQ(xyz[2], 4.5f);
  EXPECT_EQ(xyz[3], -1.0f) << "twelve bytes only";
}

}  // namespace
}  // namespace zv
