#pragma once
// The shared visual reps: the mesh bank and the billboard bank (one instance per base name, counted),
// the classifier of file names, and the entries that load, find, share, copy and release reps.
//
// Rules of the room:
// - Bank keys are base names exactly as written (no folder, no extension, case kept):
//   fx\spark.tbb and other\spark.tbb are one entry; Crate.txtmesh and crate.txtmesh are two.
// - The kind comes from the name lower-cased: ".tpm", ".txtmesh" or ".ter" anywhere in it is a mesh
//   (tested first, so sky.terx.tbb is a mesh), else ".tbb" a billboard; anything else is fatal,
//   "Unknown 3D file extension: " and the name.
// - Every load pushes the file's name on the context stack, so errors while reading name it.
// - Private copies of billboards (entity instances of a prototype whose rep is not shared) belong to
//   the layer too: clear_billboard_bank deletes them with the banks' reps at level unload.
// - Main thread only.

#include <cstdint>

#include "core/base/pooled_string.h"
#include "visual/mesh/instance_bank.h"

namespace zv {

class billboard;
class chunk_file;
class pmesh;
class visual_rep;

instance_bank<pmesh>& mesh_bank();
instance_bank<billboard>& billboard_bank();

// 0 mesh, 1 billboard; fatal for any other name.
int visual_rep_kind_of_file(const pooled_string& name);
// The shared rep of that file, loaded on first use (flags go to the mesh reader).
visual_rep* load_new_visual_rep(const pooled_string& file_name, int flags);
// A rep written inline in another file at its current position; its keys are read also when the
// name is banked already. Kind 0 mesh, 1 billboard, other kinds null without reading.
visual_rep* load_visual_rep_from_chunk(chunk_file& file, const pooled_string& name, int kind, int shared);
// The loaded rep of that name with one more reference; fatal "3D Animation hasn't been loaded: ".
visual_rep* get_loaded_visual_rep(const pooled_string& file_name);
// The loaded rep, or the file loaded on first use (the entity's set_visual_rep).
visual_rep* find_visual_rep(const pooled_string& file_name);
visual_rep* visual_rep_add_ref(visual_rep* rep);
// A private copy of a billboard; null for other kinds.
visual_rep* clone_visual_rep(visual_rep* rep);
// One reference less: at the last the rep is deleted; a private copy is deleted at once.
void Unload_visual_rep(visual_rep* rep);
// The level unload's emptying: every rep of the bank deleted with its entry.
void clear_mesh_bank();
void clear_billboard_bank();

}  // namespace zv
