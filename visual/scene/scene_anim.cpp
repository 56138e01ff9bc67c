/*
 * Reads an SNMX scene into animation trees keyed by name and starts them on the entities of those
 * names. load and load_file get the bytes from the file manager and pass them to parse, which
 * gives each entry its own image and a tree over it; play later walks that map and hands the trees
 * to their entities. The scene owns trees and images throughout. The world, the game, the input
 * manager and the AI hooks are reached through globals, and play tests each for null before using
 * it.
 */
#include "visual/scene/scene_anim.h"

#include <cstring>

#include "ai/ai_services.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/text/packed_name.h"
#include "core/text/split_path.h"
#include "entity/base/anim_slots.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/physics/physical_interface.h"
#include "hwl/input/input_api.h"
#include "visual/anim/anim_flags.h"
#include "visual/anim/track_tree.h"
#include "visual/entity_anim.h"
#include "visual/scene/snmx_format.h"
#include "world/dynamics/world_dynamics_system.h"
#include "world/game/game.h"

namespace zv {

namespace f = snmx_format;

namespace {

// Copies instead of casting, since a header may lie at any offset: an image of 101 bytes in entry
// 0 puts the next header at 56 + 101 = 157.
uint32_t u32_at(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr float scene_camera_priority = -1000.0f;

}  // namespace

scene_anim::~scene_anim() {
  for (auto& [key, e] : entries) free_entry(e);
}

// The tree goes before the image it was built over. Resetting the entry leaves a second call
// nothing to free, which parse relies on.
void scene_anim::free_entry(entry& e) {
  delete e.tree;
  mem_free(e.image);
  e = entry();
}

scene_anim* scene_anim::load(const pooled_string& path) {
  path_parts parts;
  split_path(parts, path);
  auto* scene = new scene_anim();
  scene->name = path;
  if (parts.extension == ".snm" || parts.extension == ".SNM") return scene;
  parts.extension = pooled_string(f::extension);
  // Deletes the scene if a fatal report unwinds from here on; held.s is set to null once parse has
  // succeeded.
  struct holder {
    scene_anim* s;
    ~holder() { delete s; }
  } held{scene};
  file_manager* files = file_manager::instance;
  const int32_t handle = files != nullptr ? files->open_parts(parts) : -1;
  if (handle < 0) fatal_error(pooled_string("couldn't get memory image for ") + parts.directory + parts.name + parts.extension);
  const int32_t size = files->get_size(handle);
  node_vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
  const int32_t got = size > 0 ? files->read(handle, bytes.data(), size) : 0;
  files->close(handle);  // before the checks, which may end in a fatal report
  // got, not size, is the length that parse checks against, so a short read is treated like a file
  // cut off at that point.
  scene->parse(bytes.data(), got > 0 ? static_cast<uint32_t>(got) : 0u, path);
  held.s = nullptr;
  return scene;
}

scene_anim* scene_anim::load_file(const pooled_string& path) {
  auto* scene = new scene_anim();
  struct holder {
    scene_anim* s;
    ~holder() { delete s; }
  } held{scene};
  scene->name = path;
  file_manager* files = file_manager::instance;
  const int32_t handle = files != nullptr ? files->open(path.c_str()) : -1;
  if (handle < 0) fatal_error(pooled_string("couldn't get memory image for ") + path);
  const int32_t size = files->get_size(handle);
  node_vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
  const int32_t got = size > 0 ? files->read(handle, bytes.data(), size) : 0;
  files->close(handle);
  scene->parse(bytes.data(), got > 0 ? static_cast<uint32_t>(got) : 0u, path);
  held.s = nullptr;
  return scene;
}

void scene_anim::parse(const uint8_t* image, uint32_t size, const pooled_string& scene_name) {
  const char* n = scene_name.c_str();
  // The length is tested first, as there may be no bytes to read the tag from.
  if (size < f::header_size || u32_at(image + f::magic_at) != f::magic) {
    fatal_errorf("supposed SNMX file %s has invalid header tag", n);
  }
  const uint32_t version = u32_at(image + f::version_at);
  if (version != f::version) fatal_errorf("unsupported SNMX version in %s (%d)", n, static_cast<int>(version));
  const uint32_t count = u32_at(image + f::count_at);
  // Held in 64 bits, so that adding a header and an image of nearly 4 GB can't wrap.
  uint64_t at = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (at + f::entry_header_size > size) fatal_errorf("SNMX file %s: entry %u runs past the end of the file", n, k);
    const uint8_t* header = image + at;
    const uint32_t image_size = u32_at(header + f::image_size_at);
    // Compared with what is left, which can't go below zero after the check above. In a file of
    // 200 bytes, entry 0 may have an image of at most 144.
    if (image_size > size - (at + f::entry_header_size)) {
      fatal_errorf("SNMX file %s: the image of entry %u runs past the end of the file", n, k);
    }
    // A private, aligned copy: the fix-up writes into it, and the file's bytes stay as read.
    entry made;
    made.size = image_size;
    made.image = static_cast<uint8_t*>(mem_alloc(image_size > 0 ? image_size : 1));
    struct holder {
      entry& e;
      ~holder() { free_entry(e); }
    } held{made};
    if (image_size > 0) std::memcpy(made.image, header + f::entry_header_size, image_size);
    entity_track_tree::fix_up(made.image, image_size, scene_name);
    made.tree = new entity_track_tree(made.image, image_size, scene_name);
    packed_name packed;
    std::memcpy(packed.words, header + f::name_at, sizeof packed.words);
    entry& slot = entries[std::string(packed.c_str())];
    // For a new name the slot is empty and nothing is freed. For a repeated one the old tree and
    // image must go before the slot is overwritten, or they would leak.
    free_entry(slot);  // a later entry of the same name wins
    slot = made;
    // Ownership has moved to the slot; without this the holder would free the image and tree that
    // the map now points to.
    made = entry();
    at += f::entry_header_size + static_cast<uint64_t>(image_size);
  }
}

void scene_anim::play(node_vector<entity*>& driven, uint32_t flags) {
  // The argument means off: true stops the AIs.
  if (auto disable = get_ai_services().enable_all_ais) disable(true);
  world_dynamics_system* world = world_dynamics_system::instance;
  for (auto& [stored, e] : entries) {
    pooled_string upper(stored.c_str());
    upper.to_upper();
    entity* who = nullptr;
    if (upper == f::camera_entry) {
      who = world != nullptr ? world->quillo_cam : nullptr;
      if (game::instance != nullptr) game::instance->enable_quillo_camera(true, true, scene_camera_priority, 0.0f);
      if (who == nullptr) continue;  // a world without a scene camera
      who->flag_word1 |= F1_FLAG20;
    } else {
      who = entity_registry::instance != nullptr
                ? entity_registry::instance->find_entity(entity_id(upper), entity_flavor::IGNORE_FLAVOR, false)
                : nullptr;
      if (who == nullptr) fatal_error(pooled_string("Unable to find entity ") + upper);
    }
    // The AI core dismounts a vehicle's driver or rider and mounts it again.
    if (auto remount = get_ai_services().remount_vehicle) remount(who);
    physical_interface* body = get_physical_interface(*who);
    if (body != nullptr) body->set_floor_entity(nullptr);
    // Only the low 16 bits of flags are passed on, and the tree remains the scene's to delete.
    who->play_anim_image(ANIM_SCENE, upper, e.tree, 0.0f, flags & 0xffffu, -1);
    if (body != nullptr) body->flags |= physical_interface_base::SUSPENDED;
    who->update_last_po();
    who->flag_word2 |= F2_IN_SCENE_ANIM;
    if (input_manager::instance != nullptr) input_manager::instance->scene_requests_enabled = 1;
    driven.push_back(who);
  }
}

void install_scene_anims() {
  // Starts from the current services, so that the entries not set here are kept.
  visual_services s = get_visual_services();
  s.load_scene_anim = [](const char* path) -> scene_anim_data* { return scene_anim::load(pooled_string(path)); };
  s.start_scene_anim = [](scene_anim_data* data, scene_anim_mode mode, node_vector<entity*>& driven) {
    if (data == nullptr) return;
    uint32_t flags = 0;
    if (mode == scene_anim_mode::reverse) flags |= play_flag::REVERSE;
    if (mode == scene_anim_mode::loop) flags |= play_flag::LOOP;
    // The cast requires data to be a scene_anim, which is what load_scene_anim above returns.
    static_cast<scene_anim*>(data)->play(driven, flags);
  };
  set_visual_services(s);
}

}  // namespace zv
