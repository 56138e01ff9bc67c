/*
 * Turns the attached mice, keyboards and joysticks into lists of scaled input values.
 * di_system::enumerate() opens the accepted devices and hands them to the input manager; each
 * di_device builds a record per usable object, and poll() refreshes the records from one state
 * buffer. Callers map an input code to a record index with find_input(), then read the value,
 * previous value or delta by that index. Pad codes go through a layout chosen by the global
 * di_controller_type. Failed setup calls are fatal, except that a lost device keeps its absolute
 * values until it can be acquired again.
 */
#include "hwl/input/di_input.h"

#include <cmath>
#include <cstring>

#include "core/base/error_report.h"
#include "core/base/ftol.h"

namespace zv {

// Picks the column of pad_layouts, or the raw numbering for 99. offset_for_code() reads it at each
// joystick lookup, so an index that find_input() gave before a change still names the old layout's
// input.
int32_t di_controller_type = 0;

namespace {

// The position in key_table is the key code, so reordering rows changes what the codes mean. The
// scan code is also the key's byte offset in the keyboard state.
struct key_entry {
  uint8_t scan;
  const char* name;
};

// Key codes 0 to 104 (PC scan codes; extended keys have the top bit set).
const key_entry key_table[key_code_count] = {
    {0x00, "NULL"},
    {0x1E, "A"}, {0x30, "B"}, {0x2E, "C"}, {0x20, "D"}, {0x12, "E"}, {0x21, "F"}, {0x22, "G"},
    {0x23, "H"}, {0x17, "I"}, {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x32, "M"}, {0x31, "N"},
    {0x18, "O"}, {0x19, "P"}, {0x10, "Q"}, {0x13, "R"}, {0x1F, "S"}, {0x14, "T"}, {0x16, "U"},
    {0x2F, "V"}, {0x11, "W"}, {0x2D, "X"}, {0x15, "Y"}, {0x2C, "Z"},
    {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"}, {0x07, "6"}, {0x08, "7"},
    {0x09, "8"}, {0x0A, "9"}, {0x0B, "0"},
    {0x2A, "LSHIFT"}, {0x36, "RSHIFT"}, {0x1D, "LCTRL"}, {0x9D, "RCTRL"}, {0x38, "LALT"},
    {0xB8, "RALT"}, {0xDB, "LWIN"}, {0xDC, "RWIN"},
    {0x1C, "ENTER"}, {0x01, "ESC"}, {0x0E, "BACK"}, {0x0F, "TAB"}, {0x39, "SPACE"},
    {0x0C, "DASH"}, {0x0D, "EQUAL"}, {0x1A, "LBRACE"}, {0x1B, "RBRACE"}, {0x2B, "BKSLASH"},
    {0x27, "COLON"}, {0x28, "QUOTE"}, {0x29, "TILDE"}, {0x33, "COMMA"}, {0x34, "PERIOD"},
    {0x35, "SLASH"},
    {0x3A, "CAPSLOCK"},
    {0x3B, "F1"}, {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"},
    {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"}, {0x57, "F11"}, {0x58, "F12"},
    {0xB7, "SYSRQ"}, {0x46, "SCROLL"}, {0xC5, "PAUSE"}, {0xC7, "HOME"}, {0xCF, "END"},
    {0xC9, "PGUP"}, {0xD1, "PGDOWN"}, {0xD2, "INS"}, {0xD3, "DEL"},
    {0xCD, "RIGHT"}, {0xCB, "LEFT"}, {0xD0, "DOWN"}, {0xC8, "UP"},
    {0x45, "NUMLOCK"}, {0xB5, "PADSLASH"}, {0x37, "STAR"}, {0x4A, "PAD MINUS"}, {0x4E, "PAD PLUS"},
    {0x9C, "PADENTER"},
    {0x4F, "PAD 1"}, {0x50, "PAD 2"}, {0x51, "PAD 3"}, {0x4B, "PAD 4"}, {0x4C, "PAD 5"},
    {0x4D, "PAD 6"}, {0x47, "PAD 7"}, {0x48, "PAD 8"}, {0x49, "PAD 9"},
    {0x52, "PAD 0"}, {0x53, "PAD Del"}, {0x56, "OEM_102"},
};

// Scan code -> key code (0 where no key code reaches it).
struct scan_index {
  uint8_t key[256] = {};
  scan_index() {
    // Starts at 1 because 0 means no key in this index. If two rows shared a scan code, the later
    // one would win.
    for (int32_t k = 1; k < key_code_count; ++k) key[key_table[k].scan] = static_cast<uint8_t>(k);
  }
};
const scan_index& scans() {
  static const scan_index index;
  return index;
}

// Pad layouts of the controller types 0, 1, 2, 3, 4 and -1 for the pad codes 0 to 20.
// A value >= 0 is a state offset; slot(n) is the JOYSTICK binding slot n; -1 no input.
constexpr int32_t B(int32_t n) { return joy_offset::buttons + n; }
// Slots run downwards from -100, so slot(4) is -104 and cannot be taken for a state offset or for
// -1.
constexpr int32_t slot(int32_t n) { return -100 - n; }
namespace jo = joy_offset;
// Rows are pad codes; columns are types 0 to 4, then type -1. B(10) is offset 58, ten button bytes
// after 48. Codes with the same offset in a column share one input record.
constexpr int32_t pad_layouts[21][6] = {
    /* 0 */ {jo::x, jo::pov0, jo::pov0, jo::pov0, jo::pov0, jo::pov0},
    /* 1 */ {jo::y, jo::pov1, jo::pov1, jo::pov1, jo::pov1, jo::pov1},
    /* 2 */ {jo::x, jo::x, jo::x, jo::x, jo::x, jo::x},
    /* 3 */ {jo::y, jo::y, jo::y, jo::y, jo::y, jo::y},
    /* 4 */ {jo::x, jo::x, jo::x, jo::x, jo::x, jo::x},
    /* 5 */ {jo::y, jo::y, jo::y, jo::y, jo::y, jo::y},
    /* 6 */ {B(10), B(8), B(8), B(8), B(9), slot(4)},
    /* 7 */ {jo::rx, jo::rz, jo::z, jo::rz, jo::rz, jo::rz},
    /* 8 */ {jo::ry, jo::slider0, jo::rz, jo::z, jo::slider0, jo::z},
    /* 9 */ {B(9), B(9), B(9), B(11), B(11), slot(10)},
    /* 10 */ {B(0), B(7), B(2), B(0), B(0), slot(0)},
    /* 11 */ {B(1), B(6), B(3), B(1), B(1), slot(2)},
    /* 12 */ {-1, -1, -1, -1, -1, -1},
    /* 13 */ {B(3), B(4), B(0), B(2), B(3), slot(1)},
    /* 14 */ {B(4), B(5), B(1), B(3), B(4), slot(3)},
    /* 15 */ {-1, -1, -1, -1, -1, -1},
    /* 16 */ {B(5), B(1), B(4), B(4), B(2), slot(9)},
    /* 17 */ {B(2), B(2), B(5), B(6), B(6), slot(7)},
    /* 18 */ {B(6), B(0), B(6), B(5), B(5), slot(8)},
    /* 19 */ {B(7), B(3), B(7), B(7), B(7), slot(6)},
    /* 20 */ {B(8), B(12), B(11), B(12), B(8), slot(5)},
};

struct result_text {
  di_result code;
  const char* text;
};
const result_text result_texts[] = {
    {di_result::ok, "DI_OK: The operation completed successfully."},
    {di_result::buffer_overflow, "DI_BUFFEROVERFLOW: The device buffer overflowed and some input was lost. "
                                 "(Also DI_NOEFFECT, DI_NOTATTACHED, DI_PROPNOEFFECT: the operation had no effect.)"},
    {di_result::polled_device, "DI_POLLEDDEVICE: The device is a polled device."},
    {di_result::download_skipped, "DI_DOWNLOADSKIPPED: The effect was not downloaded."},
    {di_result::effect_restarted, "DI_EFFECTRESTARTED: The effect was stopped and restarted."},
    {di_result::truncated, "DI_TRUNCATED: The parameters were beyond the device's limits and were cut."},
    {di_result::settings_not_saved, "DI_SETTINGSNOTSAVED: The settings could not be saved."},
    {di_result::truncated_and_restarted, "DI_TRUNCATEDANDRESTARTED: The parameters were cut and the effect restarted."},
    {di_result::write_protect, "DI_WRITEPROTECT: The data is write-protected."},
    {di_result::pending, "E_PENDING: Data is not yet available."},
    {di_result::unsupported, "DIERR_UNSUPPORTED: The function is not supported."},
    {di_result::no_interface, "DIERR_NOINTERFACE: The interface is not supported."},
    {di_result::pointer, "E_POINTER: An invalid pointer was passed."},
    {di_result::generic, "DIERR_GENERIC: An undetermined error occurred."},
    {di_result::no_aggregation, "DIERR_NOAGGREGATION: The object does not support aggregation."},
    {di_result::device_not_registered, "DIERR_DEVICENOTREG: The device is not registered."},
    {di_result::device_full, "DIERR_DEVICEFULL: The device is full."},
    {di_result::more_data, "DIERR_MOREDATA: Not all the requested data fitted the buffer."},
    {di_result::not_downloaded, "DIERR_NOTDOWNLOADED: The effect is not downloaded."},
    {di_result::has_effects, "DIERR_HASEFFECTS: The device still has effects."},
    {di_result::not_exclusive_acquired, "DIERR_NOTEXCLUSIVEACQUIRED: The device is not acquired in exclusive mode."},
    {di_result::incomplete_effect, "DIERR_INCOMPLETEEFFECT: The effect's parameters are incomplete."},
    {di_result::not_buffered, "DIERR_NOTBUFFERED: The device is not buffered."},
    {di_result::effect_playing, "DIERR_EFFECTPLAYING: The effect is playing."},
    {di_result::unplugged, "DIERR_UNPLUGGED: The device is no longer attached."},
    {di_result::report_full, "DIERR_REPORTFULL: The report is full."},
    {di_result::map_file_fail, "DIERR_MAPFILEFAIL: The mapping file could not be read or written."},
    {di_result::not_found, "DIERR_NOTFOUND: The object could not be found."},
    {di_result::access_denied, "DIERR_OTHERAPPHASPRIO: Another application has priority over the device."},
    {di_result::handle, "E_HANDLE: The handle is not valid."},
    {di_result::not_acquired, "DIERR_NOTACQUIRED: The device is not acquired."},
    {di_result::out_of_memory, "DIERR_OUTOFMEMORY: There is not enough memory."},
    {di_result::not_initialized, "DIERR_NOTINITIALIZED: The object is not initialised."},
    {di_result::input_lost, "DIERR_INPUTLOST: Access to the device was lost."},
    {di_result::invalid_param, "DIERR_INVALIDPARAM: An invalid parameter was passed."},
    {di_result::bad_driver_version, "DIERR_BADDRIVERVER: The driver is not compatible."},
    {di_result::acquired, "DIERR_ACQUIRED: The device is acquired, so the operation is not allowed."},
    {di_result::old_version, "DIERR_OLDDIRECTINPUTVERSION: A newer version of the input system is required."},
    {di_result::beta_version, "DIERR_BETADIRECTINPUTVERSION: The input system version is a pre-release."},
    {di_result::already_initialized, "DIERR_ALREADYINITIALIZED: The object is already initialised."},
};

// These failures mean that access to the device is gone, so poll() answers them with one reacquire
// and the constructor tolerates them from acquire().
bool lost(di_result r) {
  return r == di_result::input_lost || r == di_result::not_acquired || r == di_result::unplugged ||
         r == di_result::access_denied;
}

bool is_axis(di_object_kind k) {
  return k == di_object_kind::x_axis || k == di_object_kind::y_axis || k == di_object_kind::z_axis ||
         k == di_object_kind::rx_axis || k == di_object_kind::ry_axis || k == di_object_kind::rz_axis ||
         k == di_object_kind::slider;
}

int32_t read_i32(const node_vector<uint8_t>& state, int32_t at) {
  if (at < 0 || at + 4 > static_cast<int32_t>(state.size())) return 0;
  int32_t v;
  std::memcpy(&v, state.data() + at, 4);
  return v;
}

int8_t read_i8(const node_vector<uint8_t>& state, int32_t at) {
  if (at < 0 || at >= static_cast<int32_t>(state.size())) return 0;
  return static_cast<int8_t>(state[at]);
}

}  // namespace

// Codes up to write_protect pass, because di_failed() compares by enum order. The do-while makes
// the check a single statement, so it can stand under an unbraced if.
#define DI_CHECK(call)                                          \
  do {                                                          \
    const di_result r_ = (call);                                \
    if (di_failed(r_)) di_fatal(r_, __FILE__, __LINE__);        \
  } while (0)

const char* di_result_text(di_result r) {
  for (const result_text& t : result_texts) {
    if (t.code == r) return t.text;
  }
  return "Unknown";
}

void di_fatal(di_result r, const char* file, int line) {
  fatal_errorf("DirectInput failure: %s, %s line %d", di_result_text(r), file, line);
}

uint8_t key_code_scan_code(int32_t key_code) {
  return key_code >= 0 && key_code < key_code_count ? key_table[key_code].scan : 0;
}

const char* key_code_name(int32_t key_code) {
  return key_code >= 0 && key_code < key_code_count ? key_table[key_code].name : "";
}

const char* scan_code_name(int32_t scan_code) {
  if (scan_code == 0) return "NULL";
  if (scan_code < 0 || scan_code > 255) return "";
  const uint8_t k = scans().key[scan_code];
  return k ? key_table[k].name : "";
}

uint8_t di_device::scan_code_to_key(int32_t scan_code) {
  return scan_code >= 0 && scan_code <= 255 ? scans().key[scan_code] : 0;
}

// Gives the state offset of a pad code, or -1 for no input. Type 99 bypasses the layouts: codes 0
// to 11 are axes, hats and sliders, and 12 to 43 are buttons, so code 12 gives 48 and code 43
// gives 79.
int32_t pad_code_offset(int32_t type, int32_t code) {
  if (type == 99) {
    static constexpr int32_t raw[12] = {jo::x,    jo::y,    jo::z,    jo::rx,      jo::ry,      jo::rz,
                                        jo::pov0, jo::pov1, jo::pov2, jo::pov3, jo::slider0, jo::slider1};
    if (code >= 0 && code < 12) return raw[code];
    if (code >= 12 && code <= 43) return B(code - 12);
    return -1;
  }
  int32_t column;
  if (type >= 0 && type <= 4) {
    column = type;
  } else if (type == -1) {
    column = 5;
  } else {
    return -1;
  }
  if (code < 0 || code > 20) return -1;
  const int32_t v = pad_layouts[code][column];
  if (v >= -1) return v;
  // The button the player bound to a JOYSTICK slot; an unbound slot has none.
  key_bindings* kb = key_bindings::instance;
  if (!kb) return -1;
  // Undoes slot(): type -1 with code 6 finds -104, which gives slot 4. The first read below only
  // decides whether the slot is bound; the second supplies the offset returned.
  const int32_t s = -100 - v;
  const int32_t stored = kb->get(key_bindings::kind_joystick, 0, s);
  if (stored <= 0) return -1;
  return kb->get(key_bindings::kind_joystick, 1, s);
}

// The order matters: format, cooperative level and axis mode come before acquire(), since
// DirectInput refuses to change them on an acquired device, and the records must exist before the
// first poll(). A kind outside the three cases stops after creation and is never acquired here.
di_device::di_device(di_backend& backend, const di_device_instance& instance)
    : backend_(backend), instance_(instance) {
  DI_CHECK(backend_.create_device(instance_, device_));
  di_format format;
  uint32_t coop;
  switch (instance_.kind) {
    case di_kind_mouse:
      state_size_ = di_mouse_state_size;
      number_ = input_mouse_number;
      format = di_format::mouse;
      coop = di_coop_nonexclusive | di_coop_foreground;
      break;
    case di_kind_keyboard:
      state_size_ = di_keyboard_state_size;
      number_ = input_keyboard_number;
      format = di_format::keyboard;
      // The window mode is asked once, here, so a later switch between windowed and full screen
      // leaves this device's level as it was.
      coop = backend_.windowed() ? di_coop_nonexclusive | di_coop_foreground
                                 : di_coop_exclusive | di_coop_foreground | di_coop_no_win_key;
      break;
    case di_kind_joystick:
      state_size_ = di_joystick_state_size;
      number_ = 1;
      format = di_format::joystick;
      // DirectInput plays force feedback only on a device acquired exclusively.
      coop = di_coop_exclusive | di_coop_foreground;
      break;
    default:
      return;
  }
  DI_CHECK(device_->set_data_format(format));
  DI_CHECK(device_->set_cooperative_level(coop));
  if (instance_.kind == di_kind_joystick) DI_CHECK(device_->set_axis_mode_absolute());
  di_caps caps;
  DI_CHECK(device_->get_capabilities(caps));
  force_feedback_ = caps.force_feedback;
  node_vector<di_object> objects;
  DI_CHECK(device_->enum_objects(objects));
  inputs_.reserve(objects.size());
  for (const di_object& o : objects) {
    input_record rec;
    rec.object = o;
    if (o.kind == di_object_kind::button || o.kind == di_object_kind::key) {
      // A pressed byte 0x80 reads as -128, which converts to 1.
      rec.minimum = 0;
      rec.maximum = -128;
      rec.centre = 0;
    } else if (o.kind == di_object_kind::pov) {
      rec.minimum = 0xFFFF;
      rec.maximum = 0;
      rec.centre = 0;
    } else if (is_axis(o.kind)) {
      int32_t lo = 0;
      int32_t hi = 0;
      DI_CHECK(device_->get_range(o.type_id, lo, hi));
      if (lo != di_range_no_min && hi != di_range_no_max) {
        rec.minimum = lo;
        rec.maximum = hi;
        // The 64-bit difference keeps wide ranges from overflowing. Half the width, rounded down,
        // plus 1 puts the centre of -32768 to 32767 at 0 and that of 0 to 65535 at 32768.
        rec.centre = static_cast<int32_t>(lo + (static_cast<int64_t>(hi) - lo) / 2 + 1);
      } else {
        rec.minimum = 0;
        rec.maximum = 1;
        rec.centre = 0;
      }
    } else {
      // Skipped objects get no record, so an index into inputs_ need not match the object's place
      // in the device's own list.
      continue;
    }
    inputs_.push_back(rec);
  }
  const di_result a = device_->acquire();
  // Another program holding the device, or a device gone already, is retried at every poll.
  if (di_failed(a) && !lost(a)) di_fatal(a, __FILE__, __LINE__);
  current_.assign(static_cast<size_t>(state_size_), 0);
  previous_state_.assign(static_cast<size_t>(state_size_), 0);
  poll();
  // The second read moves the first one's values into previous. Without it a key held at startup,
  // value 1 against previous 0, would show a delta of 1.
  poll();
}

di_device::~di_device() {
  delete effect_;
  delete device_;
}

bool di_device::reacquire() { return !di_failed(device_->acquire()); }

// Used when a read failed: absolute values stay as they were with a delta of 0, so losing the
// device does not release a held button.
void di_device::keep_values() {
  for (input_record& r : inputs_) {
    if (r.object.type & di_rel_axis) {
      r.value = 0.0f;  // no movement was read
      r.previous = 0.0f;
    } else {
      r.previous = r.value;
    }
  }
}

// Each call shifts value into previous, so deltas span the time between two calls. A joystick is
// polled before its state is read, and a failure there keeps the old values, whereas a first
// get_state() failure other than a lost device is fatal.
void di_device::poll() {
  if (!device_ || state_size_ == 0) return;
  previous_state_ = current_;
  if (instance_.kind == di_kind_joystick) {
    di_result r = device_->poll();
    if (lost(r)) {
      if (!reacquire()) return keep_values();
      r = device_->poll();
    }
    if (di_failed(r)) return keep_values();
  }
  di_result r = device_->get_state(current_.data(), state_size_);
  if (lost(r)) {
    if (!reacquire()) return keep_values();
    r = device_->get_state(current_.data(), state_size_);
    if (di_failed(r)) {
      // The failed read may have overwritten part of the buffer, so the state from before this
      // poll is put back.
      current_ = previous_state_;
      return keep_values();
    }
  } else if (di_failed(r)) {
    di_fatal(r, __FILE__, __LINE__);
  }
  for (input_record& rec : inputs_) {
    rec.previous = rec.value;
    const di_object& o = rec.object;
    if (o.kind == di_object_kind::pov) {
      const uint32_t raw = static_cast<uint32_t>(read_i32(current_, o.offset));
      // A low word of 0xFFFF is a centred hat, stored as -1 since 0 is a real direction. Otherwise
      // hundredths of a degree become radians: 9000 is 90 degrees, about 1.571.
      rec.value = (raw & 0xFFFFu) == 0xFFFFu ? -1.0f : static_cast<float>(raw) * 0.01f * 0.017453292f;
    } else if (o.type & di_abs_axis) {
      const int64_t d = static_cast<int64_t>(read_i32(current_, o.offset)) - rec.centre;
      float v = 0.0f;
      if (d != 0) {
        // Each side of the centre is scaled by its own width, so both ends reach 1 in size. With
        // -32768 to 32767 and centre 0, raw -16384 gives -16384 / 32768 = -0.5 and raw 32767 gives
        // 1.
        const int64_t span = d > 0 ? static_cast<int64_t>(rec.maximum) - rec.centre
                                   : static_cast<int64_t>(rec.centre) - rec.minimum;
        v = span == 0 ? 0.0f : static_cast<float>(d) / static_cast<float>(span);
      }
      rec.value = v;
    } else if (o.type & di_rel_axis) {
      rec.value = static_cast<float>(read_i32(current_, o.offset)) * 0.5f;
      // The count is already a movement, so with previous at 0 get_delta() returns all of it: 6
      // counts give 3.
      rec.previous = 0.0f;
    } else if (o.type & (di_push_button | di_toggle_button)) {
      const int32_t span = rec.maximum - rec.minimum;
      // A pressed byte gives (-128 - 0) / -128 = 1, and a byte of 0 gives 0.
      rec.value = span == 0 ? 0.0f
                            : static_cast<float>(read_i8(current_, o.offset) - rec.centre) / static_cast<float>(span);
    } else {
      fatal_error_cstr("Attempted to query DirectInput data object with an unsupported type.");
    }
  }
}

// Translates an input code to the offset at which poll() reads it, or -1. Mouse codes 0 to 2 are
// the 4-byte axes at 0, 4 and 8, and 3 to 10 the button bytes 12 to 19. Keyboard code 0 is
// refused, because its scan code 0 would otherwise pass as an offset.
int32_t di_device::offset_for_code(int32_t code) const {
  switch (instance_.kind) {
    case di_kind_mouse:
      if (code >= 0 && code <= 2) return code * 4;
      if (code >= 3 && code <= 10) return 12 + (code - 3);
      return -1;
    case di_kind_keyboard:
      if (code <= 0 || code >= key_code_count) return -1;
      return key_code_scan_code(code);
    case di_kind_joystick:
      return pad_code_offset(di_controller_type, code);
    default:
      return -1;
  }
}

// Returns the first record at the code's offset. The -1 for no match can be passed on, since the
// value readers answer 0 for an index out of range.
int32_t di_device::find_input(int32_t input_code) {
  const int32_t offset = offset_for_code(input_code);
  if (offset < 0) return -1;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    if (inputs_[i].object.offset == offset) return static_cast<int32_t>(i);
  }
  return -1;
}

float di_device::get_value(int32_t index, int32_t input_code) {
  if (index < 0 || index >= get_input_count()) return 0.0f;
  const input_record& rec = inputs_[static_cast<size_t>(index)];
  if (rec.object.kind == di_object_kind::pov) {
    // The code picks which part of the hat's angle is wanted. Angles run clockwise from up, so up
    // reads 0 horizontally and -1 vertically, while right, at 90 degrees, reads 1 and 0.
    const int32_t c = input_code;
    const bool horizontal = c == 0 || c == 2 || c == 4 || c == 7;
    const bool vertical = c == 1 || c == 3 || c == 5 || c == 8;
    if (horizontal || vertical) {
      if (rec.value < 0.0f) return 0.0f;
      return horizontal ? std::sin(rec.value) : -std::cos(rec.value);
    }
    return rec.value;
  }
  // Mouse positions come from the live cursor, not the record, scaled to a 640 by 480 screen: 320
  // pixels into a window 1280 wide reads 160. The test is on the record index, so x and y must be
  // the mouse's first two records.
  if (instance_.kind == di_kind_mouse && (index == 0 || index == 1)) {
    int32_t x, y, left, top, width, height;
    if (!backend_.cursor_and_window(x, y, left, top, width, height)) return 0.0f;
    // A minimised window has no size: the position reads 0.
    if (index == 0) return width > 0 ? 640.0f / static_cast<float>(width) * static_cast<float>(x - left) : 0.0f;
    return height > 0 ? 480.0f / static_cast<float>(height) * static_cast<float>(y - top) : 0.0f;
  }
  return rec.value;
}

// Returns the number as poll() stored it, so a hat gives its angle in radians or -1 here, not the
// sine or cosine of get_value().
float di_device::get_previous_value(int32_t index, int32_t) {
  if (index < 0 || index >= get_input_count()) return 0.0f;
  return inputs_[static_cast<size_t>(index)].previous;
}

// For a relative mouse axis this is the movement poll() read, not the change in the cursor
// position that get_value() reports.
float di_device::get_delta(int32_t index, int32_t) {
  if (index < 0 || index >= get_input_count()) return 0.0f;
  const input_record& rec = inputs_[static_cast<size_t>(index)];
  return rec.value - rec.previous;
}

// The level is not clamped, so callers must keep it from 0 to 1; 0.5 becomes magnitude 5000. The
// effect is made on first use and kept, so later calls only change its strength and start it
// again. If it cannot be made, the next call tries again.
void di_device::set_vibration(float level) {
  if (!force_feedback_ || !device_) return;
  const int32_t magnitude = ftol_truncate(level * 10000.0f);
  if (effect_ && !effect_->is_constant_force()) {
    delete effect_;
    effect_ = nullptr;
  }
  if (effect_) {
    effect_->set_magnitude(magnitude);
  } else {
    effect_ = device_->create_constant_effect(magnitude);
    if (!effect_) return;
  }
  effect_->download();
  effect_->start(1);
}

void di_device::stop_vibration() {
  if (force_feedback_ && effect_) effect_->stop();
}

di_system::di_system(di_backend& backend) : backend_(backend) { instance = this; }

di_system::~di_system() {
  for (di_device* d : handles_) d->release();
  // Another di_system constructed later may have taken over instance, and clearing it then would
  // hide that one.
  if (instance == this) instance = nullptr;
}

// The checks come before creation, so skipped devices are never opened. Joysticks are numbered
// from 1 in the order the backend reports them, and those past input_max_joysticks are dropped.
void di_system::enumerate(input_manager& manager) {
  node_vector<di_device_instance> found;
  DI_CHECK(backend_.enum_devices(found));
  int32_t joysticks = 0;
  for (const di_device_instance& inst : found) {
    if (inst.kind == di_kind_keyboard && !inst.system_keyboard) continue;
    if (inst.kind == di_kind_joystick && joysticks >= input_max_joysticks) continue;
    if (inst.kind != di_kind_mouse && inst.kind != di_kind_keyboard && inst.kind != di_kind_joystick) continue;
    auto* d = new di_device(backend_, inst);
    if (inst.kind == di_kind_joystick) d->set_device_number(++joysticks);
    // This reference belongs to handles_; the destructor releases it.
    d->add_ref();
    handles_.push_back(d);
    manager.add_device(d);
  }
}

}  // namespace zv
