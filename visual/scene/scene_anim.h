#pragma once
// scene_anim: a cut-scene, one SNMX file holding an ANMX image for each entity taking part (keyed by
// the entity's name) and optionally one for the scene camera (CAMERA). Playing it switches the AIs
// off, frees the participants from their vehicles and floors, starts each image on its entity in
// the scene slot and hands the participants to the world, which ends the scene later.
//
// Rules of the room:
// - Every entry header and image is checked against the file length before it is read, and every
//   image gets the animation file checks: bad data is fatal, naming the scene.
// - Each embedded image is kept in a private, aligned copy that the scene owns; the images are not
//   entered in the animation bank. The map is ordered by the names as stored, byte by byte.
// - Names are matched to entities after upper-casing; a later entry of the same name replaces the
//   earlier one's image.
// - A name with the extension ".snm" or ".SNM" loads nothing: the scene stays empty.
// - Main thread only.

#include <cstdint>
#include <string>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "visual/visual_services.h"

namespace zv {

class entity;
class entity_track_tree;

class scene_anim : public scene_anim_data {
public:
  scene_anim() = default;
  scene_anim(const scene_anim&) = delete;
  scene_anim& operator=(const scene_anim&) = delete;
  ~scene_anim() override;

  // The scene of the file with the name's folder and base name and the extension ".snml"; fatal
  // "couldn't get memory image for <file>" when there is none.
  static scene_anim* load(const pooled_string& name);
  // The same for the file as named.
  static scene_anim* load_file(const pooled_string& name);
  // Checks the file image (size bytes) and registers its entries; name is for messages.
  void parse(const uint8_t* image, uint32_t size, const pooled_string& name);

  // Starts the scene: the participants are appended to driven; flags are the animation's play flags.
  void play(node_vector<entity*>& driven, uint32_t flags);

  struct entry {
    entity_track_tree* tree = nullptr;  // owned, over image
    uint8_t* image = nullptr;           // owned
    uint32_t size = 0;
  };
  node_map<std::string, entry> entries;
  pooled_string name;

private:
  static void free_entry(entry& e);
};

// Fills the visual services' scene animation entries.
void install_scene_anims();

}  // namespace zv
