/*
 * Turns named TGA images and frame lists into texture records, which the bank counts by name, and
 * frees them when the last reference goes. A load looks in the bank first; otherwise the file is
 * read, fitted to the device, encoded with its mip chain and uploaded, and a record enters the
 * bank once it is complete. Releasing everything can come before the holders are done, so records
 * with references left move to the emptied map, which release and add-ref ask before the bank.
 * Loads give null until the bank is created. The two screen buffer records are static, unlike the
 * loaded ones.
 */
#include "hwl/graphics/textures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/base/memory.h"
#include "hwl/graphics/d3d_adapter.h"
#include "hwl/graphics/device_backend.h"
#include "hwl/graphics/gfx_quads.h"
#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/gfx_bank.h"
#include "hwl/graphics/gfx_core.h"
#include "hwl/graphics/gfx_state.h"
#include "hwl/graphics/pixel_formats.h"
#include "hwl/graphics/render_list.h"
#include "hwl/platform/display_settings.h"

namespace zv {
namespace {

constexpr int max_list_frames = 256;

gfx_bank* bank = nullptr;
gfxTexture back_buffer_record;
gfxTexture front_buffer_record;
gfxSurface back_buffer_surface;
gfxSurface front_buffer_surface;
gfxDeviceSurface back_buffer_device{gfxDeviceSurface::back_buffer};
gfxTexture* builtin_font = nullptr;
// Records that a release of everything took out of the bank while their holders still had
// references, with the references left: emptied (no device objects, no frames), kept until the last
// reference comes back, so a late release or add-ref never reaches freed memory.
node_unordered_map<gfxTexture*, int32_t> emptied;
char texture_prefix[260] = "";
char data_root[260] = "";
bool parsing_list = false;

uint32_t name_sum(const gfxNameKey& k) {
  uint32_t sum = 0;
  for (int i = 0; i < 8; ++i) {
    uint32_t w;
    std::memcpy(&w, k.bytes + 4 * i, 4);
    sum += w;
  }
  return sum;
}

gfxTexture* new_record() {
  void* block = gfx_mem_alloc(sizeof(gfxTexture), 0);
  return new (block) gfxTexture();
}

// The record was built by placement new in a gfx_mem_alloc block, so it needs the explicit
// destructor call and gfx_mem_free instead of delete. The font slots and the render list drop
// their pointers while the record still exists. Frames and device objects must be gone already,
// since nothing here releases them.
void free_record(gfxTexture* t) {
  gfx_forget_font_texture(t);
  gfx_list_forget_texture(t);
  if (t == builtin_font) builtin_font = nullptr;
  t->~gfxTexture();
  gfx_mem_free(t);
}

device_backend* dev() { return get_device_backend(); }

// The backend is handed the texture before the delete, as it reads the object; with no backend
// just the memory goes. The surface and its device part are deleted too, so the buffer records,
// whose surfaces are static, must not come here.
void release_device_objects(gfxTexture* t) {
  if (t->texture != nullptr) {
    if (dev() != nullptr) dev()->release_texture(*t->texture);
    delete t->texture;
    t->texture = nullptr;
  }
  if (t->surface != nullptr) {
    delete t->surface->device;
    delete t->surface;
    t->surface = nullptr;
  }
}

// Gives up what a record holds: a list its references to its frames (a frame goes at its last), any
// other kind its device objects.
void drop_contents(gfxTexture* t) {
  if (t->kind == GFX_TEXTURE_LIST) {
    for (uint32_t i = 0; i < t->frame_count; ++i) {
      // A frame already destroyed is no longer in the bank; it is found by its record, never read.
      gfx_bank::entry* e = bank != nullptr ? bank->first() : nullptr;
      while (e != nullptr && e->record != t->frames[i]) e = bank->next(e);
      if (e == nullptr) continue;
      gfxTexture* f = t->frames[i];
      // A frame named twice in a list was loaded twice and holds two references: the first pass
      // leaves one, the second takes the entry out and destroys the frame.
      if (bank->remove(f->name) <= 0) gfx_destroy_texture(f);
    }
    gfx_mem_free(t->frames);
    t->frames = nullptr;
  } else {
    release_device_objects(t);
  }
}

// A record taken out of the bank with `held` references still out: emptied and kept for them, or
// freed when nobody holds it. The renderer's own holders (font slots, queued quads, device stages)
// forget it either way; the slots' references are theirs, not the holders'.
void release_held(gfxTexture* t, int32_t held) {
  // With 3 references out, one of them a font slot's, 2 are left and the record is kept until
  // those two come back.
  held -= gfx_forget_font_texture(t);
  if (held <= 0) {
    gfx_destroy_texture(t);
    return;
  }
  // Must run before kind and frame_count are reset, since it chooses between frames and device
  // objects by kind and walks frame_count frames.
  drop_contents(t);
  gfx_list_forget_texture(t);
  t->kind = GFX_TEXTURE_FILE;
  t->locked = 0;
  t->texels = nullptr;
  t->mip_levels = 0;
  t->frame_count = 0;
  emptied[t] = held;
}

// One reference of an emptied record given back (the record freed at the last); false for any other.
bool release_emptied(gfxTexture* t) {
  if (emptied.empty()) return false;
  const auto it = emptied.find(t);
  if (it == emptied.end()) return false;
  if (--it->second <= 0) {
    emptied.erase(it);
    // The contents went when the record was emptied, so freeing the record itself is enough.
    free_record(t);
  }
  return true;
}

bool is_kept(const gfxTexture* t) {
  return t == &back_buffer_record || t == &front_buffer_record || t == builtin_font ||
         t->name == gfxNameKey::make("hwlshadow");
}

// Texels in a format with a full chain below level 0, handed to the device.
gfxDeviceTexture* make_device_texture(const uint8_t* rgba, uint32_t w, uint32_t h, uint32_t format) {
  auto* t = new gfxDeviceTexture();
  t->width = w, t->height = h, t->format = format;
  t->levels = full_chain_levels(w, h);
  node_vector<node_vector<uint8_t>> levels;
  node_vector<uint8_t> level(rgba, rgba + static_cast<size_t>(w) * h * 4);
  for (uint32_t i = 0; i < t->levels; ++i) {
    levels.push_back(encode_image(format, level.data(), w, h));
    if (i + 1 < t->levels) {
      // Encoding comes before halving, and w and h change after box_half has read the old size. A
      // side stops at 1, so 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1.
      level = box_half(level.data(), w, h);
      w = std::max(1u, w / 2), h = std::max(1u, h / 2);
    }
  }
  t->level0 = levels.front();
  if (dev() == nullptr || !dev()->upload_texture(*t, levels)) {
    if (dev() != nullptr) dev()->release_texture(*t);
    delete t;
    return nullptr;
  }
  return t;
}

// The image loaders: fitted (kind 0) or plain (kinds 1 and 2).
bool load_image(gfxTexture* rec, const uint8_t* bytes, int32_t size, bool fitted) {
  rgba_image image;
  if (!decode_tga(bytes, size, image)) return false;
  if (!fitted) {
    rec->texture = make_device_texture(image.pixels.data(), image.width, image.height, image.format);
    if (rec->texture == nullptr) return false;
    rec->kind = GFX_TEXTURE_MEMORY;
    rec->mip_levels = rec->texture->levels;
    rec->width = image.width, rec->height = image.height;
    rec->texel_depth = static_cast<uint32_t>(d3d_format_bits(image.format));
    return true;
  }
  rec->kind = GFX_TEXTURE_FILE;
  // The record keeps the image's own size even when the device texture below is made smaller.
  rec->width = image.width, rec->height = image.height;
  rec->mip_levels = 0;
  const fitted_texture f = gfx_fit_texture(rec, image.width, image.height, image.format);
  // Without a re-make the fitted size is not used. A 1024 x 1024 image under a setting of 512
  // stays at 1024 if nothing else asks for a re-make, while a DXT5 image is re-made and so comes
  // out at 512.
  if (!f.remade) {
    rec->texture = make_device_texture(image.pixels.data(), image.width, image.height, image.format);
  } else {
    const node_vector<uint8_t> level0 = resample_triangle(image.pixels.data(), image.width, image.height, f.width, f.height);
    rec->texture = make_device_texture(level0.data(), f.width, f.height, f.format);
    // A failed re-make keeps the texture as loaded.
    if (rec->texture == nullptr) {
      rec->texture = make_device_texture(image.pixels.data(), image.width, image.height, image.format);
      // gfx_fit_texture has stored the depth of the fitted format, so the fallback puts the
      // image's own depth back.
      rec->texel_depth = static_cast<uint32_t>(d3d_format_bits(image.format));
    }
  }
  return rec->texture != nullptr;
}

// An image file list: frame names separated by white space.
bool parse_list(gfxTexture* rec, const uint8_t* text, int32_t size) {
  // Loading a frame can find another list file and come back here. The flag refuses that inner
  // list, so a list that names itself ends instead of recursing for ever. It is cleared right
  // after the loop, before the return for an empty list, or later lists would be refused too.
  if (parsing_list) {
    gfxPrintf("GFX WARNING: Recursive IFL detected !\n");
    return false;
  }
  parsing_list = true;
  node_vector<gfxTexture*> frames;
  int32_t at = 0;
  // The first character must not be white space: an empty first name ends the list.
  while (at < size && !std::isspace(text[at]) && text[at] != 0) {
    char name[256];
    int n = 0;
    while (at < size && text[at] != 0 && !std::isspace(text[at])) {
      // A longer name is read to its end but stored up to 255 characters, so the rest does not
      // start a new name.
      if (n < 255) name[n++] = static_cast<char>(text[at]);
      ++at;
    }
    name[n] = '\0';
    // Cut at the first dot, since the loader adds its own extension: fire.a.tga asks for fire. A
    // number after a name counts as a name of its own.
    if (char* dot = std::strchr(name, '.')) *dot = '\0';
    if (static_cast<int>(frames.size()) == max_list_frames) {
      gfxPrintf("GFX WARNING: Image file list has more than %d frames, the rest is left out !\n", max_list_frames);
      break;
    }
    // The list owns the reference that the load returns. A frame that fails to load is left out,
    // so frame_count can be smaller than the number of names.
    if (gfxTexture* frame = gfx_load_texture(gfxNameKey::make(name))) frames.push_back(frame);
    while (at < size && std::isspace(text[at])) ++at;
  }
  parsing_list = false;
  if (frames.empty()) return false;
  rec->kind = GFX_TEXTURE_LIST;
  rec->frame_count = static_cast<uint32_t>(frames.size());
  rec->frames = static_cast<gfxTexture**>(gfx_mem_alloc(static_cast<int32_t>(sizeof(gfxTexture*) * frames.size()), 0));
  std::copy(frames.begin(), frames.end(), rec->frames);
  rec->width = frames[0]->width;
  rec->height = frames[0]->height;
  return true;
}

// The name is stored in the record as well as in the bank, because release and add-ref find the
// entry again through it.
gfxTexture* enter(gfxTexture* rec, const gfxNameKey& key) {
  rec->name = key;
  rec->locked = 0;
  rec->name_sum = name_sum(key);
  bank->insert(key, rec);
  return rec;
}

bool read_named(const gfxNameKey& key, const char* extension, gfxFileBuf& buf) {
  char path[400];
  std::snprintf(path, sizeof path, "%s%s%s", texture_prefix, key.text().s, extension);
  return gfx_read_file(path, &buf, 0);
}

}  // namespace

gfx_bank* gfx_texture_bank() { return bank; }
int gfx_emptied_texture_count() { return static_cast<int>(emptied.size()); }
void gfx_create_texture_bank() { bank = new gfx_bank(); }
void gfx_destroy_texture_bank() {
  delete bank;
  bank = nullptr;
}
void gfx_set_builtin_font_texture(gfxTexture* texture) { builtin_font = texture; }
gfxTexture* gfx_builtin_font_texture() { return builtin_font; }
gfxTexture* gfx_back_buffer_texture() { return &back_buffer_record; }
gfxTexture* gfx_front_buffer_texture() { return &front_buffer_record; }
const char* gfx_texture_prefix() { return texture_prefix; }

// The data root is joined in at this moment, so it must be set first; a later change does not
// reach the stored prefix. No separator is added: root data/ and path tex/ give data/tex/. With a
// read_file hook the path is used alone.
void gfx_set_texture_path(const char* path) {
  if (gfx().hooks.read_file != nullptr) std::snprintf(texture_prefix, sizeof texture_prefix, "%s", path);
  else std::snprintf(texture_prefix, sizeof texture_prefix, "%s%s", data_root, path);
}

void gfx_set_data_root(const char* path) { std::snprintf(data_root, sizeof data_root, "%s", path); }

// A returned record, found or new, carries one reference for the caller to give back with
// gfx_release_texture. The list file is tried when the .tga cannot be read; a .tga that is read
// but does not decode fails the load.
gfxTexture* gfx_load_texture(const gfxNameKey& key) {
  if (bank == nullptr) return nullptr;
  if (gfx_bank::entry* e = bank->lookup(key)) {
    ++e->count;
    return static_cast<gfxTexture*>(e->record);
  }
  gfxTexture* rec = new_record();
  bool ok = false;
  gfxFileBuf buf;
  if (read_named(key, ".tga", buf)) {
    ok = load_image(rec, static_cast<const uint8_t*>(buf.data), buf.size, true);
    gfx_release_file(&buf);
  } else if (read_named(key, ".ifl", buf)) {
    ok = parse_list(rec, static_cast<const uint8_t*>(buf.data), buf.size);
    gfx_release_file(&buf);
  }
  if (!ok) {
    gfxPrintf("GFX ERROR: gfxLoadTexture(): Cannot load %s%s !\n", texture_prefix, key.text().s);
    // free_record leaves device objects alone, so they go first. The record has not entered the
    // bank, so no entry needs removing.
    release_device_objects(rec);
    free_record(rec);
    return nullptr;
  }
  return enter(rec, key);
}

// If the bank has the name already, kind and image are ignored. Otherwise kind 0 is fitted, 1 and
// 2 are plain, 3 is a frame list, and other values or a null image fail. The buffer stays with the
// caller, as nothing here releases it.
gfxTexture* gfx_load_texture_from_mem(const gfxNameKey& key, int kind, gfxFileBuf* image) {
  if (bank == nullptr) return nullptr;
  if (gfx_bank::entry* e = bank->lookup(key)) {
    ++e->count;
    return static_cast<gfxTexture*>(e->record);
  }
  gfxTexture* rec = new_record();
  const auto* bytes = image != nullptr ? static_cast<const uint8_t*>(image->data) : nullptr;
  const int32_t size = image != nullptr ? image->size : 0;
  bool ok = false;
  if (bytes != nullptr) {
    if (kind == 0) ok = load_image(rec, bytes, size, true);
    else if (kind == 3) ok = parse_list(rec, bytes, size);
    else if (kind == 1 || kind == 2) ok = load_image(rec, bytes, size, false);
  }
  if (!ok) {
    gfxPrintf("GFX ERROR: gfxLoadTextureFromMem(): Unable to open %s%s !\n", texture_prefix, key.text().s);
    release_device_objects(rec);
    free_record(rec);
    return nullptr;
  }
  return enter(rec, key);
}

// Returns the references left, 0 when the record was freed or t is null, and -1 when there is no
// bank or it does not hold t. An emptied record also answers -1, although its reference was taken
// back.
int gfx_release_texture(gfxTexture* t) {
  if (t == nullptr) return 0;
  if (bank == nullptr) return -1;
  if (release_emptied(t)) return -1;  // no longer in the bank
  gfx_bank::entry* e = bank->lookup(t->name);
  // Another record can stand under the same name, so the pointer is compared too. A render texture
  // is not entered in the bank and gets -1 here; gfx_destroy_texture frees it.
  if (e == nullptr || e->record != t) return -1;
  const int32_t left = bank->remove(t->name);
  if (left > 0) return left;
  if (t->locked) t->locked = 0;
  if (t->kind == GFX_TEXTURE_LIST) {
    for (uint32_t i = 0; i < t->frame_count; ++i) gfx_release_texture(t->frames[i]);
    gfx_mem_free(t->frames);
    t->frames = nullptr;
  } else {
    release_device_objects(t);
  }
  free_record(t);
  return 0;
}

// Ignores the reference count and leaves the bank alone, so an entry must have been removed before
// the call.
void gfx_destroy_texture(gfxTexture* t) {
  if (t == nullptr) return;
  drop_contents(t);
  free_record(t);
}

bool gfx_add_ref_texture(gfxTexture* t) {
  if (t == nullptr || bank == nullptr) return false;
  // An emptied record is in no bank, but its holder's copy will give the reference back.
  if (const auto it = emptied.find(t); it != emptied.end()) {
    ++it->second;
    // False even though the reference was counted: the result says whether the bank holds the
    // record.
    return false;
  }
  gfx_bank::entry* e = bank->lookup(t->name);
  if (e == nullptr || e->record != t) return false;
  ++e->count;
  return true;
}

// Adds no reference, so the pointer lasts as long as somebody else's reference does. The two
// buffer names are answered even without a bank.
gfxTexture* gfx_get_texture(const gfxNameKey& key) {
  if (key == gfxNameKey::make("gfxbackbuf")) return &back_buffer_record;
  if (key == gfxNameKey::make("gfxfrontbuf")) return &front_buffer_record;
  gfx_bank::entry* e = bank != nullptr ? bank->lookup(key) : nullptr;
  return e != nullptr ? static_cast<gfxTexture*>(e->record) : nullptr;
}

void gfx_release_all_textures() {
  if (bank == nullptr) return;
  // Lists go first, so that each hands back the references it holds to frames that still exist.
  for (bool lists : {true, false}) {
    for (gfx_bank::entry* e = bank->first(); e != nullptr;) {
      auto* t = static_cast<gfxTexture*>(e->record);
      if (is_kept(t) || (lists && t->kind != GFX_TEXTURE_LIST)) {
        e = bank->next(e);
        continue;
      }
      const int32_t held = e->count;
      // With the count set to 1, a single remove takes the entry out however many references are
      // out; held keeps the real number for release_held.
      e->count = 1;
      bank->remove(t->name);
      release_held(t, held);
      // The walk starts over because releasing a list can remove its frames as well, and a saved
      // next entry could be one of them. Kept records are stepped over, so it still ends.
      e = bank->first();
    }
  }
}

void gfx_release_textures_for_shutdown() { gfx_release_all_textures(); }

void gfx_destroy_remaining_textures() {
  // Emptied records whose holders never gave them back go with the renderer.
  for (const auto& [t, held] : emptied) free_record(t);
  emptied.clear();
  if (bank == nullptr) return;
  for (gfx_bank::entry* e = bank->first(); e != nullptr; e = bank->first()) {
    auto* t = static_cast<gfxTexture*>(e->record);
    e->count = 1;
    bank->remove(e->key);
    // Unlike gfx_release_all_textures this takes the built-in font and the shadow texture too. The
    // buffer records lose their entries but are static, so they are not freed.
    if (t != &back_buffer_record && t != &front_buffer_record) gfx_destroy_texture(t);
  }
}

// texels points into the encoded copy of level 0 that make_device_texture kept. A record without a
// texture, such as a list, gives false. Locks do not nest: a second one succeeds, and one unlock
// ends both.
bool gfx_lock_texture(gfxTexture* t) {
  if (t == nullptr) return false;
  if (t->locked) return true;
  if (t->texture == nullptr || t->texture->level0.empty()) return false;
  t->texels = t->texture->level0.data();
  t->locked = 1;
  return true;
}

bool gfx_unlock_texture(gfxTexture* t) {
  if (t == nullptr || !t->locked) return true;
  t->locked = 0;
  t->texels = nullptr;
  return true;
}

gfxTexture* gfx_create_render_texture(int width, int height) {
  d3d_adapter* a = adapters().current;
  const uint32_t format = a != nullptr ? a->present.back_buffer_format : 0;
  if (format == 0 || dev() == nullptr || width <= 0 || height <= 0) return nullptr;
  auto* t = new gfxDeviceTexture();
  t->width = static_cast<uint32_t>(width), t->height = static_cast<uint32_t>(height), t->format = format;
  t->levels = 1;
  if (!dev()->make_render_texture(*t)) {
    delete t;
    return nullptr;
  }
  gfxTexture* rec = new_record();
  rec->kind = GFX_TEXTURE_FILE;
  rec->width = t->width, rec->height = t->height;
  rec->texture = t;
  // The surface refers to the same device texture that rec->texture owns. release_device_objects
  // gives up the texture and then the surface with its device part, without reaching through the
  // surface.
  rec->surface = new gfxSurface{t->width, t->height, format, new gfxDeviceSurface{gfxDeviceSurface::texture_level, t}};
  rec->name = gfxNameKey::make("CREATED TEXTURE");
  rec->name_sum = name_sum(rec->name);
  rec->texel_depth = static_cast<uint32_t>(d3d_format_bits(format));
  return rec;
}

// The bank and the adapter should be in place by now: without an adapter the format falls back to
// fmt_x8r8g8b8, and without a bank the buffers are not entered. Resetting the records first clears
// what an earlier call left.
void gfx_create_buffer_textures() {
  const uint32_t w = static_cast<uint32_t>(gfx().screen_width), h = static_cast<uint32_t>(gfx().screen_height);
  d3d_adapter* a = adapters().current;
  const uint32_t format = a != nullptr ? a->present.back_buffer_format : fmt_x8r8g8b8;
  back_buffer_record = gfxTexture{};
  front_buffer_record = gfxTexture{};
  front_buffer_record.kind = back_buffer_record.kind = GFX_TEXTURE_MEMORY;
  front_buffer_record.name = gfxNameKey::make("gfxfrontbuf");
  back_buffer_record.name = gfxNameKey::make("gfxbackbuf");
  front_buffer_record.width = back_buffer_record.width = w;
  front_buffer_record.height = back_buffer_record.height = h;
  front_buffer_record.texel_depth = back_buffer_record.texel_depth = static_cast<uint32_t>(d3d_format_bits(format));
  // On this device the presented buffer and the render target are one off-screen image.
  front_buffer_surface = gfxSurface{w, h, format, &back_buffer_device};
  back_buffer_surface = gfxSurface{w, h, format, &back_buffer_device};
  front_buffer_record.surface = &front_buffer_surface;
  back_buffer_record.surface = &back_buffer_surface;
  if (bank != nullptr) {
    bank->insert(front_buffer_record.name, &front_buffer_record);
    bank->insert(back_buffer_record.name, &back_buffer_record);
  }
}

void gfx_release_buffer_textures() {
  if (bank != nullptr) {
    bank->remove(front_buffer_record.name);
    bank->remove(back_buffer_record.name);
  }
  // The surfaces are static, so clearing the pointers is enough.
  front_buffer_record.surface = nullptr;
  back_buffer_record.surface = nullptr;
}

// Works out size and format on its own copies and writes just texel_depth to the record. The
// remake result tells load_image to resample; adapter size limits and format changes set it. An
// adapter limit of 0 means no limit.
fitted_texture gfx_fit_texture(gfxTexture* rec, uint32_t w, uint32_t h, uint32_t format) {
  const display_settings& d = display();
  d3d_adapter* a = adapters().current;
  bool remake = false;
  if (a != nullptr) {
    if (a->caps.max_texture_width != 0 && w > a->caps.max_texture_width) w = a->caps.max_texture_width, remake = true;
    if (a->caps.max_texture_height != 0 && h > a->caps.max_texture_height) h = a->caps.max_texture_height, remake = true;
  }
  if (!d.ignore_texture_limits && d.texture_max_size > 0) {
    const auto limit = static_cast<uint32_t>(d.texture_max_size);
    w = std::min(w, limit), h = std::min(h, limit);  // alone, no re-make
  }
  if (a != nullptr) {
    // Like the setting's limit, the square and ratio rules leave remake as it is, so their sizes
    // count when another rule sets it. With a ratio of 8, 1024 x 64 becomes 512 x 64.
    if (a->caps.square_only_textures) w = h = std::max(w, h);
    const uint32_t ratio = a->caps.max_texture_aspect_ratio;
    if (ratio != 0) {
      if (w > h * ratio) w = h * ratio;
      else if (h > w * ratio) h = w * ratio;
    }
  }
  auto accepted = [&](uint32_t f) {
    if (a == nullptr || dev() == nullptr) return true;
    const uint32_t display_format = a->modes.empty() ? a->desktop_format : a->modes[a->selected_mode].format;
    return dev()->check_texture_format(a->ordinal, display_format, false, f) == d3d_ok;
  };
  // DXT5 is changed without asking the device. Another format that the device refuses is reported
  // and kept.
  if (format == fmt_dxt5) {
    format = fmt_a8r8g8b8;
    remake = true;
  } else if (!accepted(format)) {
    gfxPrintf("         HWL TEXTURE ERROR: Format %i unsupported\n", static_cast<int>(format));
  }
  // Comes after the DXT5 step, so a DXT5 image goes on to A4R4G4B4, or to A1R5G5B5 with a single
  // alpha bit if that is refused.
  if (d.texture_16bpp == 1 && !d.ignore_texture_limits) {
    if (format == fmt_a8r8g8b8) {
      format = accepted(fmt_a4r4g4b4) ? fmt_a4r4g4b4 : fmt_a1r5g5b5;
      remake = true;
    } else if (format == fmt_x8r8g8b8 || format == fmt_r8g8b8) {
      format = fmt_r5g6b5;
      remake = true;
    }
  }
  rec->texel_depth = static_cast<uint32_t>(d3d_format_bits(format));
  return {w, h, format, remake};
}

bool gfxReadTga(gfxFileBuf* image, int32_t* out_size, int32_t* out_zero, int32_t* out_width, int32_t* out_height,
                int32_t* out_depth, int32_t* out_zero2) {
  const auto* b = static_cast<const uint8_t*>(image->data);
  // A TGA header takes 18 bytes. The checks return before image is changed, so after a failure the
  // caller still has the original data.
  if (b == nullptr || image->size < 18) return false;
  const int w = b[12] | b[13] << 8, h = b[14] | b[15] << 8;
  if (w != 64 && w != 128 && w != 256) {
    gfxPrintf("Invalid texture width: %d\n", w);
    return false;
  }
  if (h != 2 && h != 4 && h != 8 && h != 16 && h != 32 && h != 64 && h != 128 && h != 256) {
    gfxPrintf("Invalid texture height: %d\n", h);
    return false;
  }
  if (b[1] != 0) {
    gfxPrintf("Palettized TGAs not supported, yet.\n");
    return false;
  }
  if (b[2] != 2) {
    gfxPrintf("Invalid TGA Image Type: %d\n", b[2]);
    return false;
  }
  const int depth = b[16];
  if (depth == 16) {
    gfxPrintf("16-bit TGAs not supported.\n");
    return false;
  }
  if (depth != 24 && depth != 32) return false;
  // The texels must be in the image (the header is not trusted).
  const int bytes = depth / 8;
  // With sides of at most 256 and 4 bytes per texel the product stays within 262144 and cannot
  // overflow. A 64 x 2 image at 24 bits needs 384 bytes after the header.
  if (image->size - 18 < w * h * bytes) return false;
  auto* out = static_cast<uint8_t*>(mem_alloc(w * h * 4));
  for (int i = 0; i < w * h; ++i) {
    const uint8_t* p = b + 18 + i * bytes;
    // TGA stores blue first, so bytes 0 and 2 change places. Rows stay in file order, and 24-bit
    // texels get alpha 255.
    out[i * 4] = p[2], out[i * 4 + 1] = p[1], out[i * 4 + 2] = p[0];
    out[i * 4 + 3] = depth == 32 ? p[3] : 255;
  }
  // The new block takes the old one's place, so the data passed in must be something mem_free
  // accepts, and the caller owns the new block from here on.
  mem_free(image->data);
  image->data = out;
  image->size = w * h * 4;
  if (out_size) *out_size = w * h * 4;
  if (out_zero) *out_zero = 0;
  if (out_width) *out_width = w;
  if (out_height) *out_height = h;
  if (out_depth) *out_depth = depth;
  if (out_zero2) *out_zero2 = 0;
  return true;
}

}  // namespace zv
