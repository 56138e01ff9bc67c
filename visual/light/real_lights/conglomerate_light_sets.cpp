// The conglomerates' tests run again, unchanged, and a character's light set is then the real one:
// its ambient tints the lit character, its members draw in it, a copy keeps its light count, and
// the entity's frame blends it toward the region's ambient.
#include "entity/kinds/tests/conglomerate_test.cpp"
#include "visual/light/light_kinds.h"
#include "visual/light/light_set.h"
#include "world/terrain/region.h"

namespace zv {
namespace {

class ConglomerateRealLightSet : public ConglomerateRender {
protected:
  ConglomerateRealLightSet() {
    // After the doubles: the visual hooks' light sets become the real ones.
    install_lights();
  }
};

TEST_F(ConglomerateRealLightSet, a_lit_character_is_tinted_by_the_ambient_of_its_light_set) {
  conglomerate* hero = read("hero", "HERO");
  auto* lights = dynamic_cast<light_set*>(hero->own_light_set);
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(hero->get_member(pooled_string("HEAD"))->get_light_set(), lights) << "members draw in it";
  region lit(pooled_string("LIT"));
  lit.ambient = colorf(0.5f, 0.25f, 1.0f, 1.0f);
  hero->get_light_set()->take_region_ambient(&lit);
  hero->render(nullptr, 1, 1.0f);
  ASSERT_EQ(adds().size(), 1u);
  const gfxRenderParams& p = adds()[0].params;
  EXPECT_FLOAT_EQ(p.tint[0], 0.5f);
  EXPECT_FLOAT_EQ(p.tint[1], 0.25f);
  EXPECT_FLOAT_EQ(p.tint[2], 1.0f);
}

TEST_F(ConglomerateRealLightSet, a_copy_keeps_the_light_count_and_the_frame_blends_the_ambient) {
  conglomerate* hero = read("hero", "HERO");
  hero->set_max_lights(2);
  conglomerate* copy = read("hero", "HERO_2");
  ASSERT_NE(dynamic_cast<light_set*>(copy->own_light_set), nullptr);
  EXPECT_EQ(copy->get_max_lights(), 2u);

  // Shown in a room of the level (not one the terrain made: the default ambient), then a drawn
  // frame of a tenth of a second blends toward it at about 2 a second.
  auto* lights = static_cast<light_set*>(hero->own_light_set);
  lights->ambient_color = colorf(0.5f, 0.5f, 0.5f, 1.0f);
  hero->set_visible(false);
  hero->set_visible(true);
  ASSERT_NE(hero->get_primary_region(), nullptr);
  EXPECT_FLOAT_EQ(lights->ambient_color.r, 0.125f) << "shown: at once";
  lights->ambient_color = colorf(0.5f, 0.5f, 0.5f, 1.0f);
  hero->flag_word1 |= F1_DRAWN;
  hero->frame_advance(0.1f);
  EXPECT_NEAR(lights->ambient_color.r, 0.5f - 0.375f * 0.20002f / 0.649519f, 1e-4f);
  hero->flag_word1 &= ~F1_DRAWN;
  hero->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(lights->ambient_color.r, 0.125f) << "not drawn: at once";
}

}  // namespace
}  // namespace zv
