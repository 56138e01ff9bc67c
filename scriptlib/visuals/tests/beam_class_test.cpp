// The class "beam": making one, pointing, colouring and sizing it, its collision switches, its
// effects started, run and stopped, what it hit, and its instances named in code and data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "entity/maker/entity_maker.h"
#include "scriptlib/visuals/tests/visual_script_world.h"
#include "visual/effects/beam.h"
#include "visual/effects/effect_kinds.h"
#include "visual/reps/visual_reps.h"

namespace zv {
namespace {

using ::testing::HasSubstr;
using testing_support::call_words;
using testing_support::near_vector;

// Fixture that gets beams in two ways: create goes through the script's own create_beam, while
// named_beam builds one directly under a name the tests can look up. The effect and entity kinds
// are installed before either is used.
class BeamClass : public testing_support::visual_script_test {
protected:
  BeamClass() {
    install_effect_kinds();
    world_dynamics_system::install_entity_kinds();
  }
  ~BeamClass() override { clear_mesh_bank(); }

  beam* create() {
    EXPECT_TRUE(call("_global_slc", "create_beam()", call_words()));
    entity* e = result_entity();
    return e != nullptr && e->is_a_beam() ? static_cast<beam*>(e) : nullptr;
  }
  // A beam of the world under that name, at p along +z.
  beam* named_beam(const char* name, const vector3d& p = vector3d(0, 1, 0)) { return adopt(new beam(entity_id(name), 0u), p); }
  bool member(beam* b, const char* signature, call_words args = call_words()) {
    // The beam goes first as the object of the call and the arguments follow as raw words.
    call_words in;
    in << b;
    in.words.insert(in.words.end(), args.words.begin(), args.words.end());
    return call("beam", signature, in);
  }
  script_library_class& cls() { return *w.table.find_class(pooled_string("beam")); }
  // A static buffer that may hold earlier text, so a test clears it before the call it checks.
  static std::string& reports() { return test_support::report_capture::debug_output; }
};

TEST_F(BeamClass, create_beam_makes_an_active_movable_beam_that_takes_points_and_effects) {
  beam* b = create();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->flavor, entity_flavor::BEAM);
  // 0x8020000 is bit 27 together with bit 17; comparing with the whole mask demands both, where a
  // plain non-zero test would pass with one.
  EXPECT_EQ(b->flag_word1 & 0x8020000u, 0x8020000u) << "active, and bit 27";
  EXPECT_TRUE(b->is_visible());
  EXPECT_EQ(b->script_handle(), result_word());

  // The points lie 4 apart along z, so the beam must take the first as its position, face +z and
  // have a maximum length of 4.
  ASSERT_TRUE(member(b, "set_point_to_point(vector3d,vector3d)", call_words() << vector3d(1, 1, 0) << vector3d(1, 1, 4)));
  EXPECT_FLOAT_EQ(b->max_length, 4.0f);
  EXPECT_TRUE(near_vector(b->get_abs_position(), vector3d(1, 1, 0)));
  EXPECT_TRUE(near_vector(b->get_abs_po()->get_z_facing(), vector3d(0, 0, 1)));
  // The ids come back to the script as numbers starting from 0, in the order the effects are
  // added.
  for (float want : {0.0f, 1.0f}) {
    ASSERT_TRUE(member(b, "add_width_effect(num,num,num,num,num,num)", call_words() << 0.02f << 0.1f << 1.0f << 0.0f << -1.0f << 0.0f));
    EXPECT_EQ(result_num(), want) << "ids in order";
  }
  EXPECT_EQ(b->effects.size(), 2u);
  EXPECT_NE(create(), b) << "each call a beam of its own";
}

TEST_F(BeamClass, colours_and_alphas_are_truncated_to_bytes_held_to_their_range) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct row {
    float r, g, b, a;
    color32 want;
  } rows[] = {{255, 0, 0, 127.9f, color32(255, 0, 0, 127)},
              {12.99f, 0.5f, 254.999f, 255, color32(12, 0, 254, 255)},
              {300, -5, nan, 1e9f, color32(255, 0, 0, 255)}};
  beam* b = create();
  // Fractions are dropped, not rounded: 254.999 gives 254. Values past the range stop at its ends,
  // 300 and 1e9 at 255 and -5 at 0, and NaN becomes 0.
  for (const row& r : rows) {
    ASSERT_TRUE(member(b, "set_color(num,num,num,num)", call_words() << r.r << r.g << r.b << r.a));
    EXPECT_EQ(b->color.word, r.want.word) << r.r << " " << r.a;
  }
  // The effects' ends, written at once by killing them with apply_end.
  b->set_color(color32(0, 0, 0, 90));
  ASSERT_TRUE(member(b, "add_color_effect(num,num,num,num,num,num,num,num,num,num)",
                     call_words() << 0.0f << 0.0f << 0.0f << 10.7f << 300.0f << 99.9f << 1.0f << 0.0f << -1.0f << 0.0f));
  // The id is read from the last result before this call replaces it. The 1 asks for the end value
  // at once, so 10.7, 300 and 99.9 arrive as 10, 255 and 99 while alpha keeps its 90.
  ASSERT_TRUE(member(b, "kill_effect(num,num)", call_words() << result_num() << 1.0f));
  EXPECT_EQ(b->color.word, color32(10, 255, 99, 90).word) << "the colour effect leaves alpha alone";
  ASSERT_TRUE(member(b, "add_alpha_effect(num,num,num,num,num,num)",
                     call_words() << 0.0f << 200.6f << 1.0f << 0.0f << -1.0f << 0.0f));
  ASSERT_TRUE(member(b, "kill_all_effects(num)", call_words() << 1.0f));
  EXPECT_EQ(b->color.word, color32(10, 255, 99, 200).word);
}

TEST_F(BeamClass, the_collision_switches_take_0_as_setting_their_no_flag) {
  struct row {
    const char* signature;
    uint32_t flag;
  } rows[] = {{"set_collide_hero(num)", beam::NO_HERO},
              {"set_collide_world(num)", beam::NO_WORLD},
              {"set_collide_beamable(num)", beam::NO_BEAMABLE}};
  for (const row& r : rows) {
    beam* b = create();
    const uint32_t others = b->beam_flags & ~r.flag;
    // Going 0, 1, 0 shows that the flag can be set again after clearing. The -0.5 counts as on:
    // the test is for non-zero, where truncating to a whole number would have made it 0.
    for (const auto& [on, set] : {std::pair{0.0f, true}, {1.0f, false}, {0.0f, true}, {-0.5f, false}}) {
      ASSERT_TRUE(member(b, r.signature, call_words() << on));
      EXPECT_EQ((b->beam_flags & r.flag) != 0, set) << r.signature << " " << on;
      EXPECT_EQ(b->beam_flags & ~r.flag, others) << "no other bit";
    }
  }
  beam* b = create();
  ASSERT_TRUE(member(b, "set_no_collision()"));
  EXPECT_EQ(b->beam_flags & 0xC8u, 0xC8u);
  ASSERT_TRUE(member(b, "set_detect_stealth(num)", call_words() << 2.0f));
  EXPECT_TRUE(b->beam_flags & beam::DETECT_STEALTH) << "the one switch that sets its flag on";
  ASSERT_TRUE(member(b, "set_detect_stealth(num)", call_words() << 0.0f));
  EXPECT_FALSE(b->beam_flags & beam::DETECT_STEALTH);
}

TEST_F(BeamClass, the_looks_go_to_the_beam) {
  beam* b = create();
  ASSERT_TRUE(member(b, "set_thickness(num)", call_words() << 0.25f));
  EXPECT_EQ(b->thickness, 0.25f);
  struct length_row {
    float given, want;
  } lengths[] = {{12.5f, 12.5f}, {0.0f, 0.0f}, {-2.0f, 0.0f}};
  for (const length_row& r : lengths) {
    ASSERT_TRUE(member(b, "set_max_length(num)", call_words() << r.given));
    EXPECT_EQ(b->max_length, r.want) << r.given;
  }
  for (const auto& [on, want] : {std::pair{0.3f, true}, {0.0f, false}}) {
    ASSERT_TRUE(member(b, "set_additive(num)", call_words() << on));
    EXPECT_EQ(b->additive, want);
  }
  ASSERT_TRUE(member(b, "set_tiles_per_meter(num)", call_words() << 4.0f));
  EXPECT_EQ(b->tiles_per_meter, 4.0f);
  // Emptied so that the calls found below belong to set_material. The name is split at the
  // backslash: the folder is set as the texture path and laser is loaded from it.
  gfx.calls.clear();
  ASSERT_TRUE(member(b, "set_material(str)", call_words() << str("fx\\laser")));
  EXPECT_THAT(gfx.calls, ::testing::Contains("gfxSetTexturePath(fx\\)"));
  EXPECT_THAT(gfx.calls, ::testing::Contains(HasSubstr("gfxLoadTexture(laser")));
  EXPECT_EQ(b->mat.get_blend_mode(), 1) << "one textured layer";
}

TEST_F(BeamClass, set_uv_anim_turns_the_scroll_on_past_its_threshold) {
  struct row {
    float u, v;
    bool on;
  } rows[] = {{0.0f, 0.0f, false}, {0.02f, 0.02f, false}, {0.03f, 0.02f, true}, {-0.04f, 0.0f, true}, {0.0f, 0.0317f, true}};
  beam* b = create();
  // The two speeds are not simply added: 0.02 with 0.02 stays off although the sum is 0.04, while
  // 0.0317 alone turns the scroll on. The sign does not matter, as -0.04 shows. The speeds are
  // stored even when the scroll stays off.
  for (const row& r : rows) {
    ASSERT_TRUE(member(b, "set_uv_anim(num,num)", call_words() << r.u << r.v));
    EXPECT_EQ(b->uv_anim, r.on) << r.u << ", " << r.v;
    EXPECT_EQ(b->u_speed, r.u);
    EXPECT_EQ(b->v_speed, r.v);
  }
}

TEST_F(BeamClass, a_width_effect_of_no_duration_snaps_one_frame_after_its_delay) {
  beam* b = named_beam("LASER");
  b->set_thickness(0.05f);
  // Goes from 0.05 to 0.3 with duration 0 and a delay of 0.5. The frames end at 0.25, 0.5, 0.75,
  // 1.0 and 1.25, so the width first reads 0.3 on the third.
  ASSERT_TRUE(member(b, "add_width_effect(num,num,num,num,num,num)", call_words() << 0.05f << 0.3f << 0.0f << 0.5f << -1.0f << 0.0f));
  const float id = result_num();
  std::vector<float> widths;
  for (int i = 0; i < 5; ++i) {
    b->frame_advance(0.25f);
    widths.push_back(b->thickness);
  }
  // 0.25 and 0.5 wait; the ramp of no length begins at 0.5 and ends on the frame after.
  EXPECT_EQ(widths, (std::vector<float>{0.05f, 0.05f, 0.3f, 0.3f, 0.3f}));
  EXPECT_TRUE(b->effects.empty()) << "finished and gone";
  // An id no list carries, and one already gone.
  const size_t before = b->effects.size();
  // An id already used up, one not given out and a negative one are all ignored, even with the end
  // value asked for.
  for (float unknown : {id, 77.0f, -1.0f}) {
    ASSERT_TRUE(member(b, "kill_effect(num,num)", call_words() << unknown << 1.0f));
    EXPECT_EQ(b->effects.size(), before);
    EXPECT_EQ(b->thickness, 0.3f);
  }
}

TEST_F(BeamClass, what_it_hit_is_read_from_its_last_pass) {
  beam* b = create();
  struct row {
    uint32_t flags;
    float world, hero;
  } rows[] = {{0u, 0, 0}, {beam::HIT_WORLD, 1, 0}, {beam::HERO_INSIDE, 0, 1}, {beam::HIT_WORLD | beam::HERO_INSIDE, 1, 1}};
  for (const row& r : rows) {
    // The flags are written by hand instead of running a pass, so this checks just how they are
    // read: two separate bits, each answering 1 or 0.
    b->beam_flags = r.flags;
    ASSERT_TRUE(member(b, "hit_world()"));
    EXPECT_EQ(result_num(), r.world);
    ASSERT_TRUE(member(b, "hit_hero()"));
    EXPECT_EQ(result_num(), r.hero);
  }
  b->impact_point = vector3d(1, 2, 3);
  b->impact_normal = vector3d(0, 0, -1);
  ASSERT_TRUE(member(b, "get_impact_point()"));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(1, 2, 3)));
  ASSERT_TRUE(member(b, "get_impact_normal()"));
  EXPECT_TRUE(near_vector(result_vector(), vector3d(0, 0, -1)));
}

TEST_F(BeamClass, to_beam_answers_beams_and_warns_of_anything_else) {
  beam* b = named_beam("LASER");
  ASSERT_TRUE(call("_global_slc", "to_beam(entity)", call_words() << b));
  EXPECT_EQ(result_word(), b->script_handle());

  entity* crate = make("CRATE");
  reports().clear();
  // A wrong kind is a warning and not a fatal error: the call completes, answers null and reports
  // the entity and the script instance by name.
  ASSERT_TRUE(call("_global_slc", "to_beam(entity)", call_words() << crate)) << "the script goes on";
  EXPECT_EQ(result_word(), 0u);
  EXPECT_THAT(reports(), HasSubstr("to_beam(): CRATE is not a beam"));
  EXPECT_THAT(reports(), HasSubstr(thread->instance->name.c_str()));
  // The null it answered used as a beam, a beam value that names a plain entity, and a beam gone.
  auto* loose = new beam(entity_id("LOOSE"), 0u);
  // Read before the delete, since the handle cannot be asked of a beam that is gone.
  const uint32_t gone = loose->script_handle();
  delete loose;
  // Null, a live entity of another kind and a stale handle fail alike: a beam value is checked for
  // existence and type on use.
  for (uint32_t handle : {0u, crate->script_handle(), gone}) {
    call_words in;
    in.words.push_back(handle);
    EXPECT_THAT(fatal_of([&] { call("beam", "hit_world()", in); }), HasSubstr("reference to bad or uninitialized beam value"))
        << handle;
  }
}

TEST_F(BeamClass, names_in_text_find_beams_only) {
  beam* b = named_beam("LASER");
  make("CRATE");
  EXPECT_EQ(cls().find_instance(pooled_string("LASER")), b->script_handle());
  // The name NULL stands for no beam and answers 0, where an unknown name is fatal.
  EXPECT_EQ(cls().find_instance(pooled_string("NULL")), 0u);
  struct row {
    const char* name;
    const char* fatal;
  } rows[] = {{"NOBODY", "beam NOBODY not found\n"}, {"CRATE", "entity CRATE is not a beam\n"}};
  for (const row& r : rows) {
    EXPECT_THAT(fatal_of([&] { cls().find_instance(pooled_string(r.name)); }), HasSubstr(r.fatal));
  }
  // A member of entity takes a beam value.
  ASSERT_TRUE(call("get_name()", call_words() << b));
}

}  // namespace
}  // namespace zv
