// Every library entry that takes a point, a direction or a velocity from a script refuses one with
// a NaN or infinite component (a script's 0 / 0 or 1 / 0) with the thread's fatal report, before
// its body runs: such a value would otherwise reach positions, orientations and velocities.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "entity/kinds/polytube.h"
#include "scriptlib/items/tests/item_script_world.h"
#include "visual/effects/beam.h"
#include "visual/reps/visual_reps.h"

namespace zv {
namespace {

using testing_support::call_words;
using testing_support::counted_gun;
using testing_support::thrown_double;

// Feeds each listed entry a vector with one bad component and expects the fatal report instead of
// the entry's effect, then repeats the call with a finite vector to show that the rest of the
// arguments were good. The first test is driven by a table whose rows build their arguments from
// the vector they are given, so one row serves both calls. All rows act on the same few entities,
// so a finite call may leave them changed for the rows after it. The second test holds the
// opposite rule for entries that merely compute or colour.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Negated where a row needs minus infinity, since the report spells the two signs differently.
constexpr float inf = std::numeric_limits<float>::infinity();

// Adds an order of teardown to the common item fixture, needed because these tests also make
// polytubes and beams, which have visuals.
class FiniteVector3d : public testing_support::item_script_test {
protected:
  // Runs before the base fixture's own destructor, while the world is still there to be released
  // by hand.
  ~FiniteVector3d() override {
    // The world goes first, so that no entity in it can still refer to a mesh when the bank is
    // cleared on the next line.
    world.reset();
    clear_mesh_bank();
  }
};

TEST_F(FiniteVector3d, every_entry_that_places_or_aims_refuses_a_non_finite_vector) {
  // The main receiver: it has an AI, so the AI orders among the rows can be called on it, and its
  // position is what the loop compares before and after a refused call.
  entity* e = guard("GUARD", vector3d(1, 0, 1));
  // Serves as target, receiver and subject in the calls that need a second entity. Having an AI of
  // its own, it can also take radio messages.
  entity* other = guard("OTHER", vector3d(-1, 0, 1));
  // A loose item would not do for set_launch_vec(): an item without thrown-item data is a fatal
  // error of its own, which would hide the one looked for.
  thrown_double* grenade = loose<thrown_double>("GRENADE");
  counted_gun* rifle = loose<counted_gun>("RIFLE");
  // The polytube and the beam are built by hand and handed over with adopt(), as they are neither
  // guards nor loose items.
  polytube* tube = adopt(new polytube(entity_id("TUBE"), 0u));
  beam* ray = adopt(new beam(entity_id("RAY"), 0u));
  // One string stands in for each text argument, whether it is a sound, a light, a signal or a
  // key. It need not name anything that exists, as the finite call is checked just for the absence
  // of "non-finite".
  script_string& name = text("THING");
  // Three different values, none of them zero, so directions and axes built from it have a length.
  const vector3d ok(1, 2, 3);
  using words = std::function<call_words(const vector3d&)>;
  // One call to try. An entry with two vectors can have two rows, as los_check does, with the bad
  // one first in one place and then in the other, because a check of the first argument says
  // nothing about the second.
  struct row {
    // Functions without a receiver are under "_global_slc". For the other classes the receiver is
    // the first word that args puts in, as call() does not add it the way member() does.
    const char* class_name;
    // Used twice: to find the function, and as the end of the expected report, so it must be
    // spelled exactly as it was registered.
    const char* signature;
    // A function and not a finished list, because the loop calls it with bad and then with ok. The
    // lambdas capture the locals above by reference, which holds as they run inside this test.
    words args;  // the bad vector where the row puts it
    vector3d bad;
  };
  // One bad component apiece, in x, y and z in turn, with the others 0. A check that looked at x
  // alone, or for NaN alone, would let two of the three through.
  const vector3d nan_x(nan, 0, 0), inf_y(0, inf, 0), minus_inf_z(0, 0, -inf);
  // The kinds of bad value are spread over the rows and not tried in full on each entry. A new
  // entry that takes a vector needs a row for each vector argument it has.
  const row rows[] = {
      // The world and the level.
      {"_global_slc", "get_elevation(vector3d)", [&](const vector3d& v) { return call_words() << v; }, nan_x},
      {"_global_slc", "los_check(vector3d,vector3d)", [&](const vector3d& v) { return call_words() << v << ok; }, inf_y},
      {"_global_slc", "los_check(vector3d,vector3d)", [&](const vector3d& v) { return call_words() << ok << v; }, nan_x},
      {"_global_slc", "col_check(vector3d,vector3d,num)", [&](const vector3d& v) { return call_words() << v << ok << 0.0f; },
       minus_inf_z},
      {"_global_slc", "col_check(vector3d,vector3d,num)", [&](const vector3d& v) { return call_words() << ok << v << 0.0f; },
       nan_x},
      {"_global_slc", "apply_radius_damage(vector3d,num,num,num)",
       [&](const vector3d& v) { return call_words() << v << 5.0f << 10.0f << 0.0f; }, nan_x},
      {"_global_slc", "deactivate_polypath_within_radius(vector3d,num)",
       [&](const vector3d& v) { return call_words() << v << 5.0f; }, inf_y},
      {"_global_slc", "activate_polypath_within_radius(vector3d,num)",
       [&](const vector3d& v) { return call_words() << v << 5.0f; }, inf_y},
      {"_global_slc", "localize_thread(vector3d)", [&](const vector3d& v) { return call_words() << v; }, nan_x},
      {"_global_slc", "wait_fps_test(num,num,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << 30.0f << 1.0f << v << ok; }, nan_x},
      {"_global_slc", "wait_fps_test(num,num,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << 30.0f << 1.0f << ok << v; }, minus_inf_z},
      // Sounds, cameras and lights.
      {"_global_slc", "create_line_sound(str,vector3d,vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << name << v << ok << 1.0f << 10.0f; }, inf_y},
      {"_global_slc", "play_3d_sound(str,vector3d,num,num,num,num)",
       [&](const vector3d& v) { return call_words() << name << v << 1.0f << 1.0f << 1.0f << 10.0f; }, nan_x},
      {"_global_slc", "set_quillo_cam_lookat(vector3d)", [&](const vector3d& v) { return call_words() << v; }, nan_x},
      {"_global_slc", "create_light(str,vector3d)", [&](const vector3d& v) { return call_words() << name << v; }, inf_y},
      {"entity", "camera_set_target(vector3d)", [&](const vector3d& v) { return call_words() << e << v; }, nan_x},
      {"entity", "camera_slide_to(vector3d,vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << e << v << ok << 0.0f << 1.0f; }, nan_x},
      {"entity", "camera_slide_to(vector3d,vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << e << ok << v << 0.0f << 1.0f; }, minus_inf_z},
      {"entity", "camera_slide_to_orbit(vector3d,num,num,num,num)",
       [&](const vector3d& v) { return call_words() << e << v << 5.0f << 0.0f << 0.0f << 1.0f; }, inf_y},
      {"entity", "camera_orbit(vector3d,num,num,num)",
       [&](const vector3d& v) { return call_words() << e << v << 5.0f << 0.0f << 0.0f; }, nan_x},
      // Weapons, AI orders and triggers.
      {"item", "set_launch_vec(vector3d)", [&](const vector3d& v) { return call_words() << grenade << v; }, nan_x},
      {"_global_slc", "set_target_info(entity,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << other << v << ok; }, nan_x},
      {"_global_slc", "set_target_info(entity,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << other << ok << v; }, inf_y},
      {"gun", "set_target_info(entity,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << rifle << other << v << ok; }, minus_inf_z},
      {"gun", "set_target_info(entity,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << rifle << other << ok << v; }, nan_x},
      {"entity", "ai_goto(vector3d,num,num)", [&](const vector3d& v) { return call_words() << e << v << 1.0f << 1.0f; },
       nan_x},
      {"entity", "force_ai_goto(vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << e << v << 1.0f << 1.0f; }, inf_y},
      {"entity", "ai_investigate_pos(vector3d)", [&](const vector3d& v) { return call_words() << e << v; }, nan_x},
      {"entity", "ai_send_radio_message(entity,num,entity,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << e << other << 15.0f << other << v << ok; }, nan_x},
      {"entity", "ai_send_radio_message(entity,num,entity,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << e << other << 15.0f << other << ok << v; }, inf_y},
      {"entity", "ai_broadcast_radio_message(num,num,entity,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << e << 1.0f << 15.0f << other << v << ok; }, minus_inf_z},
      {"entity", "ai_broadcast_radio_message(num,num,entity,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << e << 1.0f << 15.0f << other << ok << v; }, nan_x},
      {"_global_slc", "create_trigger(vector3d,num)", [&](const vector3d& v) { return call_words() << v << 2.0f; }, nan_x},
      {"_global_slc", "create_trigger(vector3d,vector3d)", [&](const vector3d& v) { return call_words() << v << ok; },
       inf_y},
      {"_global_slc", "create_trigger(vector3d,vector3d)", [&](const vector3d& v) { return call_words() << ok << v; },
       nan_x},
      // Polytubes and beams.
      {"polytube", "add_control_pt(vector3d)", [&](const vector3d& v) { return call_words() << tube << v; }, nan_x},
      {"polytube", "set_control_pt(num,vector3d)", [&](const vector3d& v) { return call_words() << tube << 0.0f << v; },
       inf_y},
      {"polytube", "set_pt_anim(num,vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << tube << 0.0f << v << 1.0f << 0.0f; }, nan_x},
      {"beam", "set_point_to_point(vector3d,vector3d)", [&](const vector3d& v) { return call_words() << ray << v << ok; },
       nan_x},
      {"beam", "set_point_to_point(vector3d,vector3d)", [&](const vector3d& v) { return call_words() << ray << ok << v; },
       minus_inf_z},
      // The entity class: regions and proximity, damage, timed motion, positions and facings,
      // keyed values and forces.
      {"entity", "in_sector(vector3d,vector3d,num)", [&](const vector3d& v) { return call_words() << e << v << ok << 0.0f; },
       nan_x},
      {"entity", "in_sector(vector3d,vector3d,num)", [&](const vector3d& v) { return call_words() << e << ok << v << 0.0f; },
       inf_y},
      {"entity", "wait_prox_sector(vector3d,num,str)", [&](const vector3d& v) { return call_words() << e << v << 1.0f << name; },
       nan_x},
      {"entity", "wait_prox(vector3d,num)", [&](const vector3d& v) { return call_words() << e << v << 1.0f; }, nan_x},
      {"entity", "wait_prox(vector3d,num,vector3d,num)",
       [&](const vector3d& v) { return call_words() << e << v << 1.0f << ok << 1.0f; }, inf_y},
      {"entity", "wait_prox(vector3d,num,vector3d,num)",
       [&](const vector3d& v) { return call_words() << e << ok << 1.0f << v << 1.0f; }, nan_x},
      {"entity", "wait_prox_minY(vector3d,num,num)", [&](const vector3d& v) { return call_words() << e << v << 1.0f << 0.0f; },
       minus_inf_z},
      {"entity", "wait_prox_maxY(vector3d,num,num)", [&](const vector3d& v) { return call_words() << e << v << 1.0f << 0.0f; },
       nan_x},
      {"entity", "apply_directed_damage(num,vector3d)", [&](const vector3d& v) { return call_words() << e << 5.0f << v; },
       nan_x},
      {"entity", "apply_explosive_damage(num,vector3d)", [&](const vector3d& v) { return call_words() << e << 5.0f << v; },
       inf_y},
      {"entity", "apply_explosive_damage(num,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << e << 5.0f << v << ok; }, nan_x},
      {"entity", "apply_explosive_damage(num,vector3d,vector3d)",
       [&](const vector3d& v) { return call_words() << e << 5.0f << ok << v; }, minus_inf_z},
      {"entity", "wait_rotate(vector3d,num,num)", [&](const vector3d& v) { return call_words() << e << v << 1.0f << 0.0f; },
       nan_x},
      {"entity", "wait_rotate_cosmetic(vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << e << v << 1.0f << 0.0f; }, inf_y},
      {"entity", "wait_rotate_WCS(vector3d,vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << e << v << ok << 1.0f << 0.0f; }, nan_x},
      {"entity", "wait_rotate_WCS(vector3d,vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << e << ok << v << 1.0f << 0.0f; }, inf_y},
      {"entity", "wait_rotate_WCS_with_compute_sector(vector3d,vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << e << ok << v << 1.0f << 0.0f; }, nan_x},
      {"entity", "wait_rotate_WCS_cosmetic(vector3d,vector3d,num,num)",
       [&](const vector3d& v) { return call_words() << e << v << ok << 1.0f << 0.0f; }, minus_inf_z},
      {"entity", "wait_translate(vector3d,num)", [&](const vector3d& v) { return call_words() << e << v << 0.0f; }, nan_x},
      {"entity", "wait_translate_with_compute_sector(vector3d,num)",
       [&](const vector3d& v) { return call_words() << e << v << 0.0f; }, inf_y},
      {"entity", "wait_translate_cosmetic(vector3d,num)", [&](const vector3d& v) { return call_words() << e << v << 0.0f; },
       nan_x},
      {"entity", "wait_translate_WCS(vector3d,num)", [&](const vector3d& v) { return call_words() << e << v << 0.0f; },
       minus_inf_z},
      {"entity", "wait_translate_WCS_with_compute_sector(vector3d,num)",
       [&](const vector3d& v) { return call_words() << e << v << 0.0f; }, nan_x},
      {"entity", "wait_translate_WCS_cosmetic(vector3d,num)", [&](const vector3d& v) { return call_words() << e << v << 0.0f; },
       inf_y},
      {"entity", "wait_lookat(vector3d,num)", [&](const vector3d& v) { return call_words() << e << v << 0.0f; }, nan_x},
      {"entity", "wait_lookat2(entity,entity,vector3d,num)",
       [&](const vector3d& v) { return call_words() << e << other << other << v << 0.0f; }, inf_y},
      {"entity", "get_hidey_pos(vector3d,num)", [&](const vector3d& v) { return call_words() << e << v << 1.0f; }, nan_x},
      {"entity", "rel_angle(vector3d)", [&](const vector3d& v) { return call_words() << e << v; }, inf_y},
      {"entity", "set_rel_position(vector3d)", [&](const vector3d& v) { return call_words() << e << v; }, nan_x},
      {"entity", "set_velocity(vector3d)", [&](const vector3d& v) { return call_words() << e << v; }, minus_inf_z},
      {"entity", "look_at(vector3d)", [&](const vector3d& v) { return call_words() << e << v; }, nan_x},
      {"entity", "set_facing(vector3d,vector3d)", [&](const vector3d& v) { return call_words() << e << v << ok; }, nan_x},
      {"entity", "set_facing(vector3d,vector3d)", [&](const vector3d& v) { return call_words() << e << ok << v; }, inf_y},
      {"entity", "set_xz_facing(vector3d)", [&](const vector3d& v) { return call_words() << e << v; }, nan_x},
      {"entity", "set_abs_xz_facing(vector3d)", [&](const vector3d& v) { return call_words() << e << v; }, inf_y},
      {"entity", "set_po_facing(vector3d)", [&](const vector3d& v) { return call_words() << e << v; }, minus_inf_z},
      {"entity", "set_ifc_vec(str,vector3d)", [&](const vector3d& v) { return call_words() << e << name << v; }, nan_x},
      {"entity", "physical_ifc_apply_force(vector3d,num)", [&](const vector3d& v) { return call_words() << e << v << 1.0f; },
       inf_y},
  };
  for (const row& r : rows) {
    // Names the signature in a failure, without which the checks below would not tell which row
    // they belong to.
    SCOPED_TRACE(r.signature);
    // A copy and not a reference, and taken anew for each row: the finite call at the end of a
    // row, set_rel_position(vector3d) for one, may have moved the entity.
    const po before = *e->get_abs_po();
    // fatal_of() runs the call and returns the text of the fatal report, so the loop carries on
    // with the next row after a refusal.
    const std::string report = fatal_of([&] { call(r.class_name, r.signature, r.args(r.bad)); });
    // NaN is asked for first, since it is neither above nor below 0 and would otherwise come out
    // as "0". The helper knows no other finite number than 0, so a bad vector in the table may
    // hold just 0, NaN and the infinities.
    auto shown = [](float f) { return std::isnan(f) ? std::string("nan") : (f > 0 ? "inf" : f < 0 ? "-inf" : "0"); };
    // For get_elevation(vector3d) with nan_x this gives "non-finite vector3d (nan, 0, 0) passed to
    // get_elevation(vector3d)".
    const std::string want = "non-finite vector3d (" + shown(r.bad.x) + ", " + shown(r.bad.y) + ", " + shown(r.bad.z) +
                             ") passed to " + r.signature;
    // The prefix is the thread and function in which the call ran, so the report has to come from
    // the script thread. The text is searched for, not compared whole, which leaves room for more
    // around it.
    EXPECT_NE(report.find("__auto: _t::run():\n" + want), std::string::npos) << report;
    // This tells most for the rows that would move or turn the guard: a NaN written to its
    // position or facing would show here even if the report were right.
    EXPECT_TRUE(testing_support::same_po(*e->get_abs_po(), before)) << "the body never ran";
    // The same call with finite values gets past its arguments.
    EXPECT_EQ(fatal_of([&] { call(r.class_name, r.signature, r.args(ok)); }).find("non-finite"), std::string::npos);
  }
}

// The values the vector3d class computes with stay as they are: only the entries that place
// something refuse them.
TEST_F(FiniteVector3d, arithmetic_text_and_colours_take_any_value) {
  // Needed just for set_render_color(vector3d), the one row with a receiver that is an entity.
  entity* e = guard("GUARD");
  // All three components are bad at once, so a refusal based on any one of them would show.
  const vector3d bad(nan, inf, -inf);
  // The first three rows turn vectors into a number or text and place nothing. The colour belongs
  // to an entity but does not move it, so it is let through too.
  const struct {
    const char* class_name;
    const char* signature;
    // Ready-made words are enough here: unlike the table above, each call is made once with one
    // value.
    call_words args;
  } rows[] = {
      {"vector3d", "length()", call_words() << bad},
      {"_global_slc", "to_str(vector3d)", call_words() << bad},
      {"_global_slc", "dot(vector3d,vector3d)", call_words() << bad << bad},
      {"entity", "set_render_color(vector3d)", call_words() << e << bad},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signature);
    // An empty text means that no fatal report came. The inner check adds that the call finished,
    // as an entry left waiting would give no report either. What the entries answer for such
    // values is not tested.
    EXPECT_EQ(fatal_of([&] { EXPECT_TRUE(call(r.class_name, r.signature, r.args)); }), "");
  }
}

}  // namespace
}  // namespace zv
