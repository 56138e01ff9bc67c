#pragma once
// What the animation tests share: images written by tools/anmx and fixed up in memory of the test's
// own or loaded through the bank from a scratch folder, the real player installed for the test's
// scope, and small rigs of an animated entity with member entities below it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/testing/reader_fixture.h"
#include "core/testing/scoped_install.h"
#include "entity/base/body_part_table.h"
#include "entity/base/entity.h"
#include "entity/base/entity_id.h"
#include "entity/base/link_interface.h"
#include "entity/base/tests/entity_support.h"
#include "tools/anmx/anmx_writer.h"
#include "visual/anim/anim_bank.h"
#include "visual/anim/keyframe_anim.h"
#include "visual/anim/track_tree.h"
#include "visual/anim_player.h"

namespace zv::testing_support {

using tools::anmx_description;

// An image fixed up in 4-byte aligned memory of its own.
class fixed_image {
public:
  explicit fixed_image(const std::string& file, const char* name = "TEST")
      : words_((file.size() + 3) / 4 + 1, 0), size_(static_cast<uint32_t>(file.size())) {
    std::memcpy(words_.data(), file.data(), file.size());
    entity_track_tree::fix_up(bytes(), size_, pooled_string(name));
    tree_ = std::make_unique<entity_track_tree>(bytes(), size_, pooled_string(name));
  }
  entity_track_tree& tree() { return *tree_; }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words_.data()); }
  uint32_t size() const { return size_; }

private:
  std::vector<uint32_t> words_;
  uint32_t size_;
  std::unique_ptr<entity_track_tree> tree_;
};

// One root of a relative walk: position keys (0, 0, 0) at 0 and (0, 0, stride) at length.
inline anmx_description walk_cycle(float length = 1.0f, float stride = 2.0f, const char* root = "") {
  anmx_description d;
  d.length = length;
  const int r = d.add_root(root);
  d.node(r).has_prs = true;
  d.node(r).relative = true;
  d.node(r).positions = {{0.0f, 0, 0, 0}, {length, 0, 0, stride}};
  return d;
}

// A rotation about y by angle radians as a key.
inline tools::anmx_rotation_key turn_y(float time, float angle) {
  return {time, std::cos(angle / 2), 0.0f, std::sin(angle / 2), 0.0f};
}

// An animated entity with member entities below it (conglomerate members: flag word 2 bit 11).
class rig {
public:
  explicit rig(const char* name = "WALKER") : root(entity_id(name), uint32_t{0}) {}
  ~rig() {
    root.clear_all_anims();
    for (auto it = members.rbegin(); it != members.rend(); ++it) it->reset();
  }
  // A member of body part `part` under parent at offset (a bone of the mesh when bone >= 0).
  entity& add(entity& parent, const char* name, const char* part, vector3d offset = vector3d(0, 0, 0),
              int bone = -1) {
    auto m = std::make_unique<entity>(entity_id(name), entity_flavor::ENTITY, part);
    m->flag_word2 |= F2_MEMBER;
    m->bone_index = static_cast<int16_t>(bone);
    po placement;
    placement.set_position(offset);
    m->set_rel_po(placement);
    m->link->set_parent(&parent);
    members.push_back(std::move(m));
    return *members.back();
  }
  entity root;
  std::vector<std::unique_ptr<entity>> members;
};

class anim_test : public reader_test {
protected:
  anim_test() : saved_player_(get_anim_player_hooks()) { set_anim_player_hooks(keyframe_anim_player()); }
  ~anim_test() override {
    bank.reset();
    set_anim_player_hooks(saved_player_);
  }

  // Writes the image as anims/<name>.anml and loads it into the bank.
  void load(const std::string& name, const anmx_description& d) {
    write("anims/" + name + ".anml", tools::anmx_bytes(d));
    ASSERT_TRUE(bank->load(pooled_string(("anims\\" + name).c_str()))) << name;
  }
  entity_track_tree* image(const char* name) { return bank->acquire(pooled_string(name)); }

  scoped_instance<entity_registry> registry;
  scoped_instance<body_part_table> body_parts;
  std::unique_ptr<level_anim_bank> bank = std::make_unique<level_anim_bank>();

private:
  anim_player_hooks saved_player_;
};

}  // namespace zv::testing_support
