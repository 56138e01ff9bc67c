/*
 * Checks saturating colour addition, one-bit bitmaps and what a texture list owns, all on
 * in-memory objects without a renderer. The bitmap tests set pixels through draw and read them
 * back as text through row_of, so expected results are rows of '#' and '.'. The list test counts
 * destructor runs to see which objects are freed.
 */
#include "hwl/graphics/texture_list.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

TEST(ArgbAddSaturate, adds_each_channel_and_holds_it_at_255) {
  uint32_t out = 0;
  // No channel carries into its neighbour: 0x80 + 0x90 and 0xFF + 0x01 both stop at 0xFF, while
  // 0x10 + 0x10 beside them is a plain 0x20.
  EXPECT_EQ(argb_add_saturate(&out, 0x80FF1020, 0x90011020), &out);
  EXPECT_EQ(out, 0xFFFF2040u);
  argb_add_saturate(&out, 0x01020304, 0x10203040);
  EXPECT_EQ(out, 0x11223344u);
}

// A bitmap from rows of '#' and '.'.
void draw(bitmap1& b, std::initializer_list<const char*> rows) {
  int y = 0;
  // Pixels beyond a short row, or marked '.', are left as they were, so the bitmap has to be
  // cleared beforehand.
  for (const char* r : rows) {
    for (int x = 0; r[x] != '\0'; ++x)
      if (r[x] == '#') b.set_pixel(x, y);
    ++y;
  }
}
std::string row_of(const bitmap1& b, int y) {
  std::string s;
  for (int x = 0; x < b.width(); ++x) s += b.pixel(x, y) ? '#' : '.';
  return s;
}

TEST(Bitmap1, pixels_are_the_top_bits_first_and_clear_empties_them) {
  bitmap1 b(16, 2);
  b.clear();
  b.set_pixel(0, 0);
  b.set_pixel(9, 1);
  // Sixteen pixels take two bytes a row, so (9, 1) lies in byte 2 + 1, under the mask 0x80 >> 1.
  EXPECT_EQ(b.pixels()[0], 0x80);
  EXPECT_EQ(b.pixels()[3], 0x40);
  b.clear();
  EXPECT_EQ(row_of(b, 1), "................");
}

TEST(Bitmap1, or_blit_clips_and_only_sets_pixels) {
  struct row {
    int x, y;
    const char* row0;  // the destination's first row after the blit
    const char* row1;
  };
  // Source 16x2: row 0 "#..#.##.#.#.####", row 1 all set.
  const row rows[] = {
      {0, 0, "#..#.##.#.#.####", "################"},
      {-4, 0, "###.#.#.####....", "############...."},  // columns 0-11 from source 4-15
      {3, 0, "#..#..#.##.#.#.#", "#..#############"},    // bits spread over two bytes
      {5, 1, "#...............", "#....#..#.##.#.#"},
      {0, -1, "################", "#..............."},
      {16, 0, "#...............", "#..............."},  // entirely to the right
      {0, 2, "#...............", "#..............."},   // entirely below
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
    bitmap1 src(16, 2), dst(16, 2);
    src.clear();
    dst.clear();
    draw(src, {"#..#.##.#.#.####", "################"});
    // One pixel is set at the start of each row. It must survive where the source is clear, as at
    // x = -4, where source column 4 is '.'.
    draw(dst, {"#", "#"});
    dst.or_blit(r.x, r.y, src);
    EXPECT_EQ(row_of(dst, 0), r.row0);
    EXPECT_EQ(row_of(dst, 1), r.row1);
  }
}

TEST(Bitmap1, widths_that_are_not_a_multiple_of_8_have_whole_bytes_per_row) {
  bitmap1 src(10, 1), dst(12, 1);
  src.clear();
  dst.clear();
  // Ten pixels round up to two bytes. The six spare bits must not reach the destination, whose
  // last pixel stays clear.
  EXPECT_EQ(src.row_bytes(), 2);
  draw(src, {"##########"});
  dst.or_blit(1, 0, src);
  EXPECT_EQ(row_of(dst, 0), ".##########.");
}

class counted : public shared_ref_object {
public:
  explicit counted(int* deleted) : deleted_(deleted) {}
  ~counted() override { ++*deleted_; }

private:
  int* deleted_;
};

TEST(TextureList, finds_nothing_and_releases_what_it_holds_when_it_goes) {
  int deleted = 0;
  auto* kept = new counted(&deleted);
  kept->reference_count = 1;  // someone else's reference
  {
    texture_list list;
    EXPECT_EQ(list.find(pooled_string("water")), nullptr);
    EXPECT_EQ(list.load(pooled_string("water")), nullptr);
    list.hold(new counted(&deleted));
    list.hold(kept);
    // Neither held object is dropped by this; both go when the list is destroyed at the end of the
    // block.
    list.unload_level();
    EXPECT_EQ(list.size(), 2);
  }
  EXPECT_EQ(deleted, 1);
  // The list's own reference came and went, so the object is back at 1 and the test has to delete
  // it.
  EXPECT_EQ(kept->reference_count, 1);
  delete kept;
}

}  // namespace
}  // namespace zv
