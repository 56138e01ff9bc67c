#pragma once
// gfx_renderer: installs the real renderer as the export table of gfx_api.h, on a graphics device
// (the GL backend in the program, a fake device in tests). The table lives as long as the process.

namespace zv {

class device_backend;

void gfx_install_renderer(device_backend* device);

}  // namespace zv
