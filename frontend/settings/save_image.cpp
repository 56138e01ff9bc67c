/*
 * Keeps a save slot and the whole save file as plain byte arrays and turns fixed offsets in them
 * into typed values. Defaults flow from the start-up options into a slot, from that slot into the
 * eight slot areas of a fresh image, and later back and forth between the image and a working
 * slot. The typed slot accessors share one bounds check, while calls taking a slot, difficulty or
 * option index refuse a bad index quietly. Bytes taken from a file are copied in unexamined, so
 * the stamp has to be checked before the slots are believed.
 */
#include "frontend/settings/save_image.h"

#include <bit>

#include "core/base/error_report.h"
#include "core/config/startup_options.h"

namespace zv {
namespace {

constexpr uint32_t ability_defaults_at = save_slot::abilities_at;
// ENABLE_WEB_SHOT .. ENABLE_DIRECTIONAL_DODGE: the advanced forms start locked.
constexpr uint8_t ability_defaults[14] = {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1};
// Three thresholds per training course, in seconds, in the courses' order.
constexpr float training_defaults[30] = {90.0f,  120.0f, 165.0f, 105.0f, 135.0f, 180.0f, 120.0f, 160.0f,
                                         200.0f, 90.0f,  120.0f, 165.0f, 105.0f, 150.0f, 180.0f, 120.0f,
                                         165.0f, 225.0f, 75.0f,  120.0f, 165.0f, 150.0f, 180.0f, 210.0f,
                                         150.0f, 195.0f, 240.0f, 60.0f,  100.0f, 150.0f};

// Bytes a slot copy leaves alone.
constexpr bool is_unshared_reserved(uint32_t at) {
  // The words at 28..67 are missing from this list on purpose: a copy carries them. Bytes 6 and 7,
  // for instance, lie between the final-level flag at 5 and the level table at 8.
  return at == 6 || at == 7 || at == 163 || at == 499 || at == 506 || at == 507 || at == 537 || at == 543 ||
         (at >= 556 && at < 560);
}

void check_span(uint32_t at, uint32_t width) {
  // Subtracting from the size instead of adding to the offset keeps a huge offset from wrapping
  // round to a small sum. At 588 a width of 4 just fits; at 590 only 2 bytes are left, so it is
  // reported.
  if (at > save_slot::size || width > save_slot::size - at) fatal_errorf("save slot field at %u out of the slot", at);
}

}  // namespace

// Without an options instance the member initialisers of slot_startup_values are the answer, for
// example difficulty 2 and classic controls on.
slot_startup_values current_startup_values() {
  slot_startup_values v;
  const startup_options* o = startup_options::instance;
  if (o == nullptr) return v;
  v.emulate_playthrough = o->ints[startup_int::EMULATE_PLAYTHROUGH];
  v.difficulty = o->ints[startup_int::DIFFICULTY];
  v.camera_auto_correct = o->flags[startup_flag::CAMERA_AUTO_CORRECT];
  v.camera_invert_lookaround = o->flags[startup_flag::CAMERA_INVERT_LOOKAROUND];
  v.show_style_points = o->flags[startup_flag::SHOW_STYLE_POINTS];
  v.combos_enabled = o->flags[startup_flag::COMBOS_ENABLED];
  v.classic_controls = o->flags[startup_flag::CLASSIC_CONTROLS];
  v.swap_swing_zip = o->flags[startup_flag::SWAP_SWING_ZIP];
  v.swap_l1_l2 = o->flags[startup_flag::SWAP_L1_L2];
  v.swap_dpad_analog = o->flags[startup_flag::SWAP_DPAD_ANALOG];
  v.invert_glider_controls = o->flags[startup_flag::INVERT_GLIDER_CONTROLS];
  v.hero_name = o->strings[startup_string::HERO_NAME];
  return v;
}

// --- save_slot -------------------------------------------------------------------------------------

save_slot::save_slot() { set_defaults(current_startup_values()); }

void save_slot::set_defaults(const slot_startup_values& s) {
  // Clearing first is what gives in_use 0, level 0 and zeroed reserved bytes; the lines below set
  // only the values that differ from zero or come from start-up.
  std::memset(bytes_, 0, sizeof bytes_);
  for (int d = 0; d < difficulty_count; ++d) set_max_level_unlocked(d, 1);
  for (uint32_t i = 0; i < sizeof ability_defaults; ++i) bytes_[ability_defaults_at + i] = ability_defaults[i];
  for (uint32_t i = 0; i < 30; ++i) set_f32(training_times_at + 4 * i, training_defaults[i]);
  set_i32(500, s.emulate_playthrough);
  // The slot holds the difficulty in 16 bits, so only the low half of the option survives: 65538
  // would be stored as 2.
  set_i16(difficulty_at, static_cast<int16_t>(static_cast<uint16_t>(s.difficulty)));
  set_f32(508, 0.9f);
  set_u8(524, s.camera_auto_correct ? 1 : 0);
  set_u8(525, s.camera_invert_lookaround ? 1 : 0);
  set_u8(526, s.show_style_points ? 1 : 0);
  set_u8(527, s.combos_enabled ? 1 : 0);
  set_f32(hero_health_at, 200.0f);
  set_f32(hero_web_at, 100.0f);
  set_u8(536, s.classic_controls ? 1 : 0);
  set_u8(540, s.swap_swing_zip ? 1 : 0);
  set_u8(541, s.swap_l1_l2 ? 1 : 0);
  set_u8(542, s.swap_dpad_analog ? 1 : 0);
  set_i32(vibration_at, 1);
  set_i32(552, s.invert_glider_controls ? 1 : 0);
  set_hero_name(s.hero_name.c_str());
}

void save_slot::copy_from(const save_slot& other) { copy_from_bytes(other.bytes_); }

void save_slot::copy_from_bytes(const uint8_t* bytes) {
  // The skipped bytes keep what the destination had, so two slots can differ in raw bytes after a
  // copy although their fields agree.
  for (uint32_t i = 0; i < size; ++i)
    if (!is_unshared_reserved(i)) bytes_[i] = bytes[i];
}

void save_slot::copy_to_bytes(uint8_t* bytes) const {
  // Must skip the same bytes as copy_from_bytes. Writing a slot into an image that was read from a
  // file thus leaves that file's reserved bytes as they were.
  for (uint32_t i = 0; i < size; ++i)
    if (!is_unshared_reserved(i)) bytes[i] = bytes_[i];
}

uint8_t save_slot::u8(uint32_t at) const {
  check_span(at, 1);
  return bytes_[at];
}
void save_slot::set_u8(uint32_t at, uint8_t v) {
  check_span(at, 1);
  bytes_[at] = v;
}
int16_t save_slot::i16(uint32_t at) const {
  check_span(at, 2);
  // The bytes load as unsigned, and the cast restores the sign: FF FF reads as -1.
  return static_cast<int16_t>(load_le16(bytes_ + at));
}
void save_slot::set_i16(uint32_t at, int16_t v) {
  check_span(at, 2);
  store_le16(bytes_ + at, static_cast<uint16_t>(v));
}
int32_t save_slot::i32(uint32_t at) const {
  check_span(at, 4);
  return static_cast<int32_t>(load_le32(bytes_ + at));
}
void save_slot::set_i32(uint32_t at, int32_t v) {
  check_span(at, 4);
  store_le32(bytes_ + at, static_cast<uint32_t>(v));
}
float save_slot::f32(uint32_t at) const {
  check_span(at, 4);
  // The bit pattern is moved, not the number converted: 1.0f is 0x3F800000 and lies in the record
  // as 00 00 80 3F.
  return std::bit_cast<float>(load_le32(bytes_ + at));
}
void save_slot::set_f32(uint32_t at, float v) {
  check_span(at, 4);
  store_le32(bytes_ + at, std::bit_cast<uint32_t>(v));
}

int32_t save_slot::max_level_unlocked(int d) const {
  // The range test comes before the cast, since a negative index would turn into a huge unsigned
  // one. Difficulty 2 reads at 8 + 4 * 2 = 16.
  return d >= 0 && d < difficulty_count ? i32(max_level_unlocked_at + 4 * static_cast<uint32_t>(d)) : 0;
}
void save_slot::set_max_level_unlocked(int d, int32_t level) {
  if (d >= 0 && d < difficulty_count) set_i32(max_level_unlocked_at + 4 * static_cast<uint32_t>(d), level);
}

float save_slot::option_value(int i) const {
  // Option 13 is the last, at 68 + 52 = 120, and ends right before the combos at 124.
  return i >= 0 && i < option_count ? f32(option_values_at + 4 * static_cast<uint32_t>(i)) : 0.0f;
}
void save_slot::set_option_value(int i, float v) {
  if (i >= 0 && i < option_count) set_f32(option_values_at + 4 * static_cast<uint32_t>(i), v);
}

pooled_string save_slot::hero_name() const {
  const char* text = reinterpret_cast<const char*>(bytes_ + hero_name_at);
  // The length is bounded because a name read from a file may fill all 32 bytes with no zero, and
  // the field ends where the slot ends.
  return pooled_string(text, static_cast<int>(strnlen(text, hero_name_size)));
}

void save_slot::set_hero_name(const char* text) {
  // Zeroing the field removes the tail of a longer old name and supplies the terminator, as at
  // most 31 characters follow. It also means text must not point into this slot's own name. Null
  // leaves the name empty.
  std::memset(bytes_ + hero_name_at, 0, hero_name_size);
  if (text != nullptr) std::memcpy(bytes_ + hero_name_at, text, strnlen(text, hero_name_size - 1));
}

int32_t save_slot::bonus_total() const {
  int32_t total = 0;
  // Counters may be negative, and so may the total. Its largest value is 104 * 32767 = 3407768,
  // well within 32 bits.
  for (uint32_t i = 0; i < mission_bonus_count; ++i) total += i16(mission_bonuses_at + 2 * i);
  return total;
}

// --- save_file_image -------------------------------------------------------------------------------

void save_file_image::make_fresh(const slot_startup_values& startup) {
  // write_slot skips the reserved bytes, so this is the step that zeroes them; it also provides
  // the zero that ends the stamp, which is copied without its terminator.
  std::memset(bytes_, 0, sizeof bytes_);
  std::memcpy(bytes_, stamp_text, std::strlen(stamp_text));
  const save_slot fresh(startup);
  for (int k = 0; k < slot_count; ++k) write_slot(k, fresh);
  // Zero would name the first slot as the one written last, so "none" needs its own value.
  set_last_slot(-1);
}

void save_file_image::overwrite_start(const uint8_t* data, uint32_t n) {
  // A block shorter than the image leaves the rest of the old contents in place; anything beyond
  // 4792 bytes is dropped.
  if (data != nullptr && n > 0) std::memcpy(bytes_, data, n < size ? n : size);
}

bool save_file_image::stamp_matches() const {
  const char* stamp = reinterpret_cast<const char*>(bytes_);
  const size_t len = strnlen(stamp, stamp_size);
  // Comparing lengths first rejects a stamp that merely begins with the right text, and keeps
  // memcmp within the bytes strnlen has covered. What follows the first zero is ignored.
  return len == std::strlen(stamp_text) && std::memcmp(stamp, stamp_text, len) == 0;
}

void save_file_image::read_slot(int k, save_slot& out) const {
  // For an index outside 0..7 out is left untouched, so it gives a fresh slot's answers only if
  // the caller passed a fresh one. Slot 3 starts at 32 + 592 * 3 = 1808.
  if (valid_slot(k)) out.copy_from_bytes(bytes_ + slots_at + save_slot::size * static_cast<uint32_t>(k));
}

void save_file_image::write_slot(int k, const save_slot& slot) {
  if (valid_slot(k)) slot.copy_to_bytes(bytes_ + slots_at + save_slot::size * static_cast<uint32_t>(k));
}

bool save_file_image::slot_in_use(int k) const {
  // Any nonzero byte counts as used, though set_slot_in_use writes just 0 or 1. For slot 1 the
  // flag is at 32 + 592 + 4 = 628.
  return valid_slot(k) && bytes_[slots_at + save_slot::size * static_cast<uint32_t>(k) + save_slot::in_use_at] != 0;
}

void save_file_image::set_slot_in_use(int k, bool v) {
  if (valid_slot(k)) bytes_[slots_at + save_slot::size * static_cast<uint32_t>(k) + save_slot::in_use_at] = v ? 1 : 0;
}

int32_t save_file_image::slot_level(int k) const {
  // The level is the slot's first field, so no field offset is added. A 0 may mean level 0, a
  // fresh slot or a bad index; slot_in_use tells them apart.
  return valid_slot(k) ? static_cast<int32_t>(load_le32(bytes_ + slots_at + save_slot::size * static_cast<uint32_t>(k)))
                       : 0;
}

int save_file_image::used_slot_count() const {
  int n = 0;
  for (int k = 0; k < slot_count; ++k) n += slot_in_use(k) ? 1 : 0;
  return n;
}

save_file_image::save_time save_file_image::time() const {
  save_time t;
  for (uint32_t i = 0; i < 7; ++i) t.part[i] = static_cast<int16_t>(load_le16(bytes_ + save_time_at + 2 * i));
  return t;
}

void save_file_image::set_time(const save_time& t) {
  for (uint32_t i = 0; i < 7; ++i) store_le16(bytes_ + save_time_at + 2 * i, static_cast<uint16_t>(t.part[i]));
}

uint32_t save_file_image::byte_sum() const {
  uint32_t sum = 0;
  // The sum cannot overflow: 4792 * 255 is 1221960.
  for (uint8_t b : bytes_) sum += b;
  return sum;
}

}  // namespace zv
