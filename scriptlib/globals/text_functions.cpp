// Text, number, message and debugging functions. Computed texts go into the result ring; the
// texts a script passes are read through their handles and never changed, but for clear_string,
// which empties the string object it is given.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/base/ftol.h"
#include "core/base/random.h"
#include "core/math/vector3d.h"
#include "frontend/frontend_services.h"
#include "script/script_binding.h"
#include "scriptlib/globals/global_families.h"
#include "world/game/game_services.h"

namespace zv {

namespace {

// The longest text a string holds.
constexpr int longest_text = 1022;

void post(const char* text, float seconds) {
  if (auto* post_message = get_frontend_services().post_message) post_message(text, seconds, 0xFFFFFFFFu);
}

}  // namespace

void register_text_functions() {
  bind_global("strcmp(str,str)", [](const pooled_string& a, const pooled_string& b) {
    const int c = std::strcmp(a.c_str(), b.c_str());  // unsigned characters
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  });
  bind_global("str_length(str)", [](const pooled_string& s) { return s.length(); });
  bind_global("str_append(str,str,num)", [](script_call& call, const pooled_string& a, const pooled_string& b, int n) {
    const int blanks = n > 0 ? n : 0;
    const int64_t length = int64_t{a.length()} + blanks + b.length();
    if (length > longest_text) {
      call.fail(pooled_string::format("str_append(str,str,num): a text of %lld characters is longer than %d",
                                      static_cast<long long>(length), longest_text));
    }
    char text[longest_text + 1];
    std::memcpy(text, a.c_str(), static_cast<size_t>(a.length()));
    std::memset(text + a.length(), ' ', static_cast<size_t>(blanks));
    std::memcpy(text + a.length() + blanks, b.c_str(), static_cast<size_t>(b.length()));
    return pooled_string(text, static_cast<int>(length));
  });
  // The number comes off the length before the cut is truncated (abcdef less 2.5 keeps abc); the
  // cut stays inside the text, so a number below 0 or past the length keeps all or nothing.
  bind_global("str_unpend(str,num)", [](const pooled_string& s, float n) {
    int cut = ftol_truncate(static_cast<float>(s.length()) - n);
    if (cut < 0) cut = 0;
    if (cut > s.length()) cut = s.length();
    return pooled_string(s.c_str(), cut);
  });
  bind_global("to_str(num)", [](float n) { return pooled_string::from_float(n); });
  bind_global("to_str(vector3d)", [](vector3d v) {
    return pooled_string::format("<%.3f, %.3f, %.3f>", static_cast<double>(v.x), static_cast<double>(v.y),
                                 static_cast<double>(v.z));
  });
  bind_global("to_int_str(num)", [](int n) { return pooled_string::from_int(n); });
  bind_global("clear_string(str)", [](script_string& s) { s.text = pooled_string(); });
  // Takes its text and answers no width: nothing measures script text.
  bind_global("text_width(str)", [](const pooled_string&) { return 0.0f; });
  bind_global("lock_string_pool()", [] { restart_result_ring(); });
  bind_global("unlock_string_pool()", [] {});

  // The remainder of a draw of 0..32767 by the truncated number, with the sign of the draw: 0 to
  // |n| - 1 either way; 0 for a number that truncates to 0.
  bind_global("random(num)", [](int n) { return n == 0 ? 0 : zv_rand() % n; });
  bind_global("get_int_num(num)", [](int n) { return n; });
  bind_global("sin(num)", [](float a) { return std::sin(a); });
  bind_global("cos(num)", [](float a) { return std::cos(a); });
  bind_global("acos(num)", [](float a) { return std::acos(a); });
  bind_global("sin_cos(num)", [](float a) { return vector3d(std::sin(a), std::cos(a), 0.0f); });

  // The message board shows nothing; the front end takes the text, the time and opaque white.
  bind_global("post_message(str,num)", [](const pooled_string& text, float seconds) { post(text.c_str(), seconds); });
  bind_global("post_message(num,num)", [](float number, float seconds) {
    post(pooled_string::format("%f", static_cast<double>(number)).c_str(), seconds);
  });
  // The game's HUD layout values: 0 (scale 1) without a layout or an entry of that name.
  bind_global("get_widget_pos_x(str)", [](const pooled_string& n) { return get_widget_value(n.c_str(), layout_value::pos_x); });
  bind_global("get_widget_pos_y(str)", [](const pooled_string& n) { return get_widget_value(n.c_str(), layout_value::pos_y); });
  bind_global("get_widget_width(str)", [](const pooled_string& n) { return get_widget_value(n.c_str(), layout_value::width); });
  bind_global("get_widget_height(str)",
              [](const pooled_string& n) { return get_widget_value(n.c_str(), layout_value::height); });
  bind_global("get_widget_scale(str)", [](const pooled_string& n) { return get_widget_value(n.c_str(), layout_value::scale); });
  bind_global("get_widget_layer(str)", [](const pooled_string& n) { return get_widget_value(n.c_str(), layout_value::layer); });
  bind_global("get_widget_flags(str)", [](const pooled_string& n) { return get_widget_value(n.c_str(), layout_value::flags); });

  bind_global("add_3d_debug_str(vector3d,vector3d,num,str)", [](vector3d, vector3d, float, const pooled_string&) {});
  bind_global("add_2d_debug_str(vector3d,vector3d,num,str)", [](vector3d, vector3d, float, const pooled_string&) {});
  bind_global("add_debug_sphere(vector3d,num)", [](vector3d, float) {});
  bind_global("clear_debug_spheres()", [] {});
  bind_global("add_to_console(str)", [](const pooled_string&) {});
  bind_global("console_exec(str)", [](const pooled_string&) {});
}

}  // namespace zv
