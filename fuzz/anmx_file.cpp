// Animation images (".anml"): the bank's read and fix-up of the input, then every channel of every
// node evaluated at times drawn from the input, forward, reversed and across wraps, every signal
// block collected both ways, and the image played on a small rig of members (binding by id,
// blends with itself, culled frames).
#include <cstring>
#include <memory>
#include <string>

#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "fuzz/fuzz_files.h"
#include "visual/anim/anim_bank.h"
#include "visual/anim/keyframe_anim.h"
#include "visual/anim/signal_track.h"
#include "visual/anim/tracks.h"

namespace {

using namespace zv;

// Times from the input: every edge a channel has (before, at and past its keys and the length)
// comes up among them.
class times {
public:
  times(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Takes one byte per call and starts over when the input runs out, so the same input gives the
  // same times. The low three bits pick the case: 0 to 3 are the fixed edges, 4 to 7 scale the
  // whole byte. Byte 132 has low bits 4 and gives 132/255, about 0.52 of the length; byte 255
  // gives the full length. Empty input acts as byte 0 and gives 0.
  float next(float length) {
    const uint8_t b = size_ > 0 ? data_[at_++ % size_] : 0;
    switch (b & 7) {
      case 0: return 0.0f;
      case 1: return length;
      case 2: return -0.5f;
      case 3: return length * 2.0f + 0.1f;
      default: return length * static_cast<float>(b) / 255.0f;
    }
  }

private:
  const uint8_t* data_;
  size_t size_;
  // Grows for the whole run and is reduced modulo the size only when read; playing on the rig goes
  // on from where the channel evaluation stopped.
  size_t at_ = 0;
};

void evaluate_channels(const entity_track_tree& tree, times& t) {
  const float length = tree.length();
  for (int i = 0; i < tree.node_count(); ++i) {
    if (tree.has_prs(i)) {
      prstrack track;
      // One track object serves both directions, so the second bind also tests rebinding over used
      // state.
      for (uint32_t flags : {0u, uint32_t{play_flag::REVERSE}}) {
        track.bind(po(), tree.prs(i), flags);
        track.set_time(t.next(length));
        for (int k = 0; k < 6; ++k) {
          // Each round draws a time unrelated to the last, so the track sees jumps both ways.
          // Round 3 claims a wrap whatever its time is.
          anim_clock c{t.next(length), length, flags | (k == 3 ? uint32_t{play_flag::WRAPPED} : 0u)};
          po out;
          track.evaluate(c, out);
          vector3d p;
          quaternion q;
          float s;
          track.evaluate_to(c, p, q, s);
          // Rebasing in round 4 leaves round 5 to evaluate the rebased track.
          if (k == 4) track.rebase_to_current(c, out);
          if (track.positions.active()) track.positions.value_at(c.time);
          if (track.rotations.active()) track.rotations.value_at(c.time);
          if (track.scales.active()) track.scales.value_at(c.time);
        }
      }
    }
    if (tree.has_signals(i)) {
      signal_track signals;
      node_vector<uint16_t> out;
      for (uint32_t flags : {0u, uint32_t{play_flag::REVERSE}}) {
        signals.bind(tree.signals(i), flags);
        for (int k = 0; k < 4; ++k) signals.collect(anim_clock{t.next(length), length, flags}, out);
      }
    }
  }
}

// A character of a few members under names the images of the seeds use.
struct fuzz_rig {
  // Looks up each parent by name among the members built so far, so a parent has to stand before
  // its children in the table. PELVIS finds none and hangs from the root; R_FOOT finds R_THIGH.
  // The body part table's instance must be set before this runs.
  fuzz_rig() : root(entity_id("FUZZ"), uint32_t{0}) {
    const char* parts[][2] = {{"PELVIS", ""}, {"R_THIGH", "PELVIS"}, {"L_THIGH", "PELVIS"}, {"SPINE1", "PELVIS"},
                              {"JAW", "SPINE1"}, {"R_FOOT", "R_THIGH"}};
    for (auto& p : parts) {
      auto m = std::make_unique<entity>(entity_id(), entity_flavor::ENTITY, p[0]);
      m->flag_word2 |= F2_MEMBER;
      entity* parent = &root;
      for (auto& other : members) {
        if (std::strcmp(p[1], body_part_table::instance->name_of(static_cast<uint16_t>(other->body_part_id)).c_str()) == 0)
          parent = other.get();
      }
      m->link->set_parent(parent);
      if (std::strcmp(p[0], "R_FOOT") == 0) m->bone_index = 3;
      members.push_back(std::move(m));
    }
  }
  entity root;
  // Growing the vector moves the owning pointers, not the entities, so the parent pointers stay
  // good.
  std::vector<std::unique_ptr<entity>> members;
};

void play_on_rig(entity_track_tree* tree, level_anim_bank& bank, times& t) {
  // Built on the first call and kept for later inputs. The rig comes first because both animations
  // hold its root.
  static fuzz_rig rig;
  static keyframe_anim single(&rig.root), blend(&rig.root);
  try {
    bank.retain(tree);
    single.init(pooled_string("fuzz"), tree, play_flag::LOOP | play_flag::BLEND_IN, t.next(tree->length()), 2, -1);
    for (int k = 0; k < 4; ++k) {
      if (single.is_active() && (single.control & entity_anim::CONTROL_ROOT)) single.update_root();
      single.frame_advance(0.1f, k == 2 || k == 3);
    }
    single.set_flags(play_flag::REVERSE, true);
    single.frame_advance(0.3f, false);
    vector3d root_offset;
    single.get_root_position(root_offset);
    // One retain for each tree argument: the blend gets the same tree twice, the single animation
    // above got it once.
    bank.retain(tree);
    bank.retain(tree);
    blend.init_blend(pooled_string("fuzz2"), tree, tree, 3, 1, play_flag::LOOP, 0, 3, 2);
    blend.frame_advance(0.25f, false);
    blend.frame_advance(0.25f, true);
    blend.frame_advance(0.25f, true);
  } catch (const fatal_trap&) {
  }
  // Reached after a fatal_trap too. The animations outlive the caller's bank, so they must let go
  // of its tree before the bank is destroyed.
  single.clear();
  blend.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string& folder = zv::fuzzing::scratch_data_folder("anmx_file");
  static zv::body_part_table parts;
  static zv::entity_registry registry;
  static zv::file_manager* files = zv::fuzzing::make_scratch_file_manager(folder, "");
  (void)files;
  if (size > (1u << 20)) return 0;
  if (!zv::fuzzing::write_scratch_file(folder + "fuzz.anml", data, size)) return 0;
  // A new bank for each input, so no image carries over to the next run.
  zv::level_anim_bank bank;
  times t(data, size);
  try {
    // A refused image may show as false or as a fatal_trap; both end the run quietly.
    if (!bank.load(zv::pooled_string("fuzz"))) return 0;
  } catch (const zv::fatal_trap&) {
    return 0;
  }
  zv::entity_track_tree* tree = bank.acquire(zv::pooled_string("fuzz"));
  evaluate_channels(*tree, t);
  play_on_rig(tree, bank, t);
  return 0;
}
