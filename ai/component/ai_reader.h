#pragma once
// The readers of the AI description (the "ai:" section itself is ai_component::read_ai_file):
// every block is optional, blocks come in any order and may come again, adding to or
// overwriting what is there.
//
// Rules of the room:
// - Top-level keywords are compared with "chunkend" as written, then lower-cased; tokens of
//   "goals:" and team names are compared as written; the keys of "locomotion:", "vehicle:",
//   "grapple:" and "offset:" are lower-cased, those of a "weapon:" entry upper-cased. Unknown
//   keywords and keys are passed over without a message; the end of the file ends a section.
// - Every error is fatal and names the entity or the file (the texts are in ai_reader.cpp).
// - An AI file that includes itself, directly or through others, is fatal: "AI file '%s'
//   includes itself".
// - Main thread only.

#include "core/base/pooled_string.h"

namespace zv {

class ai_component;
class chunk_file;

// Reads the file name + ".ai" (text, which must exist: "File '%s' not found!") into ai.
void include_ai_file(ai_component& ai, const pooled_string& name);
// Reads the goal package name + ".gpk": goal labels with their keys up to "chunkend" or its end.
void read_goal_package(ai_component& ai, const pooled_string& name);
// One entry of "aimers:": the aimer's name after its label, then its keys, into the aimer of that
// name (made, switched off, when the AI has none).
void read_aimer(ai_component& ai, chunk_file& file, const pooled_string& label);

}  // namespace zv
