// Texture files: TGA images of any kind through the decoder, the fitting and the mip chain, and
// image file lists, loaded by the renderer on the scriptable device; the stand-alone TGA reader.
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/pixel_formats.h"
#include "hwl/graphics/testing/fake_device.h"
#include "hwl/graphics/textures.h"
#include "hwl/platform/display_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fake_device device;
  static bool started = [] {
    zv::fuzzing::scratch_working_folder("texture_file");  // the renderer rewrites Game.ini there
    zv::gfx_install_renderer(&device);
    zv::gfxFileHooks hooks;
    hooks.print = [](const char*) {};
    zv::gfxSetFileHooks(hooks);
    zv::gfxSetWindow(nullptr, true);
    zv::gfxInit();
    zv::gfxSetIgnoreTextureLimits(0);  // detail level 0: fitting to 128 texels and 16 bits
    return zv::adapters().current != nullptr;
  }();
  if (!started) return 0;
  device.uploads.clear();  // the device keeps what it was given; only this input's matters
  device.calls.clear();
  zv::gfxFileBuf image;
  image.data = const_cast<uint8_t*>(data);
  image.size = static_cast<int32_t>(size);
  // Both kinds, then everything is released again.
  zv::gfxTexture* tga = zv::gfxLoadTextureFromMemStr("fuzz_tga", 0, &image);
  zv::gfxTexture* list = zv::gfxLoadTextureFromMemStr("fuzz_ifl", 3, &image);
  if (tga != nullptr && tga->texture == nullptr) __builtin_trap();
  zv::gfxReleaseTexture(tga);
  zv::gfxReleaseTexture(list);
  zv::gfxReleaseAllTextures();
  // The stand-alone reader converts a copy in place.
  zv::gfxFileBuf copy;
  copy.data = zv::mem_alloc(static_cast<int>(size > 0 ? size : 1));
  if (size > 0) std::memcpy(copy.data, data, size);
  copy.size = static_cast<int32_t>(size);
  int32_t converted = 0, w = 0, h = 0;
  if (zv::gfxReadTga(&copy, &converted, nullptr, &w, &h, nullptr, nullptr) && converted != w * h * 4) __builtin_trap();
  zv::mem_free(copy.data);
  zv::rgba_image decoded;
  if (zv::decode_tga(data, static_cast<int32_t>(size), decoded) &&
      decoded.pixels.size() != static_cast<size_t>(decoded.width) * decoded.height * 4)
    __builtin_trap();
  return 0;
}
