/*
 * Scores chains of moves and passes the results to the subtitle line and the score text. One
 * shared style_state holds the table, the queue, the total and the displayed number, while g_hooks
 * holds the callbacks to the outside. award_style_bonus queues a move with its worth frozen and
 * then halves that worth; style_bonus_frame_advance later banks the queue into the total, moves
 * the displayed number toward it and lets the worths recover. Points reach the total only through
 * that frame step, and style_bonus_level_init resets the scores and localises the texts again.
 */
#include "frontend/style/style_bonus.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/base/error_report.h"
#include "core/base/pooled_string.h"
#include "core/config/localizer.h"
#include "frontend/subtitles/subtitles.h"
#include "frontend/widgets/widget.h"

namespace zv {

namespace {

// base_worth is the ceiling that recovery returns to and worth the current value. last_change is
// the world time of the last halving or doubling, from which the next recovery period is measured.
struct style_entry {
  char text[style_text_size];
  float base_worth;
  float worth;
  float last_change;
};

// worth is a copy taken at the award, so halving or recovering the entry afterwards does not alter
// what a queued move will pay.
struct style_award {
  int index;
  int points;
  float worth;
};

struct default_entry {
  const char* text;
  float worth;
};

constexpr default_entry defaults[style_bonus_count] = {
    {"Airball", 0.0f},        {"Punch", 1.0f},          {"Punch C", 1.0f},
    {"Dragon Punch", 1.0f},   {"Dragon Kick", 1.0f},    {"PP", 1.0f},
    {"PPP", 1.0f},            {"PKK", 1.0f},            {"PKJ", 1.0f},
    {"PKP", 1.0f},            {"PKW", 1.0f},            {"PPK", 1.0f},
    {"PPW", 1.0f},            {"PPJ", 1.0f},            {"PJJ", 1.0f},
    {"PJP", 2.0f},            {"PJK", 2.0f},            {"PK", 1.5f},
    {"Punch L", 1.0f},        {"Punch R", 1.0f},        {"Punch B", 1.0f},
    {"Kick", 1.0f},           {"KK", 1.0f},             {"Saturday Night Fever", 1.5f},
    {"KPP", 1.5f},            {"KPK", 1.5f},            {"KPJ", 1.5f},
    {"KKK", 1.0f},            {"KKP", 1.5f},            {"KKW", 2.0f},
    {"KKJ", 2.0f},            {"KJJ", 2.0f},            {"KJP", 2.0f},
    {"KJK", 1.0f},            {"Kick L", 1.0f},         {"Kick R", 1.0f},
    {"Kick B", 1.0f},         {"Kick C", 1.0f},         {"Grapple Punch", 2.0f},
    {"Sacrifice Throw", 3.0f}, {"Tie Up", 0.5f},        {"Web Ball", 1.0f},
    {"Gourdel Bomb", 1.0f},   {"Web Yank", 2.0f},       {"Web Dome", 0.5f},
    {"Web Zap", 1.0f},        {"Flying Kick", 0.5f},    {"Flying Punch", 0.5f},
    {"Cannonball", 4.0f},     {"High speed dirt", 4.0f}, {"Boom", 0.5f},
    {"Flying Object", 1.0f},  {"Zip Line Smackdown", 2.0f},
};

constexpr float chain_window = 0.5f;
constexpr float recovery_period = 30.0f;
constexpr uint32_t count_up_divisor = 2;  // the count-up factor of 0.5
constexpr int min_award_value = 5;
constexpr size_t chain_text_size = 1024;  // 1023 characters and the end

void copy_text(char (&to)[style_text_size], const char* from) {
  std::strncpy(to, from, style_text_size - 1);
  // strncpy leaves no terminator when the source fills the space, so the last byte is always set
  // here.
  to[style_text_size - 1] = '\0';
}

struct style_state {
  style_state() {
    restore();
    chain_text[0] = '\0';
  }
  // Resets the table alone; the queue, the total, the displayed number and the chain text keep
  // their values.
  void restore() {
    for (int i = 0; i < style_bonus_count; ++i) {
      copy_text(entries[i].text, defaults[i].text);
      entries[i].base_worth = entries[i].worth = defaults[i].worth;
      entries[i].last_change = 0.0f;
    }
  }

  style_entry entries[style_bonus_count];
  style_award queue[style_chain_length] = {};
  int count = 0;
  uint32_t total = 0;
  uint32_t displayed = 0;
  float last_award_time = 0.0f;
  char chain_text[chain_text_size];
};

style_state& state() {
  // Built on first use, so the table is already filled for whichever function is called first.
  static style_state s;
  return s;
}

style_bonus_hooks g_hooks;

float world_time() {
  auto f = get_widget_game_hooks().world_time;
  return f != nullptr ? f() : 0.0f;
}

bool option_on() { return g_hooks.show_style_score != nullptr && g_hooks.show_style_score(); }
bool demo_playing() { return g_hooks.demo_playing != nullptr && g_hooks.demo_playing(); }

bool valid_index(int index, const char* operation) {
  if (index >= 0 && index < style_bonus_count) return true;
  warningf("%s: style bonus %d is not one of 0..%d", operation, index, style_bonus_count - 1);
  return false;
}

// The localised text of "$" + name, cut to the entry's 31 characters.
void localise_into(char (&to)[style_text_size], const char* name) {
  pooled_string key("$");
  key += name;
  pooled_string out;
  if (localizer::instance != nullptr) {
    localizer::instance->resolve(key, out);
  } else {
    // No table: resolved as an empty one would, so a "$$" text loses one "$" and stays the same
    // from one level load to the next.
    out = key.c_str()[1] == '$' ? pooled_string(key.c_str() + 1) : key;
  }
  copy_text(to, out.c_str());
}

// points x worth truncated, at least 5; computed wide so huge points cannot overflow.
int64_t award_value(const style_award& a) {
  const double v = std::trunc(static_cast<double>(a.points) * static_cast<double>(a.worth));
  // Written as a negated comparison because every comparison with NaN is false: a NaN worth falls
  // to the minimum instead of reaching the integer cast below.
  if (!(v >= static_cast<double>(min_award_value))) return min_award_value;  // NaN too
  return v > static_cast<double>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                        : static_cast<int64_t>(v);
}

int64_t chain_sum() {
  int64_t sum = 0;
  // Each value is at most the int32_t maximum and the queue holds 8, so neither this sum nor its
  // product with the count can overflow 64 bits.
  for (int i = 0; i < state().count; ++i) sum += award_value(state().queue[i]);
  return sum;
}

// Appends text while room is left, always ending the buffer.
void append(char* buffer, size_t& used, const char* text) {
  const size_t n = std::strlen(text);
  // used never exceeds chain_text_size - 1, which keeps this unsigned subtraction from wrapping;
  // one byte stays reserved for the end.
  const size_t room = chain_text_size - 1 - used;
  const size_t k = n < room ? n : room;
  std::memcpy(buffer + used, text, k);
  used += k;
  buffer[used] = '\0';
}

}  // namespace

// Copies all the entries, so set_score_text is replaced too and a score text hook set earlier is
// lost unless the caller carries it over.
void set_style_bonus_hooks(const style_bonus_hooks& hooks) { g_hooks = hooks; }
void set_style_score_text_hook(void (*set_score_text)(const char* text)) { g_hooks.set_score_text = set_score_text; }
const style_bonus_hooks& get_style_bonus_hooks() { return g_hooks; }

void award_style_bonus(int index, int points) {
  if (!valid_index(index, "award_style_bonus")) return;
  style_state& s = state();
  // Leaves before anything changes, so a dropped award does not prolong the chain by renewing
  // last_award_time either.
  if (s.count >= style_chain_length) return;
  style_entry& e = s.entries[index];
  const float now = world_time();
  // Must come before the halving below: two 10-point awards of an entry worth 1.0 queue 1.0 and
  // 0.5, which makes 10 + 5.
  s.queue[s.count++] = style_award{index, points, e.worth};
  s.last_award_time = now;
  e.worth *= 0.5f;
  e.last_change = now;
  if (option_on()) style_bonus_show();
}

void style_bonus_frame_advance() {
  style_state& s = state();
  const float now = world_time();
  // Strictly greater, so a gap of exactly 0.5 s keeps the chain open. With an empty queue the
  // block adds 0 and changes nothing, so it may run on every idle frame.
  if (now - s.last_award_time > chain_window) {
    const int64_t added = style_bonus_pending_points();
    // Added in 64 bits and then held at the uint32_t maximum, so a huge chain stops the total
    // there instead of wrapping it to a small number.
    const uint64_t sum = static_cast<uint64_t>(s.total) + static_cast<uint64_t>(added > 0 ? added : 0);
    s.total = sum > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(sum);
    s.count = 0;
  }
  // Comes after the banking, so the display starts to move in the same frame in which the chain
  // ends.
  if (s.displayed < s.total) {
    // Half the distance truncated, exactly, whatever its size.
    uint32_t step = (s.total - s.displayed) / count_up_divisor;
    // Without this minimum a distance of 1 would give a step of 0 and the display would stay one
    // short of the total.
    if (step < 1) step = 1;
    s.displayed = s.total - s.displayed < step ? s.total : s.displayed + step;
    if (option_on() && g_hooks.set_score_text != nullptr) {
      char text[16];
      std::snprintf(text, sizeof text, "%u", s.displayed);
      g_hooks.set_score_text(text);
    }
  }
  for (int i = 0; i < style_bonus_count; ++i) style_bonus_recover(i);
}

void style_bonus_recover(int index) {
  if (index < 0 || index >= style_bonus_count) return;
  style_entry& e = state().entries[index];
  const float now = world_time();
  // Doubles once per call and restarts the period at now, so a long gap between frames still gives
  // one doubling. A worth of 0.125 with a base of 1.0 needs three periods.
  if (now - e.last_change >= recovery_period) {
    e.worth *= 2.0f;
    if (e.worth > e.base_worth) e.worth = e.base_worth;
    e.last_change = now;
  }
}

void style_bonus_level_init() {
  style_state& s = state();
  s.total = s.displayed = 0;
  s.count = 0;
  s.last_award_time = 0.0f;
  for (style_entry& e : s.entries) {
    e.worth = e.base_worth;
    e.last_change = 0.0f;
    // The key for this load is the text left by the previous one, so a localised result is itself
    // looked up next time. It is copied first because localise_into writes to e.text.
    char stored[style_text_size];
    copy_text(stored, e.text);
    localise_into(e.text, stored);
  }
}

void style_bonus_define(int index, const char* name, float worth) {
  if (!valid_index(index, "style_bonus_define")) return;
  style_entry& e = state().entries[index];
  localise_into(e.text, name != nullptr ? name : "");
  // last_change stays as it was; a recovery that falls due soon after is harmless because the
  // worth is already at its base.
  e.base_worth = e.worth = worth;
}

void style_bonus_show() {
  style_state& s = state();
  size_t used = 0;
  s.chain_text[0] = '\0';
  for (int i = 0; i < s.count; ++i) {
    if (i > 0) append(s.chain_text, used, " + ");
    append(s.chain_text, used, s.entries[s.queue[i].index].text);
  }
  char points[32];
  // Shows the amount already multiplied by the count, the same figure the chain would bank if it
  // ended now.
  std::snprintf(points, sizeof points, " (%lld)", static_cast<long long>(style_bonus_pending_points()));
  append(s.chain_text, used, points);
  // Only the display depends on the demo; chain_text above is built in any case.
  if (!demo_playing()) subtitle_show(s.chain_text, 1.0f, 1.0f, 1.0f, 1.0f);
}

uint32_t style_bonus_get_points() { return state().total; }

const char* style_bonus_get_name(int index) {
  return index >= 0 && index < style_bonus_count ? state().entries[index].text : "";
}

// Two awards of 10 points at worths 1.0 and 0.5 give 2 x (10 + 5) = 30. An empty queue gives 0.
int64_t style_bonus_pending_points() { return static_cast<int64_t>(state().count) * chain_sum(); }

void style_bonus_clear_queue() { state().count = 0; }

uint32_t style_bonus_displayed() { return state().displayed; }
int style_bonus_queued() { return state().count; }
float style_bonus_worth(int index) { return index >= 0 && index < style_bonus_count ? state().entries[index].worth : 0.0f; }
float style_bonus_base_worth(int index) {
  return index >= 0 && index < style_bonus_count ? state().entries[index].base_worth : 0.0f;
}
const char* style_bonus_chain_text() { return state().chain_text; }

void style_bonus_restore_table() { state().restore(); }

}  // namespace zv
