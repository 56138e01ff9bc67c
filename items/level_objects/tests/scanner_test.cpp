// Scanners: the section and its defaults, the sweep and the spin, the footprint on the scan
// surfaces (nearest surface kept), heroes seen in front of a wall and not behind it, the lock
// signals and the global counter, regathering after a move, and the items services' entries.
#include "items/level_objects/scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/testing/ai_fixture.h"
#include "core/signal/signal.h"
#include "core/signal/signal_manager.h"
#include "items/item/install_items.h"
#include "items/items_services.h"
#include "world/entity_kinds.h"
#include "world/terrain/region.h"
#include "world/testing/fake_level.h"
#include "hwl/graphics/gfx_api.h"
#include "visual/visual_rep.h"

namespace zv {
namespace {

using testing::ElementsAre;

// Multiplying by it turns degrees into radians and dividing turns them back. Checks through it are
// approximate; the exact full circle is compared with full_circle instead.
constexpr float deg = scanner::pi / 180.0f;

// Walls of the test's level: vertical quads facing -z, each a pair of triangles.
struct wall {
  // The plane's depth, then the extents along x and y, in world units.
  float z, x0, x1, y0, y1;
};
// At file scope because the gatherer is a plain function pointer and can't carry the walls with
// it.
std::vector<wall> level_walls;
// Calls of gather_walls since the fixture was built; the regathering test reads it.
int gathered = 0;

// Appends one entry whose mesh handle stays unset, so its corners are world positions. It does not
// empty s.surfaces itself and relies on the scanner having done so. With no walls it still adds an
// entry, without triangles.
void gather_walls(scanner& s) {
  ++gathered;
  scan_surface entry;
  for (const wall& w : level_walls) {
    const vector3d a(w.x0, w.y0, w.z), b(w.x1, w.y0, w.z), c(w.x1, w.y1, w.z), d(w.x0, w.y1, w.z);
    // The quad is split along its diagonal from a to c. For the default wall the fan's plane x = 0
    // crosses that diagonal at y 2.5, so the cut there comes from both triangles.
    for (const auto& t : {std::array<vector3d, 3>{a, b, c}, std::array<vector3d, 3>{a, c, d}}) {
      scan_triangle tri;
      for (int k = 0; k < 3; ++k) tri.v[k] = t[static_cast<size_t>(k)];
      tri.normal = vector3d(0, 0, -1);
      // The mark starts at 0 and the footprint is built from marked triangles, so without this the
      // wall would not stop the beam.
      tri.mark = 1;
      entry.triangles.push_back(tri);
    }
  }
  s.surfaces.push_back(std::move(entry));
}

class Scanner : public testing_support::ai_test {
protected:
  // The services and the gatherer are saved in the initializer list, before the body replaces
  // them. The default level is one wall at z 10, reaching from y -5 to 10.
  Scanner() : saved_services_(get_items_services()), saved_gatherer_(scanner::gatherer) {
    install_items();
    scanner::gatherer = &gather_walls;
    level_walls = {{10.0f, -20.0f, 20.0f, -5.0f, 10.0f}};
    gathered = 0;
  }
  // The scanners' callbacks point at log, a member of this class, while entities is inherited and
  // would outlive it. Clearing entities here destroys the scanners while log still exists.
  ~Scanner() override {
    scanner::gatherer = saved_gatherer_;
    entities.clear();
    set_items_services(saved_services_);
  }

  // A scanner at (0, 2, 0) looking along +z from its section text; its signals logged.
  scanner* make(const std::string& section = "scanner lookat 0 2 10 chunkend") {
    // The list owns the scanner; the pointer returned by make is good until entities.clear().
    entities.push_back(std::make_unique<scanner>(entity_id("SEARCHLIGHT"), entity_flavor::SCANNER, 0u));
    auto* s = static_cast<scanner*>(entities.back().get());
    s->set_rel_position(vector3d(0, 2, 0));
    chunk_file f;
    f.open(pooled_string(write_case(section).c_str()), chunk_file::open_read | chunk_file::text_only);
    pooled_string label;
    // The opening word is read here and handed over as the label; parse_instance reads on from the
    // word after it.
    f.read_string(label);
    EXPECT_TRUE(s->parse_instance(label, f));
    // Loading ends here, which also asks for the scan surfaces; they are gathered on the first
    // frame_advance.
    s->post_load();
    s->set_active(true);
    for (int i : {scanner::ENTER, scanner::LEAVE}) {
      // The unary plus turns both lambdas into the same function pointer type, which the
      // conditional needs. Callbacks are added after loading and switching on, so log holds just
      // what later steps raise.
      s->get_signal(i)->add_callback(
          i == scanner::ENTER ? +[](signaller*, void* sink) { static_cast<std::vector<std::string>*>(sink)->push_back("ENTER"); }
                              : +[](signaller*, void* sink) { static_cast<std::vector<std::string>*>(sink)->push_back("LEAVE"); },
          &log, false);
    }
    return s;
  }
  // Puts the hero in the world's first hero slot as a plain pointer. The tests that loop over
  // cases set the slot back to null before they destroy the hero.
  entity* hero_at(const vector3d& at) {
    entities.push_back(std::make_unique<entity>(entity_id("HERO"), entity_flavor::ENTITY, uint32_t{0}));
    entity* h = entities.back().get();
    h->set_visible(true);
    h->set_rel_position(at);
    world->heroes[0] = h;
    return h;
  }

  // No test hands this to the services; register_signal_names is expected to reach it by itself.
  signal_manager signals;
  std::vector<std::string> log;

private:
  items_services saved_services_;
  scanner::surface_gatherer saved_gatherer_;
};

TEST_F(Scanner, the_section_reads_degrees_and_keeps_its_defaults) {
  // Built without a section and without post_load, so these are the constructor's own values.
  entities.push_back(std::make_unique<scanner>(entity_id("PLAIN"), entity_flavor::SCANNER, 0u));
  auto* plain = static_cast<scanner*>(entities.back().get());
  EXPECT_FLOAT_EQ(plain->aperture, scanner::pi / 2);
  EXPECT_FLOAT_EQ(plain->sweep, scanner::pi / 2);
  EXPECT_FLOAT_EQ(plain->speed, scanner::pi / 2);
  EXPECT_FLOAT_EQ(plain->max_len, 25.0f);
  EXPECT_FLOAT_EQ(plain->thickness, 0.1f);
  EXPECT_EQ(plain->colour.word, color32(0, 255, 0, 160).word);
  EXPECT_FLOAT_EQ(plain->get_visual_radius(), 25.0f);
  EXPECT_TRUE(plain->is_a_scanner());

  // "glow 3" is unknown and must be skipped without disturbing the rest. The colour is one packed
  // 32-bit word, and 30 degrees must reach both aperture and current_aperture.
  scanner* s = make("scanner lookat 0 0 10 aperture 30 sweep 360 speed 90 max_len 12 thicknes 0.2 flags 4 "
                    "color 4278190335 glow 3 chunkend");
  EXPECT_FLOAT_EQ(s->lookat.z, 10.0f);
  EXPECT_FLOAT_EQ(s->aperture, 30 * deg);
  EXPECT_FLOAT_EQ(s->current_aperture, 30 * deg);
  // Compared exactly, not within a tolerance: 360 * deg could differ from full_circle in the last
  // bit.
  EXPECT_EQ(s->sweep, scanner::full_circle) << "360 is exactly a full circle";
  EXPECT_FLOAT_EQ(s->speed, -90 * deg) << "flag bit 2 starts the sweep backwards";
  EXPECT_FLOAT_EQ(s->max_len, 12.0f);
  EXPECT_FLOAT_EQ(s->thickness, 0.2f);
  EXPECT_EQ(s->colour.word, 4278190335u);
  EXPECT_EQ(s->sweep_angle, 0.0f);
  // The section's flags were 4, so this bit was added by post_load and not read from the text.
  EXPECT_NE(s->scan_flags & scanner::SURFACES, 0u) << "set after loading";

  // The caller owns the new instance, hence the unique_ptr. The cast shows that the copy is a
  // scanner and not a bare entity.
  std::unique_ptr<entity> copy(s->make_instance(entity_id("SEARCHLIGHT_2"), 0u));
  auto* c = dynamic_cast<scanner*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->sweep, scanner::full_circle);
  EXPECT_FLOAT_EQ(c->thickness, 0.2f);
  EXPECT_FLOAT_EQ(c->max_len, 12.0f);
}

TEST_F(Scanner, the_beam_swings_between_its_ends_or_wraps_a_full_circle) {
  struct sweep_case {
    const char* name;
    const char* section;
    // Times count from the scanner's making and must ascend, because the loop below steps one
    // scanner on from probe to probe.
    std::vector<std::pair<float, float>> at;  // seconds, expected sweep angle in degrees
  };
  // With sweep 90 the angle climbs from 0 to 45 in half a second, turns, and passes 0 at 1.0 on
  // its way to -45 at 1.5. The full circle does not turn round: after 2.5 seconds it has gone 225
  // degrees, which is held as -135.
  const sweep_case cases[] = {
      {"sweep 90 at 90 a second: -45 to +45 in one second", "scanner lookat 0 2 10 sweep 90 speed 90 chunkend",
       {{0.25f, 22.5f}, {0.5f, 45.0f}, {1.0f, 0.0f}, {1.5f, -45.0f}, {2.0f, 0.0f}, {2.5f, 45.0f}}},
      {"sweep 360 keeps turning one way", "scanner lookat 0 2 10 sweep 360 speed 90 chunkend",
       {{1.0f, 90.0f}, {2.0f, 180.0f}, {2.5f, -135.0f}, {4.0f, 0.0f}, {4.5f, 45.0f}}},
      {"flag 4 starts backwards", "scanner lookat 0 2 10 sweep 90 speed 90 flags 4 chunkend",
       {{0.5f, -45.0f}, {1.0f, 0.0f}, {1.5f, 45.0f}}},
  };
  // 1/32 of a second is exact in binary, so t gathers no rounding error and the probe times fall
  // on whole steps. At 90 degrees a second a step is 2.8125 degrees, and 16 steps reach the 45
  // degree end.
  constexpr float dt = 0.03125f;
  for (const sweep_case& c : cases) {
    entities.clear();
    scanner* s = make(c.section);
    float t = 0.0f;
    for (const auto& [when, angle] : c.at) {
      // The small margin keeps a rounding difference from adding one step too many.
      while (t < when - 1e-4f) {
        s->frame_advance(dt);
        t += dt;
      }
      EXPECT_NEAR(s->sweep_angle / deg, angle, 0.01f) << c.name << " at " << when;
    }
  }
}

TEST_F(Scanner, the_beam_turns_the_scanner_about_the_vertical) {
  scanner* s = make("scanner lookat 0 2 10 sweep 180 speed 90 chunkend");
  // A single step of 45 degrees stays inside the sweep's end at 90, so the beam does not turn
  // back.
  s->frame_advance(0.5f);  // 45 degrees
  const po& beam = s->get_beam_frame();
  // Elements 8 to 10 of the matrix are the beam's z axis, its look direction, and 12 to 14 its
  // position.
  const vector3d z(beam.m[8], beam.m[9], beam.m[10]);
  // The absolute value leaves the side of the first swing open; at 45 degrees x and z are both the
  // root of one half.
  EXPECT_NEAR(std::fabs(z.x), std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(z.z, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(z.y, 0.0f, 1e-5f);
  EXPECT_NEAR(beam.m[13], 2.0f, 1e-5f) << "the scanner keeps its place";

  // Spinning turns the beam about its own axis instead: the look direction stays.
  entities.clear();
  // Flag 1 is SPIN. After 45 degrees of roll the z axis is unchanged, while the x axis has turned
  // halfway toward y, so its first two parts have equal size.
  scanner* spinner = make("scanner lookat 0 2 10 sweep 360 speed 90 flags 1 chunkend");
  spinner->frame_advance(0.5f);
  const po& spun = spinner->get_beam_frame();
  EXPECT_NEAR(spun.m[10], 1.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(spun.m[0]), std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(std::fabs(spun.m[1]), std::sqrt(0.5f), 1e-4f);
}

TEST_F(Scanner, the_footprint_keeps_the_nearest_surface_in_every_direction) {
  struct footprint_case {
    const char* name;
    std::vector<wall> walls;
    // Angles are measured from the look direction, positive upward. The distance is the depth z in
    // the beam's plane, not the length of the ray.
    std::vector<std::pair<float, float>> covered;  // (angle in degrees, expected distance) probes
  };
  // Seen from y 2, the panel at depth 5 spans 0 to 2 upward, which is 0 to 21.8 degrees (atan
  // 2/5). Probes at 5 and 20 must land on it, while -20 and 30 pass below and above it to the
  // wall. Swapping the order of the walls must not change the result.
  const footprint_case cases[] = {
      {"one wall at 10", {{10, -20, 20, -5, 10}}, {{-30, 10}, {0, 10}, {35, 10}}},
      {"a near panel in front of the wall", {{10, -20, 20, -5, 10}, {5, -20, 20, 2, 4}},
       {{-20, 10}, {5, 5}, {20, 5}, {30, 10}}},
      {"the near panel given first", {{5, -20, 20, 2, 4}, {10, -20, 20, -5, 10}}, {{-20, 10}, {5, 5}, {20, 5}, {30, 10}}},
  };
  for (const footprint_case& c : cases) {
    entities.clear();
    level_walls = c.walls;
    // Speed 0 holds the beam straight ahead, so the probe angles stay true.
    scanner* s = make("scanner lookat 0 2 10 speed 0 chunkend");
    s->frame_advance(0.1f);
    const auto& segs = s->get_segments();
    ASSERT_FALSE(segs.empty()) << c.name;
    for (size_t i = 0; i < segs.size(); ++i) {
      for (size_t j = i + 1; j < segs.size(); ++j) {
        // The smaller end minus the larger start is the shared angle: negative for a gap, 0 for
        // two pieces that just touch. The tolerance allows for rounding at joints.
        EXPECT_LT(std::min(segs[i].a1, segs[j].a1) - std::max(segs[i].a0, segs[j].a0), 1e-5f) << c.name << ": overlap";
      }
    }
    for (const auto& [angle, distance] : c.covered) {
      const float a = angle * deg;
      int hits = 0;
      for (const beam_segment& seg : segs) {
        // Both ends count as inside, so a probe on a joint would hit twice. The probes keep clear
        // of the triangles' diagonals, which lie at about 2.9 degrees on the wall and 11.3 on the
        // panel.
        if (a < seg.a0 || a > seg.a1) continue;
        ++hits;
        // Interpolating by angle is not exact on a slanted segment, but these walls have one depth
        // from end to end.
        const float t = (a - seg.a0) / (seg.a1 - seg.a0);
        EXPECT_NEAR(seg.z0 + (seg.z1 - seg.z0) * t, distance, 0.3f) << c.name << " at " << angle;
      }
      // No hit would mean a hole in the footprint, and two would mean that a farther surface was
      // kept as well.
      EXPECT_EQ(hits, 1) << c.name << " at " << angle;
    }
  }
}

TEST_F(Scanner, a_hero_in_front_of_the_wall_is_seen_and_behind_it_is_not) {
  struct sight_case {
    const char* name;
    vector3d at;
    bool seen;
  };
  // The hero at depth 15 is well within the reach of 25, so it is the wall at 10 that hides it.
  // The one at height 12 stands 10 above the scanner at depth 5, about 63 degrees up, outside the
  // half aperture of 45.
  const sight_case cases[] = {
      {"in front of the wall", {0, 2, 5}, true},
      {"behind the wall", {0, 2, 15}, false},
      {"beside the fan's plane", {2, 2, 5}, false},
      {"above the fan", {0, 12, 5}, false},
      {"behind the scanner", {0, 2, -5}, false},
  };
  for (const sight_case& c : cases) {
    entities.clear();
    log.clear();
    hero_at(c.at);
    scanner* s = make("scanner lookat 0 2 10 speed 0 chunkend");
    s->frame_advance(0.1f);
    EXPECT_EQ(s->locked, c.seen) << c.name;
    // The whole log is compared, so a LEAVE or a second ENTER fails the case too.
    EXPECT_EQ(log, c.seen ? std::vector<std::string>{"ENTER"} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(get_items_services().scanner_detected(s), c.seen ? world->heroes[0] : nullptr) << c.name;
    // The slot must not keep pointing at the hero that entities.clear() destroys in the next
    // round.
    world->heroes[0] = nullptr;
  }
  // The scanner that locked was destroyed at the start of the next round, and its destructor
  // lowered the counter. The last case does not lock, so its scanner may still exist here.
  EXPECT_EQ(scanner::locked_count, 0) << "the locked scanners went";
}

TEST_F(Scanner, switching_off_or_losing_the_target_raises_leave) {
  entity* h = hero_at(vector3d(0, 2, 5));
  scanner* s = make("scanner lookat 0 2 10 speed 0 chunkend");
  s->frame_advance(0.1f);
  EXPECT_THAT(log, ElementsAre("ENTER"));
  EXPECT_EQ(scanner::locked_count, 1);
  s->frame_advance(0.1f);
  EXPECT_THAT(log, ElementsAre("ENTER")) << "nothing while it stays";
  // No frame is run between this and the check: LEAVE has to come from set_active itself.
  s->set_active(false);
  EXPECT_THAT(log, ElementsAre("ENTER", "LEAVE"));
  EXPECT_EQ(scanner::locked_count, 0);
  EXPECT_FALSE(s->locked);
  s->set_active(true);
  s->frame_advance(0.1f);
  // The hero goes behind the wall, so this second LEAVE comes from the frame's own search and not
  // from switching off.
  h->set_rel_position(vector3d(0, 2, 15));
  s->frame_advance(0.1f);
  EXPECT_THAT(log, ElementsAre("ENTER", "LEAVE", "ENTER", "LEAVE"));
}

TEST_F(Scanner, it_draws_its_fan_and_lines_in_the_translucent_pass_red_while_locked) {
  struct draw_case {
    const char* name;
    vector3d hero;
    bool locked;
  };
  const draw_case cases[] = {
      {"sweeping", {0, 2, 15}, false},
      {"locked", {0, 2, 5}, true},
  };
  for (const draw_case& c : cases) {
    entities.clear();
    hero_at(c.hero);
    scanner* s = make("scanner lookat 0 2 10 speed 0 chunkend");
    s->frame_advance(0.1f);
    ASSERT_EQ(s->locked, c.locked) << c.name;
    EXPECT_NE(s->get_render_passes() & PASS_TRANSLUCENT, 0u);
    // The list of scratch meshes keeps growing through the test, so the checks compare with its
    // size before the draw.
    const size_t before = gfx.scratch_meshes.size();
    s->render(nullptr, PASS_OPAQUE, 1.0f);
    EXPECT_EQ(gfx.scratch_meshes.size(), before) << c.name << ": nothing in the opaque pass";
    s->render(nullptr, PASS_TRANSLUCENT, 1.0f);
    ASSERT_EQ(gfx.scratch_meshes.size(), before + 1) << c.name;
    const auto& mesh = gfx.scratch_meshes.back();
    const size_t n = s->get_segments().size();
    // Three vertices for the fan's triangle and four for the line's quad. The fans of the n
    // segments come first, so the lines start at vertex 3 * n.
    ASSERT_EQ(mesh.positions.size(), 7 * n) << c.name << ": a triangle and a line per segment";
    color32 fan, line;
    fan.word = mesh.attributes[0].color;
    line.word = mesh.attributes[3 * n].color;
    // The default colour's alpha is 160, and the pass alpha is 1, which gives 160 / 4 = 40 for the
    // fan and the full 160 for the line.
    EXPECT_EQ(fan.a(), 40) << c.name << ": a quarter of the alpha";
    EXPECT_EQ(line.a(), 160) << c.name;
    if (c.locked) {
      // The pulse moves with time, so the test asks for a lower bound of red and not for one
      // value.
      EXPECT_GE(line.r(), 191) << c.name;
      EXPECT_EQ(line.g(), 0) << c.name;
    } else {
      EXPECT_EQ(line.word, color32(0, 255, 0, 160).word) << c.name;
    }
    // Positions are in the scanner's frame; it stands at z 0 looking along +z, so the wall's depth
    // is 10 there too. The tolerance covers the line being raised off the surface.
    EXPECT_NEAR(mesh.positions[3 * n].z, 10.0f, 0.01f) << c.name << ": the line lies on the wall";
    world->heroes[0] = nullptr;
  }
}

// The fan is all it draws: a region must still list it for drawing, made either way and after
// the entity's reset, or the beam never shows.
TEST_F(Scanner, a_region_lists_it_for_drawing_without_a_mesh_of_its_own) {
  zv::region room{pooled_string("ROOM")};
  struct made_case {
    const char* name;
    bool reset;
  };
  for (const made_case& c : {made_case{"made", false}, made_case{"reset", true}}) {
    scanner* s = make();
    // A reset with no flags would drop the has-mesh bit if the scanner did not keep it. Visibility
    // is set after it, so that the reset can't undo it.
    if (c.reset) s->reset(0u);
    s->set_visible(true);
    // With no mesh of its own, the scanner can't be listed on account of one.
    ASSERT_EQ(s->get_mesh(), nullptr) << c.name;
    room.update_render_list(s);
    EXPECT_TRUE(room.render.contains(s)) << c.name;
    // Taken out first, so that the region does not hold a scanner that is already destroyed.
    room.remove_entity(s);
    entities.clear();
  }
}

TEST_F(Scanner, the_scan_surfaces_are_gathered_again_after_a_move_of_one_unit) {
  scanner* s = make();
  struct move_case {
    vector3d to;
    // The total number of gathers so far, not those of this move.
    int gathered;
  };
  // The distance counts from the place of the last gather, not from the previous frame. The third
  // place is more than 1 unit from the second but 0.999 from the first gather, so nothing happens;
  // a move of exactly 1 does gather.
  const move_case moves[] = {
      {{0, 2, 0}, 1},
      {{0.6f, 2, 0}, 1},
      {{0, 2, 0.999f}, 1},
      {{0, 3, 0}, 2},
      {{0, 3, 0}, 2},
      {{1, 3, 0}, 3},
  };
  for (const move_case& m : moves) {
    s->set_rel_position(m.to);
    s->frame_advance(0.01f);
    EXPECT_EQ(gathered, m.gathered) << m.to.x << " " << m.to.y << " " << m.to.z;
  }
  // The scanner has not moved since the last gather, so the fourth one can come from the request
  // alone.
  s->request_surfaces();
  s->frame_advance(0.01f);
  EXPECT_EQ(gathered, 4) << "the carrier's request";
}

TEST_F(Scanner, the_items_services_make_and_set_up_scanners) {
  get_items_services().register_signal_names("scanner");
  // Written as numbers on purpose of the check: ENTER is SIGNAL_COUNT, so a signal added to entity
  // shifts both and shows up here.
  EXPECT_EQ(signals.find_signal(pooled_string("scanner::ENTER")), 38);
  EXPECT_EQ(signals.find_signal(pooled_string("scanner::LEAVE")), 39);
  scanner* s = make();
  EXPECT_EQ(s->get_signal_name(38), "scanner::ENTER");
  EXPECT_EQ(s->get_signal_name(39), "scanner::LEAVE");
  get_items_services().set_scan_offset(s, vector3d(0, 0.5f, 0));
  EXPECT_FLOAT_EQ(s->scan_offset.y, 0.5f);
  ai_component& guard = make_ai("GUARD");
  // The services hand over ownership, and the scanner comes back carried, switched on and visible
  // without further calls.
  std::unique_ptr<entity> made(get_items_services().make_scanner(&guard));
  auto* eye = dynamic_cast<scanner*>(made.get());
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->carrier, &guard);
  EXPECT_TRUE(eye->is_active());
  EXPECT_TRUE(eye->needs_frame_advance()) << "visible, so the world steps it";
  EXPECT_NE(get_entity_kind_makers().scanner, nullptr);
}

TEST_F(Scanner, a_carried_scanner_looks_for_the_carriers_enemies_by_priority) {
  // Without walls, nothing but team and priority decides between the candidates.
  level_walls.clear();
  ai_component& carrier = make_ai("TOWER");
  carrier.owner->set_rel_position(vector3d(0, 1, 0));
  carrier.set_team(0x01u);
  // The mask covers the second byte of a team word. 0x0302 & 0xff00 leaves 3 as the priority,
  // 0x0102 leaves 1, and 0x00010002 leaves 0, no enemy.
  carrier.set_enemy_teams(0x0000ff00u);
  struct candidate {
    const char* name;
    uint32_t team;
    vector3d at;
  };
  // HIGH stands behind LOW, so choosing the nearest would give the wrong answer. FRIEND has a bit
  // under the mask too, but its low byte equals the carrier's team, which rules it out.
  const candidate candidates[] = {
      {"FRIEND", 0x0101u, {0, 2, 4}},       // same team number
      {"LOW", 0x0102u, {0, 2, 6}},          // priority 1
      {"HIGH", 0x0302u, {0, 2, 8}},         // priority 3
      {"NEUTRAL", 0x00010002u, {0, 2, 7}},  // belongs to no team attacked
  };
  for (const candidate& c : candidates) {
    ai_component& ai = make_ai(c.name);
    ai.set_team(c.team);
    ai.owner->set_visible(true);
    ai.owner->set_rel_position(c.at);
  }
  scanner* s = make("scanner lookat 0 2 10 speed 0 chunkend");
  s->set_carrier(&carrier);
  // Without an eye the carrier leaves the scanner where it stands.
  s->frame_advance(0.1f);
  ASSERT_NE(s->get_target(), nullptr);
  EXPECT_EQ(s->get_target()->id.get_name(), "HIGH");
  carrier.set_flags(ai_interface::ACTIVE, false);
  s->frame_advance(0.1f);
  EXPECT_FALSE(s->is_active()) << "an inactive carrier switches it off";
  EXPECT_THAT(log, ElementsAre("ENTER", "LEAVE"));
}

// A level of two real regions, each with one wall mesh facing -z: the near region always within
// reach of the scanner, the far one only for a reach of 30 or more.
class wall_mesh {
public:
  // normal_z 0: no vertex normals, as an unlit level mesh has.
  wall_mesh(float z, float half, float normal_z = -1.0f) {
    // As a strip the corners give the triangles 0 1 2 and 1 2 3, which wind in opposite directions
    // unless the reader swaps every second one.
    const float corners[4][2] = {{-half, -5}, {half, -5}, {-half, 10}, {half, 10}};  // a strip
    for (int i = 0; i < 4; ++i) {
      positions[i] = {corners[i][0], corners[i][1], z, 0, 0, normal_z};
      pairs[i] = {static_cast<uint16_t>(i), 0};
    }
    section.first_vertex = 0;
    section.vertex_count = 4;
    mesh.position_count = 4;
    mesh.positions = positions;
    mesh.vertex_count = 4;
    mesh.index_pairs = pairs;
    mesh.section_count = 1;
    mesh.sections = &section;
  }
  gfxPositionRecord positions[4];
  gfxIndexPair pairs[4];
  gfxSection section;
  gfxMesh mesh;
};

// Refers to a region that it does not own. It has no portal links, so the far region is found
// through gather_regions_in_sphere alone.
class real_entry : public level_region_entry {
public:
  explicit real_entry(region* r) : reg(r) {}
  level_region* get_region() const override { return reg; }
  std::span<const level_portal_link> get_links() const override { return {}; }
  region* reg;
};

class two_region_level : public testing_support::fake_level {
public:
  explicit two_region_level(float near_normal_z = -1.0f) : near_wall(10.0f, 20.0f, near_normal_z) {
    near_region.meshes.push_back(&near_wall.mesh);
    far_region.meshes.push_back(&far_panel.mesh);
  }
  level_region_entry* find_region_entry(const vector3d&) override { return &near_entry; }
  // The position is ignored and the radius decides: the default reach of 25 gives the near region,
  // 40 gives both.
  void gather_regions_in_sphere(node_vector<level_region_entry*>& out, level_region_entry* start, const vector3d&,
                                float radius, bool) override {
    out.clear();
    out.push_back(start);
    if (radius >= 30.0f) out.push_back(&far_entry);
  }
  wall_mesh near_wall;
  wall_mesh far_panel{4.0f, 20.0f};
  zv::region near_region{pooled_string("HALL")};
  zv::region far_region{pooled_string("ANNEX")};
  real_entry near_entry{&near_region};
  real_entry far_entry{&far_region};
};

TEST_F(Scanner, by_default_it_gathers_the_level_meshes_of_the_regions_within_its_reach) {
  // Replaces the fixture's gather_walls; the fixture's destructor puts the saved gatherer back.
  scanner::gatherer = &scanner::gather_region_surfaces;
  two_region_level level;
  testing_support::fake_level::installed running(level);
  struct reach_case {
    const char* name;
    const char* section;
    size_t triangles;
    bool seen;
  };
  // Each wall is a strip of two triangles. The annex's panel stands at depth 4, in front of the
  // hero at 5, so gathering it both doubles the count and hides the hero.
  const reach_case cases[] = {
      {"reach 25: the hall's wall only, the hero before it", "scanner lookat 0 2 10 speed 0 chunkend", 2, true},
      {"reach 40: the annex's panel hides the hero", "scanner lookat 0 2 10 speed 0 max_len 40 chunkend", 4, false},
  };
  for (const reach_case& c : cases) {
    entities.clear();
    hero_at(vector3d(0, 2, 5));
    scanner* s = make(c.section);
    s->frame_advance(0.1f);
    // Triangles of both regions share one entry, because they are in world space and need no mesh
    // of their own.
    ASSERT_EQ(s->surfaces.size(), 1u) << c.name;
    EXPECT_EQ(s->surfaces[0].triangles.size(), c.triangles) << c.name;
    EXPECT_FALSE(s->surfaces[0].mesh.is_set()) << "world geometry";
    EXPECT_FLOAT_EQ(s->surfaces[0].triangles[0].normal.z, -1.0f);
    EXPECT_EQ(s->locked, c.seen) << c.name;
    ASSERT_FALSE(s->get_segments().empty()) << c.name;
    world->heroes[0] = nullptr;
  }
  // The scanner goes while the level is still installed; both are locals and end before the
  // fixture does.
  entities.clear();
}

// A level mesh's vertex normals are its lighting's, right, wrong or none: each triangle takes its
// own normal, turned toward the scanner, whichever way a strip winds it, and stops the beam.
TEST_F(Scanner, a_level_triangle_faces_the_scanner_whatever_its_vertex_normals) {
  scanner::gatherer = &scanner::gather_region_surfaces;
  // Normals toward the scanner, missing, and away from it; the gathered normal must be -1 in the
  // three cases.
  for (const float normal_z : {-1.0f, 0.0f, 1.0f}) {
    two_region_level level(normal_z);
    testing_support::fake_level::installed running(level);
    // At 15 the hero is within reach, so not locking shows that the wall's triangles really stop
    // the beam.
    hero_at(vector3d(0, 2, 15));
    scanner* s = make("scanner lookat 0 2 10 speed 0 chunkend");
    s->frame_advance(0.1f);
    ASSERT_EQ(s->surfaces.size(), 1u) << normal_z;
    ASSERT_EQ(s->surfaces[0].triangles.size(), 2u) << normal_z;
    for (const scan_triangle& t : s->surfaces[0].triangles) EXPECT_FLOAT_EQ(t.normal.z, -1.0f) << normal_z;
    EXPECT_FALSE(s->get_segments().empty()) << normal_z << ": the footprint on the wall";
    EXPECT_FALSE(s->locked) << normal_z << ": the hero behind the wall";
    world->heroes[0] = nullptr;
    // The level is made anew in each round, so the scanner must go before it.
    entities.clear();
  }
}

}  // namespace
}  // namespace zv
