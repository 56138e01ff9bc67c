#pragma once
// Lip-sync: a VOQ file (visual/anim/anmx_format.h: one amplitude byte per sample at a fixed rate)
// tied to a talking entity and its mouth animation, whose time runs from an open to a closed mouth.
// While an entry plays, every frame the amplitude at its time picks a time of the mouth animation,
// played in the entity's lip-sync slot (ANIM_LIPSYNC_A). The world keeps the list (the
// lipsync_player_list of visual_services.h) and advances it once a frame.
//
// Rules of the room:
// - Entries are never removed before the world goes; an entry whose file was missing stays in the
//   list and cannot start.
// - A file is read whole when the entry is made and closed again; a bad tag or version is fatal and
//   names the file, and so is a file too short to hold its header.
// - The talking entity is held by handle: once it is gone the entry plays on silently. A hero's
//   entry plays (its time runs, it ends) but never moves a mouth.
// - A rate of 0 plays no sample: the entry ends on its first frame.
// - Main thread only.

#include <cstdint>
#include <memory>

#include "core/base/memory.h"
#include "core/base/pooled_string.h"
#include "entity/base/entity_handle.h"
#include "visual/visual_services.h"

namespace zv {

class entity;

struct lipsync_request {
  entity* talker = nullptr;  // may be null
  pooled_string file_name;
  pooled_string anim_name;   // the mouth animation
};

class LipSyncData {
public:
  LipSyncData(const lipsync_request& request, int list_index);

  // Reads the file and loads the mouth animation through the entity (when there is one); false,
  // with a warning, when the file is missing or cannot be read.
  bool load();
  void stop() { playing = false; }
  // One frame of step seconds of a playing entry.
  void update(float step);

  entity_handle talker;
  pooled_string file_name;
  pooled_string anim_name;
  node_vector<uint8_t> contents;  // the whole file
  uint8_t rate = 0;               // samples per second
  float seconds_per_sample = 0.0f;
  int index = -1;
  bool found = false;
  bool loaded = false;
  bool playing = false;
  float time = 0.0f;  // since the start

private:
  bool parse(int32_t handle);
};

class lipsync_list final : public lipsync_player_list {
public:
  // A new entry at the end; its index, or -1 when its file could not be loaded.
  int create(const lipsync_request& request);
  // The same, as scripts ask for it.
  int create(const char* anim_name, const char* data_file, entity* e) override {
    return create(lipsync_request{e, pooled_string(data_file), pooled_string(anim_name)});
  }
  // Plays entry index from its first sample; false for an index outside the list or an entry
  // without a loaded file.
  bool start(int index) override;
  // Stops entry index (nothing outside the list).
  void stop(int index) override;
  void update(float step);
  void frame_advance(float dt) override { update(dt); }

  int size() const { return static_cast<int>(entries_.size()); }
  LipSyncData& entry(int i) { return *entries_[static_cast<size_t>(i)]; }

private:
  node_vector<std::unique_ptr<LipSyncData>> entries_;
};

}  // namespace zv
