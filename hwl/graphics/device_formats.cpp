/*
 * Turns the renderer's numeric format and result codes into bit depths and printable text. The
 * functions are plain lookups that share no state. Each has an answer for a code it does not list:
 * 0 bits, a placeholder name or a formatted message.
 */
#include "hwl/graphics/device_formats.h"

#include <cstdio>

namespace zv {

// Counts unused, alpha and stencil bits too, so x8r8g8b8 gives 32 and d15s1 gives 16. Some formats
// named below, such as fmt_a8 and fmt_r3g3b2, still give 0 here.
int d3d_format_bits(uint32_t f) {
  switch (f) {
    case fmt_r8g8b8:
      return 24;
    case fmt_a8r8g8b8:
    case fmt_x8r8g8b8:
    case fmt_d32:
    case fmt_d24s8:
    case fmt_d24x8:
    case fmt_d24x4s4:
      return 32;
    case fmt_r5g6b5:
    case fmt_x1r5g5b5:
    case fmt_a1r5g5b5:
    case fmt_a4r4g4b4:
    case fmt_d16_lockable:
    case fmt_d15s1:
    case fmt_d16:
      return 16;
    default:
      return 0;
  }
}

// Returns string literals, which the caller must not free. fmt_p8 and fmt_dxt5 also get the
// placeholder.
const char* d3d_format_name(uint32_t f) {
  switch (f) {
    case fmt_r8g8b8: return "D3DFMT_R8G8B8";
    case fmt_a8r8g8b8: return "D3DFMT_A8R8G8B8";
    case fmt_x8r8g8b8: return "D3DFMT_X8R8G8B8";
    case fmt_r5g6b5: return "D3DFMT_R5G6B5";
    case fmt_x1r5g5b5: return "D3DFMT_X1R5G5B5";
    case fmt_a1r5g5b5: return "D3DFMT_A1R5G5B5";
    case fmt_a4r4g4b4: return "D3DFMT_A4R4G4B4";
    case fmt_r3g3b2: return "D3DFMT_R3G3B2";
    case fmt_a8: return "D3DFMT_A8";
    case fmt_a8r3g3b2: return "D3DFMT_A8R3G3B2";
    case fmt_x4r4g4b4: return "D3DFMT_X4R4G4B4";
    case fmt_d16_lockable: return "D3DFMT_D16_LOCKABLE";
    case fmt_d32: return "D3DFMT_D32";
    case fmt_d15s1: return "D3DFMT_D15S1";
    case fmt_d24s8: return "D3DFMT_D24S8";
    case fmt_d24x8: return "D3DFMT_D24X8";
    case fmt_d24x4s4: return "D3DFMT_D24X4S4";
    case fmt_d16: return "D3DFMT_D16";
    default: return "D3DFMT_??????";
  }
}

// A listed code returns its literal and leaves buffer untouched, so callers must read the returned
// pointer, not the buffer. d3d_ok is not listed and would come out as an unknown error.
const char* d3d_result_text(uint32_t r, char (&buffer)[64]) {
  struct entry {
    uint32_t code;
    const char* text;
  };
  static const entry table[] = {
      {0x80004005, "An undetermined error occurred inside the Direct3D subsystem."},
      {0x8007000E, "Direct3D could not allocate sufficient memory to complete the call."},
      {0x80070057, "An invalid parameter was passed to the returning function"},
      {0x8876017C, "Out of video memory"},
      {0x88760818, "Wrong texture format"},
      {0x88760819, "Unsupported color operation"},
      {0x8876081A, "Unsupported color arg"},
      {0x8876081B, "Unsupported alpha operation"},
      {0x8876081C, "Unsupported alpha arg"},
      {0x8876081D, "Too many operations"},
      {0x8876081E, "Conflicting texture filter"},
      {0x8876081F, "Unsupported factor value"},
      {0x88760821, "Conflicting render state"},
      {0x88760822, "Unsupported texture filter"},
      {0x88760826, "Conflicting texture palette"},
      {0x88760827, "Driver internal error"},
      {0x88760866, "Not found"},
      {0x88760867, "More data"},
      {0x88760868, "Device lost"},
      {0x88760869, "Device not reset"},
      {0x8876086A, "Not available"},
      {0x8876086B, "Invalid device"},
      {0x8876086C, "Invalid call"},
  };
  for (const entry& e : table)
    if (e.code == r) return e.text;
  // The result points into the caller's buffer and lives only as long as it does. The text needs
  // 31 bytes: 22 of prefix, 8 hex digits and the terminator.
  std::snprintf(buffer, sizeof buffer, "UNKNOWN ERROR IN D3D: %08x", r);
  return buffer;
}

}  // namespace zv
