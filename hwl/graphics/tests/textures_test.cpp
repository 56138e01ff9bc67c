/*
 * Exercises texture loading, naming, reference counts, size and format limits and TGA decoding.
 * The device's record of uploads and releases shows what was really made and destroyed. Loads of
 * one name share a record in a bank and raise its count, and the release that brings the count to
 * zero frees it. The Textures fixture starts the renderer with the display's texture limits
 * ignored, so a test of those limits sets the flag itself. The last two tests call the decoders
 * directly and need no renderer.
 */
#include "hwl/graphics/textures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hwl/graphics/device_formats.h"
#include "hwl/graphics/device_objects.h"
#include "hwl/graphics/pixel_formats.h"
#include "hwl/graphics/tests/renderer_fixture.h"
#include "tools/tga/tga_writer.h"

namespace zv {
namespace {

class Textures : public RendererTest {
protected:
  Textures() {
    dir.write("water.tga", tools::tga_solid(8, 4, 10, 20, 30, 255, 24));
    // These three have the same size and pixels, so in a list only their names tell them apart.
    for (const char* n : {"a", "b", "c"}) dir.write(std::string(n) + ".tga", tools::tga_solid(2, 2, 1, 2, 3, 4, 32));
    start();
    gfxSetIgnoreTextureLimits(1);
  }
};

TEST_F(Textures, a_name_loads_once_and_is_freed_by_its_last_release) {
  gfxTexture* a = gfxLoadTextureStr("Water");
  ASSERT_NE(a, nullptr);
  // Names are matched without regard to case, and the record stores the lower-case form.
  EXPECT_EQ(gfxLoadTextureStr("water"), a);
  EXPECT_EQ(gfxLoadTextureStr("WATER"), a);
  EXPECT_EQ(device.uploads.size(), 2u);  // the built-in font's (at start-up) and this one
  EXPECT_EQ(a->kind, GFX_TEXTURE_FILE);
  EXPECT_EQ(a->width, 8u);
  EXPECT_EQ(a->height, 4u);
  EXPECT_STREQ(a->name.text().s, "water");
  // Three loads made the count 3, so the releases answer 2 and 1. The added reference brings it
  // back to 2, and two more releases end at 0, where the device texture goes exactly once.
  EXPECT_EQ(gfxReleaseTexture(a), 2);
  EXPECT_EQ(gfxReleaseTexture(a), 1);
  EXPECT_TRUE(gfxAddRefTexture(a));
  EXPECT_EQ(gfxReleaseTexture(a), 1);
  EXPECT_EQ(gfxReleaseTexture(a), 0);
  EXPECT_EQ(gfxGetTextureStr("water"), nullptr);
  EXPECT_EQ(device.released_textures, 1);
}

TEST_F(Textures, a_name_of_40_characters_is_its_first_32) {
  const std::string name32(32, 'q');
  dir.write(name32 + ".tga", tools::tga_solid(2, 2, 0, 0, 0, 0, 24));
  // The name is cut before the file is looked for as well as in the bank: the only file on disk
  // has the 32-character name, and loading that name gives the same record.
  gfxTexture* t = gfxLoadTextureStr((name32 + "12345678").c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(gfxLoadTextureStr(name32.c_str()), t);
}

TEST_F(Textures, a_missing_name_is_reported_and_answers_null) {
  EXPECT_EQ(gfxLoadTextureStr("nothing"), nullptr);
  EXPECT_NE(printed().find("GFX ERROR: gfxLoadTexture(): Cannot load nothing !\n"), std::string::npos);
  // A file that exists but cannot be decoded answers null, just like a missing one.
  dir.write("broken.tga", "not a picture");
  EXPECT_EQ(gfxLoadTextureStr("broken"), nullptr);
  // A record that was never in the bank is told apart from null: releasing it answers -1, while
  // null answers 0.
  gfxTexture stray;
  EXPECT_EQ(gfxReleaseTexture(&stray), -1);
  EXPECT_EQ(gfxReleaseTexture(nullptr), 0);
  EXPECT_FALSE(gfxAddRefTexture(&stray));
}

TEST_F(Textures, image_file_lists) {
  struct row {
    const char* name;
    const char* text;
    std::vector<std::string> frames;  // empty: the list fails
  };
  // Names are split at white space and their extensions are dropped. A leading space leaves no
  // frames at all, which fails the whole load, whereas a missing frame or a nested list costs only
  // that entry.
  const row rows[] = {
      {"names", "a.tga b c.bmp", {"a", "b", "c"}},
      {"any white space", "a\r\n\tb\n", {"a", "b"}},
      {"a missing frame is left out", "a missing c", {"a", "c"}},
      {"a leading space ends the list", " a b", {}},
      {"a list naming a list", "a inner", {"a"}},
  };
  dir.write("inner.ifl", "b c");
  for (const row& r : rows) {
    dir.write("list.ifl", r.text);
    printed().clear();
    gfxTexture* t = gfxLoadTextureStr("list");
    if (r.frames.empty()) {
      EXPECT_EQ(t, nullptr) << r.name;
      continue;
    }
    ASSERT_NE(t, nullptr) << r.name;
    EXPECT_EQ(t->kind, GFX_TEXTURE_LIST);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < t->frame_count; ++i) names.push_back(t->frames[i]->name.text().s);
    EXPECT_EQ(names, r.frames) << r.name;
    EXPECT_EQ(t->width, 2u);
    // Frees the list so that the next row reads the rewritten list.ifl; a record still in the bank
    // would be returned in its place.
    gfxReleaseTexture(t);
  }
  EXPECT_NE(printed().find("GFX WARNING: Recursive IFL detected !\n"), std::string::npos);
  EXPECT_EQ(gfxGetTextureStr("a"), nullptr);  // a list holds one reference to each frame
}

TEST_F(Textures, a_list_holds_at_most_256_frames) {
  std::string text;
  // The same name is repeated, since each mention counts as a frame of its own. The frames beyond
  // 256 are dropped with a message and the load still succeeds.
  for (int i = 0; i < 300; ++i) text += "a ";
  dir.write("many.ifl", text);
  gfxTexture* t = gfxLoadTextureStr("many");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->frame_count, 256u);
  EXPECT_NE(printed().find("more than 256 frames"), std::string::npos);
}

TEST_F(Textures, the_buffer_records_are_found_by_name_and_kept_by_release_all) {
  gfxTexture* shadow_file = nullptr;
  dir.write("hwlshadow.tga", tools::tga_solid(2, 2, 0, 0, 0, 0, 32));
  // An ordinary file texture, yet this name is kept by the release of all textures, as are the two
  // buffer records. "a" goes although it was loaded twice.
  shadow_file = gfxLoadTextureStr("hwlshadow");
  gfxLoadTextureStr("a");
  gfxLoadTextureStr("a");
  gfxLoadTextureStr("b");
  EXPECT_EQ(gfxGetTextureStr("GFXBACKBUF"), gfxGetBackBufferTexture());
  gfxReleaseAllTextures();
  EXPECT_EQ(gfxGetTextureStr("a"), nullptr);
  EXPECT_EQ(gfxGetTextureStr("b"), nullptr);
  EXPECT_EQ(gfxGetTextureStr("hwlshadow"), shadow_file);
  EXPECT_EQ(gfxGetTextureStr("gfxfrontbuf"), gfxGetFrontBufferTexture());
}

TEST_F(Textures, a_texture_still_held_at_release_all_is_emptied_and_kept_for_its_holders) {
  dir.write("seq.ifl", "a b");
  gfxTexture* held = gfxLoadTextureStr("water");
  gfxLoadTextureStr("water");  // two holders
  // The list has one holder, this test, and itself holds one reference each to a and b.
  gfxTexture* list = gfxLoadTextureStr("seq");
  gfxTexture* slot_only = gfxLoadTextureStr("c");
  // Loading c into font slot 3 adds a second reference, so after the release below only the slot
  // still holds it.
  gfxLoadFontStr("c", 3);  // the slot's own reference
  EXPECT_EQ(gfxReleaseTexture(slot_only), 1);
  const int released_before = device.released_textures;
  gfxReleaseAllTextures();
  // Every device texture went; the slot forgot its texture, freed with it; the other two stay emptied.
  EXPECT_EQ(device.released_textures - released_before, 4);  // water, a, b and c
  // The two are the water record and the list, which this test still points to. Their records have
  // to stay readable until the last holder lets go.
  EXPECT_EQ(gfx_emptied_texture_count(), 2);
  EXPECT_EQ(gfxGetTextureStr("water"), nullptr);
  EXPECT_EQ(held->texture, nullptr);
  // An emptied list turns into an ordinary file record without frames, so nothing can follow
  // pointers to frames that are gone.
  EXPECT_EQ(list->kind, GFX_TEXTURE_FILE);
  EXPECT_EQ(list->frame_count, 0u);
  EXPECT_EQ(list->frames, nullptr);
  EXPECT_FALSE(gfxLockTexture(held));
  // A new load of the name is a record of its own, which the old holders' releases leave alone.
  gfxTexture* fresh = gfxLoadTextureStr("water");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, held);
  // The answer is false but the count still rises, from 2 to 3. That is why the next line releases
  // three times; the last release frees the emptied record.
  EXPECT_FALSE(gfxAddRefTexture(held));  // a material's copy: counted, though in no bank
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gfxReleaseTexture(held), -1);
  EXPECT_EQ(gfxReleaseTexture(list), -1);
  EXPECT_EQ(gfx_emptied_texture_count(), 0);
  EXPECT_EQ(gfxGetTextureStr("water"), fresh);
  // The new record has a count of 1 of its own, untouched by the releases of the old one, so a
  // single release ends it.
  EXPECT_EQ(gfxReleaseTexture(fresh), 0);
  // One still held at the shutdown goes with the renderer.
  gfxLoadTextureStr("a");
  gfxReleaseAllTextures();
  EXPECT_EQ(gfx_emptied_texture_count(), 1);
  gfxShutdown();
  started = false;
  EXPECT_EQ(gfx_emptied_texture_count(), 0);
}

TEST_F(Textures, from_memory_by_kind) {
  const std::string image = tools::tga_solid(4, 4, 9, 9, 9, 9, 32);
  gfxFileBuf buf;
  // The buffer only borrows the string's bytes, so the string has to outlive the loads that read
  // it.
  buf.data = const_cast<char*>(image.data());
  buf.size = static_cast<int32_t>(image.size());
  // The second argument chooses how the bytes are read: 1 takes them as a picture and 3 as a list
  // of names, while 7 is refused.
  gfxTexture* plain = gfxLoadTextureFromMemStr("memimage", 1, &buf);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->kind, GFX_TEXTURE_MEMORY);
  // A 4x4 picture has levels of 4, 2 and 1.
  EXPECT_EQ(plain->mip_levels, 3u);
  ASSERT_TRUE(gfxLockTexture(plain));
  // Locking again succeeds but does not nest: the one unlock below brings the record back to
  // unlocked.
  EXPECT_TRUE(gfxLockTexture(plain));
  const uint32_t texel = *static_cast<const uint32_t*>(plain->texels);
  EXPECT_EQ(texel, 0x09090909u);
  EXPECT_TRUE(gfxUnlockTexture(plain));
  EXPECT_EQ(plain->locked, 0u);
  EXPECT_EQ(gfxLoadTextureFromMemStr("x", 7, &buf), nullptr);
  EXPECT_NE(printed().find("GFX ERROR: gfxLoadTextureFromMem(): Unable to open x !\n"), std::string::npos);
  const std::string list = "a b";
  gfxFileBuf lb;
  lb.data = const_cast<char*>(list.data());
  lb.size = static_cast<int32_t>(list.size());
  gfxTexture* frames = gfxLoadTextureFromMemStr("ab", 3, &lb);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->frame_count, 2u);
}

TEST_F(Textures, detail_level_0_fits_a_256_texture_to_128_in_a4r4g4b4_with_a_full_chain) {
  dir.write("big.tga", tools::tga_solid(256, 256, 255, 128, 0, 255, 32));
  dir.write("big24.tga", tools::tga_solid(256, 256, 255, 128, 0, 255, 24));
  struct row {
    const char* name;
    bool ignore_limits;
    int max_size, reduce16;
    uint32_t width, format, levels, depth;
  };
  // A side of 256 gives nine levels down to 1x1 and a side of 128 gives eight. With the 16-bit
  // setting a picture with alpha becomes A4R4G4B4 and one without becomes R5G6B5. Ignoring the
  // limits switches off both the size cut and the 16-bit setting.
  const row rows[] = {
      {"big", false, 128, 1, 128, fmt_a4r4g4b4, 8, 16},
      {"big", true, 128, 1, 256, fmt_a8r8g8b8, 9, 32},
      {"big24", false, 128, 0, 256, fmt_x8r8g8b8, 9, 32},  // the size limit alone re-makes nothing
      {"big24", false, 0, 1, 256, fmt_r5g6b5, 9, 16},
  };
  for (const row& r : rows) {
    display().texture_max_size = r.max_size;
    display().texture_16bpp = r.reduce16;
    gfxSetIgnoreTextureLimits(r.ignore_limits);
    // Cleared for each row so that the single entry afterwards belongs to this load.
    device.uploads.clear();
    gfxTexture* t = gfxLoadTextureStr(r.name);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(device.uploads.size(), 1u);
    const auto& u = device.uploads[0];
    EXPECT_EQ(u.width, r.width) << r.name << r.ignore_limits;
    EXPECT_EQ(u.format, r.format) << r.name << r.ignore_limits;
    EXPECT_EQ(u.levels.size(), r.levels) << r.name;
    EXPECT_EQ(u.levels.back().size(), format_bytes(r.format));  // down to 1x1
    EXPECT_EQ(t->texel_depth, r.depth);
    EXPECT_EQ(t->width, 256u);  // the record keeps the file's size
    // The name has to leave the bank, or the next row with the same name would find this record
    // and upload nothing.
    gfxReleaseTexture(t);
  }
  // The first row's texels: A4R4G4B4 of (255, 128, 0, 255).
  display().texture_max_size = 128, display().texture_16bpp = 1;
  gfxSetIgnoreTextureLimits(0);
  device.uploads.clear();
  gfxReleaseTexture(gfxLoadTextureStr("big"));
  // Alpha 15, red 15, green 128 >> 4 = 8 and blue 0 make 0xFF80, stored low byte first. The upload
  // record can still be read although the texture has been released.
  EXPECT_EQ(device.uploads[0].levels[0][0], 0x80);
  EXPECT_EQ(device.uploads[0].levels[0][1], 0xFF);
}

TEST_F(Textures, the_card_limits_cut_every_texture) {
  // The card's own limits hold even though the fixture ignores the display's. For the 128x32
  // picture the width is cut to 64, and the height becomes 64 as well because the card takes only
  // squares.
  adapters().current->caps.max_texture_width = 64;
  adapters().current->caps.square_only_textures = true;
  dir.write("wide.tga", tools::tga_solid(128, 32, 1, 1, 1, 1, 32));
  device.uploads.clear();
  gfxTexture* t = gfxLoadTextureStr("wide");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(device.uploads[0].width, 64u);
  EXPECT_EQ(device.uploads[0].height, 64u);
}

TEST_F(Textures, a_render_texture_is_made_in_the_display_format_outside_the_bank) {
  gfxTexture* t = gfxCreateRenderTexture(128, 64);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name.text().s, "created texture");
  EXPECT_EQ(t->surface->format, static_cast<uint32_t>(fmt_x8r8g8b8));
  // Being outside the bank, it cannot be found by name, and it is destroyed directly instead of
  // through a counted release.
  EXPECT_EQ(gfxGetTextureStr("created texture"), nullptr);
  gfx_destroy_texture(t);
}

// A run-length TGA of 4x4 24-bit pixels with a 10-byte image id, 58 bytes: four pixels as they
// are, a run of eight of one pixel, four more as they are; rows from the top.
std::string run_length_tga() {
  // The sizes add up as 18 for the header, 10 for the id, 1 + 12 for the first packet, 1 + 3 for
  // the run and 1 + 12 for the last packet, 58 in all.
  std::string f(18, '\0');
  f[0] = 10;        // image id length
  f[2] = 10;        // run-length true colour
  f[12] = 4, f[14] = 4;
  // Bit 0x20 of the descriptor byte puts the first row at the top, so pixels decode in file order.
  f[16] = 24, f[17] = 0x20;
  f += "image id..";
  // The low seven bits of a packet byte hold the count less one, and the high bit marks a run:
  // 0x03 is four separate pixels and 0x87 is eight copies of one.
  f += '\x03';  // four as they are
  for (int i = 0; i < 4; ++i) f += std::string{static_cast<char>(10 * i), 20, 30};
  f += '\x87';  // a run of eight
  f += std::string("\x05\x06\x07", 3);
  f += '\x03';
  for (int i = 0; i < 4; ++i) f += std::string{static_cast<char>(100 + i), static_cast<char>(110 + i), 120};
  return f;
}

TEST_F(Textures, a_run_length_image_with_an_id_decodes_whole) {
  const std::string f = run_length_tga();
  ASSERT_EQ(f.size(), 58u);
  rgba_image image;
  ASSERT_TRUE(decode_tga(reinterpret_cast<const uint8_t*>(f.data()), static_cast<int32_t>(f.size()), image));
  ASSERT_EQ(image.pixels.size(), 64u);
  // The file stores blue first and the decoder gives red first, so 0, 20, 30 becomes 30, 20, 0.
  // The file has no alpha, so it is filled with 255.
  const uint8_t first[4] = {30, 20, 0, 255}, run[4] = {7, 6, 5, 255}, last[4] = {120, 113, 103, 255};
  EXPECT_EQ(std::memcmp(&image.pixels[0], first, 4), 0);
  // Pixels 4 and 11 are the two ends of the run, which covers the second and third rows.
  EXPECT_EQ(std::memcmp(&image.pixels[4 * 4], run, 4), 0);
  EXPECT_EQ(std::memcmp(&image.pixels[11 * 4], run, 4), 0);
  EXPECT_EQ(std::memcmp(&image.pixels[15 * 4], last, 4), 0);
}

TEST_F(Textures, bad_tga_files_are_refused_and_named) {
  const std::string rle = run_length_tga();
  const std::string plain = tools::tga_solid(2, 2, 1, 2, 3, 4, 32);  // 18 + 16 bytes
  // Takes the file by value, so each fault is put into a copy and the two good images stay whole.
  auto with = [](std::string f, size_t at, char v) {
    f[at] = v;
    return f;
  };
  struct row {
    std::string fault;
    std::string file;
  };
  // The faults overrun the file by plain arithmetic. An id of 4 bytes needs 18 + 4 + 16 = 38 bytes
  // where there are 34. Setting header byte 6 to 1 makes a colour map of 256 entries, which at 24
  // bits each is 768 bytes.
  std::vector<row> rows = {
      {"a header cut short", plain.substr(0, 12)},
      {"an id of 255 bytes in a 36-byte file", with(plain, 0, '\xFF') + "xx"},
      {"an id that leaves no room for the pixels", with(plain, 0, 4)},
      {"a colour map past the end", with(with(with(plain, 1, 1), 6, 1), 7, 24)},
      {"plain pixels cut short", plain.substr(0, plain.size() - 1)},
      {"no width", with(plain, 12, 0)},
      {"no height", with(plain, 14, 0)},
      {"no pixel depth", with(plain, 16, 0)},
  };
  // Cuts the image after every byte from the end of the header to one short of the whole, so the
  // end falls inside the id, on packet bytes and within pixels.
  for (size_t n = 18; n < rle.size(); ++n) rows.push_back({"a run-length image cut at " + std::to_string(n) + " of 58 bytes", rle.substr(0, n)});
  for (const row& r : rows) {
    SCOPED_TRACE(r.fault);
    dir.write("bad.tga", r.file);
    printed().clear();
    // A refused file must not reach the device, so the number of uploads has to stay the same.
    const size_t uploads = device.uploads.size();
    gfxTexture* t = gfxLoadTextureStr("bad");
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(printed(), "GFX ERROR: gfxLoadTexture(): Cannot load bad !\n");
    EXPECT_EQ(device.uploads.size(), uploads);
    gfxReleaseTexture(t);  // each row on its own
    gfxFileBuf image;
    image.data = const_cast<char*>(r.file.data());
    image.size = static_cast<int32_t>(r.file.size());
    printed().clear();
    t = gfxLoadTextureFromMemStr("bad in memory", 0, &image);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(printed(), "GFX ERROR: gfxLoadTextureFromMem(): Unable to open bad in memory !\n");
    gfxReleaseTexture(t);
  }
  // The uncut image loads, which shows that the refusals above came from the cuts and not from the
  // image itself.
  dir.write("good.tga", rle);
  EXPECT_NE(gfxLoadTextureStr("good"), nullptr);
}

TEST_F(Textures, the_stand_alone_tga_reader) {
  struct row {
    uint32_t w, h;
    int depth;
    int image_type;
    const char* message;
  };
  // This reader is stricter than the loader: a width of 32 and a height of 3 are refused, as are
  // 16-bit pixels and run-length images, each with its own message.
  const row rows[] = {{64, 2, 32, 2, nullptr},
                      {128, 256, 24, 2, nullptr},
                      {32, 4, 32, 2, "Invalid texture width: 32\n"},
                      {64, 3, 32, 2, "Invalid texture height: 3\n"},
                      {64, 4, 16, 2, "16-bit TGAs not supported.\n"},
                      {64, 4, 32, 10, "Invalid TGA Image Type: 10\n"}};
  for (const row& r : rows) {
    std::string file = tools::tga_solid(r.w, r.h, 10, 20, 30, 40, r.depth);
    file[2] = static_cast<char>(r.image_type);
    gfxFileBuf buf;
    // Allocated with mem_alloc because a success leaves the expanded texels in buf.data. A 24-bit
    // file grows from three to four bytes a texel, so the free at the end of the loop takes
    // whatever pointer the buffer holds by then.
    buf.data = mem_alloc(static_cast<int>(file.size()));
    std::memcpy(buf.data, file.data(), file.size());
    buf.size = static_cast<int32_t>(file.size());
    printed().clear();
    int32_t size = 0, w = 0, h = 0, depth = 0;
    const bool ok = gfxReadTga(&buf, &size, nullptr, &w, &h, &depth, nullptr);
    EXPECT_EQ(ok, r.message == nullptr) << r.w << "x" << r.h;
    if (ok) {
      EXPECT_EQ(size, static_cast<int32_t>(r.w * r.h * 4));
      // The depth reported is the file's own, although the texels always come out as four bytes.
      EXPECT_EQ(depth, r.depth);
      const auto* p = static_cast<const uint8_t*>(buf.data);
      // Red comes first in the result, and a file without alpha gets 255.
      EXPECT_EQ(p[0], 10);
      EXPECT_EQ(p[3], r.depth == 32 ? 40 : 255);
    } else {
      EXPECT_EQ(printed(), r.message);
    }
    mem_free(buf.data);
  }
  std::string cut = tools::tga_solid(64, 4, 0, 0, 0, 0, 32);
  // A 64x4 picture at 32 bits needs 18 + 1024 bytes.
  cut.resize(100);  // the header promises more texels than the file has
  gfxFileBuf buf;
  buf.data = mem_alloc(100);
  std::memcpy(buf.data, cut.data(), 100);
  buf.size = 100;
  // The outputs are optional, so null is passed for each of them.
  EXPECT_FALSE(gfxReadTga(&buf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  mem_free(buf.data);
}

// TGA files that ImageMagick wrote decode to the pixels ImageMagick reads from them.
TEST(TgaDecode, images_written_by_imagemagick_read_as_imagemagick_reads_them) {
  // The comparison needs the external program, so the test is skipped, not failed, on a machine
  // that lacks it.
  if (std::system("test -x /usr/bin/convert") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  testing_support::temp_folder d;
  const std::string src = d.path() + "/src.png";
  // A 7x5 picture with distinct pixels and varying alpha.
  ASSERT_EQ(std::system(("/usr/bin/convert -size 7x5 gradient:red-blue -fill '#30c08040' -draw 'point 2,1' "
                         "-alpha set -channel A -fx 'i/7+j/10' +channel " + src)
                            .c_str()),
            0);
  // Five-bit channels can be widened to eight bits in more than one way. Shifting both sides right
  // by 3 compares just the bits the file stores.
  struct row {
    const char* name;
    const char* options;
    uint32_t format;
    int shift;  // compared at the file's precision
  };
  const row rows[] = {{"32 bottom-left", "", fmt_a8r8g8b8, 0},
                      {"32 top-left", "-orient top-left", fmt_a8r8g8b8, 0},
                      {"24 bottom-left", "-type TrueColor", fmt_x8r8g8b8, 0},
                      {"24 top-left", "-type TrueColor -orient top-left", fmt_x8r8g8b8, 0},
                      {"16 bottom-left", "-depth 5 -type TrueColor", fmt_x1r5g5b5, 3},
                      {"16 top-left", "-depth 5 -type TrueColor -orient top-left", fmt_x1r5g5b5, 3}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string tga = d.path() + "/x.tga", raw = d.path() + "/x.rgba";
    ASSERT_EQ(std::system(("/usr/bin/convert " + src + " " + r.options + " " + tga).c_str()), 0);
    // ImageMagick keeps the stored row order and applies the file's orientation when asked to.
    ASSERT_EQ(std::system(("/usr/bin/convert " + tga + " -auto-orient -depth 8 rgba:" + raw).c_str()), 0);
    // Both files are read back as raw bytes; the second is plain RGBA, four bytes a pixel, the
    // same layout as the decoder's output.
    const std::string file = testing_support::temp_folder::read_host(tga);
    const std::string expected = testing_support::temp_folder::read_host(raw);
    rgba_image image;
    ASSERT_TRUE(decode_tga(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int32_t>(file.size()), image));
    EXPECT_EQ(image.width, 7u);
    EXPECT_EQ(image.height, 5u);
    EXPECT_EQ(image.format, r.format);
    ASSERT_EQ(image.pixels.size(), expected.size());
    const bool alpha = r.format == fmt_a8r8g8b8;
    for (size_t i = 0; i < expected.size(); ++i) {
      // Every fourth byte is alpha, which means nothing in a format that has none.
      if (i % 4 == 3 && !alpha) continue;
      // The cast comes before the shift because a plain char may be negative, and shifting it
      // would bring in sign bits.
      ASSERT_EQ(image.pixels[i] >> r.shift, static_cast<uint8_t>(expected[i]) >> r.shift) << "byte " << i;
    }
  }
}

TEST(PixelFormats, texels_to_and_from_8_bit_channels) {
  struct row {
    uint32_t format;
    uint8_t rgba[4];
    std::vector<uint8_t> bytes;
  };
  // Texels are written low byte first. For A1R5G5B5, alpha 0x80 gives a 1 and red 0xFF gives 31,
  // making 0xFC00, stored as 00 FC. The unused bits of the X formats are written as ones: an alpha
  // of 0x44 becomes FF, and full blue becomes 0x801F.
  const row rows[] = {{fmt_a8r8g8b8, {0x11, 0x22, 0x33, 0x44}, {0x33, 0x22, 0x11, 0x44}},
                      {fmt_x8r8g8b8, {0x11, 0x22, 0x33, 0x44}, {0x33, 0x22, 0x11, 0xFF}},
                      {fmt_r8g8b8, {0x11, 0x22, 0x33, 0x44}, {0x33, 0x22, 0x11}},
                      {fmt_r5g6b5, {0xFF, 0xFF, 0xFF, 0}, {0xFF, 0xFF}},
                      {fmt_a1r5g5b5, {0xFF, 0, 0, 0x80}, {0x00, 0xFC}},
                      {fmt_x1r5g5b5, {0, 0, 0xFF, 0}, {0x1F, 0x80}},
                      {fmt_a4r4g4b4, {0xFF, 0x80, 0x00, 0xFF}, {0x80, 0xFF}}};
  for (const row& r : rows) {
    uint8_t out[4] = {};
    encode_texel(r.format, r.rgba, out);
    // Compares only as many bytes as the format has, since a texel may be shorter than the
    // four-byte buffer.
    EXPECT_EQ(std::vector<uint8_t>(out, out + r.bytes.size()), r.bytes) << r.format;
  }
  uint8_t c[4];
  const uint8_t white565[2] = {0xFF, 0xFF};
  decode_texel(fmt_r5g6b5, white565, c);
  // Decoding widens a full five-bit or six-bit channel to 255, where a bare left shift would stop
  // at 248 or 252.
  EXPECT_EQ(c[0], 255);
  EXPECT_EQ(c[1], 255);
  // The longer side sets the count: 256 takes nine levels to reach 1, and the shorter side adds
  // none.
  EXPECT_EQ(full_chain_levels(256, 64), 9u);
  EXPECT_EQ(full_chain_levels(1, 1), 1u);
}

}  // namespace
}  // namespace zv
