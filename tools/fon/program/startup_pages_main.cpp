// startup_pages: writes the pictures of the sample game's start-up pages and loading screen into
// its data folder, lettered with the built-in 8x12 font:
//   interface\tga\legal_0      the legal page's background (its lines are text widgets over it)
//   interface\tga\pressstart0  the press-start page: the title and "PRESS START"
//   LOADTEX\SMLOAD0            the loading screen's background
//   LOADTEX\rzelvar, rzelvarc  the loading screen's progress picture, in a level and in the front end
// The backgrounds are 640 x 480, one texel a pixel of the page.
//   startup_pages FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "hwl/graphics/font8x12_image.h"
#include "tools/fon/program/data_files.h"
#include "tools/tga/tga_writer.h"

namespace {

struct picture {
  int width, height;
  std::vector<uint8_t> rgba;
  picture(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w * h * 4), 0) {}
  void put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  }
  // A vertical ramp from the top colour to the bottom one.
  void ramp(const uint8_t (&top)[3], const uint8_t (&bottom)[3]) {
    for (int y = 0; y < height; ++y) {
      const int t = y * 255 / (height - 1);
      for (int x = 0; x < width; ++x)
        put(x, y, static_cast<uint8_t>(top[0] + (bottom[0] - top[0]) * t / 255),
            static_cast<uint8_t>(top[1] + (bottom[1] - top[1]) * t / 255),
            static_cast<uint8_t>(top[2] + (bottom[2] - top[2]) * t / 255));
    }
  }
  void box(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) put(x, y, r, g, b);
  }
  void frame(int inset, int thickness, uint8_t r, uint8_t g, uint8_t b) {
    box(inset, inset, width - inset, inset + thickness, r, g, b);
    box(inset, height - inset - thickness, width - inset, height - inset, r, g, b);
    box(inset, inset, inset + thickness, height - inset, r, g, b);
    box(width - inset - thickness, inset, width - inset, height - inset, r, g, b);
  }
  // Text in the 8x12 font, each texel a square of `size`, centred on x.
  void text(const char* s, int centre_x, int top, int size, uint8_t r, uint8_t g, uint8_t b) {
    const int n = static_cast<int>(std::string(s).size());
    int left = centre_x - n * 8 * size / 2;
    for (const char* c = s; *c != '\0'; ++c, left += 8 * size) {
      const unsigned char code = static_cast<unsigned char>(*c);
      if (code < 32 || code > 127) continue;
      const uint8_t* rows = zv::font8x12_glyphs[code - 32];
      for (int y = 0; y < 12 * size; ++y)
        for (int x = 0; x < 8 * size; ++x)
          if (rows[y / size] & (0x80 >> (x / size))) put(left + x, top + y, r, g, b);
    }
  }
  std::string tga() const { return zv::tools::tga_image(static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgba, 24, true); }
};

picture legal_page() {
  picture p(640, 480);
  p.ramp({8, 12, 40}, {2, 4, 14});
  p.frame(24, 2, 90, 110, 170);
  return p;
}

picture press_start_page() {
  picture p(640, 480);
  p.ramp({10, 20, 70}, {60, 8, 12});
  p.text("ZELVAN", 320, 120, 8, 230, 40, 40);
  p.box(120, 300, 520, 304, 230, 230, 240);
  p.text("PRESS START", 320, 330, 3, 240, 240, 250);
  return p;
}

picture loading_page() {
  picture p(640, 480);
  p.ramp({4, 4, 10}, {20, 24, 44});
  p.text("LOADING", 320, 40, 4, 150, 160, 200);
  return p;
}

// The hero's mark, red with blue in a level, grey with blue in the front end.
picture progress_mark(bool front_end) {
  picture p(64, 64);
  const uint8_t r = front_end ? 150 : 210, g = front_end ? 150 : 30, b = front_end ? 160 : 40;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int dx = x - 32, dy = y - 32;
      const int d2 = dx * dx + dy * dy;
      if (d2 < 30 * 30) p.put(x, y, r, g, b);
      if (d2 < 12 * 12 || (d2 < 28 * 28 && (dx == 0 || dy == 0 || dx == dy || dx == -dy))) p.put(x, y, 30, 50, 200);
    }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: startup_pages FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = zv::tools::save_data_file(dir + "interface/tga/legal_0.tga", legal_page().tga());
  ok = ok && zv::tools::save_data_file(dir + "interface/tga/pressstart0.tga", press_start_page().tga());
  ok = ok && zv::tools::save_data_file(dir + "LOADTEX/SMLOAD0.tga", loading_page().tga());
  ok = ok && zv::tools::save_data_file(dir + "LOADTEX/rzelvar.tga", progress_mark(false).tga());
  ok = ok && zv::tools::save_data_file(dir + "LOADTEX/rzelvarc.tga", progress_mark(true).tga());
  if (!ok) return std::fprintf(stderr, "startup_pages: cannot write into %s\n", argv[1]), 1;
  return 0;
}
