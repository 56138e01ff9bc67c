#pragma once
// install_effect_kinds: the particle generators and beams behind the world's seams: the entity
// makers of "partsys" entries, old-style particle files and beams, the particle file reload, the
// beam signal names and the end-of-frame pruning of the particle generator list.
//
// Rules of the room:
// - Installed by install_visual_layer; each table keeps the entries of other owners.
// - Main thread only.

namespace zv {

void install_effect_kinds();

}  // namespace zv
