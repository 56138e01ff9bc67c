#pragma once
// mesh_file: level mesh files (".pcmesh") and the mesh bank.
//
// Rules of the room:
// - A file is read whole through the renderer's read-file service and checked before anything is
//   kept: every count, offset and index of every record must lie inside the file, a record is at
//   least 244 bytes, the sections of a mesh use at most its vertices, a mesh has at most 256 bones
//   and 8192 skin records. A file that fails is refused with "GFX ERROR:  Corrupted mesh file:
//   %s%s !" and nothing of it is kept.
// - The records are parsed into native gfxMesh, gfxSection and gfxMaterial records with copies of
//   the vertex arrays (the file's 32-bit offsets become pointers into that copy); the image itself
//   is never written. A material named by several sections is one record, prepared once per section.
// - Meshes are shared by name in the mesh bank (gfx_bank) with a reference count. A file's first
//   new mesh carries one more count for every further new mesh of the file, so it outlives single
//   releases of its siblings. A mesh released to 0 gives back its textures and its vertex store but
//   stays in its file; files (image and records) live until gfxReleaseAllMeshes or gfxShutdown.
// - Main thread only.

#include <cstdint>

#include "hwl/graphics/gfx_api.h"

namespace zv {

// A loaded file: its image as the read-file service gave it and the native records made from it.
struct gfxMeshFile {
  gfxFileBuf image;
  uint32_t mesh_count = 0;
  gfxMesh* meshes = nullptr;  // in file order
  void* records = nullptr;    // the one block holding meshes, sections, materials and arrays
};

// Entries of the export table.
gfxMesh* gfx_load_mesh(const char* name);
gfxMesh* gfx_get_mesh(const char* name);
bool gfx_add_ref_mesh(gfxMesh* mesh);
void gfx_release_mesh(gfxMesh* mesh);
void gfx_release_all_meshes();

// Checks a file image and makes its native records (an unfixed copy of every mesh); null when the
// image is not a valid mesh file, with the file's version in *version when only that is wrong.
gfxMeshFile* gfx_parse_mesh_file(const uint8_t* bytes, int32_t size, uint32_t* version);
// Frees a file record made by gfx_parse_mesh_file (its image is not touched).
void gfx_free_mesh_file(gfxMeshFile* file);

// The load work on one record of a file: colours of the wall-break mesh, bone inversion or clearing
// of the light lists, the materials' preparation (blend, stage count, textures, processing flags),
// the lower-cased name and render hook [3]; answers the hook's result. A record already fixed up is
// left alone.
int gfx_mesh_fixup(gfxMeshFile* file, gfxMesh* mesh);

// Every mesh of the bank released whatever its count, then every loaded file's image handed to the
// release-file service and its records freed (level unload and shutdown).
void gfx_release_mesh_files();
// Files loaded and not yet released.
int gfx_mesh_file_count();

}  // namespace zv
