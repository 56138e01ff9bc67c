#pragma once
// device_formats: the pixel-format and result codes the renderer speaks. They keep the numeric
// values of the original platform's device interface, because the renderer's reports, the texture
// fitting and the movie copy formats are defined in them.

#include <cstdint>

namespace zv {

// Pixel formats.
enum : uint32_t {
  fmt_unknown = 0,
  fmt_r8g8b8 = 20,
  fmt_a8r8g8b8 = 21,
  fmt_x8r8g8b8 = 22,
  fmt_r5g6b5 = 23,
  fmt_x1r5g5b5 = 24,
  fmt_a1r5g5b5 = 25,
  fmt_a4r4g4b4 = 26,
  fmt_r3g3b2 = 27,
  fmt_a8 = 28,
  fmt_a8r3g3b2 = 29,
  fmt_x4r4g4b4 = 30,
  fmt_p8 = 41,
  fmt_d16_lockable = 70,
  fmt_d32 = 71,
  fmt_d15s1 = 73,
  fmt_d24s8 = 75,
  fmt_d24x8 = 77,
  fmt_d24x4s4 = 79,
  fmt_d16 = 80,
  fmt_dxt5 = 0x35545844,  // "DXT5"
};

// Bits per pixel of a format: 24, 32 or 16; 0 for any other.
int d3d_format_bits(uint32_t format);
// "D3DFMT_R8G8B8" and so on; "D3DFMT_??????" for any other code.
const char* d3d_format_name(uint32_t format);

// Device results.
enum : uint32_t {
  d3d_ok = 0,
  d3d_e_fail = 0x80004005,
  d3d_e_outofmemory = 0x8007000E,
  d3d_e_invalidarg = 0x80070057,
  d3d_err_outofvideomemory = 0x8876017C,
  d3d_err_devicelost = 0x88760868,
  d3d_err_devicenotreset = 0x88760869,
  d3d_err_notavailable = 0x8876086A,
  d3d_err_invaliddevice = 0x8876086B,
  d3d_err_invalidcall = 0x8876086C,
};

// The text of a device result ("Device lost", ...; "UNKNOWN ERROR IN D3D: %08x" for any other),
// written into buffer.
const char* d3d_result_text(uint32_t result, char (&buffer)[64]);

}  // namespace zv
