/*
 * Fills a list of text lines from a file or from calls, hands them out in a circle and can turn
 * them into child widgets. A read fetches the whole file into a buffer, lets one of two splitters
 * cut it into a temporary result, then appends that result to the lines already held. The line
 * limit therefore covers file lines and added lines together. Showing the lines is a separate step
 * that works on the list as it stands, so lines added afterwards get no child of their own.
 */
#include "frontend/widgets/text_file_widget.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/base/debug_print.h"
#include "core/base/error_report.h"
#include "core/files/file_manager.h"
#include "core/files/os_file.h"
#include "frontend/widgets/text_widgets.h"

namespace zv {

namespace {

// The cast matters: isspace is undefined for negative values other than EOF, which bytes from 128
// up become where char is signed.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The line's bytes as a text: cut to the longest a read line holds, and at a zero byte.
node_string line_text(const uint8_t* p, int32_t n, text_file_widget::split_result& out) {
  // The flag is only raised here, so a single warning can be given after the whole file is split.
  if (n > text_file_widget::max_line_length) {
    n = text_file_widget::max_line_length;
    out.cut_long_line = true;
  }
  const char* c = reinterpret_cast<const char*>(p);
  // The bytes lie in the middle of the file's buffer with no terminator after them, so the length
  // must bound the search for a zero byte.
  return node_string(c, strnlen(c, static_cast<size_t>(n)));
}

void keep(node_string&& line, int number, int selector, int room, text_file_widget::split_result& out) {
  // The selector is checked before the room, so a line nobody asked for never counts as dropped.
  if (selector != -1 && selector != number) return;
  if (static_cast<int>(out.lines.size()) >= room) {
    out.dropped_lines = true;
    return;
  }
  out.lines.push_back(std::move(line));
}

void trim(node_string& s) {
  static const char set[] = " \n\t\r";
  const size_t first = s.find_first_not_of(set);
  // Nothing but blanks. Past this point a character to keep exists, so find_last_not_of below
  // can't fail: " ab \n" is first cut to " ab", then to "ab".
  if (first == node_string::npos) {
    s.clear();
    return;
  }
  s.erase(s.find_last_not_of(set) + 1);
  s.erase(0, first);
}

}  // namespace

// Takes "ab\r\ncd\r" apart into "ab\r" and "\ncd\r": the line feed stays at the front of the
// second line until something trims it.
void text_file_widget::split_package_lines(const uint8_t* data, int32_t size, int selector, int room, split_result& out) {
  int number = 0;
  int32_t start = 0;
  for (int32_t i = 0; i < size; ++i) {
    if (data[i] != 13 && data[i] != 255) continue;
    const int32_t length = i + 1 - start;  // the end character included
    // A line of its end alone (or one character and its end) reads as one space.
    node_string line = length <= 2 ? node_string(1, ' ') : line_text(data + start, length, out);
    out.longest = std::max(out.longest, std::min(length, static_cast<int32_t>(max_line_length)));
    // Every line raises the number, the blank ones too, so a selector counts differently here than
    // in split_disk_lines.
    keep(std::move(line), ++number, selector, room, out);
    start = i + 1;
  }
  // A last line without its end is not a line here.
}

// Takes "ab\r\n\r\ncd" apart into "ab" and "cd", numbered 1 and 2: the middle line is empty once
// its carriage return is gone and is passed over before the number goes up.
void text_file_widget::split_disk_lines(const uint8_t* data, int32_t size, int selector, int room, split_result& out) {
  int number = 0;
  int32_t start = 0;
  while (start < size) {
    int32_t end = start;
    while (end < size && data[end] != 10) ++end;
    int32_t length = end - start;
    if (length > 0 && data[start + length - 1] == 13) --length;
    if (length > 0) {
      node_string line = line_text(data + start, length, out);
      out.longest = std::max(out.longest, std::min(length, static_cast<int32_t>(max_line_length)));
      keep(std::move(line), ++number, selector, room, out);
    }
    // Steps over the line feed. After a last line without one, start ends up past size, which also
    // ends the loop.
    start = end + 1;
  }
}

text_file_widget::text_file_widget(const char* name, widget* parent, float x, float y, const char* file_name)
    : widget(name, parent, x, y), file_name_(file_name) {
  loaded_ = read_file();
}

text_file_widget::text_file_widget(const char* name, widget* parent, float x, float y) : widget(name, parent, x, y) {}

text_file_widget::~text_file_widget() {
  close_handle();
  lines_.clear();
}

void text_file_widget::close_handle() {
  // The file manager may be gone already, or may have closed the handle itself, so both are
  // checked. Resetting to -1 makes a repeated call harmless.
  if (handle_ >= 0 && file_manager::instance != nullptr && file_manager::instance->is_open(handle_)) {
    file_manager::instance->close(handle_);
  }
  handle_ = -1;
}

// Appends to lines_ and never clears it. The result is left to the callers to store in loaded_.
bool text_file_widget::read_file() {
  longest_ = 0;
  split_result split;
  // Room left by the lines already held: with 1000 of them, 24 more fit.
  const int room = max_lines - static_cast<int>(lines_.size());
  file_manager* files = file_manager::instance;
  if (files != nullptr && files->has_level_package()) {
    close_handle();
    if (!files->exists(file_name_.c_str())) {
      debug_print("text file does not exist, check zv_paths");
      loaded_ = false;
      index_ = -1;
      return false;
    }
    handle_ = files->open(file_name_.c_str());
    if (handle_ < 0) {
      handle_ = -1;
      return false;
    }
    // A negative size would turn into a huge one in the conversion to size_t below, so it counts
    // as an empty file.
    file_size_ = std::max(files->get_size(handle_), 0);
    node_vector<uint8_t> bytes(static_cast<size_t>(file_size_));
    const int32_t got = file_size_ > 0 ? files->read(handle_, bytes.data(), file_size_) : 0;
    // A failed read may answer a negative count; clamped to 0 it yields no lines. A short read
    // splits only the bytes that arrived.
    split_package_lines(bytes.data(), std::clamp(got, 0, file_size_), selector_, room, split);
  } else {
    os_file file(file_name_, os_open_read);
    if (!file.is_open()) {
      loaded_ = false;
      index_ = -1;
      handle_ = -1;
      return false;
    }
    file_size_ = std::max(file.get_size(), 0);
    node_vector<uint8_t> bytes(static_cast<size_t>(file_size_));
    const int32_t got = file_size_ > 0 ? file.read(bytes.data(), file_size_) : 0;
    file.close();
    split_disk_lines(bytes.data(), std::clamp(got, 0, file_size_), selector_, room, split);
  }
  for (node_string& l : split.lines) lines_.push_back(std::move(l));
  longest_ = split.longest;
  if (split.cut_long_line) warningf("Text file %s: a line longer than 255 characters is cut to 255.", file_name_.c_str());
  if (split.dropped_lines) warningf("Text file %s: the lines after the 1024th are left out.", file_name_.c_str());
  return true;
}

float text_file_widget::get_height() const {
  float h = 0.0f;
  // The children are summed, not the lines, so the height is 0 until make_renderable has made
  // them.
  for (const widget* c : children()) h += c->get_height();
  return h;
}

const char* text_file_widget::get_line() {
  if (lines_.empty()) return nullptr;
  ++index_;
  if (index_ >= static_cast<int32_t>(lines_.size()) || index_ < 0) index_ = 0;
  return lines_[static_cast<size_t>(index_)].c_str();
}

const char* text_file_widget::peek_next_line() const {
  if (lines_.empty()) return nullptr;
  int32_t next = index_ + 1;
  if (next >= static_cast<int32_t>(lines_.size()) || next < 0) next = 0;
  return lines_[static_cast<size_t>(next)].c_str();
}

void text_file_widget::store(node_string line) {
  if (static_cast<int>(lines_.size()) >= max_lines) return;
  lines_.push_back(std::move(line));
}

void text_file_widget::add_line(const char* text) {
  store(node_string(text != nullptr ? text : ""));
  loaded_ = true;
}

void text_file_widget::add_large_line(const char* text, int width) {
  if (text == nullptr) text = "";
  loaded_ = true;
  // Nothing would ever fill a line.
  if (width < 1) {
    store(node_string(text));
    return;
  }
  const size_t n = std::strlen(text);
  node_string built;
  int k = 0;
  // Width 5 turns "hello big world" into "hello", "big" and "world". A blank that falls just where
  // a line is full is swallowed by the loop's own step.
  for (size_t j = 0; j < n; ++j) {
    if (k < width) {
      built += text[j];
      ++k;
      continue;
    }
    if (!is_space(text[j])) {
      // The word's characters from j back, as far as the line holds.
      size_t m = 0;
      // Counts text[j] too, though it isn't in built yet, so the cut takes one character more than
      // the word's part: "big w" with j on the "o" gives m = 2, leaving "big". j then lands on the
      // blank, and the loop steps past it.
      for (size_t i = j + 1; i-- > 0 && !is_space(text[i]) && m < built.size();) ++m;
      if (m != built.size()) {
        // The word (and the blank before it) starts the next line instead.
        built.resize(built.size() - m);
        j -= m;
      } else {
        // One unbroken word: the rest of it stays on this line.
        while (j < n && !is_space(text[j])) built += text[j++];
      }
    }
    store(built);
    built.clear();
    k = 0;
  }
  // Runs even when nothing was built, so an empty text still adds one empty line.
  store(built);
}

void text_file_widget::kill_surrounding_ws() {
  longest_ = 0;
  for (node_string& l : lines_) {
    trim(l);
    // Measured anew after trimming, since the lines may have become shorter. Empty lines between
    // others stay; only those at the end go.
    longest_ = std::max(longest_, static_cast<int32_t>(l.size()));
  }
  while (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
}

void text_file_widget::remove_all_lines() {
  lines_.clear();
  loaded_ = false;
  delete_children();
}

void text_file_widget::read_line(const char* file_name, int n, int width) {
  selector_ = n;
  file_name_ = file_name;
  loaded_ = read_file();
  if (lines_.empty()) return;
  // Taken out of the list and trimmed before wrapping, so line ends kept by the package reader
  // don't use up width.
  node_string last = std::move(lines_.back());
  lines_.pop_back();
  trim(last);
  add_large_line(last.c_str(), width);
}

void text_file_widget::make_renderable(float x, float y, const char* font_name, int align_x, int align_y, float r,
                                       float g, float b, float a) {
  for (const node_string& l : lines_) {
    auto* t = new text_widget("file block text", this, x, y, 1.0f, l.c_str(), font_name, 0.0f);
    t->set_color(r, g, b, a);
    t->align_y = 0;
    t->align_x = align_x;
  }
  // Can only be measured now that the children exist. Four lines of 0.05 give a height of 0.2 and
  // a step of 0.05; centred on y = 0.5 they start at 0.4.
  const float height = get_height();
  const float step = lines_.empty() ? 0.0f : height / static_cast<float>(lines_.size());
  float y0 = 0.0f;
  switch (align_y) {
    case 0: y0 = y; break;
    case 1: y0 = y - height; break;
    case 2: y0 = y - height * 0.5f; break;
    case 3: y0 = y - height * 0.33333334f; break;
    default: break;
  }
  for (widget* c : children()) {
    c->set_rel_y_raw(y0);
    y0 += step;
  }
}

}  // namespace zv
