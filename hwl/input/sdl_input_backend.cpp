// SDL glue of the input layer (exempt from the container rule: it only talks to SDL).
#include "hwl/input/sdl_input_backend.h"

#include <SDL.h>

#include <cstring>

namespace zv {
namespace {

// SDL scan codes of the key-code table's keys, with their PC scan codes.
struct key_pair {
  SDL_Scancode sdl;
  uint8_t scan;
};
// The scan code does double duty: enum_objects reports it as offset and id, and get_state sets the
// byte at that index. A key absent here is neither listed nor ever seen as pressed. Extended keys
// have 0x80 added, so left Ctrl is 0x1D and right Ctrl 0x9D; all values stay within the 256-byte
// state.
const key_pair key_pairs[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
};

// Wheel notches arrive as events; the watch sums them between two mouse reads. Pads plugged in or
// out arrive as events too: each one counts, so a pad that lost its device looks for it again.
int wheel_total = 0;
// Compared for inequality alone, so wrapping around does no harm.
uint32_t pad_changes = 0;
int event_watch(void*, SDL_Event* e) {
  if (e->type == SDL_MOUSEWHEEL) {
    // A flipped wheel reports the opposite sign; negating it gives the same direction on all
    // systems.
    const int y = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
    // Two notches up and one down before the next read leave 240 - 120 = 120.
    wheel_total += y * 120;
  } else if (e->type == SDL_JOYDEVICEADDED || e->type == SDL_JOYDEVICEREMOVED) {
    ++pad_changes;
  }
  // SDL ignores the return value of an event watch, so the event reaches the queue either way.
  return 0;
}

// Copying bytes avoids any alignment demand on the caller's buffer.
void put_i32(void* buffer, int32_t at, int32_t v) { std::memcpy(static_cast<uint8_t*>(buffer) + at, &v, 4); }

// Rumble lasts at most this long in SDL; a playing effect is issued again before it runs out.
constexpr Uint32 rumble_ms = 60000;
// Half of rumble_ms, which leaves 30 seconds of slack for a late poll before the motors would fall
// silent.
constexpr Uint32 rumble_refresh_ms = 30000;

// Keeps one rumble level going on a pad until stop is called. SDL rumble is timed, so start issues
// it once and refresh, called from the device's poll, renews it. The joystick handle is borrowed
// from the device, which must pass on a new one through rebind.
class sdl_effect final : public di_effect {
public:
  sdl_effect(SDL_Joystick* j, int32_t magnitude) : joystick_(j), magnitude_(magnitude) {}
  // Without the stop the motors could run on for the rest of the issued minute.
  ~sdl_effect() override { stop(); }
  bool is_constant_force() const override { return true; }
  // Just stores the level; the pad receives it at the next issue, from start, refresh or rebind.
  di_result set_magnitude(int32_t m) override {
    magnitude_ = m;
    return di_result::ok;
  }
  di_result download() override { return di_result::ok; }
  // The repeat count is ignored: the effect plays until it is stopped.
  di_result start(int32_t) override {
    playing_ = true;
    return issue();
  }
  di_result stop() override {
    if (!playing_) return di_result::ok;
    // Cleared so that a later refresh or rebind does not bring the rumble back.
    playing_ = false;
    SDL_JoystickRumble(joystick_, 0, 0, 0);
    return di_result::ok;
  }
  void refresh() {
    // The unsigned difference stays right when the tick counter wraps to zero.
    if (playing_ && SDL_GetTicks() - issued_ >= rumble_refresh_ms) issue();
  }
  // The pad came back under a new handle: a playing level goes on there.
  void rebind(SDL_Joystick* j) {
    joystick_ = j;
    // SDL keeps rumble per handle, so the new one is silent until the level is issued again.
    if (playing_) issue();
  }

private:
  di_result issue() {
    const int32_t m = magnitude_ < 0 ? 0 : (magnitude_ > 10000 ? 10000 : magnitude_);
    // Maps 0 to 10000 onto the 16-bit range: 5000 gives 32767 and 10000 gives 65535. The largest
    // product, 655350000, fits in 32 bits, and the clamp above is what guarantees that.
    const Uint16 level = static_cast<Uint16>(static_cast<uint32_t>(m) * 65535u / 10000u);
    // Stamped before the result is known, so a failed refresh is tried again after another 30
    // seconds, not on each poll.
    issued_ = SDL_GetTicks();
    return SDL_JoystickRumble(joystick_, level, level, rumble_ms) == 0 ? di_result::ok : di_result::generic;
  }
  SDL_Joystick* joystick_;
  int32_t magnitude_;
  bool playing_ = false;
  Uint32 issued_ = 0;
};

// One class serves mouse, keyboard and pad, with kind_ choosing the branch. Just the pad has a
// handle of its own; the other two read SDL's global state. A device must be acquired before poll
// or get_state succeed, and losing the focus or the pad takes that access away until the next
// acquire.
class sdl_device final : public di_raw_device {
public:
  sdl_device(sdl_input_backend& backend, const di_device_instance& inst) : backend_(backend), kind_(inst.kind) {
    // The index is a position in SDL's current list and shifts as pads come and go, so it is used
    // here once; the GUID kept below finds the pad later.
    if (kind_ == di_kind_joystick) joystick_ = SDL_JoystickOpen(inst.backend_index);
    if (joystick_) {
      guid_ = SDL_JoystickGetGUID(joystick_);
      pads().push_back(this);
      // Starting from the current count makes reopen wait for a change that happens after this
      // opening.
      pad_changes_seen_ = pad_changes;
    }
  }
  ~sdl_device() override {
    if (joystick_) {
      SDL_JoystickClose(joystick_);
      // The list holds plain pointers, and reopen on another pad calls holds through them, so a
      // deleted device must not stay in it.
      node_vector<sdl_device*>& all = pads();
      for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == this) {
          all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
  }
  // A constructor cannot return a result, so create_device asks here whether the pad opened. Mouse
  // and keyboard have nothing to open and count as opened.
  bool opened() const { return kind_ != di_kind_joystick || joystick_ != nullptr; }

  di_result set_data_format(di_format) override { return di_result::ok; }
  di_result set_cooperative_level(uint32_t) override { return di_result::ok; }
  di_result set_axis_mode_absolute() override { return di_result::ok; }
  di_result get_capabilities(di_caps& caps) override {
    // Mouse and keyboard return these default values unchanged.
    caps = di_caps{};
    if (kind_ == di_kind_joystick) {
      caps.force_feedback = SDL_JoystickHasRumble(joystick_) == SDL_TRUE;
      caps.axes = SDL_JoystickNumAxes(joystick_);
      caps.buttons = SDL_JoystickNumButtons(joystick_);
      caps.povs = SDL_JoystickNumHats(joystick_);
    }
    return di_result::ok;
  }
  // The offsets given here are the places where get_state writes, so the two must change together.
  di_result enum_objects(node_vector<di_object>& out) override {
    out.clear();
    if (kind_ == di_kind_mouse) {
      out.push_back(object(di_object_kind::x_axis, 0, di_rel_axis, 0, "X-axis"));
      out.push_back(object(di_object_kind::y_axis, 4, di_rel_axis, 1, "Y-axis"));
      out.push_back(object(di_object_kind::z_axis, 8, di_rel_axis, 2, "Wheel"));
      // Buttons take bytes 12 to 19 and ids 3 to 10, the same button + 3 numbering as
      // key_binding_tables::mouse_code_of.
      for (int i = 0; i < 8; ++i) out.push_back(object(di_object_kind::button, 12 + i, di_push_button, 3 + i, "Button"));
    } else if (kind_ == di_kind_keyboard) {
      for (const key_pair& k : key_pairs) {
        out.push_back(object(di_object_kind::key, k.scan, di_push_button, k.scan, SDL_GetScancodeName(k.sdl)));
      }
    } else if (kind_ == di_kind_joystick) {
      static constexpr di_object_kind axis_kinds[8] = {
          di_object_kind::x_axis,  di_object_kind::y_axis,  di_object_kind::z_axis, di_object_kind::rx_axis,
          di_object_kind::ry_axis, di_object_kind::rz_axis, di_object_kind::slider, di_object_kind::slider};
      // The caps keep objects inside the fixed joystick layout. Ids stay apart by range: axes 0 to
      // 7, hats 100 to 103, buttons 200 to 327.
      const int axes = SDL_min(SDL_JoystickNumAxes(joystick_), 8);
      for (int i = 0; i < axes; ++i) out.push_back(object(axis_kinds[i], 4 * i, di_abs_axis, i, "Axis"));
      const int hats = SDL_min(SDL_JoystickNumHats(joystick_), 4);
      for (int i = 0; i < hats; ++i) out.push_back(object(di_object_kind::pov, joy_offset::pov0 + 4 * i, di_pov, 100 + i, "Hat"));
      const int buttons = SDL_min(SDL_JoystickNumButtons(joystick_), 128);
      for (int i = 0; i < buttons; ++i) {
        out.push_back(object(di_object_kind::button, joy_offset::buttons + i, di_push_button, 200 + i, "Button"));
      }
    }
    return di_result::ok;
  }
  // SDL scales all joystick axes to the same range, so the object asked for does not matter.
  di_result get_range(int32_t, int32_t& lo, int32_t& hi) override {
    lo = SDL_JOYSTICK_AXIS_MIN;
    hi = SDL_JOYSTICK_AXIS_MAX;
    return di_result::ok;
  }
  di_result acquire() override {
    // The pad is checked before the focus, so a missing pad reports unplugged even while the
    // window is in the background.
    if (joystick_ && !SDL_JoystickGetAttached(joystick_) && !reopen()) return di_result::unplugged;
    if (!backend_.foreground()) return di_result::access_denied;
    // Done just on the change to acquired; a repeated acquire would otherwise throw away motion
    // that belongs to the next read.
    if (!acquired_ && kind_ == di_kind_mouse) {
      // Motion and wheel notches that SDL summed while the game was not in the foreground (the
      // window had the mouse but not the keyboard focus) are dropped, not handed over at once.
      SDL_GetRelativeMouseState(nullptr, nullptr);
      wheel_total = 0;
    }
    acquired_ = true;
    return di_result::ok;
  }
  di_result poll() override {
    if (!check_access()) return acquired_ ? di_result::input_lost : di_result::not_acquired;
    // Brings SDL's joystick values up to date for the get_state that follows.
    SDL_JoystickUpdate();
    // Rumble renewal depends on this call: a pad that is not polled for a minute goes silent
    // although its effect still counts as playing.
    if (effect_) effect_->refresh();
    return di_result::ok;
  }
  di_result get_state(void* buffer, int32_t size) override {
    if (!check_access()) return di_result::not_acquired;
    // Everything starts released, so the branches below set just what is active. A buffer too
    // small for its kind comes back all zero with ok.
    std::memset(buffer, 0, static_cast<size_t>(size));
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (kind_ == di_kind_keyboard && size >= 256) {
      int n = 0;
      const Uint8* keys = SDL_GetKeyboardState(&n);
      for (const key_pair& k : key_pairs) {
        // n is the length of SDL's array, which bounds the scan code used as index.
        if (k.sdl < n && keys[k.sdl]) bytes[k.scan] = 0x80;
      }
    } else if (kind_ == di_kind_mouse && size >= di_mouse_state_size) {
      int dx = 0, dy = 0;
      // SDL returns the motion since the previous call and resets it, so each read consumes what
      // it reports.
      const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
      put_i32(buffer, 0, dx);
      put_i32(buffer, 4, dy);
      put_i32(buffer, 8, wheel_total);
      // The notches are consumed as well, which makes the wheel relative like the two axes.
      wheel_total = 0;
      // Left, right, middle, then the side buttons.
      static constexpr int order[8] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1,
                                       SDL_BUTTON_X2, 6, 7, 8};
      for (int i = 0; i < 8; ++i) {
        // SDL numbers middle as 2 and right as 3, hence the reordering: right has mask 4 and lands
        // in byte 13.
        if (buttons & SDL_BUTTON(order[i])) bytes[12 + i] = 0x80;
      }
    } else if (kind_ == di_kind_joystick && size >= di_joystick_state_size) {
      const int axes = SDL_min(SDL_JoystickNumAxes(joystick_), 8);
      for (int i = 0; i < axes; ++i) put_i32(buffer, 4 * i, SDL_JoystickGetAxis(joystick_, i));
      for (int i = 0; i < 4; ++i) {
        // Hats the pad does not have are also written as -1, because the zero left by memset would
        // mean up.
        int32_t pov = -1;  // centred
        if (i < SDL_JoystickNumHats(joystick_)) pov = hat_angle(SDL_JoystickGetHat(joystick_, i));
        put_i32(buffer, joy_offset::pov0 + 4 * i, pov);
      }
      const int buttons = SDL_min(SDL_JoystickNumButtons(joystick_), 128);
      for (int i = 0; i < buttons; ++i) {
        if (SDL_JoystickGetButton(joystick_, i)) bytes[joy_offset::buttons + i] = 0x80;
      }
    }
    return di_result::ok;
  }
  di_effect* create_constant_effect(int32_t magnitude) override {
    // A zero rumble moves nothing but fails on a pad without motors, so it serves as the test for
    // support.
    if (!joystick_ || SDL_JoystickRumble(joystick_, 0, 0, 0) != 0) return nullptr;
    effect_ = new sdl_effect(joystick_, magnitude);
    // The returned handle owns the effect; effect_ is a plain pointer for refresh and rebind.
    return new effect_handle(*this, effect_);
  }

private:
  // What the device layer deletes: forgets the effect here too.
  class effect_handle final : public di_effect {
  public:
    effect_handle(sdl_device& owner, sdl_effect* e) : owner_(owner), e_(e) {}
    // Uses the device and, through the effect's stop, its joystick, so a handle must be deleted
    // before the device that made it.
    ~effect_handle() override {
      // The comparison matters when a second effect has been created since: deleting the first
      // handle must not forget the newer effect.
      if (owner_.effect_ == e_) owner_.effect_ = nullptr;
      delete e_;
    }
    bool is_constant_force() const override { return true; }
    di_result set_magnitude(int32_t m) override { return e_->set_magnitude(m); }
    di_result download() override { return e_->download(); }
    di_result start(int32_t n) override { return e_->start(n); }
    di_result stop() override { return e_->stop(); }

  private:
    sdl_device& owner_;
    sdl_effect* e_;
  };

  // Angles are hundredths of a degree, clockwise from up, so right is 9000. Centred and any other
  // combination give -1.
  static int32_t hat_angle(Uint8 hat) {
    switch (hat) {
      case SDL_HAT_UP: return 0;
      case SDL_HAT_RIGHTUP: return 4500;
      case SDL_HAT_RIGHT: return 9000;
      case SDL_HAT_RIGHTDOWN: return 13500;
      case SDL_HAT_DOWN: return 18000;
      case SDL_HAT_LEFTDOWN: return 22500;
      case SDL_HAT_LEFT: return 27000;
      case SDL_HAT_LEFTUP: return 31500;
      default: return -1;
    }
  }
  static di_object object(di_object_kind kind, int32_t offset, uint32_t type, int32_t id, const char* name) {
    di_object o;
    o.kind = kind;
    o.offset = offset;
    o.type = type;
    o.type_id = id;
    o.name = pooled_string(name);
    return o;
  }
  // Every open pad of the layer, to tell which attached pads are someone else's slot.
  static node_vector<sdl_device*>& pads() {
    static node_vector<sdl_device*> all;
    return all;
  }
  // A slot whose own pad is detached holds nothing, so it does not block another slot from taking
  // a pad.
  bool holds(SDL_JoystickID id) const {
    return joystick_ != nullptr && SDL_JoystickGetAttached(joystick_) && SDL_JoystickInstanceID(joystick_) == id;
  }
  // A pad gone from its socket: once pads were plugged in or out since the last look, opens the
  // attached pad of the same GUID that no other slot holds, in place of the lost handle.
  bool reopen() {
    // Without this test each acquire on a missing pad would walk the whole joystick list.
    if (pad_changes_seen_ == pad_changes) return false;
    // Noted before the search, so a search without a match is not repeated until the next plug
    // event.
    pad_changes_seen_ = pad_changes;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
      const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
      if (std::memcmp(&guid_, &guid, sizeof guid_) != 0) continue;
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      bool taken = false;
      // Two pads of one model can share a GUID, so the instance id decides. If slot A lost its pad
      // while slot B still has one, B's pad is skipped and A takes the other.
      for (const sdl_device* other : pads()) taken = taken || (other != this && other->holds(id));
      if (taken) continue;
      SDL_Joystick* j = SDL_JoystickOpen(i);
      if (j == nullptr) continue;
      // The old handle is closed after the new one has opened; if opening fails, joystick_ still
      // points to a valid handle for the calls that use it.
      SDL_JoystickClose(joystick_);
      joystick_ = j;
      // The effect keeps its own copy of the handle, which was closed just above.
      if (effect_) effect_->rebind(j);
      return true;
    }
    return false;
  }
  // Focus lost or the joystick gone: access is lost until acquired again.
  bool check_access() {
    // This function just withdraws access. acquire is the one place that grants it, so a returning
    // focus alone does not resume reading.
    if (joystick_ && !SDL_JoystickGetAttached(joystick_)) acquired_ = false;
    if (!backend_.foreground()) acquired_ = false;
    return acquired_;
  }

  // Asked for the focus on each access check, so the backend must outlive its devices.
  sdl_input_backend& backend_;
  uint8_t kind_;
  SDL_Joystick* joystick_ = nullptr;
  // Null when there is no effect; effect_handle owns the object and clears this pointer on
  // deletion.
  sdl_effect* effect_ = nullptr;
  bool acquired_ = false;
  SDL_JoystickGUID guid_{};
  uint32_t pad_changes_seen_ = 0;
};

}  // namespace

sdl_input_backend::sdl_input_backend(SDL_Window* window, bool windowed) : window_(window), windowed_(windowed) {
  // A failure is kept in ok_ for ok() and enum_devices to report, since the constructor returns
  // nothing.
  ok_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) == 0;
  if (ok_) SDL_AddEventWatch(event_watch, nullptr);
}

sdl_input_backend::~sdl_input_backend() {
  // SDL counts subsystem starts, so a failed start must not be matched by a quit. The watch goes
  // first, before the event subsystem it hangs on.
  if (ok_) {
    SDL_DelEventWatch(event_watch, nullptr);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
  }
}

bool sdl_input_backend::foreground() const {
  return window_ == nullptr || (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

di_result sdl_input_backend::enum_devices(node_vector<di_device_instance>& devices) {
  // On this path the caller's list is left as it was.
  if (!ok_) return di_result::not_initialized;
  devices.clear();
  di_device_instance mouse;
  mouse.kind = di_kind_mouse;
  mouse.name = pooled_string("Mouse");
  // Mouse and keyboard are listed without asking SDL whether one is attached, and they come before
  // the pads.
  devices.push_back(mouse);
  di_device_instance keyboard;
  keyboard.kind = di_kind_keyboard;
  keyboard.system_keyboard = true;
  keyboard.name = pooled_string("Keyboard");
  devices.push_back(keyboard);
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    di_device_instance j;
    j.kind = di_kind_joystick;
    // Valid for SDL's list as it stands now, so create_device should follow before pads are
    // plugged in or out.
    j.backend_index = i;
    const char* name = SDL_JoystickNameForIndex(i);
    // SDL may have no name for a pad and then returns null.
    j.name = pooled_string(name ? name : "Joystick");
    devices.push_back(j);
  }
  return di_result::ok;
}

// On success the new device is handed over through device; a pad that does not open leaves null
// there and an error as the result.
di_result sdl_input_backend::create_device(const di_device_instance& instance, di_raw_device*& device) {
  auto* d = new sdl_device(*this, instance);
  if (!d->opened()) {
    delete d;
    device = nullptr;
    return di_result::device_not_registered;
  }
  device = d;
  return di_result::ok;
}

bool sdl_input_backend::cursor_and_window(int32_t& x, int32_t& y, int32_t& left, int32_t& top, int32_t& width,
                                          int32_t& height) {
  // Without a window the output values stay untouched, so the result must be checked before they
  // are used.
  if (!window_) return false;
  int cx = 0, cy = 0, wx = 0, wy = 0, ww = 0, wh = 0;
  // Cursor and window position are both in screen coordinates, so they can be subtracted: a cursor
  // at x 500 and a window at 400 put it 100 inside.
  SDL_GetGlobalMouseState(&cx, &cy);
  SDL_GetWindowPosition(window_, &wx, &wy);
  SDL_GetWindowSize(window_, &ww, &wh);
  x = cx;
  y = cy;
  left = wx;
  top = wy;
  width = ww;
  height = wh;
  return true;
}

}  // namespace zv
