// The AI debug view: each AI's text (goals, locomotion, fear) and its eye's field of view, drawn
// through the visual services' debug entries.
#include <algorithm>
#include <cstdio>

#include "ai/component/ai_component.h"
#include "ai/goals/ai_goal.h"
#include "ai/locomotion/locomotion.h"
#include "ai/senses/ai_scanner.h"
#include "entity/base/entity.h"
#include "visual/visual_services.h"
#include "world/dynamics/world_dynamics_system.h"

namespace zv {

namespace {

// Alpha goes in the top byte, then red, green and blue: argb(0, 255, 0, 128) gives 0x8000FF00.
// Nothing masks the arguments, so each must stay within 0 to 255 or it spills into the next
// channel.
constexpr uint32_t argb(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

constexpr float pi = 3.14159265f;

// The draw hook is a pointer that may be unset; the call then draws nothing, so debug_draw need
// not test for it.
void line(const vector3d& from, const vector3d& to, uint32_t colour, float width) {
  if (auto draw = get_visual_services().draw_debug_line) draw(from, to, colour, width);
}

void triangle(const vector3d& a, const vector3d& b, const vector3d& c, uint32_t colour) {
  if (auto draw = get_visual_services().draw_debug_triangle) draw(a, b, c, colour);
}

vector3d turned(const vector3d& d, const vector3d& axis, float angle) {
  po turn;
  turn.make_rotate_axis(axis, angle);
  return turn.xform_vector(d);
}

vector3d turned_about_y(const vector3d& d, float angle) {
  po turn;
  turn.make_rotate_y(angle);
  return turn.xform_vector(d);
}

// The direction turned up (sign 1) or down (-1) by the angle about its own horizontal normal.
vector3d tilted(const vector3d& d, float angle) {
  // The cross product with the up axis has no length when the direction is vertical. There is then
  // no axis to turn about, and the direction comes back unchanged.
  const vector3d normal = vector3d_cross(d, vector3d(0.0f, 1.0f, 0.0f));
  return normal.length2() > 1e-10f ? turned(d, normal, angle) : d;
}

// Writes the type name, the score and the status into a fixed buffer. snprintf cuts a longer text
// at 159 characters, and a goal without status text gets an empty string.
void append_goal(pooled_string& text, const ai_goal& g) {
  char line_text[160];
  const packed_name* status = g.get_status_text();
  std::snprintf(line_text, sizeof line_text, "%s (%.2f) %s", g.type_name.c_str(), static_cast<double>(g.score()),
                status != nullptr ? status->c_str() : "");
  text += line_text;
}

// The visibility of the hero against the eyes: 1 without a hero.
float hero_visibility() {
  // Each link may be missing: the world system, the hero in slot 0, or an AI of the ai_component
  // type. A missing one gives the neutral factor 1.
  world_dynamics_system* w = world_dynamics_system::instance;
  entity* hero = w != nullptr ? w->heroes[0] : nullptr;
  const auto* ai = hero != nullptr ? dynamic_cast<const ai_component*>(hero->ai.base()) : nullptr;
  return ai != nullptr ? ai->visibility_factor * ai->base_visibility : 1.0f;
}

}  // namespace

// The level adds detail. The text is printed at level 0 too, level 1 adds the eye node's axes,
// level 2 the other scoring goals and the flat view fan, and level 3 the raised and lowered fans.
void ai_component::debug_draw(int8_t level) {
  if (owner == nullptr) return;
  entity& e = *owner;
  // 1-3.
  const pooled_string loco_text = loco != nullptr ? loco->debug_text(level != 0, true) : pooled_string("No Locomotion");
  pooled_string goal_text("No Goals");
  if (!goals.empty() && current_goal != nullptr) {
    goal_text = pooled_string();
    append_goal(goal_text, *current_goal);
    if (level >= 2) {
      for (size_t i = 1; i < goals.size(); ++i) {
        // Goals that score zero or less could clutter the list and are left out.
        if (goals[i]->score() <= 0.0f) continue;
        goal_text += "\n";
        append_goal(goal_text, *goals[i]);
      }
    }
  }
  char fear_text[96] = "";
  if (!is_cosmetic()) {
    std::snprintf(fear_text, sizeof fear_text, "\nFear %.2f (%.2f : %.2f)", static_cast<double>(group_fear + damage_fear),
                  static_cast<double>(group_fear), static_cast<double>(damage_fear));
  }
  const bool hero = e.is_hero();
  entity* node = eye != nullptr ? eye->node.get() : nullptr;
  // 4. The eye's field of view.
  if (!is_cosmetic() && level >= 2 && !hero && e.is_visible() && eye != nullptr) {
    entity* from = node != nullptr ? node : &e;
    const uint32_t green = argb(0, 255, 0, 128);
    const float b = hero_visibility();
    // The hero's visibility narrows the fan to half its arc at worst: 0 gives k = 0.5, and 1 or
    // more gives k = 1. The length below scales with the uncapped value, so a visibility of 1.5
    // draws a fan longer than max_dist.
    const float k = 0.5f + 0.5f * std::min(b, 1.0f);
    // The arcs are full angles, so half of each goes to either side of the facing.
    const float hx = k * eye->xz_arc / 2.0f, hy = k * eye->y_arc / 2.0f;
    const float length = eye->max_dist * b;
    const vector3d p = from->get_abs_position();
    vector3d f = from->get_abs_po()->get_z_facing();
    if (eye->inverse_facing) f = -f;
    if (f.length2() > 1e-10f) f.normalize();
    // Twelve slices cover the arc from -hx to +hx: i = -5 spans -6/6 to -5/6, and i = 6 spans 5/6
    // to 6/6.
    for (int i = -5; i <= 6; ++i) {
      const vector3d d1 = turned_about_y(f, static_cast<float>(i - 1) / 6.0f * hx);
      const vector3d d2 = turned_about_y(f, static_cast<float>(i) / 6.0f * hx);
      triangle(p, p + d1 * length, p + d2 * length, green);
      // The tilted sheets are left out once the half arc reaches 45 degrees.
      if (level >= 3 && hy < pi / 4.0f) {
        const vector3d u1 = tilted(d1, hy), u2 = tilted(d2, hy), l1 = tilted(d1, -hy), l2 = tilted(d2, -hy);
        triangle(p, p + u1 * length, p + u2 * length, green);
        triangle(p, p + l1 * length, p + l2 * length, green);
        // The first and last slices also close the sides of the volume between the upper and lower
        // sheets.
        if (i == -5) triangle(p, p + u1 * length, p + l1 * length, green);
        if (i == 6) triangle(p, p + u2 * length, p + l2 * length, green);
      }
      // Done once, in the middle of the loop: the outline of the vertical section, with two edges
      // from the eye and a far edge in two parts through the centre.
      if (i == 0) {
        const vector3d side = e.get_abs_po()->get_x_facing();
        const vector3d top = p + turned(f, side, hy) * length, bottom = p + turned(f, side, -hy) * length;
        const vector3d middle = p + f * length;
        line(p, top, green, 0.1f);
        line(p, bottom, green, 0.1f);
        line(top, middle, green, 0.1f);
        line(middle, bottom, green, 0.1f);
      }
    }
  }
  // 5. The eye node's axes.
  if (!is_cosmetic() && level >= 1 && !hero && node != nullptr && e.is_visible()) {
    const po& frame = *node->get_abs_po();
    const vector3d p = node->get_abs_position();
    // Red, green and blue stand for the x, y and z axes, each 0.65 long.
    line(p, p + frame.get_x_facing() * 0.65f, argb(255, 0, 0, 196), 0.1f);
    line(p, p + frame.get_y_facing() * 0.65f, argb(0, 255, 0, 196), 0.1f);
    line(p, p + frame.get_z_facing() * 0.65f, argb(0, 0, 255, 196), 0.1f);
  }
  // 6, 7.
  const uint32_t colour = hero             ? argb(255, 0, 255, 255)
                          : is_cosmetic()  ? argb(0, 255, 0, 255)
                          : e.is_alive()   ? argb(0, 0, 255, 255)
                                           : argb(255, 255, 255, 255);
  if (auto print = get_visual_services().draw_debug_text) {
    // The fear text brings its own leading newline, so a cosmetic AI gets no blank last line.
    const pooled_string text = e.id.get_name() + "\n" + goal_text + "\n" + loco_text + fear_text;
    print(e.get_abs_position() + vector3d(0.0f, 1.0f, 0.0f), colour, text.c_str());
  }
}

void debug_draw_all_ais(int8_t level) {
  if (ai_component::ai_list == nullptr) return;
  node_vector<ai_component*>& list = *ai_component::ai_list;
  // An index within the list draws that AI alone; a negative or too large one falls through to the
  // loop over the whole list.
  if (debug_ai_index >= 0 && debug_ai_index < static_cast<int32_t>(list.size())) {
    list[static_cast<size_t>(debug_ai_index)]->debug_draw(level);
    return;
  }
  for (ai_component* ai : list) ai->debug_draw(level);
}

}  // namespace zv
