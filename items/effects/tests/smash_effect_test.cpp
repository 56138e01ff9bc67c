// The smash effect of manipulated objects through the installed effect hooks and the entity maker:
// real effect entities made ready in a cache shared by every object of one file, a smash showing
// the next of them where the object broke, and the cache's reuse once every entry has shown.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/kinds/manip_obj.h"
#include "entity/maker/tests/entity_file_fixture.h"
#include "items/effect_info.h"
#include "items/effects/effect_cache.h"
#include "items/effects/install_effects.h"
#include "world/testing/recording_world_hooks.h"

namespace zv {
namespace {

class SmashEffect : public testing_support::entity_file_test {
protected:
  SmashEffect() : saved_hooks_(get_effect_hooks()), saved_source_(get_effect_entity_source()) {
    get_entity_kind_readers().read_manip_obj = &read_manip_obj;
    install_effects();
    write("entities/splinters.ent", "NEWENT node splinters entity chunkend");
    write("entities/box.ent", "NEWENT node box manip chunkend");
    write("entities/box.enx", "manip_obj: smash_effect splinters smash_cache 3 smash_lifetime 2 chunkend");
  }
  ~SmashEffect() override {
    // The boxes go while the installed hooks can give their cache back.
    for (manip_obj* b : boxes) lists.remove_entity(b);
    set_effect_hooks(saved_hooks_);
    set_effect_entity_source(saved_source_);
  }
  manip_obj* box(const char* id, const vector3d& at) {
    auto* m = dynamic_cast<manip_obj*>(make("box", id));
    if (m != nullptr) m->set_rel_po(po().set_position(at));
    if (m != nullptr) boxes.push_back(m);
    return m;
  }

  testing_support::recording_world world;
  std::vector<manip_obj*> boxes;

private:
  effect_hooks saved_hooks_;
  effect_entity_source saved_source_;
};

TEST_F(SmashEffect, boxes_of_one_file_share_a_real_cache_and_the_fourth_smash_reuses_the_first_entry) {
  manip_obj* made[] = {box("BOX_1", vector3d(1, 0, 0)), box("BOX_2", vector3d(2, 0, 0)), box("BOX_3", vector3d(3, 0, 0)),
                        box("BOX_4", vector3d(4, 0, 0))};
  for (manip_obj* b : made) ASSERT_NE(b, nullptr);
  effect_cache* cache = made[0]->smash_effect.cache;
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(cache->entries.size(), 3u);
  for (manip_obj* b : made) EXPECT_EQ(b->smash_effect.cache, cache);
  entity* first = cache->entries[0].effect.get();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->is_visible());

  for (int i = 0; i < 3; ++i) made[i]->smash(nullptr, false, true);
  EXPECT_TRUE(first->is_visible());
  EXPECT_FLOAT_EQ(first->get_abs_position().x, 1.0f);
  EXPECT_FLOAT_EQ(cache->entries[2].effect.get()->get_abs_position().x, 3.0f);
  made[3]->smash(nullptr, false, true);
  EXPECT_FLOAT_EQ(first->get_abs_position().x, 4.0f) << "the fourth smash moves the first entry";
  EXPECT_FLOAT_EQ(cache->entries[0].time_left, 2.0f);
}

}  // namespace
}  // namespace zv
