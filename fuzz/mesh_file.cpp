// Level mesh files: a ".pcmesh" image through the loader, the fix-up and the bank on the scriptable
// device, every mesh released again. The materials' textures are one small image whatever their name.
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/gfx_renderer.h"
#include "hwl/graphics/mesh_file.h"
#include "hwl/graphics/render_list.h"
#include "hwl/graphics/testing/fake_device.h"
#include "tools/tga/tga_writer.h"

namespace {

const uint8_t* input = nullptr;
size_t input_size = 0;

bool read_file(const char* name, zv::gfxFileBuf* buf, uint32_t) {
  static const std::string texture = zv::tools::tga_solid(2, 2, 200, 100, 50, 255, 32);
  const size_t n = std::strlen(name);
  const bool mesh = n > 7 && std::strcmp(name + n - 7, ".pcmesh") == 0;
  const bool tga = n > 4 && std::strcmp(name + n - 4, ".tga") == 0;
  if (!mesh && !tga) return false;
  const void* bytes = mesh ? static_cast<const void*>(input) : texture.data();
  const size_t size = mesh ? input_size : texture.size();
  buf->data = zv::gfx_mem_alloc(static_cast<int32_t>(size > 0 ? size : 1), 0);
  if (size > 0) std::memcpy(buf->data, bytes, size);
  buf->aux = nullptr;
  buf->size = static_cast<int32_t>(size);
  return true;
}

void release_file(zv::gfxFileBuf* buf) {
  zv::gfx_mem_free(buf->data);
  buf->data = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::fake_device device;
  static bool started = [] {
    zv::fuzzing::scratch_working_folder("mesh_file");  // the renderer rewrites Game.ini there
    zv::gfx_install_renderer(&device);
    zv::gfxFileHooks hooks;
    hooks.read_file = read_file;
    hooks.release_file = release_file;
    hooks.print = [](const char*) {};
    zv::gfxSetFileHooks(hooks);
    zv::gfxSetWindow(nullptr, true);
    zv::gfxInit();
    return zv::adapters().current != nullptr;
  }();
  if (!started || size > (1u << 22)) return 0;
  device.calls.clear();
  device.uploads.clear();
  device.draws.clear();
  input = data;
  input_size = size;
  // Twice: the second load finds the first one's meshes in the bank.
  zv::gfxMesh* first = zv::gfxLoadMesh("fuzz");
  zv::gfxMesh* again = zv::gfxLoadMesh("fuzz");
  if (first != again) __builtin_trap();
  // Every loaded mesh drawn in a frame: plain, and tinted with a pose (which moves buffered meshes
  // into memory and skins the ones with bones).
  static zv::matrix4x4 bones[256];
  zv::gfxRenderParams tinted;
  tinted.flags = zv::GFX_RP_TINT;
  tinted.tint[0] = tinted.tint[1] = tinted.tint[2] = 1.0f;
  tinted.tint[3] = 0.5f;
  tinted.bones = bones;
  tinted.bone_count = 256;
  zv::gfxListInit();
  zv::gfxSetViewport(0, 0, 1, 1);  // the scripted device clears its picture pixel by pixel
  zv::gfxSetPerspectiveMatrix(90, 320, 240, 0.1f, 1000, 0, 1);
  zv::gfxSetViewMatrix(zv::matrix4x4());
  if (first != nullptr && first->owner_file != nullptr) {
    for (uint32_t i = 0; i < first->owner_file->mesh_count; ++i) {
      zv::gfxMesh* m = &first->owner_file->meshes[i];
      if (!(m->flags & 0x100000)) continue;  // found in the bank, never fixed up
      zv::gfxRenderParams plain;
      plain.flags = zv::GFX_RP_VIEW_MATRIX;  // never culled
      zv::matrix4x4 place;
      place.m[14] = 10;
      zv::gfxListAddMesh(m, place, &plain);
      tinted.flags = zv::GFX_RP_TINT | zv::GFX_RP_VIEW_MATRIX;
      zv::gfxListAddMesh(m, place, &tinted);
    }
  }
  zv::gfxListSend(true);
  zv::gfxReleaseMesh(again);
  zv::gfxReleaseMesh(first);
  zv::gfxReleaseAllMeshes();
  zv::gfxReleaseAllTextures();
  if (zv::gfx_mesh_file_count() != 0) __builtin_trap();
  return 0;
}
