// The compass over a recording shell and the altimeter's pointers, with a fake hero po and
// destination: yaw and pitch, the dial's orientation and the arrow's po, the blue arrow by distance
// and regions, and the pointer triples along the scale.
#include "frontend/hud/compass_widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "frontend/hud/tests/hud_fixture.h"

namespace zv {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

bool same(const vector3d& a, const vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A shell that keeps what the compass gives it; its members start away from the origin.
class recording_shell : public widget, public compass_shell {
public:
  // Member m starts turned by 0.25 * m about y and placed at (1 + m, 2, 3), so member 3 is at 0.75
  // radians and (4, 2, 3). The differing turns let a test tell whose rotation was used.
  recording_shell(const char* name, widget* parent) : widget(name, parent, 0.0f, 0.0f) {
    for (int m = 0; m < member_count; ++m) {
      members[m].make_rotate_y(0.25f * static_cast<float>(m));
      members[m].set_position(vector3d(1.0f + static_cast<float>(m), 2.0f, 3.0f));
    }
  }
  widget* shell_widget() override { return this; }
  bool get_member_rel_po(int m, po& out) override {
    out = members[m];
    return true;
  }
  void set_member_rel_po(int m, const po& p) override {
    members[m] = p;
    ++po_changes[m];
  }
  void set_member_sort_value(int m, float v) override { sort[m] = v; }
  void set_member_visible(int m, bool on) override { visible[m] = on; }
  void set_base_orientation(const matrix4x4& m) override {
    orientation = m;
    ++orientations;
  }
  // Counts the call and draws nothing, so a quad found by a test must come from the compass
  // itself.
  void render() override { ++renders; }

  po members[member_count];
  int po_changes[member_count] = {};
  // -1 marks a sort value the compass has not set; the red bubble is expected to keep it.
  float sort[member_count] = {-1, -1, -1, -1};
  bool visible[member_count] = {true, true, true, true};
  matrix4x4 orientation;
  int orientations = 0;
  int renders = 0;
};

// Keeps the hooks the base fixture installed and replaces the shell's maker alone, so the hero and
// the regions still come from the base's fake values.
class CompassWidget : public testing_support::hud_test {
protected:
  CompassWidget() {
    hud_hooks h = get_hud_hooks();
    h.make_compass_shell = [](const char* name, widget* parent, const char* entity) -> compass_shell* {
      made_entity() = entity;
      return new recording_shell(name, parent);
    };
    set_hud_hooks(h);
  }
  // A static, because the maker has to be a plain function pointer and its lambda can capture
  // nothing. It holds the last name asked for.
  static std::string& made_entity() {
    static std::string name;
    return name;
  }
  static recording_shell& shell_of(compass_widget& c) { return *static_cast<recording_shell*>(c.get_shell()); }
  // A hero whose local z axis is z and whose x axis is level and at right angles to it.
  void face_hero(const vector3d& z) {
    // (z.z, 0, -z.x) is level and square to z, but vanishes when z is vertical, where world x is
    // used instead: z = (0, -1, 0) gives x = (1, 0, 0).
    const vector3d x = vector3d(z.z, 0.0f, -z.x).length() > 0 ? vector3d(z.z, 0.0f, -z.x) : vector3d(1, 0, 0);
    const float lx = x.length();
    const vector3d xn(x.x / lx, 0.0f, x.z / lx);
    // z cross x, so z has to come in at unit length for y to have it too. For z = (0, 0.5, 0.866),
    // x is (1, 0, 0) and y is (0, 0.866, -0.5).
    const vector3d y(z.y * xn.z - z.z * xn.y, z.z * xn.x - z.x * xn.z, z.x * xn.y - z.y * xn.x);
    hero_po.from_axes(xn, y, z, hero_po.get_position());
  }
};

class AltimeterWidget : public testing_support::hud_test {
protected:
  AltimeterWidget() {
    sized_texture("altimiter", 32, 72);
    sized_texture("altimiter_b", 32, 72);
  }
  // The number, 1 to 3, of the one pointer shown; 0 when none is, and -2 or -3 when that many are,
  // so a wrong count cannot pass for a pointer. It reads the bitmaps' own flags, and so works
  // before the altimeter is shown.
  static int shown_pointer(bitmap_widget* a, bitmap_widget* b, bitmap_widget* c) {
    int n = 0, which = 0;
    for (int i = 0; i < 3; ++i) {
      if ((std::vector<bitmap_widget*>{a, b, c}[i]->get_flags() & WIDGET_SHOWN) != 0) ++n, which = i + 1;
    }
    return n == 1 ? which : -n;
  }
};

TEST_F(CompassWidget, construction_puts_the_members_at_the_origin_and_sorts_the_dial) {
  compass_widget compass("interface-compass", nullptr, 0, 0);
  EXPECT_EQ(made_entity(), "interface\\entities\\compass_shell");
  recording_shell& shell = shell_of(compass);
  EXPECT_STREQ(shell.get_name().c_str(), "interface-compass_shell");
  EXPECT_EQ(shell.get_parent(), &compass);
  EXPECT_EQ(shell.get_layer(), 5);
  EXPECT_FLOAT_EQ(shell.get_scale(0), 0.1f);
  EXPECT_FLOAT_EQ(shell.get_scale(1), 0.1f);
  EXPECT_FLOAT_EQ(shell.get_x(), -0.015f);
  EXPECT_FLOAT_EQ(shell.get_y(), -0.03f);
  for (int m = 0; m < compass_shell::member_count; ++m) {
    EXPECT_TRUE(same(shell.members[m].get_position(), vector3d(0, 0, 0))) << m;
    // m[0] of a turn about y is the cosine of its angle, 0.9689 for member 1; a compass that reset
    // the whole po would leave 1.
    EXPECT_FLOAT_EQ(shell.members[m].m[0], std::cos(0.25f * static_cast<float>(m))) << m;  // rotation kept
  }
  EXPECT_FLOAT_EQ(shell.sort[compass_shell::outer_ring], 0.99f);
  EXPECT_FLOAT_EQ(shell.sort[compass_shell::arrow], 0.98f);
  EXPECT_FLOAT_EQ(shell.sort[compass_shell::arrow_blue], 0.97f);
  EXPECT_FLOAT_EQ(shell.sort[compass_shell::red_bubble], -1.0f);
  EXPECT_EQ(compass.get_arrow_rest(), shell.members[compass_shell::arrow]);
  EXPECT_FLOAT_EQ(compass.max_dist, 15.0f);
  EXPECT_FLOAT_EQ(compass.min_dist, 5.0f);
}

TEST_F(CompassWidget, the_arrow_turns_toward_the_destination) {
  // The yaws follow atan2(z, x) of the level direction from a hero at the origin, whatever the
  // height: (10, 3, 10) gives pi/4. The last row is straight overhead and falls back to +z, so
  // pi/2.
  struct row {
    vector3d dest;
    float yaw;
  } rows[] = {{{0, 0, 10}, pi / 2}, {{10, 0, 0}, 0.0f}, {{-10, 0, 0}, pi}, {{0, 0, -10}, -pi / 2},
              {{10, 3, 10}, pi / 4}, {{0, 7, 0}, pi / 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.dest.x << " " << r.dest.y << " " << r.dest.z);
    compass_widget compass("interface-compass", nullptr, 0, 0);
    compass.set_dest(r.dest);
    compass.show();
    compass.frame_advance(0.016f);
    EXPECT_NEAR(compass.get_yaw(), r.yaw, 1e-5f);
    // The arrow and the blue arrow take the rest po turned by yaw - pi/2 about x.
    recording_shell& shell = shell_of(compass);
    matrix4x4 turn;
    turn.make_rotate_axis(vector3d(1, 0, 0), r.yaw - pi / 2);
    // The arrow rests at 0.25 radians about y, so the order of this product matters. Both arrows
    // are held to it though the blue one started at 0.5, which shows that the blue one takes the
    // arrow's po and not a turn of its own rest.
    const matrix4x4 want = matrix4x4(compass.get_arrow_rest()) * turn;
    for (int k = 0; k < 16; ++k) {
      EXPECT_NEAR(shell.members[compass_shell::arrow].m[k], want.m[k], 1e-5f) << k;
      EXPECT_NEAR(shell.members[compass_shell::arrow_blue].m[k], want.m[k], 1e-5f) << k;
    }
  }
}

// Along +z the yaw is pi/2, so the turn of yaw - pi/2 is zero.
TEST_F(CompassWidget, a_destination_straight_ahead_leaves_the_arrow_at_rest) {
  compass_widget compass("interface-compass", nullptr, 0, 0);
  compass.set_dest(vector3d(0, 0, 20));
  compass.show();
  compass.frame_advance(0.016f);
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(shell_of(compass).members[compass_shell::arrow].m[k], compass.get_arrow_rest().m[k], 1e-6f);
  }
}

TEST_F(CompassWidget, the_dial_tilts_at_least_thirty_five_degrees_down) {
  // The pitch follows how far the hero's z axis points below level, but is at least 35 degrees
  // down, 0.610865 radians. An axis 15 degrees down is held to that; z.y = -0.8 is 53 degrees down
  // and passes through as -acos(0.6), about -0.927.
  struct row {
    const char* what;
    vector3d z;
    float pitch;
  } rows[] = {
      {"level", {0, 0, 1}, -0.610865f},
      {"raised", {0, 0.5f, 0.8660254f}, -0.610865f},
      {"lowered a little", {0, -0.2588190f, 0.9659258f}, -0.610865f},
      {"lowered further", {0, -0.8f, 0.6f}, -std::acos(0.6f)},
      {"straight down", {0, -1, 0}, -pi / 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    face_hero(r.z);
    compass_widget compass("interface-compass", nullptr, 0, 0);
    compass.set_dest(vector3d(0, 0, 30));
    compass.show();
    compass.frame_advance(0.016f);
    EXPECT_NEAR(compass.get_pitch(), r.pitch, 1e-5f);
    // The dial's second turn is pitch + pi/2: 0.960 radians for a level hero, and none for one
    // facing straight down.
    matrix4x4 ry, rx;
    ry.make_rotate_axis(vector3d(0, 1, 0), -pi / 2);
    rx.make_rotate_axis(vector3d(1, 0, 0), r.pitch + pi / 2);
    const matrix4x4 want = ry * rx;
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(shell_of(compass).orientation.m[k], want.m[k], 1e-5f) << k;
  }
}

// The horizontal offset is zero here and has no direction to normalise, so the compass falls back
// to (0, 0, 1).
TEST_F(CompassWidget, a_destination_at_the_hero_s_horizontal_position_points_along_z) {
  place_hero(vector3d(4, 0, 4));
  compass_widget compass("interface-compass", nullptr, 0, 0);
  compass.set_dest(vector3d(4, 9, 4));
  compass.show();
  compass.frame_advance(0.016f);
  EXPECT_TRUE(same(compass.get_direction(), vector3d(0, 0, 1)));
  EXPECT_NEAR(compass.get_yaw(), pi / 2, 1e-6f);
}

TEST_F(CompassWidget, the_blue_arrow_lights_within_five_units_in_a_gathered_region) {
  int here = 0, elsewhere = 0;
  struct row {
    const char* what;
    float distance;
    std::vector<const void*> regions;
    const void* hero_region;
    bool blue;
  } rows[] = {
      {"close, no regions", 5.0f, {}, nullptr, true},
      {"too far", 5.5f, {}, nullptr, false},
      {"close, hero in a gathered region", 3.0f, {&elsewhere, &here}, &here, true},
      {"close, hero outside the gathered regions", 3.0f, {&elsewhere}, &here, false},
      {"far, hero in a gathered region", 8.0f, {&here}, &here, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Set before set_dest, which is where the compass gathers the regions.
    regions_near_dest = r.regions;
    hero_region = r.hero_region;
    compass_widget compass("interface-compass", nullptr, 0, 0);
    // The destination lies 2 above the hero, yet the first row still lights: in three dimensions
    // it would be 5.39 away, so the distance is measured level, with 5 itself counted in.
    compass.set_dest(vector3d(r.distance, 2.0f, 0.0f));
    EXPECT_FLOAT_EQ(gather_radius, 15.0f);
    EXPECT_EQ(compass.get_regions().size(), r.regions.size());
    compass.show();
    compass.frame_advance(0.016f);
    EXPECT_EQ(compass.blue_arrow_visible(), r.blue);
    EXPECT_EQ(shell_of(compass).visible[compass_shell::arrow_blue], r.blue);
  }
}

TEST_F(CompassWidget, a_hidden_compass_does_nothing_and_the_shown_one_draws_its_shell_only) {
  compass_widget compass("interface-compass", nullptr, 0, 0);
  compass.set_dest(vector3d(10, 0, 0));
  compass.frame_advance(0.016f);
  EXPECT_EQ(shell_of(compass).orientations, 0);
  EXPECT_FLOAT_EQ(compass.get_yaw(), 0.0f);
  compass.show();
  compass.frame_advance(0.016f);
  EXPECT_EQ(shell_of(compass).orientations, 1);
  compass.render();
  EXPECT_EQ(shell_of(compass).renders, 1);
  EXPECT_TRUE(gfx.quads.empty());
}

TEST_F(CompassWidget, without_a_shell_the_compass_still_follows_the_destination) {
  set_hud_hooks([] {
    hud_hooks h = get_hud_hooks();
    h.make_compass_shell = nullptr;
    return h;
  }());
  compass_widget compass("interface-compass", nullptr, 0, 0);
  EXPECT_EQ(compass.get_shell(), nullptr);
  compass.set_dest(vector3d(-10, 0, 0));
  compass.show();
  compass.frame_advance(0.016f);
  EXPECT_NEAR(compass.get_yaw(), pi, 1e-6f);
  compass.render();
  EXPECT_TRUE(gfx.quads.empty());
}

TEST_F(AltimeterWidget, the_destination_pointer_along_the_scale) {
  // From 100 down to 0 the steps fit 21 * (100 - y) / 100 truncated: 95 gives 1.05 and step 1, 50
  // gives 10.5 and step 10, 0 gives 21. Below 0 come steps 22 and 23, which use pointers 2 and 3
  // of the top's end, mirrored.
  struct row {
    float y;
    float m;
    int pointer;
    bool mirrored;
    float dx, dy;
  } rows[] = {
      {100, 0, 3, false, 0, 0},
      {150, 0, 3, false, 0, 0},   // above the top: shown at the top
      {95, 1, 2, false, 0, 0},
      {50, 10, 1, false, 0, 0},
      {0, 21, 1, false, 0, 0},
      {-2, 22, 2, true, -0.0328125f, -0.05625f},
      {-50, 23, 3, true, -0.0328125f, -0.0541667f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.y);
    altimeter_widget alt("interface-altimeter", nullptr, 0, 0);
    EXPECT_NEAR(alt.scale_top()->get_height() + alt.scale_bottom()->get_height(), 0.3f, 1e-6f);
    alt.set_dest(vector3d(0, r.y, 0));
    EXPECT_FLOAT_EQ(alt.dest_step(), r.m);
    EXPECT_EQ(shown_pointer(alt.dest_pointer(1), alt.dest_pointer(2), alt.dest_pointer(3)), r.pointer);
    EXPECT_EQ(alt.dest_flipped(r.pointer), r.mirrored);
    // The three pointers move together, shown or not. At y = -50 they stand at 0.0145833 -
    // 0.0541667 + 0.0125 * 23, about 0.2479.
    for (int i = 1; i <= 3; ++i) {
      EXPECT_NEAR(alt.dest_pointer(i)->get_x(), 0.0796875f + r.dx, 1e-6f);
      EXPECT_NEAR(alt.dest_pointer(i)->get_y(), 0.0145833f + r.dy + 0.0125f * r.m, 1e-6f);
    }
  }
}

TEST_F(AltimeterWidget, a_pointer_mirrored_at_the_bottom_is_turned_back_at_the_top) {
  altimeter_widget alt("interface-altimeter", nullptr, 0, 0);
  alt.set_dest(vector3d(0, -50, 0));
  EXPECT_TRUE(alt.dest_flipped(3));
  // Corner 0 reads 3 when mirrored and 0 when not, so flipping the same pointer a second time
  // would show up as 0 in the next check.
  EXPECT_EQ(alt.dest_pointer(3)->get_corner_map(0), 3);
  alt.set_dest(vector3d(0, -60, 0));  // stays mirrored, not mirrored twice
  EXPECT_EQ(alt.dest_pointer(3)->get_corner_map(0), 3);
  alt.set_dest(vector3d(0, 100, 0));
  EXPECT_FALSE(alt.dest_flipped(3));
  EXPECT_EQ(alt.dest_pointer(3)->get_corner_map(0), 0);
}

TEST_F(AltimeterWidget, the_height_pointer_follows_the_hero_within_its_range) {
  // With a locomotion the hero's height is clamped to lo..hi, and that range spans steps 21 to 0:
  // -50 in -10..100 counts as -10, step 21. Without one the rows fit a scale of 0 to 100, and a
  // height well under it reaches step 23.
  struct row {
    bool locomotion;
    float lo, hi, hero_y;
    float m;
    int pointer;
  } rows[] = {
      {false, 0, 0, 50, 10, 1},
      {false, 0, 0, -50, 23, 3},      // no locomotion: not clamped
      {true, -10, 100, -50, 21, 1},   // clamped to -10
      {true, -10, 100, 500, 0, 3},
      {true, 50, 50, 20, 0, 3},       // an empty range points at the top
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.lo << " " << r.hi << " " << r.hero_y);
    has_locomotion = r.locomotion, min_height = r.lo, max_height = r.hi;
    place_hero(vector3d(0, r.hero_y, 0));
    altimeter_widget alt("interface-altimeter", nullptr, 0, 0);
    alt.show();
    alt.frame_advance(0.016f);
    EXPECT_FLOAT_EQ(alt.height_step(), r.m);
    EXPECT_EQ(shown_pointer(alt.height_pointer(1), alt.height_pointer(2), alt.height_pointer(3)), r.pointer);
    // With lo equal to hi, a plain division by the range would be 0 / 0 and carry NaN into the
    // positions.
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(std::isnan(alt.height_pointer(i)->get_y()));
  }
}

TEST_F(AltimeterWidget, showing_keeps_the_destination_pointer_the_last_destination_chose) {
  altimeter_widget alt("interface-altimeter", nullptr, 0, 0);
  alt.set_dest(vector3d(0, -50, 0));
  alt.hide();
  // A show that simply turned on all the children would make shown_pointer answer -3 here.
  alt.show();
  EXPECT_EQ(shown_pointer(alt.dest_pointer(1), alt.dest_pointer(2), alt.dest_pointer(3)), 3);
  EXPECT_TRUE(same(alt.destination(), vector3d(0, -50, 0)));
  // Hidden, nothing moves.
  alt.hide();
  place_hero(vector3d(0, 50, 0));
  alt.frame_advance(0.016f);
  // The hero at 50 would give step 10 had the frame been worked out; the 0 shows that it was not.
  EXPECT_FLOAT_EQ(alt.height_step(), 0.0f);
}

TEST_F(AltimeterWidget, it_draws_the_scale_then_the_destination_then_the_height) {
  altimeter_widget alt("interface-altimeter", nullptr, 0, 0);
  alt.set_dest(vector3d(0, 50, 0));
  alt.show();
  place_hero(vector3d(0, 0, 0));
  alt.frame_advance(0.016f);
  alt.render();
  std::vector<gfxTexture*> want;
  for (const char* t : {"altimiter", "altimiter_b", "alt_dest_001", "alt_sp_001"}) {
    want.push_back(gfxGetTexture(gfxNameKey::make(t)));
  }
  std::vector<gfxTexture*> drawn;
  for (const gfxQuad& q : gfx.quads) drawn.push_back(q.texture);
  // Comparing the whole list also holds the count at four, so the pointers not chosen may not
  // draw.
  EXPECT_EQ(drawn, want);
}

}  // namespace
}  // namespace zv
