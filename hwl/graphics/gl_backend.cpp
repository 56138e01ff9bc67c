/*
 * Makes an OpenGL context through SDL when something first needs one, answers questions about
 * modes, formats and limits, and keeps an off-screen framebuffer that stands for the device's back
 * buffer. ensure_context comes before all other GL work: it fills the function table behind gl()
 * and settles upper_left, which clear, set_viewport, present and both back-buffer copies read to
 * decide whether rows must be turned over. make_buffers and drop_buffers make and delete that
 * framebuffer for create_device, reset_device and release_device. Quads may still be waiting to be
 * drawn, so clears, presents, target or viewport changes and texture releases call flush_quads
 * before they touch the GL.
 */
#include "hwl/graphics/gl_backend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/gl_api.h"
#include "hwl/platform/foreign_allocations.h"

namespace zv {
namespace {

// One table shared by every gl_backend. Its pointers may be called only after ensure_context has
// succeeded.
gl_functions functions;
// Settled by ensure_context. While false, a y counted from the top has to be converted to the GL's
// y counted from the bottom.
bool upper_left = false;  // rendering in the original's orientation (row 0 at the top)

// Zero doubles as the answer "not supported": make_buffers refuses the device on it, and
// check_texture_format reports the format as not available.
GLenum color_format(uint32_t f) {
  switch (f) {
    case fmt_r5g6b5: return GL_RGB565;
    case fmt_r8g8b8: return GL_RGB8;
    case fmt_x1r5g5b5:
    case fmt_a1r5g5b5: return GL_RGB5_A1;
    case fmt_a4r4g4b4: return GL_RGBA4;
    case fmt_a8r8g8b8: return GL_RGBA8;
    // No alpha channel, so blending that reads the destination's alpha reads 1.
    case fmt_x8r8g8b8: return GL_RGB8;
    default: return 0;
  }
}

// Zero is handled differently by the two callers: make_buffers fails on it, while
// make_render_texture falls back to a 24-bit depth with stencil.
GLenum depth_format(uint32_t f) {
  switch (f) {
    case fmt_d32: return GL_DEPTH_COMPONENT32;
    case fmt_d24s8: return GL_DEPTH24_STENCIL8;
    case fmt_d24x8: return GL_DEPTH_COMPONENT24;
    case fmt_d16: return GL_DEPTH_COMPONENT16;
    default: return 0;
  }
}

// Whether a colour renderbuffer of that GL format makes a complete framebuffer.
bool renderable(GLenum format) {
  const gl_functions& g = gl();
  // The GL is asked by trial, with a 4 by 4 image that is deleted again. Framebuffer 0 is bound
  // afterwards, which loses nothing because this runs before the back buffer is made.
  GLuint fb = 0, rb = 0;
  g.glGenFramebuffers(1, &fb);
  g.glGenRenderbuffers(1, &rb);
  g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
  g.glRenderbufferStorage(GL_RENDERBUFFER, format, 4, 4);
  g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
  g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  const bool ok = g.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g.glDeleteRenderbuffers(1, &rb);
  g.glDeleteFramebuffers(1, &fb);
  // A refused format leaves errors queued. They are drained here, or the glGetError at the end of
  // upload_texture would report them as a failed upload.
  while (g.glGetError() != GL_NO_ERROR) {
  }
  return ok;
}

}  // namespace

const gl_functions& gl() { return functions; }
bool gl_clip_upper_left() { return upper_left; }

// A function that is not found makes the answer false but does not stop the loading, so the rest
// of the table is still filled.
bool gl_load(void* (*load)(const char* name)) {
  bool all = true;
#define ZV_GL_LOAD(ret, name, params)                                               \
  functions.name = reinterpret_cast<ret(APIENTRY*) params>(load(#name));             \
  all = all && functions.name != nullptr;
  ZV_GL_FUNCTIONS(ZV_GL_LOAD)
#undef ZV_GL_LOAD
  functions.glClipControl = reinterpret_cast<void(APIENTRY*)(GLenum, GLenum)>(load("glClipControl"));
  // glClipControl does not count towards the answer, since 3.3 core does not include it;
  // ensure_context tests its pointer before calling it.
  return all;
}

uint32_t sdl_format_to_device(uint32_t f) {
  switch (f) {
    case SDL_PIXELFORMAT_ARGB8888: return fmt_a8r8g8b8;
    case SDL_PIXELFORMAT_RGB565: return fmt_r5g6b5;
    case SDL_PIXELFORMAT_RGB555: return fmt_x1r5g5b5;
    case SDL_PIXELFORMAT_ARGB1555: return fmt_a1r5g5b5;
    case SDL_PIXELFORMAT_ARGB4444: return fmt_a4r4g4b4;
    case SDL_PIXELFORMAT_RGB24:
    case SDL_PIXELFORMAT_BGR24: return fmt_r8g8b8;
    case SDL_PIXELFORMAT_INDEX8: return fmt_p8;
    case SDL_PIXELFORMAT_RGB332: return fmt_r3g3b2;
    // A desktop whose format SDL cannot tell, or any palette one, has too few colours.
    case SDL_PIXELFORMAT_UNKNOWN: return fmt_p8;
    // Palette formats other than the 8-bit one count as P8 too, and the rest as X8R8G8B8. SDL's
    // RGB888, 32 bits with an unused top byte, takes this path.
    default: return SDL_ISPIXELFORMAT_INDEXED(f) ? fmt_p8 : fmt_x8r8g8b8;
  }
}

gl_backend::gl_backend() = default;
gl_backend::~gl_backend() { release_device(); }

// Remembers the outcome both ways: a live context answers true at once, and a failure sets
// context_failed_ so that it is not tried again. A null window is refused without being recorded,
// so a later call with a real window still gets its attempt.
bool gl_backend::ensure_context(void* window) {
  if (context_ != nullptr) return true;
  if (context_failed_ || window == nullptr) return false;
  auto* w = static_cast<SDL_Window*>(window);
  foreign_allocations driver;
  // Version and profile apply only to contexts made after they are set, so they must come before
  // SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GLContext c = SDL_GL_CreateContext(w);
  // The order matters: on some platforms GL functions can be looked up only while a context is
  // current. The short circuit also skips the loading when an earlier step failed.
  if (c == nullptr || SDL_GL_MakeCurrent(w, c) != 0 ||
      !gl_load([](const char* name) { return SDL_GL_GetProcAddress(name); })) {
    std::fprintf(stderr, "zelvan: no OpenGL 3.3 core context: %s\n", SDL_GetError());
    if (c != nullptr) SDL_GL_DeleteContext(c);
    context_failed_ = true;
    return false;
  }
  context_ = c;
  window_ = window;
  const char* video = SDL_GetCurrentVideoDriver();
  headless_ = video != nullptr && std::strcmp(video, "offscreen") == 0;
  SDL_GL_SetSwapInterval(0);
  gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size_);
  upper_left = false;
  // A non-null address alone does not prove support, as some drivers hand one out for functions
  // the context lacks. The extension has to be listed as well.
  if (gl().glClipControl != nullptr && SDL_GL_ExtensionSupported("GL_ARB_clip_control")) {
    // Puts the first row at the top and takes clip-space depth as 0 to 1 instead of the GL's usual
    // -1 to 1.
    gl().glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    upper_left = true;
  }
  // Needs the loaded functions and the current context. The answer is kept for list_modes and
  // check_device_type.
  rgb565_renderable_ = renderable(GL_RGB565);
  return true;
}

uint32_t gl_backend::adapter_count() { return 1; }

// Answers d3d_ok even when no context can be made; the description then carries the reason, and
// the driver and version stay as adapter_identity's defaults.
uint32_t gl_backend::identify(uint32_t, adapter_identity& out) {
  foreign_allocations driver;
  out = adapter_identity{};
  if (!ensure_context(gfx().window)) {
    std::snprintf(out.description, sizeof out.description, "no OpenGL 3.3 core context");
    return d3d_ok;
  }
  // glGetString can answer null, which neither %s nor sscanf may be given.
  auto text = [](GLenum name) {
    const GLubyte* s = gl().glGetString(name);
    return s != nullptr ? reinterpret_cast<const char*>(s) : "";
  };
  std::snprintf(out.driver, sizeof out.driver, "%s", text(GL_VENDOR));
  std::snprintf(out.description, sizeof out.description, "%s", text(GL_RENDERER));
  // Starts at zero, so a version string that does not begin with numbers gives 0. A string
  // beginning "3.3" gives (3 << 16) | 3, which is 0x30003.
  unsigned v[4] = {};
  std::sscanf(text(GL_VERSION), "%u.%u", &v[0], &v[1]);
  out.version_high = (v[0] << 16) | (v[1] & 0xFFFF);
  return d3d_ok;
}

// Built only while empty, so an index given to mode() keeps its meaning until release_device
// clears the list. On an X8R8G8B8 desktop that can render R5G6B5, index 0 is 640x480 in X8R8G8B8,
// index 1 the same size in R5G6B5, and index 2 is 800x600 in X8R8G8B8.
void gl_backend::list_modes() {
  if (!modes_.empty()) return;
  raw_display_mode desk;
  desktop_mode(0, desk);
  const uint32_t sizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  for (const auto& s : sizes) {
    modes_.push_back({s[0], s[1], 0, desk.format});
    // On a desktop that is itself R5G6B5 the line above has already added this entry.
    if (rgb565_renderable_ && desk.format != fmt_r5g6b5) modes_.push_back({s[0], s[1], 0, fmt_r5g6b5});
  }
  const int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m{};
    // Modes that SDL cannot describe, or that lack a size or a known format, are left out because
    // each entry must be usable as a back-buffer size.
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0 || m.format == SDL_PIXELFORMAT_UNKNOWN) continue;
    modes_.push_back({static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), static_cast<uint32_t>(m.refresh_rate),
                      sdl_format_to_device(m.format)});
  }
}

uint32_t gl_backend::mode_count(uint32_t) {
  foreign_allocations driver;
  // Comes before list_modes, which offers R5G6B5 only once ensure_context has found it renderable,
  // and which does not rebuild a list it has already made.
  ensure_context(gfx().window);
  list_modes();
  return static_cast<uint32_t>(modes_.size());
}

uint32_t gl_backend::mode(uint32_t, uint32_t index, raw_display_mode& out) {
  list_modes();
  if (index >= modes_.size()) return d3d_err_invalidcall;
  out = modes_[index];
  return d3d_ok;
}

// Does not fail: without SDL video, or when the query fails, it answers 640x480 in X8R8G8B8 with
// refresh rate 0, so list_modes always has a format to offer.
uint32_t gl_backend::desktop_mode(uint32_t, raw_display_mode& out) {
  SDL_DisplayMode m{};
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0) {
    out = {static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), static_cast<uint32_t>(m.refresh_rate),
           sdl_format_to_device(m.format)};
  } else {
    out = {640, 480, 0, fmt_x8r8g8b8};
  }
  return d3d_ok;
}

// R5G6B5 depends on the trial in ensure_context, so it is not available until a context has been
// made.
uint32_t gl_backend::check_device_type(uint32_t, uint32_t format, bool) {
  if (format == fmt_r5g6b5) return rgb565_renderable_ ? d3d_ok : d3d_err_notavailable;
  return (format == fmt_x8r8g8b8 || format == fmt_a8r8g8b8) ? d3d_ok : d3d_err_notavailable;
}

// Render targets are limited to three formats with alpha, while plain textures may use whatever
// color_format knows. R5G6B5 therefore passes as a texture but not as a render target.
uint32_t gl_backend::check_texture_format(uint32_t, uint32_t, bool render_target, uint32_t format) {
  if (render_target)
    return (format == fmt_a8r8g8b8 || format == fmt_a4r4g4b4 || format == fmt_a1r5g5b5) ? d3d_ok : d3d_err_notavailable;
  return color_format(format) != 0 ? d3d_ok : d3d_err_notavailable;
}

uint32_t gl_backend::caps(uint32_t, device_caps& out) {
  foreign_allocations driver;
  out = device_caps{};
  // Stands for "a context could be made". If none ever was, max_texture_size_ is still 0 and the
  // texture limits below are 0 too.
  out.hw_transform_and_light = ensure_context(gfx().window);
  out.pure_device = config.pure_device;
  // The band is symmetrical about zero: the default of 16384 gives -16384 to 16384 in both
  // directions.
  out.guard_band_left = out.guard_band_top = -config.guard_band;
  out.guard_band_right = out.guard_band_bottom = config.guard_band;
  out.max_active_lights = config.max_active_lights;
  out.directional_lights = out.positional_lights = true;
  out.max_texture_width = out.max_texture_height = static_cast<uint32_t>(max_texture_size_);
  out.max_texture_stages = config.max_texture_stages;
  out.square_only_textures = config.square_only_textures;
  out.max_texture_aspect_ratio = config.max_texture_aspect_ratio;
  return d3d_ok;
}

// Leaves the new framebuffer bound with a viewport covering all of it. It overwrites fbo_, color_
// and depth_, so callers run drop_buffers first or the old objects would be lost. When it answers
// false no buffers remain: either the formats were refused before anything was made, or
// drop_buffers removed the incomplete set.
bool gl_backend::make_buffers(const present_params& pp) {
  bool depth_accepted = false;
  // Zeros in the table are empty slots. Skipping them keeps a presentation whose depth format is 0
  // from matching one.
  for (uint32_t f : config.depth_formats) depth_accepted = depth_accepted || (f != 0 && f == pp.depth_stencil_format);
  const GLenum color = color_format(pp.back_buffer_format);
  const GLenum depth = depth_format(pp.depth_stencil_format);
  if (!depth_accepted || color == 0 || depth == 0) return false;
  const gl_functions& g = gl();
  g.glGenFramebuffers(1, &fbo_);
  g.glGenRenderbuffers(1, &color_);
  g.glGenRenderbuffers(1, &depth_);
  const auto w = static_cast<GLsizei>(pp.back_buffer_width), h = static_cast<GLsizei>(pp.back_buffer_height);
  g.glBindRenderbuffer(GL_RENDERBUFFER, color_);
  g.glRenderbufferStorage(GL_RENDERBUFFER, color, w, h);
  g.glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  g.glRenderbufferStorage(GL_RENDERBUFFER, depth, w, h);
  g.glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  // The attachment point must suit the storage: of the accepted formats only D24S8 has stencil
  // bits, and a depth-only image on the combined point would make the framebuffer incomplete.
  const GLenum attach = pp.depth_stencil_format == fmt_d24s8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attach, GL_RENDERBUFFER, depth_);
  if (g.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    drop_buffers();
    return false;
  }
  g.glViewport(0, 0, w, h);
  // The new back buffer is now the target; a render texture chosen earlier has to be set again.
  target_ = nullptr;
  viewport_[0] = viewport_[1] = 0, viewport_[2] = w, viewport_[3] = h;
  return true;
}

// Setting the names to zero allows a second call, and fbo_ == 0 is how clear, present and the
// back-buffer copies know there is nothing to work on.
void gl_backend::drop_buffers() {
  if (context_ == nullptr) return;
  const gl_functions& g = gl();
  g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (fbo_ != 0) g.glDeleteFramebuffers(1, &fbo_);
  if (color_ != 0) g.glDeleteRenderbuffers(1, &color_);
  if (depth_ != 0) g.glDeleteRenderbuffers(1, &depth_);
  fbo_ = color_ = depth_ = 0;
}

uint32_t gl_backend::create_device(uint32_t, void* focus_window, uint32_t, present_params& pp) {
  foreign_allocations driver;
  // The presentation's window is used only when no focus window is given, and neither matters once
  // a context exists.
  if (!ensure_context(focus_window != nullptr ? focus_window : pp.device_window)) return d3d_err_notavailable;
  drop_buffers();
  if (!make_buffers(pp)) return d3d_err_notavailable;
  present_ = pp;
  lost_ = false;
  return d3d_ok;
}

// present_ holds the last parameters that worked and is replaced only on success, which is what
// lets the failure path rebuild the old buffers. lost_ also stays as it was on failure, so
// test_cooperative_level keeps asking for a reset.
uint32_t gl_backend::reset_device(present_params& pp) {
  foreign_allocations driver;
  if (context_ == nullptr) return d3d_err_invalidcall;
  flush_quads();
  drop_buffers();
  if (!make_buffers(pp)) {
    make_buffers(present_);  // keep a usable back buffer
    return d3d_err_notavailable;
  }
  present_ = pp;
  lost_ = false;
  return d3d_ok;
}

uint32_t gl_backend::test_cooperative_level() { return lost_ ? d3d_err_devicenotreset : d3d_ok; }

// The GL objects go while their context still exists. With context_ null again, a later
// ensure_context can make a new one, and clearing modes_ makes the list be built afresh for it.
void gl_backend::release_device() {
  foreign_allocations driver;
  drop_draw_objects();
  drop_buffers();
  if (context_ != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  context_ = nullptr;
  modes_.clear();
}

// The flags combine: 1 clears colour, 2 depth and 4 stencil. The colour has alpha in its top byte,
// then red, green and blue, so 0x80FF0000 clears to full red with alpha 128/255.
void gl_backend::clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  foreign_allocations driver;
  if (context_ == nullptr || fbo_ == 0) return;
  flush_quads();
  const gl_functions& g = gl();
  // Only the viewport is cleared; a viewport of the whole target needs no scissor (and the GL
  // clears a whole image faster).
  const int target_width = target_ != nullptr ? static_cast<int>(target_->width)
                                              : static_cast<int>(present_.back_buffer_width);
  const int target_height = target_ != nullptr ? static_cast<int>(target_->height)
                                               : static_cast<int>(present_.back_buffer_height);
  // Bottom-up, the lower edge has to be found from the target's height: in a target 480 high, a
  // viewport at y 100 with height 200 starts at 480 - 100 - 200 = 180.
  const int y = upper_left ? viewport_[1] : target_height - viewport_[1] - viewport_[3];
  // A viewport that reaches past the target's edges still counts as whole, since only full
  // coverage matters.
  const bool whole = viewport_[0] <= 0 && viewport_[1] <= 0 && viewport_[0] + viewport_[2] >= target_width &&
                     viewport_[1] + viewport_[3] >= target_height;
  if (!whole) {
    g.glEnable(GL_SCISSOR_TEST);
    g.glScissor(viewport_[0], y, viewport_[2], viewport_[3]);
  }
  GLbitfield mask = 0;
  if (flags & 1) {
    g.glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                   static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
    // glClear obeys the write masks, so colour here and depth below are opened first; otherwise a
    // mask left by drawing would keep the old contents.
    g.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & 2) {
    g.glClearDepth(z);
    g.glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & 4) {
    g.glClearStencil(static_cast<GLint>(stencil));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  g.glClear(mask);
  // Left on, the scissor would cut later draws to this viewport.
  g.glDisable(GL_SCISSOR_TEST);
  // The depth mask is the draw state's: a clear must not leave it on behind the draw state's back.
  if (flags & 2) g.glDepthMask(applied_valid_ && applied_[gfx_rs::z_write] == 0 ? GL_FALSE : GL_TRUE);
}

void gl_backend::present() {
  foreign_allocations driver;
  if (context_ == nullptr || fbo_ == 0) return;
  flush_quads();
  const gl_functions& g = gl();
  // Headless nothing ever shows the window: the frame is handed to the driver to be drawn as it
  // would be for a window, and stays in the back buffer for reading, but is not copied (scaled to the
  // offscreen display's size, the copy cost more than drawing the frame).
  if (headless_) {
    g.glFlush();
    return;
  }
  ++stats.window_copies;
  int ww = 0, wh = 0;
  // This size is in pixels, which on high-density displays differs from the window's own units.
  // Asking at each present lets a resized window be filled.
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &ww, &wh);
  const auto w = static_cast<GLint>(present_.back_buffer_width), h = static_cast<GLint>(present_.back_buffer_height);
  g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // A blit is clipped by the scissor test as well, so it must be off for the whole window to be
  // covered.
  g.glDisable(GL_SCISSOR_TEST);
  // The back buffer's first row is the top of the picture; the window's is the bottom.
  if (upper_left) g.glBlitFramebuffer(0, 0, w, h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  else g.glBlitFramebuffer(0, 0, w, h, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
  g.glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Reads the back buffer even while a render texture is the target, and hands out four bytes per
// pixel with the top row first: 640x480 gives 1,228,800 bytes. When it answers false the outputs
// are untouched.
bool gl_backend::read_back_buffer(node_vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) {
  foreign_allocations driver;
  if (context_ == nullptr || fbo_ == 0) return false;
  flush_quads();
  const gl_functions& g = gl();
  const uint32_t w = present_.back_buffer_width, h = present_.back_buffer_height;
  width = w, height = h;
  rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  g.glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  if (!upper_left) {  // rows came bottom-up
    const size_t row = static_cast<size_t>(w) * 4;
    node_vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle. With h = 5, rows 0 and 4 then 1 and 3 change
    // places, and the middle row stays.
    for (uint32_t y = 0; y < h / 2; ++y) {
      std::memcpy(tmp.data(), &rgba[y * row], row);
      std::memcpy(&rgba[y * row], &rgba[(h - 1 - y) * row], row);
      std::memcpy(&rgba[(h - 1 - y) * row], tmp.data(), row);
    }
  }
  // Restores whichever framebuffer drawing was going to, since the read above rebound the read
  // side.
  g.glBindFramebuffer(GL_FRAMEBUFFER, target_ != nullptr ? target_->framebuffer : fbo_);
  return true;
}

// in_scene_ enforces pairing: a second begin without an end, or an end without a begin, is
// answered with d3d_err_invalidcall.
uint32_t gl_backend::begin_scene() {
  if (in_scene_) return d3d_err_invalidcall;
  in_scene_ = true;
  return d3d_ok;
}

uint32_t gl_backend::end_scene() {
  if (!in_scene_) return d3d_err_invalidcall;
  in_scene_ = false;
  return d3d_ok;
}

void gl_backend::set_render_target(gfxDeviceTexture* target) {
  if (context_ == nullptr) return;
  // The waiting quads belong to the old target, so they are drawn while it is still bound.
  flush_quads();
  // A texture without a framebuffer cannot be drawn to, so it selects the back buffer just as null
  // does. The viewport is left for the caller to set.
  target_ = (target != nullptr && target->framebuffer != 0) ? target : nullptr;
  gl().glBindFramebuffer(GL_FRAMEBUFFER, target_ != nullptr ? target_->framebuffer : fbo_);
}

// The rectangle is kept as counted from the top, because clear works from it later. The GL's y
// comes from the current target's height, so the target is chosen before the viewport.
void gl_backend::set_viewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float min_z, float max_z) {
  flush_quads();
  viewport_[0] = static_cast<int>(x), viewport_[1] = static_cast<int>(y);
  viewport_[2] = static_cast<int>(width), viewport_[3] = static_cast<int>(height);
  if (context_ == nullptr) return;
  const int target_height = target_ != nullptr ? static_cast<int>(target_->height)
                                               : static_cast<int>(present_.back_buffer_height);
  const int gy = upper_left ? viewport_[1] : target_height - viewport_[1] - viewport_[3];
  gl().glViewport(viewport_[0], gy, viewport_[2], viewport_[3]);
  gl().glDepthRange(min_z, max_z);
}

void gl_backend::set_wireframe(bool on) {
  if (context_ == nullptr) return;
  // The polygon mode takes effect when a draw is issued, so quads queued under the old mode go
  // first.
  flush_quads();
  gl().glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
}

void gl_backend::set_default_states() {
  if (context_ == nullptr) return;
  flush_quads();
  const gl_functions& g = gl();
  g.glEnable(GL_BLEND);
  g.glBlendEquation(GL_FUNC_ADD);
  g.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  g.glEnable(GL_DEPTH_TEST);
  g.glDepthMask(GL_TRUE);
  g.glDepthFunc(GL_LEQUAL);
  g.glDisable(GL_CULL_FACE);
  g.glDisable(GL_DITHER);
  g.glDisable(GL_POLYGON_OFFSET_FILL);
  // Lighting and fog stay off; the stages are the combiner's (gl_draw.cpp), the filters and the
  // level-of-detail bias its samplers'.
  state_.set_defaults();
  // The calls above went to the GL directly, so applied_ no longer describes it. Marking it
  // invalid makes the next draw send its states instead of comparing with stale ones.
  applied_valid_ = false;
}

namespace {

// internal is how the GL stores the texels; format and type say how the bytes in memory are read.
// An internal of 0 marks a format that cannot be uploaded.
struct gl_texel_format {
  GLenum internal, format, type;
  bool opaque;  // alpha reads as 1
};

gl_texel_format texel_format(uint32_t f) {
  switch (f) {
    // With BGRA and this reversed type each texel is read as one 32-bit number with alpha on top,
    // so no conversion is needed: 0xFF102030 is alpha FF, red 10, green 20, blue 30.
    case fmt_a8r8g8b8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
    case fmt_x8r8g8b8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true};
    // Three separate bytes per texel, blue first.
    case fmt_r8g8b8: return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, true};
    case fmt_r5g6b5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true};
    case fmt_a1r5g5b5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
    case fmt_x1r5g5b5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true};
    case fmt_a4r4g4b4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
    default: return {0, 0, 0, false};
  }
}

}  // namespace

// Each levels[i] must hold the complete, tightly packed image of its level, because the GL reads
// that much from the pointer. The name in t is overwritten, so a texture it already holds has to
// be released first.
bool gl_backend::upload_texture(gfxDeviceTexture& t, const node_vector<node_vector<uint8_t>>& levels) {
  foreign_allocations driver;
  const gl_texel_format f = texel_format(t.format);
  if (context_ == nullptr || f.internal == 0 || levels.empty()) return false;
  const gl_functions& g = gl();
  GLuint name = 0;
  g.glGenTextures(1, &name);
  scratch_unit();
  g.glBindTexture(GL_TEXTURE_2D, name);
  // Rows have no padding. At the default alignment of 4, a row of three R5G6B5 texels, 6 bytes
  // long, would be read as 8 and the image would shear.
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = 0; i < levels.size(); ++i) {
    // Sizes halve at each level but stop at 1: a 256 by 64 texture is 2 by 1 at level 7, where 64
    // >> 7 is 0.
    const GLsizei w = std::max<GLsizei>(1, static_cast<GLsizei>(t.width >> i));
    const GLsizei h = std::max<GLsizei>(1, static_cast<GLsizei>(t.height >> i));
    g.glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(f.internal), w, h, 0, f.format, f.type,
                   levels[i].data());
  }
  // Without this limit the GL expects a chain down to 1 by 1, and a shorter one would be
  // incomplete under a mipmap filter.
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size() - 1));
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels.size() > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -0.75f);
  // The unused bits may hold anything, so reads of alpha are redirected to 1 instead of changing
  // the data.
  if (f.opaque) g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  g.glBindTexture(GL_TEXTURE_2D, 0);
  t.name = name;
  // The GL keeps an error until it is asked, so one check covers the calls above. The name is
  // stored first, which leaves release_texture something to delete after a failure.
  return g.glGetError() == GL_NO_ERROR;
}

// Takes size and format from t and fills in a single-level texture, a depth buffer and the
// framebuffer that joins them. The current target is bound again at the end, so making a texture
// does not redirect drawing.
bool gl_backend::make_render_texture(gfxDeviceTexture& t) {
  foreign_allocations driver;
  const gl_texel_format f = texel_format(t.format);
  if (context_ == nullptr || f.internal == 0) return false;
  const gl_functions& g = gl();
  GLuint name = 0, fb = 0;
  g.glGenTextures(1, &name);
  scratch_unit();
  g.glBindTexture(GL_TEXTURE_2D, name);
  // No data is given, so the contents are undefined until the texture is cleared or drawn to.
  g.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), static_cast<GLsizei>(t.width),
                 static_cast<GLsizei>(t.height), 0, f.format, f.type, nullptr);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g.glBindTexture(GL_TEXTURE_2D, 0);
  g.glGenFramebuffers(1, &fb);
  g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
  g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  // Depth of the target's own size: a framebuffer draws only where all its attachments are, and a
  // reset re-makes the back buffer's depth, not this one.
  GLuint depth = 0;
  GLenum depth_kind = depth_format(present_.depth_stencil_format);
  // Used when the presentation's depth format is not one that depth_format knows.
  if (depth_kind == 0) depth_kind = GL_DEPTH24_STENCIL8;
  g.glGenRenderbuffers(1, &depth);
  g.glBindRenderbuffer(GL_RENDERBUFFER, depth);
  g.glRenderbufferStorage(GL_RENDERBUFFER, depth_kind, static_cast<GLsizei>(t.width), static_cast<GLsizei>(t.height));
  const GLenum attach = depth_kind == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attach, GL_RENDERBUFFER, depth);
  const bool ok = g.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  g.glBindFramebuffer(GL_FRAMEBUFFER, target_ != nullptr ? target_->framebuffer : fbo_);
  t.name = name;
  t.framebuffer = fb;
  t.depth = depth;
  t.render_target = true;
  // The names must already be in t, since release_texture deletes what it finds there and then
  // sets them to zero.
  if (!ok) release_texture(t);
  return ok;
}

void gl_backend::release_texture(gfxDeviceTexture& t) {
  // Quads waiting to be drawn may read it; no stage may go on naming a texture that is gone.
  flush_quads();
  for (gfxDeviceTexture*& s : textures_)
    if (s == &t) s = nullptr;
  if (context_ != nullptr) {
    // Moves drawing back to the back buffer before the framebuffer goes; deleting the bound one
    // would make the GL fall back to framebuffer 0, the window.
    if (target_ == &t) set_render_target(nullptr);
    if (t.framebuffer != 0) gl().glDeleteFramebuffers(1, &t.framebuffer);
    if (t.depth != 0) gl().glDeleteRenderbuffers(1, &t.depth);
    if (t.name != 0) gl().glDeleteTextures(1, &t.name);
    // The GL may give the same number to a new texture, and a stale record would then make a
    // needed bind look already done.
    forget_texture_name(t.name);
  }
  t.framebuffer = t.name = t.depth = 0;
}

// Core GL has no direct pixel write into a framebuffer, so the image goes through a temporary
// texture and is blitted from there. The rows in rgba are expected top first.
void gl_backend::write_back_buffer(const uint8_t* rgba, uint32_t width, uint32_t height) {
  foreign_allocations driver;
  if (context_ == nullptr || fbo_ == 0) return;
  flush_quads();
  const gl_functions& g = gl();
  GLuint tex = 0, fb = 0;
  g.glGenTextures(1, &tex);
  scratch_unit();
  g.glBindTexture(GL_TEXTURE_2D, tex);
  g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
  g.glGenFramebuffers(1, &fb);
  g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
  g.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  // Taking the smaller size crops a larger image instead of scaling it; a smaller one covers only
  // the top left corner.
  const auto w = static_cast<GLint>(std::min(width, present_.back_buffer_width));
  const auto h = static_cast<GLint>(std::min(height, present_.back_buffer_height));
  // Needed for the bottom-up case, where swapped destination edges turn the image over: with a
  // back buffer 480 high and an image 100 high, the image's top edge lands at y 480 and its bottom
  // edge at 380.
  const GLint bh = static_cast<GLint>(present_.back_buffer_height);
  // The image's first row is its top; so is the back buffer's, unless it runs bottom-up.
  if (upper_left) g.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  else g.glBlitFramebuffer(0, 0, w, h, 0, bh, w, bh - h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  g.glBindFramebuffer(GL_FRAMEBUFFER, target_ != nullptr ? target_->framebuffer : fbo_);
  g.glDeleteFramebuffers(1, &fb);
  g.glDeleteTextures(1, &tex);
}

}  // namespace zv
