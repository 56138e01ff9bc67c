#pragma once
// texture_list, bitmap1 and argb_add_saturate: three small pieces of the platform layer that stand
// apart from the render list.
//
// - texture_list: the global holder of shared texture-instance references that image-file-list
//   materials were to fill. Its lookup and load find nothing, so it stays empty in this game; what it
//   holds is released when it goes. One instance, made by the application.
// - bitmap1: a one-bit-per-pixel image, rows top first, the leftmost pixel of a byte in its top bit,
//   and an OR-blit that only ever sets pixels. A width that is not a multiple of 8 is padded to whole
//   bytes per row.
// - argb_add_saturate: two ARGB colours added channel by channel, each sum held at 255.
// Nothing in the game calls bitmap1 or argb_add_saturate. Main thread only.

#include <cstdint>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"

namespace zv {

// A shared object that lists hold by reference: releasing the last reference deletes it.
class shared_ref_object {
public:
  virtual ~shared_ref_object() = default;
  int32_t reference_count = 0;
};

class texture_list {
public:
  texture_list() = default;
  // Releases every held reference in order.
  virtual ~texture_list();
  texture_list(const texture_list&) = delete;
  texture_list& operator=(const texture_list&) = delete;

  // No entry is ever found or made: both answer null.
  shared_ref_object* find(const pooled_string&) { return nullptr; }
  shared_ref_object* load(const pooled_string&) { return nullptr; }
  // A level's unload leaves the list alone.
  void unload_level() {}
  // Takes one reference of the object (how entries would enter the list).
  void hold(shared_ref_object* object);
  int size() const { return static_cast<int>(entries_.size()); }

  static texture_list* instance;

private:
  node_vector<shared_ref_object*> entries_;
};

class bitmap1 {
public:
  bitmap1(uint16_t width, uint16_t height);
  bitmap1(const bitmap1&) = delete;
  bitmap1& operator=(const bitmap1&) = delete;

  void clear();
  // ORs source into this bitmap with source's top-left pixel at (x, y), clipped to both bitmaps.
  void or_blit(int x, int y, const bitmap1& source);
  bool pixel(int x, int y) const;
  void set_pixel(int x, int y);

  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  int row_bytes() const { return row_bytes_; }
  uint8_t* pixels() { return pixels_.data(); }

private:
  uint16_t width_, height_;
  int row_bytes_;
  node_vector<uint8_t> pixels_;
};

// out = a + b per 8-bit channel, each held at 255; returns out.
uint32_t* argb_add_saturate(uint32_t* out, uint32_t a, uint32_t b);

}  // namespace zv
