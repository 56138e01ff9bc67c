// Time, waiting and thread functions. Waits keep their state in the call's state words: the
// frame's step is added before the test, so every wait that starts on a frame ends on a later one
// (delay(0) one frame after the call). Script time is the pass step (script_call::frame_dt), the
// same value as the world's frame time during the script pass; the game clock counts 1/10000 s.
#include <array>

#include "core/base/error_report.h"
#include "hwl/platform/platform_api.h"
#include "script/script_binding.h"
#include "scriptlib/conventions/interpolating_wait.h"
#include "scriptlib/conventions/retired_functions.h"
#include "scriptlib/globals/global_families.h"
#include "world/game/game.h"
#include "world/level_space.h"
#include "world/level_world.h"
#include "world/terrain/region.h"

namespace zv {

namespace {

const char* const dilation_text = "Cannot set time dilation to less than or equal to zero.";

float world_frame_step() { return level_world::instance != nullptr ? level_world::instance->get_frame_step() : 0.0f; }
float world_dilation() { return level_world::instance != nullptr ? level_world::instance->get_time_dilation() : 1.0f; }
void set_world_dilation(float dilation) {
  if (level_world::instance != nullptr) level_world::instance->set_time_dilation(dilation);
}
// 0 and below end the program, and so does NaN, which no comparison would stop.
void check_dilation(float dilation) {
  if (!(dilation > 0.0f)) fatal_error_cstr(dilation_text);
}

const calendar_stamp& calendar() {
  static const calendar_stamp before_the_first_frame;
  return game::instance != nullptr ? game::instance->calendar : before_the_first_frame;
}

level_terrain* world_terrain() { return level_world::instance != nullptr ? level_world::instance->get_terrain() : nullptr; }

region* region_at(const vector3d& p) {
  level_terrain* t = world_terrain();
  level_region_entry* entry = t != nullptr ? t->find_region_entry(p) : nullptr;
  return entry != nullptr ? dynamic_cast<region*>(entry->get_region()) : nullptr;
}

region* region_named(const pooled_string& name) {
  level_terrain* t = world_terrain();
  if (t == nullptr) return nullptr;
  for (level_region* r : t->get_regions()) {
    if (r != nullptr && r->get_name() == name) return dynamic_cast<region*>(r);
  }
  return nullptr;
}

}  // namespace

void register_time_functions() {
  bind_global("wait_frame()", [](script_call& call) {
    if (!call.resumed()) call.wait();
  });
  bind_global("delay(num)", [](script_call& call, float seconds) {
    const float elapsed = call.resumed() ? call.state_num(0) + call.frame_dt() : 0.0f;
    call.set_state_num(0, elapsed);
    if (!call.resumed() || elapsed < seconds) call.wait();
  });
  bind_global("abs_delay(num)", [](script_call& call, float seconds) {
    if (!call.resumed()) {
      call.set_state_word(0, platform_game_clock());
      call.wait();
      return;
    }
    const uint32_t ticks = platform_game_clock() - call.state_word(0);
    if (static_cast<float>(ticks) * 0.0001f < seconds) call.wait();
  });
  bind_global("dilated_delay(num)", [](script_call& call, float seconds) {
    const float remaining = call.resumed() ? call.state_num(0) - call.frame_dt() * world_dilation() : seconds;
    call.set_state_num(0, remaining);
    if (!call.resumed() || remaining > 0.0f) call.wait();
  });
  bind_global("vo_delay(num,num,num,num)", [](script_call& call, float seconds, float, float, float) {
    if (!call.resumed()) {
      call.set_state_num(0, 0.0f);
      call.set_state_num(1, seconds);
      call.wait();
      return;
    }
    const float elapsed = call.state_num(0) + call.frame_dt();
    call.set_state_num(0, elapsed);
    if (elapsed < call.state_num(1)) call.wait();
  });
  bind_global("time_inc()", [](script_call& call) { return call.frame_dt(); });
  bind_global("get_time_inc()", [] { return world_frame_step(); });
  bind_global("get_cur_time_inc()", [] { return world_frame_step(); });
  bind_global("get_global_time_dilation()", [] { return world_dilation(); });
  bind_global("set_global_time_dilation(num)", [](float dilation) {
    check_dilation(dilation);
    set_world_dilation(dilation);
  });
  bind_global("wait_set_global_time_dilation(num,num)", [](script_call& call, float target, float duration) {
    check_dilation(target);
    interpolating_wait<1>(
        call, duration, {target}, [] { return std::array<float, 1>{world_dilation()}; },
        [](const std::array<float, 1>& now) { set_world_dilation(now[0]); });
  });
  bind_global("freeze_universe(num)", [](float) {});
  bind_global("systime_year()", [] { return static_cast<int>(calendar().year); });
  bind_global("systime_month()", [] { return static_cast<int>(calendar().month); });
  bind_global("systime_day_of_week()", [] { return static_cast<int>(calendar().weekday); });
  bind_global("systime_day()", [] { return static_cast<int>(calendar().day); });
  bind_global("systime_hour()", [] { return static_cast<int>(calendar().hour); });
  bind_global("systime_minute()", [] { return static_cast<int>(calendar().minute); });
  bind_global("systime_second()", [] { return static_cast<int>(calendar().second); });
  bind_global("allow_suspend_thread(num)", [](script_call& call, bool on) { call.thread().set_suspendable(on); });
  // A point in solid space (inside a wall) has no region: the thread stays as it was.
  bind_global("localize_thread(vector3d)", [](script_call& call, finite_vector3d point) {
    if (region* r = region_at(point)) r->add_local_thread(&call.thread());
  });
  bind_global("localize_thread_region(str)", [](script_call& call, const pooled_string& name) {
    region* r = region_named(name);
    if (r == nullptr) call.fail(pooled_string("localize_thread_region(): region '") + name + "' not found");
    r->add_local_thread(&call.thread());
  });
  bind_fatal_retired(global_script_library_class(), "localize_thread_to_character(character)",
                     "This script function is out of date");
  // Unbinding through the thread forgets the region on both sides and resumes the thread.
  bind_global("globalize_thread()", [](script_call& call) { call.thread().unlocalize(); });
}

}  // namespace zv
